// Gauge lines through the run, in process, with the real retriever and a short time-out.
#include "platform/vb/format.h"
#include "retrieval/internet_session.h"
#include "retrieval/service_registry.h"
#include "run/run_fixture.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

// Fixture that runs whole station lines through the run in process, with every USGS address
// pointed at a loopback HTTP server, so a test decides what each request gets back.
class UsgsRun : public testing::RunFixture {
 protected:
  UsgsRun() {
    s.services.data.put(webDataServices());
    // The internet session gets the short time-out and a callback that lets the test UI process
    // its events.
    s.services.internet = std::make_shared<NetInternetSession>([this] { t.ui.doEvents(); }, 700);
  }
  void runLines(const std::vector<std::string>& lines) {
    // Datatype 1101 asks for codes "60,65", and 1102 and 1103 ask for "60"; all three use cfs.
    setUp({"USGS Server=" + http.base(), "USGS Water Data Server=" + http.base(),
           "START DATE=2024-06-05 13:15"},
          lines, {{"1101", 1, "cfs", "60,65"}, {"1102", 1, "cfs", "60"}, {"1103", 1, "cfs", "60"}});
    // In batch mode notices go to the error log rather than to a box that nobody could click.
    s.run.BatchMode = true;
    runstations(s);
  }
  // Counts log lines that contain the text, not how many times it appears within them.
  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : log())
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
  // The gauge line fails with the download's text, the next line of another kind runs. The
  // default road asks the Water Data API.
  void expectFailure(const char* builtIn, const std::string& text, const std::string& reason = "") {
    // The gauge line takes the default road, so its request for the continuous collection gets the
    // built-in stalling or silent reply.
    http.routeCase("/ogcapi/v1/collections/continuous/items", builtIn);
    // The second line is a rain line of another kind, so its log line shows that the run carried
    // on past the failed gauge.
    runLines({"09380000; 1101; Flow; Colorado R; 0; 0; ", "HCFCD1234; 1103; Rain; Brays Bayou; 0; 0; "});
    // Only the first 20 characters of the server's address are matched, so the check does not
    // depend on the rest of the address.
    const std::string failure = text + http.base().substr(0, 20) + reason;
    EXPECT_TRUE(logHas(failure));
    EXPECT_EQ(count("09380000 1101 " + failure), 1);
    EXPECT_EQ(count("HCFCD1234 1103 "), 1);
    // Shows that the run reached its end exactly once after the failure.
    EXPECT_EQ(count("F I N I S H E D"), 1);
  }
  testing::LoopbackHttpServer http;
};
TEST_F(UsgsRun, AStalledBodyFailsItsLineAndTheRunGoesOn) {
  expectFailure("/stall", "Internet reply was cut short, no more of it came within the time-out: ");
}

TEST_F(UsgsRun, ASilentServiceFailsItsLineAndTheRunGoesOn) {
  expectFailure("/silent", "Internet open fail, service provider down: ", " (no reply in time)");
}

// A history run of daily values ("Dailys Only") stores the same days on either road: the daily
// collection of the Water Data API (the default; one request for both gauges) and the RDB
// daily-values service.
class UsgsDailyHistory : public UsgsRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(UsgsDailyHistory, DailyValuesAreStoredFromEitherRoad) {
  const std::string road = GetParam();
  // Both roads are routed, so the same test serves whichever road the parameter picks.
  http.routeQuery("/nwis/dv/", "sites=09380000", "usgs/dv_discharge.rdb");
  http.routeQuery("/nwis/dv/", "sites=09402500", "usgs/dv_grand_canyon.rdb");
  http.route("/ogcapi/v1/collections/daily/items", "usgs/waterdata/daily_sites.json");
  std::vector<std::string> settings = {"USGS Server=" + http.base(), "USGS Water Data Server=" + http.base(),
                                       "START DATE=2024-06-05 13:15", "Write Dailys= True"};
  // An empty parameter leaves out "USGS Service=", which keeps the default road.
  if (!road.empty()) settings.push_back("USGS Service=" + road);
  setUp(settings, {"09380000; 1101; Flow; Colorado R; 0; 0; ", "09402500; 1102; Flow; Grand Canyon; 0; 0; "},
        {{"1101", 1, "cfs", "60"}, {"1102", 1, "cfs", "60"}});
  s.run.BatchMode = true;
  s.settings.historyMode = true;     // the date dialog's window
  s.settings.unitValuesRun = false;  // "Dailys Only"
  s.settings.unitValuesRun = false;
  s.settings.historyBegin = "2024-06-01 00:00";
  s.settings.historyEnd = "2024-06-05 00:00";
  runstations(s);
  const db::QueryResult r = testing::TestConnection(hdb).run(
      "select datatype_site_id, date_time, value from rday order by datatype_site_id, date_time");
  std::vector<std::string> rows;
  // The cells come three per row; "i + 2 <" skips a trailing row that is not complete.
  for (std::size_t i = 0; i + 2 < r.cells.size(); i += 3)
    rows.push_back(vb::CStr(r.cells[i].toDouble()) + " " + vb::CStr(r.cells[i + 1].toDouble()) + " " +
                   vb::CStr(r.cells[i + 2].toDouble()));
  std::vector<std::string> expected;
  for (int d = 0; d < 5; ++d) {
    // Days 45444 to 45448 are 2024-06-01 to 06-05. Gauge 1101 rises 100 a day from 12100, so day 2
    // holds 12300.
    expected.push_back("1101 " + std::to_string(45444 + d) + " " + std::to_string(12100 + 100 * d));
  }
  for (int d = 0; d < 5; ++d) {
    // Gauge 1102 rises 55 a day from 13155, giving 13155, 13210, 13265, 13320 and 13375.
    expected.push_back("1102 " + std::to_string(45444 + d) + " " + std::to_string(13155 + 55 * d));
  }
  EXPECT_EQ(rows, expected) << vb::Join(log(), "\n");
  const std::vector<std::string> targets = http.targets();
  if (road.empty()) {
    // The default road asks for both gauges in one request to the daily collection.
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(
        targets[0].find("/ogcapi/v1/collections/daily/items?monitoring_location_id=USGS-09380000,"
                        "USGS-09402500&parameter_code=00060&statistic_id=00003&time=2024-06-01/2024-06-05&"),
        0u)
        << targets[0];
  } else {
    // The RDB road sends one request per gauge.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].find("/nwis/dv/?sites=09380000&"), 0u) << targets[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, UsgsDailyHistory, ::testing::Values("", "NWIS"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           // Names the empty parameter "Default" in the test's name.
                           return std::string(*p.param ? p.param : "Default");
                         });

}  // namespace
}  // namespace fw
