// Gauges' running totals that jump, step, drop, reset in an outage, repeat a wrong value, drift
// down and start a line at a reset, as a user's timer stores them: a run every half hour from
// 10-01 00:15 to 10-02 02:15 into one program folder, and one run over the final data into an
// empty one, against the data exchange's servlet. Each gauge is read by its total (9xxx, where it
// has one) and its increments, stored as rain with an alert at half an inch in an hour (10xxx),
// some through a formula; runoff lines take their rain from some gauges' stored totals beside a
// control, a gauge of the same rain that never stumbled. Judged by the rain stored at every hour,
// the alerts each run mailed, and the runoff's flows against its control's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gauge_totals.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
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
using testing::total;

// How a gauge is read besides its own lines: its increments through a formula (and in the unit it
// gives), without a total line, with a runoff line beside a control gauge's, and whether the rain
// that fell is due to alert.
struct Reading {
  const char* formula = "";
  const char* unit = "inches";
  bool totalLine = true;
  const Gauge* control = nullptr;  // a runoff line over this gauge's total and one over the control's
  // The run that first alerts on the rain that fell (nullptr: none is due).
  const char* alert = nullptr;
  // The rain a run with nothing stored before its window stores, where it cannot tell the rain
  // that fell (empty: the rain that fell, less the window's first reading's).
  std::map<int, double> onceRain = {};
};
struct Case {
  Gauge gauge;
  Reading read;
};

double hundredths(double v) {
  return std::round(v * 100) / 100;
}

// A gauge's readings silent (no reading at all) from..to.
void silent(Gauge& k, int from, int to) {
  for (int h = from; h <= to; ++h) k.stumbles[h] = "";
}

// A total of `before` up to the hour before `at`, then `after` from each hour on.
std::map<int, double> levels(double before, int at, const std::map<int, double>& after) {
  std::map<int, double> t = total(before);
  for (int h = at; h <= kLastHour; ++h) {
    const auto it = after.upper_bound(h);
    if (it != after.begin()) t[h] = std::prev(it)->second;
  }
  return t;
}

// The controls: the same rain, read without a stumble.
const Gauge& control(int site) {
  static const std::map<int, Gauge> controls = [] {
    std::map<int, Gauge> c;
    c[161] = {"control of the spike", "C61", 161, total(40.26, 8, 14, 0.03), {}, {}, {}};
    c[162] = {"control of the step", "C62", 162, total(40.26, 13, 18, 0.03), {}, {}, {}};
    Gauge reset{"control of the reset", "C64", 164, levels(25.40, 6, {{6, 31.08}, {7, 31.34}}), {}, {}, {}};
    silent(reset, 1, 5);
    c[164] = reset;
    Gauge outage{"control of the outage", "C65", 165, levels(25.40, 6, {{6, 30.98}, {7, 31.24}}), {}, {}, {}};
    silent(outage, 0, 5);
    c[165] = outage;
    return c;
  }();
  return controls.at(site);
}

