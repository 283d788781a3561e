// A line whose last stored reading lies before the run's window catches up: it asks its service
// from that reading's day. Runs into one folder against local services show what that costs and
// what it may not hide: a service that keeps less history than the catch-up asks still gives the
// line its recent days; a station that no longer reports stays a bad station, whatever its old
// readings, and costs no more than the lines around it; gauges back after an outage share their
// requests; a download fetched ahead is the line's own.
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

using testing::flowRoads;
using testing::hourTime;
using testing::kJune4;
using testing::ProgramFolder;
using testing::Readings;
using testing::readingsFrom;
using testing::Road;
using testing::rowsAt;
using testing::rowsOf;
using testing::runAt;
using testing::servletReply;
using testing::siteRows;

// The setup of a folder whose flow line takes `road` on `http`, with the data exchange there too.
std::vector<std::string> roadSettings(const testing::LoopbackHttpServer& http, const Road& road,
                                      const std::vector<std::string>& extra = {}) {
  std::vector<std::string> settings = {road.serverKey + http.base(), "START DATE=2024-06-05 12:15",
                                       "Write Unit Values= True", "Write Hourly Avg= True",
                                       "Percent Missing Allowed= 100"};
  if (std::string(road.serverKey) != "CDEC Server=") settings.push_back("CDEC Server=" + http.base());
  settings.insert(settings.end(), road.settings.begin(), road.settings.end());
  settings.insert(settings.end(), extra.begin(), extra.end());
  return settings;
}

// Readings the series holds already, as earlier runs stored them.
void storedReadings(const ProgramFolder& p, int dsid, const Readings& readings) {
  std::string values;
  for (const auto& [hour, value] : readings)
    values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(dsid) + ", " +
              testing::dateSql(hourTime(hour)) + ", " + value + ", 3)";
  testing::execSql(p.hdb, "insert into runit (datatype_site_id, date_time, value, source) values " + values);
}

// Hourly flows of the hours first to last.
Readings hourly(int first, int last) {
  Readings r;
  for (int h = first; h <= last; ++h) r[h] = std::to_string(200 + (h + 2400) % 11);
  return r;
}

// The hours from 06-04 00:00 to a time ("yyyy-mm-dd hh:mm").
int hoursTo(const std::string& when) {
  return static_cast<int>(vb::DateDiff("h", kJune4, vb::CDate(when)));
}

// The requests the server saw on the road's path, leaving out the other station's (BND).
std::vector<std::string> requestsOf(const testing::LoopbackHttpServer& http, const Road& road) {
  std::vector<std::string> out;
  for (const std::string& t : http.targets())
    if (t.rfind(road.path, 0) == 0 && t.find("Stations=BND") == std::string::npos) out.push_back(t);
  return out;
}
// Whether the request asks from the day `day` (counted from 06-04), as the road names it.
bool asksFrom(const Road& road, const std::string& target, int day) {
  return target.find(road.asksFrom(vb::Format(kJune4 + day, "yyyy-mm-dd"))) != std::string::npos;
}

// A service that keeps 30 days: a request from an older day is refused (HTTP 400) or answered
// empty. The line was last stored 40 days before the run; its first run back stores the days of
// the run's own window, in two requests, and the error log says once how far back the service
// answered. The next run asks its own window once.
TEST(CatchUp, ALineBackAfterFortySilentDaysOnAServiceThatKeepsThirtyStoresItsRecentDays) {
  const std::vector<Road> roads = flowRoads();
  struct Case {
    const char* name;
    const Road& road;
    std::string refusal;
    int status;
    std::vector<std::string> settings;
  } cases[] = {
      {"servlet, HTTP 400", roads[0], "<html><body>400 Bad Request</body></html>", 400, {}},
      {"servlet, empty", roads[0], servletReply({}), 200, {}},
      {"Water Data, HTTP 400",
       roads[1],
       R"({"code": "InvalidParameterValue", "description": "time is older than the data kept"})",
       400,
       {}},
      {"Water Data, empty", roads[1], testing::waterDataPage("", 0), 200, {}},
      {"Water Data alone, HTTP 400",
       roads[1],
       R"({"code": "InvalidParameterValue", "description": "time is older than the data kept"})",
       400,
       {"USGS Group Size=1"}},
      {"RDB, empty", roads[2], testing::rdbReply({}), 200, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LoopbackHttpServer http;
    ProgramFolder p(roadSettings(http, c.road, c.settings), {c.road.line});
    siteRows(p, c.road.site);
    testing::lastRunAt(p, vb::CDate("2024-06-05 11:45"));
    storedReadings(p, c.road.dsid, hourly(-39 * 24 - 2, -39 * 24));  // to 04-26 00:00
    const Readings kept = hourly(-29 * 24, 36);                      // 05-06 to 06-05 12:00
    http.routeText(c.road.path, c.refusal, c.status);
    for (int day = -29; day <= 1; ++day)
      http.routeQueryText(c.road.path, c.road.asksFrom(vb::Format(kJune4 + day, "yyyy-mm-dd")),
                          c.road.reply(readingsFrom(kept, day)));

    const testing::ProgramResult r = runAt(p, "2024-06-05 12:15");
    EXPECT_EQ(r.status, kExitFinished) << r.output << p.log();
    for (int h : {0, 12, 24, 36})
      EXPECT_EQ(rowsAt(p, "runit", c.road.dsid, hourTime(h), vb::Val(kept.at(h))), 1) << h;
    EXPECT_EQ(p.count("only from 06/04/2024, the run's own window"), 1) << p.log();
    std::vector<std::string> asked = requestsOf(http, c.road);
    ASSERT_EQ(asked.size(), 2u) << p.log();
    EXPECT_TRUE(asksFrom(c.road, asked[0], -39)) << asked[0];
    EXPECT_TRUE(asksFrom(c.road, asked[1], 0)) << asked[1];

    http.clearRequests();
    EXPECT_EQ(runAt(p, "2024-06-05 12:45").status, kExitFinished) << p.log();
    asked = requestsOf(http, c.road);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asksFrom(c.road, asked[0], 0)) << asked[0];
  }
}

