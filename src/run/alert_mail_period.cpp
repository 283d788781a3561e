#include "run/alert_mail_period.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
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

constexpr const char* kGaugeKey = "Gauge=";
constexpr const char* kAlertsKey = "Alerts In Mail Period=";
constexpr const char* kLastMailKey = "Last Alert Mail=";
constexpr const char* kLevelKey = "Level Of Last Mail=";
constexpr const char* kUnmailedKey = "Level Not Mailed=";
constexpr const char* kReachedKey = "Level Reached=";
constexpr const char* kTextKey = "Level Text=";
constexpr const char* kWordKey = "Level Word=";
constexpr const char* kSiteKey = "Site Name=";
constexpr const char* kSeriesKey = "Alert Series=";
constexpr const char* kRecordKeys[] = {kAlertsKey, kLastMailKey, kLevelKey, kUnmailedKey, kReachedKey,
                                       kTextKey,   kWordKey,     kSiteKey,  kSeriesKey};
constexpr const char* kStamp = "yyyy-mm-dd hh:mm:ss";
// A time this far after the run's can be true: the clock was set back an hour as summer time ended.
constexpr double kClockSetBack = 1.0 / 24;

// A whole number 0 to 9999 written as digits alone.
std::optional<int16_t> smallNumber(const std::string& text) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return static_cast<int16_t>(std::stoi(text));
}

std::string stamp(vb::VbDate when) {
  return when == 0 ? std::string() : vb::Format(when, kStamp);
}

// A text the file keeps on one line.
std::string oneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

using Values = std::map<std::string, std::string>;  // key (with its "=") to the value

// The value of `key`, when the record has it.
const std::string* valueOf(const Values& v, const char* key) {
  const auto at = v.find(key);
  return at == v.end() ? nullptr : &at->second;
}

// A time read from `key`: "" reads as 0 when `emptyIsNone`. Sets `why` when it is not one.
vb::VbDate timeOf(const Values& v, const char* key, bool emptyIsNone, std::string& why) {
  const std::string* text = valueOf(v, key);
  if (text == nullptr) {
    why = std::string("it has no \"") + key + "\"";
    return 0;
  }
  if (text->empty() && emptyIsNone) return 0;
  const std::optional<vb::VbDate> d = vb::parseDate(*text);
  if (!d) why = "\"" + std::string(key) + *text + "\" is not a time";
  return d.value_or(0);
}

int16_t numberOf(const Values& v, const char* key, int16_t highest, std::string& why) {
  const std::string* text = valueOf(v, key);
  if (text == nullptr) {
    why = std::string("it has no \"") + key + "\"";
    return 0;
  }
  const std::optional<int16_t> n = smallNumber(*text);
  if (!n || *n > highest)
    why = "\"" + std::string(key) + *text + "\" is not a number from 0 to " + std::to_string(highest);
  return n.value_or(0);
}

// The three keys of a period; `why` is set when one is missing or not what it should be.
MailPeriod periodFrom(const Values& v, std::string& why) {
  MailPeriod p;
  std::string bad;
  p.alerts = numberOf(v, kAlertsKey, 4, bad);
  if (why.empty()) why = bad;
  p.lastMail = timeOf(v, kLastMailKey, true, bad);
  if (why.empty()) why = bad;
  p.levelMailed = numberOf(v, kLevelKey, 9999, bad);
  if (why.empty()) why = bad;
  return p;
}

GaugeMail gaugeFrom(const Values& v, std::string& why) {
  GaugeMail g;
  g.period = periodFrom(v, why);
  if (valueOf(v, kUnmailedKey) == nullptr) return g;
  std::string bad;
  g.unmailed.level = numberOf(v, kUnmailedKey, 9999, bad);
  if (g.unmailed.level > 0) g.unmailed.at = timeOf(v, kReachedKey, false, bad);
  if (why.empty()) why = bad;
  const auto text = [&v](const char* key) {
    const std::string* t = valueOf(v, key);
    return t == nullptr ? std::string() : *t;
  };
  g.unmailed.text = text(kTextKey);
  g.unmailed.word = text(kWordKey);
  g.unmailed.site = text(kSiteKey);
  g.unmailed.series = text(kSeriesKey);
  return g;
}

// Why a time cannot be true at `now`; "" when it can.
std::string afterNow(const std::string& what, vb::VbDate when, vb::VbDate now) {
  if (when <= now + kClockSetBack) return "";
  return what + " " + stamp(when) + " is after the run's time " + stamp(now);
}

