// The program over a PostgreSQL server: a batch run reads its stored rows from the server and
// writes its last-run row there; a wrong password ends the run with the server's text.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include "app/launch.h"
#include "platform/db/connection_string.h"
#include "platform/db/postgres_backend.h"
#include "platform/vb/date.h"
#include "program_folder.h"
#include "run_program.h"
#include "support/loopback_services.h"
#include "support/postgres_cluster.h"
#include "support/stalling_proxy.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::PostgresCluster;
using testing::ProgramFolder;
using testing::runProgram;

TEST(ProgramPostgres, BatchReadsStoredRowsFromTheServerAndWritesItsLastRunRowThere) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  const std::string database = c.makeDatabase();
  const std::filesystem::path server = "postgresql:" + database;
  // Ten a day around today in rday and rdaymax: both conditions find a stored row and hold.
  const vb::VbDate today = vb::DateValue(vb::systemNow());
  std::string seed;
  for (int d = -40; d <= 2; ++d) {
    seed += "insert into rday values (1001, " + testing::dateSql(today + d) + ", 10, 2);";
    seed += "insert into rdaymax values (1001, " + testing::dateSql(today + d) + ", " +
            testing::dateSql(today + d + 0.5) + ", 12, 2);";
  }
  testing::execSql(server, seed);

  ProgramFolder p({}, {"IF; 1001; Daily check; ; rday; -1; P1>5", "IF; 0; Passed over; ; rday; 0; 1=1",
                       "IF; 1001; Peak check; ; rdaymax; -1; P1>11", "IF; 0; Also passed; ; rday; 0; 1=1",
                       "IF; 0; Reached; ; rday; 0; 1=1"});
  p.useConnection(c.connString(database));
  testing::ProgramResult r = runProgram(p.run({"BATCH"}));
  EXPECT_FALSE(r.timedOut);
  // The run finished; a list of conditions alone runs no station line, which its status says.
  EXPECT_EQ(r.status, kExitSetupErrors) << p.log();
  EXPECT_EQ(p.count("F I N I S H E D  "), 1) << p.log();
  EXPECT_EQ(p.count("missing for IF/SKIP check"), 0) << p.log();
  EXPECT_EQ(p.count("could not be read"), 0) << p.log();
  EXPECT_NE(r.output.find("Daily Check  IF  1001"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Peak Check  IF  1001"), std::string::npos) << r.output;
  // The conditions held on the stored values and passed over the line after each.
  EXPECT_EQ(r.output.find("Passed Over  IF  0"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Also Passed  IF  0"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Reached  IF  0"), std::string::npos) << r.output;
  EXPECT_EQ(testing::countRows(server, "select * from rupdate where datatype_site_id=0"), 1);
  // Nothing was made in the program folder instead.
  EXPECT_EQ(testing::countRows(p.hdb, "select * from rupdate"), 0);
}

TEST(ProgramPostgres, AWrongPasswordEndsTheRunWithTheServersTextAndNoPassword) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  const std::string database = c.makeDatabase();
  const std::string wrong = "Wr0ng-Pa55";
  ProgramFolder p({}, {"IF; 0; Always; ; rday; -1; 1=1"});
  p.useConnection(c.connString(database, wrong));
  testing::ProgramResult r = runProgram(p.run({"BATCH"}));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, kExitDatabaseUnopened) << p.log();
  EXPECT_NE(p.log().find("openHDB: "), std::string::npos) << p.log();
  EXPECT_NE(p.log().find("password authentication failed"), std::string::npos) << p.log();
  EXPECT_EQ(p.log().find(wrong), std::string::npos) << p.log();
  EXPECT_EQ(r.output.find(wrong), std::string::npos) << r.output;
  EXPECT_EQ(testing::countRows("postgresql:" + database, "select * from rupdate"), 0);
}

