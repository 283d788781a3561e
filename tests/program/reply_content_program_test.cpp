// What a reply holds decides what the line does with it, never its length: a reply of one reading
// is a reading to store (a new line whose own window holds one daily reading, a station back from
// silence), on every road; a reply whose readings since the line's last stored one are all the
// service's mark of no reading (an iced gauge of the data exchange, -9999 for days) is a silent
// station's, as on the other roads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/launch.h"
#include "gauge_roads.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "program_folder.h"
#include "stored_rows.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::asksFrom;
using testing::flowRoads;
using testing::hourly;
using testing::hoursTo;
using testing::hourTime;
using testing::kJune4;
using testing::ProgramFolder;
using testing::Readings;
using testing::readingsFrom;
using testing::requestsOf;
using testing::Road;
using testing::roadSettings;
using testing::rowsAt;
using testing::rowsOf;
using testing::runAt;
using testing::servletReply;
using testing::siteRows;
using testing::storedReadings;

// An RDB reply of gauge 09380000 with the short header the service gives a few readings: the
// column line and the format line, no comment.
std::string shortRdb(const Readings& readings) {
  std::string out =
      "agency_cd\tsite_no\tdatetime\ttz_cd\t69928_00060\t69928_00060_cd\n5s\t15s\t20d\t6s\t14n\t10s\n";
  for (const auto& [hour, value] : readings)
    out += "USGS\t09380000\t" + vb::Format(hourTime(hour), "yyyy-mm-dd hh:nn") + "\tPDT\t" + value + "\tP\n";
  return out;
}

