// Readings at the intervals real gauges keep, run by the flumewright executable in batch against a
// local service on a California clock and judged from the rows stored, against values worked out
// by hand: hourly readings off the hour keep their days, readings at any minute stand in the hour
// they fall in, rain tips at known instants land in their hours and days, the night daylight time
// ends counts every reading of its 25 hours, and readings with seconds lose nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "gauge_readings.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "program_folder.h"
#include "stored_rows.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::epochOf;
using testing::every;
using testing::kServletHead;
using testing::lastRunAt;
using testing::pacific;
using testing::ProgramFolder;
using testing::Reading;
using testing::rowsAt;
using testing::rowsOf;
using testing::runBatch;
using testing::servletRows;
using testing::siteRows;
using testing::waterDataPage;

constexpr const char* kServlet = testing::kServletPath;
constexpr const char* kItems = testing::kWaterDataPath;
constexpr const char* kPacific = "America/Los_Angeles";

const vb::VbDate kJune4 = 45447;      // 2024-06-04
const vb::VbDate kNovember2 = 45598;  // 2024-11-02; daylight time ends on the 3rd at 02:00 PDT

// A reading's value that tells its hour: 100 and twice the hour, 1 to 24, of the full hour that ends
// the hour it falls in on California's clock.
int valueOfItsHour(int64_t epoch) {
  const double t = pacific(epoch);
  return 100 + 2 * (static_cast<int>((t - static_cast<int64_t>(t)) * 24 + 1e-9) + 1);
}
// An hourly row whose value is not that of its own hour (00:00 is hour 24).
const std::string kNotItsHour =
    "abs(value - 100 - 2 * round((date_time - cast(date_time as integer)) * 24)) > 0.001 and abs(value - "
    "148) > "
    "0.001";

// A day number and a clock time of it.
vb::VbDate at(vb::VbDate day, int hour, int minute = 0) {
  return day + (hour * 60 + minute) / 1440.0;
}

const std::vector<std::string> kStore = {"Write Unit Values= True", "Write Hourly Avg= True",
                                         "Write Daily Max= True", "Percent Missing Allowed= 20%"};

std::vector<std::string> with(std::vector<std::string> settings, const std::vector<std::string>& more) {
  settings.insert(settings.end(), more.begin(), more.end());
  return settings;
}

// Hourly flows at :45, stages at :30 and half-hourly storages at :15 and :45 from 4 June: every
// reading is there, so every whole day keeps its daily value, and each hour's value is the reading
// of the hour it falls in (the reading at 09:45 is the hour ending 10:00).
TEST(ReadingIntervals, HourlyReadingsOffTheHourKeepTheirDaysAndStandInTheirOwnHours) {
  const int64_t from = epochOf(kJune4, 7 * 60);  // 2024-06-04 00:00 PDT
  const int64_t to = from + (2 * 24 + 6) * 3600;
  std::vector<Reading> flows, stages, storages;
  auto hourValue = [](int64_t e) { return std::to_string(valueOfItsHour(e)); };
  for (int64_t e = from + 45 * 60; e <= to; e += 3600) flows.push_back({e, hourValue(e)});
  for (int64_t e = from + 30 * 60; e <= to; e += 3600) stages.push_back({e, hourValue(e)});
  for (int64_t e = from + 15 * 60; e <= to; e += 1800) storages.push_back({e, hourValue(e)});
  testing::LoopbackHttpServer http;
  http.routeText(kServlet, kServletHead + servletRows("20", "CFS", flows) + servletRows("1", "FEET", stages) +
                               servletRows("15", "AF", storages));
  ProgramFolder p(with({"CDEC Server=" + http.base(), "START DATE=2024-06-06 06:15"}, kStore),
                  {"ORO; 1102; Flow; Oroville; 0; 0; ", "ORO; 2102; Stage; Oroville; 0; 0; ",
                   "ORO; 4102; Storage; Oroville; 0; 0; "});
  lastRunAt(p, vb::CDate("2024-06-04 00:03"));
  siteRows(p,
           "('102', 1102, 'Oroville', 1, 'cfs', '20', 'CA'), ('102', 2102, 'Oroville', 2, 'ft', '1', 'CA'), "
           "('102', 4102, 'Oroville', 5, 'af', '15', 'CA')");
  const testing::ProgramResult r = runBatch(p, kPacific);
  EXPECT_EQ(r.status, 0) << p.log();
  for (int dsid : {1102, 2102, 4102}) {
    SCOPED_TRACE(dsid);
    // The hours 01:00 to 24:00 of a day hold 102 to 148: the day's mean is 125.
    EXPECT_EQ(rowsAt(p, "rday", dsid, kJune4 + 1, 125), 1) << p.log();
    EXPECT_EQ(rowsOf(p, "rday", dsid, "abs(date_time - " + vb::CStr(kJune4) + ") < 0.0001"), 1) << p.log();
    for (int h = 1; h <= 24; ++h)
      EXPECT_EQ(rowsAt(p, "rhour", dsid, at(kJune4 + 1, h), 100 + 2 * h), 1) << h << "\n" << p.log();
    EXPECT_EQ(rowsOf(p, "rhour", dsid, kNotItsHour), 0) << p.log();
  }
}

