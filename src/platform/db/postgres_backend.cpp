#include "platform/db/postgres_backend.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/db/backend_support.h"
#include "platform/db/error.h"
#include "platform/db/postgres_states.h"
#include "platform/vb/date.h"
#include "platform/vb/strings.h"

namespace fw::db {

using namespace pg;

namespace {

// Type OIDs of the server's built-in types (fixed since their first release).
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700,
              kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184;

ColumnKind kindOf(Oid type) {
  switch (type) {
    case kDate:
    case kTimestamp:
    case kTimestampTz:
      return ColumnKind::Date;
    case kInt2:
      return ColumnKind::SmallInteger;
    case kInt4:
    case kInt8:
      return ColumnKind::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return ColumnKind::Real;
    case kBool:
      return ColumnKind::Any;
    default:
      return ColumnKind::Text;
  }
}

// A text as an SQL string literal.
std::string quoteText(const std::string& text) {
  std::string q = "'";
  for (const char ch : text) q += ch == '\'' ? std::string("''") : std::string(1, ch);
  return q + "'";
}

// The connection string's Command Timeout: whole seconds, 1 or more.
std::chrono::milliseconds commandTimeout(const std::string& value) {
  const std::string v = vb::Trim(value);
  long long seconds = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
  if (ec != std::errc() || end != v.data() + v.size() || seconds < 1 || seconds > 86400)
    raise(err::EngineFailure,
          "The connection string's Command Timeout must be a whole number of seconds from 1 to "
          "86400 (the longest the program waits for a byte from the server); \"" +
              value + "\" is not.");
  return std::chrono::seconds(seconds);
}

// Where "ctid, " can go into a plain single-table select so that its rows can be written back;
// npos when the statement is not of that shape (a join, a group, an aggregate, distinct).
size_t ctidInsertPoint(const std::string& sql) {
  const size_t after = keyColumnInsertPoint(sql);
  if (after == std::string::npos) return after;
  std::string l = vb::LCase(sql);
  size_t from = l.find(" from ", after);
  if (from == std::string::npos) return std::string::npos;
  if (l.find('(', after) < from) return std::string::npos;  // an aggregate or another expression
  if (l.find(',', from) < std::min(l.find(" where ", from), l.find(" order ", from)))
    return std::string::npos;
  return after;
}

// Whether a statement only reads (a select, or a show): anything else is taken to write.
bool readsOnly(const std::string& sql) {
  size_t at = 0;
  while (at < sql.size() && (std::isspace(static_cast<unsigned char>(sql[at])) || sql[at] == '(')) ++at;
  std::string word;
  while (at < sql.size() && std::isalpha(static_cast<unsigned char>(sql[at])))
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[at++])));
  return word == "select" || word == "show" || word == "values";
}

std::optional<vb::VbDate> parseTimestamp(const char* text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  int n = std::sscanf(text, "%d-%d-%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &sec);
  if (n != 3 && n != 6) return std::nullopt;
  if (y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > vb::daysInMonth(y, mo)) return std::nullopt;
  vb::CivilDateTime c;
  c.year = y;
  c.month = mo;
  c.day = d;
  c.hour = h;
  c.minute = mi;
  // The layer writes whole seconds; a fraction written by another program is dropped.
  c.second = std::clamp(static_cast<int>(sec), 0, 59);
  return vb::roundToSecond(vb::fromCivil(c));
}

void appendCell(std::vector<vb::Variant>& cells, PGresult* r, int row, int col, Oid type) {
  if (PQgetisnull(r, row, col)) {
    cells.emplace_back(vb::NullTag{});
    return;
  }
  const char* text = PQgetvalue(r, row, col);
  switch (type) {
    case kBool:
      cells.emplace_back(text[0] == 't');
      return;
    case kInt2:
    case kInt4:
    case kInt8: {
      long long v = std::strtoll(text, nullptr, 10);
      if (type == kInt2 && v >= INT16_MIN && v <= INT16_MAX)
        cells.emplace_back(static_cast<int16_t>(v));
      else if (v >= INT32_MIN && v <= INT32_MAX)
        cells.emplace_back(static_cast<int32_t>(v));
      else
        cells.emplace_back(static_cast<double>(v));
      return;
    }
    case kFloat4:
    case kFloat8:
    case kNumeric:
      cells.emplace_back(std::strtod(text, nullptr));
      return;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
      if (std::optional<vb::VbDate> d = parseTimestamp(text)) {
        cells.emplace_back(vb::DateTag{*d});
        return;
      }
      break;
    default:
      break;
  }
  cells.emplace_back(std::string(text, static_cast<size_t>(PQgetlength(r, row, col))));
}

// A value written as NULL (paramText gives none).
bool writtenAsNull(const vb::Variant& v) {
  const auto& st = v.storage();
  return std::holds_alternative<vb::EmptyTag>(st) || std::holds_alternative<vb::NullTag>(st);
}

// A value as the text parameter the server converts to its column's type; nullopt for Null.
std::optional<std::string> paramText(const vb::Variant& v) {
  const auto& s = v.storage();
  if (writtenAsNull(v)) return std::nullopt;
  if (const bool* b = std::get_if<bool>(&s)) return std::string(*b ? "-1" : "0");
  if (const int16_t* i = std::get_if<int16_t>(&s)) return std::to_string(*i);
  if (const int32_t* l = std::get_if<int32_t>(&s)) return std::to_string(*l);
  auto real = [](double d) -> std::string {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
  };
  if (const float* f = std::get_if<float>(&s)) return real(*f);
  if (const double* d = std::get_if<double>(&s)) return real(*d);
  if (const vb::DateTag* dt = std::get_if<vb::DateTag>(&s)) return timestampText(dt->value);
  if (const std::string* t = std::get_if<std::string>(&s)) return *t;
  return std::nullopt;
}

// A tuple position "(block,offset)" as a row key, and back.
RowKey keyOf(const char* ctid) {
  unsigned long long block = 0, offset = 0;
  if (std::sscanf(ctid, "(%llu,%llu)", &block, &offset) != 2) return -1;
  return static_cast<RowKey>((block << 16) | (offset & 0xffff));
}

std::string ctidOf(RowKey key) {
  auto k = static_cast<unsigned long long>(key);
  return "(" + std::to_string(k >> 16) + "," + std::to_string(k & 0xffff) + ")";
}

}  // namespace

void PostgresBackend::ConnCloser::operator()(pg_conn* c) const {
  PQfinish(c);
}
void PostgresBackend::ResultClearer::operator()(pg_result* r) const {
  PQclear(r);
}