// A station that stopped reporting on 06-01 at 23:00, its readings up to then stored, beside a
// station that reports (so each run stores values and moves on). Each run after is a bad station
// for it: the first, whose window reaches back to its last reading, gets only readings it held,
// and stores none of them again; the later ones ask the run's own window, as the other line does,
// unless the program folder's record of silent stations cannot be read (it then catches up once
// more). When it reports again, with the readings it missed, the run stores them all.
TEST(CatchUp, ADeadStationIsABadStationInEveryRunUntilItReportsAgain) {
  for (const Road& road : flowRoads()) {
    SCOPED_TRACE(road.name);
    testing::LoopbackHttpServer http;
    ProgramFolder p(roadSettings(http, road), {"BND; 1103; Flow; Bend Bridge; 0; 0; ", road.line});
    siteRows(p, std::string(road.site) + ", ('103', 1103, 'Bend Bridge', 1, 'cfs', '20', 'CA')");
    testing::lastRunAt(p, vb::CDate("2024-06-05 11:45"));
    const Readings before = hourly(-72, -49);  // 06-01 00:00 to 23:00
    storedReadings(p, road.dsid, before);
    const auto serve = [&](const Readings& readings, const std::string& when) {
      http.routeText(road.path, road.reply(readings));
      for (int day = -5; day <= 2; ++day)
        http.routeQueryText(road.path, road.asksFrom(vb::Format(kJune4 + day, "yyyy-mm-dd")),
                            road.reply(readingsFrom(readings, day)));
      // The other station, added last: its requests find it first.
      http.routeQueryText("/dynamicapp/req/CSVDataServlet", "Stations=BND",
                          servletReply({{"BND", "20", "CFS", hourly(-48, hoursTo(when))}}));
    };
    const auto silentFile = p.folder / "Flumewright_Silent.txt";
    struct Run {
      const char* when;
      int asksFrom;      // the day the dead station's request starts
      bool damagedFile;  // the program folder's record of silent stations cannot be read
    } runs[] = {{"2024-06-05 12:15", -3, false},
                {"2024-06-05 12:45", 0, false},
                {"2024-06-06 00:15", 1, false},
                {"2024-06-06 00:30", -3, true}};
    for (const Run& run : runs) {
      if (run.damagedFile) {
        EXPECT_NE(testing::readFile(silentFile).find(std::to_string(road.dsid) + "=2024-06-01 23:00:00"),
                  std::string::npos);
        testing::writeFile(silentFile, std::to_string(road.dsid) + "=no time\r\n");
      }
      serve(before, run.when);
      http.clearRequests();
      const testing::ProgramResult r = runAt(p, run.when);
      EXPECT_EQ(r.status, kExitFinished) << run.when << "\n" << r.output;
      EXPECT_NE(r.output.find("Stored values for 1 of 2 station lines; 1 bad stations"), std::string::npos)
          << run.when << "\n"
          << r.output;
      const std::vector<std::string> asked = requestsOf(http, road);
      ASSERT_EQ(asked.size(), 1u) << run.when;
      EXPECT_TRUE(asksFrom(road, asked[0], run.asksFrom)) << run.when << " " << asked[0];
      EXPECT_EQ(rowsOf(p, "runit", road.dsid), 24) << run.when;
    }
    // Found silent in the first run, and again once its record could not be read.
    EXPECT_EQ(p.count("nothing newer than 06/01/2024 23:00, the line's last stored reading"), 2) << p.log();
    EXPECT_EQ(p.count("1 line is not the program's record of a silent station"), 1) << p.log();

    // Back at 00:45, with everything since 06-01 23:00: the run asks again from that day.
    const Readings back = hourly(-72, 48);
    serve(back, "2024-06-06 00:45");
    const testing::ProgramResult r = runAt(p, "2024-06-06 00:45");
    EXPECT_NE(r.output.find("Stored values for 2 of 2 station lines; 0 bad stations"), std::string::npos)
        << r.output;
    for (int h = -48; h <= 48; ++h)
      EXPECT_EQ(rowsAt(p, "runit", road.dsid, hourTime(h), vb::Val(back.at(h))), 1) << h;
    EXPECT_FALSE(std::filesystem::exists(silentFile));
  }
}