// A new line (nothing stored yet) whose service answers its window with one reading, or two: each
// is stored. Of the data exchange, a second line of the same station and sensor takes the same
// reply and stores it too.
TEST(ReplyContent, AReplyOfOneReadingIsStoredOnEveryRoad) {
  const std::vector<Road> roads = flowRoads();
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    std::vector<std::string> lines;
    std::string sites;
    std::string path;
    std::string reply;
    std::vector<std::pair<int, double>> stored;  // DSID and value at 06-05 08:00
  } cases[] = {
      {"servlet",
       {"CDEC Server="},
       {roads[0].line, "ORO; 1103; Flow; Oroville again; 0; 0; "},
       std::string(roads[0].site) + ", ('103', 1103, 'Oroville', 1, 'cfs', '20', 'CA')",
       roads[0].path,
       servletReply({{"ORO", "20", "CFS", {{32, "210"}}}}),
       {{1102, 210}, {1103, 210}}},
      {"Water Data",
       {"USGS Server="},
       {roads[1].line},
       roads[1].site,
       roads[1].path,
       testing::waterDataReply({{32, "210"}}),
       {{1101, 210}}},
      {"RDB, one reading",
       {"USGS Server=", "USGS Service=NWIS"},
       {roads[2].line},
       roads[2].site,
       roads[2].path,
       shortRdb({{32, "210"}}),
       {{1101, 210}}},
      {"RDB, two readings",
       {"USGS Server=", "USGS Service=NWIS"},
       {roads[2].line},
       roads[2].site,
       roads[2].path,
       shortRdb({{31, "205"}, {32, "210"}}),
       {{1101, 210}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LoopbackHttpServer http;
    http.routeText(c.path, c.reply);
    std::vector<std::string> settings = {c.settings.front() + http.base(), "START DATE=2024-06-05 12:15",
                                         "Write Unit Values= True", "Write Hourly Avg= True",
                                         "Percent Missing Allowed= 100"};
    settings.insert(settings.end(), c.settings.begin() + 1, c.settings.end());
    ProgramFolder p(settings, c.lines);
    siteRows(p, c.sites);
    testing::lastRunAt(p, vb::CDate("2024-06-05 11:45"));
    const testing::ProgramResult r = runAt(p, "2024-06-05 12:15");
    EXPECT_EQ(r.status, kExitFinished) << r.output << p.log();
    EXPECT_EQ(p.count("No data retrieved"), 0) << p.log();
    EXPECT_EQ(p.count("Data not available"), 0) << p.log();
    for (const auto& [dsid, value] : c.stored)
      EXPECT_EQ(rowsAt(p, "runit", dsid, hourTime(32), value), 1) << dsid << "\n" << p.log();
  }
}

// A SNOTEL station's hourly report holding one reading: it is stored.
TEST(ReplyContent, ASnotelReportOfOneReadingIsStored) {
  testing::LoopbackHttpServer http;
  http.routeText(std::string(testing::kSnotelPath) + "WTEQ::value",
                 testing::snotelReport("Snow Water Equivalent (in)", {{kJune4 + 1 + 8 / 24.0, "12.4"}}));
  ProgramFolder p({"SNOTEL Server=" + http.base(), "START DATE=2024-06-05 12:15", "Write Unit Values= True",
                   "Write Hourly Avg= True", "Percent Missing Allowed= 100"},
                  {"927; 23101; SWE; Snowslide Canyon; 0; 0; "});
  siteRows(p, "('101', 23101, 'Snowslide Canyon', 23, 'in', 'WTEQ', 'AZ')");
  testing::lastRunAt(p, vb::CDate("2024-06-05 11:45"));
  const testing::ProgramResult r = testing::runBatchAt(p, "2024-06-05 12:15", "America/Phoenix");
  EXPECT_EQ(r.status, kExitFinished) << r.output << p.log();
  EXPECT_EQ(rowsAt(p, "runit", 23101, kJune4 + 1 + 8 / 24.0, 12.4), 1) << p.log();
  EXPECT_EQ(p.count("No data retrieved"), 0) << p.log();
}

// An iced gauge of the data exchange: its readings stored up to 06-01 23:00, then -9999 (the
// exchange's mark of no reading) every hour since. The first run asks from its last stored reading
// and keeps the station in the program folder's record of silent stations; the next asks the run's
// own window, as the lines of the other roads do, not four days in every run.
TEST(ReplyContent, AnIcedGaugeOfTheDataExchangeIsKeptSilent) {
  const Road road = flowRoads()[0];
  testing::LoopbackHttpServer http;
  ProgramFolder p(roadSettings(http, road), {"BND; 1103; Flow; Bend Bridge; 0; 0; ", road.line});
  siteRows(p, std::string(road.site) + ", ('103', 1103, 'Bend Bridge', 1, 'cfs', '20', 'CA')");
  testing::lastRunAt(p, vb::CDate("2024-06-05 11:45"));
  const Readings before = hourly(-72, -49);  // 06-01 00:00 to 23:00
  storedReadings(p, road.dsid, before);
  const auto silentFile = p.folder / "Flumewright_Silent.txt";
  for (const char* when : {"2024-06-05 12:15", "2024-06-05 12:45"}) {
    Readings served = before;
    for (int h = -48; h <= hoursTo(when); ++h) served[h] = "-9999";
    http.routeText(road.path, road.reply(served));
    for (int day = -5; day <= 2; ++day)
      http.routeQueryText(road.path, road.asksFrom(vb::Format(kJune4 + day, "yyyy-mm-dd")),
                          road.reply(readingsFrom(served, day)));
    http.routeQueryText(road.path, "Stations=BND",
                        servletReply({{"BND", "20", "CFS", hourly(-48, hoursTo(when))}}));
    http.clearRequests();
    const testing::ProgramResult r = runAt(p, when);
    EXPECT_NE(r.output.find("Stored values for 1 of 2 station lines; 1 bad stations"), std::string::npos)
        << when << "\n"
        << r.output;
    const std::vector<std::string> asked = requestsOf(http, road);
    ASSERT_EQ(asked.size(), 1u) << when << "\n" << p.log();
    const bool first = std::string(when) == "2024-06-05 12:15";
    EXPECT_TRUE(asksFrom(road, asked[0], first ? -3 : 0)) << when << " " << asked[0];
    EXPECT_EQ(rowsOf(p, "runit", road.dsid), 24) << when;
    ASSERT_TRUE(std::filesystem::exists(silentFile)) << when << "\n" << p.log();
    EXPECT_NE(testing::readFile(silentFile).find("1102=2024-06-01 23:00:00"), std::string::npos)
        << testing::readFile(silentFile);
  }
}

}  // namespace
}  // namespace fw
