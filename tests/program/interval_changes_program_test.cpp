// A gauge's interval as real gauges keep it, on the three gauge roads, run by the flumewright
// executable in batch and judged from the rows stored: a change of interval (new equipment, a storm)
// costs no reading that was never due, so both days around it keep their values at "Percent
// Missing Allowed= 0%"; readings lost at a steady step (every other one) are counted at that step;
// the night daylight time begins makes a day of 23 hours, none at the 02:00 the clock skips, for
// the gauge's line and the lines computed from it; and a tidal flow far below zero keeps its hours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/launch.h"
#include "gauge_readings.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "program_folder.h"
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

const vb::VbDate kJune4 = 45447;      // 2024-06-04
const vb::VbDate kMarch9 = 45360;     // 2024-03-09; daylight time begins on the 10th at 02:00
const vb::VbDate kNovember2 = 45598;  // 2024-11-02; daylight time ends on the 3rd at 02:00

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

// A logger that saves power by night: flows every `day` minutes from 06:00 to 22:00 and hourly from
// 22:00 to 06:00, every night of a week from 00:00 of 4 June on the gauge's clock: the coarser
// step the gauge keeps at the same hours night after night is its step for those hours, so each of
// the seven days keeps its value at 0% allowed. A reading lost in those hours (02:00 of 7 June)
// still costs its day, and only its day.
TEST(IntervalChanges, AGaugeThatThinsOutEveryNightKeepsEveryDayAtNoneAllowed) {
  for (const GaugeRoad& road : gaugeRoads()) {
    for (const int day : {15, 5}) {
      for (const bool lost : {false, true}) {
        SCOPED_TRACE(std::string(road.name) + " every " + std::to_string(day) + " minutes by day" +
                     (lost ? ", 02:00 of 7 June lost" : ""));
        std::vector<Reading> readings;
        for (int d = 0; d <= 7; ++d) {
          const vb::VbDate midnight = kJune4 + d;
          for (const Reading& r :
               every(60, onGaugeClock(road, midnight), onGaugeClock(road, midnight + 0.25), "100"))
            readings.push_back(r);
          if (d == 7) break;
          for (const Reading& r : every(day, onGaugeClock(road, midnight + 0.25) + day * 60,
                                        onGaugeClock(road, midnight + 22 / 24.0), "100"))
            readings.push_back(r);
          readings.push_back({onGaugeClock(road, midnight + 23 / 24.0), "100"});
        }
        const int64_t gone = onGaugeClock(road, kJune4 + 3 + 2 / 24.0);
        if (lost) std::erase_if(readings, [gone](const Reading& r) { return r.epoch == gone; });
        GaugeRoadRun run(road, Quantity::Flow, readings, "2024-06-11 06:15", kJune4 + 3 / 1440.0);
        for (int d = 0; d < 7; ++d) {
          const bool kept = !lost || d != 3;
          EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, kJune4 + d, 100), kept ? 1 : 0)
              << vb::Format(kJune4 + d, "mm/dd") << "\n"
              << run.log();
        }
        EXPECT_EQ(run.p->count("Low count days"), lost ? 1 : 0) << run.log();
      }
    }
  }
}

// A tipping-bucket gauge that reports each tip of 0.01 inch and a heartbeat of 0.00 every hour, from
// 00:00 of 4 June through 06:00 of 7 June on the gauge's clock: two storms on 5 June, each a tip
// every 2 minutes for 90 minutes (03:01 to 04:29 and 13:01 to 14:29), the heartbeat going on
// between them. The tips were never due: the heartbeat is the gauge's step, every day is kept at 0%
// allowed, the storm day with its 0.90 inch.
TEST(IntervalChanges, AHeartbeatGaugeKeepsItsStormDayAtNoneAllowed) {
  for (const GaugeRoad& road : gaugeRoads()) {
    SCOPED_TRACE(road.name);
    std::vector<Reading> readings =
        every(60, onGaugeClock(road, kJune4), onGaugeClock(road, kJune4 + 3.25), "0.00");
    for (const double start : {3.0, 13.0}) {
      const int64_t first = onGaugeClock(road, kJune4 + 1 + start / 24 + 1 / 1440.0);
      for (const Reading& tip : every(2, first, first + 88 * 60, "0.01")) readings.push_back(tip);
    }
    std::sort(readings.begin(), readings.end(),
              [](const Reading& a, const Reading& b) { return a.epoch < b.epoch; });
    GaugeRoadRun run(road, Quantity::Rain, readings, "2024-06-07 06:15", kJune4 + 3 / 1440.0);
    for (const auto& [day, rain] : {std::pair{kJune4, 0.0}, {kJune4 + 1, 0.9}, {kJune4 + 2, 0.0}})
      EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, day, rain), 1) << vb::Format(day, "mm/dd") << "\n"
                                                                << run.log();
    EXPECT_EQ(rowsAt(*run.p, "rhour", run.dsid, kJune4 + 1 + 4 / 24.0, 0.3), 1) << run.log();
    EXPECT_EQ(rowsAt(*run.p, "rhour", run.dsid, kJune4 + 1 + 5 / 24.0, 0.15), 1) << run.log();
    EXPECT_EQ(run.p->count("Low count days"), 0) << run.log();
  }
}

