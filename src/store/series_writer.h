#pragma once
// The one engine behind every series writer (daily, hourly, unit, shift, daily extremes).
//
// A writer call trims its series, shows the busy colour on its option box, replaces the period's
// stored rows of the DSID by the new ones while keeping the rows a person protected (source 5),
// feeds the flood-alert tracker, and after a model-run pass writes the same series once more into
// the value table. It runs in one of two forms:
//   - ADO batch: deletions and additions of a pass are collected and sent in one batch each;
//   - DAO immediate: each row is deleted or added at once, and the first error ends the pass.
// A workbook (ADO on an .xlsx) is written as every other engine is, so it stores the same rows;
// only its table names are written in sheet form.
// Every pass is one database transaction. A row that fails is skipped and logged; a pass that
// reaches its error limit is rolled back, so the period's stored rows stay as they were. On a
// server a pass first goes whole, as few round trips (WriterPass::whole); when a statement of it
// fails the server has undone it, and it runs again the careful way, row by row.
//
// A writer is a SeriesWriter: its tables, its series and option box, its period, and hooks for the
// points where it differs. The defaults are the daily writer's; see daily_writer.cpp for the
// shortest description.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/vb/error.h"
#include "platform/vb/variant.h"
#include "session/session.h"
#include "store/writer_table.h"

namespace fw {

// The arguments every writer takes; writer-specific ones travel in the writer's own hooks.
struct WriterArgs {
  std::string dsid;
  int32_t lastIndex = -1;     // elements 0..lastIndex are considered
  int16_t defaultSource = 0;  // stored for an element whose source is 0
  int16_t valueCode = 0;      // the station's value code
};

struct SeriesWriter;

// Per call: counters that run on from the first pass into the second.
struct WriterCallState {
  int errors = 0;             // every error of the call, faulty commands included
  bool atErrorLimit = false;  // an error other than a faulty command reached errorLimit
  bool busy = false;          // the busy colour was set
};

// One pass: what the hooks and texts may look at.
struct WriterPass {
  Session& s;
  const SeriesWriter& w;
  const WriterArgs& args;
  WriterCallState& call;
  WriterForm form;
  bool workbook = false;  // ADO on an Excel workbook: table names in sheet form
  int number = 1;         // 1, or 2 for the value-table pass after a model-run pass
  bool modelRun = false;  // this pass writes the model-run table

  // Set by the trim: the write range, and the elements the append goes over.
  int32_t first = 0, last = -1;
  int32_t appendFrom = 0, appendTo = -1;

  int32_t at = -1;             // the element at hand, for the error texts
  int stage = 0;               // for writers whose texts name the step: 1 trim, 2 protect, 6 append
  vb::VbDate lastAdded = 2.0;  // date of the last element added in this pass
  int32_t rowsAdded = 0;
  int32_t rowsOverwritten = 0;  // workbook rows given the element's value in place
  bool stopped = false;         // the pass ended at an error limit
  // The pass may give way to another program's write that conflicted with it on a server: then
  // it ends quietly with gaveWay set and runs again from the start.
  bool mayGiveWay = false;
  bool gaveWay = false;
  // On a server a pass first goes whole (few round trips, no savepoint per statement, its rows as
  // one statement). When a statement of it fails the server has undone it all: it ends quietly with
  // redoCarefully set and runs again from the start the careful way, which stores, skips and logs
  // row by row.
  bool whole = false;
  bool redoCarefully = false;
  // The first run of a pass sent whole goes as one round trip: it takes its period to hold no
  // protected row and sends the select that would find one as a check with its commit. A row found
  // there fails it (redoWithRows), and it runs again whole, the select answered first.
  bool expectNoRows = false;
  bool redoWithRows = false;
  // The connection to the server broke under the pass: the server undid it, or (when the break
  // came after its COMMIT went out) kept it whole. Either way it runs again, once, from the start on
  // the connection made anew, where it stores the same rows.
  bool mayRedoAfterReconnect = true;
  bool redoAfterReconnect = false;
  // The pass was undone by the database itself (a lost connection, a lock waited for too long, a
  // transaction that could not begin), not at its rows' error limit.
  bool lostByEngine = false;
  int32_t lastRowAt = -1;  // the element of the last row added
  // The pass may be committed without waiting for its answer (answerPassesLater), when it changed
  // nothing but its rows on the way: no error counted or said, no line in the log pane. Its ticket
  // is set when it was.
  bool mayAnswerLater = false;
  uint64_t ticket = 0;
  int errorsBefore = 0;
  size_t paneBefore = 0;
  const std::string* lastErrorBefore = nullptr;

