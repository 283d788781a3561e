#include "platform/db/sqlite_backend.h"

#include <sqlite3.h>
#include <sys/vfs.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <type_traits>
#include <variant>

#include "platform/db/backend_support.h"
#include "platform/db/error.h"
#include "platform/vb/strings.h"

namespace fw::db {

namespace {

std::mutex registryMutex;
std::map<std::string, int>& registry() {
  static std::map<std::string, int> r;
  return r;
}

std::string registryKey(const std::filesystem::path& file) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(file, ec);
  return (ec ? file : p).string();
}

void registerOpen(const std::string& key, int delta) {
  std::lock_guard<std::mutex> lock(registryMutex);
  auto& r = registry();
  r[key] += delta;
  if (r[key] <= 0) r.erase(key);
}

// Runs one pragma and gives its first result column ("" when it has none or fails).
std::string pragmaResult(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  std::string result;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(st, 0);
    if (text) result = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(st);
  return vb::LCase(result);
}

// A change of journal mode needs the file to itself: another program reading it must not hold the
// run up for the whole busy wait, so the change is tried briefly and left as it was when refused.
std::string switchJournal(sqlite3* db, const char* sql) {
  sqlite3_busy_timeout(db, 250);
  std::string mode = pragmaResult(db, sql);
  sqlite3_busy_timeout(db, SqliteBackend::kBusyTimeoutMs);
  return mode;
}

// Opens a database file (or ":memory:") with `flags`, its errors in their extended codes. When it
// cannot be opened: null, the handle closed, `rc` and `failure` the engine's code and text.
sqlite3* openSqlite(const std::string& name, int flags, int& rc, std::string& failure) {
  sqlite3* handle = nullptr;
  rc = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    failure = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close_v2(handle);
    return nullptr;
  }
  sqlite3_extended_result_codes(handle, 1);
  return handle;
}

[[noreturn]] void raiseEngine(int extended, const std::string& message) {
  int primary = extended & 0xff;
  if (primary == SQLITE_ERROR || extended == SQLITE_CONSTRAINT_UNIQUE ||
      extended == SQLITE_CONSTRAINT_PRIMARYKEY)
    raise(err::FaultyCommand, message);
  raise(err::EngineFailure, message);
}

ColumnKind kindOf(const char* declared) {
  if (!declared) return ColumnKind::Any;
  std::string d = vb::LCase(declared);
  if (d.find("date") != std::string::npos || d.find("time") != std::string::npos) return ColumnKind::Date;
  if (d.find("smallint") != std::string::npos) return ColumnKind::SmallInteger;
  if (d.find("int") != std::string::npos) return ColumnKind::Integer;
  if (d.find("char") != std::string::npos || d.find("clob") != std::string::npos ||
      d.find("text") != std::string::npos)
    return ColumnKind::Text;
  if (d.find("real") != std::string::npos || d.find("floa") != std::string::npos ||
      d.find("doub") != std::string::npos)
    return ColumnKind::Real;
  return ColumnKind::Any;
}

// Reads through the column's value object: one engine call per cell instead of two (the
// connection is used by one thread only, which the value functions need). put gets what the cell
// holds, to build it in place.
template <class Put>
void readCell(sqlite3_stmt* st, int col, ColumnKind kind, Put&& put) {
  sqlite3_value* value = sqlite3_column_value(st, col);
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      put(vb::NullTag{});
      return;
    case SQLITE_INTEGER: {
      sqlite3_int64 v = sqlite3_value_int64(value);
      if (kind == ColumnKind::Date)
        put(vb::DateTag{static_cast<double>(v)});
      else if (kind == ColumnKind::SmallInteger && v >= INT16_MIN && v <= INT16_MAX)
        put(static_cast<int16_t>(v));
      else if (v >= INT32_MIN && v <= INT32_MAX)
        put(static_cast<int32_t>(v));
      else
        put(static_cast<double>(v));
      return;
    }
    case SQLITE_FLOAT: {
      double v = sqlite3_value_double(value);
      if (kind == ColumnKind::Date)
        put(vb::DateTag{v});
      else
        put(v);
      return;
    }
    default: {
      const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(value));
      put(std::string(t ? t : "", static_cast<size_t>(sqlite3_value_bytes(value))));
    }
  }
}

void appendCell(std::vector<vb::Variant>& cells, sqlite3_stmt* st, int col, ColumnKind kind) {
  readCell(st, col, kind, [&](auto&& v) { cells.emplace_back(std::forward<decltype(v)>(v)); });
}

// A value as the engine stores it: nothing (null), a whole number, a real or a text; a Boolean is
// stored as -1 or 0 and a date as its day number. `put` is called with one of nullptr, int64_t,
// double or std::string_view.
template <class Put>
void storedForm(const vb::Variant& v, Put&& put) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, vb::EmptyTag> || std::is_same_v<T, vb::NullTag>)
          put(nullptr);
        else if constexpr (std::is_same_v<T, bool>)
          put(int64_t{x ? -1 : 0});
        else if constexpr (std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>)
          put(int64_t{x});
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
          put(double{x});
        else if constexpr (std::is_same_v<T, vb::DateTag>)
          put(x.value);
        else
          put(std::string_view(x));
      },
      v.storage());
}

