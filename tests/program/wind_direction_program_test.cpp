// A wind direction (a line of data type 19) run by the flumewright executable in batch against
// local replies, on roads whose readers hand its readings on as plain degrees (the Water Data API's
// parameter 00036, a SNOTEL report's WDIRV): its hours and days are vector means in the unit of
// its readings, so a north wind (350, 355, 5, 10) stays north and is never stored as south, an
// east wind stays east, and a reading that is no direction is missing, not averaged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/launch.h"
#include "platform/vb/format.h"
#include "program_folder.h"
#include "stored_rows.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::lastRunAt;
using testing::ProgramFolder;
using testing::runBatch;
using testing::Series;
using testing::siteRows;

constexpr double kRunDay = 45448;  // 2024-06-05; the runs are at 13:15
constexpr double kDayBefore = kRunDay - 1;

struct Row {
  vb::VbDate when;
  double value;
};

// The rows of a table for one series, in time order.
std::vector<Row> storedRows(const ProgramFolder& p, const std::string& table, int dsid) {
  testing::TestConnection c(p.hdb);
  const db::QueryResult q = c.run("select date_time, value from " + table +
                                  " where datatype_site_id=" + std::to_string(dsid) + " order by date_time");
  std::vector<Row> rows;
  for (std::size_t i = 0; i < q.rowCount(); ++i)
    rows.push_back({q.cells[2 * i].toDate(), q.cells[2 * i + 1].toDouble()});
  return rows;
}

std::string shown(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& r : rows)
    text += vb::Format(r.when, "mm/dd/yyyy hh:nn") + " " + std::to_string(r.value) + "\n";
  return text;
}

// The value of the row at `when`, or NaN.
double valueAt(const std::vector<Row>& rows, vb::VbDate when) {
  for (const Row& r : rows)
    if (std::fabs(r.when - when) < 0.0001) return r.value;
  return std::nan("");
}

// `cycle` over and over, `count` readings.
std::vector<std::string> repeated(const std::vector<std::string>& cycle, std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t k = 0; k < count; ++k) out.push_back(cycle[k % cycle.size()]);
  return out;
}

// What a line stored: its unit values, hours, days and the days' maximum and minimum.
struct Stored {
  std::vector<Row> units, hours, days, most, least;
  std::string log;
};

// One batch run of a line of data type 19 (its station line and rsite row) against the server
// named by `server` (a "... Server=" key), on 5 June 2024 at 13:15 with the window from 4 June:
// what the line stored.
Stored runLine(const std::string& server, const std::string& station, int dsid, const std::string& siteRow) {
  ProgramFolder p({server, "START DATE=2024-06-05 13:15", "Write Unit Values= True", "Write Hourly Avg= True",
                   "Write Daily Max= True", "Percent Missing Allowed= 10"},
                  {station});
  lastRunAt(p, vb::CDate("2024-06-04 00:03"));
  siteRows(p, siteRow);
  const testing::ProgramResult r = runBatch(p, "America/Phoenix");
  EXPECT_EQ(r.status, kExitFinished) << p.log();
  return {storedRows(p, "runit", dsid),   storedRows(p, "rhour", dsid),   storedRows(p, "rday", dsid),
          storedRows(p, "rdaymax", dsid), storedRows(p, "rdaymin", dsid), p.log()};
}

// A gauge's wind direction every 15 minutes from 00:15 of the day before the run day to 12:00 of
// the run day (144 readings), served by the Water Data API in degrees, for one line of data
// type 19 whose rsite unit is "direction".
Stored gaugeRun(const std::vector<std::string>& readings) {
  testing::LoopbackHttpServer http;
  http.routeText("/ogcapi/v1/collections/continuous/items", testing::waterData({Series{.code = "00036",
                                                                                       .unit = "deg",
                                                                                       .firstHour = 0,
                                                                                       .values = readings,
                                                                                       .stepMinutes = 15,
                                                                                       .firstMinute = 15}},
                                                                               kDayBefore));
  return runLine("USGS Server=" + http.base(), "09380000; 19101; Wind Dir; Colorado R; 0; 0; ", 19101,
                 "('101', 19101, 'Colorado R', 19, 'direction', '36', 'AZ')");
}