  std::vector<SeriesPoint>& series() const;
  // The element, bounds-checked: "Subscript out of range" (error 9) outside the array.
  SeriesPoint& element(int32_t i) const;
  // The DSID as a number for the rows' first column; converted once per pass.
  int32_t dsidNumber() const;
  mutable std::optional<int32_t> dsidValue{};
};

// Where a pass's SQL texts put the period.
enum class PeriodUse { Delete, Select };

struct SeriesWriter {
  std::string routine;        // "hdbdaily": the command-error lines name it
  std::string valueTable;     // "rday"
  std::string modelRunTable;  // "mday"; empty when the writer has no model-run table
  std::vector<SeriesPoint> StoreState::*series = nullptr;
  ProgressSeries progress = ProgressSeries::Dailies;  // the series the writer's progress reports
  bool busyBeforeTrim = false;                        // busy on entry, left busy when nothing is written

  // The trim: narrows the series to the range to write (the daily rules leave out undated and
  // missing elements at both ends), sets first/last and appendFrom/appendTo; false when nothing is
  // to be written.
  std::function<bool(WriterPass&)> trim;
  // "date_time between #a# and #b#", the period of the delete and of the select.
  std::function<std::string(const WriterPass&, PeriodUse)> period;
  // Whether the stored rows that the select found are gone through one by one, the protected ones
  // kept and the others deleted.
  std::function<bool(const WriterPass&)> scanRows;

  // Protection: the stored row's source column, and the key that matches a row's time (column 1)
  // with an element's date: the day for daily tables, the time to the second otherwise.
  int sourceColumn = 3;
  std::function<vb::VbDate(vb::VbDate)> key;
  // The same key of an element, when it is not key(date) (may be empty).
  std::function<vb::VbDate(const SeriesPoint&)> elementKey;
  bool logProtectedDays = false;  // "mm/dd/yyyy" + "daily source 5 protected" in the log pane

  // Which elements get no row: true to leave the element out of the append. It may keep its own bookkeeping
  // but must not look at what the rows' outcomes change (p.lastAdded, p.rowsAdded, the alert): a pass that
  // sends its rows together asks it before the earlier rows are answered.
  std::function<bool(WriterPass&, int32_t)> skip;
  // Also leaves out an element dated no later than the last row the pass added. The engine applies
  // this rule itself, since it turns on the earlier rows' outcomes.
  bool onlyAfterLastAdded = false;
  // The new row's columns (column 0 the DSID, ..., and trace and run_id in a model-run pass).
  std::function<void(const WriterPass&, const SeriesPoint&, std::vector<vb::Variant>&)> fillRow;

  // The flood alert: the series kind whose alert this writer feeds (0 = none) and the feed itself.
  int16_t alertKind = 0;
  bool alertAfterFromTime = false;  // only elements later than AlertFromTime feed it
  std::function<void(WriterPass&, const SeriesPoint&)> feedAlert;

  // False when a pass of the writer must have its answer before the call returns (it draws, say):
  // see answerPassesLater. Empty: it may be answered later.
  std::function<bool(const WriterPass&)> answersLater;
  // False to make the pass change nothing: no busy colour, no transaction, no delete, no rows; the
  // append still walks the elements for the hooks (the hourly chart with its box unticked).
  std::function<bool(const WriterPass&)> writing;
  // Hooks around the append, for the chart, the peak record and the like (may be empty):
  // afterAccepted sees every element the append takes, after its row was added when writing;
  // afterPass runs at the end of every pass that got past the trim, also one stopped by errors.
  std::function<void(WriterPass&)> beforeAppend;
  std::function<void(WriterPass&, int32_t)> afterRowAdded;
  std::function<void(WriterPass&, int32_t)> afterAccepted;
  std::function<void(WriterPass&)> afterPass;

