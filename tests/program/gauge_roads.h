#pragma once
// The roads a flow gauge's line takes to its readings in the program tests that run one folder
// again and again: the data exchange's servlet, the USGS Water Data API and the USGS
// instantaneous-values service (RDB), each played by a local server from readings the test gives,
// counted by the hour from 2024-06-04 00:00 on the stations' clock (Pacific time).
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "program_folder.h"
#include "stored_rows.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw::testing {

inline constexpr const char* kGaugeZone = "America/Los_Angeles";  // the stations' clock, and the program's
inline const vb::VbDate kJune4 = 45447;                           // 2024-06-04

// The readings of one series as a service serves them at one moment, by the hour counted from
// 06-04 00:00 (negative: the days before), on the stations' clock.
using Readings = std::map<int, std::string>;

inline vb::VbDate hourTime(int hour) {
  return kJune4 + hour / 24.0;
}

// The data exchange's servlet: every series of the reply, each row naming its station, sensor and
// unit.
struct ServletSeries {
  std::string station, sensor, unit;
  Readings readings;
};
inline std::string servletReply(const std::vector<ServletSeries>& series) {
  std::string out =
      "STATION_ID,DURATION,SENSOR_NUMBER,SENSOR_TYPE,DATE TIME,OBS DATE,VALUE,DATA_FLAG,UNITS\r\n";
  for (const ServletSeries& s : series)
    for (const auto& [hour, value] : s.readings) {
      const std::string when = vb::Format(hourTime(hour), "yyyymmdd hhnn");
      out += s.station + ",H," + s.sensor + ",SENSOR," + when + "," + when + "," + value + ", ," + s.unit +
             "\r\n";
    }
  return out;
}

// Features of the USGS Water Data API's continuous values of a gauge's discharge: times in UTC
// (Pacific daylight time is seven hours behind).
inline std::string waterDataFeatures(const std::string& site, const Readings& readings) {
  std::string out;
  for (const auto& [hour, value] : readings)
    out += std::string(out.empty() ? "" : ",") + "{\"type\": \"Feature\", \"id\": \"" + site + "-" +
           std::to_string(hour) +
           "\", \"geometry\": null, \"properties\": {\"monitoring_location_id\": \"USGS-" + site +
           "\", \"parameter_code\": \"00060\", \"statistic_id\": \"00011\", \"time\": \"" +
           vb::Format(hourTime(hour) + 7 / 24.0, "yyyy-mm-dd") + "T" +
           vb::Format(hourTime(hour) + 7 / 24.0, "hh:nn") + ":00+00:00\", \"value\": \"" + value +
           "\", \"unit_of_measure\": \"ft^3/s\", \"approval_status\": \"Provisional\", \"qualifier\": null}}";
  return out;
}

// One page of the API holding the features given.
inline std::string waterDataPage(const std::string& features, std::size_t count) {
  return "{\"type\": \"FeatureCollection\", \"features\": [" + features +
         "], \"numberReturned\": " + std::to_string(count) + ", \"links\": []}";
}

// The API's continuous values of gauge 09380000, in one page.
inline std::string waterDataReply(const Readings& readings) {
  return waterDataPage(waterDataFeatures("09380000", readings), readings.size());
}

// The instantaneous-values service's RDB reply of gauge 09380000, on its local clock.
inline std::string rdbReply(const Readings& readings) {
  std::string out =
      "# "
      "test\nagency_cd\tsite_no\tdatetime\ttz_cd\t69928_00060\t69928_00060_cd\n5s\t15s\t20d\t6s\t14n\t10s\n";
  for (const auto& [hour, value] : readings)
    out += "USGS\t09380000\t" + vb::Format(hourTime(hour), "yyyy-mm-dd hh:nn") + "\tPDT\t" + value + "\tP\n";
  return out;
}

// A road a flow line takes to its readings: what the setup file and rsite say, where the service
// answers and how, and how the request names the window's first day.
struct Road {
  const char* name;
  std::vector<std::string> settings;  // after the server keys
  const char* serverKey;
  const char* line;
  const char* site;
  int dsid;
  const char* path;
  std::function<std::string(const Readings&)> reply;
  std::function<std::string(const std::string& day)> asksFrom;  // the request's text for its first day
};

inline std::vector<Road> flowRoads() {
  return {
      {"the data exchange's servlet",
       {},
       "CDEC Server=",
       "ORO; 1102; Flow; Oroville; 0; 0; ",
       "('102', 1102, 'Oroville', 1, 'cfs', '20', 'CA')",
       1102,
       "/dynamicapp/req/CSVDataServlet",
       [](const Readings& r) {
         return servletReply({{"ORO", "20", "CFS", r}});
       },
       [](const std::string& day) { return "&Start=" + day + "&"; }},
      {"the USGS Water Data API",
       {},
       "USGS Server=",
       "09380000; 1101; Flow; Colorado R; 0; 0; ",
       "('101', 1101, 'Colorado R', 1, 'cfs', '60', 'CA')",
       1101,
       "/ogcapi/v1/collections/continuous/items",
       [](const Readings& r) { return waterDataReply(r); },
       [](const std::string& day) { return "time=" + day + "T07:00:00Z/"; }},
      {"the USGS instantaneous-values service",
       {"USGS Service=NWIS"},
       "USGS Server=",
       "09380000; 1101; Flow; Colorado R; 0; 0; ",
       "('101', 1101, 'Colorado R', 1, 'cfs', '60', 'CA')",
       1101,
       "/nwis/iv/",
       [](const Readings& r) { return rdbReply(r); },
       [](const std::string& day) { return "&startDT=" + day + "&"; }},
  };
}

