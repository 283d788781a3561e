#include "store/series_writer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "platform/db/error.h"
#include "platform/kill_point.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "store/flood_alert_feed.h"
#include "store/series_reader.h"
#include "store/stored_ahead.h"
#include "store/writer_table.h"

namespace fw {

// ---- the pass ------------------------------------------------------------------------------

std::vector<SeriesPoint>& WriterPass::series() const {
  return s.store.*(w.series);
}

SeriesPoint& WriterPass::element(int32_t i) const {
  auto& v = series();
  if (i < 0 || static_cast<size_t>(i) >= v.size()) vb::raise(vb::err::SubscriptOutOfRange);
  return v[static_cast<size_t>(i)];
}

int32_t WriterPass::dsidNumber() const {
  if (!dsidValue) dsidValue = vb::CLng(args.dsid);  // a DSID out of range raises for every row
  return *dsidValue;
}

// ---- building blocks -----------------------------------------------------------------------

namespace writer {

std::string tablePart(const WriterPass& p) {
  if (p.modelRun)
    return p.w.modelRunTable + " where run_id=" + vb::CStr(static_cast<int32_t>(p.s.run.RunId)) +
           " and trace=" + vb::CStr(static_cast<int32_t>(p.s.run.TraceNo)) + " and ";
  return p.w.valueTable + " where";
}

vb::VbDate dayKey(vb::VbDate d) {
  return vb::DateValue(d);
}
vb::VbDate timeKey(vb::VbDate d) {
  return vb::roundToSecond(d);
}

int16_t sourceOf(const WriterPass& p, const SeriesPoint& e) {
  return e.source != 0 ? e.source : p.args.defaultSource;
}

void addModelRunColumns(const WriterPass& p, std::vector<vb::Variant>& row) {
  if (!p.modelRun) return;
  row.emplace_back(p.s.run.TraceNo);
  row.emplace_back(p.s.run.RunId);
}

std::string elementErrorText(const WriterPass& p, const vb::Error& e) {
  const auto& v = p.series();
  const vb::VbDate when =
      (p.at >= 0 && static_cast<size_t>(p.at) < v.size()) ? v[static_cast<size_t>(p.at)].date : 0;
  return vb::Format(when, "mm-dd-yyyy hh:mm ") + p.args.dsid + p.w.rowErrorWord + vb::Str(p.at) + "  " +
         e.description();
}

}  // namespace writer

// ---- the daily writer's rules as defaults ------------------------------------------------------

SeriesWriter dailyRules() {
  SeriesWriter w;
  w.trim = [](WriterPass& p) {
    const int32_t n = p.args.lastIndex;
    auto kept = [&](int32_t i) {
      const SeriesPoint& e = p.element(i);
      // A date of 2.0 or less is no real time stamp: it must not widen the period.
      return e.date > 2.0 && e.value != MissingValue;
    };
    int32_t f = 0;
    while (f <= n && !kept(f)) ++f;
    int32_t l = n;
    while (l >= f && !kept(l)) --l;
    p.first = f;
    p.last = l;
    p.appendFrom = 0;  // the append looks at every element given, not only the trimmed range
    p.appendTo = n;
    return l >= f;
  };
  w.period = [](const WriterPass& p, PeriodUse) {
    return "date_time between #" + vb::Format(p.element(p.first).date, "mm/dd/yyyy") + "# and #" +
           vb::Format(p.element(p.last).date, "mm/dd/yyyy") + "#";
  };
  w.scanRows = [](const WriterPass&) { return true; };
  w.key = writer::dayKey;
  w.skip = [](WriterPass& p, int32_t i) {
    const SeriesPoint& e = p.element(i);
    if (e.date <= 2.0 || e.value == MissingValue) return true;
    return i >= 2 && e.date <= p.element(i - 1).date;
  };
  w.fillRow = [](const WriterPass& p, const SeriesPoint& e, std::vector<vb::Variant>& row) {
    row = {vb::Variant(p.dsidNumber()), vb::Variant::Date(writer::dayKey(e.date)), vb::Variant(e.value),
           vb::Variant(writer::sourceOf(p, e))};
    writer::addModelRunColumns(p, row);
  };
  w.feedAlert = [](WriterPass& p, const SeriesPoint& e) { feedAlertSum(p.s.run.Alert, e.value, e.date); };
  w.commandErrorLine = [](const WriterPass& p, const vb::Error& e) {
    return p.w.routine + " " + vb::CStr(e.number());
  };
  w.rowErrorText = writer::elementErrorText;
  return w;
}

// ---- the engine ------------------------------------------------------------------------------

namespace {

class Engine {
 public:
  Engine(WriterPass& p, WriterTable& t) : p_(p), s_(p.s), w_(p.w), t_(t) {}
  // A pass left by anything but vb::Error is undone too.
  ~Engine() {
    if (!begun_) return;
    try {
      t_.rollbackPass();
    } catch (...) {
      // The connection's own close rolls back what is still open.
    }
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // One pass, from closing the shared recordset to the commit. False when nothing is left to write
  // (the writer returns).
  bool run();

 private:
  // Runs one step under the writer's error rules; false when the pass must end.
  template <class Step>
  bool attempt(Step&& step) {
    try {
      step();
      return true;
    } catch (const vb::Error& e) {
      return onError(e);
    }
  }
  // A step the pass cannot do without (a delete of rows the new ones replace): when it fails the
  // pass ends, whatever the error count, so that it never commits a period emptied of its old rows
  // and holding the new ones beside rows it should have removed, or the other way round.
  template <class Step>
  bool required(Step&& step) {
    bool done = false;
    const bool goOn = attempt([&] {
      step();
      done = true;
    });
    return goOn && done;
  }
  bool onError(const vb::Error& e);
  void reportRowError(const vb::Error& e, const std::string& tail);
  // Ends the pass at an error limit: nothing of it stays in the table.
  void stopPass();
  void endPass();

  // "delete from " or "select * from " the pass's table, DSID and period, and `also` when given.
  std::string sqlText(const char* verb, PeriodUse use, const char* also = "") const;
  bool scanStoredRows();
  void protect(vb::VbDate rowTime);
  void append();
  void appendTogether();
  bool sendCollected();
  // What adding the element's row brings: the counts, the alert feed, the hook.
  void rowAdded(int32_t i, const SeriesPoint& e);
  bool sendBatch(void (WriterTable::*send)());
  void feed(const SeriesPoint& e);

  WriterPass& p_;
  Session& s_;
  const SeriesWriter& w_;
  WriterTable& t_;
  bool hadRows_ = false;
  bool begun_ = false;
  bool ended_ = false;
  // Elements whose value is no finite number: never written, said once at the pass's end.
  bool leftOut(const SeriesPoint& e);
  int32_t notFinite_ = 0;
  vb::VbDate firstNotFinite_ = 0;
  std::vector<vb::Variant> row_;
  // The rows appendTogether collected and has not sent yet, with their elements.
  struct Collected {
    int32_t at;
    SeriesPoint e;
  };
  std::vector<Collected> collected_;
  std::vector<std::vector<vb::Variant>> collectedRows_;
};

bool Engine::onError(const vb::Error& e) {
  if (begun_ && p_.mayGiveWay && t_.passLostToConflict()) {
    // Another program wrote the same rows at the same time and the server undid this pass: it
    // runs once more from the start, and only a second conflict is reported.
    p_.gaveWay = true;
    return false;
  }
  if (begun_ && p_.expectNoRows && t_.passFoundRowsExpectedNone()) {
    // The period holds protected rows after all: the server undid the pass, which runs again with
    // its select answered before its rows are sent.
    p_.redoWithRows = true;
    return false;
  }
  if (begun_ && p_.whole && t_.passFailedWhole()) {
    // A statement of the pass sent whole failed and the server undid the pass: it runs again the
    // careful way, which says what failed as it always has.
    p_.redoCarefully = true;
    return false;
  }
  if (begun_ && p_.mayRedoAfterReconnect && t_.passConnectionLost()) {
    // The connection broke under the pass: it runs again on the connection made anew, saying
    // nothing unless that fails too.
    p_.redoAfterReconnect = true;
    return false;
  }
  if (begun_ && t_.passLost()) {
    // The engine has undone the pass already: its text is said once and counted, and no further
    // statement runs, so the period stays as it was.
    p_.lostByEngine = true;
    reportRowError(e, p_.form == WriterForm::DaoImmediate ? kDaoErrorHint : w_.adoRowErrorTail);
    if (p_.form != WriterForm::DaoImmediate) ++p_.call.errors;
    return false;
  }
  if (p_.form == WriterForm::DaoImmediate) {
    reportRowError(e, kDaoErrorHint);
    return false;
  }
  // One counter for both kinds: a faulty command ends the pass above its limit, any other error
  // at its own, whatever mix of the two came before.
  const auto& numbers = w_.commandErrorNumbers;
  if (std::find(numbers.begin(), numbers.end(), e.number()) != numbers.end()) {
    // The engine's own text follows the number, so that the line says what was refused and why.
    s_.errlog.writeLine(w_.commandErrorLine(p_, e) + "  " + e.description());
    return ++p_.call.errors <= w_.commandErrorLimit;
  }
  reportRowError(e, w_.adoRowErrorTail);
  if (++p_.call.errors < w_.errorLimit) return true;
  p_.call.atErrorLimit = true;
  return false;
}

void Engine::reportRowError(const vb::Error& e, const std::string& tail) {
  s_.run.LastError = w_.rowErrorText(p_, e);
  if (!tail.empty()) s_.run.LastError += "\n" + tail;
  logPaneLine(s_, s_.run.LastError);
  s_.errlog.writeLine(s_.run.LastError);
}

void Engine::stopPass() {
  p_.stopped = true;
  if (begun_) {
    begun_ = false;
    try {
      t_.rollbackPass();
    } catch (const vb::Error& e) {
      s_.errlog.writeLine(w_.routine + ": " + e.description());
    }
  }
  endPass();
}

bool Engine::leftOut(const SeriesPoint& e) {
  if (std::isfinite(e.value)) return false;
  if (notFinite_++ == 0) firstNotFinite_ = e.date;
  return true;
}

void Engine::endPass() {
  if (ended_) return;
  ended_ = true;
  // A pass that runs again has not ended: its hooks and its report belong to the run that counts.
  const bool counts = !p_.gaveWay && !p_.redoCarefully && !p_.redoWithRows && !p_.redoAfterReconnect;
  if (counts && notFinite_ > 0)
    s_.errlog.writeLine(w_.routine + " " + p_.args.dsid + ": " + std::to_string(notFinite_) +
                        (notFinite_ == 1 ? " value" : " values") +
                        " that are no finite number were not written (the first at " +
                        vb::Format(firstNotFinite_, "mm/dd/yyyy hh:mm") + ").");
  if (w_.afterPass && counts) attempt([&] { w_.afterPass(p_); });
  try {
    t_.closeShared();
  } catch (const vb::Error& e) {
    s_.errlog.writeLine(w_.routine + ": " + e.description());
  }
}

std::string Engine::sqlText(const char* verb, PeriodUse use, const char* also) const {
  const bool deleting = verb[0] == 'd';
  std::string sql = verb + writer::tablePart(p_) + " datatype_site_id=" + p_.args.dsid + " and " +
                    w_.period(p_, use) + also + (deleting ? ";" : " order by date_time;");
  if (p_.form == WriterForm::AdoBatch) {
    if (s_.store.HdbAposDates) sql = vb::Replace(sql, "#", "'");
    if (p_.workbook) sql = vb::Replace(sql, w_.valueTable, "[" + w_.valueTable + "$]");
  }
  return sql;
}

void Engine::protect(vb::VbDate rowTime) {
  const vb::VbDate wanted = w_.key(rowTime);
  bool matched = false;
  // The whole write range, for every protected row: a row without a match must not use up the
  // search for the rows after it.
  for (int32_t i = p_.first; i <= p_.last; ++i) {
    SeriesPoint& e = p_.element(i);
    if (e.date != 0 && (w_.elementKey ? w_.elementKey(e) : w_.key(e.date)) == wanted) {
      e.date = 0;
      matched = true;
    }
  }
  if (matched && w_.logProtectedDays)
    logPaneLine(s_, vb::Format(rowTime, "mm/dd/yyyy") + "daily source 5 protected");
}

// Goes through the period's stored rows: a protected (source 5) row stays and takes its element out
// of the write range, every other row is deleted. False when the pass ended.
bool Engine::scanStoredRows() {
  // The rows that go are removed first, by one statement over the select's own period: what the
  // select then finds is only the protected rows, whatever the period held. The search below goes
  // through those few instead of fetching every stored row of the period to look at its source.
  if (w_.scanRows(p_)) {
    const char* unprotected = s_.run.OverwriteSource5 ? "" : " and (source is null or source<>5)";
    if (!required([&] { t_.deleteSelected(sqlText("delete from ", PeriodUse::Select, unprotected)); }))
      return false;
  }
  bool opened = false;
  if (!attempt([&] {
        const std::string select = sqlText("select * from ", PeriodUse::Select);
        if (p_.expectNoRows)
          t_.openRowsExpectingNone(select);
        else
          t_.openRows(select);
        opened = true;
        hadRows_ = !t_.atEnd();
      }))
    return false;
  if (!opened || !hadRows_ || !w_.scanRows(p_)) return true;
  // First the protected rows; then the others go. A row whose protection could not be read stays.
  std::vector<bool> keep;
  bool anyKept = false;
  for (;;) {
    bool done = false;
    bool kept = true;
    const bool ok = attempt([&] {
      if (t_.atEnd()) {
        done = true;
        return;
      }
      const vb::Variant source = t_.field(w_.sourceColumn);
      if (!source.isNull() && source.toDouble() == 5 && !s_.run.OverwriteSource5) {
        protect(t_.field(1).toDate());
      } else {
        kept = false;
      }
    });
    if (!ok) return false;
    if (done) break;
    keep.push_back(kept);
    anyKept = anyKept || kept;
    if (!attempt([&] { t_.moveNext(); })) return false;
  }
  if (keep.empty()) return true;
  if (!anyKept) {
    // Every row the select found goes: one statement with the select's own condition removes
    // exactly those rows, inside the pass transaction, instead of one delete per row.
    return required([&] { t_.deleteSelected(sqlText("delete from ", PeriodUse::Select)); });
  }
  if (!attempt([&] { t_.moveFirst(); })) return false;
  for (const bool kept : keep) {
    if (!kept && !attempt([&] { t_.deleteRow(); })) return false;
    if (!attempt([&] { t_.moveNext(); })) return false;
  }
  return sendBatch(&WriterTable::sendDeletions);
}

void Engine::feed(const SeriesPoint& e) {
  FloodAlertTracker& a = s_.run.Alert;
  if (!alertFedBy(a, w_.alertKind) || !w_.feedAlert) return;
  // Every value goes through, also once the alert has ended at its last level: what the writer went
  // through is what the next run's test need not take again.
  feedAlertValue(a, e, w_.alertKind, w_.alertAfterFromTime, [&](const SeriesPoint& x) {
    if (a.AlertActive == w_.alertKind) w_.feedAlert(p_, x);
  });
}

// Sends a batch. The batch reaches the table whole or not at all, so a failed send ends the pass
// whatever the error count: committing after it would keep the deletions without the new rows.
bool Engine::sendBatch(void (WriterTable::*send)()) {
  bool sent = false;
  attempt([&] {
    (t_.*send)();
    sent = true;
  });
  return sent;
}

void Engine::rowAdded(int32_t i, const SeriesPoint& e) {
  ++p_.rowsAdded;
  p_.lastRowAt = i;
  p_.lastAdded = e.date;
  feed(e);
  if (w_.afterRowAdded) w_.afterRowAdded(p_, i);
}

void Engine::append() {
  p_.stage = 6;
  if (w_.beforeAppend && !attempt([&] { w_.beforeAppend(p_); })) return stopPass();
  if (begun_ && t_.appendsTogether()) return appendTogether();
  for (int32_t i = p_.appendFrom; i <= p_.appendTo; ++i) {
    p_.at = i;
    if (!attempt([&] {
          if (w_.skip(p_, i)) return;
          const SeriesPoint e = p_.element(i);
          if (leftOut(e)) return;
          if (w_.onlyAfterLastAdded && e.date <= p_.lastAdded) return;
          if (begun_) {
            w_.fillRow(p_, e, row_);
            t_.appendRow(row_);
            rowAdded(i, e);
          }
          if (w_.afterAccepted) w_.afterAccepted(p_, i);
        }))
      return stopPass();
  }
  if (p_.rowsAdded > 0 && !sendBatch(&WriterTable::sendAdditions)) return stopPass();
}

// The append on a database that takes its rows together (a server): each element is decided as
// above, but its row is collected and the rows are sent in one go. When the answers are back,
// each row's consequences (its counts, the alert, the hooks, a refused row's line) follow in the
// rows' order, so the pass stores, logs and counts what it does one row at a time. What cannot
// wait for the answers sends the rows collected so far first: an element's own error, and an
// element that the last added row's date decides.
void Engine::appendTogether() {
  for (int32_t i = p_.appendFrom; i <= p_.appendTo; ++i) {
    p_.at = i;
    std::optional<vb::Error> failed;
    try {
      if (w_.skip(p_, i)) continue;
      const SeriesPoint e = p_.element(i);
      if (leftOut(e)) continue;
      if (w_.onlyAfterLastAdded && e.date <= (collected_.empty() ? p_.lastAdded : collected_.back().e.date)) {
        // The rows collected were taken as added; a refused one would leave the last added row
        // earlier, so their answers decide this element.
        if (!sendCollected()) return stopPass();
        if (e.date <= p_.lastAdded) continue;
      }
      w_.fillRow(p_, e, row_);
      collected_.push_back({i, e});
      collectedRows_.push_back(row_);
    } catch (const vb::Error& error) {
      failed = error;
    }
    if (failed && !(sendCollected() && onError(*failed))) return stopPass();
  }
  if (!sendCollected()) return stopPass();
  if (p_.rowsAdded > 0 && !sendBatch(&WriterTable::sendAdditions)) return stopPass();
}

// Sends the collected rows; false when the pass must end (the row that ended it is the element at
// hand then).
bool Engine::sendCollected() {
  if (collected_.empty()) return true;
  const int32_t at = p_.at;
  const std::vector<db::RowOutcome> outcomes = t_.appendRows(collectedRows_);
  bool goOn = true;
  for (size_t k = 0; k < collected_.size() && goOn; ++k) {
    const Collected& c = collected_[k];
    p_.at = c.at;
    if (outcomes[k]) {
      goOn = onError(*outcomes[k]);
    } else {
      goOn = attempt([&] {
        rowAdded(c.at, c.e);
        if (w_.afterAccepted) w_.afterAccepted(p_, c.at);
      });
    }
  }
  collected_.clear();
  collectedRows_.clear();
  if (goOn) p_.at = at;
  return goOn;
}

bool Engine::run() {
  // A recordset an earlier write left open on the shared connection is closed first.
  if (!attempt([&] { t_.closeShared(); })) return true;
  // The write range; when the trim finds nothing to write, the call returns.
  p_.stage = 1;
  p_.at = p_.args.lastIndex;
  bool any = false;
  if (!attempt([&] { any = w_.trim(p_); }) || !any) return false;
  if (w_.writing && !w_.writing(p_)) {
    append();
    endPass();
    return true;
  }
  // The option box shows the busy colour while the pass writes.
  s_.display.progress(w_.progress, ProgressStep::Busy);
  p_.call.busy = true;

  p_.stage = 2;
  p_.at = p_.first;
  attempt([&] {
    t_.beginPass(p_.whole, db::SeriesKey{p_.modelRun ? w_.modelRunTable : w_.valueTable, p_.args.dsid});
    begun_ = true;
  });
  if (!begun_) {  // without a transaction nothing is deleted
    p_.lostByEngine = true;
    stopPass();
    return true;
  }
  // Protected rows may be overwritten too: the whole period goes in one delete.
  if (s_.run.OverwriteSource5) {
    if (!required([&] { t_.execute(sqlText("delete from ", PeriodUse::Delete)); })) {
      stopPass();
      return true;
    }
    if (p_.form == WriterForm::DaoImmediate) s_.ui.doEvents();
  }
  // The stored rows (protected kept, others deleted), then the new rows, each feeding the alert.
  if (!scanStoredRows()) {
    stopPass();
    return true;
  }
  append();
  if (p_.stopped) return true;
  endPass();
  // A failed commit is said at the pass's last row (the elements after it may hold no date).
  if (p_.lastRowAt >= 0) p_.at = p_.lastRowAt;
  // Everything of the pass has been asked for; only its commit is missing.
  killPoint("committing " + (p_.modelRun ? w_.modelRunTable : w_.valueTable) + " trace " +
            std::to_string(s_.run.TraceNo));
  bool committed = false;
  // A pass that changed nothing but its rows may leave its answer for later (answerPassesLater).
  const bool later = p_.mayAnswerLater && p_.call.errors == p_.errorsBefore && !p_.call.atErrorLimit &&
                     s_.log.Text.size() == p_.paneBefore &&
                     (!p_.lastErrorBefore || s_.run.LastError == *p_.lastErrorBefore);
  attempt([&] {
    if (later)
      p_.ticket = t_.commitPassLater();
    else
      t_.commitPass();
    committed = true;
  });
  if (committed) {
    begun_ = false;
    s_.run.RowsStored += p_.rowsAdded + p_.rowsOverwritten;
    killPoint("committed " + (p_.modelRun ? w_.modelRunTable : w_.valueTable) + " trace " +
              std::to_string(s_.run.TraceNo));
  } else {
    stopPass();
  }
  return true;
}

// A pass that gives way to another program runs this often at most.
constexpr int kGiveWayRuns = 8;

// Two programs that keep meeting must not keep meeting in step: each waits a while of its own,
// longer the more often it gave way (milliseconds, real time: it is the other program's pace).
void pauseBeforeRunningAgain(int run) {
  static thread_local std::minstd_rand random{std::random_device{}()};
  std::uniform_int_distribution<int> ms(5, 25 * run);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms(random)));
}

// The server undid the pass: for another program's writes (it gave way), at a failed statement of
// the pass sent whole, or because its period held protected rows after all. It runs again from the
// state it started from: after giving way, after a pause that lets the other finish, and only a
// pass that still gives way after kGiveWayRuns runs is reported; after a failure, at once and the
// careful way; after protected rows, at once with its select answered first.
void runAgain(Session& s, const SeriesWriter& w, const WriterArgs& args, WriterForm form,
              WriterCallState& call, WriterTable& table, WriterPass& p, int number,
              const std::vector<SeriesPoint>& seriesBefore, const FloodAlertTracker& alertBefore,
              const WriterCallState& callBefore, const std::string& lastErrorBefore, size_t paneBefore,
              bool& wrote) {
  bool careful = !p.whole;
  int gaveWayRuns = 1;
  bool reconnected = !p.mayRedoAfterReconnect;
  while (p.gaveWay || p.redoCarefully || p.redoWithRows || p.redoAfterReconnect) {
    if (p.redoAfterReconnect)
      reconnected = true;
    else if (p.redoCarefully)
      careful = true;
    else if (p.gaveWay)
      pauseBeforeRunningAgain(++gaveWayRuns);
    p.series() = seriesBefore;
    s.run.Alert = alertBefore;
    call = callBefore;
    s.run.LastError = lastErrorBefore;
    s.log.truncate(paneBefore);
    WriterPass again{s, w, args, call, form};
    again.workbook = p.workbook;
    again.number = number;
    again.modelRun = p.modelRun;
    again.mayGiveWay = gaveWayRuns < kGiveWayRuns;
    again.mayRedoAfterReconnect = !reconnected;
    // The run whose conflict would be reported goes the careful way, so that its text names the
    // row the server refused.
    again.whole = !careful && again.mayGiveWay;
    wrote = Engine(again, table).run();
    p.stopped = again.stopped;
    p.gaveWay = again.gaveWay;
    p.redoCarefully = again.redoCarefully;
    p.redoWithRows = again.redoWithRows;
    p.redoAfterReconnect = again.redoAfterReconnect;
    p.lostByEngine = again.lostByEngine;
    p.lastRowAt = again.lastRowAt;
    p.first = again.first;
    p.last = again.last;
  }
}

// ---- passes answered later ---------------------------------------------------------------------

// A pass committed without its answer, or committed but not yet known to be on the server's disk:
// what it needs to run again as it would have at once.
struct LaterPass {
  uint64_t ticket = 0;  // its commit's number (Backend::lastCommit)
  SeriesWriter w;
  WriterArgs args;
  WriterForm form = WriterForm::AdoBatch;
  bool workbook = false;
  int number = 1;
  bool modelRun = false;
  std::vector<SeriesPoint> seriesBefore;
  WriterCallState callBefore;
  db::SeriesKey key;
  int64_t rowsCounted = 0;  // added to RowsStored when it was committed
  uint64_t line = 0;        // the line it was sent for (beginLinePasses)
  int32_t at = -1;          // the element of its last row, for an error text
  int16_t runId = 0, traceNo = 0;
  uint64_t traceTag = 0;  // the What-If trace it wrote for (RunState::TraceTag)
};

// The passes a connection has committed later, and those committed that a crash of the server may
// still take back. It belongs to the connection's engine, which asks it to settle before anything
// else runs there, and as soon as it has made a lost connection anew.
class LaterPasses : public db::PassKeeper {
 public:
  LaterPasses(Session& s, db::Backend& backend) : s_(s), backend_(backend) {}
  bool on = false;
  uint64_t line = 0;  // the line whose passes are being sent
  // A pass over `key` may begin with the passes unanswered: none of them is over the same series,
  // and they are not too many (the rows of each are kept until its answer is read).
  bool takes(const db::SeriesKey& key) const {
    if (passes_.size() >= kMostUnanswered) return false;
    for (const LaterPass& p : passes_)
      if (p.key == key) return false;
    return true;
  }
  void add(LaterPass p) {
    p.line = line;
    passes_.push_back(std::move(p));
  }
  // A pass committed at once that a crash of the server may still take back.
  void keep(LaterPass p) {
    p.line = line;
    keepCommitted(std::move(p));
    if (kept_.size() >= kMostKept) makeDurable();
  }
  void settle() override;
  // Settles the passes of the lines up to `through` (those of later lines too when one failed).
  void settleThrough(uint64_t through);
  // Makes every pass so far durable, running again what a lost connection took; a pass that can be
  // neither is said as failed. Raises nothing.
  bool makeDurable();
  bool unanswered(uint64_t ofLine) const {
    for (const LaterPass& p : passes_)
      if (p.line == ofLine) return true;
    return false;
  }
  // Whether a pass of the What-If trace `traceTag` is unanswered, or committed and not yet known
  // to be on the server's disk.
  bool holds(uint64_t traceTag) {
    dropDurable();
    auto of = [&](const LaterPass& p) { return p.traceTag == traceTag; };
    return std::any_of(passes_.begin(), passes_.end(), of) || std::any_of(kept_.begin(), kept_.end(), of);
  }
  // Forgets which lines had a pass that ran again end at an error.
  void clearStopped() { stoppedLines_.clear(); }
  bool stopped(uint64_t ofLine) const { return stoppedLines_.count(ofLine) > 0; }
  bool undone(uint64_t ofLine) const { return undoneLines_.count(ofLine) > 0; }
  // What the passes that ran again changed RowsStored by: those of one line, or of all (0).
  int64_t rowsRunAgain(uint64_t ofLine) const {
    if (ofLine == 0) return rowsRunAgain_;
    auto it = rowsRunAgainOf_.find(ofLine);
    return it == rowsRunAgainOf_.end() ? 0 : it->second;
  }

