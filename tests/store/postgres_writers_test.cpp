// Writers on a PostgreSQL server, where several programs write at once.
#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <set>
#include <thread>

#include "platform/db/ado.h"
#include "platform/db/connection_string.h"
#include "platform/db/postgres_backend.h"
#include "platform/vb/format.h"
#include "store/connection.h"
#include "store/daily_writer.h"
#include "store/hourly_writer.h"
#include "store/series_writer.h"
#include "store/stored_rows.h"
#include "store/unit_writer.h"
#include "support/postgres_cluster.h"
#include "support/postgres_session.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

using testing::HdbEngine;
using testing::PostgresCluster;

const vb::VbDate kDay0 = 45444;  // 06/01/2024

// Two programs write the same DSID's period at the same moment, round after round: the period
// holds one pass's rows each time, whole, with none lost and none twice.
TEST(PostgresWriters, TwoWritersOfOnePeriodLeaveOnePassWhole) {
  FW_REQUIRE_POSTGRES();
  testing::TestSession a;
  testing::TestSession b;
  const auto file = testing::openTestHdb(a.s, HdbEngine::AdoPostgres);
  b.s.store.HdbConnString = a.s.store.HdbConnString;
  openHDB(b.s);
  ASSERT_EQ(b.s.run.LastError, "");
  a.s.run.BatchMode = b.s.run.BatchMode = true;

  constexpr int kDays = 40;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const double va = 100 + round, vb = 200 + round;
    a.s.store.DaySeries.clear();
    b.s.store.DaySeries.clear();
    for (int i = 0; i < kDays; ++i) {
      a.s.store.DaySeries.push_back({kDay0 + i, va, 0});
      b.s.store.DaySeries.push_back({kDay0 + i, vb, 0});
    }
    std::barrier start(2);
    auto writer = [&](Session& s) {
      start.arrive_and_wait();
      hdbdaily(s, "1001", kDays - 1, 2, 1);
    };
    std::thread ta(writer, std::ref(a.s));
    std::thread tb(writer, std::ref(b.s));
    ta.join();
    tb.join();

    const auto rows = testing::storedRows(file, "rday");
    ASSERT_EQ(rows.size(), static_cast<size_t>(kDays));
    std::set<double> values;
    std::set<vb::VbDate> dates;
    for (const auto& r : rows) {
      values.insert(r.value);
      dates.insert(r.date);
    }
    EXPECT_EQ(dates.size(), static_cast<size_t>(kDays));
    ASSERT_EQ(values.size(), 1u) << "a mix of the two passes";
    EXPECT_TRUE(*values.begin() == va || *values.begin() == vb);
    // A pass that gave way ran again and succeeded: nothing was reported.
    for (const auto* s : {&a.s, &b.s})
      EXPECT_TRUE(s->errlog.written().empty()) << s->errlog.written().front();
  }
}

// Two programs write thirty series each at the same moment. On a small table the server locks
// whole pages or the table for its serializable checks, so passes of different series conflict
// too, and the same pass may conflict more than once: each runs again until it is whole, and
// nothing is reported.
TEST(PostgresWriters, WritersOfManySeriesAtOnceRunAgainUntilTheirPassesAreWhole) {
  FW_REQUIRE_POSTGRES();
  for (int fresh = 0; fresh < 2; ++fresh) {
    SCOPED_TRACE(fresh);
    testing::TestSession a;
    testing::TestSession b;
    const auto file = testing::openTestHdb(a.s, HdbEngine::AdoPostgres);
    b.s.store.HdbConnString = a.s.store.HdbConnString;
    openHDB(b.s);
    a.s.run.BatchMode = b.s.run.BatchMode = true;
    std::barrier start(2);
    auto writer = [&](Session& s, double v) {
      start.arrive_and_wait();
      for (int dsid = 1001; dsid < 1031; ++dsid) {
        s.store.DaySeries.clear();
        for (int i = 0; i < 20; ++i) s.store.DaySeries.push_back({kDay0 + i, v, 0});
        hdbdaily(s, std::to_string(dsid), 19, 2, 1);
      }
    };
    std::thread ta(writer, std::ref(a.s), 1.0);
    std::thread tb(writer, std::ref(b.s), 2.0);
    ta.join();
    tb.join();
    for (const auto* s : {&a.s, &b.s})
      EXPECT_TRUE(s->errlog.written().empty()) << s->errlog.written().front();
    EXPECT_EQ(testing::countRows(file, "select * from rday"), 30 * 20);
  }
}

// Ends the program's sessions on the server, as an administrator (pg_terminate_backend), a restart
// or a network cut would.
void endProgramSessions(const std::filesystem::path& file) {
  testing::execSql(file,
                   "select pg_terminate_backend(pid) from pg_stat_activity where application_name = "
                   "'flumewright' and datname = current_database();");
}

// The server goes away under a connection (a restart, a network cut, an administrator ending the
// session): the write that meets it runs again on a connection made anew and stores its rows,
// saying nothing. A server that cannot be reached fails the write with its text, and the next write
// once it is back connects again.
TEST(PostgresWriters, AWriteThatMeetsALostConnectionRunsAgainOnANewOne) {
  FW_REQUIRE_POSTGRES();
  testing::TestSession t;
  Session& s = t.s;
  const auto file = testing::openTestHdb(s, HdbEngine::AdoPostgres);
  s.run.BatchMode = true;
  endProgramSessions(file);
  s.store.DaySeries = {{kDay0, 1, 0}, {kDay0 + 1, 2, 0}};
  hdbdaily(s, "1001", 1, 2, 1);
  EXPECT_EQ(s.run.LastError, "");
  EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();
  EXPECT_EQ(testing::storedRows(file, "rday").size(), 2u);

  PostgresCluster& cluster = *PostgresCluster::get();
  cluster.crash();
  s.store.DaySeries = {{kDay0, 3, 0}, {kDay0 + 1, 4, 0}};
  hdbdaily(s, "1001", 1, 2, 1);
  EXPECT_NE(s.run.LastError, "");
  EXPECT_EQ(s.run.PassesLostToDatabase, 1);
  cluster.restart();
  s.run.LastError.clear();
  s.store.DaySeries = {{kDay0, 5, 0}, {kDay0 + 1, 6, 0}};
  hdbdaily(s, "1001", 1, 2, 1);
  EXPECT_EQ(s.run.LastError, "");
  EXPECT_EQ(testing::storedRows(file, "rday"),
            (std::vector<testing::Stored>{{kDay0, 5, 2}, {kDay0 + 1, 6, 2}}));
}

// ---- a pass's rows sent together ----------------------------------------------------------------

const vb::VbDate kDay = 45448;  // 06/05/2024
vb::VbDate q(double n) {
  return vb::roundToSecond(kDay + n / 96.0);
}  // 15-minute steps
vb::VbDate hour(double n) {
  return vb::roundToSecond(kDay + n / 24.0);
}
constexpr double kWithinTheSecond = 0.4 / 86400;  // a time that rounds to the one before it

