// Complete days and hours as they happened, on the three gauge roads (the data exchange's servlet on
// California's clock, the USGS Water Data API in UTC to the second, the USGS RDB service on the
// gauge's clock with each row's tz_cd), run by the flumewright executable in batch and judged from
// the rows stored: a day holds the readings whose times fall within it on its own clock, so a
// complete day is kept at "Percent Missing Allowed= 0%" whatever minute (or second) past the grid
// its readings keep and on the 23-hour day daylight time begins; an hour is weighted by the time
// that really passed; the window's first reading counts in its hour and its day; the run day's rain
// so far is written with its one tip.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gauge_readings.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "program_folder.h"
#include "road_runs.h"
#include "stored_rows.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::epochOf;
using testing::every;
using testing::GaugeRoad;
using testing::GaugeRoadRun;
using testing::gaugeRoads;
using testing::onGaugeClock;
using testing::ProgramFolder;
using testing::Quantity;
using testing::Reading;
using testing::rowsAt;
using testing::rowsOf;

const vb::VbDate kJune4 = 45447;      // 2024-06-04
const vb::VbDate kMarch9 = 45360;     // 2024-03-09; daylight time begins on the 10th at 02:00
const vb::VbDate kNovember2 = 45598;  // 2024-11-02; daylight time ends on the 3rd at 02:00

// Flows every `step` minutes at a minute (and seconds) past the grid, from 00:00 of 4 June on the
// gauge's clock, through 06:00 of 6 June: the days of 4 and 5 June hold every reading of theirs,
// and at 0% allowed both keep their daily values and extremes. The next day's first reading is that
// day's, never one missing in the day before.
TEST(CompleteDays, ReadingsJustPastTheirGridKeepEveryCompleteDayAtNoneAllowed) {
  struct Case {
    int step;
    int secondsPast;
  };
  for (const GaugeRoad& road : gaugeRoads()) {
    std::vector<Case> cases = {{60, 60}, {15, 60}, {5, 60}};
    if (std::string(road.name) == "WaterData") cases.push_back({15, 40});  // seconds only Water Data gives
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(road.name) + " every " + std::to_string(c.step) + " minutes, " +
                   std::to_string(c.secondsPast) + " s past");
      const int64_t first = onGaugeClock(road, kJune4) + c.secondsPast;
      const std::vector<Reading> readings = every(c.step, first, first + (2 * 24 + 6) * 3600, "100");
      GaugeRoadRun run(road, Quantity::Flow, readings, "2024-06-06 06:15", kJune4 + 3 / 1440.0);
      for (const vb::VbDate day : {kJune4, kJune4 + 1}) {
        EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, day, 100), 1) << vb::Format(day, "mm/dd") << "\n"
                                                                 << run.log();
        EXPECT_EQ(rowsOf(*run.p, "rdaymax", run.dsid, "date=" + vb::CStr(day)), 1) << run.log();
      }
      EXPECT_EQ(run.p->count("Low count days"), 0) << run.log();
    }
  }
}

// Hourly and quarter-hour flows on the hour over the days the clock changes, from 00:00 of the day
// before through 06:00 of the day after on the gauge's clock: the day daylight time begins has 23
// hours and the day it ends 25, and holding all their readings each keeps its daily value at 0%
// allowed; the hour the clock skips was never due, the hour it repeats is counted once each time.
TEST(CompleteDays, TheDaysTheClockChangesKeepTheirValuesWithEveryReadingOfTheirHours) {
  const struct {
    vb::VbDate dayBefore;
    const char* start;
  } changes[] = {{kMarch9, "2024-03-11 06:15"}, {kNovember2, "2024-11-04 06:15"}};
  for (const GaugeRoad& road : gaugeRoads()) {
    for (const auto& change : changes) {
      for (const int step : {60, 15}) {
        SCOPED_TRACE(std::string(road.name) + " " + vb::Format(change.dayBefore + 1, "mm/dd") + " every " +
                     std::to_string(step) + " minutes");
        const int64_t first = onGaugeClock(road, change.dayBefore);
        const std::vector<Reading> readings =
            every(step, first, onGaugeClock(road, change.dayBefore + 2 + 6 / 24.0), "100");
        GaugeRoadRun run(road, Quantity::Flow, readings, change.start, change.dayBefore + 3 / 1440.0);
        for (const vb::VbDate day : {change.dayBefore, change.dayBefore + 1})
          EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, day, 100), 1) << vb::Format(day, "mm/dd") << "\n"
                                                                   << run.log();
        EXPECT_EQ(run.p->count("Low count days"), 0) << run.log();
      }
    }
  }
}