 private:
  static constexpr size_t kMostUnanswered = 64;
  // Passes kept for their durability before the keeper asks for a commit that waits for the disk.
  static constexpr size_t kMostKept = 2048;
  // Rounds of running passes again when the connection keeps being lost while they run.
  static constexpr int kMostRounds = 4;
  void handle(const std::vector<db::PassAnswer>& answers);
  void runAgain(LaterPass& lp, const db::PassAnswer& a);
  // Keeps a committed pass in the order of its commit, unless it is durable already.
  void keepCommitted(LaterPass p);
  // Lets go of the kept passes now known durable: the first ones, since the log is written in order.
  void dropDurable() {
    while (!kept_.empty() && backend_.fateOf(kept_.front().ticket) == db::CommitFate::Durable)
      kept_.pop_front();
  }
  // A lost connection may have taken kept passes: those committed before it was made anew, the first.
  bool anyMayBeLost() {
    dropDurable();
    return !kept_.empty() && backend_.fateOf(kept_.front().ticket) == db::CommitFate::MayBeLost;
  }
  Session& s_;
  db::Backend& backend_;
  std::vector<LaterPass> passes_;  // committed later, not yet answered, in the order they were sent
  std::deque<LaterPass> kept_;     // committed, not yet known durable, in the order of their commits
  std::set<uint64_t> stoppedLines_;
  std::set<uint64_t> undoneLines_;
  std::map<uint64_t, int64_t> rowsRunAgainOf_;
  int64_t rowsRunAgain_ = 0;
  // The server could not be reached to run a pass again: the others a lost connection took are
  // said failed without each trying again.
  bool serverGone_ = false;
  // Settling now: a lost connection made anew on the way asks again, and is answered by the
  // settling under way.
  bool settling_ = false;
  struct Settling {
    bool& on;
    explicit Settling(bool& b) : on(b) { on = true; }
    ~Settling() { on = false; }
  };
};

// The store's keeper of passes answered later; null on other engines.
LaterPasses* keeperOf(Session& s) {
  const auto& b = s.store.HdbCnn.backend();
  if (!b || !b->isOpen()) return nullptr;
  return dynamic_cast<LaterPasses*>(b->passKeeper());
}

// The keeper while passes are sent without waiting for their answers; null otherwise.
LaterPasses* laterPassesOf(Session& s) {
  LaterPasses* later = keeperOf(s);
  return later && later->on && s.store.HdbCnn.backend()->commitsLater() ? later : nullptr;
}

bool samePoints(const std::vector<SeriesPoint>& a, const std::vector<SeriesPoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].date != b[i].date || a[i].value != b[i].value || a[i].source != b[i].source ||
        a[i].day != b[i].day)
      return false;
  return true;
}

