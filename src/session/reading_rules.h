#pragma once
// What a reply says of its readings, and the rules a reading a service hands back is held to
// before anything of it is stored: its time order, the window it must lie in, the range of its
// number and its unit. The run's reading gate (run/values/reading_gate.h) holds every reading of every
// retrieval road to them; a reader that draws a forecast between its points before the gate sees
// them (the river forecasts, the model forecasts, the weather-service grid) orders and bounds its
// points by the same rules, and turns a unit its reply names by the same table (session/unit_table.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/unit_table.h"

namespace fw {

// What the rows of a reply are.
enum class ReadingKind : uint8_t {
  // The program's own results (routing, COMPUTE, text files, lookups, snowmelt, runoff input) or an
  // outside model's (ModelResults): they keep their own rules and do not pass the gate.
  Computed,
  // A service's observations: none may be dated later than the run's time and kClockAheadSeconds.
  Observed,
  // A service's forecast: none may be dated later than its forecast window and kForecastEdgeDays.
  Forecast,
};

// The unit a reply names for the values of one field of its text, as the reply writes it ("in",
// "ft^3/s", "wmoUnit:degC", "DEG F"); the field counts as the run's value lines count them (0 is
// the "Z").
struct FieldUnit {
  int16_t field = 0;
  std::string unit;
};
using FieldUnits = std::vector<FieldUnit>;

// Names the unit of a field (a later name of the same field replaces the earlier one); an empty
// unit names none.
void nameUnit(FieldUnits& units, int16_t field, const std::string& unit);
// The unit named for a field; nullptr when the reply names none.
const std::string* unitOf(const FieldUnits& units, int16_t field);

// The largest reading taken, either side of 0: beyond 2^53 a double no longer holds every whole
// number, and it is far beyond anything a gauge or a weather station measures; sums of such
// readings over a day or a year stay finite.
inline constexpr double kLargestReading = 9007199254740992.0;
// A service whose clock runs ahead of ours may date its newest observation up to this much after
// the run's time (seconds, compared between instants in whole seconds, so that a reading exactly
// an hour after is within it); a later one is no observation yet.
inline constexpr int64_t kClockAheadSeconds = 3600;
// A date further than this outside a line's window is no value of the window (a stray date, a
// damaged file's period): a service drops it before anything is made of it. Within it lie the
// points that close the segments crossing the window's edges.
inline constexpr double kForecastEdgeDays = 1;

// The end of a forecast line's window: its forecast days follow its last day (whole day numbers).
inline double forecastWindowEnd(int32_t lastDay, int32_t forecastDays) {
  return static_cast<double>(lastDay) + std::max<int32_t>(forecastDays, 0) + 1;
}
// The latest time a forecast reading of that window may have.
inline double latestForecastTime(int32_t lastDay, int32_t forecastDays) {
  return forecastWindowEnd(lastDay, forecastDays) + kForecastEdgeDays;
}

// True for a number the store takes: finite and at most kLargestReading either side of 0.
inline bool isReadingNumber(double value) {
  return std::fabs(value) <= kLargestReading;
}

// A plain decimal of at most 15 digits ("-12.5"): always a finite number well inside the range, as
// most readings are, so a caller may pass it without a closer look.
bool shortDecimal(std::string_view text);

// Why a value text is no reading: "is no finite number" (an "Inf" or "NaN" text, as some software
// writes them) or "is beyond ..." (a number of more than kLargestReading, 1e308 among them, or one
// no double holds); empty for a number within the range, and for a text that is no number at all
// (the value loop reads that as it always did: a special text, or a missing value). Blanks around
// the text are ignored.
std::string readingNumberProblem(std::string_view text);

// The kind of problem readingNumberProblem names, for a caller that chooses by it.
enum class NumberProblem { None, NotFinite, Beyond };
NumberProblem readingNumberKind(std::string_view text);

// Puts items in time order, a stable sort so that items of the same time keep their order; the
// order is looked at first and nothing moves when it holds already. True when items moved.
template <class T, class TimeOf>
bool putInTimeOrder(std::vector<T>& items, TimeOf timeOf) {
  const auto earlier = [&timeOf](const T& a, const T& b) { return timeOf(a) < timeOf(b); };
  if (std::is_sorted(items.begin(), items.end(), earlier)) return false;
  std::stable_sort(items.begin(), items.end(), earlier);
  return true;
}

// The unit a column heading names in its last parentheses ("Snow Water Equivalent (in) Start of
// Hour Values" gives "in", "Discharge / Débit (cms)" gives "cms"); empty when it names none.
std::string unitInParentheses(std::string_view heading);

}  // namespace fw
