#pragma once
// The rain of one step as a runoff station's input delivers it: plain depths, rates per hour, or
// running totals of a gauge.
#include <cstdint>
#include <functional>
#include <optional>

namespace fw::compute {

// `precipKind` 0 plain depth; 1 or less (the negative kinds) a rate per hour; 2 or more a running
// total, of which the step's rain is the rise since `previousTotal` (-9 = none yet), in inches
// after `rainMultiplier`. A rise above 5 inches within half an hour is a gauge fault and gives no
// rain. A running daily total (kind 2) takes a drop as its new reference at the source's midnight
// (`sourceHour` is the hour less the station's hour shift, rounded), and gives no rain for it.
// Every other total starts again only where the next reading confirms the drop
// (common/running_total.h): `nextReading()` gives the gauge's next reading as the input holds it
// (before `rainMultiplier`; none when there is none). The result has at most 5 decimals (kinds
// other than 0) and is never negative.
double stepRain(double value, int16_t precipKind, double stepMinutes, double rainMultiplier,
                double& previousTotal, int32_t sourceHour,
                const std::function<std::optional<double>()>& nextReading);

}  // namespace fw::compute
