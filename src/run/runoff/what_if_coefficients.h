#pragma once
// The runoff coefficients a What-If run can vary, numbered as the wizard's What-If panel and the
// setup file's "What-If Coefficient=" number them.
#include <cstdint>
#include <string>

namespace fw {

enum class WhatIfCoefficient : int16_t {
  cnOrLoss = 1,
  constantLoss = 2,
  impervious = 3,
  soilRecovery = 4,
  wetLimit = 5,
  dryLimit = 6,
  soilLoss = 7,
  groundwaterRecovery = 8,
  etFactor = 9,
  rainAdjust = 10,
  groundwaterLoss = 11,
  shapeFactor = 12,
  lag = 13,
};
inline constexpr int kWhatIfCoefficients = 13;

// The caption of coefficient 1 to 13 ("CN/IL start space", ..., "Lag hours"); empty for any other
// number.
std::string whatIfCaption(int16_t coefficient);

}  // namespace fw
