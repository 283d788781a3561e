// The weather service's family and the weather stations after their move, run by the flumewright
// executable in batch: an AFWS line over the water prediction service's gauge API, a radar line
// whose listing option names the retired Ridge folders, a point forecast whose DWML page answers a
// notice, and a personal weather station over the keyed PWS API. Each stores what the old road
// stored for the same readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>

#include "platform/db/backend.h"
#include "program_folder.h"
#include "run_program.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

using testing::ProgramFolder;
using testing::runProgram;

const std::filesystem::path kExampleServices = std::filesystem::path(FLUMEWRIGHT_SOURCE_DIR) / "example" / "services";

// The rows a run stored in the series tables, one text per row.
std::vector<std::string> seriesRows(const std::filesystem::path& hdb,
                                    std::initializer_list<const char*> tables = {"runit", "rhour", "rday"}) {
  testing::TestConnection c(hdb);
  std::vector<std::string> rows;
  for (const char* table : tables) {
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

void runBatch(const ProgramFolder& p, const std::string& zone) {
  testing::ProgramRun run = p.run({"BATCH"});
  run.env["TZ"] = zone;
  const testing::ProgramResult r = runProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << p.log() << r.output;
  EXPECT_EQ(p.count("F I N I S H E D  "), 1) << p.log();
}

TEST(Program, BatchAfwsLineOverTheGaugeApiStoresTheRowsTheTabularPageStored) {
  testing::LoopbackHttpServer http;
  // The example's gauge: the same readings on the retired page (in its zone's clock) and in the
  // gauge API (UTC).
  http.routeText("/ahps2/hydrograph_to_xml.php", testing::readFile(kExampleServices / "ahps2/hydrograph_to_xml.php"));
  http.routeText("/nwps/v1/gauges/ABCT2/stageflow",
                 testing::readFile(kExampleServices / "nwps/v1/gauges/ABCT2/stageflow"));
  const auto storedOver = [&](const std::vector<std::string>& road) {
    std::vector<std::string> settings = {"AFWS Server=" + http.base(), "NWPS Server=" + http.base(),
                                         "START DATE=2024-06-05 13:15", "Write Unit Values= True"};
    settings.insert(settings.end(), road.begin(), road.end());
    ProgramFolder p(settings, {"AFWS-ABCT2-CST; 10104; Rain; Abc Creek; 0; 0; "});
    testing::execSql(p.hdb,
                     "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
                     "source, state) values ('104', 10104, 'Abc Creek', 10, 'in', 'PP', 'AFWS', 'TX')");
    runBatch(p, "America/Phoenix");
    EXPECT_EQ(p.count("AFWS lines read the NWPS gauge API"), road.empty() ? 1 : 0) << p.log();
    return seriesRows(p.hdb);
  };
  http.clearRequests();
  const std::vector<std::string> ahps = storedOver({"AFWS Road=AHPS"});
  EXPECT_EQ(http.targets(), std::vector<std::string>{"/ahps2/hydrograph_to_xml.php?gage=ABCT2&output=tabular&"
                                                     "fcst_type=PP&time_zone=CST"});
  http.clearRequests();
  const std::vector<std::string> nwps = storedOver({});
  EXPECT_EQ(http.targets(), std::vector<std::string>{"/nwps/v1/gauges/ABCT2/stageflow"});
  EXPECT_GE(ahps.size(), 3u);
  EXPECT_EQ(nwps, ahps);
}

// Level-2 colours of the "other" column of example/Level2RGB.txt.
constexpr uint32_t k20 = 11785817;  // 20 dBZ
constexpr uint32_t k30 = 1086732;   // 30 dBZ
constexpr uint32_t k40 = 376257;    // 40 dBZ

// A 40 by 40 palette PNG whose basin box (10,10)-(13,12) takes its colours from `colourAt`.
std::string basinPng(const std::function<uint32_t(int k)>& colourAt) {
  QImage im(40, 40, QImage::Format_Indexed8);
  QVector<QRgb> table{qRgba(0, 0, 0, 0)};
  std::vector<int> cells(40 * 40, 0);
  for (int y = 10; y <= 12; ++y)
    for (int x = 10; x <= 13; ++x) {
      const uint32_t c = colourAt((y - 10) * 4 + (x - 10));
      const QRgb rgb = qRgb(static_cast<int>(c & 255), static_cast<int>((c >> 8) & 255), static_cast<int>((c >> 16) & 255));
      int i = 1;
      while (i < table.size() && table[i] != rgb) ++i;
      if (i == table.size()) table.push_back(rgb);
      cells[static_cast<size_t>(y * 40 + x)] = i;
    }
  im.setColorTable(table);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) im.setPixel(x, y, static_cast<uint>(cells[static_cast<size_t>(y * 40 + x)]));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  im.save(&buffer, "PNG");
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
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
    return std::make_pair(seriesRows(p.hdb, {"runit", "rhour"}), p.count("(retired on 2020-12-16) read the same site and product from the archive"));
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
  runBatch(p, "America/Los_Angeles");
  EXPECT_EQ(p.count("Wunderground needs an account: see the README's services table"), 1) << p.log();
  EXPECT_EQ(testing::countRows(p.hdb, "select * from runit"), 0);
}

}  // namespace
}  // namespace fw