// What a writer call leaves: what it said, what it stored, what it fed the alert.
struct Aftermath {
  std::vector<std::string> log;
  std::string lastError;
  std::string pane;
  std::vector<testing::Stored> rows;
  double alertValue = 0;
  bool operator==(const Aftermath&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Aftermath& a) {
  o << "log:";
  for (const auto& l : a.log) o << "\n  " << l;
  o << "\nlast error: " << a.lastError << "\npane: " << a.pane << "\nalert: " << a.alertValue << "\n"
    << a.rows.size() << " rows:";
  for (const auto& r : a.rows) o << " " << r;
  return o;
}

struct TogetherCase {
  const char* name;
  const char* table;
  std::vector<testing::Stored> stored;  // DSID 1001's rows before the call
  const char* refusedWhen;              // inserts fail as "value out of range" when this holds ("": never)
  std::function<void(Session&)> write;
  size_t lines;  // error-log lines the call writes
};

// With `again` the call runs twice, DSID 1001's rows seeded anew before the second, and the second
// is what counts: on a server it is a pass over a series whose select the connection has answered
// before, which goes in one round trip with that select as a check.
Aftermath writeOn(HdbEngine engine, const TogetherCase& c, bool again = false) {
  testing::TestSession t;
  Session& s = t.s;
  const auto file = testing::openTestHdb(s, engine);
  s.run.BatchMode = true;
  auto seed = [&] {
    for (const auto& r : c.stored) testing::storeRow(file, c.table, r.date, r.value, r.source);
  };
  seed();
  if (*c.refusedWhen)
    testing::refuseInserts(file, c.table, "out_of_range", testing::Refusal::OutOfRange, c.refusedWhen);
  size_t logFrom = 0;
  if (again) {
    c.write(s);
    testing::execSql(file, std::string("delete from ") + c.table + " where datatype_site_id=1001");
    seed();
    logFrom = s.errlog.written().size();
    s.run.LastError.clear();
    s.log.clear();
    s.run.Alert = {};
  }
  c.write(s);
  // A faulty command's line ends in the engine's own text, which is each engine's: compared as far
  // as the number.
  std::vector<std::string> log(s.errlog.written().begin() + static_cast<ptrdiff_t>(logFrom),
                               s.errlog.written().end());
  for (std::string& line : log)
    if (const size_t at = line.find(" -2147217900  "); at != std::string::npos) line.resize(at + 12);
  return {log, s.run.LastError, s.log.Text, testing::storedRows(file, c.table), s.run.Alert.AlertValue};
}

void writeUnits(Session& s, std::vector<SeriesPoint> series) {
  s.store.UnitSeries = std::move(series);
  int32_t last = static_cast<int32_t>(s.store.UnitSeries.size()) - 1;
  bool written = false;
  hdbunit(s, "1001", 5, 2, 1, last, written, false);
}

// Four days of one daily series from `v` upward, written as one pass.
void writeDays(Session& s, const std::string& dsid, double v) {
  s.store.DaySeries.clear();
  for (int i = 0; i < 4; ++i) s.store.DaySeries.push_back({kDay + i, v + i, 0});
  hdbdaily(s, dsid, 3, 2, 1);
}

// The numbers of a result's cells, row after row.
std::vector<double> numbersOf(const db::QueryResult& r) {
  std::vector<double> v;
  for (const vb::Variant& c : r.cells) v.push_back(c.toDouble());
  return v;
}

// From now on the server refuses a daily row of `value`, as a rule of its own would (a check the
// row breaks: a row's own refusal).
void refuseDayValue(const std::filesystem::path& file, int value) {
  const std::string v = std::to_string(value);
  testing::execSql(
      file,
      "create function fw_refuse() returns trigger language plpgsql as $$ begin if new.value = " + v +
          " then raise exception 'value " + v +
          " refused' using errcode = 'check_violation'; end if; return new; end $$; create trigger refuse "
          "before insert on rday "
          "for each row execute function fw_refuse();");
}

// A series' values in a table, in time order, read on a connection of their own.
std::vector<double> valuesOf(const std::filesystem::path& file, const std::string& table,
                             const std::string& dsid) {
  return numbersOf(testing::openBackend(file)->run(
      "select value from " + table + " where datatype_site_id=" + dsid + " order by date_time"));
}

// A batch session whose store is the test server, and the program's connection to it.
using PostgresPasses = testing::PostgresSession;

// On a server the rows of a pass go together and come back answered together; what the writers
// then log, count, store and feed is what SQLite's rows, sent one by one, give: duplicates (kept
// out by the server without failing the others), rows refused for another reason (the rows go one
// by one then), and the last added time deciding which element comes next.
TEST(PostgresWriters, RowsSentTogetherSayAndStoreWhatRowsSentOneByOneDo) {
  FW_REQUIRE_POSTGRES();
  const std::vector<TogetherCase> cases = {
      {"a unit time stored outside the period is a duplicate; the time after it is still later than the "
       "last one added",
       "runit",
       {{q(50), 1, 2}},
       "",
       [](Session& s) {
         writeUnits(s, {{q(0), 5, 0}, {q(50), 6, 0}, {q(1), 7, 0}});
       },
       1},
      {"two times within one second: the second is a duplicate of the first",
       "runit",
       {},
       "",
       [](Session& s) {
         writeUnits(s, {{q(0), 5, 0}, {q(0) + kWithinTheSecond, 6, 0}, {q(1), 7, 0}});
       },
       1},
      {"the eleventh duplicate ends the pass, which is undone", "runit",
       [] {
         std::vector<testing::Stored> r;
         for (int k = 0; k < 11; ++k) r.push_back({q(100 + k), 1, 2});
         return r;
       }(),
       "",
       [](Session& s) {
         std::vector<SeriesPoint> v = {{q(0), 5, 0}};
         for (int k = 0; k < 11; ++k) v.push_back({q(100 + k), 6, 0});
         v.push_back({q(1), 7, 0});
         writeUnits(s, v);
       },
       11},
      {"the alert sums the rows added, not the duplicate",
       "runit",
       {{q(50), 1, 2}},
       "",
       [](Session& s) {
         FloodAlertTracker& a = s.run.Alert;
         a.AlertActive = 3;
         a.AlertSumCount = 4;
         a.AlertLevel = 1000;
         a.AlertCrossDates.assign(1, 0);
         a.AlertFromTime = q(-1);
         writeUnits(s, {{q(0), 100, 0}, {q(1), 3, 0}, {q(50), 50, 0}, {q(2), 4, 0}, {q(3), 5, 0}});
       },
       1},
      {"a row refused for another reason among duplicates",
       "runit",
       {{q(50), 1, 2}},
       "new.value = 7",
       [](Session& s) {
         writeUnits(s, {{q(0), 5, 0}, {q(50), 6, 0}, {q(1), 7, 0}, {q(2), 8, 0}});
       },
       2},
      {"more rows than one round trip carries, a duplicate and a refused row among them",
       "runit",
       {},
       "new.value = 7",
       [](Session& s) {
         std::vector<SeriesPoint> v;
         for (int n = 0; n < 2500; ++n) {
           v.push_back({q(n), n == 2200 ? 7.0 : 10 + n % 50, 0});
           if (n == 1500) v.push_back({q(n) + kWithinTheSecond, 11, 0});
         }
         writeUnits(s, v);
       },
       2},
      {"a daily duplicate outside the period",
       "rday",
       {{kDay + 5, 1, 2}},
       "",
       [](Session& s) {
         s.store.DaySeries = {{kDay, 5, 0}, {kDay + 5, 6, 0}, {kDay + 1, 7, 0}};
         hdbdaily(s, "1001", 2, 2, 1);
       },
       1},
      {"a protected day and a daily duplicate outside the period: the pane names the protected day once",
       "rday",
       {{kDay + 1, 1, 5}, {kDay + 5, 1, 2}},
       "",
       [](Session& s) {
         s.store.DaySeries = {{kDay, 5, 0}, {kDay + 5, 6, 0}, {kDay + 1, 7, 0}, {kDay + 2, 8, 0}};
         hdbdaily(s, "1001", 3, 2, 1);
       },
       1},
      {"an hourly duplicate outside the period",
       "rhour",
       {{hour(10), 1, 2}},
       "",
       [](Session& s) {
         s.settings.writeHourly = true;
         s.store.HourSeries = {{hour(0), 5, 0}, {hour(10), 6, 0}, {hour(1), 7, 0}};
         int32_t last = 2;
         hdbhourly(s, "1001", 1, 2, 0, last, 1, "", 1, hour(13.25));
       },
       1},
  };
  for (const TogetherCase& c : cases) {
    for (const bool again : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (again ? ", written again" : ""));
      const Aftermath server = writeOn(HdbEngine::AdoPostgres, c, again);
      EXPECT_EQ(server, writeOn(HdbEngine::AdoSqlite, c, again));
      EXPECT_EQ(server.log.size(), c.lines) << server;
    }
  }
}

