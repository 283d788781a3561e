// Rows written back by their key, on a database made now (value tables kept in the order of their
// key, without rowid) and on one made before (rowid tables with a UNIQUE index): the recordsets
// edit, delete, refuse and roll back alike on both.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/ado.h"
#include "platform/db/dao.h"
#include "platform/db/error.h"
#include "platform/db/row_set.h"
#include "platform/db/sqlite_backend.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw::db {
namespace {

using fw::testing::countRows;
using fw::testing::execSql;

const vb::VbDate kDay = 45448;  // 06/05/2024
vb::VbDate at(int hour) {
  return kDay + hour / 24.0;
}

vb::Error errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const vb::Error& e) {
    return e;
  }
  return vb::Error(0, "");
}

enum class Tables { Keyed, Rowid };

class KeyedRowsTest : public ::testing::TestWithParam<Tables> {
 protected:
  void SetUp() override {
    file = fw::testing::makeHdb(
        folder.path(), "hdb.mdb",
        GetParam() == Tables::Keyed ? fw::testing::hdbSchema() : fw::testing::rowidHdbSchema());
    execSql(file,
            "insert into rhour values (1001, #06/05/2024 10:00#, 1, 2);"
            "insert into rhour values (1001, #06/05/2024 11:00#, 2, 2);"
            "insert into rhour values (1001, #06/05/2024 12:00#, 3, 5);"
            "insert into rhour values (1002, #06/05/2024 11:00#, 7, 2);");
    engine.ProgramFolder = folder.path();
    db = engine.OpenDatabase(file.string());
  }
  // The stored (hour, value) pairs of DSID 1001 in time order.
  std::vector<std::pair<int, double>> stored() {
    fw::testing::TestConnection c(file);
    QueryResult r =
        c.run("select date_time, value from rhour where datatype_site_id=1001 order by date_time");
    std::vector<std::pair<int, double>> out;
    for (size_t i = 0; i < r.rowCount(); ++i)
      out.emplace_back(static_cast<int>((r.cells[i * 2].toDate() - kDay) * 24 + 0.5),
                       r.cells[i * 2 + 1].toDouble());
    return out;
  }
  using Rows = std::vector<std::pair<int, double>>;

  fw::testing::TempFolder folder;
  std::filesystem::path file;
  DaoEngine engine;
  DaoDatabase db;
  const std::string all = "select * from rhour where datatype_site_id=1001 order by date_time;";
};

TEST_P(KeyedRowsTest, TheTablesAreMadeAsTheSchemaSays) {
  SqliteBackend b(file, true);
  const QueryResult r =
      b.run("SELECT count(*) FROM pragma_table_list WHERE schema='main' AND wr=1 AND name LIKE 'r%';",
            RowUse::ReadOnly);
  EXPECT_EQ(r.cells.at(0).toLong(), GetParam() == Tables::Keyed ? 6 : 0);  // rday ... rdaymin
}

// Edits, deletes and adds through a dynaset reach the row they were made on, and a row added
// there can be edited again through the recordset.
TEST_P(KeyedRowsTest, EditsDeletesAndAddsReachTheirOwnRow) {
  DaoRecordset rs = db.OpenRecordset(all, dbOpenDynaset);
  rs.Delete();  // 10:00
  rs.MoveNext();
  rs.Edit();
  rs.Fields(2) = 20.0;  // 11:00
  rs.Update();
  rs.AddNew();
  rs.Fields(0) = "1001";
  rs.Fields(1) = vb::Variant::Date(at(13));
  rs.Fields(2) = 4.0;
  rs.Fields(3) = int16_t(2);
  rs.Update();
  rs.MoveLast();
  rs.Edit();
  rs.Fields(2) = 40.0;  // the added 13:00
  rs.Update();
  EXPECT_EQ(stored(), (Rows{{11, 20}, {12, 3}, {13, 40}}));
  EXPECT_EQ(countRows(file, "select * from rhour where datatype_site_id=1002 and value=7"), 1);
}