PostgresBackend::PostgresBackend(const std::vector<std::pair<std::string, std::string>>& parameters,
                                 bool readOnly)
    : readOnly_(readOnly) {
  std::vector<const char*> keys;
  std::vector<const char*> values;
  // Only a URI is expanded: a database name that happens to hold "=" stays a name.
  int expand = 0;
  // The keywords the connection string gives itself (a URI's are in its text).
  std::string given;
  for (const auto& [k, v] : parameters) {
    if (k == "command_timeout") {
      answerWithin_ = commandTimeout(v);
      answerWithinGiven_ = true;
      continue;
    }
    if (k == "dbname" && (v.rfind("postgresql://", 0) == 0 || v.rfind("postgres://", 0) == 0)) {
      expand = 1;
      given += vb::LCase(v);
    }
    keys.push_back(k.c_str());
    values.push_back(v.c_str());
    given += " " + k + "=";
  }
  // An unattended run must not hang on a server that does not answer, nor wait on a connection
  // the network has dropped without a word: TCP keepalives find such a one after two minutes of
  // silence (libpq leaves them to the system's two hours).
  static const std::pair<const char*, const char*> kUnlessGiven[] = {{"connect_timeout", "20"},
                                                                     {"keepalives", "1"},
                                                                     {"keepalives_idle", "60"},
                                                                     {"keepalives_interval", "10"},
                                                                     {"keepalives_count", "6"}};
  const bool keepalivesGiven = given.find("keepalives") != std::string::npos;
  for (const auto& [k, v] : kUnlessGiven) {
    const bool keepalive = std::strncmp(k, "keepalives", 10) == 0;
    if ((keepalive && keepalivesGiven) || given.find(std::string(k) + "=") != std::string::npos) continue;
    keys.push_back(k);
    values.push_back(v);
  }
  keys.push_back("application_name");
  values.push_back("flumewright");
  keys.push_back(nullptr);
  values.push_back(nullptr);
  conn_.reset(PQconnectdbParams(keys.data(), values.data(), expand));
  if (!conn_) raise(err::EngineFailure, "out of memory connecting to the PostgreSQL server");
  if (PQstatus(conn_.get()) != CONNECTION_OK) {
    std::string msg = trimMessage(PQerrorMessage(conn_.get()));
    conn_.reset();
    raise(err::EngineFailure, msg);
  }
  // Nothing waits in libpq: every wait is the program's own, under its deadline (awaitServer).
  PQsetnonblocking(conn_.get(), 1);
  // The server's notices (a rollback with nothing to undo) are no business of the log.
  PQsetNoticeProcessor(
      conn_.get(), [](void*, const char*) {}, nullptr);
  try {
    reconnectIfLost();  // applies the session settings
  } catch (...) {
    conn_.reset();
    throw;
  }
}

PostgresBackend::~PostgresBackend() {
  // The keeper may belong to what is being torn down: the passes' answers are read, no more.
  forgetKeeper();
  close();
}

void PostgresBackend::close() {
  if (!conn_) return;
  if (!unanswered_.empty() || !answers_.empty()) {
    if (levels_.empty()) settlePasses();
    readAnswers();
  }
  if (!levels_.empty() && PQstatus(conn_.get()) == CONNECTION_OK && (!whole_ || begunOnServer_))
    wait(exec("ROLLBACK"));
  levels_.clear();
  dropHeld();
  innerLevels_.clear();
  whole_ = false;
  readsAhead_.clear();
  conn_.reset();
}

void PostgresBackend::requireOpen() const {
  if (!conn_) raiseNotAllowed();
}

bool PostgresBackend::connectionLost() const {
  return conn_ && (broken_ || PQstatus(conn_.get()) != CONNECTION_OK);
}

bool PostgresBackend::reconnect() {
  if (!conn_ || !levels_.empty()) return !connectionLost();
  try {
    reconnectIfLost();
  } catch (const vb::Error&) {
    return false;
  }
  return !connectionLost();
}

void PostgresBackend::noteBroken(pg_result* failed) {
  if (isConnectionFailure(failed)) broken_ = true;
}

void PostgresBackend::requireUsable() {
  requireOpen();
  if (transactionLost()) raiseTransactionEnded();
  if (levels_.empty()) reconnectIfLost();
}

namespace {
bool settingsApplied(PGconn* c) {
  return c && PQstatus(c) == CONNECTION_OK;
}
}  // namespace

void PostgresBackend::reconnectIfLost() {
  // A commit is not waited for until the server has it on disk, unless the server's own settings
  // or the connection ("options=-c synchronous_commit=on") ask for that: as the program's SQLite
  // file, a crash of the machine may lose the last passes, each whole, and a killed program loses
  // nothing it was told was committed. A server that keeps synchronous standbys has asked for its
  // commits to be waited for there, and keeps its setting.
  //
  // A statement waits for a lock as long as the program waits for a busy SQLite file, 60 s, unless
  // the server's settings or the connection ("options=-c lock_timeout=...") say otherwise; then the
  // write that waited fails, saying so, where it would have waited for ever.
  //
  // Behind a connection pooler (pgbouncer, say) the session is not the server's: a pooler in
  // transaction mode hands each transaction whichever server connection is free, so a setting made
  // for the session may be gone at the next transaction, and would stay on the server connection
  // for another program. The backend then finds its server process is not the one libpq was told
  // of (a pooler answers the connection with keys of its own), keeps nothing on the session: each
  // transaction makes its own settings (SET LOCAL), and no statement is prepared by name.
  bool reconnected = false;
  if (connectionLost()) {
    if (!unanswered_.empty()) readAnswers();  // what the broken connection still holds
    // A lost connection is tried once more when no transaction depends on it.
    PQreset(conn_.get());
    if (PQstatus(conn_.get()) != CONNECTION_OK)
      raise(err::EngineFailure, trimMessage(PQerrorMessage(conn_.get())));
    PQsetnonblocking(conn_.get(), 1);
    broken_ = false;
    timedOut_.clear();
    reconnected = true;
    // The server may have crashed with the connection: what it was not known to hold on disk may
    // be gone.
    if (tickets_ > durableThrough_) lostCommits_.emplace_back(durableThrough_ + 1, tickets_);
    durableSentAt_.reset();
    columnNames_.clear();
    tableNames_.clear();
    prepared_.clear();
    columnTypes_.clear();
    emptyResults_.clear();
    seenOnce_.clear();
    settingsDone_ = false;
  }
  if (settingsDone_ || !settingsApplied(conn_.get())) return;
  // The settings are made only where the session is the server's own (`own`); DateStyle is one a
  // pooler keeps for each of its clients. One round trip: the answer is the last statement's, what
  // the session then runs at: whether a commit waits for the disk, how long a lock is waited for,
  // the isolation of a statement sent outside a transaction of the program's own, whether the
  // session is the server's own, whether the program chooses the commits' wait and the lock's, and
  // the lock's wait in milliseconds.
  const std::string own = "pg_backend_pid() = " + std::to_string(PQbackendPID(conn_.get()));
  const std::string syncDefault =
      "(SELECT source = 'default' AND current_setting('synchronous_standby_names') = '' FROM pg_settings "
      "WHERE name = 'synchronous_commit')";
  const std::string lockDefault = "(SELECT source = 'default' FROM pg_settings WHERE name = 'lock_timeout')";
  std::string settings =
      "SET DateStyle = 'ISO, MDY'; SELECT set_config('IntervalStyle', 'postgres', false), "
      "set_config('client_min_messages', 'warning', false) WHERE " +
      own + "; SELECT set_config('synchronous_commit', 'off', false) WHERE " + own + " AND " + syncDefault +
      "; SELECT set_config('lock_timeout', '60s', false) WHERE " + own + " AND " + lockDefault + ";";
  if (readOnly_)
    settings += " SELECT set_config('default_transaction_read_only', 'on', false) WHERE " + own + ";";
  settings +=
      " SELECT current_setting('synchronous_commit'), current_setting('lock_timeout'), "
      "current_setting('default_transaction_isolation'), " +
      own + ", " + syncDefault + ", " + lockDefault +
      ", (SELECT setting FROM pg_settings WHERE name = 'lock_timeout'), (SELECT backend_start::text FROM "
      "pg_stat_activity WHERE pid = pg_backend_pid())";
  Result session = plain(settings);
  if (PQntuples(session.get()) == 1 && PQnfields(session.get()) == 8) {
    auto yes = [&](int column) { return PQgetvalue(session.get(), 0, column)[0] == 't'; };
    std::string sync = PQgetvalue(session.get(), 0, 0);
    lockTimeout_ = PQgetvalue(session.get(), 0, 1);
    readCommittedByDefault_ = std::strcmp(PQgetvalue(session.get(), 0, 2), "read committed") == 0;
    pooled_ = !yes(3);
    sessionPid_ = pooled_ ? 0 : PQbackendPID(conn_.get());
    sessionStart_ = pooled_ ? std::string() : PQgetvalue(session.get(), 0, 7);
    long long lockMs = std::atoll(PQgetvalue(session.get(), 0, 6));
    localSettings_.clear();
    if (pooled_) {
      // What the session would have been set to, said again in every transaction, with the run of
      // the server the transaction runs on (noteServerRun).
      if (yes(4)) sync = "off";
      if (yes(5)) {
        lockTimeout_ = "1min";
        lockMs = 60000;
      }
      localSettings_ = "select set_config('synchronous_commit', " + quoteText(sync) +
                       ", true), set_config('lock_timeout', " + quoteText(lockTimeout_) + ", true), " +
                       kServerRun;
    }
    commitsDurable_ = sync != "off";
    // The deadline on the server's answers outlasts the longest wait for a lock the server allows,
    // unless the connection string gives it.
    if (!answerWithinGiven_)
      answerWithin_ = std::max(kAnswerWithin, std::chrono::milliseconds(lockMs) + std::chrono::seconds(60));
  }
  settingsDone_ = true;
  if (leftPid_ != 0) {
    // The session given up at the deadline ends, and with it its transaction and its locks.
    const std::string left = std::to_string(leftPid_), start = quoteText(leftStart_);
    leftPid_ = 0;
    try {
      plain("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid = " + left +
            " AND backend_start::text = " + start);
    } catch (const vb::Error&) {
      if (connectionLost()) throw;
      // Not allowed (another role's session): the server ends it when it finds the connection gone.
    }
  }
  // Before anything else runs on the new session, the passes the old one may have lost run again,
  // in the order they were sent, so that a later pass over the same series stays the later one.
  if (reconnected) settlePasses();
}

