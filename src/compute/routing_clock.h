#pragma once
// A routing's hydrographs on its own clock: the values a GET reads stand on the routing's step
// grid, one element a step from the window's first day, so that every method steps through time as
// the step says and two hydrographs meet element by element at the same times. An element before
// the first value or after the last holds MissingValue; the methods give a missing outflow for it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vb/date.h"
#include "session/store_state.h"

namespace fw::compute {

// A stretch in which a series went without the values it keeps, filled on the grid on a straight
// line between the values either side. Whether the routing may use the line (an estimate) or must
// leave the routed values it reaches missing is the reach's judgement (compute/routing_footing.h).
struct GridGap {
  vb::VbDate from = 0, to = 0;  // the first and the last element without a value
  vb::VbDate restart = 0;       // the first element with a value after it
  int32_t first = 0, last = 0;  // the elements of from and to
  double hours = 0;             // how long the series went without a value: the readings either
                                // side less its own step apart (one hourly value lost: 1 h)
};

struct StepGrid {
  int32_t last = 0;    // the last element with a value (0: none)
  int32_t values = 0;  // values read that stand on the grid (missing marks left out)
  // Elements between the values of a series kept at a coarser step than the routing's, filled on a
  // straight line: the series' own step, no value lost.
  int32_t filled = 0;
  vb::VbDate firstFilled = 0;
  std::vector<GridGap> gaps;  // stretches longer than the series' own step
};

// Lays the rows of series elements 1..count (in time order, as the series reader reads them) on
// the grid of stepDays from origin: element j stands at origin + (j - 1) stepDays. An element at
// the time of a row takes its value and source; one between two rows takes the straight line
// between them (and kEstimatedSource when either row is an estimate)
// (a stretch longer than the series' own step, the interval most of its rows are apart, and than
// the step, is one of the grid's gaps); every element before the first row is MissingValue. A row
// whose value is a stored missing mark is no row. The series grows to hold the grid; every element
// after the grid is missing too, dated on the grid.
StepGrid layOnStepGrid(std::vector<SeriesPoint>& series, int32_t count, vb::VbDate origin, double stepDays);

// The step as the log says it: "5-minute", "1-hour", "1-day".
std::string stepText(double stepDays);

}  // namespace fw::compute
