#include "run/values/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/running_total.h"
#include "common/service_clock.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/values/reading_steps.h"
#include "run/values/wind_direction.h"
#include "session/session.h"

namespace fw {

namespace {

constexpr double kFiveMinutes = 5.0 / 1440;

void knownValue(LineState& line, double value, bool forecastSum = false);
void plainValue(const RunContext& ctx, LineState& line, double value);

// Constant-initialised: no guard to test on every line.
const std::string kNoField;

const std::string& fieldAt(const std::vector<std::string>& fields, int index) {
  return index >= 0 && index < static_cast<int>(fields.size()) ? fields[static_cast<size_t>(index)]
                                                               : kNoField;
}

// A weight text read back through the one-decimal form; 1 when there is none.
double weightOf(const std::string& text) {
  const std::string t = vb::Trim(text);
  if (t.empty()) return 1;
  return vb::CDbl(vb::FormatNumber(vb::CDbl(t), "#0.#"));
}

// Whole minutes from one date to the next, an exact half to the even neighbour (the default
// rounding of nearbyint). Worked out here for every line: the dates are at most two days apart.
int32_t minutesBetween(vb::VbDate from, vb::VbDate to) {
  const double minutes = std::nearbyint((to - from) * 1440);
  if (!(minutes >= -2147483648.0 && minutes <= 2147483647.0)) return vb::CLng(minutes);  // raises Overflow
  return static_cast<int32_t>(minutes);
}

// Hour and minute of a date, from its fraction rounded to the second (dates of the value loop are
// never before 1899).
void clockOf(vb::VbDate d, int16_t& hour, int16_t& minute) {
  if (d < 0) {
    hour = static_cast<int16_t>(vb::Hour(d));
    minute = static_cast<int16_t>(vb::Minute(d));
    return;
  }
  const double day = static_cast<double>(static_cast<int64_t>(d));
  int64_t seconds = static_cast<int64_t>((d - day) * 86400.0 + 0.5);
  if (seconds >= 86400) seconds -= 86400;
  hour = static_cast<int16_t>(seconds / 3600);
  minute = static_cast<int16_t>(seconds / 60 % 60);
}

// Whole seconds of a date.
int64_t wholeSeconds(vb::VbDate t) {
  return vb::roundHalfAway(t * 86400.0);
}

// The day number of a date (its whole part, rounded down), without the library call for the dates
// after 1899 the services give.
int64_t wholeDay(vb::VbDate t) {
  return t >= 0 && t < 9.2e18 ? static_cast<int64_t>(t) : static_cast<int64_t>(std::floor(t));
}

// The quotient of whole numbers rounded down (toward minus infinity).
int64_t floorDiv(int64_t a, int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The full hour that ends the hour a time in whole seconds falls in: each hour (H - 1h, H] is
// stamped H, so a time on the hour is its own hour's end.
int64_t hourEndSeconds(int64_t seconds) {
  return (floorDiv(seconds - 1, 3600) + 1) * 3600;
}

}  // namespace

vb::VbDate fullHourDate(int64_t seconds) {
  const int64_t day = floorDiv(seconds, 86400);
  return static_cast<double>(day) + static_cast<double>((seconds - day * 86400) / 3600) / 24.0;
}

int64_t dayStartSeconds(int64_t seconds) {
  return floorDiv(seconds - 1, 86400) * 86400;
}

namespace {

// A plain decimal number such as "12350" or "-3.5" (no blanks, no exponent), read without the
// general conversions. Its at most 15 digits are a whole number a double holds exactly, and a
// power of ten up to 1e15 is exact too: their quotient, one correctly rounded division, is the
// nearest double to the text, as any correct reading of it gives.
bool plainNumber(std::string_view text, double& value) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* at = text.data();
  const char* const end = at + text.size();
  const bool negative = at != end && *at == '-';
  if (negative) ++at;
  uint64_t whole = 0;  // wraps past 15 digits, and is not used then
  size_t digitsSeen = 0;
  const char* point = nullptr;
  for (; at != end; ++at) {
    const unsigned digit = static_cast<unsigned char>(*at) - unsigned{'0'};
    if (digit < 10) {
      whole = whole * 10 + digit;
      digitsSeen += 1;
    } else if (*at == '.' && point == nullptr) {
      point = at;
    } else {
      return false;
    }
  }
  if (digitsSeen == 0 || digitsSeen > 15) return false;
  const auto decimals = point == nullptr ? 0 : static_cast<size_t>(end - point - 1);
  value = static_cast<double>(whole) / kPowersOfTen[decimals];
  if (negative) value = -value;
  return true;
}

int digits(std::string_view s, size_t at, size_t count) {
  int n = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

// The seconds of a time "hh:mm" (0) or "hh:mm:ss" (16 or 19 characters of a date), or -1 for a
// text of any other length or seconds that are no two digits.
int secondsPart(std::string_view text) {
  if (text.size() == 16) return 0;
  if (text.size() != 19 || text[16] != ':') return -1;
  const int sec = digits(text, 17, 2);
  return sec < 60 ? sec : -1;
}

// A date of 16 characters with the year first ("yyyy-mm-dd hh:mm", "yyyy/mm/dd hh:mm") or the
// month first ("mm-dd-yyyy hh:mm", "mm/dd/yyyy hh:mm"), the same separator twice, or of 19 with
// the seconds after the minutes (":ss"): its parts, or false for any other text.
bool dateParts(std::string_view text, int& year, int& month, int& day, int& h, int& m, int& sec) {
  sec = secondsPart(text);
  if (sec < 0 || text[10] != ' ' || text[13] != ':') return false;
  if ((text[4] == '-' || text[4] == '/') && text[7] == text[4]) {
    year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  } else if ((text[2] == '-' || text[2] == '/') && text[5] == text[2]) {
    month = digits(text, 0, 2), day = digits(text, 3, 2), year = digits(text, 6, 4);
  } else {
    return false;
  }
  h = digits(text, 11, 2), m = digits(text, 14, 2);
  return month >= 1 && month <= 12 && year >= 100 && day >= 1 && day <= vb::daysInMonth(year, month) &&
         h >= 0 && h < 24 && m >= 0 && m < 60;
}

// Copies `size` bytes, a field's few mostly, by two overlapping loads of eight or four where they
// fit, without a call.
void copyShort(char* to, const char* from, size_t size) {
  if (size >= 8 && size <= 16) {
    uint64_t head = 0, tail = 0;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + size - 8, &tail, 8);
  } else if (size >= 4 && size < 8) {
    uint32_t head = 0, tail = 0;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + size - 4, &tail, 4);
  } else if (size < 4) {
    for (size_t i = 0; i < size; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, size);
  }
}

}  // namespace