void LaterPasses::keepCommitted(LaterPass p) {
  if (backend_.fateOf(p.ticket) == db::CommitFate::Durable) return;
  auto at = kept_.end();
  while (at != kept_.begin() && std::prev(at)->ticket > p.ticket) --at;
  kept_.insert(at, std::move(p));
}

void LaterPasses::settle() {
  if (settling_) return;
  Settling busy{settling_};
  serverGone_ = false;
  for (int round = 0; round < kMostRounds; ++round) {
    if (passes_.empty() && backend_.passesUnanswered() == 0 && !anyMayBeLost() && !backend_.connectionLost())
      return;
    handle(backend_.takeAnswers());
    // A connection lost again while passes ran again took what was kept since: another round.
    if (!anyMayBeLost()) return;
  }
}

void LaterPasses::settleThrough(uint64_t through) {
  if (settling_) return;
  uint64_t ticket = 0;
  for (const LaterPass& p : passes_)
    if (p.line <= through) ticket = std::max(ticket, p.ticket);
  if (ticket != 0) {
    Settling busy{settling_};
    serverGone_ = false;
    handle(backend_.takeAnswersThrough(ticket));
  }
  if (anyMayBeLost() || backend_.connectionLost()) settle();
}

bool LaterPasses::makeDurable() {
  const size_t undoneBefore = undoneLines_.size();
  bool durable = false;
  for (int round = 0; round < kMostRounds && !durable; ++round) {
    try {
      settle();
      backend_.makeDurable();
      settle();
      dropDurable();
      durable = passes_.empty() && kept_.empty();
    } catch (const vb::Error& e) {
      if (!backend_.connectionLost()) {
        s_.errlog.writeLine(e.description());
        break;
      }
      // The connection was lost: the next round makes it anew, and runs again what it took.
    }
  }
  if (!durable) {
    // What the server may not hold is not said stored: each such pass is said failed, in order.
    serverGone_ = true;
    std::vector<LaterPass> passes(std::make_move_iterator(kept_.begin()),
                                  std::make_move_iterator(kept_.end()));
    kept_.clear();
    for (LaterPass& lp : passes_) passes.push_back(std::move(lp));
    passes_.clear();
    std::stable_sort(passes.begin(), passes.end(),
                     [](const LaterPass& x, const LaterPass& y) { return x.ticket < y.ticket; });
    for (LaterPass& lp : passes) {
      db::PassAnswer lost;
      lost.ticket = lp.ticket;
      lost.lost = true;
      lost.error =
          vb::Error(db::err::EngineFailure,
                    "the PostgreSQL server could not be reached to confirm the write is on its disk");
      runAgain(lp, lost);
    }
  }
  return undoneLines_.size() == undoneBefore;
}

