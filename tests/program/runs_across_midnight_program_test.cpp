// Runs every half hour into one program folder, as a user's timer starts them, against local
// services whose data change between runs: readings that come late, values the service revises or
// withdraws, a service that is down across midnight. Judged by the rows stored: after the runs
// they are those one run over the services' final data stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/launch.h"
#include "gauge_roads.h"
#include "on_stores.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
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
using testing::rowsApart;
using testing::rowsAt;
using testing::rowsFrom;
using testing::rowsOf;
using testing::runAt;
using testing::servletReply;
using testing::ServletSeries;
using testing::siteRows;
using testing::Store;
using testing::storedAt;

// The road's service serving the readings as a service does: those from the first day the request
// names on (06-03 to 06-05), all of them to a request that names none of these.
void serveFrom(testing::LoopbackHttpServer& http, const Road& road, const Readings& readings) {
  http.routeText(road.path, road.reply(readings));
  for (int day = -1; day <= 1; ++day)
    http.routeQueryText(road.path, road.asksFrom(vb::Format(kJune4 + day, "yyyy-mm-dd")),
                        road.reply(readingsFrom(readings, day)));
}

// The value of a DSID's rupdate row and its time.
std::pair<vb::VbDate, double> updateRow(const ProgramFolder& p, int dsid) {
  testing::TestConnection c(p.hdb);
  const db::QueryResult q =
      c.run("select updated, value from rupdate where datatype_site_id=" + std::to_string(dsid));
  if (q.rowCount() == 0) return {0, 0};
  return {q.cells[0].toDate(), q.cells[1].isNull() ? 0 : q.cells[1].toDouble()};
}

// A flow gauge's hourly readings: 06-03 00:00 to 06-04 22:00 at 23:45 (23:00 not in yet), with
// 06-05 00:00 from 00:15 on; at 00:45 the reading of 23:00 comes in late (the day's least), 22:00
// is revised from 120 to 125 and 21:00 is withdrawn.
Readings flowAt(const std::string& when) {
  Readings r;
  for (int h = -24; h <= 22; ++h) r[h] = std::to_string(110 + (h + 24) % 9);
  r[21] = "118";
  r[22] = "120";
  if (when >= "2024-06-05 00:15") r[24] = "112";
  if (when >= "2024-06-05 00:45") {
    r[23] = "100";
    r[22] = "125";
    r.erase(21);
  }
  return r;
}

TEST(RunsAcrossMidnight, LateRevisedAndWithdrawnReadingsEndAsOneRunOverTheFinalDataStores) {
  for (const Road& road : flowRoads()) {
    SCOPED_TRACE(road.name);
    testing::LoopbackHttpServer http;
    std::vector<std::string> settings = {road.serverKey + http.base(), "START DATE=2024-06-04 23:45",
                                         "Write Unit Values= True",    "Write Hourly Avg= True",
                                         "Write Daily Max= True",      "Percent Missing Allowed= 100"};
    settings.insert(settings.end(), road.settings.begin(), road.settings.end());
    ProgramFolder p(settings, {road.line});
    siteRows(p, road.site);
    testing::lastRunAt(p, vb::CDate("2024-06-04 23:15"));
    // Each run asks from the start of the day before its own.
    for (const auto& [when, from] :
         std::vector<std::pair<std::string, std::string>>{{"2024-06-04 23:45", "2024-06-03"},
                                                          {"2024-06-05 00:15", "2024-06-04"},
                                                          {"2024-06-05 00:45", "2024-06-04"}}) {
      serveFrom(http, road, flowAt(when));
      http.clearRequests();
      const testing::ProgramResult r = runAt(p, when);
      // A run just after midnight has yesterday's readings: no line fails for want of readings.
      EXPECT_EQ(r.status, kExitFinished) << when << "\n" << p.log();
      EXPECT_EQ(r.output.find("No data retrieved."), std::string::npos) << when << "\n" << r.output;
      ASSERT_FALSE(http.targets().empty()) << when;
      EXPECT_NE(http.targets().front().find(road.asksFrom(from)), std::string::npos)
          << when << " " << http.targets().front();
    }
    EXPECT_EQ(rowsAt(p, "runit", road.dsid, hourTime(22), 125), 1) << p.log();
    EXPECT_EQ(rowsAt(p, "runit", road.dsid, hourTime(23), 100), 1) << p.log();
    EXPECT_EQ(rowsOf(p, "runit", road.dsid, storedAt(hourTime(21))), 0);
    EXPECT_EQ(rowsAt(p, "rdaymin", road.dsid, hourTime(23), 100), 1) << p.log();

    // One run at 00:45 over the final data, into a folder of its own.
    ProgramFolder once(settings, {road.line});
    siteRows(once, road.site);
    testing::lastRunAt(once, vb::CDate("2024-06-05 00:15"));
    serveFrom(http, road, flowAt("2024-06-05 00:45"));
    runAt(once, "2024-06-05 00:45");
    EXPECT_EQ(rowsApart(rowsFrom(p, road.dsid, hourTime(1)), rowsFrom(once, road.dsid, hourTime(1))),
              std::vector<std::string>{});
  }
}

