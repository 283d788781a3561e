#include "run/alerts/alert_records.h"

#include <algorithm>
#include <cmath>

#include "platform/vb/strings.h"
#include "run/alerts/alert_setup.h"
#include "session/session.h"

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
  t.AlertNewOnly = line.Readings == ReadingKind::Observed && line.ModelValues == ModelResults::None;
  t.AlertTestedUntil = at == records.end() ? 0 : at->second.lastReading;
  t.AlertLateFrom = std::min(t.AlertFromTime, s.run.RunDateTime - kLateAlertDays);
}

void holdApartForAlert(Session& s, const LineState& line) {
  FloodAlertTracker& t = s.run.Alert;
  const ValueLoopState& v = line.ValueLoop;
  if (!line.AlertLine || !t.AlertNewOnly || t.AlertKind != 3 || v.Missing) return;
  t.AlertApart.push_back({v.ValueDate, v.LastReadingInstant, v.CurrentValue});
}

std::string lateReadingsLine(const Session& s, vb::VbDate crossed) {
  const FloodAlertTracker& t = s.run.Alert;
  // A day's value is tested when its day has closed, which is no lateness.
  if (!t.AlertNewOnly || t.AlertKind == 1 || crossed > t.AlertFromTime) return "";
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
