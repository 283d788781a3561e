#include "common/zone_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "platform/vb/date.h"

namespace fw {

namespace {

constexpr std::size_t kHeaderBytes = 44;
constexpr int64_t kSecondsPerDay = 86400;

// Big-endian numbers of the file, bounds-checked.
class Bytes {
 public:
  explicit Bytes(const std::string& b) : b_(b) {}
  bool has(std::size_t at, std::size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  int64_t signedAt(std::size_t at, std::size_t n) const {
    uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b_[at + i]);
    if (n < 8 && (v >> (8 * n - 1)) != 0) v |= ~uint64_t{0} << (8 * n);  // sign-extend
    return static_cast<int64_t>(v);
  }
  uint32_t countAt(std::size_t at) const { return static_cast<uint32_t>(signedAt(at, 4)); }
  unsigned char byteAt(std::size_t at) const { return static_cast<unsigned char>(b_[at]); }
  const std::string& text() const { return b_; }

 private:
  const std::string& b_;
};

struct Counts {
  uint32_t isut, isstd, leap, time, type, chars;
};

Counts countsAt(const Bytes& b, std::size_t at) {
  return {b.countAt(at + 20), b.countAt(at + 24), b.countAt(at + 28),
          b.countAt(at + 32), b.countAt(at + 36), b.countAt(at + 40)};
}

std::size_t blockBytes(const Counts& c, std::size_t timeBytes) {
  return static_cast<std::size_t>(c.time) * (timeBytes + 1) + static_cast<std::size_t>(c.type) * 6 + c.chars +
         static_cast<std::size_t>(c.leap) * (timeBytes + 4) + c.isstd + c.isut;
}

// ---- the footer's POSIX rule, of the form the US and most zones use:
// "STDoff[DST[off],Mm.w.d[/t],Mm.w.d[/t]]" ----

using Rule = ZoneRules::Rule;

class RuleReader {
 public:
  explicit RuleReader(const std::string& t) : t_(t) {}
  bool name() {
    if (at_ < t_.size() && t_[at_] == '<') {
      const std::size_t close = t_.find('>', at_);
      if (close == std::string::npos) return false;
      at_ = close + 1;
      return true;
    }
    const std::size_t from = at_;
    while (at_ < t_.size() && std::isalpha(static_cast<unsigned char>(t_[at_]))) ++at_;
    return at_ - from >= 3;
  }
  // [+-]hh[:mm[:ss]] as seconds.
  bool clock(int32_t& seconds) {
    int sign = 1;
    if (at_ < t_.size() && (t_[at_] == '+' || t_[at_] == '-')) sign = t_[at_++] == '-' ? -1 : 1;
    int32_t parts[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      if (k > 0) {
        if (at_ >= t_.size() || t_[at_] != ':') break;
        ++at_;
      }
      const std::size_t from = at_;
      while (at_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[at_])))
        parts[k] = parts[k] * 10 + (t_[at_++] - '0');
      if (at_ == from || at_ - from > 3) return false;
    }
    seconds = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    return true;
  }
  bool number(int& v) {
    const std::size_t from = at_;
    v = 0;
    while (at_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[at_])))
      v = v * 10 + (t_[at_++] - '0');
    return at_ > from;
  }
  bool take(char ch) {
    if (at_ < t_.size() && t_[at_] == ch) {
      ++at_;
      return true;
    }
    return false;
  }
  // ",Mm.w.d[/time]"
  bool date(int& month, int& week, int& day, int32_t& time) {
    if (!take(',') || !take('M') || !number(month) || !take('.') || !number(week) || !take('.') ||
        !number(day))
      return false;
    if (month < 1 || month > 12 || week < 1 || week > 5 || day > 6) return false;
    return !take('/') || clock(time);
  }
  bool atEnd() const { return at_ == t_.size(); }

 private:
  const std::string& t_;
  std::size_t at_ = 0;
};

std::optional<Rule> readRule(const std::string& text) {
  RuleReader r(text);
  Rule rule;
  int32_t posix = 0;
  if (!r.name() || !r.clock(posix)) return std::nullopt;
  rule.standard = -posix;  // POSIX counts westward
  if (r.atEnd()) return rule;
  if (!r.name()) return std::nullopt;
  rule.hasDaylight = true;
  rule.daylight = rule.standard + 3600;
  // An explicit daylight offset stands before the first ","; without one it is an hour ahead.
  int32_t daylightPosix = 0;
  if (r.clock(daylightPosix)) rule.daylight = -daylightPosix;
  if (!r.date(rule.startMonth, rule.startWeek, rule.startDay, rule.startTime) ||
      !r.date(rule.endMonth, rule.endWeek, rule.endDay, rule.endTime) || !r.atEnd())
    return std::nullopt;
  return rule;
}

