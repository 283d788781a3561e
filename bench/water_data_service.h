#pragma once
// The USGS Water Data API's continuous collection played on the loopback for the gauge benchmarks:
// it answers any list of monitoring locations and codes with a reading each 15 minutes of each code
// up to the service's "now", within the window the request asks, pages at the API's largest page
// (10,000 features) with cursor links, and counts the requests and the bytes it sent. A gauge may
// be silent (no reading after a time) or iced (every reading served without a value, "Ice"). The
// service may fail every request whose window is longer than a number of days (504 Gateway
// Time-out, as a gateway fails a request it works on too long).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"

namespace fw::bench {

inline constexpr const char* kWaterDataItems = "/ogcapi/v1/collections/continuous/items";

// The instant of "yyyy-mm-ddThh:mm:ssZ", in seconds since 1970.
inline int64_t epochOfIso(const std::string& iso) {
  std::tm t{};
  if (iso.size() < 19) return 0;
  t.tm_year = std::stoi(iso.substr(0, 4)) - 1900;
  t.tm_mon = std::stoi(iso.substr(5, 2)) - 1;
  t.tm_mday = std::stoi(iso.substr(8, 2));
  t.tm_hour = std::stoi(iso.substr(11, 2));
  t.tm_min = std::stoi(iso.substr(14, 2));
  t.tm_sec = std::stoi(iso.substr(17, 2));
  return static_cast<int64_t>(timegm(&t));
}

// The instant of a local time of this machine's zone.
inline int64_t epochOfLocal(int year, int month, int day, int hour, int minute) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

// How the service keeps one gauge.
struct ServedGauge {
  int64_t lastReading = std::numeric_limits<int64_t>::max();  // no reading after this instant
  bool iced = false;                                          // every reading served without a value
};

class WaterDataService {
 public:
  static constexpr int kPageLimit = 10000;

