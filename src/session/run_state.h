#pragma once
// Run state shared by all subsystems: set by the run, read by the store, the computations and the
// windows. Values that live for the program are here (the session's `run` part); one run's
// counters and the values carried from line to line belong to RunContext (run/core/run_context.h),
// which lives only while runstations runs.
#include <atomic>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "common/service_clock.h"
#include "platform/vb/date.h"

namespace fw {

namespace compute {

// A dimensionless unit graph as its DGF file gives it (compute/dimensionless_unit_graph.h reads
// and scales it).
struct DimensionlessGraph {
  int16_t last = -1;          // index of the last ordinate (M - 1)
  double spacing = 0;         // percent of the time to peak between ordinates
  std::vector<double> shape;  // the dimensionless ordinates 0 .. last
};

// The last file read, kept from call to call: a second call with the same name reads nothing.
struct DgfMemory {
  std::string fileName;
  DimensionlessGraph graph;
};

}  // namespace compute

// The alert record of the station line being stored; the writers feed it while they append.
struct FloodAlertTracker {
  int16_t AlertActive = 0;  // series kind of the alert line: 1 DAY, 2 HOUR, 3 UNIT, 4 DAYMAX; 0 none
  int16_t AlertKind = 0;    // the same, kept when the alert ends at its last level
  double AlertValue = 0;
  double AlertLevel = 0;      // the single level
  int16_t AlertSumCount = 0;  // values to sum; 0 = the last value alone
  vb::VbDate AlertFedAt = 0;  // date of the last value fed to AlertValue (0: none since the set-up)
  std::vector<double> AlertLevels;
  std::vector<std::string> AlertTexts;
  std::vector<vb::VbDate> AlertCrossDates;  // 0 = not crossed
  int16_t AlertNextLevel = 0;
  int16_t AlertLastLevel = 0;  // index of the last level; 0 = no level list
  vb::VbDate AlertFromTime = 0;
  // Which values the writers test (store/flood_alert_feed.h). A service's observations are tested
  // once, in the run they are new in: a value is new when its period ends after the latest an
  // earlier run's test had of the gauge (AlertTestedUntil, an instant; 0: no earlier run's record,
  // then the values after AlertFromTime are, as for every other line), or when it holds a reading the
  // store did not have as it is (AlertNewReadings: a gap filled behind newer readings, a value
  // revised); and none whose period ended at or before AlertLateFrom is tested. A day's value, and a
  // sum, is tested once whole: when the line's readings reach its end (AlertReadingsTo, one
  // AlertReadingStep on). Other lines' values (forecasts, computations) are made anew by every run
  // and tested after AlertFromTime each time.
  bool AlertNewOnly = false;
  int64_t AlertTestedUntil = 0;
  vb::VbDate AlertLateFrom = 0;
  // The instants of the line's readings, at or before AlertTestedUntil, that the store held not at
  // all or with another value; in order.
  std::vector<int64_t> AlertNewReadings;
  // The instant of the line's latest reading (0: its values are its readings, each whole), and the
  // seconds between its readings (0: no regular step).
  int64_t AlertReadingsTo = 0;
  int32_t AlertReadingStep = 0;
  // Sums still to come that hold a value with a new reading (a new value's and the next
  // AlertSumCount - 1).
  int16_t AlertSumNewLeft = 0;
  // The run's instant and that of the last run whose test had the gauge (0: none known): whether a
  // reading came later than a run that should have had it.
  int64_t AlertRunInstant = 0;
  int64_t AlertLastTestRun = 0;
  // The end of the latest value the writer went through whole (0: none): the gauge's new record.
  int64_t AlertLatestSeen = 0;
  // Readings the alert's series cannot hold (the later reading of a clock time shown twice, which
  // the unit values leave out), by their instants: tested between the series' own values, in the
  // order of their instants. Those before AlertApartFed have been.
  struct ApartReading {
    vb::VbDate date = 0;
    int64_t instant = 0;
    double value = 0;
  };
  std::vector<ApartReading> AlertApart;
  size_t AlertApartFed = 0;
  // Instants of the values' times on the program's clock (a time shown twice: its first).
  ToProgramClock AlertClock = ToProgramClock();
  // The values in AlertValue's running sum, newest last (at most AlertSumCount; the writers keep
  // it). Whoever sets AlertValue for a new alert line clears it too.
  std::deque<double> AlertSumWindow;
  std::string AlertPrefix;     // Datatype_Name before its first "-", upper-cased
  std::string AlertTableWord;  // "DAY", "HOUR", "UNIT" or "DAYMAX" as the line wrote it
  std::string AlertSiteName;   // Site_Name of the alert line: the first label of the message
  std::string AlertTimeText;   // the crossing time of the last alert message, then " Level " and its count
  // How the alert says its values: rounded as the line's data type rounds them (RoundValue; -1:
  // as they are), with the metric rounding for metric units or a Canadian site.
  int16_t AlertValueCode = -1;
  bool AlertMetric = false;
};

// The two flags of ModelRunWrite, set per station line from its destination prefix.
struct ModelRunFlags {
  int16_t modelRun = 0;  // the m-table flag: write the model-run tables under RunId and TraceNo
  int16_t saveHour = 0;  // this hour is a save hour of the line; with modelRun the writers write
                         // the same series again into the value table
};

// A row that describes a What-If trace: an mrundsid row (its storm's note, made before the trace's
// rows, and the runoff line's own), or the run's mrun row (`runRow`: `when`, the description in
// `note`, the kind in `text1`). It waits until every row of the trace is stored and on the
// database's disk, so that no row describes a trace a kill, a failed write or a crash of the
// server left unfinished.
struct PendingRunNote {
  int16_t runId = 0;
  int16_t trace = 0;
  std::string dsid;
  double number = 0;
  std::string text1;
  std::string note;
  std::string text2;
  bool runRow = false;
  vb::VbDate when = 0;
};

// How the last run ended (the program's exit status reads it).
enum class RunOutcome { None, Finished, Cancelled };

struct RunState {
  // ---- set at the start of every run, read by everyone during it ----------------------------
  vb::VbDate RunDateTime = 0;   // the run's "now": StartDateSetting when given, else the clock
  vb::VbDate RunDay = 0;        // the whole day of RunDateTime
  bool BatchMode = false;       // unattended: no questions; set at start-up for "BATCH", never cleared
  bool RealtimeMode = true;     // set: the last days up to RunDay; clear: the date dialog's window
  bool UnitValues = false;      // per station line: sub-daily values (read by the retrievers)
  bool CanadaSite = false;      // per station line: the site's state is a Canadian province
  std::string SiteState;        // per station line: the site's state, upper-cased (kept for DSID "0")
  bool ExtraDay = false;        // read by the retrievers' real-time window; cleared per line
  int16_t GraphDatatype = 0;    // datatype of the series in the review chart
  std::string GraphUnit;        // their unit: a series of another unit starts a new chart
  bool InternetFailed = false;  // a download failed to open, read or close (set by GetURL)
  std::string InternetFailure;  // its text, as GetURL logged it (LastError may be another's by now)
  // Why a reply of the station line's downloads began but did not arrive whole or within the
  // download limits (set by GetURL, cleared before each line's retrieval); the line fails with it.
  std::string BrokenDownload;
  // A download of the line's call that the service did not answer (DownloadFailure::answered: no
  // reply, a server error, a rate limit, a reply cut short or past the download limits); set by
  // GetURL, cleared before each call of a line's service.
  bool DownloadTrouble = false;
  // Of those, one failed as a request too long for its service fails (DownloadFailure::mayBeTooLong:
  // a server error, no reply in time, a reply past the download's bounds); set by GetURL with it.
  bool DownloadTooLong = false;
  std::string LastError;  // the last error or warning text; stored in rupdate row 0
  ModelRunFlags ModelRunWrite;
  int16_t RunId = 0;            // run_id of the current model run
  int16_t TraceNo = 0;          // trace of the current model run; kept from line to line while not 0
  bool MrunLine = false;        // the line's id holds "MRUN-"
  double RunoffRainFactor = 1;  // the runoff line's rain factor; scales stored stochastic rain
  std::string ModelRunTime;     // RunDateTime as "yyyy-mm-dd hh:mm" for the model-run bookkeeping
  std::vector<PendingRunNote> PendingRunNotes;  // the trace's notes its save writes last
  bool OverwriteSource5 = false;                // "Overwrite Source 5" (Check4), copied at run start
  FloodAlertTracker Alert;
  double PeakFlow = 0;  // largest daily maximum written in the run (the daily maximum writer keeps it)
  vb::VbDate PeakFlowTime = 0;
  double RunoffTotals[2] = {0, 0};  // rain and excess totals of the runoff line in work
  // The runoff set-up tells once while the program runs that it derived a station's limits.
  bool RunoffCnMessageShown = false;
  bool RunoffIlMessageShown = false;
  compute::DgfMemory RunoffDgf;  // the dimensionless unit graph read last
  // The series the station list's computations write, by DSID (run/walk/computed_series.h): a
  // computation reading one never carries its last value over the series' gaps.
  std::set<int64_t> ComputedSeries;
  // Chosen by PARAM condition lines and never cleared while the program runs; hdbrouting picks one
  // entry of a comma list in a routing line by it.
  int16_t ParamSelector = 0;

