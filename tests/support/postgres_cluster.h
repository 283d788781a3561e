#pragma once
// A throw-away PostgreSQL cluster for the tests: initdb in a temporary folder, the server on a
// free loopback port, password authentication, stopped and removed when the test program ends.
// The tests' cluster skips the disk's syncs (fsync, synchronous_commit and full_page_writes off),
// which no assertion depends on, and its WAL writer waits ten seconds between its writes, so that
// a crash of its server (crash()) loses the commits that did not wait for the log, as a busy
// server may; a benchmark's cluster (durable()) runs at the server's defaults, so that what it
// times is what a user's server costs.
// The server refuses to run as root, so when the tests run as root the cluster belongs to the
// "postgres" system user (else "nobody") and its programs are started under that user.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fw::testing {

class PostgresCluster {
 public:
  // The program's cluster, started on first use. Null when the server programs are not installed
  // (whyNot then says so); any other failure to start throws.
  static PostgresCluster* get(std::string* whyNot = nullptr);
  // Another cluster of the program at the server's own settings (durable), for the benchmarks.
  static PostgresCluster* durable(std::string* whyNot = nullptr);

  int port() const { return port_; }
  // The server's main process (the parent of every process of the cluster).
  int serverPid() const { return serverPid_; }
  static constexpr const char* kUser = "fwtest";
  static constexpr const char* kPassword = "fw-secret-9Q";

  // A new database holding the HDB tables (example/hdb_schema_postgres.sql); returns its name.
  std::string makeDatabase();
  // "Provider=PostgreSQL;Data Source=127.0.0.1:<port>;Location=<db>;User Id=...;Password=...;"
  std::string connString(const std::string& database, const std::string& password = kPassword) const;
  // Runs SQL (several statements allowed, already in the server's dialect) on a database;
  // throws with the server's text on failure.
  void exec(const std::string& database, const std::string& sql) const;
  // The server's settings that decide what a commit costs, as it reports them:
  // "fsync=on synchronous_commit=on full_page_writes=on shared_buffers=128MB".
  std::string settings() const;
  // Stops the server as a crash would (an immediate shutdown: its sessions end, and what its WAL
  // writer had not written is lost), and starts it again on the same port, recovering.
  void crash();
  void restart();
  // Kills one of the server's processes (a session of its own) as the kernel's out-of-memory killer
  // may: the server ends every other session and recovers from its log, without a start of its own,
  // and what its WAL writer had not written is lost as in crash(). Returns once it answers again.
  void crashOneProcess();
  // What the server has logged (its warnings and errors, with the statements that caused them).
  std::string serverLog() const;

  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

 private:
  enum class Durability { SkipSyncs, ServerDefaults };
  explicit PostgresCluster(Durability d) : durability_(d) {}
  static PostgresCluster* make(Durability d, std::string* whyNot);
  void start(const std::string& binDir);

  Durability durability_;
  std::string base_;  // the temporary folder
  std::string binDir_;
  int port_ = 0;
  int serverPid_ = 0;
  int databases_ = 0;
  int ownerPid_ = 0;
};

// The connection pooler pgbouncer (Debian's package) in front of a cluster, on a free loopback
// port, pooling the server connections by session or by transaction (`mode`: "session",
// "transaction"), with the cluster's user and password; stopped when it goes. Null from start() when
// pgbouncer is not installed (whyNot says so); any other failure to start throws.
class Pooler {
 public:
  static std::unique_ptr<Pooler> start(PostgresCluster& cluster, const std::string& mode,
                                       std::string* whyNot = nullptr);
  int port() const { return port_; }
  // The cluster's connString, through the pooler.
  std::string connString(const std::string& database) const;
  // What pgbouncer has logged.
  std::string log() const;
  ~Pooler();
  Pooler(const Pooler&) = delete;
  Pooler& operator=(const Pooler&) = delete;

 private:
  Pooler() = default;
  std::string base_;
  int port_ = 0;
  int pid_ = 0;
};

// Skips the current test, with the reason, when no PostgreSQL server can be started here.
#define FW_REQUIRE_POSTGRES()                                                        \
  do {                                                                               \
    std::string fwWhyNot_;                                                           \
    if (!::fw::testing::PostgresCluster::get(&fwWhyNot_)) GTEST_SKIP() << fwWhyNot_; \
  } while (0)

}  // namespace fw::testing
