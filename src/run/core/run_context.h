#pragma once
// One run's state (RunContext: made by runstations, dropped at its end) and one station line's
// state (LineState: made afresh for every line). A value that one line hands to the next belongs
// to RunContext, never to LineState.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/vb/date.h"
#include "run/core/alert_gauges.h"
#include "run/core/catch_up_state.h"
#include "run/core/runoff_file.h"
#include "run/core/value_loop_state.h"
#include "session/run_state.h"
#include "session/services.h"
#include "session/source_call.h"

namespace fw {

struct RunoffState;

// Settings read from the main window once, when the run starts, and held for its length.
struct RunSettings {
  int16_t MissingAllowedPercent = 0;  // Text8: values a day may miss, percent
  double BadValuePercent = 0;         // Text4 divided by 100: a fraction (10% gives 0.1)
  int16_t AllowedBadStations = 0;     // txtAllowedBadStations: bad stations before the run cancels
  int32_t FutureDays = 0;             // Text7: future days to run
  std::string OneStationSdid;         // Text3 while Check1 (one station) is ticked, else empty
  bool DeleteTempFiles = false;       // chkDeleteTMP
};

struct RunContext {
  RunSettings settings;
  int32_t DaysBack = 0;       // days to retrieve; set at start-up and again for every line
  vb::VbDate LastUpdate = 0;  // the updated date of rupdate row 0, read at start-up

  // ---- counts reported at the run's end ----
  int16_t BadStationCount = 0;  // stations ended with an error text without "Warning"
  int16_t WarningCount = 0;     // stations ended with an error text holding "Warning"
  int16_t StationsRun = 0;      // station lines that reached the station set-up
  int32_t MaxUpdatedDays = 0;   // largest day count of any station of the run
  std::string RunErrorText;     // every station error line of the run, each after a CR LF
  int16_t ConditionResult = 0;  // skip result of the last line that reached the condition check
  std::string FinishLine;       // "F I N I S H E D  m:ss"; stays empty on the cancel path
  // For the run's summary line: the station lines walked (not comments, conditions or parameter
  // lines) and those that stored values, by their index in StationTable (a line walked in several
  // passes counts once).
  std::set<int32_t> StationLinesWalked;
  std::set<int32_t> StationLinesStored;
  // The station lines that ended as bad stations, each one counted, whether or not the bad-station
  // count took it (a line repeating the site of the line before is not counted there): a total
  // outage is every walked line failed, however many sites they share.
  std::set<int32_t> StationLinesFailed;
  // Lines their value loop canceled after ten errors (and so stored nothing): those whose ten
  // were all possible bad values, and the others. They are among the failed lines too.
  int32_t LinesCanceledForBadValues = 0;
  int32_t LinesCanceledForErrors = 0;
  // The number each line's passes carry (beginLinePasses), by which a pass undone after its line
  // was counted names the line.
  std::map<uint64_t, int32_t> LinePasses;
  bool Walked = false;          // the walk over the station list began
  vb::VbDate StartedAt = 0;     // the clock when the run started (RunDateTime may be pinned)
  bool SummaryWritten = false;  // the summary line has been written

  // ---- carried from line to line ----
  // Kept: an id like "08MF005" takes the previous line's type.
  fw::SourceType SourceType = fw::SourceType::Canada;
  fw::SourceType PreviousSourceType = fw::SourceType::Canada;
  // Downloads side by side: the next line not yet looked at for a download to fetch ahead, and
  // the source type of the line before it.
  int32_t AheadNext = 0;
  fw::SourceType AheadType = fw::SourceType::Canada;
  // The last reply's text (the values the line reads: replies.RetrievalText) and what the services
  // keep of their replies from line to line.
  ReplyCache replies;
  int32_t PreviousLineCount = 0;       // upper line index of the last parsed RetrievalText
  bool PreviousTextHadValues = false;  // it held a value line, however few its lines
  bool InternetFailedCopy = false;     // a weather-station download failed earlier in the run
  std::string InternetFailedWhy;       // its line's station id and its failure, for the later lines
  std::string RequestKey;              // latitude and longitude of the last point-forecast request
  int16_t SnowFollowStep = 0;          // pass of a line kind that is walked several times
  bool RepeatLine = false;             // this pass asked for its line to come again
  std::string SnowmeltParameters;      // parameter list of the snowmelt line whose passes follow
  // SiteNumber of the last station that reached its end; none before the run's first, so a first
  // line whose DSID ends in "000" (site number 0) is no repeat of a station before it.
  std::optional<int16_t> PreviousSiteNumber;
  int16_t RunAnswer = 0;             // the one answer slot of the run's questions
  std::string IssuedAlerts;          // flood-alert messages of the run
  bool BadValueCheckOn = false;      // "Bad Value Check" for the station in work
  double RadarConnectionStatus = 0;  // kRadarNoConnection once a radar pass found no connection

