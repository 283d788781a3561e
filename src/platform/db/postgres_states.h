#pragma once
// What the PostgreSQL backend's files share: the statements it begins and commits with, how it
// takes the server's failures (by their SQLSTATE), and libpq's messages on one line.
#include <cstdint>
#include <string>

struct pg_result;

namespace fw::db::pg {

// Serializable: two programs writing the same rows cannot both keep theirs; one of them is told to
// give way and may run again. A writer pass runs at read committed under its series' lock.
inline constexpr const char* kSerializable = "BEGIN ISOLATION LEVEL SERIALIZABLE";
inline constexpr const char* kReadCommitted = "BEGIN ISOLATION LEVEL READ COMMITTED";
// Said before a COMMIT that is to wait for the server's disk.
inline constexpr const char* kSyncCommit = "SET LOCAL synchronous_commit TO on";
// A commit waits for the disk after this many that did not (and once a second: durableEvery_).
inline constexpr uint64_t kMostCommitsNotDurable = 256;
// Which run of the server a transaction runs on: when it started, and when it last reset its
// statistics, which it does whenever it recovers from a crash (of the server, or of one of its
// processes, after which it starts its processes again without a start of its own). Behind a
// pooler, which keeps the program's connection through such a crash, each transaction says it.
inline constexpr const char* kServerRun =
    "pg_postmaster_start_time()::text || ' ' || coalesce((select stats_reset from pg_stat_bgwriter)::text, "
    "'')";

// libpq's text on one line: each line break, with the blanks and tabs around it, becomes one
// blank, so that one error is one line of the error log.
std::string trimMessage(const char* text);

// The server ended the transaction for another writer's sake (a serialization failure, a deadlock).
bool isConflict(const std::string& state);
// A statement waited for a lock longer than lock_timeout allows.
bool isLockTimeout(const std::string& state);
// The server ended the session (an administrator's pg_terminate_backend, a shutdown, a crash of
// another process) or the connection failed: libpq may not know yet that nothing follows.
bool isConnectionFailure(const std::string& state);
bool isConnectionFailure(pg_result* failed);
// A refusal of one row's own, which a writer counts and goes on from: a value its column will not
// take (class 22) or a rule the row breaks (class 23: a key taken, a check, a reference).
bool isRowsOwn(const std::string& state);
// A failure after which nothing more of the transaction may run, so that the server undoes all of
// it. In a writer pass (`pass`) that is every failure but a row's own: a timeout, a lock waited for
// too long, a conflict with another writer, a statement or setting the session does not have (a
// pooler's other server connection), a read-only transaction, no memory or disk, a shutdown. Had
// the pass run on, it could commit the delete of its period without the rows that replace it.
// Outside a pass a statement the program built wrong (class 42) fails alone as well.
bool endsTransaction(const std::string& state, bool pass);
// The SQLSTATE of a failed answer ("" when it has none).
std::string stateOf(pg_result* failed);

}  // namespace fw::db::pg
