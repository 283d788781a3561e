#pragma once
// The engine behind the recordsets: runs one statement, writes one row by its key, and nests
// transactions. SQLite (a file) and PostgreSQL (a server) are the implementations. SQL reaching a
// backend is already translated from the Access dialect for the backend's sqlTarget() (dialect.h).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/dialect.h"
#include "platform/vb/error.h"
#include "platform/vb/variant.h"

namespace fw::db {

// How the layer treats a column's values.
enum class ColumnKind {
  Date,          // REAL day numbers: read as dates, rounded to whole seconds when written
  Integer,       // whole numbers (texts holding a number are converted on assignment)
  SmallInteger,  // whole numbers read as 16-bit integers (SMALLINT: sources, traces, run ids)
  Real,          // 64-bit floats
  Text,
  Any,  // no declared type: kept as given
};

struct ColumnInfo {
  std::string name;    // the name the result gives the column
  std::string origin;  // the table column it comes from (for writes); empty for expressions
  ColumnKind kind = ColumnKind::Any;
};

// The identity of a stored row (SQLite: its rowid, or for a table without one a number standing for
// its primary key; PostgreSQL: its current tuple position).
using RowKey = int64_t;

// What a statement gave back. A statement without result columns (delete, insert, create) has
// hasRows false and changes set. A select returns every row at once: recordsets are client-side,
// as the program's recordsets always were.
struct QueryResult {
  bool hasRows = false;
  std::vector<ColumnInfo> columns;
  std::vector<vb::Variant> cells;  // row-major, columns.size() per row
  std::vector<RowKey> keys;        // one per row when the rows can be written back
  std::string table;               // the base table when they can, else empty
  int64_t changes = 0;
  bool updatable() const { return !table.empty(); }
  size_t rowCount() const { return columns.empty() ? 0 : cells.size() / columns.size(); }
};

// What a select's rows are for: rows that may be written back carry their keys; rows that are
// only read leave them out, which saves the engine a column per row.
enum class RowUse { Write, ReadOnly };

// A forward-only pass over a select's rows, for a reader that takes each row once and keeps none:
// the rows come from the engine as they are asked for, without the copy a recordset keeps.
class RowStream {
 public:
  virtual ~RowStream() = default;
  // Moves to the next row (the first, on the first call); false after the last. An engine error
  // raises, as run() would have.
  virtual bool next() = 0;
  // A field of the current row, read from the engine when asked for; valid until the next call.
  // An index the select does not have raises NoSuchField.
  virtual const vb::Variant& field(int index) = 0;
};

// What became of one row of insertRows: empty when it was added, else the error insertRow would
// have raised for it.
using RowOutcome = std::optional<vb::Error>;

// A transaction level handed out by begin(); 0 is never a valid level.
using TxnId = uint64_t;

// The series a writer pass replaces rows of: one table's rows of one DSID.
struct SeriesKey {
  std::string table;
  std::string dsid;
  bool operator==(const SeriesKey&) const = default;
};

// What became of a pass committed without waiting for its answer (Backend::commitLater).
struct PassAnswer {
  uint64_t ticket = 0;
  bool committed = false;
  bool failedWhole = false;  // a statement of it failed; the server is well (as failedWhole())
  bool foundRows = false;    // its select expected to find none found rows (foundRowsExpectedNone)
  bool conflict = false;     // the server undid it for another writer's sake (lostToConflict)
  bool skipped = false;      // an earlier pass failed, and the server did not run this one
  // The connection broke before the pass's commit was answered (or before it went out): it may
  // have committed or not, and runs again whole once the connection is made anew.
  bool lost = false;
  std::optional<vb::Error> error;  // the server's error when it was not committed
};

// What a crash of the server may still do to a commit (Backend::fateOf).
enum class CommitFate {
  Durable,        // on the server's disk: no crash takes it back
  NotYetDurable,  // committed, but a crash of the server may still take it back
  MayBeLost,      // the connection was lost (and made anew) before it was known durable
};

// Whoever commits passes later and answers for them: asked to read their answers (and to run the
// failed ones again) before the engine runs anything else for anyone.
class PassKeeper {
 public:
  virtual ~PassKeeper() = default;
  virtual void settle() = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual bool isOpen() const = 0;
  virtual bool readOnly() const = 0;
  // Rolls back any open transaction and releases the engine. Further calls raise NotAllowed.
  virtual void close() = 0;

  virtual QueryResult run(const std::string& sql, RowUse use) = 0;
  QueryResult run(const std::string& sql) { return run(sql, RowUse::Write); }
  // The rows run(sql, RowUse::ReadOnly) would give, one at a time. The stream must be gone before
  // the backend is written to or closed. This one reads them all through run() first; an engine
  // that can step a statement overrides it.
  virtual std::unique_ptr<RowStream> stream(const std::string& sql);