// The setup of a folder whose flow line takes `road` on `http`, with the data exchange there too
// (the stations beside the road's, which report).
inline std::vector<std::string> roadSettings(const LoopbackHttpServer& http, const Road& road,
                                             const std::vector<std::string>& extra = {}) {
  std::vector<std::string> settings = {road.serverKey + http.base(), "START DATE=2024-06-05 12:15",
                                       "Write Unit Values= True", "Write Hourly Avg= True",
                                       "Percent Missing Allowed= 100"};
  if (std::string(road.serverKey) != "CDEC Server=") settings.push_back("CDEC Server=" + http.base());
  settings.insert(settings.end(), road.settings.begin(), road.settings.end());
  settings.insert(settings.end(), extra.begin(), extra.end());
  return settings;
}

// Readings the series holds already, as earlier runs stored them.
inline void storedReadings(const ProgramFolder& p, int dsid, const Readings& readings) {
  std::string values;
  for (const auto& [hour, value] : readings)
    values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(dsid) + ", " +
              dateSql(hourTime(hour)) + ", " + value + ", 3)";
  execSql(p.hdb, "insert into runit (datatype_site_id, date_time, value, source) values " + values);
}

// Hourly flows of the hours first to last.
inline Readings hourly(int first, int last) {
  Readings r;
  for (int h = first; h <= last; ++h) r[h] = std::to_string(200 + (h + 2400) % 11);
  return r;
}

// The hours from 06-04 00:00 to a time ("yyyy-mm-dd hh:mm").
inline int hoursTo(const std::string& when) {
  return static_cast<int>(vb::DateDiff("h", kJune4, vb::CDate(when)));
}

// The requests the server saw on the road's path, leaving out the other station's (BND).
inline std::vector<std::string> requestsOf(const LoopbackHttpServer& http, const Road& road) {
  std::vector<std::string> out;
  for (const std::string& t : http.targets())
    if (t.rfind(road.path, 0) == 0 && t.find("Stations=BND") == std::string::npos) out.push_back(t);
  return out;
}

// Whether the request asks from the day `day` (counted from 06-04), as the road names it.
inline bool asksFrom(const Road& road, const std::string& target, int day) {
  return target.find(road.asksFrom(vb::Format(kJune4 + day, "yyyy-mm-dd"))) != std::string::npos;
}

// The readings of `readings` from the day `day` (counted from 06-04) on.
inline Readings readingsFrom(const Readings& readings, int day) {
  Readings from;
  for (const auto& [hour, value] : readings)
    if (hour >= 24 * day) from[hour] = value;
  return from;
}

// Runs the folder's setup again at another time, as a timer's next run, on the stations' clock.
inline ProgramResult runAt(const ProgramFolder& p, const std::string& when) {
  return runBatchAt(p, when, kGaugeZone);
}

// The stored rows of a series from a time on (its days from that time's day), one text each.
inline std::vector<std::string> rowsFrom(const ProgramFolder& p, int dsid, vb::VbDate from) {
  TestConnection c(p.hdb);
  std::vector<std::string> rows;
  for (const char* table : {"runit", "rhour", "rday", "rdaymax", "rdaymin"}) {
    const bool day = std::string(table).rfind("rday", 0) == 0;
    const db::QueryResult q = c.run(std::string("select date_time, value from ") + table +
                                    " where datatype_site_id=" + std::to_string(dsid) +
                                    " and date_time >= " + dateSql(day ? vb::Int(from) : from - 1.0 / 86400) +
                                    " order by date_time");
    for (std::size_t i = 0; i < q.rowCount(); ++i)
      rows.push_back(std::string(table) + " " + vb::Format(q.cells[2 * i].toDate(), "yyyy-mm-dd hh:nn") +
                     " " + vb::CStr(q.cells[2 * i + 1].toDouble()));
  }
  return rows;
}

// The rows one folder holds and the other does not, each marked with the folder's sign.
inline std::vector<std::string> rowsApart(const std::vector<std::string>& many,
                                          const std::vector<std::string>& once) {
  std::vector<std::string> apart;
  for (const std::string& r : many)
    if (std::find(once.begin(), once.end(), r) == once.end()) apart.push_back("runs: " + r);
  for (const std::string& r : once)
    if (std::find(many.begin(), many.end(), r) == many.end()) apart.push_back("once: " + r);
  return apart;
}

}  // namespace fw::testing