std::vector<Case> cases() {
  std::vector<Case> c;
  // 0.03 an hour from 08:00 to 14:00; 80.26 at 11:00, back at 12:00, whose reading brings the
  // hour's rain of 11:00 too.
  {
    Gauge k{"a one-reading spike up", "S11", 111, total(40.26, 8, 14, 0.03), {}, rainAt(8, 14, 0.03), {}};
    k.stumbles[11] = "80.26";
    k.held[11] = 40.35;
    k.rain[11] = 0, k.rain[12] = 0.06;
    c.push_back({k, {.control = &control(161)}});
  }
  // Recalibrated at 11:00: 12 inches higher from then on; 0.03 an hour from 13:00 to 18:00.
  {
    Gauge k{"a step up that stays", "S12", 112, total(40.26, 13, 18, 0.03), {}, rainAt(13, 18, 0.03), {}};
    for (int h = 11; h <= kLastHour; ++h) k.stumbles[h] = vb::Format(k.truth[h] + 12, "0.00");
    k.held = {{11, 52.26}, {12, 52.26}};
    c.push_back({k, {.control = &control(162)}});
  }
  // At 3.20 from 11:00 on, then 0.05 an hour from 12:00 to 20:00.
  {
    Gauge k{"a drop to a small total that keeps rising",
            "S13",
            113,
            total(40.26),
            {},
            rainAt(12, 20, 0.05),
            {{11, 3.20}}};
    for (int h = 11; h <= kLastHour; ++h) k.truth[h] = hundredths(3.20 + 0.05 * std::clamp(h - 11, 0, 9));
    c.push_back({k, {}});
  }
  // The water year begun at 10-01 00:00 (0.00), nothing from 01:00 to 05:00, then the storm's
  // 5.68 inches at 06:00 and 0.26 at 07:00.
  {
    Gauge k{"a reset, an outage and a 5.7-inch storm",
            "S14",
            114,
            levels(25.40, 0, {{0, 0.00}, {6, 5.68}, {7, 5.94}}),
            {},
            {{6, 5.68}, {7, 0.26}},
            {{0, 0.00}, {6, 5.68}}};
    silent(k, 1, 5);
    c.push_back({k, {.control = &control(164), .alert = "2024-10-01 06:15"}});
  }
  // The same storm with the reset inside the outage: nothing from 00:00 to 05:00.
  {
    Gauge k{"a reset inside the outage", "S15", 115, levels(25.40, 6, {{6, 5.58}, {7, 5.84}}), {}, {}, {}};
    k.rain = {{6, 5.58}, {7, 0.26}};
    k.held = {{6, 5.58}};
    silent(k, 0, 5);
    c.push_back({k, {.control = &control(165), .alert = "2024-10-01 07:15"}});
  }
  // 1.20 at 16:00, 17:00 and 18:00 on a 40-inch total, back at 19:00; 0.02 an hour from 19:00 to
  // 22:00.
  c.push_back({{"three high glitches in a row",
                "S16",
                116,
                total(40.00, 19, 22, 0.02),
                {{16, "1.20"}, {17, "1.20"}, {18, "1.20"}},
                rainAt(19, 22, 0.02),
                {{16, 40.00}, {17, 40.00}, {18, 40.00}}},
               {}});
  // Evaporation: a hundredth an hour for three days, 40.00 to 39.29 at 10-01 23:00, then 0.10,
  // 0.10 and 0.05.
  {
    Gauge k{
        "a slow drift, then rain", "S17", 117, {}, {}, {{24, 0.10}, {25, 0.10}, {26, 0.05}}, {{23, 39.29}}};
    for (int h = kFirstHour; h <= 23; ++h) k.truth[h] = hundredths(40.00 - 0.01 * (h - kFirstHour));
    k.truth[24] = 39.39, k.truth[25] = 39.49, k.truth[26] = 39.54;
    c.push_back({k, {}});
  }
  // The same drift ending at 10-01 06:00 (39.46), then 0.10, 0.10 and 0.05: the windows of 10-02
  // begin 0.06 above where it ends, less than the noise, and go on from the total the runs before
  // followed down. A run with nothing stored before cannot tell so small a decline from noise.
  {
    Gauge k{"a slow drift into the window, then rain", "S23",       123, {}, {},
            {{7, 0.10}, {8, 0.10}, {9, 0.05}},         {{6, 39.46}}};
    for (int h = kFirstHour; h <= kLastHour; ++h)
      k.truth[h] = hundredths(40.00 - 0.01 * (std::min(h, 6) - kFirstHour) + 0.1 * std::clamp(h - 6, 0, 2) +
                              (h >= 9 ? 0.05 : 0));
    c.push_back({k, {.onceRain = {{7, 0.04}, {8, 0.10}, {9, 0.05}}}});
  }
  // Increments through a formula: a lone 0 as the first reading of 10-01's windows and of 10-02's,
  // and 0.04 an hour from 08:00 to 12:00.
  c.push_back({{"a formula increments line with a lone 0 first",
                "S18",
                118,
                total(40.10, 8, 12, 0.04),
                {{-24, "0.00"}, {0, "0.00"}},
                rainAt(8, 12, 0.04),
                {}},
               {.formula = "P1", .totalLine = false}});
  // Increments through a formula into millimetres: 0.20 inch at 10-01 00:00, the first reading of
  // 10-02's windows.
  c.push_back({{"a formula increments line with rain at its first reading",
                "S19",
                119,
                total(40.00, 0, 0, 0.20),
                {},
                {{0, 0.20}},
                {}},
               {.formula = "P1*25.4", .unit = "mm", .totalLine = false}});
  // A water year begun at 10-01 00:00, the first reading of 10-02's windows (and of the one run
  // over the final data), then a storm of 4.08 inches in an hour; on a millimetre line, 0.60 inch.
  c.push_back({{"a new water year, then a storm",
                "S20",
                120,
                levels(25.40, 0, {{0, 0.00}, {1, 4.08}}),
                {},
                {{1, 4.08}},
                {{0, 0.00}}},
               {.alert = "2024-10-01 01:15"}});
  c.push_back({{"a new water year, then rain, on a millimetre line",
                "S21",
                121,
                levels(25.40, 0, {{0, 0.00}, {1, 0.60}}),
                {},
                {{1, 0.60}},
                {{0, 0.00}}},
               {.unit = "mm", .alert = "2024-10-01 01:15"}});
  // 8.2 inches of a storm in a day without readings, 09-30 04:00 to 10-01 03:00.
  {
    Gauge k{"a storm hidden by a day without readings",
            "S22",
            122,
            levels(30.00, 4, {{4, 38.20}, {5, 38.40}}),
            {},
            {{4, 8.2}, {5, 0.2}},
            {{4, 38.20}}};
    silent(k, -20, 3);
    c.push_back({k, {.alert = "2024-10-01 04:15"}});
  }
  return c;
}

