// Services that do not answer a long window as they answer a short one, run into one folder against
// local services played by rules: a service that fails any window longer than eight days (a
// gateway's 504, or a reply that does not begin within the download's time limit) after the
// machine was off for ten days, for one line and for a whole network; and one that answers a long
// window with its last days only. Every reading the service publishes is stored within a few runs,
// each run stores what it can and ends as a run that stored, and the requests each run makes are
// counted.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/launch.h"
#include "gauge_readings.h"
#include "gauge_roads.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "program_folder.h"
#include "stored_rows.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::flowRoads;
using testing::hourly;
using testing::hoursTo;
using testing::hourTime;
using testing::kJune4;
using testing::ProgramFolder;
using testing::Readings;
using testing::requestsOf;
using testing::Road;
using testing::roadSettings;
using testing::rowsApart;
using testing::runAt;
using testing::servletReply;
using testing::siteRows;
using testing::storedReadings;

// The days a request asks, as its road writes them, counted from 06-04: its first day and the day
// its end falls on (the servlet's and the RDB service's End: the day after the last; the Water Data
// API's: the instant that ends the last).
struct DaysAsked {
  int first = 0, end = 0;
  int span() const { return end - first; }
};

std::optional<int> dayAfter(const std::string& query, const std::string& key) {
  const std::size_t at = query.find(key);
  if (at == std::string::npos || at + key.size() + 10 > query.size()) return std::nullopt;
  return static_cast<int>(std::lround(vb::CDate(query.substr(at + key.size(), 10)) - kJune4));
}

std::optional<DaysAsked> daysAsked(const Road& road, const std::string& query) {
  const std::string path = road.path;
  const auto [firstKey, endKey] = path == "/dynamicapp/req/CSVDataServlet" ? std::pair{"Start=", "End="}
                                  : path == "/nwis/iv/"                    ? std::pair{"startDT=", "endDT="}
                                                                           : std::pair{"time=", "Z/"};
  const std::optional<int> first = dayAfter(query, firstKey), end = dayAfter(query, endKey);
  if (!first || !end) return std::nullopt;
  return DaysAsked{*first, *end};
}

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The readings of `all` within the days asked.
Readings within(const Readings& all, const DaysAsked& days) {
  Readings out;
  for (const auto& [hour, value] : all)
    if (hour >= 24 * days.first && hour < 24 * days.end) out[hour] = value;
  return out;
}

// How a service meets a window longer than it serves.
enum class LongWindow {
  Fails504,  // HTTP 504 Gateway Time-out
  TimesOut,  // no reply within the download's time limit
  LastDays,  // a reply of the window's last days only
};

// The reply of the road's service for the stations or gauges `sites` (the query names those it
// asks for), each serving `readings(site)`.
std::string replyOf(const Road& road, const std::vector<std::string>& sites, const std::string& query,
                    const std::function<Readings(const std::string& site)>& readings) {
  const std::string path = road.path;
  if (path == "/dynamicapp/req/CSVDataServlet") {
    std::vector<testing::ServletSeries> series;
    for (const std::string& site : sites)
      if (query.find("Stations=" + site + "&") != std::string::npos)
        series.push_back({site, "20", "CFS", readings(site)});
    return servletReply(series);
  }
  if (path == "/nwis/iv/") return testing::rdbReply(readings(sites.front()));
  std::string features;
  std::size_t count = 0;
  for (const std::string& site : sites)
    if (query.find("USGS-" + site) != std::string::npos) {
      const Readings r = readings(site);
      if (r.empty()) continue;
      features += std::string(features.empty() ? "" : ",") + testing::waterDataFeatures(site, r);
      count += r.size();
    }
  return testing::waterDataPage(features, count);
}