  // ---- station set-up and options, kept for the whole run ----
  bool RunoffDateChecked = false;       // the first RUNOFF line of the run has been checked
  int32_t RunoffWindowDays = 0;         // the longest runoff window of the run, in days
  vb::VbDate EarliestRunoffUpdate = 0;  // the earliest runoff update date seen in the run
  int32_t EarliestRunoffStart = 0;      // the earliest runoff start day number; 0 = none yet
  bool StartDateReported = false;       // the begin-after-end message has been given this run
  CatchUpState CatchUp;                 // the retrieval lines' catch-up (run/catch_up/catch_up.h)
  int16_t AlertEmail = 0;               // e-mail setting of the last alert line that asked for one
  // "Runoff.txt" of the last runoff line that asked for it; closed by the run's end.
  std::shared_ptr<RunoffFile> RunoffOut = std::make_shared<RunoffFile>();
  int16_t AlertHighestCount = 0;   // highest crossing count reported in the run
  bool AlertEmailLevel = false;    // a crossing reached the level from which copies are mailed
  std::string AlertLevelWord;      // level text of the highest crossing reported
  std::string AlertLevelNote;      // what that crossing's mail subject adds: " (forecast)", ...
  bool RunoffCompHandled = false;  // the run's "Runoff Comp" update row has been dealt with
  bool AlertsIssued = false;       // the run's alert text has been issued
  int32_t AlertMailsNotSent = 0;   // alert e-mails of the run that did not go out
  int32_t AlertMailsRefused = 0;   // alert e-mails of the run that an address refused
  // The run's alert lines by gauge: their levels, crossings, latest value and latest reading.
  GaugesInRun AlertGauges;
  // The gauges' alert records (run/alerts/alert_records.h) as the run read and changed them: read at its
  // first need; to be written again when AlertRecordsToKeep.
  std::optional<GaugeMails> AlertRecords;
  bool AlertRecordsToKeep = false;
  bool LastErrorNoted = false;  // the first shell model line noted the last error in rupdate row 0

  // ---- cleared at the head of every outer pass ----
  int16_t ValueFieldIndex = 0;  // field of the value in RetrievalText lines
  bool UnitWriteFlag = false;   // second series of a two-DSID line: handed to the unit writer
  bool UnitGraphFlag = false;   // set by the unit-graph step of a runoff line
};

// One station line as the run reads it, and what the line's steps work out for it.
struct RunoffState;

// A What-If run of a runoff line lives across its traces: the line's values as opened (with the
// coefficient of the coming trace applied), the trace counter, and what the traces stored.
// A What-If trace whose every pass was stored, waiting until they are known to be on the
// database's disk to be counted and described (its mrundsid rows, and the run's mrun row).
struct WholeTrace {
  uint64_t tag = 0;  // RunState::TraceTag of its passes
  int16_t runId = 0;
  int16_t trace = 0;
  std::vector<PendingRunNote> notes;
};

struct WhatIfTraces {
  bool active = false;
  int32_t counter = 0;            // traces opened
  int32_t stored = 0;             // traces stored whole, on the disk, and described
  std::vector<WholeTrace> whole;  // traces stored whole, not yet known to be on the disk
  int64_t rowsBefore = 0;         // RowsStored when the trace opened
  bool samplePending = false;     // the first trace's Monte Carlo sample, drawn at the start
  double pendingSample = 0;
  std::string rainDsid;                 // the rain series the stochastic storms stand in for
  std::shared_ptr<RunoffState> opened;  // the line's runoff values for the next trace
};

// The line's own columns, and what its data service is handed and changes, are its LineSource
// (session/source_call.h).
struct LineState : LineSource {
  int32_t StationIndex = 0;         // its line in StationTable
  int16_t SiteNumber = 0;           // Val of the DSID's last three characters
  std::vector<std::string> fields;  // the line's columns as read: fields[1] is Station_ID
  bool CloseDirectly = false;       // the line goes straight to the station close: its error is
                                    // counted and logged, but not reported as the run's LastError
  int32_t LowCountDays = 0;         // days with too few values; not 0 makes the station an error

