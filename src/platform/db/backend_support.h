#pragma once
// What the engine backends share: the statement texts they build for row writes, the test that
// finds where a row key column can go into a select, and the bookkeeping of nested transaction
// levels (the outermost a real transaction, inner ones savepoints named for their level).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/backend.h"

namespace fw::db {

// True when s holds word (lower case) at pos, in any case, not followed by a name character.
bool iequalsWord(const std::string& s, size_t pos, const char* word);

// Where " key," can go into a select so that its rows can be written back: just after "select",
// when the statement is a select without distinct, grouping, union or join; npos otherwise. A
// backend may refuse further shapes.
size_t keyColumnInsertPoint(const std::string& sql);

// How parameters are marked: "?" (SQLite) or "$1", "$2", ... (PostgreSQL).
enum class ParamMarks { Question, Numbered };

// "insert into "t" ("a","b") values (?,?)", or "... default values" without columns.
std::string insertStatement(const std::string& table, const std::vector<std::string>& columns,
                            ParamMarks marks);
// "update "t" set "a"=?,"b"=? where " ending there: the caller adds its key condition, whose
// parameter, if numbered, is number columns.size() + 1.
std::string updateStatement(const std::string& table, const std::vector<std::string>& columns,
                            ParamMarks marks);
// "delete from "t" where " ending there: the caller adds its key condition.
std::string deleteStatement(const std::string& table);

// A statement with the numeric constants it compares with taken out as parameters, so that the
// statements a program sends again and again with other numbers (a writer's delete and select of
// one DSID's period) are prepared once. Only a plain number right after =, ==, <>, !=, <, <=, >, >=,
// BETWEEN or a BETWEEN's AND is taken: where a parameter means the same as the number written
// there. An integer that fits 64 bits stays an integer, any other number is a real. With numbered
// parameters (a server's dialect, where dates are written TIMESTAMP '...') a time stamp in the same
// places is taken too, as a text parameter cast back to a time stamp ("$2::timestamp").
struct LiftedConstant {
  bool real = false;
  int64_t integer = 0;
  double value = 0;
  bool timestamp = false;  // the text of a time stamp, in `text`
  std::string text;
};
struct LiftedStatement {
  std::string text;  // with a parameter where each constant stood
  std::vector<LiftedConstant> constants;
};
// False when there is nothing to take out, or the statement holds parameters of its own. `marks`
// says how the parameters are written ("?", or "$1", "$2", ...).
bool liftConstants(const std::string& sql, LiftedStatement& out, ParamMarks marks = ParamMarks::Question);

// The open transaction levels of one connection, outermost first, and the numbering of new ones.
class TransactionLevels {
 public:
  TxnId next() { return next_++; }  // a new level's id, not yet open
  void push(TxnId level) { levels_.push_back(level); }
  bool empty() const { return levels_.empty(); }
  size_t size() const { return levels_.size(); }
  bool isOpen(TxnId level) const;
  // NotAllowed unless level is the innermost open one.
  void requireInnermost(TxnId level) const;
  void popInnermost() { levels_.pop_back(); }
  TxnId innermost() const { return levels_.back(); }  // only while one is open
  // Closes level and every level opened after it; returns how many stay open (0: level was the
  // outermost). NotAllowed when level is not open.
  size_t closeFrom(TxnId level);
  void clear() { levels_.clear(); }

 private:
  std::vector<TxnId> levels_;
  TxnId next_ = 1;
};

// The savepoint name of an inner level.
std::string savepointName(TxnId level);

// Raised for a statement or a begin() while the engine has ended a transaction that is still open
// here.
[[noreturn]] void raiseTransactionEnded();

}  // namespace fw::db