void bindValue(sqlite3_stmt* st, int index, const vb::Variant& v) {
  int rc = SQLITE_OK;
  storedForm(v, [&](const auto& x) {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, std::nullptr_t>)
      rc = sqlite3_bind_null(st, index);
    else if constexpr (std::is_same_v<T, int64_t>)
      rc = sqlite3_bind_int64(st, index, x);
    else if constexpr (std::is_same_v<T, double>)
      rc = sqlite3_bind_double(st, index, x);
    else
      rc = sqlite3_bind_text(st, index, x.data(), static_cast<int>(x.size()), SQLITE_TRANSIENT);
  });
  if (rc != SQLITE_OK) raise(err::EngineFailure, sqlite3_errstr(rc));
}

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A statement after which the tables may be other than they were.
bool changesSchema(const std::string& sql) {
  size_t i = 0;
  while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  return iequalsWord(sql, i, "create") || iequalsWord(sql, i, "drop") || iequalsWord(sql, i, "alter");
}

// The name of the first table after the first FROM of a select, unquoted; empty when there is
// none or it is not a plain name.
std::string tableAfterFrom(const std::string& sql) {
  for (size_t i = 1; i + 5 < sql.size(); ++i) {
    if (!std::isspace(static_cast<unsigned char>(sql[i - 1])) || !iequalsWord(sql, i, "from")) continue;
    size_t j = i + 4;
    while (j < sql.size() && std::isspace(static_cast<unsigned char>(sql[j]))) ++j;
    if (j >= sql.size()) return {};
    const char open = sql[j];
    if (open == '"' || open == '[' || open == '`') {
      const char close = open == '[' ? ']' : open;
      const size_t end = sql.find(close, j + 1);
      return end == std::string::npos ? std::string() : sql.substr(j + 1, end - j - 1);
    }
    size_t k = j;
    while (k < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[k])) || sql[k] == '_')) ++k;
    return sql.substr(j, k - j);
  }
  return {};
}

SqliteKeyValue keyValueOf(const vb::Variant& v) {
  SqliteKeyValue k;
  storedForm(v, [&](const auto& x) {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, std::nullptr_t>) {
      k.type = SQLITE_NULL;
    } else if constexpr (std::is_same_v<T, int64_t>) {
      k.type = SQLITE_INTEGER;
      k.integer = x;
    } else if constexpr (std::is_same_v<T, double>) {
      k.type = SQLITE_FLOAT;
      k.real = x;
    } else {
      k.type = SQLITE_TEXT;
      k.bytes = x;
    }
  });
  return k;
}

// The first `count` columns of the statement's current row, exactly as stored.
std::vector<SqliteKeyValue> keyOfRow(sqlite3_stmt* st, int count) {
  std::vector<SqliteKeyValue> key(static_cast<size_t>(count));
  for (int c = 0; c < count; ++c) {
    SqliteKeyValue& k = key[static_cast<size_t>(c)];
    k.type = sqlite3_column_type(st, c);
    if (k.type == SQLITE_INTEGER) {
      k.integer = sqlite3_column_int64(st, c);
    } else if (k.type == SQLITE_FLOAT) {
      k.real = sqlite3_column_double(st, c);
    } else if (k.type != SQLITE_NULL) {
      const auto* p = static_cast<const char*>(k.type == SQLITE_BLOB ? sqlite3_column_blob(st, c)
                                                                     : sqlite3_column_text(st, c));
      k.bytes.assign(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, c)));
    }
  }
  return key;
}

void bindKeyValue(sqlite3_stmt* st, int index, const SqliteKeyValue& k) {
  const int size = static_cast<int>(k.bytes.size());
  int rc = SQLITE_OK;
  switch (k.type) {
    case SQLITE_INTEGER:
      rc = sqlite3_bind_int64(st, index, k.integer);
      break;
    case SQLITE_FLOAT:
      rc = sqlite3_bind_double(st, index, k.real);
      break;
    case SQLITE_TEXT:
      rc = sqlite3_bind_text(st, index, k.bytes.data(), size, SQLITE_TRANSIENT);
      break;
    case SQLITE_BLOB:
      rc = sqlite3_bind_blob(st, index, k.bytes.data(), size, SQLITE_TRANSIENT);
      break;
    default:
      rc = sqlite3_bind_null(st, index);
  }
  if (rc != SQLITE_OK) raise(err::EngineFailure, sqlite3_errstr(rc));
}

// A select stepped as its rows are asked for. It owns its statement; finalizing it after the
// connection closed is still safe (the connection closes with sqlite3_close_v2).
class SqliteRowStream : public RowStream {
 public:
  explicit SqliteRowStream(sqlite3_stmt* st) : st_(st) {
    const int n = sqlite3_column_count(st_);
    kinds_.reserve(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) kinds_.push_back(kindOf(sqlite3_column_decltype(st_, c)));
    row_.resize(kinds_.size());
    done_ = n == 0;  // a statement without rows has already run
  }
  ~SqliteRowStream() override { sqlite3_finalize(st_); }
  SqliteRowStream(const SqliteRowStream&) = delete;
  SqliteRowStream& operator=(const SqliteRowStream&) = delete;