// A program killed (kill -9) in the middle of a writer pass on a server, after its delete of the
// period has reached the server and before its commit: that pass leaves the stored rows as they
// were, the passes before it left theirs whole, and one killed just after a commit leaves the new
// rows whole.
TEST(ProgramPostgres, AProgramKilledMidPassLeavesEachPassOldOrNew) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  testing::LoopbackHttpServer http;
  http.route("/nwis/iv/", "usgs/iv_two_params.rdb");
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "killed after the commit" : "killed before the commit");
    const std::string database = c.makeDatabase();
    const std::filesystem::path server = "postgresql:" + database;
    testing::execSql(
        server,
        "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
        "state) values ('1', 1101, 'Colorado R', 1, 'cfs', '60', 'AZ')");
    // The old rows: the window's unit values as an earlier run stored them.
    std::string old;
    for (int k = 0; k < 40; ++k)
      old += "insert into runit values (1101, " + testing::dateSql(45447 + k / 96.0) + ", 1, 2);";
    testing::execSql(server, old);
    ProgramFolder p({"USGS Server=" + http.base(), "USGS Service=NWIS", "START DATE=2024-06-05 13:15",
                     "Write Unit Values= True", "Write Hourly Avg= True", "Write Daily MaxMin= True"},
                    {"09380000; 1101; Flow; Colorado R; 0; 0; "});
    p.useConnection(c.connString(database));
    testing::ProgramRun run = p.run({"BATCH"});
    testing::killAt(run, committed ? "committed runit trace 0" : "committing runit trace 0");
    const testing::ProgramResult r = runProgram(run);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.signal, SIGKILL) << r.output << p.log();
    const int stored = testing::countRows(server, "select * from runit where datatype_site_id=1101");
    if (committed) {
      EXPECT_EQ(testing::countRows(server, "select * from runit where datatype_site_id=1101 and value=1"), 0);
      EXPECT_GT(stored, 40);
    } else {
      EXPECT_EQ(testing::countRows(server, "select * from runit where datatype_site_id=1101 and value=1"),
                40);
      EXPECT_EQ(stored, 40);
    }
    // The hourly pass ran before the unit pass and is whole either way.
    EXPECT_GT(testing::countRows(server, "select * from rhour where datatype_site_id=1101"), 0);
  }
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// Two programs run the same gauge lines into one server database at the same moment, round after
// round: a pass the server undoes for the other's sake runs again, so neither reports anything,
// and the series hold whole passes.
TEST(ProgramPostgres, TwoProgramsWritingTheSameSeriesAtOnceBothFinishWithoutAnError) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  testing::LoopbackHttpServer http;
  http.route("/nwis/iv/", "usgs/iv_two_params.rdb");
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const std::string database = c.makeDatabase();
    std::string sites;
    std::vector<std::string> lines;
    for (int k = 0; k < 12; ++k) {
      const std::string dsid = std::to_string(1101 + k);
      sites += std::string(k ? ", " : "") + "('1" + std::to_string(k) + "', " + dsid +
               ", 'Colorado R', 1, 'cfs', '" + (k % 2 ? "65" : "60") + "', 'AZ')";
      lines.push_back("09380000; " + dsid + "; Flow; Colorado R; 0; 0; ");
    }
    testing::execSql(
        "postgresql:" + database,
        "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
        "state) values " +
            sites);
    std::vector<std::unique_ptr<ProgramFolder>> folders;
    for (int k = 0; k < 2; ++k) {
      folders.push_back(std::make_unique<ProgramFolder>(
          // The reply holds three hours of 06/04: the allowance keeps that day's values.
          std::vector<std::string>{"USGS Server=" + http.base(), "USGS Service=NWIS",
                                   "START DATE=2024-06-05 13:15", "Write Unit Values= True",
                                   "Write Hourly Avg= True", "Write Daily Max= True",
                                   "Percent Missing Allowed= 100"},
          lines));
      folders.back()->useConnection(c.connString(database));
    }
    testing::ProgramResult results[2];
    std::thread other([&] { results[1] = runProgram(folders[1]->run({"BATCH"})); });
    results[0] = runProgram(folders[0]->run({"BATCH"}));
    other.join();
    for (int k = 0; k < 2; ++k) {
      const std::string log = folders[static_cast<size_t>(k)]->log();
      EXPECT_EQ(results[k].status, 0) << log;
      EXPECT_EQ(log.find("Operation is not allowed"), std::string::npos) << log;
      EXPECT_EQ(log.find("serializ"), std::string::npos) << log;
      EXPECT_EQ(log.find("hdb"), std::string::npos) << log;
    }
    EXPECT_GT(testing::countRows("postgresql:" + database, "select * from rday where datatype_site_id=1101"),
              0);
  }
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// ---- a server that goes away, or is set up otherwise --------------------------------------------

