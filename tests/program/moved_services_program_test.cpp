// Services after their move, run by the flumewright executable in batch: a CDEC line over the
// exchange's CSVDataServlet, a CIMIS line over a real SFTP server with an account, and a datamart
// line just after midnight UTC whose day folder is not made yet. Each stores the rows the
// service's old road stored for the same readings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/launch.h"
#include "platform/db/backend.h"
#include "platform/vb/convert.h"
#include "program_folder.h"
#include "run_program.h"
#include "support/loopback_services.h"
#include "support/sftp_server.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

using testing::ProgramFolder;
using testing::runProgram;

// The unit, hourly and daily rows a run stored, one text per row.
std::vector<std::string> seriesRows(const std::filesystem::path& hdb) {
  testing::TestConnection c(hdb);
  std::vector<std::string> rows;
  for (const char* table : {"runit", "rhour", "rday"}) {
    const db::QueryResult q = c.run(std::string("select datatype_site_id, date_time, value, source from ") +
                                    table + " order by datatype_site_id, date_time");
    for (std::size_t i = 0; i < q.rowCount(); ++i) {
      std::string row = table;
      for (std::size_t k = 0; k < 4; ++k) row += " " + q.cells[4 * i + k].toString();
      rows.push_back(row);
    }
  }
  return rows;
}

// One batch run of a program folder, ending with the status given; its log when it did not.
void runBatch(const ProgramFolder& p, const std::string& zone = "", int status = kExitFinished) {
  testing::ProgramRun run = p.run({"BATCH"});
  if (!zone.empty()) run.env["TZ"] = zone;
  const testing::ProgramResult r = runProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, status) << p.log() << r.output;
  EXPECT_EQ(p.count("F I N I S H E D  "), 1) << p.log();
}

TEST(Program, BatchCdecLineOverTheServletStoresTheRowsTheCgiPagesStored) {
  testing::LoopbackHttpServer http;
  http.route("/cgi-progs/getHourlyCSV", "cdec/hourly_flow.csv");
  http.route("/dynamicapp/req/CSVDataServlet", "cdec/servlet_hourly_flow.csv");
  const auto storedOver = [&](const std::vector<std::string>& road) {
    std::vector<std::string> settings = {"CDEC Server=" + http.base(), "START DATE=2024-06-05 13:15",
                                         "Write Unit Values= True", "Write Hourly Avg= True"};
    settings.insert(settings.end(), road.begin(), road.end());
    ProgramFolder p(settings, {"ORO; 1101; Flow; Oroville; 0; 0; "});
    testing::execSql(p.hdb,
                     "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, "
                     "parameter_code, source, state) values ('101', 1101, 'Oroville', 1, 'cfs', '20', '', 'CA')");
    runBatch(p);
    return seriesRows(p.hdb);
  };
  const std::vector<std::string> cgi = storedOver({"CDEC Road=CGI"});
  ASSERT_EQ(http.targets().size(), 1u);
  EXPECT_EQ(http.targets()[0].rfind("/cgi-progs/getHourlyCSV?station_id=ORO&sensor_num=20&", 0), 0u);
  const std::vector<std::string> servlet = storedOver({});
  ASSERT_EQ(http.targets().size(), 2u);
  EXPECT_EQ(http.targets()[1].rfind("/dynamicapp/req/CSVDataServlet?Stations=ORO&SensorNums=20&dur_code=H&", 0),
            0u)
      << http.targets()[1];
  EXPECT_GE(cgi.size(), 24u);
  EXPECT_EQ(servlet, cgi);
}

