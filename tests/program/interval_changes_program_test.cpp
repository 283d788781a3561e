// A gauge's interval as real gauges keep it, on the three gauge roads, run by the flumewright
// executable in batch and judged from the rows stored: a change of interval (new equipment, a storm)
// costs no reading that was never due, so both days around it keep their values at "Percent
// Missing Allowed= 0%"; readings lost at a steady step (every other one) are counted at that step;
// the night daylight time begins makes a day of 23 hours, none at the 02:00 the clock skips, for
// the gauge's line and the lines computed from it; and a tidal flow far below zero keeps its hours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gauge_readings.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "road_runs.h"
#include "stored_rows.h"

namespace fw {
namespace {

using testing::every;
using testing::GaugeRoad;
using testing::GaugeRoadRun;
using testing::gaugeRoads;
using testing::onGaugeClock;
using testing::Quantity;
using testing::Reading;
using testing::rowsAt;
using testing::rowsOf;

const vb::VbDate kJune4 = 45447;   // 2024-06-04
const vb::VbDate kMarch9 = 45360;  // 2024-03-09; daylight time begins on the 10th at 02:00

// Rows of a table of one series on a day, (00:00, 24:00].
std::string onDay(vb::VbDate day) {
  return "date_time > " + vb::CStr(day + 0.0001) + " and date_time < " + vb::CStr(day + 1.0001);
}

// Flows every `before` minutes from 00:00 of 4 June on the gauge's clock up to noon of 5 June, then
// every `after` minutes through 06:00 of 6 June: no reading is missing, so at 0% allowed the day
// before the change and the day of it both keep their values, and the line has no low-count day.
TEST(IntervalChanges, AGaugeChangingItsIntervalKeepsBothDaysAtNoneAllowed) {
  struct Change {
    int before, after;
  };
  for (const GaugeRoad& road : gaugeRoads()) {
    for (const Change& c :
         {Change{15, 5}, Change{15, 60}, Change{60, 15}, Change{5, 15}, Change{15, 30}, Change{60, 5}}) {
      SCOPED_TRACE(std::string(road.name) + " every " + std::to_string(c.before) + " minutes, then " +
                   std::to_string(c.after) + " from noon");
      const int64_t noon = onGaugeClock(road, kJune4 + 1.5);
      std::vector<Reading> readings = every(c.before, onGaugeClock(road, kJune4), noon, "100");
      for (const Reading& r : every(c.after, noon + c.after * 60, onGaugeClock(road, kJune4 + 2.25), "100"))
        readings.push_back(r);
      GaugeRoadRun run(road, Quantity::Flow, readings, "2024-06-06 06:15", kJune4 + 3 / 1440.0);
      for (const vb::VbDate day : {kJune4, kJune4 + 1})
        EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, day, 100), 1) << vb::Format(day, "mm/dd") << "\n"
                                                                 << run.log();
      EXPECT_EQ(run.p->count("Low count days"), 0) << run.log();
    }
  }
}

// Readings lost every other step through the early hours of 5 June, from 4 June 00:00 through 6 June
// 06:00: each is missing at the step the series keeps, as the same number lost in one block is, so
// one more than "Percent Missing Allowed= 10%" lets pass (10 of 96 quarter hours, 2 of 24 hours, 29
// of 288 five minutes) costs the day its value, and as many as it lets pass do not.
TEST(IntervalChanges, ReadingsLostEveryOtherStepAreCountedAtTheStep) {
  struct Case {
    int step;
    int allowed;  // of the day's readings at 10%
  };
  for (const GaugeRoad& road : gaugeRoads()) {
    if (std::string(road.name) == "Rdb") continue;  // the value path is the same for every road
    for (const Case& c : {Case{15, 10}, Case{60, 2}, Case{5, 29}}) {
      for (const int lost : {c.allowed + 1, c.allowed}) {
        SCOPED_TRACE(std::string(road.name) + " every " + std::to_string(c.step) + " minutes, " +
                     std::to_string(lost) + " lost");
        std::vector<Reading> readings =
            every(c.step, onGaugeClock(road, kJune4), onGaugeClock(road, kJune4 + 2.25), "100");
        // Every other reading from the second of 5 June on: 00:30, 01:00, ... at quarter hours.
        const int64_t firstLost = onGaugeClock(road, kJune4 + 1) + 2 * c.step * 60;
        std::erase_if(readings, [&](const Reading& r) {
          const int64_t after = r.epoch - firstLost;
          return after >= 0 && after % (2 * c.step * 60) == 0 && after / (2 * c.step * 60) < lost;
        });
        GaugeRoadRun run(road, Quantity::Flow, readings, "2024-06-06 06:15", kJune4 + 3 / 1440.0, "10%");
        const bool dropped = lost > c.allowed;
        EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, kJune4, 100), 1) << run.log();
        EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, kJune4 + 1, 100), dropped ? 0 : 1) << run.log();
        EXPECT_EQ(run.p->count("Low count days 1"), dropped ? 1 : 0) << run.log();
      }
    }
  }
}