void splitValueLine(std::string_view line, std::vector<std::string>& fields) {
  size_t length = line.size();
  if (length > 0 && line[length - 1] == '\r') length -= 1;
  size_t count = 0;
  if (length > 0) {
    const char* const end = line.data() + length;
    for (const char* from = line.data();;) {
      const char* const tab = nextTab(line.data(), from, end);
      const size_t size = static_cast<size_t>(tab - from);
      if (count < fields.size()) {
        // The field's string keeps its room from the line before: no allocation, no general
        // replace.
        std::string& field = fields[count];
        if (size <= field.capacity()) {
          field.resize(size);
          copyShort(field.data(), from, size);
        } else {
          field.assign(from, size);
        }
      } else {
        fields.emplace_back(from, size);
      }
      count += 1;
      if (tab == end) break;
      from = tab + 1;
    }
  }
  fields.resize(count);
}

namespace {

// The first ten characters of two dates (their days) are the same.
bool sameDay(const char* a, const char* b) {
  uint64_t a8 = 0, b8 = 0;
  uint16_t a2 = 0, b2 = 0;
  std::memcpy(&a8, a, 8);
  std::memcpy(&b8, b, 8);
  std::memcpy(&a2, a + 8, 2);
  std::memcpy(&b2, b + 8, 2);
  return a8 == b8 && a2 == b2;
}

}  // namespace

vb::VbDate readLineDate(std::string_view text, int16_t& hour, int16_t& minute) {
  // Lines mostly come in date order: a day's text seen on the line before is not read again, and
  // its day number is worked out once per day.
  thread_local struct {
    char text[10] = {};
    int64_t serial = -1;  // -1: no day kept
  } last;
  if (last.serial >= 0 && text.size() >= 16 && text[10] == ' ' && text[13] == ':' &&
      sameDay(text.data(), last.text)) {
    const int h = digits(text, 11, 2), m = digits(text, 14, 2), sec = secondsPart(text);
    if (h >= 0 && h < 24 && m >= 0 && m < 60 && sec >= 0) {
      hour = static_cast<int16_t>(h);
      minute = static_cast<int16_t>(m);
      return static_cast<double>(last.serial * 86400 + h * 3600 + m * 60 + sec) / 86400.0;
    }
  }
  int year = 0, month = 0, day = 0, h = 0, m = 0, sec = 0;
  if (dateParts(text, year, month, day, h, m, sec)) {
    hour = static_cast<int16_t>(h);
    minute = static_cast<int16_t>(m);
    const vb::VbDate midnight = vb::fromCivil({year, month, day, 0, 0, 0});
    if (midnight < 0) {
      last.serial = -1;
      return vb::fromCivil({year, month, day, h, m, sec});
    }
    std::memcpy(last.text, text.data(), sizeof last.text);
    last.serial = static_cast<int64_t>(midnight);
    return static_cast<double>(last.serial * 86400 + h * 3600 + m * 60 + sec) / 86400.0;
  }
  const vb::VbDate d = vb::CDate(std::string(text));
  clockOf(d, hour, minute);
  return d;
}

std::vector<std::string> splitValueLine(std::string_view line) {
  std::vector<std::string> fields;
  splitValueLine(line, fields);
  return fields;
}

double compassValue(const std::string& word) {
  const int pos = vb::InStr(kCompassTable, " " + word);
  if (pos == 0) return -1.0 / 24;
  return (pos - 1) / 6.0 / 4.0;
}

double degreesValue(double degrees) {
  return storedDirection(vb::Round(degrees * 4 / 360 * 4) / 4);
}

