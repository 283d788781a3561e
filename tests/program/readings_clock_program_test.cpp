// Readings a service keeps on a clock of its own, run by the flumewright executable in batch: a
// gauge's local time (the RDB services' tz_cd, row by row) and the AFWS page's zone. The gate judges
// each reading by its instant, on the clock its own stamp is written on, against the run's instant in
// whole seconds: the newest readings of a gauge east of the program's clock are stored as they
// stand, across a clock change too, a reading exactly an hour after the run is stored, and one later
// than that is still refused.
#include <gtest/gtest.h>

#include <filesystem>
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

testing::ProgramResult runOnClock(const ProgramFolder& p, const std::string& zone) {
  testing::ProgramRun run = p.run({"BATCH"});
  run.env["TZ"] = zone;
  return testing::runProgram(run);
}

const vb::VbDate kJune5 = vb::DateSerial(2024, 6, 5);

// An RDB reply of the instantaneous-values service for gauge 01646500: each row its time, its
// tz_cd and its discharge.
struct RdbRow {
  std::string when, zone, value;
};
std::string rdbReply(const std::vector<RdbRow>& rows) {
  std::string reply = "# ---- WARNING ----\n#\n# Data provided for site 01646500\n#\n";
  for (int i = 0; i < 24; ++i) reply += "#\n";  // a real reply's comments make it long
  reply += "agency_cd\tsite_no\tdatetime\ttz_cd\t69928_00060\t69928_00060_cd\n5s\t15s\t20d\t6s\t14n\t10s\n";
  for (const RdbRow& r : rows)
    reply += "USGS\t01646500\t" + r.when + "\t" + r.zone + "\t" + r.value + "\tP\n";
  return reply;
}

// A folder with the gauge's line (DSID 1101) asking the loopback server, run at `start`.
struct GaugeFolder : ProgramFolder {
  GaugeFolder(const testing::LoopbackHttpServer& http, const std::string& start)
      : ProgramFolder({"USGS Server=" + http.base(), "USGS Service=NWIS", "START DATE=" + start,
                       "Write Unit Values= True", "Percent Missing Allowed= 100"},
                      {"01646500; 1101; Flow; Potomac R nr Washington; 0; 0; "}) {
    testing::execSql(
        hdb,
        "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
        "state) values ('101', 1101, 'Potomac R nr Washington', 1, 'cfs', '60', 'MD')");
  }
};

// The stageflow reply of the AFWS gauge ABCT2: its stage at each UTC time.
std::string stageflowReply(const std::vector<std::pair<std::string, std::string>>& readings) {
  std::string data;
  for (const auto& [time, stage] : readings)
    data += std::string(data.empty() ? "" : ",") + "{\"validTime\":\"" + time + "\",\"generatedTime\":\"" +
            time + "\",\"primary\":" + stage + ",\"secondary\":0.5}";
  return "{\"observed\":{\"pedts\":\"HGIRG\",\"issuedTime\":null,\"wfo\":\"OHX\",\"timeZone\":\"EST5EDT\","
         "\"primaryName\":\"Stage\",\"primaryUnits\":\"ft\",\"secondaryName\":\"Flow\",\"secondaryUnits\":"
         "\"kcfs\",\"data\":[" +
         data + "]},\"forecast\":{\"issuedTime\":null,\"data\":[]}}";
}

// A folder with the AFWS gauge's line (DSID 2104), run at `start`.
struct AfwsFolder : ProgramFolder {
  AfwsFolder(const testing::LoopbackHttpServer& http, const std::string& start, const std::string& line)
      : ProgramFolder({"AFWS Server=" + http.base(), "NWPS Server=" + http.base(), "START DATE=" + start,
                       "Write Unit Values= True", "Percent Missing Allowed= 100"},
                      {line}) {
    testing::execSql(
        hdb,
        "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
        "source, state) values ('104', 2104, 'Abc Creek', 2, 'ft', 'Stage', 'AFWS', 'TN')");
  }
};

