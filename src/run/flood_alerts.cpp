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
#include "run/alert_mail_period.h"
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

// The alert's e-mail under the mail period: "EMAIL-ON" for a mail that began a period, "EMAIL-OFF"
// for the first alert of a period held back, "EMAIL-FAILED" for a mail that did not go out, which
// fails the run (its exit status and summary say so).
void mailUnderThePeriod(Session& s, RunContext& ctx, const std::string& levelWord, bool emailLevel,
                        AlertLog& log) {
  const MailPeriod period = loadMailPeriod(s);
  const int16_t level = ctx.AlertHighestCount;
  const MailTurn turn = mailTurn(period, s.run.RunDateTime, level, s.run.BatchMode);
  bool sent = false;
  if (turn.send) {
    sent = sendalertemail(s, levelWord + " *Flood ALERT*", ctx.IssuedAlerts, emailLevel,
                          ctx.AlertEmail);
    if (sent && turn.newPeriod) log.line("EMAIL-ON");
    if (!sent) {
      log.line("EMAIL-FAILED");
      ++ctx.AlertMailsNotSent;
      if (s.run.AlertMailFailed.empty()) s.run.AlertMailFailed = s.run.LastError;
    }
  } else if (turn.alerts == 3) {
    log.line("EMAIL-OFF");
  }
  const MailPeriod next = afterTurn(period, turn, s.run.RunDateTime, level, sent);
  if (!(next == period)) keepMailPeriod(s, next);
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
  if (ctx.AlertEmail != 0) mailUnderThePeriod(s, ctx, levelWord, emailLevel, log);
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