vb::Error PostgresBackend::errorOf(pg_result* result) {
  std::string state;
  std::string message;
  if (result) {
    const char* s = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    state = s ? s : "";
    message = trimMessage(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL);
    if (detail && *detail) message += " (" + trimMessage(detail) + ")";
  }
  // A connection the program gave up (its deadline) fails with libpq's "closed" texts: said as
  // what it is.
  if (!timedOut_.empty() && connectionLost()) return vb::Error(err::EngineFailure, timedOut_);
  if (message.empty()) message = connectionMessage();
  if (message.empty()) message = "the PostgreSQL server failed without a message";
  if (isLockTimeout(state)) {
    // Said as a busy SQLite file says it, with what the server names of the lock (the row and
    // table a write waited for; nothing for a series lock another program's pass holds).
    const char* context = result ? PQresultErrorField(result, PG_DIAG_CONTEXT) : nullptr;
    message =
        "database is locked: another session held a lock this statement needed for longer than " +
        (lockTimeout_.empty() ? std::string("the wait allowed") : "lock_timeout (" + lockTimeout_ + ")") +
        " (" + message + (context && *context ? "; " + trimMessage(context) : std::string()) + ")";
    return vb::Error(err::EngineFailure, message);
  }
  if (PQstatus(conn_.get()) == CONNECTION_OK && !isConflict(state) &&
      (state.rfind("42", 0) == 0 || state == "23505" || state.rfind("22", 0) == 0))
    return vb::Error(err::FaultyCommand, message);
  return vb::Error(err::EngineFailure, message);
}

void PostgresBackend::fail(pg_result* result) {
  const char* s = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string state = s ? s : "";
  vb::Error error = errorOf(result);
  noteBroken(result);
  if (connectionLost()) {
    if (!levels_.empty()) lost_ = true;
  } else if (endsTransaction(state, pass_) && !levels_.empty()) {
    // The server chose this transaction to give way to another writer's, a lock kept it waiting
    // too long, or (in a pass) anything but a row's own refusal failed: all of it is undone.
    lost_ = true;
    conflict_ = isConflict(state);
    wait(exec("ROLLBACK"));
  }
  throw error;
}

PostgresBackend::Result PostgresBackend::plain(const std::string& sql) {
  if (!unanswered_.empty()) readAnswers();
  Result r = wait(exec(sql));
  ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r.get());
  return r;
}

const std::string& PostgresBackend::preparedName(const std::string& sql, int paramCount) {
  auto it = prepared_.find(sql);
  if (it != prepared_.end()) return it->second;
  if (!unanswered_.empty()) readAnswers();
  if (prepared_.size() >= 64) {
    plain("DEALLOCATE ALL");
    prepared_.clear();
  }
  std::string name = "fw_p" + std::to_string(++preparedCount_);
  // A statement the server refuses to prepare (an unknown column) must not abort the transaction.
  const bool guarded = !levels_.empty();
  if (guarded) plain("SAVEPOINT fw_prep");
  Result r = wait(prepare(name, sql, paramCount));
  if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
    if (guarded && PQstatus(conn_.get()) == CONNECTION_OK)
      wait(exec("ROLLBACK TO SAVEPOINT fw_prep; RELEASE SAVEPOINT fw_prep"));
    fail(r.get());
  }
  if (guarded) plain("RELEASE SAVEPOINT fw_prep");
  return prepared_.emplace(sql, name).first->second;
}

PostgresBackend::Result PostgresBackend::execute(const std::string& sql,
                                                 const std::vector<std::string>& params,
                                                 const std::vector<bool>& nulls, bool prepared) {
  if (!unanswered_.empty() && !levels_.empty()) readAnswers();
  if (wholeOpen()) {
    if (params.empty()) return exchange(heldFor(sql));
    Held h{sql, {}, false, params, nulls};
    if (prepared) prepareHeld(h);
    return exchange(std::move(h));
  }
  const bool guarded = !levels_.empty();
  if (!guarded && !prepared && params.empty()) {
    if (Result r = reused(sql)) return r;
  }
  std::vector<const char*> values(params.size());
  for (size_t i = 0; i < params.size(); ++i) values[i] = nulls[i] ? nullptr : params[i].c_str();
  const std::string* name =
      prepared && !pooled_ ? &preparedName(sql, static_cast<int>(params.size())) : nullptr;
  Result r;
  if (guarded) {
    r = guardedStatement(sql, values, name);
  } else if (!unanswered_.empty()) {
    r = behindPasses(name, sql, values);
    if (!r) return execute(sql, params, nulls, prepared);  // a pass ran again: the statement goes by itself
  } else if (name) {
    r = wait(execPrepared(*name, values));
  } else {
    r = wait(execParams(sql, values));
  }
  ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return r;
  if (guarded && PQstatus(conn_.get()) == CONNECTION_OK) {
    const char* s = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    std::string state = s ? s : "";
    // Only this statement is undone; a conflict with another writer, a lock waited for too long, or
    // in a pass any failure that is not a row's own, undoes the whole transaction in fail().
    if (!endsTransaction(state, pass_)) {
      wait(exec("ROLLBACK TO SAVEPOINT fw_stmt; RELEASE SAVEPOINT fw_stmt"));
    }
  }
  fail(r.get());
}

// A statement outside a transaction that comes again with other numbers or dates (the check before
// a day's value is computed again, a series read) is prepared the second time it is seen and then
// sent with its constants as parameters. A lifted statement the server takes otherwise than the
// one written (a number compared with a column of another type) fails without changing anything:
// it is then sent as written, now and later.
PostgresBackend::Result PostgresBackend::reused(const std::string& sql) {
  if (pooled_) return nullptr;
  Held h = heldFor(sql, false);
  if (h.params.empty() || notReusable_.count(h.sql) > 0) return nullptr;
  const bool known = prepared_.count(h.sql) > 0;
  if (!known && seenOnce_.insert(h.sql).second) {
    if (seenOnce_.size() > 256) seenOnce_.clear();
    return nullptr;
  }
  const std::string* name = nullptr;
  try {
    name = &preparedName(h.sql, static_cast<int>(h.params.size()));
  } catch (const vb::Error&) {
    if (PQstatus(conn_.get()) != CONNECTION_OK) throw;
  }
  Result r;
  if (name) {
    std::vector<const char*> values;
    for (const std::string& p : h.params) values.push_back(p.c_str());
    if (levels_.empty() && !unanswered_.empty()) {
      r = behindPasses(name, h.sql, values);
      if (!r) return reused(sql);  // a pass ran again: the statement goes by itself
    } else {
      r = wait(execPrepared(*name, values));
    }
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return r;
    if (PQstatus(conn_.get()) != CONNECTION_OK) fail(r.get());
  }
  if (notReusable_.size() >= 256) notReusable_.clear();
  notReusable_.insert(h.sql);
  return nullptr;
}