// Three series of one data exchange station on California's clock, from 00:00 of `first` up to the
// instant `last`: flows of a logger that reads every 15 minutes by day and hourly from 22:00 to
// 06:00 (100); the rain of a heartbeat gauge (0.00 every hour) with a storm every night, a tip of
// 0.01 every 2 minutes from 23:31 for 75 tips; quarter-hour stages of 100, 225 in the hour the
// clock repeats when daylight time ends.
std::string nightlyServlet(vb::VbDate first, int64_t last) {
  constexpr int kPacific = -8;
  std::vector<Reading> flows, rain, stages;
  for (vb::VbDate day = first;; day += 1) {
    const int64_t midnight = testing::usInstant2024(day, kPacific);
    if (midnight > last) break;
    for (int64_t e = midnight; e <= testing::usInstant2024(day + 1, kPacific) - 1; e += 900) {
      const vb::VbDate clock = testing::pacific(e);
      const double hour = (clock - vb::Int(clock)) * 24;
      const bool night = hour < 6 || hour > 22 + 1e-9;
      if (!night || std::lround(hour * 60) % 60 == 0) flows.push_back({e, "100"});
      if (std::lround(hour * 60) % 60 == 0) rain.push_back({e, "0.00"});
      stages.push_back({e, "100"});
    }
    const int64_t storm = testing::usInstant2024(day + (23 * 60 + 31) / 1440.0, kPacific);
    for (const Reading& tip : every(2, storm, storm + 74 * 120, "0.01")) rain.push_back(tip);
  }
  const int64_t fallBack = testing::usInstant2024(kNovember2 + 1 + 1 / 24.0, kPacific);  // 01:00 PDT
  for (Reading& r : stages)
    if (r.epoch > fallBack && r.epoch <= fallBack + 7200) r.value = "225";
  std::vector<Reading>* all[] = {&flows, &rain, &stages};
  for (std::vector<Reading>* series : all) {
    std::erase_if(*series, [last](const Reading& r) { return r.epoch > last; });
    std::sort(series->begin(), series->end(),
              [](const Reading& a, const Reading& b) { return a.epoch < b.epoch; });
  }
  return testing::kServletHead + testing::servletRows("20", "CFS", flows) +
         testing::servletRows("16", "INCHES", rain) + testing::servletRows("1", "FEET", stages);
}

// Runs every half hour (one process each, each served what the station had read ten minutes
// before it) across a night and the midnight after the next day, from `first` 00:00 on: after each
// run every day its window closed is stored, the thinned-out flows' 100, the heartbeat gauge's rain
// (0.15 the first day, whose night before had no storm, then 0.75), the stages' mean (110 the
// day daylight time ends, its double hour weighing two hours); no day is a low-count day.
void runNightly(vb::VbDate first, const std::vector<std::pair<vb::VbDate, int>>& stretches) {
  constexpr const char* kZone = "America/Los_Angeles";
  testing::LoopbackHttpServer http;
  testing::ProgramFolder p(
      {"START DATE=" + vb::Format(stretches.front().first, "yyyy-mm-dd hh:nn"), "CDEC Server=" + http.base(),
       "Write Unit Values= True", "Write Hourly Avg= True", "Percent Missing Allowed= 0"},
      {"ORO; 1102; Flow; Oroville; 0; 0; ", "ORO; 11102; Rain; Oroville; 0; 0; ",
       "ORO; 2102; Stage; Oroville; 0; 0; "});
  testing::siteRows(
      p,
      "('102', 1102, 'Oroville', 1, 'cfs', '20', 'CA'), ('102', 11102, 'Oroville', 11, 'inches', "
      "'16', 'CA'), ('102', 2102, 'Oroville', 2, 'ft', '1', 'CA')");
  testing::lastRunAt(p, first + 1.0 / 1440);
  for (const auto& [from, runs] : stretches) {
    for (int k = 0; k < runs; ++k) {
      const int64_t instant = testing::usInstant2024(from, -8) + 1800 * k;
      const vb::VbDate clock = testing::pacific(instant);
      const std::string when = vb::Format(clock, "yyyy-mm-dd hh:nn");
      SCOPED_TRACE("the run at " + when + (testing::usDaylight2024(instant, -8) ? " PDT" : " PST"));
      http.routeText(testing::kServletPath, nightlyServlet(first, instant - 600));
      const testing::ProgramResult r = testing::runBatchAt(p, when, kZone);
      ASSERT_EQ(r.status, kExitFinished) << r.output << p.log();
      for (vb::VbDate day = std::max(first, vb::Int(clock) - 1); day + 1 < vb::Int(clock) + 1e-9; day += 1) {
        SCOPED_TRACE(vb::Format(day, "mm/dd"));
        if (testing::usInstant2024(day + 1, -8) > instant - 600) continue;
        EXPECT_EQ(rowsAt(p, "rday", 1102, day, 100), 1) << p.log();
        EXPECT_EQ(rowsAt(p, "rday", 11102, day, day == first ? 0.15 : 0.75), 1) << p.log();
        EXPECT_EQ(rowsAt(p, "rday", 2102, day, day == kNovember2 + 1 ? 110 : 100), 1) << p.log();
      }
      EXPECT_EQ(p.count("Low count days"), 0) << p.log();
    }
  }
}

TEST(IntervalChanges, ThinnedAndStormDaysKeptInRunsEveryHalfHourAcrossMidnight) {
  runNightly(kJune4 - 1, {{kJune4 + 22.25 / 24, 10}, {kJune4 + 1 + 23.75 / 24, 3}});
}

TEST(IntervalChanges, ThinnedAndStormDaysKeptInRunsEveryHalfHourAcrossTheNightDaylightTimeBegins) {
  runNightly(kMarch9 - 1, {{kMarch9 + 22.25 / 24, 10}, {kMarch9 + 1 + 23.75 / 24, 3}});
}

TEST(IntervalChanges, ThinnedAndStormDaysKeptInRunsEveryHalfHourAcrossTheNightDaylightTimeEnds) {
  runNightly(kNovember2 - 1, {{kNovember2 + 22.25 / 24, 10}, {kNovember2 + 1 + 23.75 / 24, 3}});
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