// The rows of a clean pass reach the server together, in the pass's own transaction: no savepoint
// of their own (a row added inside one carries the savepoint's transaction id, not the pass's),
// since the pass is undone whole at any failure and then runs again the careful way.
TEST(PostgresWriters, APassSendsItsRowsInOneGoWithoutASavepoint) {
  FW_REQUIRE_POSTGRES();
  testing::TestSession t;
  const auto file = testing::openTestHdb(t.s, HdbEngine::AdoPostgres);
  // The pass's own transaction id, as a trigger on its insert sees it.
  testing::execSql(
      file,
      "create table fw_pass (xid bigint); create function fw_note_pass() returns trigger language "
      "plpgsql as $$ begin insert into fw_pass values (txid_current() % 4294967296); return null; "
      "end $$; create trigger note_pass after insert on runit for each statement execute function "
      "fw_note_pass();");
  std::vector<SeriesPoint> v;
  for (int n = 0; n < 300; ++n) v.push_back({q(n), 10.0 + n, 0});
  writeUnits(t.s, v);
  EXPECT_TRUE(t.s.errlog.written().empty());
  EXPECT_EQ(testing::storedRows(file, "runit").size(), 300u);
  const auto b = testing::openBackend(file);
  EXPECT_EQ(b->run("select distinct cast(xmin as text) from runit").rowCount(), 1u);
  EXPECT_EQ(b->run("select count(*) from fw_pass").cells.at(0).toLong(), 1) << "one insert statement";
  EXPECT_EQ(
      b->run(
           "select count(*) from runit where cast(cast(xmin as text) as bigint) = (select xid from fw_pass)")
          .cells.at(0)
          .toLong(),
      300);
}

// A transaction begun whole holds its rows back for the commit: one undone before they were sent
// leaves nothing behind (not even the statement it would have prepared for them), one whose rows
// the table refuses fails whole at its commit with the server well, and the next one after either
// stores its rows.
TEST(PostgresWriters, ATransactionBegunWholeStoresAllOrNothingAndTheNextOneStartsClean) {
  FW_REQUIRE_POSTGRES();
  testing::TestSession t;
  const auto file = testing::openTestHdb(t.s, HdbEngine::AdoPostgres);
  const auto b = testing::openBackend(file, true);
  const std::vector<std::string> columns = {"datatype_site_id", "date_time", "value", "source"};
  auto rows = [](int from, int count) {
    std::vector<std::vector<vb::Variant>> r;
    for (int n = from; n < from + count; ++n)
      r.push_back({vb::Variant(int32_t{1001}), vb::Variant::Date(q(n)), vb::Variant(10.0 + n),
                   vb::Variant(int16_t{2})});
    return r;
  };
  db::TxnId level = b->beginWhole();
  b->runLater("delete from runit where datatype_site_id=1001");
  for (const db::RowOutcome& o : b->insertRows("runit", columns, rows(0, 5))) EXPECT_FALSE(o);
  b->rollback(level);
  EXPECT_FALSE(b->failedWhole());
  EXPECT_TRUE(testing::storedRows(file, "runit").empty());

  level = b->beginWhole();
  b->insertRows("runit", columns, rows(0, 3));
  b->commit(level);
  EXPECT_EQ(testing::storedRows(file, "runit").size(), 3u);

  level = b->beginWhole();
  b->insertRows("runit", columns, rows(2, 3));  // q(2) is stored already
  EXPECT_THROW(b->commit(level), vb::Error);
  EXPECT_TRUE(b->failedWhole());
  EXPECT_FALSE(b->inTransaction());
  EXPECT_EQ(testing::storedRows(file, "runit").size(), 3u);

  level = b->beginWhole();
  EXPECT_FALSE(b->failedWhole());
  b->runLater("delete from runit where datatype_site_id=1001");
  b->insertRows("runit", columns, rows(2, 3));
  b->commit(level);
  EXPECT_EQ(testing::storedRows(file, "runit").size(), 3u);
  EXPECT_EQ(testing::storedRows(file, "runit").front().date, q(2));
}

// A transaction begun whole reaches the server in one pipeline at its commit, and runs there at
// the isolation it was begun with whatever the session's default: serializable for one begun
// whole, read committed under its series' lock for a writer pass.
TEST(PostgresWriters, ATransactionSentAtItsCommitKeepsTheIsolationItWasBegunWith) {
  FW_REQUIRE_POSTGRES();
  testing::TestSession t;
  const auto file = testing::openTestHdb(t.s, HdbEngine::AdoPostgres);
  testing::execSql(file, "create table fw_levels (level text)");
  const auto b = testing::openBackend(file, true);
  for (const char* fallback : {"repeatable read", "read uncommitted"}) {
    SCOPED_TRACE(fallback);
    b->run(std::string("set default_transaction_isolation = '") + fallback + "'");
    const std::string note = "insert into fw_levels values (current_setting('transaction_isolation'))";
    db::TxnId level = b->beginWhole();
    b->runLater(note);
    b->commit(level);
    level = b->beginPass({"rday", "1001"}, true);
    b->runLater(note);
    b->commit(level);
    const db::QueryResult r = b->run("select level from fw_levels");
    ASSERT_EQ(r.cells.size(), 2u);
    EXPECT_EQ(r.cells[0].toString(), "serializable");
    EXPECT_EQ(r.cells[1].toString(), "read committed");
    b->run("delete from fw_levels");
  }
}

// The server gives up the pass (a serialization failure, as another program's write causes) at a
// row in the middle of those sent together: the pass runs again and, once through, says nothing;
// one that keeps meeting it is reported at that row after its last run, and its period stays.
TEST(PostgresWriters, AConflictMetByRowsSentTogetherRunsThePassAgain) {
  FW_REQUIRE_POSTGRES();
  for (const int conflicts : {1, 1000}) {
    SCOPED_TRACE(conflicts);
    testing::TestSession t;
    Session& s = t.s;
    s.run.BatchMode = true;
    const auto file = testing::openTestHdb(s, HdbEngine::AdoPostgres);
    for (int n = 0; n < 4; ++n) testing::storeRow(file, "runit", q(n), 1, 2);
    // A sequence counts the meetings: it is not undone with the pass.
    testing::execSql(file,
                     "create sequence fw_meetings; create function fw_conflict() returns trigger language "
                     "plpgsql as $$ begin if new.value = 7 then if nextval('fw_meetings') <= " +
                         std::to_string(conflicts) +
                         " then raise exception 'could not serialize access' using errcode = '40001'; "
                         "end if; end if; return new; end $$; create trigger conflict before insert on "
                         "runit for each row execute function fw_conflict();");
    writeUnits(s, {{q(0), 5, 0}, {q(1), 6, 0}, {q(2), 7, 0}, {q(3), 8, 0}});
    const auto rows = testing::storedRows(file, "runit");
    const int32_t meetings =
        testing::openBackend(file)->run("select last_value from fw_meetings").cells.at(0).toLong();
    if (conflicts == 1) {
      EXPECT_EQ(meetings, 2) << "the pass ran twice";
      EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();
      EXPECT_EQ(s.run.LastError, "");
      EXPECT_EQ(rows, (std::vector<testing::Stored>{{q(0), 5, 2}, {q(1), 6, 2}, {q(2), 7, 2}, {q(3), 8, 2}}));
    } else {
      EXPECT_GT(meetings, 2) << "the pass ran again and again";
      EXPECT_EQ(
          s.run.LastError.rfind("06-05-2024 00:30 1001 RUNIT at Line  2  could not serialize access\n", 0),
          0u)
          << s.run.LastError;
      EXPECT_EQ(rows, (std::vector<testing::Stored>{{q(0), 1, 2}, {q(1), 1, 2}, {q(2), 1, 2}, {q(3), 1, 2}}));
    }
  }
}