// The savepoint, the statement and the release go to the server together and come back in one
// round trip: a writer adds its rows one statement each.
PostgresBackend::Result PostgresBackend::guardedStatement(const std::string& sql,
                                                          const std::vector<const char*>& values,
                                                          const std::string* name) {
  return wrappedStatement({"SAVEPOINT fw_stmt"}, sql, values, name, {"RELEASE SAVEPOINT fw_stmt"});
}

PostgresBackend::Result PostgresBackend::wrappedStatement(
    const std::vector<std::string>& before, const std::string& sql, const std::vector<const char*>& values,
    const std::string* name, const std::vector<std::string>& after, Result* lastBefore) {
  PGconn* c = conn_.get();
  auto send = [&] {
    const int n = static_cast<int>(values.size());
    const char* const* v = values.empty() ? nullptr : values.data();
    return name ? PQsendQueryPrepared(c, name->c_str(), n, v, nullptr, nullptr, 0)
                : PQsendQueryParams(c, sql.c_str(), n, nullptr, v, nullptr, nullptr, 0);
  };
  auto sendPlain = [&](const std::string& text) {
    return PQsendQueryParams(c, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
  };
  if (PQenterPipelineMode(c) != 1) {
    for (const std::string& b : before) {
      Result answer = plain(b);
      if (lastBefore) *lastBefore = std::move(answer);
    }
    Result r = wait(name ? execPrepared(*name, values) : execParams(sql, values));
    ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
      for (const std::string& a : after) plain(a);
    return r;
  }
  bool sent = true;
  for (const std::string& b : before) sent = sent && sendPlain(b);
  sent = sent && send() == 1;
  for (const std::string& a : after) sent = sent && sendPlain(a);
  sent = sent && PQpipelineSync(c) == 1;
  if (sent) ++roundTrips_;
  // Results: one per command, each followed by a null, then the sync point. The first failure is
  // what is reported: one of the statements around it, or the statement's own.
  const size_t at = before.size(), commands = before.size() + 1 + after.size();
  Result statement;
  Result failure;
  size_t command = 0;
  for (size_t guard = 0; sent && guard < 4 * commands + 8; ++guard) {
    Result r(getResult());
    if (!r) {
      // Between commands; a null right after the sync point would wait for ever, so stop there.
      if (PQstatus(c) != CONNECTION_OK) break;
      continue;
    }
    ExecStatusType st = PQresultStatus(r.get());
    if (st == PGRES_PIPELINE_SYNC) break;
    if (st == PGRES_PIPELINE_ABORTED) {
      ++command;
      continue;
    }
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (!ok && !failure)
      failure = std::move(r);
    else if (command == at && ok)
      statement = std::move(r);
    else if (lastBefore && at > 0 && command == at - 1 && ok)
      *lastBefore = std::move(r);
    ++command;
  }
  PQexitPipelineMode(c);
  if (!sent) {
    Result none;
    return none;  // fail() reports the connection's message
  }
  if (failure) return failure;
  return statement;
}

// Outside a transaction a write is a commit of its own, numbered with the passes' so that a durable
// point covers it too (the run's last update is on the server's disk before the run says it is
// done). Behind a pooler it goes in a transaction of its own, in the same round trip, with the
// settings every transaction there makes and the run of the server they answer with.
PostgresBackend::Result PostgresBackend::writeAlone(const std::string& sql,
                                                    const std::vector<std::string>& params,
                                                    const std::vector<bool>& nulls, bool prepared) {
  if (!pooled_) {
    Result r = execute(sql, params, nulls, prepared);
    committed(++tickets_, commitsDurable_);
    return r;
  }
  std::vector<const char*> values(params.size());
  for (size_t i = 0; i < params.size(); ++i) values[i] = nulls[i] ? nullptr : params[i].c_str();
  Result settings;
  Result r = wrappedStatement({kReadCommitted, localSettings_}, sql, values, nullptr, {"COMMIT"}, &settings);
  noteServerRun(settings.get());
  const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  const bool done =
      (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) && PQtransactionStatus(conn_.get()) == PQTRANS_IDLE;
  if (!done) {
    // The statement or the commit failed, and the server undid the transaction (it waits for its
    // ROLLBACK).
    if (PQstatus(conn_.get()) == CONNECTION_OK && PQtransactionStatus(conn_.get()) != PQTRANS_IDLE)
      wait(exec("ROLLBACK"));
    fail(r.get());
  }
  committed(++tickets_, commitsDurable_);
  return r;
}

PostgresBackend::Held PostgresBackend::heldFor(const std::string& sql, bool prepare) {
  Held h{sql, {}, false, {}, {}};
  // A pass's delete and select come again for every series with other numbers and dates: with
  // them as parameters the server parses and plans each once.
  LiftedStatement lifted;
  if (!liftConstants(sql, lifted, ParamMarks::Numbered)) return h;
  h.sql = std::move(lifted.text);
  for (LiftedConstant& c : lifted.constants) {
    if (c.timestamp) {
      h.params.push_back(std::move(c.text));
    } else {
      char buf[64];
      const auto end = c.real ? std::to_chars(buf, buf + sizeof buf, c.value).ptr
                              : std::to_chars(buf, buf + sizeof buf, c.integer).ptr;
      h.params.emplace_back(buf, end);
    }
    h.nulls.push_back(false);
  }
  if (prepare) prepareHeld(h);
  return h;
}

void PostgresBackend::forgetPrepares(const std::vector<Held>& items) {
  for (const Held& h : items)
    if (h.prepare) {
      auto it = prepared_.find(h.sql);
      if (it != prepared_.end() && it->second == h.name) prepared_.erase(it);
    }
}

void PostgresBackend::dropHeld() {
  forgetPrepares(held_);
  held_.clear();
}

void PostgresBackend::prepareHeld(Held& h) {
  if (pooled_) return;  // sent unnamed, parsed with its parameters each time
  if (auto it = prepared_.find(h.sql); it != prepared_.end()) {
    h.name = it->second;
    return;
  }
  if (prepared_.size() >= 64) {
    held_.push_back(Held{"DEALLOCATE ALL", {}, false, {}, {}});
    prepared_.clear();
  }
  h.name = "fw_p" + std::to_string(++preparedCount_);
  h.prepare = true;
  // Taken as prepared from now on; a Parse that does not get through is forgotten again.
  prepared_.emplace(h.sql, h.name);
}

bool PostgresBackend::sendHeld(PGconn* c, std::vector<Held>& items, std::vector<Slot>& slots, bool dropSent) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  for (size_t k = 0; k < items.size(); ++k) {
    Held& h = items[k];
    values.resize(h.params.size());
    lengths.resize(h.params.size());
    for (size_t i = 0; i < h.params.size(); ++i) {
      values[i] = h.nulls[i] ? nullptr : h.params[i].c_str();
      lengths[i] = static_cast<int>(h.params[i].size());
    }
    const int n = static_cast<int>(values.size());
    const char* const* v = values.empty() ? nullptr : values.data();
    const int* formats = h.binary.empty() ? nullptr : h.binary.data();
    const int* lens = formats ? lengths.data() : nullptr;
    if (h.prepare) {
      if (PQsendPrepare(c, h.name.c_str(), h.sql.c_str(), n, nullptr) != 1) return false;
      slots.push_back({k, true});
    }
    if ((h.name.empty() ? PQsendQueryParams(c, h.sql.c_str(), n, nullptr, v, lens, formats, 0)
                        : PQsendQueryPrepared(c, h.name.c_str(), n, v, lens, formats, 0)) != 1)
      return false;
    slots.push_back({k, false});
    if (dropSent) {
      std::vector<std::string>().swap(h.params);
      std::vector<bool>().swap(h.nulls);
      std::vector<int>().swap(h.binary);
    }
  }
  return true;
}

