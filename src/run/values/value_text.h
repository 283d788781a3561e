#pragma once
// Reading the retrieval text of a station line: which lines are taken, how each line's time is
// read, shifted and placed in the station's hours and days, and how its value text becomes a
// number or a missing value.
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run/core/run_context.h"

namespace fw {

struct Session;

// How one pass over a value line goes on.
enum class LinePass {
  Skip,      // the line is not taken (not a value line, too few fields, an old time, ...)
  Value,     // the line's value goes on to the formulas and the series
  GapClose,  // the first pass after a gap of days or a missing hour: it closes the old hour (and day),
             // without a value
};

// The compass words of wind directions, 17 entries of 6 characters, each after a blank.
inline constexpr const char* kCompassTable =
    " Calm  NNE   NE    ENE   East  ESE   SE    SSE   South SSW   SW    WSW   West  WNW   NW    NNW   North";

// The first TAB from `from` on, or `end`; `begin`, at or before `from`, is where the readable text
// begins. Fields are a few characters each: eight are looked at at once, without a call per field,
// and the last few of the text by the eight that end it.
inline const char* nextTab(const char* begin, const char* from, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
    // A flag (the high bit) on each byte of `word` that is a TAB, and on no other.
    auto tabs = [](const char* at) {
      uint64_t word = 0;
      std::memcpy(&word, at, sizeof word);
      word ^= 0x0909090909090909;  // a TAB is now a zero byte
      return ~(((word & kLow7) + kLow7) | word | kLow7);
    };
    for (; end - from >= 8; from += 8)
      if (const uint64_t found = tabs(from); found != 0) return from + (std::countr_zero(found) >> 3);
    const auto left = static_cast<int>(end - from);
    if (left == 0) return end;
    if (end - begin >= 8) {
      // The bytes before `from` in the last eight are shifted out.
      const uint64_t found = tabs(end - 8) >> (8 * (8 - left));
      return found != 0 ? from + (std::countr_zero(found) >> 3) : end;
    }
  }
  while (from != end && *from != '\t') ++from;
  return from;
}

// Fields of a value line: split at TAB after a CR that ends the line is dropped. The second form
// reuses the strings of `fields`.
std::vector<std::string> splitValueLine(std::string_view line);
void splitValueLine(std::string_view line, std::vector<std::string>& fields);

// The time of a value line's date field, its hour and minute: the forms the services' texts hold
// ("yyyy-mm-dd hh:mm", "yyyy/mm/dd hh:mm", "mm-dd-yyyy hh:mm", "mm/dd/yyyy hh:mm") read directly,
// every other text by the general date conversion, which raises vb::Error for a text that is no
// date.
vb::VbDate readLineDate(std::string_view text, int16_t& hour, int16_t& minute);

// A full hour given in whole seconds (of the dates' count) as a date: exact as a day number and
// its hour / 24. An hour's values (H - 1h, H] are stamped H.
vb::VbDate fullHourDate(int64_t seconds);
// The midnight, in whole seconds, at which the day of a time in whole seconds begins: a day is
// (00:00, 24:00], so a time at 00:00 ends the day before.
int64_t dayStartSeconds(int64_t seconds);

// The instant of a reading's time on a clock `clockOffset` seconds ahead of UTC
// (ValueLoopState::LineTime::clockOffset), in whole seconds: the time that passed between two
// readings is the difference of their instants, whatever the clock did between them.
int64_t readingInstant(vb::VbDate t, int32_t clockOffset);

// Readings of a series `spacing` minutes apart that did not come between a reading at the instant
// `from` and the next at `to`: each was due a spacing after the one before it, and a reading within
// half a spacing of its time is where it was due. With `upTo` (a day's end), those due at or before
// it alone. 0 for a spacing of 0 (readings at no regular interval).
int32_t readingsMissed(int64_t from, int64_t to, int32_t spacing,
                       int64_t upTo = std::numeric_limits<int64_t>::max());
// Readings of that series due after the instant `dayStart` (a day's start, which ends the day
// before) and before a first reading at `first`: due a spacing before it, and before that.
int32_t readingsDueBefore(int64_t dayStart, int64_t first, int32_t spacing);

// Reads the line at Loop.LineIndex up to its day change: time, hour shift, step, hour and day
// flags, and the gap pass. A date text that is no date raises vb::Error.
LinePass readValueLine(const Session& s, const RunContext& ctx, LineState& line);

// The value text of the line in work, to Loop.Value or Loop.Missing, with the wind sums. Returns
// false when the text was empty (missing), so the formulas are not run for it.
bool readValueText(const RunContext& ctx, LineState& line);

// A total precipitation read as the gauge gives it, stored as its total held (a four-digit series
// of data type 9). A rate or an amount of a few minutes (the negative precipitation kinds) falls
// as the rain eases, and a running daily total (kind 2 and up) is turned into its increments.
inline bool heldTotalLine(const LineState& line) {
  return line.ValueCode == 9 && line.PrecipKind == 0;
}

// A running total's readings, which the rule judges a drop by (Loop.TotalReadings, TotalLines,
// TotalTimes): the value field of every value line the loop would take, as a number, in order.
// Lines whose value is a missing mark or no number are left out, and with `zeroIsNoReading` a
// reading of 0 too (the runoff input writes 0 for a step without a reading).
void readTotalReadings(const RunContext& ctx, LineState& line, bool zeroIsNoReading = false);
// The readings after the line in work; an airport's (precipitation kind 3) up to the one that ends
// its hour, after which its total starts again.
TotalReadings readingsAfter(const LineState& line);
// The rule's step for the reading of the line in work (its value as the reply gives it, at its
// time), which moves Loop.Total on.
TotalStep stepLineTotal(LineState& line, double reading);

// Whether a number of the line's rows stands for no reading: one of the marks its road writes
// (LineSource::Marks: its service's numbers, a computation's grid mark, the program's array mark),
// or, for a quantity that cannot be negative (precipitation, snow), a number below -98, as every
// road's readings were once read. Any other number is a reading, however low.
bool isMissingReading(const LineState& line, double value);
// The same for a value text that is a number: also the program's own texts "-99", "-99.99" and
// "-999" (blanks around it do not count).
bool isMissingText(const LineState& line, std::string_view text);

// A compass word in quarter-circle units (Calm 0, NNE 0.25, East 1, ..., North 4; -1/24 when the
// word is not one).
double compassValue(const std::string& word);
// A wind direction in quarter-circle units as it is stored, in every table alike: north is 4, as
// the compass word gives it, never 0 (the word "Calm"'s, no direction of the sixteen), also where
// a direction a shade east of north was rounded to the nearest point.
inline double storedDirection(double quarters) {
  return quarters == 0 ? 4 : quarters;
}
// Degrees in quarter-circle units, rounded to the 16 points of the compass (north 4).
double degreesValue(double degrees);

}  // namespace fw