// A pass over a series whose select of protected rows the connection has had answered before waits
// for the server once: the select goes with the rows and the commit, as a check. When the period
// holds a protected row after all, the check fails the pass, which runs again with its select
// answered first, keeps the row and says so once.
TEST_F(PostgresPasses, APassWaitsForTheServerOnceUnlessItsPeriodHoldsAProtectedRow) {
  auto days = [&](const std::string& dsid, double v) {
    const uint64_t before = server->roundTrips();
    writeDays(s, dsid, v);
    return server->roundTrips() - before;
  };
  auto units = [&](double v) {
    const uint64_t before = server->roundTrips();
    writeUnits(s, {{q(0), v, 0}, {q(1), v + 1, 0}, {q(2), v + 2, 0}});
    return server->roundTrips() - before;
  };
  // The first pass of the connection over a table has its select answered first (and the server
  // tell the table's columns).
  EXPECT_GT(days("1002", 1), 1u);
  EXPECT_EQ(days("1001", 10), 1u);
  EXPECT_EQ(
      testing::storedRows(file, "rday"),
      (std::vector<testing::Stored>{{kDay, 10, 2}, {kDay + 1, 11, 2}, {kDay + 2, 12, 2}, {kDay + 3, 13, 2}}));
  EXPECT_GT(units(5), 1u);
  EXPECT_EQ(units(6), 1u);

  testing::execSql(file, "update rday set value=99, source=5 where datatype_site_id=1001 and date_time=" +
                             testing::dateSql(kDay + 1));
  testing::execSql(file, "update runit set value=77, source=5 where datatype_site_id=1001 and date_time=" +
                             testing::dateSql(q(1)));
  EXPECT_EQ(days("1001", 20), 4u) << "the check, its rollback, the select, the rows";
  EXPECT_EQ(
      testing::storedRows(file, "rday"),
      (std::vector<testing::Stored>{{kDay, 20, 2}, {kDay + 1, 99, 5}, {kDay + 2, 22, 2}, {kDay + 3, 23, 2}}));
  EXPECT_EQ(s.log.Text, vb::Format(kDay + 1, "mm/dd/yyyy") + "daily source 5 protected\r\n");
  EXPECT_EQ(s.store.DaySeries[1].date, 0) << "kept out of the append, as on every engine";
  EXPECT_EQ(units(7), 4u);
  EXPECT_EQ(testing::storedRows(file, "runit"),
            (std::vector<testing::Stored>{{q(0), 7, 2}, {q(1), 77, 5}, {q(2), 9, 2}}));
  EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();
  EXPECT_EQ(s.run.LastError, "");
}

// Inside a line the passes are committed without waiting for their answers, which are read at the
// line's end. A pass whose answer says it failed is handled then as it would have been at once, as
// its own: its refused row is said with its DSID and element and its other rows stored, a protected
// row it met is kept and the rest stored, and the passes sent after it (which the server skips) run again.
// The rows stored count only what the server kept.
TEST_F(PostgresPasses, APassAnsweredLaterThatFailsIsHandledAsItsOwnAtTheLinesEnd) {
  const auto days = [&](const std::string& dsid, double v) { writeDays(s, dsid, v); };
  const auto values = [&](const std::string& table, const std::string& dsid) {
    return valuesOf(file, table, dsid);
  };
  // The first pass over a table has its select answered at once.
  days("1003", 1);
  writeUnits(s, {{q(5), 1, 0}});
  refuseDayValue(file, 13);
  testing::storeRow(file, "runit", q(1), 77, 5);
  const int64_t storedBefore = s.run.RowsStored;

  answerPassesLater(s, true);
  const uint64_t before = server->roundTrips();
  days("1001", 10);  // its fourth day, 13, is refused
  days("1002", 20);
  writeUnits(s, {{q(0), 5, 0}, {q(1), 6, 0}, {q(2), 7, 0}});  // q(1) is protected
  EXPECT_EQ(server->roundTrips(), before) << "a pass waited for its answer";
  EXPECT_EQ(server->passesUnanswered(), 3u);
  EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();
  answerPassesLater(s, false);

  EXPECT_EQ(server->passesUnanswered(), 0u);
  EXPECT_EQ(values("rday", "1001"), (std::vector<double>{10, 11, 12}));
  EXPECT_EQ(values("rday", "1002"), (std::vector<double>{20, 21, 22, 23}));
  EXPECT_EQ(testing::storedRows(file, "runit"),
            (std::vector<testing::Stored>{{q(0), 5, 2}, {q(1), 77, 5}, {q(2), 7, 2}, {q(5), 1, 2}}));
  ASSERT_EQ(s.errlog.written().size(), 1u);
  const std::string& said = s.errlog.written().front();
  EXPECT_NE(said.find(" 1001 RDAY at Line  3  value 13 refused"), std::string::npos) << said;
  EXPECT_EQ(
      s.run.LastError.rfind(vb::Format(kDay + 3, "mm-dd-yyyy hh:mm ") + "1001 RDAY at Line  3  value 13", 0),
      0u)
      << s.run.LastError;
  EXPECT_EQ(s.run.RowsStored - storedBefore, 3 + 4 + 2);
  EXPECT_EQ(s.run.ProgramFault, "");
}

// A statement that is not a pass (here a read on the same connection) goes behind the passes sent
// before it, in the round trip that reads their answers; when one of them failed, it runs again
// first and the read is sent once more: the read sees their rows either way.
TEST_F(PostgresPasses, AReadAfterPassesAnsweredLaterSeesTheirRows) {
  const auto& b = s.store.HdbCnn.backend();
  writeUnits(s, {{q(5), 1, 0}});
  testing::storeRow(file, "runit", q(1), 77, 5);
  answerPassesLater(s, true);
  writeUnits(s, {{q(0), 5, 0}, {q(1), 6, 0}, {q(2), 7, 0}});
  EXPECT_EQ(b->passesUnanswered(), 1u);
  const db::QueryResult r =
      b->run("select value, source from runit where datatype_site_id=1001 order by date_time");
  EXPECT_EQ(b->passesUnanswered(), 0u);
  EXPECT_EQ(numbersOf(r), (std::vector<double>{5, 2, 77, 5, 7, 2, 1, 2}));
  // When every pass stored its rows, the read goes behind them and comes back with their answers.
  writeUnits(s, {{q(5), 8, 0}});
  s.store.DaySeries = {{kDay, 1, 0}, {kDay + 1, 2, 0}};
  hdbdaily(s, "1001", 1, 2, 1);
  const uint64_t before = server->roundTrips();
  EXPECT_EQ(b->run("select count(*) from runit where value=8").cells.at(0).toLong(), 1);
  EXPECT_EQ(server->roundTrips() - before, 1u) << "the read waited apart from the passes";
  EXPECT_EQ(b->passesUnanswered(), 0u);
  answerPassesLater(s, false);
  EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();
}