namespace {

// The next value line from line `at` on that the loop would take after a reading at `after`: `at`
// is left at it, its fields in `fields` where asked; its time (after the hour shift), none when
// there is none. A later reading of a clock time shown twice follows the readings before it
// whatever its time says; `repeated` says it is one. Where the reading gate read the lines' times,
// they tell the value lines, and no line is split to find one.
std::optional<vb::VbDate> nextValueLine(const RunContext& ctx, const LineState& line, size_t& at,
                                        std::vector<std::string>* fields, vb::VbDate after,
                                        bool* repeated = nullptr) {
  const ValueLoopState& v = line.ValueLoop;
  const bool gateRead = v.LineTimes.size() == v.ValueLines.size();
  std::vector<std::string> own;
  std::vector<std::string>& split = fields != nullptr ? *fields : own;
  for (; at < v.ValueLines.size(); ++at) {
    vb::VbDate t = 0;
    bool again = false;
    if (gateRead) {
      // A line the gate read no time of is no value line, or one whose date the loop refuses.
      if (v.LineTimes[at].hour < 0) continue;
      t = v.LineTimes[at].time;
      again = v.LineTimes[at].repeated;
    } else {
      splitValueLine(v.ValueLines[at], split);
      const int highest = static_cast<int>(split.size()) - 1;
      if (highest < 2 || ctx.ValueFieldIndex > highest || line.DateFieldIndex > highest || split[0] != "Z")
        continue;
      int16_t hour = 0, minute = 0;
      try {
        t = readLineDate(split[static_cast<size_t>(line.DateFieldIndex)], hour, minute);
      } catch (const vb::Error&) {
        continue;  // the loop refuses the line when it comes to it
      }
    }
    if (line.HourShift != 0) t = vb::roundToSecond(t + line.HourShift / 24);
    if (t > after || again) {
      if (repeated != nullptr) *repeated = again;
      if (gateRead && fields != nullptr) splitValueLine(v.ValueLines[at], *fields);
      return t;
    }
  }
  return std::nullopt;
}

// Whether the reading in work closes its hour: one on the hour always does; another when the next
// reading lies in a later hour. A series at a regular interval whose next reading is due within
// the same hour keeps the hour open without looking further (a reading after a missing one closes
// it first); the last reading of a reply closes its hour when its next one would be due in a later
// hour, so that hourly readings off the hour close each their own.
bool closesItsHour(const RunContext& ctx, const LineState& line) {
  const ValueLoopState& v = line.ValueLoop;
  if (v.OnTheHour) return true;
  const int64_t end = v.LineHourEndSeconds;
  if (v.SpacingInForce > 0 && v.LineSeconds + int64_t{v.SpacingInForce} * 60 <= end) return false;
  size_t at = static_cast<size_t>(v.LineIndex) + 1;
  bool repeated = false;
  const std::optional<vb::VbDate> next = nextValueLine(ctx, line, at, nullptr, v.ValueDate, &repeated);
  return !next || wholeSeconds(*next) + (repeated ? 1 : 0) > end;
}

// Minutes that passed from the reading before to the one at `t` (of the clock offset in work):
// by their instants, so the hour the clock skips or repeats between them is no time that passed.
int32_t minutesFromPrevious(const ValueLoopState& v, vb::VbDate t) {
  return minutesBetween(v.PreviousTime, t) - (v.Offset - v.PreviousOffset) / 60;
}

// The second pass over the line after a missing hour: the line's own time and value, with the
// step from the reading before it. A line at 00:00 of the next day closes that day, as any 00:00
// does; a later one is in the new day, which the first pass began.
LinePass holeSecondPass(const RunContext& ctx, ValueLoopState& v, LineState& line) {
  v.GapPass = v.HoleClose = false;
  v.ValueDate = v.RealTime;
  v.Offset = v.RealOffset;
  v.NewHour = closesItsHour(ctx, line);
  if (!v.NewDay && v.DayOffset == 1) {
    v.NewDay = v.NewHour = true;
    line.StationDayCount += 1;
  } else {
    v.NewDay = false;
  }
  v.DayOfYear = vb::DayOfYear(v.ValueDate);
  return LinePass::Value;
}

// The second pass over the line after a gap: the line's own time and value.
LinePass gapSecondPass(const RunContext& ctx, ValueLoopState& v, LineState& line) {
  v.GapPass = false;
  v.ValueDate = v.RealTime;
  v.PreviousTime = vb::roundToSecond(v.RealTime - kFiveMinutes);
  v.Offset = v.PreviousOffset = v.RealOffset;
  v.NewDay = false;
  v.NewHour = closesItsHour(ctx, line);
  v.DayOfYear = vb::DayOfYear(v.ValueDate);
  return LinePass::Value;
}

// A line whose times the reading gate did not read (a computation's rows) is on the program's
// clock: the hours it skipped since the line's first reading (the night daylight time begins) are
// no time that passed, and an hour that would end at a full hour it skips ends at the one it skips
// to. An hour it repeats is one on a computation's grid (one row a clock time): it adds no time.
void onProgramClock(ValueLoopState& v, vb::VbDate t) {
  if (!v.ProgramClock) v.ProgramClock.emplace();
  ToProgramClock& clock = *v.ProgramClock;
  const int64_t wall = epochOfDate(t);
  const std::optional<int64_t> instant = clock.instantOf(t);
  if (!instant) return;
  const auto offset = static_cast<int32_t>(std::clamp<int64_t>(wall - *instant, -86400, 86400));
  if (v.ProgramOffset && offset > *v.ProgramOffset) v.ClockSkipped += offset - *v.ProgramOffset;
  v.ProgramOffset = offset;
  v.Offset = v.ClockSkipped;
  v.HourEndLater = static_cast<int16_t>(clock.skippedAtHourEnd(*instant, wall) / 60);
}

// The fields and the time of the current line (after the hour shift, an airport's late
// precipitation moved to the next hour, daily readings on the hour); false when the line is no
// value line, lies before the line's first day after the shift, or is not after the last value.
// A later reading of a clock time shown twice (the hour repeated when daylight time ends, as the
// reading gate found it) is taken though its time is not after the last value's: Loop.Repeated.
bool lineTime(const Session& s, const RunContext& ctx, LineState& line, vb::VbDate& t, int16_t& hour,
              int16_t& minute) {
  ValueLoopState& v = line.ValueLoop;
  const size_t at = static_cast<size_t>(v.LineIndex);
  const std::string_view text = v.ValueLines[at];
  // What the reading gate read of the line (a value line, its fields counted), if it read it.
  const ValueLoopState::LineTime* read =
      at < v.LineTimes.size() && v.LineTimes[at].hour >= 0 ? &v.LineTimes[at] : nullptr;
  if (read != nullptr && v.ValueOnly && read->valueAt != ValueLoopState::kNoValueField) {
    v.ValueField = text.substr(read->valueAt, read->valueSize);
  } else {
    splitValueLine(text, v.Fields);
    const int highest = static_cast<int>(v.Fields.size()) - 1;
    if (highest < 2 || ctx.ValueFieldIndex > highest || line.DateFieldIndex > highest ||
        v.Fields[0].size() != 1 || v.Fields[0][0] != 'Z')
      return false;
    v.ValueField = v.Fields[static_cast<size_t>(ctx.ValueFieldIndex)];
  }
  // The time the reading gate read for the line, or the line's own date text.
  bool repeated = false;
  v.Offset = 0;
  v.HourEndLater = 0;
  if (read != nullptr) {
    t = read->time;
    hour = read->hour;
    minute = read->minute;
    repeated = read->repeated;
    v.Offset = read->clockOffset;
    v.HourEndLater = read->hourEndLater;
  } else {
    t = readLineDate(v.Fields[static_cast<size_t>(line.DateFieldIndex)], hour, minute);
  }
  if (line.HourShift != 0) {
    t = vb::roundToSecond(t + line.HourShift / 24);
    if (t < line.FirstDay) return false;
    clockOf(t, hour, minute);
  }
  if (read == nullptr && v.LineTimes.empty() && s.run.UnitValues && line.ModelValues == ModelResults::None &&
      line.ValueClass != 30)
    onProgramClock(v, t);
  if (t <= v.LastValueTime) {
    if (!repeated || !s.run.UnitValues || line.DayLine || v.LastValueTime - t > 2.0 / 24) return false;
    v.Repeated = true;
  }
  if (s.run.UnitValues) {
    if (line.PrecipKind == 3 && minute > 51) {
      // Airport precipitation reported late in the hour belongs to the next full hour.
      t = vb::roundToSecond(t + (60 - minute) / 1440.0);
      clockOf(t, hour, minute);
    }
  } else {
    minute = 0;
  }
  return true;
}

// The intervals between the line's readings from the line `from` on (after the reading `before`:
// its line, clock time and instant in whole seconds), in whole minutes that passed (the hour the
// clock skips or repeats between two readings left out), read as far as they are asked for and at
// most `most` of them: from the reading gate's times, or from the lines themselves where the gate
// read none. A repeated time (no time passed) is no interval.
class LineIntervals final : public IntervalsAhead {
 public:
  // A reading of the line: its line, its time on the clock and its instant, in whole seconds.
  struct Point {
    size_t line = 0;
    int64_t clock = 0;
    int64_t instant = 0;
  };