// The road's service at `now` (hours from 06-04): every site's hourly readings from `from` up to
// now, within the window asked; a window of more than `longest` days met as `how` says.
testing::Answering serviceOf(const Road& road, const std::vector<std::string>& sites, int from,
                             const int& now, int longest, LongWindow how) {
  return [&road, sites, from, &now, longest, how](const std::string& query) {
    const std::optional<DaysAsked> asked = daysAsked(road, query);
    if (!asked) return testing::Answer{.body = "<html><body>400 Bad Request</body></html>", .status = 400};
    DaysAsked days = *asked;
    if (days.span() > longest) {
      if (how == LongWindow::Fails504)
        return testing::Answer{.body = "<html><body><h1>504 Gateway Time-out</h1></body></html>",
                               .status = 504};
      if (how == LongWindow::TimesOut)
        return testing::Answer{.body = "", .status = 504, .delay = std::chrono::milliseconds(4000)};
      days.first = days.end - longest;
    }
    const Readings all = hourly(from, now);
    return testing::Answer{
        .body = replyOf(road, sites, query, [&](const std::string&) { return within(all, days); })};
  };
}

// The station or gauge of the road's line.
std::string siteOf(const Road& road) {
  return std::string(road.path) == "/dynamicapp/req/CSVDataServlet" ? "ORO" : "09380000";
}

// The hour of the last reading stored before the outage, 05-26 11:00, from 06-04 00:00.
constexpr int kHeld = -9 * 24 + 11;

// The unit values stored after the hour `after` (from 06-04 00:00).
int rowsAfter(const ProgramFolder& p, int dsid, int after) {
  return testing::countRows(p.hdb, "select * from runit where datatype_site_id=" + std::to_string(dsid) +
                                       " and date_time > " + vb::CStr(hourTime(after) + 0.0001));
}
int rowsAfterHeld(const ProgramFolder& p, int dsid) {
  return rowsAfter(p, dsid, kHeld);
}

// The days from `first` to `last` (from 06-04) that have their daily value.
int daysStored(const ProgramFolder& p, int dsid, int first, int last) {
  return testing::countRows(p.hdb, "select * from rday where datatype_site_id=" + std::to_string(dsid) +
                                       " and date_time >= " + vb::CStr(kJune4 + first - 0.0001) +
                                       " and date_time <= " + vb::CStr(kJune4 + last + 0.0001));
}

