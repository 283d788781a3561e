// Services after their move, run by the flumewright executable in batch: a CDEC line over the
// exchange's CSVDataServlet, a CIMIS line over a real SFTP server with an account, a datamart line
// just after midnight UTC whose day folder is not made yet, an AFWS line over the water prediction
// service's gauge API, a radar line whose listing option names the retired Ridge folders, a point
// forecast whose DWML page answers a notice, and a personal weather station over the keyed PWS
// API. Each stores the rows the service's old road stored for the same readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/launch.h"
#include "platform/db/backend.h"
#include "platform/vb/convert.h"
#include "program_folder.h"
#include "run_program.h"
#include "support/loopback_services.h"
#include "support/radar_fixtures.h"
#include "support/sftp_server.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

using testing::ProgramFolder;
using testing::runProgram;

const std::filesystem::path kExampleServices = std::filesystem::path(FLUMEWRIGHT_SOURCE_DIR) / "example" / "services";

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
  std::filesystem::copy_file(testing::fixturesFolder() / "ftp/pub2/hourly/hourly002.csv",
                             sftp.files() / "pub2" / "hourly" / "hourly002.csv");
  const std::string password = "Unused-Pw-3Rt-secret";
  const auto storedFrom = [&](const std::vector<std::string>& server) {
    std::vector<std::string> settings = {"START DATE=2024-06-05 13:15", "Write Unit Values= True"};
    settings.insert(settings.end(), server.begin(), server.end());
    ProgramFolder p(settings, {"CIMIS-2; 7105; Air Temp; Davis; 0; 0; "});
    testing::execSql(p.hdb,
                     "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, "
                     "parameter_code, source, state) values ('105', 7105, 'Davis', 7, 'F', '16', 'CIMIS', 'CA')");
    runBatch(p, "Etc/GMT+8");  // the network's own clock: its hours stand as written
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
  // A flow each hour of 4 June 2024 (UTC, the run's clock) and at 00:00 of the 5th, the run's day,
  // stamped as the datamart stamps them: the station's standard time and its offset.
  std::string hydrometric = "ID,Date,Water Level / Niveau d'eau (m),Grade,Symbol / Symbole,QA/QC,"
                            "Discharge / Debit (cms),Grade,Symbol / Symbole,QA/QC\n";
  for (int hour = 0; hour <= 24; ++hour)
    hydrometric += "08MF005," +
                   vb::Format(vb::DateSerial(2024, 6, 4) + (hour - 8) / 24.0, "yyyy-mm-ddThh:nn:ss") +
                   "-08:00,4.1,,,1," + std::to_string(800 + hour) + ",,,1\n";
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

// The example's gauge over the gauge API: a stage line stores the stage in feet and a flow line the
// flow the reply gives in kcfs as cfs, each at the page's zone's clock; a rain line fails, saying the
// API gives no precipitation, and stores nothing. The page's road still stores the page's rain.
TEST(Program, BatchAfwsLinesOverTheGaugeApiStoreTheStageAndTheFlowAndARainLineFailsSayingWhy) {
  testing::LoopbackHttpServer http;
  http.routeText("/ahps2/hydrograph_to_xml.php",
                 testing::readFile(kExampleServices / "ahps2/hydrograph_to_xml.php"));
  http.routeText("/nwps/v1/gauges/ABCT2/stageflow",
                 testing::readFile(kExampleServices / "nwps/v1/gauges/ABCT2/stageflow"));
  const auto folder = [&](const std::vector<std::string>& road) {
    std::vector<std::string> settings = {"AFWS Server=" + http.base(), "NWPS Server=" + http.base(),
                                         "START DATE=2024-06-05 13:15", "Write Unit Values= True"};
    settings.insert(settings.end(), road.begin(), road.end());
    auto p = std::make_unique<ProgramFolder>(
        settings, std::vector<std::string>{"AFWS-ABCT2-CST; 2104; Stage; Abc Creek; 0; 0; ",
                                           "AFWS-ABCT2-CST; 1105; Flow; Abc Creek; 0; 0; ",
                                           "AFWS-ABCT2-CST; 10106; Rain; Abc Creek; 0; 0; "});
    testing::execSql(
        p->hdb,
        "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
        "source, state) values ('104', 2104, 'Abc Creek', 2, 'ft', 'Stage', 'AFWS', 'TX'), "
        "('105', 1105, 'Abc Creek', 1, 'cfs', 'Flow', 'AFWS', 'TX'), "
        "('106', 10106, 'Abc Creek', 10, 'in', 'PP', 'AFWS', 'TX')");
    return p;
  };
  const auto unitValue = [](const ProgramFolder& p, int dsid, const char* when) {
    return testing::countRows(p.hdb, "select * from runit where datatype_site_id=" + std::to_string(dsid) +
                                         " and abs(date_time - " + testing::dateSql(vb::CDate(when)) +
                                         ") < 0.0001");
  };
  const auto stored = [&](const ProgramFolder& p, int dsid, const char* when, const char* value) {
    return testing::countRows(p.hdb, "select * from runit where datatype_site_id=" + std::to_string(dsid) +
                                         " and abs(date_time - " + testing::dateSql(vb::CDate(when)) +
                                         ") < 0.0001 and abs(value - " + value + ") < 0.0001");
  };

  const auto nwps = folder({});
  runBatch(*nwps, "America/Phoenix");
  EXPECT_EQ(http.targets(), std::vector<std::string>(3, "/nwps/v1/gauges/ABCT2/stageflow"));
  // 2024-06-05 05:00 and 17:00 UTC are 00:00 and 12:00 of Central daylight time.
  EXPECT_EQ(stored(*nwps, 2104, "2024-06-05 00:00", "3.35"), 1) << nwps->log();
  EXPECT_EQ(stored(*nwps, 2104, "2024-06-05 12:00", "3.1"), 1) << nwps->log();
  EXPECT_EQ(stored(*nwps, 1105, "2024-06-05 00:00", "138"), 1) << nwps->log();
  EXPECT_EQ(stored(*nwps, 1105, "2024-06-05 12:00", "99"), 1) << nwps->log();
  EXPECT_EQ(testing::countRows(nwps->hdb, "select * from runit where datatype_site_id=1105 and value < 50"),
            0);
  EXPECT_EQ(testing::countRows(nwps->hdb, "select * from runit where datatype_site_id=10106"), 0);
  EXPECT_EQ(nwps->count(
                "AFWS-ABCT2-CST 10106 AFWS's gauge API (the NWPS stageflow reply) gives stage and flow, "
                "no precipitation: this gauge's series are \"Stage\" (ft) and \"Flow\" (kcfs), and the "
                "line's parameter \"PP\" (its rsite parameter_code) names none of them; nothing was stored"),
            1)
      << nwps->log();
  EXPECT_EQ(nwps->count("AFWS lines read the NWPS gauge API"), 1) << nwps->log();

  // The page's road: the rain line stores the page's amounts at the page's times.
  http.clearRequests();
  const auto ahps = folder({"AFWS Road=AHPS"});
  runBatch(*ahps, "America/Phoenix");
  EXPECT_EQ(http.targets()[2],
            "/ahps2/hydrograph_to_xml.php?gage=ABCT2&output=tabular&fcst_type=PP&time_zone=CST");
  EXPECT_EQ(stored(*ahps, 10106, "2024-06-05 06:00", "0.2"), 1) << ahps->log();
  EXPECT_EQ(stored(*ahps, 10106, "2024-06-05 12:00", "0.1"), 1) << ahps->log();
  EXPECT_EQ(unitValue(*ahps, 10106, "2024-06-05 00:00"), 1) << ahps->log();
  EXPECT_EQ(ahps->count("AFWS lines read the NWPS gauge API"), 0) << ahps->log();
}

// Level-2 colours of the "other" column of example/Level2RGB.txt.
constexpr uint32_t k20 = 11785817;  // 20 dBZ
constexpr uint32_t k30 = 1086732;   // 30 dBZ
constexpr uint32_t k40 = 376257;    // 40 dBZ

// A 40 by 40 palette PNG whose basin box (10,10)-(13,12) takes its colours from `colourAt`.
std::string basinPng(const std::function<uint32_t(int k)>& colourAt) {
  return testing::palettePngWith([&](int x, int y) {
    return x >= 10 && x <= 13 && y >= 10 && y <= 12 ? colourAt((y - 10) * 4 + (x - 10)) : 0u;
  });
}

TEST(Program, BatchRadarLineWhoseSourceIsTheRidgeFoldersStoresFromTheArchive) {
  testing::LoopbackHttpServer http;
  // Three images of ESX's N0Q from 12:55 to 13:05 local (UTC - 7): in the Ridge2 folders (the old
  // road) and in the archive.
  const std::vector<std::string> times = {"202406051955", "202406052000", "202406052005"};
  const std::vector<std::string> images = {basinPng([](int) { return k30; }),
                                           basinPng([](int k) { return k < 6 ? k40 : k20; }),
                                           basinPng([](int k) { return k < 3 ? k40 : k30; })};
  std::string paths = "ESX N0Q images";
  for (std::size_t i = 0; i < times.size(); ++i) {
    paths += ",ESX_N0Q_" + times[i] + ".png";
    http.routeText("/ridge2/RadarImg2/N0Q/ESX_N0Q_" + times[i] + ".png", images[i]);
    http.routeText("/archive/data/2024/06/05/GIS/ridge/ESX/N0Q/ESX_N0Q_" + times[i] + ".png", images[i]);
  }
  http.routeText("/ridge2/ajax/radar_paths.php", paths);
  http.routeText("/json/radar",
                 "{\"scans\": [{\"ts\": \"2024-06-05T19:55Z\"}, {\"ts\": \"2024-06-05T20:00Z\"}, "
                 "{\"ts\": \"2024-06-05T20:05Z\"}]}");
  // `options` choose the listing and the road.
  const auto storedWith = [&](const std::vector<std::string>& options) {
    std::vector<std::string> settings = {"IEM Server=" + http.base(), "NWS Radar Server=" + http.base(),
                                         "START DATE=2024-06-05 13:07", "Write Unit Values= True",
                                         "Write Hourly Avg= True"};
    settings.insert(settings.end(), options.begin(), options.end());
    ProgramFolder p(settings, {"NEXRAD-ESX; -10012; Radar rain; Wash A; ; ; "});
    testing::writeFile(p.folder / "RadarSitesMosaics.txt", "State\tSite\tName\tLatitude\tLongitude\tElevation\r\n"
                                                           "NV\tESX\tLas Vegas\t35.7011\t-114.8914\t1483\r\n");
    testing::writeFile(p.folder / "NexradPointESX-10012Q.txt", "10,10,13,12\r\n1 1 1 1\r\n1 1 1 1\r\n1 1 1 1\r\n");
    testing::writeFile(p.folder / "NexradBoundaryESX-10012Q.txt", "10,10\r\n13,10\r\n13,12\r\n10,12\r\n10,10\r\n\r\n");
    testing::execSql(p.hdb,
                     "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
                     "state) values ('012', -10012, 'Wash A', 10, 'inches', 'N0Q-RIDGE', 'NV');"
                     "insert into rupdate (datatype_site_id, note, updated, value) values (-10012, 'Wash A', "
                     "#06/05/2024 12:50:00#, 3);");
    http.clearRequests();
    runBatch(p, "America/Phoenix");
    return std::make_pair(seriesRows(p.hdb), p.count("(retired on 2020-12-16) read the same site and product from the archive"));
  };
  const char* const shortListing = "Use Nexrad short web file listing=True";
  // The archive chosen as the listing option: the rows of the three images.
  const auto [archive, archiveSaid] = storedWith({"Use Nexrad Ridge2 Iowa State Mesonet=True"});
  EXPECT_EQ(archiveSaid, 0);
  EXPECT_GE(archive.size(), 3u);
  // The Ridge folders as the listing option: the same site and product from the archive, said once.
  const auto [replaced, replacedSaid] = storedWith({shortListing});
  EXPECT_EQ(replacedSaid, 1);
  ASSERT_FALSE(http.targets().empty());
  EXPECT_EQ(http.targets().at(0).rfind("/json/radar?operation=list&radar=ESX&product=N0Q&", 0), 0u)
      << http.targets().at(0);
  for (const std::string& target : http.targets()) EXPECT_NE(target.rfind("/ridge", 0), 0u) << target;
  EXPECT_EQ(replaced, archive);
  // "NWS Radar Road=Ridge" still asks the folders (their listing names the newest image first).
  const auto [ridge, ridgeSaid] = storedWith({shortListing, "NWS Radar Road=Ridge"});
  EXPECT_EQ(ridgeSaid, 0);
  ASSERT_FALSE(http.targets().empty());
  EXPECT_EQ(http.targets().at(0), "/ridge2/ajax/radar_paths.php?rid=ESX&pid=N0Q&callback=");
  ASSERT_FALSE(ridge.empty());
  EXPECT_NE(std::find(archive.begin(), archive.end(), ridge.front()), archive.end()) << ridge.front();
}

TEST(Program, BatchPointForecastWhoseDwmlPageAnswersANoticeStoresFromTheApi) {
  testing::LoopbackHttpServer http;
  http.route("/points/38.58,-121.49", "forecasts/points_sacramento.json");
  http.route("/gridpoints/STO/41,68", "forecasts/gridpoints_sto.json");
  const auto storedWith = [&](const std::string& page) {
    http.routeText("/MapClick.php", page);
    ProgramFolder p({"NWS Forecast Server=" + http.base(), "NWS API Server=" + http.base(),
                     "START DATE=02/10/2025 08:00", "Future Days=2", "Percent Missing Allowed= 100",
                     "Write Unit Values= True", "Write Hourly Avg= True"},
                    {"FORECAST-NWS; 2502; Temp; Sacramento; 0; 38.58,-121.49; ",
                     "FORECAST-NWS; 2503; Rain; Sacramento; 0; 38.58,-121.49; "});
    testing::execSql(p.hdb,
                     "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
                     "state) values ('1', 2502, 'Sacramento', 17, 'F', 'temp', 'CA'), "
                     "('1', 2503, 'Sacramento', 10, 'in', 'qpf', 'CA')");
    runBatch(p, "America/Los_Angeles");
    return std::make_pair(seriesRows(p.hdb), p.log());
  };
  http.clearRequests();
  const auto [dwml, dwmlLog] = storedWith(testing::readFile(testing::fixturesFolder() / "forecasts/digital_dwml.xml"));
  EXPECT_EQ(http.targets().size(), 1u);  // the two lines of the location share one download
  http.clearRequests();
  const auto [api, apiLog] = storedWith("<html><head><title>Service change</title></head><body><p>" +
                                        std::string(3000, ' ') +
                                        "The digital DWML forecast has moved to api.weather.gov.</p></body></html>");
  EXPECT_EQ(http.targets(), (std::vector<std::string>{"/MapClick.php?lat=38.58&lon=-121.49&FcstType=digitalDWML",
                                                      "/points/38.58,-121.49", "/gridpoints/STO/41,68"}));
  std::size_t said = 0;
  for (std::size_t at = apiLog.find("Point forecasts: "); at != std::string::npos;
       at = apiLog.find("Point forecasts: ", at + 1))
    ++said;
  EXPECT_EQ(said, 1u) << apiLog;
  EXPECT_GE(dwml.size(), 100u);
  EXPECT_EQ(api, dwml);
}

TEST(Program, BatchPersonalStationLineOverTheKeyedPwsApiStoresWhatTheDashboardTableStored) {
  testing::LoopbackHttpServer http;
  http.route("/dashboard/pws/KCASANFR123/table/2024-06-04/2024-06-04/daily", "weather/pws_table.html");
  http.route("/v2/pws/history/hourly", "weather/pws_api_1day.json");
  const std::string key = "e1f10a1e78da46f5b10a1e78da96f525";
  const auto storedOver = [&](const std::vector<std::string>& road) {
    std::vector<std::string> settings = {"Wunderground Server=" + http.base(),
                                         "Wunderground API Server=" + http.base(), "START DATE=2024-06-05 13:15",
                                         "Write Unit Values= True"};
    settings.insert(settings.end(), road.begin(), road.end());
    ProgramFolder p(settings, {"KCASANFR123; 17102; Air Temp; Sunset; 0; 0; "});
    testing::execSql(p.hdb,
                     "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
                     "state) values ('102', 17102, 'Sunset', 17, 'F', 'tempAvg', 'CA'); "
                     "insert into rupdate (datatype_site_id, note, updated, value) values "
                     "(0, 'last run', #06/04/2024 13:00#, 0)");
    runBatch(p, "America/Los_Angeles");
    EXPECT_EQ(p.count(key), 0) << p.log();
    return seriesRows(p.hdb);
  };
  http.clearRequests();
  const std::vector<std::string> pages = storedOver({"Wunderground Road=Pages"});
  http.clearRequests();
  const std::vector<std::string> api = storedOver({"Wunderground API Key=" + key});
  ASSERT_EQ(http.targets().size(), 1u);
  EXPECT_EQ(http.targets()[0], "/v2/pws/history/hourly?stationId=KCASANFR123&format=json&units=e&"
                               "numericPrecision=decimal&apiKey=" +
                                   key + "&date=20240604");
  EXPECT_GE(pages.size(), 2u);
  EXPECT_EQ(api, pages);

  // Without the key the line fails saying where to get one; nothing is stored.
  ProgramFolder p({"Wunderground API Server=" + http.base(), "START DATE=2024-06-05 13:15", "Write Unit Values= True"},
                  {"KCASANFR123; 17102; Air Temp; Sunset; 0; 0; "});
  testing::execSql(p.hdb,
                   "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
                   "state) values ('102', 17102, 'Sunset', 17, 'F', 'tempAvg', 'CA')");
  runBatch(p, "America/Los_Angeles", kExitStoredNothing);  // its one line stored nothing
  EXPECT_EQ(p.count("Wunderground needs an account: see the README's services table"), 1) << p.log();
  EXPECT_EQ(testing::countRows(p.hdb, "select * from runit"), 0);
}

}  // namespace
}  // namespace fw