// The rows of a series (runit, rhour) whose times lie from `from` up to `to`, both included.
int rowsWithin(const GaugeRoadRun& run, const char* table, vb::VbDate from, vb::VbDate to) {
  return rowsOf(
      *run.p, table, run.dsid,
      "date_time > " + vb::CStr(from - 0.5 / 86400) + " and date_time < " + vb::CStr(to + 0.5 / 86400));
}

// A gauge that reads every minute, as flash-flood and airport networks do: over a window of three
// days (00:00 of 4 June through 06:00 of 7 June on the gauge's clock, 4,681 readings) every reading,
// every hour and every day is stored at 0% allowed, the newest ones too.
TEST(CompleteDays, AOneMinuteGaugeKeepsEveryReadingOfAThreeDayWindow) {
  for (const GaugeRoad& road : gaugeRoads()) {
    SCOPED_TRACE(road.name);
    std::vector<Reading> readings =
        every(1, onGaugeClock(road, kJune4), onGaugeClock(road, kJune4 + 3.25), "100");
    readings.back().value = "160";  // the newest reading: the hour ending 06:00 of 7 June is 101
    GaugeRoadRun run(road, Quantity::Flow, readings, "2024-06-07 06:15", kJune4 + 3 / 1440.0);
    EXPECT_EQ(rowsWithin(run, "runit", kJune4 + 1 / 1440.0, kJune4 + 3.25), 3 * 1440 + 360) << run.log();
    EXPECT_EQ(rowsAt(*run.p, "runit", run.dsid, kJune4 + 3.25, 160), 1) << run.log();
    EXPECT_EQ(rowsWithin(run, "rhour", kJune4 + 1 / 24.0, kJune4 + 3.25), 3 * 24 + 6) << run.log();
    EXPECT_EQ(rowsAt(*run.p, "rhour", run.dsid, kJune4 + 3.25, 101), 1) << run.log();
    for (int d = 0; d < 3; ++d)
      EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, kJune4 + d, 100), 1) << d << "\n" << run.log();
    EXPECT_EQ(run.p->count("Low count days"), 0) << run.log();
    EXPECT_EQ(run.p->count("not stored"), 0) << run.log();
  }
}

// The same gauge run every half hour across midnight (one process a run, each served what the gauge
// had read ten minutes before it): after each run every reading served is stored, with every full
// hour up to the newest; the first run after midnight stores the day before.
TEST(CompleteDays, AOneMinuteGaugeRunEveryHalfHourKeepsEveryReading) {
  for (const GaugeRoad& road : gaugeRoads()) {
    SCOPED_TRACE(road.name);
    const int64_t first = onGaugeClock(road, kJune4);
    auto servedAt = [&](vb::VbDate run) { return every(1, first, onGaugeClock(road, run) - 600, "100"); };
    const vb::VbDate firstRun = kJune4 + 1 - 0.75 / 24;  // 23:15 of 4 June
    GaugeRoadRun run(road, Quantity::Flow, servedAt(firstRun), vb::Format(firstRun, "yyyy-mm-dd hh:nn"),
                     kJune4 + 3 / 1440.0);
    for (int k = 0; k < 5; ++k) {
      const vb::VbDate when = firstRun + k / 48.0;
      SCOPED_TRACE("the run at " + vb::Format(when, "mm/dd hh:nn"));
      if (k > 0) {
        const testing::ProgramResult r = run.runAgain(servedAt(when), vb::Format(when, "yyyy-mm-dd hh:nn"));
        EXPECT_EQ(r.status, 0) << run.log();
      }
      const vb::VbDate newest = when - 10 / 1440.0;
      const auto minutes = static_cast<int>(std::lround((newest - kJune4) * 1440));
      EXPECT_EQ(rowsWithin(run, "runit", kJune4 + 1 / 1440.0, newest), minutes) << run.log();
      const vb::VbDate lastHour = std::floor(newest * 24 + 1e-9) / 24;
      EXPECT_EQ(rowsAt(*run.p, "rhour", run.dsid, lastHour, 100), 1)
          << vb::Format(lastHour, "mm/dd hh:nn") << "\n"
          << run.log();
      if (newest > kJune4 + 1) {
        EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, kJune4, 100), 1) << run.log();
      }
    }
    EXPECT_EQ(run.p->count("Low count days"), 0) << run.log();
  }
}

