// Computed lines over two gauges, run by the flumewright executable in batch mode every half hour
// (one process each, as a timer starts them) across midnight and the nights the clock changes: a
// COMPUTE at every step (the day, the hour, the quarter hour) stores each step its inputs hold, the
// last one included, in the first run that has them, equal to what its inputs hold; a daily sum
// over the gauges' days and a daily ratio over two computed sums' days alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/launch.h"
#include "gauge_readings.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "program_folder.h"
#include "stored_rows.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::Reading;

constexpr const char* kZone = "America/Los_Angeles";  // the program's clock and the data exchange's
constexpr int kPacific = -8;

// The gauges (the data exchange's flow on its clock, the Water Data API's in UTC), two quarter-hour
// sums of them, an hourly sum, a daily sum of their days and a daily ratio of the two sums' days.
const std::vector<std::string> kLines = {
    "ORO; 1102; Flow; Oroville; 0; 0; ",
    "09380000; 1101; Flow; Colorado R; 0; 0; ",
    "COMPUTE-15UNIT; -4001; Flow; Sum; ; ; P1+P2",
    "COMPUTE-15UNIT; -4004; Flow; Weighted Sum; ; ; P1+2*P2",
    "COMPUTE-HOUR; -4006; Flow; Hourly Sum; ; ; P1+P2",
    "COMPUTE-DAY; -4003; Flow; Daily Sum; ; ; P1+P2",
    "COMPUTE-DAY; -4005; Ratio; Daily Ratio; ; ; P1/P2",
};
constexpr const char* kSites =
    "('102', 1102, 'Oroville', 1, 'cfs', '20', 'CA'), ('101', 1101, 'Colorado R', 1, 'cfs', '60', 'CA'), "
    "('4001', -4001, 'Sum', 1, 'cfs', '1102,1101', 'CA'), "
    "('4004', -4004, 'Weighted Sum', 1, 'cfs', '1102,1101', 'CA'), "
    "('4006', -4006, 'Hourly Sum', 1, 'cfs', '1102,1101', 'CA'), "
    "('4003', -4003, 'Daily Sum', 1, 'cfs', '1102,1101', 'CA'), "
    "('4005', -4005, 'Daily Ratio', 25, 'ratio', '-4001,-4004', 'CA')";

// The gauges' quarter-hour readings from `first` up to `last` (instants), each day a little
// higher than the one before.
std::vector<Reading> readings(int64_t first, int64_t last, int gauge) {
  std::vector<Reading> out;
  for (int64_t e = first; e <= last; e += 900) {
    const int64_t q = (e - first) / 900;
    const int64_t day = q / 96;
    const int64_t v = gauge == 0 ? 100 + q % 7 + 4 * day : 60 + 2 * (q % 5) + day;
    out.push_back({e, std::to_string(v)});
  }
  return out;
}

// A table's rows of one series, by the minute of their time.
std::map<int64_t, double> stored(const testing::ProgramFolder& p, const char* table, int dsid) {
  testing::TestConnection c(p.hdb);
  const db::QueryResult q = c.run(std::string("select date_time, value from ") + table +
                                  " where datatype_site_id=" + std::to_string(dsid) + " order by date_time");
  std::map<int64_t, double> rows;
  for (std::size_t i = 0; i < q.rowCount(); ++i)
    rows[std::llround(q.cells[2 * i].toDate() * 1440)] = q.cells[2 * i + 1].toDouble();
  return rows;
}

std::string minuteText(int64_t minute) {
  return vb::Format(static_cast<vb::VbDate>(minute) / 1440, "mm/dd/yyyy hh:nn");
}

// Every time (on the hour when `hours`) both inputs hold holds the computed line's value, within
// `tolerance` of what `combine` makes of the inputs' values.
template <class Combine>
void expectEveryStep(const testing::ProgramFolder& p, const char* table, int dsid, int in1, int in2,
                     Combine combine, double tolerance, bool hours = false) {
  const auto a = stored(p, table, in1), b = stored(p, table, in2), computed = stored(p, table, dsid);
  for (const auto& [minute, value] : a) {
    if (!b.count(minute) || (hours && minute % 60 != 0)) continue;
    const auto it = computed.find(minute);
    ASSERT_NE(it, computed.end()) << dsid << " " << table << " misses " << minuteText(minute) << "\n"
                                  << p.log();
    EXPECT_NEAR(it->second, combine(value, b.at(minute)), tolerance)
        << dsid << " " << table << " " << minuteText(minute);
  }
}