// An eastern gauge over the RDB service, run at 13:15 PDT (16:15 EDT): its readings of 14:00 to
// 16:00 EDT are past, that of 18:00 EDT is not yet.
TEST(ReadingsClock, AnEasternGaugesRdbRowsAlreadyPastAreStoredAsTheyStand) {
  testing::LoopbackHttpServer http;
  http.routeText("/nwis/iv/", rdbReply({{"2024-06-05 12:00", "EDT", "1200"},
                                        {"2024-06-05 14:00", "EDT", "1400"},
                                        {"2024-06-05 15:00", "EDT", "1500"},
                                        {"2024-06-05 16:00", "EDT", "1600"},
                                        {"2024-06-05 18:00", "EDT", "1800"}}));
  const GaugeFolder p(http, "2024-06-05 13:15");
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
  EXPECT_EQ(p.count("runs on UTC"), 0) << p.log();
}

// An AFWS gauge over the gauge API, its readings put into the page's zone (Eastern, the line names
// none), run at 13:15 PDT: the reading of 20:00 UTC (16:00 EDT, 13:00 PDT) is stored at 16:00, that
// of 22:00 UTC is not yet.
TEST(ReadingsClock, AnAfwsGaugesReadingsInThePagesZoneAlreadyPastAreStored) {
  testing::LoopbackHttpServer http;
  http.routeText("/nwps/v1/gauges/ABCT2/stageflow", stageflowReply({{"2024-06-05T16:00:00Z", "3.1"},
                                                                    {"2024-06-05T18:00:00Z", "3.2"},
                                                                    {"2024-06-05T19:00:00Z", "3.3"},
                                                                    {"2024-06-05T20:00:00Z", "3.4"},
                                                                    {"2024-06-05T22:00:00Z", "3.6"}}));
  const AfwsFolder p(http, "2024-06-05 13:15", "AFWS-ABCT2; 2104; Stage; Abc Creek; 0; 0; ");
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

// The night daylight time ends, on a New York clock, run at 00:30 EDT: the gauge's rows are EDT,
// then EST. Each row is judged by the offset of its own tz_cd: the readings from 00:30 to 01:30 EDT
// are the run's own instant and up to an hour after it, and are stored; 01:45 EDT and the EST rows
// (01:00 EST is 02:00 EDT) are more than an hour after it.
TEST(ReadingsClock, AcrossTheFallChangeEachRdbRowIsJudgedByItsOwnZoneCode) {
  testing::LoopbackHttpServer http;
  std::vector<RdbRow> rows;
  const vb::VbDate nov3 = vb::DateSerial(2024, 11, 3);
  for (int quarter = 0; quarter <= 7; ++quarter)  // 00:00 to 01:45 EDT
    rows.push_back(
        {vb::Format(nov3 + quarter / 96.0, "yyyy-mm-dd hh:nn"), "EDT", std::to_string(100 + quarter)});
  rows.push_back({"2024-11-03 01:00", "EST", "260"});
  rows.push_back({"2024-11-03 01:15", "EST", "275"});
  http.routeText("/nwis/iv/", rdbReply(rows));
  const GaugeFolder p(http, "2024-11-03 00:30");
  const testing::ProgramResult r = runOnClock(p, "America/New_York");
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << p.log();
  for (int quarter = 0; quarter <= 6; ++quarter)
    EXPECT_EQ(storedAt(p, 1101, nov3 + quarter / 96.0, 100 + quarter), 1) << quarter << "\n" << p.log();
  EXPECT_EQ(storedAfter(p, 1101, nov3 + 6 / 96.0), 0) << p.log();
  EXPECT_EQ(p.count("1101 Readings refused: 3 readings dated more than an hour after the run's time "
                    "(11/03/2024 00:30 on the readings' clock, UTC-4), the first at 2024-11-03 01:45 with "
                    "\"107\""),
            1)
      << p.log();
}

// The night daylight time begins, on a New York clock, run at 03:30 EDT (07:30 UTC): the AFWS
// page's zone is Central, still on standard time at the run's instant. Each reading is judged by
// the offset in force at its own instant: 03:00 CDT (08:00 UTC) is half an hour after the run and
// 03:30 CDT exactly an hour, both stored; 03:45 CDT is refused.
TEST(ReadingsClock, AcrossTheSpringChangeEachAfwsReadingIsJudgedByTheOffsetAtItsInstant) {
  testing::LoopbackHttpServer http;
  http.routeText("/nwps/v1/gauges/ABCT2/stageflow", stageflowReply({{"2024-03-10T06:00:00Z", "3.0"},
                                                                    {"2024-03-10T07:00:00Z", "3.1"},
                                                                    {"2024-03-10T07:30:00Z", "3.2"},
                                                                    {"2024-03-10T08:00:00Z", "3.3"},
                                                                    {"2024-03-10T08:30:00Z", "3.4"},
                                                                    {"2024-03-10T08:45:00Z", "3.5"}}));
  const AfwsFolder p(http, "2024-03-10 03:30", "AFWS-ABCT2-CST; 2104; Stage; Abc Creek; 0; 0; ");
  const testing::ProgramResult r = runOnClock(p, "America/New_York");
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << p.log();
  const vb::VbDate march10 = vb::DateSerial(2024, 3, 10);
  // 00:00, 01:00 and 01:30 CST, then 03:00 and 03:30 CDT: the page's clock times.
  for (const auto& [hours, stage] :
       std::vector<std::pair<double, double>>{{0, 3.0}, {1, 3.1}, {1.5, 3.2}, {3, 3.3}, {3.5, 3.4}})
    EXPECT_EQ(storedAt(p, 2104, march10 + hours / 24.0, stage), 1) << hours << "\n" << p.log();
  EXPECT_EQ(storedAfter(p, 2104, march10 + 3.5 / 24.0), 0) << p.log();
  EXPECT_EQ(p.count("2104 Readings refused: 1 reading dated more than an hour after the run's time "
                    "(03/10/2024 02:30 on the readings' clock, UTC-5), at 2024-03-10 03:45 with \"3.5\""),
            1)
      << p.log();
}

// The RDB reader finds the zone column by its header's name, whatever code a row holds: a code of
// the water information system's table without a "T" (American Samoa's "ZP-11"), one in lower case,
// and one the program does not know, which leaves its rows on the program's clock and is said once.
// Run at 13:15 PDT; each reply has a reading exactly an hour after the run on its clock, stored, and
// one a quarter of an hour later, refused.
TEST(ReadingsClock, TheRdbZoneColumnIsFoundByItsNameAndEachCodeJudgedAsItSays) {
  struct Case {
    std::string code;
    std::vector<int> quarters;  // the rows' times in quarter hours of 5 June, on their clock
    std::string runOnClock;     // the refusal's words for the run's time
    std::string unknown;        // the error log's word on the code, empty for none
  };
  const std::vector<Case> cases = {
      {"ZP-11", {32, 36, 41, 42}, "(06/05/2024 09:15 on the readings' clock, UTC-11)", ""},
      {"edt", {60, 64, 69, 70}, "(06/05/2024 16:15 on the readings' clock, UTC-4)", ""},
      {"XYZ",
       {48, 52, 57, 58},
       "(06/05/2024 13:15)",
       "1101 The readings' time-zone code \"XYZ\" (tz_cd) is none the program knows: 4 readings with it "
       "were judged on the program's clock and stored as they stand."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    testing::LoopbackHttpServer http;
    std::vector<RdbRow> rows;
    for (const int q : c.quarters)
      rows.push_back({vb::Format(kJune5 + q / 96.0, "yyyy-mm-dd hh:nn"), c.code, std::to_string(q * 10)});
    http.routeText("/nwis/iv/", rdbReply(rows));
    const GaugeFolder p(http, "2024-06-05 13:15");
    const testing::ProgramResult r = runOnPacificTime(p);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << p.log();
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_EQ(storedAt(p, 1101, kJune5 + c.quarters[k] / 96.0, c.quarters[k] * 10), 1) << k << "\n"
                                                                                         << p.log();
    EXPECT_EQ(storedAfter(p, 1101, kJune5 + c.quarters[2] / 96.0), 0) << p.log();
    EXPECT_EQ(p.count("1101 Readings refused: 1 reading dated more than an hour after the run's time " +
                      c.runOnClock),
              1)
        << p.log();
    if (!c.unknown.empty()) {
      EXPECT_EQ(p.count(c.unknown), 1) << p.log();
    }
    EXPECT_EQ(p.count("time-zone code"), c.unknown.empty() ? 0 : 1) << p.log();
  }
}

// Run at 23:50 PDT, 02:50 EDT of the next day: a New York gauge's rows of that next day up to 03:45
// EDT are already past, and are stored with the days before them.
TEST(ReadingsClock, AnEasternGaugesNextDayAlreadyPastIsStored) {
  testing::LoopbackHttpServer http;
  std::vector<RdbRow> rows;
  const vb::VbDate june4 = kJune5 - 1;
  for (int quarter = 0; quarter <= 2 * 96 + 15; ++quarter)  // 4 June 00:00 to 6 June 03:45 EDT
    rows.push_back(
        {vb::Format(june4 + quarter / 96.0, "yyyy-mm-dd hh:nn"), "EDT", std::to_string(1000 + quarter)});
  http.routeText("/nwis/iv/", rdbReply(rows));
  const GaugeFolder p(http, "2024-06-05 23:50");
  const testing::ProgramResult r = runOnPacificTime(p);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << p.log();
  for (int quarter = 0; quarter <= 15; ++quarter)
    EXPECT_EQ(storedAt(p, 1101, kJune5 + 1 + quarter / 96.0, 1000 + 2 * 96 + quarter), 1) << quarter << "\n"
                                                                                          << p.log();
  EXPECT_EQ(testing::countRows(p.hdb, "select * from runit where datatype_site_id=1101 and date_time >= " +
                                          vb::CStr(kJune5 + 1)),
            16)
      << p.log();
  EXPECT_EQ(p.count("Readings refused"), 0) << p.log();
  EXPECT_EQ(p.count("not stored"), 0) << p.log();
}

// A reading dated on the calendar's last day, 31 December 9999, among the right ones of a reply: its
// clock's offsets a day either side of it lie past the calendar, and the gate refuses it alone, as
// it refuses any reading after the run's time; every right reading is stored. The AFWS gauge API's
// readings come on the page's zone (Eastern, with its daylight rule), a CIMIS file's on Pacific
// standard time, both onto a Pacific clock.
void expectTheFarReadingRefusedAlone(const ProgramFolder& p, const testing::ProgramResult& r, int dsid,
                                     int right) {
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << p.log();
  EXPECT_EQ(testing::countRows(p.hdb, "select * from runit where datatype_site_id=" + std::to_string(dsid)),
            right)
      << p.log();
  EXPECT_EQ(p.count(std::to_string(dsid) + " Readings refused: 1 reading dated more than an hour after the "
                                           "run's time"),
            1)
      << p.log();
  EXPECT_EQ(p.count("9999"), 1) << p.log();
  EXPECT_EQ(p.count("0 bad stations"), 1) << p.log();
}

TEST(ReadingsClock, AnAfwsReadingOfTheCalendarsLastDayIsRefusedAlone) {
  // Hourly from 00:00 EDT on 4 June (the window's first day) to 16:00 EDT on 5 June, the run's hour.
  std::vector<std::pair<std::string, std::string>> readings;
  for (int h = 0; h <= 40; ++h)
    readings.push_back({vb::Format(kJune5 - 1 + (4 + h) / 24.0, "yyyy-mm-ddThh:nn:00Z"), "3.1"});
  readings.push_back({"9999-12-31T23:00:00Z", "3.3"});
  testing::LoopbackHttpServer http;
  http.routeText("/nwps/v1/gauges/ABCT2/stageflow", stageflowReply(readings));
  const AfwsFolder p(http, "2024-06-05 13:15", "AFWS-ABCT2; 2104; Stage; Abc Creek; 0; 0; ");
  expectTheFarReadingRefusedAlone(p, runOnPacificTime(p), 2104, 41);
}

TEST(ReadingsClock, ACimisReadingOfTheCalendarsLastDayIsRefusedAlone) {
  testing::TempFolder files;
  std::filesystem::create_directories(files / "pub2" / "hourly");
  // Hourly from 01:00 PST on 4 June to 12:00 PST on 5 June (13:00 PDT, before the run's 13:15).
  std::string file;
  auto row = [](const std::string& day, int hour, const std::string& value) {
    return "2," + day + "," + (hour < 10 ? "0" : "") + std::to_string(hour) +
           "00,157,0.00, ,0.00, ,41.2, ,30.0, ,92, ," + value + ", ,55, ,2.3, ,4.0,90, ,0.01\r\n";
  };
  for (int h = 1; h <= 24 + 12; ++h)
    file += row(h <= 24 ? "6/4/2024" : "6/5/2024", h <= 24 ? h : h - 24, std::to_string(60 + h % 10));
  file += row("12/31/9999", 23, "99");
  testing::writeFile(files / "pub2" / "hourly" / "hourly002.csv", file);
  testing::LoopbackFtpServer ftp(files.path());
  if (!ftp.running()) GTEST_SKIP() << "python3 with pyftpdlib is needed for the CIMIS file area";
  ProgramFolder p({"CIMIS Server=" + ftp.base(), "START DATE=2024-06-05 13:15", "Write Unit Values= True",
                   "Percent Missing Allowed= 100"},
                  {"CIMIS-2; 7105; Air Temp; Davis; 0; 0; "});
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, "
      "parameter_code, source, state) values ('105', 7105, 'Davis', 7, 'F', '16', 'CIMIS', 'CA')");
  expectTheFarReadingRefusedAlone(p, runOnPacificTime(p), 7105, 36);
}

// A TZ the system cannot use (a zone name with no file, a file that is no zone file) leaves the
// program on UTC, as the C library does; the error log says so once, and why.
TEST(ReadingsClock, AnUnusableZoneIsSaidOnceAndTheRunGoesOnOnUtc) {
  testing::LoopbackHttpServer http;
  // 08:00 and 09:00 EDT are 12:00 and 13:00 UTC, before the run's time on a UTC clock.
  http.routeText("/nwis/iv/",
                 rdbReply({{"2024-06-05 08:00", "EDT", "800"}, {"2024-06-05 09:00", "EDT", "900"}}));
  const testing::TempFolder files;
  testing::writeFile(files / "damaged", "TZif2 this file was cut short");
  const struct {
    std::string tz, why;
  } cases[] = {
      {"America/Nowhere",
       "TZ=\"America/Nowhere\" names no zone file (/usr/share/zoneinfo/America/Nowhere is not there) and is "
       "no zone rule"},
      {(files / "damaged").string(),
       "TZ=\"" + (files / "damaged").string() + "\" names a file that is no zone file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    const GaugeFolder p(http, "2024-06-05 13:15");
    const testing::ProgramResult r = runOnClock(p, c.tz);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << p.log();
    EXPECT_EQ(p.count("The program's clock is UTC: " + c.why), 1) << p.log();
    EXPECT_EQ(p.count("runs on UTC"), 1) << p.log();
    EXPECT_EQ(storedAt(p, 1101, kJune5 + 9 / 24.0, 900), 1) << p.log();
  }
}

}  // namespace
}  // namespace fw