// A line's passes may stay unanswered while the next line sends its own: the server is asked for the
// first line's answers at its end, and they are read without a sync point, the next line's passes
// left unanswered behind them. A pass of the first line that failed is handled as its own (said with
// its DSID, its rows counted for its line); the next line's passes, which the server skipped after
// it, run again and count for the next line.
TEST_F(PostgresPasses, ALinesPassesAreAnsweredWhileTheNextLineSendsItsOwn) {
  const auto days = [&](const std::string& dsid, double v) { writeDays(s, dsid, v); };
  const auto values = [&](const std::string& dsid) { return valuesOf(file, "rday", dsid); };
  days("1009", 1);  // the first pass over a table has its select answered at once

  // Every pass committed: the first line's answers are read, the second line's stay unanswered.
  const uint64_t first = beginLinePasses(s);
  days("1001", 10);
  days("1002", 20);
  EXPECT_TRUE(endLinePasses(s));
  const uint64_t trips = server->roundTrips();
  const uint64_t second = beginLinePasses(s);
  days("1003", 30);
  EXPECT_TRUE(endLinePasses(s));
  settleLinePasses(s, first);
  EXPECT_EQ(server->roundTrips(), trips) << "a line waited for the server";
  EXPECT_EQ(server->passesUnanswered(), 1u);
  EXPECT_EQ(values("1001"), (std::vector<double>{10, 11, 12, 13}));
  settleLinePasses(s, second);
  EXPECT_EQ(server->passesUnanswered(), 0u);
  EXPECT_EQ(values("1003"), (std::vector<double>{30, 31, 32, 33}));
  EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();

  // A pass of the third line fails on the server while the fourth line sends its passes.
  refuseDayValue(file, 43);
  const int64_t storedBefore = s.run.RowsStored;
  const uint64_t third = beginLinePasses(s);
  days("1004", 40);  // its fourth day, 43, is refused
  EXPECT_TRUE(endLinePasses(s));
  const uint64_t fourth = beginLinePasses(s);
  days("1005", 50);
  days("1006", 60);
  EXPECT_TRUE(endLinePasses(s));
  EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();
  settleLinePasses(s, third);
  EXPECT_EQ(server->passesUnanswered(), 0u);
  ASSERT_EQ(s.errlog.written().size(), 1u);
  EXPECT_NE(s.errlog.written().front().find(" 1004 RDAY at Line  3  value 43 refused"), std::string::npos)
      << s.errlog.written().front();
  EXPECT_EQ(values("1004"), (std::vector<double>{40, 41, 42}));
  EXPECT_EQ(values("1005"), (std::vector<double>{50, 51, 52, 53}));
  EXPECT_EQ(values("1006"), (std::vector<double>{60, 61, 62, 63}));
  EXPECT_EQ(rowsRunAgain(s, third), -1);
  EXPECT_EQ(rowsRunAgain(s, fourth), 0);
  EXPECT_EQ(s.run.RowsStored - storedBefore, 3 + 4 + 4);
  EXPECT_EQ(s.run.ProgramFault, "");
  answerPassesLater(s, false);
}

// The passes of a line over one series number share one transaction, so that the server commits
// (and wakes its log writer) once for them: their rows carry one transaction number. A pass over
// another number, or of the next line, has its own. When a pass of the group fails, the passes sent
// before it in the group are undone with it and run again: their rows are stored, and only the
// failed pass's refused row is said.
TEST_F(PostgresPasses, ALinesPassesOverOneSeriesNumberShareOneCommit) {
  const auto transactions = [&](const std::string& where) {
    return testing::openBackend(file)
        ->run("select count(distinct xmin::text) from (select xmin from rday where " + where +
              " union all select xmin from runit where " + where + ") t")
        .cells.at(0)
        .toLong();
  };
  writeDays(s, "1009", 1);  // the first pass over a table has its select answered at once
  writeUnits(s, {{q(5), 1, 0}});
  testing::execSql(file, "delete from runit");

  const uint64_t first = beginLinePasses(s);
  writeDays(s, "1001", 10);
  writeUnits(s, {{q(0), 5, 0}, {q(1), 6, 0}});
  writeDays(s, "1002", 20);
  EXPECT_TRUE(endLinePasses(s));
  const uint64_t second = beginLinePasses(s);
  writeDays(s, "1003", 30);
  EXPECT_TRUE(endLinePasses(s));
  settleLinePasses(s, first);
  settleLinePasses(s, second);
  EXPECT_EQ(transactions("datatype_site_id=1001"), 1) << "the line's two passes over 1001";
  EXPECT_EQ(transactions("datatype_site_id in (1001, 1002)"), 2);
  EXPECT_EQ(transactions("datatype_site_id in (1002, 1003)"), 2) << "another line";
  EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();

  refuseDayValue(file, 43);
  const int64_t storedBefore = s.run.RowsStored;
  const uint64_t third = beginLinePasses(s);
  writeUnits(s, {{q(0), 7, 0}, {q(1), 8, 0}});
  writeDays(s, "1001", 40);  // its fourth day, 43, is refused
  EXPECT_TRUE(endLinePasses(s));
  settleLinePasses(s, third);
  EXPECT_EQ(server->passesUnanswered(), 0u);
  EXPECT_EQ(testing::storedRows(file, "runit"), (std::vector<testing::Stored>{{q(0), 7, 2}, {q(1), 8, 2}}));
  EXPECT_EQ(valuesOf(file, "rday", "1001"), (std::vector<double>{40, 41, 42}));
  ASSERT_EQ(s.errlog.written().size(), 1u);
  EXPECT_NE(s.errlog.written().front().find(" 1001 RDAY at Line  3  value 43 refused"), std::string::npos)
      << s.errlog.written().front();
  EXPECT_EQ(s.run.RowsStored - storedBefore, 2 + 3);
  EXPECT_EQ(s.run.ProgramFault, "");
  answerPassesLater(s, false);
}

// The server can give a group up at its COMMIT (a check deferred to the commit, as another
// program's write can cause): each pass of the group then gave way, runs again and is stored once.
TEST_F(PostgresPasses, AGroupGivenUpAtItsCommitRunsEachOfItsPassesAgain) {
  writeDays(s, "1009", 1);  // the first pass over a table has its select answered at once
  writeUnits(s, {{q(5), 1, 0}});
  testing::execSql(file, "delete from runit");
  // A sequence counts the commits the check met: it is not undone with them.
  testing::execSql(file,
                   "create sequence fw_meetings; create function fw_late() returns trigger language plpgsql "
                   "as $$ begin if nextval('fw_meetings') = 1 then raise exception 'could not serialize "
                   "access' using errcode = '40001'; end if; return null; end $$; create constraint trigger "
                   "late after insert on runit deferrable initially deferred for each row execute function "
                   "fw_late();");
  const int64_t storedBefore = s.run.RowsStored;
  const uint64_t line = beginLinePasses(s);
  writeDays(s, "1001", 10);
  writeUnits(s, {{q(0), 5, 0}, {q(1), 6, 0}});
  EXPECT_TRUE(endLinePasses(s));
  settleLinePasses(s, line);
  EXPECT_EQ(server->passesUnanswered(), 0u);
  EXPECT_EQ(testing::openBackend(file)->run("select last_value from fw_meetings").cells.at(0).toLong(), 3)
      << "the group's commit, then the unit pass's two rows once more";
  EXPECT_EQ(valuesOf(file, "rday", "1001"), (std::vector<double>{10, 11, 12, 13}));
  EXPECT_EQ(testing::storedRows(file, "runit"), (std::vector<testing::Stored>{{q(0), 5, 2}, {q(1), 6, 2}}));
  EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();
  EXPECT_EQ(s.run.LastError, "");
  EXPECT_EQ(s.run.RowsStored - storedBefore, 4 + 2);
  EXPECT_EQ(s.run.ProgramFault, "");
  answerPassesLater(s, false);
}

