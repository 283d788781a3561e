// The store on a PostgreSQL server (a throw-away cluster on a loopback port, at the server's own
// durable defaults: fsync, synchronous_commit and full_page_writes on), in two measures:
// - a real-time cycle of 1,000 gauge lines (the loopback gauge service, instant replies) run in
//   batch into a new database on the server, directly and through pgbouncer in transaction mode,
//   against the same run into a new SQLite file on this machine's disk at the program's own
//   settings: the ratio of each server run to the file's (goal: at most 1.5);
// - a year of 15-minute unit values for one DSID written by hdbunit over a period already stored,
//   against the same delete and inserts as plain libpq prepared statements in one transaction,
//   pipelined a thousand rows to a round trip (goal: at most 1.25).
// Prints how each side was configured (the server's settings as it reports them, SQLite's as the
// program's connection reports them, the gauge service's), the durability the program's server run
// gives (its commits do not wait for the disk but one a second and one before the run's summary;
// what came after the last is kept and written again after a lost connection, or after a crash
// the pooler outlived) with the times the server synced its log during each run, and the CPU the
// server's processes spent on a direct run beside the SQLite run's time: the server's run cannot end
// before its server is done.
// Runs only where the server programs are installed.
#include <libpq-fe.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program_parts.h"
#include "app/startup.h"
#include "bench_support.h"
#include "gauge_lines.h"
#include "platform/db/connection_string.h"
#include "platform/db/dialect.h"
#include "platform/db/postgres_backend.h"
#include "retrieval/web_services.h"
#include "store/unit_writer.h"
#include "support/postgres_cluster.h"
#include "support/test_hdb.h"

namespace {

constexpr int kValues = 35'040;  // a year of 15-minute values
constexpr int kDsidCount = 10;   // series in runit before the write
constexpr int kFirstDsid = 1000;
constexpr int kWrittenDsid = kFirstDsid + kDsidCount / 2;
constexpr double kFirstTime = 45292;  // 01/01/2024 00:00
constexpr double kStep = 1.0 / 96;    // 15 minutes

double timeOf(int i) {
  return std::round((kFirstTime + i * kStep) * 86400.0) / 86400.0;
}

using fw::testing::PostgresCluster;

struct Fixture {
  PostgresCluster* cluster = nullptr;
  std::string database;
  std::string whyNot;
  Fixture() {
    cluster = PostgresCluster::durable(&whyNot);
    if (!cluster) return;
    database = cluster->makeDatabase();
    cluster->exec(database, "insert into runit select " + std::to_string(kFirstDsid) +
                                " + d, timestamp '2024-01-01' + i * interval '15 minutes', i * 0.5, 2 from "
                                "generate_series(0, " +
                                std::to_string(kDsidCount - 1) + ") d, generate_series(0, " +
                                std::to_string(kValues - 1) + ") i; analyze runit;");
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

struct PgConn {
  PGconn* c = nullptr;
  explicit PgConn(const std::string& conninfo) : c(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(c) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c));
  }
  ~PgConn() { PQfinish(c); }
  void exec(const char* sql) {
    PGresult* r = PQexec(c, sql);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    if (!ok) throw std::runtime_error(PQerrorMessage(c));
  }
  void prepared(const char* name, int n, const char* const* values) {
    PGresult* r = PQexecPrepared(c, name, n, values, nullptr, nullptr, 0);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) throw std::runtime_error(PQerrorMessage(c));
  }
  // Reads the answers of a pipeline up to its sync point; throws at a failed command.
  void readToSync() {
    for (;;) {
      PGresult* r = PQgetResult(c);
      if (!r) continue;
      const ExecStatusType st = PQresultStatus(r);
      PQclear(r);
      if (st == PGRES_PIPELINE_SYNC) return;
      if (st != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(c));
    }
  }
};

// Rows the plain loop sends before it reads their answers, as the writer does.
constexpr int kRowsPerRoundTrip = 1000;

