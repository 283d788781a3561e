// A whole real-time run against its lower bound. The program's batch run over 1,000 stream-gauge
// lines (the loopback gauge service answering at once, SQLite at the program's own settings) is
// timed beside the least any program could spend on the same work, built in the same process: the
// same requests fetched by libcurl, eight at a time as the run fetches them, and a bulk import of
// the same rows the run stored (one transaction, one prepared insert per table, as sqlite3's
// .import does) into the same new database. Goals, each printed beside its ratio:
// - the run at most 2 times its lower bound;
// - 5,000 lines at most 5.2 times 1,000 (a line's cost must not grow with the length of the list);
// - the bytes the run writes to disk (the process's write_bytes in /proc/self/io, logs included,
//   less those of files removed before the kernel wrote them out) at most 4 times the database's
//   growth, with one transaction per writer pass kept.
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_parts.h"
#include "app/startup.h"
#include "bench_support.h"
#include "gauge_lines.h"
#include "retrieval/web_services.h"

namespace {

using fw::bench::Sqlite;
using fw::bench::Stmt;

constexpr int kDownloads = 8;  // "Parallel Downloads=" of the run, and the bound's transfers at once

// What the process has written, as the kernel counts it: bytes sent (or to be sent) to the disk,
// and those of files removed or cut before they got there.
struct WrittenBytes {
  int64_t written = 0;
  int64_t cancelled = 0;
  static WrittenBytes now() {
    WrittenBytes b;
    std::ifstream in("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (in >> key >> value) {
      if (key == "write_bytes:") b.written = value;
      if (key == "cancelled_write_bytes:") b.cancelled = value;
    }
    return b;
  }
};

// A program folder over `lines` gauge lines: the setup file and a new database with their sites.
struct RunFolder : fw::bench::TempDatabase {
  explicit RunFolder(int lines) : TempDatabase("run_bound") {
    vb::writeAllBytes(
        folder / "Flumewright_setup.txt",
        fw::bench::gaugeSetup(lines, kDownloads,
                              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string() + ";"));
    Sqlite db(file);
    db.exec(fw::bench::gaugeSitesSql(lines).c_str());
  }
  int64_t bytes() const { return static_cast<int64_t>(std::filesystem::file_size(file)); }
};

// The tables a gauge line's run writes, and their rows as the run stored them.
const char* const kTables[] = {"runit", "rhour", "rday", "rdaymax", "rdaymin", "rupdate"};

// A stored cell as SQLite gave it, so that the import binds what the run stored, type and all; a
// text is a piece of its table's one text buffer.
struct Cell {
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  uint32_t textAt = 0;
  uint32_t textSize = 0;
};

// A table's rows as a few large blocks: the rows held for the bound through the timed runs are
// not hundreds of thousands of small blocks in the heap the runs allocate from.
struct StoredTable {
  size_t columns = 0;
  std::vector<Cell> cells;  // row after row
  std::string texts;
  size_t rows() const { return columns ? cells.size() / columns : 0; }
};

struct StoredRows {
  std::map<std::string, StoredTable> tables;
  int64_t count = 0;
};

StoredRows readRows(const std::filesystem::path& file) {
  StoredRows r;
  Sqlite db(file);
  for (const char* table : kTables) {
    Stmt st(db.db, (std::string("select * from ") + table).c_str());
    const int n = sqlite3_column_count(st.st);
    StoredTable& t = r.tables[table];
    t.columns = static_cast<size_t>(n);
    while (sqlite3_step(st.st) == SQLITE_ROW) {
      for (int c = 0; c < n; ++c) {
        Cell cell;
        cell.type = sqlite3_column_type(st.st, c);
        if (cell.type == SQLITE_INTEGER) cell.integer = sqlite3_column_int64(st.st, c);
        if (cell.type == SQLITE_FLOAT) cell.real = sqlite3_column_double(st.st, c);
        if (cell.type == SQLITE_TEXT) {
          const std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(st.st, c)),
                                      static_cast<size_t>(sqlite3_column_bytes(st.st, c)));
          cell.textAt = static_cast<uint32_t>(t.texts.size());
          cell.textSize = static_cast<uint32_t>(text.size());
          t.texts += text;
        }
        t.cells.push_back(cell);
      }
      ++r.count;
    }
  }
  return r;
}