// A read sent ahead goes behind the passes sent before it and is answered without waiting for the
// passes sent after it; when a pass before it failed, the pass runs again first and the read is
// sent once more, so that it sees what the pass stored.
TEST_F(PostgresPasses, AReadSentAheadSeesThePassesBeforeItAndLeavesThoseAfterItUnanswered) {
  const auto& b = s.store.HdbCnn.backend();
  const auto days = [&](const std::string& dsid, double v) { writeDays(s, dsid, v); };
  auto read = [](const std::string& dsid) {
    return "select value from rday where datatype_site_id=" + dsid + " order by date_time";
  };
  days("1009", 1);  // the first pass over a table has its select answered at once

  const uint64_t first = beginLinePasses(s);
  days("1001", 10);
  const uint64_t ahead = b->askAhead(read("1001"));
  EXPECT_NE(ahead, 0u);
  days("1002", 20);
  const uint64_t trips = server->roundTrips();
  EXPECT_EQ(numbersOf(b->answerOf(ahead, read("1001"))), (std::vector<double>{10, 11, 12, 13}));
  EXPECT_EQ(server->roundTrips(), trips) << "the read waited for a sync point";
  EXPECT_TRUE(endLinePasses(s)) << "the pass after the read was answered";
  settleLinePasses(s, first);

  refuseDayValue(file, 33);
  const uint64_t second = beginLinePasses(s);
  days("1003", 30);  // its fourth day, 33, is refused
  const uint64_t again = b->askAhead(read("1003"));
  days("1004", 40);
  EXPECT_EQ(numbersOf(b->answerOf(again, read("1003"))), (std::vector<double>{30, 31, 32}));
  ASSERT_EQ(s.errlog.written().size(), 1u);
  EXPECT_NE(s.errlog.written().front().find(" 1003 RDAY at Line  3  value 33 refused"), std::string::npos)
      << s.errlog.written().front();
  endLinePasses(s);
  settleLinePasses(s, second);
  EXPECT_EQ(numbersOf(b->run(read("1004"))), (std::vector<double>{40, 41, 42, 43}));
  EXPECT_EQ(server->passesUnanswered(), 0u);
  answerPassesLater(s, false);
}

// The connection is lost while a line's passes are unanswered: its group's COMMIT never went out,
// or its answer never came. Committed or not, each of those passes runs again whole on a connection
// made anew, in the order they were sent (the later of two passes over one series stays the later),
// and nothing is said: the line is stored whole and counts its rows once.
TEST_F(PostgresPasses, PassesALostConnectionTookRunAgainWholeInTheirOrder) {
  writeDays(s, "1009", 1);  // the first pass over a table has its select answered at once
  writeUnits(s, {{q(5), 1, 0}});
  testing::execSql(file, "delete from runit; delete from rday");
  struct Case {
    const char* name;
    bool endBeforeTheSecondLine;  // else after it, with both lines' passes unanswered
  } cases[] = {{"a line's group still open", true}, {"two lines unanswered", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::execSql(file, "delete from runit; delete from rday");
    const int64_t storedBefore = s.run.RowsStored;
    const uint64_t first = beginLinePasses(s);
    writeDays(s, "1001", 10);
    writeUnits(s, {{q(0), 5, 0}, {q(1), 6, 0}});
    if (c.endBeforeTheSecondLine) endProgramSessions(file);
    EXPECT_TRUE(endLinePasses(s));
    const uint64_t second = beginLinePasses(s);
    writeDays(s, "1002", 20);
    writeDays(s, "1001", 30);  // the same series as the first line's, later
    if (!c.endBeforeTheSecondLine) endProgramSessions(file);
    EXPECT_TRUE(endLinePasses(s));
    settleLinePasses(s, first);
    settleLinePasses(s, second);
    EXPECT_EQ(server->passesUnanswered(), 0u);
    EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();
    EXPECT_EQ(valuesOf(file, "rday", "1001"), (std::vector<double>{30, 31, 32, 33}));
    EXPECT_EQ(valuesOf(file, "rday", "1002"), (std::vector<double>{20, 21, 22, 23}));
    EXPECT_EQ(testing::storedRows(file, "runit"), (std::vector<testing::Stored>{{q(0), 5, 2}, {q(1), 6, 2}}));
    EXPECT_EQ(s.run.RowsStored - storedBefore, 4 + 2 + 4 + 4);
    EXPECT_FALSE(lineUndone(s, first));
    EXPECT_FALSE(lineUndone(s, second));
    EXPECT_EQ(s.run.ProgramFault, "");
  }
  answerPassesLater(s, false);
}

// The server's commits do not wait for its disk: a crash of the server loses the last of them,
// which the program was told were committed. Until a commit that waits (one a second, and one
// before a run says what it stored) the passes are kept as they began; when the connection is made
// anew after a crash, they run again before anything else, and a line whose pass cannot be stored
// is undone. What makeWritesDurable confirms survives the next crash.
TEST_F(PostgresPasses, PassesACrashOfTheServerMayHaveTakenRunAgainOnceItIsBack) {
  PostgresCluster& cluster = *PostgresCluster::get();
  // Only the first commit on a session waits for the disk, however long the test takes.
  server->setDurableEvery(std::chrono::hours(24));
  writeDays(s, "1009", 1);  // the first pass over a table has its select answered at once
  writeUnits(s, {{q(5), 1, 0}});
  ASSERT_TRUE(makeWritesDurable(s));
  testing::execSql(file, "delete from runit; delete from rday");
  std::vector<uint64_t> lines;
  for (int k = 0; k < 3; ++k) {
    lines.push_back(beginLinePasses(s));
    writeDays(s, "100" + std::to_string(k + 1), 10 * (k + 1));
    writeUnits(s, {{q(k), 5.0 + k, 0}});
    endLinePasses(s);
    settleLinePasses(s, lines.back());
  }
  EXPECT_EQ(server->passesUnanswered(), 0u);
  cluster.crash();
  cluster.restart();
  // The next line meets the lost connection; the three lines' passes run again first.
  const uint64_t fourth = beginLinePasses(s);
  writeDays(s, "1004", 40);
  endLinePasses(s);
  settleLinePasses(s, fourth);
  EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();
  EXPECT_TRUE(makeWritesDurable(s));
  cluster.crash();
  cluster.restart();
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(valuesOf(file, "rday", "100" + std::to_string(k + 1)).size(), 4u) << k;
  EXPECT_EQ(testing::storedRows(file, "runit"),
            (std::vector<testing::Stored>{{q(0), 5, 2}, {q(1), 6, 2}, {q(2), 7, 2}}));
  for (const uint64_t line : lines) EXPECT_FALSE(lineUndone(s, line));

  // The server crashes and stays down: what was not known durable is said failed, at the element
  // of its last row, and its line is undone. (The first commit on the session made anew after the
  // last crash waited for the disk; the next one did not.)
  const uint64_t fifth = beginLinePasses(s);
  writeDays(s, "1005", 50);
  endLinePasses(s);
  settleLinePasses(s, fifth);
  const uint64_t sixth = beginLinePasses(s);
  s.store.DaySeries = {{kDay, 60, 0}, {kDay + 1, 61, 0}, {kDay + 2, 62, 0}, {0, 0, 0}};
  hdbdaily(s, "1006", 3, 2, 1);
  endLinePasses(s);
  settleLinePasses(s, sixth);
  EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();
  cluster.crash();
  EXPECT_FALSE(makeWritesDurable(s));
  cluster.restart();
  EXPECT_FALSE(lineUndone(s, fifth));
  EXPECT_TRUE(lineUndone(s, sixth));
  ASSERT_FALSE(s.errlog.written().empty());
  const std::string said = s.errlog.written().front();
  EXPECT_EQ(said.rfind(vb::Format(kDay + 2, "mm-dd-yyyy hh:mm ") + "1006 RDAY at Line  2  ", 0), 0u) << said;
  EXPECT_EQ(valuesOf(file, "rday", "1005").size(), 4u);
  answerPassesLater(s, false);
}

// A rule of the server's checked at the commit (a deferred constraint trigger) refuses one row of a
// pass: the pass run again the careful way checks it at each row, so the refused row is said as its
// own (its date and element, not the pass's last) and the others are stored, as with any other rule.
TEST_F(PostgresPasses, ARowARuleCheckedAtTheCommitRefusesIsSaidAsItsOwn) {
  testing::execSql(file,
                   "create function fw_late_refuse() returns trigger language plpgsql as $$ begin if "
                   "new.value = 11 then raise exception 'value 11 refused at the commit' using errcode = "
                   "'check_violation'; "
                   "end if; return null; "
                   "end $$; create constraint trigger late_refuse after insert on rday deferrable initially "
                   "deferred for each row execute function fw_late_refuse();");
  for (const bool later : {false, true}) {
    SCOPED_TRACE(later ? "answered later" : "answered at once");
    testing::execSql(file, "delete from rday");
    const size_t logFrom = s.errlog.written().size();
    if (later) beginLinePasses(s);
    writeDays(s, "1001", 10);  // 10, 11, 12, 13: the second is refused
    if (later) {
      endLinePasses(s);
      answerPassesLater(s, false);
    }
    EXPECT_EQ(valuesOf(file, "rday", "1001"), (std::vector<double>{10, 12, 13}));
    ASSERT_EQ(s.errlog.written().size(), logFrom + 1);
    const std::string& said = s.errlog.written().back();
    EXPECT_EQ(
        said.rfind(vb::Format(kDay + 1, "mm-dd-yyyy hh:mm ") + "1001 RDAY at Line  1  value 11 refused", 0),
        0u)
        << said;
  }
}

// A pass's rows go to the server as arrays in its binary form: each number and time stamp is stored
// as the same row sent alone as text is, to the last bit and the second.
TEST(PostgresWriters, RowsSentTogetherAreStoredAsTheSameRowsSentAlone) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& cluster = *PostgresCluster::get();
  db::PostgresBackend b(db::postgresParameters(cluster.connString(cluster.makeDatabase())), false);
  const std::vector<vb::Variant> values = {
      vb::Variant(0.1),    vb::Variant(-0.0),          vb::Variant(1e-300),
      vb::Variant(5e-324), vb::Variant(123456.789),    vb::Variant(1.7976931348623157e308),
      vb::Variant(0.1f),   vb::Variant(int16_t{7}),    vb::Variant(int32_t{-3}),
      vb::Variant(true),   vb::Variant(vb::NullTag{}), vb::Variant(-2.5e-7)};
  const std::vector<vb::VbDate> times = {
      0, 1, 36526, 36525.999988426, 45448 + 13.25 / 24, -657434, 2958465.99998843, 45448.5, 2, 3, 4, 5};
  auto rowsOf = [&](int32_t dsid) {
    std::vector<std::vector<vb::Variant>> rows;
    for (size_t i = 0; i < values.size(); ++i)
      rows.push_back({vb::Variant(dsid), vb::Variant::Date(vb::roundToSecond(times[i])), values[i],
                      i % 2 ? vb::Variant(int16_t{5}) : vb::Variant(vb::NullTag{})});
    return rows;
  };
  const std::vector<std::string> columns = {"datatype_site_id", "date_time", "value", "source"};
  const db::TxnId pass = b.beginPass(db::SeriesKey{"runit", "1"}, true);
  b.insertRows("runit", columns, rowsOf(1));
  b.commit(pass);
  for (const auto& row : rowsOf(2)) b.insertRow("runit", columns, row);
  auto stored = [&](int dsid) {
    const db::QueryResult r = b.run(
        "select date_time::text, value::text, source::text from runit where "
        "datatype_site_id=" +
        std::to_string(dsid) + " order by date_time");
    std::vector<std::string> v;
    for (const vb::Variant& c : r.cells) v.push_back(c.isNull() ? "NULL" : c.toString());
    return v;
  };
  EXPECT_EQ(stored(1).size(), values.size() * 3);
  EXPECT_EQ(stored(1), stored(2));
}

