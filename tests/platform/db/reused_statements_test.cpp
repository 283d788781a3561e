// Statements sent again and again with other numbers are prepared once, with the numbers as
// parameters: which numbers are taken, and that the engine answers as it answers the statement as
// written.
#include <gtest/gtest.h>

#include <vector>

#include "platform/db/backend_support.h"
#include "platform/db/error.h"
#include "platform/db/sqlite_backend.h"
#include "support/test_session.h"

namespace fw::db {
namespace {

struct LiftCase {
  const char* sql;
  const char* text;  // "" when nothing is taken out
  std::vector<double> values;
  std::vector<bool> real;
};

TEST(LiftConstants, OnlyNumbersAComparisonTakesAreTakenOut) {
  const std::vector<LiftCase> cases = {
      {"delete from runit where datatype_site_id=100500 and date_time between 45447.5 and 45449.25 and "
       "(source is "
       "null or source<>5);",
       "delete from runit where datatype_site_id=? and date_time between ? and ? and (source is null or "
       "source<>?);",
       {100500, 45447.5, 45449.25, 5},
       {false, true, true, false}},
      {"update t set a=5 where b >= 3.5e2 and c != .5",
       "update t set a=? where b >= ? and c != ?",
       {5, 350, 0.5},
       {false, true, true}},
      {"select * from t where name='a=5' and \"x=1\" == 7 -- y = 8\n and z<2",
       "select * from t where name='a=5' and "
       "\"x=1\" == ? -- y = 8\n and z<?",
       {7, 2},
       {false, false}},
      {"select * from t where x = 99999999999999999999", "select * from t where x = ?", {1e20}, {true}},
      {"select * from t where [a b] = 'it''s' and y between 1 and 2 and z = 3",
       "select * from t where [a b] = 'it''s' and y between ? and ? and z = ?",
       {1, 2, 3},
       {false, false, false}},
      // Nothing a parameter would change the meaning of, or nothing at all.
      {"select 1 from t order by 1 limit 5", "", {}, {}},
      {"select * from t where x = -5 or y in (1, 2) or z = 0x1F or w = 2abc", "", {}, {}},
      {"select * from t where x = ? and y = 3", "", {}, {}},
      {"select * from t1 where c2 = c3", "", {}, {}},
  };
  for (const LiftCase& c : cases) {
    SCOPED_TRACE(c.sql);
    LiftedStatement lifted;
    const bool any = liftConstants(c.sql, lifted);
    EXPECT_EQ(any, *c.text != '\0');
    if (!any) continue;
    EXPECT_EQ(lifted.text, c.text);
    ASSERT_EQ(lifted.constants.size(), c.values.size());
    for (size_t k = 0; k < c.values.size(); ++k) {
      EXPECT_EQ(lifted.constants[k].real, c.real[k]) << k;
      EXPECT_EQ(lifted.constants[k].real ? lifted.constants[k].value
                                         : static_cast<double>(lifted.constants[k].integer),
                c.values[k])
          << k;
    }
  }
}

// A server's time stamps (TIMESTAMP '...') are taken where a comparison takes them, as text cast
// back to a time stamp; with "?" marks, and anywhere else, they stay as written.
TEST(LiftConstants, AServersTimeStampsAreTakenOutWithNumberedMarks) {
  LiftedStatement lifted;
  ASSERT_TRUE(
      liftConstants("delete from rday where datatype_site_id=1001 and date_time between TIMESTAMP "
                    "'2024-06-04 00:00:00' and timestamp '2024-06-05 13:01:00' and (source<>5);",
                    lifted, ParamMarks::Numbered));
  EXPECT_EQ(
      lifted.text,
      "delete from rday where datatype_site_id=$1 and date_time between $2::timestamp and $3::timestamp "
      "and (source<>$4);");
  ASSERT_EQ(lifted.constants.size(), 4u);
  EXPECT_FALSE(lifted.constants[0].timestamp);
  EXPECT_EQ(lifted.constants[0].integer, 1001);
  EXPECT_TRUE(lifted.constants[1].timestamp);
  EXPECT_EQ(lifted.constants[1].text, "2024-06-04 00:00:00");
  EXPECT_EQ(lifted.constants[2].text, "2024-06-05 13:01:00");
  EXPECT_EQ(lifted.constants[3].integer, 5);

  ASSERT_TRUE(liftConstants("select * from t where d = TIMESTAMP '2024-06-04 00:00:00' and k = 2", lifted));
  EXPECT_EQ(lifted.text, "select * from t where d = TIMESTAMP '2024-06-04 00:00:00' and k = ?");
  EXPECT_FALSE(liftConstants("select TIMESTAMP '2024-06-04 00:00:00' from t where n = 'it''s'", lifted,
                             ParamMarks::Numbered));
  ASSERT_TRUE(
      liftConstants("select * from t where n = timestamp 'a''b' and k = 2", lifted, ParamMarks::Numbered));
  EXPECT_EQ(lifted.text, "select * from t where n = timestamp 'a''b' and k = $1");
}

// A select and a delete sent again with other numbers find and change what the numbers say, a
// statement the engine refuses says why in the words of the statement as written, and a select
// reused from the cache leaves no read open that would keep a writer out.
TEST(ReusedStatements, AnswerAsTheStatementsAsWritten) {
  testing::TempFolder folder;
  const auto file = folder.path() / "t.db";
  createSqliteDatabase(file, "create table t (k integer, d real, v real, unique (k, d));");
  SqliteBackend b(file, false);
  for (int k = 1; k <= 3; ++k)
    for (int d = 0; d < 4; ++d)
      b.run("insert into t values (" + std::to_string(k) + ", " + std::to_string(45000 + d) + ".5, " +
            std::to_string(k * 10 + d) + ")");
  for (int k = 1; k <= 3; ++k) {
    const QueryResult r =
        b.run("select * from t where k=" + std::to_string(k) + " and d between 45000.5 and 45001.5");
    ASSERT_EQ(r.rowCount(), 2u) << k;
    EXPECT_EQ(r.cells[2].toDouble(), k * 10.0);
    EXPECT_TRUE(r.updatable());
    EXPECT_EQ(r.keys.size(), 2u);
  }
  EXPECT_EQ(b.run("delete from t where k=2 and d between 45001 and 45003").changes, 2);
  EXPECT_EQ(b.run("delete from t where k=3 and d between 45003 and 45004").changes, 1);
  EXPECT_EQ(b.run("select * from t where k=2").rowCount(), 2u);
  try {
    b.run("select * from t where k=1 and nosuch=5");
    FAIL() << "the engine took an unknown column";
  } catch (const vb::Error& e) {
    EXPECT_EQ(e.description(), "no such column: nosuch");
  }
  // Another connection may write at once: the reused select holds nothing open.
  b.run("select * from t where k=1 and d > 45000");
  SqliteBackend other(file, false);
  other.setBusyTimeout(0);
  const TxnId level = other.begin();
  other.run("insert into t values (9, 1.5, 1)");
  other.commit(level);
  EXPECT_EQ(b.run("select * from t where k=9 and d = 1.5").rowCount(), 1u);
}

// Where a row key can go into a select: after "select", in any case, unless the statement joins,
// groups or combines rows (a word between blanks, as written anywhere in the text).
TEST(KeyColumnInsertPoint, OnlyPlainSelectsTakeAKey) {
  const size_t none = std::string::npos;
  const struct {
    const char* sql;
    size_t at;
  } cases[] = {
      {"select * from t where k=1", 6},
      {"  SELECT a FROM t", 8},
      {"select * from t where grouping=1 and unionid=2 and g=3", 6},
      {"select a from t\tgroup by a", 6},
      {"select a from t group", 6},
      {"select distinct a from t", none},
      {"select ALL a from t", none},
      {"select * from a JOIN b on a.k=b.k", none},
      {"select k from t Group by k", none},
      {"select k from t group by k HAVING count(*) > 1", none},
      {"select k from a union select k from b", none},
      {"select k from a Except select k from b", none},
      {"select k from a intersect select k from b", none},
      {"select * from t where n='a union b'", none},
      {"delete from t where k=1", none},
  };
  for (const auto& c : cases) EXPECT_EQ(keyColumnInsertPoint(c.sql), c.at) << c.sql;
}

// A kept statement answers for the numbers of each text, and the shape of its rows follows the
// schema: a column added or a table made again between two runs of one text is seen, by this
// connection's own change and by another's.
TEST(ReusedStatements, KeptRowShapesFollowTheSchema) {
  testing::TempFolder folder;
  const auto file = folder.path() / "t.db";
  createSqliteDatabase(file, "create table t (k integer, v real);");
  SqliteBackend b(file, false);
  for (int k = 1; k <= 3; ++k)
    b.run("insert into t values (" + std::to_string(k) + ", " + std::to_string(k * 10) + ".5)");
  const std::string byKey = "select * from t where k=";
  for (RowUse use : {RowUse::Write, RowUse::ReadOnly}) {
    for (int k = 1; k <= 3; ++k) {
      const QueryResult r = b.run(byKey + std::to_string(k), use);
      ASSERT_EQ(r.rowCount(), 1u);
      EXPECT_EQ(r.cells[0].toDouble(), k);
      EXPECT_EQ(r.cells[1].toDouble(), k * 10 + 0.5);
    }
  }
  // The text run() makes to read the rows with their keys, written so by a reader.
  QueryResult r = b.run("select rowid, * from t where k=3", RowUse::ReadOnly);
  ASSERT_EQ(r.columns.size(), 3u);
  EXPECT_EQ(r.cells[1].toDouble(), 3);
  EXPECT_FALSE(r.updatable());
  r = b.run(byKey + "3");
  ASSERT_EQ(r.columns.size(), 2u);
  EXPECT_EQ(r.cells[0].toDouble(), 3);
  EXPECT_TRUE(r.updatable());

  b.run("alter table t add column note text");
  b.run("update t set note='n' || k");
  r = b.run(byKey + "2");
  ASSERT_EQ(r.columns.size(), 3u);
  EXPECT_EQ(r.columns[2].name, "note");
  EXPECT_EQ(r.cells[2].toString(), "n2");
  EXPECT_EQ(r.keys.size(), 1u);

  // Another connection makes the table again with other columns, of other kinds.
  {
    SqliteBackend other(file, false);
    other.run("drop table t");
    other.run("create table t (k integer, label text, at real)");
    other.run("insert into t values (2, 'two', 45000.25)");
  }
  r = b.run(byKey + "2");
  ASSERT_EQ(r.columns.size(), 3u);
  EXPECT_EQ(r.columns[1].name, "label");
  EXPECT_EQ(r.columns[1].kind, ColumnKind::Text);
  EXPECT_EQ(r.columns[2].name, "at");
  ASSERT_EQ(r.rowCount(), 1u);
  EXPECT_EQ(r.cells[1].toString(), "two");
  EXPECT_EQ(r.cells[2].toDouble(), 45000.25);
  EXPECT_TRUE(r.updatable());

  // A view of the same name: its rows are no table's to write back.
  b.run("alter table t rename to base");
  b.run("create view t as select k, label || '!' as label, at from base");
  r = b.run(byKey + "2");
  ASSERT_EQ(r.rowCount(), 1u);
  EXPECT_EQ(r.cells[1].toString(), "two!");
  EXPECT_FALSE(r.updatable());
}

}  // namespace
}  // namespace fw::db
