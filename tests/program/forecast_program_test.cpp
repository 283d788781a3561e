// Forecast and snow-model lines run by the flumewright executable in batch mode against loopback
// services serving the services' own formats: the requests, the copies, the stored rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "program_folder.h"
#include "retrieval/river_forecast.h"
#include "run_program.h"
#include "stored_rows.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::ProgramFolder;
using testing::readFile;
using testing::runProgram;

bool requested(const std::vector<std::string>& targets, const std::string& start) {
  return std::count_if(targets.begin(), targets.end(),
                       [&](const std::string& t) { return t.rfind(start, 0) == 0; }) == 1;
}

TEST(ForecastProgram, RiverPointModelAndSnowModelLinesAreStored) {
  testing::LoopbackHttpServer http;
  http.route("/nwps/v1/gauges/SACC1/stageflow", "forecasts/stageflow.json");
  http.route("/MapClick.php", "forecasts/digital_dwml.xml");
  http.route("/products/grib_index.php", "forecasts/spotwx_hrrr.html");
  http.route("/interactive/html/graph.html", "forecasts/snowcast_station.html");
  ProgramFolder p(
      {"NWPS Server=" + http.base(), "NWS Forecast Server=" + http.base(), "SpotWx Server=" + http.base(),
       "Snowcast Server=" + http.base(), "START DATE=02/10/2025 08:00", "Future Days=2",
       "Percent Missing Allowed= 100", "Write Unit Values= True", "Write Hourly Avg= True"},
      {"FORECAST-NWS,SACC1; 2501; Flow; Sacramento R; 0; 0; ",
       "FORECAST-NWS; 2502; Temp; Sacramento; 0; 38.58,-121.49; ",
       "FORECAST-NWS; 2503; Rain; Sacramento; 0; 38.58,-121.49; ",
       "FORECAST-HRRR-15; 2504; Temp; Sacramento; 0; 38.58,-121.49; ",
       "SNOWCAST,CAB34; -10045,-23045; Melt, SWE; Caples Lake; 0; 0; "});
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
      "state) values ('1', 2501, 'Sacramento R', 1, 'cfs', 'flow', 'CA'), "
      "('1', 2502, 'Sacramento', 17, 'F', 'temp', 'CA'), "
      "('1', 2503, 'Sacramento', 10, 'in', 'qpf', 'CA'), "
      "('1', 2504, 'Sacramento', 17, 'F', 'TMP', 'CA'), "
      "('45', -10045, 'Caples Lake', 10, 'in', 'melt', 'CA'), "
      "('45', -23045, 'Caples Lake', 23, 'in', 'swe', 'CA')");
  testing::ProgramRun run = p.run({"BATCH"});
  run.env["TZ"] = "America/Los_Angeles";
  const testing::ProgramResult r = runProgram(run);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << p.log();

  const std::vector<std::string> targets = http.targets();
  EXPECT_TRUE(requested(targets, "/nwps/v1/gauges/SACC1/stageflow")) << ::testing::PrintToString(targets);
  EXPECT_TRUE(requested(targets, "/MapClick.php?lat=38.58&lon=-121.49&FcstType=digitalDWML"))
      << ::testing::PrintToString(targets);
  EXPECT_TRUE(requested(
      targets, "/products/grib_index.php?model=hrrr_wrfprsf&lat=38.58&lon=-121.49&tz=-8&display=table"))
      << ::testing::PrintToString(targets);
  EXPECT_TRUE(requested(targets, "/interactive/html/graph.html?data=1&region=us&units=0&station=CAB34"))
      << ::testing::PrintToString(targets);

  for (const char* dsid : {"2501", "2502", "2503", "2504", "-10045", "-23045"}) {
    for (const char* table : {"runit", "rhour", "rday"})
      EXPECT_GT(testing::countRows(p.hdb,
                                   std::string("select * from ") + table + " where datatype_site_id=" + dsid),
                0)
          << dsid << " " << table << "\n"
          << p.log() << r.output;
  }
  // The flow is stored in cfs (the reply gives kcfs).
  EXPECT_EQ(testing::countRows(p.hdb, "select * from runit where datatype_site_id=2501 and value > 20000"),
            testing::countRows(p.hdb, "select * from runit where datatype_site_id=2501"));
  EXPECT_NE(readFile(p.folder / "forcast.txt").find("NWSForecasts "), std::string::npos);
  EXPECT_NE(readFile(p.folder / "Spotwx.txt").find("n DATETIME TMP DPT"), std::string::npos);
  EXPECT_EQ(readFile(p.folder / "snowcast.txt").substr(0, 15), "SNOWCAST CAB34\n");
  EXPECT_EQ(p.count("F I N I S H E D  "), 1) << p.log();
}