constexpr int kGaugeLines = 6;
const char* const kTables[] = {"rday", "rdaymax", "rdaymin", "rhour", "runit"};

std::string dsidOf(int line) {
  return std::to_string(1101 + line);
}

// A database whose gauge lines 1101... each hold an old row (value -1) on 06/04/2024 in every table
// their passes write, inside the period each pass replaces, and a last-update row 0 of 06/04/2024.
struct GaugeRun {
  testing::LoopbackHttpServer http;
  std::string database;
  std::filesystem::path server;
  int lines = kGaugeLines;
  std::vector<std::string> settings;
  std::vector<std::string> stationLines;
  std::unique_ptr<ProgramFolder> folder;

  explicit GaugeRun(PostgresCluster& c, std::vector<std::string> more = {}, const std::string& options = "",
                    int lineCount = kGaugeLines)
      : lines(lineCount) {
    http.route("/nwis/iv/", "usgs/iv_two_params.rdb");
    database = c.makeDatabase();
    server = "postgresql:" + database;
    std::string sites, old;
    const std::string day = testing::dateSql(45447), noon = testing::dateSql(45447.5);
    for (int k = 0; k < lines; ++k) {
      const std::string dsid = dsidOf(k);
      sites += std::string(k ? ", " : "") + "('1" + std::to_string(k) + "', " + dsid +
               ", 'Colorado R', 1, 'cfs', '60', 'AZ')";
      stationLines.push_back("09380000; " + dsid + "; Flow; Colorado R; 0; 0; ");
      old += "insert into rday values (" + dsid + ", " + day + ", -1, 2);";
      old += "insert into rdaymax values (" + dsid + ", " + day + ", " + noon + ", -1, 2);";
      old += "insert into rdaymin values (" + dsid + ", " + day + ", " + noon + ", -1, 2);";
      old += "insert into rhour values (" + dsid + ", " + noon + ", -1, 2);";
      old += "insert into runit values (" + dsid + ", " + noon + ", -1, 2);";
    }
    testing::execSql(server,
                     "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, "
                     "parameter_code, state) values " +
                         sites);
    testing::execSql(server, old +
                                 "insert into rupdate (datatype_site_id, note, updated, value) values (0, "
                                 "'old', " +
                                 testing::dateSql(45447) + ", 0)");
    // The reply holds three hours of 06/04: the allowance keeps that day's values.
    settings = {"USGS Server=" + http.base(),  "USGS Service=NWIS",      "START DATE=2024-06-05 13:15",
                "Write Unit Values= True",     "Write Hourly Avg= True", "Write Daily Max= True",
                "Percent Missing Allowed= 100"};
    settings.insert(settings.end(), more.begin(), more.end());
    folder = folderFor(c.connString(database) + options);
  }

  // Another program folder with the same settings and lines, reaching the database by `connString`.
  std::unique_ptr<ProgramFolder> folderFor(const std::string& connString) const {
    auto f = std::make_unique<ProgramFolder>(settings, stationLines);
    f->useConnection(connString);
    return f;
  }

  // A line's state in the database: stored whole (every table holds new rows and no old one),
  // untouched (every table holds its old row) or split (anything else).
  enum class Line { Whole, Untouched, Split };
  Line line(int k) const {
    int whole = 0, untouched = 0;
    for (const char* table : kTables) {
      const std::string of = std::string("select * from ") + table + " where datatype_site_id=" + dsidOf(k);
      const int old = testing::countRows(server, of + " and value=-1");
      const int all = testing::countRows(server, of);
      if (old == 0 && all > 0) ++whole;
      if (old == 1 && all == 1) ++untouched;
    }
    return whole == 5 ? Line::Whole : untouched == 5 ? Line::Untouched : Line::Split;
  }
  int wholeLines() const {
    int n = 0;
    for (int k = 0; k < lines; ++k) n += line(k) == Line::Whole;
    return n;
  }
  // The lines the run's summary counts as stored ("Stored values for K of N station lines").
  static int countedLines(const ProgramFolder& f) {
    const std::string log = f.log();
    const std::string said = "Stored values for ";
    const size_t at = log.rfind(said);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + said.size());
  }
  int countedLines() const { return countedLines(*folder); }
  // The last-update row 0 moved to the run's time.
  bool rowZeroMoved() const {
    return testing::countRows(server, "select * from rupdate where datatype_site_id=0 and note<>'old'") == 1;
  }
};

