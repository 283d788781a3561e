#pragma once
// The table operations of one writer pass, over the shared recordset of the engine in use: ADO
// collects deletions and additions and sends each kind in one batch; DAO changes rows at once.
// Every operation raises vb::Error with the engine's number and description.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/backend.h"
#include "platform/vb/variant.h"
#include "session/session.h"

namespace fw {

// How a writer pass changes the table: ADO collects and sends in batches, DAO changes rows at once.
enum class WriterForm { AdoBatch, DaoImmediate };

class WriterTable {
 public:
  virtual ~WriterTable() = default;

  // The pass transaction over one series (its table and DSID). rollbackPass also drops whatever is
  // pending on the recordset. A pass begun whole is undone whole at its first failure
  // (Backend::beginWhole): its deletes may wait for the select after them, its rows for the commit.
  virtual void beginPass(bool whole, const db::SeriesKey& series) = 0;
  // True when a pass gains by being sent whole (a server, where each answer waited for is a round
  // trip), so that its fast road is worth its careful one after a failure.
  virtual bool passesWhole() { return false; }
  // The pass was begun whole and a statement of it failed (not a conflict, not a lost
  // connection): the engine has undone it, and it may run again the careful way.
  virtual bool passFailedWhole() { return false; }
  // The select of openRowsExpectingNone found rows and failed the pass begun whole: it may run again
  // with its select answered first.
  virtual bool passFoundRowsExpectedNone() { return false; }
  virtual void commitPass() = 0;
  // commitPass without waiting for the answer (Backend::commitLater): returns the pass's ticket, 0
  // when it was committed at once.
  virtual uint64_t commitPassLater() {
    commitPass();
    return 0;
  }
  virtual void rollbackPass() = 0;
  // The engine ended the pass transaction by itself (a full disk, an I/O error): nothing more of
  // the pass may run.
  virtual bool passLost() = 0;
  // The engine ended the pass because another writer's transaction conflicted with it.
  virtual bool passLostToConflict() { return false; }
  // The connection to the server broke under the pass.
  virtual bool passConnectionLost() { return false; }

  virtual void closeShared() = 0;
  virtual void execute(const std::string& sql) = 0;  // the period delete
  // Runs a delete beside the open rows, which stay open as they are.
  virtual void deleteSelected(const std::string& sql) = 0;
  virtual void openRows(const std::string& sql) = 0;  // the period's stored rows, for changing
  // openRows for a select that rarely finds a row (the protected rows, after the others are
  // deleted): in a pass begun whole the engine may answer with none at once and check later
  // (Backend::runExpectingNone).
  virtual void openRowsExpectingNone(const std::string& sql) { openRows(sql); }
  virtual bool atEnd() = 0;
  virtual vb::Variant field(int position) = 0;
  virtual void moveNext() = 0;
  virtual void moveFirst() = 0;
  virtual void deleteRow() = 0;
  virtual void sendDeletions() = 0;  // whole or not at all, as sendAdditions
  // Adds a row with the columns in order. A row the database refuses raises its error and is
  // dropped; the rows before it stay pending.
  virtual void addRow(const std::vector<vb::Variant>& columns) = 0;
  // The same for a row the pass never reads back: the recordset does not keep it.
  virtual void appendRow(const std::vector<vb::Variant>& columns) = 0;
  // True when the database takes many new rows in one go (a server, where each statement waits
  // for its round trip): the pass then collects its rows for appendRows.
  virtual bool appendsTogether() { return false; }
  // appendRow for each row in order, with the same outcome for each, sent in one go: what became
  // of each row (empty: added; else the error appendRow would have raised).
  virtual std::vector<db::RowOutcome> appendRows(const std::vector<std::vector<vb::Variant>>& rows);
  // Sends what is pending (ADO's batch update of all records). It reaches the table whole or not
  // at all.
  virtual void sendAdditions() = 0;
  // Workbook path: Find forward from the current row; overwriting the found row's columns.
  virtual bool find(const std::string& criterion) = 0;
  virtual void overwrite(const std::vector<vb::Variant>& columns) = 0;
};

std::unique_ptr<WriterTable> makeWriterTable(Session& s, WriterForm form);

}  // namespace fw
