#include "run/alerts/alert_records.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "common/service_clock.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "run/alerts/alert_setup.h"
#include "run/core/links.h"
#include "session/session.h"
#include "store/connection.h"
#include "store/flood_alert_feed.h"
#include "store/store_engine.h"
#include "store/stored_ahead.h"

namespace fw {

GaugeKey gaugeOf(const LineState& line) {
  return GaugeKey{line.Dsid, vb::Trim(line.field(1))};
}

namespace {

// The most levels an alert line of the run's station range has: what an earlier version's one
// period for every gauge is judged by.
int16_t mostLevels(const Session& s) {
  int16_t most = 0;
  for (int32_t i = s.setup.StationRange.first; i <= s.setup.StationRange.last && i <= s.setup.StationCount;
       ++i) {
    FloodAlertTracker scratch;
    int16_t email = 0;
    if (alertSetUp(scratch, email, s.setup.StationTable(3, i), 0, 0))
      most = std::max(most, static_cast<int16_t>(scratch.AlertLastLevel + 1));
  }
  return most;
}

}  // namespace

GaugeMails& alertRecords(Session& s, RunContext& ctx) {
  if (!ctx.AlertRecords) {
    bool said = false;
    ctx.AlertRecords = loadMailPeriods(s, s.run.RunDateTime, mostLevels(s), said);
    ctx.AlertRecordsToKeep = ctx.AlertRecordsToKeep || said;
  }
  return *ctx.AlertRecords;
}

void armAlertTest(Session& s, RunContext& ctx, const LineState& line) {
  if (!line.AlertLine) return;
  FloodAlertTracker& t = s.run.Alert;
  GaugeMails& records = alertRecords(s, ctx);
  const GaugeKey gauge = gaugeOf(line);
  // A record kept by the DSID alone, by an earlier version: the line on that DSID is its gauge.
  auto at = records.find(gauge);
  if (at == records.end()) at = records.find(GaugeKey{gauge.dsid, ""});
  if (at != records.end()) {
    const std::string why =
        damagedRecord(at->second, s.run.RunDateTime, static_cast<int16_t>(t.AlertLastLevel + 1));
    if (!why.empty()) {
      sayDamagedRecord(s, at->first, why);
      records.erase(at);
      at = records.end();
      ctx.AlertRecordsToKeep = true;
    } else if (at->first != gauge) {
      const GaugeMail record = at->second;
      records.erase(at);
      at = records.emplace(gauge, record).first;
      ctx.AlertRecordsToKeep = true;
    }
  }
  t.AlertApart.clear();
  t.AlertApartFed = 0;
  t.AlertNewReadings.clear();
  t.AlertReadingsTo = 0;
  t.AlertReadingStep = 0;
  t.AlertSumNewLeft = 0;
  t.AlertNewOnly = line.Readings == ReadingKind::Observed && line.ModelValues == ModelResults::None;
  t.AlertTestedUntil = at == records.end() ? 0 : at->second.lastReading;
  t.AlertLastTestRun = at == records.end() ? 0 : at->second.lastTestRun;
  if (t.AlertLastTestRun == 0) t.AlertLastTestRun = t.AlertTestedUntil;
  // The run's time shown twice as the clock is set back: the later, once the last run was past the
  // first.
  t.AlertRunInstant = t.AlertClock.instantAfter(s.run.RunDateTime, t.AlertLastTestRun)
                          .value_or(epochOfDate(s.run.RunDateTime));
  t.AlertLateFrom = std::min(t.AlertFromTime, s.run.RunDateTime - kLateAlertDays);
}

void holdApartForAlert(Session& s, const LineState& line) {
  FloodAlertTracker& t = s.run.Alert;
  const ValueLoopState& v = line.ValueLoop;
  if (!line.AlertLine || !t.AlertNewOnly || t.AlertKind != 3 || v.Missing) return;
  t.AlertApart.push_back({v.ValueDate, v.lastReadingEpoch(), v.CurrentValue});
}

namespace {

// What the store keeps of a line's unit values between two times: its rows, and the times of those
// a person protected (source 5), each by time.
struct StoredUnits {
  std::vector<StoredRow> rows;
  std::vector<vb::VbDate> byHand;
};

// Whether the store holds a reading as it is: a row at its time (to the second; readings seconds
// apart are each their own) with its value, or a row a person protected there (the writers keep
// it; the reading was had before).
bool storeHolds(const StoredUnits& stored, const SeriesPoint& reading) {
  constexpr double kHalfSecond = 0.5 / 86400;
  const auto near = [&reading](vb::VbDate t) { return std::fabs(t - reading.date) < kHalfSecond; };
  if (std::any_of(stored.byHand.begin(), stored.byHand.end(), near)) return true;
  const auto at = std::lower_bound(stored.rows.begin(), stored.rows.end(), reading.date - kHalfSecond,
                                   [](const StoredRow& r, vb::VbDate d) { return r.first < d; });
  if (at == stored.rows.end() || !near(at->first) || !at->second) return false;
  // The same value as a database that keeps single precision holds it (a millionth of it apart at
  // most): no revision a gauge makes is that small.
  return std::fabs(*at->second - reading.value) <=
         1e-6 * std::max({1.0, std::fabs(*at->second), std::fabs(reading.value)});
}

// The store's rows of the line's unit values between two times: as the run asked them for all its
// lines, else by a select of the line's own.
StoredUnits storedUnits(Session& s, const std::string& dsid, vb::VbDate after, vb::VbDate before) {
  StoredUnits units;
  if (std::optional<std::vector<StoredRow>> known = storedRowsAhead(s, "runit", dsid, after, before)) {
    units.rows = std::move(*known);
    units.byHand = storedByHandAhead(s, "runit", dsid, after, before).value_or(std::vector<vb::VbDate>{});
    return units;
  }
  const auto time = [](vb::VbDate t) { return "#" + vb::Format(t, "mm/dd/yyyy hh:mm:ss") + "#"; };
  const QueryResult q =
      runSelect(s, "select date_time, value, source from " + selectTableName(s, "runit") +
                       " where datatype_site_id=" + dsid + " and date_time > " + time(after) +
                       " and date_time < " + time(before) + " order by date_time;");
  if (!q.failed && !q.eof) {
    withSharedRecordset(s, [&](auto& rs) {
      for (; !rs.Eof(); rs.MoveNext()) {
        const vb::VbDate t = rs.Fields(0).Value().toDate();
        const vb::Variant& value = rs.Fields(1).Value();
        const vb::Variant& source = rs.Fields(2).Value();
        units.rows.emplace_back(
            t, value.isNull() || value.isEmpty() ? std::nullopt : std::optional<double>(value.toDouble()));
        if (!source.isNull() && !source.isEmpty() && source.toDouble() == 5) units.byHand.push_back(t);
      }
    });
  }
  closeSelect(s);
  return units;
}

}  // namespace

void noteReadingsForAlert(Session& s, const RunContext& ctx, const LineState& line) {
  FloodAlertTracker& t = s.run.Alert;
  t.AlertNewReadings.clear();
  if (!line.AlertLine || !t.AlertNewOnly) return;
  const ValueLoopState& v = line.ValueLoop;
  // A line whose values are its readings (a day's value each) has each whole.
  const bool readings = s.run.UnitValues && !line.DayLine;
  t.AlertReadingsTo = readings && v.LastReading != 0 ? v.lastReadingEpoch() : 0;
  t.AlertReadingStep = readings ? v.Spacing * 60 : 0;
  // The readings an earlier run's test passed are compared with what the store holds of them: only
  // where the unit values keep every reading.
  if (t.AlertTestedUntil == 0 || !readings || !s.settings.writeUnitValues || ctx.UnitWriteFlag) return;
  const int16_t kind = t.AlertKind;
  const vb::VbDate from = t.AlertLateFrom - (kind == 1 || kind == 4 ? 1.0 : kind == 2 ? 1.0 / 24 : 0.0);
  std::vector<SeriesPoint> passed;
  for (int32_t i = 0; i < v.UnitIndex && static_cast<size_t>(i) < s.store.UnitSeries.size(); ++i) {
    const SeriesPoint& u = s.store.UnitSeries[static_cast<size_t>(i)];
    if (u.value != MissingValue && u.date > from && alertInstant(t, u.date) <= t.AlertTestedUntil)
      passed.push_back(u);
  }
  if (passed.empty()) return;
  constexpr double kHalfMinute = 30.0 / 86400;
  const StoredUnits stored =
      storedUnits(s, line.Dsid, passed.front().date - kHalfMinute, passed.back().date + kHalfMinute);
  for (const SeriesPoint& u : passed)
    if (!storeHolds(stored, u)) t.AlertNewReadings.push_back(alertInstant(t, u.date));
  std::sort(t.AlertNewReadings.begin(), t.AlertNewReadings.end());
}

std::string lateReadingsLine(Session& s, vb::VbDate crossed) {
  FloodAlertTracker& t = s.run.Alert;
  if (!t.AlertNewOnly || t.AlertTestedUntil == 0) return "";
  // The end of the crossing value's period: a reading's time, a day's end.
  const int64_t at = alertInstant(t, alertPeriodEnd(t, t.AlertKind, crossed));
  // Late: behind a reading an earlier run had (a gap filled, a value revised), or older than the last
  // run that tested the gauge by more than the readings lag behind the run now, and a step.
  const int64_t lag =
      t.AlertReadingsTo == 0 ? 0 : std::max<int64_t>(0, t.AlertRunInstant - t.AlertReadingsTo);
  if (at > t.AlertTestedUntil && at + lag + t.AlertReadingStep > t.AlertLastTestRun) return "";
  const auto minutes = static_cast<int64_t>(std::llround((s.run.RunDateTime - crossed) * 1440));
  const std::string before =
      minutes < 120 ? std::to_string(minutes) + " minutes" : std::to_string((minutes + 30) / 60) + " hours";
  return "Its readings came late: reached " + before + " before this run.";
}

void keepAlertRecords(Session& s, RunContext& ctx) {
  if (!ctx.AlertRecords) return;
  GaugeMails next = *ctx.AlertRecords;
  noteReadings(next, ctx.AlertGauges, s.run.RunDateTime, s.run.RunDateTime - kLateAlertDays);
  if (next == *ctx.AlertRecords && !ctx.AlertRecordsToKeep) return;
  keepMailPeriods(s, next);
  ctx.AlertRecords = std::move(next);
  ctx.AlertRecordsToKeep = false;
}

}  // namespace fw
