// The step a gauge's reading is due at: a change of interval told from readings lost, from a
// schedule the gauge keeps day after day and from readings between those due (a storm's tips) by
// what the intervals after it do.
#include "run/values/reading_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fw {
namespace {

// Intervals of a series, read from a list; the readings at the same hours of another day keep a
// longer step or not, as the case says.
class ListedIntervals final : public IntervalsAhead {
 public:
  // Holds the case's listed intervals and one fixed answer for every same-hours question, so each
  // case spells out exactly what lies ahead of the interval judged.
  explicit ListedIntervals(std::vector<int32_t> minutes, bool sameHoursKeep = false)
      : minutes_(std::move(minutes)), sameHoursKeep_(sameHoursKeep) {}
  // Answers the k-th interval from the first; past the list's end it answers nothing, which is how
  // the cases marked "the reply's last readings" end their reply.
  std::optional<int32_t> minutes(std::size_t k) override {
    if (k >= minutes_.size()) return std::nullopt;
    return minutes_[k];
  }
  // Ignores which intervals and which step are asked about: every question gets the one flag the
  // case set, true only in the cases of a schedule kept day after day.
  bool keptAtTheSameHours(std::size_t, std::size_t, int32_t) override { return sameHoursKeep_; }

 private:
  std::vector<int32_t> minutes_;
  bool sameHoursKeep_;
};

// A run of `count` equal intervals; times(150, 5) is 150 five-minute intervals, 750 minutes or
// twelve and a half hours.
std::vector<int32_t> times(int count, int32_t minutes) {
  return std::vector<int32_t>(static_cast<std::size_t>(count), minutes);
}

// Joins two lists: `a` is taken by value, so the caller's vector is untouched and the joined copy
// is returned, letting cases read as times(5, 15) + times(10, 60).
std::vector<int32_t> operator+(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A storm's tips at irregular intervals, none longer than 12 minutes and no two in a row the same
// step, for `hours` hours.
std::vector<int32_t> irregularTips(int hours) {
  // One round of the pattern is 16 intervals.
  const std::vector<int32_t> pattern = {2, 5, 1, 9, 3, 12, 2, 7, 1, 4, 11, 2, 6, 1, 8, 3};  // 77 minutes
  std::vector<int32_t> out;
  int32_t passed = 0;
  // Adds whole intervals until at least `hours` hours have passed, so the total may overrun: for
  // 13 hours (780 minutes) ten rounds give 770 minutes in 160 intervals, then 2, 5, 1 and 9 end at
  // 787 minutes with 164 intervals.
  for (std::size_t i = 0; passed < hours * 60; ++i) {
    out.push_back(pattern[i % pattern.size()]);
    passed += out.back();
  }
  return out;
}

// How many of the intervals, from the first, pass `minutes`.
std::size_t intervalsToPass(const std::vector<int32_t>& intervals, int32_t minutes) {
  std::size_t k = 0;
  // The interval that reaches or crosses `minutes` is counted too: for irregularTips(13) and 720,
  // nine rounds give 693, then 2, 5, 1, 9, 3 and 12 bring it to 725, so 150 is returned. It stops
  // at the list's end if the sum never gets there.
  for (int32_t passed = 0; k < intervals.size() && passed < minutes; ++k) passed += intervals[k];
  return k;
}

// Each case gives the step in force, the intervals from the judged one on, and the step and held
// count judgeInterval must return.
TEST(ReadingSteps, AnIntervalIsJudgedByTheIntervalsAfterIt) {
  const std::vector<int32_t> pairedTips = std::vector<int32_t>{4, 3} + irregularTips(13);
  std::vector<int32_t> offGrid;
  // Thirty rounds of six intervals that sum to 30 minutes each: 180 intervals over 15 hours,
  // five-minute readings whose times drift a minute either side.
  for (int i = 0; i < 30; ++i) offGrid = offGrid + std::vector<int32_t>{5, 6, 5, 5, 4, 5};
  struct Case {
    const char* name;
    int32_t inForce;
    std::vector<int32_t> intervals;  // the first is the one judged
    int32_t step;
    // The expected count of intervals after the judged one that belong to its stretch: 45
    // two-minute tips and the 30 after them give 45, and 40 five-minute intervals give 39.
    std::size_t held;
    bool sameHoursKeep = false;
    // Left at 0, the loop passes the step in force as the series' step too; only the "series' step
    // again" cases set it, 15 under an hourly step.
    int32_t spacing = 0;  // the series' own step; 0: the step in force
  };
  // In the half-day storm cases held is intervalsToPass(..., 720) - 1: 149 for the irregular tips,
  // and 150 once 4 and 3 come before them, since their 7 minutes move the 720th minute one
  // interval later.
  const Case cases[] = {
      {"the step itself, seconds off its grid", 15, {16, 14, 15}, 15, 0},
      {"a finer step kept half a day (15, then 5)", 15, times(150, 5), 5, 0},
      {"a finer step off the old grid, seconds past its own", 15, offGrid, 5, 0},
      {"a finer step kept less than half a day, to the last reading", 15, times(40, 5), 15, 39},
      {"the series' step again after a longer one", 60, times(5, 15) + times(10, 60), 15, 0, false, 15},
      {"the series' step again, the reply's last readings", 60, times(5, 15), 15, 0, false, 15},
      {"one reading between two due at a longer step", 60, {15, 45, 60, 60}, 60, 0, false, 15},
      {"a finer step kept half a day (hourly, then 15 minutes)", 60, times(60, 15) + times(4, 60), 15, 0},
      {"a finer step from its second interval", 15, std::vector<int32_t>{10} + times(150, 5), 15, 0},
      {"a reading between two due", 15, {7, 8, 15, 15}, 15, 1},
      {"a storm's tips between a heartbeat's hours", 60,
       times(45, 2) + std::vector<int32_t>{30} + times(8, 60), 60, 45},
      {"a tip at a random time", 60, {17, 43, 60, 60}, 60, 0},
      {"a storm's first tips, the reply's last readings", 60, {2, 2, 2}, 60, 2},
      {"15 minutes in a storm, then hourly again", 60, times(16, 15) + times(10, 60), 60, 15},
      {"a storm's irregular tips for half a day", 60, irregularTips(13) + times(4, 60), 60,
       intervalsToPass(irregularTips(13), 720) - 1},
      {"a storm's tips for half a day, two in a row the same step", 60, pairedTips + times(4, 60), 60,
       intervalsToPass(pairedTips, 720) - 1},
      {"every other reading lost for 5 1/2 hours", 15, times(11, 30) + times(4, 15), 15, 10},
      {"every other hourly reading lost three times", 60, times(3, 120) + times(4, 60), 60, 2},
      {"every third reading lost", 15, std::vector<int32_t>{30, 15, 30, 15, 30, 15, 15, 15}, 15, 4},
      {"one reading lost", 15, {30, 15, 15}, 15, 0},
      {"a block lost", 15, {120, 15, 15}, 15, 0},
      {"a reading lost, the reply's last", 15, {30}, 15, 0},
      {"a day without readings", 15, {4320, 15, 15}, 15, 0},
      {"a coarser step kept to the last reading (15, then hourly)", 15, times(18, 60), 60, 0},
      {"a coarser step kept two intervals, the reply's last", 15, {30, 30}, 30, 0},
      {"a coarser step kept half a day, then the old one again", 60, times(12, 120) + times(4, 60), 120, 0},
      {"a coarser step after a reading lost at the change", 15, std::vector<int32_t>{45} + times(30, 60), 60,
       0},
      {"an outage, then a coarser step", 15, std::vector<int32_t>{4320} + times(30, 60), 15, 0},
      {"every other reading lost for 15 hours", 15, times(30, 30) + times(4, 15), 30, 0},
      {"hourly for the night, as every night", 15, times(8, 60) + times(4, 15), 60, 0, true},
      {"hourly for one night only: readings lost", 15, times(8, 60) + times(4, 15), 15, 7, false},
      {"a block lost at the hours of a nightly schedule", 15, {480, 15, 15}, 15, 0, true},
      {"every other reading lost for an hour, as the day before", 15, times(2, 30) + times(4, 15), 15, 1,
       true},
      {"every other reading lost for two hours, as the day before", 15, times(4, 30) + times(4, 15), 30, 0,
       true},
  };
  // Each case builds its own ListedIntervals, so no answer of one case reaches the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListedIntervals ahead(c.intervals, c.sameHoursKeep);
    const StepJudgement j = judgeInterval(ahead, c.inForce, c.spacing != 0 ? c.spacing : c.inForce);
    EXPECT_EQ(j.step, c.step);
    EXPECT_EQ(j.held, c.held);
  }
}

// firstStep is given the whole window's intervals and a spacing; the case with no two intervals in
// a row alike passes -1 and expects -1 back.
TEST(ReadingSteps, TheFirstStepIsTheFirstTwoIntervalsInARowKeepUnlessAStormsTips) {
  struct Case {
    const char* name;
    std::vector<int32_t> intervals;
    int32_t spacing;
    int32_t step;
  };
  const Case cases[] = {
      {"quarter hours, then five minutes", times(48, 15) + times(144, 5), 15, 15},
      {"seconds off the grid", {14, 16, 15, 15, 15, 14}, 15, 15},
      {"a reading lost first", {30, 15, 15}, 15, 15},
      {"every third reading lost first", {15, 30, 15, 30, 15, 15}, 15, 15},
      {"no two in a row", {15, 30, 15, 30}, -1, -1},
      {"a storm's tips at the window's start", times(45, 2) + times(10, 60), 60, 60},
      {"five minutes for half a day at the window's start", times(150, 5) + times(10, 15), 15, 5},
      {"a night's hourly readings at the window's start", times(6, 60) + times(64, 15), 15, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListedIntervals ahead(c.intervals);
    // The storm case expects its spacing, 60, although its first 45 intervals are two minutes,
    // while 150 five-minute intervals at the start (750 minutes) are answered with 5 under a
    // spacing of 15.
    EXPECT_EQ(firstStep(ahead, c.spacing), c.step);
  }
}

// seriesSpacing takes the intervals alone; where no step is kept, a storm's tips by themselves or
// just two readings, 0 is expected.
TEST(ReadingSteps, TheSeriesStepIsTheOneItsReadingsKeepOverTheMostTime) {
  struct Case {
    const char* name;
    std::vector<int32_t> intervals;
    int32_t spacing;
  };
  // The storm case expects 60 because fifty hours of hourly intervals outweigh 90 two-minute tips
  // (180 minutes); the day and night case expects 15 because its 128 quarter hours cover 32 hours
  // against 16 hourly ones.
  const Case cases[] = {
      {"quarter hours", times(96, 15), 15},
      {"quarter hours, seconds off the grid", times(30, 15) + std::vector<int32_t>{14, 16} + times(30, 15),
       15},
      {"a day of quarter hours, then two days without readings", times(95, 15) + std::vector<int32_t>{2880},
       15},
      {"an hourly heartbeat and a storm's tips every two minutes",
       times(20, 60) + times(90, 2) + std::vector<int32_t>{30} + times(30, 60), 60},
      {"quarter hours by day, hourly by night", times(8, 60) + times(64, 15) + times(8, 60) + times(64, 15),
       15},
      {"a storm's tips alone", irregularTips(5), 0},
      {"two readings", {15, 15}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(seriesSpacing(c.intervals), c.spacing);
  }
}

}  // namespace
}  // namespace fw
