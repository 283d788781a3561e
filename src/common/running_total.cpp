#include "common/running_total.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/vb/date.h"

namespace fw {

namespace {

// Readings are compared with a band's edge to well below the last digit a gauge reports: a band
// of 0.1 below 40.20 takes in a reading of 40.10, however the difference rounds.
constexpr double kSlack = 1e-9;
// A network's clock may stand an hour from the program's (the data exchange keeps Pacific
// standard time all year): its water year begins within this many hours of 1 October 00:00.
constexpr double kClockHours = 1;

// Hours between two times in days; 0 when the first is unknown.
double hoursBetween(double from, double to) {
  return std::isnan(from) ? 0 : std::max(0.0, (to - from) * 24);
}

// Whether a network began its water year (1 October) between readings at `from` and `to`.
bool waterYearBetween(double from, double to) {
  if (std::isnan(from)) return false;
  const int year = vb::Year(to);
  for (const int y : {year - 1, year}) {
    const double start = vb::DateSerial(y, 10, 1);
    if (from <= start + kClockHours / 24 && to >= start - kClockHours / 24) return true;
  }
  return false;
}

// A total that went from `from` to `to` fell slowly: lower, by no more than twice the noise.
bool slowFall(double from, double to, const TotalBands& bands) {
  return to < from - kSlack && to >= from - 2 * bands.noise - kSlack;
}

// The index of the first reading of 0 or more (a negative one is never a total); size() if none.
std::size_t nextTotalReading(const TotalReadings& readings) {
  std::size_t i = 0;
  while (i < readings.size() && readings.values[i] < 0) ++i;
  return i;
}

// The next reading takes back a rise of more than the noise to `reading`: it is back within the
// noise of the total before it.
bool takenBack(double total, double reading, const TotalReadings& after, const TotalBands& bands) {
  if (reading - total <= bands.noise + kSlack) return false;
  const std::size_t next = nextTotalReading(after);
  if (next == after.size()) return false;
  const double x = after.values[next];
  return x < reading - bands.noise - kSlack && std::fabs(x - total) <= bands.noise + kSlack;
}

// A reading at `time` after a jump to `level` from the total `before` is back at that total: no
// higher than rain a storm could have added to it since the reading before the jump, and short of
// the jump's level.
bool backFromJump(const TotalState& before, double level, double x, double time, const TotalBands& bands) {
  return x >= before.total - bands.noise - kSlack && x < level - bands.noise - kSlack &&
         x - before.total <= stormRain(hoursBetween(before.time, time), bands) + kSlack;
}

TotalStep newLevel(TotalState& state, double reading, double rain, bool falling) {
  state.total = reading;
  state.falling = falling;
  return {TotalMove::NewTotal, reading, rain};
}

// The rain a drop to a new level at `reading` counts: all of it when the total began afresh
// (within the noise of zero, or the network's water year began since the reading before and a
// storm could have made it since), else none.
double freshRain(const TotalState& before, double reading, double time, const TotalBands& bands) {
  if (reading <= bands.noise + kSlack) return reading;
  const bool waterYear = waterYearBetween(before.time, time) &&
                         reading <= stormRain(hoursBetween(before.time, time), bands) + kSlack;
  return waterYear ? reading : 0;
}

}  // namespace

TotalBands totalBands(double perInch, const StormRain& storm) {
  const TotalBands inches;
  return {inches.noise * perInch, storm.perReading * perInch, storm.perHour * perInch};
}

double stormRain(double hours, const TotalBands& bands) {
  return std::max(bands.stormPerReading, bands.stormPerHour * hours);
}

LevelVerdict judgeLevel(const TotalState& before, double reading, double time, TotalReadings after,
                        const TotalBands& bands) {
  const bool jump = reading > before.total;
  // A drop of less than twice the noise that the readings after stay at, or fall on from, is the
  // level falling slowly: they confirm it at once, though rain may bring the total back later.
  const bool slow = slowFall(before.total, reading, bands);
  int stayed = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    const double x = after.values[i];
    if (x < 0) continue;
    const bool back = jump ? backFromJump(before, reading, x, after.times[i], bands)
                           : x >= before.total - bands.noise - kSlack;
    if (back) return LevelVerdict::Glitch;
    const double rise = x - reading;
    if (rise > bands.noise + kSlack) {
      // Rain from the new level confirms it; a rise no storm makes is another wrong value.
      if (rise <= stormRain(hoursBetween(time, after.times[i]), bands) + kSlack)
        return LevelVerdict::NewLevel;
      continue;
    }
    // After a jump, a reading far below its level (and not back) is another wrong value too.
    if (jump && rise < -bands.noise - kSlack) continue;
    if (++stayed >= kConfirmingReadings && slow) return LevelVerdict::NewLevel;
  }
  // Readings that stay at the new level confirm it only where none after them comes back.
  return stayed >= kConfirmingReadings ? LevelVerdict::NewLevel : LevelVerdict::Undecided;
}