  bool next() override {
    if (done_) return false;
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    done_ = true;
    if (rc == SQLITE_DONE) return false;
    sqlite3* db = sqlite3_db_handle(st_);
    raiseEngine(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
  }

  // Converted when asked for: a reader that skips a column pays nothing for it.
  const vb::Variant& field(int index) override {
    if (index < 0 || static_cast<size_t>(index) >= kinds_.size()) raiseNoSuchField();
    if (done_) raiseNotAllowed();
    vb::Variant& cell = row_[static_cast<size_t>(index)];
    readCell(st_, index, kinds_[static_cast<size_t>(index)],
             [&](auto&& v) { cell.set(std::forward<decltype(v)>(v)); });
    return cell;
  }

 private:
  sqlite3_stmt* st_;
  std::vector<ColumnKind> kinds_;
  std::vector<vb::Variant> row_;
  bool done_ = false;
};

}  // namespace

// The log is copied into the database file (a checkpoint, with a sync of the log before and of
// the file after) once it holds this many bytes of pages, so that it stays a few megabytes long
// however long the program writes. Counted in bytes, not pages, so that small pages do not mean
// more checkpoints: each one writes again the pages of the file that changed since the last, and
// the parents and last leaves of every series' B-tree change in nearly every pass.
constexpr int64_t kCheckpointBytes = 4 << 20;

// Copies the write-ahead log into the file on a connection and thread of its own, so that the
// writer does not wait for the bulk of a checkpoint's writes and syncs: its passes go on into the
// log meanwhile. A passive checkpoint takes no lock a writer or reader needs; what a reader still
// uses stays in the log for a later one.
class WalCheckpointer {
 public:
  explicit WalCheckpointer(std::string file) : file_(std::move(file)), thread_([this] { work(); }) {}
  ~WalCheckpointer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  void ask() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      asked_ = true;
    }
    wake_.notify_one();
  }
  // How many checkpoints it has finished (or given up).
  int done() const { return done_.load(std::memory_order_acquire); }
  // Waits until it has finished more than `count`.
  void waitBeyond(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return done() > count; });
  }

 private:
  void work() {
    sqlite3* db = nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return asked_ || stop_; });
      if (stop_) break;
      asked_ = false;
      lock.unlock();
      if (!db) {
        int rc = SQLITE_OK;
        std::string failure;
        db = openSqlite(file_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, rc, failure);
        if (db) sqlite3_busy_timeout(db, 1000);
      }
      // A read first, so that the connection has the log open when the checkpoint asks for it.
      if (db && sqlite3_exec(db, "PRAGMA schema_version;", nullptr, nullptr, nullptr) == SQLITE_OK)
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
      done_.fetch_add(1, std::memory_order_release);
      finished_.notify_all();
    }
    lock.unlock();
    // The writer's connection is still open, so closing this one leaves the log where it is.
    sqlite3_close_v2(db);
  }

  const std::string file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  bool asked_ = false;
  bool stop_ = false;
  std::atomic<int> done_{0};
  std::thread thread_;  // last, so that it starts with everything above it made
};

// Once the log is long, the thread above copies it into the file; when it has, the commit after
// copies the few pages written meanwhile itself, so that the whole log is in the file and the next
// pass starts it again from the beginning (a log that is never wholly copied would only grow). A
// writer faster than the disk waits for the thread when the log has grown four times as long.
int SqliteBackend::afterCommit(void* self, sqlite3* db, const char* schema, int pages) {
  auto* backend = static_cast<SqliteBackend*>(self);
  const int checkpointPages = backend->checkpointPages_;
  if (pages < checkpointPages) {
    backend->checkpointAsked_ = -1;
    return SQLITE_OK;
  }
  // Nothing may be thrown through the engine: without its thread the commit copies the log itself.
  try {
    if (!backend->checkpointer_)
      backend->checkpointer_ = std::make_unique<WalCheckpointer>(backend->file_.string());
    WalCheckpointer& c = *backend->checkpointer_;
    if (backend->checkpointAsked_ < 0) {
      backend->checkpointAsked_ = c.done();
      c.ask();
      return SQLITE_OK;
    }
    if (c.done() <= backend->checkpointAsked_) {
      if (pages < 4 * checkpointPages) return SQLITE_OK;
      c.waitBeyond(backend->checkpointAsked_);
    }
  } catch (...) {
  }
  sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  backend->checkpointAsked_ = -1;
  return SQLITE_OK;
}

void SqliteBackend::StmtDeleter::operator()(sqlite3_stmt* s) const {
  sqlite3_finalize(s);
}