// While another program's pass over a series is open, a pass over the same series waits for it and
// then sees all it did; passes over other series (another DSID, or the DSID in another table) do
// not wait.
TEST(PostgresWriters, APassWaitsOnlyForAnotherProgramsPassOverTheSameSeries) {
  FW_REQUIRE_POSTGRES();
  testing::TestSession t;
  Session& s = t.s;
  s.run.BatchMode = true;
  const auto file = testing::openTestHdb(s, HdbEngine::AdoPostgres);
  const auto other = testing::openBackend(file, true);
  db::TxnId pass = other->beginPass({"rday", "1001"}, false);
  // The other pass adds a day that this program's series leaves missing, inside its period.
  other->run(
      testing::translated(file, "insert into rday values (1001, " + testing::dateSql(kDay + 1) + ", 50, 2)"));
  // Runs a writer call on a thread of its own; whether it ended within the time.
  std::future<void> call;
  auto ends = [&](std::function<void()> write, std::chrono::milliseconds within) {
    call = std::async(std::launch::async, std::move(write));
    return call.wait_for(within) == std::future_status::ready;
  };
  auto daily = [&](const std::string& dsid) {
    return [&s, dsid] {
      s.store.DaySeries = {{kDay, 1, 0}, {kDay + 1, MissingValue, 0}, {kDay + 2, 3, 0}};
      hdbdaily(s, dsid, 2, 2, 1);
    };
  };
  const bool otherDsid = ends(daily("1002"), std::chrono::seconds(20));
  if (!otherDsid) other->rollback(pass);
  ASSERT_TRUE(otherDsid) << "a pass over DSID 1002 waited";
  call.get();
  const bool otherTable = ends(
      [&] {
        writeUnits(s, {{q(0), 5, 0}, {q(1), 6, 0}});
      },
      std::chrono::seconds(20));
  if (!otherTable) other->rollback(pass);
  ASSERT_TRUE(otherTable) << "a pass over runit waited";
  call.get();

  EXPECT_FALSE(ends(daily("1001"), std::chrono::milliseconds(300)))
      << "a pass over the same series did not wait";
  other->commit(pass);
  call.get();
  // The other pass came first, whole; this one replaced its period, the missing day included.
  EXPECT_EQ(testing::storedRows(file, "rday"),
            (std::vector<testing::Stored>{{kDay, 1, 2}, {kDay + 2, 3, 2}}));
  EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();
  EXPECT_EQ(s.run.LastError, "");
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST(PostgresConnection, AServerIsReachedOverAdoWithApostropheDatesAndNoCompaction) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  const std::string database = c.makeDatabase();
  for (const std::string& conn :
       {c.connString(database),
        "Provider=PostgreSQL OLE DB Provider;Server=127.0.0.1;Port=" + std::to_string(c.port()) +
            ";Initial Catalog=" + database + ";UID=" + PostgresCluster::kUser +
            ";PWD=" + PostgresCluster::kPassword,
        std::string("postgresql://") + PostgresCluster::kUser + ":" + PostgresCluster::kPassword +
            "@127.0.0.1:" + std::to_string(c.port()) + "/" + database}) {
    testing::TestSession t;
    Session& s = t.s;
    s.display.compactAvailable = true;
    s.store.HdbConnString = conn;
    openHDB(s);
    EXPECT_EQ(s.run.LastError, "") << conn;
    EXPECT_FALSE(s.store.HdbUseDAO) << conn;
    EXPECT_TRUE(s.store.HdbAposDates) << conn;
    EXPECT_FALSE(s.display.compactAvailable) << conn;
    EXPECT_EQ(s.store.HdbCnn.State(), db::adStateOpen) << conn;
    // A date read back is the date written, at whole seconds.
    s.store.HdbCnn.Execute("insert into rupdate values (7, 'n', '06/05/2024 13:15', 1.5)");
    db::AdoRecordset rs;
    rs.Open("select updated, value from rupdate where datatype_site_id=7", s.store.HdbCnn);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Value(0).toDate(), vb::roundToSecond(45448 + (13 * 60 + 15) / 1440.0));
    EXPECT_EQ(rs.Value(1).toDouble(), 1.5);
    rs.Close();
    s.store.HdbCnn.Execute("delete from rupdate");
  }
}