void BM_plainLibpq(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.cluster) return state.SkipWithError(f.whyNot.c_str());
  PgConn pg("host=127.0.0.1 port=" + std::to_string(f.cluster->port()) + " dbname=" + f.database +
            " user=" + PostgresCluster::kUser + " password=" + PostgresCluster::kPassword);
  PQclear(PQprepare(pg.c, "del",
                    "delete from runit where datatype_site_id=$1 and date_time between $2 and $3", 0,
                    nullptr));
  PQclear(PQprepare(pg.c, "ins", "insert into runit values ($1, $2, $3, $4)", 0, nullptr));
  const std::string dsid = std::to_string(kWrittenDsid);
  const std::string from = fw::db::timestampText(timeOf(0)), to = fw::db::timestampText(timeOf(kValues - 1));
  double bump = 0;
  for (auto _ : state) {
    bump += 1;
    pg.exec("BEGIN");
    const char* del[] = {dsid.c_str(), from.c_str(), to.c_str()};
    pg.prepared("del", 3, del);
    PQenterPipelineMode(pg.c);
    for (int i = 0; i < kValues; ++i) {
      const std::string when = fw::db::timestampText(timeOf(i));
      char value[32];
      std::snprintf(value, sizeof value, "%.17g", i + bump);
      const char* ins[] = {dsid.c_str(), when.c_str(), value, "2"};
      if (PQsendQueryPrepared(pg.c, "ins", 4, ins, nullptr, nullptr, 0) != 1)
        throw std::runtime_error(PQerrorMessage(pg.c));
      if ((i + 1) % kRowsPerRoundTrip == 0 || i + 1 == kValues) {
        PQpipelineSync(pg.c);
        pg.readToSync();
      }
    }
    PQexitPipelineMode(pg.c);
    pg.exec("COMMIT");
  }
}

void BM_hdbunit(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.cluster) return state.SkipWithError(f.whyNot.c_str());
  fw::HeadlessUi ui;
  fw::FixedClock clock{45448.5};
  fw::Session s(ui, clock, std::filesystem::temp_directory_path());
  fw::joinProgramParts(s);
  s.store.HdbConnString = f.cluster->connString(f.database);
  fw::openHDB(s);
  if (!s.run.LastError.empty()) return state.SkipWithError(s.run.LastError.c_str());
  const std::string dsid = std::to_string(kWrittenDsid);
  double bump = 0;
  for (auto _ : state) {
    bump += 1;
    s.store.UnitSeries.resize(kValues);
    for (int i = 0; i < kValues; ++i) s.store.UnitSeries[static_cast<size_t>(i)] = {timeOf(i), i + bump, 0};
    int32_t last = kValues - 1;
    bool written = false;
    fw::hdbunit(s, dsid, 365, 2, 1, last, written, false);
    if (!written) state.SkipWithError("nothing written");
  }
  if (!s.run.LastError.empty()) state.SkipWithError(s.run.LastError.c_str());
}

// ---- a run of 1,000 gauge lines ----------------------------------------------------------------

// The CPU the server's processes have used, in seconds: the main process's own, that of its
// children still running, and that of the children it has reaped (a backend's time reaches its
// parent's count when the backend has ended and been reaped). `children` are those running.
struct ServerCpu {
  double seconds = 0;
  std::set<int> children;
};

// The times the server has synced its write-ahead log (pg_stat_wal, PostgreSQL 14 and later); -1
// when it does not say.
double walSyncs(PostgresCluster& c) {
  try {
    PgConn pg("host=127.0.0.1 port=" + std::to_string(c.port()) +
              " dbname=postgres user=" + PostgresCluster::kUser + " password=" + PostgresCluster::kPassword);
    PGresult* r = PQexec(pg.c, "select wal_sync from pg_stat_wal");
    const double n =
        PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? std::atof(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    return n;
  } catch (const std::exception&) {
    return -1;
  }
}

ServerCpu serverCpu(int serverPid) {
  ServerCpu cpu;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string text;
    if (!std::getline(in, text)) continue;
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: state, ppid, ..., utime (14th field), stime, cutime, cstime.
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> f;
    for (std::string w; fields >> w && f.size() < 16;) f.push_back(w);
    if (f.size() < 16) continue;
    const int pid = std::stoi(name);
    const double own = (std::stod(f[11]) + std::stod(f[12])) / tick;
    if (pid == serverPid) {
      cpu.seconds += own + (std::stod(f[13]) + std::stod(f[14])) / tick;
    } else if (std::stoi(f[1]) == serverPid) {
      cpu.seconds += own;
      cpu.children.insert(pid);
    }
  }
  return cpu;
}

