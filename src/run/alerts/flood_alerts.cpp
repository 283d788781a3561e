#include "run/alerts/flood_alerts.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>

#include "common/text.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/alerts/alert_mail_period.h"
#include "run/alerts/alert_records.h"
#include "run/alerts/alert_setup.h"
#include "run/core/links.h"
#include "session/log_files.h"
#include "session/session.h"
#include "store/flood_alert_feed.h"

namespace fw {

namespace {

template <typename T>
const T& element(const std::vector<T>& v, int index) {
  if (index < 0 || index >= static_cast<int>(v.size())) vb::raise(vb::err::SubscriptOutOfRange);
  return v[static_cast<size_t>(index)];
}

// The alert log, appended to. The first failure to open or write it is reported once in the error
// log; later writes are dropped, so the rest of the alert (beep, e-mail) still happens.
class AlertLog {
 public:
  AlertLog(Session& s, std::filesystem::path path) : s_(s), path_(std::move(path)) {
    out_.open(path_, std::ios::binary | std::ios::app);
    if (!out_.is_open()) fail(std::strerror(errno));
  }
  void line(const std::string& text) {
    if (failed_) return;
    errno = 0;
    out_ << text << kCrLf;
    out_.flush();
    if (!out_) fail(errno != 0 ? std::strerror(errno) : "it cannot be written");
  }