TotalStep stepTotal(TotalState& state, double reading, double time, TotalReadings after,
                    const TotalBands& bands) {
  const TotalState before = state;
  state.time = time;
  if (before.total == kNoTotal) {
    if (reading >= 0) state.total = reading;
    return {TotalMove::First, state.total, 0};
  }
  const TotalStep held{TotalMove::Held, before.total, 0};
  if (reading < 0) return held;
  const double rise = reading - before.total;
  if (rise >= 0 && rise <= stormRain(hoursBetween(before.time, time), bands) + kSlack) {
    if (takenBack(before.total, reading, after, bands)) return held;
    state.total = reading;
    if (rise > kSlack) state.falling = false;
    return {TotalMove::Rise, reading, rise};
  }
  if (rise < 0 && rise >= -bands.noise - kSlack)
    return before.falling ? newLevel(state, reading, 0, true) : held;
  // A jump no storm makes, or a drop below the noise.
  const LevelVerdict verdict = judgeLevel(before, reading, time, after, bands);
  if (verdict != LevelVerdict::NewLevel)
    return {TotalMove::Held, before.total, 0, verdict == LevelVerdict::Undecided};
  if (rise > 0) return newLevel(state, reading, 0, false);
  const double rain = freshRain(before, reading, time, bands);
  return newLevel(state, reading, rain, slowFall(before.total, reading, bands));
}

double startWithoutStored(TotalReadings readings, const TotalBands& bands) {
  const std::size_t first = nextTotalReading(readings);
  if (first == readings.size()) return kNoTotal;
  const double start = readings.values[first];
  for (std::size_t i = first + 1; i < readings.size(); ++i) {
    const double x = readings.values[i];
    if (x < 0 || std::fabs(x - start) <= bands.noise + kSlack) continue;
    const TotalState before{start, readings.times[i - 1], false};
    if (x - start <= stormRain(hoursBetween(before.time, readings.times[i]), bands) + kSlack) return kNoTotal;
    const bool level =
        judgeLevel(before, x, readings.times[i], readings.from(i + 1), bands) == LevelVerdict::NewLevel;
    return level ? x : kNoTotal;
  }
  return kNoTotal;
}

bool storedFalling(double before, double after, const TotalBands& bands) {
  return slowFall(before, after, bands);
}

TotalState totalBeforeStoredRain(std::span<const double> readings, std::span<const double> storedRain,
                                 const TotalBands& bands) {
  double rain = 0, before = 0, countedFrom = kNoTotal;
  bool any = false;
  for (std::size_t i = 0; i < readings.size() && i < storedRain.size(); ++i) {
    if (std::isnan(storedRain[i])) continue;
    rain += storedRain[i];
    if (readings[i] >= 0) {
      const double total = readings[i] - rain;
      if (!any || total > before) before = total;
      any = true;
      if (storedRain[i] > 1e-6) countedFrom = total;
    }
    // Rain after a new level in the window is counted from that level, not the total before it.
    if (storedRain[i] > 1e-6) break;
  }
  // A stored rain rounded to its last digit may leave a total of 0 a hair below it.
  if (!any || before < -1e-6) return {};
  before = std::max(before, 0.0);
  return {before, std::numeric_limits<double>::quiet_NaN(),
          countedFrom != kNoTotal && storedFalling(before, countedFrom, bands)};
}

}  // namespace fw