  WaterDataService() {
    // Replies leave at once: without TCP_NODELAY the body, written after the header, waits for the
    // header's acknowledgement, which the reader delays.
    server_.set_tcp_nodelay(true);
    server_.Get(kWaterDataItems,
                [this](const httplib::Request& rq, httplib::Response& rp) { answer(rq, rp); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~WaterDataService() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int64_t requests() const { return requests_; }
  int64_t bytes() const { return bytes_; }
  void clear() {
    requests_ = 0;
    bytes_ = 0;
  }
  void setNow(int64_t epoch) { now_ = epoch; }
  // Windows longer than this many days are failed (0: none is).
  void setLongestWindowDays(int days) { longestSeconds_ = static_cast<int64_t>(days) * 86400; }
  // The gauges that do not report as the others do, by site number.
  void setGauges(std::map<std::string, ServedGauge> gauges) {
    std::lock_guard<std::mutex> lock(mutex_);
    gauges_ = std::move(gauges);
  }

 private:
  struct Series {
    std::string location, code;
    int64_t count = 0;  // readings served within the window
    bool iced = false;
  };

  ServedGauge gaugeOf(const std::string& site) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = gauges_.find(site);
    return it == gauges_.end() ? ServedGauge{} : it->second;
  }

  void answer(const httplib::Request& rq, httplib::Response& rp) {
    ++requests_;
    const std::vector<std::string> sites = vb::Split(rq.get_param_value("monitoring_location_id"), ",");
    const std::vector<std::string> codes = vb::Split(rq.get_param_value("parameter_code"), ",");
    const std::string time = rq.get_param_value("time");
    const std::size_t slash = time.find('/');
    const int64_t now = now_;
    if (longestSeconds_ > 0 && slash != std::string::npos &&
        epochOfIso(time.substr(slash + 1)) - epochOfIso(time.substr(0, slash)) > longestSeconds_) {
      const std::string body = "<html><body><h1>504 Gateway Time-out</h1></body></html>";
      bytes_ += static_cast<int64_t>(body.size());
      rp.status = 504;
      rp.set_content(body, "text/html");
      return;
    }
    const int64_t from = (epochOfIso(time.substr(0, slash)) + 899) / 900 * 900;
    const int64_t to =
        std::min<int64_t>(now, slash == std::string::npos ? now : epochOfIso(time.substr(slash + 1)));
    std::vector<Series> series;
    int64_t total = 0;
    for (const std::string& location : sites) {
      const ServedGauge g = gaugeOf(location.substr(std::min<std::size_t>(location.size(), 5)));
      const int64_t last = std::min(to, g.lastReading);
      for (const std::string& code : codes) {
        const int64_t count = last >= from ? (last - from) / 900 + 1 : 0;
        series.push_back({location, code, count, g.iced});
        total += count;
      }
    }
    const int limit =
        std::min(kPageLimit, rq.has_param("limit") ? std::stoi(rq.get_param_value("limit")) : 10);
    const int64_t first = rq.has_param("cursor") ? std::stoll(rq.get_param_value("cursor")) : 0;
    const int64_t last = std::min<int64_t>(total, first + limit);
    std::string body = R"({"type": "FeatureCollection", "features": [)";
    body.reserve(static_cast<std::size_t>(last - first) * 330 + 600);
    std::size_t s = 0;
    int64_t start = 0;  // the index of series s's first reading
    char feature[512];
    for (int64_t k = first; k < last; ++k) {
      while (k >= start + series[s].count) start += series[s++].count;
      const Series& one = series[s];
      const std::time_t at = static_cast<std::time_t>(from + (k - start) * 900);
      std::tm utc{};
      gmtime_r(&at, &utc);
      char when[32];
      std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
      const bool flow = one.code == "00060";
      const int step = static_cast<int>((at / 900) % 89);
      char value[48];
      if (one.iced)
        std::snprintf(value, sizeof value, "null");
      else if (flow)
        std::snprintf(value, sizeof value, "\"%d\"", 12000 + step * 10);
      else
        std::snprintf(value, sizeof value, "\"%d.%02d\"", 10, step);
      std::snprintf(
          feature, sizeof feature,
          R"(%s{"type": "Feature", "id": "f%lld", "geometry": null, "properties": {)"
          R"("monitoring_location_id": "%s", "parameter_code": "%s", "statistic_id": "00011", )"
          R"("time": "%s", "value": %s, "unit_of_measure": "%s", "approval_status": "Provisional", )"
          R"("qualifier": %s}})",
          k == first ? "" : ", ", static_cast<long long>(k), one.location.c_str(), one.code.c_str(), when,
          value, flow ? "ft^3/s" : "ft", one.iced ? "[\"ICE\"]" : "null");
      body += feature;
    }
    body += R"(], "numberReturned": )" + std::to_string(last - first) + R"(, "links": [)";
    if (last < total) {
      std::string query;
      for (const auto& [key, v] : rq.params)
        if (key != "cursor")
          query += (query.empty() ? "" : "&") + key + "=" + httplib::detail::encode_query_param(v);
      body += R"({"rel": "next", "href": ")" + base() + kWaterDataItems + "?" + query +
              "&cursor=" + std::to_string(last) + R"("})";
    }
    body += "]}";
    bytes_ += static_cast<int64_t>(body.size());
    rp.set_content(body, "application/geo+json");
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int64_t> requests_{0};
  std::atomic<int64_t> bytes_{0};
  std::atomic<int64_t> now_{0};
  std::atomic<int64_t> longestSeconds_{0};
  std::mutex mutex_;
  std::map<std::string, ServedGauge> gauges_;
};

// A program folder of gauge lines on the Water Data API (each with the parameter codes `codes`),
// its database made from the schema; `allowedBad` bad stations do not cancel a run.
struct GaugeFolder : TempDatabase {
  GaugeFolder(const char* name, const WaterDataService& service, const std::vector<std::string>& sites,
              const std::string& codes, const std::string& extra, int allowedBad = 10)
      : TempDatabase(name) {
    std::string setup =
        "Future Days=0\r\nPercent Missing Allowed= 20%\r\nWrite Dailys= True\r\nWrite Hourly Avg= True\r\n"
        "Write Unit Values= True\r\nWrite Unit Shifts= False\r\nCheck for Possible Bad Values= False\r\n"
        "Minimize to System Tray=False\r\nBad/Missing Stations Allowed=" +
        std::to_string(allowedBad) + "\r\n";
    setup += "USGS Server=http://127.0.0.1:9\r\nUSGS Legacy Server=http://127.0.0.1:9\r\n";
    setup += "USGS Water Data Server=" + service.base() + "\r\n" + extra;
    setup +=
        "Database Connection String=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string() + ";\r\n";
    setup += "Station_ID; Datatype_Site_ID; Datatype_Name; Site_Name; base1; shift1; formula1\r\n";
    for (std::size_t i = 0; i < sites.size(); ++i)
      setup += sites[i] + "; " + std::to_string(100000 + i) + "; Flow; Gauge " + std::to_string(i) +
               "; 0; 0; \r\n";
    vb::writeAllBytes(folder / "Flumewright_setup.txt", setup + "END\r\n");
    std::string sql =
        "INSERT INTO rsite (site_id, datatype_site_id, site_name, datatype_id, datatype_name, unit, "
        "unit_name, parameter_code, state, hour_shift) VALUES ";
    for (std::size_t i = 0; i < sites.size(); ++i)
      sql += std::string(i ? ", " : "") + "('" + std::to_string(i) + "', " + std::to_string(100000 + i) +
             ", 'Gauge', 1, 'Flow', 'cfs', 'cubic feet per second', '" + codes + "', 'AZ', 0)";
    Sqlite db(file);
    db.exec((sql + ";").c_str());
  }
  // The DSID of line i.
  static int dsid(std::size_t i) { return 100000 + static_cast<int>(i); }
  // The stored rows of the tables the run writes, as one text.
  std::string rows() {
    std::string out;
    Sqlite db(file);
    for (const char* table : {"runit", "rhour", "rday"}) {
      Stmt st(db.db, (std::string("SELECT datatype_site_id, date_time, value FROM ") + table +
                      " ORDER BY datatype_site_id, date_time")
                         .c_str());
      while (sqlite3_step(st.st) == SQLITE_ROW) {
        char row[96];
        std::snprintf(row, sizeof row, "%s %d %.6f %.4f\n", table, sqlite3_column_int(st.st, 0),
                      sqlite3_column_double(st.st, 1), sqlite3_column_double(st.st, 2));
        out += row;
      }
    }
    return out;
  }
};

}  // namespace fw::bench