int totalDsid(int site) {
  return 9000 + site;
}
int rainDsid(int site) {
  return 10000 + site;
}
int runoffDsid(int site) {
  return 30000 + site;
}
// A unit's rain in inches.
double perInch(const Reading& read) {
  return std::string(read.unit) == "mm" ? 25.4 : 1;
}

// The folder's station lines and their site rows: each gauge's lines, then its controls' totals,
// then the runoff lines (curve number 72 on 10 square miles), which read the totals this run stored.
struct StationLines {
  std::vector<std::string> lines;
  std::string sites;
};
StationLines setupOf(const std::vector<Case>& all) {
  std::vector<std::string> lines, runoff;
  std::string sites;
  const auto site = [&sites](int number, int dsid, const std::string& name, int datatype,
                             const std::string& unit, const std::string& parameter) {
    sites += std::string(sites.empty() ? "" : ", ") + "('" + std::to_string(number) + "', " +
             std::to_string(dsid) + ", '" + name + "', " + std::to_string(datatype) + ", '" + unit + "', '" +
             parameter + "', 'CA')";
  };
  const auto totalLine = [&](const Gauge& k, const std::string& unit) {
    lines.push_back(std::string(k.station) + "; " + std::to_string(totalDsid(k.site)) + "; Precip; " +
                    k.station + "; 0; 0; ");
    site(k.site, totalDsid(k.site), k.station, 9, unit, "2");
  };
  const auto runoffLine = [&](int number) {
    runoff.push_back("COMPUTE-HOUR; " + std::to_string(runoffDsid(number)) + "; Runoff; Basin " +
                     std::to_string(number) +
                     "; 5; 2,72,0,0,10,1.5,0,0,0,0,0,90,60,0,1,0,0,1,0,0,0,0.2,0,0.7,0,Lag0,0; "
                     "P1; 0; Triangle Unit Graph; ");
    site(number, runoffDsid(number), "Basin", 30, "cfs", std::to_string(totalDsid(number)));
  };
  for (const auto& [k, read] : all) {
    if (read.totalLine) totalLine(k, read.unit);
    const std::string alert = perInch(read) > 1 ? "Rain-Alert>12.7-HOUR-12.7 ACTION,25.4 MINOR"
                                                : "Rain-Alert>0.5-HOUR-0.5 ACTION,1 MINOR";
    lines.push_back(std::string(k.station) + "; " + std::to_string(rainDsid(k.site)) + "; " + alert + "; " +
                    k.station + "; 0; 0; " + read.formula);
    site(k.site, rainDsid(k.site), k.station, 9, read.unit, "2");
    if (read.control) {
      totalLine(*read.control, "inches");
      runoffLine(k.site);
      runoffLine(read.control->site);
    }
  }
  lines.insert(lines.end(), runoff.begin(), runoff.end());
  return {lines, sites};
}