// The rows the run stored, counted.
int64_t countRows(const std::filesystem::path& file) {
  Sqlite db(file);
  int64_t count = 0;
  for (const char* table : kTables) {
    Stmt st(db.db, (std::string("select count(*) from ") + table).c_str());
    if (sqlite3_step(st.st) == SQLITE_ROW) count += sqlite3_column_int64(st.st, 0);
  }
  return count;
}

// One untimed run of 1,000 lines tells the bound what to do: the requests the run made and the
// rows it stored.
struct Work {
  std::vector<std::string> targets;
  StoredRows rows;
};

Work& work() {
  static Work w;
  return w;
}

struct RunMeasure {
  double seconds = 0;
  int64_t written = 0;
  int64_t cancelled = 0;
  int64_t growth = 0;
  int64_t rows = 0;
};

RunMeasure runOnce(int lines, std::vector<std::string>* targets = nullptr, StoredRows* rows = nullptr) {
  fw::bench::gaugeService().delayReplies(std::chrono::milliseconds(0));
  RunFolder folder(lines);
  const int64_t before = folder.bytes();
  fw::bench::gaugeService().clearTargets();
  RunMeasure m;
  {
    fw::HeadlessUi ui;
    fw::FixedClock clock{fw::bench::kRunTime};
    fw::Session s(ui, clock, folder.folder);
    fw::joinProgramParts(s);
    fw::installWebServices(s);
    const WrittenBytes start = WrittenBytes::now();
    const auto t0 = std::chrono::steady_clock::now();
    fw::Form_Load(s, "BATCH");
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const WrittenBytes end = WrittenBytes::now();
    m.written = end.written - start.written;
    m.cancelled = end.cancelled - start.cancelled;
  }
  m.growth = folder.bytes() - before;
  if (rows) {
    *rows = readRows(folder.file);
    m.rows = rows->count;
  } else {
    m.rows = countRows(folder.file);
  }
  if (targets) *targets = fw::bench::gaugeService().targets();
  return m;
}

std::map<int, RunMeasure> lastRun;

void runLines(benchmark::State& state, int lines) {
  for (auto _ : state) {
    const RunMeasure m = runOnce(lines);
    state.SetIterationTime(m.seconds);
    if (m.rows < static_cast<int64_t>(lines) * 100)
      state.SkipWithError(("the run stored " + std::to_string(m.rows) + " rows").c_str());
    state.counters["rows"] = static_cast<double>(m.rows);
    state.counters["written MB"] = static_cast<double>(m.written) / 1e6;
    state.counters["growth MB"] = static_cast<double>(m.growth) / 1e6;
    lastRun[lines] = m;
  }
}

void BM_Run1000(benchmark::State& state) {
  runLines(state, 1000);
}
void BM_Run5000(benchmark::State& state) {
  runLines(state, 5000);
}

size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

// The run's requests, kDownloads at a time over kept-alive connections.
void fetchAll(const std::vector<std::string>& targets) {
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(kDownloads));
  std::vector<CURL*> handles;
  size_t next = 0;
  auto start = [&](CURL* h) {
    const std::string url = fw::bench::gaugeService().base() + targets[next++];
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_multi_add_handle(multi, h);
  };
  for (int k = 0; k < kDownloads && next < targets.size(); ++k) {
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
    handles.push_back(h);
    start(h);
  }
  int running = 1;
  while (running > 0) {
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      if (msg->data.result != CURLE_OK) throw std::runtime_error("a download failed");
      curl_multi_remove_handle(multi, msg->easy_handle);
      if (next < targets.size()) {
        start(msg->easy_handle);
        running = 1;
      }
    }
    if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  for (CURL* h : handles) curl_easy_cleanup(h);
  curl_multi_cleanup(multi);
}

