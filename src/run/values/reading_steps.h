#pragma once
// The interval each reading of a series at a regular interval is due at: the step in force where
// it falls. A gauge changes its interval (new equipment, a storm) and loses readings; the two are
// told apart by what the readings after them do:
// - an interval shorter than the step (by half at least) that the next one keeps, and shorter ones
//   go on for longer than the step, is a new, finer step from there on; else it is a reading
//   between two due, nothing missing;
// - intervals longer than the step (by half at least) are readings missing at the step when the
//   step comes back (two intervals in a row no longer than it) within kChangeLasts: every other
//   reading lost, every third, a block of them; a longer interval that the readings keep for
//   kChangeLasts or more, or up to the last reading, is a new step from the first such interval
//   on (15 minutes, then hourly from noon).
// The same at a series' start: the step in force is the first its intervals keep (two in a row).
#include <cstddef>
#include <cstdint>
#include <optional>

namespace fw {

// How long a longer step is kept before it counts as a change rather than readings missing at the
// step before it, in minutes (half a day).
inline constexpr int64_t kChangeLasts = 12 * 60;

// Two intervals (whole minutes) are the same step when neither is half again the other or more: a
// reading within half a step of its time is where it was due.
inline bool longerStep(int32_t interval, int32_t step) {
  return 2 * int64_t{interval} >= 3 * int64_t{step};
}
inline bool sameStep(int32_t a, int32_t b) {
  return !longerStep(a, b) && !longerStep(b, a);
}

// The intervals between a series' readings, in whole minutes, from one on: the first (0) is the one
// judged; those after it are read only as far as a judgement needs them.
class IntervalsAhead {
 public:
  virtual ~IntervalsAhead() = default;
  // The interval k places after the first; none past the last reading.
  virtual std::optional<int32_t> minutes(std::size_t k) = 0;
};

// The step an interval that is not the step in force is judged at, and the series' step from it on:
// `held` intervals after it are judged at the same step without looking again (the rest of a
// stretch of readings missing).
struct StepJudgement {
  int32_t step = 0;
  std::size_t held = 0;
};
StepJudgement judgeInterval(IntervalsAhead& ahead, int32_t inForce);

// The step in force at a series' first reading: the first its intervals keep (two in a row), as the
// most of its next few give it (seconds past the grid round to a minute either side); `none` when
// no two intervals in a row keep a step.
int32_t firstStep(IntervalsAhead& ahead, int32_t none);

}  // namespace fw