// Runs the program, which waits at kill point `point` while `act` runs (`acted` says it did).
testing::ProgramResult runPausedAt(const ProgramFolder& p, const std::string& point,
                                   const std::function<void()>& act, bool& acted) {
  const std::filesystem::path file = p.folder / "paused";
  testing::ProgramRun run = p.run({"BATCH"});
  testing::pauseAt(run, point, file);
  run.timeout = std::chrono::seconds(60);
  acted = false;
  run.whileRunning = [&](int) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    act();
    acted = true;
    std::filesystem::remove(file, ec);
  };
  return runProgram(run);
}

void endProgramSessions(PostgresCluster& c, const std::string& database) {
  c.exec(database,
         "select pg_terminate_backend(pid) from pg_stat_activity where application_name = 'flumewright' "
         "and datname = current_database()");
}

// The program's session ends (an administrator's pg_terminate_backend, a network cut) at one point
// or another of a run: in the middle of a line's passes, with a line's group of passes sent and its
// COMMIT not, with a line's passes unanswered at its end. What the lost connection took runs again
// on a new one: every line is stored whole, counted once, nothing is said, and row 0 moves.
TEST(ProgramPostgres, ASessionEndedAnywhereInARunLeavesEveryLineStoredWhole) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  for (const char* point :
       {"committing rday trace 0#2", "committed rdaymax trace 0#2", "committed rhour trace 0#3",
        "committed runit trace 0#4", "committed runit trace 0#6"}) {
    SCOPED_TRACE(point);
    GaugeRun g(c);
    bool ended = false;
    const testing::ProgramResult r = runPausedAt(
        *g.folder, point, [&] { endProgramSessions(c, g.database); }, ended);
    ASSERT_FALSE(r.timedOut);
    ASSERT_TRUE(ended);
    EXPECT_EQ(r.status, 0) << g.folder->log();
    for (int k = 0; k < kGaugeLines; ++k) EXPECT_EQ(g.line(k), GaugeRun::Line::Whole) << dsidOf(k);
    EXPECT_EQ(g.countedLines(), kGaugeLines) << g.folder->log();
    EXPECT_EQ(g.folder->count(" at Line "), 0) << g.folder->log();
    EXPECT_TRUE(g.rowZeroMoved());
  }
}