// Quarter hours at :07, :22, :37 and :52, as satellite-telemetry gauges report: each hour's value
// is the mean of the four readings of the hour it ends, and a day with them all keeps its value.
TEST(ReadingIntervals, QuarterHoursOffTheHourStandInTheHourTheyFallIn) {
  const int64_t from = epochOf(kJune4, 7 * 60);  // 2024-06-04 00:00 PDT
  std::vector<Reading> flows;
  for (int64_t e = from + 7 * 60; e <= from + (2 * 24 + 6) * 3600; e += 900)
    flows.push_back({e, std::to_string(valueOfItsHour(e))});
  testing::LoopbackHttpServer http;
  http.routeText(kServlet, kServletHead + servletRows("20", "CFS", flows));
  ProgramFolder p(with({"CDEC Server=" + http.base(), "START DATE=2024-06-06 06:15"}, kStore),
                  {"ORO; 1102; Flow; Oroville; 0; 0; "});
  lastRunAt(p, vb::CDate("2024-06-04 00:03"));
  siteRows(p, "('102', 1102, 'Oroville', 1, 'cfs', '20', 'CA')");
  const testing::ProgramResult r = runBatch(p, kPacific);
  EXPECT_EQ(r.status, 0) << p.log();
  EXPECT_EQ(rowsAt(p, "rday", 1102, kJune4 + 1, 125), 1) << p.log();
  for (int h : {1, 11, 12, 24})
    EXPECT_EQ(rowsAt(p, "rhour", 1102, at(kJune4 + 1, h), 100 + 2 * h), 1) << h << "\n" << p.log();
  EXPECT_EQ(rowsOf(p, "rhour", 1102, kNotItsHour), 0) << p.log();
}

// A rain gauge that reports each tip of 0.01 inch at its own minute: every tip is in the hour and
// the day it falls in, 23:59 in the hour ending 24:00 of its day, 00:40 in the hour ending 01:00
// of the next; no day of them is dropped for readings that were never due; the first tip of the
// window is rain like every other.
TEST(ReadingIntervals, RainTipsAtKnownInstantsLandInTheirHoursAndDays) {
  struct Tip {
    vb::VbDate day;
    int hour, minute;
  };
  const Tip tips[] = {{kJune4, 3, 17},     {kJune4, 3, 18},      {kJune4, 7, 2},      {kJune4, 7, 41},
                      {kJune4, 15, 33},    {kJune4, 23, 59},     {kJune4 + 1, 0, 40}, {kJune4 + 1, 0, 41},
                      {kJune4 + 1, 6, 13}, {kJune4 + 1, 18, 20}, {kJune4 + 2, 2, 0}};
  std::vector<Reading> readings;
  for (const Tip& t : tips)
    readings.push_back({epochOf(t.day, (t.hour + 7) * 60 + t.minute), "0.01"});  // PDT is UTC-7
  testing::LoopbackHttpServer http;
  http.routeText(kServlet, kServletHead + servletRows("16", "INCHES", readings));
  ProgramFolder p(with({"CDEC Server=" + http.base(), "START DATE=2024-06-06 06:15"}, kStore),
                  {"ORO; 11102; Rain; Oroville; 0; 0; "});
  lastRunAt(p, vb::CDate("2024-06-04 00:03"));
  siteRows(p, "('102', 11102, 'Oroville', 11, 'inches', '16', 'CA')");
  const testing::ProgramResult r = runBatch(p, kPacific);
  EXPECT_EQ(r.status, 0) << p.log();
  EXPECT_EQ(rowsAt(p, "rday", 11102, kJune4, 0.06), 1) << p.log();
  EXPECT_EQ(rowsAt(p, "rday", 11102, kJune4 + 1, 0.04), 1) << p.log();
  const std::pair<vb::VbDate, double> hours[] = {{at(kJune4, 4), 0.02},      {at(kJune4, 8), 0.02},
                                                 {at(kJune4, 16), 0.01},     {at(kJune4 + 1, 0), 0.01},
                                                 {at(kJune4 + 1, 1), 0.02},  {at(kJune4 + 1, 7), 0.01},
                                                 {at(kJune4 + 1, 19), 0.01}, {at(kJune4 + 2, 2), 0.01}};
  for (const auto& [when, rain] : hours)
    EXPECT_EQ(rowsAt(p, "rhour", 11102, when, rain), 1) << vb::Format(when, "mm/dd hh:nn") << "\n" << p.log();
  EXPECT_EQ(rowsOf(p, "rhour", 11102), 8) << p.log();
}

