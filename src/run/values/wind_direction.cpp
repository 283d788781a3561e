#include "run/values/wind_direction.h"

#include <cmath>

#include "platform/vb/math.h"

namespace fw {

namespace {

constexpr double kTwoPi = 6.283185307;
constexpr double kDegreesPerQuarter = 90;

}  // namespace

void settleWindDirection(LineState& line) {
  line.DirectionDegrees = false;
  if (line.WindDirSeries || line.DatatypeCode != 19) return;
  // The reply's readings are plain numbers: degrees, which the line keeps.
  line.WindDirSeries = line.WindDegrees = true;
  line.DirectionDegrees = true;
}

double directionQuarters(const LineState& line, double value) {
  return line.DirectionDegrees ? value / kDegreesPerQuarter : value;
}

double inLineUnit(const LineState& line, double quarters) {
  return line.DirectionDegrees ? quarters * kDegreesPerQuarter : quarters;
}

double storedLineDirection(const LineState& line, double value) {
  if (value != 0) return value;
  return line.DirectionDegrees ? 4 * kDegreesPerQuarter : 4;
}

int compassPoint(const LineState& line, double value) {
  const double point = vb::Round(4 * directionQuarters(line, value));
  if (!(point >= 0 && point <= 16)) return -1;
  // A reading in degrees a shade east of north is north (0 degrees is north there, not calm).
  if (point == 0 && line.DirectionDegrees) return 16;
  return static_cast<int>(point);
}

void addToWindSums(ValueLoopState& v, double quarters, double weight) {
  v.WindEast += weight * std::sin(quarters * kTwoPi / 4);
  v.WindNorth += weight * std::cos(quarters * kTwoPi / 4);
}

}  // namespace fw