SqliteBackend::SqliteBackend(const std::filesystem::path& file, bool readOnly)
    : file_(file), readOnly_(readOnly) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    raise(err::EngineFailure, "Could not find file '" + file.string() + "'.");
  // One connection is never used by two threads at once, so SQLite need not lock it on every call.
  int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  int rc = SQLITE_OK;
  std::string failure;
  db_ = openSqlite(file.string(), flags, rc, failure);
  if (!db_) raise(err::EngineFailure, failure);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // A file that is not an SQLite database (a real Access file, say) fails here, not at the first query.
  rc = sqlite3_exec(db_, "PRAGMA schema_version;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = sqlite3_errmsg(db_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    raise(err::EngineFailure, msg + ": " + file.string());
  }
  // The recordsets' batches nest savepoints inside the writers' transactions; their
  // sub-journals stay in memory instead of going through a temporary file page by page.
  sqlite3_exec(db_, "PRAGMA temp_store=MEMORY;", nullptr, nullptr, nullptr);
  // A write-ahead log commits a pass with no sync of its own and still leaves each pass whole or
  // absent after a crash; its shared memory does not work across machines, so a database on a
  // network file system keeps the rollback journal with full syncs.
  if (!readOnly && sqliteWriteAheadLog() && !onNetworkFileSystem(file) &&
      switchJournal(db_, "PRAGMA journal_mode=WAL;") == "wal") {
    wal_ = true;
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    const int pageSize = std::max(512, std::atoi(pragmaResult(db_, "PRAGMA page_size;").c_str()));
    checkpointPages_ = static_cast<int>(kCheckpointBytes / pageSize);
    // In place of the checkpoint a commit would make itself once the log is long (a library built
    // for one thread keeps that).
    if (sqlite3_threadsafe() != 0) sqlite3_wal_hook(db_, &SqliteBackend::afterCommit, this);
  }
  registerOpen(registryKey(file_), 1);
}

SqliteBackend::SqliteBackend(InMemory) {
  int rc = SQLITE_OK;
  std::string failure;
  db_ = openSqlite(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, rc, failure);
  if (!db_) raise(err::EngineFailure, failure);
  sqlite3_exec(db_, "PRAGMA temp_store=MEMORY;", nullptr, nullptr, nullptr);
}

SqliteBackend::~SqliteBackend() {
  close();
}

void SqliteBackend::close() {
  if (!db_) return;
  insertStmt_ = nullptr;
  cache_.clear();
  if (!levels_.empty()) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
  levels_.clear();
  keyedRows_.clear();
  keyChanges_.clear();
  keyedTables_.clear();
  keyedTablesRead_ = false;
  checkpointer_ = nullptr;
  // Between runs the file goes back to the rollback journal, so other programs and machines that
  // open it find a database file on its own, without log or shared-memory files beside it.
  if (wal_ && openCount(file_) <= 1) switchJournal(db_, "PRAGMA journal_mode=DELETE;");
  wal_ = false;
  sqlite3_close_v2(db_);
  db_ = nullptr;
  if (!file_.empty()) registerOpen(registryKey(file_), -1);
}

void SqliteBackend::requireOpen() const {
  if (!db_) raiseNotAllowed();
}

void SqliteBackend::requireUsable() const {
  requireOpen();
  if (transactionLost()) raiseTransactionEnded();
}

bool SqliteBackend::transactionLost() const {
  // SQLite undoes the whole transaction by itself after some errors (a full disk, an I/O error,
  // an interrupt) and is then back in autocommit mode while our levels are still open.
  return db_ && !levels_.empty() && sqlite3_get_autocommit(db_) != 0;
}

void SqliteBackend::setBusyTimeout(int milliseconds) {
  requireOpen();
  sqlite3_busy_timeout(db_, milliseconds);
}

// The connection's extended code says more than the one the call returned.
void SqliteBackend::fail(int) const {
  raiseEngine(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
}

SqliteBackend::Stmt SqliteBackend::prepare(const std::string& sql, bool requireWhole) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
  Stmt st(raw);
  if (rc != SQLITE_OK) fail(rc);
  if (!st) raise(err::FaultyCommand, "Invalid SQL statement: the command text is empty.");
  if (requireWhole && tail) {
    for (const char* p = tail; *p; ++p)
      if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';')
        raise(err::FaultyCommand, "Characters found after end of SQL statement.");
  }
  return st;
}

sqlite3_stmt* SqliteBackend::cached(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) {
    sqlite3_reset(it->second.st.get());
    sqlite3_clear_bindings(it->second.st.get());
    return it->second.st.get();
  }
  roomInCache();
  Stmt st = prepare(sql, true);
  sqlite3_stmt* raw = st.get();
  cache_[sql].st = std::move(st);
  return raw;
}

void SqliteBackend::roomInCache() {
  if (cache_.size() < 64) return;
  insertStmt_ = nullptr;
  cache_.clear();
}