// The night daylight time ends (3 November 2024) a quarter-hour rain gauge of 0.01 inch a reading,
// from 00:15 on 2 November: the day of 2 November is 96 readings (0.96, its first reading counted),
// that of 3 November 25 hours and 100 readings (1.00), and the hour the clock repeats, stamped
// 02:00, holds the eight readings of its two hours. The unit values keep one reading per clock
// time, and the error log says which were left out.
void expectTheFallBackDay(const ProgramFolder& p, int dsid) {
  const vb::VbDate day = kNovember2 + 1;
  EXPECT_EQ(rowsAt(p, "rday", dsid, kNovember2, 0.96), 1) << p.log();
  EXPECT_EQ(rowsAt(p, "rday", dsid, day, 1.0), 1) << p.log();
  EXPECT_EQ(rowsAt(p, "rhour", dsid, at(day, 1), 0.04), 1) << p.log();
  EXPECT_EQ(rowsAt(p, "rhour", dsid, at(day, 2), 0.08), 1) << p.log();
  EXPECT_EQ(rowsAt(p, "rhour", dsid, at(day, 3), 0.04), 1) << p.log();
  EXPECT_EQ(rowsOf(p, "rhour", dsid,
                   "date_time > " + vb::CStr(day + 0.0001) + " and date_time < " + vb::CStr(day + 1.0001)),
            24)
      << p.log();
  EXPECT_EQ(rowsOf(p, "runit", dsid,
                   "date_time > " + vb::CStr(day + 0.0001) + " and date_time < " + vb::CStr(day + 1.0001)),
            96)
      << p.log();
  EXPECT_EQ(p.count(std::to_string(dsid) +
                    " 11/03/2024: 4 readings of the hour the clock repeats when daylight time ends were not "
                    "stored as unit values"),
            1)
      << p.log();
}

// Quarter-hour rain of 0.01 from 2024-11-02 00:15 PDT to 2024-11-04 06:00 PST, at their instants.
std::vector<Reading> fallBackRain() {
  return every(15, epochOf(kNovember2, 7 * 60 + 15), epochOf(kNovember2 + 2, 14 * 60), "0.01");
}

// Runs one rain line whose service (`path`, answering `reply`) is named by `settings`, over the
// night daylight time ends, and judges its rows.
void runTheFallBackDay(const std::string& path, const std::string& reply, std::vector<std::string> settings,
                       const std::string& station, int dsid, const std::string& rsite) {
  testing::LoopbackHttpServer http;
  http.routeText(path, reply);
  for (std::string& setting : settings)
    if (setting.back() == '=') setting += http.base();
  settings.push_back("START DATE=2024-11-04 06:15");
  ProgramFolder p(with(settings, kStore), {station + "; " + std::to_string(dsid) + "; Rain; Gauge; 0; 0; "});
  lastRunAt(p, vb::CDate("2024-11-02 00:03"));
  siteRows(p, rsite);
  const testing::ProgramResult r = runBatch(p, kPacific);
  EXPECT_EQ(r.status, 0) << p.log();
  expectTheFallBackDay(p, dsid);
}