  // With `most` intervals at most, only their minutes are kept: no judgement of a step asks where
  // they lie.
  LineIntervals(const RunContext& ctx, const LineState& line, size_t from, Point before,
                size_t most = std::numeric_limits<size_t>::max())
      : ctx_(ctx),
        line_(line),
        at_(from),
        most_(most),
        plainOffset_(line.ValueLoop.Offset),
        keepPoints_(most == std::numeric_limits<size_t>::max()),
        last_(before) {
    if (keepPoints_)
      points_.push_back(before);
    else
      minutes_.reserve(std::min(most, line.ValueLoop.ValueLines.size()));
  }

  // The interval in work, already known, as the first: from the reading `start` to `before`.
  void startWith(int32_t minutes, Point start) {
    minutes_.insert(minutes_.begin(), minutes);
    points_.insert(points_.begin(), start);
  }
  std::optional<int32_t> minutes(size_t k) override {
    while (k >= minutes_.size() && minutes_.size() < most_ && readOne()) {
    }
    if (k >= minutes_.size()) return std::nullopt;
    return minutes_[k];
  }
  bool keptAtTheSameHours(size_t from, size_t to, int32_t step) override {
    const Point& first = points_[from];
    const Point& last = points_[to + 1];
    const Kept before = keptOnDay(first, last, -1, step), after = keptOnDay(first, last, 1, step);
    return (before == Kept::Yes || after == Kept::Yes) && before != Kept::No && after != Kept::No;
  }
  // The line the interval k ends at (one asked for already).
  int32_t lineOf(size_t k) const { return static_cast<int32_t>(points_[k + 1].line); }
  const std::vector<int32_t>& read() const { return minutes_; }

 private:
  static constexpr int64_t kDay = 86400;

  // The reading of the line `at`, if it is one the loop would take.
  std::optional<Point> readingAt(size_t at) {
    const ValueLoopState& v = line_.ValueLoop;
    vb::VbDate t = 0;
    int32_t offset = plainOffset_;
    if (!v.LineTimes.empty()) {
      if (at >= v.LineTimes.size() || v.LineTimes[at].hour < 0) return std::nullopt;
      t = v.LineTimes[at].time;
      offset = v.LineTimes[at].clockOffset;
    } else {
      splitValueLine(v.ValueLines[at], fields_);
      const int highest = static_cast<int>(fields_.size()) - 1;
      if (highest < 2 || ctx_.ValueFieldIndex > highest || line_.DateFieldIndex > highest ||
          fields_[0] != "Z")
        return std::nullopt;
      int16_t hour = 0, minute = 0;
      try {
        t = readLineDate(fields_[static_cast<size_t>(line_.DateFieldIndex)], hour, minute);
      } catch (const vb::Error&) {
        return std::nullopt;
      }
    }
    if (line_.HourShift != 0) t = vb::roundToSecond(t + line_.HourShift / 24);
    const int64_t clock = wholeSeconds(t);
    return Point{at, clock, clock - offset};
  }

  static int64_t minutesApart(int64_t from, int64_t to) { return floorDiv(to - from + 30, 60); }

  bool readOne() {
    const ValueLoopState& v = line_.ValueLoop;
    for (; at_ < v.ValueLines.size(); ++at_) {
      const std::optional<Point> p = readingAt(at_);
      if (!p) continue;
      const int64_t passed = minutesApart(last_.instant, p->instant);
      last_.instant = p->instant;
      if (keepPoints_) points_.back().instant = p->instant;
      if (passed <= 0 || passed >= 1000000) continue;
      minutes_.push_back(static_cast<int32_t>(passed));
      last_ = *p;
      if (keepPoints_) points_.push_back(*p);
      ++at_;
      return true;
    }
    return false;
  }

  // Whether the readings at the clock times from `first` to `last`, `days` days away (-1 or 1),
  // keep `step`: kScheduleIntervals at it and none shorter, or a shorter one, or too few readings to
  // tell (the day lies outside the reply, or lost them). The readings are in the order of their
  // instants, which lie within two hours of their clock's (no clock is further off).
  enum class Kept { Yes, No, Unknown };
  Kept keptOnDay(const Point& first, const Point& last, int days, int32_t step) {
    const int64_t from = first.clock + days * kDay, to = last.clock + days * kDay;
    std::vector<int64_t> instants;
    const size_t lines = line_.ValueLoop.ValueLines.size();
    if (days < 0) {
      for (size_t at = first.line; at-- > 0;) {
        const std::optional<Point> p = readingAt(at);
        if (!p) continue;
        if (p->instant < first.instant - kDay - 7200) break;
        if (p->clock >= from && p->clock <= to) instants.push_back(p->instant);
      }
      std::reverse(instants.begin(), instants.end());
    } else {
      for (size_t at = last.line + 1; at < lines; ++at) {
        const std::optional<Point> p = readingAt(at);
        if (!p) continue;
        if (p->instant > last.instant + kDay + 7200) break;
        if (p->clock >= from && p->clock <= to) instants.push_back(p->instant);
      }
    }
    int kept = 0;
    for (size_t i = 1; i < instants.size(); ++i) {
      const auto m =
          static_cast<int32_t>(std::clamp<int64_t>(minutesApart(instants[i - 1], instants[i]), 0, 1000000));
      if (m == 0) continue;
      if (longerStep(step, m)) return Kept::No;
      kept += sameStep(m, step) ? 1 : 0;
    }
    return kept >= kScheduleIntervals ? Kept::Yes : Kept::Unknown;
  }