bool PostgresBackend::foundRowsIn(pg_result* failed, const std::vector<Slot>& slots, size_t failedSlot,
                                  const std::vector<Held>& items) {
  if (!failed || failedSlot >= slots.size() || slots[failedSlot].parse ||
      !items[slots[failedSlot].item].check)
    return false;
  const char* state = PQresultErrorField(failed, PG_DIAG_SQLSTATE);
  return state && std::strcmp(state, "22012") == 0;
}

PostgresBackend::Result PostgresBackend::exchange(Held last) {
  if (!unanswered_.empty()) readAnswers();
  PGconn* c = conn_.get();
  std::vector<Held> items = std::move(held_);
  held_.clear();
  items.push_back(std::move(last));
  std::vector<Slot> slots;
  slots.reserve(items.size() + 4);
  const bool piped = PQenterPipelineMode(c) == 1;
  if (piped) sendHeld(c, items, slots, false);
  const bool synced = piped && PQpipelineSync(c) == 1;
  if (synced) ++roundTrips_;
  if (!slots.empty()) begunOnServer_ = true;
  // Answers: one per slot, each followed by a null, then the sync point; after a failure the
  // statements left report that they did not run.
  Result answer;
  Result failed;
  size_t failedSlot = 0;
  bool reachedSync = false;
  size_t slot = 0;
  for (size_t reads = 0; synced && reads < 2 * slots.size() + 8; ++reads) {
    Result r(getResult());
    if (!r) {
      // Between statements; a null right after the sync point would wait for ever, so stop there.
      if (PQstatus(c) != CONNECTION_OK) break;
      continue;
    }
    const ExecStatusType st = PQresultStatus(r.get());
    if (st == PGRES_PIPELINE_SYNC) {
      reachedSync = true;
      break;
    }
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (slot < slots.size()) {
      const Slot& at = slots[slot];
      if (at.parse && ok) items[at.item].prepare = false;  // the server has it now
      if (!at.parse && ok && items[at.item].sql == localSettings_) noteServerRun(r.get());
      if (!at.parse && ok && at.item + 1 == items.size()) answer = std::move(r);
    }
    if (!ok && st != PGRES_PIPELINE_ABORTED && !failed) {
      failed = std::move(r);
      failedSlot = slot;
    }
    ++slot;
  }
  // A Parse that did not get through (refused, not reached, not sent) leaves no statement.
  forgetPrepares(items);
  if (foundRowsIn(failed.get(), slots, failedSlot, items)) foundRows_ = true;
  if (piped) PQexitPipelineMode(c);
  if (failed || !reachedSync || !answer) {
    // The transaction is over: a conflict or a lost connection as fail() says; any other failure
    // leaves the server well and the transaction to be undone whole.
    const char* state = failed ? PQresultErrorField(failed.get(), PG_DIAG_SQLSTATE) : nullptr;
    lost_ = true;
    noteBroken(failed.get());
    if (!connectionLost() && !endsTransaction(state ? state : "", true)) failedWhole_ = true;
    fail(failed.get());
  }
  return answer;
}

std::string PostgresBackend::tableName(unsigned int tableOid) {
  auto it = tableNames_.find(tableOid);
  if (it != tableNames_.end()) return it->second;
  Result r = execute("select relname from pg_class where oid = $1", {std::to_string(tableOid)}, {false});
  std::string name = PQntuples(r.get()) == 1 ? PQgetvalue(r.get(), 0, 0) : "";
  tableNames_[tableOid] = name;
  return name;
}

std::string PostgresBackend::columnName(unsigned int tableOid, int column) {
  auto key = std::make_pair(tableOid, column);
  auto it = columnNames_.find(key);
  if (it != columnNames_.end()) return it->second;
  Result r = execute("select attnum, attname from pg_attribute where attrelid = $1 and attnum > 0",
                     {std::to_string(tableOid)}, {false});
  for (int i = 0; i < PQntuples(r.get()); ++i)
    columnNames_[{tableOid, std::atoi(PQgetvalue(r.get(), i, 0))}] = PQgetvalue(r.get(), i, 1);
  return columnNames_[key];
}

const std::map<std::string, std::string>& PostgresBackend::columnTypes(const std::string& table) {
  auto it = columnTypes_.find(table);
  if (it != columnTypes_.end()) return it->second;
  Result r = execute(
      "select attname, format_type(atttypid, atttypmod) from pg_attribute where attrelid = $1::regclass and "
      "attnum > 0 and not attisdropped",
      {quoteName(table)}, {false});
  std::map<std::string, std::string> types;
  for (int i = 0; i < PQntuples(r.get()); ++i) types[PQgetvalue(r.get(), i, 0)] = PQgetvalue(r.get(), i, 1);
  return columnTypes_[table] = std::move(types);
}

QueryResult PostgresBackend::run(const std::string& sql, RowUse use) {
  // Outside a transaction a read goes behind the passes committed later, in the round trip that
  // reads their answers (behindPasses); inside one their answers are read first, and so they are
  // before a write, which is a commit of its own.
  const bool write = levels_.empty() && !readsOnly(sql);
  if (write || !levels_.empty() || !answersAllCommitted() || unanswered_.empty()) beforeOther();
  requireUsable();
  if (write) return resultOf(writeAlone(sql, {}, {}, false).get(), false);
  Result r;
  bool withCtid = false;
  if (size_t at = use == RowUse::Write ? ctidInsertPoint(sql) : std::string::npos; at != std::string::npos) {
    try {
      r = execute(sql.substr(0, at) + " ctid," + sql.substr(at), {}, {});
      withCtid = true;
    } catch (const vb::Error&) {
      if (transactionLost() || !conn_ || PQstatus(conn_.get()) != CONNECTION_OK) throw;
      // Not a plain table after all (a view, say): the rows are read without their keys.
    }
  }
  if (!r) r = execute(sql, {}, {});
  return resultOf(r.get(), withCtid);
}

QueryResult PostgresBackend::resultOf(pg_result* r, bool withCtid) {
  QueryResult result;
  if (PQresultStatus(r) == PGRES_COMMAND_OK) {
    const char* n = PQcmdTuples(r);
    result.changes = n && *n ? std::atoll(n) : 0;
    return result;
  }
  result.hasRows = true;
  const int total = PQnfields(r);
  const int first = withCtid ? 1 : 0;
  Oid table = InvalidOid;
  bool sameTable = withCtid;
  std::vector<Oid> types;
  for (int c = first; c < total; ++c) {
    ColumnInfo info;
    info.name = PQfname(r, c);
    Oid t = PQftable(r, c);
    int col = PQftablecol(r, c);
    if (t == InvalidOid || col <= 0 || (table != InvalidOid && t != table)) sameTable = false;
    if (table == InvalidOid) table = t;
    if (t != InvalidOid && col > 0 && sameTable) info.origin = columnName(t, col);
    types.push_back(PQftype(r, c));
    info.kind = kindOf(types.back());
    result.columns.push_back(std::move(info));
  }
  if (sameTable && table != InvalidOid) result.table = tableName(table);
  if (result.table.empty()) {
    for (auto& c : result.columns) c.origin.clear();
  }
  const int rows = PQntuples(r);
  const size_t n = result.columns.size();
  result.cells.reserve(static_cast<size_t>(rows) * n);
  if (!result.table.empty()) result.keys.reserve(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    if (!result.table.empty()) result.keys.push_back(keyOf(PQgetvalue(r, i, 0)));
    for (size_t c = 0; c < n; ++c) appendCell(result.cells, r, i, static_cast<int>(c) + first, types[c]);
  }
  return result;
}