// The same series with one reading lost: a minute past the grid the day that lost 12:01 of 5 June,
// and the day daylight time begins that lost 03:15 of 10 March, lose their daily values at 0%
// allowed (and the line says its low-count day), while the days beside them keep theirs; at 10%
// (2 of 24 hours, 9 of 92 quarter hours) both keep them.
TEST(CompleteDays, AReadingLostStillCostsItsDayAtNoneAllowed) {
  struct Case {
    const char* name;
    int step;
    vb::VbDate first, lost, last;
    vb::VbDate whole, short_;  // the complete day and the one that lost a reading
    std::string start;
  };
  for (const GaugeRoad& road : gaugeRoads()) {
    for (const Case& c : {Case{"a minute past the hour", 60, kJune4 + 1 / 1440.0, kJune4 + 1 + 721 / 1440.0,
                               kJune4 + 2 + 361 / 1440.0, kJune4, kJune4 + 1, "2024-06-06 06:15"},
                          Case{"quarter hours of 10 March", 15, kMarch9, kMarch9 + 1 + 195 / 1440.0,
                               kMarch9 + 2 + 0.25, kMarch9, kMarch9 + 1, "2024-03-11 06:15"}}) {
      for (const char* allowed : {"0%", "10%"}) {
        SCOPED_TRACE(std::string(road.name) + " " + c.name + " at " + allowed);
        std::vector<Reading> readings =
            every(c.step, onGaugeClock(road, c.first), onGaugeClock(road, c.last), "100");
        const int64_t lost = onGaugeClock(road, c.lost);
        std::erase_if(readings, [lost](const Reading& r) { return r.epoch == lost; });
        GaugeRoadRun run(road, Quantity::Flow, readings, c.start, c.whole + 3 / 1440.0, allowed);
        const bool none = std::string(allowed) == "0%";
        EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, c.whole, 100), 1) << run.log();
        EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, c.short_, 100), none ? 0 : 1) << run.log();
        EXPECT_EQ(run.p->count("Low count days 1"), none ? 1 : 0) << run.log();
      }
    }
  }
}

// Five-minute flows at :03 across the night daylight time begins: the reading of 03:03 daylight time
// follows that of 01:58 standard time by five minutes, not 65, and weighs five in the hour ending
// 04:00: 220 and eleven readings of 100 make 110. The readings from 01:03 standard time are the
// hour ending 03:00, the clock's next full hour; no hour is stamped 02:00, a time the night skips.
TEST(CompleteDays, TheHourAfterDaylightTimeBeginsIsWeightedByTheMinutesThatPassed) {
  for (const GaugeRoad& road : gaugeRoads()) {
    SCOPED_TRACE(road.name);
    const int64_t spring = onGaugeClock(road, kMarch9 + 1 + 3 / 24.0);  // 03:00 daylight time
    std::vector<Reading> readings =
        every(5, onGaugeClock(road, kMarch9 + 1 + 3 / 1440.0), onGaugeClock(road, kMarch9 + 1.5), "100");
    for (Reading& r : readings)
      if (r.epoch == spring + 180) r.value = "220";
    GaugeRoadRun run(road, Quantity::Flow, readings, "2024-03-10 12:15", kMarch9 + 1 + 3 / 1440.0, "100%");
    EXPECT_EQ(rowsAt(*run.p, "runit", run.dsid, kMarch9 + 1 + 183 / 1440.0, 220), 1) << run.log();
    EXPECT_EQ(rowsAt(*run.p, "rhour", run.dsid, kMarch9 + 1 + 4 / 24.0, 110), 1) << run.log();
    EXPECT_EQ(rowsAt(*run.p, "rhour", run.dsid, kMarch9 + 1 + 3 / 24.0, 100), 1) << run.log();
    EXPECT_EQ(rowsOf(*run.p, "rhour", run.dsid,
                     "abs(date_time - " + vb::CStr(kMarch9 + 1 + 2 / 24.0) + ") < 0.0001"),
              0)
        << run.log();
  }
}