TEST(Program, BatchCimisLineOverSftpWithAnAccountStoresTheRowsTheFtpAreaStored) {
  testing::LoopbackSftpServer sftp;
  FW_REQUIRE_SFTP(sftp);
  std::filesystem::create_directories(sftp.files() / "pub2" / "hourly");
  std::filesystem::copy_file(testing::fixturesFolder() / "ftp/pub2/hourly/hourly2.csv",
                             sftp.files() / "pub2" / "hourly" / "hourly2.csv");
  const std::string password = "Unused-Pw-3Rt-secret";
  const auto storedFrom = [&](const std::vector<std::string>& server) {
    std::vector<std::string> settings = {"START DATE=2024-06-05 13:15", "Write Unit Values= True"};
    settings.insert(settings.end(), server.begin(), server.end());
    ProgramFolder p(settings, {"CIMIS-2; 7105; Air Temp; Davis; 0; 0; "});
    testing::execSql(p.hdb,
                     "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, "
                     "parameter_code, source, state) values ('105', 7105, 'Davis', 7, 'F', '16', 'CIMIS', 'CA')");
    runBatch(p);
    EXPECT_EQ(p.count(password), 0) << p.log();
    if (std::filesystem::exists(p.folder / "download.txt")) {
      EXPECT_EQ(testing::readFile(p.folder / "download.txt").find(password), std::string::npos);
    }
    // File field 14 at 01:00 and 12:00 of 5 June 2024, stored with the network's source number.
    for (const char* row : {"abs(date_time - (45448 + 1.0/24)) < 0.0001 and value=58.2",
                            "abs(date_time - (45448 + 12.0/24)) < 0.0001 and value=71.4"})
      EXPECT_EQ(testing::countRows(p.hdb, std::string("select * from runit where datatype_site_id=7105 and "
                                                      "source=8 and ") + row),
                1)
          << row << "\n" << p.log();
    return seriesRows(p.hdb);
  };
  const std::vector<std::string> overSftp =
      storedFrom({"CIMIS Server=" + sftp.base(), "CIMIS User=" + sftp.user(), "CIMIS Password=" + password,
                  "CIMIS Key File=" + sftp.keyFile().string(), "CIMIS Known Hosts=" + sftp.knownHosts().string()});

  testing::LoopbackFtpServer ftp;
  if (!ftp.running()) GTEST_SKIP() << "python3 with pyftpdlib is needed to compare with the FTP area";
  EXPECT_EQ(storedFrom({"CIMIS Server=" + ftp.base()}), overSftp);
}

TEST(Program, BatchCimisLineOverSftpWithoutAnAccountFailsSayingWhereToGetOne) {
  testing::LoopbackSftpServer sftp;
  FW_REQUIRE_SFTP(sftp);
  ProgramFolder p({"CIMIS Server=" + sftp.base(), "START DATE=2024-06-05 13:15", "Write Unit Values= True"},
                  {"CIMIS-2; 7105; Air Temp; Davis; 0; 0; "});
  testing::execSql(p.hdb,
                   "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, "
                   "parameter_code, source, state) values ('105', 7105, 'Davis', 7, 'F', '16', 'CIMIS', 'CA')");
  runBatch(p, "", kExitStoredNothing);  // its one line stored nothing
  EXPECT_EQ(p.count("CIMIS needs an account: see the README's services table"), 1) << p.log();
  EXPECT_EQ(p.count("Internet open fail"), 0) << p.log();
  EXPECT_EQ(testing::countRows(p.hdb, "select * from runit"), 0);
}

TEST(Program, BatchDatamartLineJustAfterMidnightUtcReadsYesterdaysFolderAndStoresWhatTodaysWouldHave) {
  testing::LoopbackHttpServer http;
  const std::string file = "/WXO-DD/hydrometric/csv/BC/hourly/BC_08MF005_hourly_hydrometric.csv";
  // A flow each hour of 4 June 2024 and at 00:00 of the 5th, the run's day.
  std::string hydrometric = "ID,Date,Water Level / Niveau d'eau (m),Grade,Symbol / Symbole,QA/QC,"
                            "Discharge / Debit (cms),Grade,Symbol / Symbole,QA/QC\n";
  for (int hour = 0; hour <= 24; ++hour)
    hydrometric += std::string("08MF005,2024-06-0") + (hour < 24 ? "4" : "5") + "T" + (hour % 24 < 10 ? "0" : "") +
                   std::to_string(hour % 24) + ":00:00-08:00,4.1,,,1," + std::to_string(800 + hour) + ",,,1\n";
  const auto storedWith = [&](const std::string& folder) {
    http.clearRequests();
    ProgramFolder p({"Canada Datamart Server=" + http.base(), "START DATE=2024-06-05 00:03",
                     "Write Unit Values= True"},
                    {"08MF005; 1401; Flow; Fraser R; 0; 0; "});
    http.routeText("/" + folder + file, hydrometric);
    testing::execSql(p.hdb,
                     "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, "
                     "parameter_code, state) values ('401', 1401, 'Fraser R', 1, 'cms', '47', 'BC')");
    // The last run a day before: the window starts on 4 June.
    testing::execSql(p.hdb, "insert into rupdate (datatype_site_id, note, updated, value) values (0, 'run', " +
                                testing::dateSql(vb::CDate("2024-06-04 00:03")) + ", 0)");
    runBatch(p, "UTC");
    return seriesRows(p.hdb);
  };
  // Today's folder there (the road as it always was), then only yesterday's.
  const std::vector<std::string> today = storedWith("20240605");
  EXPECT_EQ(http.targets(), std::vector<std::string>{"/20240605" + file});
  http.routeText("/20240605" + file, "<html>Not Found</html>", 404);
  const std::vector<std::string> yesterday = storedWith("20240604");
  EXPECT_EQ(http.targets(), (std::vector<std::string>{"/20240605" + file, "/20240604" + file}));
  EXPECT_GE(today.size(), 25u);
  EXPECT_EQ(yesterday, today);
}

}  // namespace
}  // namespace fw
