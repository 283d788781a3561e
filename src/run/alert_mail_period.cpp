#include "run/alert_mail_period.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "common/text.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "session/session.h"

namespace fw {

namespace {

constexpr const char* kAlertsKey = "Alerts In Mail Period=";
constexpr const char* kLastMailKey = "Last Alert Mail=";
constexpr const char* kLevelKey = "Level Of Last Mail=";

// A whole number 0 to 9999 written as digits alone.
std::optional<int16_t> smallNumber(const std::string& text) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return static_cast<int16_t>(std::stoi(text));
}

}  // namespace

MailTurn mailTurn(const MailPeriod& p, vb::VbDate now, int16_t level, bool batch) {
  MailTurn t;
  t.newPeriod = now - p.lastMail > kEmailPeriodDays;
  t.alerts = t.newPeriod ? int16_t{1} : static_cast<int16_t>(std::min<int>(p.alerts + 1, 4));
  t.send = t.alerts <= 2 || !batch || level > p.levelMailed;
  return t;
}

MailPeriod afterTurn(const MailPeriod& p, const MailTurn& turn, vb::VbDate now, int16_t level, bool sent) {
  if (turn.send && !sent) return p;
  MailPeriod q = p;
  q.alerts = turn.alerts;
  if (sent) {
    q.lastMail = now;
    q.levelMailed = level;
    q.alerts = std::min<int16_t>(turn.alerts, 2);
  }
  return q;
}

std::string mailPeriodText(const MailPeriod& p) {
  return std::string(kAlertsKey) + std::to_string(p.alerts) + kCrLf + kLastMailKey +
         (p.lastMail == 0 ? std::string() : vb::Format(p.lastMail, "yyyy-mm-dd hh:mm:ss")) + kCrLf +
         kLevelKey + std::to_string(p.levelMailed) + kCrLf;
}

std::optional<MailPeriod> readMailPeriodText(const std::string& text) {
  MailPeriod p;
  bool alerts = false, last = false, level = false;
  for (const std::string& line : vb::splitLines(text)) {
    const auto value = [&line](const char* key) { return vb::Trim(line.substr(std::string(key).size())); };
    if (line.rfind(kAlertsKey, 0) == 0) {
      const std::optional<int16_t> n = smallNumber(value(kAlertsKey));
      if (!n || *n > 4) return std::nullopt;
      p.alerts = *n;
      alerts = true;
    } else if (line.rfind(kLastMailKey, 0) == 0) {
      const std::string when = value(kLastMailKey);
      if (!when.empty()) {
        const std::optional<vb::VbDate> d = vb::parseDate(when);
        if (!d) return std::nullopt;
        p.lastMail = *d;
      }
      last = true;
    } else if (line.rfind(kLevelKey, 0) == 0) {
      const std::optional<int16_t> n = smallNumber(value(kLevelKey));
      if (!n) return std::nullopt;
      p.levelMailed = *n;
      level = true;
    }
  }
  if (!alerts || !last || !level) return std::nullopt;
  return p;
}

MailPeriod loadMailPeriod(Session& s) {
  MailPeriod kept{s.run.EmailCount, s.run.LastEmailTime, s.run.LevelOfLastEmail};
  const std::filesystem::path path = s.inProgramFolder(kMailPeriodName);
  if (!vb::fileExists(path)) return kept;
  std::string why;
  try {
    if (const std::optional<MailPeriod> p = readMailPeriodText(vb::readAllBytes(path))) return *p;
    why = "it is not the program's record of the period";
  } catch (const std::exception& e) {
    why = vb::describe(e);
  }
  s.errlog.writeLine("Alert e-mail period: " + path.string() + " cannot be read (" + why +
                     "); a new period begins.");
  return MailPeriod{};
}

void keepMailPeriod(Session& s, const MailPeriod& p) {
  s.run.EmailCount = p.alerts;
  s.run.LastEmailTime = p.lastMail;
  s.run.LevelOfLastEmail = p.levelMailed;
  const std::filesystem::path path = s.inProgramFolder(kMailPeriodName);
  try {
    vb::writeAllBytes(path, mailPeriodText(p));
  } catch (const std::exception& e) {
    s.errlog.writeLine("Alert e-mail period: " + path.string() + " was not written (" + vb::describe(e) +
                       "); a program started anew begins a new period.");
  }
}

}  // namespace fw
