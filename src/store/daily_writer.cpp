#include "store/daily_writer.h"

#include "common/round_value.h"
#include "platform/db/dialect.h"
#include "platform/db/error.h"
#include "platform/vb/format.h"
#include "store/connection.h"
#include "store/series_reader.h"
#include "store/series_writer.h"

namespace fw {
namespace {

SeriesWriter dailyWriter() {
  SeriesWriter w = dailyRules();
  w.routine = "hdbdaily";
  w.valueTable = "rday";
  w.modelRunTable = "mday";
  w.series = &StoreState::DaySeries;
  w.progress = ProgressSeries::Dailies;
  w.logProtectedDays = true;
  w.alertKind = 1;  // "DAY"
  return w;
}

void writeDaily(Session& s, const std::string& dsid, int32_t lastIndex, int16_t defaultSource,
                int16_t valueCode, WriterForm form) {
  static const SeriesWriter w = dailyWriter();
  runSeriesWriter(s, w, WriterArgs{dsid, lastIndex, defaultSource, valueCode}, form);
}

}  // namespace

void hdbdaily(Session& s, const std::string& dsid, int32_t lastIndex, int16_t defaultSource,
              int16_t valueCode) {
  writeDaily(s, dsid, lastIndex, defaultSource, valueCode, WriterForm::AdoBatch);
}

void hdbdailyDAO(Session& s, const std::string& dsid, int32_t lastIndex, int16_t defaultSource,
                 int16_t valueCode) {
  writeDaily(s, dsid, lastIndex, defaultSource, valueCode, WriterForm::DaoImmediate);
}

namespace {

// The select of the next day's daily row of a series, as the program writes its statements.
std::string nextDaySelect(const std::string& dsid, int32_t day) {
  return "select value from rday where datatype_site_id=" + dsid + " and date_time=#" +
         vb::Format(static_cast<vb::VbDate>(day + 1), "mm/dd/yyyy") + "#;";
}

// The read of the next day's daily row; raises as RedoCurrentday's steps do.
bool nextDayRead(Session& s, const std::string& dsid, int32_t day) {
  if (!isDsid(dsid))
    db::raise(vb::err::TypeMismatch, "the datatype_site_id \"" + dsid + "\" is not a whole number");
  std::string sql = nextDaySelect(dsid, day);
  bool atEnd = true;
  vb::Variant first, second;
  double largest = 0;
  GetCurrentCNNsql(s, sql, atEnd, first, largest, second);
  CloseCNNrs(s);
  return !atEnd;
}

// The same select in the server's own dialect, for a read sent ahead.
std::string nextDaySql(Session& s, const std::string& dsid, int32_t day) {
  return db::translateAccessSql(nextDaySelect(dsid, day), s.store.HdbCnn.aposDates(),
                                s.store.HdbCnn.backend()->sqlTarget());
}

}  // namespace

NextDayQuestion askNextDay(Session& s, const std::string& dsid, int32_t day) {
  NextDayQuestion q;
  const auto& b = s.store.HdbCnn.backend();
  if (!b || !b->isOpen() || !isDsid(dsid) || s.store.HdbUseDAO || s.store.HdbIsExcel) return q;
  try {
    q.sql = nextDaySql(s, dsid, day);
    q.ticket = b->askAhead(q.sql);
    q.asked = true;
  } catch (const vb::Error&) {
    q = {};  // asked again later, as RedoCurrentday asks, which says what fails
  }
  return q;
}

std::optional<bool> nextDayAnswer(Session& s, const NextDayQuestion& q) {
  const auto& b = s.store.HdbCnn.backend();
  if (!q.asked || !b || !b->isOpen()) return std::nullopt;
  try {
    const db::QueryResult r = b->answerOf(q.ticket, q.sql);
    return !r.cells.empty();
  } catch (const vb::Error&) {
    return std::nullopt;
  }
}

void RedoCurrentday(Session& s, const std::string& dsid, int32_t day, int16_t defaultSource,
                    int16_t valueCode) {
  try {
    if (!nextDayRead(s, dsid, day)) return;  // only a day whose next day already has its daily row
    const int32_t nextDay = day + 1;

    int32_t count = 0;
    GetHDB(s, dsid, "runit", day, nextDay, count, 0, 0, 0, -1, 0);
    s.ui.doEvents();
    if (count < 1) return;
    // The first value read, at the day's 00:00, closes the day before and is left out. A value the
    // reader could not read is marked missing and left out as well, so it cannot enter the total.
    double total = 0;
    int values = 0;
    if (static_cast<size_t>(count) >= s.store.UnitSeries.size()) vb::raise(vb::err::SubscriptOutOfRange);
    for (int32_t i = 1; i <= count; ++i) {
      const double v = s.store.UnitSeries[static_cast<size_t>(i)].value;
      if (v == MissingValue) continue;
      total += v;
      ++values;
    }
    if (total == 0) return;
    double dailyValue = valueCode == 10 ? total : total / values;  // 10: rainfall, a day's total

    if (s.store.DaySeries.empty()) vb::raise(vb::err::SubscriptOutOfRange);
    SeriesPoint& e = s.store.DaySeries[0];
    e.date = day;
    e.value = RoundValue(dailyValue, valueCode, s.setup.MetricUnits, s.run.CanadaSite);
    if (s.store.HdbUseDAO)
      hdbdailyDAO(s, dsid, 0, defaultSource, valueCode);
    else
      hdbdaily(s, dsid, 0, defaultSource, valueCode);
  } catch (const vb::Error& e) {
    s.run.LastError = "RedoCurrentday: " + e.description();
    s.errlog.writeLine(s.run.LastError);
    if (!s.run.BatchMode) s.ui.msgBox(s.run.LastError);
  }
}

}  // namespace fw
