#include "common/zone_file.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/vb/date.h"

namespace fw {

namespace {

constexpr std::size_t kHeaderBytes = 44;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01 as a day number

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

// ---- the footer's POSIX rule, of the form the US and most zones use: "STDoff[DST[off],Mm.w.d[/t],Mm.w.d[/t]]" ----

struct Rule {
  int32_t standard = 0;  // seconds to add to UTC
  int32_t daylight = 0;
  bool hasDaylight = false;
  int startMonth = 0, startWeek = 0, startDay = 0, endMonth = 0, endWeek = 0, endDay = 0;
  int32_t startTime = 7200, endTime = 7200;  // seconds after local midnight
};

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
    while (at_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[at_]))) v = v * 10 + (t_[at_++] - '0');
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
    if (!take(',') || !take('M') || !number(month) || !take('.') || !number(week) || !take('.') || !number(day))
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

// Seconds since 1970 of local midnight of the rule's day ("week" w of the month, 5 the last).
int64_t ruleDayMidnight(int year, int month, int week, int day) {
  const vb::VbDate first = vb::DateSerial(year, month, 1);
  int dom = 1 + ((day - (vb::Weekday(first) - 1)) % 7 + 7) % 7 + (week - 1) * 7;
  while (dom > vb::daysInMonth(year, month)) dom -= 7;
  return (static_cast<int64_t>(first) - kUnixEpochDay + dom - 1) * kSecondsPerDay;
}

int32_t ruleOffsetAt(const Rule& rule, int64_t utc) {
  if (!rule.hasDaylight) return rule.standard;
  const int64_t standardLocal = utc + rule.standard;
  const int year = vb::Year(static_cast<vb::VbDate>(kUnixEpochDay + standardLocal / kSecondsPerDay));
  // The start is given in standard time, the end in daylight time; both as UTC.
  const int64_t start =
      ruleDayMidnight(year, rule.startMonth, rule.startWeek, rule.startDay) + rule.startTime - rule.standard;
  const int64_t end = ruleDayMidnight(year, rule.endMonth, rule.endWeek, rule.endDay) + rule.endTime - rule.daylight;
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

std::optional<int32_t> zoneFileOffsetAt(const std::string& tzif, int64_t utcSeconds) {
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
  const auto typeOffset = [&](std::size_t type) -> std::optional<int32_t> {
    if (type >= c.type) return std::nullopt;
    return static_cast<int32_t>(b.signedAt(types + type * 6, 4));
  };
  if (c.time == 0 || utcSeconds < b.signedAt(times, timeBytes)) {
    // Before the first transition (or with none), the first type; a footer rule holds for all
    // times after the last transition.
    if (c.time > 0 || timeBytes == 4) return typeOffset(0);
  }
  std::size_t last = c.time;  // the last transition at or before the instant
  for (std::size_t i = 0; i < c.time; ++i) {
    if (b.signedAt(times + i * timeBytes, timeBytes) > utcSeconds) break;
    last = i;
  }
  if (timeBytes == 8 && (c.time == 0 || last + 1 == c.time)) {
    const std::size_t open = tzif.find('\n', end);
    const std::size_t close = open == std::string::npos ? open : tzif.find('\n', open + 1);
    if (close != std::string::npos && close > open + 1)
      if (const std::optional<Rule> rule = readRule(tzif.substr(open + 1, close - open - 1)))
        return ruleOffsetAt(*rule, utcSeconds);
  }
  if (last == c.time) return typeOffset(0);
  return typeOffset(b.byteAt(indexes + last));
}

std::optional<int32_t> zoneOffsetAt(const std::string& zoneName, int64_t utcSeconds,
                                    const std::filesystem::path& folder) {
  if (!plainZoneName(zoneName)) return std::nullopt;
  std::ifstream in(folder / zoneName, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return zoneFileOffsetAt(bytes, utcSeconds);
}

}  // namespace fw
