// 1,000 stream-gauge lines through the USGS Water Data API run every half hour into one program
// folder, as cron starts them, against a loopback server that plays the API's continuous
// collection (bench/water_data_service.h) and counts the requests and the bytes it sent. Two lists
// run side by side in the same process: every gauge reporting, and the same list with 10 % silent
// gauges (no reading for 20, 45, 98 or 150 days) and 10 % iced ones (served, every reading without
// a value, for ten days). Each runs three times, 30 minutes apart, from the rows the runs before
// left: the first run finds the silent and iced gauges, the next two are the cycle's steady state.
// Prints the requests and bytes of a steady run of the list with them as a multiple of the list
// without them (goal: at most 1.2 each), and the requests of the run after a three-day outage of the
// service over the list with them (goal: at most 100, pages included). The silent gauges (and the
// iced ones, whose service serves none of their readings) ask from their last stored readings again
// every six hours: the list with them also runs for six hours and a half, and the mean of its runs
// after the first, those asks included, is printed as a multiple of the steady run without them.
// Last, the list with them after the machine was off for ten days (the last run, and every reporting
// gauge's last stored reading, ten days back) on a service that fails any window longer than seven
// days with 504: the first run stores what the service answers (its groups search the longest
// window), the next the days the gauges lack, the third is a steady run; each run's requests are
// printed (goal: at most 100, pages included), and the third's as a multiple of the steady run
// without silent and iced gauges.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/program_parts.h"
#include "app/startup.h"
#include "bench_support.h"
#include "platform/vb/date.h"
#include "retrieval/web_services.h"
#include "water_data_service.h"

