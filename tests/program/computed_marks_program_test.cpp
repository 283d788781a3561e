// What computed values rest on, run by the flumewright executable in batch mode: a routed series a
// COMPUTE reads is known as computed whatever its DSID, a value keeps the weakest mark of what it
// rests on (a reach over an upper reach's estimates, a sum over them or over an input carried over
// a gap) as far as the alert and its mail, a rating gives no flow below its lowest, and a limit
// read from a rounded storage table fills what it says it fills.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "gaps_program.h"
#include "support/smtp_sink.h"

namespace fw {
namespace {

using testing::GapsProgram;
using testing::hourAt;
using testing::kNone;
using testing::kRoutedError;
using testing::minuteOf;
using testing::SmtpSink;

// A reach whose routing file puts its result under a positive DSID (1905), as routing files do,
// and a COMPUTE summing it with a creek: the reach's inflow misses four hours, longer than it
// fills, so its routed values there are missing and not stored; the sum is missing there too, never
// the reach's last value carried onto them. In the next run, with the reach's line gone from the
// station list, the rows it stored still tell the COMPUTE that the series is a routing's.
TEST(ComputedMarksProgram, ARoutedSeriesUnderAPositiveDsidIsNeverCarriedByACompute) {
  GapsProgram p;
  const std::string settings = "START DATE=06/05/2024 23:00\r\nWrite Hourly Avg= True\r\n";
  const std::string compute = "COMPUTE-HOUR; -1906; Flow; Reach and Creek; ; ; P1+P2\r\n";
  p.setup(settings, "ROUTE-HOUR; -1901; Flow; Reach; ; ; \r\n" + compute);
  p.routedLine(-1901, 1001, "ROUTE Muskingum 2 0.2 1\r\nPUT 1905");
  p.site(-1906, "1905,1002");
  // The inflow misses 05:00 to 08:00 of the run day (k 53 to 56).
  p.storeHours(1001, [](int k) {
    return k >= 53 && k <= 56 ? kNone : 200 + 300 * std::exp(-std::pow((k - 52) / 4.0, 2));
  });
  p.storeHours(1002, [](int k) { return 40.0 + k; });
  for (const bool reachInList : {true, false}) {
    SCOPED_TRACE(reachInList ? "the reach's line in the list" : "the reach's line gone");
    if (!reachInList) p.setup(settings, compute);
    p.run();
    EXPECT_EQ(p.status, 0) << p.log;
    const auto reach = p.stored("runit", 1905), creek = p.stored("rhour", 1002),
               sum = p.stored("runit", -1906);
    ASSERT_FALSE(reach.count(minuteOf(hourAt(57)))) << "the reach's values after its gap are stored" << p.log;
    ASSERT_GE(sum.size(), 24u) << p.log;
    for (const auto& [minute, row] : sum) {
      ASSERT_TRUE(reach.count(minute)) << "a carried routed value at " << minute << p.log;
      EXPECT_NEAR(row.value, reach.at(minute).value + creek.at(minute).value, 0.6) << minute;
    }
    EXPECT_NE(p.log.find("-1906 COMPUTE P1 1905: "), std::string::npos) << p.log;
    EXPECT_NE(p.log.find("a computed series is not carried over its own gaps."), std::string::npos) << p.log;
  }
}

// Reach A's inflow misses two hours, which it fills: its routed values that rest on them are
// estimates (source 40). Reach B routes A's stored values, and a COMPUTE sums A and a creek: B's
// values that rest on A's estimates, and the sums over them, are estimates too, and the log says
// what they rest on; the values before are plain routed values and plain sums.
TEST(ComputedMarksProgram, AReachAndASumOverAnUpperReachsEstimatesAreEstimates) {
  GapsProgram p;
  p.setup("START DATE=06/05/2024 23:00\r\nWrite Hourly Avg= True\r\n",
          "ROUTE-HOUR; -1911; Flow; Reach A; ; ; \r\n"
          "ROUTE-HOUR; -1912; Flow; Reach B; ; ; \r\n"
          "COMPUTE-HOUR; -1913; Flow; A and Creek; ; ; P1+P2\r\n");
  p.routedLine(-1911, 1011, "ROUTE Muskingum 2 0.2 1");
  p.routedLine(-1912, -1911, "ROUTE Muskingum 3 0.2 1");
  p.site(-1913, "-1911,1012");
  // A's inflow misses 05:00 and 06:00 of the run day (k 53, 54).
  p.storeHours(1011, [](int k) {
    return k == 53 || k == 54 ? kNone : 100 + 300 * std::exp(-std::pow((k - 58) / 4.0, 2));
  });
  p.storeHours(1012, [](int k) { return 30.0 + k % 5; });
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;

  const auto a = p.stored("runit", -1911), b = p.stored("runit", -1912), sum = p.stored("runit", -1913);
  const int64_t gapStart = minuteOf(hourAt(53));
  ASSERT_TRUE(a.count(gapStart) && b.count(gapStart)) << p.log;
  ASSERT_EQ(a.at(gapStart).source, kEstimatedSource) << p.log;
  int bEstimates = 0, sumEstimates = 0;
  for (const auto& [minute, row] : b) {
    // B rests on A's values up to its own time: on A's estimates from the first of them on.
    if (a.count(minute) && a.at(minute).source == kEstimatedSource) {
      EXPECT_EQ(row.source, kEstimatedSource) << minute;
    }
    if (minute < gapStart) {
      EXPECT_EQ(row.source, 10) << minute;
    }
    bEstimates += row.source == kEstimatedSource;
  }
  for (const auto& [minute, row] : sum) {
    ASSERT_TRUE(a.count(minute)) << minute;
    EXPECT_EQ(row.source == kEstimatedSource, a.at(minute).source == kEstimatedSource) << minute;
    sumEstimates += row.source == kEstimatedSource;
  }
  EXPECT_GE(bEstimates, 8);
  EXPECT_GE(sumEstimates, 8);
  EXPECT_NE(p.log.find("-1912: the routed values from 06/05/2024 05:00 to "), std::string::npos) << p.log;
  EXPECT_NE(p.log.find(" rest on an inflow stored as estimates (source 40): they are estimates, stored with "
                       "source 40."),
            std::string::npos)
      << p.log;
  EXPECT_NE(p.log.find("-1913: the computed values from 06/05/2024 05:00 to "), std::string::npos) << p.log;
  EXPECT_NE(p.log.find(" rest on P1 -1911 stored as estimates (source 40): they are estimates"),
            std::string::npos)
      << p.log;
}

// Stages below a rating's first row (0.9 and 0.5 ft where the table starts at 1.0 ft) give its
// lowest flow, never one extrapolated below it (a negative flow below a table that starts at no
// flow), linear or logarithmic; stages above its last row are extrapolated; the log says both.
TEST(ComputedMarksProgram, AStageBelowTheRatingGivesItsLowestFlowAndIsSaid) {
  struct Case {
    int dsid;
    const char* station;
    const char* rating;
    double flows[5];  // for 0.9, 0.5, 1, 3 and 9 ft
  };
  const Case cases[] = {
      {-3111, "LOOKUP-HOUR", "zero.rat", {0, 0, 0, 150, 1250}},
      {-3112, "LOOKUP-HOUR,LOG-LOG", "power.rat", {10, 10, 10, 90, 810}},
  };
  GapsProgram p;
  testing::writeFile(p.folder / "zero.rat", "Stage\tFlow\n1\t0\n2\t50\n4\t250\n8\t1050\n");
  testing::writeFile(p.folder / "power.rat", "Stage\tFlow\n1\t10\n2\t40\n4\t160\n8\t640\n");
  std::string lines;
  for (const Case& c : cases) {
    lines += std::string(c.station) + "; " + std::to_string(c.dsid) + "; Flow; Rated; ; ; \r\n";
    p.site(c.dsid, std::string("2111, ") + c.rating);
  }
  p.setup("START DATE=06/05/2024 23:30\r\n", lines);
  const double stages[] = {0.9, 0.5, 1, 3, 9};
  const int runDay = 48;
  p.storeHours(2111,
               [&](int k) { return k < runDay || k >= runDay + 24 ? kNone : stages[(k - runDay) % 5]; });
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station);
    const auto rows = p.stored("runit", c.dsid);
    EXPECT_EQ(rows.size(), 24u) << p.log;
    for (const auto& [minute, row] : rows) {
      const int hour = static_cast<int>((minute - minuteOf(hourAt(runDay))) / 60);
      EXPECT_NEAR(row.value, c.flows[hour % 5], 1e-6) << hour;
      EXPECT_GE(row.value, 0) << hour;
    }
    const std::string head = std::to_string(c.dsid) + " LOOKUP 2111: ";
    EXPECT_NE(p.log.find(head + "10 values below the first row of " + c.rating +
                         " (1), the lowest 0.5 (the first at 06/05/2024 00:00): given that row's " +
                         (c.dsid == -3111 ? "0" : "10") + ", not a value extrapolated below it."),
              std::string::npos)
        << p.log;
    EXPECT_NE(p.log.find(head + "4 values above the last row of " + c.rating +
                         " (8), the highest 9 (the first at 06/05/2024 04:00): extrapolated along its last "
                         "two rows."),
              std::string::npos)
        << p.log;
  }
}