  // Column k of the line (1 = Station_ID, 5 = base1, ...); "" beyond its last field.
  const std::string& field(int k) const {
    static const std::string empty;
    return k >= 0 && k < static_cast<int>(fields.size()) ? fields[static_cast<size_t>(k)] : empty;
  }

  // ---- set up for the dispatch ----
  int16_t ValueCode = 0;
  int16_t ValueClass = 0;
  int32_t SiteRow = 0;
  bool ShellHmsLine = false;
  bool ComputeFlag = false;  // handed to hdbcompute

  // ---- station options ----
  bool AlertLine = false;        // Datatype_Name holds ">": the line feeds the flood-alert tracker
  int16_t FormulaCount = 0;      // leading triples whose formula is not empty (0 to 5)
  bool FormulaUsesD = false;     // a field of a counted triple holds "D"
  int16_t FormulaPCount = 0;     // "P" letters in the formula of the last triple holding "N"
  std::string ModelRunText;      // Site_Name and the counted triples, while ModelRunWrite is set
  double ForecastBase = 0;       // the stored rupdate value a total-precipitation forecast adds onto
  bool DailyFromSource = false;  // history mode, daily values only, weather or snow station
  bool DayLine = false;          // the id holds "-DAY" (not a ratio line): one value per day
  int32_t DaySlots = 0;          // day slots the value loop may fill
  int16_t ValuesPerHour = 12;
  int32_t ValueSlots = 0;  // size of the unit and shift arrays
  // The catch-up of a real-time retrieval line (run/catch_up/catch_up.h): its series' last stored reading
  // before the run (0: none, or a line that does not catch up) and whether that is a day of rday;
  // whether its station is kept silent and asks from there in another run (its window is then the
  // run's own); the first day its window asks (before a service that answered less moved FirstDay);
  // the days of the run's own window; and why this pass asks the line again in the same run (None:
  // its first ask).
  vb::VbDate HeldReading = 0;
  bool HeldDaily = false;
  bool HeldSilent = false;
  int32_t AskedFirstDay = 0;
  int32_t OwnWindowDays = 0;
  AskAgain AskedAgain = AskAgain::None;
  bool LongRun = false;  // long window: the per-day log lines are left out
  bool HugeRun = false;  // very long window: the graph display is switched off
  // Per parameter, indexes 0 to ParameterCount + 1 (ValueColumns above is the fourth).
  std::vector<int16_t> ParameterNumbers;    // the number after "P"; element 1 is 1
  std::vector<double> ParameterLastValues;  // last value read, for the fill flag
  std::vector<int32_t> ParameterFillCounts;

  // ---- station handler ----
  int16_t StationErrorCount = 0;  // runtime errors raised while the station is processed
  int16_t PossibleBadValues = 0;  // of them, possible bad values
  // The possible bad values the line kept as they were (their time and value): an alert they
  // raised says so.
  std::vector<std::pair<vb::VbDate, double>> FlaggedReadings;
  // The line's values its computation gave as estimates (LineSource::Estimates): each one's time
  // and the stretch it lies in (its index in Estimates; a value in two stretches is here twice). An
  // alert they raised says what they rest on.
  std::vector<std::pair<vb::VbDate, size_t>> EstimatedReadings;
  ValueLoopState ValueLoop;  // the value path's loop state (run/core/value_loop_state.h)

  // ---- the value path ----
  // A wind direction kept in degrees, its readings, hours and days alike (else, on a wind
  // direction, quarter circles): run/values/wind_direction.h.
  bool DirectionDegrees = false;
  RunoffStorage Storage;
  std::shared_ptr<RunoffState> Runoff;  // a runoff line's model, from its opening on
  std::string WhatIfNote;               // the trace's note in a What-If run
  std::string StartConditionNote;       // "OFF" or "P=" and the starting value
  int32_t WhatIfPass = 0;               // passes of the line through the runoff step
  WhatIfTraces WhatIfRun;               // the line's What-If run across its traces
  // Lines after this one that its radar pass took as its own basins: the walk passes over them.
  int32_t GatheredLines = 0;
  std::vector<int32_t> TakenLines;  // their indexes in StationTable: they fail with this line
  // The text of this line's own failed download ("Internet open fail, ..."), empty when its
  // downloads went through or it made none.
  std::string DownloadError;
};

}  // namespace fw
