#include "run/values/reading_steps.h"

#include <algorithm>
#include <array>
#include <cstddef>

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

// Most of the intervals `from` to `end` (not included), read already, are the step the one at
// `from` keeps: a gauge's new step, not a storm's tips, which come as the rain falls.
bool keptMost(IntervalsAhead& ahead, std::size_t from, std::size_t end) {
  const int32_t step = keptStep(ahead, from);
  std::size_t same = 0;
  for (std::size_t i = from; i < end; ++i) same += sameStep(*ahead.minutes(i), step) ? 1 : 0;
  return 2 * same >= end - from;
}

// A stretch of intervals shorter than the step in force (by half at least), from the first on:
// where it ends (the first interval after it, or after the kChangeLasts looked at), and the first
// interval of a new step when the stretch is one: its readings keep a step of their own (two in a
// row, and most of them) from that interval on for kChangeLasts. A stretch that has not lasted so
// long by the last reading is none yet: a storm's tips up to the reply's end are never a step its
// gauge is due readings at.
struct FinerStretch {
  std::size_t end = 0;
  std::optional<std::size_t> newStep;
};

FinerStretch finerStretch(IntervalsAhead& ahead, int32_t inForce) {
  std::optional<std::size_t> keptFrom;
  int64_t passed = 0;  // since keptFrom, or since the stretch began while none keeps a step
  std::size_t k = 0;
  for (;; ++k) {
    const std::optional<int32_t> m = ahead.minutes(k);
    if (!m || !longerStep(inForce, *m)) break;
    if (!keptFrom && keeps(ahead, k) && longerStep(inForce, *ahead.minutes(k + 1))) {
      keptFrom = k;
      passed = 0;
    }
    passed += *m;
    if (passed >= kChangeLasts) {
      ++k;
      break;
    }
  }
  FinerStretch stretch{k, std::nullopt};
  if (keptFrom && passed >= kChangeLasts && keptMost(ahead, *keptFrom, k)) stretch.newStep = keptFrom;
  return stretch;
}

// A shorter interval back at the series' own step (or a longer one) after a longer step: the series'
// step again when the next interval keeps it and shorter ones go on for longer than the step in
// force (the longer step was readings lost more often than not, or a schedule's night that ended);
// else a reading between two due.
StepJudgement judgeReturn(IntervalsAhead& ahead, int32_t inForce) {
  if (!keeps(ahead, 0)) return {inForce, 0};
  int64_t passed = 0;
  for (std::size_t k = 0;; ++k) {
    const std::optional<int32_t> m = ahead.minutes(k);
    if (!m || !longerStep(inForce, *m)) return {inForce, 0};
    passed += *m;
    if (passed > inForce) return {keptStep(ahead, 0), 0};
  }
}

// A shorter interval than the series' own step: a new step where its stretch is one; else its
// readings, and those of the stretch up to a new step's first, lie between those due, and nothing
// is missing.
StepJudgement judgeFiner(IntervalsAhead& ahead, int32_t inForce) {
  const FinerStretch stretch = finerStretch(ahead, inForce);
  if (stretch.newStep == std::optional<std::size_t>{0}) return {keptStep(ahead, 0), 0};
  const std::size_t between = stretch.newStep ? *stretch.newStep : stretch.end;
  return {inForce, between - 1};
}

// A stretch of longer intervals up to where the step in force comes back (two intervals in a row no
// longer than it), the last reading, or kChangeLasts.
StepJudgement judgeLonger(IntervalsAhead& ahead, int32_t inForce) {
  // The first longer step the intervals before `end` keep, if any.
  auto keptLonger = [&](std::size_t end) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < end; ++i)
      if (longerStep(*ahead.minutes(i), inForce) && keeps(ahead, i)) return i;
    return std::nullopt;
  };
  // The longer step the intervals before `end` keep from the first that keeps one, none shorter,
  // for kScheduleLasts and kScheduleIntervals at least, where the readings at the same hours of the
  // day before or after keep it too: a step the gauge keeps at those hours day after day (a logger
  // that saves power by night), not a few readings lost at the same times of two days.
  auto scheduled = [&](std::size_t end) -> std::optional<int32_t> {
    const std::optional<std::size_t> i = keptLonger(end);
    if (!i) return std::nullopt;
    const int32_t step = keptStep(ahead, *i);
    int64_t span = 0;
    int atStep = 0;
    for (std::size_t j = *i; j < end; ++j) {
      const int32_t m = *ahead.minutes(j);
      if (longerStep(step, m)) return std::nullopt;  // a reading between: readings lost, not a schedule
      span += m;
      atStep += sameStep(m, step) ? 1 : 0;
    }
    if (span >= kScheduleLasts && atStep >= kScheduleIntervals && ahead.keptAtTheSameHours(*i, end - 1, step))
      return step;
    return std::nullopt;
  };
  int64_t passed = 0;
  std::size_t k = 0;
  for (; passed < kChangeLasts; ++k) {
    const std::optional<int32_t> m = ahead.minutes(k);
    if (!m) break;
    if (!longerStep(*m, inForce)) {
      const std::optional<int32_t> next = ahead.minutes(k + 1);
      if (!next || !longerStep(*next, inForce)) {
        // The step came back: readings missing at it, unless the longer step is one the gauge keeps
        // at these hours of the clock day after day.
        if (const std::optional<int32_t> step = scheduled(k)) return {*step, 0};
        return {inForce, k - 1};
      }
    }
    passed += *m;
  }
  // The stretch lasts: the first longer step it keeps is in force from its start (an interval
  // before it is judged at it too, as readings missing at the new step).
  if (const std::optional<std::size_t> i = keptLonger(k)) return {keptStep(ahead, *i), 0};
  // No step kept (an outage, irregular readings lost): readings missing at the step in force.
  return {inForce, k - 1};
}

}  // namespace