// The passes answered leave the list (those not answered stay); the failed ones, and the committed
// ones a lost connection may have taken, run again in the order they were sent; those committed
// stay until their commits are known durable.
void LaterPasses::handle(const std::vector<db::PassAnswer>& answers) {
  // A lost connection is made anew first, so that what it may have taken is known before anything
  // runs again: everything runs again in the order it was first sent.
  if (backend_.connectionLost() && !backend_.reconnect()) serverGone_ = true;
  std::vector<std::pair<LaterPass, db::PassAnswer>> again;
  dropDurable();
  while (!kept_.empty() && backend_.fateOf(kept_.front().ticket) == db::CommitFate::MayBeLost) {
    db::PassAnswer lost;
    lost.ticket = kept_.front().ticket;
    lost.lost = true;
    again.emplace_back(std::move(kept_.front()), lost);
    kept_.pop_front();
  }
  std::vector<LaterPass> passes;
  passes.swap(passes_);
  for (LaterPass& lp : passes) {
    auto a = std::find_if(answers.begin(), answers.end(),
                          [&](const db::PassAnswer& x) { return x.ticket == lp.ticket; });
    if (a == answers.end())
      passes_.push_back(std::move(lp));
    else if (!a->committed)
      again.emplace_back(std::move(lp), *a);
    else
      keepCommitted(std::move(lp));
  }
  std::stable_sort(again.begin(), again.end(),
                   [](const auto& x, const auto& y) { return x.first.ticket < y.first.ticket; });
  for (auto& [lp, a] : again) runAgain(lp, a);
}