// The calendar of the rules is counted in whole days from 1970, for any year: a time far past the
// years a date holds (a reading dated 9999-12-31, a day either side of it) still has its offset.
// Days from 1970 to the first of a month.
int64_t firstOfMonth(int64_t year, int month) {
  return vb::daysFromCivil(year, month, 1);
}

// The year of a day counted from 1970 (the inverse of daysFromCivil, for any year).
int64_t yearOfDay(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  return yoe + era * 400 + (mp >= 10 ? 1 : 0);
}

// Seconds since 1970 of local midnight of the rule's day ("week" w of the month, 5 the last).
int64_t ruleDayMidnight(int64_t year, int month, int week, int day) {
  const int64_t first = firstOfMonth(year, month);
  const int64_t length = (month == 12 ? firstOfMonth(year + 1, 1) : firstOfMonth(year, month + 1)) - first;
  const int64_t firstWeekday = ((first + 4) % 7 + 7) % 7;  // 0 Sunday; 1 January 1970 was a Thursday
  int64_t dom = 1 + ((day - firstWeekday) % 7 + 7) % 7 + (week - 1) * 7;
  while (dom > length) dom -= 7;
  return (first + dom - 1) * kSecondsPerDay;
}

// The year of the rule's standard time in which an instant falls.
int64_t yearOfRule(const Rule& rule, int64_t utc) {
  const int64_t standardLocal = utc + rule.standard;
  const int64_t days = standardLocal >= 0 ? standardLocal / kSecondsPerDay
                                          : -((-standardLocal + kSecondsPerDay - 1) / kSecondsPerDay);
  return yearOfDay(days);
}

// The instant (UTC) at which a year of the rule's standard time begins.
int64_t yearStart(const Rule& rule, int64_t year) {
  return vb::daysFromCivil(year, 1, 1) * kSecondsPerDay - rule.standard;
}

// The instants (UTC) of the year's start and end of daylight time. The start is given in standard
// time, the end in daylight time.
std::array<int64_t, 2> ruleChanges(const Rule& rule, int64_t year) {
  return {
      ruleDayMidnight(year, rule.startMonth, rule.startWeek, rule.startDay) + rule.startTime - rule.standard,
      ruleDayMidnight(year, rule.endMonth, rule.endWeek, rule.endDay) + rule.endTime - rule.daylight};
}

int32_t ruleOffsetAt(const Rule& rule, int64_t utc) {
  if (!rule.hasDaylight) return rule.standard;
  const auto [start, end] = ruleChanges(rule, yearOfRule(rule, utc));
  const bool inDaylight = start < end ? (utc >= start && utc < end) : (utc >= start || utc < end);
  return inDaylight ? rule.daylight : rule.standard;
}

bool plainZoneName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return false;
  for (const char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (!std::isalnum(c) && ch != '/' && ch != '_' && ch != '-' && ch != '+') return false;
  }
  return true;
}

}  // namespace

std::optional<ZoneRules> ZoneRules::read(const std::string& tzif) {
  const Bytes b(tzif);
  if (!b.has(0, kHeaderBytes) || tzif.compare(0, 4, "TZif") != 0) return std::nullopt;
  std::size_t at = 0;
  Counts c = countsAt(b, 0);
  std::size_t timeBytes = 4;
  if (b.byteAt(4) >= '2') {  // the second, 64-bit block follows the first
    at = kHeaderBytes + blockBytes(c, 4);
    if (!b.has(at, kHeaderBytes) || tzif.compare(at, 4, "TZif") != 0) return std::nullopt;
    c = countsAt(b, at);
    timeBytes = 8;
  }
  const std::size_t times = at + kHeaderBytes;
  const std::size_t indexes = times + static_cast<std::size_t>(c.time) * timeBytes;
  const std::size_t types = indexes + c.time;
  const std::size_t end = times + blockBytes(c, timeBytes);
  if (c.type == 0 || !b.has(times, end - times)) return std::nullopt;
  const auto typeOffset = [&](std::size_t type) {
    return static_cast<int32_t>(b.signedAt(types + type * 6, 4));
  };

  ZoneRules zone;
  zone.first_ = typeOffset(0);
  zone.transitions_.reserve(c.time);
  for (std::size_t i = 0; i < c.time; ++i) {
    const std::size_t type = b.byteAt(indexes + i);
    if (type >= c.type) return std::nullopt;  // a transition to a type the file does not have
    zone.transitions_.push_back({b.signedAt(times + i * timeBytes, timeBytes), typeOffset(type)});
  }
  if (timeBytes == 8) {
    // The footer's rule holds past the last transition (for all times when the file lists none).
    zone.ruleAfterLast_ = true;
    const std::size_t open = tzif.find('\n', end);
    const std::size_t close = open == std::string::npos ? open : tzif.find('\n', open + 1);
    if (close != std::string::npos && close > open + 1) {
      zone.rule_ = readRule(tzif.substr(open + 1, close - open - 1));
      zone.whole_ = zone.rule_.has_value();
    }
  }
  return zone;
}

