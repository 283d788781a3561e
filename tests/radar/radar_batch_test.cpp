#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "radar/colour_tables.h"
#include "radar/radar_batch.h"
#include "retrieval/internet_session.h"
#include "retrieval/service_servers.h"
#include "session/session.h"
#include "support/loopback_services.h"
#include "support/radar_fixtures.h"
#include "support/test_hdb.h"
#include "support/test_session.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

const vb::VbDate kRun = vb::DateSerial(2024, 6, 5) + vb::TimeSerial(13, 15, 0);
vb::VbDate minutesBefore(double m) {
  return kRun - m / 1440;
}

TEST(RadarBatch, LookBackFromTheLastUpdate) {
  struct Case {
    double lastUpdateMinutesAgo;  // < 0: no last update
    bool png;
    double minutes;
    vb::VbDate start;
  };
  const Case cases[] = {
      {25, true, 25, minutesBefore(20)},      // from the last update plus one interval
      {3, true, 8, minutesBefore(5)},         // at least the last 8 minutes (13:07 + 5 on the grid)
      {600, true, 120, minutesBefore(120)},   // PNG images: at most "Max hours of radar"
      {600, false, 100, minutesBefore(100)},  // GIF images: 100 minutes
      {-1, true, 120, minutesBefore(120)},    // no rupdate row
  };
  for (const Case& c : cases) {
    const vb::VbDate lu = c.lastUpdateMinutesAgo < 0 ? 0 : minutesBefore(c.lastUpdateMinutesAgo);
    const RadarLookBack r = radarLookBack(lu, kRun, 5, 2, c.png);
    EXPECT_EQ(r.minutes, c.minutes) << c.lastUpdateMinutesAgo;
    EXPECT_NEAR(r.start, vb::roundToSecond(c.start), 1e-7) << c.lastUpdateMinutesAgo;
  }
}

TEST(RadarBatch, DownloadsAreJudgedBySizeAndSignature) {
  EXPECT_EQ(judgeRadarDownload("GIF89a" + std::string(144, 'x')),
            RadarDownload::Image);  // 150 bytes of a GIF
  EXPECT_EQ(judgeRadarDownload("<html>" + std::string(144, 'x')), RadarDownload::Missing);
  EXPECT_EQ(judgeRadarDownload(std::string("\x89PNG\r\n", 6) + std::string(200, 'x')), RadarDownload::Image);
  EXPECT_EQ(judgeRadarDownload("Not Found"), RadarDownload::TimedOut);  // next to nothing
  EXPECT_EQ(judgeRadarDownload(""), RadarDownload::TimedOut);
  EXPECT_EQ(judgeRadarDownload(std::string(50, 'x')), RadarDownload::Missing);
}

TEST(RadarBatch, ImageNamesCarryTheirUtcTime) {
  struct Case {
    const char* name;
    vb::VbDate utc;  // 0: no time
  } cases[] = {
      {"ESX_N0Q_202406051955.png", vb::DateSerial(2024, 6, 5) + vb::TimeSerial(19, 55, 0)},
      // The archive reaches back to 1995: any century.
      {"TLX_N0R_199905032356.png", vb::DateSerial(1999, 5, 3) + vb::TimeSerial(23, 56, 0)},
      {"TLX_N0R_199501010000.png", vb::DateSerial(1995, 1, 1)},
      // The Ridge1 folders' names.
      {"ESX_20230501_1205_N0R.gif", vb::DateSerial(2023, 5, 1) + vb::TimeSerial(12, 5, 0)},
      {"ESX_N0Q_latest.png", 0},
      {"ESX_N0Q_202413051955.png", 0},  // month 13
      {"ESX_N0Q_202402301955.png", 0},  // 30 February
      {"ESX_N0Q_2024060519.png", 0},    // too short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto t = radarNameTime(c.name);
    if (c.utc == 0)
      EXPECT_FALSE(t);
    else
      EXPECT_EQ(t, c.utc);
  }
}

