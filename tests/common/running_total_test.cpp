// The rule of a gauge's running total on the stumbles of real gauges: a change is rain only when a
// storm can make it and the readings after do not take it back, a level the readings after
// confirm is the gauge's new one, noise adds no rain, a slow decline is followed down, and the
// total a window starts from is what the rows stored before tell.
#include "common/running_total.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/vb/date.h"

namespace fw {
namespace {

const double kJune4 = vb::DateSerial(2024, 6, 4);
const double kSeptember30 = vb::DateSerial(2024, 9, 30);

// A series of readings an hour apart from `first`, with the gaps (in hours) given after a reading.
struct Series {
  std::vector<double> values, times;
};
Series hourly(const std::vector<double>& values, double first = kJune4,
              std::vector<std::pair<int, int>> gaps = {}) {
  Series s{values, {}};
  double t = first;
  for (std::size_t i = 0; i < values.size(); ++i) {
    s.times.push_back(t);
    double hours = 1;
    for (const auto& [at, gap] : gaps)
      if (static_cast<std::size_t>(at) == i) hours = gap;
    t += hours / 24;
  }
  return s;
}

// The total and the rain of each reading of a series, from a total before it an hour before its
// first reading.
struct Walk {
  std::vector<double> totals, rain;
};
Walk walk(double before, const Series& s, const TotalBands& bands = {}) {
  Walk w;
  TotalState state{before, s.times.front() - 1.0 / 24, false};
  for (std::size_t i = 0; i < s.values.size(); ++i) {
    const TotalReadings after = TotalReadings{s.values, s.times}.from(i + 1);
    const TotalStep step = stepTotal(state, s.values[i], s.times[i], after, bands);
    w.totals.push_back(step.move == TotalMove::Held ? step.total : s.values[i]);
    w.rain.push_back(step.rain);
  }
  return w;
}
Walk walk(double before, const std::vector<double>& readings) {
  return walk(before, hourly(readings));
}

struct Case {
  const char* what;
  double before;
  Series readings;
  std::vector<double> totals, rain;
};

void expectWalks(const std::vector<Case>& cases) {
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Walk w = walk(k.before, k.readings);
    for (std::size_t i = 0; i < k.readings.values.size(); ++i) {
      EXPECT_NEAR(w.totals[i], k.totals[i], 1e-9) << i;
      EXPECT_NEAR(w.rain[i], k.rain[i], 1e-9) << i;
    }
  }
}

TEST(RunningTotal, ADropIsJudgedByTheReadingsAfterIt) {
  expectWalks({
      {"two glitches at 0 in a row",
       40.20,
       hourly({40.20, 0.00, 0.00, 40.26, 40.30}),
       {40.20, 40.20, 40.20, 40.26, 40.30},
       {0, 0, 0, 0.06, 0.04}},
      {"two glitches at a half-scale value",
       40.20,
       hourly({15.30, 15.30, 40.26}),
       {40.20, 40.20, 40.26},
       {0, 0, 0.06}},
      {"two different wrong values, the second no rain could make",
       40.20,
       hourly({0.00, 15.30, 40.21}),
       {40.20, 40.20, 40.21},
       {0, 0, 0.01}},
      {"three glitches, back within the noise",
       40.20,
       hourly({0.00, 0.00, 0.00, 40.15, 40.22}),
       {40.20, 40.20, 40.20, 40.20, 40.22},
       {0, 0, 0, 0, 0.02}},
      {"three high glitches, back with rain",
       40.00,
       hourly({1.20, 1.20, 1.20, 40.05}),
       {40.00, 40.00, 40.00, 40.05},
       {0, 0, 0, 0.05}},
      {"a recharge to three quarters",
       40.23,
       hourly({30.00, 30.02, 30.05, 30.10}),
       {30.00, 30.02, 30.05, 30.10},
       {0, 0.02, 0.03, 0.05}},
      {"a small total emptied before heavy rain",
       0.39,
       hourly({0.00, 0.25, 0.60, 0.80}),
       {0.00, 0.25, 0.60, 0.80},
       {0, 0.25, 0.35, 0.20}},
      {"a water-year reset read first at 0.03",
       25.40,
       hourly({0.03, 0.05, 0.10}),
       {0.03, 0.05, 0.10},
       {0.03, 0.02, 0.05}},
      // A new level higher than the noise counts its rain from itself: the drop is no rain.
      {"a drop to a small total that keeps rising",
       40.26,
       hourly({3.20, 3.25, 3.30, 3.45}),
       {3.20, 3.25, 3.30, 3.45},
       {0, 0.05, 0.05, 0.15}},
      {"noise either side of the total",
       40.03,
       hourly({39.97, 40.00, 40.03, 39.98, 40.02, 40.04}),
       {40.03, 40.03, 40.03, 40.03, 40.03, 40.04},
       {0, 0, 0, 0, 0, 0.01}},
      {"a negative reading", 40.00, hourly({-0.01, 40.00}), {40.00, 40.00}, {0, 0}},
      // The reply ends too soon after the drop: held, for the next run to decide.
      {"a drop with one reading after it", 25.40, hourly({0.00, 0.01}), {25.40, 25.40}, {0, 0}},
  });
}

TEST(RunningTotal, ARiseIsRainOnlyWhenAStormCanMakeItAndTheNextReadingKeepsIt) {
  expectWalks({
      {"a one-reading spike no storm makes",
       40.26,
       hourly({40.26, 80.26, 40.26, 40.30}),
       {40.26, 40.26, 40.26, 40.30},
       {0, 0, 0, 0.04}},
      {"a spike a storm could make, taken back by the next reading",
       40.26,
       hourly({41.26, 40.26, 40.30}),
       {40.26, 40.26, 40.30},
       {0, 0, 0.04}},
      {"a step up that stays, then rain",
       40.26,
       hourly({40.26, 52.26, 52.26, 52.30}),
       {40.26, 52.26, 52.26, 52.30},
       {0, 0, 0, 0.04}},
      {"a step up that stays dry", 40.26, hourly({52.26, 52.26, 52.26}), {52.26, 52.26, 52.26}, {0, 0, 0}},
      // The reply ends before the readings after a jump say what it is: held for the next run.
      {"a jump in the reply's last reading", 40.26, hourly({40.30, 80.26}), {40.30, 40.30}, {0.04, 0}},
      {"a downpour of 9 inches in an hour", 10.00, hourly({19.00, 19.40}), {19.00, 19.40}, {9.0, 0.4}},
      {"a rise of 12 inches in an hour, the world's wettest",
       10.00,
       hourly({22.00, 22.00, 22.00}),
       {22.00, 22.00, 22.00},
       {0, 0, 0}},
      {"8.2 inches of a storm hidden by a day without readings",
       30.00,
       hourly({30.00, 38.20, 38.40}, kJune4, {{0, 24}}),
       {30.00, 38.20, 38.40},
       {0, 8.2, 0.2}},
  });
  // Quarter-hour readings: 5.2 inches in a quarter hour is faster than any storm, 2 inches is not.
  const Series quarters{{0.00, 5.20, 5.20, 5.25},
                        {kJune4, kJune4 + 0.25 / 24, kJune4 + 0.5 / 24, kJune4 + 0.75 / 24}};
  const Walk w = walk(0.00, quarters);
  EXPECT_EQ(w.rain, (std::vector<double>{0, 0, 0, w.rain[3]}));
  EXPECT_NEAR(w.rain[3], 0.05, 1e-9);
  const Series burst{{0.00, 2.00}, {kJune4, kJune4 + 0.25 / 24}};
  EXPECT_NEAR(walk(0.00, burst).rain[1], 2.00, 1e-9);
}

// A change the readings after cannot decide yet is held undecided, for the next run (and its
// alert) to take; noise, a spike and a glitch are held decided.
TEST(RunningTotal, AChangeTheReplyCannotDecideIsHeldUndecided) {
  struct Undecided {
    const char* what;
    double reading;
    std::vector<double> after;
    bool undecided;
  } cases[] = {
      {"a drop with one reading after it", 0.00, {0.01}, true},
      {"a jump in the reply's last reading", 80.26, {}, true},
      {"a glitch back at the total", 0.00, {40.26}, false},
      {"noise", 40.20, {}, false},
      {"a spike taken back", 41.26, {40.26}, false},
  };
  for (const Undecided& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<double> times;
    for (std::size_t i = 0; i < k.after.size(); ++i) times.push_back(kJune4 + (i + 1.0) / 24);
    TotalState state{40.26, kJune4 - 1.0 / 24, false};
    const TotalStep step = stepTotal(state, k.reading, kJune4, {k.after, times}, TotalBands{});
    EXPECT_EQ(step.move, TotalMove::Held);
    EXPECT_EQ(step.undecided, k.undecided);
    EXPECT_EQ(state.total, 40.26);
  }
}

TEST(RunningTotal, AResetIsJudgedByTheReadingsAfterItWhateverTheStormBetween) {
  expectWalks({
      // 0.00 at midnight, then nothing for five hours, then the storm's 5.68 inches: rain from the
      // reset's level.
      {"a reset seen before an outage and a storm",
       25.40,
       hourly({0.00, 5.68, 5.94}, kSeptember30 + 1, {{0, 6}}),
       {0.00, 5.68, 5.94},
       {0, 5.68, 0.26}},
      // The reset fell in the outage: the water year began since the reading before, and the
      // storm could make the first reading since.
      {"a reset inside an outage across 1 October",
       25.40,
       hourly({25.40, 5.58, 5.84}, kSeptember30 + 23.0 / 24, {{0, 7}}),
       {25.40, 5.58, 5.84},
       {0, 5.58, 0.26}},
      // The same drop in June is a gauge recharged to 5.58: its rain counts from there.
      {"a drop to 5.58 after an outage in June",
       25.40,
       hourly({25.40, 5.58, 5.84}, kJune4, {{0, 7}}),
       {25.40, 5.58, 5.84},
       {0, 0, 0.26}},
      {"a serviced gauge",
       12.00,
       hourly({12.00, 3.10, 3.11, 3.15}),
       {12.00, 3.10, 3.11, 3.15},
       {0, 0, 0.01, 0.04}},
  });
}

TEST(RunningTotal, ASlowDeclineIsTheLevelFallingAndRainCountsFromWhereItFellTo) {
  // A hundredth an hour for three days, 40.00 to 39.29, then 0.10, 0.10 and 0.05.
  std::vector<double> readings;
  for (int h = 0; h <= 71; ++h) readings.push_back(std::round((40.00 - 0.01 * h) * 100) / 100);
  for (const double r : {39.39, 39.49, 39.54}) readings.push_back(r);
  const Walk w = walk(40.00, readings);
  double rain = 0;
  for (const double r : w.rain) rain += r;
  EXPECT_NEAR(rain, 0.25, 1e-9);
  EXPECT_NEAR(w.totals[71], 39.29, 1e-9);
  // Noise a few hundredths either side of a flat total is no decline.
  const Walk noise = walk(40.03, {39.97, 40.00, 40.03, 39.98, 40.02, 39.97, 40.00, 40.03, 39.98, 40.02});
  for (std::size_t i = 0; i < noise.rain.size(); ++i) EXPECT_EQ(noise.rain[i], 0) << i;
}

TEST(RunningTotal, TheBandsAreInTheUnitOfTheReadings) {
  const TotalBands mm = totalBands(25.4);
  EXPECT_NEAR(mm.noise, 2.54, 1e-12);
  EXPECT_NEAR(mm.stormPerReading, 63.5, 1e-9);
  EXPECT_NEAR(mm.stormPerHour, 254, 1e-9);
  EXPECT_NEAR(totalBands(1, {1.0, 4.0}).stormPerHour, 4.0, 1e-12);
  // A millimetre gauge's noise of a millimetre is noise; in inches it would be a drop.
  const double times[] = {kJune4, kJune4 + 1.0 / 24, kJune4 + 2.0 / 24};
  const double after[] = {1020.0, 1020.0};
  TotalState state{1021.0, kJune4 - 1.0 / 24, false};
  EXPECT_EQ(stepTotal(state, 1020.0, times[0], {}, mm).move, TotalMove::Held);
  state = {1021.0, kJune4 - 1.0 / 24, false};
  EXPECT_EQ(stepTotal(state, 1020.0, times[0], {after, std::span<const double>(times).subspan(1)}, mm).total,
            1021.0);
  state = {1021.0, kJune4 - 1.0 / 24, false};
  EXPECT_EQ(
      stepTotal(state, 1020.0, times[0], {after, std::span<const double>(times).subspan(1)}, TotalBands{})
          .move,
      TotalMove::NewTotal);
}

TEST(RunningTotal, WithNothingHeldBeforeALowFirstReadingBelowAConfirmedLevelIsAGlitch) {
  struct StartCase {
    const char* what;
    std::vector<double> readings;
    double start;
  } cases[] = {
      {"a lone 0 first", {0.00, 40.00, 40.00, 40.01}, 40.00},
      {"two glitches first", {0.00, 0.00, 40.00, 40.00, 40.02}, 40.00},
      {"a first reading at the total", {40.00, 40.00, 0.00, 40.05, 40.05, 40.07}, kNoTotal},
      {"noise", {39.97, 40.03, 40.00}, kNoTotal},
      {"heavy rain from the start", {0.00, 0.25, 0.50, 0.52, 0.53}, kNoTotal},
      {"a water-year reset first, then a storm", {0.00, 0.60, 1.50, 2.80, 4.08, 4.08, 4.08}, kNoTotal},
      {"too few readings", {0.00, 40.00, 40.00}, kNoTotal},
      {"a jump the reply cannot confirm yet", {0.00, 40.00}, kNoTotal},
  };
  for (const StartCase& k : cases) {
    SCOPED_TRACE(k.what);
    const Series s = hourly(k.readings);
    EXPECT_EQ(startWithoutStored({s.values, s.times}, TotalBands{}), k.start);
  }
  // Judged against that level, a lone 0 first is a glitch.
  EXPECT_EQ(walk(40.00, {0.00, 40.00, 40.00, 40.01}).totals.front(), 40.00);
}

TEST(RunningTotal, TheRainStoredForAWindowTellsTheTotalBeforeIt) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  const auto before = [](std::vector<double> readings, std::vector<double> rain) {
    return totalBeforeStoredRain(readings, rain, TotalBands{});
  };
  // 40.20 before the window: a glitch at its first reading, then rain; the last reading not
  // stored yet.
  EXPECT_NEAR(before({0.00, 40.20, 40.25, 40.25, 40.30}, {0, 0, 0.05, 0, none}).total, 40.20, 1e-9);
  // A reset to 0.03 counted as rain at the window's first reading: the rain goes on from 0.
  EXPECT_NEAR(before({0.03, 0.05}, {0.03, 0.02}).total, 0, 1e-9);
  // A step up after the first rain of the window was no rain: the rain before it tells the total.
  const TotalState step = before({40.20, 40.25, 52.25, 52.30}, {0, 0.05, 0, 0.05});
  EXPECT_NEAR(step.total, 40.20, 1e-9);
  EXPECT_FALSE(step.falling);
  // A drift down before the first rain, which was counted from where the level fell to: the
  // total before the window, falling.
  const TotalState drift = before({39.50, 39.49, 39.48, 39.58}, {0, 0, 0, 0.10});
  EXPECT_NEAR(drift.total, 39.50, 1e-9);
  EXPECT_TRUE(drift.falling);
  // Nothing stored.
  EXPECT_EQ(before({40.0, 40.1}, {none, none}).total, kNoTotal);
  // A held total stored lower at the next reading, by no more than twice the noise, was falling.
  EXPECT_TRUE(storedFalling(39.54, 39.53, TotalBands{}));
  EXPECT_FALSE(storedFalling(39.54, 39.54, TotalBands{}));
  EXPECT_FALSE(storedFalling(25.40, 0.00, TotalBands{}));
  EXPECT_FALSE(storedFalling(39.54, none, TotalBands{}));
}

}  // namespace
}  // namespace fw