TEST(ReadingIntervals, TheFallBackDayCountsEveryReadingOfItsRainOnTheDataExchange) {
  runTheFallBackDay(kServlet, kServletHead + servletRows("16", "INCHES", fallBackRain()), {"CDEC Server="},
                    "ORO", 11102, "('102', 11102, 'Oroville', 11, 'inches', '16', 'CA')");
}

TEST(ReadingIntervals, TheFallBackDayCountsEveryReadingOfItsRainOnWaterData) {
  runTheFallBackDay(kItems, waterDataPage("00045", "in", fallBackRain()), {"USGS Server="}, "09380000", 11101,
                    "('101', 11101, 'Colorado R', 11, 'in', '45', 'CA')");
}

// The RDB service writes the gauge's own clock with each row's zone code (PDT, then PST).
TEST(ReadingIntervals, TheFallBackDayCountsEveryReadingOfItsRainOnTheRdbService) {
  const std::string reply = testing::rdbReply("00045", fallBackRain(), -8, {"PST", "PDT"});
  runTheFallBackDay(testing::kRdbPath, reply, {"USGS Server=", "USGS Service=NWIS"}, "09380000", 11101,
                    "('101', 11101, 'Colorado R', 11, 'in', '45', 'CA')");
}

// Water Data gives each reading's instant to the second: a tip at 12:00:40 beside the quarter-hour
// reading of 12:00:00 is a reading of its own, in the hour ending 13:00, and the day's rain holds
// it (0.97); a flow of 300 cfs at 12:00:40 beside 150 at 12:00 is the day's maximum. No clock
// changes that day, and the error log says nothing of a repeated hour.
TEST(ReadingIntervals, ReadingsWithSecondsAreNotLostFromTheDay) {
  const int64_t from = epochOf(kJune4, 7 * 60 + 15);  // 2024-06-04 00:15 PDT
  const int64_t to = epochOf(kJune4 + 2, 13 * 60);    // 2024-06-06 06:00 PDT
  const int64_t tip = epochOf(kJune4, 19 * 60) + 40;  // 2024-06-04 12:00:40 PDT
  struct Case {
    const char* name;
    const char* code;
    const char* unit;
    const char* every;
    const char* extra;
    const char* rsite;
  } cases[] = {
      {"rain", "00045", "in", "0.01", "0.01", "('101', 11101, 'Colorado R', 11, 'in', '45', 'CA')"},
      {"flow", "00060", "ft^3/s", "150", "300", "('101', 11101, 'Colorado R', 1, 'cfs', '60', 'CA')"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Reading> readings = every(15, from, to, c.every);
    for (std::size_t i = 0; i < readings.size(); ++i)
      if (readings[i].epoch > tip) {
        readings.insert(readings.begin() + static_cast<std::ptrdiff_t>(i), Reading{tip, c.extra});
        break;
      }
    testing::LoopbackHttpServer http;
    http.routeText(kItems, waterDataPage(c.code, c.unit, readings));
    ProgramFolder p(with({"USGS Server=" + http.base(), "START DATE=2024-06-06 06:15"}, kStore),
                    {"09380000; 11101; Flow; Colorado R; 0; 0; "});
    lastRunAt(p, vb::CDate("2024-06-04 00:03"));
    siteRows(p, c.rsite);
    const testing::ProgramResult r = runBatch(p, kPacific);
    EXPECT_EQ(r.status, 0) << p.log();
    EXPECT_EQ(rowsAt(p, "runit", 11101, at(kJune4, 12) + 40 / 86400.0, vb::Val(c.extra)), 1) << p.log();
    if (std::string(c.name) == "rain") {
      EXPECT_EQ(rowsAt(p, "rday", 11101, kJune4, 0.97), 1) << p.log();
      EXPECT_EQ(rowsAt(p, "rhour", 11101, at(kJune4, 12), 0.04), 1) << p.log();
      EXPECT_EQ(rowsAt(p, "rhour", 11101, at(kJune4, 13), 0.05), 1) << p.log();
    } else {
      EXPECT_EQ(rowsOf(p, "rdaymax", 11101, "abs(value - 300) < 0.001"), 1) << p.log();
    }
    EXPECT_EQ(p.count("the clock repeats"), 0) << p.log();
  }
}

}  // namespace
}  // namespace fw
