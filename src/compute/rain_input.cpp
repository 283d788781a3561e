#include "compute/rain_input.h"

#include "common/running_total.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"

namespace fw::compute {

namespace {

const double kFaultRise = TotalBands{}.faultRise;  // inches within half an hour

double totalRise(double value, int16_t precipKind, double stepMinutes, double rainMultiplier,
                 double& previousTotal, int32_t sourceHour, std::span<const double> after) {
  if (precipKind == 2) {
    const double rain = value * rainMultiplier;
    if (previousTotal == kNoTotal) previousTotal = rain;
    double rise = rain - previousTotal;
    if (rise > kFaultRise && stepMinutes < 31) rise = 0;
    if (rise >= 0) {
      previousTotal = rain;
      return rise;
    }
    if (sourceHour <= 0 || sourceHour == 24) previousTotal = rain;
    return 0;
  }
  const TotalStep step = stepTotal(previousTotal, value, after, TotalBands{});
  previousTotal = step.total;
  if (step.move == TotalMove::Rise && step.rain > kFaultRise && stepMinutes < 31) return 0;
  return step.rain * rainMultiplier;
}

}  // namespace

double stepRain(double value, int16_t precipKind, double stepMinutes, double rainMultiplier,
                double& previousTotal, int32_t sourceHour, std::span<const double> after) {
  double rain = value * rainMultiplier;
  if (precipKind != 0) {
    if (precipKind <= 1)
      rain *= stepMinutes / 60;
    else
      rain = totalRise(value, precipKind, stepMinutes, rainMultiplier, previousTotal, sourceHour, after);
    rain = vb::Val(vb::FormatNumber(rain, "#0.#####"));
  }
  return rain < 0 ? 0 : rain;
}

}  // namespace fw::compute
