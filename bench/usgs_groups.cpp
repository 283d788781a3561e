// A real-time cycle of 1,000 stream-gauge lines through the USGS Water Data API, two parameter
// codes each over a 4-day window, against a loopback server that plays the API's continuous
// collection: it answers any list of monitoring locations and codes, pages at the API's largest
// page (10,000 features) with cursor links, and counts the requests. The batch run with the
// default group size is timed beside the same run with "USGS Group Size=1" (one request per line)
// in the same process; both must store the same rows. Prints the grouped run's requests beside the
// goal (at most 100, pages included) and its time as a multiple of the one-request-per-line run's
// (goal: at most 1).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/program_parts.h"
#include "app/startup.h"
#include "bench_support.h"
#include "platform/vb/strings.h"
#include "retrieval/web_services.h"

namespace {

constexpr int kLines = 1000;
constexpr double kRunTime = 45448.5520833333;  // 2024-06-05 13:15 (local)
constexpr int kDaysBack = 3;                   // the window: 2 June to the run, four calendar days
constexpr int kPageLimit = 10000;
const char* const kItems = "/ogcapi/v1/collections/continuous/items";

std::string site(int i) {
  return std::to_string(9380000 + i);
}

int64_t epochOf(const std::string& iso) {  // "yyyy-mm-ddThh:mm:ssZ"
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

// The API's continuous collection for every gauge: a reading each 15 minutes of each code up to
// the run's time, within the window the request asks.
class WaterDataService {
 public:
  WaterDataService() {
    // Replies leave at once: without TCP_NODELAY the body, written after the header, waits for the
    // header's acknowledgement, which the reader delays.
    server_.set_tcp_nodelay(true);
    server_.Get(kItems, [this](const httplib::Request& rq, httplib::Response& rp) { answer(rq, rp); });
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
  void clear() { requests_ = 0; }
  void setNow(int64_t epoch) { now_ = epoch; }

 private:
  void answer(const httplib::Request& rq, httplib::Response& rp) {
    ++requests_;
    const std::vector<std::string> sites = vb::Split(rq.get_param_value("monitoring_location_id"), ",");
    const std::vector<std::string> codes = vb::Split(rq.get_param_value("parameter_code"), ",");
    const std::string time = rq.get_param_value("time");
    const std::size_t slash = time.find('/');
    int64_t from = epochOf(time.substr(0, slash));
    const int64_t now = now_;
    const int64_t to =
        std::min<int64_t>(now, slash == std::string::npos ? now : epochOf(time.substr(slash + 1)));
    from = (from + 899) / 900 * 900;
    const int64_t perSeries = to >= from ? (to - from) / 900 + 1 : 0;
    const int64_t total = perSeries * static_cast<int64_t>(sites.size() * codes.size());
    const int limit =
        std::min(kPageLimit, rq.has_param("limit") ? std::stoi(rq.get_param_value("limit")) : 10);
    const int64_t first = rq.has_param("cursor") ? std::stoll(rq.get_param_value("cursor")) : 0;
    const int64_t last = std::min<int64_t>(total, first + limit);
    std::string body = R"({"type": "FeatureCollection", "features": [)";
    body.reserve(static_cast<std::size_t>(last - first) * 330 + 600);
    char feature[512];
    for (int64_t k = first; k < last; ++k) {
      const int64_t series = k / perSeries;
      const std::string& location =
          sites[static_cast<std::size_t>(series / static_cast<int64_t>(codes.size()))];
      const std::string& code = codes[static_cast<std::size_t>(series % static_cast<int64_t>(codes.size()))];
      const std::time_t at = static_cast<std::time_t>(from + (k % perSeries) * 900);
      std::tm utc{};
      gmtime_r(&at, &utc);
      char when[32];
      std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
      const bool flow = code == "00060";
      const int step = static_cast<int>((at / 900) % 89);
      char value[32];
      if (flow)
        std::snprintf(value, sizeof value, "%d", 12000 + step * 10);
      else
        std::snprintf(value, sizeof value, "%d.%02d", 10, step);
      std::snprintf(
          feature, sizeof feature,
          R"(%s{"type": "Feature", "id": "f%lld", "geometry": null, "properties": {)"
          R"("monitoring_location_id": "%s", "parameter_code": "%s", "statistic_id": "00011", )"
          R"("time": "%s", "value": "%s", "unit_of_measure": "%s", "approval_status": "Provisional", )"
          R"("qualifier": null}})",
          k == first ? "" : ", ", static_cast<long long>(k), location.c_str(), code.c_str(), when, value,
          flow ? "ft^3/s" : "ft");
      body += feature;
    }
    body += R"(], "numberReturned": )" + std::to_string(last - first) + R"(, "links": [)";
    if (last < total) {
      std::string query;
      for (const auto& [key, v] : rq.params)
        if (key != "cursor")
          query += (query.empty() ? "" : "&") + key + "=" + httplib::detail::encode_query_param(v);
      body += R"({"rel": "next", "href": ")" + base() + kItems + "?" + query +
              "&cursor=" + std::to_string(last) + R"("})";
    }
    body += "]}";
    rp.set_content(body, "application/geo+json");
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int64_t> requests_{0};
  std::atomic<int64_t> now_{0};
};

WaterDataService& service() {
  static WaterDataService* s = new WaterDataService;
  return *s;
}

struct RunFolder : fw::bench::TempDatabase {
  RunFolder(const char* name, const std::string& extra) : TempDatabase(name) {
    std::string setup =
        "Future Days=0\r\nPercent Missing Allowed= 20%\r\nWrite Dailys= True\r\nWrite Hourly Avg= True\r\n"
        "Write Unit Values= True\r\nWrite Unit Shifts= False\r\nCheck for Possible Bad Values= False\r\n"
        "Minimize to System Tray=False\r\nBad/Missing Stations Allowed=10\r\n";
    setup += "USGS Server=http://127.0.0.1:9\r\nUSGS Legacy Server=http://127.0.0.1:9\r\n";
    setup += "USGS Water Data Server=" + service().base() + "\r\n" + extra;
    setup +=
        "Database Connection String=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string() + ";\r\n";
    setup += "Station_ID; Datatype_Site_ID; Datatype_Name; Site_Name; base1; shift1; formula1\r\n";
    for (int i = 0; i < kLines; ++i)
      setup +=
          site(i) + "; " + std::to_string(100000 + i) + "; Flow; Gauge " + std::to_string(i) + "; 0; 0; \r\n";
    vb::writeAllBytes(folder / "Flumewright_setup.txt", setup + "END\r\n");
    std::string sql =
        "INSERT INTO rsite (site_id, datatype_site_id, site_name, datatype_id, datatype_name, unit, "
        "unit_name, "
        "parameter_code, state, hour_shift) VALUES ";
    for (int i = 0; i < kLines; ++i)
      sql += std::string(i ? ", " : "") + "('" + std::to_string(i) + "', " + std::to_string(100000 + i) +
             ", 'Gauge', 1, 'Flow', 'cfs', 'cubic feet per second', '60,65', 'AZ', 0)";
    fw::bench::Sqlite db(file);
    db.exec((sql + ";").c_str());
  }
  // The stored rows of the tables the run writes, as one text.
  std::string rows() {
    std::string out;
    fw::bench::Sqlite db(file);
    for (const char* table : {"runit", "rhour", "rday"}) {
      fw::bench::Stmt st(db.db, (std::string("SELECT datatype_site_id, date_time, value FROM ") + table +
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

struct Outcome {
  int64_t requests = 0;
  std::string rows;
};
Outcome grouped, alone;

void runBatch(benchmark::State& state, const std::string& extra, Outcome& out) {
  for (auto _ : state) {
    RunFolder folder("usgs_groups", extra);
    fw::HeadlessUi ui;
    fw::FixedClock clock{kRunTime};
    fw::Session s(ui, clock, folder.folder);
    fw::joinProgramParts(s);
    fw::installWebServices(s);
    s.settings.daysToRetrieve = std::to_string(kDaysBack);
    service().clear();
    const auto start = std::chrono::steady_clock::now();
    fw::Form_Load(s, "BATCH");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    out.requests = service().requests();
    out.rows = folder.rows();
    state.counters["requests"] = static_cast<double>(out.requests);
    state.counters["rows"] = static_cast<double>(std::count(out.rows.begin(), out.rows.end(), '\n'));
  }
}

void BM_Grouped(benchmark::State& state) {
  runBatch(state, "", grouped);
}
void BM_OneRequestPerLine(benchmark::State& state) {
  runBatch(state, "USGS Group Size=1\r\n", alone);
}

BENCHMARK(BM_Grouped)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneRequestPerLine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Five runs of each, interleaved, and the ratio of their medians: one slow run on a busy
  // machine does not decide it.
  if (!fw::bench::initializeRepeated(argc, argv, 5)) return 1;
  // The run's time in UTC, in this machine's zone as the run reads it.
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 5;
  local.tm_mday = 5;
  local.tm_hour = 13;
  local.tm_min = 15;
  local.tm_isdst = -1;
  service().setNow(static_cast<int64_t>(std::mktime(&local)));
  fw::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (grouped.requests > 0)
    std::printf("Grouped run: %lld requests for %d lines, pages included (goal: at most 100)\n",
                static_cast<long long>(grouped.requests), kLines);
  if (alone.requests > 0)
    std::printf("One request per line: %lld requests\n", static_cast<long long>(alone.requests));
  if (grouped.requests > 0 && alone.requests > 0)
    std::printf("Stored rows of both runs: %s (%zu rows)\n",
                grouped.rows == alone.rows && !grouped.rows.empty() ? "the same" : "DIFFERENT",
                static_cast<std::size_t>(std::count(grouped.rows.begin(), grouped.rows.end(), '\n')));
  reporter.printRatios("BM_OneRequestPerLine/iterations:1/manual_time",
                       {"BM_Grouped/iterations:1/manual_time"}, "one request per line", 1.0);
  std::printf(
      "sides: both runs the program's, into SQLite at its own settings; the loopback Water Data "
      "service answers with TCP_NODELAY\n");
  benchmark::Shutdown();
  return 0;
}