// Gauges of the USGS Water Data API three days behind while the last run is recent (their service
// was out, the others' not), and two dead gauges last stored 4 and 16 days back: the run after
// asks them in groups, one request for each group of three with the same window and one for each
// dead gauge's, and stores what the others missed. The next run asks the eight gauges in three.
TEST(CatchUp, TheRunAfterAWaterDataOutageAsksItsGaugesInGroups) {
  testing::LoopbackHttpServer http;
  const Road road = flowRoads()[1];
  // The last stored reading of each gauge: six three days back, the dead ones on 06-01 and 05-20.
  const std::vector<int> lastStored = {-36, -36, -36, -36, -36, -36, -60, -15 * 24};
  std::vector<std::string> lines;
  std::string sites, features;
  std::size_t count = 0;
  for (std::size_t k = 0; k < lastStored.size(); ++k) {
    const std::string site = "0938" + std::to_string(1000 + k), dsid = std::to_string(1101 + k);
    lines.push_back(site + "; " + dsid + "; Flow; Gauge " + std::to_string(k) + "; 0; 0; ");
    sites += (sites.empty() ? "(" : ", (") + std::string("'") + std::to_string(101 + k) + "', " + dsid +
             ", 'Gauge', 1, 'cfs', '60', 'CA')";
    const int last = lastStored[k] == -36 ? 36 : lastStored[k];
    const Readings served = hourly(last - 24, last);
    features += std::string(features.empty() ? "" : ",") + testing::waterDataFeatures(site, served);
    count += served.size();
  }
  ProgramFolder p(roadSettings(http, road, {"USGS Group Size=3"}), lines);
  siteRows(p, sites);
  testing::lastRunAt(p, vb::CDate("2024-06-05 11:45"));
  for (std::size_t k = 0; k < lastStored.size(); ++k)
    storedReadings(p, 1101 + static_cast<int>(k), hourly(lastStored[k] - 1, lastStored[k]));
  http.routeText(road.path, testing::waterDataPage(features, count));

  const testing::ProgramResult first = runAt(p, "2024-06-05 12:15");
  EXPECT_EQ(first.status, kExitFinished) << first.output;
  EXPECT_NE(first.output.find("Stored values for 6 of 8 station lines; 2 bad stations"), std::string::npos)
      << first.output;
  EXPECT_EQ(requestsOf(http, road).size(), 4u) << p.log();
  // What the service holds of the six since they were stored: 06-04 12:00 to 06-05 12:00.
  EXPECT_EQ(testing::countRows(p.hdb, "select * from runit where datatype_site_id < 1107 and date_time > " +
                                          vb::CStr(hourTime(-36) + 0.0001)),
            6 * 25);

  http.clearRequests();
  const testing::ProgramResult next = runAt(p, "2024-06-05 12:45");
  EXPECT_NE(next.output.find("Stored values for 6 of 8 station lines; 2 bad stations"), std::string::npos)
      << next.output;
  EXPECT_EQ(requestsOf(http, road).size(), 3u) << p.log();
}

