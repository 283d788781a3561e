#pragma once
// The PostgreSQL backend: one server connection over libpq. Dates are timestamp columns, read and
// written as VbDate at whole seconds; the session's DateStyle is ISO, MDY so that month-first date
// texts mean what they mean in the program. The outermost transaction is SERIALIZABLE, so that
// two programs writing the same period end with one pass's rows or the other's; inner levels and
// every statement inside a transaction are savepoints, so a refused row (a duplicate key) does not
// abort the pass, as it does not on SQLite; any other failure in a writer pass ends it whole
// (pg::endsTransaction). Many new rows go to the server together (insertRows), so that a writer
// pass does not wait for one round trip per row. Every wait for the server is under the program's
// own deadline (postgres_waits.cpp), and behind a connection pooler nothing is kept on the session
// (pooled()).
//
// A transaction begun whole (a writer pass's fast road) is sent as few round trips: its BEGIN and
// the statements nobody waits for are held back and go out in one pipeline with the next
// statement that needs an answer (the select of the protected rows), and its rows go as one
// multi-row insert (unnest of one array per column) in the pipeline of the COMMIT. No statement has
// a savepoint of its own and inner levels stay here: the first failure ends the transaction, and
// the writer runs the pass again the careful way (with the savepoints above), which says what
// failed row by row.
//
// Such a transaction may also be committed without waiting at all (commitLater): it goes out in the
// pipeline, and the answers of all the passes sent so are read together at one sync point when they
// are needed (takeAnswers, or before anything else runs on the connection). Passes sent so one
// after another over one series number share one transaction, whose COMMIT follows the last of
// them (closeGroup).
#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/backend.h"
#include "platform/db/backend_support.h"

struct pg_conn;
struct pg_result;

namespace fw::db {

class PostgresBackend : public Backend {
 public:
  // Connects with the libpq keywords and values (connection_string.h: postgresParameters). A
  // failure raises EngineFailure with libpq's message, which never holds the password.
  PostgresBackend(const std::vector<std::pair<std::string, std::string>>& parameters, bool readOnly);
  ~PostgresBackend() override;
  PostgresBackend(const PostgresBackend&) = delete;
  PostgresBackend& operator=(const PostgresBackend&) = delete;

  bool isOpen() const override { return conn_ != nullptr; }
  bool readOnly() const override { return readOnly_; }
  void close() override;

  using Backend::run;
  QueryResult run(const std::string& sql, RowUse use) override;
  RowKey insertRow(const std::string& table, const std::vector<std::string>& columns,
                   const std::vector<vb::Variant>& values) override;
  RowKey updateRow(const std::string& table, RowKey key, const std::vector<std::string>& columns,
                   const std::vector<vb::Variant>& values) override;
  void deleteRow(const std::string& table, RowKey key) override;
  std::vector<RowOutcome> insertRows(const std::string& table, const std::vector<std::string>& columns,
                                     const std::vector<std::vector<vb::Variant>>& rows) override;
  bool addsRowsTogether() const override { return true; }