// A failed pass runs again as it would have at once, on the series as it began, under the run and
// trace it wrote for. What the line did with its series since stays: the series it left is put
// back unless nothing changed it. Committed at once, it is kept until its commit is durable.
void LaterPasses::runAgain(LaterPass& lp, const db::PassAnswer& a) {
  const int64_t storedBefore = s_.run.RowsStored;
  s_.run.RowsStored -= lp.rowsCounted;
  std::vector<SeriesPoint>& series = s_.store.*(lp.w.series);
  std::vector<SeriesPoint> now = series;
  const bool unchanged = samePoints(now, lp.seriesBefore);
  const int16_t runId = s_.run.RunId, traceNo = s_.run.TraceNo;
  s_.run.RunId = lp.runId;
  s_.run.TraceNo = lp.traceNo;
  WriterCallState call = lp.callBefore;
  const FloodAlertTracker alertBefore = s_.run.Alert;
  const std::string lastErrorBefore = s_.run.LastError;
  const size_t paneBefore = s_.log.Text.size();
  const uint64_t commitBefore = backend_.lastCommit();
  std::unique_ptr<WriterTable> table = makeWriterTable(s_, lp.form);
  WriterPass p{s_, lp.w, lp.args, call, lp.form};
  p.workbook = lp.workbook;
  p.number = lp.number;
  p.modelRun = lp.modelRun;
  p.whole = true;
  p.mayGiveWay = true;
  p.gaveWay = a.conflict;
  // A pass the server skipped (an earlier one failed), or one a lost connection took, runs again
  // whole, its select answered first; once the server cannot be reached, those are only said.
  p.redoWithRows = !a.conflict && (a.foundRows || a.skipped || (a.lost && !serverGone_));
  p.redoCarefully = !a.conflict && !a.foundRows && a.failedWhole;
  bool wrote = true;
  series = lp.seriesBefore;
  if (p.gaveWay || p.redoWithRows || p.redoCarefully) {
    fw::runAgain(s_, lp.w, lp.args, lp.form, call, *table, p, lp.number, lp.seriesBefore, alertBefore,
                 lp.callBefore, lastErrorBefore, paneBefore, wrote);
  } else {
    // Not run again (a lock waited for too long, a server that cannot be reached): said and counted
    // as the engine's own end of the pass, at the element of its last row.
    p.at = lp.at;
    const vb::Error e = a.error ? *a.error : vb::Error(db::err::EngineFailure, "the pass was not committed");
    s_.run.LastError = lp.w.rowErrorText(p, e);
    if (!lp.w.adoRowErrorTail.empty()) s_.run.LastError += "\n" + lp.w.adoRowErrorTail;
    logPaneLine(s_, s_.run.LastError);
    s_.errlog.writeLine(s_.run.LastError);
    p.stopped = true;
    p.lostByEngine = true;
  }
  if (p.stopped) {
    stoppedLines_.insert(lp.line);
    undoneLines_.insert(lp.line);
    if (lp.traceTag != 0) s_.run.UndoneTraces.insert(lp.traceTag);
    if (p.lostByEngine) ++s_.run.PassesLostToDatabase;
    if (a.lost && backend_.connectionLost()) serverGone_ = true;
    s_.run.noteProgramFault(s_.run.LastError.empty() ? lp.w.routine + ": a write was undone"
                                                     : s_.run.LastError);
  } else if (wrote && backend_.lastCommit() != commitBefore &&
             backend_.fateOf(backend_.lastCommit()) != db::CommitFate::Durable) {
    // Committed at once, and not yet on the server's disk: kept as it began, in case a lost
    // connection takes it again.
    LaterPass kept = lp;
    kept.ticket = backend_.lastCommit();
    kept.rowsCounted = s_.run.RowsStored - (storedBefore - lp.rowsCounted);
    keepCommitted(std::move(kept));
  }
  if (call.busy) s_.display.progress(lp.w.progress, ProgressStep::Done);
  if (!unchanged) series = std::move(now);
  s_.run.RunId = runId;
  s_.run.TraceNo = traceNo;
  // The pass was sent without its answer only while no alert of its kind was armed, so it fed
  // none; run again later (the next line may have armed one), it feeds none either.
  s_.run.Alert = alertBefore;
  rowsRunAgainOf_[lp.line] += s_.run.RowsStored - storedBefore;
  rowsRunAgain_ += s_.run.RowsStored - storedBefore;
}

}  // namespace