// The rows, one transaction, one prepared insert per table, as the sqlite3 shell's .import.
void importAll(const std::filesystem::path& file, const StoredRows& stored) {
  Sqlite db(file);
  db.exec("BEGIN");
  for (const auto& [table, rows] : stored.tables) {
    if (rows.rows() == 0) continue;
    std::string sql = "INSERT INTO " + table + " VALUES (";
    for (size_t c = 0; c < rows.columns; ++c) sql += c ? ",?" : "?";
    Stmt ins(db.db, (sql + ")").c_str());
    for (size_t first = 0; first < rows.cells.size(); first += rows.columns) {
      for (size_t c = 0; c < rows.columns; ++c) {
        const int at = static_cast<int>(c) + 1;
        const Cell& cell = rows.cells[first + c];
        if (cell.type == SQLITE_INTEGER)
          sqlite3_bind_int64(ins.st, at, cell.integer);
        else if (cell.type == SQLITE_FLOAT)
          sqlite3_bind_double(ins.st, at, cell.real);
        else if (cell.type == SQLITE_TEXT)
          sqlite3_bind_text(ins.st, at, rows.texts.data() + cell.textAt, static_cast<int>(cell.textSize),
                            SQLITE_STATIC);
        else
          sqlite3_bind_null(ins.st, at);
      }
      ins.run();
    }
  }
  db.exec("COMMIT");
}

void BM_Bound1000(benchmark::State& state) {
  const Work& w = work();
  for (auto _ : state) {
    RunFolder folder(1000);
    const auto t0 = std::chrono::steady_clock::now();
    fetchAll(w.targets);
    importAll(folder.file, w.rows);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    state.counters["requests"] = static_cast<double>(w.targets.size());
    state.counters["rows"] = static_cast<double>(w.rows.count);
  }
}

BENCHMARK(BM_Run1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Run5000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bound1000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Seven interleaved repetitions; each ratio is of medians: one run of a side moves by a third or
// more with the moment of the machine and its disk.
int main(int argc, char** argv) {
  if (!fw::bench::initializeRepeated(argc, argv, 7)) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Work& w = work();
  runOnce(1000, &w.targets, &w.rows);
  fw::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string run1000 = "BM_Run1000/iterations:1/manual_time";
  reporter.printRatios("BM_Bound1000/iterations:1/manual_time", {run1000.c_str()},
                       "its lower bound (the same requests by libcurl, a bulk import of the same rows)", 2.0);
  reporter.printRatios(run1000, {"BM_Run5000/iterations:1/manual_time"}, "1,000 lines", 5.2);
  if (lastRun.count(1000) && lastRun[1000].growth > 0) {
    // What reaches the disk: the bytes written less those of files replaced or removed before the
    // kernel wrote them out.
    const RunMeasure& m = lastRun[1000];
    const int64_t net = m.written - m.cancelled;
    std::printf(
        "bytes the 1,000-line run wrote to disk: %.1f MB (%.1f MB written, %.1f MB of them dropped before "
        "reaching it) for %.1f MB of database growth: %.2f times (goal: at most 4)\n",
        static_cast<double>(net) / 1e6, static_cast<double>(m.written) / 1e6,
        static_cast<double>(m.cancelled) / 1e6, static_cast<double>(m.growth) / 1e6,
        static_cast<double>(net) / static_cast<double>(m.growth));
  }
  {
    RunFolder folder(1);
    std::printf(
        "sides: the run and the bound into SQLite, the run at its own settings (%s), the bound's import "
        "at the same (%s); the loopback gauge service %s; %d downloads at a time on both sides; %zu "
        "requests and %lld rows\n",
        fw::bench::programSqliteSettings(folder.file).c_str(), Sqlite(folder.file).settings().c_str(),
        fw::bench::ReplyServer::kConfiguration, kDownloads, w.targets.size(),
        static_cast<long long>(w.rows.count));
  }
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
