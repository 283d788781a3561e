// The lines' questions about their stored rows, asked together on a server: what a line is told
// is what the rows say for certain, or nothing (and it asks alone).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "store/stored_ahead.h"
#include "store/unit_writer.h"
#include "support/postgres_session.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

using testing::HdbEngine;

const vb::VbDate kDay = 45447;  // 06/04/2024
constexpr double kMinute = 1.0 / 1440;

// Quarter hour k of kDay (negative: the days before).
vb::VbDate quarter(int k) {
  return kDay + k * 15 * kMinute;
}

class StoredAhead : public testing::PostgresSession {
 protected:
  void SetUp() override {
    PostgresSession::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // 1001: quarter hours from two days before kDay to its end, value k at quarter k; 1002:
    // nothing; 1003: a Null value at 00:15; 1005: one row, two days before; 1006: one row at 00:15;
    // rday of 1004: two days.
    std::string rows;
    for (int k = -192; k < 96; ++k)
      rows += "insert into runit values (1001, " + testing::dateSql(quarter(k)) + ", " + std::to_string(k) +
              ", 2);";
    rows += "insert into runit values (1003, " + testing::dateSql(quarter(1)) + ", null, 2);";
    rows += "insert into runit values (1005, " + testing::dateSql(quarter(-192)) + ", 7, 2);";
    rows += "insert into runit values (1006, " + testing::dateSql(quarter(1)) + ", 3, 2);";
    rows += "insert into rday values (1004, " + testing::dateSql(kDay - 1) + ", 5, 2);";
    rows += "insert into rday values (1004, " + testing::dateSql(kDay) + ", 6, 2);";
    testing::execSql(file, rows);
  }

  // Asks the series as a run does: the last times of all, the unit values' rows from kDay 00:00
  // on of those in `withRows`.
  void ask(const std::vector<StoredQuestion>& questions, const std::vector<std::string>& withRows) {
    askStoredAhead(s, questions, [&](const StoredQuestion& q, std::optional<vb::VbDate>) {
      const bool rows = std::find(withRows.begin(), withRows.end(), q.dsid) != withRows.end();
      return q.table == "runit" && rows ? kDay : vb::VbDate{0};
    });
  }
};

// Each series' last stored time, as its own select of max(date_time) says it.
TEST_F(StoredAhead, TheLastStoredTimeOfEverySeriesAsked) {
  ask({{"runit", "1001"}, {"runit", "1002"}, {"rday", "1004"}, {"runit", "1001"}, {"runit", "x1"}}, {});
  const auto last = lastStoredAhead(s, "runit", "1001");
  ASSERT_TRUE(last && *last);
  EXPECT_NEAR(**last, quarter(95), 1e-9);
  ASSERT_TRUE(lastStoredAhead(s, "runit", "1002"));
  EXPECT_FALSE(*lastStoredAhead(s, "runit", "1002")) << "no row";
  ASSERT_TRUE(lastStoredAhead(s, "rday", "1004") && *lastStoredAhead(s, "rday", "1004"));
  EXPECT_NEAR(**lastStoredAhead(s, "rday", "1004"), kDay, 1e-9);
  // The DSID as the writers name it.
  EXPECT_TRUE(lastStoredAhead(s, "runit", "01001"));
  // Not asked, or not a DSID of a series: the line asks alone.
  EXPECT_FALSE(lastStoredAhead(s, "runit", "1004"));
  EXPECT_FALSE(lastStoredAhead(s, "rday", "1001"));
  EXPECT_FALSE(lastStoredAhead(s, "runit", "x1"));
}