  // ---- members of the main window that outlive a run -----------------------------------------
  bool BatchScheduled = false;       // a batch run has ended with "Scheduled Batch" ticked
  int32_t BatchInterval = 0;         // minutes between scheduled runs (Text5)
  int32_t BaseBatchInterval = 0;     // the interval set by the first scheduled run; SET lines return to it
  vb::VbDate NextRunTime = 0;        // Timer1_Timer starts a run when the clock reaches it; 0 = none due
  vb::VbDate LastRunStart = 0;       // RunDateTime of the last run started
  int16_t CompactStatus = 0;         // set by the timer's daily compaction: 0 none, 1 done, -1 failed
  bool NoAsks = false;               // "No Asks" was ticked at a run start; the run never clears it
  int16_t AlertIssueLine = 0;        // the last station line whose Datatype_Name holds ">"
  std::string RunLastError;          // LastError at the end of the last run (the tray's Info item)
  std::string HdbSizeText;           // ", HDB size= N MB" after a DAO run; empty over ADO
  std::string CurrentRadarSite;      // three-letter site of the radar line last run
  std::string CurrentRadarProduct;   // its radar product code
  std::string LastAlertText;         // the last flood alert's text (the tray's Info item)
  intptr_t TrayHookWindow = 0;       // non-zero while the tray icon is up for a run
  vb::VbDate ForecastHoldUntil = 0;  // stamp of the last forecast model run
  // The gauges' alert e-mail periods as this program last kept them, in the program folder's
  // text (run/alerts/alert_mail_period.h; the folder's file, when there is one, is read in its place).
  std::string MailPeriodKept;
  int32_t NowcastHours = 0;  // radar: hours a ratio line extends its ratio into the nowcast
  double NowcastRatio = 0;   // radar: the gauge ratio the last ratio line left for the nowcast