// A river forecast over the autumn change (02:00 PDT of 3 November 2024 is 01:00 PST, 09:00 UTC),
// run the day before on Pacific daylight time: every point stands at the hour of its own instant on
// the program's clock, those after the change an hour on from the run's offset.
TEST(ForecastProgram, RiverForecastPointsAcrossTheAutumnChangeStandAtTheirOwnHours) {
  testing::LoopbackHttpServer http;
  // A point every three hours from 15:00 UTC of 2 November; the flow 20 + 0.3 kcfs a point.
  std::string points;
  for (int i = 0; i <= 12; ++i) {
    const int hour = 15 + 3 * i;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2024-11-%02dT%02d:00:00Z", 2 + hour / 24, hour % 24);
    points += std::string(i == 0 ? "" : ",") + "{\"validTime\":\"" + stamp +
              "\",\"generatedTime\":\"2024-11-02T14:00:00Z\",\"primary\":" + std::to_string(10 + i) +
              ".0,\"secondary\":" + std::to_string((200 + 3 * i) / 10) + "." +
              std::to_string((200 + 3 * i) % 10) + "}";
  }
  http.routeText(
      "/nwps/v1/gauges/SACC1/stageflow",
      "{\"observed\":{\"issuedTime\":null,\"wfo\":\"STO\",\"timeZone\":\"PST8PDT\",\"primaryName\":"
      "\"Stage\",\"primaryUnits\":\"ft\",\"secondaryName\":\"Flow\",\"secondaryUnits\":\"kcfs\","
      "\"data\":[]},\"forecast\":{\"issuedTime\":\"2024-11-02T14:00:00Z\",\"wfo\":\"STO\","
      "\"timeZone\":\"PST8PDT\",\"primaryName\":\"Stage\",\"primaryUnits\":\"ft\",\"secondaryName\":"
      "\"Flow\",\"secondaryUnits\":\"kcfs\",\"data\":[" +
          points + "]}}");
  ProgramFolder p({"NWPS Server=" + http.base(), "START DATE=11/02/2024 08:00", "Future Days=2",
                   "Percent Missing Allowed= 100", "Write Unit Values= True"},
                  {"FORECAST-NWS,SACC1; 2501; Flow; Sacramento R; 0; 0; "});
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
      "state) values ('1', 2501, 'Sacramento R', 1, 'cfs', 'flow', 'CA')");
  testing::ProgramRun run = p.run({"BATCH"});
  run.env["TZ"] = "America/Los_Angeles";
  const testing::ProgramResult r = runProgram(run);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << p.log();
  EXPECT_EQ(p.count("F I N I S H E D  "), 1) << p.log();
  // Point i on the program's clock: 08:00 PDT of the 2nd plus 3 hours a point, and an hour less
  // from the change on.
  for (int i = 0; i <= 12; ++i) {
    if (i == 6) continue;  // 01:00 PST, an hour the clock shows twice: the first, PDT, is kept
    const double local = 45598 + (8 + 3 * i - (i > 6 ? 1 : 0)) / 24.0;  // 45598 is 2024-11-02
    EXPECT_EQ(testing::countRows(p.hdb, "select * from runit where datatype_site_id=2501 and abs(value - " +
                                            std::to_string(20000 + 300 * i) + ") < 0.5 and abs(date_time - " +
                                            std::to_string(local) + ") < 0.0001"),
              1)
        << "point " << i << "\n"
        << p.log();
  }
}

