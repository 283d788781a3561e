// Radar lines in batch: a NEXRAD line (the archive's JSON list and site images) and an A2M line
// (the map service's rate layer) store unit, hourly and daily rows from served palette PNGs; a
// second line of the same site and product is read from the same images; a missing image and an
// error page are marked missing and logged; a basin without its point file fails alone. Real
// archive images (N0R, N0Q, one from 1999) store the rain of the archive's ramp; a picture of the
// wrong size and listed images outside the window store nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/launch.h"
#include "program_folder.h"
#include "support/loopback_services.h"
#include "support/radar_fixtures.h"
#include "support/radar_reading.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

// Level-2 colours of the "other" column of example/Level2RGB.txt and their convective rates.
constexpr uint32_t k20 = 8312387;  // 20 dBZ (N0Q ramp index 105), 0.0180 in/hr
constexpr uint32_t k30 = 951307;   // 30 dBZ (index 125), 0.0930
constexpr uint32_t k40 = 58111;    // 40 dBZ (index 145), 0.4819
constexpr uint32_t k50 = 248;      // 50 dBZ (index 165), 2.4959
// Colours of example/Level3RGB2RainRateA2m.txt.
constexpr uint32_t kA1 = 16713216;  // 0.0236 in/hr
constexpr uint32_t kA2 = 16714752;  // 0.0472
constexpr uint32_t kA3 = 16753152;  // 0.6378

using testing::palettePngWith;

// A 40 by 40 palette PNG whose basin box (10,10)-(13,12) takes its colours from `colourAt`
// (0 = transparent); a frame of 50 dBZ around the box that no mask holds.
std::string palettePng(const std::function<uint32_t(int k)>& colourAt) {
  return palettePngWith([&](int x, int y) {
    if (x >= 10 && x <= 13 && y >= 10 && y <= 12) return colourAt((y - 10) * 4 + (x - 10));
    return x >= 9 && x <= 14 && y >= 9 && y <= 13 ? k50 : 0u;
  });
}