// Quarter-hour flows over the night daylight time ends, from 00:00 of 2 November through 06:00 of 4
// November on the gauge's clock, 225 in the hour the clock repeats (after 01:00 daylight time up to
// 02:00 standard time, eight readings) and 100 in every other: the hour stamped 02:00 is 225, and
// the day of 25 hours is the mean of its 100 readings, 110, its double hour weighing two hours (the
// plain mean of its 24 hourly rows would be 105).
TEST(CompleteDays, TheFallBackDaysMeanWeighsItsDoubleHourAsTwoHours) {
  for (const GaugeRoad& road : gaugeRoads()) {
    SCOPED_TRACE(road.name);
    const vb::VbDate day = kNovember2 + 1;
    const int64_t one = onGaugeClock(road, day + 1 / 24.0);  // 01:00 daylight time
    std::vector<Reading> readings =
        every(15, onGaugeClock(road, kNovember2), onGaugeClock(road, kNovember2 + 2.25), "100");
    for (Reading& r : readings)
      if (r.epoch > one && r.epoch <= one + 7200) r.value = "225";
    GaugeRoadRun run(road, Quantity::Flow, readings, "2024-11-04 06:15", kNovember2 + 3 / 1440.0);
    EXPECT_EQ(rowsAt(*run.p, "rhour", run.dsid, day + 2 / 24.0, 225), 1) << run.log();
    EXPECT_EQ(rowsAt(*run.p, "rhour", run.dsid, day + 3 / 24.0, 100), 1) << run.log();
    EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, day, 110), 1) << run.log();
    EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, kNovember2, 100), 1) << run.log();
  }
}

// The window's first reading, when not at 00:00, is a reading of its hour and its day like every
// other: five-minute flows from 00:04 whose first is the day's lowest (40, then 100: the hour
// ending 01:00 is 95), and hourly flows at :40 whose first is the day's highest (300, alone in the
// hour ending 01:00).
TEST(CompleteDays, TheWindowsFirstReadingCountsInItsHourAndItsDaysExtremes) {
  struct Case {
    int step, minute;
    const char* first;
    double hour;  // the hour ending 01:00
    const char* extreme;
  };
  for (const GaugeRoad& road : gaugeRoads()) {
    for (const Case& c : {Case{5, 4, "40", 95, "rdaymin"}, Case{60, 40, "300", 300, "rdaymax"}}) {
      SCOPED_TRACE(std::string(road.name) + " from 00:" + (c.minute < 10 ? "0" : "") +
                   std::to_string(c.minute));
      const int64_t first = onGaugeClock(road, kJune4 + c.minute / 1440.0);
      std::vector<Reading> readings = every(c.step, first, onGaugeClock(road, kJune4 + 1.25), "100");
      readings.front().value = c.first;
      GaugeRoadRun run(road, Quantity::Flow, readings, "2024-06-05 06:15", kJune4 + 3 / 1440.0);
      EXPECT_EQ(rowsAt(*run.p, "rhour", run.dsid, kJune4 + 1 / 24.0, c.hour), 1) << run.log();
      EXPECT_EQ(rowsAt(*run.p, c.extreme, run.dsid, kJune4 + c.minute / 1440.0, vb::Val(c.first)), 1)
          << run.log();
      EXPECT_EQ(rowsOf(*run.p, "rday", run.dsid, "abs(date_time - " + vb::CStr(kJune4) + ") < 0.0001"), 1)
          << run.log();
    }
  }
}

// A rain gauge's tips: the run day's one tip so far, the reply's last reading, is the run day's
// rain in rday (0.01), and the day before keeps its own (0.02), each under its own date.
TEST(CompleteDays, TheRunDaysRainSoFarIsWrittenWithItsOneTip) {
  for (const GaugeRoad& road : gaugeRoads()) {
    SCOPED_TRACE(road.name);
    std::vector<Reading> tips;
    for (const vb::VbDate local : {kJune4 + 3.3 / 24, kJune4 + 15.5 / 24, kJune4 + 1 + 6.2 / 24,
                                   kJune4 + 1 + 18.7 / 24, kJune4 + 2 + 5.1 / 24})
      tips.push_back({onGaugeClock(road, local), "0.01"});
    GaugeRoadRun run(road, Quantity::Rain, tips, "2024-06-06 06:15", kJune4 + 3 / 1440.0);
    for (const auto& [day, rain] : {std::pair{kJune4, 0.02}, {kJune4 + 1, 0.02}, {kJune4 + 2, 0.01}}) {
      EXPECT_EQ(rowsAt(*run.p, "rday", run.dsid, day, rain), 1) << vb::Format(day, "mm/dd") << "\n"
                                                                << run.log();
      EXPECT_EQ(rowsOf(*run.p, "rday", run.dsid, "abs(date_time - " + vb::CStr(day) + ") < 0.0001"), 1);
    }
  }
}

}  // namespace
}  // namespace fw
