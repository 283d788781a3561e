// Gauge lines in batch through the USGS Water Data API store what the same readings served as RDB
// store: by default, one request answering a list of gauges; and with "USGS Service=NWIS" when the
// legacy service is gone, does not answer, fails or answers a page that is not RDB.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/launch.h"
#include "program_folder.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

const char* const kItems = "/ogcapi/v1/collections/continuous/items";

// The rows of a table for the line's series, one text per row.
std::vector<std::string> rowsOf(const std::filesystem::path& hdb, const std::string& table,
                                const std::string& dsid = "1101") {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(hdb.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return out;
  }
  const std::string sql = "select printf('%.6f %.4f', date_time, value) from " + table +
                          " where datatype_site_id=" + dsid + " order by date_time";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

struct Stored {
  std::vector<std::string> runit, rhour, rday;
  std::string log;
  std::vector<std::string> targets;
};

// One batch run of the gauge line against a server the test set up; the line stores its values
// unless `fails`.
Stored runGauge(testing::LoopbackHttpServer& http, const std::vector<std::string>& extra,
                bool fails = false) {
  std::vector<std::string> settings = {"USGS Server=" + http.base(),
                                       "USGS Legacy Server=" + http.base(),
                                       "USGS Water Data Server=" + http.base(),
                                       "START DATE=2024-06-05 13:15",
                                       "Write Unit Values= True",
                                       "Write Hourly Avg= True"};
  settings.insert(settings.end(), extra.begin(), extra.end());
  testing::ProgramFolder p(settings, {"09380000; 1101; Flow; Colorado R; 0; 0; "});
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
      "state) values ('101', 1101, 'Colorado R', 1, 'cfs', '60', 'AZ')");
  testing::ProgramRun run = p.run({"BATCH"});
  run.env["TZ"] = "America/Phoenix";  // the gauge's own zone, so local clock times agree
  const testing::ProgramResult r = runProgram(run);
  EXPECT_FALSE(r.timedOut);
  // The one line failed: the run stored nothing, and ends with the status that says so.
  EXPECT_EQ(r.status, fails ? kExitStoredNothing : kExitFinished) << p.log();
  EXPECT_EQ(p.count("09380000 1101 ") > 0, fails) << p.log();
  return {rowsOf(p.hdb, "runit"), rowsOf(p.hdb, "rhour"), rowsOf(p.hdb, "rday"), p.log(), http.targets()};
}

TEST(WaterDataProgram, BothRoadsStoreTheSameRowsAndAGoneServiceFallsBackOnce) {
  testing::LoopbackHttpServer rdb;
  rdb.route("/nwis/iv/", "usgs/iv_lees_ferry.rdb");
  const Stored nwis = runGauge(rdb, {"USGS Service=NWIS"});
  ASSERT_EQ(nwis.runit.size(), 149u) << nwis.log;
  ASSERT_GE(nwis.rhour.size(), 30u);
  ASSERT_GE(nwis.rday.size(), 1u);

  testing::LoopbackHttpServer api;
  api.route(kItems, "usgs/waterdata/continuous_page1.json");
  api.routeQuery(kItems, "cursor=", "usgs/waterdata/continuous_page2.json");
  // The default road.
  const Stored waterData = runGauge(api, {"USGS API Key=abc123"});
  ASSERT_EQ(waterData.targets.size(), 2u);
  EXPECT_EQ(waterData.targets[0].find(std::string(kItems) + "?monitoring_location_id=USGS-09380000&"), 0u);
  EXPECT_EQ(waterData.runit, nwis.runit);
  EXPECT_EQ(waterData.rhour, nwis.rhour);
  EXPECT_EQ(waterData.rday, nwis.rday);
  EXPECT_EQ(waterData.log.find("abc123"), std::string::npos);

  testing::LoopbackHttpServer gone;
  gone.routeText("/nwis/iv/", "<html><body><h1>410 Gone</h1></body></html>", 410);
  gone.route(kItems, "usgs/waterdata/continuous_page1.json");
  gone.routeQuery(kItems, "cursor=", "usgs/waterdata/continuous_page2.json");
  const Stored fallBack = runGauge(gone, {"USGS Service=NWIS"});
  ASSERT_EQ(fallBack.targets.size(), 3u);
  EXPECT_EQ(fallBack.targets[0].find("/nwis/iv/?sites=09380000"), 0u);
  EXPECT_EQ(fallBack.runit, nwis.runit);
  EXPECT_EQ(fallBack.rhour, nwis.rhour);
  EXPECT_EQ(fallBack.rday, nwis.rday);
  const std::string said = "the USGS instantaneous-values service answered HTTP 410 (gone)";
  EXPECT_NE(fallBack.log.find(said), std::string::npos) << fallBack.log;
  EXPECT_EQ(fallBack.log.find(said), fallBack.log.rfind(said));
}