WriteResult runSeriesWriter(Session& s, const SeriesWriter& w, const WriterArgs& args, WriterForm form) {
  WriteResult result;
  WriterCallState call;
  const int16_t modelRunOnEntry = s.run.ModelRunWrite.modelRun;
  bool leaveBusy = false;
  // On every return: the model-run flag as the call found it, and the option box out of its busy
  // colour, except for a writer that shows it before its trim and found nothing to write.
  struct Finish {
    Session& s;
    const SeriesWriter& w;
    const WriterCallState& call;
    int16_t modelRun;
    const bool& leaveBusy;
    ~Finish() {
      s.run.ModelRunWrite.modelRun = modelRun;
      if (call.busy && !leaveBusy) s.display.progress(w.progress, ProgressStep::Done);
    }
  } finish{s, w, call, modelRunOnEntry, leaveBusy};

  // A caller that only wants the hook's work of an unwritten pass (the hourly chart with its box
  // unticked) may leave the DSID empty: no row and no SQL text is made then.
  WriterPass probe{s, w, args, call, form};
  const bool drawOnly = args.dsid.empty() && w.writing && !w.writing(probe);
  if (!drawOnly && !isDsid(args.dsid)) {
    s.run.LastError = w.routine + ": the datatype_site_id \"" + args.dsid +
                      "\" is not a whole number, nothing was written. Correct the DSID of the station line.";
    logPaneLine(s, s.run.LastError);
    s.errlog.writeLine(s.run.LastError);
    return result;
  }
  if (w.busyBeforeTrim) {
    s.display.progress(w.progress, ProgressStep::Busy);
    call.busy = true;
  }
  std::unique_ptr<WriterTable> table = makeWriterTable(s, form);
  for (int number = 1; number <= 2; ++number) {
    WriterPass p{s, w, args, call, form};
    p.workbook = form == WriterForm::AdoBatch && s.store.HdbIsExcel;
    p.number = number;
    p.modelRun = !w.modelRunTable.empty() && s.run.ModelRunWrite.modelRun != 0;
    // What a pass changes besides the table, kept so that a pass that gives way starts again
    // from the same state.
    const std::vector<SeriesPoint> seriesBefore = p.series();
    const FloodAlertTracker alertBefore = s.run.Alert;
    const WriterCallState callBefore = call;
    const std::string lastErrorBefore = s.run.LastError;
    const size_t paneBefore = s.log.Text.size();
    p.mayGiveWay = form == WriterForm::AdoBatch;
    p.whole = form == WriterForm::AdoBatch && !p.workbook && table->passesWhole();
    p.expectNoRows = p.whole;
    LaterPasses* later = p.whole ? laterPassesOf(s) : nullptr;
    // A pass committed at once is kept too, while a crash of the server may take it back.
    LaterPasses* keeper = form == WriterForm::AdoBatch ? keeperOf(s) : nullptr;
    const uint64_t commitBefore = keeper ? s.store.HdbCnn.backend()->lastCommit() : 0;
    const int64_t storedBefore = s.run.RowsStored;
    const int64_t runAgainBefore = keeper ? keeper->rowsRunAgain(0) : 0;
    const db::SeriesKey key{p.modelRun ? w.modelRunTable : w.valueTable, args.dsid};
    // What the lines asked ahead of this series' rows no longer holds.
    forgetStoredAhead(s, key.table, key.dsid);
    if (later && !later->takes(key)) later->settle();
    if (later && later->on && (!w.answersLater || w.answersLater(p)) &&
        !alertFedBy(s.run.Alert, w.alertKind)) {
      p.mayAnswerLater = true;
      p.errorsBefore = call.errors;
      p.paneBefore = paneBefore;
      p.lastErrorBefore = &lastErrorBefore;
    }
    bool wrote = Engine(p, *table).run();
    // The pass as it began, to run again under the commit `ticket`, with the rows it counted.
    const auto laterPass = [&](uint64_t ticket, int64_t rowsCounted) {
      LaterPass lp{ticket, w, args, form, p.workbook, number, p.modelRun, seriesBefore, callBefore, key};
      lp.rowsCounted = rowsCounted;
      lp.at = p.lastRowAt >= 0 ? p.lastRowAt : p.last;
      lp.runId = s.run.RunId;
      lp.traceNo = s.run.TraceNo;
      lp.traceTag = s.run.TraceTag;
      return lp;
    };
    const bool sentLater = p.ticket != 0;
    if (sentLater) later->add(laterPass(p.ticket, p.rowsAdded + p.rowsOverwritten));
    runAgain(s, w, args, form, call, *table, p, number, seriesBefore, alertBefore, callBefore,
             lastErrorBefore, paneBefore, wrote);
    if (keeper && !sentLater && wrote && !p.stopped && keeperOf(s) == keeper) {
      const auto& backend = s.store.HdbCnn.backend();
      const uint64_t commit = backend->lastCommit();
      if (commit != commitBefore && backend->fateOf(commit) != db::CommitFate::Durable)
        keeper->keep(laterPass(
            commit, (s.run.RowsStored - storedBefore) - (keeper->rowsRunAgain(0) - runAgainBefore)));
    }
    if (p.stopped) {
      ++s.run.PassesUndone;
      if (p.lostByEngine) ++s.run.PassesLostToDatabase;
      if (s.run.TraceTag != 0) s.run.UndoneTraces.insert(s.run.TraceTag);
    }
    ++result.passes;
    if (!wrote) {
      leaveBusy = w.busyBeforeTrim && number == 1;
      break;
    }
    if (p.stopped)
      result.stopped = true;
    else
      result.wrote = true;
    // A model-run pass that saves its hour writes the same series once more, into the value table.
    if (number == 1 && p.modelRun && s.run.ModelRunWrite.saveHour != 0) {
      s.run.ModelRunWrite.modelRun = 0;
      continue;
    }
    break;
  }
  result.errors = call.errors;
  // A pass undone at its error limit (or one that could not begin) left its period unwritten.
  if (result.stopped)
    s.run.noteProgramFault(s.run.LastError.empty() ? w.routine + ": a write was undone" : s.run.LastError);
  return result;
}