std::string levelNotThere(const std::string& what, int16_t level, int16_t levels) {
  if (levels <= 0 || level <= levels) return "";
  return what + " " + std::to_string(level) + " is not one of its " + std::to_string(levels) +
         (levels == 1 ? " level" : " levels");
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

MailPlan planMail(const GaugeMails& kept, const GaugesInRun& run, vb::VbDate now, bool batch) {
  MailPlan plan;
  for (const auto& [gauge, g] : run) {
    if (g.reached.level <= 0) continue;
    const auto k = kept.find(gauge);
    const MailTurn turn =
        mailTurn(k == kept.end() ? MailPeriod{} : k->second.period, now, g.reached.level, batch);
    plan.turns[gauge] = turn;
    plan.send = plan.send || turn.send;
    plan.newPeriod = plan.newPeriod || (turn.send && turn.newPeriod);
  }
  for (const auto& [gauge, k] : kept) {
    if (k.unmailed.level <= 0) continue;
    plan.send = true;
    const auto r = run.find(gauge);
    const int16_t reached = r == run.end() ? int16_t{0} : r->second.reached.level;
    if (k.unmailed.level <= reached) continue;  // the run's own alert of it says as much
    plan.unmailedSaid.push_back(gauge);
    if (reached == 0 && mailTurn(k.period, now, k.unmailed.level, batch).newPeriod) plan.newPeriod = true;
  }
  if (!plan.send)
    plan.heldBack =
        std::any_of(plan.turns.begin(), plan.turns.end(), [](const auto& t) { return t.second.alerts == 3; });
  return plan;
}

GaugeMails afterMail(const GaugeMails& kept, const GaugesInRun& run, const MailPlan& plan, vb::VbDate now,
                     bool sent) {
  GaugeMails next = kept;
  for (const auto& [gauge, turn] : plan.turns) {
    GaugeMail& g = next[gauge];
    const ReachedLevel& reached = run.at(gauge).reached;
    if (sent) {
      g.period = afterTurn(g.period, turn, now, std::max(reached.level, g.unmailed.level), true);
      g.unmailed = ReachedLevel{};
      continue;
    }
    const MailPeriod before = g.period;
    g.period = afterTurn(g.period, turn, now, reached.level, false);
    // Its mail was due and did not go out: an escalation above the last level mailed waits for
    // the next mail that goes out.
    const int16_t mailed = turn.newPeriod ? int16_t{0} : before.levelMailed;
    if (turn.send && reached.level > mailed && reached.level > g.unmailed.level) g.unmailed = reached;
  }
  if (sent)
    for (const std::string& gauge : plan.unmailedSaid) {
      GaugeMail& g = next[gauge];
      if (g.unmailed.level == 0) continue;  // its own alert in the run said it
      const MailTurn turn = mailTurn(g.period, now, g.unmailed.level, true);
      g.period = afterTurn(g.period, turn, now, g.unmailed.level, true);
      g.unmailed = ReachedLevel{};
    }
  // A record whose period is over and that waits for no mail says nothing more than no record.
  std::erase_if(next, [now](const auto& entry) {
    const GaugeMail& g = entry.second;
    return g.unmailed.level == 0 && now - g.period.lastMail > kEmailPeriodDays;
  });
  return next;
}

std::string mailPeriodText(const GaugeMails& gauges) {
  std::string text;
  const auto line = [&text](const char* key, const std::string& value) {
    text += key + oneLine(value) + kCrLf;
  };
  for (const auto& [gauge, g] : gauges) {
    line(kGaugeKey, gauge);
    line(kAlertsKey, std::to_string(g.period.alerts));
    line(kLastMailKey, stamp(g.period.lastMail));
    line(kLevelKey, std::to_string(g.period.levelMailed));
    if (g.unmailed.level == 0) continue;
    line(kUnmailedKey, std::to_string(g.unmailed.level));
    line(kReachedKey, stamp(g.unmailed.at));
    line(kTextKey, g.unmailed.text);
    line(kWordKey, g.unmailed.word);
    line(kSiteKey, g.unmailed.site);
    line(kSeriesKey, g.unmailed.series);
  }
  return text;
}

std::optional<ReadMailPeriods> readMailPeriodText(const std::string& text) {
  // The lines before the first "Gauge=" are an earlier version's one record for every gauge.
  Values shared;
  std::vector<std::pair<std::string, Values>> records;
  for (const std::string& line : vb::splitLines(text)) {
    if (line.rfind(kGaugeKey, 0) == 0) {
      records.emplace_back(vb::Trim(line.substr(std::string(kGaugeKey).size())), Values{});
      continue;
    }
    for (const char* key : kRecordKeys)
      if (line.rfind(key, 0) == 0) {
        const std::string value = vb::Trim(line.substr(std::string(key).size()));
        (records.empty() ? shared : records.back().second)[key] = value;
        break;
      }
  }
  ReadMailPeriods read;
  if (records.empty()) {
    std::string why;
    const MailPeriod p = periodFrom(shared, why);
    if (!why.empty()) return std::nullopt;
    read.shared = p;
    return read;
  }
  for (const auto& [gauge, values] : records) {
    std::string why;
    const GaugeMail g = gaugeFrom(values, why);
    if (gauge.empty()) why = "a record names no gauge";
    if (why.empty())
      read.gauges[gauge] = g;
    else
      read.damaged.emplace_back(gauge, why);
  }
  return read;
}

std::string damagedRecord(const GaugeMail& g, vb::VbDate now, int16_t levels) {
  for (const std::string& why :
       {afterNow("its last mail", g.period.lastMail, now),
        levelNotThere("the level of its last mail", g.period.levelMailed, levels),
        g.unmailed.level == 0 ? std::string()
                              : afterNow("the time its level not mailed was reached", g.unmailed.at, now),
        levelNotThere("the level not mailed", g.unmailed.level, levels)})
    if (!why.empty()) return why;
  return "";
}

GaugeMails loadMailPeriods(Session& s, vb::VbDate now, const GaugesInRun& run, bool& said) {
  said = false;
  const std::filesystem::path path = s.inProgramFolder(kMailPeriodName);
  const auto say = [&](const std::string& text) {
    s.errlog.writeLine("Alert e-mail period: " + text);
    said = true;
  };
  std::string text = s.run.MailPeriodKept;
  if (vb::fileExists(path)) {
    try {
      text = vb::readAllBytes(path);
    } catch (const std::exception& e) {
      say(path.string() + " cannot be read (" + vb::describe(e) + "); a new period begins.");
      return {};
    }
  } else if (text.empty()) {
    return {};
  }
  const std::optional<ReadMailPeriods> read = readMailPeriodText(text);
  if (!read) {
    say(path.string() +
        " cannot be read (it is not the program's record of the period); a new period begins.");
    return {};
  }
  for (const auto& [gauge, why] : read->damaged)
    say("gauge " + gauge + " in " + path.string() + ": " + why + "; a new period begins for it.");
  if (read->shared) {
    // An earlier version's one period for every gauge: which gauges its mails named is not known,
    // so none is held back by it.
    int16_t levels = 0;
    for (const auto& [gauge, g] : run) levels = std::max(levels, g.levels);
    const std::string why = damagedRecord(GaugeMail{*read->shared, {}}, now, levels);
    if (!why.empty())
      say(path.string() + ": " + why + "; a new period begins.");
    else
      say(path.string() +
          " holds one period for every gauge, as an earlier version kept it; each gauge "
          "begins a period of its own.");
  }
  GaugeMails gauges = read->gauges;
  for (auto at = gauges.begin(); at != gauges.end();) {
    const auto r = run.find(at->first);
    const std::string why = damagedRecord(at->second, now, r == run.end() ? int16_t{0} : r->second.levels);
    if (why.empty()) {
      ++at;
      continue;
    }
    say("gauge " + at->first + " in " + path.string() + ": " + why + "; a new period begins for it.");
    at = gauges.erase(at);
  }
  return gauges;
}

void keepMailPeriods(Session& s, const GaugeMails& gauges) {
  s.run.MailPeriodKept = mailPeriodText(gauges);
  const std::filesystem::path path = s.inProgramFolder(kMailPeriodName);
  try {
    if (gauges.empty()) {
      // No gauge is in a period: no file says so (an empty one would not be a record). What is
      // not a file in its place is left as it is, and said.
      const std::filesystem::file_type type = std::filesystem::symlink_status(path).type();
      if (type == std::filesystem::file_type::not_found) return;
      if (type != std::filesystem::file_type::regular)
        throw std::runtime_error("it is not a file, and it was left as it is");
      std::filesystem::remove(path);
    } else {
      vb::writeAllBytes(path, s.run.MailPeriodKept);
    }
  } catch (const std::exception& e) {
    s.errlog.writeLine("Alert e-mail period: " + path.string() + " was not written (" + vb::describe(e) +
                       "); a program started anew begins new periods.");
  }
}

}  // namespace fw