// The first page of the fixture with its "next" link replaced.
std::string firstPageLinkingTo(const std::string& href) {
  const std::string next =
      "https://api.waterdata.usgs.gov/ogcapi/v1/collections/continuous/items?cursor=MDAwMDAwNjQt";
  std::string page = testing::readFile(testing::fixturesFolder() / "usgs/waterdata/continuous_page1.json");
  const std::size_t at = page.find(next);
  page.replace(at, page.find('"', at) - at, href);
  return page;
}

// A next link that glues another host onto the server's address as text ("@host:port/...") once
// sent the key, and the server's host and port as a password, to that host. Read as an address at
// its page's address it stays on the configured server (which knows no such path), and the other
// host hears nothing. A relative cursor link is read at its page too, not at the server's root.
TEST(WaterDataProgram, ANextLinkNeverTakesTheKeyToAnotherServer) {
  testing::LoopbackHttpServer other;
  const std::string cursor = std::string(kItems) + "?cursor=MDAwMDAwNjQt";
  testing::LoopbackHttpServer api;
  api.routeText(kItems,
                firstPageLinkingTo("@" + other.base().substr(std::string("http://").size()) + cursor));
  const Stored glued = runGauge(api, {"USGS Service=Water Data", "USGS API Key=abc123"}, true);
  EXPECT_TRUE(other.requests().empty());
  EXPECT_TRUE(glued.runit.empty());
  EXPECT_NE(glued.log.find("USGS Water Data: HTTP 404"), std::string::npos) << glued.log;
  EXPECT_EQ(glued.log.find("abc123"), std::string::npos);

  testing::LoopbackHttpServer relative;
  relative.routeText(kItems, firstPageLinkingTo("?cursor=MDAwMDAwNjQt"));
  relative.routeQuery(kItems, "cursor=", "usgs/waterdata/continuous_page2.json");
  const Stored read = runGauge(relative, {"USGS Service=Water Data", "USGS API Key=abc123"});
  ASSERT_EQ(read.targets.size(), 2u);
  EXPECT_EQ(read.targets[1], cursor);
  EXPECT_EQ(read.runit.size(), 149u);
}

// A qualifier holding a line of the RDB text once became a row of its own: a value of 555555 at
// 01:00 took the place of the real 01:00 and 00:45 readings, and the log blamed a repeated
// daylight-time hour. The qualifier stays in its column; every reading is stored as served.
TEST(WaterDataProgram, AQualifierCannotForgeARow) {
  std::string page = testing::readFile(testing::fixturesFolder() / "usgs/waterdata/continuous_page1.json");
  const std::string at = "\"time\": \"2024-06-04T07:45:00+00:00\"";
  const std::size_t q = page.find("\"qualifier\": null", page.find(at));
  page.replace(q, std::string("\"qualifier\": null").size(),
               "\"qualifier\": [\"e\\nUSGS\\t09380000\\t2024-06-04 01:00\\tMST\\t555555\\tA\"]");
  testing::LoopbackHttpServer api;
  api.routeText(kItems, page);
  api.routeQuery(kItems, "cursor=", "usgs/waterdata/continuous_page2.json");
  const Stored forged = runGauge(api, {"USGS Service=Water Data"});
  testing::LoopbackHttpServer plain;
  plain.route(kItems, "usgs/waterdata/continuous_page1.json");
  plain.routeQuery(kItems, "cursor=", "usgs/waterdata/continuous_page2.json");
  const Stored served = runGauge(plain, {"USGS Service=Water Data"});
  ASSERT_EQ(served.runit.size(), 149u);
  EXPECT_EQ(forged.runit, served.runit);
  EXPECT_EQ(forged.rhour, served.rhour);
  for (const std::string& row : forged.runit) EXPECT_EQ(row.find("555555"), std::string::npos) << row;
}