void answerPassesLater(Session& s, bool on) {
  const auto& b = s.store.HdbCnn.backend();
  if (!b || !b->isOpen() || !b->commitsLater()) return;
  auto* later = dynamic_cast<LaterPasses*>(b->passKeeper());
  if (!later && on) {
    auto keeper = std::make_shared<LaterPasses>(s, *b);
    later = keeper.get();
    b->keepPasses(std::move(keeper));
  }
  if (!later) return;
  if (!on) settleLaterPasses(s);
  later->on = on;
}

namespace {

// Runs `settle` on the keeper; an error is said and counted as the program's own fault.
template <class Settle>
bool settleSaying(Session& s, Settle&& settle) {
  try {
    settle();
  } catch (const std::exception& e) {
    s.run.LastError = vb::describe(e);
    s.errlog.writeLine(s.run.LastError);
    s.run.noteProgramFault(s.run.LastError);
    return false;
  }
  return true;
}

}  // namespace

bool settleLaterPasses(Session& s) {
  LaterPasses* later = keeperOf(s);
  if (!later) return true;
  later->clearStopped();
  if (!settleSaying(s, [&] { later->settle(); })) return false;
  return !later->stopped(later->line);
}

uint64_t beginLinePasses(Session& s) {
  answerPassesLater(s, true);
  LaterPasses* later = keeperOf(s);
  if (!later) return 0;
  return later->line = later->line + 1;
}