// The Water Data API answering every gauge with nothing for three days (while another service's
// line stores values) finds none of its stations silent: the service is more likely at fault than
// every station. Back on the fourth day, the gauges catch up in their groups, one request for each.
TEST(CatchUp, AServiceThatAnswersEveryLineEmptyFindsNoStationSilent) {
  testing::LoopbackHttpServer http;
  const Road road = flowRoads()[1];
  std::vector<std::string> lines = {"BND; 1109; Flow; Bend Bridge; 0; 0; "};
  std::string sites = "('109', 1109, 'Bend Bridge', 1, 'cfs', '20', 'CA')", features;
  const Readings readings = hourly(-36, 60);  // 06-02 12:00 to 06-06 12:00
  for (int k = 0; k < 4; ++k) {
    const std::string site = "0938" + std::to_string(1000 + k), dsid = std::to_string(1101 + k);
    lines.push_back(site + "; " + dsid + "; Flow; Gauge " + std::to_string(k) + "; 0; 0; ");
    sites += ", ('" + std::to_string(101 + k) + "', " + dsid + ", 'Gauge', 1, 'cfs', '60', 'CA')";
    features += std::string(features.empty() ? "" : ",") + testing::waterDataFeatures(site, readings);
  }
  ProgramFolder p(roadSettings(http, road, {"USGS Group Size=2"}), lines);
  siteRows(p, sites);
  testing::lastRunAt(p, vb::CDate("2024-06-03 11:45"));
  for (int k = 0; k < 4; ++k) storedReadings(p, 1101 + k, hourly(-37, -36));
  for (const char* when : {"2024-06-03 12:15", "2024-06-04 12:15", "2024-06-05 12:15"}) {
    http.routeText(road.path, testing::waterDataPage("", 0));
    http.routeQueryText("/dynamicapp/req/CSVDataServlet", "Stations=BND",
                        servletReply({{"BND", "20", "CFS", hourly(-48, hoursTo(when))}}));
    const testing::ProgramResult r = runAt(p, when);
    EXPECT_NE(r.output.find("Stored values for 1 of 5 station lines; 4 bad stations"), std::string::npos)
        << when << "\n"
        << r.output;
    EXPECT_FALSE(std::filesystem::exists(p.folder / "Flumewright_Silent.txt")) << when;
  }
  http.routeText(road.path, testing::waterDataPage(features, 4 * readings.size()));
  http.clearRequests();
  const testing::ProgramResult back = runAt(p, "2024-06-06 12:15");
  EXPECT_NE(back.output.find("Stored values for 5 of 5 station lines"), std::string::npos) << back.output;
  const std::vector<std::string> asked = requestsOf(http, road);
  ASSERT_EQ(asked.size(), 2u) << p.log();
  for (const std::string& target : asked) EXPECT_TRUE(asksFrom(road, target, -2)) << target;
  EXPECT_EQ(testing::countRows(p.hdb,
                               "select * from runit where datatype_site_id between 1101 and 1104 and "
                               "date_time > " +
                                   vb::CStr(hourTime(-36) + 0.0001)),
            4 * 96);
}

// A line of the instantaneous-values service three days behind, after another line: its download
// fetched ahead while the line before is worked on is the one its window asks, so it is asked once.
TEST(CatchUp, ACatchingUpRdbLineFetchedAheadDownloadsOnce) {
  testing::LoopbackHttpServer http;
  const Road road = flowRoads()[2];
  ProgramFolder p(roadSettings(http, road, {"Parallel Downloads=4"}),
                  {"BND; 1103; Flow; Bend Bridge; 0; 0; ", road.line});
  siteRows(p, std::string(road.site) + ", ('103', 1103, 'Bend Bridge', 1, 'cfs', '20', 'CA')");
  testing::lastRunAt(p, vb::CDate("2024-06-05 11:45"));
  storedReadings(p, road.dsid, hourly(-37, -36));
  const Readings readings = hourly(-48, 36);
  http.routeText(road.path, road.reply(readings));
  for (int day = -3; day <= 1; ++day)
    http.routeQueryText(road.path, road.asksFrom(vb::Format(kJune4 + day, "yyyy-mm-dd")),
                        road.reply(readingsFrom(readings, day)));
  http.routeQueryText("/dynamicapp/req/CSVDataServlet", "Stations=BND",
                      servletReply({{"BND", "20", "CFS", hourly(-48, 36)}}));

  const testing::ProgramResult r = runAt(p, "2024-06-05 12:15");
  EXPECT_EQ(r.status, kExitFinished) << r.output;
  const std::vector<std::string> asked = requestsOf(http, road);
  ASSERT_EQ(asked.size(), 1u) << p.log();
  EXPECT_TRUE(asksFrom(road, asked[0], -2)) << asked[0];
  for (int h = -35; h <= 36; ++h)
    EXPECT_EQ(rowsAt(p, "runit", road.dsid, hourTime(h), vb::Val(readings.at(h))), 1) << h;
}

}  // namespace
}  // namespace fw
