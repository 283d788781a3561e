#pragma once
// A running total of precipitation as gauges report it (a storage gauge's season total, a
// network's water-year total, an airport's hourly total): how one reading moves the total, and
// the rain it adds. One rule for every road that reads a total: the value loop's held total and
// its increments, and the runoff input's rain from a stored total.
//
// Real totals stumble. A telemetry gauge drops a single reading (0, -0.01, a half-scale value)
// and is back at its total on the next; a network begins its water-year total afresh (the data
// exchange and SNOTEL on 1 October) and a serviced gauge starts again from its recharge. Only what
// follows a drop tells the two apart, so a drop waits for the next reading:
// - a reading at or above the total so far raises it;
// - a reading a little below it (not under half of it) is the gauge's noise: the total stays;
// - a negative reading is never a total: it stays too;
// - a reading under half of the total starts a new total only when the next reading stays under
//   half of the old total as well; a lone low reading, and a drop with no reading after it yet
//   (the last of a reply: the next run reads it again with what follows), leave the total as it
//   was, and the rain after them is measured from it.
// A new total that starts near zero (under a tenth of the old one) is a total begun afresh: its
// first reading is rain that fell since. One that starts higher (a gauge recharged to its working
// level) counts its rain from its first reading.
#include <optional>

namespace fw {

inline constexpr double kNoTotal = -9.0;  // no total yet (the value loop's mark)

// A reading under this part of the total so far is more than noise: a drop that may start a new
// total.
inline constexpr double kNewTotalBelow = 0.5;
// A new total under this part of the old one started from zero.
inline constexpr double kFreshTotalBelow = 0.1;

enum class TotalMove : unsigned char {
  First,     // there was no total: a reading of 0 or more starts it, without rain
  Rise,      // at or above the total: it grows, and the difference is rain
  Held,      // noise, a negative reading, a lone low reading or an unconfirmed drop: it stays
  NewTotal,  // the total started again, confirmed by the next reading
};

struct TotalStep {
  TotalMove move = TotalMove::First;
  double total = kNoTotal;  // the total after the reading (kNoTotal: still none)
  double rain = 0;          // the rain the reading adds, never negative
};

// The step a reading makes of the total so far (kNoTotal: none yet). `next()` gives the next
// reading of the same series (none when there is none yet); it is asked only for a drop.
template <class NextReading>
TotalStep stepTotal(double total, double reading, NextReading&& next) {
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
  const double low = total * kNewTotalBelow;
  if (reading < 0 || reading >= low) return step;
  const std::optional<double> after = next();
  if (!after || *after >= low) return step;
  step.move = TotalMove::NewTotal;
  step.total = reading;
  step.rain = reading < total * kFreshTotalBelow ? reading : 0;
  return step;
}

}  // namespace fw
