// A line whose last stored reading lies before the run's window catches up: it asks its service
// from that reading's day. Runs into one folder against local services show what that costs and
// what it may not hide: a service that keeps less history than the catch-up asks still gives the
// line every day it keeps, and its other lines ask from there; gauges back after an outage share
// their requests; a download fetched ahead is the line's own. (A station that publishes late or
// no longer reports: late_publication_program_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
using testing::runAt;
using testing::servletReply;
using testing::siteRows;
using testing::storedReadings;

// The rows of a series stored after a time.
int rowsAfter(const ProgramFolder& p, int dsid, vb::VbDate after) {
  return testing::countRows(p.hdb, "select * from runit where datatype_site_id=" + std::to_string(dsid) +
                                       " and date_time > " + vb::CStr(after + 0.0001));
}

// A service that keeps 30 days: a request from an older day is refused (HTTP 400) or answered
// empty. The line was last stored 40 days before the run; its first run back asks from there, then
// the run's own window, which is answered, then the windows between, halving, and stores every
// reading of the 30 days the service keeps; the error log says once what could not be had. The
// next run asks its own window once.
TEST(CatchUp, ALineBackAfterFortySilentDaysOnAServiceThatKeepsThirtyStoresTheThirtyDays) {
  const std::vector<Road> roads = flowRoads();
  const std::string waterDataRefusal =
      R"({"code": "InvalidParameterValue", "description": "time is older than the data kept"})";
  struct Case {
    const char* name;
    const Road& road;
    std::string refusal;
    int status;
    std::vector<std::string> settings;
  } cases[] = {
      {"servlet, HTTP 400", roads[0], "<html><body>400 Bad Request</body></html>", 400, {}},
      {"servlet, empty", roads[0], servletReply({}), 200, {}},
      {"Water Data, HTTP 400", roads[1], waterDataRefusal, 400, {}},
      {"Water Data, empty", roads[1], testing::waterDataPage("", 0), 200, {}},
      {"Water Data alone, HTTP 400", roads[1], waterDataRefusal, 400, {"USGS Group Size=1"}},
      {"Water Data alone, empty", roads[1], testing::waterDataPage("", 0), 200, {"USGS Group Size=1"}},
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
    EXPECT_EQ(rowsAfter(p, c.road.dsid, hourTime(-39 * 24)), static_cast<int>(kept.size())) << p.log();
    for (int h : {-29 * 24, -20 * 24 + 5, 0, 36})
      EXPECT_EQ(rowsAt(p, "runit", c.road.dsid, hourTime(h), vb::Val(kept.at(h))), 1) << h;
    EXPECT_EQ(p.count("only from 05/06/2024: asked from 04/26/2024"), 1) << p.log();
    EXPECT_EQ(p.count("of 04/26/2024 to 05/05/2024 could not be had"), 1) << p.log();
    std::vector<std::string> asked = requestsOf(http, c.road);
    // From 04-26, refused; from 06-04, answered; then from 05-15, 05-05 (refused), 05-10, 05-07 and
    // 05-06, answered.
    ASSERT_EQ(asked.size(), 7u) << p.log();
    EXPECT_TRUE(asksFrom(c.road, asked[0], -39)) << asked[0];
    EXPECT_TRUE(asksFrom(c.road, asked[1], 0)) << asked[1];
    EXPECT_TRUE(asksFrom(c.road, asked.back(), -29)) << asked.back();

    http.clearRequests();
    EXPECT_EQ(runAt(p, "2024-06-05 12:45").status, kExitFinished) << p.log();
    asked = requestsOf(http, c.road);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asksFrom(c.road, asked[0], 0)) << asked[0];
  }
}

