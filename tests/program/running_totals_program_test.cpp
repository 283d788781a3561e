// Gauges' running totals as a user's timer stores them: runs from 10-01 00:15 to 10-02 02:15 into
// one program folder against the data exchange's servlet, which serves each run the hourly
// readings from the first day it asks on. Each gauge stumbles its own way (two glitches in a row,
// a lone 0 as the first reading of a window, a recharge, a small total emptied before a storm, a
// water year begun at midnight, a noisy flat total) and is read by two lines: its total (9xxx) and
// its increments, stored as rain with an alert at half an inch in an hour (10xxx); a runoff line
// takes its rain from one gauge's stored total. Judged by what the folder holds after the last
// run: the rain that fell, the total held where the gauge stumbled, and no alert.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/launch.h"
#include "gauge_totals.h"
#include "on_stores.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "program_folder.h"
#include "stored_rows.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::Gauge;
using testing::kFirstHour;
using testing::kLastHour;
using testing::ProgramFolder;
using testing::rainAt;
using testing::Store;
using testing::total;

std::vector<Gauge> gauges() {
  std::vector<Gauge> g;
  // 0.03 an hour from 05:00 to 14:00; two glitches at 08:00 and 09:00, back at 40.26 at 10:00.
  for (const auto& [what, station, site, glitch] :
       {std::tuple{"two glitches at 0 in a row", "G01", 1, "0.00"},
        std::tuple{"two glitches at 15.30 in a row", "G02", 2, "15.30"}}) {
    Gauge k{what, station, site, total(40.20, 5, 14, 0.03), {{8, glitch}, {9, glitch}}, rainAt(5, 14, 0.03),
            {}};
    k.rain[8] = k.rain[9] = 0;
    k.rain[10] = 0.09;
    k.held = {{8, 40.29}, {9, 40.29}};
    g.push_back(k);
  }
  // A lone 0 at 09-30 00:00, the first reading of every window of 10-01's runs, and at 10-01
  // 00:00, the first of 10-02's; 0.02 an hour from 10:00 to 19:00.
  g.push_back({"a lone 0 as the first reading before midnight",
               "G03",
               3,
               total(40.00, 10, 19, 0.02),
               {{-24, "0.00"}},
               rainAt(10, 19, 0.02),
               {{-24, 40.00}}});
  g.push_back({"a lone 0 as the first reading after midnight",
               "G04",
               4,
               total(40.00, 10, 19, 0.02),
               {{0, "0.00"}},
               rainAt(10, 19, 0.02),
               {{0, 40.00}}});
  // Recharged from 40.23 to 30.00 at 12:00, then 0.10 an hour from 13:00 to 22:00.
  {
    Gauge k{"a recharge to three quarters", "G05", 5, total(40.23), {}, rainAt(13, 22, 0.10), {{12, 30.00}}};
    for (int h = 12; h <= kLastHour; ++h) k.truth[h] = 30.00 + 0.10 * std::clamp(h - 12, 0, 10);
    g.push_back(k);
  }
  // 0.03 an hour from 01:00 to 13:00 (0.39), emptied at 14:00, then 0.25, 0.35 and 0.20.
  {
    Gauge k{"a small total emptied before heavy rain",
            "G06",
            6,
            total(0, 1, 13, 0.03),
            {},
            rainAt(1, 13, 0.03),
            {{14, 0.00}}};
    const double after[] = {0.00, 0.25, 0.60, 0.80};
    for (int h = 14; h <= kLastHour; ++h) k.truth[h] = after[std::min(h - 14, 3)];
    k.rain[15] = 0.25, k.rain[16] = 0.35, k.rain[17] = 0.20;
    g.push_back(k);
  }
  // A water year begun afresh at 10-01 00:00, read first at 0.03 (in 10-01's windows a reading
  // within them, the first of 10-02's), then 0.02 an hour from 01:00 to 05:00.
  {
    Gauge k{"a water-year reset at midnight", "G08", 8, total(25.40), {}, rainAt(1, 5, 0.02), {{0, 0.03}}};
    for (int h = 0; h <= kLastHour; ++h) k.truth[h] = 0.03 + 0.02 * std::min(h, 5);
    k.rain[0] = 0.03;
    g.push_back(k);
  }
  // A flat total read 0.03 either side of it for two days, each window of 10-01's and 10-02's runs
  // beginning at its lowest: nothing was held before 10-01's first run, which counts the noise's
  // range once (09-30 01:00 and 02:00); nothing more is rain.
  {
    Gauge k{"noise on a flat total", "G07", 7, total(40.00), {}, {{-23, 0.03}, {-22, 0.03}}, {}};
    const char* noise[] = {"39.97", "40.00", "40.03", "40.01", "39.98", "40.02"};
    for (int h = kFirstHour; h <= kLastHour; ++h) k.stumbles[h] = noise[(h - kFirstHour) % 6];
    g.push_back(k);
  }
  return g;
}

// The folder's series in its SQLite file, or on the tests' PostgreSQL server, where the lines ask
// where their totals start of the rows the run asked for all of them before the walk.
class RunningTotalsOn : public testing::OnStores {};

INSTANTIATE_TEST_SUITE_P(Stores, RunningTotalsOn, ::testing::Values(Store::File, Store::Server),
                         testing::storeName);