std::vector<std::string> rowsOf(const std::filesystem::path& hdb, const std::string& table, int dsid,
                                const std::string& dateColumn = "date_time") {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(hdb.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return out;
  }
  // Dates are stored as day numbers: the time of day is the fraction.
  const std::string minutes = "cast(round((" + dateColumn + " - cast(" + dateColumn + " as integer)) * 1440) as integer)";
  const std::string sql = "select printf('%02d:%02d %.5f %d', " + minutes + " / 60, " + minutes +
                          " % 60, value, source) from " + table + " where datatype_site_id=" + std::to_string(dsid) +
                          " order by " + dateColumn;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

using Rows = std::vector<std::string>;

// A batch run of the program folder in the radar site's zone (Arizona keeps no daylight time).
testing::ProgramResult runInBatch(const testing::ProgramFolder& p) {
  testing::ProgramRun run = p.run({"BATCH"});
  run.env["TZ"] = "America/Phoenix";
  return runProgram(run);
}

const char* const kArchive = "/archive/data/2024/06/05/GIS/ridge/ESX/N0Q/ESX_N0Q_";
const char* const kMrms = "/cgi-bin/wms/us/mrms.cgi";

TEST(RadarProgram, NexradAndA2mLinesStoreTheirRowsFromServedImages) {
  testing::LoopbackHttpServer http;
  // The archive's list: five images from 12:55 to 13:15 local (UTC - 7).
  http.routeText("/json/radar",
                 "{\"scans\": [{\"ts\": \"2024-06-05T19:55Z\"}, {\"ts\": \"2024-06-05T20:00Z\"}, "
                 "{\"ts\": \"2024-06-05T20:05Z\"}, {\"ts\": \"2024-06-05T20:10Z\"}, {\"ts\": \"2024-06-05T20:15Z\"}]}");
  // 12:55: twelve 30 dBZ pixels; 13:00 missing; 13:05: six 40 and six 20 dBZ pixels; 13:10 an
  // error page; 13:15: three 50 dBZ pixels and nine transparent ones.
  http.routeText(std::string(kArchive) + "202406051955.png", palettePng([](int) { return k30; }));
  http.routeText(std::string(kArchive) + "202406052000.png",
                 testing::readFile(testing::fixturesFolder() / "radar" / "error_page.html"), 404);
  http.routeText(std::string(kArchive) + "202406052005.png", palettePng([](int k) { return k < 6 ? k40 : k20; }));
  http.routeText(std::string(kArchive) + "202406052010.png",
                 "<html><head><title>Service unavailable</title></head><body><p>The image service is busy; "
                 "please try again later.</p></body></html>");
  http.routeText(std::string(kArchive) + "202406052015.png", palettePng([](int k) { return k < 3 ? k50 : 0u; }));
  // The map service's A2M layer: every 4 minutes from 20:08 UTC.
  http.routeQueryText(kMrms, "time=2008", palettePng([](int) { return kA1; }));
  http.routeQueryText(kMrms, "time=2012", palettePng([](int k) { return k < 6 ? kA2 : kA1; }));
  http.routeQueryText(kMrms, "time=2016", palettePng([](int k) { return k < 2 ? kA3 : 0u; }));

  testing::ProgramFolder p({"IEM Server=" + http.base(), "MRMS Server=" + http.base(),
                            "START DATE=2024-06-05 13:15", "Write Hourly Avg= True", "Write Daily Max= True"},
                           {"NEXRAD-ESX; -10012; Radar rain; Wash A; ; ; ",
                            "NEXRAD-ESX; -10014; Radar rain; Wash B; ; ; P1*2.0",
                            "A2M-ESX; -10020; Radar rain; A2M basin; ; ; ",
                            "NEXRAD-FSX; -10030; Radar rain; No points; ; ; "});
  testing::writeFile(p.folder / "RadarSitesMosaics.txt",
                     "State\tSite\tName\tLatitude\tLongitude\tElevation\r\nNV\tESX\tLas Vegas\t35.7011\t-114.8914\t1483\r\n");
  const std::string mask = "10,10,13,12\r\n1 1 1 1\r\n1 1 1 1\r\n1 1 1 1\r\n";
  const std::string outline = "10,10\r\n13,10\r\n13,12\r\n10,12\r\n10,10\r\n\r\n";
  for (const char* name : {"ESX-10012Q", "ESX-10014Q", "ESX-10020R"}) {
    testing::writeFile(p.folder / (std::string("NexradPoint") + name + ".txt"), mask);
    testing::writeFile(p.folder / (std::string("NexradBoundary") + name + ".txt"), outline);
  }
  testing::execSql(p.hdb,
                   "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, state) "
                   "values ('012', -10012, 'Wash A', 10, 'inches', 'N0Q-RIDGE', 'NV');"
                   "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, state) "
                   "values ('014', -10014, 'Wash B', 10, 'inches', 'N0Q-RIDGE', 'NV');"
                   "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, state) "
                   "values ('020', -10020, 'A2M basin', 10, 'inches', 'A2M-RIDGE', 'NV');"
                   "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, state) "
                   "values ('030', -10030, 'No points', 10, 'inches', 'N0Q-RIDGE', 'SD');"
                   "insert into rupdate (datatype_site_id, note, updated, value) values (-10012, 'Wash A', "
                   "#06/05/2024 12:50:00#, 3);"
                   "insert into rupdate (datatype_site_id, note, updated, value) values (-10020, 'A2M basin', "
                   "#06/05/2024 13:04:00#, 3);");
  const testing::ProgramResult r = runInBatch(p);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.output << p.log();

  // Wash A, data type 10, depth over 5 minutes = mean rate / 12:
  //   12:55  12 x 0.0930 / 12 = 0.0930 -> 0.00775
  //   13:05  (6 x 0.4819 + 6 x 0.0180) / 12 = 0.24995 -> 0.02083
  //   13:15  3 x 2.4959 / 12 = 0.623975 -> 0.05200
  EXPECT_EQ(rowsOf(p.hdb, "runit", -10012), (Rows{"12:55 0.00775 14", "13:05 0.02083 14", "13:15 0.05200 14"}))
      << p.log();
  // The hour the 13:05 value closes holds it and the value before (0.02858); the open hour after
  // it ends at 13:15; the day is their sum; its maximum the largest value after the first.
  EXPECT_EQ(rowsOf(p.hdb, "rhour", -10012), (Rows{"13:00 0.02860 14", "13:15 0.05200 14"}));
  EXPECT_EQ(rowsOf(p.hdb, "rday", -10012, "date_time"), (Rows{"00:00 0.08060 14"}));
  EXPECT_EQ(rowsOf(p.hdb, "rdaymax", -10012), (Rows{"13:15 0.05200 14"}));
  // Wash B, gathered into the same pass, doubles its values by its adjustment expression.
  EXPECT_EQ(rowsOf(p.hdb, "runit", -10014), (Rows{"12:55 0.01550 14", "13:05 0.04166 14", "13:15 0.10400 14"}));
  EXPECT_EQ(rowsOf(p.hdb, "rhour", -10014), (Rows{"13:00 0.05720 14", "13:15 0.10400 14"}));
  EXPECT_EQ(rowsOf(p.hdb, "rday", -10014, "date_time"), (Rows{"00:00 0.16120 14"}));
  EXPECT_EQ(testing::countRows(p.hdb, "select * from rupdate where datatype_site_id=-10012 and "
                                       "updated=#06/05/2024 13:15:00# and value=3"),
            1);

  // A2M images come every 4 minutes: depth = mean rate / 15, of the rate table's single-precision
  // rates:
  //   13:08  0.0236 / 15 -> 0.00157
  //   13:12  (6 x 0.0472 + 6 x 0.0236) / 12 = 0.0354 -> 0.00236
  //   13:16  2 x 0.6378 / 12 = 0.1063 -> 0.00709
  EXPECT_EQ(rowsOf(p.hdb, "runit", -10020), (Rows{"13:08 0.00157 14", "13:12 0.00236 14", "13:16 0.00709 14"}))
      << p.log();
  EXPECT_EQ(rowsOf(p.hdb, "rhour", -10020), (Rows{"13:16 0.01100 14"}));

  // One download per image for the two NEXRAD lines: each archive image was asked for once.
  int archiveRequests = 0;
  for (const std::string& target : http.targets())
    if (target.find(kArchive) == 0) ++archiveRequests;
  EXPECT_EQ(archiveRequests, 5);
  const std::string log = p.log();
  EXPECT_NE(log.find("-10012  13:00 ESX_N0Q_202406052000.png missing!"), std::string::npos) << log;
  EXPECT_NE(log.find("-10012  13:10 ESX_N0Q_202406052010.png missing!"), std::string::npos) << log;
  // A basin without its point file fails its station, naming the file, and the run goes on.
  EXPECT_NE(log.find("FSX N0Q -10030 File not found: "), std::string::npos) << log;
  EXPECT_NE(log.find("NexradPointFSX-10030Q.txt"), std::string::npos) << log;
  EXPECT_NE(r.output.find("Stored values for 3 of 4 station lines; 1 bad stations, 0 warnings."), std::string::npos)
      << r.output;
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// A 40 by 40 palette PNG with 50 dBZ in columns 2 to 13 of rows 10 to 12: the basin box
// (10,10)-(13,12) lies in the east end of the storm.
std::string stormPng() {
  return palettePngWith([](int x, int y) { return x >= 2 && x <= 13 && y >= 10 && y <= 12 ? k50 : 0u; });
}

TEST(RadarProgram, NowcastLineStoresTheNextHourFromTheWindsAloft) {
  testing::LoopbackHttpServer http;
  http.routeText("/json/radar", "{\"scans\": [{\"ts\": \"2024-06-05T20:10Z\"}, {\"ts\": \"2024-06-05T20:15Z\"}]}");
  http.routeText(std::string(kArchive) + "202406052010.png", stormPng());
  http.routeText(std::string(kArchive) + "202406052015.png", stormPng());
  http.routeText("/api/data/windtemp", testing::readFile(testing::fixturesFolder() / "radar/winds/windtemp.txt"));

  testing::ProgramFolder p({"IEM Server=" + http.base(), "Aviation Weather Server=" + http.base(),
                            "START DATE=2024-06-05 13:15"},
                           {"NEXRAD-ESX; -10012; Radar rain; Wash A; ; NOWCAST T1 E3 LAS; "});
  testing::writeFile(p.folder / "RadarSitesMosaics.txt",
                     "State\tSite\tName\tLatitude\tLongitude\tElevation\r\nNV\tESX\tLas Vegas\t35.7011\t-114.8914\t1483\r\n");
  testing::writeFile(p.folder / "NexradPointESX-10012Q.txt", "10,10,13,12\r\n1 1 1 1\r\n1 1 1 1\r\n1 1 1 1\r\n");
  testing::writeFile(p.folder / "NexradBoundaryESX-10012Q.txt", "10,10\r\n13,10\r\n13,12\r\n10,12\r\n10,10\r\n\r\n");
  // The LAS wind at 39000 ft is 270 degrees at 65 knots (its 6-character group "276547"); three
  // hours of it move a point at 36 N 115.2 W 4.012 degrees of longitude west, which this world
  // file makes 36 pixels: 0.2 pixels a minute, one pixel east every 5-minute image.
  const auto sky = p.folder / "Skyvantor";
  std::filesystem::create_directories(sky);
  const auto setup = p.folder / "Flumewright_setup.txt";
  testing::writeFile(setup, "Skyvantor.exe folder=" + sky.string() + "/\r\n" + testing::readFile(setup));
  testing::writeFile(sky / "WindsAloft_ESX_N0Q.txt",
                     "ESX N0Q storm motion : title\r\n39000 : Altitude ft\r\n36.0 : Lat\r\n-115.2 : Lon\r\n");
  testing::writeFile(sky / "ESX_N0Q.pgw", "0.111444459533\r\n0\r\n0\r\n-1.0\r\n-120.0\r\n40.0\r\n");
  testing::execSql(p.hdb,
                   "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, state) "
                   "values ('012', -10012, 'Wash A', 10, 'inches', 'N0Q-RIDGE', 'NV');"
                   "insert into rupdate (datatype_site_id, note, updated, value) values (-10012, 'Wash A', "
                   "#06/05/2024 13:05:00#, 3);");
  const testing::ProgramResult r = runInBatch(p);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.output << p.log();

  // Observed: twelve 50 dBZ pixels, 2.4959 in/hr / 12 = 0.20799 in 5 minutes.
  // Nowcast (one hour less one image, as the last image is at minute 15: 11 images): image k
  // reads the box k pixels west, in the storm for k <= 8, then 9, 6 and 3 of its 12 pixels.
  // Adjust type 3: thirds of the indexes 2..12 are 2-5, 6-8 and 9-12; the last third has 4
  // values of 0.05 and more, so it is damped by 0.6 (within 120 minutes of the run):
  // 0.2079917, 0.1559937, 0.1039958 and 0.0519979 become 0.124795, 0.093596, 0.062398, 0.031199.
  EXPECT_EQ(rowsOf(p.hdb, "runit", -10012),
            (Rows{"13:10 0.20799 14", "13:15 0.20799 14", "13:20 0.20799 14", "13:25 0.20799 14", "13:30 0.20799 14",
                  "13:35 0.20799 14", "13:40 0.20799 14", "13:45 0.20799 14", "13:50 0.20799 14", "13:55 0.12479 14",
                  "14:00 0.09359 14", "14:05 0.06240 14", "14:10 0.03120 14"}))
      << p.log() << r.output;
  const std::string nowcast = testing::readFile(sky / "NowCast_ESX_N0Q.txt");
  EXPECT_NE(nowcast.find("2024-06-05 13:15 :Date\r\n"), std::string::npos) << nowcast;
  EXPECT_NE(nowcast.find(" :X pixels per minute east\r\n"), std::string::npos);
  EXPECT_NE(nowcast.find("75 MPH East 90\u00B0 ALT 39000', 18000', "), std::string::npos) << nowcast;
  EXPECT_EQ(testing::readFile(p.folder / "Flumewright_StormCount.txt"),
            "4 3 4 NNY Diff: 4, 3 2024/06/05 13:15 ESX -10012 DIFF check = -4 batch interval= 30 min Storm "
            "Count>0.05\r\n");
  EXPECT_NE(r.output.find("-----NOWCASTS-----"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Count: 4 3 4 NNY Diff: 4, 3"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// Damaged point files of one radar pass: a box past the pixel positions (its column loop ran out
// of the numbers), a box whose pixel count wraps in 32 bits and whose flags seemed enough, and a
// box wider than the image, and a box that lies partly off the image. Each fails its own basin, named in the
// log as a missing point file is; the good basin of the same pass and the line after the radar lines store
// their rows, and the run finishes.
TEST(RadarProgram, DamagedPointFilesFailTheirBasinAloneAndTheRunFinishes) {
  testing::LoopbackHttpServer http;
  http.routeText("/json/radar",
                 "{\"scans\": [{\"ts\": \"2024-06-05T20:10Z\"}, {\"ts\": \"2024-06-05T20:15Z\"}]}");
  http.routeText(std::string(kArchive) + "202406052010.png", palettePng([](int) { return k30; }));
  http.routeText(std::string(kArchive) + "202406052015.png", palettePng([](int) { return k30; }));

  testing::ProgramFolder p(
      {"IEM Server=" + http.base(), "START DATE=2024-06-05 13:15", "Write Unit Values= True"},
      {"NEXRAD-ESX; -10012; Radar rain; Wash A; ; ; ", "NEXRAD-ESX; -10014; Radar rain; Far box; ; ; ",
       "NEXRAD-ESX; -10016; Radar rain; Wrapped box; ; ; ", "NEXRAD-ESX; -10018; Radar rain; Wide box; ; ; ",
       "NEXRAD-ESX; -10019; Radar rain; Off box; ; ; ", "LOOKUP-HOUR; -3001; Flow; Rated R; ; ; "});
  testing::writeFile(p.folder / "RadarSitesMosaics.txt",
                     "State\tSite\tName\tLatitude\tLongitude\tElevation\r\n"
                     "NV\tESX\tLas Vegas\t35.7011\t-114.8914\t1483\r\n");
  testing::writeFile(p.folder / "NexradPointESX-10012Q.txt",
                     "10,10,13,12\r\n1 1 1 1\r\n1 1 1 1\r\n1 1 1 1\r\n");
  // The good basin's outline has a vertex no pixel position can be: it is only left out.
  testing::writeFile(p.folder / "NexradBoundaryESX-10012Q.txt",
                     "10,10\r\n6.2e9,10\r\n13,12\r\n10,10\r\n\r\n\r\n");
  testing::writeFile(p.folder / "NexradPointESX-10014Q.txt", "2147483647,5,2147483647,5\r\n1\r\n");
  std::string wrapped = "0,0,65535,65536\r\n";
  for (int k = 0; k < 65536; ++k) wrapped += "1 ";
  testing::writeFile(p.folder / "NexradPointESX-10016Q.txt", wrapped);
  std::string wide = "0,10,49,10\r\n";
  for (int k = 0; k < 50; ++k) wide += "1 ";
  testing::writeFile(p.folder / "NexradPointESX-10018Q.txt", wide);
  testing::writeFile(p.folder / "NexradPointESX-10019Q.txt", "35,10,44,10\r\n1 1 1 1 1 1 1 1 1 1\r\n");
  std::string sites;
  for (const char* dsid : {"-10012", "-10014", "-10016", "-10018", "-10019"})
    sites +=
        std::string(
            "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
            "state) values ('0") +
        (dsid + 4) + "', " + dsid + ", 'Basin', 10, 'inches', 'N0Q-RIDGE', 'NV');";
  // The line after the radar lines: a rating of stored stages.
  testing::writeFile(p.folder / "stage.rat", "Stage\tFlow\n1\t10\n2\t40\n4\t160\n");
  testing::execSql(p.hdb,
                   sites +
                       "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, "
                       "parameter_code, state) values ('001', -3001, 'Rated R', 1, 'cfs', '2001, stage.rat', "
                       "'NV');"
                       "insert into rhour values (2001, #06/05/2024 10:00:00#, 3, 2);"
                       "insert into rhour values (2001, #06/05/2024 11:00:00#, 2, 2);"
                       "insert into rhour values (2001, #06/05/2024 12:00:00#, 4, 2);"
                       "insert into rupdate (datatype_site_id, note, updated, value) values (-10012, "
                       "'Wash A', #06/05/2024 13:05:00#, 3);");
  const testing::ProgramResult r = runInBatch(p);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0) << r.output;
  EXPECT_EQ(r.status, 0) << r.output << p.log();
  const std::string log = p.log();
  EXPECT_NE(log.find("F I N I S H E D"), std::string::npos) << log;
  // Twelve 30 dBZ pixels: 0.0930 in/hr over 5 minutes.
  EXPECT_EQ(rowsOf(p.hdb, "runit", -10012), (Rows{"13:10 0.00775 14", "13:15 0.00775 14"})) << log;
  for (int dsid : {-10014, -10016, -10018, -10019}) EXPECT_TRUE(rowsOf(p.hdb, "runit", dsid).empty()) << dsid;
  EXPECT_NE(log.find("ESX N0Q -10014 the point box 2147483647,5,2147483647,5 holds a pixel position outside "
                     "-32768 to 32767: "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ESX N0Q -10016 the point box 0,0,65535,65536 holds a pixel position outside"),
            std::string::npos)
      << log;
  EXPECT_NE(
      log.find(
          "ESX N0Q -10018 the point box of 50 by 1 pixels is larger than the image of 40 by 40 pixels: "),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("ESX N0Q -10019 the point box 35,10,44,10 lies outside the image of 40 by 40 pixels: "),
            std::string::npos)
      << log;
  EXPECT_EQ(rowsOf(p.hdb, "runit", -3001),
            (Rows{"10:00 100.00000 20", "11:00 40.00000 20", "12:00 160.00000 20"}))
      << log;
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// The archive's real single-site N0R image of Twin Lakes (3 May 1999, 215 by 137 pixels, drawn in
// its N0Q ramp's colours), and a real picture of another size: the archive's 116 by 75 N0R colour
// ramp GIF.
std::string tlxImage() {
  return testing::readFile(testing::fixturesFolder() / "radar" / "iem_GIS_TLX_N0R_199905032356.png");
}
std::string rampGif() {
  return testing::readFile(testing::fixturesFolder() / "radar" / "iem_docs_nexrad_mosaic_color_ramp.gif");
}

// A basin of 1,257 pixels over the storm's core.
const testing::EllipseBasin kStormBasin{100, 60, 25, 16};

std::string archiveList(const std::vector<std::string>& times) {
  std::string json = "{\"scans\": [";
  for (size_t i = 0; i < times.size(); ++i)
    json += (i ? ", " : "") + std::string("{\"ts\": \"") + times[i] + "\"}";
  return json + "]}";
}

std::string archivePath(const std::string& day, const std::string& site, const std::string& product,
                        const std::string& stamp) {
  return "/archive/data/" + day + "/GIS/ridge/" + site + "/" + product + "/" + site + "_" + product + "_" +
         stamp + ".png";
}

std::string rsiteRow(int dsid, const std::string& parameter) {
  return "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, state) "
         "values ('" +
         std::to_string(-dsid % 1000) + "', " + std::to_string(dsid) + ", 'Storm', 10, 'inches', '" +
         parameter + "', 'OK');";
}

std::string lastUpdate(int dsid, const std::string& when) {
  return "insert into rupdate (datatype_site_id, note, updated, value) values (" + std::to_string(dsid) +
         ", 'Storm', #" + when + "#, 3);";
}

// The value a stored 5-minute depth stands for, as a rate (in/hr).
double rateOf(const std::string& row) {
  return std::stod(row.substr(6, row.find(' ', 6) - 6)) * 12;
}

// A real N0R image and the same image as an N0Q product, from a loopback archive: each basin
// stores the rain the archive's N0Q ramp gives its pixels under the line's Z-R relation (index i
// is 0.5 i - 32.5 dBZ), not a quarter of it as the level-3 legend read the N0R image, nor the
// rain of 1.5 dBZ more. The N0Q line's pass reads one image, at minute 10: its hour and its day
// hold that image's depth.
TEST(RadarProgram, RealN0rAndN0qImagesFromTheArchiveStoreTheRainOfTheirRamp) {
  testing::LoopbackHttpServer http;
  http.routeQueryText("/json/radar", "radar=TLX&product=N0R",
                      archiveList({"2024-06-05T20:05Z", "2024-06-05T20:10Z"}));
  http.routeQueryText("/json/radar", "radar=FDR&product=N0Q", archiveList({"2024-06-05T20:10Z"}));
  http.routeText(archivePath("2024/06/05", "TLX", "N0R", "202406052005"), tlxImage());
  http.routeText(archivePath("2024/06/05", "TLX", "N0R", "202406052010"), tlxImage());
  http.routeText(archivePath("2024/06/05", "FDR", "N0Q", "202406052010"), tlxImage());

  testing::ProgramFolder p(
      {"IEM Server=" + http.base(), "START DATE=2024-06-05 13:15", "Write Hourly Avg= True"},
      {"NEXRAD-TLX; -10040; Radar rain; Storm R; 0; ; ", "NEXRAD-FDR; -10041; Radar rain; Storm Q; 1; ; "});
  testing::writeFile(p.folder / "NexradPointTLX-10040R.txt", kStormBasin.pointFile());
  testing::writeFile(p.folder / "NexradPointFDR-10041Q.txt", kStormBasin.pointFile());
  testing::execSql(p.hdb, rsiteRow(-10040, "N0R") + rsiteRow(-10041, "N0Q-RIDGE") +
                              lastUpdate(-10040, "06/05/2024 13:00:00") +
                              lastUpdate(-10041, "06/05/2024 13:05:00"));
  const testing::ProgramResult r = runInBatch(p);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.output << p.log();

  const std::string image = tlxImage();
  const double convective = testing::independentMeanRate(image, testing::RampReading::N0q, 0, kStormBasin);
  const double coolWest = testing::independentMeanRate(image, testing::RampReading::N0q, 1, kStormBasin);
  const Rows n0r = rowsOf(p.hdb, "runit", -10040);
  ASSERT_EQ(n0r.size(), 2u) << p.log();
  EXPECT_EQ(n0r[0].substr(0, 5), "13:05");
  EXPECT_EQ(n0r[1].substr(0, 5), "13:10");
  for (const std::string& row : n0r) EXPECT_NEAR(rateOf(row), convective, 0.05 * convective) << row;
  const Rows n0q = rowsOf(p.hdb, "runit", -10041);
  ASSERT_EQ(n0q.size(), 1u) << p.log();
  EXPECT_NEAR(rateOf(n0q[0]), coolWest, 0.05 * coolWest) << n0q[0];
  // The lone image's hour ends at its own time and holds its depth (to 4 places), and so does its day.
  char hour[16];
  std::snprintf(hour, sizeof hour, "%.5f", std::round(rateOf(n0q[0]) / 12 * 1e4) / 1e4);
  EXPECT_GT(std::stod(hour), 0.05);
  EXPECT_EQ(rowsOf(p.hdb, "rhour", -10041), (Rows{std::string("13:10 ") + hour + " 14"}));
  EXPECT_EQ(rowsOf(p.hdb, "rday", -10041), (Rows{std::string("00:00 ") + hour + " 14"}));
}

// Pictures that are not the product's images: a real 116 by 75 GIF served in place of the last
// image (after a good one) and of the first (before a good one). Each is a missing image, said in
// the log; nothing is stored for it and the update mark stays at the last image read. A point file
// under the name the N0R line's older image kind gave (".txt") is still read.
// A listing that holds entries before and after the window: they are skipped, and an update mark
// later than every image read stays where it is. A box that no image of the pass holds fails its
// basin's station, naming its point file.
TEST(RadarProgram, WrongSizedAndOutOfWindowImagesStoreNothingAndTheUpdateMarkNeverGoesBack) {
  testing::LoopbackHttpServer http;
  http.routeQueryText("/json/radar", "radar=TLX&product=N0R",
                      archiveList({"2024-06-05T20:05Z", "2024-06-05T20:10Z"}));
  http.routeQueryText("/json/radar", "radar=FDR&product=N0R",
                      archiveList({"2024-06-05T20:05Z", "2024-06-05T20:10Z"}));
  http.routeQueryText(
      "/json/radar", "radar=VNX&product=N0R",
      archiveList({"2024-06-05T19:55Z", "2024-06-05T20:00Z", "2024-06-05T20:10Z", "2024-06-05T20:30Z"}));
  http.routeText(archivePath("2024/06/05", "TLX", "N0R", "202406052005"), tlxImage());
  http.routeText(archivePath("2024/06/05", "TLX", "N0R", "202406052010"), rampGif());
  http.routeText(archivePath("2024/06/05", "FDR", "N0R", "202406052005"), rampGif());
  http.routeText(archivePath("2024/06/05", "FDR", "N0R", "202406052010"), tlxImage());
  for (const char* stamp : {"202406051955", "202406052000", "202406052010", "202406052030"})
    http.routeText(archivePath("2024/06/05", "VNX", "N0R", stamp), tlxImage());
  http.routeQueryText("/json/radar", "radar=INX&product=N0R",
                      archiveList({"2024-06-05T20:05Z", "2024-06-05T20:10Z"}));
  for (const char* stamp : {"202406052005", "202406052010"})
    http.routeText(archivePath("2024/06/05", "INX", "N0R", stamp), tlxImage());

  testing::ProgramFolder p(
      {"IEM Server=" + http.base(), "START DATE=2024-06-05 13:15"},
      {"NEXRAD-TLX; -10042; Radar rain; Last wrong; ; ; ",
       "NEXRAD-FDR; -10043; Radar rain; First wrong; ; ; ", "NEXRAD-VNX; -10044; Radar rain; Window; ; ; ",
       "NEXRAD-INX; -10046; Radar rain; Too wide; ; ; "});
  testing::writeFile(p.folder / "NexradPointTLX-10042.txt", kStormBasin.pointFile());
  testing::writeFile(p.folder / "NexradPointFDR-10043R.txt", kStormBasin.pointFile());
  testing::writeFile(p.folder / "NexradPointVNX-10044R.txt", kStormBasin.pointFile());
  // A box wider than every image the product has: its point file was drawn on none of them.
  testing::writeFile(p.folder / "NexradPointINX-10046R.txt",
                     testing::EllipseBasin{150, 60, 100, 10}.pointFile());
  testing::execSql(p.hdb, rsiteRow(-10042, "N0R") + rsiteRow(-10043, "N0R") + rsiteRow(-10044, "N0R") +
                              rsiteRow(-10046, "N0R") + lastUpdate(-10042, "06/05/2024 13:00:00") +
                              lastUpdate(-10043, "06/05/2024 13:00:00") +
                              lastUpdate(-10044, "06/05/2024 13:12:00"));
  const testing::ProgramResult r = runInBatch(p);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.output << p.log();
  const std::string log = p.log();

  const Rows lastWrong = rowsOf(p.hdb, "runit", -10042);
  ASSERT_EQ(lastWrong.size(), 1u) << log;
  EXPECT_EQ(lastWrong[0].substr(0, 5), "13:05");
  EXPECT_NE(log.find("-10042  13:10 TLX_N0R_202406052010.png missing! The image is 116 by 75 pixels, the "
                     "product's images 215 by 137 pixels."),
            std::string::npos)
      << log;
  EXPECT_EQ(testing::countRows(p.hdb,
                               "select * from rupdate where datatype_site_id=-10042 and "
                               "updated=#06/05/2024 13:05:00#"),
            1);

  const Rows firstWrong = rowsOf(p.hdb, "runit", -10043);
  ASSERT_EQ(firstWrong.size(), 1u) << log;
  EXPECT_EQ(firstWrong[0].substr(0, 5), "13:10");
  EXPECT_NE(
      log.find("-10043  13:05 FDR_N0R_202406052005.png missing! The image is 116 by 75 pixels and holds "
               "no basin's point box."),
      std::string::npos)
      << log;

  const Rows window = rowsOf(p.hdb, "runit", -10044);
  ASSERT_EQ(window.size(), 1u) << log;
  EXPECT_EQ(window[0].substr(0, 5), "13:10");
  EXPECT_EQ(testing::countRows(p.hdb,
                               "select * from rupdate where datatype_site_id=-10044 and "
                               "updated=#06/05/2024 13:12:00#"),
            1);
  EXPECT_TRUE(rowsOf(p.hdb, "runit", -10046).empty());
  EXPECT_NE(
      log.find("-10046  13:05 INX_N0R_202406052005.png missing! The image is 215 by 137 pixels and holds "
               "no basin's point box."),
      std::string::npos)
      << log;
  EXPECT_NE(
      log.find("INX N0R -10046 the point box 50,50,250,70 lies off every image of the pass (the last 215 by "
               "137 pixels): "),
      std::string::npos)
      << log;
  EXPECT_NE(r.output.find("Stored values for 3 of 4 station lines; 1 bad stations, 0 warnings."),
            std::string::npos)
      << r.output;
  int vnxRequests = 0;
  for (const std::string& target : http.targets())
    if (target.find("/VNX/N0R/VNX_N0R_") != std::string::npos) ++vnxRequests;
  EXPECT_EQ(vnxRequests, 1);
}

// The archive reaches back to 1995: a run in 1999 lists the real image under its own name
// ("TLX_N0R_199905032356.png") and stores its rain.
TEST(RadarProgram, ImagesBefore2000AreReadByTheirNamesTime) {
  testing::LoopbackHttpServer http;
  http.routeQueryText("/json/radar", "radar=TLX&product=N0R", archiveList({"1999-05-03T23:56Z"}));
  http.routeText(archivePath("1999/05/03", "TLX", "N0R", "199905032356"), tlxImage());
  testing::ProgramFolder p({"IEM Server=" + http.base(), "START DATE=1999-05-03 16:58"},
                           {"NEXRAD-TLX; -10045; Radar rain; Storm 1999; ; ; "});
  testing::writeFile(p.folder / "NexradPointTLX-10045R.txt", kStormBasin.pointFile());
  testing::execSql(p.hdb, rsiteRow(-10045, "N0R") + lastUpdate(-10045, "05/03/1999 16:50:00"));
  const testing::ProgramResult r = runInBatch(p);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.output << p.log();
  const Rows rows = rowsOf(p.hdb, "runit", -10045);
  ASSERT_EQ(rows.size(), 1u) << p.log() << r.output;
  EXPECT_EQ(rows[0].substr(0, 5), "16:55");
  const double convective =
      testing::independentMeanRate(tlxImage(), testing::RampReading::N0q, 0, kStormBasin);
  EXPECT_NEAR(rateOf(rows[0]), convective, 0.05 * convective);
  EXPECT_EQ(r.output.find("No new radar"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// A rain line reads its images through a colour table of the program folder: without it, or with
// one that holds no colour, every image would read as clear sky and store 0 as a success. The line
// fails naming the file and nothing is asked of the services; the run stored nothing (status 8).
// With the table, an image none of whose basin pixels has one of its colours is rain 0, stored.
TEST(RadarProgram, ARainLineWhoseColourTableIsMissingOrEmptyFailsNamingTheFile) {
  struct Case {
    const char* name;
    const char* line;
    const char* rsite;
    const char* table;
    std::string content;  // "" removes the file
    const char* said;
  };
  const std::string titles = "t\r\nt\r\nt\r\n";
  const std::vector<Case> cases = {
      {"Level2Missing", "NEXRAD-ESX; -10012; Radar rain; Wash A; ; ; ", "N0Q-RIDGE", "Level2RGB.txt", "",
       "ESX N0Q -10012 ... Level 2 dbz rainfall file not found: "},
      {"Level2WithoutColours", "NEXRAD-ESX; -10012; Radar rain; Wash A; ; ; ", "N0Q-RIDGE", "Level2RGB.txt",
       titles + "20\t0\t0\t0\t1\t1\t1\t1\t1\r\n", "ESX N0Q -10012 ... the colour table "},
      {"A2mMissing", "A2M-ESX; -10012; Radar rain; Wash A; ; ; ", "A2M-RIDGE", "Level3RGB2RainRateA2m.txt",
       "", "ESX A2M -10012 ... File not found: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LoopbackHttpServer http;
    http.routeText("/json/radar", "{\"scans\": [{\"ts\": \"2024-06-05T20:15Z\"}]}");
    http.routeText(std::string(kArchive) + "202406052015.png", palettePng([](int) { return k30; }));
    http.routeQueryText(kMrms, "time=2016", palettePng([](int) { return kA1; }));
    testing::ProgramFolder p({"IEM Server=" + http.base(), "MRMS Server=" + http.base(),
                              "START DATE=2024-06-05 13:15", "Write Unit Values= True"},
                             {c.line});
    testing::writeFile(p.folder / "RadarSitesMosaics.txt",
                       "State\tSite\tName\tLatitude\tLongitude\tElevation\r\nNV\tESX\tLas "
                       "Vegas\t35.7011\t-114.8914\t1483\r\n");
    for (const char* name : {"NexradPointESX-10012Q.txt", "NexradPointESX-10012R.txt"})
      testing::writeFile(p.folder / name, "10,10,13,12\r\n1 1 1 1\r\n1 1 1 1\r\n1 1 1 1\r\n");
    if (c.content.empty())
      std::filesystem::remove(p.folder / c.table);
    else
      testing::writeFile(p.folder / c.table, c.content);
    testing::execSql(p.hdb,
                     std::string("insert into rsite (site_id, datatype_site_id, site_name, datatype_id, "
                                 "unit, parameter_code, state) values ('012', -10012, 'Wash A', 10, "
                                 "'inches', '") +
                         c.rsite + "', 'NV');");
    const testing::ProgramResult r = runInBatch(p);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, kExitStoredNothing) << r.output << p.log();
    const std::string log = p.log();
    const size_t at = log.find(c.said);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find((p.folder / c.table).string(), at), std::string::npos) << log;
    EXPECT_NE(r.output.find("Stored values for 0 of 1 station lines; 1 bad stations"), std::string::npos)
        << r.output;
    EXPECT_TRUE(rowsOf(p.hdb, "runit", -10012).empty());
    EXPECT_TRUE(http.targets().empty()) << http.targets().front();
  }

  // The tables are there: a 30 dBZ image read through the A2M table, which holds no such colour,
  // is rain 0, stored as such.
  testing::LoopbackHttpServer http;
  http.routeQueryText(kMrms, "time=2016", palettePng([](int) { return k30; }));
  testing::ProgramFolder p(
      {"MRMS Server=" + http.base(), "START DATE=2024-06-05 13:15", "Write Unit Values= True"},
      {"A2M-ESX; -10012; Radar rain; Wash A; ; ; "});
  testing::writeFile(p.folder / "RadarSitesMosaics.txt",
                     "State\tSite\tName\tLatitude\tLongitude\tElevation\r\nNV\tESX\tLas "
                     "Vegas\t35.7011\t-114.8914\t1483\r\n");
  testing::writeFile(p.folder / "NexradPointESX-10012R.txt",
                     "10,10,13,12\r\n1 1 1 1\r\n1 1 1 1\r\n1 1 1 1\r\n");
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, state) "
      "values ('012', -10012, 'Wash A', 10, 'inches', 'A2M-RIDGE', 'NV');"
      "insert into rupdate (datatype_site_id, note, updated, value) values (-10012, 'Wash A', "
      "#06/05/2024 13:12:00#, 3);");
  const testing::ProgramResult r = runInBatch(p);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.output << p.log();
  EXPECT_EQ(rowsOf(p.hdb, "runit", -10012), (Rows{"13:16 0.00000 14"})) << p.log() << r.output;
}

// Most folders have no radar lines: a start without one says nothing of the radar colour tables,
// present or not.
TEST(RadarProgram, AStartWithoutRadarLinesSaysNothingOfMissingColourTables) {
  testing::ProgramFolder p({"START DATE=2024-06-05 13:15"},
                           {"*---- comment; 0; c; c", "IF; 0; Always; ; rday; -1; 1=1"});
  for (const char* table : {"Level2RGB.txt", "Level3RGB2RainRateA2m.txt"})
    std::filesystem::remove(p.folder / table);
  const testing::ProgramResult r = runInBatch(p);
  ASSERT_FALSE(r.timedOut);
  const std::string log = p.log();
  EXPECT_NE(log.find("F I N I S H E D"), std::string::npos) << log;
  for (const char* said : {"Level2RGB", "Level 2 dbz", "Level3RGB2RainRateA2m"}) {
    EXPECT_EQ(log.find(said), std::string::npos) << said << "\n" << log;
    EXPECT_EQ(r.output.find(said), std::string::npos) << said << "\n" << r.output;
  }
}

}  // namespace
}  // namespace fw
