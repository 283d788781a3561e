#include "store/writer_table.h"

#include "platform/db/error.h"

namespace fw {

std::vector<db::RowOutcome> WriterTable::appendRows(const std::vector<std::vector<vb::Variant>>& rows) {
  std::vector<db::RowOutcome> outcomes(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    try {
      appendRow(rows[i]);
    } catch (const vb::Error& e) {
      outcomes[i] = e;
    }
  }
  return outcomes;
}

namespace {

bool lost(const std::shared_ptr<db::Backend>& backend) {
  return backend && backend->isOpen() && backend->transactionLost();
}

// ADO: the shared recordset with lock type 4. Its batch is written row by row inside a level of
// its own, so a refused row fails at its own Update and the rows before it stay pending; the
// batch update sends what is pending, and the pass transaction around it decides what stays.
class AdoWriterTable : public WriterTable {
 public:
  explicit AdoWriterTable(Session& s) : s_(s) {}

  void beginPass(bool whole, const db::SeriesKey& series) override {
    whole_ = whole;
    s_.store.HdbCnn.BeginPassTrans(series, whole);
  }
  bool passesWhole() override { return appendsTogether(); }
  bool passFailedWhole() override {
    const auto& b = s_.store.HdbCnn.backend();
    return whole_ && b && b->isOpen() && b->failedWhole();
  }
  bool passFoundRowsExpectedNone() override {
    const auto& b = s_.store.HdbCnn.backend();
    return whole_ && b && b->isOpen() && b->foundRowsExpectedNone();
  }
  void commitPass() override { s_.store.HdbCnn.CommitTrans(); }
  uint64_t commitPassLater() override { return s_.store.HdbCnn.CommitTransLater(); }
  void rollbackPass() override {
    if (s_.store.HdbRs.State() != db::adStateClosed) s_.store.HdbRs.Close();
    // A commit the server refused (another program's write came first) has undone it already.
    if (s_.store.HdbCnn.InTransaction()) s_.store.HdbCnn.RollbackTrans();
  }
  bool passLost() override { return lost(s_.store.HdbCnn.backend()); }
  bool passLostToConflict() override {
    const auto& b = s_.store.HdbCnn.backend();
    return b && b->isOpen() && b->lostToConflict();
  }
  bool passConnectionLost() override {
    const auto& b = s_.store.HdbCnn.backend();
    return b && b->isOpen() && b->connectionLost();
  }

  void closeShared() override {
    if (s_.store.HdbRs.State() != db::adStateClosed) s_.store.HdbRs.Close();
  }
  void execute(const std::string& sql) override {
    if (whole_) return s_.store.HdbCnn.ExecuteLater(sql);
    s_.store.HdbRs.Open(sql, s_.store.HdbCnn);
    closeShared();
  }
  void deleteSelected(const std::string& sql) override {
    if (whole_)
      s_.store.HdbCnn.ExecuteLater(sql);
    else
      s_.store.HdbCnn.Execute(sql);
  }
  void openRows(const std::string& sql) override {
    s_.store.HdbRs.LockType = db::adLockBatchOptimistic;
    s_.store.HdbRs.Open(sql, s_.store.HdbCnn);
  }
  void openRowsExpectingNone(const std::string& sql) override {
    s_.store.HdbRs.LockType = db::adLockBatchOptimistic;
    s_.store.HdbRs.OpenExpectingNone(sql, s_.store.HdbCnn);
  }
  bool atEnd() override { return s_.store.HdbRs.Eof(); }
  vb::Variant field(int position) override { return s_.store.HdbRs.Value(position); }
  void moveNext() override { s_.store.HdbRs.MoveNext(); }
  void moveFirst() override { s_.store.HdbRs.MoveFirst(); }
  void deleteRow() override { s_.store.HdbRs.Delete(); }
  void sendDeletions() override { s_.store.HdbRs.UpdateBatch(db::adAffectAll); }