TEST_P(RunningTotalsOn, RunsIntoOneFolderStoreTheRainThatFellWhereverTheGaugeStumbled) {
  const std::vector<Gauge> all = gauges();
  testing::LoopbackHttpServer http;
  std::vector<std::string> lines;
  std::string sites;
  for (const Gauge& k : all) {
    const std::string total = std::to_string(9100 + k.site), rain = std::to_string(10100 + k.site);
    lines.push_back(std::string(k.station) + "; " + total + "; Precip; " + k.station + "; 0; 0; ");
    lines.push_back(std::string(k.station) + "; " + rain + "; Rain-Alert>0.5-HOUR-0.5 ACTION,1 MINOR; " +
                    k.station + "; 0; 0; ");
    for (const std::string& dsid : {total, rain})
      sites += std::string(sites.empty() ? "" : ", ") + "('" + std::to_string(100 + k.site) + "', " + dsid +
               ", '" + k.station + "', 9, 'inches', '2', 'CA')";
  }
  // A runoff line whose rain is the second gauge's stored total (curve number 75 on 10 square
  // miles, "Runoff.txt" on).
  lines.push_back(
      "COMPUTE-HOUR; 30101; Runoff; Basin; 5; "
      "2,75,0,0,10,1.5,0,0,0,0,0,90,60,0,1,0,0,1,0,0,0,0.2,0,0.7,0,Lag0,-1; "
      "P1; 0; Triangle Unit Graph; ");
  sites += ", ('101', 30101, 'Basin', 30, 'cfs', '9102', 'CA')";
  ProgramFolder p({"CDEC Server=" + http.base(), "START DATE=2024-10-01 00:15", "Write Unit Values= True",
                   "Write Hourly Avg= True", "Write Daily Max= True", "Percent Missing Allowed= 100",
                   "Alert Start Time=-48"},
                  lines);
  place(p);
  testing::siteRows(p, sites);
  testing::lastRunAt(p, vb::CDate("2024-09-30 23:45"));
  // Half-hourly runs where the gauges stumble: each drop the last reading of one run, decided by
  // a later one; the windows move a day on at midnight.
  for (const char* when :
       {"2024-10-01 00:15", "2024-10-01 06:15", "2024-10-01 08:15", "2024-10-01 09:15", "2024-10-01 10:15",
        "2024-10-01 12:15", "2024-10-01 13:15", "2024-10-01 14:15", "2024-10-01 15:15", "2024-10-01 16:15",
        "2024-10-01 19:15", "2024-10-01 23:45", "2024-10-02 00:15", "2024-10-02 00:45", "2024-10-02 02:15"}) {
    testing::serveTotalsAt(http, all, vb::CDate(when));
    const testing::ProgramResult r = testing::runBatchAt(p, when, testing::kTotalsZone);
    ASSERT_EQ(r.status, kExitFinished) << when << "\n" << r.output << p.log();
  }
  for (const Gauge& k : all) {
    SCOPED_TRACE(k.what);
    const int total = 9100 + k.site, rain = 10100 + k.site;
    double stored = 0, fell = 0;
    for (int h = -24; h <= kLastHour; ++h) {
      const double expected = k.rain.count(h) ? k.rain.at(h) : 0;
      const double increment = testing::storedAtHour(p, rain, h);
      EXPECT_NEAR(increment, expected, 0.005) << "rain at hour " << h;
      stored += std::isnan(increment) ? 0 : increment;
      fell += expected;
    }
    EXPECT_NEAR(stored, fell, 0.005);
    for (const auto& [h, value] : k.held)
      EXPECT_NEAR(testing::storedAtHour(p, total, h), value, 0.005) << "total at " << h;
  }
  // The runoff line's rain is the rain that fell on the second gauge, 0.30 inch over ten hours of
  // 10-01, and its flow no more than a storm that small makes.
  double runoffRain = 0, mostRain = 0;
  for (const std::string& row : vb::splitLines(testing::readFile(p.folder / "Runoff.txt"))) {
    const std::vector<std::string> f = vb::Split(row, "\t");
    if (f.size() < 3 || f[0].substr(0, 10) != "2024-10-01") continue;
    runoffRain += vb::Val(f[2]);
    mostRain = std::max(mostRain, vb::Val(f[2]));
  }
  EXPECT_NEAR(runoffRain, 0.30, 0.005);
  EXPECT_LT(mostRain, 0.1);
  EXPECT_EQ(testing::rowsOf(p, "rhour", 30101, "value > 50"), 0);
  EXPECT_FALSE(std::filesystem::exists(p.folder / "Flumewright_Alert.txt"))
      << testing::readFile(p.folder / "Flumewright_Alert.txt");
  // On the server each line found its last stored reading, the total stored before its window and
  // the rain stored at its readings among the rows asked for every line before the walk: none sent
  // a select of its own for them (the runoff line reads its rain from the hourly values).
  if (GetParam() == Store::Server) {
    EXPECT_EQ(serverRan(testing::kSelectsAhead), 2 * 15) << "two selects a run";
  }
  for (const char* select : testing::kOwnUnitSelects) EXPECT_EQ(serverRan(select), 0) << select;
}

}  // namespace
}  // namespace fw
