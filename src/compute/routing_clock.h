#pragma once
// A routing's hydrographs on its own clock: the values a GET reads stand on the routing's step
// grid, one element a step from the window's first day, so that every method steps through time as
// the step says and two hydrographs meet element by element at the same times. An element without
// a value holds MissingValue; the methods give a missing outflow for it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vb/date.h"
#include "session/store_state.h"

namespace fw::compute {

// The longest stretch without values the grid fills on a straight line between the values on
// either side: an hour (twelve five-minute readings), or one step of a longer step. A longer one
// is a gap: its elements stay missing.
inline constexpr double kLongestFilledDays = 1.0 / 24;

// A stretch of the grid the values read did not cover.
struct GridGap {
  vb::VbDate from = 0, to = 0;  // the first and the last element without a value
  vb::VbDate restart = 0;       // the first element with a value after it
};

struct StepGrid {
  int32_t last = 0;    // the last element with a value (0: none)
  int32_t values = 0;  // values read that stand on the grid (missing marks left out)
  int32_t filled = 0;  // elements filled on a straight line across a stretch without values
  vb::VbDate firstFilled = 0;
  std::vector<GridGap> gaps;  // stretches longer than the fill: their elements are missing
};

// Lays the rows of series elements 1..count (in time order, as the series reader reads them) on
// the grid of stepDays from origin: element j stands at origin + (j - 1) stepDays. An element at
// the time of a row takes its value; one between two rows no further apart than a step and
// kLongestFilledDays (or one step, when that is longer) takes the straight line between them; any
// other element, and every element before the first row, is MissingValue. A row whose value is a
// stored missing mark is no row. The series grows to hold the grid; every element after the grid
// is missing too, dated on the grid.
StepGrid layOnStepGrid(std::vector<SeriesPoint>& series, int32_t count, vb::VbDate origin, double stepDays);

// The step as the log says it: "5-minute", "1-hour", "1-day".
std::string stepText(double stepDays);

}  // namespace fw::compute
