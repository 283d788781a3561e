#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/db/error.h"
#include "platform/db/postgres_backend.h"
#include "platform/db/postgres_states.h"

// The passes committed without waiting for their answers, the reads sent ahead of them, their
// answers, and the commits known to be on the server's disk (the durable points).
namespace fw::db {

using namespace pg;

CommitFate PostgresBackend::fateOf(uint64_t number) const {
  for (const auto& [from, to] : lostCommits_)
    if (number >= from && number <= to) return CommitFate::MayBeLost;
  return number <= durableThrough_ ? CommitFate::Durable : CommitFate::NotYetDurable;
}

// A commit that waits for the disk makes every commit before it on the session durable too: one
// goes out every second or so (or every few hundred commits), the others do not wait.
bool PostgresBackend::takeDurableTurn() {
  ++commitsSinceDurable_;
  if (commitsDurable_) return false;
  const auto now = std::chrono::steady_clock::now();
  if (durableSentAt_ && now - *durableSentAt_ < durableEvery_ &&
      commitsSinceDurable_ < kMostCommitsNotDurable)
    return false;
  durableSentAt_ = now;
  commitsSinceDurable_ = 0;
  return true;
}

void PostgresBackend::committed(uint64_t number, bool durable) {
  lastCommit_ = std::max(lastCommit_, number);
  if (durable || commitsDurable_) durableThrough_ = std::max(durableThrough_, number);
}

// A commit that waits for the disk puts the commits before it on disk only when the server did not
// crash in between: a crash ends the program's session with the server, and the connection made
// anew takes what the old one was not known to have on disk as lost. Behind a pooler in transaction
// mode the program's connection outlives a crash (the pooler makes new connections to the server
// started again), so each transaction there says which run of the server it ran on, and a new run
// is taken as a lost connection is.
void PostgresBackend::noteServerRun(pg_result* settings) {
  if (!settings || PQresultStatus(settings) != PGRES_TUPLES_OK || PQntuples(settings) != 1 ||
      PQnfields(settings) < 1)
    return;
  const std::string run = PQgetvalue(settings, 0, PQnfields(settings) - 1);
  if (!serverRun_.empty() && run != serverRun_) {
    if (tickets_ > durableThrough_) lostCommits_.emplace_back(durableThrough_ + 1, tickets_);
    durableSentAt_.reset();  // the next commit waits for the disk
  }
  serverRun_ = run;
}

void PostgresBackend::makeDurable() {
  requireOpen();
  if (!levels_.empty()) return;  // a transaction's own commit decides
  if (!unanswered_.empty()) readAnswers();
  if (lastCommit_ <= durableThrough_) return;
  requireUsable();
  const uint64_t through = lastCommit_;
  // A transaction that writes to the server's log, committed waiting for the disk, flushes the log
  // as far as its commit, and so every commit before it, on this session or another. Any role may
  // make a temporary table, and its making is written to the log (a transaction that was only given
  // a transaction id writes nothing of its own, and its commit waits for nothing). The table is gone
  // with the commit.
  // Behind a pooler the point makes the settings every transaction there makes, and says which run
  // of the server it is made on (noteServerRun): one made on the server started again after a crash
  // shows nothing of the commits before it.
  const std::string settings = localSettings_.empty() ? std::string() : localSettings_ + "; ";
  const std::string point =
      "BEGIN; " + settings +
      "SET LOCAL synchronous_commit TO on; CREATE TEMPORARY TABLE fw_durable_point () ON "
      "COMMIT DROP";
  try {
    if (localSettings_.empty()) {
      plain(point + "; COMMIT");
    } else {
      noteServerRun(plain(point + "; select " + kServerRun).get());
      plain("COMMIT");
    }
  } catch (const vb::Error&) {
    if (connectionLost()) throw;
    if (PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) wait(exec("ROLLBACK"));
    // Refused (a database that withholds temporary tables): the log is on disk once the server's
    // log writer has flushed as far as the end of the log now, which it does within three times
    // its wal_writer_delay (0.6 s at the default, 30 s at the longest). Behind a pooler the
    // questions go in one transaction, on one run of the server, which they say.
    if (!localSettings_.empty())
      noteServerRun(plain(std::string(kReadCommitted) + "; " + localSettings_).get());
    Result end = plain("SELECT pg_current_wal_insert_lsn()::text");
    const std::string lsn = PQntuples(end.get()) == 1 ? PQgetvalue(end.get(), 0, 0) : "0/0";
    for (int tries = 0;; ++tries) {
      Result flushed = plain("SELECT pg_current_wal_flush_lsn() >= '" + lsn + "'::pg_lsn");
      if (PQntuples(flushed.get()) == 1 && PQgetvalue(flushed.get(), 0, 0)[0] == 't') break;
      if (tries >= 6000) {
        if (!localSettings_.empty()) wait(exec("ROLLBACK"));
        raise(err::EngineFailure, "the PostgreSQL server did not write its log to disk within a minute");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!localSettings_.empty()) plain("COMMIT");
  }
  durableThrough_ = std::max(durableThrough_, through);
}

// A pass committed later goes out in the pipeline with no sync point of its own: the server runs
// the passes as they come and keeps their answers until the sync point that readAnswers sends, so
// that neither side wakes the other for each pass. A statement that fails makes the server skip
// everything after it up to that sync point: the passes after a failed one are not run at all (they
// are answered as skipped), and each pass stands or fails whole. The pass goes out at once: a
// program killed after it leaves it committed or undone, whole, as the server got it.
//
// The passes of a line over one series number share one transaction: each commit of the server
// wakes its log writer, which on a busy server costs more than the pass's rows. The next pass over
// the same number goes out in the same transaction (its own lock taken in it), and the COMMIT goes
// when anything else is sent (closeGroup). The group then stands or falls whole: when one of its
// passes fails, the others are undone with it and answered as skipped, to run again. Passes over
// other numbers never share a transaction: a group holds the locks of one number's series, in the
// order the line writes them (two programs taking them in another order are parted by the server's
// deadlock check, a conflict: the one told to give way runs its passes again).
uint64_t PostgresBackend::commitLater(TxnId level) {
  requireOpen();
  levels_.requireInnermost(level);
  if (!whole_ || levels_.size() != 1 || transactionLost() || (!begunOnServer_ && changes_ == 0) ||
      connectionLost()) {
    commit(level);
    return 0;
  }
  static constexpr size_t kMostGrouped = 16;
  PGconn* c = conn_.get();
  // Only a pass none of which has reached the server yet can join: its BEGIN is still here.
  const bool grouped = !passSeries_.empty() && !begunOnServer_;
  const bool joins =
      grouped && groupPasses_ > 0 && groupSeries_ == passSeries_ && groupPasses_ < kMostGrouped;
  if (!joins) closeGroup();
  Unanswered u;
  u.ticket = ++tickets_;
  u.items = std::move(held_);
  held_.clear();
  u.grouped = grouped;
  if (joins) {
    // The transaction it joins has begun, with its settings.
    auto begin =
        std::find_if(u.items.begin(), u.items.end(), [](const Held& h) { return h.sql == kReadCommitted; });
    if (begin != u.items.end()) {
      forgetPrepares({*begin});
      u.items.erase(begin);
    }
    if (!localSettings_.empty())
      std::erase_if(u.items, [&](const Held& h) { return h.sql == localSettings_; });
  }
  if (!grouped) {
    u.durable = takeDurableTurn();
    if (u.durable) {
      u.items.push_back(Held{kSyncCommit, {}, false, {}, {}});
      prepareHeld(u.items.back());
    }
    u.items.push_back(Held{"COMMIT", {}, false, {}, {}});
    prepareHeld(u.items.back());
  }
  // Sent, a pass's rows are no longer needed as text while its answer is awaited.
  const bool sent = PQenterPipelineMode(c) == 1 && sendHeld(c, u.items, u.slots, true) && flushed();
  u.sent = sent;
  const uint64_t ticket = u.ticket;
  lastCommit_ = std::max(lastCommit_, ticket);
  unanswered_.push_back(std::move(u));
  if (grouped) {
    ++groupPasses_;
    groupSeries_ = passSeries_;
    groupWhole_ = groupWhole_ && sent;
  }
  innerLevels_.clear();
  whole_ = false;
  passSeries_.clear();
  levels_.popInnermost();
  if (!sent) readAnswers();  // what did go out is answered now, and the pass fails
  return ticket;
}

void PostgresBackend::closeGroup() {
  if (groupPasses_ == 0) return;
  Unanswered u;
  u.ticket = ++tickets_;
  u.ends = groupPasses_;
  u.durable = groupWhole_ && takeDurableTurn();
  if (u.durable) u.items.push_back(Held{kSyncCommit, {}, false, {}, {}});
  // Part of a pass must never be committed.
  u.items.push_back(Held{groupWhole_ ? "COMMIT" : "ROLLBACK", {}, false, {}, {}});
  groupPasses_ = 0;
  groupSeries_.clear();
  groupWhole_ = true;
  PGconn* c = conn_.get();
  u.sent = PQstatus(c) == CONNECTION_OK && PQenterPipelineMode(c) == 1 &&
           sendHeld(c, u.items, u.slots, true) && flushed();
  unanswered_.push_back(std::move(u));
}

bool PostgresBackend::readGroupEnd(const Unanswered& u, bool& reading) {
  Result answer;
  for (size_t slot = 0; slot < u.slots.size(); ++slot) {
    Result r = nextAnswer(reading);
    if (!r) break;
    if (!u.slots[slot].parse) answer = std::move(r);
  }
  const bool ended = u.sent && answer && PQresultStatus(answer.get()) == PGRES_COMMAND_OK &&
                     std::strcmp(PQcmdStatus(answer.get()), "COMMIT") == 0;
  if (ended) {
    committed(u.ticket, u.durable);
    return true;
  }
  const bool failed = answer && PQresultStatus(answer.get()) == PGRES_FATAL_ERROR;
  if (failed) noteBroken(answer.get());
  const bool well = u.sent && !connectionLost();
  const char* state = failed ? PQresultErrorField(answer.get(), PG_DIAG_SQLSTATE) : nullptr;
  const size_t n = std::min(u.ends, answers_.size());
  for (size_t i = answers_.size() - n; i < answers_.size(); ++i) {
    PassAnswer& a = answers_[i];
    if (!a.committed) continue;  // it failed, or was skipped after one that did: as answered
    a.committed = false;
    if (well && state && isConflict(state)) {
      a.conflict = true;
    } else if (well) {
      a.skipped = true;  // undone with its group, it runs again whole
    } else {
      // The group's COMMIT never went out, or its answer never came: committed or not, the passes
      // run again whole once the connection is made anew.
      a.lost = true;
      a.error = failed ? errorOf(answer.get()) : vb::Error(err::EngineFailure, connectionMessage());
    }
  }
  return false;
}

// A statement outside a transaction, sent behind the passes committed later and answered in the
// same round trip as they are: the server runs it after them, so it sees what they stored. When a
// pass failed, its answer is dropped and null returned: the keeper has run the pass again, and the
// statement is to be sent once more.
PostgresBackend::Result PostgresBackend::behindPasses(const std::string* name, const std::string& sql,
                                                      const std::vector<const char*>& values) {
  closeGroup();
  PGconn* c = conn_.get();
  const int n = static_cast<int>(values.size());
  const char* const* v = values.empty() ? nullptr : values.data();
  const bool sent = (name ? PQsendQueryPrepared(c, name->c_str(), n, v, nullptr, nullptr, 0)
                          : PQsendQueryParams(c, sql.c_str(), n, nullptr, v, nullptr, nullptr, 0)) == 1;
  Result behind;
  readAnswers(sent ? &behind : nullptr);
  const bool committed = answersAllCommitted();
  settlePasses();
  if (!committed || !behind || PQresultStatus(behind.get()) == PGRES_PIPELINE_ABORTED) return nullptr;
  return behind;
}

PostgresBackend::Result PostgresBackend::nextAnswer(bool& reading) {
  PGconn* c = conn_.get();
  for (int nulls = 0; reading && nulls < 4; ++nulls) {
    Result r(getResult());
    if (r) return r;
    if (PQstatus(c) != CONNECTION_OK) break;
  }
  reading = false;
  return nullptr;
}

PassAnswer PostgresBackend::readPass(Unanswered& u, bool& reading) {
  PassAnswer a;
  a.ticket = u.ticket;
  Result failed;
  size_t failedSlot = 0;
  bool committed = false;
  bool skipped = true;
  bool allRan = true;
  for (size_t slot = 0; slot < u.slots.size(); ++slot) {
    Result r = nextAnswer(reading);
    if (!r) {
      skipped = false;
      allRan = false;
      break;
    }
    const ExecStatusType st = PQresultStatus(r.get());
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (!ok) allRan = false;
    if (st != PGRES_PIPELINE_ABORTED) skipped = false;
    const Slot& at = u.slots[slot];
    if (at.parse && ok) u.items[at.item].prepare = false;
    if (!at.parse && ok && u.items[at.item].sql == localSettings_) noteServerRun(r.get());
    if (!at.parse && ok && at.item + 1 == u.items.size())
      committed = std::strcmp(PQcmdStatus(r.get()), "COMMIT") == 0;
    if (!ok && st != PGRES_PIPELINE_ABORTED && !failed) {
      failed = std::move(r);
      failedSlot = slot;
    }
  }
  forgetPrepares(u.items);
  noteBroken(failed.get());
  const bool well = u.sent && !connectionLost();
  if (!failed && committed) {
    a.committed = true;
    if (!u.grouped) this->committed(u.ticket, u.durable);
  } else if (!failed && u.grouped && allRan && well) {
    a.committed = true;  // a pass of a group until its COMMIT says otherwise (readGroupEnd)
  } else if (!failed && skipped && well) {
    a.skipped = true;  // an earlier pass failed: this one never ran
  } else if (!well) {
    // The connection broke before the pass's commit was answered, or the pass did not go out:
    // committed or not, it runs again whole once the connection is made anew.
    a.lost = true;
    a.error = failed ? errorOf(failed.get()) : vb::Error(err::EngineFailure, connectionMessage());
  } else {
    const char* state = failed ? PQresultErrorField(failed.get(), PG_DIAG_SQLSTATE) : nullptr;
    a.conflict = well && isConflict(state ? state : "");
    // A lock waited for too long is said at once: run again, it would wait as long again.
    a.failedWhole = well && !endsTransaction(state ? state : "", true);
    a.foundRows = foundRowsIn(failed.get(), u.slots, failedSlot, u.items);
    if (failed || !well)
      a.error = errorOf(failed.get());
    else
      a.error = vb::Error(err::EngineFailure, "The transaction failed on the server and was not committed.");
  }
  return a;
}

void PostgresBackend::readAnswers(Result* behind) {
  closeGroup();
  if (unanswered_.empty()) return;
  PGconn* c = conn_.get();
  ++roundTrips_;
  bool reading = PQpipelineSync(c) == 1;
  while (!unanswered_.empty()) readFront(reading);
  if (behind) *behind = nextAnswer(reading);
  // The sync point: the end of what was sent.
  for (Result r = nextAnswer(reading); r && PQresultStatus(r.get()) != PGRES_PIPELINE_SYNC;
       r = nextAnswer(reading)) {
  }
  askedThrough_ = 0;
  if (PQpipelineStatus(c) != PQ_PIPELINE_OFF) PQexitPipelineMode(c);
  // A failed pass leaves its transaction open on the server, failed: it is ended here; so is a group
  // whose COMMIT did not go out, when no transaction of the program's own is open there.
  const PGTransactionStatusType open = PQtransactionStatus(c);
  if (PQstatus(c) == CONNECTION_OK &&
      (open == PQTRANS_INERROR ||
       (open == PQTRANS_INTRANS && (levels_.empty() || (whole_ && !begunOnServer_)))))
    wait(exec("ROLLBACK"));
}

// The server keeps the answers of a pipeline until it is told to send them: a flush request makes
// it send those of the passes sent so far as soon as it has run them, and leaves the pipeline as it
// is, without the sync point that would make the program wait.
void PostgresBackend::askAnswers() {
  if (!conn_) return;
  closeGroup();
  if (unanswered_.empty() || !unanswered_.back().sent) return;
  PGconn* c = conn_.get();
  if (PQsendFlushRequest(c) == 1 && flushed()) askedThrough_ = unanswered_.back().ticket;
}

// The answers asked for come without a sync point, and are read as far as the pass of `ticket`
// while the passes after it stay in the pipeline. Only a pass that committed is read so: after a
// failed one the server skips everything up to the next sync point, so then every pass is answered
// (readAnswers sends the sync point), the later ones as skipped.
std::vector<PassAnswer> PostgresBackend::takeAnswersThrough(uint64_t ticket) {
  if (!readableWithoutSync(ticket) || !readThrough(ticket)) return takeAnswers();
  std::vector<PassAnswer> taken;
  taken.swap(answers_);
  return taken;
}

bool PostgresBackend::readableWithoutSync(uint64_t ticket) const {
  return conn_ && ticket <= askedThrough_ && !unanswered_.empty() && unanswered_.back().ticket > ticket &&
         PQstatus(conn_.get()) == CONNECTION_OK;
}

bool PostgresBackend::answersAllCommitted() const {
  return std::all_of(answers_.begin(), answers_.end(), [](const PassAnswer& a) { return a.committed; });
}

bool PostgresBackend::readThrough(uint64_t ticket) {
  // A pass of a group is answered by its group's COMMIT: the answers are read as far as that.
  auto at = std::find_if(unanswered_.begin(), unanswered_.end(),
                         [&](const Unanswered& u) { return u.ticket >= ticket; });
  if (at != unanswered_.end() && at->ticket == ticket && at->grouped) {
    auto end = std::find_if(at, unanswered_.end(), [](const Unanswered& u) { return u.ends > 0; });
    if (end == unanswered_.end()) return false;  // its group is still open
    ticket = end->ticket;
    // Something must stay unanswered behind it: the sync point that ends the pipeline comes with it.
    if (ticket > askedThrough_ || unanswered_.back().ticket <= ticket) return false;
  }
  bool reading = true;
  while (reading && !unanswered_.empty() && unanswered_.front().ticket <= ticket)
    reading = readFront(reading) && reading;
  return reading;
}

bool PostgresBackend::readFront(bool& reading) {
  Unanswered u = std::move(unanswered_.front());
  unanswered_.pop_front();
  if (u.read) return keepReadAhead(u, reading);
  if (u.ends > 0) return readGroupEnd(u, reading);
  answers_.push_back(readPass(u, reading));
  return answers_.back().committed;
}

bool PostgresBackend::keepReadAhead(Unanswered& u, bool& reading) {
  Result answer;
  for (size_t slot = 0; slot < u.slots.size(); ++slot) {
    Result r = nextAnswer(reading);
    if (!r) break;
    const ExecStatusType st = PQresultStatus(r.get());
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (u.slots[slot].parse && ok) u.items[u.slots[slot].item].prepare = false;
    // The read's rows; its BEGIN and COMMIT answer without any.
    if (!u.slots[slot].parse && (st != PGRES_COMMAND_OK || !answer)) answer = std::move(r);
  }
  forgetPrepares(u.items);
  const bool ok = u.sent && answer && PQresultStatus(answer.get()) == PGRES_TUPLES_OK;
  if (readsAhead_.size() >= 16) readsAhead_.clear();
  if (ok) readsAhead_[u.ticket] = std::move(answer);
  return ok && reading;
}

// A read sent ahead goes into the pipeline behind the passes sent before it, which the server runs
// first, and the server is asked to send what it has answered by then; the program goes on, and
// reads the answer when it needs it (answerOf), leaving the passes sent after it unanswered.
uint64_t PostgresBackend::askAhead(const std::string& sql) {
  if (!conn_ || !levels_.empty() || PQstatus(conn_.get()) != CONNECTION_OK) return 0;
  closeGroup();  // the read sees what the passes sent before it stored
  PGconn* c = conn_.get();
  Unanswered u;
  u.ticket = ++tickets_;
  u.read = true;
  // Outside a transaction the read opens the pipeline's implicit transaction, and the next pass's
  // BEGIN joins it: where the database's default isolation is not read committed, the pass's own
  // level is then refused ("must be called before any query"). There the read goes in a
  // transaction of its own.
  const bool own = !readCommittedByDefault_;
  if (own) {
    u.items.push_back(Held{kReadCommitted, {}, false, {}, {}});
    prepareHeld(u.items.back());
  }
  u.items.push_back(heldFor(sql));
  if (own) {
    u.items.push_back(Held{"COMMIT", {}, false, {}, {}});
    prepareHeld(u.items.back());
  }
  u.sent = PQenterPipelineMode(c) == 1 && sendHeld(c, u.items, u.slots, true) && PQsendFlushRequest(c) == 1 &&
           flushed();
  const bool sent = u.sent;
  unanswered_.push_back(std::move(u));
  if (!sent) {
    readAnswers();
    return 0;
  }
  askedThrough_ = tickets_;
  return tickets_;
}

QueryResult PostgresBackend::answerOf(uint64_t ticket, const std::string& sql) {
  if (ticket != 0 && readsAhead_.count(ticket) == 0) {
    // As far as the read, without a sync point, when passes were sent after it; else all.
    if (!readableWithoutSync(ticket) || !readThrough(ticket)) readAnswers();
  }
  auto it = readsAhead_.find(ticket);
  if (ticket == 0 || it == readsAhead_.end()) {
    // Not sent, failed, or skipped after a pass that failed: the passes are settled and it runs now.
    return run(sql, RowUse::ReadOnly);
  }
  Result r = std::move(it->second);
  readsAhead_.erase(it);
  return resultOf(r.get(), false);
}

std::vector<PassAnswer> PostgresBackend::takeAnswers() {
  readAnswers();
  std::vector<PassAnswer> taken;
  taken.swap(answers_);
  return taken;
}

}  // namespace fw::db
