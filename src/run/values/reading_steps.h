#pragma once
// The interval each reading of a series at a regular interval is due at: the step in force where
// it falls. A gauge changes its interval (new equipment, a storm), thins out on a schedule, reports
// events between its heartbeat's readings and loses readings; these are told apart by what the
// readings after them do:
// - an interval shorter than the step (by half at least) and than the series' own step starts a
//   stretch of shorter ones; when its readings keep a step of their own (two in a row, and most of
//   them) for kChangeLasts, that is a new, finer step from there on; else (also up to the last
//   reading) its readings lie between those due (a storm's tips between a heartbeat's readings, a
//   reading off the grid), and nothing is missing; one back at the series' own step is that step
//   again when the next interval keeps it and shorter ones go on for longer than the step in
//   force (the day's readings after a schedule's night, readings after a stretch lost);
// - intervals longer than the step (by half at least) are readings missing at the step when the
//   step comes back (two intervals in a row no longer than it) within kChangeLasts: every other
//   reading lost, every third, a block of them; unless they keep a longer step (two in a row) that
//   the readings at the same hours of the clock keep on the day before or after too, for
//   kScheduleLasts at least (a logger that reads hourly every night): then, as a longer step the
//   readings keep for kChangeLasts or up to the last one, it is a new step from the first such
//   interval on (15 minutes, then hourly from noon).
// At a series' start the step in force is the first its intervals keep (two in a row), unless that
// is a stretch of shorter intervals than the series' own step that is no new step by the rule
// above (a storm's tips at the window's start): then the series' own step.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace fw {

// How long a stretch of other intervals than the step in force is kept before it counts as a
// change rather than readings missing (longer ones) or readings between those due (shorter ones),
// in minutes (half a day).
inline constexpr int64_t kChangeLasts = 12 * 60;
// How long a longer step kept at the same hours as on another day lasts at least to be the gauge's
// schedule for those hours, in minutes, and in intervals at it on each day: readings lost by chance
// at the same times of two days seldom keep a step so long.
inline constexpr int64_t kScheduleLasts = 2 * 60;
inline constexpr int kScheduleIntervals = 3;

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
  // Whether the readings at the same hours of the clock as those of the intervals `from` to `to`
  // (both included, read already) keep `step` too (kScheduleIntervals at it, none shorter) on the
  // day before or the day after, and on neither of them do not (a shorter one among them). None to
  // compare with (the series holds no such day): false.
  virtual bool keptAtTheSameHours(std::size_t from, std::size_t to, int32_t step) = 0;
};

// The step an interval that is not the step in force is judged at, and the series' step from it on:
// `held` intervals after it are judged at the same step without looking again (the rest of a
// stretch of readings missing, or of readings between those due).
struct StepJudgement {
  int32_t step = 0;
  std::size_t held = 0;
};
// `spacing`: the series' own step (seriesSpacing); a shorter interval back at it after a longer
// step is judged as the series' step again, quickly.
StepJudgement judgeInterval(IntervalsAhead& ahead, int32_t inForce, int32_t spacing);

// The step in force at a series' first reading, from its intervals and the series' own step
// (`spacing`, seriesSpacing): the first its intervals keep (two in a row), as the most of its next
// few give it (seconds past the grid round to a minute either side), unless that is a shorter one
// that is no new step; `spacing` where no two intervals in a row keep one.
int32_t firstStep(IntervalsAhead& ahead, int32_t spacing);

// The series' own step from its intervals (whole minutes, in order): 0 for readings at no regular
// interval (a rain gauge's tips), unless at least half of its intervals, and three, are the same;
// then, of the steps its intervals keep (two in a row), the one they keep over the most time, so
// that a heartbeat's hours, not the storm's tips between them, are the step of an event gauge.
int32_t seriesSpacing(const std::vector<int32_t>& intervals);
// The step of intervals that are all one step, seconds off its grid (three at least, and more than
// half of them the same number of minutes): that number; else 0. Told without sorting.
int32_t oneStep(const std::vector<int32_t>& intervals);

}  // namespace fw
