// Stations whose readings appear late, seldom or no longer, beside a station that reports, run into
// one folder against local services as a timer runs them: a reading a service publishes late is
// stored in the first run after it appears, whatever the program folder's record of silent
// stations holds; a station whose service serves none of its readings from its last stored one on
// costs the run's own window and, every six hours, one ask from there.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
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

constexpr const char* kBendBridgeLine = "BND; 1103; Flow; Bend Bridge; 0; 0; ";
constexpr const char* kBendBridgeSite = "('103', 1103, 'Bend Bridge', 1, 'cfs', '20', 'CA')";

// A folder with the road's line after Bend Bridge, a station of the data exchange that reports in
// every run (so that each run stores values and moves on).
ProgramFolder besideAReportingStation(const testing::LoopbackHttpServer& http, const Road& road) {
  return ProgramFolder(roadSettings(http, road), {kBendBridgeLine, road.line});
}
void siteRowsBeside(const ProgramFolder& p, const Road& road) {
  siteRows(p, std::string(road.site) + ", " + kBendBridgeSite);
}

// The road's service serving `readings` from the first day a request names on (days first to last
// from 06-04), all of them to another request; Bend Bridge's readings up to the run's time.
void serve(testing::LoopbackHttpServer& http, const Road& road, const Readings& readings, int first, int last,
           const std::string& when) {
  http.routeText(road.path, road.reply(readings));
  for (int day = first; day <= last; ++day)
    http.routeQueryText(road.path, road.asksFrom(vb::Format(kJune4 + day, "yyyy-mm-dd")),
                        road.reply(readingsFrom(readings, day)));
  // Added last, its requests find it first.
  http.routeQueryText("/dynamicapp/req/CSVDataServlet", "Stations=BND",
                      servletReply({{"BND", "20", "CFS", hourly(-48, hoursTo(when))}}));
}

// The roads of a station that publishes late or seldom: the data exchange's servlet and the Water
// Data API. (The instantaneous-values service's road takes a reply shorter than 1,500 characters
// for one without data, as the service's own replies of a few readings never are: they begin with
// a long comment; the test's short fixture would fail its lines for that alone.)
std::vector<Road> lateRoads() {
  const std::vector<Road> roads = flowRoads();
  return {roads[0], roads[1]};
}

// The Water Data API's page of gauge 09380000: `present` as they are, `iced` without a value, their
// qualifier "Ice".
std::string icedPage(const Readings& present, const Readings& iced) {
  std::string features = testing::waterDataFeatures("09380000", iced);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"value\": \"-\"", "\"value\": null"},
                                 {"\"qualifier\": null", "\"qualifier\": [\"Ice\"]"}})
    for (std::size_t at = features.find(from); at != std::string::npos;
         at = features.find(from, at + to.size()))
      features.replace(at, from.size(), to);
  if (!present.empty())
    features = testing::waterDataFeatures("09380000", present) + (iced.empty() ? "" : ",") + features;
  return testing::waterDataPage(features, present.size() + iced.size());
}

// The day (from 06-04) of an hour counted from 06-04 00:00.
int dayOf(int hour) {
  return static_cast<int>(std::floor(hour / 24.0));
}

