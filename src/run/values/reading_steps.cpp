#include "run/values/reading_steps.h"

#include <array>

namespace fw {

namespace {

// The interval at k and the one after it are the same step.
bool keeps(IntervalsAhead& ahead, std::size_t k) {
  const std::optional<int32_t> a = ahead.minutes(k), b = ahead.minutes(k + 1);
  return a && b && sameStep(*a, *b);
}

// The step a run of intervals from k keeps: the most common of its first few that are the same step
// as the one at k (the first of equally common ones).
int32_t keptStep(IntervalsAhead& ahead, std::size_t k) {
  constexpr std::size_t kLook = 8;
  std::array<int32_t, kLook> seen{};
  std::size_t count = 0;
  const int32_t first = *ahead.minutes(k);
  for (std::size_t i = k; count < kLook; ++i) {
    const std::optional<int32_t> m = ahead.minutes(i);
    if (!m || !sameStep(*m, first)) break;
    seen[count++] = *m;
  }
  int32_t best = first;
  std::size_t most = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t n = 0;
    for (std::size_t j = 0; j < count; ++j) n += seen[j] == seen[i] ? 1 : 0;
    if (n > most) {
      most = n;
      best = seen[i];
    }
  }
  return best;
}

}  // namespace

StepJudgement judgeInterval(IntervalsAhead& ahead, int32_t inForce) {
  const int32_t first = *ahead.minutes(0);
  if (sameStep(first, inForce)) return {inForce, 0};
  if (longerStep(inForce, first)) {
    // A shorter interval: a new step when the next keeps it and shorter ones go on for longer than
    // the step in force; a reading between two due makes two that add up to one.
    if (!keeps(ahead, 0)) return {inForce, 0};
    int64_t passed = 0;
    for (std::size_t k = 0;; ++k) {
      const std::optional<int32_t> m = ahead.minutes(k);
      if (!m || !longerStep(inForce, *m)) return {inForce, 0};
      passed += *m;
      if (passed > inForce) return {keptStep(ahead, 0), 0};
    }
  }
  // A stretch of longer intervals, up to where the step in force comes back (two intervals in a row
  // no longer than it), the last reading, or kChangeLasts.
  int64_t passed = 0;
  std::size_t k = 0;
  for (; passed < kChangeLasts; ++k) {
    const std::optional<int32_t> m = ahead.minutes(k);
    if (!m) break;
    if (!longerStep(*m, inForce)) {
      const std::optional<int32_t> next = ahead.minutes(k + 1);
      // The step came back: the stretch was readings missing at it.
      if (!next || !longerStep(*next, inForce)) return {inForce, k - 1};
    }
    passed += *m;
  }
  // The stretch lasts: the first longer step it keeps is in force from its start (an interval
  // before it is judged at it too, as readings missing at the new step).
  for (std::size_t i = 0; i < k; ++i)
    if (longerStep(*ahead.minutes(i), inForce) && keeps(ahead, i)) return {keptStep(ahead, i), 0};
  // No step kept (an outage, irregular readings lost): readings missing at the step in force.
  return {inForce, k - 1};
}

int32_t firstStep(IntervalsAhead& ahead, int32_t none) {
  for (std::size_t k = 0; ahead.minutes(k + 1); ++k)
    if (keeps(ahead, k)) return keptStep(ahead, k);
  return none;
}

}  // namespace fw
