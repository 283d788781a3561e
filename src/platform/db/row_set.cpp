/*
 * Keeps one recordset's rows in memory and applies ADO- or DAO-style editing to them. The cells
 * sit in one flat array, where row i, column c is at i*columns+c, and beside it a Row for each row
 * holds its backend key plus its deleted and batch marks. load fills both from a QueryResult; the
 * moves and find set pos_ and skip deleted rows; value reads cells_, or buffer_ during an edit.
 * edit, addNew and setValue fill buffer_ and dirty_, and update sends the dirty columns to the
 * backend by row key, then copies the buffer into cells_. In batch mode every write runs inside a
 * backend transaction level that updateBatch commits and cancelBatch or close rolls back, and
 * originals_ keeps rows' cells from before their first batch change so memory can be reverted too.
 */
#include "platform/db/row_set.h"

#include <cctype>
#include <exception>
#include <optional>

#include "platform/db/error.h"
#include "platform/vb/convert.h"
#include "platform/vb/strings.h"

namespace fw::db {

namespace {

// Raises BadArguments with the whole criterion appended; find uses it for a criterion without '='
// or with a literal it cannot read.
[[noreturn]] void badCriterion(const std::string& criterion) {
  raise(
      err::BadArguments,
      "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another: " +
          criterion);
}

// The number a date or numeric cell holds (a date is its day number).
double numberOf(const vb::Variant& v) {
  if (const auto* d = std::get_if<vb::DateTag>(&v.storage())) return d->value;
  return v.toDouble();
}

// Only these five variant types take part in a numeric comparison in find, so a string cell
// holding digits never matches a number criterion.
bool isDateOrNumber(const vb::Variant& v) {
  switch (v.type()) {
    case vb::VarType::Date:
    case vb::VarType::Double:
    case vb::VarType::Single:
    case vb::VarType::Long:
    case vb::VarType::Integer:
      return true;
    default:
      return false;
  }
}

}  // namespace

RowSet::~RowSet() {
  try {
    close();
  } catch (...) {
    // A destructor cannot report; the backend rolls back whatever it still holds when it closes.
  }
}

// Replaces whatever was loaded, since close() first drops the old rows and rolls back an unsent
// batch. The rows are writable only when the caller asks for it, the result reports itself
// updatable and the backend is not read-only.
void RowSet::load(std::shared_ptr<Backend> backend, QueryResult&& result, Flavor flavor, bool writable,
                  bool batch) {
  close();
  backend_ = std::move(backend);
  flavor_ = flavor;
  table_ = result.table;
  writable_ = writable && result.updatable() && !backend_->readOnly();
  batch_ = batch;
  // Counted before the cells move: a result without row keys (an aggregate) counts by its cells.
  const size_t rowCount = result.keys.empty() ? result.rowCount() : result.keys.size();
  columns_ = std::move(result.columns);
  cells_ = std::move(result.cells);
  addNames_.clear();
  rows_.clear();
  // One Row per row; when the result has no keys they stay 0, which close and revertBatchInMemory
  // treat as nothing to forget.
  rows_.resize(rowCount);
  for (size_t i = 0; i < result.keys.size(); ++i) rows_[i].key = result.keys[i];
  // pos_ 0 makes the first row current, or means eof for an empty result, since eof tests pos_ >=
  // rows_.size().
  visible_ = static_cast<int64_t>(rows_.size());
  pos_ = 0;
  loaded_ = true;
}

// Returns at once when nothing is loaded, so a second close, or the destructor after close, does
// nothing. All state is cleared and loaded_ lowered before the backend is called, so a rollback
// that raises still leaves the set closed.
void RowSet::close() {
  if (!loaded_) return;
  edit_ = EditNone;
  buffer_.clear();
  dirty_.clear();
  TxnId level = batchLevel_;
  batchLevel_ = 0;
  loaded_ = false;
  std::vector<RowKey> keys;
  // Keys are gathered only for a one-table result (table_ set), skipping rows whose key is 0.
  if (!table_.empty()) {
    keys.reserve(rows_.size());
    for (const Row& r : rows_)
      if (r.key != 0) keys.push_back(r.key);
  }
  rows_.clear();
  cells_.clear();
  originals_.clear();
  columns_.clear();
  visible_ = 0;
  pos_ = 0;
  // Moved out so that the set holds no backend after close, whether or not the rollback below
  // raises.
  std::shared_ptr<Backend> backend = std::move(backend_);
  // A level that the backend no longer has open, ended from outside, is not rolled back again.
  if (level && backend && backend->isOpen() && backend->isOpen(level)) backend->rollback(level);
  forgetRows(backend, keys);
}

void RowSet::forgetRows(const std::shared_ptr<Backend>& backend, const std::vector<RowKey>& keys) const {
  if (!keys.empty() && backend && backend->isOpen()) backend->forgetKeys(table_, keys);
}

void RowSet::requireLoaded() const {
  if (!loaded_) raiseNotAllowed();
}

// Raises when pos_ is before the first row, past the last, or on a deleted row.
void RowSet::requireCurrent() const {
  requireLoaded();
  if (!currentValid()) raiseNotAllowed();
}

// Needs a writable load and a backend that is still open.
void RowSet::requireWritable() const {
  requireLoaded();
  if (!writable_ || !backend_ || !backend_->isOpen()) raiseNotAllowed();
}

// True for an empty or all-deleted set and once pos_ passes the last row: with 3 rows, pos_ 3 is
// eof.
bool RowSet::eof() const {
  requireLoaded();
  return visible_ == 0 || pos_ >= static_cast<int64_t>(rows_.size());
}

bool RowSet::bof() const {
  requireLoaded();
  return visible_ == 0 || pos_ < 0;
}

// Deleted rows are not counted.
int64_t RowSet::recordCount() const {
  requireLoaded();
  return visible_;
}

int RowSet::fieldCount() const {
  requireLoaded();
  return static_cast<int>(columns_.size());
}

const ColumnInfo& RowSet::column(int index) const {
  requireLoaded();
  if (index < 0 || index >= static_cast<int>(columns_.size())) raiseNoSuchField();
  return columns_[static_cast<size_t>(index)];
}

// column() checks the index first. A DAO add has no row in cells_ (editRow_ is -1), so its fields
// come from buffer_ whatever row is current; an ADO add appended a real row and made it current,
// so it is served by the edit case below.
const vb::Variant& RowSet::checkedValue(int index) const {
  column(index);
  if (edit_ == EditAdd && flavor_ == Flavor::Dao) return buffer_[static_cast<size_t>(index)];
  requireCurrent();
  if (edit_ != EditNone && editRow_ == pos_) return buffer_[static_cast<size_t>(index)];
  return cells_[static_cast<size_t>(pos_) * columns_.size() + static_cast<size_t>(index)];
}

// Converts to what the column kind stores. Null and Empty become Null, and so does blank text for
// date, integer and real columns. Dates are rounded to the second; text for an integer column goes
// through CDbl and then CLng, so " 3.0 " becomes 3; Text columns take any value's string form; Any
// keeps the value as given.
vb::Variant RowSet::coerce(int index, const vb::Variant& v) const {
  if (v.isNull() || v.isEmpty()) return vb::Variant::Null();
  const bool text = v.type() == vb::VarType::String;
  switch (columns_[static_cast<size_t>(index)].kind) {
    case ColumnKind::Date: {
      if (text && vb::Trim(v.toString()).empty()) return vb::Variant::Null();
      return vb::Variant::Date(vb::roundToSecond(v.toDate()));
    }
    case ColumnKind::Integer:
    case ColumnKind::SmallInteger:
      if (text) {
        std::string t = vb::Trim(v.toString());
        if (t.empty()) return vb::Variant::Null();
        return vb::Variant(vb::CLng(vb::CDbl(t)));
      }
      return vb::Variant(v.toLong());
    case ColumnKind::Real:
      if (text && vb::Trim(v.toString()).empty()) return vb::Variant::Null();
      return vb::Variant(v.toDouble());
    case ColumnKind::Text:
      return text ? v : vb::Variant(v.toString());
    case ColumnKind::Any:
      break;
  }
  return v;
}

// In ADO, writing a field with no edit pending starts an edit of the current row; DAO needs AddNew
// or Edit first. The coerced value goes into buffer_, and its column is marked for update to send.
void RowSet::setValue(int index, const vb::Variant& v) {
  column(index);
  requireWritable();
  if (edit_ == EditNone) {
    if (flavor_ == Flavor::Dao) raiseNotAllowed();  // DAO writes fields only after AddNew or Edit
    requireCurrent();
    startEdit();
  }
  buffer_[static_cast<size_t>(index)] = coerce(index, v);
  dirty_[static_cast<size_t>(index)] = true;
}

// Only dirty columns are sent. A dirty column without an origin table column cannot be written and
// raises. names_ keeps its strings from call to call and is cut to k at the end: with columns 0
// and 2 dirty, names_ holds their two origins and values_ their two buffered values.
void RowSet::dirtyColumns() {
  size_t k = 0;
  values_.clear();
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!dirty_[i]) continue;
    if (columns_[i].origin.empty()) raiseNotAllowed();
    if (k < names_.size())
      names_[k] = columns_[i].origin;  // reuses the string's storage
    else
      names_.push_back(columns_[i].origin);
    ++k;
    values_.push_back(buffer_[i]);
  }
  names_.resize(k);
}

