// A real-time cycle of 1,000 stream-gauge lines through the USGS Water Data API, two parameter
// codes each over a 4-day window, against a loopback server that plays the API's continuous
// collection: it answers any list of monitoring locations and codes, pages at the API's largest
// page (10,000 features) with cursor links, and counts the requests. The batch run with the
// default group size is timed beside the same run with "USGS Group Size=1" (one request per line)
// in the same process; both must store the same rows. Prints the grouped run's requests beside the
// goal (at most 100, pages included) and its time as a multiple of the one-request-per-line run's
// (goal: at most 1).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/program_parts.h"
#include "app/startup.h"
#include "bench_support.h"
#include "retrieval/web_services.h"
#include "water_data_service.h"

namespace {

constexpr int kLines = 1000;
constexpr double kRunTime = 45448.5520833333;  // 2024-06-05 13:15 (local)
constexpr int kDaysBack = 3;                   // the window: 2 June to the run, four calendar days

fw::bench::WaterDataService& service() {
  static fw::bench::WaterDataService* s = new fw::bench::WaterDataService;
  return *s;
}

std::vector<std::string> sites() {
  std::vector<std::string> out;
  for (int i = 0; i < kLines; ++i) out.push_back(std::to_string(9380000 + i));
  return out;
}

struct Outcome {
  int64_t requests = 0;
  std::string rows;
};
Outcome grouped, alone;

void runBatch(benchmark::State& state, const std::string& extra, Outcome& out) {
  for (auto _ : state) {
    fw::bench::GaugeFolder folder("usgs_groups", service(), sites(), "60,65", extra);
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
  service().setNow(fw::bench::epochOfLocal(2024, 6, 5, 13, 15));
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