// One line whose service fails any window of more than eight days, the machine off for ten days
// (the last run and the last stored reading on 05-26): the first run back asks from 05-26 and is
// failed, asks the run's own window, then the windows between, halving, and stores from 05-29,
// saying which days it lacks; the next run asks those days in a window that ends where the stored
// ones begin, and then every reading of the ten days is stored. Each run ends with status 0 and
// moves the last run's time on.
TEST(LongWindows, ALineBackAfterTenDaysOnAServiceThatFailsLongWindowsStoresEveryReading) {
  const std::vector<Road> roads = flowRoads();
  // The days each run's requests ask from: the first run's search (a Water Data window ends a day
  // later, so it answers from a day later, and the search asks that window once more to store it),
  // then the days it lacks and the run's own window, then the run's own window alone.
  const std::vector<std::vector<int>> searched = {{-9, 0, -5, -7, -6}, {-9, 0}, {0}};
  const std::vector<std::vector<int>> searchedLater = {{-9, 0, -5, -7, -6, -5}, {-9, 0}, {0}};
  struct Case {
    const char* name;
    const Road& road;
    std::vector<std::string> settings;
    LongWindow how;
    const std::vector<std::vector<int>>& firstDays;
  } cases[] = {
      {"servlet, 504", roads[0], {}, LongWindow::Fails504, searched},
      {"servlet, no reply in time", roads[0], {"Download Time Limit=2"}, LongWindow::TimesOut, searched},
      {"Water Data alone, 504", roads[1], {"USGS Group Size=1"}, LongWindow::Fails504, searchedLater},
      {"RDB, 504", roads[2], {}, LongWindow::Fails504, searched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int now = 0;
    testing::LoopbackHttpServer http;
    http.routeAnswer(c.road.path, serviceOf(c.road, {siteOf(c.road)}, -20 * 24, now, 8, c.how));
    ProgramFolder p(roadSettings(http, c.road, c.settings), {c.road.line});
    siteRows(p, c.road.site);
    testing::lastRunAt(p, vb::CDate("2024-05-26 11:45"));
    storedReadings(p, c.road.dsid, hourly(kHeld - 2, kHeld));
    int run = 0;
    for (const char* when : {"2024-06-05 12:15", "2024-06-05 12:45", "2024-06-05 13:15"}) {
      now = hoursTo(when);
      http.clearRequests();
      const testing::ProgramResult r = runAt(p, when);
      EXPECT_EQ(r.status, kExitFinished) << when << "\n" << r.output << p.log();
      EXPECT_NE(r.output.find("Stored values for 1 of 1 station lines; 0 bad stations"), std::string::npos)
          << when << "\n"
          << r.output;
      const std::vector<std::string> asked = requestsOf(http, c.road);
      ASSERT_EQ(asked.size(), c.firstDays[run].size()) << when << "\n" << p.log();
      for (std::size_t k = 0; k < asked.size(); ++k) {
        const std::optional<DaysAsked> days = daysAsked(c.road, asked[k].substr(asked[k].find('?') + 1));
        ASSERT_TRUE(days) << asked[k];
        EXPECT_EQ(days->first, c.firstDays[run][k]) << when << " " << asked[k];
      }
      ++run;
    }
    // 05-26 12:00 to 06-05 13:00, and the daily values of 05-26 to 06-04.
    EXPECT_EQ(rowsAfterHeld(p, c.road.dsid), hoursTo("2024-06-05 13:00") - kHeld) << p.log();
    for (int h = kHeld + 1; h <= 37; h += 7)
      EXPECT_EQ(testing::rowsAt(p, "runit", c.road.dsid, hourTime(h), vb::Val(hourly(h, h).at(h))), 1) << h;
    EXPECT_EQ(daysStored(p, c.road.dsid, -9, 0), 10) << p.log();
    EXPECT_EQ(p.count("rupdate 0 was not moved"), 0) << p.log();
    const int lacking = c.firstDays[0].back();  // the first day stored in the first run
    EXPECT_EQ(p.count("Its readings of 05/26/2024 to " + vb::Format(kJune4 + lacking - 1, "mm/dd/yyyy") +
                      " are asked again from the next run on"),
              1)
        << p.log();
    EXPECT_FALSE(std::filesystem::exists(p.folder / "Flumewright_Lacking.txt"));
  }
}

// A network back after ten days on a service that fails any window of more than eight days: six
// stations of the data exchange (a request each) and eight gauges of the Water Data API in groups
// of four. The first line (or group) finds how far back the service answers; every other one asks
// from there once its own window is failed (a group at once). Every line stores in the first run,
// the days they lack in the next, and then each run asks as a run without an outage does: in
// all, each of the three runs' requests are counted.
TEST(LongWindows, ANetworkBackAfterTenDaysOnAServiceThatFailsLongWindowsStoresEveryReading) {
  const std::vector<Road> roads = flowRoads();
  struct Case {
    const char* name;
    const Road& road;
    std::vector<std::string> sites;
    std::vector<std::size_t> requests;  // of each run
  } cases[] = {
      {"servlet", roads[0], {"ORO", "SHA", "FOL", "NML", "DNP", "KES"}, {5 + 5 * 2, 6 * 2, 6}},
      {"Water Data in groups of four",
       roads[1],
       {"09380000", "09380001", "09380002", "09380003", "09380004", "09380005", "09380006", "09380007"},
       {5 + 1, 2 * 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int now = 0;
    testing::LoopbackHttpServer http;
    http.routeAnswer(c.road.path, serviceOf(c.road, c.sites, -20 * 24, now, 8, LongWindow::Fails504));
    std::vector<std::string> lines;
    std::string sites;
    const bool servlet = std::string(c.road.path) == "/dynamicapp/req/CSVDataServlet";
    for (std::size_t k = 0; k < c.sites.size(); ++k) {
      const std::string dsid = std::to_string(1101 + k);
      lines.push_back(c.sites[k] + "; " + dsid + "; Flow; Station " + std::to_string(k) + "; 0; 0; ");
      sites += std::string(k == 0 ? "" : ", ") + "('" + std::to_string(101 + k) + "', " + dsid +
               ", 'Station', 1, 'cfs', '" + (servlet ? "20" : "60") + "', 'CA')";
    }
    ProgramFolder p(roadSettings(http, c.road, {"USGS Group Size=4"}), lines);
    siteRows(p, sites);
    testing::lastRunAt(p, vb::CDate("2024-05-26 11:45"));
    for (std::size_t k = 0; k < c.sites.size(); ++k)
      storedReadings(p, 1101 + static_cast<int>(k), hourly(kHeld - 2, kHeld));
    int run = 0;
    const std::string stored = "Stored values for " + std::to_string(c.sites.size()) + " of " +
                               std::to_string(c.sites.size()) + " station lines; 0 bad stations";
    for (const char* when : {"2024-06-05 12:15", "2024-06-05 12:45", "2024-06-05 13:15"}) {
      now = hoursTo(when);
      http.clearRequests();
      const testing::ProgramResult r = runAt(p, when);
      EXPECT_EQ(r.status, kExitFinished) << when << "\n" << r.output << p.log();
      EXPECT_NE(r.output.find(stored), std::string::npos) << when << "\n" << r.output;
      EXPECT_EQ(requestsOf(http, c.road).size(), c.requests[run]) << when << "\n" << p.log();
      ++run;
    }
    for (std::size_t k = 0; k < c.sites.size(); ++k) {
      EXPECT_EQ(rowsAfterHeld(p, 1101 + static_cast<int>(k)), hoursTo("2024-06-05 13:00") - kHeld)
          << c.sites[k] << "\n"
          << p.log();
      EXPECT_EQ(daysStored(p, 1101 + static_cast<int>(k), -9, 0), 10) << c.sites[k];
    }
    EXPECT_EQ(p.count("rupdate 0 was not moved"), 0) << p.log();
  }
}

// A line 20 days behind on a service that answers a window of more than eight days with its last
// eight days only: the run stores those, and its next runs ask the days before them, in windows of
// eight days that end where the stored ones begin (the Water Data API's windows end a day later,
// so of seven), the first six hours later (a station may have sent nothing then), until every
// reading of the 20 days is stored, and every day has its daily value. A row of the program
// folder's record that is not the program's is said, and the record's others hold.
TEST(LongWindows, AWindowAnsweredWithItsLastDaysAsksTheDaysBeforeThemAgain) {
  const std::vector<Road> roads = flowRoads();
  struct Case {
    const Road& road;
    std::vector<std::vector<int>> firstDays;  // of each run's requests
  } cases[] = {
      {roads[0], {{-19}, {0}, {-13, 0}, {-19, 0}, {0}}},
      {roads[1], {{-19}, {0}, {-11, 0}, {-17, 0}, {-19, 0}}},
      {roads[2], {{-19}, {0}, {-13, 0}, {-19, 0}, {0}}},
  };
  for (const Case& c : cases) {
    const Road& road = c.road;
    SCOPED_TRACE(road.name);
    int now = 0;
    testing::LoopbackHttpServer http;
    http.routeAnswer(road.path, serviceOf(road, {siteOf(road)}, -30 * 24, now, 8, LongWindow::LastDays));
    ProgramFolder p(roadSettings(http, road), {road.line});
    siteRows(p, road.site);
    testing::lastRunAt(p, vb::CDate("2024-06-05 11:45"));
    const int held = -19 * 24 + 11;  // 05-16 11:00
    storedReadings(p, road.dsid, hourly(held - 2, held));
    int run = 0;
    for (const char* when : {"2024-06-05 12:15", "2024-06-05 12:45", "2024-06-05 18:15", "2024-06-05 18:45",
                             "2024-06-05 19:15"}) {
      now = hoursTo(when);
      http.clearRequests();
      if (std::string(when) == "2024-06-05 18:15") {
        // A row someone wrote into the program folder's record is said, and the others hold.
        const auto lacking = p.folder / "Flumewright_Lacking.txt";
        ASSERT_TRUE(std::filesystem::exists(lacking)) << p.log();
        testing::writeFile(lacking, testing::readFile(lacking) + "9999=no days\r\n");
      }
      const testing::ProgramResult r = runAt(p, when);
      EXPECT_EQ(r.status, kExitFinished) << when << "\n" << r.output << p.log();
      const std::vector<std::string> asked = requestsOf(http, road);
      ASSERT_EQ(asked.size(), c.firstDays[run].size()) << when << "\n" << p.log();
      for (std::size_t k = 0; k < asked.size(); ++k)
        EXPECT_EQ(daysAsked(road, asked[k].substr(asked[k].find('?') + 1))->first, c.firstDays[run][k])
            << when << " " << asked[k];
      ++run;
    }
    EXPECT_EQ(rowsAfter(p, road.dsid, held), hoursTo("2024-06-05 19:00") - held) << p.log();
    EXPECT_EQ(daysStored(p, road.dsid, -19, 0), 20) << p.log();
    EXPECT_EQ(p.count("the days before them are asked again 6 hours later"), 1) << p.log();
    EXPECT_EQ(p.count("1 line is not the program's record of the days a station line lacks"), 1) << p.log();
    EXPECT_FALSE(std::filesystem::exists(p.folder / "Flumewright_Lacking.txt"));
  }
}

// A gauge of the data exchange, its flow (an alert line) and its rain total (stored as rain: its
// increments), and a line computed from its flow, back after ten days on a service that fails a
// window of more than eight days, run every half hour across midnight and the night daylight time
// ends (01:00 to 02:00 comes twice) or begins (02:00 to 03:00 never comes): the first run stores
// what the service serves of the last eight days, the next the days before them, and then every run
// its own window. After the runs the folder holds the rows one run over the same readings stores
// from a service that answers any window; the flood of the days it lacked, nine days old when it
// comes, is no alert, and the flood of the night is alerted once.
TEST(LongWindows, HalfHourlyRunsAcrossTheClockChangeNightsStoreWhatOneRunStores) {
  using testing::Reading;
  struct Night {
    const char* name;
    vb::VbDate first;  // the readings' first day
    vb::VbDate held;   // the last stored reading before the machine was off
    vb::VbDate oldFlood, flood;
    std::vector<const char*> runs;
  } nights[] = {
      {"daylight time ends",
       vb::DateSerial(2024, 10, 20),
       vb::DateSerial(2024, 10, 24) + 11 / 24.0,
       vb::DateSerial(2024, 10, 24) + 18 / 24.0,
       vb::DateSerial(2024, 11, 3) + 1 / 24.0,
       {"2024-11-02 23:15", "2024-11-02 23:45", "2024-11-03 00:15", "2024-11-03 00:45", "2024-11-03 01:15",
        "2024-11-03 01:45", "2024-11-03 02:15", "2024-11-03 02:45"}},
      {"daylight time begins",
       vb::DateSerial(2024, 2, 25),
       vb::DateSerial(2024, 2, 29) + 11 / 24.0,
       vb::DateSerial(2024, 2, 29) + 18 / 24.0,
       vb::DateSerial(2024, 3, 10) + 3 / 24.0,
       {"2024-03-09 23:15", "2024-03-09 23:45", "2024-03-10 00:15", "2024-03-10 00:45", "2024-03-10 01:15",
        "2024-03-10 01:45", "2024-03-10 03:15", "2024-03-10 03:45"}},
  };
  for (const Night& night : nights) {
    SCOPED_TRACE(night.name);
    const int64_t first = testing::usInstant2024(night.first, -8);
    const int64_t last = testing::usInstant2024(vb::CDate(night.runs.back()), -8);
    const int64_t held = testing::usInstant2024(night.held, -8);
    std::vector<Reading> flow, rain;
    for (int64_t e = first, k = 0; e <= last; e += 3600, ++k) {
      std::string value = std::to_string(300 + (k * 7) % 23);
      if (e == testing::usInstant2024(night.oldFlood, -8)) value = "650";
      if (e == testing::usInstant2024(night.flood, -8)) value = "600";
      flow.push_back({e, value});
      // Rain on every third day of the outage, and in the night's last hours.
      const bool wet = (k % 24 >= 5 && k % 24 < 9 && (k / 24) % 3 == 0) || last - e < 4 * 3600;
      const double before = rain.empty() ? 12.0 : vb::Val(rain.back().value);
      rain.push_back({e, vb::Format(before + (wet ? 0.02 : 0), "0.00")});
    }
    int64_t now = 0;
    const auto serve = [&](int longest) {
      return [&, longest](const std::string& query) {
        const std::optional<int> from = dayAfter(query, "Start="), to = dayAfter(query, "End=");
        if (!from || !to) return testing::Answer{.body = "no window", .status = 400};
        if (*to - *from > longest)
          return testing::Answer{.body = "<html><body><h1>504 Gateway Time-out</h1></body></html>",
                                 .status = 504};
        const bool flows = query.find("SensorNums=20&") != std::string::npos;
        std::vector<Reading> served;
        for (const Reading& r : flows ? flow : rain) {
          const double day = vb::Int(testing::pacific(r.epoch)) - kJune4;
          if (r.epoch <= now && day >= *from && day < *to) served.push_back(r);
        }
        return testing::Answer{.body = testing::kServletHead + testing::servletRows(flows ? "20" : "2",
                                                                                    flows ? "CFS" : "INCHES",
                                                                                    served)};
      };
    };
    const std::vector<std::string> lines = {"ORO; 1102; Flow-Alert>500-HOUR-500 ACTION; Oroville; 0; 0; ",
                                            "ORO; 10102; Rain; Oroville; 0; 0; ",
                                            "COMPUTE-HOUR; -1111; Flow; Twice; ; ; P1*2"};
    const auto folder = [&](testing::LoopbackHttpServer& http) {
      auto p = std::make_unique<ProgramFolder>(
          std::vector<std::string>{"CDEC Server=" + http.base(),
                                   std::string("START DATE=") + night.runs.front(), "Write Unit Values= True",
                                   "Write Hourly Avg= True", "Write Daily Max= True",
                                   "Percent Missing Allowed= 100"},
          lines);
      siteRows(
          *p,
          "('102', 1102, 'Oroville', 1, 'cfs', '20', 'CA'), ('102', 10102, 'Oroville', 9, 'in', '2', 'CA'), "
          "('-1111', -1111, 'Twice', 1, 'cfs', '1102', 'CA')");
      testing::lastRunAt(*p, night.held + 45 / 1440.0);
      std::string values;
      for (std::size_t k = 0; k < flow.size(); ++k)
        if (flow[k].epoch <= held && flow[k].epoch > held - 3 * 3600)
          values += std::string(values.empty() ? "" : ", ") + "(1102, " +
                    testing::dateSql(testing::pacific(flow[k].epoch)) + ", " + flow[k].value +
                    ", 3), (10102, " + testing::dateSql(testing::pacific(rain[k].epoch)) + ", 0, 3)";
      testing::execSql(p->hdb,
                       "insert into runit (datatype_site_id, date_time, value, source) values " + values);
      return p;
    };
    testing::LoopbackHttpServer http;
    http.routeAnswer("/dynamicapp/req/CSVDataServlet", serve(8));
    const std::unique_ptr<ProgramFolder> p = folder(http);
    for (const char* when : night.runs) {
      now = testing::usInstant2024(vb::CDate(when), -8);
      const testing::ProgramResult r = runAt(*p, when);
      EXPECT_EQ(r.status, kExitFinished) << when << "\n" << r.output;
      EXPECT_NE(r.output.find("Stored values for 3 of 3 station lines"), std::string::npos) << when << "\n"
                                                                                            << r.output;
    }
    testing::LoopbackHttpServer wide;
    wide.routeAnswer("/dynamicapp/req/CSVDataServlet", serve(99));
    const std::unique_ptr<ProgramFolder> once = folder(wide);
    now = last;
    ASSERT_EQ(runAt(*once, night.runs.back()).status, kExitFinished) << once->log();
    const vb::VbDate from = vb::Int(night.held);
    for (int dsid : {1102, 10102, -1111}) {
      SCOPED_TRACE(dsid);
      EXPECT_FALSE(testing::rowsFrom(*p, dsid, from).empty());
      EXPECT_EQ(rowsApart(testing::rowsFrom(*p, dsid, from), testing::rowsFrom(*once, dsid, from)),
                std::vector<std::string>{})
          << p->log();
    }
    const std::string alerts = testing::readFile(p->folder / "Flumewright_Alert.txt");
    EXPECT_EQ(countOf(alerts, "Issued: "), 1) << alerts;
    EXPECT_EQ(countOf(alerts, "\r\n600 cfs "), 1) << alerts;
    EXPECT_EQ(alerts.find("650"), std::string::npos) << alerts;
  }
}

}  // namespace
}  // namespace fw