// When the level was ended from outside, memory is reverted so it matches the database again.
void RowSet::syncBatch() {
  if (batchLevel_ && !(backend_ && backend_->isOpen() && backend_->isOpen(batchLevel_))) {
    // Someone rolled the batch back from outside (the connection's rollback, or its close).
    batchLevel_ = 0;
    revertBatchInMemory();
  }
}

// Immediate mode writes without a level of its own. Batch mode opens its level at the first write,
// after syncBatch has noticed a lost one.
void RowSet::ensureBatchLevel() {
  if (!batch_) return;
  syncBatch();
  if (!batchLevel_) batchLevel_ = backend_->begin();
}

// Without a pending edit, ADO does nothing and DAO raises. dirtyColumns and ensureBatchLevel run
// before any row is written, so an unwritable column raises before anything is sent.
void RowSet::update() {
  requireLoaded();
  if (edit_ == EditNone) {
    if (flavor_ == Flavor::Dao) raiseNotAllowed();
    return;
  }
  requireWritable();
  const size_t n = columns_.size();
  try {
    dirtyColumns();
    ensureBatchLevel();
    if (edit_ == EditAdd) {
      RowKey key = backend_->insertRow(table_, names_, values_);
      Row row;
      row.key = key;
      row.batchAdded = batch_;
      // The ADO row already sits at editRow_, appended by addNew, so it takes its key and cells in
      // place; DAO appends the row only now.
      if (flavor_ == Flavor::Ado) {
        rows_[static_cast<size_t>(editRow_)] = row;
        std::copy(buffer_.begin(), buffer_.end(),
                  cells_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(editRow_) * n));
      } else {
        rows_.push_back(row);
        cells_.insert(cells_.end(), buffer_.begin(), buffer_.end());
        // With 5 rows and pos_ 5 (at the end), the push makes 6 rows, the test below sees 5 ==
        // 6-1, and pos_ becomes 6, so the set stays at its end.
        ++visible_;
        // DAO leaves the current row where it was; a recordset that was at its end stays there.
        if (pos_ == static_cast<int64_t>(rows_.size()) - 1) pos_ = static_cast<int64_t>(rows_.size());
      }
    } else {
      Row& row = rows_[static_cast<size_t>(editRow_)];
      row.key = backend_->updateRow(table_, row.key, names_, values_);
      auto first = cells_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(editRow_) * n);
      // The row's cells from before its first batch change are saved once, for cancelBatch to
      // restore; rows added in the batch need none, because a revert drops them.
      if (batch_ && !row.batchAdded && row.original < 0) {
        row.original = static_cast<int32_t>(originals_.size());
        originals_.emplace_back(first, first + static_cast<ptrdiff_t>(n));
      }
      std::copy(buffer_.begin(), buffer_.end(), first);
    }
  } catch (const vb::Error&) {
    // A refused row (a duplicate key, a value the column does not take) is dropped, so the
    // caller can go on with the next one.
    dropEdit();
    throw;
  }
  // Reached only on success; on a failure dropEdit has already cleared the edit.
  edit_ = EditNone;
  buffer_.clear();
  dirty_.clear();
}

