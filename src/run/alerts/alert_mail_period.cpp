#include "run/alerts/alert_mail_period.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/service_clock.h"
#include "common/text.h"
#include "platform/mail/smtp_mail.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "session/session.h"

namespace fw {

namespace {

constexpr const char* kGaugeKey = "Gauge=";
constexpr const char* kStationKey = "Station=";
constexpr const char* kReadingKey = "Last Reading Tested=";
constexpr const char* kTestRunKey = "Last Test Run=";
constexpr const char* kUnmailedToKey = "Level Not Mailed To=";
constexpr const char* kAlertsKey = "Alerts In Mail Period=";
constexpr const char* kLastMailKey = "Last Alert Mail=";
constexpr const char* kLevelKey = "Level Of Last Mail=";
constexpr const char* kUnmailedKey = "Level Not Mailed=";
constexpr const char* kReachedKey = "Level Reached=";
constexpr const char* kTextKey = "Level Text=";
constexpr const char* kWordKey = "Level Word=";
constexpr const char* kSiteKey = "Site Name=";
constexpr const char* kSeriesKey = "Alert Series=";
constexpr const char* kRecordKeys[] = {kStationKey, kReadingKey,  kTestRunKey,    kAlertsKey,  kLastMailKey,
                                       kLevelKey,   kUnmailedKey, kUnmailedToKey, kReachedKey, kTextKey,
                                       kWordKey,    kSiteKey,     kSeriesKey};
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

std::string missing(const char* key) {
  return std::string("it has no \"") + key + "\"";
}

// A time written as the file writes one, "yyyy-mm-dd hh:mm:ss" and nothing else: a line cut short
// ("2024-06-0") is none, though a looser reading would take it for another time.
std::optional<vb::VbDate> stampOf(const std::string& text) {
  static const std::string kShape = "dddd-dd-dd dd:dd:dd";
  if (text.size() != kShape.size()) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i)
    if (kShape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kShape[i]) return std::nullopt;
  return vb::parseDate(text);
}

// A time read from `key`: "" reads as 0 when `emptyIsNone`. Sets `why` when it is not one.
vb::VbDate timeOf(const Values& v, const char* key, bool emptyIsNone, std::string& why) {
  const std::string* text = valueOf(v, key);
  if (text == nullptr) {
    why = missing(key);
    return 0;
  }
  if (text->empty() && emptyIsNone) return 0;
  const std::optional<vb::VbDate> d = stampOf(*text);
  if (!d) why = "\"" + std::string(key) + *text + "\" is not a time";
  return d.value_or(0);
}

// An instant as the file writes it: the time on the program's clock and its offset from UTC then
// ("2024-11-03 01:45:00 -07:00"), so that the hour the clock repeats is told apart.
std::string readingStamp(int64_t instant) {
  const vb::VbDate local = programTimeOfEpoch(instant);
  const int64_t east = epochOfDate(vb::roundToSecond(local)) - instant;
  const int64_t minutes = (east < 0 ? -east : east) / 60;
  const auto twoDigits = [](int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  return vb::Format(local, kStamp) + (east < 0 ? " -" : " +") + twoDigits(minutes / 60 % 100) + ":" +
         twoDigits(minutes % 60);
}

std::optional<int64_t> readingOf(const std::string& text) {
  if (text.size() != 26 || (text[20] != '+' && text[20] != '-') || text[19] != ' ' || text[23] != ':')
    return std::nullopt;
  const std::optional<vb::VbDate> local = stampOf(text.substr(0, 19));
  const std::optional<int16_t> hours = smallNumber(text.substr(21, 2));
  const std::optional<int16_t> minutes = smallNumber(text.substr(24, 2));
  if (!local || !hours || !minutes || *hours > 18 || *minutes > 59) return std::nullopt;
  const int64_t east = (text[20] == '-' ? -1 : 1) * (*hours * 3600 + *minutes * 60);
  return epochOfDate(*local) - east;
}

int16_t numberOf(const Values& v, const char* key, int16_t highest, std::string& why) {
  const std::string* text = valueOf(v, key);
  if (text == nullptr) {
    why = missing(key);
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

// The escalation of a record: every key of it must be there, and its level text must say
// something, or it would be mailed without its level.
ReachedLevel escalationFrom(const Values& v, std::vector<std::string>& to, std::string& why) {
  ReachedLevel r;
  r.level = numberOf(v, kUnmailedKey, 9999, why);
  if (!why.empty() || r.level == 0) return {};
  r.at = timeOf(v, kReachedKey, false, why);
  const auto text = [&v, &why](const char* key) {
    const std::string* t = valueOf(v, key);
    if (t == nullptr && why.empty()) why = missing(key);
    return t == nullptr ? std::string() : *t;
  };
  r.text = text(kTextKey);
  r.word = text(kWordKey);
  r.site = text(kSiteKey);
  r.series = text(kSeriesKey);
  if (why.empty() && r.text.empty()) why = "its \"" + std::string(kTextKey) + "\" is empty";
  if (const std::string* addresses = valueOf(v, kUnmailedToKey)) {
    for (const std::string& a : vb::Split(*addresses, " "))
      if (!a.empty()) to.push_back(a);
    if (to.empty() && why.empty()) why = "its \"" + std::string(kUnmailedToKey) + "\" names no address";
  }
  return r;
}

GaugeMail gaugeFrom(const Values& v, std::string& why) {
  GaugeMail g;
  g.period = periodFrom(v, why);
  for (const auto& [key, instant] : {std::pair{kReadingKey, &g.lastReading}, {kTestRunKey, &g.lastTestRun}})
    if (const std::string* text = valueOf(v, key)) {
      const std::optional<int64_t> at = readingOf(*text);
      if (!at && why.empty()) why = "\"" + std::string(key) + *text + "\" is not a time and its offset";
      *instant = at.value_or(0);
    }
  if (valueOf(v, kUnmailedKey) == nullptr) return g;
  std::string bad;
  g.unmailed = escalationFrom(v, g.unmailedTo, bad);
  if (why.empty()) why = bad;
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

// Addresses are compared as mailboxes: one named in another case is the same.
bool among(const std::vector<std::string>& list, const std::string& a) {
  return std::any_of(list.begin(), list.end(),
                     [&a](const std::string& b) { return mail::sameMailbox(a, b); });
}

void addAll(std::vector<std::string>& to, const std::vector<std::string>& more) {
  for (const std::string& a : more)
    if (!among(to, a)) to.push_back(a);
  std::sort(to.begin(), to.end());
}

// The addresses that took a mail showing the gauge at `shown` levels no longer wait for an
// escalation of it at that level or below.
void tookShown(GaugeMail& g, int16_t shown, const std::vector<std::string>& took) {
  if (g.unmailed.level == 0 || g.unmailedTo.empty() || shown < g.unmailed.level) return;
  std::erase_if(g.unmailedTo, [&took](const std::string& a) { return among(took, a); });
  if (g.unmailedTo.empty()) g.unmailed = ReachedLevel{};
}

// The addresses that refused a mail saying `said` of the gauge wait for it (or for the higher
// escalation they wait for already).
void refusedSaid(GaugeMail& g, const ReachedLevel& said, const std::vector<std::string>& refused) {
  if (refused.empty() || said.level == 0) return;
  if (g.unmailed.level == 0) {
    g.unmailed = said;
    g.unmailedTo.clear();
  } else if (said.level > g.unmailed.level) {
    g.unmailed = said;
  }
  addAll(g.unmailedTo, refused);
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
    if (k.unmailed.level <= 0 || !k.unmailedTo.empty()) continue;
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
                     const MailDelivery& delivery) {
  GaugeMails next = kept;
  for (const auto& [gauge, turn] : plan.turns) {
    GaugeMail& g = next[gauge];
    const ReachedLevel& reached = run.at(gauge).reached;
    // Its mail was due with a level above the last one mailed: an escalation.
    const int16_t mailed = turn.newPeriod ? int16_t{0} : g.period.levelMailed;
    const bool escalation = turn.send && reached.level > mailed;
    if (!delivery.sent) {
      g.period = afterTurn(g.period, turn, now, reached.level, false);
      // It waits for the next mail that goes out, for every address.
      if (escalation && reached.level > g.unmailed.level) {
        g.unmailed = reached;
        g.unmailedTo.clear();
      }
      continue;
    }
    const bool toEveryone = g.unmailed.level > 0 && g.unmailedTo.empty();  // the mail said it
    ReachedLevel said = escalation ? reached : ReachedLevel{};
    if (toEveryone && g.unmailed.level > said.level) said = g.unmailed;
    const int16_t shown = std::max(reached.level, toEveryone ? g.unmailed.level : int16_t{0});
    g.period = afterTurn(g.period, turn, now, shown, true);
    if (toEveryone) g.unmailed = ReachedLevel{};
    tookShown(g, shown, delivery.took);
    refusedSaid(g, said, delivery.refused);
  }
  if (delivery.sent)
    for (const GaugeKey& gauge : plan.unmailedSaid) {
      GaugeMail& g = next[gauge];
      if (g.unmailed.level == 0 || !g.unmailedTo.empty()) continue;  // its own alert in the run said it
      const ReachedLevel said = g.unmailed;
      const MailTurn turn = mailTurn(g.period, now, said.level, true);
      g.period = afterTurn(g.period, turn, now, said.level, true);
      g.unmailed = ReachedLevel{};
      refusedSaid(g, said, delivery.refused);
    }
  return next;
}

std::map<std::string, std::vector<GaugeKey>> waitingAddresses(const GaugeMails& kept) {
  std::map<std::string, std::vector<GaugeKey>> waiting;
  for (const auto& [gauge, g] : kept)
    if (g.unmailed.level > 0)
      for (const std::string& a : g.unmailedTo) {
        const auto same = std::find_if(waiting.begin(), waiting.end(),
                                       [&a](const auto& w) { return mail::sameMailbox(w.first, a); });
        (same == waiting.end() ? waiting[a] : same->second).push_back(gauge);
      }
  return waiting;
}

void tookWaiting(GaugeMails& kept, const std::string& address, const std::vector<GaugeKey>& gauges) {
  for (const GaugeKey& gauge : gauges) {
    const auto at = kept.find(gauge);
    if (at != kept.end()) tookShown(at->second, at->second.unmailed.level, {address});
  }
}

std::vector<std::string> keepAddresses(GaugeMails& kept, const std::vector<std::string>& addresses) {
  std::vector<std::string> dropped;
  for (auto& [gauge, g] : kept) {
    if (g.unmailedTo.empty()) continue;
    std::vector<std::string> still;
    for (const std::string& a : g.unmailedTo) {
      // A mailbox the settings now spell otherwise still waits, under the settings' spelling.
      const auto now = std::find_if(addresses.begin(), addresses.end(),
                                    [&a](const std::string& b) { return mail::sameMailbox(a, b); });
      if (now == addresses.end())
        addAll(dropped, {a});
      else
        addAll(still, {*now});
    }
    g.unmailedTo = std::move(still);
    if (g.unmailedTo.empty()) g.unmailed = ReachedLevel{};
  }
  return dropped;
}

void noteReadings(GaugeMails& kept, const GaugesInRun& run, vb::VbDate now, vb::VbDate lateFrom) {
  for (const auto& [gauge, r] : run)
    if (r.lastReading != 0) {
      GaugeMail& g = kept[gauge];
      g.lastReading = std::max(g.lastReading, r.lastReading);
      if (r.testRun != 0) g.lastTestRun = r.testRun;
    }
  const int64_t late = epochOfProgramTime(lateFrom);
  std::erase_if(kept, [&](const auto& entry) {
    const GaugeMail& g = entry.second;
    if (g.unmailed.level != 0 || now - g.period.lastMail <= kEmailPeriodDays) return false;
    return g.lastReading == 0 || (!run.contains(entry.first) && g.lastReading < late);
  });
}

std::string mailPeriodText(const GaugeMails& gauges) {
  std::string text;
  const auto line = [&text](const char* key, const std::string& value) {
    text += key + oneLine(value) + kCrLf;
  };
  for (const auto& [gauge, g] : gauges) {
    line(kGaugeKey, gauge.dsid);
    if (!gauge.station.empty()) line(kStationKey, gauge.station);
    if (g.lastReading != 0) line(kReadingKey, readingStamp(g.lastReading));
    // The run that tested it, where it is not the time of the reading itself.
    if (g.lastReading != 0 && g.lastTestRun != 0 && g.lastTestRun != g.lastReading)
      line(kTestRunKey, readingStamp(g.lastTestRun));
    line(kAlertsKey, std::to_string(g.period.alerts));
    line(kLastMailKey, stamp(g.period.lastMail));
    line(kLevelKey, std::to_string(g.period.levelMailed));
    if (g.unmailed.level == 0) continue;
    line(kUnmailedKey, std::to_string(g.unmailed.level));
    if (!g.unmailedTo.empty()) {
      std::string to;
      for (const std::string& a : g.unmailedTo) to += (to.empty() ? "" : " ") + a;
      line(kUnmailedToKey, to);
    }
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
  for (const auto& [dsid, values] : records) {
    std::string why;
    const GaugeMail g = gaugeFrom(values, why);
    const std::string* station = valueOf(values, kStationKey);
    const GaugeKey gauge{dsid, station == nullptr ? std::string() : *station};
    if (dsid.empty()) why = "a record names no gauge";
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
        g.lastReading == 0 ? std::string()
                           : afterNow("its last reading tested", programTimeOfEpoch(g.lastReading), now),
        g.lastTestRun == 0 ? std::string()
                           : afterNow("the last run that tested it", programTimeOfEpoch(g.lastTestRun), now),
        levelNotThere("the level of its last mail", g.period.levelMailed, levels),
        g.unmailed.level == 0 ? std::string()
                              : afterNow("the time its level not mailed was reached", g.unmailed.at, now),
        levelNotThere("the level not mailed", g.unmailed.level, levels)})
    if (!why.empty()) return why;
  return "";
}

std::string gaugeName(const GaugeKey& gauge) {
  return gauge.dsid + (gauge.station.empty() ? "" : " of " + gauge.station);
}

namespace {

// An earlier version wrote the instant of a reading in the hour the clock repeats as the end of
// summer time counted from the dates' day 0 (1899-12-30) instead of from 1970: 25,569 days late,
// a time some seventy years after the run's. Taken back by those days, it is the reading it was.
void mendDayZeroInstant(int64_t& instant, vb::VbDate now) {
  constexpr int64_t kDayZero = kEpochDayNumber * 86400;
  if (instant > kDayZero && programTimeOfEpoch(instant) > now + kEpochDayNumber - 1 &&
      programTimeOfEpoch(instant - kDayZero) <= now + kClockSetBack)
    instant -= kDayZero;
}

// A fault with the records, said in the error log and kept for the run's exit status.
void sayFault(Session& s, const std::string& text) {
  const std::string line = "Alert e-mail period: " + text;
  s.errlog.writeLine(line);
  if (s.run.AlertRecordFault.empty()) s.run.AlertRecordFault = line;
}

// The text of the records the folder keeps: the spare file's while there is one, else the file's,
// else the session's. Nothing when none can be read (said).
std::optional<std::string> keptText(Session& s, const std::filesystem::path& path, bool& said) {
  const std::filesystem::path spare = s.inProgramFolder(kMailPeriodSpareName);
  const bool fromSpare = vb::fileExists(spare);
  const std::filesystem::path from = fromSpare ? spare : path;
  std::error_code ec;
  const bool there =
      fromSpare || std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
  if (!there) return s.run.MailPeriodKept;
  // Kept in the spare file: the records go back into their own file when it can be written.
  said = fromSpare;
  try {
    if (!fromSpare && !vb::fileExists(path)) throw std::runtime_error("it is not a file");
    return vb::readAllBytes(from);
  } catch (const std::exception& e) {
    said = true;
    sayFault(s, from.string() + " cannot be read (" + vb::describe(e) + "); a new period begins.");
    return std::nullopt;
  }
}

}  // namespace

void sayDamagedRecord(Session& s, const GaugeKey& gauge, const std::string& why) {
  // The records are read from the spare file while there is one.
  const std::filesystem::path spare = s.inProgramFolder(kMailPeriodSpareName);
  const std::filesystem::path from = vb::fileExists(spare) ? spare : s.inProgramFolder(kMailPeriodName);
  sayFault(
      s, "gauge " + gaugeName(gauge) + " in " + from.string() + ": " + why + "; a new period begins for it.");
}

GaugeMails loadMailPeriods(Session& s, vb::VbDate now, int16_t mostLevels, bool& said) {
  said = false;
  const std::filesystem::path path = s.inProgramFolder(kMailPeriodName);
  const std::optional<std::string> text = keptText(s, path, said);
  if (!text || text->empty()) return {};
  const std::optional<ReadMailPeriods> read = readMailPeriodText(*text);
  if (!read) {
    said = true;
    sayFault(s, path.string() +
                    " cannot be read (it is not the program's record of the period); a new period "
                    "begins.");
    return {};
  }
  for (const auto& [gauge, why] : read->damaged) {
    said = true;
    sayDamagedRecord(s, gauge, why);
  }
  if (read->shared) {
    // An earlier version's one period for every gauge: which gauges its mails named is not known,
    // so none is held back by it.
    said = true;
    const std::string why = damagedRecord(GaugeMail{*read->shared, {}, {}, 0}, now, mostLevels);
    if (!why.empty())
      sayFault(s, path.string() + ": " + why + "; a new period begins.");
    else
      s.errlog.writeLine("Alert e-mail period: " + path.string() +
                         " holds one period for every gauge, as an earlier version kept it; each gauge "
                         "begins a period of its own.");
  }
  GaugeMails gauges = read->gauges;
  for (auto& [gauge, g] : gauges) mendDayZeroInstant(g.lastReading, now);
  for (auto at = gauges.begin(); at != gauges.end();) {
    const std::string why = damagedRecord(at->second, now, 0);
    if (why.empty()) {
      ++at;
      continue;
    }
    said = true;
    sayDamagedRecord(s, at->first, why);
    at = gauges.erase(at);
  }
  return gauges;
}

void keepMailPeriods(Session& s, const GaugeMails& gauges) {
  s.run.MailPeriodKept = mailPeriodText(gauges);
  const std::filesystem::path path = s.inProgramFolder(kMailPeriodName);
  const std::filesystem::path spare = s.inProgramFolder(kMailPeriodSpareName);
  // No gauge in a period: no file says so (an empty one would not be a record). What is not a file
  // in its place is left as it is, and said.
  const auto keepIn = [&](const std::filesystem::path& where) {
    if (!gauges.empty()) return vb::writeAllBytes(where, s.run.MailPeriodKept);
    const std::filesystem::file_type type = std::filesystem::symlink_status(where).type();
    if (type == std::filesystem::file_type::not_found) return;
    if (type != std::filesystem::file_type::regular)
      throw std::runtime_error("it is not a file, and it was left as it is");
    std::filesystem::remove(where);
  };
  try {
    keepIn(path);
  } catch (const std::exception& e) {
    std::string text = path.string() + " was not written (" + vb::describe(e) + ")";
    try {
      keepIn(spare);
      text += "; the records are kept in " + spare.string() + " until it can be written.";
    } catch (const std::exception& f) {
      text += ", nor was " + spare.string() + " (" + vb::describe(f) +
              "); a program started anew begins new periods.";
    }
    sayFault(s, text);
    return;
  }
  // Written into its place: the spare file, read in its place while it is there, goes.
  std::error_code ec;
  if (std::filesystem::symlink_status(spare, ec).type() == std::filesystem::file_type::regular &&
      !std::filesystem::remove(spare, ec))
    sayFault(s, spare.string() + " could not be removed (" + ec.message() +
                    "); the next run reads it in place of " + path.string() + ".");
}

}  // namespace fw
