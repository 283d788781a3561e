#pragma once
// The call of a data service or computation for one station line: the request, built once from
// the line and the run and never changed by the service; the reply the service fills; and the
// reply cache, which the run keeps from line to line so that a service can find the download it
// made for the line before.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/service_clock.h"
#include "platform/vb/date.h"
#include "session/missing_marks.h"
#include "session/reading_rules.h"
#include "session/source_type.h"

namespace fw {

// One base/shift/formula triple of a station line.
struct Triple {
  std::string base, shift, formula;
};
// The line's triples, 1 to 5 (index 0 is unused, so that Triples[1].base is base1).
using TripleTable = std::array<Triple, 6>;

// The date dialog's window of a history run, as the user typed it ("yyyy-mm-dd hh:mm").
struct HistoryWindow {
  std::string Begin;
  std::string End;
};

// Rows that are an outside model's results (a SWMM results file, a HEC-DSS series): every number
// is a value, however low (a head below datum, a reverse flow), and only the model file's own mark
// (the reply's Marks) says a value is missing. A missing result stays missing: it is never filled
// from the value before it.
enum class ModelResults : uint8_t {
  None,    // a service's or a computation's rows: the texts and numbers that mark no reading are missing
  Swmm,    // a SWMM results file: it has no missing mark
  HecDss,  // a HEC-DSS series: -901 (the library's mark, as the import writes it) is missing
};

// A stretch of a line's values that are estimates: its first and last time, and what they rest on
// as the log and an alert say it ("an input filled on a straight line across a gap", "P2 2002
// carried from its value at 06/05/2024 06:00").
struct EstimatedSpan {
  vb::VbDate first = 0, last = 0;
  std::string restsOn;
};
using EstimatedSpans = std::vector<EstimatedSpan>;

// What a station line holds for its data service, and what the service's own steps before and
// after its call may change on the line. The run's line state is one of these.
struct LineSource {
  std::string StationId;  // Station_ID upper-cased (a SHELL line keeps its command's case)
  std::string Dsid;       // Datatype_Site_ID with every blank removed
  std::string DsidList;   // the same text, kept only when it holds ","
  std::string Datatype_Name;
  std::string Site_Name;
  TripleTable Triples;
  std::string StationError;     // empty = no error so far; holding "Warning" = a warning
  int32_t StationDayCount = 0;  // days the station has produced values for

  std::string ParameterCode;
  std::vector<std::string> ParameterCodes;
  int16_t ParameterCount = -1;  // upper index of ParameterCodes
  int16_t ParameterTotal = 0;   // parameters of the line: ParameterCount + 1
  int16_t DatatypeCode = 0;
  double HourShift = 0;  // hours added to every parsed date
  int32_t FirstDay = 0;  // whole day numbers of the retrieval window
  int32_t LastDay = 0;
  int32_t WindowDays = 0;
  std::string SiteText;               // column 7 of the site's row
  std::string UnitText;               // column 3 of the site's row
  std::vector<int16_t> ValueColumns;  // entry k-1: field index of parameter k; 0 = none
  // Fields of the daily maximum, daily value and daily minimum of a daily weather retrieval (0 = none).
  std::array<int16_t, 3> DailyColumns{};
  int16_t DateFieldIndex = 1;
  int16_t PrecipKind = 0;
  bool WindDirSeries = false;
  bool WindDegrees = false;
  bool FormulaUsesN = false;
  bool FillFlag = false;   // "-99" of parameters 2 and up is filled from its last value
  bool DailyFlag = false;  // the series a COMPUTE-GET line imported is daily
  ModelResults ModelValues = ModelResults::None;
  // The numbers the line's road writes for a reading it does not have (its service's, or a
  // computation's grid mark): missing wherever they reach the value path.
  MissingMarks Marks;
  // What the rows of the line's reply are, and the units the reply named for its fields: what the
  // reading gate holds the rows to before the value loop reads them.
  ReadingKind Readings = ReadingKind::Computed;
  FieldUnits Units;
  // The clock the rows' times are written on: the program's own unless the service keeps them on
  // a clock of its own (the AFWS page's zone); the gate judges each time by its instant on it.
  ServiceClock ReadingsClock = ServiceClock::asItStands();
  // Rows that name their own clock each (the RDB gauge's tz_cd): judged on it, before ReadingsClock.
  RowClocks ReadingsRowClocks;
  // When the forecast the rows are was issued, on the program's clock (0: the service did not say).
  vb::VbDate ForecastIssued = 0;
  // The stretches whose values are estimates: a computed value that rests on an input filled on a
  // straight line across a gap, on an input's estimates, or on an input's value carried over a
  // gap. They are stored with kEstimatedSource, and an alert they raise says what they rest on.
  EstimatedSpans Estimates;
  // What the values of those stretches are, as the log says them: "routed", "computed", "rated".
  std::string EstimatesKind;
  // The computation carried its inputs' values as far as they may be carried (COMPUTE's grid): a
  // missing mark left in its rows is not filled again from a parameter's last value.
  bool CarriedAlready = false;
  int16_t IntervalCode = 0;  // 4 for routing results
  std::string FileName;      // FILE lines: the date layout of the text file (a long base1)
  std::string ShiftAside;    // shift1 set aside for ET and solar lines (a forecast's "Lat,Long")

