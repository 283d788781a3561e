// A real-time cycle of stream-gauge lines against a loopback service that answers every request
// after a fixed delay, as a far service does: a batch run (setup file, station list, database)
// over 200 lines with 0.2 s replies and over 1,000 lines with instant ones, each into a fresh
// SQLite database in a temporary folder. Beside each, in the same process, a plain loop fetches
// the same addresses with libcurl one after another over one kept-alive connection and stores the
// same readings (unit values, hourly and daily means, daily extremes) with prepared sqlite3
// statements, one transaction per gauge, at the program's own SQLite settings. Prints the run's
// wall time against the loop's: for the delayed lines the goal is at most 0.25 (downloads side by
// side), for the instant ones 1.5; and how each side was configured.
#include <curl/curl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/program_parts.h"
#include "app/startup.h"
#include "bench_support.h"
#include "gauge_lines.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "retrieval/web_services.h"

namespace {

using fw::bench::dsidOf;
using fw::bench::kRunTime;
using fw::bench::siteNumber;

fw::bench::ReplyServer& service() {
  return fw::bench::gaugeService();
}

// A program folder: the setup file with `lines` gauge lines and the service's address, and a
// database with their sites.
struct RunFolder : fw::bench::TempDatabase {
  int lines;
  RunFolder(const char* name, int n, int downloads) : TempDatabase(name), lines(n) {
    vb::writeAllBytes(
        folder / "Flumewright_setup.txt",
        fw::bench::gaugeSetup(n, downloads,
                              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string() + ";"));
    fw::bench::Sqlite db(file);
    db.exec(fw::bench::gaugeSitesSql(n).c_str());
  }
  int64_t unitRows() {
    fw::bench::Sqlite db(file);
    fw::bench::Stmt count(db.db, "SELECT count(*) FROM runit");
    sqlite3_step(count.st);
    return sqlite3_column_int64(count.st, 0);
  }
};

// The program's batch run over the folder, timed from its start to its end.
void runBatch(benchmark::State& state, int lines, int delayMs, int downloads) {
  service().delayReplies(std::chrono::milliseconds(delayMs));
  for (auto _ : state) {
    RunFolder folder("run_lines", lines, downloads);
    fw::HeadlessUi ui;
    fw::FixedClock clock{kRunTime};
    fw::Session s(ui, clock, folder.folder);
    fw::joinProgramParts(s);
    fw::installWebServices(s);
    const auto start = std::chrono::steady_clock::now();
    fw::Form_Load(s, "BATCH");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const int64_t rows = folder.unitRows();
    if (rows < static_cast<int64_t>(lines) * 100)
      state.SkipWithError(("the run stored " + std::to_string(rows) + " unit rows").c_str());
    state.counters["unit rows"] = static_cast<double>(rows);
  }
}

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// "yyyy-mm-dd hh:mm" as a day number.
double dayNumber(const char* t) {
  auto n = [t](int at, int len) {
    int v = 0;
    for (int i = at; i < at + len; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  return vb::fromCivil({n(0, 4), n(5, 2), n(8, 2), n(11, 2), n(14, 2), 0});
}

// The same readings fetched one after another and stored by hand: each gauge's unit values of the
// window, their hourly and daily means, the daily maximum and minimum, in one transaction.
void plainLoop(benchmark::State& state, int lines, int delayMs) {
  service().delayReplies(std::chrono::milliseconds(delayMs));
  for (auto _ : state) {
    RunFolder folder("run_lines_plain", lines, 1);
    const auto start = std::chrono::steady_clock::now();
    fw::bench::Sqlite db(folder.file);
    fw::bench::Stmt unit(db.db, "INSERT OR IGNORE INTO runit VALUES (?, ?, ?, 0)");
    fw::bench::Stmt hour(db.db, "INSERT OR IGNORE INTO rhour VALUES (?, ?, ?, 0)");
    fw::bench::Stmt day(db.db, "INSERT OR IGNORE INTO rday VALUES (?, ?, ?, 0)");
    fw::bench::Stmt dayMax(db.db, "INSERT OR IGNORE INTO rdaymax VALUES (?, ?, ?, ?, 0)");
    fw::bench::Stmt dayMin(db.db, "INSERT OR IGNORE INTO rdaymin VALUES (?, ?, ?, ?, 0)");
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    const std::string begin = vb::Format(kRunTime - 1, "yyyy-mm-dd"),
                      end = vb::Format(kRunTime + 1, "yyyy-mm-dd");
    const double firstDay = std::floor(kRunTime - 1);
    int64_t rows = 0;
    for (int i = 0; i < lines; ++i) {
      const std::string url = service().base() + "/nwis/iv/?sites=" + siteNumber(i) +
                              "&parameterCd=00060&startDT=" + begin + "&endDT=" + end +
                              "&siteStatus=all&format=rdb";
      std::string reply;
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
      if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("a download failed");
      const int dsid = dsidOf(i);
      std::map<int64_t, std::pair<double, int>> hours, days;
      std::map<int64_t, std::pair<double, double>> extremes;  // day: maximum, minimum
      db.exec("BEGIN");
      for (size_t at = 0; at < reply.size();) {
        size_t stop = reply.find('\n', at);
        if (stop == std::string::npos) stop = reply.size();
        if (reply.compare(at, 5, "USGS\t") == 0) {
          const char* date = reply.c_str() + at + 14;
          const double when = dayNumber(date);
          const double value = std::atof(date + 21);
          if (when >= firstDay) {
            sqlite3_bind_int(unit.st, 1, dsid);
            sqlite3_bind_double(unit.st, 2, when);
            sqlite3_bind_double(unit.st, 3, value);
            unit.run();
            ++rows;
            auto& h = hours[std::llround(std::ceil(when * 24 - 1e-9))];
            h.first += value;
            ++h.second;
            const int64_t d = static_cast<int64_t>(std::floor(when));
            auto& m = days[d];
            m.first += value;
            ++m.second;
            auto e = extremes.try_emplace(d, value, value).first;
            e->second.first = std::max(e->second.first, value);
            e->second.second = std::min(e->second.second, value);
          }
        }
        at = stop + 1;
      }
      for (const auto& [h, sum] : hours) {
        sqlite3_bind_int(hour.st, 1, dsid);
        sqlite3_bind_double(hour.st, 2, static_cast<double>(h) / 24);
        sqlite3_bind_double(hour.st, 3, sum.first / sum.second);
        hour.run();
      }
      for (const auto& [d, sum] : days) {
        sqlite3_bind_int(day.st, 1, dsid);
        sqlite3_bind_double(day.st, 2, static_cast<double>(d));
        sqlite3_bind_double(day.st, 3, sum.first / sum.second);
        day.run();
        for (fw::bench::Stmt* st : {&dayMax, &dayMin}) {
          sqlite3_bind_int(st->st, 1, dsid);
          sqlite3_bind_double(st->st, 2, static_cast<double>(d));
          sqlite3_bind_double(st->st, 3, static_cast<double>(d) + 0.5);
          sqlite3_bind_double(st->st, 4, st == &dayMax ? extremes[d].first : extremes[d].second);
          st->run();
        }
      }
      db.exec("COMMIT");
    }
    curl_easy_cleanup(curl);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["unit rows"] = static_cast<double>(rows);
  }
}

void BM_RunDelayed(benchmark::State& state) {
  runBatch(state, 200, 200, 8);
}
void BM_OneAfterAnotherDelayed(benchmark::State& state) {
  plainLoop(state, 200, 200);
}
void BM_RunInstant(benchmark::State& state) {
  runBatch(state, 1000, 0, 8);
}
void BM_PlainInstant(benchmark::State& state) {
  plainLoop(state, 1000, 0);
}

// The delayed pair waits on its replies (40 s for the loop) and its ratio is far from the goal: once.
BENCHMARK(BM_RunDelayed)->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneAfterAnotherDelayed)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunInstant)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainInstant)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The instant pair runs five times, interleaved, and its ratio is of the medians: one run of either
// side moves by half with the disk's and the machine's moment.
int main(int argc, char** argv) {
  if (!fw::bench::initializeRepeated(argc, argv, 5)) return 1;
  fw::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios("BM_OneAfterAnotherDelayed/iterations:1/repeats:1/manual_time",
                       {"BM_RunDelayed/iterations:1/repeats:1/manual_time"},
                       "one after another, 0.2 s replies", 0.25);
  reporter.printRatios("BM_PlainInstant/iterations:1/manual_time", {"BM_RunInstant/iterations:1/manual_time"},
                       "plain loop, instant replies", 1.5);
  {
    RunFolder folder("run_lines_sides", 1, 1);
    std::printf(
        "sides: the loopback gauge service %s; %s; the run with 8 downloads side by side, the "
        "plain loop one after another over one connection\n",
        fw::bench::ReplyServer::kConfiguration, fw::bench::sqliteSides(folder.file).c_str());
  }
  benchmark::Shutdown();
  return 0;
}