// A station whose hourly readings appear 50 hours after their time (a logger read out late), its
// readings stored up to 06-02 10:00, over a day of runs every half hour from 06-04 12:15: each run
// asks it once from its last stored reading and stores what appeared since; a run in which nothing
// has fails it with the cause the program knows. After the day every reading the service published
// is stored, and the program folder keeps no record of the station.
TEST(LatePublication, AStationPublishingFiftyHoursLateStoresEveryPublishedReading) {
  for (const Road& road : lateRoads()) {
    SCOPED_TRACE(road.name);
    testing::LoopbackHttpServer http;
    ProgramFolder p = besideAReportingStation(http, road);
    siteRowsBeside(p, road);
    testing::lastRunAt(p, vb::CDate("2024-06-04 11:45"));
    storedReadings(p, road.dsid, hourly(-40, -38));  // to 06-02 10:00
    const Readings all = hourly(-40, 48);
    int stored = -38;  // the last stored reading's hour
    int published = -38;
    for (int run = 0; run < 48; ++run) {
      const vb::VbDate at = kJune4 + (12.25 + 0.5 * run) / 24;
      const std::string when = vb::Format(at, "yyyy-mm-dd hh:nn");
      published = static_cast<int>(std::floor((at - kJune4) * 24 - 50 + 1e-6));
      Readings served;
      for (const auto& [hour, value] : all)
        if (hour <= published) served[hour] = value;
      serve(http, road, served, -4, 2, when);
      http.clearRequests();
      const testing::ProgramResult r = runAt(p, when);
      EXPECT_EQ(r.status, kExitFinished) << when << "\n" << r.output;
      const std::vector<std::string> asked = requestsOf(http, road);
      ASSERT_EQ(asked.size(), 1u) << when << "\n" << p.log();
      EXPECT_TRUE(asksFrom(road, asked[0], dayOf(stored))) << when << " " << asked[0];
      stored = published;
    }
    EXPECT_EQ(published, -15);  // 06-03 09:00, as the last run (06-05 11:45) found it
    EXPECT_EQ(rowsOf(p, "runit", road.dsid), 3 + 23) << p.log();
    for (int h = -37; h <= published; ++h)
      EXPECT_EQ(rowsAt(p, "runit", road.dsid, hourTime(h), vb::Val(all.at(h))), 1) << h;
    EXPECT_GT(p.count("no reading newer than 06/02/2024 10:00, the line's last stored reading"), 0)
        << p.log();
    EXPECT_GT(p.count("(the station may publish late)"), 0);
    EXPECT_EQ(p.count("does not know station"), 0) << p.log();
    EXPECT_FALSE(std::filesystem::exists(p.folder / "Flumewright_Silent.txt"));
  }
}

// A monthly reading (a snow course measured on the first of the month), the one of 05-01 stored,
// the one of 06-01 published on 06-05 at 10:00: the runs before it appears ask from 05-01 and fail
// with the cause the program knows; the first run after it appears stores it.
TEST(LatePublication, AMonthlyReadingPublishedFourDaysLateIsStored) {
  for (const Road& road : lateRoads()) {
    SCOPED_TRACE(road.name);
    testing::LoopbackHttpServer http;
    ProgramFolder p = besideAReportingStation(http, road);
    siteRowsBeside(p, road);
    testing::lastRunAt(p, vb::CDate("2024-06-04 11:45"));
    const int may1 = -34 * 24, june1 = -3 * 24;
    storedReadings(p, road.dsid, {{may1, "31.5"}});
    for (const char* when : {"2024-06-04 12:15", "2024-06-05 09:45", "2024-06-05 10:15"}) {
      Readings served = {{may1, "31.5"}};
      if (std::string(when) >= "2024-06-05 10:00") served[june1] = "42.0";
      serve(http, road, served, -35, 2, when);
      http.clearRequests();
      EXPECT_EQ(runAt(p, when).status, kExitFinished) << when;
      const std::vector<std::string> asked = requestsOf(http, road);
      ASSERT_EQ(asked.size(), 1u) << when << "\n" << p.log();
      EXPECT_TRUE(asksFrom(road, asked[0], -34)) << when << " " << asked[0];
      EXPECT_EQ(rowsAt(p, "runit", road.dsid, hourTime(june1), 42.0),
                std::string(when) == "2024-06-05 10:15" ? 1 : 0)
          << when << "\n"
          << p.log();
    }
    EXPECT_EQ(p.count("no reading newer than 05/01/2024 00:00, the line's last stored reading, in what its "
                      "service answered from 05/01/2024 (the station may publish late)"),
              2)
        << p.log();
  }
}