  // The service was asked and answered the line's request as a service answers one: with a reply,
  // or by refusing what the request asks (an HTTP 4xx). False when it was not asked, gave no
  // answer, answered with a server error or a limit (rate, size, time, pages), or its reply broke
  // off: the line's failure then tells nothing of its station or of the window it asked.
  bool Answered = false;
  // Not answered because the service failed the request as a request too long for it fails (a
  // server error, no reply in time, a reply past the download's bounds): a shorter window may be
  // served.
  bool FailedTooLong = false;
  // The first day of the window the line asked, where its service failed that window (as one too
  // long for it) and answered one from FirstDay only: the days between are the line's to ask again
  // in windows that end where FirstDay begins; 0 where it answered the window asked.
  int32_t LackingFrom = 0;
  // The latest time of a reading the reply served as its service's mark of no reading and its
  // reader left out of the text (an iced gauge's -9999 of the data exchange's servlet); 0: none.
  vb::VbDate NewestMarkLeftOut = 0;

  // Out flags of the call.
  bool RetrievalFailed = false;
  bool ComputeCanceled = false;
  bool NothingToParse = false;
};

// What a service is asked: the line, the run's choices and the window. Built once before the call.
struct SourceRequest {
  SourceType Type = SourceType::Canada;
  std::string StationId;  // upper-cased, without its model-run destination
  std::string ParameterCode;
  std::vector<std::string> ParameterCodes;
  int16_t ParameterCount = -1;  // upper index of ParameterCodes
  int16_t DatatypeCode = 0;
  std::string LineText;  // the per-line text some services are handed (the line's set-aside shift1)
  int32_t DayCount = 0;  // days in the window
  int32_t FirstDay = 0;  // whole day numbers of the window
  int32_t LastDay = 0;
  // Real time: the days of the run's own window ("Days to retrieve", at least the day before),
  // which a longer window (a catch-up, the run's reach over an outage) comes back to when the
  // service refuses it or answers it empty; 0 for a line that keeps the window it is given (a
  // history run's, a computed or model line's).
  int32_t OwnDayCount = 0;
  // Real time: the last day of a window that ends before the run day (days a line lacks, asked
  // again: DataService::asksEndDay); 0 for a window that ends with the run day.
  int32_t EndDay = 0;
  std::array<vb::VbDate, 3> DateValues{};  // the window's first and last day and the run time
  HistoryWindow History;                   // the date dialog's window, read in history runs
  TripleTable Triples;
  std::string Dsid;
  std::string DatatypeName;
  std::string SiteName;
  std::string SiteText;    // column 7 of the site's row
  std::string DateLayout;  // FILE lines: the date layout of the text file (a long base1)
  std::string UnitText;    // COMPUTE lines: the station's unit text from the site table
  std::string SiteState;   // the site's state or province, upper-cased
  bool UnitValues = false;
  bool MrunLine = false;
  int16_t RunId = 0;
  int16_t TraceNo = 0;
  std::string DsidList;     // the whole DSID field when it is a comma list (a label, never SQL)
  std::string ShiftAside;   // shift1 as the line wrote it, set aside before the call
  double GapLimitDays = 0;  // the bad-value fraction: the longest hole a computation bridges, days
  double HourShift = 0;
  std::vector<int16_t> ValueColumns;
  bool FormulaUsesN = false;
  bool FillFlag = false;
  bool WindDegrees = false;
  bool WindDirSeries = false;
};

// What a service hands back beside its text (which goes into the reply cache). The values the line
// holds start as the request's; the service changes those it works out.
struct SourceReply {
  explicit SourceReply(const SourceRequest& r)
      : DayCount(r.DayCount),
        FirstDay(r.FirstDay),
        LastDay(r.LastDay),
        Triples(r.Triples),
        Dsid(r.Dsid),
        HourShift(r.HourShift),
        ValueColumns(r.ValueColumns),
        FormulaUsesN(r.FormulaUsesN),
        FillFlag(r.FillFlag),
        WindDegrees(r.WindDegrees),
        WindDirSeries(r.WindDirSeries) {}