void expectEveryComputedStep(const testing::ProgramFolder& p) {
  const auto sum = [](double x, double y) { return x + y; };
  const auto weighted = [](double x, double y) { return x + 2 * y; };
  // The gauges' flows stored to three significant digits: a sum of them is whole.
  expectEveryStep(p, "runit", -4001, 1102, 1101, sum, 0.51);
  expectEveryStep(p, "runit", -4004, 1102, 1101, weighted, 0.51);
  expectEveryStep(p, "rhour", -4006, 1102, 1101, sum, 0.51, true);
  expectEveryStep(p, "rday", -4003, 1102, 1101, sum, 0.51);
  // The quarter-hour and hourly sums' days are means of their own rounded values.
  expectEveryStep(p, "rday", -4001, 1102, 1101, sum, 1.01);
  expectEveryStep(p, "rday", -4006, 1102, 1101, sum, 1.01);
  // A ratio is stored to two decimals.
  expectEveryStep(
      p, "rday", -4005, -4001, -4004, [](double x, double y) { return x / y; }, 0.0051);
}

// A night of runs every half hour: the gauges read from `firstDay` 00:00, the runs' first at
// `firstRun` and `runs` of them, on the program's clock; a later stretch of runs across the
// midnight after it (`laterRun`, `laterRuns`). Every run stores what its inputs hold; the first
// after each midnight the day before it.
struct Night {
  const char* firstDay;
  const char* firstRun;
  int runs;
  const char* laterRun;
  int laterRuns;
};

void runNight(const Night& night) {
  testing::LoopbackHttpServer http;
  testing::ProgramFolder p({"START DATE=" + std::string(night.firstRun), "CDEC Server=" + http.base(),
                            "USGS Server=" + http.base(), "Write Unit Values= True", "Write Hourly Avg= True",
                            "Percent Missing Allowed= 0"},
                           kLines);
  testing::siteRows(p, kSites);
  const vb::VbDate firstDay = vb::CDate(night.firstDay);
  testing::lastRunAt(p, firstDay + 1.0 / 1440);
  const int64_t first = testing::usInstant2024(firstDay, kPacific);
  std::vector<int64_t> instants;
  for (const auto& [from, count] :
       {std::pair{night.firstRun, night.runs}, {night.laterRun, night.laterRuns}}) {
    const int64_t start = testing::usInstant2024(vb::CDate(from), kPacific);
    for (int k = 0; k < count; ++k) instants.push_back(start + 1800 * k);
  }
  vb::VbDate dayOfLastRun = 0;
  for (const int64_t instant : instants) {
    const vb::VbDate clock = testing::pacific(instant);
    const std::string when = vb::Format(clock, "yyyy-mm-dd hh:nn");
    SCOPED_TRACE("the run at " + when + (testing::usDaylight2024(instant, kPacific) ? " PDT" : " PST"));
    // What the services have published ten minutes before the run.
    http.routeText(
        testing::kServletPath,
        testing::kServletHead + testing::servletRows("20", "CFS", readings(first, instant - 600, 0)));
    http.routeText(testing::kWaterDataPath,
                   testing::waterDataPage("00060", "ft^3/s", readings(first, instant - 600, 1)));
    const testing::ProgramResult r = testing::runBatchAt(p, when, kZone);
    ASSERT_EQ(r.status, kExitFinished) << r.output << p.log();
    EXPECT_EQ(r.output.find("No data"), std::string::npos) << r.output;
    expectEveryComputedStep(p);
    const vb::VbDate today = vb::Int(clock);
    if (dayOfLastRun != 0 && today != dayOfLastRun) {
      // The first run after midnight: the day before is every line's.
      const int64_t dayBefore = std::llround((today - 1) * 1440);
      for (int dsid : {1102, 1101, -4001, -4004, -4006, -4003, -4005})
        EXPECT_EQ(stored(p, "rday", dsid).count(dayBefore), 1u) << dsid << "\n" << p.log();
    }
    dayOfLastRun = today;
  }
}