// A station that stopped reporting on 06-01 at 23:00, its readings up to then stored and still
// served: each run asks it from there, one request as the station beside it makes, gets only
// readings it held and stores none of them again: a bad station, with the cause the program knows.
// The program folder keeps no record of it. When it reports again, the run stores what it missed.
TEST(LatePublication, AStationThatNoLongerReportsAsksFromItsLastReadingInEveryRun) {
  for (const Road& road : flowRoads()) {
    SCOPED_TRACE(road.name);
    testing::LoopbackHttpServer http;
    ProgramFolder p = besideAReportingStation(http, road);
    siteRowsBeside(p, road);
    testing::lastRunAt(p, vb::CDate("2024-06-05 11:45"));
    const Readings before = hourly(-72, -49);  // 06-01 00:00 to 23:00
    storedReadings(p, road.dsid, before);
    for (const char* when : {"2024-06-05 12:15", "2024-06-05 12:45", "2024-06-06 00:15"}) {
      serve(http, road, before, -5, 2, when);
      http.clearRequests();
      const testing::ProgramResult r = runAt(p, when);
      EXPECT_NE(r.output.find("Stored values for 1 of 2 station lines; 1 bad stations"), std::string::npos)
          << when << "\n"
          << r.output;
      const std::vector<std::string> asked = requestsOf(http, road);
      ASSERT_EQ(asked.size(), 1u) << when;
      EXPECT_TRUE(asksFrom(road, asked[0], -3)) << when << " " << asked[0];
      EXPECT_EQ(rowsOf(p, "runit", road.dsid), 24) << when;
      EXPECT_FALSE(std::filesystem::exists(p.folder / "Flumewright_Silent.txt")) << when;
    }
    EXPECT_EQ(p.count("no reading newer than 06/01/2024 23:00, the line's last stored reading, in what its "
                      "service answered from 06/01/2024 (the station may publish late)"),
              3)
        << p.log();

    const Readings back = hourly(-72, 48);
    serve(http, road, back, -5, 2, "2024-06-06 00:45");
    const testing::ProgramResult r = runAt(p, "2024-06-06 00:45");
    EXPECT_NE(r.output.find("Stored values for 2 of 2 station lines; 0 bad stations"), std::string::npos)
        << r.output;
    for (int h = -48; h <= 48; ++h)
      EXPECT_EQ(rowsAt(p, "runit", road.dsid, hourTime(h), vb::Val(back.at(h))), 1) << h;
  }
}