// A gauge's river flow and its rain total (stored as rain: a five-digit series of total
// precipitation) at the data exchange, hourly from 06-02 00:00 to the last full hour before `when`.
// The total rises 0.05 an hour from 06-03 18:00 to 06-04 03:00.
std::vector<ServletSeries> gaugeAt(vb::VbDate when) {
  ServletSeries flow{"ORO", "20", "CFS", {}}, rain{"ORO", "2", "INCHES", {}};
  for (int h = -48; hourTime(h) <= when; ++h) {
    flow.readings[h] = std::to_string(200 + (h + 48) % 7);
    const int rising = std::clamp(h + 6, 0, 9);  // hours of rain up to this one
    rain.readings[h] = vb::Format(10 + 0.05 * rising, "0.00");
  }
  return {flow, rain};
}

// The setup of a folder whose lines ask the data exchange on `http`, its first run at `start`.
std::vector<std::string> exchangeSettings(const testing::LoopbackHttpServer& http, const std::string& start) {
  return {"CDEC Server=" + http.base(), "START DATE=" + start,   "Write Unit Values= True",
          "Write Hourly Avg= True",     "Write Daily Max= True", "Percent Missing Allowed= 100"};
}

constexpr const char* kFlowLine = "ORO; 1102; Flow; Oroville; 0; 0; ";
constexpr const char* kRainLine = "ORO; 10102; Rain; Oroville; 0; 0; ";
constexpr const char* kGaugeSites =
    "('102', 1102, 'Oroville', 1, 'cfs', '20', 'CA'), ('102', 10102, 'Oroville', 9, 'in', '2', 'CA')";

TEST(RunsAcrossMidnight, AnOutageAcrossMidnightIsRetrievedWholeOnceTheServiceIsBack) {
  testing::LoopbackHttpServer http;
  const std::vector<std::string> settings = exchangeSettings(http, "2024-06-03 20:45");
  const char* path = "/dynamicapp/req/CSVDataServlet";
  ProgramFolder p(settings, {kFlowLine, kRainLine});
  siteRows(p, kGaugeSites);
  testing::lastRunAt(p, vb::CDate("2024-06-03 20:15"));

  http.routeText(path, servletReply(gaugeAt(vb::CDate("2024-06-03 20:45"))));
  ASSERT_EQ(runAt(p, "2024-06-03 20:45").status, kExitFinished) << p.log();
  const vb::VbDate lastGood = updateRow(p, 0).first;
  // Down from 21:15 to 00:15 of the next day but one: every line fails, nothing is stored.
  http.routeText(path, "<html><body>503 Service Unavailable</body></html>", 503);
  for (const char* when :
       {"2024-06-03 21:15", "2024-06-03 23:45", "2024-06-04 00:15", "2024-06-04 12:15", "2024-06-05 00:15"}) {
    const testing::ProgramResult r = runAt(p, when);
    EXPECT_EQ(r.status, kExitStoredNothing) << when << "\n" << r.output;
    EXPECT_NE(r.output.find("HTTP 503"), std::string::npos) << when << "\n" << r.output;
    EXPECT_EQ(updateRow(p, 0).first, lastGood) << when;
  }
  http.routeText(path, servletReply(gaugeAt(vb::CDate("2024-06-05 00:45"))));
  ASSERT_EQ(runAt(p, "2024-06-05 00:45").status, kExitFinished) << p.log();
  EXPECT_NEAR(updateRow(p, 0).first, vb::CDate("2024-06-05 00:45"), 1e-6);

  // The outage's readings are there, and the rain days hold all their rain.
  for (int h = -3; h <= 24; ++h) EXPECT_EQ(rowsOf(p, "runit", 1102, storedAt(hourTime(h))), 1) << h;
  // One run over the final data, from the same last run, stores the same rows.
  ProgramFolder once(settings, {kFlowLine, kRainLine});
  siteRows(once, kGaugeSites);
  testing::lastRunAt(once, vb::CDate("2024-06-03 20:15"));
  runAt(once, "2024-06-05 00:45");
  for (int dsid : {1102, 10102}) {
    SCOPED_TRACE(dsid);
    EXPECT_EQ(rowsApart(rowsFrom(p, dsid, hourTime(-23)), rowsFrom(once, dsid, hourTime(-23))),
              std::vector<std::string>{});
  }
}

