#pragma once
// Gauge readings at known instants of 2024 and the replies the gauge roads serve them in: the data
// exchange's servlet (California's clock, "yyyymmdd hhnn"), the USGS Water Data API (UTC, to the
// second) and the USGS RDB service (the gauge's own clock, each row with its tz_cd). US daylight
// time ran from 10 March to 3 November that year.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/vb/date.h"
#include "platform/vb/format.h"

namespace fw::testing {

// Seconds since 1970 of a UTC day number and minutes after its midnight.
inline int64_t epochOf(vb::VbDate utcDay, double minutes) {
  return (static_cast<int64_t>(utcDay) - 25569) * 86400 + static_cast<int64_t>(minutes * 60 + 0.5);
}

// Daylight time of a US zone `standardHours` from UTC (-8 Pacific, -5 Eastern) is in force at the
// instant: from 02:00 standard time on 10 March 2024 to 02:00 daylight time on 3 November.
inline bool usDaylight2024(int64_t epoch, int standardHours) {
  const int64_t from = epochOf(45361, (2 - standardHours) * 60);
  const int64_t to = epochOf(45599, (1 - standardHours) * 60);
  return epoch >= from && epoch < to;
}

// The clock of that zone at the instant.
inline vb::VbDate usClock2024(int64_t epoch, int standardHours) {
  const int64_t local = epoch + (standardHours + (usDaylight2024(epoch, standardHours) ? 1 : 0)) * 3600;
  return 25569 + static_cast<double>(local) / 86400.0;
}
inline vb::VbDate pacific(int64_t epoch) {
  return usClock2024(epoch, -8);
}

// The instant of a clock time of that zone (one the clock shows once).
inline int64_t usInstant2024(vb::VbDate local, int standardHours) {
  const int64_t wall = epochOf(static_cast<int64_t>(local), (local - static_cast<int64_t>(local)) * 1440);
  const int64_t standard = wall - standardHours * 3600;
  return usDaylight2024(standard - 3600, standardHours) ? standard - 3600 : standard;
}

inline std::string utcText(int64_t epoch) {
  const std::time_t t = static_cast<std::time_t>(epoch);
  std::tm u{};
  gmtime_r(&t, &u);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d+00:00", u.tm_year + 1900, u.tm_mon + 1,
                u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec);
  return text;
}

// One reading: its instant and its value.
struct Reading {
  int64_t epoch;
  std::string value;
};

// Readings every `step` minutes from `first` (an instant) up to and including `last`, each of `value`.
inline std::vector<Reading> every(int step, int64_t first, int64_t last, const std::string& value) {
  std::vector<Reading> out;
  for (int64_t e = first; e <= last; e += step * 60) out.push_back({e, value});
  return out;
}

inline constexpr const char* kServletPath = "/dynamicapp/req/CSVDataServlet";
inline constexpr const char* kWaterDataPath = "/ogcapi/v1/collections/continuous/items";
inline constexpr const char* kRdbPath = "/nwis/iv/";

inline const char* const kServletHead =
    "STATION_ID,DURATION,SENSOR_NUMBER,SENSOR_TYPE,DATE TIME,OBS DATE,VALUE,DATA_FLAG,UNITS\r\n";

// The data exchange's servlet rows of a sensor's readings on California's clock, in the order of
// their instants, so the hour the clock repeats comes twice.
inline std::string servletRows(const std::string& sensor, const std::string& unit,
                               const std::vector<Reading>& readings) {
  std::string out;
  for (const Reading& r : readings) {
    const std::string when = vb::Format(pacific(r.epoch), "yyyymmdd hhnn");
    out += "ORO,H," + sensor + ",SENSOR," + when + "," + when + "," + r.value + ", ," + unit + "\r\n";
  }
  return out;
}

// A Water Data page of one gauge's readings of one parameter, at their UTC instants.
inline std::string waterDataPage(const std::string& code, const std::string& unit,
                                 const std::vector<Reading>& readings) {
  std::string features;
  for (const Reading& r : readings)
    features += std::string(features.empty() ? "" : ",") +
                R"({"type": "Feature", "id": "a", "geometry": null, "properties": {"time": ")" +
                utcText(r.epoch) + R"(", "value": ")" + r.value + R"(", "unit_of_measure": ")" + unit +
                R"(", "monitoring_location_id": "USGS-09380000", "parameter_code": ")" + code +
                R"(", "approval_status": "Provisional", "qualifier": null}})";
  return R"({"type": "FeatureCollection", "features": [)" + features + R"(], "links": []})";
}

// The RDB service's reply of gauge 09380000's readings of one parameter on the clock of a US zone,
// each row with its zone code (`codes`: standard and daylight, "EST" and "EDT").
inline std::string rdbReply(const std::string& code, const std::vector<Reading>& readings, int standardHours,
                            const char* const (&codes)[2]) {
  std::string reply = "# ---- WARNING ----\n#\n# Data provided for site 09380000\n#\n";
  for (int i = 0; i < 24; ++i) reply += "#\n";  // a real reply's comments make it long
  reply +=
      "agency_cd\tsite_no\tdatetime\ttz_cd\t1_" + code + "\t1_" + code + "_cd\n5s\t15s\t20d\t6s\t14n\t10s\n";
  for (const Reading& r : readings)
    reply += "USGS\t09380000\t" + vb::Format(usClock2024(r.epoch, standardHours), "yyyy-mm-dd hh:nn") + "\t" +
             codes[usDaylight2024(r.epoch, standardHours) ? 1 : 0] + "\t" + r.value + "\tP\n";
  return reply;
}

}  // namespace fw::testing