// The server crashes (an immediate shutdown): the commits that did not wait for its disk are gone,
// though the program was told they were committed. Whether it crashes in the middle of a run and
// comes back, after the run, or in the middle of a run for good: no line the run counted is missing
// after the server is back, and row 0 moved only when every line is there; a run that ended well
// moved it for good. Behind a pooler in transaction mode the program's connection to the pooler
// outlives a crash while it has no transaction open on the server, and the next transaction goes to
// the server started again, or recovered after one of its processes was killed: that transaction
// says it runs on another run of the server, and what was not known durable runs again. (Once,
// behind the pooler, the lost commits of the lines before were taken to be on the disk by the run's
// last durable point, made on the server started again, and one line was counted with its old rows;
// and row 0, moved after that point, was lost with the next crash.)
TEST(ProgramPostgres, ACrashOfTheServerTakesBackNoLineTheRunCounted) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  enum class Crash { BackAtOnce, ForGood, OneProcess };
  struct Case {
    const char* name;
    const char* point;  // where it crashes ("" after the run)
    Crash crash;
    bool pooled;  // through pgbouncer in transaction mode
  } cases[] = {
      {"in the middle of the run, back at once", "committed runit trace 0#4", Crash::BackAtOnce, false},
      {"after the run", "", Crash::BackAtOnce, false},
      {"in the middle of the run, for good", "committed rhour trace 0#4", Crash::ForGood, false},
      {"through the pooler, after the condition line", "station line#5", Crash::BackAtOnce, true},
      {"through the pooler, before the run's summary", "run summary", Crash::BackAtOnce, true},
      {"through the pooler, in the middle of a line", "committed rhour trace 0#5", Crash::BackAtOnce, true},
      {"through the pooler, one server process killed after the condition line", "station line#5",
       Crash::OneProcess, true},
      {"through the pooler, one server process killed before the run's summary", "run summary",
       Crash::OneProcess, true},
      {"through the pooler, after the run", "", Crash::BackAtOnce, true}};
  std::unique_ptr<testing::Pooler> pooler;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GaugeRun g(c);
    if (k.pooled) {
      std::string whyNot;
      if (!pooler) pooler = testing::Pooler::start(c, "transaction", &whyNot);
      if (!pooler) GTEST_SKIP() << whyNot;
      // A condition on a stored value that does not hold, after the third line: its read leaves the
      // program's connection idle at the pooler until the next line sends its passes.
      g.stationLines.insert(g.stationLines.begin() + 3,
                            "IF; " + dsidOf(0) + "; Check; ; rday; -1; P1>1000000");
      g.folder = g.folderFor(pooler->connString(g.database));
    }
    const bool back = k.crash != Crash::ForGood;
    testing::ProgramResult r;
    if (*k.point) {
      bool crashed = false;
      r = runPausedAt(
          *g.folder, k.point,
          [&] {
            if (k.crash == Crash::OneProcess) {
              c.crashOneProcess();
              return;
            }
            c.crash();
            if (back) c.restart();
          },
          crashed);
      ASSERT_TRUE(crashed);
    } else {
      r = runProgram(g.folder->run({"BATCH"}));
    }
    ASSERT_FALSE(r.timedOut);
    c.crash();
    c.restart();
    const int counted = g.countedLines();
    EXPECT_GE(counted, 0) << g.folder->log();
    EXPECT_GE(g.wholeLines(), counted) << g.folder->log();
    for (int line = 0; line < kGaugeLines; ++line)
      if (g.line(line) != GaugeRun::Line::Whole) {
        EXPECT_NE(g.folder->log().find(" " + dsidOf(line) + " "), std::string::npos) << g.folder->log();
      }
    if (back) {
      EXPECT_EQ(r.status, 0) << g.folder->log();
      EXPECT_EQ(counted, kGaugeLines) << g.folder->log();
      EXPECT_TRUE(g.rowZeroMoved()) << g.folder->log();
    } else {
      EXPECT_LT(counted, kGaugeLines) << g.folder->log();
    }
    if (g.rowZeroMoved()) {
      EXPECT_EQ(g.wholeLines(), kGaugeLines) << g.folder->log();
    }
  }
}

// A database whose transactions are serializable (or repeatable read) by default: the program's
// passes still run at their own level, each once; the question whether tomorrow has its daily row,
// sent ahead of a line's passes, no longer drags the next pass into a transaction of its own that
// refuses that level.
TEST(ProgramPostgres, ADatabaseWhoseDefaultIsolationIsSerializableTakesEveryPassOnce) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  GaugeRun g(c);
  c.exec("postgres", "ALTER DATABASE " + g.database + " SET default_transaction_isolation = 'serializable'");
  const size_t logFrom = c.serverLog().size();
  const testing::ProgramResult r = runProgram(g.folder->run({"BATCH"}));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << g.folder->log();
  const std::string serverSaid = c.serverLog().substr(logFrom);
  EXPECT_EQ(serverSaid.find("must be called before any query"), std::string::npos) << serverSaid;
  EXPECT_EQ(serverSaid.find("ERROR"), std::string::npos) << serverSaid;
  EXPECT_EQ(g.wholeLines(), kGaugeLines);
  EXPECT_EQ(g.countedLines(), kGaugeLines) << g.folder->log();
}