sqlite3_stmt* SqliteBackend::reused(const std::string& text, Kept** kept) {
  LiftedStatement lifted;
  if (!liftConstants(text, lifted) || notReusable_.count(lifted.text) > 0) return nullptr;
  sqlite3_stmt* st = nullptr;
  if (auto it = cache_.find(lifted.text); it != cache_.end()) {
    st = it->second.st.get();
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (kept) *kept = &it->second;
  } else {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, lifted.text.c_str(), static_cast<int>(lifted.text.size()), &raw, &tail);
    Stmt prepared(raw);
    bool whole = rc == SQLITE_OK && raw;
    for (const char* p = tail; whole && p && *p; ++p)
      if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';') whole = false;
    if (!whole || sqlite3_bind_parameter_count(raw) != static_cast<int>(lifted.constants.size())) {
      if (notReusable_.size() >= 256) notReusable_.clear();
      notReusable_.insert(lifted.text);
      return nullptr;
    }
    roomInCache();
    st = raw;
    Kept& entry = cache_[lifted.text];
    entry.st = std::move(prepared);
    if (kept) *kept = &entry;
  }
  // Every constant is bound afresh: the kept statement answers for this text's numbers only.
  for (size_t k = 0; k < lifted.constants.size(); ++k) {
    const LiftedConstant& c = lifted.constants[k];
    const int at = static_cast<int>(k) + 1;
    if (c.real)
      sqlite3_bind_double(st, at, c.value);
    else
      sqlite3_bind_int64(st, at, c.integer);
  }
  return st;
}

sqlite3_stmt* SqliteBackend::statementFor(const std::string& text, Stmt& owned, bool quiet, Kept** kept) {
  if (sqlite3_stmt* st = reused(text, kept)) return st;
  if (!quiet) {
    owned = prepare(text, true);
    return owned.get();
  }
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &raw, &tail) != SQLITE_OK ||
      !raw) {
    sqlite3_finalize(raw);
    return nullptr;
  }
  owned.reset(raw);
  for (const char* p = tail; p && *p; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';') {
      owned.reset();
      return nullptr;
    }
  return raw;
}

const SqliteBackend::ResultShape& SqliteBackend::shapeOf(sqlite3_stmt* raw, Kept* kept,
                                                         const KeyedTable* keyed, bool withRowid,
                                                         ResultShape& scratch) {
  const int reprepared = sqlite3_stmt_status(raw, SQLITE_STMTSTATUS_REPREPARE, 0);
  const int first = !withRowid ? 0 : keyed ? static_cast<int>(keyed->columns.size()) : 1;
  // The same text may come with the key put in front by run() or written so by the caller
  // ("select rowid, * ..." to read only): the shape is the one of this use.
  if (kept && kept->shape && kept->reprepared == reprepared && kept->schemaSeen == schemaChanges_ &&
      kept->shape->withKey == withRowid && kept->shape->first == first)
    return *kept->shape;
  ResultShape shape;
  const int total = sqlite3_column_count(raw);
  shape.first = first;
  shape.withKey = withRowid;
  std::string table;
  bool sameTable = withRowid;
  if (withRowid) {
    const char* t0 = sqlite3_column_table_name(raw, 0);
    const char* d0 = sqlite3_column_database_name(raw, 0);
    if (!t0 || !d0 || std::string(d0) != "main")
      sameTable = false;
    else
      table = t0;
    // The key's columns must be the table's own, not others of the same names.
    for (int c = 0; keyed && c < shape.first; ++c) {
      const char* origin = sqlite3_column_origin_name(raw, c);
      const char* t = sqlite3_column_table_name(raw, c);
      if (!origin || !t || table != t || !sameName(origin, keyed->columns[static_cast<size_t>(c)]))
        sameTable = false;
    }
  }
  for (int c = shape.first; c < total; ++c) {
    ColumnInfo info;
    info.name = sqlite3_column_name(raw, c);
    const char* origin = sqlite3_column_origin_name(raw, c);
    const char* t = sqlite3_column_table_name(raw, c);
    if (origin) info.origin = origin;
    if (!t || table != t) sameTable = false;
    info.kind = kindOf(sqlite3_column_decltype(raw, c));
    shape.kinds.push_back(info.kind);
    shape.columns.push_back(std::move(info));
  }
  if (sameTable) shape.table = std::move(table);
  if (!kept) {
    scratch = std::move(shape);
    return scratch;
  }
  kept->shape = std::make_unique<ResultShape>(std::move(shape));
  kept->reprepared = reprepared;
  kept->schemaSeen = schemaChanges_;
  return *kept->shape;
}

void SqliteBackend::step(sqlite3_stmt* stmt) {
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    int ext = sqlite3_extended_errcode(db_);
    std::string msg = sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    raiseEngine(ext, msg);
  }
  sqlite3_reset(stmt);
}

void SqliteBackend::exec(const std::string& sql) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    std::string text = msg ? msg : sqlite3_errstr(rc);
    sqlite3_free(msg);
    raiseEngine(sqlite3_extended_errcode(db_), text);
  }
}