  const RunContext& ctx_;
  const LineState& line_;
  size_t at_;
  size_t most_;
  // The clock offset of a line the gate read no times of: the one of the line in work, ahead too.
  int32_t plainOffset_;
  std::vector<int32_t> minutes_;
  bool keepPoints_;
  // The reading each interval begins at, and the last one's end: points_[k] to points_[k + 1]
  // (where kept); the latest reading read.
  std::vector<Point> points_;
  Point last_;
  std::vector<std::string> fields_;
};

// The series' own step (reading_steps.h, seriesSpacing), from its intervals from the first reading
// on: 0 for readings at no regular interval (a rain gauge's tips), which are never due. The step in
// force at its first reading: the first its intervals keep, unless that is a storm's tips at the
// window's start. A day line, a daily-only run and a runoff line's model steps have none.
void startSteps(const Session& s, const RunContext& ctx, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  v.Spacing = v.SpacingInForce = 0;
  v.StepHeldTo = -1;
  if (!s.run.UnitValues || line.DayLine || line.ValueClass == 30) return;
  // Enough to tell the spacing, whatever the window; a series whose first intervals are all one
  // step (most are) is told by those.
  constexpr size_t kMostIntervals = 4096;
  constexpr size_t kFirstLook = 256;
  const LineIntervals::Point first{static_cast<size_t>(v.LineIndex), v.LineSeconds, v.LineSeconds - v.Offset};
  LineIntervals ahead(ctx, line, first.line + 1, first, kMostIntervals);
  int32_t spacing = ahead.minutes(kFirstLook - 1) ? oneStep(ahead.read()) : 0;
  if (spacing == 0) {
    ahead.minutes(kMostIntervals - 1);
    spacing = seriesSpacing(ahead.read());
  }
  if (spacing == 0) return;
  v.Spacing = spacing;
  v.SpacingInForce = firstStep(ahead, spacing);
}

// The station's first value: its step guessed from its code, a day line starting at midnight, and
// the spacing of its readings with the missing readings a day may fill. The window's first reading
// is a reading of its hour and its day like every other (in the hour's mean, the day's mean and
// extremes), weighed in its hour by the interval the series keeps, or by the minutes since its hour
// began where it keeps none; a rain series' first reading is an amount like every other (what fell
// since the reading before the window). Only a first reading at 00:00, which ends the day before
// the window, starts the record. A day line's daily or hourly total starts from 0 at its first
// midnight; a gauge's running total (kind 4) goes on from where the loop's set-up started it; a
// runoff line's first step is its model's.
void firstValue(const Session& s, const RunContext& ctx, ValueLoopState& v, LineState& line) {
  v.DayOffset = 0;
  line.StationDayCount = 1;
  v.StepMinutes = vb::InStr(line.StationId, "HOUR") > 0 ? 60 : 5;
  const bool midnight = v.OnTheHour && v.Hour == 0;
  if (midnight) {
    if (line.DayLine) {
      v.Restart = false;
      v.NewDay = true;
      v.StepMinutes = 1;
      line.StationDayCount = 0;
    }
  } else if (v.OnTheHour) {
    v.NewHour = true;
  }
  if (!v.Restart && line.PrecipKind < 4) v.PreviousTotal = 0;
  if (!v.Restart && line.PrecipKind == 3) v.Total.total = 0;
  if (v.Minute != 15 && v.Minute != 30 && v.Minute != 45) v.StepClass = 3;
  startSteps(s, ctx, line);
  if (s.run.UnitValues && !line.DayLine && !midnight && line.ValueClass != 30) {
    v.Restart = false;
    if (v.SpacingInForce > 0) {
      v.StepMinutes = v.SpacingInForce;
    } else if (line.ValueClass != 10) {
      const int64_t sinceHour = v.LineSeconds - v.LineHourEndSeconds + 3600;
      v.StepMinutes = static_cast<int32_t>(std::max<int64_t>(1, (sinceHour + 30) / 60));
    }
  }
}

// A later value's step from the value before it, and whether it closes its hour.
void laterValue(const RunContext& ctx, const LineState& line, ValueLoopState& v, vb::VbDate t) {
  if (v.DayOffset < 2) v.StepMinutes = minutesFromPrevious(v, t);
  if (v.OnTheHour) {
    v.NewHour = true;
    return;
  }
  int16_t previousHour = 0, previousMinute = 0;
  if (v.PreviousTime == v.ClockTime)
    previousHour = v.ClockHour;
  else
    clockOf(v.PreviousTime, previousHour, previousMinute);
  // The same hour of the clock and not within one hour: a day or more apart.
  if (v.Hour == previousHour && !v.Repeated && t - v.PreviousTime > 0.5) {
    v.NewHour = true;
    // A day apart, the open hour closes five minutes before this value; after a gap of days
    // the gap pass closes it at its own time.
    if (v.HourSum != 0 && v.DayOffset < 2) {
      v.StepMinutes = 5;
      v.PreviousTime = vb::roundToSecond(t - kFiveMinutes);
      v.PreviousOffset = v.Offset;
    }
    return;
  }
  // A runoff line's step that leaves its hour closes the hour with it: its rows are its model's
  // steps, none missing, whatever their length.
  v.NewHour =
      (line.ValueClass == 30 && v.Hour != previousHour && v.ValuesInHour > 0) || closesItsHour(ctx, line);
}

// The class of the minutes seen so far (quarter hours, half hours, other), and while the series
// is young the missing readings it fills.
void followSpacing(ValueLoopState& v) {
  if (v.StepClass < 3) {
    if (v.Minute == 15 || v.Minute == 45)
      v.StepClass = 1;
    else if (v.StepClass != 1 && v.Minute == 30)
      v.StepClass = 2;
  }
  if (v.StepMinutes <= 0) v.StepMinutes = 1;
  if (v.UnitIndex < 8) {
    constexpr int32_t kReadingsOfClass[] = {24, 96, 48};
    v.AllowedMissing = v.StepClass < 3 ? ValueLoopState::allowedMissing(v.MissingAllowedPercent,
                                                                        kReadingsOfClass[v.StepClass])
                                       : int16_t{0};
  }
}

// The step the reading in work is due at, from the interval since the reading before: the step in
// force, unless the interval is another step (reading_steps.h), judged once for a stretch of
// readings missing.
void followStep(const RunContext& ctx, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  if (v.Spacing == 0 || v.LastReading == 0 || v.LineIndex <= v.StepHeldTo) return;
  const int64_t seconds = v.LineSeconds - v.Offset - v.LastReadingInstant;
  const int32_t interval = static_cast<int32_t>(std::clamp<int64_t>(floorDiv(seconds + 30, 60), -1, 1000000));
  if (interval <= 0 || interval == v.SpacingInForce || sameStep(interval, v.SpacingInForce)) return;
  const LineIntervals::Point here{static_cast<size_t>(v.LineIndex), v.LineSeconds, v.LineSeconds - v.Offset};
  LineIntervals ahead(ctx, line, here.line + 1, here);
  ahead.startWith(interval,
                  {v.LastReadingLine, v.LastReadingInstant + v.LastReadingOffset, v.LastReadingInstant});
  const StepJudgement judged = judgeInterval(ahead, v.SpacingInForce, v.Spacing);
  v.SpacingInForce = judged.step;
  if (judged.held > 0) v.StepHeldTo = ahead.lineOf(judged.held);
}

// A line in a later hour than the open one (a gauge's reading lost, readings further apart than an
// hour, or readings off the hour: 11:07 after 10:52) is not the open hour's: a first pass closes
// the open hour without it, and the day too when the line lies in the next day (a line at 00:00
// closes the day it ends). Nothing to close (an hour closed by its last reading, the same day)
// needs no pass. A line of the next day after 00:00 that is alone in its hour (hourly readings off
// the hour) is that day's, as its hour is: its pass closes the day before first. A runoff line's
// rows are its model's steps, none missing, whatever their length. False: the line goes on as it
// is.
bool holeStep(const Session& s, ValueLoopState& v, LineState& line, vb::VbDate t) {
  if (!s.run.UnitValues || line.DayLine || line.ValueClass == 30 || v.DayOffset < 0 || v.DayOffset > 1)
    return false;
  const bool dayClose = v.DayOffset == 1 && !(v.OnTheHour && v.Hour == 0);
  const bool laterHour = v.LineHourEndSeconds > v.HourEndSeconds;
  if (v.ValuesInHour == 0 ? !dayClose : !laterHour) return false;
  v.StepMinutes = minutesFromPrevious(v, t);
  v.NewHour = true;
  v.NewDay = dayClose;
  if (dayClose) line.StationDayCount += 1;
  v.RealTime = t;
  v.RealOffset = v.Offset;
  v.GapPass = v.HoleClose = true;
  v.ValueDate = vb::roundToSecond(v.PreviousTime + kFiveMinutes);
  v.Offset = v.PreviousOffset;
  v.DayOfYear = vb::DayOfYear(v.ValueDate);
  return true;
}

// The days the value moves on: the same day, the next, or a gap of days that a first pass five
// minutes after the earlier value closes (the line itself then comes in a second pass).
LinePass dayStep(ValueLoopState& v, LineState& line, vb::VbDate t) {
  if (v.DayOffset == 0) {
    if (line.DayLine) {
      line.StationDayCount += 1;
      v.NewDay = v.NewHour = true;
    } else {
      v.NewDay = false;
    }
    return LinePass::Value;
  }
  v.NewDay = v.NewHour = true;
  line.StationDayCount += 1;
  if (v.DayOffset == 1) {
    v.DayOfYear = vb::DayOfYear(t);
    return LinePass::Value;
  }
  v.StepMinutes = 5;
  v.RealTime = t;
  v.RealOffset = v.Offset;
  v.GapPass = true;
  v.ValueDate = vb::roundToSecond(v.PreviousTime + kFiveMinutes);
  v.Offset = v.PreviousOffset;
  v.DayOfYear = vb::DayOfYear(v.ValueDate);
  return LinePass::GapClose;
}

}  // namespace

