// A year of hourly values of three inputs (8,760 rows each) through the several-input COMPUTE
// grid ("computeIn.txt") and the line's formula P1+P2*P3 evaluated per row in the station lines' script
// engine, beside plain sqlite3 reads, the same grid in arrays and the formula in a hand-written loop writing
// the same rows. Prints the ratio and the script's share of the COMPUTE time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/program_parts.h"
#include "bench_support.h"
#include "compute/hdbcompute.h"
#include "platform/script/script_control.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"

namespace {

constexpr int32_t kFirstDay = 45292;  // 01/01/2024
constexpr int32_t kDays = 365;
constexpr int32_t kHours = kDays * 24;

struct World : fw::bench::TempDatabase {
  fw::HeadlessUi ui;
  fw::FixedClock clock{45448.5};
  std::unique_ptr<fw::Session> s;

  World() : TempDatabase("compute_grid") {
    fw::bench::Sqlite db(file);
    db.exec("BEGIN");
    fw::bench::Stmt ins(db.db, "insert into rhour values (?, ?, ?, 2)");
    for (int dsid = 1001; dsid <= 1003; ++dsid)
      for (int k = 0; k < kHours; ++k) {
        sqlite3_bind_int(ins.st, 1, dsid);
        sqlite3_bind_double(ins.st, 2, vb::roundToSecond(kFirstDay + k / 24.0));
        sqlite3_bind_double(ins.st, 3, 1.0 + (k * dsid % 97) * 0.5);
        ins.run();
      }
    db.exec("COMMIT");
    s = std::make_unique<fw::Session>(ui, clock, folder);
    fw::joinProgramParts(*s);
    s->run.BatchMode = true;
    s->run.RealtimeMode = true;
    s->settings.writeUnitValues = true;
    s->store.HdbConnString = "Provider=SQLite;Data Source=" + file.string();
    fw::openHDB(*s);
    if (!s->run.LastError.empty()) throw std::runtime_error(s->run.LastError);
  }

  fw::SourceRequest request() const {
    fw::SourceRequest rq;
    rq.Type = fw::SourceType::Compute;
    rq.StationId = "COMPUTE-HOUR";
    rq.ParameterCode = "1001,1002,1003";
    rq.Dsid = "-5000";
    rq.FirstDay = kFirstDay;
    rq.LastDay = kFirstDay + kDays - 2;  // the computation adds the day after
    rq.Triples[1] = {"", "", "P1+P2*P3"};
    return rq;
  }
};

World& world() {
  static World w;
  return w;
}

// The grid alone.
void BM_ComputeGrid(benchmark::State& state) {
  World& w = world();
  const fw::SourceRequest rq = w.request();
  for (auto _ : state) {
    fw::ReplyCache cache;
    fw::SourceReply rp(rq);
    fw::compute::hdbcompute(*w.s, cache, rq, rp);
    if (!rp.Error.empty()) state.SkipWithError(rp.Error.c_str());
    benchmark::DoNotOptimize(cache.RetrievalText.data());
  }
}
BENCHMARK(BM_ComputeGrid)->Unit(benchmark::kMillisecond);

// The grid and the formula per row in the script control, as the run evaluates it.
void BM_ComputeGridAndScript(benchmark::State& state) {
  World& w = world();
  fw::ScriptControl& sc = w.s->script;
  const fw::SourceRequest rq = w.request();
  for (auto _ : state) {
    fw::ReplyCache cache;
    fw::SourceReply rp(rq);
    fw::compute::hdbcompute(*w.s, cache, rq, rp);
    double sum = 0;
    const std::vector<std::string> lines = vb::Split(cache.RetrievalText, "\n");
    for (size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].empty()) continue;
      const std::vector<std::string> f = vb::Split(lines[i], "\t");
      sc.AddCode("P1=" + vb::Trim(f[2]));
      sc.AddCode("P2=" + vb::Trim(f[3]));
      sc.AddCode("P3=" + vb::Trim(f[4]));
      sum += sc.Eval("P1+P2*P3").toDouble();
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ComputeGridAndScript)->Unit(benchmark::kMillisecond);

// Plain sqlite3 reads, the same grid in arrays, the formula in a loop, the same rows written.
void BM_PlainGridLoop(benchmark::State& state) {
  World& w = world();
  const std::filesystem::path out = w.folder / "plain.txt";
  for (auto _ : state) {
    fw::bench::Sqlite db(w.file);
    std::vector<std::vector<float>> grid(3, std::vector<float>(static_cast<size_t>(kHours + 48), -99.0f));
    std::vector<char> present(grid[0].size(), 0);
    for (int k = 0; k < 3; ++k) {
      fw::bench::Stmt q(
          db.db,
          "select date_time, value from rhour where datatype_site_id=? and date_time between ? and ? "
          "order by date_time");
      sqlite3_bind_int(q.st, 1, 1001 + k);
      sqlite3_bind_double(q.st, 2, kFirstDay);
      sqlite3_bind_double(q.st, 3, kFirstDay + kDays);
      while (sqlite3_step(q.st) == SQLITE_ROW) {
        const double t = sqlite3_column_double(q.st, 0);
        const size_t slot = static_cast<size_t>((t - kFirstDay) * 24 + 0.5);
        grid[static_cast<size_t>(k)][slot] = static_cast<float>(sqlite3_column_double(q.st, 1));
        present[slot] = 1;
      }
    }
    std::string rows = "Compute from HDB\n";
    double sum = 0;
    for (size_t i = 0; i < present.size(); ++i) {
      if (!present[i]) continue;
      rows += "Z\t" + vb::Format(vb::roundToSecond(kFirstDay + i / 24.0), "yyyy-mm-dd hh:mm") + "\t";
      for (int k = 0; k < 3; ++k) rows += vb::StrSingle(grid[static_cast<size_t>(k)][i]) + "\t";
      rows += " 2 \n";
      sum += grid[0][i] + grid[1][i] * grid[2][i];
    }
    vb::writeScratchBytes(out, rows);  // written as the staging file is
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlainGridLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fw::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The grid alone beside the plain loop shows what is left besides the script: the reads and
  // the rows that any implementation pays for.
  reporter.printRatios("BM_PlainGridLoop", {"BM_ComputeGridAndScript", "BM_ComputeGrid"}, "plain loop", 5.0);
  const double all = reporter.realOf("BM_ComputeGridAndScript");
  const double grid = reporter.realOf("BM_ComputeGrid");
  const double allCpu = reporter.cpuOf("BM_ComputeGridAndScript");
  const double gridCpu = reporter.cpuOf("BM_ComputeGrid");
  // Real time holds the wait for the staging file to reach the disk, which a busy machine
  // stretches; the CPU share is the steadier measure.
  if (all > 0 && grid > 0 && allCpu > 0)
    std::printf(
        "script share of BM_ComputeGridAndScript: %.0f%% real, %.0f%% CPU (goal: the largest share)\n",
        100 * (all - grid) / all, 100 * (allCpu - gridCpu) / allCpu);
  benchmark::Shutdown();
  return 0;
}