// The server's CPU once the processes started since `before` (the run's backend) have ended and
// been reaped, waiting at most two seconds for them.
double serverCpuAfter(int serverPid, const ServerCpu& before) {
  for (int i = 0;; ++i) {
    ServerCpu now = serverCpu(serverPid);
    bool ended = true;
    for (int pid : now.children) ended = ended && before.children.count(pid) > 0;
    if (ended || i >= 200) return now.seconds;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

constexpr int kLines = 1000;

// The pooler (pgbouncer in transaction mode) in front of the benchmarks' server, started on first
// use; null (whyNot says why) when pgbouncer is not installed.
fw::testing::Pooler* pooler(std::string& whyNot) {
  static std::unique_ptr<fw::testing::Pooler> p;
  static std::string missing;
  static bool tried = false;
  if (!tried && fixture().cluster) {
    tried = true;
    p = fw::testing::Pooler::start(*fixture().cluster, "transaction", &missing);
  }
  whyNot = fixture().cluster ? missing : fixture().whyNot;
  return p.get();
}

enum class Side { Sqlite, Server, Pooler };

// The program's batch run over 1,000 lines into a new database, timed from its start to its end:
// on the server (directly or through the pooler), or in an SQLite file (the Jet connection string a
// program folder holds).
void runLines(benchmark::State& state, Side side) {
  Fixture& f = fixture();
  const bool server = side != Side::Sqlite;
  if (server && !f.cluster) return state.SkipWithError(f.whyNot.c_str());
  std::string whyNot;
  fw::testing::Pooler* pool = side == Side::Pooler ? pooler(whyNot) : nullptr;
  if (side == Side::Pooler && !pool) return state.SkipWithError(whyNot.c_str());
  fw::bench::gaugeService().delayReplies(std::chrono::milliseconds(0));
  for (auto _ : state) {
    fw::bench::TempDatabase folder("store_postgres_run");
    std::string database, connection;
    if (server) {
      database = f.cluster->makeDatabase();
      f.cluster->exec(database, fw::bench::gaugeSitesSql(kLines));
      connection = pool ? pool->connString(database) : f.cluster->connString(database);
    } else {
      fw::bench::Sqlite db(folder.file);
      db.exec(fw::bench::gaugeSitesSql(kLines).c_str());
      connection = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder.file.string() + ";";
    }
    vb::writeAllBytes(folder.folder / "Flumewright_setup.txt", fw::bench::gaugeSetup(kLines, 8, connection));
    int64_t rows = 0;
    const ServerCpu serverBefore = server ? serverCpu(f.cluster->serverPid()) : ServerCpu{};
    const double syncsBefore = server ? walSyncs(*f.cluster) : 0;
    {
      fw::HeadlessUi ui;
      fw::FixedClock clock{fw::bench::kRunTime};
      fw::Session s(ui, clock, folder.folder);
      fw::joinProgramParts(s);
      fw::installWebServices(s);
      const auto start = std::chrono::steady_clock::now();
      fw::Form_Load(s, "BATCH");
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (server) {
      state.counters["server CPU ms"] =
          1000 * (serverCpuAfter(f.cluster->serverPid(), serverBefore) - serverBefore.seconds);
      // The backend's own counts reach the view when it ends, which serverCpuAfter waited for.
      const double syncsAfter = walSyncs(*f.cluster);
      if (syncsBefore >= 0 && syncsAfter >= 0) state.counters["WAL syncs"] = syncsAfter - syncsBefore;
    }
    rows =
        server
            ? fw::db::PostgresBackend(fw::db::postgresParameters(f.cluster->connString(database)), true)
                  .run("select count(*) from runit")
                  .cells.at(0)
                  .toLong()
            : fw::testing::openBackend(folder.file)->run("select count(*) from runit").cells.at(0).toLong();
    if (rows < static_cast<int64_t>(kLines) * 100)
      state.SkipWithError(("the run stored " + std::to_string(rows) + " unit rows").c_str());
    state.counters["unit rows"] = static_cast<double>(rows);
    if (server) {
      try {
        f.cluster->exec("postgres", "DROP DATABASE " + database);
      } catch (const std::exception&) {
        // Still in use: it goes with the cluster at the end.
      }
    }
  }
}

void BM_RunLinesSqlite(benchmark::State& state) {
  runLines(state, Side::Sqlite);
}
void BM_RunLinesPostgres(benchmark::State& state) {
  runLines(state, Side::Server);
}
void BM_RunLinesPgbouncer(benchmark::State& state) {
  runLines(state, Side::Pooler);
}

BENCHMARK(BM_RunLinesSqlite)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLinesPostgres)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLinesPgbouncer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plainLibpq)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_hdbunit)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Nine interleaved repetitions: each ratio is of medians over the same stretch of the machine's load.
int main(int argc, char** argv) {
  if (!fw::bench::initializeRepeated(argc, argv, 9)) return 1;
  fw::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios(
      "BM_RunLinesSqlite/iterations:1/manual_time",
      {"BM_RunLinesPostgres/iterations:1/manual_time", "BM_RunLinesPgbouncer/iterations:1/manual_time"},
      "the same 1,000-line run into SQLite", 1.5);
  if (const double serverMs =
          reporter.counterOf("BM_RunLinesPostgres/iterations:1/manual_time", "server CPU ms");
      serverMs > 0 && reporter.realOf("BM_RunLinesSqlite/iterations:1/manual_time") > 0)
    std::printf(
        "the server's processes spent %.0f ms of CPU on the PostgreSQL run; the SQLite run took %.0f ms "
        "in all\n",
        serverMs, 1000 * reporter.realOf("BM_RunLinesSqlite/iterations:1/manual_time"));
  reporter.printRatios("BM_plainLibpq/iterations:1", {"BM_hdbunit/iterations:1"},
                       "plain pipelined libpq prepared statements", 1.25);
  if (fixture().cluster) {
    fw::bench::TempDatabase folder("store_postgres_sides");
    // What the program's own session runs at on that server (it turns synchronous_commit off when
    // the server leaves it at its default), as the server reports it to a connection of the program.
    const std::string database = fixture().cluster->makeDatabase();
    const std::string session =
        fw::db::PostgresBackend(fw::db::postgresParameters(fixture().cluster->connString(database)), true)
            .run("select 'synchronous_commit=' || current_setting('synchronous_commit')")
            .cells.at(0)
            .toString();
    std::printf(
        "sides: the PostgreSQL server at %s (its defaults), over 127.0.0.1, the program's session at %s; "
        "SQLite at the program's %s; the loopback gauge service %s\n",
        fixture().cluster->settings().c_str(), session.c_str(),
        fw::bench::programSqliteSettings(folder.file).c_str(), fw::bench::ReplyServer::kConfiguration);
    const double syncs = reporter.counterOf("BM_RunLinesPostgres/iterations:1/manual_time", "WAL syncs");
    std::printf(
        "durability of the PostgreSQL run: a commit waits for the server's disk once a second and once "
        "before the run's summary, each putting every commit before it on disk; the passes committed "
        "since are kept and written again after a lost connection, so every line the summary counts is "
        "on the server's disk (a crash of the server loses none); the server synced its log %.0f times "
        "in the run (median)\n",
        syncs);
    if (const double pooled =
            reporter.counterOf("BM_RunLinesPgbouncer/iterations:1/manual_time", "WAL syncs");
        pooled > 0)
      std::printf(
          "durability of the run through pgbouncer in transaction mode: the same, each transaction saying "
          "which run of the server it ran on, so that one after a crash the pooler outlived takes what "
          "came after the last durable point as lost; the server synced its log %.0f times in the run "
          "(median)\n",
          pooled);
  }
  benchmark::Shutdown();
  return 0;
}