// Another session holds rows a pass must replace (an open transaction of a person's tool): the
// pass waits for them as long as lock_timeout says (the program's own 60 s unless the connection
// or the server say otherwise; 2 s here) and then fails with a text naming the lock. The other lines
// are stored; that line is not counted, and row 0 stays.
TEST(ProgramPostgres, AWriteWaitingForALockAnotherSessionHoldsFailsAfterTheWait) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  GaugeRun g(c, {}, "Options=-c lock_timeout=2s;");
  const std::string locked = dsidOf(3);
  std::unique_ptr<db::Backend> holder = testing::openBackend(g.server, true);
  holder->begin();
  holder->run("update runit set value = value where datatype_site_id = " + locked);
  testing::ProgramRun run = g.folder->run({"BATCH"});
  run.timeout = std::chrono::seconds(40);
  const testing::ProgramResult r = runProgram(run);
  holder.reset();
  ASSERT_FALSE(r.timedOut) << g.folder->log();
  const std::string log = g.folder->log();
  EXPECT_NE(log.find(" " + locked + " RUNIT at Line "), std::string::npos) << log;
  EXPECT_NE(log.find("database is locked: another session held a lock this statement needed for longer than "
                     "lock_timeout (2s)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("relation \"runit\""), std::string::npos) << log;
  EXPECT_EQ(testing::countRows(g.server, "select * from runit where value=-1 and datatype_site_id=" + locked),
            1);
  EXPECT_EQ(g.wholeLines(), kGaugeLines - 1);
  EXPECT_EQ(g.countedLines(), kGaugeLines - 1) << log;
  EXPECT_FALSE(g.rowZeroMoved());
  // Without a word in the connection string or on the server, the program waits 60 s.
  EXPECT_EQ(db::PostgresBackend(db::postgresParameters(c.connString(g.database)), true)
                .run("select current_setting('lock_timeout')")
                .cells.at(0)
                .toString(),
            "1min");
}

// With "Overwrite Protected Source 5", the daily extremes' passes first delete their whole period
// by day numbers, which the server compares with its date column as those days: the protected row
// is replaced and nothing is said.
TEST(ProgramPostgres, TheDailyExtremesOverwriteProtectedRowsOnTheServer) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  GaugeRun g(c, {"Overwrite Protected Source 5= True"});
  testing::execSql(g.server,
                   "update rdaymax set source=5; update rdaymin set source=5; update rday set source=5");
  const testing::ProgramResult r = runProgram(g.folder->run({"BATCH"}));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << g.folder->log();
  EXPECT_EQ(g.folder->count("hdbmax"), 0) << g.folder->log();
  EXPECT_EQ(g.folder->count("hdbmin"), 0) << g.folder->log();
  EXPECT_EQ(g.wholeLines(), kGaugeLines);
  EXPECT_EQ(testing::countRows(g.server, "select * from rdaymax where source=5"), 0);
}

// The database cancels a statement that runs longer than its statement_timeout: here a line's
// delete of its unit values, waiting for rows another session holds. That pass ends there, undone
// whole: the line is not counted, row 0 stays, and the period keeps its old row alone. (Once the
// pass went on the careful way, counted the cancelled delete as a row's error, stored the new rows
// beside the old one, and the line was counted.)
TEST(ProgramPostgres, AStatementTimeoutEndsThePassAndItsLineIsNotCounted) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  GaugeRun g(c);
  c.exec("postgres", "ALTER DATABASE " + g.database + " SET statement_timeout = '1s'");
  const std::string locked = dsidOf(3);
  std::unique_ptr<db::Backend> holder = testing::openBackend(g.server, true);
  holder->begin();
  holder->run("update runit set value = value where datatype_site_id = " + locked);
  testing::ProgramRun run = g.folder->run({"BATCH"});
  run.timeout = std::chrono::seconds(60);
  const testing::ProgramResult r = runProgram(run);
  holder.reset();
  ASSERT_FALSE(r.timedOut) << g.folder->log();
  const std::string log = g.folder->log();
  EXPECT_NE(log.find(" " + locked + " RUNIT at Line "), std::string::npos) << log;
  EXPECT_NE(log.find("canceling statement due to statement timeout"), std::string::npos) << log;
  EXPECT_EQ(testing::countRows(g.server, "select * from runit where datatype_site_id=" + locked), 1);
  EXPECT_EQ(testing::countRows(g.server, "select * from runit where value=-1 and datatype_site_id=" + locked),
            1);
  for (int k = 0; k < kGaugeLines; ++k)
    if (k != 3) {
      EXPECT_EQ(g.line(k), GaugeRun::Line::Whole) << dsidOf(k);
    }
  EXPECT_EQ(g.countedLines(), kGaugeLines - 1) << log;
  EXPECT_FALSE(g.rowZeroMoved());
}