std::vector<std::string> settingsOf(const testing::LoopbackHttpServer& http, const char* start) {
  return {"CDEC Server=" + http.base(), std::string("START DATE=") + start,
          "Write Unit Values= True",    "Write Hourly Avg= True",
          "Write Daily Max= True",      "Percent Missing Allowed= 100",
          "Alert Start Time=-48"};
}

std::vector<Gauge> servedGauges(const std::vector<Case>& all) {
  std::vector<Gauge> served;
  for (const Case& k : all) {
    served.push_back(k.gauge);
    if (k.read.control) served.push_back(*k.read.control);
  }
  return served;
}

// The increments lines whose rain an alert of the text names.
std::set<int> alerted(const std::string& text, const std::vector<Case>& all) {
  std::set<int> named;
  for (const Case& k : all)
    if (text.find("\r\n" + std::to_string(rainDsid(k.gauge.site)) + " " + k.gauge.station + "\r\n") !=
        std::string::npos)
      named.insert(k.gauge.site);
  return named;
}

// The rain a line stored at each hour from `from` is the rain that fell, in the line's unit, and
// the hours of its hourly values hold the same.
void expectRain(const ProgramFolder& p, const Case& c, int from, const std::map<int, double>& rain) {
  const Gauge& k = c.gauge;
  const double unit = perInch(c.read);
  double stored = 0, fell = 0, hours = 0;
  for (int h = from; h <= kLastHour; ++h) {
    const double expected = rain.count(h) ? rain.at(h) : 0;
    const double increment = testing::storedAtHour(p, rainDsid(k.site), h);
    if (testing::totalReading(k, h).empty()) {
      EXPECT_TRUE(std::isnan(increment)) << "a row at hour " << h << " without a reading";
    } else {
      EXPECT_NEAR(increment / unit, expected, 0.005) << "rain at hour " << h;
    }
    const double hour = testing::storedAtHour(p, rainDsid(k.site), h, "rhour");
    stored += std::isnan(increment) ? 0 : increment / unit;
    hours += std::isnan(hour) ? 0 : hour / unit;
    fell += expected;
  }
  EXPECT_NEAR(stored, fell, 0.005);
  EXPECT_NEAR(hours, fell, 0.005) << "the hourly values' rain";
}

// The runoff line over a gauge flows as its control's does, every hour from `from`.
void expectRunoffAsControl(const ProgramFolder& p, const Case& c, int from) {
  if (!c.read.control) return;
  double most = 0;
  for (int h = from; h <= kLastHour; ++h) {
    const double flow = testing::storedAtHour(p, runoffDsid(c.gauge.site), h, "rhour");
    const double expected = testing::storedAtHour(p, runoffDsid(c.read.control->site), h, "rhour");
    most = std::max(most, expected);
    EXPECT_NEAR(flow, expected, 0.5 + 0.001 * expected) << "runoff at hour " << h;
  }
  EXPECT_GT(most, 0);
}

// The hour of a gauge's first reading from `from` on.
int firstReadingFrom(const Gauge& k, int from) {
  int h = from;
  while (h < kLastHour && testing::totalReading(k, h).empty()) ++h;
  return h;
}

TEST(TotalJumps, RunsIntoOneFolderStoreTheRainThatFellAndAlertOnlyOnIt) {
  const std::vector<Case> all = cases();
  const std::vector<Gauge> served = servedGauges(all);
  testing::LoopbackHttpServer http;
  const StationLines setup = setupOf(all);
  ProgramFolder p(settingsOf(http, "2024-10-01 00:15"), setup.lines);
  testing::siteRows(p, setup.sites);
  testing::lastRunAt(p, vb::CDate("2024-09-30 23:45"));
  std::map<int, std::vector<std::string>> alerts;  // the runs that alerted on each gauge's rain
  std::string log;
  for (vb::VbDate when = testing::totalsHour(0) + 15.0 / 1440; when < testing::totalsHour(26) + 16.0 / 1440;
       when += 30.0 / 1440) {
    const std::string at = vb::Format(when, "yyyy-mm-dd hh:nn");
    testing::serveTotalsAt(http, served, when);
    const testing::ProgramResult r = testing::runBatchAt(p, at, testing::kTotalsZone);
    ASSERT_EQ(r.status, 0) << at << "\n" << r.output << p.log();
    const std::string now = testing::readFile(p.folder / "Flumewright_Alert.txt");
    for (const int site : alerted(now.substr(std::min(log.size(), now.size())), all))
      alerts[site].push_back(at);
    log = now;
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.gauge.what);
    // The first reading of 10-01's windows counts no rain: nothing was stored before it.
    expectRain(p, c, -23, c.gauge.rain);
    for (const auto& [h, value] : c.gauge.held)
      EXPECT_NEAR(testing::storedAtHour(p, totalDsid(c.gauge.site), h) / perInch(c.read), value, 0.005)
          << "total at " << h;
    expectRunoffAsControl(p, c, -23);
    // The run that reads the rain (or, after an undecided reset, the reading that confirms it)
    // alerts; no run alerts on a stumble.
    if (c.read.alert) {
      EXPECT_FALSE(alerts[c.gauge.site].empty()) << "no run alerted on the rain that fell";
      if (!alerts[c.gauge.site].empty()) {
        EXPECT_EQ(alerts[c.gauge.site].front(), c.read.alert);
      }
    } else {
      EXPECT_TRUE(alerts[c.gauge.site].empty()) << "alerted at " << alerts[c.gauge.site].front();
    }
  }
}