// An edit of a key column moves the row; the next edit of the same row finds it where it went.
TEST_P(KeyedRowsTest, AnEditOfTheKeyMovesTheRowAndTheNextEditFollowsIt) {
  DaoRecordset rs = db.OpenRecordset(all, dbOpenDynaset);
  rs.MoveNext();  // 11:00
  rs.Edit();
  rs.Fields(1) = vb::Variant::Date(at(14));
  rs.Update();
  rs.Edit();
  rs.Fields(2) = 22.0;
  rs.Update();
  EXPECT_EQ(stored(), (Rows{{10, 1}, {12, 3}, {14, 22}}));
  rs.Delete();
  EXPECT_EQ(stored(), (Rows{{10, 1}, {12, 3}}));
}

// A batch that moved a row and was cancelled leaves the row where it was, and a later edit of
// it reaches it there.
TEST_P(KeyedRowsTest, ACancelledBatchLeavesTheRowWhereItWasForTheNextEdit) {
  AdoConnection cnn;
  cnn.ConnectionString = fw::testing::sqliteConnString(file);
  cnn.Open();
  AdoRecordset rs;
  rs.LockType = adLockBatchOptimistic;
  rs.Open(all, cnn);
  rs.Fields(1) = at(15);  // 10:00 moves to 15:00 in the batch
  rs.Update();
  rs.CancelBatch(adAffectAll);
  EXPECT_EQ(stored(), (Rows{{10, 1}, {11, 2}, {12, 3}}));
  rs.MoveFirst();
  rs.Fields(2) = 10.0;
  rs.Update();
  rs.UpdateBatch(adAffectAll);
  EXPECT_EQ(stored(), (Rows{{10, 10}, {11, 2}, {12, 3}}));
}

// A row that would repeat a stored key is refused with the same number and text on both, whether
// it is added or edited onto the key, and the recordset goes on with the next one.
TEST_P(KeyedRowsTest, ARepeatedKeyIsRefusedAlikeOnBoth) {
  DaoRecordset rs = db.OpenRecordset(all, dbOpenDynaset);
  const vb::Error added = errorOf([&] {
    rs.AddRow({vb::Variant("1001"), vb::Variant::Date(at(11)), vb::Variant(9.0)});
  });
  EXPECT_EQ(added.number(), err::FaultyCommand);
  EXPECT_NE(added.description().find("UNIQUE constraint failed: rhour.datatype_site_id, rhour.date_time"),
            std::string::npos)
      << added.description();
  rs.MoveFirst();
  rs.Edit();
  rs.Fields(1) = vb::Variant::Date(at(12));
  const vb::Error edited = errorOf([&] { rs.Update(); });
  EXPECT_EQ(edited.number(), err::FaultyCommand);
  EXPECT_EQ(edited.description(), added.description());
  rs.InsertRow({vb::Variant("1001"), vb::Variant::Date(at(16)), vb::Variant(6.0)});
  EXPECT_EQ(stored(), (Rows{{10, 1}, {11, 2}, {12, 3}, {16, 6}}));
}

// What a key stands for is held only while a recordset keeps the row: a long run opens and
// closes thousands of them.
TEST_P(KeyedRowsTest, KeysAreLetGoWithTheirRecordsets) {
  auto b = std::make_shared<SqliteBackend>(file, false);
  {
    RowSet rows;
    rows.load(b, b->run(all), Flavor::Ado, true, false);
    EXPECT_EQ(rows.recordCount(), 3);
    rows.insertRow({vb::Variant(int32_t(1001)), vb::Variant::Date(at(17)), vb::Variant(1.0)});
    rows.addRow({vb::Variant(int32_t(1001)), vb::Variant::Date(at(18)), vb::Variant(1.0)});
    EXPECT_EQ(b->heldKeys(), GetParam() == Tables::Keyed ? 4u : 0u);  // the inserted row is not kept
    rows.load(b, b->run(all), Flavor::Ado, true, false);
    EXPECT_EQ(rows.recordCount(), 5);
    EXPECT_EQ(b->heldKeys(), GetParam() == Tables::Keyed ? 5u : 0u);
  }
  EXPECT_EQ(b->heldKeys(), 0u);
  // A select that only reads holds none.
  EXPECT_EQ(b->run(all, RowUse::ReadOnly).keys.size(), 0u);
  EXPECT_EQ(b->heldKeys(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Schemas, KeyedRowsTest, ::testing::Values(Tables::Keyed, Tables::Rowid),
                         [](const auto& info) { return info.param == Tables::Keyed ? "Keyed" : "Rowid"; });

}  // namespace
}  // namespace fw::db