QueryResult SqliteBackend::run(const std::string& sql, RowUse use) {
  requireUsable();
  QueryResult result;
  // A statement sent again and again with other numbers (a writer's delete and select of one
  // DSID's period) is prepared once, and the shape of its rows read from the engine once: see
  // reused() and shapeOf(). One of the cache is reset however this ends, so that it holds no read
  // of the database open.
  Stmt owned;
  Kept* kept = nullptr;
  sqlite3_stmt* raw = nullptr;
  bool withRowid = false;
  // A table without rowid gives its primary key's columns first instead.
  const KeyedTable* keyed = nullptr;
  if (size_t at = use == RowUse::Write ? keyColumnInsertPoint(sql) : std::string::npos;
      at != std::string::npos) {
    keyed = keyedTableRead(sql);
    std::string text;
    const std::string_view key = keyed ? std::string_view(keyed->selected) : std::string_view(" rowid,");
    text.reserve(sql.size() + key.size());
    text.append(sql, 0, at).append(key).append(sql, at, std::string::npos);
    raw = statementFor(text, owned, true, &kept);
    withRowid = raw != nullptr;
  }
  if (!withRowid) keyed = nullptr;
  if (!raw) raw = statementFor(sql, owned, false, &kept);
  struct ResetCached {
    sqlite3_stmt* st;
    ~ResetCached() {
      if (st) sqlite3_reset(st);
    }
  } resetCached{owned ? nullptr : raw};
  if (sqlite3_column_count(raw) == 0) {
    step(raw);
    result.changes = sqlite3_changes64(db_);
    if (changesSchema(sql)) {
      keyedTablesRead_ = false;
      ++schemaChanges_;
    }
    return result;
  }
  result.hasRows = true;
  // The first step comes before the columns are read: a statement the engine had to prepare again
  // (the schema changed) reports its columns as they are now.
  int rc = sqlite3_step(raw);
  ResultShape scratch;
  const ResultShape& shape = shapeOf(raw, kept, keyed, withRowid, scratch);
  const int first = shape.first;
  result.columns = shape.columns;
  const bool sameTable = !shape.table.empty();
  if (sameTable) result.table = shape.table;
  const size_t n = shape.columns.size();
  const std::vector<ColumnKind>& kinds = shape.kinds;

  // Series reads come in runs of similar size: starting from the last result's size saves most
  // of the copying while the rows are gathered.
  result.cells.reserve(std::max<size_t>(lastRowCount_, 256) * n);
  for (; rc == SQLITE_ROW; rc = sqlite3_step(raw)) {
    if (sameTable && keyed)
      result.keys.push_back(holdKey(*keyed, keyOfRow(raw, first)));
    else if (sameTable)
      result.keys.push_back(sqlite3_column_int64(raw, 0));
    for (size_t c = 0; c < n; ++c) appendCell(result.cells, raw, static_cast<int>(c) + first, kinds[c]);
  }
  if (rc != SQLITE_DONE) {
    if (sameTable && keyed) forgetKeys(result.table, result.keys);
    fail(rc);
  }
  lastRowCount_ = result.rowCount();
  return result;
}

std::unique_ptr<RowStream> SqliteBackend::stream(const std::string& sql) {
  requireUsable();
  Stmt st = prepare(sql, true);
  // A statement without rows runs whole now, as run() would run it.
  if (sqlite3_column_count(st.get()) == 0) step(st.get());
  return std::make_unique<SqliteRowStream>(st.release());
}

RowKey SqliteBackend::insertRow(const std::string& table, const std::vector<std::string>& columns,
                                const std::vector<vb::Variant>& values) {
  insertValues(table, columns, values);
  if (const KeyedTable* keyed = keyedTable(table)) {
    std::vector<KeyValue> key = insertedKey(*keyed, columns, values);
    return key.empty() ? 0 : holdKey(*keyed, std::move(key));
  }
  return sqlite3_last_insert_rowid(db_);
}

void SqliteBackend::appendRow(const std::string& table, const std::vector<std::string>& columns,
                              const std::vector<vb::Variant>& values) {
  insertValues(table, columns, values);
}

void SqliteBackend::insertValues(const std::string& table, const std::vector<std::string>& columns,
                                 const std::vector<vb::Variant>& values) {
  requireUsable();
  if (!insertStmt_ || table != insertTable_ || columns != insertColumns_) {
    insertStmt_ = nullptr;
    sqlite3_stmt* st = cached(insertStatement(table, columns, ParamMarks::Question));
    insertTable_ = table;
    insertColumns_ = columns;
    insertStmt_ = st;
  }
  // step() left the statement reset; every parameter is bound again below.
  sqlite3_stmt* st = insertStmt_;
  for (size_t i = 0; i < values.size(); ++i) bindValue(st, static_cast<int>(i) + 1, values[i]);
  step(st);
}

