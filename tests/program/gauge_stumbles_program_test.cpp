// Gauges as they stumble, run by the flumewright executable in batch against a local service and
// judged from the rows stored: a lone glitch in a running total restarts nothing and invents no
// rain or alert, a total that starts again counts its new season, an hour without a reading is
// no row and pushes no reading into another hour, and a day without a reading has no daily value.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "program_folder.h"
#include "stored_rows.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::cdecServlet;
using testing::lastRunAt;
using testing::ProgramFolder;
using testing::rowsAt;
using testing::rowsOf;
using testing::runBatch;
using testing::siteRows;

const vb::VbDate kSeptember30 = 45565;  // 2024-09-30, the last day of a water year

// A data exchange gauge's accumulated precipitation (sensor 2, "INCHES"), hourly from 20:00 on 30
// September 2024, read by two lines: the total itself (9102) and its increments, a five-digit
// series stored as rain with an alert at half an inch in an hour (10102).
struct TotalCase {
  const char* what;
  std::vector<std::string> readings;
  std::vector<double> held;  // the total's unit values
  std::vector<double> rain;  // the increments' unit values
};

TEST(GaugeStumbles, ARunningTotalStartsAgainOnlyWhereTheReadingAfterTheDropConfirmsIt) {
  const TotalCase cases[] = {
      {"a lone 0 between two readings at the top",
       {"40.00", "40.00", "0", "40.05", "40.05", "40.07"},
       {40, 40, 40, 40.05, 40.05, 40.07},
       {0, 0, 0, 0.05, 0, 0.02}},
      {"a lone -0.01",
       {"40.00", "40.00", "-0.01", "40.05", "40.05", "40.07"},
       {40, 40, 40, 40.05, 40.05, 40.07},
       {0, 0, 0, 0.05, 0, 0.02}},
      {"a lone reading under half of the total",
       {"40.00", "40.00", "15.3", "40.05", "40.05", "40.07"},
       {40, 40, 40, 40.05, 40.05, 40.07},
       {0, 0, 0, 0.05, 0, 0.02}},
      {"the gauge's noise", {"40.00", "39.98", "40.00", "40.05"}, {40, 40, 40, 40.05}, {0, 0, 0, 0.05}},
      {"a water-year reset to 0",
       {"25.40", "25.40", "25.40", "25.40", "0.00", "0.02", "0.02", "0.05"},
       {25.4, 25.4, 25.4, 25.4, 0, 0.02, 0.02, 0.05},
       {0, 0, 0, 0, 0, 0.02, 0, 0.03}},
      {"a water-year reset read first at 0.03",
       {"25.40", "25.40", "25.40", "25.40", "0.03", "0.05", "0.10"},
       {25.4, 25.4, 25.4, 25.4, 0.03, 0.05, 0.1},
       {0, 0, 0, 0, 0.03, 0.02, 0.05}},
      {"a serviced gauge",
       {"12.00", "12.00", "3.10", "3.11", "3.15"},
       {12, 12, 3.1, 3.11, 3.15},
       {0, 0, 0, 0.01, 0.04}},
      {"a drop in the reply's last reading", {"40.00", "40.02", "0.00"}, {40, 40.02, 40.02}, {0, 0.02, 0}},
  };
  for (const TotalCase& k : cases) {
    SCOPED_TRACE(k.what);
    testing::LoopbackHttpServer http;
    http.routeText("/dynamicapp/req/CSVDataServlet",
                   cdecServlet({{"2", "INCHES", 20, k.readings}}, kSeptember30));
    ProgramFolder p({"CDEC Server=" + http.base(), "START DATE=2024-10-01 06:15", "Write Unit Values= True",
                     "Write Hourly Avg= True", "Write Daily Max= True", "Percent Missing Allowed= 100",
                     "Alert Start Time=-48"},
                    {"ORO; 9102; Precip; Oroville; 0; 0; ",
                     "ORO; 10102; Rain-Alert>0.5-HOUR-0.5 MINOR,2 MAJOR; Oroville; 0; 0; "});
    lastRunAt(p, vb::CDate("2024-09-30 00:03"));
    siteRows(p,
             "('102', 9102, 'Oroville', 9, 'inches', '2', 'CA'), ('102', 10102, 'Oroville', 9, 'inches', "
             "'2', 'CA')");
    const testing::ProgramResult r = runBatch(p, "America/Los_Angeles");
    EXPECT_EQ(r.status, 0) << p.log();
    for (std::size_t h = 0; h < k.held.size(); ++h) {
      const vb::VbDate when = kSeptember30 + (20 + static_cast<double>(h)) / 24;
      EXPECT_EQ(rowsAt(p, "runit", 9102, when, k.held[h]), 1) << "total at " << h << "\n" << p.log();
      EXPECT_EQ(rowsAt(p, "runit", 10102, when, k.rain[h]), 1) << "rain at " << h << "\n" << p.log();
    }
    // Nothing below what the gauge held, in the hours or as the day's least; no alert.
    if (k.held.front() == 40) {
      EXPECT_EQ(rowsOf(p, "rhour", 9102, "value < 39.9"), 0) << p.log();
      EXPECT_EQ(rowsOf(p, "rdaymin", 9102, "value < 39.9"), 0) << p.log();
    }
    EXPECT_EQ(rowsOf(p, "rhour", 10102, "value > 0.1"), 0) << p.log();
    EXPECT_FALSE(std::filesystem::exists(p.folder / "Flumewright_Alert.txt"))
        << testing::readFile(p.folder / "Flumewright_Alert.txt");
  }
}