  void addRow(const std::vector<vb::Variant>& columns) override { s_.store.HdbRs.AddRow(columns); }
  void appendRow(const std::vector<vb::Variant>& columns) override { s_.store.HdbRs.InsertRow(columns); }
  bool appendsTogether() override {
    const auto& b = s_.store.HdbCnn.backend();
    return b && b->isOpen() && b->addsRowsTogether();
  }
  std::vector<db::RowOutcome> appendRows(const std::vector<std::vector<vb::Variant>>& rows) override {
    return s_.store.HdbRs.InsertRows(rows);
  }
  void sendAdditions() override { s_.store.HdbRs.UpdateBatch(db::adAffectAll); }
  bool find(const std::string& criterion) override {
    s_.store.HdbRs.Find(criterion, 0, 1);
    return !s_.store.HdbRs.Eof();
  }
  void overwrite(const std::vector<vb::Variant>& columns) override { write(columns); }

 private:
  void write(const std::vector<vb::Variant>& columns) {
    try {
      for (size_t i = 0; i < columns.size(); ++i) s_.store.HdbRs.Fields(static_cast<int>(i)) = columns[i];
      s_.store.HdbRs.Update();
    } catch (const vb::Error&) {
      if (s_.store.HdbRs.State() != db::adStateClosed) s_.store.HdbRs.CancelUpdate();
      throw;
    }
  }

  Session& s_;
  bool whole_ = false;
};

// DAO: the shared dynaset; every delete and every new row reaches the table at once.
class DaoWriterTable : public WriterTable {
 public:
  explicit DaoWriterTable(Session& s) : s_(s) {}

  void beginPass(bool, const db::SeriesKey&) override { s_.store.HdbDb.BeginTrans(); }
  void commitPass() override { s_.store.HdbDb.CommitTrans(); }
  void rollbackPass() override {
    closeShared();
    s_.store.HdbDb.Rollback();
  }
  bool passLost() override { return lost(s_.store.HdbDb.backend()); }

  void closeShared() override {
    if (!s_.store.HdbDaoRsOpen) return;
    s_.store.HdbDaoRsOpen = false;
    s_.store.HdbDaoRs.Close();
  }
  void execute(const std::string& sql) override { s_.store.HdbDb.Execute(sql); }
  void deleteSelected(const std::string& sql) override { s_.store.HdbDb.Execute(sql); }
  void openRows(const std::string& sql) override {
    s_.store.HdbDaoRs = s_.store.HdbDb.OpenRecordset(sql, db::dbOpenDynaset);
    s_.store.HdbDaoRsOpen = true;
  }
  bool atEnd() override { return s_.store.HdbDaoRs.Eof(); }
  vb::Variant field(int position) override { return s_.store.HdbDaoRs.Value(position); }
  void moveNext() override { s_.store.HdbDaoRs.MoveNext(); }
  void moveFirst() override { s_.store.HdbDaoRs.MoveFirst(); }
  void deleteRow() override { s_.store.HdbDaoRs.Delete(); }
  void sendDeletions() override {}

  void addRow(const std::vector<vb::Variant>& columns) override { s_.store.HdbDaoRs.AddRow(columns); }
  void appendRow(const std::vector<vb::Variant>& columns) override { s_.store.HdbDaoRs.InsertRow(columns); }
  void sendAdditions() override {}
  // A DAO database is never a workbook.
  bool find(const std::string&) override { db::raiseNotAllowed(); }
  void overwrite(const std::vector<vb::Variant>&) override { db::raiseNotAllowed(); }

 private:
  Session& s_;
};

}  // namespace

std::unique_ptr<WriterTable> makeWriterTable(Session& s, WriterForm form) {
  if (form == WriterForm::DaoImmediate) return std::make_unique<DaoWriterTable>(s);
  return std::make_unique<AdoWriterTable>(s);
}

}  // namespace fw
