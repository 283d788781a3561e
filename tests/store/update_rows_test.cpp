#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/dialect.h"
#include "platform/db/sqlite_backend.h"
#include "store/update_rows.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

using testing::execSql;
using testing::HdbEngine;

const vb::VbDate kWhen = vb::roundToSecond(45448.25);  // 06/05/2024 06:00

// An engine that lets other programs write a row just before this one adds or changes one, one
// program before each write: what programs ending their runs at once do to rows 0 and -1.
class Interleaved : public db::Backend {
 public:
  Interleaved(std::shared_ptr<db::Backend> inner, std::vector<std::function<void()>> others)
      : inner_(std::move(inner)), others_(std::move(others)) {}
  bool isOpen() const override { return inner_->isOpen(); }
  bool readOnly() const override { return inner_->readOnly(); }
  void close() override { inner_->close(); }
  using Backend::run;
  db::QueryResult run(const std::string& sql, db::RowUse use) override { return inner_->run(sql, use); }
  db::RowKey insertRow(const std::string& table, const std::vector<std::string>& columns,
                       const std::vector<vb::Variant>& values) override {
    interleave();
    return inner_->insertRow(table, columns, values);
  }
  db::RowKey updateRow(const std::string& table, db::RowKey key, const std::vector<std::string>& columns,
                       const std::vector<vb::Variant>& values) override {
    interleave();
    return inner_->updateRow(table, key, columns, values);
  }
  void deleteRow(const std::string& table, db::RowKey key) override { inner_->deleteRow(table, key); }
  db::TxnId begin() override { return inner_->begin(); }
  db::TxnId beginPass(const db::SeriesKey& series, bool whole) override {
    return inner_->beginPass(series, whole);
  }
  void commit(db::TxnId level) override { inner_->commit(level); }
  void rollback(db::TxnId level) override { inner_->rollback(level); }
  bool isOpen(db::TxnId level) const override { return inner_->isOpen(level); }
  bool inTransaction() const override { return inner_->inTransaction(); }
  bool transactionLost() const override { return inner_->transactionLost(); }
  db::SqlTarget sqlTarget() const override { return inner_->sqlTarget(); }

 private:
  void interleave() {
    if (others_.empty()) return;
    auto other = std::move(others_.front());
    others_.erase(others_.begin());
    other();
  }
  std::shared_ptr<db::Backend> inner_;
  std::vector<std::function<void()>> others_;
};

class UpdateRowsTest : public ::testing::TestWithParam<HdbEngine> {
 protected:
  void SetUp() override { file = testing::openTestHdb(s, GetParam()); }

  void lastUpdate(const std::string& dsid) {
    if (s.store.HdbUseDAO)
      hdblastupdateDAO(s, dsid, updated, value);
    else
      hdblastupdate(s, dsid, updated, value);
  }
  void update(const std::string& dsid, const std::string& note, const vb::Variant& when, double v) {
    if (s.store.HdbUseDAO)
      hdbupdateDAO(s, dsid, note, when, v);
    else
      hdbupdate(s, dsid, note, when, v);
  }
  // The row of the DSID as {note, updated, value}; value -1 stands for Null.
  std::tuple<std::string, vb::VbDate, double> row(const std::string& dsid) {
    testing::TestConnection b(file);
    db::QueryResult r = b.run("select * from rupdate where datatype_site_id=" + dsid);
    EXPECT_EQ(r.rowCount(), 1u) << dsid;
    if (r.rowCount() != 1) return {};
    EXPECT_EQ(r.cells[0].toLong(), std::stol(dsid));
    return {r.cells[1].toString(), r.cells[2].toDate(), r.cells[3].isNull() ? -1 : r.cells[3].toDouble()};
  }
  // The session's connection put on an engine that lets the other programs write before its writes.
  void interleave(std::vector<std::function<void()>> others) {
    auto interleaved = std::make_shared<Interleaved>(
        std::shared_ptr<db::Backend>(testing::openBackend(file, true)), std::move(others));
    if (s.store.HdbUseDAO) {
      s.store.HdbDb.openOn(interleaved);
    } else {
      const bool apos = s.store.HdbCnn.aposDates();
      s.store.HdbCnn.Close();
      s.store.HdbCnn.OpenOn(interleaved, apos);
    }
  }
  void expectSharedClosed() {
    EXPECT_EQ(s.store.HdbRs.State(), db::adStateClosed);
    EXPECT_FALSE(s.store.HdbDaoRsOpen);
  }

  testing::TestSession t;
  Session& s = t.s;
  std::filesystem::path file;
  vb::VbDate updated = 123;
  double value = 456;
};

TEST_P(UpdateRowsTest, AMissingRowReadsAsZeroAndIsAddedByTheUpdate) {
  lastUpdate("2012");
  EXPECT_EQ(updated, 0);
  EXPECT_EQ(value, 0);
  update("2012", "Retrieved", vb::Variant::Date(kWhen), 3.5);
  EXPECT_EQ(row("2012"), std::make_tuple(std::string("Retrieved"), kWhen, 3.5));
  lastUpdate("2012");
  EXPECT_EQ(updated, kWhen);
  EXPECT_EQ(value, 3.5);
  EXPECT_EQ(s.run.LastError, "");
  expectSharedClosed();
}