TEST(ComputedDaysProgram, RunsEveryHalfHourAcrossMidnightStoreEveryDayHourAndQuarterHour) {
  runNight({"2024-06-03", "2024-06-04 22:15", 7, "2024-06-05 23:45", 2});
}

// The night daylight time begins (no 02:00 hour) and the midnight that closes its day of 23 hours.
TEST(ComputedDaysProgram, RunsEveryHalfHourAcrossTheNightDaylightTimeBegins) {
  runNight({"2024-03-08", "2024-03-09 23:15", 8, "2024-03-10 23:15", 4});
}

// The night daylight time ends (01:00 to 02:00 twice) and the midnight that closes its day of 25
// hours.
TEST(ComputedDaysProgram, RunsEveryHalfHourAcrossTheNightDaylightTimeEnds) {
  runNight({"2024-11-01", "2024-11-02 23:15", 10, "2024-11-03 23:15", 4});
}

// A first run whose window is the day before and the run day: the gauges' closed day is the daily
// sum's and the daily ratio's in that run. The Water Data gauge lost its readings of 10:00 to
// 10:45 that day: the quarter-hour sums carry its value over them, so their day is an estimate,
// and so is the ratio of that day, marked on that day.
TEST(ComputedDaysProgram, ARunWhoseWindowIsTheDayBeforeStoresItsDay) {
  testing::LoopbackHttpServer http;
  testing::ProgramFolder p(
      {"START DATE=2024-06-05 06:15", "CDEC Server=" + http.base(), "USGS Server=" + http.base(),
       "Write Unit Values= True", "Write Hourly Avg= True", "Percent Missing Allowed= 10"},
      kLines);
  testing::siteRows(p, kSites);
  const int64_t first = testing::usInstant2024(vb::CDate("2024-06-04"), kPacific);
  const int64_t run = testing::usInstant2024(vb::CDate("2024-06-05 06:15"), kPacific);
  std::vector<Reading> water = readings(first, run - 600, 1);
  std::erase_if(
      water, [&](const Reading& r) { return r.epoch >= first + 10 * 3600 && r.epoch < first + 11 * 3600; });
  http.routeText(testing::kServletPath,
                 testing::kServletHead + testing::servletRows("20", "CFS", readings(first, run - 600, 0)));
  http.routeText(testing::kWaterDataPath, testing::waterDataPage("00060", "ft^3/s", water));
  const testing::ProgramResult r = testing::runBatch(p, kZone);
  ASSERT_EQ(r.status, kExitFinished) << r.output << p.log();
  expectEveryComputedStep(p);
  const vb::VbDate june4 = vb::CDate("2024-06-04");
  for (int dsid : {1102, 1101, -4001, -4004, -4006, -4003, -4005})
    EXPECT_EQ(stored(p, "rday", dsid).count(std::llround(june4 * 1440)), 1u) << dsid << "\n" << p.log();
  EXPECT_EQ(r.output.find("No data"), std::string::npos) << r.output;
  const auto source = [&](int dsid) {
    return testing::countRows(p.hdb, "select * from rday where datatype_site_id=" + std::to_string(dsid) +
                                         " and source=40 and abs(date_time - " + vb::CStr(june4) +
                                         ") < 0.0001");
  };
  for (int dsid : {-4001, -4004, -4005}) EXPECT_EQ(source(dsid), 1) << dsid;
  EXPECT_EQ(source(-4003), 0);  // the gauges' days are readings
  EXPECT_EQ(
      testing::countRows(p.hdb, "select * from rday where source=40 and date_time < " + vb::CStr(june4)), 0);
  EXPECT_NE(
      p.log().find("-4005: the computed values from 06/04/2024 00:00 to 06/04/2024 00:00 rest on P1 -4001 "
                   "stored as estimates (source 40): they are estimates, stored with source 40."),
      std::string::npos)
      << p.log();
}

}  // namespace
}  // namespace fw