  // ---- the run's own bookkeeping -------------------------------------------------------------
  // Rows the series writers' committed passes have stored since the program started: a line
  // stored values when it grew during the line.
  int64_t RowsStored = 0;
  // Passes of the series writers undone whole (at their rows' error limit, or by the database: a
  // lost connection, a lock waited for too long) during the run: a line with one is not stored
  // whole and does not count as stored. Of those, the ones the database undid: the run's
  // last-update row 0 then stays where it was, so that the next run asks their days again.
  int64_t PassesUndone = 0;
  int64_t PassesLostToDatabase = 0;
  // The What-If trace the series writers' passes are for (0: none), and the traces one of whose
  // passes was undone, at once or when it was answered later: such a trace is not stored whole.
  uint64_t TraceTag = 0;
  uint64_t LastTraceTag = 0;
  std::set<uint64_t> UndoneTraces;
  bool RunActive = false;      // runstations is running: a second run must not start
  bool ExitRequested = false;  // an unscheduled batch run has ended: the program ends
  // Asked from outside (a signal, the window's close): the walk stops before its next line and
  // the run finishes.
  std::atomic<bool> StopRequested{false};
  // The last run's walk ended at such a stop, before the end of its station list. A stop that
  // arrives after the walk (while the run closes) leaves the run finished.
  bool WalkStopped = false;
  RunOutcome LastRunOutcome = RunOutcome::None;
  // The last run's first alert e-mail that did not go out ("EMAIL: " and why); empty when none
  // failed. The alert is in the alert log, but whoever it was for was not told.
  std::string AlertMailFailed;
  // The last run's alert e-mails that addresses refused (the others took them): each address with
  // the server's answer ("ops2@example.org (550 5.1.1 User unknown)"); the alert waits for them.
  std::vector<std::string> AlertMailRefused;
  // The last run's first alert record it could not keep: the mail periods, the escalations waiting
  // for a mail and the readings tested (Flumewright_AlertMail.txt not read, damaged or not written);
  // empty when none.
  std::string AlertRecordFault;
  // The last run reached station lines, stored values for none of them, and at least one failed:
  // a total outage, which a scheduler must tell from a run that went well.
  bool LastRunStoredNothing = false;
  // The last run's station lines: those it reached (comments and IF lines not counted), those that
  // failed, and the "Bad/Missing Stations Allowed" it read. A run that reached none ran nothing of
  // its list; one whose failures the allowance let pass says so where the status is read.
  int32_t LastRunLinesWalked = 0;
  int32_t LastRunLinesFailed = 0;
  int32_t LastRunAllowedBad = 0;
  // The first failure of each kind the exit status tells apart (app/launch.h has the table):
  //   ProgramFault   a write of the program's own work failed (series rows, rupdate row 0);
  //   SetupFault     the setup file could not be used: not read whole, or a START DATE that is
  //                  no date;
  //   DatabaseFault  the database could not be opened.
  std::string ProgramFault;
  std::string SetupFault;
  std::string DatabaseFault;
  // The folder's run lock was held by another program: a run did not start.
  bool FolderBusy = false;
  // The last read of the setup file found nothing it could read (missing, not a regular file,
  // too large, empty, not plain text): no database is known and a batch start runs nothing.
  bool SetupUnread = false;
  // The last read of the setup file found a START DATE that is no date: the run time it asks for
  // is unknown, so no run starts until the file is mended.
  bool StartDateInvalid = false;
  // Why the last read of the setup file did not read it whole (it stopped at a second connection
  // line, or the file ends in the middle of a line without an END line: cut short); empty when it
  // did. What was read is not what the user wrote, so no run starts from it until it is mended.
  std::string SetupNotWhole;
  // What the last read of the setup file could not take, one text each (a line it did not read, a
  // key it does not know, a value its key cannot take, a station line of too few or too many
  // fields); the run goes on with the rest, and the exit status says the file had errors.
  std::vector<std::string> SetupErrors;
  void noteProgramFault(const std::string& text) { noteFirst(ProgramFault, text); }
  void noteSetupFault(const std::string& text) { noteFirst(SetupFault, text); }
  void noteDatabaseFault(const std::string& text) { noteFirst(DatabaseFault, text); }
  static void noteFirst(std::string& slot, const std::string& text) {
    if (slot.empty()) slot = text.empty() ? std::string("failure") : text;
  }
};

}  // namespace fw