TEST_P(UpdateRowsTest, NullColumnsReadAsZero) {
  execSql(file, "insert into rupdate values (2012, 'x', null, null);");
  lastUpdate("2012");
  EXPECT_EQ(updated, 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(s.run.LastError, "");
}

TEST_P(UpdateRowsTest, TheNoteIsCutTo98Characters) {
  const std::string note = std::string(98, 'a') + "bc";
  update("0", note, vb::Variant::Date(kWhen), 1);
  EXPECT_EQ(std::get<0>(row("0")), std::string(98, 'a'));
  update("0", "Last error:", vb::Variant::Date(kWhen + 1), 0);  // edited in place
  EXPECT_EQ(row("0"), std::make_tuple(std::string("Last error:"), kWhen + 1, 0.0));
}

TEST_P(UpdateRowsTest, TheRunoffSeriesWritesOnlyValuesAboveOne) {
  update("-30012", "Runoff", vb::Variant::Date(kWhen), 1);
  EXPECT_EQ(row("-30012"), std::make_tuple(std::string("Runoff"), kWhen, -1.0));  // new row: empty
  update("-30012", "Runoff", vb::Variant::Date(kWhen), 1.5);
  EXPECT_EQ(std::get<2>(row("-30012")), 1.5);
  update("-30012", "Later", vb::Variant::Date(kWhen + 1), 0.5);
  EXPECT_EQ(row("-30012"), std::make_tuple(std::string("Later"), kWhen + 1, 1.5));  // value kept
  update("-1", "Runoff Comp", vb::Variant::Date(kWhen), 0.5);                       // code 0: always written
  EXPECT_EQ(std::get<2>(row("-1")), 0.5);
  update("2012", "Flow", vb::Variant::Date(kWhen), 0.5);
  EXPECT_EQ(std::get<2>(row("2012")), 0.5);
}

TEST_P(UpdateRowsTest, FailuresGoToTheLogsAndLeaveTheRow) {
  update("2012", "Kept", vb::Variant::Date(kWhen), 2);
  update("2012", "Bad", vb::Variant("not a date"), 3);
  EXPECT_EQ(row("2012"), std::make_tuple(std::string("Kept"), kWhen, 2.0));
  EXPECT_EQ(s.run.LastError.rfind("06-05-2024 13:15 2012 HDBupdate  ", 0), 0u) << s.run.LastError;
  update("20x12", "Bad", vb::Variant::Date(kWhen), 3);
  EXPECT_EQ(s.run.LastError,
            "06-05-2024 13:15 20x12 HDBupdate  the datatype_site_id \"20x12\" is not a whole number");

  s.run.LastError.clear();
  lastUpdate("20x12");
  EXPECT_EQ(s.run.LastError, "20x12 hdblastupdate: the datatype_site_id \"20x12\" is not a whole number");
  EXPECT_EQ(updated, 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(s.log.Text.substr(s.log.Text.size() - 2), "\r\n");
  EXPECT_TRUE(t.ui.boxes.empty());
  expectSharedClosed();
}

TEST_P(UpdateRowsTest, ARowAnotherProgramWritesBetweenTheReadAndTheWriteIsWrittenOverNotReported) {
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "the row was there" : "the row was new");
    execSql(file, "delete from rupdate");
    if (stored) update("0", "Earlier", vb::Variant::Date(kWhen - 1), 1);
    auto other = [this, stored] {
      execSql(file, stored ? "update rupdate set note='Other', value=7 where datatype_site_id=0"
                           : "insert into rupdate values (0, 'Other', " + testing::dateSql(kWhen) + ", 7)");
    };
    interleave({other});
    update("0", "Last error:", vb::Variant::Date(kWhen), 2);
    EXPECT_EQ(row("0"), std::make_tuple(std::string("Last error:"), kWhen, 2.0));
    EXPECT_EQ(s.run.LastError, "");
    EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();
    expectSharedClosed();
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, UpdateRowsTest,
                         ::testing::Values(HdbEngine::Dao, HdbEngine::AdoJet, HdbEngine::AdoSqlite,
                                           HdbEngine::AdoPostgres),
                         [](const auto& info) { return std::string(testing::engineName(info.param)); });

// A file engine's write transaction keeps every other program's write out; a server's lock on the
// row's series keeps out only the programs that take it too.
class UpdateRowsOnAServerTest : public UpdateRowsTest {};

// Three other programs end their runs at the same moment, each writing row 0 first without the
// row's lock: one comes between the read and the write of each try, the locked ones included
// (a server lets another session write while this one holds its lock). The row is this program's,
// nothing is reported. (Once the second failure was reported, and the run ended with status 2.)
TEST_P(UpdateRowsOnAServerTest, ProgramsThatComeBetweenTheReadAndTheWriteOfEachTryAreWrittenOverNotReported) {
  update("0", "Earlier", vb::Variant::Date(kWhen - 1), 1);
  std::vector<std::function<void()>> others;
  for (int k = 0; k < 3; ++k)
    others.push_back([this, k] {
      execSql(file,
              "update rupdate set note='Other " + std::to_string(k) + "', value=7 where datatype_site_id=0");
    });
  interleave(std::move(others));
  update("0", "Last error:", vb::Variant::Date(kWhen), 2);
  EXPECT_EQ(row("0"), std::make_tuple(std::string("Last error:"), kWhen, 2.0));
  EXPECT_EQ(s.run.LastError, "");
  EXPECT_TRUE(s.errlog.written().empty()) << s.errlog.written().front();
  expectSharedClosed();
}

INSTANTIATE_TEST_SUITE_P(Engines, UpdateRowsOnAServerTest, ::testing::Values(HdbEngine::AdoPostgres),
                         [](const auto& info) { return std::string(testing::engineName(info.param)); });

TEST(DsidDataType, NumberBeforeTheLastThreeCharacters) {
  struct Case {
    const char* dsid;
    int16_t code;
  } cases[] = {{"-30012", 30}, {"2012", 2}, {"-1", 0}, {"0", 0}, {"999", 0}, {"30001", 30}, {"x1001", 0}};
  for (const Case& c : cases) EXPECT_EQ(dsidDataType(c.dsid), c.code) << c.dsid;
}

}  // namespace
}  // namespace fw