  // Errors: the numbers counted as command errors, the limits, and the texts.
  std::vector<int32_t> commandErrorNumbers = {-2147217900, 3219};
  // Both kinds count in one counter: an error other than a faulty command ends the pass when the
  // counter reaches errorLimit, a faulty command when it passes commandErrorLimit.
  int errorLimit = 6;
  int commandErrorLimit = 10;
  std::function<std::string(const WriterPass&, const vb::Error&)> commandErrorLine;
  std::string rowErrorWord = " RDAY at Line ";
  std::string adoRowErrorTail;  // appended to an ADO row error's text (after a line feed)
  std::function<std::string(const WriterPass&, const vb::Error&)> rowErrorText;
};

// What a call did, for writers that report it.
struct WriteResult {
  bool wrote = false;    // a pass reached its end without being stopped by an error
  bool stopped = false;  // a pass ended at an error limit (and was undone)
  int passes = 0;
  int errors = 0;  // errors over the call, faulty commands included
};

// A SeriesWriter with the daily writer's rules in every hook; writers change what differs.
SeriesWriter dailyRules();

// Runs the writer. Never throws vb::Error: every error ends as a log line as the rules say.
WriteResult runSeriesWriter(Session& s, const SeriesWriter& w, const WriterArgs& args, WriterForm form);

// On a server, the passes of a line are committed without waiting for the server's answer, and
// the answers are read together: here (the end of the line, before its result is said and counted),
// before the engine runs any other statement, before a pass over a series with a pass unanswered,
// when many passes are unanswered, and when the connection closes. A pass whose answer says it
// failed is handled then as it would have been at once (it runs again with its select answered
// first, the careful way, or after giving way; a failure is said and makes its line's rows fewer).
// answerPassesLater(s, true) starts this for the store's ADO connection; with false it settles and
// stops. settleLaterPasses settles and goes on; it returns false when a pass it settled ended at an
// error (a caller that reports a write as done asks it first). Neither throws.
void answerPassesLater(Session& s, bool on);
bool settleLaterPasses(Session& s);

// A station line's passes on a server may stay unanswered while the next line runs: the server runs
// them meanwhile, and their answers are read at the next point that needs them anyway (the sync
// points above, or settleLinePasses at the latest). beginLinePasses starts a line (its passes may
// be answered later) and returns the number its passes carry, 0 on an engine that answers at once;
// endLinePasses ends it, asks the server to send the answers of its passes as soon as it has run
// them, and says whether any is still unanswered. settleLinePasses reads the answers of the passes
// of `line` and of the lines before it (of later lines too when one failed) and settles them as
// settleLaterPasses does: a failed pass runs again, is said and counts for its own line.
// rowsRunAgain says by how much the passes of `line` that ran again changed RowsStored (0: of every
// line), rowsRunAgainForOtherLines that of the lines other than the one being run, so that a line
// counts its own rows only. None of them throws.
uint64_t beginLinePasses(Session& s);
// True while a pass may be committed without waiting for its answer.
bool passesAnsweredLater(Session& s);
bool endLinePasses(Session& s);
void settleLinePasses(Session& s, uint64_t line);
int64_t rowsRunAgain(Session& s, uint64_t line = 0);
int64_t rowsRunAgainForOtherLines(Session& s);
// Whether a pass of `line` was undone for good after the line was said (a pass answered later that
// failed again when run again, or that a lost connection took and that could not run again): the
// line is not stored whole.
bool lineUndone(Session& s, uint64_t line);

// On a server whose commits do not wait for the disk, what a crash of the server takes back is
// what came after the last commit that waited: the passes since then are kept as they began, and a
// lost connection runs them again (in the order they were sent) before anything else runs on the
// connection made anew. makeWritesDurable, before a run says what it stored, makes every pass so
// far durable and runs again those a lost connection took; a pass that cannot be stored or known
// durable is said as failed, and its line is undone (lineUndone). False when one was. Never throws.
bool makeWritesDurable(Session& s);
// Runs `write` (a write outside the series writers, row 0 of rupdate at a run's end) and makes what
// it committed as durable as the passes: true when it is known to be on the server's disk, as every
// write is on an engine that answers a commit only once it is there. False when the server could
// not be reached to show it, or a lost connection may have taken it. Raises what `write` raises.
bool writeDurably(Session& s, const std::function<void()>& write);
// True while a pass of the What-If trace `traceTag` (RunState::TraceTag) is unanswered, or
// committed and not yet known to be on the server's disk (it may still run again, or fail).
bool traceUnsettled(Session& s, uint64_t traceTag);

// The sentence DAO writers add to their error line.
inline constexpr const char* kDaoErrorHint =
    "Changing ending retrieval date or deleting last day values for calculations with missing "
    "values may resolve this error (DAO).";

// Building blocks the writers share.
namespace writer {
// "rday where" or "mday where run_id=1 and trace=2 and ".
std::string tablePart(const WriterPass& p);
// The day of a date (time removed) and a date to the whole second: the two protection keys.
vb::VbDate dayKey(vb::VbDate d);
vb::VbDate timeKey(vb::VbDate d);
// The source a row gets: the element's own, or the default when it is 0.
int16_t sourceOf(const WriterPass& p, const SeriesPoint& e);
// Appends trace and run_id in a model-run pass.
void addModelRunColumns(const WriterPass& p, std::vector<vb::Variant>& row);
// The daily writer's ADO row error text: element date, DSID, the writer's word, index, text.
std::string elementErrorText(const WriterPass& p, const vb::Error& e);
}  // namespace writer

}  // namespace fw