// A COMPUTE sum whose second input stopped at 06:00 (300 cfs) while the first rises: the sum
// crosses 650 at 09:00 only with the second input's 06:00 value carried (from what was read it
// never passed 400). The values that rest on the carry are estimates, and the alert and its mail
// say what the crossing rests on.
TEST(ComputedMarksProgram, AnAlertReachedOnlyWithACarriedInputSaysSoInTheLogAndTheMail) {
  SmtpSink sink(SmtpSink::Mode::StartTls);
  ASSERT_TRUE(sink.running()) << sink.error();
  GapsProgram p;
  p.setup(
      "START DATE=06/05/2024 23:00\r\nAlert Start Time=-48\r\n"
      "Alert Address=duty@example.org, " +
          std::string(SmtpSink::kUser) + ", " + SmtpSink::kPassword + ", localhost, " +
          std::to_string(sink.port()) + "\r\n",
      "COMPUTE-HOUR; -4401; Flow-Alert>650-UNIT-EMAIL; Confluence; ; ; P1+P2\r\n");
  p.site(-4401, "2401,2402");
  const int six = 48 + 6;  // k of 06:00 on the run day
  p.storeHours(2401, [&](int k) { return k < six ? 100.0 : std::min(100.0 + 100 * (k - six), 362.0); });
  p.storeHours(2402, [&](int k) { return k > six ? kNone : 300.0; });
  p.run({{"SSL_CERT_FILE", SmtpSink::certFile().string()}});
  EXPECT_EQ(p.status, 0) << p.log;

  const auto sum = p.stored("runit", -4401);
  ASSERT_TRUE(sum.count(minuteOf(hourAt(six + 3)))) << p.log;
  EXPECT_NEAR(sum.at(minuteOf(hourAt(six + 3))).value, 662, 1e-6);
  for (const auto& [minute, row] : sum)
    EXPECT_EQ(row.source == kEstimatedSource, minute > minuteOf(hourAt(six))) << minute;
  const std::string said =
      "Estimated value at Wed Jun05 @ 09:00AM: it rests on P2 2402 carried from its value at "
      "06/05/2024 06:00.\r\n";
  EXPECT_NE(p.alerts.find("*Flood ALERT* \r\n-4401 Confluence\r\n"), std::string::npos) << p.alerts << p.log;
  EXPECT_NE(p.alerts.find(said), std::string::npos) << p.alerts;
  const std::vector<testing::SinkMessage> mails = sink.messages();
  ASSERT_EQ(mails.size(), 1u) << p.log;
  EXPECT_NE(mails[0].header("Subject").find("*Flood ALERT* (estimated)"), std::string::npos)
      << mails[0].header("Subject");
  EXPECT_NE(mails[0].body().find(said), std::string::npos) << mails[0].body();
  EXPECT_NE(
      p.log.find("-4401: the computed values from 06/05/2024 07:00 to 06/05/2024 18:00 rest on P2 2402 "
                 "carried from its value at 06/05/2024 06:00: they are estimates, stored with source 40."),
      std::string::npos)
      << p.log;
}