// Lines of one service that keeps 30 days, all 40 days behind: the first to ask finds how far back
// the service answers; each line after it that reaches back as far asks from there once its own
// window is refused (the data exchange's servlet, a request each line), or its group is asked from
// there at once (the Water Data API, two groups of two gauges). Every line stores the 30 days.
TEST(CatchUp, TheOtherLinesOfAServiceThatKeepsThirtyDaysAskFromWhereItAnswered) {
  const std::vector<Road> roads = flowRoads();
  const Readings kept = hourly(-29 * 24, 36);
  struct Case {
    const char* name;
    const Road& road;
    std::vector<std::string> sites;  // each line's station or gauge
    std::function<std::string(int day)> reply;
    std::size_t requests;  // the first line's search, then the others' (or the second group's)
  } cases[] = {
      {"servlet",
       roads[0],
       {"ORO", "SHA"},
       [&](int day) {
         return servletReply(
             {{"ORO", "20", "CFS", readingsFrom(kept, day)}, {"SHA", "20", "CFS", readingsFrom(kept, day)}});
       },
       7 + 2},
      {"Water Data",
       roads[1],
       {"09380000", "09380001", "09380002", "09380003"},
       [&](int day) {
         std::string features;
         for (const char* site : {"09380000", "09380001", "09380002", "09380003"})
           features += std::string(features.empty() ? "" : ",") +
                       testing::waterDataFeatures(site, readingsFrom(kept, day));
         return testing::waterDataPage(features, 4 * readingsFrom(kept, day).size());
       },
       7 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LoopbackHttpServer http;
    std::vector<std::string> lines;
    std::string sites;
    for (std::size_t k = 0; k < c.sites.size(); ++k) {
      const std::string dsid = std::to_string(1102 + k);
      lines.push_back(c.sites[k] + "; " + dsid + "; Flow; Station " + std::to_string(k) + "; 0; 0; ");
      sites += std::string(k == 0 ? "" : ", ") + "('" + std::to_string(102 + k) + "', " + dsid +
               ", 'Station', 1, 'cfs', '" + (c.road.serverKey == std::string("CDEC Server=") ? "20" : "60") +
               "', 'CA')";
    }
    ProgramFolder p(roadSettings(http, c.road, {"USGS Group Size=2"}), lines);
    siteRows(p, sites);
    testing::lastRunAt(p, vb::CDate("2024-06-05 11:45"));
    for (std::size_t k = 0; k < c.sites.size(); ++k)
      storedReadings(p, 1102 + static_cast<int>(k), hourly(-39 * 24 - 2, -39 * 24));
    http.routeText(c.road.path, "<html><body>400 Bad Request</body></html>", 400);
    for (int day = -29; day <= 1; ++day)
      http.routeQueryText(c.road.path, c.road.asksFrom(vb::Format(kJune4 + day, "yyyy-mm-dd")), c.reply(day));

    const testing::ProgramResult r = runAt(p, "2024-06-05 12:15");
    EXPECT_NE(r.output.find("Stored values for " + std::to_string(c.sites.size()) + " of " +
                            std::to_string(c.sites.size()) + " station lines"),
              std::string::npos)
        << r.output << p.log();
    for (std::size_t k = 0; k < c.sites.size(); ++k)
      EXPECT_EQ(rowsAfter(p, 1102 + static_cast<int>(k), hourTime(-39 * 24)), static_cast<int>(kept.size()))
          << c.sites[k];
    const std::vector<std::string> asked = requestsOf(http, c.road);
    EXPECT_EQ(asked.size(), c.requests) << p.log();
    EXPECT_TRUE(asksFrom(c.road, asked.back(), -29)) << asked.back();
    EXPECT_EQ(p.count("could not be had"), 1) << p.log();
  }
}

// Gauges of the USGS Water Data API three days behind while the last run is recent (their service
// was out, the others' not), and two dead gauges last stored 4 and 16 days back: the run after
// asks them in groups, one request for each group of three with the same window and one for each
// dead gauge's, and stores what the others missed. The next run asks the six in two, and each dead
// gauge from its last stored reading again (its service still serves it: a reading it published
// late would be there).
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
  EXPECT_EQ(requestsOf(http, road).size(), 4u) << p.log();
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
