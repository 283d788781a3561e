// Readings a service keeps on a clock of its own, run by the flumewright executable in batch on a
// Pacific clock: a gauge's local time (the RDB services' tz_cd) and the AFWS page's zone. The gate
// judges each reading against the run's time on the clock it is written on, so the newest readings
// of a gauge east of the program's clock are stored as they stand, and one after the run's time
// there is still refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "program_folder.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::ProgramFolder;

// A unit value of the series stored at the time (a day number with its time) with the value.
int storedAt(const ProgramFolder& p, int dsid, vb::VbDate when, double value) {
  return testing::countRows(p.hdb, "select * from runit where datatype_site_id=" + std::to_string(dsid) +
                                       " and abs(date_time - " + vb::CStr(when) +
                                       ") < 0.0001 and abs(value - " + vb::CStr(value) + ") < 0.0001");
}

int storedAfter(const ProgramFolder& p, int dsid, vb::VbDate when) {
  return testing::countRows(p.hdb, "select * from runit where datatype_site_id=" + std::to_string(dsid) +
                                       " and date_time > " + vb::CStr(when + 0.0001));
}

testing::ProgramResult runOnPacificTime(const ProgramFolder& p) {
  testing::ProgramRun run = p.run({"BATCH"});
  run.env["TZ"] = "America/Los_Angeles";
  return testing::runProgram(run);
}

const vb::VbDate kJune5 = vb::DateSerial(2024, 6, 5);

// An eastern gauge over the RDB service, run at 13:15 PDT (16:15 EDT): its readings of 14:00 to
// 16:00 EDT are past, that of 18:00 EDT is not yet.
TEST(ReadingsClock, AnEasternGaugesRdbRowsAlreadyPastAreStoredAsTheyStand) {
  testing::LoopbackHttpServer http;
  std::string reply = "# ---- WARNING ----\n#\n# Data provided for site 01646500\n#\n";
  for (int i = 0; i < 24; ++i) reply += "#\n";  // a real reply's comments make it long
  reply += "agency_cd\tsite_no\tdatetime\ttz_cd\t69928_00060\t69928_00060_cd\n5s\t15s\t20d\t6s\t14n\t10s\n";
  for (const char* row :
       {"2024-06-05 12:00\tEDT\t1200", "2024-06-05 14:00\tEDT\t1400", "2024-06-05 15:00\tEDT\t1500",
        "2024-06-05 16:00\tEDT\t1600", "2024-06-05 18:00\tEDT\t1800"})
    reply += std::string("USGS\t01646500\t") + row + "\tP\n";
  http.routeText("/nwis/iv/", reply);
  ProgramFolder p({"USGS Server=" + http.base(), "USGS Service=NWIS", "START DATE=2024-06-05 13:15",
                   "Write Unit Values= True", "Percent Missing Allowed= 100"},
                  {"01646500; 1101; Flow; Potomac R nr Washington; 0; 0; "});
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
      "state) values ('101', 1101, 'Potomac R nr Washington', 1, 'cfs', '60', 'MD')");
  const testing::ProgramResult r = runOnPacificTime(p);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << p.log();
  for (const int hour : {12, 14, 15, 16})
    EXPECT_EQ(storedAt(p, 1101, kJune5 + hour / 24.0, hour * 100), 1) << p.log();
  EXPECT_EQ(storedAfter(p, 1101, kJune5 + 16 / 24.0), 0) << p.log();
  EXPECT_EQ(p.count("1101 Readings refused: 1 reading dated more than an hour after the run's time "
                    "(06/05/2024 16:15 on the readings' clock, UTC-4), at 2024-06-05 18:00 with \"1800\""),
            1)
      << p.log();
}

// An AFWS gauge over the gauge API, its readings put into the page's zone (Eastern, the line names
// none), run at 13:15 PDT: the reading of 20:00 UTC (16:00 EDT, 13:00 PDT) is stored at 16:00, that
// of 22:00 UTC is not yet.
TEST(ReadingsClock, AnAfwsGaugesReadingsInThePagesZoneAlreadyPastAreStored) {
  testing::LoopbackHttpServer http;
  std::string data;
  for (const auto& [time, stage] :
       std::vector<std::pair<const char*, const char*>>{{"2024-06-05T16:00:00Z", "3.1"},
                                                        {"2024-06-05T18:00:00Z", "3.2"},
                                                        {"2024-06-05T19:00:00Z", "3.3"},
                                                        {"2024-06-05T20:00:00Z", "3.4"},
                                                        {"2024-06-05T22:00:00Z", "3.6"}})
    data += std::string(data.empty() ? "" : ",") + "{\"validTime\":\"" + time + "\",\"generatedTime\":\"" +
            time + "\",\"primary\":" + stage + ",\"secondary\":0.5}";
  http.routeText(
      "/nwps/v1/gauges/ABCT2/stageflow",
      "{\"observed\":{\"pedts\":\"HGIRG\",\"issuedTime\":null,\"wfo\":\"OHX\",\"timeZone\":\"EST5EDT\","
      "\"primaryName\":\"Stage\",\"primaryUnits\":\"ft\",\"secondaryName\":\"Flow\",\"secondaryUnits\":"
      "\"kcfs\",\"data\":[" +
          data + "]},\"forecast\":{\"issuedTime\":null,\"data\":[]}}");
  ProgramFolder p({"AFWS Server=" + http.base(), "NWPS Server=" + http.base(), "START DATE=2024-06-05 13:15",
                   "Write Unit Values= True", "Percent Missing Allowed= 100"},
                  {"AFWS-ABCT2; 2104; Stage; Abc Creek; 0; 0; "});
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
      "source, state) values ('104', 2104, 'Abc Creek', 2, 'ft', 'Stage', 'AFWS', 'TN')");
  const testing::ProgramResult r = runOnPacificTime(p);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << p.log();
  // 16:00, 18:00, 19:00 and 20:00 UTC are 12:00 to 16:00 of Eastern daylight time.
  for (const auto& [hour, stage] :
       std::vector<std::pair<int, double>>{{12, 3.1}, {14, 3.2}, {15, 3.3}, {16, 3.4}})
    EXPECT_EQ(storedAt(p, 2104, kJune5 + hour / 24.0, stage), 1) << hour << "\n" << p.log();
  EXPECT_EQ(storedAfter(p, 2104, kJune5 + 16 / 24.0), 0) << p.log();
  EXPECT_EQ(p.count("2104 Readings refused: 1 reading dated more than an hour after the run's time "
                    "(06/05/2024 16:15 on the readings' clock, UTC-4)"),
            1)
      << p.log();
}

}  // namespace
}  // namespace fw
