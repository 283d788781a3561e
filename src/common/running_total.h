#pragma once
// A running total of precipitation as gauges report it (a storage gauge's season total, a
// network's water-year total, an airport's hourly total): how one reading moves the total, and
// the rain it adds. One rule for every road that reads a total: the value loop's held total and
// its increments (through a formula too), an airport's hourly total, and the runoff input's rain
// from a stored total.
//
// Real totals stumble. A telemetry gauge drops a reading or a few (0, -0.01, a half-scale value,
// the same wrong value twice) or spikes up for one, and is back at its total after them; a gauge
// recalibrated or replaced steps to another level and stays there; a network begins its
// water-year total afresh (the data exchange and SNOTEL on 1 October), a small total is emptied
// before a storm, a serviced gauge starts again from its recharge; a weighing gauge's reading
// wanders a few hundredths either side of its total, and its level falls slowly as the water in
// it evaporates. So a change of the total is rain only when a storm can make it in the time since
// the reading before and the readings after do not take it back; a level the readings after
// confirm is the gauge's new level, and rain is counted from it, never the jump to it:
// - a rise a storm can make (at most the storm's rain per reading, or per hour for every hour
//   since the reading before, whichever is more) is rain, unless the next reading is back at the
//   total, which makes it a spike;
// - a rise faster than any storm, and a drop more than the gauge's noise below the total, are
//   judged by the readings after them: a glitch when the series comes back to the total first
//   (however many wrong readings come before), the gauge's new level when a reading after rises
//   from it as rain does, or when the reply ends with kConfirmingReadings readings after it and
//   none came back; undecided, the total held, with fewer: the next run reads the same readings
//   with more after them;
// - a reading less than the noise below the total is noise, the total stays; a drop of less than
//   twice the noise that kConfirmingReadings readings after it stay at (or fall on from) is the
//   level falling (evaporation, a leak): the total follows the readings down until one rises
//   again, so the rain after it counts from where it fell to;
// - a negative reading is never a total: it stays too.
// A new level after a drop is a total begun afresh, its first reading rain that fell since, when
// it lies within the noise of zero, or when the network's water year began between it and the
// reading before and a storm could have made it since; any other new level counts its rain from
// its first reading.
#include <cstddef>
#include <limits>
#include <span>

namespace fw {

inline constexpr double kNoTotal = -9.0;  // no total yet (the value loop's mark)

// Readings after a new level, none of them back at the total before it, that confirm it at the
// end of a reply.
inline constexpr int kConfirmingReadings = 2;

// The most rain a storm puts in a gauge, in inches, as the setup file sets it ("Storm Rain Per
// Reading=", "Storm Rain Per Hour="): a rise of more than the larger of `perReading` and
// `perHour` for every hour since the reading before is no rain but a jump of the gauge.
struct StormRain {
  // The wettest five minutes known, 2.48 inches (Porto Bello, Panama, 1 May 1910).
  double perReading = 2.5;
  // Below the world's wettest hour, 12 inches in 42 minutes (Holt, Missouri, 22 June 1947): a
  // gauge that rises that much in an hour has far likelier stepped to a new level.
  double perHour = 10;
};

// The gauge's bands, in the unit of its readings.
struct TotalBands {
  // A drop less than this below the total is the gauge's noise, a reading within it of the total
  // is back at it, and a rise of more than it from a new level is rain: 0.1 inch.
  double noise = 0.1;
  double stormPerReading = StormRain{}.perReading;
  double stormPerHour = StormRain{}.perHour;
};
// The bands of readings in a unit `perInch` of which make an inch (25.4 for millimetres).
TotalBands totalBands(double perInch, const StormRain& storm = {});

// The most rain a storm puts in a gauge between two readings `hours` apart, in the bands' unit.
double stormRain(double hours, const TotalBands& bands);

// Readings of a total, in order, missing marks left out: their values and their times (days, as
// the program's dates count them).
struct TotalReadings {
  std::span<const double> values;
  std::span<const double> times;
  std::size_t size() const { return values.size(); }
  bool empty() const { return values.empty(); }
  // The readings from the `first`th on.
  TotalReadings from(std::size_t first) const { return {values.subspan(first), times.subspan(first)}; }
};

// A total between two readings.
struct TotalState {
  double total = kNoTotal;                                 // rain is counted from it
  double time = std::numeric_limits<double>::quiet_NaN();  // the reading before (NaN: unknown)
  bool falling = false;                                    // it follows the readings down
};

enum class TotalMove : unsigned char {
  First,     // there was no total: a reading of 0 or more starts it, without rain
  Rise,      // a rise a storm can make: the total grows, and the difference is rain
  Held,      // noise, a negative reading, a spike, a glitch or an undecided change: it stays
  NewTotal,  // the gauge's new level (a jump, a drop, a reset, the level falling)
};

struct TotalStep {
  TotalMove move = TotalMove::First;
  double total = kNoTotal;  // the total after the reading (kNoTotal: still none)
  double rain = 0;          // the rain the reading adds, never negative
  bool undecided = false;   // held while the readings after it cannot say what its change is
};

enum class LevelVerdict : unsigned char { Glitch, NewLevel, Undecided };

// What the readings `after` a reading at `time` make of its jump or drop from the total `before`.
LevelVerdict judgeLevel(const TotalState& before, double reading, double time, TotalReadings after,
                        const TotalBands& bands);

// The step a reading at `time` makes of the total, which it moves on; `after` holds the readings
// that follow it.
TotalStep stepTotal(TotalState& state, double reading, double time, TotalReadings after,
                    const TotalBands& bands);

// The total a series with nothing held before it starts from: the level its readings jump to from
// their first, when the first readings lie a jump below a level the readings after confirm (a lone
// 0, or two, before the gauge's total); kNoTotal otherwise, when the first reading starts the total.
// The first readings are then held at that level, and count no rain.
double startWithoutStored(TotalReadings readings, const TotalBands& bands);

// Whether a total an earlier run stored as `before` and then as `after` was falling: lower, by no
// more than twice the noise (the level followed down, or a slow decline's first drop).
bool storedFalling(double before, double after, const TotalBands& bands);

// The total a series held before a window, from its readings in the window and the rain an
// earlier run stored for them (`storedRain`, a NaN where it stored none): the rain stored from the
// window's first reading on, taken off a reading, leaves the total before the window, exactly at
// every reading that raised the total before any new level and less at one held low, up to the
// first reading that stored rain; the largest of these is it (kNoTotal when no reading has stored
// rain or it comes out below 0). One held high (a spike, a jump to a new level) gives more: a run
// that starts from it holds the readings before it as glitches, and counts the same rain. Falling
// when that first rain was counted from a total storedFalling from it: the earlier run followed the
// level down in the window. Its time is unknown.
TotalState totalBeforeStoredRain(std::span<const double> readings, std::span<const double> storedRain,
                                 const TotalBands& bands);

}  // namespace fw
