// The rule of a gauge's running total on the stumbles of real gauges: a drop is judged by the
// readings after it, noise adds no rain, and the total a window starts from is what the rows
// stored before tell, or where the window's readings settle.
#include "common/running_total.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace fw {
namespace {

// The total and the rain of each reading of a series, from a total before it.
struct Walk {
  std::vector<double> totals, rain;
};
Walk walk(double before, const std::vector<double>& readings, const TotalBands& bands = {}) {
  Walk w;
  double total = before;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const TotalStep step =
        stepTotal(total, readings[i], std::span<const double>(readings).subspan(i + 1), bands);
    total = step.total;
    w.totals.push_back(step.move == TotalMove::Held ? step.total : readings[i]);
    w.rain.push_back(step.rain);
  }
  return w;
}

TEST(RunningTotal, ADropIsJudgedByTheReadingsAfterIt) {
  struct Case {
    const char* what;
    double before;
    std::vector<double> readings, totals, rain;
  } cases[] = {
      {"two glitches at 0 in a row",
       40.20,
       {40.20, 0.00, 0.00, 40.26, 40.30},
       {40.20, 40.20, 40.20, 40.26, 40.30},
       {0, 0, 0, 0.06, 0.04}},
      {"two glitches at a half-scale value",
       40.20,
       {15.30, 15.30, 40.26},
       {40.20, 40.20, 40.26},
       {0, 0, 0.06}},
      {"two different wrong values, the second no rain could make",
       40.20,
       {0.00, 15.30, 40.21},
       {40.20, 40.20, 40.21},
       {0, 0, 0.01}},
      {"three glitches, back within the noise",
       40.20,
       {0.00, 0.00, 0.00, 40.15, 40.22},
       {40.20, 40.20, 40.20, 40.20, 40.22},
       {0, 0, 0, 0, 0.02}},
      {"a recharge to three quarters",
       40.23,
       {30.00, 30.02, 30.05, 30.10},
       {30.00, 30.02, 30.05, 30.10},
       {0, 0.02, 0.03, 0.05}},
      {"a small total emptied before heavy rain",
       0.39,
       {0.00, 0.25, 0.60, 0.80},
       {0.00, 0.25, 0.60, 0.80},
       {0, 0.25, 0.35, 0.20}},
      {"a water-year reset read first at 0.03",
       25.40,
       {0.03, 0.05, 0.10},
       {0.03, 0.05, 0.10},
       {0.03, 0.02, 0.05}},
      {"noise either side of the total",
       40.03,
       {39.97, 40.00, 40.03, 39.98, 40.02, 40.04},
       {40.03, 40.03, 40.03, 40.03, 40.03, 40.04},
       {0, 0, 0, 0, 0, 0.01}},
      {"a negative reading", 40.00, {-0.01, 40.00}, {40.00, 40.00}, {0, 0}},
      // The reply ends too soon after the drop: held, for the next run to decide.
      {"a drop with one reading after it", 25.40, {0.00, 0.01}, {25.40, 25.40}, {0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Walk w = walk(k.before, k.readings);
    for (std::size_t i = 0; i < k.readings.size(); ++i) {
      EXPECT_NEAR(w.totals[i], k.totals[i], 1e-9) << i;
      EXPECT_NEAR(w.rain[i], k.rain[i], 1e-9) << i;
    }
  }
}

TEST(RunningTotal, TheBandsAreInTheUnitOfTheReadings) {
  const TotalBands mm = totalBands(25.4);
  EXPECT_NEAR(mm.noise, 2.54, 1e-12);
  EXPECT_NEAR(mm.faultRise, 127, 1e-9);
  // A millimetre gauge's noise of a millimetre is noise; in inches it would be a drop.
  EXPECT_EQ(stepTotal(1021.0, 1020.0, {}, mm).move, TotalMove::Held);
  const std::vector<double> after = {1020.0, 1020.0};
  EXPECT_EQ(stepTotal(1021.0, 1020.0, after, mm).total, 1021.0);
  EXPECT_EQ(stepTotal(1021.0, 1020.0, after, TotalBands{}).move, TotalMove::NewTotal);
}

TEST(RunningTotal, WithNothingHeldBeforeALowFirstReadingIsJudgedWhereTheReadingsSettle) {
  struct Case {
    const char* what;
    std::vector<double> readings;
    double start;
  } cases[] = {
      {"a lone 0 first", {0.00, 40.00, 40.00, 40.01}, 40.00},
      {"two glitches first", {0.00, 0.00, 40.00, 40.00, 40.02}, 40.00},
      {"a first reading at the total", {40.00, 40.00, 0.00, 40.05, 40.05, 40.07}, kNoTotal},
      {"noise", {39.97, 40.03, 40.00}, kNoTotal},
      {"heavy rain from the start", {0.00, 0.25, 0.50, 0.52, 0.53}, 0.50},
      {"too few readings", {0.00, 40.00, 40.00}, kNoTotal},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(settledStart(k.readings, TotalBands{}), k.start);
  }
  // Judged against the settled level, a lone 0 first is a glitch, and a new total that rises
  // from its first reading is one.
  EXPECT_EQ(walk(40.00, {0.00, 40.00, 40.00, 40.01}).totals.front(), 40.00);
  const Walk rain = walk(0.50, {0.00, 0.25, 0.50, 0.52, 0.53});
  EXPECT_EQ(rain.totals.front(), 0.00);
  EXPECT_NEAR(rain.rain[1] + rain.rain[2] + rain.rain[3] + rain.rain[4], 0.53, 1e-9);
}

TEST(RunningTotal, TheRainStoredForAWindowTellsTheTotalBeforeIt) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  // 40.20 before the window: a glitch at its first reading, then rain; the last reading not
  // stored yet.
  EXPECT_NEAR(totalBeforeStoredRain(std::vector<double>{0.00, 40.20, 40.25, 40.25, 40.30},
                                    std::vector<double>{0, 0, 0.05, 0, none}),
              40.20, 1e-9);
  // A reset to 0.03 counted as rain at the window's first reading: the rain goes on from 0.
  EXPECT_NEAR(totalBeforeStoredRain(std::vector<double>{0.03, 0.05}, std::vector<double>{0.03, 0.02}), 0,
              1e-9);
  // Nothing stored.
  EXPECT_EQ(totalBeforeStoredRain(std::vector<double>{40.0, 40.1}, std::vector<double>{none, none}),
            kNoTotal);
}

}  // namespace
}  // namespace fw