// For an ADO add, removes the row that addNew appended and puts pos_ back where it was before
// AddNew, capped at the row count: with beforeAdd_ 2 and 3 rows left, pos_ is 2. For an edit or a
// DAO add, cells_ was never touched, so only the buffer goes.
void RowSet::dropEdit() {
  if (edit_ == EditAdd && flavor_ == Flavor::Ado && editRow_ >= 0) {
    const size_t n = columns_.size();
    rows_.erase(rows_.begin() + editRow_);
    cells_.erase(cells_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(editRow_) * n),
                 cells_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(editRow_ + 1) * n));
    --visible_;
    pos_ = std::min<int64_t>(beforeAdd_, static_cast<int64_t>(rows_.size()));
  }
  edit_ = EditNone;
  editRow_ = -1;
  buffer_.clear();
  dirty_.clear();
}

void RowSet::cancelUpdate() {
  requireLoaded();
  dropEdit();
}

// The caller has checked that pos_ is a current, visible row.
void RowSet::startEdit() {
  editRow_ = pos_;
  const size_t n = columns_.size();
  buffer_.assign(cells_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(pos_) * n),
                 cells_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(pos_ + 1) * n));
  dirty_.assign(n, false);
  edit_ = EditInProgress;
}

// Moves, find and edit call this, so leaving a row sends its pending changes, and a refused row
// raises from the move itself.
void RowSet::finishEdit() {
  if (edit_ != EditNone) update();
}

