#pragma once
// What the benchmark programs share: a temporary folder holding a new HDB database, thin sqlite3
// handles for the plain baselines, and a reporter that keeps each benchmark's time per iteration
// so that a program can print its ratio to the baseline.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "platform/db/sqlite_backend.h"
#include "platform/ui.h"
#include "platform/vb/textfile.h"
#include "session/session.h"
#include "store/connection.h"

namespace fw::bench {

// A folder under the temporary directory, named for the program and its process, removed at the
// end; `file` is an HDB database made from the schema in it.
struct TempDatabase {
  std::filesystem::path folder;
  std::filesystem::path file;

  explicit TempDatabase(const std::string& name) {
    folder = std::filesystem::temp_directory_path() / ("fw_bench_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    file = folder / "hdb.mdb";
    fw::db::createSqliteDatabase(file, vb::readAllBytes(FLUMEWRIGHT_SCHEMA));
  }
  ~TempDatabase() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  TempDatabase(const TempDatabase&) = delete;
  TempDatabase& operator=(const TempDatabase&) = delete;
};

// A plain sqlite3 connection at the settings the program gives its own on a local disk
// (platform/db/sqlite_backend.cpp): the write-ahead log with synchronous=NORMAL, temporary data in
// memory. A baseline is timed on the same terms as the program.
struct Sqlite {
  sqlite3* db = nullptr;
  explicit Sqlite(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + file.string());
    exec("PRAGMA temp_store=MEMORY; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  }
  // "journal_mode=wal synchronous=1" as the connection reports them.
  std::string settings() {
    std::string text;
    for (const char* name : {"journal_mode", "synchronous"}) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, (std::string("PRAGMA ") + name).c_str(), -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW)
        text += std::string(text.empty() ? "" : " ") + name + "=" +
                reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sqlite3_finalize(st);
    }
    return text;
  }
  ~Sqlite() { sqlite3_close_v2(db); }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;
  void exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
  }
};

struct Stmt {
  sqlite3_stmt* st = nullptr;
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(st); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  // Runs a statement without result rows and makes it ready for the next bindings.
  void run() {
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(st)));
    sqlite3_reset(st);
  }
};

// A session writing to the database as a run does: over ADO ("Provider=SQLite"), or over DAO with
// the database opened writable.
struct WriterSession {
  fw::HeadlessUi ui;
  fw::FixedClock clock{45448.5};
  fw::Session s;

  WriterSession(const TempDatabase& d, bool dao) : s(ui, clock, d.folder) {
    s.store.HdbConnString = dao ? "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + d.file.string() + ";"
                                : "Provider=SQLite;Data Source=" + d.file.string();
    fw::openHDB(s);
    if (dao) s.store.HdbDb = s.store.DaoEngine->OpenDatabase(s.store.HdbFile);
    if (!s.run.LastError.empty()) throw std::runtime_error(s.run.LastError);
  }
};

// The settings the program's own connection runs a database file at, as SQLite reports them on
// that connection ("journal_mode=wal synchronous=1").
inline std::string programSqliteSettings(const std::filesystem::path& file) {
  fw::db::SqliteBackend b(file, false);
  std::string text;
  for (const char* name : {"journal_mode", "synchronous"}) {
    const fw::db::QueryResult r = b.run(std::string("PRAGMA ") + name + ";", fw::db::RowUse::ReadOnly);
    if (!r.cells.empty()) text += std::string(text.empty() ? "" : " ") + name + "=" + r.cells[0].toString();
  }
  return text;
}