// A 40 by 40 palette PNG, its box (10,10)-(13,12) at 30 dBZ (N0Q ramp index 125, RGB 11,132,14).
std::string thirtyDbzPng() {
  return testing::palettePngWith(40, 40, [](int x, int y) {
    return x >= 10 && x <= 13 && y >= 10 && y <= 12 ? 11u + 132u * 256 + 14u * 65536 : 0u;
  });
}

// A history window over the start of daylight-saving time (Denver, 10 March 2024, 02:00 MST becomes
// 03:00 MDT), while the clock (5 June) keeps daylight time: the list is asked for from the window's
// begin in standard time to its end in daylight time, and each image is stored at the local time
// of its own UTC time.
TEST(RadarBatch, AHistoryWindowIsAskedForAndReadAtTheOffsetOfItsOwnTimes) {
  testing::ZoneGuard zone("America/Denver");
  testing::LoopbackHttpServer http;
  const char* stamps[] = {"202403091900", "202403100855", "202403100905", "202403101800"};
  std::string list = "{\"scans\": [";
  for (const char* stamp : stamps) {
    const std::string t(stamp);
    list += std::string(list.back() == '[' ? "" : ", ") + "{\"ts\": \"" + t.substr(0, 4) + "-" +
            t.substr(4, 2) + "-" + t.substr(6, 2) + "T" + t.substr(8, 2) + ":" + t.substr(10, 2) + "Z\"}";
    http.routeText("/archive/data/" + t.substr(0, 4) + "/" + t.substr(4, 2) + "/" + t.substr(6, 2) +
                       "/GIS/ridge/ESX/N0Q/ESX_N0Q_" + t + ".png",
                   thirtyDbzPng());
  }
  http.routeText("/json/radar", list + "]}");

  testing::TestSession t;
  Session& s = t.s;
  const auto hdb = testing::openTestHdb(s, testing::HdbEngine::AdoSqlite);
  s.services.internet = std::make_shared<NetInternetSession>([&t] { t.ui.doEvents(); });
  s.retrieval.ServerSettings[kIemRadarService] = http.base();
  for (const char* table : {kLevel2RGBFile, kA2mRateFile})
    std::filesystem::copy_file(std::filesystem::path(FLUMEWRIGHT_SOURCE_DIR) / "example" / table,
                               t.folder / table);
  loadColourTables(s);
  testing::writeFile(t.folder / "NexradPointESX-10012Q.txt",
                     "10,10,13,12\r\n1 1 1 1\r\n1 1 1 1\r\n1 1 1 1\r\n");
  s.run.BatchMode = true;
  s.run.RealtimeMode = false;
  s.settings.radarListing = RadarListing::Archive;
  s.radar.RadarImageMode = 2;
  s.settings.historyBegin = "2024-03-09 12:00";
  s.settings.historyEnd = "2024-03-10 12:00";

  RadarCall c;
  c.StationId = "NEXRAD-ESX";
  c.Product = "N0Q";
  c.Dsid = "-10012";
  c.SiteName = "Wash A";
  c.ValueClass = 10;
  c.WindowBegin = vb::CDate(s.settings.historyBegin);
  c.WindowEnd = vb::CDate(s.settings.historyEnd);
  radarrainupdate(s, c);
  EXPECT_EQ(c.Error, "");
  EXPECT_EQ(c.ImagesRead, 4);

  std::vector<std::string> asked;
  for (const std::string& target : http.targets())
    if (target.find("/json/radar") == 0) asked.push_back(target);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("&start=2024-03-09T19:00Z&end=2024-03-10T18:00Z"), std::string::npos) << asked[0];
  testing::TestConnection db(hdb);
  const db::QueryResult r =
      db.run("select date_time from runit where datatype_site_id=-10012 order by date_time");
  std::vector<std::string> times;
  for (size_t i = 0; i < r.rowCount(); ++i) times.push_back(vb::Format(r.cells[i].toDouble(), "mm/dd hh:nn"));
  EXPECT_EQ(times, (std::vector<std::string>{"03/09 12:00", "03/10 01:55", "03/10 03:05", "03/10 12:00"}));
}

}  // namespace
}  // namespace fw
