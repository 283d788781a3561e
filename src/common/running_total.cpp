#include "common/running_total.h"

#include <cmath>
#include <cstddef>

namespace fw {

namespace {

// Readings are compared with a band's edge to well below the last digit a gauge reports: a band
// of 0.1 below 40.20 takes in a reading of 40.10, however the difference rounds.
constexpr double kSlack = 1e-9;

}  // namespace

TotalBands totalBands(double perInch) {
  const TotalBands inches;
  return {inches.noise * perInch, inches.faultRise * perInch};
}

DropVerdict judgeDrop(double total, double low, std::span<const double> after, const TotalBands& bands) {
  int stayed = 0;
  for (const double reading : after) {
    if (reading >= total - bands.noise - kSlack) return DropVerdict::Glitch;
    if (reading < 0) continue;
    const double rise = reading - low;
    if (rise > bands.noise + kSlack) {
      if (rise <= bands.faultRise) return DropVerdict::NewTotal;
      continue;  // a jump no rain makes: another wrong value
    }
    ++stayed;
  }
  return stayed >= kConfirmingReadings ? DropVerdict::NewTotal : DropVerdict::Undecided;
}

TotalStep stepTotal(double total, double reading, std::span<const double> after, const TotalBands& bands) {
  TotalStep step;
  if (total == kNoTotal) {
    step.move = TotalMove::First;
    step.total = reading >= 0 ? reading : kNoTotal;
    return step;
  }
  step.total = total;
  if (reading >= total) {
    step.move = TotalMove::Rise;
    step.total = reading;
    step.rain = reading - total;
    return step;
  }
  step.move = TotalMove::Held;
  if (reading < 0 || reading >= total - bands.noise - kSlack) return step;
  if (judgeDrop(total, reading, after, bands) != DropVerdict::NewTotal) return step;
  step.move = TotalMove::NewTotal;
  step.total = reading;
  step.rain = reading < total * kFreshTotalBelow ? reading : 0;
  return step;
}

double settledStart(std::span<const double> readings, const TotalBands& bands) {
  for (std::size_t i = 0; i + kConfirmingReadings < readings.size(); ++i) {
    bool settled = readings[i] >= 0;
    for (std::size_t k = i + 1; settled && k <= i + kConfirmingReadings; ++k)
      settled = readings[k] >= 0 && std::fabs(readings[k] - readings[k - 1]) <= bands.noise + kSlack;
    if (!settled) continue;
    return readings.front() < readings[i] - bands.noise - kSlack ? readings[i] : kNoTotal;
  }
  return kNoTotal;
}

double totalBeforeStoredRain(std::span<const double> readings, std::span<const double> storedRain) {
  double rain = 0, before = 0;
  bool any = false;
  for (std::size_t i = 0; i < readings.size() && i < storedRain.size(); ++i) {
    if (std::isnan(storedRain[i])) continue;
    rain += storedRain[i];
    if (readings[i] < 0) continue;
    const double total = readings[i] - rain;
    if (!any || total > before) before = total;
    any = true;
  }
  // A stored rain rounded to its last digit may leave a total of 0 a hair below it.
  if (!any || before < -1e-6) return kNoTotal;
  return before < 0 ? 0 : before;
}

}  // namespace fw