// Flows every 15 and every 5 minutes from 00:00 of 9 March through 06:00 of 11 March on the gauge's
// clock, 330 in the hour daylight time begins at its end (after 01:00 standard time up to 03:00
// daylight time) and 100 in every other: 10 March stores 23 hours, none at the 02:00 the clock skips,
// the hour ending 03:00 holding its readings of both clocks (330), and its day's mean is of its 23
// hours, (22 x 100 + 330) / 23 = 110. Lines computed from the gauge's hours, its quarter hours and
// its days (twice them) store the same 23 hours and keep that day.
TEST(IntervalChanges, TheDayDaylightTimeBeginsHasTwentyThreeHoursOnEveryLine) {
  struct Computed {
    int dsid;
    const char* kind;
  };
  const Computed computed[] = {{-1111, "COMPUTE-HOUR"}, {-1112, "COMPUTE-15UNIT"}, {-1113, "COMPUTE-DAY"}};
  for (const GaugeRoad& road : gaugeRoads()) {
    testing::ComputedLines lines;
    for (const Computed& c : computed) {
      const std::string dsid = std::to_string(c.dsid);
      lines.lines.push_back(std::string(c.kind) + "; " + dsid + "; Flow; Twice; ; ; P1*2");
      lines.sites += ", ('" + dsid + "', " + dsid + ", 'Twice', 1, 'cfs', '" +
                     std::to_string(road.dsid(Quantity::Flow)) + "', 'CA')";
    }
    for (const int step : {15, 5}) {
      SCOPED_TRACE(std::string(road.name) + " every " + std::to_string(step) + " minutes");
      const int64_t one = onGaugeClock(road, kMarch9 + 1 + 1 / 24.0);    // 01:00 standard time
      const int64_t three = onGaugeClock(road, kMarch9 + 1 + 3 / 24.0);  // 03:00 daylight time
      ASSERT_EQ(three - one, 3600);
      std::vector<Reading> readings =
          every(step, onGaugeClock(road, kMarch9), onGaugeClock(road, kMarch9 + 2.25), "100");
      for (Reading& r : readings)
        if (r.epoch > one && r.epoch <= three) r.value = "330";
      GaugeRoadRun run(road, Quantity::Flow, readings, "2024-03-11 06:15", kMarch9 + 3 / 1440.0, "0%", lines);
      const vb::VbDate day = kMarch9 + 1;
      for (const auto& [dsid, times] : {std::pair{run.dsid, 1}, {-1111, 2}, {-1112, 2}}) {
        SCOPED_TRACE(dsid);
        EXPECT_EQ(rowsOf(*run.p, "rhour", dsid, onDay(day)), 23) << run.log();
        EXPECT_EQ(rowsOf(*run.p, "rhour", dsid, "abs(date_time - " + vb::CStr(day + 2 / 24.0) + ") < 0.0001"),
                  0);
        EXPECT_EQ(rowsAt(*run.p, "rhour", dsid, day + 3 / 24.0, 330 * times), 1) << run.log();
        EXPECT_EQ(rowsAt(*run.p, "rhour", dsid, day + 1 / 24.0, 100 * times), 1) << run.log();
        EXPECT_EQ(rowsAt(*run.p, "rday", dsid, day, 110 * times), 1) << run.log();
      }
      EXPECT_EQ(rowsAt(*run.p, "rday", -1113, day, 220), 1) << run.log();
      EXPECT_EQ(run.p->count("Low count days"), 0) << run.log();
    }
  }
}

// A tidal flow of -150,000 cfs every 15 minutes from 00:00 of 4 June through 06:00 of 5 June: its
// hours are stored with its unit values and its daily value.
TEST(IntervalChanges, ATidalFlowFarBelowZeroKeepsItsHours) {
  for (const GaugeRoad& road : gaugeRoads()) {
    SCOPED_TRACE(road.name);
    const std::vector<Reading> readings =
        every(15, onGaugeClock(road, kJune4), onGaugeClock(road, kJune4 + 1.25), "-150000");
    GaugeRoadRun run(road, Quantity::Flow, readings, "2024-06-05 06:15", kJune4 + 3 / 1440.0);
    EXPECT_EQ(rowsOf(*run.p, "rhour", run.dsid, onDay(kJune4) + " and abs(value + 150000) < 0.001"), 24)
        << run.log();
    EXPECT_EQ(rowsAt(*run.p, "runit", run.dsid, kJune4 + 0.5, -150000), 1) << run.log();
    EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, kJune4, -150000), 1) << run.log();
  }
}

}  // namespace
}  // namespace fw