// A north wind, 350, 355, 5 and 10 degrees in every hour, once had every hour and its day stored
// as 180, a south wind (the plain mean of the numbers), with 355 and 5 as the day's maximum and
// minimum. Its hours and its day are north, in degrees as its readings are: 360, never 0.
TEST(WindDirectionProgram, ANorthWindOnTheGaugeRoadStaysNorthInDegrees) {
  const Stored s = gaugeRun(repeated({"350", "355", "5", "10"}, 144));
  ASSERT_EQ(s.units.size(), 144u) << s.log;
  // The readings are stored in degrees, as the reply gives them.
  EXPECT_EQ(valueAt(s.units, kDayBefore + 0.25 / 24), 350) << shown(s.units);
  EXPECT_EQ(valueAt(s.units, kDayBefore + 0.75 / 24), 5) << shown(s.units);

  ASSERT_EQ(s.hours.size(), 36u) << shown(s.hours) << s.log;
  for (const Row& h : s.hours) EXPECT_EQ(h.value, 360) << vb::Format(h.when, "mm/dd/yyyy hh:nn");

  ASSERT_EQ(s.days.size(), 1u) << shown(s.days) << s.log;  // the run day is still open
  EXPECT_EQ(s.days[0].when, kDayBefore);
  EXPECT_EQ(s.days[0].value, 360);
  // The day's maximum is its most frequent of the sixteen points, north; its minimum one of the
  // points, in degrees too.
  EXPECT_EQ(valueAt(s.most, kDayBefore), 360) << shown(s.most);
  const double least = valueAt(s.least, kDayBefore);
  EXPECT_GE(least, 22.5) << shown(s.least);
  EXPECT_LE(least, 360) << shown(s.least);
  EXPECT_EQ(std::fmod(least, 22.5), 0) << shown(s.least);
}

// An east wind stays east, in hours, day and sectors alike; a reading that is no direction (above
// 360, below 0, or a service's missing mark) is missing, and no hour turns toward it.
TEST(WindDirectionProgram, AnEastWindStaysEastAndAReadingThatIsNoDirectionIsMissing) {
  std::vector<std::string> readings = repeated({"85", "90", "95", "90"}, 144);
  // Each in place of a 90, so that the hour's other readings are east.
  readings[5] = "400";      // 01:30
  readings[23] = "-5";      // 06:00
  readings[41] = "-9999";   // 10:30
  readings[63] = "999999";  // 16:00
  const Stored s = gaugeRun(readings);
  ASSERT_EQ(s.hours.size(), 36u) << shown(s.hours) << s.log;
  for (const Row& h : s.hours) EXPECT_EQ(h.value, 90) << vb::Format(h.when, "mm/dd/yyyy hh:nn");
  ASSERT_EQ(s.days.size(), 1u) << shown(s.days) << s.log;
  EXPECT_EQ(s.days[0].value, 90);
  EXPECT_EQ(valueAt(s.most, kDayBefore), 90) << shown(s.most);
  // No reading that is no direction is stored as one.
  for (const Row& u : s.units) {
    EXPECT_GE(u.value, 0) << vb::Format(u.when, "mm/dd/yyyy hh:nn");
    EXPECT_LE(u.value, 360) << vb::Format(u.when, "mm/dd/yyyy hh:nn");
  }
}

// A SNOTEL station's hourly wind direction, a north wind again: each hour is its reading, in
// degrees (5 stays 5), and the day that closes at midnight is north, 360.
TEST(WindDirectionProgram, ANorthWindOnTheSnowTelemetryRoadClosesItsDayAtNorth) {
  testing::LoopbackHttpServer http;
  // 01:00 of the day before the run day to 12:00 of the run day.
  http.routeText(
      std::string(testing::kSnotelPath) + "WDIRV::value",
      testing::snotelReport("Wind Direction Average (degree)",
                            testing::hours(kDayBefore, 1, repeated({"350", "355", "5", "10"}, 36))));
  const Stored s = runLine("SNOTEL Server=" + http.base(), "927; 19103; Wind Dir; Snowslide Canyon; 0; 0; ",
                           19103, "('103', 19103, 'Snowslide Canyon', 19, 'direction', 'WDIRV', 'AZ')");
  ASSERT_GE(s.hours.size(), 24u) << shown(s.hours) << s.log;
  EXPECT_EQ(valueAt(s.hours, kDayBefore + 2 / 24.0), 355) << shown(s.hours);
  EXPECT_EQ(valueAt(s.hours, kDayBefore + 3 / 24.0), 5) << shown(s.hours);
  EXPECT_EQ(valueAt(s.hours, kDayBefore + 4 / 24.0), 10) << shown(s.hours);
  EXPECT_EQ(valueAt(s.hours, kDayBefore + 5 / 24.0), 350) << shown(s.hours);
  ASSERT_EQ(s.days.size(), 1u) << shown(s.days) << s.log;
  EXPECT_EQ(s.days[0].when, kDayBefore);
  EXPECT_EQ(s.days[0].value, 360);
  EXPECT_EQ(valueAt(s.most, kDayBefore), 360) << shown(s.most);
}

}  // namespace
}  // namespace fw