// Four programs at once through a connection pooler (pgbouncer), thirty lines each over the same
// series. In transaction mode the pooler hands each transaction whichever server connection is
// free: the program finds it is behind a pooler and keeps nothing on its session (no statement
// prepared by name, its settings made in each transaction), in session mode as well. Every program
// stores and counts every line, and every line is whole. (Once, in transaction mode, a statement
// prepared on one server connection was asked for on another, the careful run of the pass counted
// the failed insert as a row's error, and periods were emptied while their lines were counted.)
TEST(ProgramPostgres, FourProgramsThroughAConnectionPoolerStoreEveryLineWhole) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  constexpr int kLines = 30, kPrograms = 4;
  for (const char* mode : {"transaction", "session"}) {
    SCOPED_TRACE(mode);
    std::string whyNot;
    std::unique_ptr<testing::Pooler> pooler = testing::Pooler::start(c, mode, &whyNot);
    if (!pooler) GTEST_SKIP() << whyNot;
    GaugeRun g(c, {}, "", kLines);
    EXPECT_TRUE(db::PostgresBackend(db::postgresParameters(pooler->connString(g.database)), true).pooled());
    EXPECT_FALSE(db::PostgresBackend(db::postgresParameters(c.connString(g.database)), true).pooled());
    std::vector<std::unique_ptr<ProgramFolder>> folders;
    for (int k = 0; k < kPrograms; ++k) folders.push_back(g.folderFor(pooler->connString(g.database)));
    std::vector<testing::ProgramResult> results(kPrograms);
    std::vector<std::thread> others;
    for (int k = 1; k < kPrograms; ++k) {
      others.emplace_back([&, k] {
        testing::ProgramRun run = folders[static_cast<size_t>(k)]->run({"BATCH"});
        run.timeout = std::chrono::seconds(120);
        results[static_cast<size_t>(k)] = runProgram(run);
      });
    }
    testing::ProgramRun run = folders[0]->run({"BATCH"});
    run.timeout = std::chrono::seconds(120);
    results[0] = runProgram(run);
    for (std::thread& other : others) other.join();
    for (size_t k = 0; k < folders.size(); ++k) {
      const std::string log = folders[k]->log();
      EXPECT_FALSE(results[k].timedOut) << log;
      EXPECT_EQ(results[k].status, 0) << log << pooler->log();
      EXPECT_EQ(GaugeRun::countedLines(*folders[k]), kLines) << log;
      EXPECT_EQ(log.find("prepared statement"), std::string::npos) << log;
    }
    EXPECT_EQ(g.wholeLines(), kLines);
  }
}

// The network path to the server stops forwarding in the middle of a run without closing the
// connection (a firewall that dropped it): the program waits for the server's answer no longer than
// its deadline ("Command Timeout=3" here; two minutes unless the connection string says), then takes
// the connection as lost, ends the server's session it leaves behind, makes a new one, and runs
// again what the old one may have taken. Every line is stored whole and counted, and row 0 moves.
// (Once the run waited in poll for as long as the path stayed so.)
TEST(ProgramPostgres, AConnectionThatStopsAnsweringIsGivenUpAtTheDeadline) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  testing::StallingProxy proxy(c.port());
  GaugeRun g(c);
  std::string conn = c.connString(g.database);
  const std::string direct = ":" + std::to_string(c.port()) + ";";
  conn.replace(conn.find(direct), direct.size(), ":" + std::to_string(proxy.port()) + ";");
  g.folder = g.folderFor(conn + "Command Timeout=3;");
  bool stalled = false;
  const auto began = std::chrono::steady_clock::now();
  const testing::ProgramResult r = runPausedAt(
      *g.folder, "committed rhour trace 0#3", [&] { proxy.stall(); }, stalled);
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_TRUE(stalled);
  ASSERT_FALSE(r.timedOut) << g.folder->log();
  EXPECT_EQ(r.status, 0) << g.folder->log();
  EXPECT_LT(took, std::chrono::seconds(40)) << g.folder->log();
  EXPECT_GE(proxy.accepted(), 2);
  for (int k = 0; k < kGaugeLines; ++k) EXPECT_EQ(g.line(k), GaugeRun::Line::Whole) << dsidOf(k);
  EXPECT_EQ(g.countedLines(), kGaugeLines) << g.folder->log();
  EXPECT_TRUE(g.rowZeroMoved());
}

}  // namespace
}  // namespace fw
