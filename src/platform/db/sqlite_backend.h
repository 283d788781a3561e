#pragma once
// The SQLite backend: one database file, prepared statements kept for reuse, nested
// transactions as savepoints.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/db/backend.h"
#include "platform/db/backend_support.h"

struct sqlite3;
struct sqlite3_stmt;

namespace fw::db {

class WalCheckpointer;

// One value of a row's primary key, as the engine holds it.
struct SqliteKeyValue {
  int type = 0;  // SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT or SQLITE_BLOB
  int64_t integer = 0;
  double real = 0;
  std::string bytes;
};

class SqliteBackend : public Backend {
 public:
  // Opens an existing file; never creates one (a missing file raises EngineFailure with
  // "Could not find file 'PATH'.").
  SqliteBackend(const std::filesystem::path& file, bool readOnly);
  // A new, empty database that lives in memory only (a workbook's sheets are loaded into one).
  struct InMemory {};
  explicit SqliteBackend(InMemory);
  ~SqliteBackend() override;
  SqliteBackend(const SqliteBackend&) = delete;
  SqliteBackend& operator=(const SqliteBackend&) = delete;

  bool isOpen() const override { return db_ != nullptr; }
  bool readOnly() const override { return readOnly_; }
  void close() override;

  using Backend::run;
  QueryResult run(const std::string& sql, RowUse use) override;
  std::unique_ptr<RowStream> stream(const std::string& sql) override;
  RowKey insertRow(const std::string& table, const std::vector<std::string>& columns,
                   const std::vector<vb::Variant>& values) override;
  RowKey updateRow(const std::string& table, RowKey key, const std::vector<std::string>& columns,
                   const std::vector<vb::Variant>& values) override;
  void deleteRow(const std::string& table, RowKey key) override;
  void appendRow(const std::string& table, const std::vector<std::string>& columns,
                 const std::vector<vb::Variant>& values) override;
  void forgetKeys(const std::string& table, const std::vector<RowKey>& keys) override;

  TxnId begin() override;
  void commit(TxnId level) override;
  void rollback(TxnId level) override;
  bool isOpen(TxnId level) const override { return levels_.isOpen(level); }
  bool inTransaction() const override { return !levels_.empty(); }
  bool transactionLost() const override;

  // How long a statement waits for another connection's lock before it fails with "database is
  // locked". A run is unattended: the default waits out an editor's or another program's write.
  static constexpr int kBusyTimeoutMs = 60000;
  void setBusyTimeout(int milliseconds);

  // Writes a compacted copy of this database into a new file (VACUUM INTO).
  void compactInto(const std::filesystem::path& destination);

  const std::filesystem::path& file() const { return file_; }
  // How many keys of rows of tables without rowid it holds for their recordsets.
  size_t heldKeys() const { return keyedRows_.size(); }

 private:
  struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const;
  };
  using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;
  struct KeyedTable;
  // What a select's rows look like: its columns, and whether (and of which table) its rows can be
  // written back. Worked out from the engine once per kept statement.
  struct ResultShape {
    std::vector<ColumnInfo> columns;
    std::vector<ColumnKind> kinds;
    std::string table;     // empty when the rows cannot be written back
    int first = 0;         // the first column given back (after the key's)
    bool withKey = false;  // whether the key's columns were put in front
  };
  // A kept statement, with the shape of its rows once a select has been answered by it. The shape
  // holds while the engine has not prepared the statement again (another connection's schema
  // change) and this connection has not changed the schema.
  struct Kept {
    Stmt st;
    std::unique_ptr<ResultShape> shape;
    int reprepared = 0;       // the engine's count of new preparations when the shape was taken
    uint64_t schemaSeen = 0;  // schemaChanges_ then
  };

