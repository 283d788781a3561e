#pragma once
// What a road writes in place of a reading it does not have. A service marks such a reading with a
// text that is no number ("---", "MISSING", a blank, a null) or with a number of its own (the data
// exchange's -9999, Hydromet's 998877): each reader keeps its service's numbers beside it, with
// where the service says so, and its registry entry declares them. The value path reads a number
// that is one of the line's marks as missing, and every other number as a reading, however low: a
// lake below sea level, a groundwater elevation, a tidal flow, a storage that fell.
#include <algorithm>
#include <initializer_list>
#include <vector>

namespace fw {

// The program's own mark of a missing element of its arrays (MissingValue, session/store_state.h);
// a mark on every road, as are the program's own texts "-99", "-99.99", "-999" and "-902" (the
// value path reads them, run/values/value_text.h).
inline constexpr double kArrayMissingMark = -999999.0;

// The mark of the grids the program's computations write for a value they do not have (COMPUTE,
// routing, reference ET, rating lookups: "-99" in their staging files).
inline constexpr double kGridMissingMark = -99.0;

// The numbers a road writes for a reading it does not have.
struct MissingMarks {
  std::vector<double> numbers;

  MissingMarks() = default;
  MissingMarks(std::initializer_list<double> marks) : numbers(marks) {}

  // True for one of the road's numbers, or the program's own mark of its arrays.
  bool holds(double value) const {
    return value == kArrayMissingMark || declares(value);
  }
  // True for one of the numbers the road itself declared (not the program's own mark).
  bool declares(double value) const {
    return std::find(numbers.begin(), numbers.end(), value) != numbers.end();
  }
};

// The mark a HEC-DSS import writes for a value the file does not have (the library's).
inline constexpr double kDssMissingMark = -901;

// The marks of the program's computations (COMPUTE, routing, text files, lookups, snowmelt, runoff
// input): the grids' -99.
inline MissingMarks computedMarks() {
  return MissingMarks{kGridMissingMark};
}

}  // namespace fw
