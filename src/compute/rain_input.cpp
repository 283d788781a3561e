#include "compute/rain_input.h"

#include <cmath>

#include "platform/vb/convert.h"
#include "platform/vb/format.h"

namespace fw::compute {

namespace {

constexpr double kDailyFaultRise = 5.0;  // inches within half an hour, a running daily total's

double dailyRise(const RainReading& reading, double rainMultiplier, double& previousTotal) {
  const double rain = reading.value * rainMultiplier;
  if (previousTotal == kNoTotal) previousTotal = rain;
  double rise = rain - previousTotal;
  if (rise > kDailyFaultRise && reading.stepMinutes < 31) rise = 0;
  if (rise >= 0) {
    previousTotal = rain;
    return rise;
  }
  if (reading.sourceHour <= 0 || reading.sourceHour == 24) previousTotal = rain;
  return 0;
}

}  // namespace

double stepRain(const RainReading& reading, int16_t precipKind, double rainMultiplier, TotalState& gauge,
                TotalReadings after, const TotalBands& bands) {
  double rain = reading.value * rainMultiplier;
  if (precipKind != 0) {
    if (precipKind <= 1) {
      rain *= reading.stepMinutes / 60;
    } else if (precipKind == 2) {
      rain = dailyRise(reading, rainMultiplier, gauge.total);
    } else {
      if (std::isnan(gauge.time)) gauge.time = reading.time - reading.stepMinutes / 1440;
      rain = stepTotal(gauge, reading.value, reading.time, after, bands).rain * rainMultiplier;
    }
    rain = vb::Val(vb::FormatNumber(rain, "#0.#####"));
  }
  return rain < 0 ? 0 : rain;
}

}  // namespace fw::compute