StepJudgement judgeInterval(IntervalsAhead& ahead, int32_t inForce, int32_t spacing) {
  const int32_t first = *ahead.minutes(0);
  if (sameStep(first, inForce)) return {inForce, 0};
  if (!longerStep(inForce, first)) return judgeLonger(ahead, inForce);
  return longerStep(spacing, first) ? judgeFiner(ahead, inForce) : judgeReturn(ahead, inForce);
}

int32_t firstStep(IntervalsAhead& ahead, int32_t spacing) {
  for (std::size_t k = 0; ahead.minutes(k + 1); ++k) {
    if (!keeps(ahead, k)) continue;
    const int32_t step = keptStep(ahead, k);
    if (spacing <= 0 || !longerStep(spacing, step)) return step;
    // Shorter than the series' own step: a new step only where a stretch of them is one after it.
    const FinerStretch stretch = finerStretch(ahead, spacing);
    return stretch.newStep ? keptStep(ahead, *stretch.newStep) : spacing;
  }
  return spacing;
}

int32_t oneStep(const std::vector<int32_t>& intervals) {
  // The interval more than half of them are is the one a majority vote leaves.
  int32_t step = 0;
  int64_t votes = 0;
  for (const int32_t m : intervals) {
    if (votes == 0) step = m;
    votes += m == step ? 1 : -1;
  }
  const auto same = static_cast<std::size_t>(std::count(intervals.begin(), intervals.end(), step));
  if (same >= 3 && 2 * same > intervals.size() &&
      std::all_of(intervals.begin(), intervals.end(), [step](int32_t m) { return sameStep(m, step); }))
    return step;
  return 0;
}

int32_t seriesSpacing(const std::vector<int32_t>& intervals) {
  // Each interval of a sorted list once, with how many times it comes.
  auto eachRun = [](const std::vector<int32_t>& sorted, auto&& take) {
    for (std::size_t i = 0; i < sorted.size();) {
      std::size_t j = i;
      while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
      take(sorted[i], j - i);
      i = j;
    }
  };
  if (const int32_t step = oneStep(intervals)) return step;
  // The most common interval, which at least half of them, and three, must be.
  std::vector<int32_t> sorted = intervals;
  std::sort(sorted.begin(), sorted.end());
  std::size_t most = 0;
  int32_t common = 0;
  eachRun(sorted, [&](int32_t m, std::size_t n) {
    if (n > most) {
      most = n;
      common = m;
    }
  });
  if (most < 3 || 2 * most < sorted.size()) return 0;
  // The intervals that keep a step (the same step as the one before or after them), and of them
  // the one that holds the most time; then, of those the same step as it, the most common.
  std::vector<int32_t> kept;
  for (std::size_t i = 0; i < intervals.size(); ++i)
    if ((i > 0 && sameStep(intervals[i], intervals[i - 1])) ||
        (i + 1 < intervals.size() && sameStep(intervals[i], intervals[i + 1])))
      kept.push_back(intervals[i]);
  if (kept.empty()) return common;
  std::sort(kept.begin(), kept.end());
  int32_t longest = 0;
  int64_t held = 0;
  eachRun(kept, [&](int32_t m, std::size_t n) {
    if (int64_t{m} * static_cast<int64_t>(n) > held) {
      held = int64_t{m} * static_cast<int64_t>(n);
      longest = m;
    }
  });
  int32_t spacing = longest;
  most = 0;
  eachRun(kept, [&](int32_t m, std::size_t n) {
    if (sameStep(m, longest) && n > most) {
      most = n;
      spacing = m;
    }
  });
  return spacing;
}

}  // namespace fw