namespace {

constexpr int kLines = 1000;
constexpr int kSilent = 100;  // lines 0 to 99 silent, 100 to 199 iced
constexpr int kIced = 100;
constexpr double kFirstRun = 45448.5520833333;  // 2024-06-05 13:15 (local)
constexpr double kHalfHour = 1.0 / 48;
constexpr int kRuns = 3;
constexpr int kSixHoursRuns = 14;  // the run that finds them, twelve, and the one that asks again
const int kSilentDays[] = {20, 45, 98, 150};

fw::bench::WaterDataService& service() {
  static fw::bench::WaterDataService* s = new fw::bench::WaterDataService;
  return *s;
}

int64_t epochOf(double vbDate) {
  // A local time of this machine's zone, to the minute.
  const double minutes = std::round((vbDate - std::floor(vbDate)) * 1440);
  const vb::CivilDateTime c = vb::toCivil(std::floor(vbDate));
  return fw::bench::epochOfLocal(c.year, c.month, c.day, static_cast<int>(minutes) / 60,
                                 static_cast<int>(minutes) % 60);
}

enum class List { AllReporting, SilentAndIced, AfterOutage, SilentAndIcedSixHours, TenDaysOffFailing };

// The last reading each line's series holds before the first run, and how the service keeps it.
double lastStored(List list, int i) {
  if (list != List::AllReporting && i < kSilent) return kFirstRun - kSilentDays[i % 4];
  if (list != List::AllReporting && i < kSilent + kIced) return kFirstRun - 10;
  if (list == List::TenDaysOffFailing) return kFirstRun - 10;
  return list == List::AfterOutage ? kFirstRun - 3 : kFirstRun - kHalfHour;
}

// The last run's time in row 0 of rupdate: half an hour back, or ten days for a machine that was off.
double lastRun(List list) {
  return list == List::TenDaysOffFailing ? kFirstRun - 10 : kFirstRun - kHalfHour;
}

std::map<std::string, fw::bench::ServedGauge> servedGauges(List list, const std::vector<std::string>& sites) {
  std::map<std::string, fw::bench::ServedGauge> gauges;
  if (list == List::AllReporting) return gauges;
  for (int i = 0; i < kSilent; ++i) gauges[sites[i]].lastReading = epochOf(lastStored(list, i));
  for (int i = kSilent; i < kSilent + kIced; ++i) gauges[sites[i]].iced = true;
  return gauges;
}

std::vector<std::string> sites() {
  std::vector<std::string> out;
  for (int i = 0; i < kLines; ++i) out.push_back(std::to_string(9380000 + i));
  return out;
}

// Each line's last stored reading, and the last run's time in row 0 of rupdate.
void storeLastReadings(fw::bench::GaugeFolder& folder, List list) {
  fw::bench::Sqlite db(folder.file);
  std::string sql = "INSERT INTO runit (datatype_site_id, date_time, value, source) VALUES ";
  for (int i = 0; i < kLines; ++i)
    sql += std::string(i ? ", " : "") + "(" + std::to_string(fw::bench::GaugeFolder::dsid(i)) + ", " +
           std::to_string(lastStored(list, i)) + ", 12000, 2)";
  db.exec((sql + ";").c_str());
  db.exec(("INSERT INTO rupdate (datatype_site_id, note, updated, value) VALUES (0, 'Last error: ', " +
           std::to_string(lastRun(list)) + ", 0);")
              .c_str());
}

struct RunCost {
  int64_t requests = 0, bytes = 0;
  double seconds = 0;
  std::string summary;
};

// One batch run of the folder at `when`, as a program cron starts.
RunCost runAt(fw::bench::GaugeFolder& folder, double when) {
  fw::HeadlessUi ui;
  fw::FixedClock clock{when};
  fw::Session s(ui, clock, folder.folder);
  fw::joinProgramParts(s);
  fw::installWebServices(s);
  s.settings.daysToRetrieve = "0";
  RunCost cost;
  s.onRunSummary = [&cost](const std::string& text) { cost.summary = text; };
  service().setNow(epochOf(when));
  service().clear();
  const auto start = std::chrono::steady_clock::now();
  fw::Form_Load(s, "BATCH");
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.requests = service().requests();
  cost.bytes = service().bytes();
  return cost;
}

struct Outcome {
  std::vector<RunCost> runs;
  std::string liveRows;  // the rows of the lines that report, after the last run
  // A steady run: the mean of the runs after the first.
  double steady(int64_t RunCost::*what) const {
    double sum = 0;
    for (std::size_t k = 1; k < runs.size(); ++k) sum += static_cast<double>(runs[k].*what);
    return runs.size() > 1 ? sum / static_cast<double>(runs.size() - 1) : 0;
  }
};
Outcome outcomes[5];

void runList(benchmark::State& state, List list, int runs) {
  Outcome& out = outcomes[static_cast<int>(list)];
  if (list == List::SilentAndIcedSixHours) list = List::SilentAndIced;
  const std::vector<std::string> lines = sites();
  for (auto _ : state) {
    fw::bench::GaugeFolder folder("usgs_catch_up", service(), lines, "60", "", kLines);
    storeLastReadings(folder, list);
    service().setGauges(servedGauges(list, lines));
    service().setLongestWindowDays(list == List::TenDaysOffFailing ? 7 : 0);
    out.runs.clear();
    double seconds = 0;
    for (int k = 0; k < runs; ++k) {
      out.runs.push_back(runAt(folder, kFirstRun + k * kHalfHour));
      if (k > 0 || runs == 1) seconds += out.runs.back().seconds;
    }
    state.SetIterationTime(seconds / std::max(1, runs - 1));
    const std::string rows = folder.rows();
    const std::string firstLive =
        "runit " + std::to_string(fw::bench::GaugeFolder::dsid(kSilent + kIced)) + " ";
    const std::size_t at = rows.find(firstLive);
    out.liveRows = at == std::string::npos ? std::string() : rows.substr(at, rows.find("rhour ") - at);
    state.counters["requests"] = static_cast<double>(out.runs.back().requests);
    state.counters["MB"] = static_cast<double>(out.runs.back().bytes) / 1e6;
  }
}

void BM_AllReporting(benchmark::State& state) {
  runList(state, List::AllReporting, kRuns);
}
void BM_SilentAndIced(benchmark::State& state) {
  runList(state, List::SilentAndIced, kRuns);
}
void BM_AfterOutage(benchmark::State& state) {
  runList(state, List::AfterOutage, 1);
}
void BM_SilentAndIcedSixHours(benchmark::State& state) {
  runList(state, List::SilentAndIcedSixHours, kSixHoursRuns);
}
void BM_TenDaysOffFailing(benchmark::State& state) {
  runList(state, List::TenDaysOffFailing, kRuns);
}

BENCHMARK(BM_AllReporting)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentAndIced)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfterOutage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentAndIcedSixHours)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenDaysOffFailing)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void printRuns(const char* name, const Outcome& o) {
  for (std::size_t k = 0; k < o.runs.size(); ++k)
    std::printf("%s, run %zu: %lld requests, %.1f MB, %.2f s; %s\n", name, k + 1,
                static_cast<long long>(o.runs[k].requests), static_cast<double>(o.runs[k].bytes) / 1e6,
                o.runs[k].seconds, o.runs[k].summary.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fw::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const Outcome& all = outcomes[static_cast<int>(List::AllReporting)];
  const Outcome& with = outcomes[static_cast<int>(List::SilentAndIced)];
  const Outcome& outage = outcomes[static_cast<int>(List::AfterOutage)];
  const Outcome& sixHours = outcomes[static_cast<int>(List::SilentAndIcedSixHours)];
  const Outcome& failing = outcomes[static_cast<int>(List::TenDaysOffFailing)];
  printRuns("All reporting", all);
  printRuns("10 % silent, 10 % iced", with);
  printRuns("After a three-day outage, 10 % silent, 10 % iced", outage);
  printRuns("Six hours and a half, 10 % silent, 10 % iced", sixHours);
  printRuns("Ten days off, windows over 7 days failed (504), 10 % silent, 10 % iced", failing);
  if (all.runs.size() == kRuns && with.runs.size() == kRuns) {
    for (const auto& [what, field] :
         {std::pair{"requests", &RunCost::requests}, std::pair{"bytes", &RunCost::bytes}})
      std::printf(
          "A steady run with 10 %% silent and 10 %% iced gauges / all reporting: %s %.2f (goal: at most "
          "1.2)\n",
          what, with.steady(field) / all.steady(field));
    std::printf("The reporting gauges' stored rows in both lists: %s\n",
                all.liveRows == with.liveRows && !all.liveRows.empty() ? "the same" : "DIFFERENT");
  }
  if (all.runs.size() == kRuns && sixHours.runs.size() == kSixHoursRuns)
    for (const auto& [what, field] :
         {std::pair{"requests", &RunCost::requests}, std::pair{"bytes", &RunCost::bytes}})
      std::printf(
          "Six hours and a half with 10 %% silent and 10 %% iced gauges (their asks from their last stored "
          "readings included), a run / a steady run all reporting: %s %.2f\n",
          what, sixHours.steady(field) / all.steady(field));
  if (!outage.runs.empty())
    std::printf("The run after a three-day outage: %lld requests, pages included (goal: at most 100)\n",
                static_cast<long long>(outage.runs.front().requests));
  for (std::size_t k = 0; k < failing.runs.size(); ++k)
    std::printf(
        "Ten days off, windows over 7 days failed, run %zu: %lld requests, pages included (goal: at most "
        "100)\n",
        k + 1, static_cast<long long>(failing.runs[k].requests));
  if (failing.runs.size() == kRuns && all.runs.size() == kRuns)
    for (const auto& [what, field] :
         {std::pair{"requests", &RunCost::requests}, std::pair{"bytes", &RunCost::bytes}})
      std::printf(
          "Ten days off, windows over 7 days failed, the third run / a steady run all reporting: %s %.2f "
          "(goal: at "
          "most 1.2)\n",
          what, static_cast<double>(failing.runs.back().*field) / all.steady(field));
  reporter.printRatios("BM_AllReporting/iterations:1/manual_time",
                       {"BM_SilentAndIced/iterations:1/manual_time"}, "all reporting (a steady run)", 1.2);
  std::printf(
      "sides: both lists the program's own runs, into SQLite at its own settings, three runs 30 minutes "
      "apart from the same stored rows; the loopback Water Data service answers with TCP_NODELAY\n");
  benchmark::Shutdown();
  return 0;
}
