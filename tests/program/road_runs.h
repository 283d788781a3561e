#pragma once
// The three gauge roads of the program tests that judge a series' hours and days from the rows a
// batch run stores: the data exchange's servlet on California's clock, the USGS Water Data API in
// UTC to the second, the USGS RDB service on the gauge's clock with each row's tz_cd; each served
// by a local server from readings at known instants (gauge_readings.h).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gauge_readings.h"
#include "program_folder.h"
#include "stored_rows.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw::testing {

enum class Quantity { Flow, Rain };

// A gauge road: the service that serves the readings, the clock the run keeps (the gauge's own),
// and the line and site row of a flow or a rain series on it.
struct GaugeRoad {
  const char* name;
  const char* zone;
  int standardHours;  // the gauge's clock: -8 Pacific, -5 Eastern
  const char* path;
  std::vector<std::string> settings;  // a setting ending in "=" takes the server's address
  std::string station;
  std::string siteId;
  std::function<std::string(const std::vector<Reading>&, Quantity)> reply;

  int dsid(Quantity q) const { return (q == Quantity::Flow ? 1000 : 11000) + std::stoi(siteId); }
};

inline std::vector<GaugeRoad> gaugeRoads() {
  return {{"DataExchange",
           "America/Los_Angeles",
           -8,
           kServletPath,
           {"CDEC Server="},
           "ORO",
           "102",
           [](const std::vector<Reading>& r, Quantity q) {
             return kServletHead +
                    (q == Quantity::Flow ? servletRows("20", "CFS", r) : servletRows("16", "INCHES", r));
           }},
          {"WaterData",
           "America/New_York",
           -5,
           kWaterDataPath,
           {"USGS Server="},
           "09380000",
           "101",
           [](const std::vector<Reading>& r, Quantity q) {
             return q == Quantity::Flow ? waterDataPage("00060", "ft^3/s", r)
                                        : waterDataPage("00045", "in", r);
           }},
          {"Rdb",
           "America/New_York",
           -5,
           kRdbPath,
           {"USGS Server=", "USGS Service=NWIS"},
           "09380000",
           "101",
           [](const std::vector<Reading>& r, Quantity q) {
             return rdbReply(q == Quantity::Flow ? "00060" : "00045", r, -5, {"EST", "EDT"});
           }}};
}

// Lines computed from the road's series after it, and their site rows (", (...), (...)").
struct ComputedLines {
  std::vector<std::string> lines;
  std::string sites;
};

// A batch run of one series on a road, served `readings`, started at `start` on the gauge's
// clock ("yyyy-mm-dd hh:mm") after a last run at `lastRun` (the window's first day), with the lines
// computed from it.
struct GaugeRoadRun {
  LoopbackHttpServer http;
  std::unique_ptr<ProgramFolder> p;
  int dsid = 0;
  GaugeRoad road;
  Quantity quantity;

  GaugeRoadRun(const GaugeRoad& road_, Quantity q, const std::vector<Reading>& readings,
               const std::string& start, vb::VbDate lastRun, const std::string& allowed = "0%",
               const ComputedLines& computed = {})
      : road(road_), quantity(q) {
    http.routeText(road.path, road.reply(readings, q));
    std::vector<std::string> settings = {"START DATE=" + start, "Write Unit Values= True",
                                         "Write Hourly Avg= True", "Write Daily Max= True",
                                         "Percent Missing Allowed= " + allowed};
    for (std::string s : road.settings) settings.push_back(s.back() == '=' ? s + http.base() : s);
    dsid = road.dsid(q);
    const bool flow = q == Quantity::Flow;
    std::vector<std::string> lines = {road.station + "; " + std::to_string(dsid) + "; " +
                                      (flow ? "Flow" : "Rain") + "; Gauge; 0; 0; "};
    lines.insert(lines.end(), computed.lines.begin(), computed.lines.end());
    p = std::make_unique<ProgramFolder>(settings, lines);
    lastRunAt(*p, lastRun);
    siteRows(*p, "('" + road.siteId + "', " + std::to_string(dsid) + ", 'Gauge', " +
                     (flow ? "1, 'cfs', '" : "11, 'in', '") +
                     (road.station == "ORO" ? (flow ? "20" : "16") : (flow ? "60" : "45")) + "', 'CA')" +
                     computed.sites);
    const ProgramResult r = runBatch(*p, road.zone);
    EXPECT_EQ(r.status, 0) << p->log();
  }
  // The folder's next run at `when` (the gauge's clock, "yyyy-mm-dd hh:mm"), its service serving
  // `readings` by then, as a timer's next run.
  ProgramResult runAgain(const std::vector<Reading>& readings, const std::string& when) {
    http.routeText(road.path, road.reply(readings, quantity));
    return runBatchAt(*p, when, road.zone);
  }
  std::string log() const { return p->log(); }
};

// The instant of a clock time of the road's gauge.
inline int64_t onGaugeClock(const GaugeRoad& road, vb::VbDate local) {
  return usInstant2024(local, road.standardHours);
}

}  // namespace fw::testing