int64_t readingInstant(vb::VbDate t, int32_t clockOffset) {
  return wholeSeconds(t) - clockOffset;
}

int32_t readingsMissed(int64_t from, int64_t to, int32_t spacing, int64_t upTo) {
  const int64_t step = int64_t{spacing} * 60;
  // A reading within half a step of its time is where it was due.
  if (spacing <= 0 || to - from < step + step / 2) return 0;
  int64_t missed = floorDiv(to - from + step / 2, step) - 1;
  if (upTo < to) missed = std::min(missed, floorDiv(upTo - from, step));
  return static_cast<int32_t>(std::clamp<int64_t>(missed, 0, 1000000));
}

int32_t readingsDueBefore(int64_t dayStart, int64_t first, int32_t spacing) {
  if (spacing <= 0 || first <= dayStart) return 0;
  const int64_t step = int64_t{spacing} * 60;
  return static_cast<int32_t>(std::clamp<int64_t>(floorDiv(first - dayStart - 1, step), 0, 1000000));
}

LinePass readValueLine(const Session& s, const RunContext& ctx, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  if (v.GapPass) return v.HoleClose ? holeSecondPass(ctx, v, line) : gapSecondPass(ctx, v, line);
  v.Repeated = false;
  vb::VbDate t = 0;
  int16_t hour = 0, minute = 0;
  if (!lineTime(s, ctx, line, t, hour, minute)) return LinePass::Skip;
  v.ValueDate = t;
  v.Minute = minute;
  v.Hour = hour;
  v.LineSeconds = wholeSeconds(t);
  // The hour ends at the full hour after the reading on the clock: a later reading of a time shown
  // twice is the repeated hour's, and where the clock skips that full hour, the one it skips to.
  v.LineHourEndSeconds = hourEndSeconds(v.LineSeconds + (v.Repeated ? 1 : 0)) + int64_t{v.HourEndLater} * 60;
  // A full hour to the second (daily-only readings count as on the hour, as their minute does).
  v.OnTheHour = !v.Repeated && (!s.run.UnitValues || v.LineSeconds % 3600 == 0);
  // A repeated hour lies within its day, which the reading before began.
  v.DayOffset = v.Repeated ? 0 : static_cast<int32_t>(wholeDay(t) - wholeDay(v.PreviousTime));
  if (line.StationDayCount != 0) followStep(ctx, line);
  const bool hole = line.StationDayCount != 0 && holeStep(s, v, line, t);
  if (line.StationDayCount == 0)
    firstValue(s, ctx, v, line);
  else if (!hole)
    laterValue(ctx, line, v, t);
  followSpacing(v);
  const LinePass pass = hole ? LinePass::GapClose : dayStep(v, line, t);
  // The hour of this line's time, which the next line looks back at; as clockOf gives it for a
  // time after 1899 (a date text's own hour, or one clockOf gave).
  if (t >= 0) {
    v.ClockTime = t;
    v.ClockHour = hour;
  }
  return pass;
}