  TxnId begin() override;
  TxnId beginWhole() override;
  TxnId beginPass(const SeriesKey& series, bool whole) override;
  void runLater(const std::string& sql) override;
  QueryResult runExpectingNone(const std::string& sql) override;
  bool foundRowsExpectedNone() const override { return foundRows_; }
  bool failedWhole() const override { return failedWhole_; }
  void commit(TxnId level) override;
  uint64_t commitLater(TxnId level) override;
  bool commitsLater() const override { return true; }
  size_t passesUnanswered() const override {
    // A group's COMMIT is no pass of its own.
    return answers_.size() +
           static_cast<size_t>(std::count_if(unanswered_.begin(), unanswered_.end(),
                                             [](const Unanswered& u) { return u.ends == 0; }));
  }
  std::vector<PassAnswer> takeAnswers() override;
  void askAnswers() override;
  uint64_t askAhead(const std::string& sql) override;
  QueryResult answerOf(uint64_t ticket, const std::string& sql) override;
  std::vector<PassAnswer> takeAnswersThrough(uint64_t ticket) override;
  uint64_t lastCommit() const override { return lastCommit_; }
  CommitFate fateOf(uint64_t number) const override;
  void makeDurable() override;
  bool connectionLost() const override;
  bool reconnect() override;
  void rollback(TxnId level) override;
  bool isOpen(TxnId level) const override { return levels_.isOpen(level); }
  bool inTransaction() const override { return !levels_.empty(); }
  bool transactionLost() const override { return lost_ && !levels_.empty(); }
  bool lostToConflict() const override { return conflict_; }
  SqlTarget sqlTarget() const override { return SqlTarget::Postgres; }
  // How many times the connection has sent something and waited for the server's answer (the tests
  // count a writer pass's round trips).
  uint64_t roundTrips() const { return roundTrips_; }
  // True when the connection goes through a pooler (the server's process is not the one libpq was
  // told of): nothing is then kept on the session.
  bool pooled() const { return pooled_; }
  // How long the program waits for a byte from the server before it gives the connection up.
  std::chrono::milliseconds answerWithin() const { return answerWithin_; }
  // How often a commit waits for the disk at most (the first on a session always does): a second.
  // The tests lengthen it, so that a commit they look at certainly did not wait.
  void setDurableEvery(std::chrono::milliseconds every) { durableEvery_ = every; }

 private:
  struct ConnCloser {
    void operator()(pg_conn* c) const;
  };
  struct ResultClearer {
    void operator()(pg_result* r) const;
  };
  using Result = std::unique_ptr<pg_result, ResultClearer>;
  // The answer of a call that sent a statement and waited for it, counted.
  Result wait(pg_result* answer) {
    ++roundTrips_;
    return Result(answer);
  }

