#include "run/flood_alerts.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>

#include "common/text.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "run/alert_mail.h"
#include "run/links.h"
#include "session/log_files.h"
#include "session/session.h"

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

void writeRunoffComp(Session& s, RunContext& ctx) {
  if (ctx.RunoffCompHandled) return;
  ctx.RunoffCompHandled = true;
  if (s.settings.writeDailies && s.run.RealtimeMode)
    writeUpdate(s, "-1", "Runoff Comp", s.run.RunDateTime, s.run.NextRunTime != 0 ? s.run.NextRunTime : 2);
}

}  // namespace

std::string normaliseLevelWord(const std::string& word) {
  std::string out = word;
  if (vb::InStr(word, "ACTION") > 0) out = "ACTION";
  if (vb::InStr(word, "MINOR") > 0) out = "MINOR";
  if (vb::InStr(word, "MODER") > 0) out = "MODERATE";
  if (vb::InStr(word, "MAJOR") > 0) out = "MAJOR";
  return out;
}

void reportCrossings(Session& s, RunContext& ctx, const LineState& line) {
  FloodAlertTracker& t = s.run.Alert;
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
  if (t.AlertLastLevel != 0) {
    for (int i = 0; i < t.AlertNextLevel; ++i)
      message += vb::Trim(element(t.AlertTexts, i)) +
                 vb::Format(element(t.AlertCrossDates, i), " DDD mmmdd @ hh:mmAMPM") + kCrLf;
  } else {
    message +=
        vb::CStr(t.AlertValue) + " " + line.UnitText + vb::Format(crossed, " DDD mmmdd @ hh:mmAMPM") + kCrLf;
  }
  logPaneLine(s, message);
  ctx.IssuedAlerts += message + kCrLf + kCrLf;
  ctx.AlertsIssued = false;
  if (t.AlertNextLevel > ctx.AlertHighestCount) {
    ctx.AlertHighestCount = t.AlertNextLevel;
    if (t.AlertLastLevel != 0) ctx.AlertLevelWord = vb::Trim(element(t.AlertTexts, t.AlertNextLevel - 1));
    if (ctx.AlertEmail > 1 && t.AlertNextLevel >= ctx.AlertEmail) ctx.AlertEmailLevel = true;
    t.AlertTimeText += " Level " + vb::CStr(int32_t{t.AlertNextLevel});
  }
  t.AlertNextLevel = 0;
}

void floodAlertStep(Session& s, RunContext& ctx, const LineState& line) {
  // Each part goes on when another fails: a bad crossing record must not cost the run its
  // "Runoff Comp" row, nor the alerts already gathered.
  try {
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
  if (ctx.AlertEmail != 0) {
    // The count stops at 4 ("any later alert"), so it never overflows in a long batch.
    int16_t count = s.run.EmailCount < 4 ? static_cast<int16_t>(s.run.EmailCount + 1) : int16_t{4};
    if (s.run.RunDateTime - s.run.LastEmailTime > kEmailPeriodDays) count = 1;
    if (count <= 2 || !s.run.BatchMode) {
      // A mail that did not go out uses up nothing of the period: the count and the time of the
      // last mail stay as they were.
      if (sendalertemail(s, levelWord + " *Flood ALERT*", ctx.IssuedAlerts, emailLevel, ctx.AlertEmail)) {
        s.run.EmailCount = count;
        s.run.LastEmailTime = s.run.RunDateTime;
      }
      if (count == 1) log.line("EMAIL-ON");
    } else {
      s.run.EmailCount = count;
      if (count == 3) log.line("EMAIL-OFF");
    }
  }
  log.line(ctx.IssuedAlerts);
}

void issuePendingAlerts(Session& s, RunContext& ctx) {
  if (ctx.AlertsIssued || ctx.IssuedAlerts.empty()) return;
  try {
    issuealert(s, ctx, ctx.AlertLevelWord, ctx.AlertEmailLevel);
  } catch (const std::exception& e) {
    s.run.LastError = "Flood alert: " + vb::describe(e);
    s.errlog.writeLine(s.run.LastError);
  }
}

}  // namespace fw