// A station whose service serves none of its readings from its last stored one (06-01 23:00) on:
// it answers that window empty, refuses it (HTTP 400), or serves every reading since missing (an
// iced gauge). The first run asks from there (and, answered nothing, the run's own window too) and
// keeps the station in the program folder; the runs after ask the run's own window, as the station
// beside it does, and from its last stored reading again six hours after the run that last did, or
// when the record cannot be read. When it reports again in its own window, the same run asks from
// its last stored reading and stores what it missed, and the record forgets it.
TEST(LatePublication, AStationWhoseServiceServesNoneOfItsReadingsAsksFromThemEverySixHours) {
  const std::vector<Road> roads = flowRoads();
  enum class Served { Empty, Refused, Missing };
  struct Case {
    const char* name;
    const Road& road;
    Served served;
  } cases[] = {
      {"servlet, empty", roads[0], Served::Empty},
      {"servlet, HTTP 400", roads[0], Served::Refused},
      {"Water Data, every reading missing (Ice)", roads[1], Served::Missing},
      {"Water Data, empty", roads[1], Served::Empty},
      {"RDB, empty", roads[2], Served::Empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Road& road = c.road;
    testing::LoopbackHttpServer http;
    ProgramFolder p = besideAReportingStation(http, road);
    siteRowsBeside(p, road);
    testing::lastRunAt(p, vb::CDate("2024-06-05 11:45"));
    const Readings before = hourly(-72, -49);  // 06-01 00:00 to 23:00
    storedReadings(p, road.dsid, before);
    const auto silentFile = p.folder / "Flumewright_Silent.txt";
    struct Run {
      const char* when;
      bool fromHeld;     // it asks from its last stored reading (06-01)
      bool damagedFile;  // the program folder's record of silent stations cannot be read
    } runs[] = {{"2024-06-05 12:15", true, false},  {"2024-06-05 12:45", false, false},
                {"2024-06-05 18:10", false, false}, {"2024-06-05 18:15", true, false},
                {"2024-06-05 18:45", false, false}, {"2024-06-05 19:15", true, true}};
    for (const Run& run : runs) {
      if (run.damagedFile) {
        EXPECT_NE(testing::readFile(silentFile)
                      .find(std::to_string(road.dsid) + "=2024-06-01 23:00:00 asked 2024-06-05 18:15:00"),
                  std::string::npos)
            << testing::readFile(silentFile);
        testing::writeFile(silentFile, std::to_string(road.dsid) + "=no time\r\n");
      }
      if (c.served == Served::Missing) {
        serve(http, road, {}, -5, 2, run.when);
        Readings iced;
        for (int h = -48; h <= hoursTo(run.when); ++h) iced[h] = "-";
        http.routeText(road.path, icedPage(before, iced));
        for (int day = -5; day <= 2; ++day)
          http.routeQueryText(road.path, road.asksFrom(vb::Format(kJune4 + day, "yyyy-mm-dd")),
                              icedPage(readingsFrom(before, day), readingsFrom(iced, day)));
      } else {
        serve(http, road, {}, -5, 2, run.when);
        if (c.served == Served::Refused)
          http.routeQueryText(road.path, "Stations=ORO", "<html><body>400 Bad Request</body></html>", 400);
      }
      http.clearRequests();
      const testing::ProgramResult r = runAt(p, run.when);
      EXPECT_NE(r.output.find("Stored values for 1 of 2 station lines; 1 bad stations"), std::string::npos)
          << run.when << "\n"
          << r.output;
      const std::vector<std::string> asked = requestsOf(http, road);
      // Answered nothing from its last stored reading, it asks its own window too.
      const std::size_t requests = run.fromHeld && c.served != Served::Missing ? 2 : 1;
      ASSERT_EQ(asked.size(), requests) << run.when << "\n" << p.log();
      EXPECT_TRUE(asksFrom(road, asked[0], run.fromHeld ? -3 : 0)) << run.when << " " << asked[0];
      EXPECT_EQ(rowsOf(p, "runit", road.dsid), 24) << run.when;
      EXPECT_TRUE(std::filesystem::exists(silentFile)) << run.when;
    }
    EXPECT_EQ(p.count("1 line is not the program's record of a silent station"), 1) << p.log();
    if (c.served != Served::Missing) {
      EXPECT_EQ(p.count("no reading newer than 06/01/2024 23:00, the line's last stored reading"), 6)
          << p.log();
    }

    // Back at 19:45, with everything since 06-01 23:00: the run asks again from that day.
    const Readings back = hourly(-72, 43);
    serve(http, road, back, -5, 2, "2024-06-05 19:45");
    http.clearRequests();
    const testing::ProgramResult r = runAt(p, "2024-06-05 19:45");
    EXPECT_NE(r.output.find("Stored values for 2 of 2 station lines; 0 bad stations"), std::string::npos)
        << r.output;
    const std::vector<std::string> asked = requestsOf(http, road);
    ASSERT_EQ(asked.size(), 2u) << p.log();
    EXPECT_TRUE(asksFrom(road, asked[1], -3)) << asked[1];
    for (int h = -48; h <= 43; ++h)
      EXPECT_EQ(rowsAt(p, "runit", road.dsid, hourTime(h), vb::Val(back.at(h))), 1) << h;
    EXPECT_FALSE(std::filesystem::exists(silentFile));
  }
}

}  // namespace
}  // namespace fw