// A chain of pages, each well under "Download Size Limit=", once went on for as long as the
// service sent pages (100 pages of 60 MB: 3.8 GB, nothing stored). The limit bounds the line's
// pages in all: the third page of 400 kB passes 1 MB and the line fails saying so.
TEST(WaterDataProgram, TheSizeLimitBoundsAChainOfPages) {
  const std::string page = R"({"type": "FeatureCollection", "features": [], "padding": ")" +
                           std::string(400000, 'x') +
                           R"(", "links": [{"rel": "next", "href": "?cursor=more"}]})";
  testing::LoopbackHttpServer api;
  api.routeText(kItems, page);
  const Stored chain = runGauge(api, {"USGS Service=Water Data", "Download Size Limit=1"}, true);
  EXPECT_EQ(chain.targets.size(), 3u);
  EXPECT_NE(chain.log.find("USGS Water Data: the pages came to more than the download size limit of 1 MB"),
            std::string::npos)
      << chain.log;
  EXPECT_TRUE(chain.runit.empty());
}

// Two gauges, the first with two parameter codes, the second with one, in one run.
const std::vector<std::string> kTwoGauges = {"09380000; 1101; Flow; Colorado R; 0; 0; ",
                                             "09402500; 1102; Flow; Grand Canyon; 0; 0; "};

struct StoredLines {
  std::map<std::string, Stored> byDsid;  // each with the run's log and requests
  std::string log;
  std::vector<std::string> targets;
};

StoredLines runTwoGauges(testing::LoopbackHttpServer& http, const std::vector<std::string>& extra) {
  std::vector<std::string> settings = {"USGS Server=" + http.base(), "USGS Legacy Server=" + http.base(),
                                       "USGS Water Data Server=" + http.base(), "START DATE=2024-06-05 13:15",
                                       "Write Unit Values= True", "Write Hourly Avg= True",
                                       "Download Time Limit=2",
                                       // The first gauge's replies hold three hours of 06/04.
                                       "Percent Missing Allowed= 100"};
  settings.insert(settings.end(), extra.begin(), extra.end());
  testing::ProgramFolder p(settings, kTwoGauges);
  testing::execSql(p.hdb,
                   "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, "
                   "parameter_code, state) values "
                   "('101', 1101, 'Colorado R', 1, 'cfs', '60,65', 'AZ'), ('102', 1102, 'Grand Canyon', 1, "
                   "'cfs', '60', 'AZ')");
  testing::ProgramRun run = p.run({"BATCH"});
  run.env["TZ"] = "America/Phoenix";
  const testing::ProgramResult r = runProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << p.log();
  StoredLines out{{}, p.log(), http.targets()};
  for (const std::string dsid : {"1101", "1102"})
    out.byDsid[dsid] = {
        rowsOf(p.hdb, "runit", dsid), rowsOf(p.hdb, "rhour", dsid), rowsOf(p.hdb, "rday", dsid), "", {}};
  return out;
}

void routeRdb(testing::LoopbackHttpServer& http) {
  http.routeQuery("/nwis/iv/", "sites=09380000", "usgs/iv_two_params.rdb");
  http.routeQuery("/nwis/iv/", "sites=09402500", "usgs/iv_grand_canyon.rdb");
}

void routeWaterData(testing::LoopbackHttpServer& http) {
  http.route(kItems, "usgs/waterdata/continuous_sites_page1.json");
  http.routeQuery(kItems, "cursor=", "usgs/waterdata/continuous_sites_page2.json");
}

void expectSameRows(const StoredLines& got, const StoredLines& rdb) {
  for (const std::string dsid : {"1101", "1102"}) {
    SCOPED_TRACE(dsid);
    const Stored& a = got.byDsid.at(dsid);
    const Stored& b = rdb.byDsid.at(dsid);
    EXPECT_EQ(a.runit, b.runit) << got.log;
    EXPECT_EQ(a.rhour, b.rhour);
    EXPECT_EQ(a.rday, b.rday);
  }
}