ZoneRules::Stretch ZoneRules::stretchAt(int64_t utcSeconds) const {
  constexpr int64_t kEver = std::numeric_limits<int64_t>::max();
  // The first transition after the instant; the one before it is in force.
  const auto after = std::upper_bound(transitions_.begin(), transitions_.end(), utcSeconds,
                                      [](int64_t t, const Transition& x) { return t < x.at; });
  const int64_t from = after == transitions_.begin() ? -kEver : std::prev(after)->at;
  const int32_t listed = after == transitions_.begin() ? first_ : std::prev(after)->offset;
  if (after != transitions_.end()) return {listed, from, after->at};
  if (!ruleAfterLast_ || !rule_) return {listed, from, kEver};
  const Rule& rule = *rule_;
  if (!rule.hasDaylight) return {rule.standard, from, kEver};
  // Within one year (of standard time) and on one side of each of its two changes, the rule gives
  // one offset.
  const int64_t year = yearOfRule(rule, utcSeconds);
  int64_t low = std::max(from, yearStart(rule, year)), high = yearStart(rule, year + 1);
  for (const int64_t change : ruleChanges(rule, year)) {
    if (change <= utcSeconds)
      low = std::max(low, change);
    else
      high = std::min(high, change);
  }
  return {ruleOffsetAt(rule, utcSeconds), low, high};
}

std::optional<ZoneRules> ZoneRules::ofRule(const std::string& text) {
  std::optional<Rule> rule = readRule(text);
  if (!rule) return std::nullopt;
  ZoneRules zone;
  zone.first_ = rule->standard;
  zone.ruleAfterLast_ = true;  // no transitions: the rule holds for all times
  zone.rule_ = std::move(rule);
  return zone;
}

std::optional<int32_t> zoneFileOffsetAt(const std::string& tzif, int64_t utcSeconds) {
  const std::optional<ZoneRules> zone = ZoneRules::read(tzif);
  if (!zone) return std::nullopt;
  return zone->offsetAt(utcSeconds);
}

namespace {

// Each zone's rules are read and parsed once for the life of the process: a reply's readings ask
// its clock a few times each. What a file or a text held (nothing, or no zone) is kept too.
std::shared_ptr<const ZoneRules> keptZone(const std::string& key,
                                          const std::function<std::optional<ZoneRules>()>& read) {
  static std::mutex guard;
  static std::map<std::string, std::shared_ptr<const ZoneRules>> known;
  const std::lock_guard<std::mutex> lock(guard);
  if (const auto found = known.find(key); found != known.end()) return found->second;
  std::shared_ptr<const ZoneRules> zone;
  if (std::optional<ZoneRules> made = read()) zone = std::make_shared<const ZoneRules>(std::move(*made));
  known.emplace(key, zone);
  return zone;
}

}  // namespace

std::shared_ptr<const ZoneRules> zoneRulesOfFile(const std::filesystem::path& file) {
  return keptZone("file " + file.string(), [&file]() -> std::optional<ZoneRules> {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ZoneRules::read(bytes);
  });
}

std::shared_ptr<const ZoneRules> zoneRules(const std::string& zoneName, const std::filesystem::path& folder) {
  if (plainZoneName(zoneName)) return zoneRulesOfFile(folder / zoneName);
  return keptZone("rule " + zoneName, [&zoneName] { return ZoneRules::ofRule(zoneName); });
}

std::optional<std::filesystem::path> systemZoneFile() {
  // As the C library finds it: TZ unset reads the system's own zone file; an empty TZ is
  // Universal time; a leading ":" is dropped; a name that is no path is looked for in TZDIR (or
  // the zone folder). A TZ that is a rule text ("PST8PDT,M3.2.0,M11.1.0") names no file the
  // library reads, and the caller cannot tell which.
  const char* tz = std::getenv("TZ");
  if (tz == nullptr) return std::filesystem::path("/etc/localtime");
  std::string name = tz;
  if (name.empty()) name = "Universal";
  if (name.front() == ':') name.erase(0, 1);
  if (name.empty()) return std::nullopt;
  if (name.front() == '/') return std::filesystem::path(name);
  const char* dir = std::getenv("TZDIR");
  return (dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : kZoneFolder) / name;
}

std::optional<int32_t> zoneOffsetAt(const std::string& zoneName, int64_t utcSeconds,
                                    const std::filesystem::path& folder) {
  const std::shared_ptr<const ZoneRules> zone = zoneRules(zoneName, folder);
  if (!zone) return std::nullopt;
  return zone->offsetAt(utcSeconds);
}

}  // namespace fw