// A pending edit is updated first, and its error is held until the new row is set up. ADO appends
// a Null row, remembers beforeAdd_ for a cancel, and makes the row current; DAO leaves pos_ alone
// and buffers the row with editRow_ -1.
void RowSet::addNew() {
  requireWritable();
  std::exception_ptr previous;
  if (edit_ != EditNone) {
    try {
      update();
    } catch (const vb::Error&) {
      previous = std::current_exception();
    }
  }
  const size_t n = columns_.size();
  buffer_.assign(n, vb::Variant::Null());
  dirty_.assign(n, false);
  edit_ = EditAdd;
  if (flavor_ == Flavor::Ado) {
    beforeAdd_ = pos_;
    rows_.push_back(Row{});
    cells_.insert(cells_.end(), n, vb::Variant::Null());
    ++visible_;
    editRow_ = static_cast<int64_t>(rows_.size()) - 1;
    pos_ = editRow_;
  } else {
    editRow_ = -1;
  }
  // The previous row's failure is reported, but the new row is ready for its fields.
  if (previous) std::rethrow_exception(previous);
}

void RowSet::addRow(const std::vector<vb::Variant>& values) {
  add(values, true);
}
void RowSet::insertRow(const std::vector<vb::Variant>& values) {
  add(values, false);
}

// False when an edit is pending, k exceeds the column count, or one of the first k columns has no
// origin. addNames_ is rebuilt only when its size differs from k, so a run of rows of equal length
// reuses it.
bool RowSet::namesFor(size_t k) {
  bool named = edit_ == EditNone && k <= columns_.size();
  if (named && addNames_.size() != k) {
    addNames_.clear();
    for (size_t i = 0; i < k && named; ++i) {
      named = !columns_[i].origin.empty();
      addNames_.push_back(columns_[i].origin);
    }
    if (!named) addNames_.clear();
  }
  return named;
}

