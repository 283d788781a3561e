#pragma once
// The rain of one step as a runoff station's input delivers it: plain depths, rates per hour, or
// running totals of a gauge.
#include <cstdint>
#include <span>

namespace fw::compute {

// `precipKind` 0 plain depth; 1 or less (the negative kinds) a rate per hour; 2 or more a running
// total, of which the step's rain is the rise since `previousTotal` (-9 = none yet), in inches
// after `rainMultiplier`. A running daily total (kind 2) takes a drop as its new reference at the
// source's midnight (`sourceHour` is the hour less the station's hour shift, rounded), and gives
// no rain for it; its `previousTotal` is after `rainMultiplier`, and a rise above 5 inches within
// half an hour is a gauge fault. Every other total is judged on the readings as the input gives
// them, inches (`previousTotal` too): a drop starts a new total only where the readings after it
// (`after`, in order) show one, and a rise above 5 inches within half an hour is a gauge fault
// (common/running_total.h). The result has at most 5 decimals (kinds other than 0) and is never
// negative.
double stepRain(double value, int16_t precipKind, double stepMinutes, double rainMultiplier,
                double& previousTotal, int32_t sourceHour, std::span<const double> after);

}  // namespace fw::compute