// A gauge's hourly flow with a reading missing, then three: each hour's value stands at the full
// hour that ends the hour its reading is in; a missing hour is no row. Quarter-hour readings with
// a missing hour between: no hour takes a reading of another.
TEST(GaugeStumbles, AnHourWithoutAReadingIsNoRowAndMovesNoOtherHour) {
  const vb::VbDate day = kSeptember30;
  testing::LoopbackHttpServer http;
  std::string reply =
      cdecServlet({{"20", "CFS", 9, {"100", "", "110", "120", "130", "", "", "", "170", "180"}}}, day);
  // The quarter hours of a stage, 10:15 to 11:00 and 12:15 to 13:00 (11:15 to 12:00 missing).
  for (int q = 0; q < 12; ++q) {
    if (q >= 4 && q < 8) continue;
    const std::string when = vb::Format(day + (10 * 60 + 15 * (q + 1)) / 1440.0, "yyyymmdd hhnn");
    reply += "ORO,H,1,SENSOR," + when + "," + when + "," + (q < 4 ? "5.0" : "7.0") + ", ,FEET\r\n";
  }
  http.routeText("/dynamicapp/req/CSVDataServlet", reply);
  ProgramFolder p({"CDEC Server=" + http.base(), "START DATE=2024-09-30 21:15", "Write Unit Values= True",
                   "Write Hourly Avg= True", "Percent Missing Allowed= 100"},
                  {"ORO; 1102; Flow; Oroville; 0; 0; ", "ORO; 2102; Stage; Oroville; 0; 0; "});
  lastRunAt(p, vb::CDate("2024-09-29 00:03"));
  siteRows(p,
           "('102', 1102, 'Oroville', 1, 'cfs', '20', 'CA'), ('102', 2102, 'Oroville', 2, 'ft', '1', 'CA')");
  const testing::ProgramResult r = runBatch(p, "America/Los_Angeles");
  EXPECT_EQ(r.status, 0) << p.log();
  for (const auto& [hour, value] :
       std::vector<std::pair<int, double>>{{11, 110}, {12, 120}, {13, 130}, {17, 170}, {18, 180}})
    EXPECT_EQ(rowsAt(p, "rhour", 1102, day + hour / 24.0, value), 1) << hour << "\n" << p.log();
  for (int hour : {10, 14, 15, 16})
    EXPECT_EQ(rowsOf(p, "rhour", 1102, "abs(date_time - " + vb::CStr(day + hour / 24.0) + ") < 0.0001"), 0)
        << hour << "\n"
        << p.log();
  EXPECT_EQ(rowsAt(p, "rhour", 2102, day + 11 / 24.0, 5.0), 1) << p.log();
  EXPECT_EQ(rowsAt(p, "rhour", 2102, day + 13 / 24.0, 7.0), 1) << p.log();
  EXPECT_EQ(rowsOf(p, "rhour", 2102, "abs(date_time - " + vb::CStr(day + 12 / 24.0) + ") < 0.0001"), 0)
      << p.log();
  EXPECT_EQ(rowsOf(p, "rhour", 2102, "value > 5.0 and value < 7.0"), 0) << p.log();
  EXPECT_EQ(rowsOf(p, "rhour", 2102), 2) << p.log();  // one row an hour: the hours ending 11:00 and 13:00
}

// The weather service's grid says "not forecast" with null values: a temperature line with none
// stores no unit value, no hour and no day, whatever "Percent Missing Allowed" allows, and says
// that it stored nothing.
TEST(GaugeStumbles, ADayWithoutAReadingHasNoDailyValue) {
  testing::LoopbackHttpServer http;
  http.route("/points/38.58,-121.49", "forecasts/points_sacramento.json");
  std::string grid = testing::readFile(testing::fixturesFolder() / "forecasts/gridpoints_sto.json");
  const std::size_t from = grid.find("\"temperature\"");
  const std::size_t to = grid.find("\"dewpoint\"");
  ASSERT_NE(from, std::string::npos);
  std::string temperature = grid.substr(from, to - from);
  for (std::size_t at = temperature.find("\"value\""); at != std::string::npos;
       at = temperature.find("\"value\"", at + 1)) {
    const std::size_t colon = temperature.find(':', at);
    const std::size_t end = temperature.find_first_of(",}", colon);
    temperature.replace(colon + 1, end - colon - 1, " null");
  }
  grid.replace(from, to - from, temperature);
  http.routeText("/gridpoints/STO/41,68", grid);
  ProgramFolder p({"NWS Forecast Server=" + http.base(), "NWS API Server=" + http.base(),
                   "NWS Forecast Road=API", "START DATE=02/10/2025 08:00", "Future Days=2",
                   "Percent Missing Allowed= 100", "Write Unit Values= True", "Write Hourly Avg= True"},
                  {"FORECAST-NWS; 2502; Temp; Sacramento; 0; 38.58,-121.49; "});
  siteRows(p, "('1', 2502, 'Sacramento', 17, 'F', 'temp', 'CA')");
  runBatch(p, "America/Los_Angeles");
  // The line says why it stored nothing.
  EXPECT_EQ(p.count("FORECAST-NWS 2502 Every reading of the line was missing"), 1) << p.log();
  for (const char* table : {"runit", "rhour", "rday"})
    EXPECT_EQ(rowsOf(p, table, 2502), 0) << table << "\n" << p.log();
}

}  // namespace
}  // namespace fw
