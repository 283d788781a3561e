// Readings stored as the services give them, run by the flumewright executable in batch: the snow
// water of a SNOTEL station in melt falls in every table as it falls in the report, and a north
// wind is one direction, 4 quarter circles, in the unit values and the hours alike.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "program_folder.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::countRows;
using testing::ProgramFolder;

// Rows of a table of one series at a time (a day number with its time), and of one value.
int rowsAt(const ProgramFolder& p, const char* table, int dsid, vb::VbDate when, const std::string& value) {
  return countRows(p.hdb, std::string("select * from ") + table +
                              " where datatype_site_id=" + std::to_string(dsid) + " and abs(date_time - " +
                              vb::CStr(when) + ") < 0.0001 and abs(value - " + value + ") < 0.0001");
}

// An hourly SNOTEL report of a station in melt, as the report generator gives it: from 2.5 in at
// 00:00 on 4 June 2024 a tenth of an inch less every three hours, to 1.3 in at 12:00 on 5 June.
std::string meltingReport() {
  std::string report =
      "#------------------------------------------------- WARNING "
      "--------------------------------------------\n"
      "#\n"
      "# The data you have obtained from this automated Natural Resources Conservation Service\n"
      "# database are subject to revision regardless of indicated Quality Assurance level.\n"
      "#\n"
      "# Snow Telemetry (SNOTEL) and Snow Course Data\n"
      "#\n"
      "# Hourly Start of Hour Values Retrieved: 2024-06-05 13:15:00\n"
      "#\n"
      "# Data for the following site(s) are contained in this file:\n"
      "#\n"
      "#\tSNOTEL 927: Snowslide Canyon, AZ, Sntl\n"
      "#\n"
      "# Column Name,Description\n"
      "# Date,Date\n"
      "# WTEQ,Snow Water Equivalent (in) Start of Hour Values\n"
      "#\n"
      "Date (GMT-07:00),Snowslide Canyon (927) Snow Water Equivalent (in) Start of Hour Values\n";
  for (int h = 0; h <= 36; ++h)
    report += vb::Format(45447 + h / 24.0, "yyyy-mm-dd hh:nn") + "," + vb::CStr(2.5 - 0.1 * (h / 3)) + "\n";
  return report;
}

TEST(StoredAsGiven, SnowWaterInMeltIsStoredAsTheReportGivesItInEveryTable) {
  testing::LoopbackHttpServer http;
  http.routeText("/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/-48,0/WTEQ::value",
                 meltingReport());
  ProgramFolder p({"SNOTEL Server=" + http.base(), "START DATE=2024-06-05 13:15", "Write Unit Values= True",
                   "Write Hourly Avg= True"},
                  {"927; 23101; SWE; Snowslide Canyon; 0; 0; "});
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
      "source, state) values ('101', 23101, 'Snowslide Canyon', 23, 'in', 'WTEQ', '927', 'AZ')");
  // The last run a day before: the window starts on 4 June.
  testing::execSql(p.hdb, "insert into rupdate (datatype_site_id, note, updated, value) values (0, 'run', " +
                              testing::dateSql(vb::CDate("2024-06-04 00:03")) + ", 0)");
  const testing::ProgramResult r = testing::runProgram(p.run({"BATCH"}));
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.status, 0) << p.log();
  // Every unit value is the report's, none held at the window's first 2.5.
  ASSERT_EQ(countRows(p.hdb, "select * from runit where datatype_site_id=23101"), 37) << p.log();
  for (int h = 0; h <= 36; ++h)
    EXPECT_EQ(rowsAt(p, "runit", 23101, 45447 + h / 24.0, vb::CStr(2.5 - 0.1 * (h / 3))), 1) << h << "\n"
                                                                                             << p.log();
  // The hours and the closed day take the last value of their span: 1.3 at 12:00 of 5 June, the
  // 1.7 of 00:00 that closes 4 June.
  EXPECT_EQ(rowsAt(p, "rhour", 23101, 45448 + 12 / 24.0, "1.3"), 1) << p.log();
  EXPECT_EQ(rowsAt(p, "rhour", 23101, 45448, "1.7"), 1) << p.log();
  EXPECT_EQ(
      countRows(p.hdb, "select * from rhour where datatype_site_id=23101 and value > 2.45 and date_time > " +
                           vb::CStr(45447 + 3 / 24.0)),
      0);
  EXPECT_EQ(rowsAt(p, "rday", 23101, 45447, "1.7"), 1) << p.log();
}

// A CDEC servlet reply of a wind direction in degrees: north from either side of 0 every hour of 5
// June 2024 to 12:00, then east at 13:00.
std::string northWind() {
  std::string reply =
      "STATION_ID,DURATION,SENSOR_NUMBER,SENSOR_TYPE,DATE TIME,OBS DATE,VALUE,DATA_FLAG,UNITS\r\n";
  const int degrees[] = {350, 0, 5, 360, 355, 2, 358, 1, 3, 359, 0, 4, 357, 90};
  for (int h = 0; h <= 13; ++h) {
    const std::string when = vb::Format(45448 + h / 24.0, "yyyymmdd hhnn");
    reply += "ORO,H,10,WIND DR," + when + "," + when + "," + std::to_string(degrees[h]) + ", ,DEG\r\n";
  }
  return reply;
}

TEST(StoredAsGiven, ANorthWindIsFourQuarterCirclesInTheUnitValuesAndTheHoursAlike) {
  testing::LoopbackHttpServer http;
  http.routeText("/dynamicapp/req/CSVDataServlet", northWind());
  ProgramFolder p({"CDEC Server=" + http.base(), "START DATE=2024-06-05 13:15", "Write Unit Values= True",
                   "Write Hourly Avg= True"},
                  {"ORO; 19101; Wind Dir; Oroville; 0; 0; "});
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
      "source, state) values ('101', 19101, 'Oroville', 19, 'deg', '10', '', 'CA')");
  // The exchange's hours are California's: a clock in the station's zone keeps them as written.
  testing::ProgramRun run = p.run({"BATCH"});
  run.env["TZ"] = "America/Los_Angeles";
  const testing::ProgramResult r = testing::runProgram(run);
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.status, 0) << p.log();
  const std::string beforeEast = " and date_time < " + vb::CStr(45448 + 12.5 / 24.0);
  for (const char* table : {"runit", "rhour"}) {
    SCOPED_TRACE(table);
    const std::string series = std::string("select * from ") + table + " where datatype_site_id=19101";
    EXPECT_GE(countRows(p.hdb, series + beforeEast), table == std::string("runit") ? 13 : 12) << p.log();
    EXPECT_EQ(countRows(p.hdb, series + beforeEast + " and value <> 4"), 0) << p.log();
  }
  // Another direction is what it was: 90 degrees is east, 1.
  EXPECT_EQ(rowsAt(p, "runit", 19101, 45448 + 13 / 24.0, "1"), 1) << p.log();
}

}  // namespace
}  // namespace fw