// A reservoir whose storage table gives K = 48 h to six significant digits (47.99997 h, as a table
// written to six digits does): an eighth of K is 6 h as the log says it, and a 6 h gap in its
// inflow is filled, its routed values estimates within the documented error of the routing of the
// whole series.
TEST(ComputedMarksProgram, ARoundedStorageTableFillsTheGapItSaysItFills) {
  GapsProgram p;
  std::string rating = "Elev\tOutflow\tStorage\tCascades\r\n";
  for (int k = 0; k <= 20; ++k) {
    char storage[32];
    std::snprintf(storage, sizeof storage, "%.6g", 100 * k * 48 / 12.1);
    rating += std::to_string(100 + k) + "\t" + std::to_string(100 * k) + "\t" + storage + "\t1\r\n";
  }
  testing::writeFile(p.folder / "rounded.rat", rating);
  p.setup("START DATE=06/05/2024 23:00\r\n",
          "ROUTE-HOUR; -1721; Flow; Whole; ; ; \r\n"
          "ROUTE-HOUR; -1723; Flow; Six Hours; ; ; \r\n");
  p.routedLine(-1721, 1021, "ROUTE Modpul rounded.rat");
  p.routedLine(-1723, 1023, "ROUTE Modpul rounded.rat");
  auto flow = [](int k) { return 100 + 400 * std::exp(-std::pow((k - 54) / 8.0, 2)); };
  p.storeHours(1021, flow);
  // 16:00 to 21:00 of the day before (k 40 to 45) lost in the flood's rise.
  p.storeHours(1023, [&](int k) { return k >= 40 && k <= 45 ? kNone : flow(k); });
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;

  const auto whole = p.stored("runit", -1721), six = p.stored("runit", -1723);
  ASSERT_GE(whole.size(), 48u) << p.log;
  EXPECT_EQ(six.size(), whole.size()) << p.log;
  double lineMisses = 0;
  for (int k = 40; k <= 45; ++k)
    lineMisses = std::max(lineMisses, std::fabs(flow(k) - (flow(39) + (flow(46) - flow(39)) * (k - 39) / 7)));
  for (const auto& [minute, row] : six) {
    ASSERT_TRUE(whole.count(minute)) << minute;
    const double reference = whole.at(minute).value;
    EXPECT_LE(std::fabs(row.value - reference), kRoutedError * reference) << minute;
    EXPECT_LE(std::fabs(row.value - reference), lineMisses * 6 / 48 + 1) << minute;
    EXPECT_EQ(row.source, minute >= minuteOf(hourAt(40)) ? kEstimatedSource : 10) << minute;
  }
  EXPECT_NE(p.log.find("-1723 GET 1023: 6 values missing on the 1-hour step (the first at 06/04/2024 16:00) "
                       "filled on a straight line between the values either side."),
            std::string::npos)
      << p.log;
  EXPECT_EQ(p.log.find("longer than the 6 h this routing fills"), std::string::npos) << p.log;
}

}  // namespace
}  // namespace fw