// A reservoir's elevation (a running value, whose rupdate row holds its day's largest value) over
// midnight: at 00:15 the open day has only its 00:00 reading, which ends the day before, and no
// value of its own yet; the row keeps a value of the series, never the missing mark.
TEST(RunsAcrossMidnight, AnOpenDayWithoutReadingsLeavesNoMissingMarkInItsUpdateRow) {
  testing::LoopbackHttpServer http;
  const std::vector<std::string> settings = exchangeSettings(http, "2024-06-04 23:45");
  ProgramFolder p(settings, {"ORO; 3102; Elevation; Oroville; 0; 0; "});
  siteRows(p, "('102', 3102, 'Oroville', 3, 'ft', '6', 'CA')");
  testing::lastRunAt(p, vb::CDate("2024-06-04 23:15"));
  ServletSeries elevation{"ORO", "6", "FEET", {}};
  for (int h = -24; h <= 23; ++h) elevation.readings[h] = vb::Format(850 + 0.01 * (h + 24), "0.00");
  for (const char* when : {"2024-06-04 23:45", "2024-06-05 00:15"}) {
    if (std::string(when) == "2024-06-05 00:15") elevation.readings[24] = "850.40";
    http.routeText("/dynamicapp/req/CSVDataServlet", servletReply({elevation}));
    const testing::ProgramResult r = runAt(p, when);
    EXPECT_EQ(r.status, kExitFinished) << when << "\n" << r.output;
    EXPECT_EQ(rowsOf(p, "rupdate", 3102, "value < -98"), 0) << when;
    EXPECT_NEAR(updateRow(p, 3102).second, 850.47, 1e-6) << when;
  }
}

// Where a folder keeps its series: its SQLite file, or a database on the tests' PostgreSQL server,
// where the lines' questions about their own stored rows (the last reading a line catches up from,
// the rain a total's increments stored) are asked together before the walk.
class RunsAcrossMidnightOn : public testing::OnStores {};

INSTANTIATE_TEST_SUITE_P(Stores, RunsAcrossMidnightOn, ::testing::Values(Store::File, Store::Server),
                         testing::storeName);

// A rain gauge's running total stored as rain (its increments) by two runs across midnight: the
// second run's window starts at a reading whose rain the first run stored, with no reading before
// it to count from. No stored increment is lowered, and each day's increments add up to what the
// total rose.
TEST_P(RunsAcrossMidnightOn, ARisingTotalsStoredIncrementsAreNeverLoweredByALaterRun) {
  testing::LoopbackHttpServer http;
  const std::vector<std::string> settings = exchangeSettings(http, "2024-06-04 23:45");
  ProgramFolder p(settings, {kRainLine});
  place(p);
  siteRows(p, "('102', 10102, 'Oroville', 9, 'in', '2', 'CA')");
  testing::lastRunAt(p, vb::CDate("2024-06-04 23:15"));
  // 0.05 an hour from 06-03 22:00 to 06-04 02:00, and 0.10 at 06-05 00:00.
  ServletSeries rain{"ORO", "2", "INCHES", {}};
  for (int h = -48; h <= 24; ++h)
    rain.readings[h] = vb::Format(10 + 0.05 * std::clamp(h + 3, 0, 5) + (h >= 24 ? 0.1 : 0), "0.00");
  std::map<int, double> stored;  // the increments after the first run
  for (const char* when : {"2024-06-04 23:45", "2024-06-05 00:15"}) {
    ServletSeries served = rain;
    if (std::string(when) < "2024-06-05") served.readings.erase(24);
    http.routeText("/dynamicapp/req/CSVDataServlet", servletReply({served}));
    ASSERT_EQ(runAt(p, when).status, kExitFinished) << when << "\n" << p.log();
    testing::TestConnection c(p.hdb);
    for (int h = -24; h < 24; ++h) {
      const db::QueryResult q =
          c.run("select value from runit where datatype_site_id=10102 and " + storedAt(hourTime(h)));
      ASSERT_EQ(q.rowCount(), 1u) << when << " " << h;
      const double value = q.cells[0].toDouble();
      if (stored.count(h) > 0) {
        EXPECT_GE(value, stored[h] - 1e-9) << when << " hour " << h << " lowered";
      }
      stored[h] = value;
    }
  }
  const auto dayRain = [&](int day) {
    double sum = 0;
    for (int h = 24 * day; h < 24 * day + 24; ++h) sum += stored[h];
    return sum;
  };
  EXPECT_NEAR(dayRain(-1), 0.10, 1e-9);  // 22:00 and 23:00
  EXPECT_NEAR(dayRain(0), 0.15, 1e-9);   // 00:00 to 02:00
  EXPECT_NEAR(stored[0], 0.05, 1e-9);
  // On the server the line found its last stored reading and the rain stored at its readings among
  // the rows asked for every line before the walk (its last time, then its rows), and sent no
  // select of its own for them.
  if (GetParam() == Store::Server) {
    EXPECT_EQ(serverRan(testing::kSelectsAhead), 2 * 2) << "two selects a run";
  }
  for (const char* select : testing::kOwnUnitSelects) EXPECT_EQ(serverRan(select), 0) << select;
}