// On a server at its own defaults the program's session does not wait for each commit to reach
// the disk (as its SQLite file, a crash of the machine may lose the last passes, whole); a
// connection string that asks for synchronous commits gets them, as does a server set up so.
TEST(PostgresConnection, CommitsAreNotWaitedForOnDiskUnlessTheConnectionOrTheServerAsks) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::durable();
  const std::string database = c.makeDatabase();
  auto setting = [](const std::string& conn) {
    testing::TestSession t;
    t.s.store.HdbConnString = conn;
    openHDB(t.s);
    EXPECT_EQ(t.s.run.LastError, "") << conn;
    db::AdoRecordset rs;
    rs.Open("show synchronous_commit", t.s.store.HdbCnn);
    return rs.Value(0).toString();
  };
  EXPECT_EQ(setting(c.connString(database)), "off");
  EXPECT_EQ(setting(c.connString(database) + "Options=-c synchronous_commit=on;"), "on");
  EXPECT_EQ(setting(std::string("postgresql://") + PostgresCluster::kUser + ":" + PostgresCluster::kPassword +
                    "@127.0.0.1:" + std::to_string(c.port()) + "/" + database +
                    "?options=-c%20synchronous_commit%3Dremote_write"),
            "remote_write");
  c.exec(database, "ALTER DATABASE " + database + " SET synchronous_commit = on");
  EXPECT_EQ(setting(c.connString(database)), "on");
}

TEST(PostgresConnection, AFailedOpenShowsNoPassword) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  const std::string database = c.makeDatabase();
  for (const std::string& conn : {c.connString(database, "Wr0ng-Pa55"),
                                  std::string("postgresql://") + PostgresCluster::kUser +
                                      ":Wr0ng-Pa55@127.0.0.1:" + std::to_string(c.port()) + "/" + database}) {
    testing::TestSession t;
    Session& s = t.s;
    s.store.HdbConnString = conn;
    openHDB(s);
    EXPECT_EQ(s.run.LastError.rfind("openHDB: ", 0), 0u) << s.run.LastError;
    EXPECT_NE(s.run.LastError.find("password authentication failed"), std::string::npos) << s.run.LastError;
    EXPECT_EQ(s.run.LastError.find("Wr0ng-Pa55"), std::string::npos) << s.run.LastError;
    ASSERT_EQ(t.ui.boxes.size(), 1u);
    EXPECT_EQ(t.ui.boxes[0].text.find("Wr0ng-Pa55"), std::string::npos);
  }
}

// A durable point is the commit, waiting for the server's disk, of a transaction that writes to the
// server's log (it makes a temporary table): any role may make one, and it is made at once. (Once it
// wrote a logical-decoding message, which a database may withhold from its roles, and then waited
// for the server's log writer, ten seconds apart on the tests' cluster: 30 s.) What it confirms
// survives a crash of the server.
TEST(PostgresConnection, ADurablePointIsMadeAtOnceByARoleWithoutSpecialRights) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  const std::string database = c.makeDatabase();
  c.exec(
      database,
      "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'fw_plain') THEN CREATE ROLE fw_plain "
      "LOGIN PASSWORD 'fw-plain-7'; END IF; END $$; GRANT ALL ON ALL TABLES IN SCHEMA public TO fw_plain; "
      "REVOKE EXECUTE ON FUNCTION pg_logical_emit_message(boolean, text, text) FROM PUBLIC; "
      "REVOKE EXECUTE ON FUNCTION pg_logical_emit_message(boolean, text, bytea) FROM PUBLIC");
  db::PostgresBackend b(
      db::postgresParameters("Provider=PostgreSQL;Data Source=127.0.0.1:" + std::to_string(c.port()) +
                             ";Location=" + database + ";User Id=fw_plain;Password=fw-plain-7;"),
      false);
  b.setDurableEvery(std::chrono::hours(1));
  for (int day = 0; day < 2; ++day) {
    const db::TxnId level = b.begin();
    b.run("insert into rday values (1001, '2024-06-0" + std::to_string(day + 1) + "', 1, 2)");
    b.commit(level);
  }
  ASSERT_EQ(b.fateOf(b.lastCommit()), db::CommitFate::NotYetDurable);
  const auto began = std::chrono::steady_clock::now();
  b.makeDurable();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
  EXPECT_EQ(b.fateOf(b.lastCommit()), db::CommitFate::Durable);
  b.close();
  c.crash();
  c.restart();
  EXPECT_EQ(testing::countRows("postgresql:" + database, "select * from rday where datatype_site_id=1001"),
            2);
}

// The connection string's Command Timeout (seconds without a byte from the server before the
// program gives the connection up) must be a whole number of seconds: another value is refused at
// the open, saying so.
TEST(PostgresConnection, ACommandTimeoutThatIsNoNumberOfSecondsIsRefusedAtTheOpen) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  const std::string database = c.makeDatabase();
  for (const char* value : {"soon", "0", "2.5"}) {
    testing::TestSession t;
    t.s.store.HdbConnString = c.connString(database) + "Command Timeout=" + value + ";";
    openHDB(t.s);
    EXPECT_NE(t.s.run.LastError.find("Command Timeout must be a whole number of seconds"), std::string::npos)
        << t.s.run.LastError;
  }
  db::PostgresBackend given(db::postgresParameters(c.connString(database) + "Command Timeout=7;"), true);
  EXPECT_EQ(given.answerWithin(), std::chrono::seconds(7));
  // Unless given, the deadline outlasts the longest wait for a lock the session allows.
  db::PostgresBackend plain(db::postgresParameters(c.connString(database)), true);
  EXPECT_EQ(plain.answerWithin(), std::chrono::seconds(120));
  db::PostgresBackend patient(
      db::postgresParameters(c.connString(database) + "Options=-c lock_timeout=5min;"), true);
  EXPECT_EQ(patient.answerWithin(), std::chrono::seconds(360));
}

// A server that sends nothing back (here a statement that sleeps) is waited for no longer than the
// deadline: the connection is given up, the failure says why, the next statement runs on a new
// connection, and the session left behind is ended.
TEST(PostgresConnection, AServerThatSendsNothingIsGivenUpAtTheDeadline) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  const std::string database = c.makeDatabase();
  db::PostgresBackend b(db::postgresParameters(c.connString(database) + "Command Timeout=1;"), false);
  const auto began = std::chrono::steady_clock::now();
  try {
    b.run("select pg_sleep(60)");
    ADD_FAILURE() << "the sleep was waited for";
  } catch (const vb::Error& e) {
    EXPECT_NE(e.description().find("the PostgreSQL server sent nothing for 1 s"), std::string::npos)
        << e.description();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  EXPECT_TRUE(b.connectionLost());
  EXPECT_EQ(b.run("select 7").cells.at(0).toLong(), 7);
  int left = 1;
  for (int tries = 0; tries < 100 && left > 0; ++tries) {
    left = testing::countRows("postgresql:" + database,
                              "select * from pg_stat_activity where query like 'select pg_sleep%'");
    if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace fw