  // Row writes for recordsets. Values are already converted to their column's kind.
  virtual RowKey insertRow(const std::string& table, const std::vector<std::string>& columns,
                           const std::vector<vb::Variant>& values) = 0;
  // Returns the row's key afterwards: a server may move a changed row.
  virtual RowKey updateRow(const std::string& table, RowKey key, const std::vector<std::string>& columns,
                           const std::vector<vb::Variant>& values) = 0;
  virtual void deleteRow(const std::string& table, RowKey key) = 0;
  // insertRow for a row whose key nobody keeps (it is not written again through it).
  virtual void appendRow(const std::string& table, const std::vector<std::string>& columns,
                         const std::vector<vb::Variant>& values) {
    insertRow(table, columns, values);
  }
  // The holder of these keys of the table's rows keeps them no longer. An engine that has to
  // remember what a key stands for (a row found by its primary key) lets it go.
  virtual void forgetKeys(const std::string& table, const std::vector<RowKey>& keys) {
    (void)table;
    (void)keys;
  }
  // insertRow for each row, in order, with the same outcome for each, the rows not kept. This one
  // sends them one by one; a server, where every statement costs a round trip, overrides it. In a
  // transaction begun whole an engine may hold the rows back (see beginWhole) and answer that each
  // was added: a refused row then fails the transaction, whole.
  virtual std::vector<RowOutcome> insertRows(const std::string& table,
                                             const std::vector<std::string>& columns,
                                             const std::vector<std::vector<vb::Variant>>& rows);
  // True when insertRows sends many rows in one go, so that a writer gains by collecting its rows.
  virtual bool addsRowsTogether() const { return false; }

  // Nested transactions. The outermost level is a real transaction that takes the engine's write
  // lock at once, so a busy database is waited for at the start; inner levels are savepoints.
  // commit() takes only the innermost open level (NotAllowed otherwise); rollback() undoes the
  // level and every level opened after it. isOpen(level) tells a holder whether its level was
  // ended by someone else (an outer rollback, or close()).
  virtual TxnId begin() = 0;
  // An outermost transaction whose holder undoes all of it at the first failure (a writer pass,
  // which then runs again the careful way): an engine may run its statements without a savepoint
  // each, keep its inner levels to itself, and hold back the statements nobody waits for
  // (runLater, insertRows) to send them with the next one that needs an answer or with the
  // commit. The first statement that fails ends the transaction: transactionLost(), and
  // failedWhole() when the engine is otherwise fine (not a conflict, not a lost connection). An
  // inner level rolled back after a change ends it the same way. This one is begin().
  virtual TxnId beginWhole() { return begin(); }
  // The outermost transaction of a writer pass over one series, begun whole or not. A server may
  // leave out the checks that keep it apart from transactions over other series (a pass touches
  // only its own series' rows) and instead make another program's pass over the same series wait
  // until this one has ended: the passes of one series then follow one another, each whole. Inside
  // another transaction it is begin(). This one is beginWhole() or begin().
  virtual TxnId beginPass(const SeriesKey& series, bool whole);
  // A select whose caller expects no row (the protected rows of a writer pass's period: there are
  // rarely any). In a transaction begun whole an engine may answer at once that it found none and
  // send the select later, as a check with the next statement that needs an answer: a row found
  // then fails the transaction whole (failedWhole) and foundRowsExpectedNone() says so, so that the
  // caller can run its work again with the select answered first. This one runs it at once.
  virtual QueryResult runExpectingNone(const std::string& sql) { return run(sql, RowUse::Write); }
  // The select of runExpectingNone found rows and failed the transaction. Cleared when the next
  // outermost level begins.
  virtual bool foundRowsExpectedNone() const { return false; }
  // A statement whose outcome nobody waits for (a delete before the rows it makes room for): in a
  // transaction begun whole an engine may send it later, and a failure shows at a later statement
  // or at the commit. This one runs it at once.
  virtual void runLater(const std::string& sql) { run(sql); }
  // A statement of a transaction begun whole failed and ended it (see beginWhole). Cleared when
  // the next outermost level begins.
  virtual bool failedWhole() const { return false; }
  virtual void commit(TxnId level) = 0;
  // The commit of an outermost level begun whole, sent without waiting for the server's answer:
  // the engine reads it later, at the latest before it runs anything else, and keeps what became
  // of the pass for takeAnswers(). Returns the pass's ticket, or 0 when it committed at once
  // (this one: commit()).
  virtual uint64_t commitLater(TxnId level) {
    commit(level);
    return 0;
  }
  // True when commitLater does not wait.
  virtual bool commitsLater() const { return false; }
  // Passes committed later whose answers were not yet taken.
  virtual size_t passesUnanswered() const { return 0; }
  // Reads the answers of every pass committed later (waiting for those not yet in) and hands them
  // over in the order the passes were committed.
  virtual std::vector<PassAnswer> takeAnswers() { return {}; }
  // Asks the server to send the answers of the passes committed later so far as soon as it has run
  // them, without a sync point: the passes committed after them go on behind them meanwhile.
  virtual void askAnswers() {}
  // A select sent now, behind the passes sent before it, whose answer the program reads only when
  // it needs it (answerOf) and goes on meanwhile; 0 when the engine runs it only then. answerOf
  // gives its rows (as run(sql, RowUse::ReadOnly) would), or runs `sql` then when it was not sent
  // or its answer did not come.
  virtual uint64_t askAhead(const std::string& sql) {
    (void)sql;
    return 0;
  }
  virtual QueryResult answerOf(uint64_t ticket, const std::string& sql) {
    (void)ticket;
    return run(sql, RowUse::ReadOnly);
  }
  // takeAnswers() as far as the pass of `ticket`: when the server was asked for their answers
  // (askAnswers) and every one of them committed, the passes after it stay unanswered; otherwise
  // (a pass failed, and the server skips those after it) every pass is answered. This one:
  // takeAnswers().
  virtual std::vector<PassAnswer> takeAnswersThrough(uint64_t ticket) {
    (void)ticket;
    return takeAnswers();
  }
  // Commits are numbered in the order they are sent (a pass committed later by its ticket): the
  // number of the last one, 0 on an engine that does not number them.
  virtual uint64_t lastCommit() const { return 0; }
  // Whether a crash of the server can still take commit `number` back. A server that does not
  // wait for the disk at every commit says Durable once a commit that did wait came after it on
  // the same session, and MayBeLost when the connection was lost before that. This one: Durable.
  virtual CommitFate fateOf(uint64_t number) const {
    (void)number;
    return CommitFate::Durable;
  }
  // Makes every commit sent so far durable (one that waits for the disk, answered), reading the
  // answers of the passes committed later on the way. Raises when the server cannot be reached.
  virtual void makeDurable() {}
  // True while the connection to the server is broken: nothing reaches it until it is made anew.
  virtual bool connectionLost() const { return false; }
  // Makes a lost connection anew (outside a transaction); false when the server cannot be reached.
  virtual bool reconnect() { return true; }
  // The keeper asked before the engine runs a statement outside a transaction (a read, an edit,
  // a schema question) while passes are unanswered, and before it closes.
  void keepPasses(std::shared_ptr<PassKeeper> keeper) { keeper_ = std::move(keeper); }
  PassKeeper* passKeeper() const { return keeper_.get(); }
  virtual void rollback(TxnId level) = 0;
  virtual bool isOpen(TxnId level) const = 0;
  virtual bool inTransaction() const = 0;
  // True while the engine has ended, by itself, a transaction whose levels are still open here (a
  // full disk, an I/O error, an interrupt, a lost connection). Its levels stay open until their
  // holders roll them back; until the outermost one is, every statement and begin() is refused,
  // so that nothing meant for the transaction runs outside it.
  virtual bool transactionLost() const { return false; }
  // True after the engine ended a transaction because another writer's conflicted with it (a
  // serialization failure or a deadlock): running the same work again may well succeed. Cleared
  // when the next outermost level begins.
  virtual bool lostToConflict() const { return false; }