// The short way coerces each value and sends it under addNames_; for a kept row, the columns past
// k are stored as Null in cells_.
void RowSet::add(const std::vector<vb::Variant>& values, bool keep) {
  requireWritable();
  const size_t n = columns_.size();
  const size_t k = values.size();
  if (!namesFor(k)) {
    // A pending edit, a column too many or one without a table column: the long way, which
    // reports these as AddNew, the field and Update do.
    addNew();
    try {
      for (size_t i = 0; i < k; ++i) setValue(static_cast<int>(i), values[i]);
      update();
    } catch (const vb::Error&) {
      dropEdit();
      throw;
    }
    return;
  }
  values_.clear();
  for (size_t i = 0; i < k; ++i) values_.push_back(coerce(static_cast<int>(i), values[i]));
  ensureBatchLevel();
  if (!keep) {
    // A refused row raises and leaves nothing behind, as a dropped edit does.
    backend_->appendRow(table_, addNames_, values_);
    return;
  }
  Row row;
  row.key = backend_->insertRow(table_, addNames_, values_);
  row.batchAdded = batch_;
  // Taken before the push: with 4 rows and pos_ 4, the push makes 5 rows and DAO moves pos_ to 5,
  // still at the end.
  const bool atEnd = pos_ == static_cast<int64_t>(rows_.size());
  rows_.push_back(row);
  cells_.insert(cells_.end(), values_.begin(), values_.end());
  for (size_t i = k; i < n; ++i) cells_.emplace_back(vb::NullTag{});
  ++visible_;
  // ADO stays on the added row; DAO leaves the current row where it was, or at the end.
  if (flavor_ == Flavor::Ado)
    pos_ = static_cast<int64_t>(rows_.size()) - 1;
  else if (atEnd)
    pos_ = static_cast<int64_t>(rows_.size());
}

// Rows go to the backend together only when the set is writable, every row has the same count k
// and namesFor(k) holds. Otherwise each row goes through add(row, false) on its own, and its error
// lands in its own outcome.
std::vector<RowOutcome> RowSet::insertRows(const std::vector<std::vector<vb::Variant>>& rows) {
  std::vector<RowOutcome> outcomes(rows.size());
  bool together = false;
  try {
    requireWritable();
    const size_t k = rows.empty() ? 0 : rows.front().size();
    together = namesFor(k);
    for (const auto& row : rows) together = together && row.size() == k;
  } catch (const vb::Error&) {
    // Refused for every row: each row below is refused the way insertRow refuses it.
  }
  if (together) {
    // Each row converted as insertRow converts it; a row that cannot be is refused by itself.
    std::vector<std::vector<vb::Variant>> converted;
    std::vector<size_t> sent;
    converted.reserve(rows.size());
    sent.reserve(rows.size());
    // A row that coerce refuses keeps its error, and sent maps the j-th converted row back to its
    // index: with row 1 refused, answers 0 and 1 go to rows 0 and 2.
    for (size_t r = 0; r < rows.size(); ++r) {
      try {
        std::vector<vb::Variant> row;
        row.reserve(rows[r].size());
        for (size_t i = 0; i < rows[r].size(); ++i) row.push_back(coerce(static_cast<int>(i), rows[r][i]));
        converted.push_back(std::move(row));
        sent.push_back(r);
      } catch (const vb::Error& e) {
        outcomes[r] = e;
      }
    }
    // Every row was refused, so nothing is sent and no batch level is opened.
    if (converted.empty()) return outcomes;
    try {
      ensureBatchLevel();
    } catch (const vb::Error&) {
      together = false;  // each row tries the batch level again below, and says why it failed
    }
    if (together) {
      std::vector<RowOutcome> answers = backend_->insertRows(table_, addNames_, converted);
      for (size_t j = 0; j < sent.size(); ++j) outcomes[sent[j]] = std::move(answers[j]);
      return outcomes;
    }
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    // Clears any coerce error left from the together attempt, so each outcome comes from add
    // alone.
    outcomes[r].reset();
    try {
      add(rows[r], false);
    } catch (const vb::Error& e) {
      outcomes[r] = e;
    }
  }
  return outcomes;
}

