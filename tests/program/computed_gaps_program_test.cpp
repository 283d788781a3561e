// Computed lines over gaps in their inputs, run by the flumewright executable in batch mode: a
// routing is held to the routing of the whole series (the same line over the inflow without the
// gap), a flood routed across a short gap is still alerted, and a COMPUTE or LOOKUP line never
// stores a value its input did not give (a carry beyond its bound, a stale routed value, a marked
// stage).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gaps_program.h"

namespace fw {
namespace {

using testing::GapsProgram;
using testing::hourAt;
using testing::kNone;
using testing::kRoutedError;
using testing::minuteOf;

// A slow reservoir (Modified Puls, a storage time K of 24 h at every flow) after a gap in its
// inflow the day before the run day: a 2 h gap is filled on a straight line, and every routed value
// is within the documented error of the routing of the whole series (5 %, and at most 2 h / K of
// what the line misses of the inflow), those that rest on the fill stored as estimates; a 6 h gap
// is longer than the reservoir fills (an eighth of K), and the routed values from it on are
// missing, as the reservoir has not forgotten it within the window (6 K).
TEST(ComputedGapsProgram, ASlowReservoirAfterAGapIsWithinTheDocumentedErrorOrMissing) {
  GapsProgram p;
  std::string rating = "Elev\tOutflow\tStorage\tCascades\r\n";
  for (int k = 0; k <= 20; ++k)  // S = K O: 24 h x O cfs / 12.1 cfs-hours per acre-foot
    rating += std::to_string(100 + k) + "\t" + std::to_string(100 * k) + "\t" +
              std::to_string(100 * k * 24 / 12.1) + "\t1\r\n";
  testing::writeFile(p.folder / "slow.rat", rating);
  p.setup("START DATE=06/05/2024 23:00\r\n",
          "ROUTE-HOUR; -1701; Flow; Whole; ; ; \r\n"
          "ROUTE-HOUR; -1702; Flow; Two Hours; ; ; \r\n"
          "ROUTE-HOUR; -1703; Flow; Six Hours; ; ; \r\n");
  for (int line = 0; line < 3; ++line) p.routedLine(-1701 - line, 1001 + line, "ROUTE Modpul slow.rat");
  // A flood peaking at 06:00 of the run day; the day before's 20:00 and 21:00 (k 44, 45) lost in
  // its rise, or 16:00 to 21:00 (k 40 to 45).
  auto flow = [](int k) { return 100 + 400 * std::exp(-std::pow((k - 54) / 8.0, 2)); };
  p.storeHours(1001, flow);
  p.storeHours(1002, [&](int k) { return k == 44 || k == 45 ? kNone : flow(k); });
  p.storeHours(1003, [&](int k) { return k >= 40 && k <= 45 ? kNone : flow(k); });
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;

  const auto whole = p.stored("runit", -1701), two = p.stored("runit", -1702), six = p.stored("runit", -1703);
  ASSERT_GE(whole.size(), 48u) << p.log;
  const int64_t gapStart = minuteOf(hourAt(44)), longGapStart = minuteOf(hourAt(40));
  double lineMisses = 0;
  for (int k = 44; k <= 45; ++k)
    lineMisses = std::max(lineMisses, std::fabs(flow(k) - (flow(43) + (flow(46) - flow(43)) * (k - 43) / 3)));
  // The 2 h gap: every hour of the window stored, within the error; from the gap on estimates.
  EXPECT_EQ(two.size(), whole.size()) << p.log;
  for (const auto& [minute, row] : two) {
    ASSERT_TRUE(whole.count(minute)) << minute;
    const double reference = whole.at(minute).value;
    EXPECT_LE(std::fabs(row.value - reference), kRoutedError * reference) << minute;
    // Both stored rounded to whole cfs.
    EXPECT_LE(std::fabs(row.value - reference), lineMisses * 2 / 24 + 1) << minute;
    EXPECT_EQ(row.source, minute >= gapStart ? kEstimatedSource : 10) << minute;
  }
  // The 6 h gap: the whole series' values before it, nothing from it on.
  ASSERT_FALSE(six.empty()) << p.log;
  for (const auto& [minute, row] : six) {
    EXPECT_LT(minute, longGapStart) << p.log;
    ASSERT_TRUE(whole.count(minute));
    EXPECT_NEAR(row.value, whole.at(minute).value, 1e-6) << minute;
  }
  EXPECT_NE(p.log.find("-1702 GET 1002: 2 values missing on the 1-hour step (the first at 06/04/2024 20:00) "
                       "filled on a straight line between the values either side."),
            std::string::npos)
      << p.log;
  EXPECT_NE(p.log.find("-1702: the routed values from 06/04/2024 20:00 to "), std::string::npos) << p.log;
  EXPECT_NE(p.log.find("-1703 GET 1003: no value from 06/04/2024 16:00 to 06/04/2024 21:00 (6 h, longer "
                       "than the 3 h this routing fills): the routed values from 06/04/2024 16:00 to the end "
                       "of the window "
                       "are missing."),
            std::string::npos)
      << p.log;
}

// A reach whose inflow lost two hours before a flood: the flood is routed across the filled hours
// and alerted, the alert saying its value is an estimate; the same reach over the whole inflow
// alerts at the same hour.
TEST(ComputedGapsProgram, AFloodRoutedAfterAShortGapIsAlertedAsAnEstimate) {
  GapsProgram p;
  p.setup("START DATE=06/05/2024 23:00\r\nAlert Start Time=-48\r\n",
          "ROUTE-HOUR; -1711; Flow-Alert>150-UNIT; Reach; ; ; \r\n");
  p.routedLine(-1711, 1011, "ROUTE Muskingum 3 0.2 1");
  // 05:00 and 06:00 of the run day (k 53, 54) lost; 316 cfs at 07:00, the peak at 09:00.
  auto flow = [](int k) { return 60 + 400 * std::exp(-std::pow((k - 57) / 3.0, 2)); };
  p.storeHours(1011, [&](int k) { return k == 53 || k == 54 ? kNone : flow(k); });
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;

  const auto routed = p.stored("runit", -1711);
  const int64_t peak = minuteOf(hourAt(57));
  ASSERT_TRUE(routed.count(peak)) << p.log;
  EXPECT_GT(routed.at(peak).value, 150);
  EXPECT_EQ(routed.at(peak).source, kEstimatedSource);
  EXPECT_NE(p.alerts.find("*Flood ALERT* \r\n-1711 Reach\r\n"), std::string::npos) << p.alerts << p.log;
  EXPECT_NE(p.alerts.find("Estimated value at Wed Jun05 @ "), std::string::npos) << p.alerts;
  EXPECT_NE(p.alerts.find(": it rests on an input filled on a straight line across a gap.\r\n"),
            std::string::npos)
      << p.alerts;
  EXPECT_NE(p.log.find("-1711: the routed values from 06/05/2024 05:00 to "), std::string::npos) << p.log;
}

// A COMPUTE sum whose second input has no value on the run day (no row, a -9999 row or a -99 row
// each hour): its last value of the day before is carried over twelve hours and said; the rows of
// the rest of the day are missing, and the log says why.
TEST(ComputedGapsProgram, AComputeCarriesADeadInputTwelveHoursSaysSoAndNoFurther) {
  GapsProgram p;
  p.setup("START DATE=06/05/2024 23:30\r\nPercent Missing Allowed= 50%\r\n",
          "COMPUTE-HOUR; -4301; Flow; No Rows; ; ; P1+P2\r\n"
          "COMPUTE-HOUR; -4302; Flow; Marks; ; ; P1+P2\r\n"
          "COMPUTE-HOUR; -4303; Flow; Grid Marks; ; ; P1+P2\r\n");
  const int dayBefore = 24, runDay = 48;  // k of their 00:00
  p.storeHours(1001, [&](int k) { return k >= dayBefore && k < runDay + 24 ? 100.0 + k : kNone; });
  const double marks[] = {kNone, -9999, -99};
  for (int line = 0; line < 3; ++line) {
    p.site(-4301 - line, "1001," + std::to_string(2001 + line));
    p.storeHours(2001 + line, [&](int k) {
      if (k < dayBefore || k >= runDay + 24) return kNone;
      return k < runDay ? 10.0 + (k - dayBefore) : marks[line];
    });
  }
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;
  for (int line = 0; line < 3; ++line) {
    const int dsid = -4301 - line;
    const auto rows = p.stored("runit", dsid);
    int runDayRows = 0;
    for (const auto& [minute, row] : rows) {
      const int k = static_cast<int>((minute - minuteOf(hourAt(0))) / 60);
      if (k < runDay) {
        EXPECT_NEAR(row.value, 100.0 + k + 10.0 + (k - dayBefore), 1e-6) << dsid << " " << k;
        continue;
      }
      ++runDayRows;
      EXPECT_LT(k, runDay + 12) << dsid << ": carried beyond twelve hours";
      EXPECT_NEAR(row.value, 100.0 + k + 33.0, 1e-6) << dsid << " " << k;  // the 23:00 value carried
    }
    EXPECT_EQ(runDayRows, 12) << dsid << p.log;
    const std::string head = std::to_string(dsid) + " COMPUTE P2 " + std::to_string(2001 + line) + ": ";
    EXPECT_NE(p.log.find(head + "12 missing values carried from the value before (the first at 06/05/2024 "
                                "00:00; at most 12 in a row)."),
              std::string::npos)
        << p.log;
    EXPECT_NE(p.log.find(head + "12 values missing and not carried (the first at 06/05/2024 12:00): no value "
                                "is carried more than 12 in a row."),
              std::string::npos)
        << p.log;
  }
}

// Two routed reaches summed by a COMPUTE line: reach B's inflow misses four hours, longer than the
// reach fills, so its routed values are missing until the reach has forgotten the gap; the sum is
// missing there too, never A plus a stale B, in the run and in the next.
TEST(ComputedGapsProgram, ASumOfTwoRoutedReachesHoldsNoStaleValueAcrossRuns) {
  GapsProgram p;
  const std::string lines =
      "ROUTE-HOUR; -1801; Flow; Reach A; ; ; \r\n"
      "ROUTE-HOUR; -1802; Flow; Reach B; ; ; \r\n"
      "COMPUTE-HOUR; -1803; Flow; A and B; ; ; P1+P2\r\n";
  p.setup("START DATE=06/05/2024 12:00\r\nWrite Hourly Avg= True\r\n", lines);
  p.routedLine(-1801, 1001, "ROUTE Muskingum 2 0.2 1");
  p.routedLine(-1802, 1002, "ROUTE Muskingum 2 0.2 1");
  p.site(-1803, "-1801,-1802");
  auto flow = [](int k, double base) { return base + 300 * std::exp(-std::pow((k - 56) / 4.0, 2)); };
  p.storeHours(1001, [&](int k) { return flow(k, 200); });
  // B misses 05:00 to 08:00 of the run day (k 53 to 56).
  p.storeHours(1002, [&](int k) { return k >= 53 && k <= 56 ? kNone : flow(k, 20); });
  for (const char* start : {"06/05/2024 12:00", "06/05/2024 19:00"}) {
    p.setup(std::string("START DATE=") + start + "\r\nWrite Hourly Avg= True\r\n", lines);
    p.run();
    EXPECT_EQ(p.status, 0) << p.log;
    const auto a = p.stored("rhour", -1801), b = p.stored("rhour", -1802), sum = p.stored("rhour", -1803);
    ASSERT_GE(sum.size(), 24u) << start << p.log;
    EXPECT_FALSE(b.count(minuteOf(hourAt(56)))) << start << p.log;  // B left missing after its gap
    for (const auto& [minute, row] : sum) {
      ASSERT_TRUE(a.count(minute) && b.count(minute)) << start << " a stale input at " << minute << p.log;
      // The sum is stored rounded as its value code rounds it.
      EXPECT_NEAR(row.value, a.at(minute).value + b.at(minute).value, 0.6) << start << " " << minute;
    }
    EXPECT_NE(p.log.find("-1803 COMPUTE P2 -1802: "), std::string::npos) << p.log;
    EXPECT_NE(p.log.find("a computed series is not carried over its own gaps."), std::string::npos) << p.log;
  }
}

// A LOOKUP of a stage that is a missing mark (-9999, -99) stores no flow for it, also where the
// day may miss values: never the flow of the hour before.
TEST(ComputedGapsProgram, ALookupOfAMarkedStageIsMissing) {
  GapsProgram p;
  p.setup("START DATE=06/05/2024 23:30\r\nPercent Missing Allowed= 50%\r\n",
          "LOOKUP-HOUR; -3101; Flow; Rated; ; ; \r\n");
  p.site(-3101, "2101, stage.rat");
  testing::writeFile(p.folder / "stage.rat", "Stage\tFlow\n1\t10\n2\t40\n4\t160\n8\t640\n");
  const int runDay = 48;
  // 3 ft the day before; the run day's: 3 ft, eight -9999 hours from 02:00, a -99 at 14:00, 5 ft
  // otherwise.
  auto stage = [&](int k) {
    if (k < runDay - 24 || k >= runDay + 24) return kNone;
    if (k < runDay) return 3.0;
    const int hour = k - runDay;
    if (hour >= 2 && hour < 10) return -9999.0;
    if (hour == 14) return -99.0;
    return hour < 2 ? 3.0 : 5.0;
  };
  p.storeHours(2101, stage);
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;
  const auto rows = p.stored("runit", -3101);
  EXPECT_EQ(rows.size(), 48u - 9u) << p.log;
  for (const auto& [minute, row] : rows) {
    const int hour = static_cast<int>((minute - minuteOf(hourAt(runDay))) / 60);
    if (hour < 0) {
      EXPECT_NEAR(row.value, 100, 1e-6) << hour;
      continue;
    }
    EXPECT_FALSE((hour >= 2 && hour < 10) || hour == 14) << "a flow rated for a marked stage at " << hour;
    EXPECT_NEAR(row.value, hour < 2 ? 100 : 280, 1e-6) << hour;
  }
}

}  // namespace
}  // namespace fw
