#include "compute/runoff_relations.h"

#include <cmath>

#include "compute/checked_math.h"

namespace fw::compute {

double wetCurveNumber(double dryCurveNumber) {
  return 27.542 * std::log(dryCurveNumber) - 23.032;
}

double dryCurveNumber(double wetCurveNumber) {
  return 2.330594 * std::exp(0.03617722 * wetCurveNumber);
}

double lagCoefficient(double lagHours) {
  return 1.12899 * power(lagHours, -1.10391);
}

}  // namespace fw::compute