TEST(TotalJumps, ARunOverTheFinalDataStoresTheRainThatFellInItsWindow) {
  const std::vector<Case> all = cases();
  testing::LoopbackHttpServer http;
  const StationLines setup = setupOf(all);
  ProgramFolder p(settingsOf(http, "2024-10-02 02:15"), setup.lines);
  testing::siteRows(p, setup.sites);
  testing::lastRunAt(p, vb::CDate("2024-10-02 01:45"));
  testing::serveTotalsAt(http, servedGauges(all), testing::totalsHour(26) + 15.0 / 1440);
  const testing::ProgramResult r = testing::runBatch(p, testing::kTotalsZone);
  ASSERT_EQ(r.status, 0) << r.output << p.log();
  const std::string log = std::filesystem::exists(p.folder / "Flumewright_Alert.txt")
                              ? testing::readFile(p.folder / "Flumewright_Alert.txt")
                              : std::string();
  const std::set<int> named = alerted(log, all);
  for (const Case& c : all) {
    SCOPED_TRACE(c.gauge.what);
    // The window begins at 10-01 00:00; its first reading counts no rain, nothing stored before it.
    std::map<int, double> rain = c.read.onceRain.empty() ? c.gauge.rain : c.read.onceRain;
    rain.erase(firstReadingFrom(c.gauge, 0));
    expectRain(p, c, 0, rain);
    bool due = false;
    for (const auto& [h, value] : rain) due = due || (h >= 0 && value >= 0.5);
    EXPECT_EQ(named.count(c.gauge.site) > 0, due) << log;
    // The reset of the water year is the runoff input's no reading (a 0): with nothing stored
    // before, the storm after it is its first reading. The others flow as their controls.
    if (c.gauge.site != 114) expectRunoffAsControl(p, c, 1);
  }
}

// Where gauges see storms faster than the program's own bound, the setup file sets it: at 15
// inches an hour the 12-inch step of an hour is rain, and alerts; a 40-inch spike still is none.
TEST(TotalJumps, TheStormsRainIsTheSetupFilesToSet) {
  std::vector<Case> two;
  for (const Case& c : cases())
    if (c.gauge.site == 111 || c.gauge.site == 112) two.push_back({c.gauge, {}});
  testing::LoopbackHttpServer http;
  const StationLines setup = setupOf(two);
  std::vector<std::string> settings = settingsOf(http, "2024-10-02 02:15");
  settings.push_back("Storm Rain Per Hour=15");
  ProgramFolder p(settings, setup.lines);
  testing::siteRows(p, setup.sites);
  testing::serveTotalsAt(http, servedGauges(two), testing::totalsHour(26) + 15.0 / 1440);
  const testing::ProgramResult r = testing::runBatch(p, testing::kTotalsZone);
  ASSERT_EQ(r.status, 0) << r.output << p.log();
  EXPECT_NEAR(testing::storedAtHour(p, rainDsid(112), 11), 12.0, 0.005);
  EXPECT_NEAR(testing::storedAtHour(p, rainDsid(111), 11), 0, 0.005);
  EXPECT_EQ(alerted(testing::readFile(p.folder / "Flumewright_Alert.txt"), two), std::set<int>{112});
}

}  // namespace
}  // namespace fw