namespace {

void toParams(const std::vector<vb::Variant>& values, std::vector<std::string>& params,
              std::vector<bool>& nulls) {
  for (const auto& v : values) {
    std::optional<std::string> t = paramText(v);
    params.push_back(t ? *t : std::string());
    nulls.push_back(!t);
  }
}

}  // namespace

RowKey PostgresBackend::insertRow(const std::string& table, const std::vector<std::string>& columns,
                                  const std::vector<vb::Variant>& values) {
  beforeOther();
  requireUsable();
  const std::string sql = insertStatement(table, columns, ParamMarks::Numbered) + " returning ctid";
  std::vector<std::string> params;
  std::vector<bool> nulls;
  toParams(values, params, nulls);
  Result r = levels_.empty() ? writeAlone(sql, params, nulls, true) : execute(sql, params, nulls, true);
  return PQntuples(r.get()) == 1 ? keyOf(PQgetvalue(r.get(), 0, 0)) : -1;
}

// Rows sent to the server before their answers are read: one round trip carries this many, and
// neither side holds more than that many rows' messages at once.
constexpr size_t kRowsPerRoundTrip = 1000;

namespace {

// One column of rows as the text of an array ("{"1","2",NULL}"): every element quoted, so that a
// text, a time stamp and a number are all read by the column type's own input.
std::string arrayText(const std::vector<std::vector<vb::Variant>>& rows, size_t column) {
  std::string a;
  a.reserve(rows.size() * 16 + 2);
  a += '{';
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) a += ',';
    const std::optional<std::string> t = paramText(rows[r][column]);
    if (!t) {
      a += "NULL";
      continue;
    }
    a += '"';
    for (const char ch : *t) {
      if (ch == '"' || ch == '\\') a += '\\';
      a += ch;
    }
    a += '"';
  }
  a += '}';
  return a;
}

// The element type of a column as the server writes its type, for a column whose values go as a
// binary array; 0 when they go as text.
Oid binaryElementType(const std::string& type) {
  if (type == "integer") return kInt4;
  if (type == "smallint") return kInt2;
  if (type == "double precision") return kFloat8;
  if (type.rfind("timestamp", 0) == 0 && type.find("without time zone") != std::string::npos)
    return kTimestamp;
  return 0;
}

void putBigEndian(std::string& out, uint64_t v, int bytes) {
  for (int b = bytes - 1; b >= 0; --b) out += static_cast<char>((v >> (8 * b)) & 0xff);
}

// One value in the binary form of the element type: exactly what the server makes of its text
// (paramText), or false when that text is not a plain value of the type (a text, a number with a
// fraction for an integer column, a year the text form does not take), and the column goes as text.
bool appendBinary(std::string& out, const vb::Variant& v, Oid type) {
  const auto& st = v.storage();
  double number = 0;
  bool integral = false;
  if (const bool* b = std::get_if<bool>(&st)) {
    number = *b ? -1 : 0;
    integral = true;
  } else if (const int16_t* i = std::get_if<int16_t>(&st)) {
    number = *i;
    integral = true;
  } else if (const int32_t* l = std::get_if<int32_t>(&st)) {
    number = *l;
    integral = true;
  } else if (const float* f = std::get_if<float>(&st)) {
    number = *f;
  } else if (const double* d = std::get_if<double>(&st)) {
    number = *d;
  } else if (const vb::DateTag* dt = std::get_if<vb::DateTag>(&st)) {
    if (type != kTimestamp) return false;
    const vb::CivilDateTime c = vb::toCivil(dt->value);
    if (c.year < 1 || c.year > 9999) return false;
    // Microseconds since 2000-01-01 00:00, the server's own count.
    const int64_t days = static_cast<int64_t>(vb::DateSerial(c.year, c.month, c.day)) - 36526;
    const int64_t seconds = days * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
    putBigEndian(out, 8, 4);
    putBigEndian(out, static_cast<uint64_t>(seconds * 1000000), 8);
    return true;
  } else {
    return false;
  }
  if (type == kFloat8) {
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    putBigEndian(out, 8, 4);
    putBigEndian(out, bits, 8);
    return true;
  }
  if (!integral) return false;
  if (type == kInt4) {
    putBigEndian(out, 4, 4);
    putBigEndian(out, static_cast<uint32_t>(static_cast<int32_t>(number)), 4);
    return true;
  }
  if (type == kInt2 && number >= INT16_MIN && number <= INT16_MAX) {
    putBigEndian(out, 2, 4);
    putBigEndian(out, static_cast<uint16_t>(static_cast<int16_t>(number)), 2);
    return true;
  }
  return false;
}

// One column of rows as a one-dimensional array in the server's binary form (array_recv), so that
// the server reads no number or time stamp as text; false when a value is not of the column's
// plain kind, and the column goes as text (arrayText).
bool arrayBinary(const std::vector<std::vector<vb::Variant>>& rows, size_t column, Oid type, std::string& a) {
  if (type == 0) return false;
  a.clear();
  a.reserve(20 + rows.size() * 12);
  bool nulls = false;
  for (const auto& row : rows) nulls = nulls || writtenAsNull(row[column]);
  putBigEndian(a, 1, 4);  // dimensions
  putBigEndian(a, nulls ? 1 : 0, 4);
  putBigEndian(a, type, 4);
  putBigEndian(a, rows.size(), 4);
  putBigEndian(a, 1, 4);  // the lower bound
  for (const auto& row : rows) {
    if (writtenAsNull(row[column])) {
      putBigEndian(a, 0xffffffffu, 4);  // NULL
      continue;
    }
    if (!appendBinary(a, row[column], type)) return false;
  }
  return true;
}

}  // namespace

std::vector<RowOutcome> PostgresBackend::insertRows(const std::string& table,
                                                    const std::vector<std::string>& columns,
                                                    const std::vector<std::vector<vb::Variant>>& rows) {
  if (conn_ && wholeOpen() && !rows.empty()) {
    // The rows wait for the commit (or the next answer) and go as one statement; a refused row
    // fails the transaction, which the writer then runs again the careful way.
    requireUsable();
    const std::map<std::string, std::string>& types = columnTypes(table);
    // Each column's array unnested in the select list: the server steps through the arrays side by
    // side as it inserts, where unnest(a, b, ...) in the from list would first copy every row into a
    // table of its own (about a tenth of what an insert costs the server).
    std::string unnest;
    for (size_t i = 0; i < columns.size(); ++i) {
      auto t = types.find(columns[i]);
      if (t == types.end()) {
        unnest.clear();
        break;
      }
      unnest += (i ? ",unnest($" : "unnest($") + std::to_string(i + 1) + "::" + t->second + "[])";
    }
    if (!unnest.empty()) {
      std::string sql = "insert into " + quoteName(table) + " (";
      for (size_t i = 0; i < columns.size(); ++i) sql += (i ? "," : "") + quoteName(columns[i]);
      Held h{sql + ") select " + unnest, {}, false, {}, {}};
      h.binary.assign(columns.size(), 0);
      for (size_t i = 0; i < columns.size(); ++i) {
        std::string binary;
        if (arrayBinary(rows, i, binaryElementType(types.find(columns[i])->second), binary)) {
          h.params.push_back(std::move(binary));
          h.binary[i] = 1;
        } else {
          h.params.push_back(arrayText(rows, i));
        }
      }
      h.nulls.assign(columns.size(), false);
      prepareHeld(h);
      held_.push_back(std::move(h));
    } else {
      // A column the server does not describe: each row as its own statement, held all the same.
      const std::string sql = insertStatement(table, columns, ParamMarks::Numbered);
      for (const auto& row : rows) {
        Held h{sql, {}, false, {}, {}};
        toParams(row, h.params, h.nulls);
        prepareHeld(h);
        held_.push_back(std::move(h));
      }
    }
    ++changes_;
    return std::vector<RowOutcome>(rows.size());
  }
  beforeOther();
  // Outside a transaction each row stands alone, as insertRow sends it; so does a single row.
  if (rows.size() < 2 || !conn_ || levels_.empty()) return Backend::insertRows(table, columns, rows);
  std::vector<RowOutcome> outcomes(rows.size());
  for (size_t from = 0; from < rows.size(); from += kRowsPerRoundTrip)
    insertTogether(table, columns, rows, from, std::min(rows.size(), from + kRowsPerRoundTrip), outcomes);
  return outcomes;
}