  // The dialect the backend's SQL must be translated to.
  virtual SqlTarget sqlTarget() const { return SqlTarget::Sqlite; }

 protected:
  // Asks the keeper to settle the passes committed later, once at a time (a pass run again on the
  // way does not ask again).
  void settlePasses() {
    if (!keeper_ || settling_) return;
    settling_ = true;
    struct Done {
      bool& b;
      ~Done() { b = false; }
    } done{settling_};
    keeper_->settle();
  }
  void forgetKeeper() { keeper_.reset(); }

 private:
  std::shared_ptr<PassKeeper> keeper_;
  bool settling_ = false;
};

// The levels a connection object began itself, innermost last: what AdoConnection's BeginTrans /
// CommitTrans / RollbackTrans and DaoDatabase's BeginTrans / CommitTrans / Rollback work on.
// Levels ended from elsewhere (an outer rollback) are forgotten on the way.
class TransactionStack {
 public:
  // Returns the new depth, 1 = outermost; `whole` begins an outermost level with beginWhole().
  int begin(Backend& backend, bool whole = false);
  // The same for a writer pass over one series: an outermost level is begun with beginPass().
  int beginPass(Backend& backend, const SeriesKey& series, bool whole);
  void commit(Backend& backend);
  // commit() by Backend::commitLater; returns its ticket.
  uint64_t commitLater(Backend& backend);
  void rollback(Backend& backend);
  // A level is open still: the engine may have ended them all by itself (a failed commit).
  bool active(Backend& backend);
  void clear() { levels_.clear(); }

 private:
  TxnId innermost(Backend& backend);
  std::vector<TxnId> levels_;
};

// A table or column name as an SQL identifier in double quotes, inner quotes doubled: every engine
// behind the layer takes this form.
std::string quoteName(const std::string& name);

}  // namespace fw::db