// One station's line fails for a day and a half while the other's stores values (the run is no
// outage, so the last run's time moves on): once its station answers again, the failed line's
// window reaches back to its own last stored reading, and it stores what it missed.
TEST_P(RunsAcrossMidnightOn, ALineThatFailedAloneAsksAgainFromItsLastStoredReading) {
  testing::LoopbackHttpServer http;
  const std::vector<std::string> settings = exchangeSettings(http, "2024-06-03 20:45");
  const char* path = "/dynamicapp/req/CSVDataServlet";
  ProgramFolder p(settings, {kFlowLine, "BND; 1103; Flow; Bend Bridge; 0; 0; "});
  place(p);
  siteRows(
      p,
      "('102', 1102, 'Oroville', 1, 'cfs', '20', 'CA'), ('103', 1103, 'Bend Bridge', 1, 'cfs', '20', 'CA')");
  testing::lastRunAt(p, vb::CDate("2024-06-03 20:15"));
  const auto serve = [&](const char* when, bool bendAnswers) {
    std::vector<ServletSeries> oro = gaugeAt(vb::CDate(when));
    oro.resize(1);  // the flow
    ServletSeries bend = oro.front();
    bend.station = "BND";
    http.routeQueryText(path, "Stations=ORO", servletReply(oro));
    http.routeQueryText(path, "Stations=BND",
                        servletReply(bendAnswers ? std::vector{bend} : std::vector<ServletSeries>{}));
  };
  for (const auto& [when, bendAnswers] :
       std::vector<std::pair<const char*, bool>>{{"2024-06-03 20:45", true},
                                                 {"2024-06-04 12:15", false},
                                                 {"2024-06-05 00:15", false},
                                                 {"2024-06-05 00:45", true}}) {
    serve(when, bendAnswers);
    const testing::ProgramResult r = runAt(p, when);
    EXPECT_EQ(r.status, kExitFinished) << when << "\n" << r.output;
    // Its station known by the readings stored, the line names the cause it knows.
    EXPECT_EQ(r.output.find("no reading newer than 06/03/2024 20:00, the line's last stored reading") ==
                  std::string::npos,
              bendAnswers)
        << when << "\n"
        << r.output;
  }
  EXPECT_EQ(p.count("does not know station BND"), 0) << p.log();
  for (int h = -3; h <= 24; ++h) EXPECT_EQ(rowsOf(p, "runit", 1103, storedAt(hourTime(h))), 1) << h;
  EXPECT_EQ(rowsApart(rowsFrom(p, 1103, hourTime(-23)), rowsFrom(p, 1102, hourTime(-23))).size(), 0u);
  // On the server every line's last stored reading was asked before the walk, together (a select a
  // run: no flow keeps a running total): no line sent a select of its own for it.
  if (GetParam() == Store::Server) {
    EXPECT_EQ(serverRan(testing::kSelectsAhead), 4) << "one select a run";
  }
  EXPECT_EQ(serverRan(testing::kOwnUnitSelects[0]), 0);
}

// On every gauge road a line's last stored reading (the catch-up window its request is made
// with, also where the shared requests are planned before the walk) is answered from the rows asked
// for every line together: on the server no line sends a select of its own for it. (Once the USGS
// roads' shared plan asked each line alone, before the rows were asked together.)
TEST_P(RunsAcrossMidnightOn, EveryGaugeRoadFindsItsLastStoredReadingAmongTheRowsAskedTogether) {
  for (const Road& road : flowRoads()) {
    SCOPED_TRACE(road.name);
    testing::LoopbackHttpServer http;
    std::vector<std::string> settings = {road.serverKey + http.base(), "START DATE=2024-06-05 00:15",
                                         "Write Unit Values= True", "Percent Missing Allowed= 100"};
    settings.insert(settings.end(), road.settings.begin(), road.settings.end());
    ProgramFolder p(settings, {road.line});
    place(p);
    siteRows(p, road.site);
    testing::lastRunAt(p, vb::CDate("2024-06-04 23:45"));
    serveFrom(http, road, flowAt("2024-06-05 00:15"));
    ASSERT_EQ(runAt(p, "2024-06-05 00:15").status, kExitFinished) << p.log();
    EXPECT_EQ(rowsOf(p, "runit", road.dsid, storedAt(hourTime(24)) + " and value = 112"), 1) << p.log();
    if (GetParam() == Store::Server) {
      EXPECT_EQ(serverRan(testing::kSelectsAhead), 1) << "one select a run";
    }
    EXPECT_EQ(serverRan(testing::kOwnUnitSelects[0]), 0);
  }
}

}  // namespace
}  // namespace fw