namespace {

// A model's result: any number is the value; a field that is no number, or the model file's own
// mark, is missing.
bool readModelResult(const RunContext& ctx, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  const std::string text = vb::Trim(fieldAt(v.Fields, ctx.ValueFieldIndex));
  double value = 0;
  bool number = plainNumber(text, value);
  if (!number && vb::IsNumeric(text)) {
    value = vb::CDbl(text);  // a single printed with an exponent
    number = true;
  }
  if (!number || line.Marks.holds(value)) {
    v.ValueText.clear();
    v.Missing = true;
    return false;
  }
  v.ValueText = text;
  if (line.WindDirSeries) {
    // A model's direction is in the line's unit; one that is none is missing.
    if (line.DirectionDegrees && !isDirectionDegrees(value)) {
      v.ValueText.clear();
      v.Missing = true;
      return false;
    }
    v.WindWeight = 1;
    addToWindSums(v, directionQuarters(line, value), v.WindWeight);
  }
  plainValue(ctx, line, value);
  return true;
}

}  // namespace

bool readValueText(const RunContext& ctx, LineState& line) {
  if (line.ModelValues != ModelResults::None) return readModelResult(ctx, line);
  ValueLoopState& v = line.ValueLoop;
  const std::string_view field = v.ValueField;
  double value = 0;
  // A plain number holds a "-" only as its first character: "-9" can only begin it.
  if (!line.WindDirSeries && plainNumber(field, value) && !(field[0] == '-' && field[1] == '9')) {
    // The common case: a plain number, none of the special codes.
    v.ValueText = field;
    plainValue(ctx, line, value);
    return true;
  }
  std::string text = vb::Trim(std::string(field));
  if (!vb::IsNumeric(text)) {
    if (text == "N/A" || text == "T" || text == "Calm")
      text = "0";
    else if (!line.WindDirSeries || vb::InStr(text, "Na") > 0)
      text.clear();
    if ((!line.WindDirSeries || line.WindDegrees) && !text.empty() &&
        static_cast<unsigned char>(text[0]) > 57)
      text.clear();
  } else if (vb::InStr(text, "-9") > 0) {
    if (text == "-99.99" || text == "-999" || (text == "-99" && line.FormulaCount <= 0)) {
      text.clear();
    } else if (text == "-902") {
      text.clear();
      v.Restart = true;
    }
  }
  v.ValueText = text;
  if (text.empty()) {
    v.Missing = true;
    return false;
  }

  if (!line.WindDirSeries) {
    plainValue(ctx, line, vb::CDbl(text));
    return true;
  } else {
    const int16_t second = line.ValueColumns.size() > 1 ? line.ValueColumns[1] : int16_t{0};
    if (line.WindDegrees) {
      // Degrees that are no direction (above 360, below 0: a service's missing mark, a reading
      // that is no number) are missing, never averaged.
      if (!vb::IsNumeric(text) || !isDirectionDegrees(vb::CDbl(text))) {
        v.ValueText.clear();
        v.Missing = true;
        return false;
      }
      value = vb::CDbl(vb::FormatNumber(vb::CDbl(text), "#0.######"));
      if (line.DirectionDegrees)
        v.WindWeight = 1;
      else if (ctx.SourceType == SourceType::Cimis)
        v.WindWeight = weightOf(fieldAt(v.Fields, 20));
      else if (ctx.SourceType == SourceType::Hydromet || ctx.SourceType == SourceType::NwsForecast)
        v.WindWeight = weightOf(fieldAt(v.Fields, second));
      else
        v.WindWeight = 1;
      // Kept in degrees where the line is in degrees; else on the sixteen points in quarter circles.
      if (!line.DirectionDegrees) value = degreesValue(value);
      if (v.WindWeight == 0) v.WindWeight = 1;
    } else {
      std::string word = text;
      if (word == "NEE") word = "ENE";
      if (word == "SEE") word = "ESE";
      value = compassValue(word);
      if (word == "E") value = 1;
      if (word == "S") value = 2;
      if (word == "W") value = 3;
      if (word == "N") value = 4;
      if (value == 0 && v.LastGoodValue != MissingValue) value = v.LastGoodValue;
      v.WindWeight = second == 0 ? 1 : vb::CDbl(vb::FormatNumber(vb::Val(fieldAt(v.Fields, second)), "#0.#"));
    }
    addToWindSums(v, directionQuarters(line, value), v.WindWeight);
  }
  knownValue(line, value);
  return true;
}