// The last row before a time, and the rows between two, only where the rows asked hold every row
// there: from the last two at or before the time asked from on (every row, for a series with
// fewer), or after the series' last row.
TEST_F(StoredAhead, RowsAreToldOnlyWhereTheRowsAskedHoldEveryRowThere) {
  ask({{"runit", "1001"},
       {"runit", "1002"},
       {"runit", "1003"},
       {"runit", "1005"},
       {"runit", "1006"},
       {"runit", "1007"}},
      {"1001", "1002", "1003", "1005"});
  using Time = std::optional<std::optional<vb::VbDate>>;
  const std::optional<vb::VbDate> none;
  struct Last {
    const char* name;
    std::string dsid;
    vb::VbDate after, before;
    Time told;
  } lasts[] = {
      {"the row before a time within the rows after the time asked from", "1001", kDay - 99, quarter(2),
       std::optional<vb::VbDate>(quarter(1))},
      {"the last row at the time asked from", "1001", kDay - 99, quarter(0) + kMinute,
       std::optional<vb::VbDate>(quarter(0))},
      {"the row before it, the second of the two asked", "1001", kDay - 99, quarter(0),
       std::optional<vb::VbDate>(quarter(-1))},
      {"before the two: a row not asked may lie there", "1001", kDay - 99, quarter(-1), std::nullopt},
      {"none strictly between two rows", "1001", quarter(3), quarter(4), none},
      {"none between, and one not asked may lie before", "1001", quarter(-3), quarter(-2), std::nullopt},
      {"after the series' last row", "1001", kDay - 99, kDay + 5, std::optional<vb::VbDate>(quarter(95))},
      {"after its last row, which lies before the earliest time", "1001", kDay + 2, kDay + 5, none},
      {"a series with no row", "1002", kDay - 99, kDay, none},
      {"a series whose one row lies before the time asked from", "1005", kDay - 99, quarter(4),
       std::optional<vb::VbDate>(quarter(-192))},
      {"and whose one row is not between", "1005", quarter(-100), quarter(4), none},
      {"a series whose rows were not asked, after its last", "1006", kDay - 99, kDay + 1,
       std::optional<vb::VbDate>(quarter(1))},
      {"and before its last", "1006", kDay - 99, quarter(1), std::nullopt},
      {"a series with no row whose rows were not asked", "1007", kDay - 99, kDay, none},
      {"a series not asked", "1004", kDay - 99, kDay, std::nullopt},
  };
  for (const Last& c : lasts) {
    SCOPED_TRACE(c.name);
    const Time told = lastStoredBetweenAhead(s, "runit", c.dsid, c.after, c.before);
    ASSERT_EQ(told.has_value(), c.told.has_value());
    if (!told) continue;
    ASSERT_EQ(told->has_value(), c.told->has_value());
    if (*told) {
      EXPECT_NEAR(**told, **c.told, 1e-9);
    }
  }

  const double half = 0.5 * kMinute;
  const auto rows = storedRowsAhead(s, "runit", "1001", quarter(1) - half, quarter(3) + half);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR((*rows)[k].first, quarter(k + 1), 1e-9);
    EXPECT_EQ((*rows)[k].second, k + 1);
  }
  const double second = 1.0 / 86400;
  ASSERT_TRUE(storedRowsAhead(s, "runit", "1001", quarter(-1) - second, quarter(0) + half));
  EXPECT_EQ(storedRowsAhead(s, "runit", "1001", quarter(-1) - second, quarter(0) + half)->size(), 2u);
  EXPECT_FALSE(storedRowsAhead(s, "runit", "1001", quarter(-1) - 2 * second, quarter(0)))
      << "a row before the two asked may lie there";
  ASSERT_TRUE(storedRowsAhead(s, "runit", "1001", kDay + 1, kDay + 2));
  EXPECT_TRUE(storedRowsAhead(s, "runit", "1001", kDay + 1, kDay + 2)->empty()) << "after its last row";
  const auto null = storedRowsAhead(s, "runit", "1003", kDay - 1, kDay + 1);
  ASSERT_TRUE(null);
  ASSERT_EQ(null->size(), 1u);
  EXPECT_FALSE(null->front().second) << "a row without a value";
  EXPECT_FALSE(storedRowsAhead(s, "runit", "1006", kDay - 1, kDay + 1)) << "rows not asked";
  ASSERT_TRUE(storedRowsAhead(s, "runit", "1006", quarter(1), kDay + 1));
  EXPECT_TRUE(storedRowsAhead(s, "runit", "1006", quarter(1), kDay + 1)->empty()) << "after its last row";
}

// The questions of a thousand and more series cost a few selects, not one each.
TEST_F(StoredAhead, ThousandsOfSeriesAreAskedInAFewSelects) {
  std::vector<StoredQuestion> questions;
  std::vector<std::string> withRows = {"1001"};
  for (int k = 0; k < 2500; ++k) {
    questions.push_back({"runit", std::to_string(100000 + k)});
    if (k % 10 == 0) withRows.push_back(std::to_string(100000 + k));
  }
  questions.push_back({"runit", "1001"});
  const uint64_t before = server->roundTrips();
  ask(questions, withRows);
  EXPECT_LE(server->roundTrips() - before, 8u);
  ASSERT_TRUE(lastStoredAhead(s, "runit", "1001") && *lastStoredAhead(s, "runit", "1001"));
  ASSERT_TRUE(lastStoredAhead(s, "runit", "102499"));
  EXPECT_FALSE(*lastStoredAhead(s, "runit", "102499"));
  ASSERT_TRUE(storedRowsAhead(s, "runit", "1001", kDay, kDay + 1));
  EXPECT_EQ(storedRowsAhead(s, "runit", "1001", kDay, kDay + 1)->size(), 95u);
}

// A pass of this program over the series: what was asked of it no longer holds, and the line asks
// again itself. The other series keep their answers.
TEST_F(StoredAhead, ASeriesAPassWritesIsAskedAgainByItsLine) {
  ask({{"runit", "1001"}, {"runit", "1002"}}, {"1001", "1002"});
  s.store.UnitSeries = {{quarter(1), 50, 0}, {quarter(2), 51, 0}};
  int32_t last = 1;
  bool written = false;
  hdbunit(s, "1002", 1, 2, 1, last, written, false);
  ASSERT_TRUE(written) << s.run.LastError;
  EXPECT_FALSE(lastStoredAhead(s, "runit", "1002"));
  EXPECT_FALSE(storedRowsAhead(s, "runit", "1002", quarter(0), quarter(3)));
  EXPECT_TRUE(lastStoredAhead(s, "runit", "1001"));
  dropStoredAhead(s);
  EXPECT_FALSE(lastStoredAhead(s, "runit", "1001"));
}

// Where a select costs no trip to a server (an SQLite file), nothing is asked: each line asks alone.
TEST(StoredAheadFile, NothingIsAskedOfAFile) {
  for (const HdbEngine engine : {HdbEngine::Dao, HdbEngine::AdoSqlite}) {
    SCOPED_TRACE(testing::engineName(engine));
    testing::TestSession t;
    const auto file = testing::openTestHdb(t.s, engine);
    testing::execSql(file, "insert into runit values (1001, " + testing::dateSql(kDay) + ", 1, 2)");
    askStoredAhead(t.s, {{"runit", "1001"}}, {});
    EXPECT_FALSE(lastStoredAhead(t.s, "runit", "1001"));
  }
}

}  // namespace
}  // namespace fw