// The rows go out in one pipeline: a savepoint, each row's insert, the release. A row whose key is
// taken is left out by its own statement (on conflict do nothing) instead of failing the others;
// afterwards it is sent once more by itself, so that it fails with the server's own text, as it
// would have one by one. A statement that fails for any other reason (a value a column refuses, a
// full disk) undoes the rows sent with it, and each row is then sent by itself as insertRow does.
void PostgresBackend::insertTogether(const std::string& table, const std::vector<std::string>& columns,
                                     const std::vector<std::vector<vb::Variant>>& rows, size_t from,
                                     size_t to, std::vector<RowOutcome>& outcomes) {
  enum class Answer : uint8_t { None, Added, Taken };
  if (!unanswered_.empty()) readAnswers();
  const size_t count = to - from;
  std::vector<Answer> answers(count, Answer::None);
  // When the server ends the transaction: its text, and the row whose statement met it (count:
  // none). The rows answered before stand; the rows after find the transaction ended.
  std::optional<vb::Error> failure;
  size_t failedRow = count;
  PGconn* c = conn_.get();
  const std::string sql = insertStatement(table, columns, ParamMarks::Numbered) + " on conflict do nothing";
  std::string name;
  // Behind a pooler each row's insert goes unnamed.
  bool usable = pooled_ && !transactionLost();
  try {
    if (!pooled_ && !transactionLost()) {
      name = preparedName(sql, static_cast<int>(columns.size()));
      usable = true;
    }
  } catch (const vb::Error& e) {
    name.clear();
    if (transactionLost()) {
      failure = e;
      failedRow = 0;
    }
  }
  if (usable && PQenterPipelineMode(c) == 1) {
    bool sent = PQsendQueryParams(c, "SAVEPOINT fw_rows", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    std::vector<std::string> params;
    std::vector<bool> nulls;
    std::vector<const char*> values;
    for (size_t k = 0; sent && k < count; ++k) {
      params.clear();
      nulls.clear();
      toParams(rows[from + k], params, nulls);
      values.resize(params.size());
      for (size_t i = 0; i < params.size(); ++i) values[i] = nulls[i] ? nullptr : params[i].c_str();
      const int n = static_cast<int>(values.size());
      const char* const* v = values.empty() ? nullptr : values.data();
      sent = (name.empty() ? PQsendQueryParams(c, sql.c_str(), n, nullptr, v, nullptr, nullptr, 0)
                           : PQsendQueryPrepared(c, name.c_str(), n, v, nullptr, nullptr, 0)) == 1;
    }
    sent = sent &&
           PQsendQueryParams(c, "RELEASE SAVEPOINT fw_rows", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
           PQpipelineSync(c) == 1;
    if (sent) ++roundTrips_;
    // Results: one per command (0 the savepoint, k + 1 row k, count + 1 the release), each followed
    // by a null, then the sync point; after a failure the commands left report that they did not
    // run.
    Result failed;
    size_t failedCommand = 0;
    size_t command = 0;
    for (size_t reads = 0; sent && reads < 2 * (count + 2) + 8; ++reads) {
      Result r(getResult());
      if (!r) {
        // Between commands; a null right after the sync point would wait for ever, so stop there.
        if (PQstatus(c) != CONNECTION_OK) break;
        continue;
      }
      const ExecStatusType st = PQresultStatus(r.get());
      if (st == PGRES_PIPELINE_SYNC) break;
      if (st == PGRES_COMMAND_OK && command >= 1 && command <= count) {
        answers[command - 1] = std::strcmp(PQcmdTuples(r.get()), "1") == 0 ? Answer::Added : Answer::Taken;
      } else if (st != PGRES_COMMAND_OK && st != PGRES_PIPELINE_ABORTED && !failed) {
        failed = std::move(r);
        failedCommand = command;
      }
      ++command;
    }
    PQexitPipelineMode(c);
    if (!sent || failed) {
      const char* state = failed ? PQresultErrorField(failed.get(), PG_DIAG_SQLSTATE) : nullptr;
      if (PQstatus(c) == CONNECTION_OK && !endsTransaction(state ? state : "", pass_)) {
        wait(exec("ROLLBACK TO SAVEPOINT fw_rows; RELEASE SAVEPOINT fw_rows"));
        answers.assign(count, Answer::None);
      } else {
        try {
          fail(failed.get());
        } catch (const vb::Error& e) {
          failure = e;
        }
        failedRow = failedCommand == 0 ? 0 : failedCommand - 1;
      }
    }
  }
  for (size_t k = 0; k < count; ++k) {
    if (answers[k] == Answer::Added) continue;
    if (k == failedRow && failure) {
      outcomes[from + k] = failure;
      continue;
    }
    try {
      insertRow(table, columns, rows[from + k]);
    } catch (const vb::Error& e) {
      outcomes[from + k] = e;
    }
  }
}

RowKey PostgresBackend::updateRow(const std::string& table, RowKey key,
                                  const std::vector<std::string>& columns,
                                  const std::vector<vb::Variant>& values) {
  beforeOther();
  requireUsable();
  if (columns.empty()) return key;
  const std::string sql = updateStatement(table, columns, ParamMarks::Numbered) + "ctid=$" +
                          std::to_string(columns.size() + 1) + "::tid returning ctid";
  std::vector<std::string> params;
  std::vector<bool> nulls;
  toParams(values, params, nulls);
  params.push_back(ctidOf(key));
  nulls.push_back(false);
  Result r = levels_.empty() ? writeAlone(sql, params, nulls, true) : execute(sql, params, nulls, true);
  if (PQntuples(r.get()) != 1)
    raise(err::EngineFailure,
          "The row was changed or deleted by another user since it was read; it was not updated.");
  return keyOf(PQgetvalue(r.get(), 0, 0));
}

void PostgresBackend::deleteRow(const std::string& table, RowKey key) {
  beforeOther();
  requireUsable();
  const std::string sql = deleteStatement(table) + "ctid=$1::tid";
  if (levels_.empty())
    writeAlone(sql, {ctidOf(key)}, {false}, true);
  else
    execute(sql, {ctidOf(key)}, {false}, true);
}

void PostgresBackend::runLater(const std::string& sql) {
  if (!wholeOpen()) {
    run(sql);
    return;
  }
  requireUsable();
  held_.push_back(heldFor(sql));
  ++changes_;
}

// The select goes out as a check held back with the pass: it divides by zero, and so fails the
// transaction, exactly when the select would find a row; until then the caller goes on with the
// answer that it found none. The answer's columns and table are those of the same select answered
// before: the first time a select is seen it runs at once.
QueryResult PostgresBackend::runExpectingNone(const std::string& sql) {
  if (!wholeOpen()) return run(sql, RowUse::Write);
  requireUsable();
  const size_t at = ctidInsertPoint(sql);
  if (at == std::string::npos) return run(sql, RowUse::Write);
  Held h = heldFor(sql.substr(0, at) + " ctid," + sql.substr(at), false);
  auto known = emptyResults_.find(h.sql);
  if (known == emptyResults_.end()) {
    QueryResult r = run(sql, RowUse::Write);
    if (r.hasRows && r.updatable()) {
      if (emptyResults_.size() >= 64) emptyResults_.clear();
      QueryResult empty = r;
      empty.cells.clear();
      empty.keys.clear();
      emptyResults_.emplace(h.sql, std::move(empty));
    }
    return r;
  }
  std::string select = h.sql;
  while (!select.empty() && (select.back() == ';' || std::isspace(static_cast<unsigned char>(select.back()))))
    select.pop_back();
  Held check{"select 1/(case when exists(" + select + ") then 0 else 1 end)",
             {},
             false,
             std::move(h.params),
             std::move(h.nulls)};
  check.check = true;
  prepareHeld(check);
  held_.push_back(std::move(check));
  return known->second;
}

TxnId PostgresBackend::beginOutermost(const std::string& beginSql, bool whole,
                                      const std::vector<std::string>& lock) {
  requireUsable();
  TxnId id = levels_.next();
  passSeries_.clear();
  pass_ = whole || !lock.empty();
  lost_ = false;
  conflict_ = false;
  failedWhole_ = false;
  foundRows_ = false;
  whole_ = whole;
  begunOnServer_ = false;
  changes_ = 0;
  innerLevels_.clear();
  dropHeld();
  static const char* kLock = "select pg_advisory_xact_lock($1, $2)";
  if (whole) {
    // It goes out with the first statement that needs an answer.
    Held b{beginSql, {}, false, {}, {}};
    prepareHeld(b);
    held_.push_back(std::move(b));
    if (!localSettings_.empty()) held_.push_back(Held{localSettings_, {}, false, {}, {}});
    if (!lock.empty()) {
      Held h{kLock, {}, false, lock, std::vector<bool>(lock.size(), false)};
      prepareHeld(h);
      held_.push_back(std::move(h));
    }
  } else {
    // Behind a pooler the settings go with the BEGIN, on their own for the server's run they answer
    // with.
    std::string begin = beginSql + "; ";
    if (!localSettings_.empty()) {
      noteServerRun(plain(beginSql + "; " + localSettings_).get());
      begin.clear();
    }
    if (lock.empty()) {
      if (!begin.empty()) plain(beginSql);
    } else {
      // A pass run the careful way (after its run sent whole failed) checks its deferred
      // constraints at each statement instead of at its commit, so that a row one refuses fails
      // alone and is said as its own, as every other refused row is, where at the commit it would
      // fail the pass.
      plain(begin + "select pg_advisory_xact_lock(" + lock[0] + ", " + lock[1] +
            "); SET CONSTRAINTS ALL IMMEDIATE");
    }
  }
  levels_.push(id);
  return id;
}

TxnId PostgresBackend::beginWhole() {
  if (!levels_.empty()) return begin();
  beforeOther();
  return beginOutermost(kSerializable, true);
}

namespace {

// A 32-bit FNV-1a hash: the same number for the same text in every program and version.
int32_t textKey(const std::string& text) {
  uint32_t h = 2166136261u;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return static_cast<int32_t>(h);
}

}  // namespace

// A pass over one series takes the server's advisory lock of that series (its table name's hash
// and its DSID) for the length of its transaction: another program's pass over the same series
// waits for it, and then sees all of it. Passes over one series thus follow one another whole,
// and since a pass reads and writes only its own series' rows, read committed is all the
// isolation it needs; passes over other series no longer give way to it for the server's
// serializable checks, which on a small table lock whole pages.
TxnId PostgresBackend::beginPass(const SeriesKey& series, bool whole) {
  if (!levels_.empty()) return begin();
  int32_t dsid = 0;
  const char* end = series.dsid.data() + series.dsid.size();
  const auto parsed = std::from_chars(series.dsid.data(), end, dsid);
  if (parsed.ec != std::errc() || parsed.ptr != end) dsid = textKey(series.dsid);
  const TxnId id = beginOutermost(kReadCommitted, whole,
                                  {std::to_string(textKey(vb::LCase(series.table))), std::to_string(dsid)});
  if (whole) passSeries_ = std::to_string(dsid);
  return id;
}

TxnId PostgresBackend::begin() {
  if (levels_.empty()) {
    beforeOther();
    return beginOutermost(kSerializable, false);
  }
  requireUsable();
  TxnId id = levels_.next();
  if (whole_) {
    // Inside a transaction begun whole a level costs the server nothing: it is only counted here.
    innerLevels_.emplace_back(id, changes_);
  } else {
    plain("SAVEPOINT " + savepointName(id));
  }
  levels_.push(id);
  return id;
}

void PostgresBackend::commit(TxnId level) {
  requireOpen();
  levels_.requireInnermost(level);
  if (whole_) {
    if (levels_.size() > 1) {
      innerLevels_.pop_back();
      levels_.popInnermost();
      return;
    }
    try {
      if (transactionLost()) raiseTransactionEnded();
      // The BEGIN, with the isolation the transaction was begun at, goes in the same pipeline as
      // the COMMIT: left out, the server would run the statements as a transaction of its own at
      // its default isolation, which a database may set to anything.
      if (begunOnServer_ || changes_ > 0) {
        const bool durable = takeDurableTurn();
        if (durable) {
          held_.push_back(Held{kSyncCommit, {}, false, {}, {}});
          prepareHeld(held_.back());
        }
        Held h{"COMMIT", {}, false, {}, {}};
        prepareHeld(h);
        const uint64_t number = ++tickets_;
        exchange(std::move(h));
        committed(number, durable);
      }
    } catch (const vb::Error&) {
      if (isOpen(level)) rollback(level);
      throw;
    }
    dropHeld();
    whole_ = false;
    levels_.popInnermost();
    return;
  }
  try {
    if (transactionLost()) raiseTransactionEnded();
    if (levels_.size() == 1) {
      // COMMIT of a failed transaction rolls back without an error: that must not pass as a commit.
      if (PQtransactionStatus(conn_.get()) == PQTRANS_INERROR)
        raise(err::EngineFailure, "The transaction failed on the server and was not committed.");
      const bool durable = takeDurableTurn();
      const uint64_t number = ++tickets_;
      plain(durable ? std::string(kSyncCommit) + "; COMMIT" : std::string("COMMIT"));
      committed(number, durable);
    } else {
      plain("RELEASE SAVEPOINT " + savepointName(level));
    }
  } catch (const vb::Error&) {
    if (isOpen(level)) rollback(level);
    throw;
  }
  levels_.popInnermost();
}

void PostgresBackend::rollback(TxnId level) {
  requireOpen();
  if (!unanswered_.empty()) readAnswers();
  if (whole_) {
    uint64_t mark = changes_;
    for (size_t i = 0; i < innerLevels_.size(); ++i)
      if (innerLevels_[i].first == level) {
        mark = innerLevels_[i].second;
        innerLevels_.resize(i);
        break;
      }
    if (levels_.closeFrom(level) == 0) {
      dropHeld();
      innerLevels_.clear();
      if (begunOnServer_ && PQstatus(conn_.get()) == CONNECTION_OK) wait(exec("ROLLBACK"));
      whole_ = false;
      lost_ = false;
      return;
    }
    // The server cannot undo part of the transaction: after a change it must be undone whole.
    if (changes_ > mark && !lost_) {
      lost_ = true;
      failedWhole_ = true;
    }
    return;
  }
  const bool lost = transactionLost();  // before the levels close (closeFrom refuses one not open)
  if (levels_.closeFrom(level) == 0) {
    if (PQstatus(conn_.get()) == CONNECTION_OK) wait(exec("ROLLBACK"));
    lost_ = false;
    return;
  }
  if (lost) return;
  std::string name = savepointName(level);
  plain("ROLLBACK TO SAVEPOINT " + name + "; RELEASE SAVEPOINT " + name);
}

void PostgresBackend::beforeOther() {
  if (unanswered_.empty() && answers_.empty()) return;
  if (levels_.empty()) settlePasses();
  if (!unanswered_.empty()) readAnswers();
}

}  // namespace fw::db