  // A statement of a transaction begun whole, held back until one needs an answer.
  struct Held {
    std::string sql;
    std::string name;      // the prepared statement's name; empty: the text is sent as it is
    bool prepare = false;  // its Parse goes first
    std::vector<std::string> params;
    std::vector<bool> nulls;
    bool check = false;  // a select expected to find no row (runExpectingNone): it fails when it finds one
    // Which parameters are in the server's binary form (empty: all are text).
    std::vector<int> binary = {};
  };
  // What an answer in the pipeline belongs to: an item's Parse, or the item itself.
  struct Slot {
    size_t item;
    bool parse;
  };
  // Sends `items` into the pipeline the connection is in, each with its Parse first when it is still
  // to be prepared, and notes in `slots` what each answer will belong to; false when one did not go
  // out (nothing after it is sent). `dropSent`: an item's parameters are let go once it is sent.
  static bool sendHeld(pg_conn* c, std::vector<Held>& items, std::vector<Slot>& slots, bool dropSent);
  // Whether the first failed answer, at `failedSlot`, is a select expected to find nothing that found
  // rows (its division by zero, see runExpectingNone).
  static bool foundRowsIn(pg_result* failed, const std::vector<Slot>& slots, size_t failedSlot,
                          const std::vector<Held>& items);
  bool wholeOpen() const { return whole_ && !levels_.empty(); }
  // The outermost level: begun at once with `beginSql` (then the advisory lock of the two numbers
  // of `lock`, when given), or, whole, held back to go with the first statement that needs an answer.
  TxnId beginOutermost(const std::string& beginSql, bool whole, const std::vector<std::string>& lock = {});
  // A statement of a transaction begun whole: with the constants it compares with as parameters
  // of a statement the server parses and plans once (liftConstants), else as it is written.
  // Without `prepare` it is not yet taken as prepared (prepareHeld).
  Held heldFor(const std::string& sql, bool prepare = true);
  // Sends the held statements and then `last` in one pipeline and reads their answers; returns
  // last's. The first failure ends the transaction and raises its error.
  Result exchange(Held last);
  // A pass committed later (commitLater): its statements (their parameters dropped once sent),
  // how many answers it has before its commit, and its ticket.
  struct Unanswered {
    uint64_t ticket = 0;
    std::vector<Held> items;
    std::vector<Slot> slots;
    bool sent = false;
    bool read = false;  // a read sent ahead (askAhead), no pass
    // A pass sent without a COMMIT of its own: it shares the transaction of its group, and stands
    // or falls with it.
    bool grouped = false;
    size_t ends = 0;       // a group's COMMIT: how many passes sent before it it ends
    bool durable = false;  // its COMMIT (its own, or its group's) waits for the server's disk
  };
  // Sends the COMMIT of the group of passes sent since the last one (nothing when none is open);
  // a ROLLBACK instead when one of them did not go out whole.
  void closeGroup();
  // Reads the answer of a group's COMMIT `u`. Its passes were answered as committed when all their
  // statements were; when the group did not commit they become what it became. True: committed.
  bool readGroupEnd(const Unanswered& u, bool& reading);
  // Reads the answers of the passes committed later, in order, into answers_, and leaves the
  // pipeline: the connection is then free for anything else.
  // `behind`: the answer of one more statement sent after them.
  void readAnswers(Result* behind = nullptr);
  // The answer of the pass `u`, read from the pipeline; `reading` turns false when the connection
  // broke (or no answer is to come), and the pass fails.
  PassAnswer readPass(Unanswered& u, bool& reading);
  // The answer of the read sent ahead `u`, kept for answerOf when it is a result; false when it
  // failed (the server then skips what follows up to the next sync point) or no answer came.
  bool keepReadAhead(Unanswered& u, bool& reading);
  // Reads the answer of the first of unanswered_ (a pass, a read sent ahead, or a group's COMMIT)
  // and takes it off; true when it came and went well: the pass or group committed, the read was
  // kept.
  bool readFront(bool& reading);
  // Reads the answers in the pipeline as far as `ticket` without a sync point (the server was asked
  // for them); false when one failed or none came, and everything is to be read up to a sync point.
  bool readThrough(uint64_t ticket);
  // Whether the answers as far as `ticket` can be read without a sync point: the server was asked
  // for them and passes were sent after it.
  bool readableWithoutSync(uint64_t ticket) const;
  // Whether every pass whose answer was read committed.
  bool answersAllCommitted() const;
  // The rows or the count of an answer (run).
  QueryResult resultOf(pg_result* r, bool withCtid);
  // The next answer in the pipeline that is not the null between two statements' answers.
  Result nextAnswer(bool& reading);
  Result behindPasses(const std::string* name, const std::string& sql,
                      const std::vector<const char*>& values);
  // Before a statement that is not part of a pass sent whole: outside a transaction the keeper
  // settles the passes committed later; inside one their answers are only read.
  void beforeOther();
  // The error a failed answer raises (fail() without its side effects).
  vb::Error errorOf(pg_result* result);
  // A failed answer says the session is over (the server ended it, or the connection failed),
  // which libpq may not have noticed yet.
  void noteBroken(pg_result* failed);
  // Whether the commit about to be sent is to wait for the disk (takes the turn when it is).
  bool takeDurableTurn();
  // Commit `number` was answered; `durable`: it waited for the disk.
  void committed(uint64_t number, bool durable);
  // `h` as a prepared statement: named, and parsed first when it is new to the connection.
  void prepareHeld(Held& h);
  // Forgets the statements whose Parse is among `items` (still to be sent, or not answered).
  void forgetPrepares(const std::vector<Held>& items);
  // Drops what is held back, with the statements it would have prepared.
  void dropHeld();
  // Each column's type as the server writes it ("integer", "timestamp(0) without time zone"), by
  // column name; empty when the server does not say.
  const std::map<std::string, std::string>& columnTypes(const std::string& table);