// Keeps each benchmark's real and CPU time per iteration, in seconds: with repetitions their
// median, so that one slow repetition on a busy machine does not decide the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.iterations <= 0 || (r.run_type != Run::RT_Iteration && !median)) continue;
      const std::string name = r.run_name.str();
      if (median)
        medians.insert(name);
      else if (medians.count(name) > 0)
        continue;
      seconds[name] = r.real_accumulated_time / static_cast<double>(r.iterations);
      cpuSeconds[name] = r.cpu_accumulated_time / static_cast<double>(r.iterations);
      for (const auto& [key, counter] : r.counters) counters[name][key] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double realOf(const std::string& name) const {
    const auto it = seconds.find(name);
    return it == seconds.end() ? 0 : it->second;
  }
  double cpuOf(const std::string& name) const {
    const auto it = cpuSeconds.find(name);
    return it == cpuSeconds.end() ? 0 : it->second;
  }
  // A counter of the benchmark's median run (or of its only run); 0 when it has none.
  double counterOf(const std::string& name, const std::string& key) const {
    const auto it = counters.find(name);
    if (it == counters.end()) return 0;
    const auto c = it->second.find(key);
    return c == it->second.end() ? 0 : c->second;
  }
  // One line per benchmark that ran: its real and CPU time as a multiple of the baseline's.
  void printRatios(const std::string& base, std::initializer_list<const char*> names, const char* baseText,
                   double goal) const {
    if (realOf(base) <= 0 || cpuOf(base) <= 0) return;
    for (const char* name : names)
      if (realOf(name) > 0)
        std::printf("%s / %s: %.2f real, %.2f CPU (goal: at most %g)\n", name, baseText,
                    realOf(name) / realOf(base), cpuOf(name) / cpuOf(base), goal);
  }

 private:
  std::map<std::string, double> seconds, cpuSeconds;
  std::map<std::string, std::map<std::string, double>> counters;
  std::set<std::string> medians;
};

// The comment lines an instantaneous-values reply of the gauge service starts with, padded with "#"
// lines to the length of a real reply's head.
inline std::string gaugeReplyComments() {
  std::string text =
      "# ---------------------------------- WARNING ----------------------------------------\n"
      "# Some of the data that you have obtained from this U.S. Geological Survey database\n"
      "# may not have received Director's approval.\n"
      "#\n"
      "# Data for the following 1 site(s) are contained in this file\n"
      "#    USGS 09380000 COLORADO RIVER AT LEES FERRY, AZ\n";
  while (text.size() < 1600) text += "#\n";
  return text;
}

// Initializes the library with `repetitions` runs of each benchmark, interleaved at random and only
// their aggregates shown, so that a loaded machine does not swing a ratio across its goal; flags on
// the command line still win. False (after saying so) when the command line holds an argument that
// is not the library's.
inline bool initializeRepeated(int argc, char** argv, int repetitions) {
  std::vector<std::string> flags = {"--benchmark_repetitions=" + std::to_string(repetitions),
                                    "--benchmark_enable_random_interleaving=true",
                                    "--benchmark_display_aggregates_only=true"};
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, {flags[0].data(), flags[1].data(), flags[2].data()});  // later flags win
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// The whole main of a benchmark program with one goal: runs its benchmarks and prints each named
// one's ratio to the baseline. With `repetitions`, each benchmark runs that many times, interleaved,
// and the ratio is of their medians; `prepare` runs before any timing.
// `sides`, when given, says after the ratios how each side was configured.
inline int runWithRatios(int argc, char** argv, const std::string& base,
                         std::initializer_list<const char*> names, const char* baseText, double goal,
                         int repetitions = 0, const std::function<void()>& prepare = {},
                         const std::function<std::string()>& sides = {}) {
  if (repetitions > 0) {
    if (!initializeRepeated(argc, argv, repetitions)) return 1;
  } else {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  }
  if (prepare) prepare();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios(base, names, baseText, goal);
  if (sides) std::printf("sides: %s\n", sides().c_str());
  benchmark::Shutdown();
  return 0;
}

// How a benchmark over a database file timed its sides: the program's connection and the plain
// sqlite3 baseline's, each as SQLite reports its settings.
inline std::string sqliteSides(const std::filesystem::path& file) {
  const std::string program = programSqliteSettings(file);
  Sqlite plain(file);
  return "the program's connection at " + program + "; the plain sqlite3 baseline at " + plain.settings();
}

}  // namespace fw::bench
