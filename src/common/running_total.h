#pragma once
// A running total of precipitation as gauges report it (a storage gauge's season total, a
// network's water-year total, an airport's hourly total): how one reading moves the total, and
// the rain it adds. One rule for every road that reads a total: the value loop's held total and
// its increments, and the runoff input's rain from a stored total.
//
// Real totals stumble. A telemetry gauge drops a reading or a few (0, -0.01, a half-scale value,
// the same wrong value twice) and is back at its total after them; a network begins its
// water-year total afresh (the data exchange and SNOTEL on 1 October), a small total is emptied
// before a storm, a serviced gauge starts again from its recharge; and a weighing gauge's reading
// wanders a few hundredths either side of its total. Only what follows a drop tells a stumble from
// a new total, so a drop is judged by the readings after it:
// - a reading at or above the total so far raises it, and the difference is rain;
// - a reading less than the gauge's noise below it is noise: the total stays;
// - a negative reading is never a total: it stays too;
// - a deeper drop is a glitch when the series comes back to the old total (within the noise)
//   after it, however many low readings come first; it is a new total when the readings after it
//   rise from the new level as rain does (more than the noise, less than a gauge fault) before
//   any comes back, or when the reply ends with at least kConfirmingReadings readings after it and
//   none came back; with fewer (the reply ends right after the drop) it stays undecided and the
//   total is held: the next run reads the same readings with more after them.
// A new total that starts near zero (under a tenth of the old one) is a total begun afresh: its
// first reading is rain that fell since. One that starts higher (a gauge recharged to its working
// level) counts its rain from its first reading.
#include <span>

namespace fw {

inline constexpr double kNoTotal = -9.0;  // no total yet (the value loop's mark)

// A new total under this part of the old one started from zero.
inline constexpr double kFreshTotalBelow = 0.1;
// Readings after a drop, none of them back at the old total, that confirm a new total at the end
// of a reply.
inline constexpr int kConfirmingReadings = 2;

// The gauge's bands, in the unit of its readings.
struct TotalBands {
  // A drop less than this below the total is the gauge's noise, a reading within it of the old
  // total is back at it, and a rise of more than it from a new level is rain: 0.1 inch.
  double noise = 0.1;
  // A rise from a new level above this is no rain but another wrong value: 5 inches, the rise the
  // program takes for a gauge fault.
  double faultRise = 5.0;
};
// The bands of readings in a unit `perInch` of which make an inch (25.4 for millimetres).
TotalBands totalBands(double perInch);

enum class TotalMove : unsigned char {
  First,     // there was no total: a reading of 0 or more starts it, without rain
  Rise,      // at or above the total: it grows, and the difference is rain
  Held,      // noise, a negative reading, a glitch or an undecided drop: it stays
  NewTotal,  // the total started again
};

struct TotalStep {
  TotalMove move = TotalMove::First;
  double total = kNoTotal;  // the total after the reading (kNoTotal: still none)
  double rain = 0;          // the rain the reading adds, never negative
};

enum class DropVerdict : unsigned char { Glitch, NewTotal, Undecided };

// What the readings after a drop of the total `total` to `low` make of it; `after` holds the
// series' readings after the drop, in order, missing marks left out.
DropVerdict judgeDrop(double total, double low, std::span<const double> after, const TotalBands& bands);

// The step a reading makes of the total so far (kNoTotal: none yet); `after` holds the readings
// that follow it, as for judgeDrop.
TotalStep stepTotal(double total, double reading, std::span<const double> after, const TotalBands& bands);

// The total a series with nothing held before it judges its first reading against: where its
// readings settle (the first of them from which the next kConfirmingReadings readings each move
// less than the noise), when the first reading lies lower than the noise below it and so is a drop
// to judge (a lone 0 before the gauge's total); kNoTotal otherwise, when the first reading starts
// the total. A run that starts so counts no rain at its first reading.
double settledStart(std::span<const double> readings, const TotalBands& bands);

// The total a series held before a window, from its readings in the window and the rain an
// earlier run stored for them (`storedRain`, a NaN where it stored none): the rain stored from the
// window's first reading on, taken off a reading, leaves the total before the window, exactly at
// every reading that raised the total and less at any other; the largest is it. kNoTotal when no
// reading has stored rain or it comes out below 0.
double totalBeforeStoredRain(std::span<const double> readings, std::span<const double> storedRain);

}  // namespace fw
