#pragma once
// Gauges' running totals as a user's timer reads them from the data exchange's servlet, run after
// run into one program folder: hours counted from 2024-10-01 00:00 on the stations' clock (Pacific
// time), each gauge's readings by the hour as it held them and as it read them where it stumbled,
// the servlet serving each run the readings published by its time, and the rows stored.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "on_stores.h"
#include "platform/vb/format.h"
#include "program_folder.h"
#include "stored_rows.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw::testing {

inline constexpr const char* kTotalsZone = "America/Los_Angeles";
inline const vb::VbDate kOctober1 = 45566;  // 2024-10-01; hours are counted from its midnight
inline constexpr int kFirstHour = -48;      // 09-29 00:00
inline constexpr int kLastHour = 26;        // 10-02 02:00

inline vb::VbDate totalsHour(int hour) {
  return kOctober1 + hour / 24.0;
}

// One gauge: what it held at each hour, what it read where that differs ("": no reading at all),
// the rain the increments line is to store at each hour (0 where none is named: the rain of a
// glitch's hours comes with the reading after them), and the total line's value where the gauge
// stumbled.
struct Gauge {
  const char* what;
  const char* station;
  int site;
  std::map<int, double> truth;
  std::map<int, std::string> stumbles;
  std::map<int, double> rain;
  std::map<int, double> held;
};

// A total of `level` from the first hour on, with `perHour` of rain at each hour from..to.
inline std::map<int, double> total(double level, int from = 0, int to = -1, double perHour = 0) {
  std::map<int, double> t;
  for (int h = kFirstHour; h <= kLastHour; ++h) {
    if (h >= from && h <= to) level += perHour;
    t[h] = level;
  }
  return t;
}
inline std::map<int, double> rainAt(int from, int to, double perHour) {
  std::map<int, double> r;
  for (int h = from; h <= to; ++h) r[h] = perHour;
  return r;
}

// The gauge's reading at an hour as the servlet gives it; "" when it gave none.
inline std::string totalReading(const Gauge& k, int hour) {
  const auto s = k.stumbles.find(hour);
  return s != k.stumbles.end() ? s->second : vb::Format(k.truth.at(hour), "0.00");
}

// Every gauge's readings as the servlet gives them at `when`: from each first day a request may
// name to the last full hour before `when`.
inline void serveTotalsAt(LoopbackHttpServer& http, const std::vector<Gauge>& all, vb::VbDate when) {
  const std::string header =
      "STATION_ID,DURATION,SENSOR_NUMBER,SENSOR_TYPE,DATE TIME,OBS DATE,VALUE,DATA_FLAG,UNITS\r\n";
  for (const Gauge& k : all)
    for (int day = -2; day <= 1; ++day) {
      std::string reply = header;
      for (int h = 24 * day; h <= kLastHour && totalsHour(h) <= when; ++h) {
        const std::string value = totalReading(k, h);
        if (value.empty()) continue;
        const std::string t = vb::Format(totalsHour(h), "yyyymmdd hhnn");
        reply += std::string(k.station) + ",H,2,SENSOR," + t + "," + t + "," + value + ", ,INCHES\r\n";
      }
      http.routeQueryText("/dynamicapp/req/CSVDataServlet",
                          std::string("Stations=") + k.station + "&SensorNums=2&dur_code=H&Start=" +
                              vb::Format(totalsHour(24 * day), "yyyy-mm-dd") + "&",
                          reply);
    }
}

// The stored value of a series in a table at an hour; NaN when there is none.
inline double storedAtHour(const ProgramFolder& p, int dsid, int hour, const char* table = "runit") {
  TestConnection c(p.hdb);
  const db::QueryResult q =
      c.run(std::string("select value from ") + table + " where datatype_site_id=" + std::to_string(dsid) +
            " and " + storedAt(totalsHour(hour)));
  return q.rowCount() == 1 ? q.cells[0].toDouble() : std::nan("");
}

}  // namespace fw::testing