void RowSet::edit() {
  requireWritable();
  finishEdit();
  requireCurrent();
  startEdit();
}

// A pending edit is dropped, not sent. The backend deletes the row by key, while in memory the row
// only gets its deleted mark. pos_ stays on it, so its fields raise until a move.
void RowSet::deleteCurrent() {
  requireWritable();
  if (edit_ == EditAdd && flavor_ == Flavor::Ado) {
    dropEdit();  // deleting a row that was never sent only forgets it
    return;
  }
  dropEdit();
  requireCurrent();
  ensureBatchLevel();
  Row& row = rows_[static_cast<size_t>(pos_)];
  backend_->deleteRow(table_, row.key);
  row.deleted = true;
  row.batchDeleted = batch_;
  --visible_;
}

// A pending edit is sent first. When the level was ended from outside, syncBatch reverts memory
// and the error says nothing reached the database. After the commit, rows lose their batch marks
// and saved originals, so a later cancel has nothing to undo.
void RowSet::updateBatch() {
  requireLoaded();
  finishEdit();
  if (!batch_) return;
  if (batchLevel_ && !(backend_ && backend_->isOpen() && backend_->isOpen(batchLevel_))) {
    syncBatch();
    raise(err::NotAllowed, "The pending changes were rolled back before they could be sent.");
  }
  if (batchLevel_) {
    backend_->commit(batchLevel_);
    batchLevel_ = 0;
  }
  for (Row& r : rows_) {
    r.batchAdded = false;
    r.batchDeleted = false;
    r.original = -1;
  }
  originals_.clear();
}

// The pending edit is dropped. Rollback then revert, so memory matches the database again.
void RowSet::cancelBatch() {
  requireLoaded();
  dropEdit();
  if (!batch_) return;
  syncBatch();
  if (batchLevel_) {
    backend_->rollback(batchLevel_);
    batchLevel_ = 0;
    revertBatchInMemory();
  }
}

// Rebuilds rows_ and cells_ without the rows added in the batch, with the saved cells of rows
// changed in it, and with batch-deleted rows brought back. pos_ goes to the first visible row, and
// the dropped rows' keys go to forgetRows.
void RowSet::revertBatchInMemory() {
  const size_t n = columns_.size();
  std::vector<Row> rows;
  std::vector<vb::Variant> cells;
  rows.reserve(rows_.size());
  cells.reserve(cells_.size());
  std::vector<RowKey> dropped;
  for (size_t i = 0; i < rows_.size(); ++i) {
    Row r = rows_[i];
    if (r.batchAdded) {
      if (r.key != 0) dropped.push_back(r.key);
      continue;
    }
    auto first = cells_.begin() + static_cast<ptrdiff_t>(i * n);
    if (r.original >= 0) {
      const auto& orig = originals_[static_cast<size_t>(r.original)];
      cells.insert(cells.end(), orig.begin(), orig.end());
    } else {
      cells.insert(cells.end(), first, first + static_cast<ptrdiff_t>(n));
    }
    // A row deleted before the batch keeps its mark; only deletions made in the batch are undone.
    if (r.batchDeleted) r.deleted = false;
    r.batchDeleted = false;
    r.original = -1;
    rows.push_back(r);
  }
  rows_ = std::move(rows);
  cells_ = std::move(cells);
  originals_.clear();
  countVisible();
  pos_ = firstVisible();
  forgetRows(backend_, dropped);
}

void RowSet::countVisible() {
  visible_ = 0;
  for (const Row& r : rows_)
    if (!r.deleted) ++visible_;
}

// Gives rows_.size(), the end, when every row is deleted.
int64_t RowSet::firstVisible() const {
  int64_t i = 0;
  while (i < static_cast<int64_t>(rows_.size()) && rows_[static_cast<size_t>(i)].deleted) ++i;
  return i;
}