 private:
  void fail(const std::string& why) {
    failed_ = true;
    s_.errlog.writeLine("Alert log " + path_.string() + ": " + why);
  }
  Session& s_;
  std::filesystem::path path_;
  std::ofstream out_;
  bool failed_ = false;
};

// What a forecast alert says first: that it is a forecast, and when the forecast was issued.
std::string forecastLine(const LineState& line) {
  if (line.ForecastIssued == 0) return "FORECAST (its issue time was not given)";
  return std::string("FORECAST issued") + vb::Format(line.ForecastIssued, kAlertTime);
}

// True when the reading at `when` went into the value the alert tested at `crossed`: it lies in
// the period of the series point dated `crossed` (the instant of a unit value, the hour an hourly
// value closes, the day of a daily one), or of the points before it that a sum alert adds to it.
bool wentInto(const Session& s, const FloodAlertTracker& t, vb::VbDate crossed, vb::VbDate when) {
  constexpr double kSecond = 1.0 / 86400;
  const int16_t kind = alertTableKind(t.AlertTableWord);
  const auto inPeriod = [kind, when](vb::VbDate point) {
    if (kind == 2) return when >= point - 1.0 / 24 - kSecond && when <= point + kSecond;
    if (kind == 1 || kind == 4) return vb::Int(when) == vb::Int(point);
    return std::fabs(when - point) < kSecond;
  };
  if (inPeriod(crossed)) return true;
  if (t.AlertSumCount <= 1) return false;
  const std::vector<SeriesPoint>& series = kind == 1   ? s.store.DaySeries
                                           : kind == 2 ? s.store.HourSeries
                                           : kind == 4 ? s.store.DayMaxSeries
                                                       : s.store.UnitSeries;
  const auto at = std::find_if(series.begin(), series.end(), [crossed](const SeriesPoint& p) {
    return std::fabs(p.date - crossed) < kSecond;
  });
  if (at == series.end()) return false;
  const auto first = at - std::min<std::ptrdiff_t>(at - series.begin(), t.AlertSumCount - 1);
  return std::any_of(first, at, [&inPeriod](const SeriesPoint& p) { return inPeriod(p.date); });
}

// A line for each reading the bad-value check flagged that went into one of the crossings (kept
// as it was, it may have raised a false alert); `top` is set when one went into the last crossing.
std::string flaggedLines(const Session& s, const LineState& line, const std::vector<vb::VbDate>& crossings,
                         bool& top) {
  const FloodAlertTracker& t = s.run.Alert;
  std::string lines;
  for (const auto& [when, value] : line.FlaggedReadings) {
    bool raised = false;
    for (size_t i = 0; i < crossings.size(); ++i) {
      if (!wentInto(s, t, crossings[i], when)) continue;
      raised = true;
      if (i + 1 == crossings.size()) top = true;
    }
    if (raised)
      lines += "Possible Bad Value " + vb::CStr(alertRounded(t, value)) + " " + line.UnitText + " at" +
               vb::Format(when, kAlertTime) + " used as is: the alert may be false." + kCrLf;
  }
  return lines;
}

// A line for each crossing and each thing the estimates that went into it rest on (a routed flow
// over an inflow filled across a gap, a sum over an input carried over a gap); `top` is set when
// one went into the last crossing.
std::string estimatedLines(const Session& s, const LineState& line, const std::vector<vb::VbDate>& crossings,
                           bool& top) {
  const FloodAlertTracker& t = s.run.Alert;
  std::string lines;
  for (size_t i = 0; i < crossings.size(); ++i) {
    std::vector<std::string> said;
    for (const auto& [when, span] : line.EstimatedReadings) {
      if (span >= line.Estimates.size()) continue;
      const std::string& restsOn = line.Estimates[span].restsOn;
      if (std::find(said.begin(), said.end(), restsOn) != said.end() || !wentInto(s, t, crossings[i], when))
        continue;
      said.push_back(restsOn);
      if (i + 1 == crossings.size()) top = true;
      lines += "Estimated value at" + vb::Format(crossings[i], kAlertTime) + ": it rests on " + restsOn +
               "." + kCrLf;
    }
  }
  return lines;
}

void writeRunoffComp(Session& s, RunContext& ctx) {
  if (ctx.RunoffCompHandled) return;
  ctx.RunoffCompHandled = true;
  if (s.settings.writeDailies && s.run.RealtimeMode)
    writeUpdate(s, "-1", "Runoff Comp", s.run.RunDateTime, s.run.NextRunTime != 0 ? s.run.NextRunTime : 2);
}

// The alert line in the run: its levels, its latest value and reading, and the highest level it
// crossed. A reading whose running total the rule held undecided is no reading tested yet: the
// next run, which the readings after it reach, tests it and those after it.
void noteGauge(FloodAlertTracker& t, RunContext& ctx, const LineState& line) {
  GaugeInRun& g = ctx.AlertGauges[gaugeOf(line)];
  g.levels = std::max<int16_t>(g.levels, static_cast<int16_t>(t.AlertLastLevel + 1));
  int64_t seen = t.AlertLatestSeen;
  if (const vb::VbDate undecided = line.ValueLoop.TotalUndecidedFrom; undecided != 0)
    seen = std::min(seen, alertInstant(t, undecided) - 1);
  if (t.AlertNewOnly) {
    g.lastReading = std::max(g.lastReading, seen);
    g.testRun = t.AlertRunInstant;
  }
  if (t.AlertFedAt != 0)
    g.latest = std::string(t.AlertSumCount > 1 ? "Latest sum " : "Latest reading ") +
               vb::CStr(alertRounded(t, t.AlertValue)) + " " + line.UnitText +
               vb::Format(t.AlertFedAt, kAlertTime);
}

}  // namespace

void reportCrossings(Session& s, RunContext& ctx, const LineState& line) {
  FloodAlertTracker& t = s.run.Alert;
  if (line.AlertLine || t.AlertNextLevel != 0) noteGauge(t, ctx, line);
  if (t.AlertNextLevel == 0) return;
  vb::VbDate crossed = 0;
  if (t.AlertNextLevel == -1) {
    crossed = element(t.AlertCrossDates, 0);
    t.AlertNextLevel = 1;
  } else {
    crossed = element(t.AlertCrossDates, t.AlertNextLevel - 1);
  }
  t.AlertTimeText = vb::Format(crossed, "DDD mmmdd@hh:mmAMPM ");
  std::string message = std::string("*Flood ALERT* ") + kCrLf + line.Dsid + " " + t.AlertSiteName + kCrLf +
                        t.AlertTableWord + " " + t.AlertPrefix + kCrLf;
  const bool forecast = line.Readings == ReadingKind::Forecast;
  if (forecast) message += forecastLine(line) + kCrLf;
  std::vector<vb::VbDate> crossings;
  if (t.AlertLastLevel != 0) {
    for (int i = 0; i < t.AlertNextLevel; ++i) {
      message +=
          vb::Trim(element(t.AlertTexts, i)) + vb::Format(element(t.AlertCrossDates, i), kAlertTime) + kCrLf;
      crossings.push_back(t.AlertCrossDates[static_cast<size_t>(i)]);
    }
  } else {
    message += vb::CStr(alertRounded(t, t.AlertValue)) + " " + line.UnitText +
               vb::Format(crossed, kAlertTime) + kCrLf;
    crossings.push_back(crossed);
  }
  bool flaggedTop = false, estimatedTop = false;
  message += flaggedLines(s, line, crossings, flaggedTop);
  message += estimatedLines(s, line, crossings, estimatedTop);
  const std::string late = lateReadingsLine(s, crossed);
  if (!late.empty()) message += late + kCrLf;
  GaugeInRun& gauge = ctx.AlertGauges[gaugeOf(line)];
  if (t.AlertNextLevel > gauge.reached.level) {
    const std::string said = t.AlertLastLevel != 0
                                 ? vb::Trim(element(t.AlertTexts, t.AlertNextLevel - 1))
                                 : vb::CStr(alertRounded(t, t.AlertValue)) + " " + line.UnitText;
    gauge.reached = {t.AlertNextLevel,
                     crossed,
                     said + (forecast ? " (forecast)" : "") + (estimatedTop ? " (estimated)" : ""),
                     t.AlertLastLevel != 0 ? said : "",
                     t.AlertSiteName,
                     t.AlertTableWord + " " + t.AlertPrefix};
  }
  logPaneLine(s, message);
  ctx.IssuedAlerts += message + kCrLf + kCrLf;
  ctx.AlertsIssued = false;
  if (t.AlertNextLevel > ctx.AlertHighestCount) {
    ctx.AlertHighestCount = t.AlertNextLevel;
    if (t.AlertLastLevel != 0) ctx.AlertLevelWord = vb::Trim(element(t.AlertTexts, t.AlertNextLevel - 1));
    if (ctx.AlertEmail > 1 && t.AlertNextLevel >= ctx.AlertEmail) ctx.AlertEmailLevel = true;
    t.AlertTimeText += " Level " + vb::CStr(int32_t{t.AlertNextLevel});
    ctx.AlertLevelNote = std::string(forecast ? " (forecast)" : "") +
                         (flaggedTop ? " (possible bad value)" : "") + (estimatedTop ? " (estimated)" : "") +
                         (late.empty() ? "" : " (late readings)");
  }
  t.AlertNextLevel = 0;
}

void floodAlertStep(Session& s, RunContext& ctx, const LineState& line) {
  // Each part goes on when another fails: a bad crossing record must not cost the run its
  // "Runoff Comp" row, nor the alerts already gathered.
  try {
    // The readings the unit values left out that no unit value came after are tested last.
    FloodAlertTracker& t = s.run.Alert;
    if (line.AlertLine)
      feedAlertApartLeft(t, [&t](const SeriesPoint& x) {
        if (t.AlertActive == 3) feedAlertSum(t, x.value, x.date);
      });
    reportCrossings(s, ctx, line);
  } catch (const std::exception& e) {
    s.run.Alert.AlertNextLevel = 0;
    s.run.LastError = "Flood alert: " + vb::describe(e);
    s.errlog.writeLine(s.run.LastError);
  }
  try {
    writeRunoffComp(s, ctx);
  } catch (const std::exception& e) {
    s.run.LastError = "Flood alert: " + vb::describe(e);
    s.errlog.writeLine(s.run.LastError);
  }
  if (line.StationIndex == s.run.AlertIssueLine && !ctx.IssuedAlerts.empty()) {
    try {
      issuealert(s, ctx, ctx.AlertLevelWord, ctx.AlertEmailLevel);
    } catch (const std::exception& e) {
      s.run.LastError = "Flood alert: " + vb::describe(e);
      s.errlog.writeLine(s.run.LastError);
    }
  }
}

void issuealert(Session& s, RunContext& ctx, std::string& levelWord, bool emailLevel) {
  ctx.AlertsIssued = true;
  if (!levelWord.empty()) {
    levelWord = normaliseLevelWord(levelWord);
    ctx.IssuedAlerts = levelWord + ctx.IssuedAlerts + kCrLf;
  }
  const std::filesystem::path path = s.inProgramFolder(kAlertLogName);
  ShrinkLog(s, path, 32000);
  AlertLog log(s, path);
  if (s.settings.beep) s.ui.beep();
  log.line("Issued: " + vb::Format(s.run.RunDateTime, "m/d/yyyy hh:mm"));
  if (ctx.AlertEmail != 0)
    for (const std::string& mark : mailUnderThePeriod(s, ctx, levelWord, emailLevel)) log.line(mark);
  log.line(ctx.IssuedAlerts);
}

namespace {

// No alert text was issued in the run: the text whose last alert line was not reached is; else,
// when the run can mail, an escalation an earlier mail took to no one goes out now, and those that
// wait for addresses that refused them go to those addresses.
void issueWaiting(Session& s, RunContext& ctx) {
  if (!ctx.IssuedAlerts.empty()) return issuealert(s, ctx, ctx.AlertLevelWord, ctx.AlertEmailLevel);
  if (ctx.AlertEmail == 0) return;
  const GaugeMails& kept = alertRecords(s, ctx);
  if (std::any_of(kept.begin(), kept.end(),
                  [](const auto& g) { return g.second.unmailed.level > 0 && g.second.unmailedTo.empty(); }))
    return issuealert(s, ctx, ctx.AlertLevelWord, ctx.AlertEmailLevel);
  mailTheWaiting(s, ctx, {}, false);
}

}  // namespace

void issuePendingAlerts(Session& s, RunContext& ctx) {
  try {
    if (!ctx.AlertsIssued) issueWaiting(s, ctx);
    keepAlertRecords(s, ctx);
  } catch (const std::exception& e) {
    s.run.LastError = "Flood alert: " + vb::describe(e);
    s.errlog.writeLine(s.run.LastError);
  }
}

}  // namespace fw
