// The step a gauge's reading is due at: a change of interval told from readings lost by what the
// intervals after it do.
#include "run/values/reading_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fw {
namespace {

// Intervals of a series, read from a list.
class ListedIntervals final : public IntervalsAhead {
 public:
  explicit ListedIntervals(std::vector<int32_t> minutes) : minutes_(std::move(minutes)) {}
  std::optional<int32_t> minutes(std::size_t k) override {
    if (k >= minutes_.size()) return std::nullopt;
    return minutes_[k];
  }

 private:
  std::vector<int32_t> minutes_;
};

std::vector<int32_t> times(int count, int32_t minutes) {
  return std::vector<int32_t>(static_cast<std::size_t>(count), minutes);
}

std::vector<int32_t> operator+(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ReadingSteps, AnIntervalIsJudgedByTheIntervalsAfterIt) {
  struct Case {
    const char* name;
    int32_t inForce;
    std::vector<int32_t> intervals;  // the first is the one judged
    int32_t step;
    std::size_t held;
  };
  const Case cases[] = {
      {"the step itself, seconds off its grid", 15, {16, 14, 15}, 15, 0},
      {"a finer step the next interval keeps (15, then 5)", 15, times(40, 5), 5, 0},
      {"a finer step off the old grid, seconds past its own", 15, {5, 6, 5, 5, 4, 5}, 5, 0},
      {"a reading between two due", 15, {7, 8, 15, 15}, 15, 0},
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListedIntervals ahead(c.intervals);
    const StepJudgement j = judgeInterval(ahead, c.inForce);
    EXPECT_EQ(j.step, c.step);
    EXPECT_EQ(j.held, c.held);
  }
}

TEST(ReadingSteps, TheFirstStepIsTheFirstTwoIntervalsInARowKeep) {
  struct Case {
    const char* name;
    std::vector<int32_t> intervals;
    int32_t step;
  };
  const Case cases[] = {
      {"quarter hours, then five minutes", times(48, 15) + times(144, 5), 15},
      {"seconds off the grid", {14, 16, 15, 15, 15, 14}, 15},
      {"a reading lost first", {30, 15, 15}, 15},
      {"every third reading lost first", {15, 30, 15, 30, 15, 15}, 15},
      {"no two in a row", {15, 30, 15, 30}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListedIntervals ahead(c.intervals);
    EXPECT_EQ(firstStep(ahead, -1), c.step);
  }
}

}  // namespace
}  // namespace fw