int64_t RowSet::lastVisible() const {
  int64_t i = static_cast<int64_t>(rows_.size()) - 1;
  while (i >= 0 && rows_[static_cast<size_t>(i)].deleted) --i;
  // With no visible row, moveLast lands at the end, not before the first row.
  return i < 0 ? static_cast<int64_t>(rows_.size()) : i;
}

void RowSet::moveFirst() {
  requireLoaded();
  finishEdit();
  pos_ = firstVisible();
}

void RowSet::moveLast() {
  requireLoaded();
  finishEdit();
  pos_ = lastVisible();
}

// Raises only when already past the end. With row 2 deleted, moving next from pos_ 1 lands on 3.
void RowSet::moveNext() {
  requireLoaded();
  finishEdit();
  if (pos_ >= static_cast<int64_t>(rows_.size())) raiseNotAllowed();
  ++pos_;
  while (pos_ < static_cast<int64_t>(rows_.size()) && rows_[static_cast<size_t>(pos_)].deleted) ++pos_;
}

// Raises only before the first row; moving back from the first visible row lands on -1, bof.
void RowSet::movePrevious() {
  requireLoaded();
  finishEdit();
  if (pos_ < 0) raiseNotAllowed();
  --pos_;
  while (pos_ >= 0 && rows_[static_cast<size_t>(pos_)].deleted) --pos_;
}

// Searches forward from the current row (from 0 when before the first) for the first visible row
// whose column equals the literal. The column name is matched case-insensitively, and the last
// column of that name wins. With no match, pos_ ends at the end.
void RowSet::find(const std::string& criterion) {
  requireLoaded();
  finishEdit();
  // "<column> = <value>" with the value a #date#, a number or a 'text'.
  size_t eq = criterion.find('=');
  if (eq == std::string::npos) badCriterion(criterion);
  std::string name = vb::LCase(vb::Trim(criterion.substr(0, eq)));
  std::string literal = vb::Trim(criterion.substr(eq + 1));
  int col = -1;
  for (size_t i = 0; i < columns_.size(); ++i)
    if (vb::LCase(columns_[i].name) == name) col = static_cast<int>(i);
  if (col < 0) raiseNoSuchField();
  std::optional<double> number;
  std::optional<std::string> text;
  if (literal.size() >= 2 && literal.front() == '#' && literal.back() == '#') {
    std::optional<vb::VbDate> d = vb::parseDate(literal.substr(1, literal.size() - 2));
    if (!d) badCriterion(criterion);
    // Stored date cells are rounded the same way below, so both sides compare to the second.
    number = vb::roundToSecond(*d);
  } else if (literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'') {
    // A doubled quote inside stands for one: 'it''s' looks for it's.
    text = vb::Replace(literal.substr(1, literal.size() - 2), "''", "'");
  } else if (vb::IsNumeric(literal)) {
    number = vb::CDbl(literal);
  } else {
    badCriterion(criterion);
  }
  const size_t n = columns_.size();
  const bool isDate = columns_[static_cast<size_t>(col)].kind == ColumnKind::Date;
  for (int64_t i = pos_ < 0 ? 0 : pos_; i < static_cast<int64_t>(rows_.size()); ++i) {
    if (rows_[static_cast<size_t>(i)].deleted) continue;
    const vb::Variant& v = cells_[static_cast<size_t>(i) * n + static_cast<size_t>(col)];
    bool match = false;
    // A number matches only date or numeric cells, and text only string cells, so the criterion 5
    // never matches the text "5".
    if (number && isDateOrNumber(v)) {
      double x = numberOf(v);
      match = isDate ? vb::roundToSecond(x) == *number : x == *number;
    } else if (text && v.type() == vb::VarType::String) {
      match = v.toString() == *text;
    }
    if (match) {
      pos_ = i;
      return;
    }
  }
  pos_ = static_cast<int64_t>(rows_.size());
}

}  // namespace fw::db