bool passesAnsweredLater(Session& s) {
  return laterPassesOf(s) != nullptr;
}

bool endLinePasses(Session& s) {
  LaterPasses* later = keeperOf(s);
  if (!later) return false;
  later->on = false;
  if (!later->unanswered(later->line)) return false;
  s.store.HdbCnn.backend()->askAnswers();
  return true;
}

void settleLinePasses(Session& s, uint64_t line) {
  if (LaterPasses* later = keeperOf(s)) settleSaying(s, [&] { later->settleThrough(line); });
}

int64_t rowsRunAgain(Session& s, uint64_t line) {
  LaterPasses* later = keeperOf(s);
  return later ? later->rowsRunAgain(line) : 0;
}

int64_t rowsRunAgainForOtherLines(Session& s) {
  LaterPasses* later = keeperOf(s);
  return later ? later->rowsRunAgain(0) - later->rowsRunAgain(later->line) : 0;
}

bool lineUndone(Session& s, uint64_t line) {
  LaterPasses* later = keeperOf(s);
  return later && line != 0 && later->undone(line);
}

bool traceUnsettled(Session& s, uint64_t traceTag) {
  LaterPasses* later = keeperOf(s);
  return later && later->holds(traceTag);
}

bool makeWritesDurable(Session& s) {
  LaterPasses* later = keeperOf(s);
  if (!later) return true;
  bool durable = false;
  settleSaying(s, [&] { durable = later->makeDurable(); });
  return durable;
}

bool writeDurably(Session& s, const std::function<void()>& write) {
  const auto& b = s.store.HdbCnn.backend();
  const bool numbered = !s.store.HdbUseDAO && b && b->isOpen() && b->commitsLater();
  const uint64_t before = numbered ? b->lastCommit() : 0;
  write();
  if (!numbered || !b->isOpen() || b->lastCommit() == before) return true;
  if (keeperOf(s)) {
    makeWritesDurable(s);
  } else {
    try {
      b->makeDurable();
    } catch (const vb::Error& e) {
      s.errlog.writeLine(e.description());
    }
  }
  for (uint64_t commit = before + 1; commit <= b->lastCommit(); ++commit)
    if (b->fateOf(commit) != db::CommitFate::Durable) return false;
  return true;
}

}  // namespace fw