namespace {

// Quantities that cannot be negative: total precipitation, rainfall, snow depth, snow water
// content. A number below -98 of theirs is no reading, whatever road brought it.
bool cannotBeNegative(int16_t valueCode) {
  switch (valueCode) {
    case 9:
    case 10:
    case 11:
    case 21:
    case 23:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool isMissingReading(const LineState& line, double value) {
  return line.Marks.holds(value) || (value < -98.0 && cannotBeNegative(line.ValueCode));
}

bool isMissingText(const LineState& line, std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text == "-99" || text == "-99.99" || text == "-999") return true;
  const std::string number(text);
  return vb::IsNumeric(number) && isMissingReading(line, vb::Val(number));
}

void readTotalReadings(const RunContext& ctx, LineState& line, bool zeroIsNoReading) {
  ValueLoopState& v = line.ValueLoop;
  v.TotalReadings.clear();
  v.TotalLines.clear();
  v.TotalTimes.clear();
  std::vector<std::string> fields;
  // The lines the gate read are not split again where it found their value.
  const bool gateRead = v.LineTimes.size() == v.ValueLines.size();
  vb::VbDate after = std::numeric_limits<double>::lowest();
  for (size_t at = 0;
       const std::optional<vb::VbDate> t = nextValueLine(ctx, line, at, gateRead ? nullptr : &fields, after);
       ++at) {
    after = *t;
    // A line an hour shift moves before the line's first day is none the loop takes.
    if (line.HourShift != 0 && *t < line.FirstDay) continue;
    std::string_view field;
    if (gateRead && v.LineTimes[at].valueAt != ValueLoopState::kNoValueField) {
      field = v.ValueLines[at].substr(v.LineTimes[at].valueAt, v.LineTimes[at].valueSize);
    } else {
      if (gateRead) splitValueLine(v.ValueLines[at], fields);
      field = fields[static_cast<size_t>(ctx.ValueFieldIndex)];
    }
    const std::string text = vb::Trim(std::string(field));
    double value = 0;
    if (!plainNumber(text, value)) {
      if (!vb::IsNumeric(text)) continue;
      value = vb::CDbl(text);
    }
    if (isMissingText(line, text) || (zeroIsNoReading && value == 0)) continue;
    v.TotalReadings.push_back(value);
    v.TotalLines.push_back(static_cast<int32_t>(at));
    v.TotalTimes.push_back(*t);
  }
}

TotalReadings readingsAfter(const LineState& line) {
  const ValueLoopState& v = line.ValueLoop;
  const auto from = static_cast<size_t>(
      std::upper_bound(v.TotalLines.begin(), v.TotalLines.end(), v.LineIndex) - v.TotalLines.begin());
  size_t to = v.TotalReadings.size();
  if (line.PrecipKind == 3) {
    // An airport's total starts again after the reading that ends its hour (one late in the hour
    // ends the next full hour): the readings after that are another hour's total.
    for (size_t i = from; i < to; ++i) {
      int16_t hour = 0, minute = 0;
      clockOf(v.TotalTimes[i], hour, minute);
      if (minute == 0 || minute > 51) to = i + 1;
    }
  }
  return {std::span<const double>(v.TotalReadings).subspan(from, to - from),
          std::span<const double>(v.TotalTimes).subspan(from, to - from)};
}

TotalStep stepLineTotal(LineState& line, double reading) {
  ValueLoopState& v = line.ValueLoop;
  const TotalStep step = stepTotal(v.Total, reading, v.ValueDate, readingsAfter(line), v.Bands);
  if (step.move != TotalMove::Held) v.TotalCarried = false;
  if (step.undecided && v.TotalUndecidedFrom == 0) v.TotalUndecidedFrom = v.ValueDate;
  return step;
}

namespace {

// The value of a gauge's running total: the reading, or the total so far while a change is the
// gauge's noise, a negative reading, a spike, a glitch or undecided (common/running_total.h). A
// new level is stored as the gauge gives it. The loop's set-up starts the total from the one
// stored before the window (startRunningTotal).
double heldTotal(LineState& line, double value) {
  const double before = line.ValueLoop.Total.total;
  return stepLineTotal(line, value).move == TotalMove::Held ? before : value;
}

// A reading that is a mark its service declared (not the program's own), noted to be said once.
void noteServiceMark(LineState& line, double value) {
  ValueLoopState& v = line.ValueLoop;
  if (line.Readings == ReadingKind::Computed || !line.Marks.declares(value)) return;
  if (v.ServiceMarksRead++ == 0) {
    v.FirstServiceMark = value;
    v.FirstServiceMarkTime = v.ValueDate;
  }
}

// A known value of the line. A forecast's running sum (`forecastSum`) never falls: a lower value is
// its top.
void knownValue(LineState& line, double value, bool forecastSum) {
  ValueLoopState& v = line.ValueLoop;
  v.Missing = false;
  // A model's results are values however low: only its file's mark is missing (readModelResult).
  // The program's "-99" that a line with formulas keeps for them is no reading either.
  const bool mark =
      line.ModelValues == ModelResults::None && (isMissingReading(line, value) || v.ValueText == "-99");
  if (heldTotalLine(line) && forecastSum) {
    if (value <= v.RunningMax)
      value = v.RunningMax;
    else
      v.RunningMax = value;
  } else if (heldTotalLine(line) && !mark) {
    // A missing mark is no reading of the gauge, and no new total.
    value = heldTotal(line, value);
  }
  if (line.ValueClass == 30 && line.ModelValues == ModelResults::None && (mark || value < -98.0)) {
    // A runoff line's rain: a mark, or a reading below -98, is no rain.
    value = 0;
    v.ValueText = "0";
  } else if (mark) {
    v.Missing = true;
    noteServiceMark(line, value);
  }
  v.CurrentValue = value;
}

// A plain value (not a wind direction). A forecast's running sum never falls below its first value
// of the run; a total precipitation is held at its top while a drop is noise (knownValue). Every
// other value of the class (a snow water content, which melts; a reservoir's elevation; a gauge
// ratio) is stored as the service gives it.
void plainValue(const RunContext& ctx, LineState& line, double value) {
  ValueLoopState& v = line.ValueLoop;
  if (line.ValueClass == 9 && line.ValueCode != 4) {
    const bool forecastSum = ctx.SourceType == SourceType::NwsForecast;
    if (forecastSum) {
      v.ForecastSum += value;
      value = vb::Round(v.ForecastSum, 5);
    }
    if (forecastSum && line.ValueCode != 3) {
      if (v.FirstValue == MissingValue)
        v.FirstValue = value;
      else if (value < v.FirstValue)
        value = v.FirstValue;
    }
    knownValue(line, value, forecastSum);
    return;
  }
  knownValue(line, value);
}

}  // namespace

}  // namespace fw