// The river forecast's reply as the service may write it: blanks after the colons, its observed
// flow in kcfs and its forecast in cfs, and "kcfs" in a note. Each section's flow is stored in cfs.
// A reply that is no JSON fails the line saying so.
TEST(ForecastProgram, ARiverForecastIsReadAsJsonEachSectionInItsOwnUnit) {
  const std::string reply =
      "{\n  \"observed\": {\n    \"issuedTime\": null,\n    \"primaryName\": \"Stage\",\n    "
      "\"primaryUnits\": \"ft\",\n    \"secondaryName\": \"Flow\",\n    \"secondaryUnits\": \"kcfs\",\n    "
      "\"data\": [ { \"validTime\": \"2025-02-10T15:00:00Z\", \"primary\": 14.0, \"secondary\": 1.5 } ]\n  "
      "},\n  \"forecast\": {\n    \"issuedTime\": \"2025-02-10T15:30:00Z\",\n    \"primaryName\": "
      "\"Stage\",\n    \"primaryUnits\": \"ft\",\n    \"secondaryName\": \"Flow\",\n    \"secondaryUnits\": "
      "\"cfs\",\n    \"data\": [ { \"validTime\": \"2025-02-10T17:00:00Z\", \"primary\": 14.5, "
      "\"secondary\": 1620 },\n      { \"validTime\": \"2025-02-10T19:00:00Z\", \"primary\": 15.0, "
      "\"secondary\": 1700 } ]\n  },\n  \"note\": \"flows above 10 kcfs flood the park\"\n}\n";
  for (const bool json : {true, false}) {
    SCOPED_TRACE(json ? "JSON" : "a page that is no JSON");
    testing::LoopbackHttpServer http;
    http.routeText(
        "/nwps/v1/gauges/SACC1/stageflow",
        json ? reply : "<html><body><h1>Service Unavailable</h1>" + std::string(300, ' ') + "</body></html>");
    ProgramFolder p({"NWPS Server=" + http.base(), "START DATE=02/10/2025 07:00", "Future Days=2",
                     "Percent Missing Allowed= 100", "Write Unit Values= True"},
                    {"FORECAST-NWS,SACC1; 2501; Flow; Sacramento R; 0; 0; "});
    testing::siteRows(p, "('1', 2501, 'Sacramento R', 1, 'cfs', 'flow', 'CA')");
    const testing::ProgramResult r = testing::runBatch(p, "America/Los_Angeles");
    const auto rows = [&](const std::string& where) { return testing::rowsOf(p, "runit", 2501, where); };
    if (json) {
      EXPECT_EQ(r.status, 0) << p.log();
      // 07:00 PST is 15:00 UTC: 1.5 kcfs, then 1620 cfs at 09:00 and 1700 at 11:00.
      EXPECT_EQ(rows("abs(value - 1500) < 0.5 and abs(date_time - " + std::to_string(45698 + 7 / 24.0) +
                     ") < 0.0001"),
                1)
          << p.log();
      EXPECT_EQ(rows("abs(value - 1620) < 0.5 and abs(date_time - " + std::to_string(45698 + 9 / 24.0) +
                     ") < 0.0001"),
                1)
          << p.log();
      EXPECT_GT(rows("1=1"), 40) << p.log();
      EXPECT_EQ(rows("(value < 1500 or value > 1700)"), 0) << p.log();
    } else {
      EXPECT_EQ(rows("1=1"), 0);
      EXPECT_EQ(p.count("FORECAST-NWS,SACC1 2501 " + std::string(kNwpsNotJson)), 1) << p.log();
    }
  }
}

}  // namespace
}  // namespace fw