  sqlite3_stmt* cached(const std::string& sql);
  Stmt prepare(const std::string& sql, bool requireWhole);
  // The statement of text from the cache of statements without their constants (liftConstants),
  // the constants bound; null when it is not to be had so.
  sqlite3_stmt* reused(const std::string& text, Kept** kept = nullptr);
  // reused(text), else text prepared into `owned`; null when that fails and `quiet`, else it
  // raises the engine's error for the text as written. `kept` is set to the kept statement's entry
  // when it is one.
  sqlite3_stmt* statementFor(const std::string& text, Stmt& owned, bool quiet, Kept** kept);
  // Makes room in the cache for one more statement.
  void roomInCache();
  // The shape of the rows of `raw` (stepped once already, so that a statement the engine prepared
  // again reports its new columns), from `kept` when it holds a current one.
  const ResultShape& shapeOf(sqlite3_stmt* raw, Kept* kept, const KeyedTable* keyed, bool withRowid,
                             ResultShape& scratch);
  void exec(const std::string& sql);
  void requireOpen() const;
  // requireOpen, and no statement while the engine has ended a transaction still open here.
  void requireUsable() const;
  [[noreturn]] void fail(int rc) const;
  void step(sqlite3_stmt* stmt);
  // A table without rowid: its rows are written back by their primary key.
  struct KeyedTable {
    std::string name;
    std::vector<std::string> columns;  // the primary key's columns, in its order
    std::string selected;              // the key's columns as a select's first columns
    std::string where;                 // the condition that finds one row by them
  };
  using KeyValue = SqliteKeyValue;
  struct KeyedRow {
    std::string table;  // the table's lower-case name
    std::vector<KeyValue> values;
  };
  // A change of a held row's key values inside a transaction level, undone with the level.
  struct KeyChange {
    TxnId level = 0;
    RowKey key = 0;
    std::vector<KeyValue> before;
  };
  // The table without rowid a select reads, guessed from its text (the columns it gives are
  // checked afterwards); null when the database has none.
  const KeyedTable* keyedTableRead(const std::string& sql);
  const KeyedTable* keyedTable(const std::string& table);
  void readKeyedTables();
  // A key for a row of `table` with these key values, held until the rows' holder forgets it.
  RowKey holdKey(const KeyedTable& table, std::vector<KeyValue> values);
  // The key values an insert gives its row, from its columns; empty when one is missing.
  std::vector<KeyValue> insertedKey(const KeyedTable& table, const std::vector<std::string>& columns,
                                    const std::vector<vb::Variant>& values) const;
  // Runs `statement` (its first `bound` parameters already bound) with the held row's key values
  // as the rest; false when the key is not held.
  bool stepByKey(const KeyedTable& table, RowKey key, sqlite3_stmt* statement, int bound);
  void insertValues(const std::string& table, const std::vector<std::string>& columns,
                    const std::vector<vb::Variant>& values);
  // Called by SQLite after each commit to the write-ahead log with the log's length in pages.
  static int afterCommit(void* self, sqlite3* db, const char* schema, int pages);

  sqlite3* db_ = nullptr;
  std::filesystem::path file_;
  bool readOnly_ = false;
  bool wal_ = false;
  std::unordered_map<std::string, Kept> cache_;
  uint64_t schemaChanges_ = 0;                   // statements of this connection that changed the schema
  std::unordered_set<std::string> notReusable_;  // texts without constants the engine refused
  TransactionLevels levels_;
  size_t lastRowCount_ = 0;
  // The last insert's table, columns and statement (owned by cache_): a writer adds its rows one
  // by one with the same columns, and this saves building and looking up the text for each.
  std::string insertTable_;
  std::vector<std::string> insertColumns_;
  sqlite3_stmt* insertStmt_ = nullptr;
  // Copies the write-ahead log into the file on a thread of its own, started with the first long log.
  std::unique_ptr<WalCheckpointer> checkpointer_;
  int checkpointAsked_ = -1;  // the thread's count of checkpoints done when it was last asked
  int checkpointPages_ = 0;   // the log's length, in this file's pages, that asks for a checkpoint
  // The tables without rowid, by lower-case name, read when first needed and again after a
  // statement that changes the schema.
  std::unordered_map<std::string, KeyedTable> keyedTables_;
  bool keyedTablesRead_ = false;
  std::unordered_map<RowKey, KeyedRow> keyedRows_;
  RowKey nextKey_ = 1;
  std::vector<KeyChange> keyChanges_;
};

// Makes a new SQLite file from an SQL script (the HDB schema). Raises EngineFailure when the
// file exists or the script fails; a failed script leaves no file behind.
void createSqliteDatabase(const std::filesystem::path& file, const std::string& script);

// How many backends of this process hold the file open (compaction refuses an open file: on Linux
// a rename under an open connection would send its later writes to the moved file).
int openCount(const std::filesystem::path& file);

// Whether databases opened for writing on a local disk use the write-ahead log (the default);
// false keeps the rollback journal with full syncs for every file, for a local folder that other
// machines reach through a share.
void setSqliteWriteAheadLog(bool on);
bool sqliteWriteAheadLog();

// Whether a statfs file-system type is one that other machines share (NFS, SMB/CIFS, remote FUSE
// mounts, cluster file systems), and whether the file's folder lies on one.
bool isNetworkFileSystemType(long type);
bool onNetworkFileSystem(const std::filesystem::path& file);

}  // namespace fw::db