  std::string Error;  // empty on success
  // The service did not answer as a service answers a request (a limit of pages, size, time or
  // rate, a reply not in its form, a download shared with other lines that failed so), where the
  // downloads of the call did not say so themselves: the line's failure tells nothing of its
  // station or window.
  bool NotAnswered = false;
  // Of NotAnswered: the service failed the request as a request too long for it fails
  // (DownloadFailure::mayBeTooLong), where the call's downloads did not say so themselves (a
  // download shared with other lines, the bounds of a request's pages).
  bool TooLong = false;
  // The service failed the window asked (as one too long for it) and the reply is of a shorter
  // one, from FirstDay: the first day asked (LineSource::LackingFrom); 0: none.
  int32_t LackingFrom = 0;
  // LineSource::NewestMarkLeftOut.
  vb::VbDate NewestMarkLeftOut = 0;
  int16_t DateFieldIndex = 1;
  int16_t ValueFieldIndex = 0;
  // Daily weather: fields of the day's maximum, mean and minimum (0 = none).
  std::array<int16_t, 3> DailyColumns{};
  std::string RainDsid;                           // runoff input: the rain series it read
  bool DailyFlag = false;                         // COMPUTE import: the imported series is daily
  ModelResults ModelValues = ModelResults::None;  // the rows are a model's results
  // The numbers the rows hold for a reading the service does not have: the dispatch starts them
  // from the entry's (DataService::marks); a reader whose roads write other marks sets its own.
  MissingMarks Marks;
  // What the rows are: the dispatch starts it as the service's entry says (DataService::readings).
  ReadingKind Readings = ReadingKind::Computed;
  // The units the reply names for the fields of its text (the AFWS gauge's "primaryUnits", a
  // report's "(in)" heading, a servlet's UNITS column); the reading gate converts the value field's
  // into the line's unit or fails the line. A field without one is taken as it stands.
  FieldUnits Units;
  // The clock the rows' times are written on, where the service keeps them on one of its own
  // rather than bringing them onto the program's (the times are stored as they stand either way):
  // the reading gate judges each time by its instant on that clock.
  ServiceClock ReadingsClock = ServiceClock::asItStands();
  // Rows that each name the clock their time is written on, in a field (the RDB gauge's tz_cd).
  RowClocks ReadingsRowClocks;
  // A forecast's issue time, on the program's clock (0: the reply does not say).
  vb::VbDate ForecastIssued = 0;
  // The stretches whose values are estimates (LineSource::Estimates), and whether the computation
  // carried its inputs already (LineSource::CarriedAlready).
  EstimatedSpans Estimates;
  std::string EstimatesKind;
  bool CarriedAlready = false;

  // ---- the line's values, as the service leaves them ----
  int32_t DayCount;
  // A routing file's PUT names the series the result is stored under, and its warm-up widens the
  // window the run then reads.
  int32_t FirstDay;
  int32_t LastDay;
  TripleTable Triples;
  std::string Dsid;
  double HourShift;
  std::vector<int16_t> ValueColumns;
  bool FormulaUsesN;
  bool FillFlag;  // COMPUTE: a "-99" of parameters 2 and up is filled (set when the second input is sparse)
  bool WindDegrees;
  bool WindDirSeries;
};

// What a service keeps of one download it made for several lines of the run (each line takes its
// share when it is called); each service derives its own kind.
struct SharedReplies {
  virtual ~SharedReplies() = default;
};

// What the run keeps of the services' replies from one line to the next.
struct ReplyCache {
  std::string RetrievalText;     // the last reply's text; a service may reuse it for the same station
  std::string RetrievalCacheId;  // the station whose download RetrievalText holds (its downloadKey)
  std::string RetrievalKey;      // what that text was built for, where a service names it
  std::string HeldText;          // the forecast model key of the last forecast line
  bool SnotelStop = false;       // no further snow-telemetry calls this run
  // The downloads a service shares among lines of the run, by the service's server name.
  std::map<std::string, std::shared_ptr<SharedReplies>> Shared;
  // Requests (pages included) the lines of a service made this run, by its server name.
  std::map<std::string, int64_t> RequestsMade;
  // The units the reply of RetrievalText named, for a service that hands the same text to a later
  // line of the same station without asking again (it names them on that line's reply too).
  FieldUnits RetrievalUnits;
};

}  // namespace fw