RowKey SqliteBackend::updateRow(const std::string& table, RowKey key, const std::vector<std::string>& columns,
                                const std::vector<vb::Variant>& values) {
  requireUsable();
  if (columns.empty()) return key;
  if (const KeyedTable* keyed = keyedTable(table)) {
    sqlite3_stmt* st = cached(updateStatement(table, columns, ParamMarks::Question) + keyed->where);
    for (size_t i = 0; i < values.size(); ++i) bindValue(st, static_cast<int>(i) + 1, values[i]);
    if (!stepByKey(*keyed, key, st, static_cast<int>(values.size()))) return key;
    // The key now stands for the row's new key values, when the update changed them.
    auto held = keyedRows_.find(key);
    std::vector<KeyValue> after = held->second.values;
    bool changed = false;
    for (size_t c = 0; c < keyed->columns.size(); ++c)
      for (size_t i = 0; i < columns.size() && i < values.size(); ++i)
        if (sameName(columns[i], keyed->columns[c])) {
          after[c] = keyValueOf(values[i]);
          changed = true;
        }
    if (changed) {
      if (!levels_.empty()) keyChanges_.push_back({levels_.innermost(), key, held->second.values});
      held->second.values = std::move(after);
    }
    return key;
  }
  sqlite3_stmt* st = cached(updateStatement(table, columns, ParamMarks::Question) + "rowid=?");
  for (size_t i = 0; i < values.size(); ++i) bindValue(st, static_cast<int>(i) + 1, values[i]);
  sqlite3_bind_int64(st, static_cast<int>(values.size()) + 1, key);
  step(st);
  return key;
}

void SqliteBackend::deleteRow(const std::string& table, RowKey key) {
  requireUsable();
  if (const KeyedTable* keyed = keyedTable(table)) {
    stepByKey(*keyed, key, cached(deleteStatement(table) + keyed->where), 0);
    return;
  }
  sqlite3_stmt* st = cached(deleteStatement(table) + "rowid=?");
  sqlite3_bind_int64(st, 1, key);
  step(st);
}

bool SqliteBackend::stepByKey(const KeyedTable& table, RowKey key, sqlite3_stmt* statement, int bound) {
  auto held = keyedRows_.find(key);
  // A key not handed out for this table finds no row, as a rowid that is gone finds none.
  if (held == keyedRows_.end() || held->second.table != vb::LCase(table.name)) {
    sqlite3_reset(statement);
    return false;
  }
  for (size_t c = 0; c < held->second.values.size(); ++c)
    bindKeyValue(statement, bound + static_cast<int>(c) + 1, held->second.values[c]);
  step(statement);
  return true;
}

void SqliteBackend::forgetKeys(const std::string& table, const std::vector<RowKey>& keys) {
  if (keyedRows_.empty() || !keyedTable(table)) return;
  for (RowKey k : keys) keyedRows_.erase(k);
}

RowKey SqliteBackend::holdKey(const KeyedTable& table, std::vector<KeyValue> values) {
  const RowKey key = nextKey_++;
  keyedRows_.emplace(key, KeyedRow{vb::LCase(table.name), std::move(values)});
  return key;
}

std::vector<SqliteBackend::KeyValue> SqliteBackend::insertedKey(
    const KeyedTable& table, const std::vector<std::string>& columns,
    const std::vector<vb::Variant>& values) const {
  std::vector<KeyValue> key;
  key.reserve(table.columns.size());
  for (const std::string& name : table.columns) {
    size_t i = 0;
    while (i < columns.size() && !sameName(columns[i], name)) ++i;
    if (i >= columns.size() || i >= values.size()) return {};
    key.push_back(keyValueOf(values[i]));
  }
  return key;
}

const SqliteBackend::KeyedTable* SqliteBackend::keyedTable(const std::string& table) {
  if (!keyedTablesRead_) readKeyedTables();
  if (keyedTables_.empty()) return nullptr;
  auto it = keyedTables_.find(vb::LCase(table));
  return it == keyedTables_.end() ? nullptr : &it->second;
}

const SqliteBackend::KeyedTable* SqliteBackend::keyedTableRead(const std::string& sql) {
  if (!keyedTablesRead_) readKeyedTables();
  if (keyedTables_.empty()) return nullptr;
  const std::string name = tableAfterFrom(sql);
  return name.empty() ? nullptr : keyedTable(name);
}