// With the default settings the list's gauges go to the Water Data API together: one request for
// both locations and all their codes (and its second page), and each line stores what its RDB
// reply stores. The summary counts the requests.
TEST(WaterDataProgram, AListOfGaugesWithTheDefaultSettingsSharesOneRequestAndStoresTheRdbRoadsRows) {
  testing::LoopbackHttpServer rdb;
  routeRdb(rdb);
  const StoredLines nwis = runTwoGauges(rdb, {"USGS Service=NWIS"});
  ASSERT_EQ(nwis.byDsid.at("1101").runit.size(), 66u) << nwis.log;
  ASSERT_EQ(nwis.byDsid.at("1102").runit.size(), 149u) << nwis.log;
  ASSERT_FALSE(nwis.byDsid.at("1102").rhour.empty());
  EXPECT_NE(nwis.log.find("\r\nUSGS lines made 2 requests of their services (pages included).\r\n"),
            std::string::npos)
      << nwis.log;

  testing::LoopbackHttpServer api;
  routeWaterData(api);
  const StoredLines shared = runTwoGauges(api, {});
  ASSERT_EQ(shared.targets.size(), 2u) << shared.log;
  EXPECT_EQ(shared.targets[0].find(
                std::string(kItems) +
                "?monitoring_location_id=USGS-09380000,USGS-09402500&parameter_code=00060,00065&"),
            0u)
      << shared.targets[0];
  EXPECT_NE(shared.targets[1].find("cursor="), std::string::npos);
  expectSameRows(shared, nwis);
  EXPECT_NE(shared.log.find("\r\nUSGS lines made 2 requests of their services (pages included).\r\n"),
            std::string::npos)
      << shared.log;
}

// With "USGS Service=NWIS", a legacy service that does not answer in time, answers 503 or answers
// an HTML notice sends each line to the Water Data API, which stores the same rows; the error log
// says so once.
TEST(WaterDataProgram, WithNwisAnyFailureOfTheLegacyServiceSendsEachLineToTheWaterDataApi) {
  testing::LoopbackHttpServer rdb;
  routeRdb(rdb);
  const StoredLines nwis = runTwoGauges(rdb, {"USGS Service=NWIS"});
  ASSERT_EQ(nwis.byDsid.at("1101").runit.size(), 66u) << nwis.log;

  const struct {
    const char* name;
    std::function<void(testing::LoopbackHttpServer&)> route;
    const char* said;
  } cases[] = {
      {"times out", [](testing::LoopbackHttpServer& h) { h.routeCase("/nwis/iv/", "/silent"); },
       "the USGS instantaneous-values service gave no answer"},
      {"503",
       [](testing::LoopbackHttpServer& h) {
         h.routeText("/nwis/iv/", "<html><body>Service Unavailable</body></html>", 503);
       },
       "the USGS instantaneous-values service answered HTTP 503"},
      {"HTML page",
       [](testing::LoopbackHttpServer& h) {
         h.route("/nwis/iv/", "usgs/nwis_notice.html");
         h.route("/nwis/uv", "usgs/nwis_notice.html");
       },
       "the USGS legacy unit-values page answered a page that is not RDB (HTTP 200)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LoopbackHttpServer failing;
    c.route(failing);
    routeWaterData(failing);
    const StoredLines fell = runTwoGauges(failing, {"USGS Service=NWIS"});
    expectSameRows(fell, nwis);
    const std::string said = std::string(c.said);
    const std::size_t at = fell.log.find(said);
    EXPECT_NE(at, std::string::npos) << fell.log;
    EXPECT_EQ(at, fell.log.rfind(said)) << fell.log;
    EXPECT_EQ(fell.log.find("\r\n09380000 1101 "), std::string::npos) << fell.log;
    EXPECT_EQ(fell.log.find("\r\n09402500 1102 "), std::string::npos) << fell.log;
  }
}

}  // namespace
}  // namespace fw