  // ---- every wait for the server, under the program's own deadline (postgres_waits.cpp) ----
  // Flushes what the connection holds to send and (untilAnswer) waits until an answer can be read
  // without blocking. False when nothing came from the server, and nothing could be sent to it, for
  // answerWithin_: the connection is then cut (cut()) and handled as lost.
  bool awaitServer(bool untilAnswer);
  void cut();
  // awaitServer(false), and the connection is well.
  bool flushed();
  // PQgetResult once it would not block.
  pg_result* getResult();
  // PQexec, PQexecParams, PQexecPrepared and PQprepare, each waiting under the deadline.
  pg_result* exec(const std::string& sql);
  pg_result* execParams(const std::string& sql, const std::vector<const char*>& values);
  pg_result* execPrepared(const std::string& name, const std::vector<const char*>& values);
  pg_result* prepare(const std::string& name, const std::string& sql, int paramCount);
  pg_result* collect(bool sent);
  // libpq's text of the connection's failure, or that the program gave the connection up.
  std::string connectionMessage() const;

  void requireOpen() const;
  void requireUsable();
  // Runs a statement with text parameters; inside a transaction it is wrapped in a savepoint so
  // that its failure undoes only itself. Raises the server's error.
  // prepared: the statement is prepared once per connection and reused (the row writes).
  Result execute(const std::string& sql, const std::vector<std::string>& params,
                 const std::vector<bool>& nulls, bool prepared = false);
  // The name of the statement prepared for sql, preparing it first when needed.
  const std::string& preparedName(const std::string& sql, int paramCount);
  Result plain(const std::string& sql);
  // sql outside a transaction as a prepared statement with its constants as parameters, when it
  // has been seen before (see the .cpp); null when it is to be sent as written.
  Result reused(const std::string& sql);
  // insertRows for rows [from, to): one pipeline, one round trip.
  void insertTogether(const std::string& table, const std::vector<std::string>& columns,
                      const std::vector<std::vector<vb::Variant>>& rows, size_t from, size_t to,
                      std::vector<RowOutcome>& outcomes);
  Result guardedStatement(const std::string& sql, const std::vector<const char*>& values,
                          const std::string* name);  // no savepoint; raises on failure
  // `sql` between the statements `before` and `after`, all in one pipeline and one round trip (or
  // one by one where the connection cannot enter a pipeline): the statement's answer, or the first
  // failure; null when nothing could be sent. `lastBefore`, when given, receives the answer of the
  // last of `before`.
  Result wrappedStatement(const std::vector<std::string>& before, const std::string& sql,
                          const std::vector<const char*>& values, const std::string* name,
                          const std::vector<std::string>& after, Result* lastBefore = nullptr);
  // Behind a pooler, the answer of a transaction's settings (localSettings_) says which run of the
  // server the transaction runs on (kServerRun). When that is another than the one before, the
  // server crashed (or started again) in between, while the pooler kept the program's connection:
  // what it was not known to hold on its disk may be gone, as after a lost connection, and no later
  // commit that waits for the disk shows otherwise. Those commits are taken as lost (fateOf), and
  // the passes among them run again.
  void noteServerRun(pg_result* settings);
  // A write outside a transaction (execute's arguments): a commit of its own, numbered; behind a
  // pooler in a transaction of its own, which says the server's run. Raises on failure.
  Result writeAlone(const std::string& sql, const std::vector<std::string>& params,
                    const std::vector<bool>& nulls, bool prepared);
  [[noreturn]] void fail(pg_result* result);
  void reconnectIfLost();
  std::string columnName(unsigned int tableOid, int column);
  std::string tableName(unsigned int tableOid);