// Read whole or not at all: a list cut short by a busy or failing engine raises (the statement that
// asked fails, as it would have on the engine's error) and is read again next time, instead of
// leaving a table without rowid taken for one with.
void SqliteBackend::readKeyedTables() {
  keyedTables_.clear();
  if (file_.empty()) {  // a database in memory is made of rowid tables only
    keyedTablesRead_ = true;
    return;
  }
  auto rows = [this](sqlite3_stmt* st) {
    std::vector<std::string> names;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    if (rc != SQLITE_DONE) fail(rc);
    return names;
  };
  Stmt list =
      prepare("SELECT name FROM pragma_table_list WHERE schema='main' AND type='table' AND wr=1;", true);
  std::unordered_map<std::string, KeyedTable> found;
  for (const std::string& name : rows(list.get())) {
    KeyedTable t;
    t.name = name;
    Stmt info = prepare("SELECT name FROM pragma_table_info(?) WHERE pk>0 ORDER BY pk;", true);
    sqlite3_bind_text(info.get(), 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    t.columns = rows(info.get());
    if (t.columns.empty()) continue;
    for (size_t c = 0; c < t.columns.size(); ++c) {
      t.selected += " " + quoteName(t.columns[c]) + ",";
      t.where += (c ? " AND " : "") + quoteName(t.columns[c]) + "=?";
    }
    found.emplace(vb::LCase(name), std::move(t));
  }
  keyedTables_ = std::move(found);
  keyedTablesRead_ = true;
}

TxnId SqliteBackend::begin() {
  requireUsable();
  TxnId id = levels_.next();
  if (levels_.empty()) {
    // The outermost level takes the write lock now, where the busy timeout applies: a deferred
    // transaction that first reads and then writes meets a busy database with an immediate
    // "database is locked" instead of waiting for it.
    // Prepared once, as COMMIT: a pass begins and commits thousands of times in a run.
    step(cached(readOnly_ ? "BEGIN;" : "BEGIN IMMEDIATE;"));
  } else {
    exec("SAVEPOINT " + savepointName(id) + ";");
  }
  levels_.push(id);
  return id;
}

void SqliteBackend::commit(TxnId level) {
  requireOpen();
  levels_.requireInnermost(level);
  try {
    requireUsable();
    if (levels_.size() == 1)
      step(cached("COMMIT;"));
    else
      exec("RELEASE " + savepointName(level) + ";");
  } catch (const vb::Error&) {
    rollback(level);
    throw;
  }
  levels_.popInnermost();
  if (levels_.empty()) keyChanges_.clear();
}

void SqliteBackend::rollback(TxnId level) {
  requireOpen();
  // The rows go back to the key values they had when the level began.
  while (levels_.isOpen(level) && !keyChanges_.empty() && keyChanges_.back().level >= level) {
    if (auto held = keyedRows_.find(keyChanges_.back().key); held != keyedRows_.end())
      held->second.values = std::move(keyChanges_.back().before);
    keyChanges_.pop_back();
  }
  const bool lost = transactionLost();  // before the levels close (closeFrom refuses one not open)
  if (levels_.closeFrom(level) == 0) {
    // Ending the whole transaction: ROLLBACK also works when SQLite has already undone it
    // itself (after a failed commit or a full disk).
    sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    return;
  }
  if (lost) return;  // the engine has undone this level with the rest
  std::string name = savepointName(level);
  exec("ROLLBACK TO " + name + "; RELEASE " + name + ";");
}

void SqliteBackend::compactInto(const std::filesystem::path& destination) {
  requireOpen();
  Stmt st = prepare("VACUUM INTO ?", true);
  std::string dest = destination.string();
  sqlite3_bind_text(st.get(), 1, dest.c_str(), static_cast<int>(dest.size()), SQLITE_TRANSIENT);
  step(st.get());
}

void createSqliteDatabase(const std::filesystem::path& file, const std::string& script) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec))
    raise(err::DatabaseExists, "Database already exists: " + file.string());
  int rc = SQLITE_OK;
  std::string failure;
  sqlite3* handle = openSqlite(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, rc, failure);
  int code = rc;
  if (handle) {
    char* msg = nullptr;
    std::string all = "BEGIN;\n" + script + "\nCOMMIT;";
    rc = sqlite3_exec(handle, all.c_str(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
      failure = msg ? msg : sqlite3_errstr(rc);
      code = sqlite3_extended_errcode(handle);
    }
    sqlite3_free(msg);
    sqlite3_close_v2(handle);
  }
  if (!failure.empty()) {
    std::filesystem::remove(file, ec);
    raiseEngine(code, failure);
  }
}

namespace {
std::atomic<bool> writeAheadLog{true};
}  // namespace

void setSqliteWriteAheadLog(bool on) {
  writeAheadLog = on;
}
bool sqliteWriteAheadLog() {
  return writeAheadLog;
}

bool isNetworkFileSystemType(long type) {
  switch (static_cast<unsigned long>(type) & 0xffffffffUL) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE (sshfs and other remote mounts)
    case 0x73757245UL:  // Coda
    case 0x5346414FUL:  // AFS
    case 0x6B414653UL:  // kAFS
    case 0x00C36400UL:  // Ceph
    case 0x01021997UL:  // 9P
    case 0x01161970UL:  // GFS2
    case 0x7461636FUL:  // OCFS2
    case 0x0BD00BD0UL:  // Lustre
      return true;
    default:
      return false;
  }
}

bool onNetworkFileSystem(const std::filesystem::path& file) {
  struct statfs info {};
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  // A folder that cannot be examined is treated as shared: the rollback journal is safe anywhere.
  if (::statfs(folder.c_str(), &info) != 0) return true;
  return isNetworkFileSystemType(static_cast<long>(info.f_type));
}

int openCount(const std::filesystem::path& file) {
  std::lock_guard<std::mutex> lock(registryMutex);
  auto it = registry().find(registryKey(file));
  return it == registry().end() ? 0 : it->second;
}

}  // namespace fw::db
