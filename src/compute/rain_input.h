#pragma once
// The rain of one step as a runoff station's input delivers it: plain depths, rates per hour, or
// running totals of a gauge.
#include <cstdint>

#include "common/running_total.h"

namespace fw::compute {

// One step's reading of the input: its value, its time (days) and the step's length.
struct RainReading {
  double value = 0;
  double time = 0;
  double stepMinutes = 0;
  int32_t sourceHour = 0;  // the hour less the station's hour shift, rounded (a daily total's)
};

// `precipKind` 0 plain depth; 1 or less (the negative kinds) a rate per hour; 2 or more a running
// total, of which the step's rain is the rise since the total so far (`gauge`), in inches after
// `rainMultiplier`. A running daily total (kind 2) takes a drop as its new reference at the
// source's midnight, and gives no rain for it; its total is after `rainMultiplier`, and a rise
// above 5 inches within half an hour is a gauge fault. Every other total is judged on the readings
// as the input gives them, inches, by the rule of every running total (common/running_total.h),
// `after` holding the readings that follow; a total whose reading before is not known counts the
// step's length as the time since it. The result has at most 5 decimals (kinds other than 0) and
// is never negative.
double stepRain(const RainReading& reading, int16_t precipKind, double rainMultiplier, TotalState& gauge,
                TotalReadings after, const TotalBands& bands);

}  // namespace fw::compute