  std::unique_ptr<pg_conn, ConnCloser> conn_;
  bool readOnly_ = false;
  TransactionLevels levels_;
  bool lost_ = false;
  bool conflict_ = false;
  bool settingsDone_ = false;
  // The session's settings: a commit waits for the server's disk (synchronous_commit is not off),
  // and how long a statement waits for a lock ("60s"), for the text of a write that waited too long.
  bool commitsDurable_ = false;
  std::string lockTimeout_;
  // The session's default isolation is read committed, the passes' own.
  bool readCommittedByDefault_ = true;
  // The server ended the session, as a failed answer said (or the program gave it up).
  bool broken_ = false;
  // The deadline on the server's answers: no byte for this long, and the connection is given up
  // (given: the connection string's Command Timeout), and why it last was.
  static constexpr std::chrono::milliseconds kAnswerWithin{120000};
  std::chrono::milliseconds answerWithin_ = kAnswerWithin;
  bool answerWithinGiven_ = false;
  std::string timedOut_;
  // The server's process of the session and when it began (backend_start): the session the program
  // gave up at its deadline may live on at the server, in a transaction holding the locks of the
  // series it wrote, until the server notices the connection is gone; the new session ends it
  // (pg_terminate_backend) before the passes run again. Empty behind a pooler.
  std::string sessionStart_;
  int sessionPid_ = 0;
  std::string leftStart_;
  int leftPid_ = 0;
  // The connection goes through a pooler (reconnectIfLost): each outermost transaction begins with
  // localSettings_, the session's settings for the transaction alone, and no statement is named.
  bool pooled_ = false;
  std::string localSettings_;
  std::string serverRun_;  // the run of the server the last transaction ran on (noteServerRun)
  // What a crash of the server may still take (fateOf): the number of the last commit sent, of the
  // last known to be on disk, and the numbers a lost connection may have taken with it; when a
  // commit last waited for the disk, and how many did not since.
  uint64_t lastCommit_ = 0;
  uint64_t durableThrough_ = 0;
  std::vector<std::pair<uint64_t, uint64_t>> lostCommits_;
  std::optional<std::chrono::steady_clock::time_point> durableSentAt_;
  std::chrono::milliseconds durableEvery_{1000};
  uint64_t commitsSinceDurable_ = 0;
  uint64_t preparedCount_ = 0;
  uint64_t roundTrips_ = 0;
  std::map<std::pair<unsigned int, int>, std::string> columnNames_;
  std::map<unsigned int, std::string> tableNames_;
  std::map<std::string, std::string> prepared_;
  std::set<std::string> seenOnce_, notReusable_;  // lifted statement texts (reused)
  std::map<std::string, std::map<std::string, std::string>> columnTypes_;
  // The transaction begun whole: what is held back, whether anything of it reached the server, the
  // statements that may have changed rows, and its inner levels with that count at their begin.
  bool whole_ = false;
  bool failedWhole_ = false;
  bool foundRows_ = false;
  // What each select a writer pass reads its protected rows with gives back when it finds no row
  // (its columns and table), by the text sent: runExpectingNone answers with it.
  std::map<std::string, QueryResult> emptyResults_;
  bool begunOnServer_ = false;
  uint64_t changes_ = 0;
  std::vector<Held> held_;
  std::vector<std::pair<TxnId, uint64_t>> innerLevels_;
  std::deque<Unanswered> unanswered_;
  std::vector<PassAnswer> answers_;
  uint64_t tickets_ = 0;
  // The last pass whose answers the server was asked to send without a sync point (askAnswers).
  uint64_t askedThrough_ = 0;
  // The answers of reads sent ahead, read from the pipeline and not yet asked for, by ticket.
  std::map<uint64_t, Result> readsAhead_;
  // The outermost transaction is a writer pass (beginPass, or one begun whole): any failure but a
  // row's own ends it (pg::endsTransaction).
  bool pass_ = false;
  // The series number of the writer pass begun (beginPass); empty for any other transaction.
  std::string passSeries_;
  // The group of passes sent since the last COMMIT, in one transaction left open on the server: how
  // many, the series number they share, and whether each went out whole.
  size_t groupPasses_ = 0;
  std::string groupSeries_;
  bool groupWhole_ = true;
};

}  // namespace fw::db
