#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/db/postgres_backend.h"
#include "platform/db/postgres_states.h"

// Every wait for the server under the program's own deadline. The connection does not block in
// libpq: what is to be sent is flushed, and an answer read, only once the socket is ready, and when
// no byte has come from the server (and none could be sent to it) for the deadline, the connection
// is cut here. libpq then finds it closed, and the backend handles it as any lost connection: the
// passes it may have taken run again on a new one. A network path that stops forwarding without
// closing (a half-open connection) otherwise keeps a wait in poll for as long as it lasts.
namespace fw::db {

using namespace pg;

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // poll takes an int; a wait is cut into slices of at most a minute.
  return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

}  // namespace

bool PostgresBackend::awaitServer(bool untilAnswer) {
  PGconn* c = conn_.get();
  if (!c || PQstatus(c) != CONNECTION_OK) return true;  // libpq answers at once
  Clock::time_point deadline = Clock::now() + answerWithin_;
  for (;;) {
    const int unsent = PQflush(c);
    if (unsent < 0) return true;  // the connection failed: libpq says so
    if (unsent == 0 && (!untilAnswer || !PQisBusy(c))) return true;
    const int fd = PQsocket(c);
    if (fd < 0) return true;
    pollfd p{fd, static_cast<short>(POLLIN | (unsent == 1 ? POLLOUT : 0)), 0};
    const int ms = millisecondsUntil(deadline);
    if (ms == 0) {
      cut();
      return false;
    }
    const int ready = ::poll(&p, 1, ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    if (ready == 0) continue;  // the deadline is looked at again
    // The server took what was sent, or sent something: it is there.
    deadline = Clock::now() + answerWithin_;
    // Input is read whenever it comes, also while sending: a server whose answers nobody reads
    // stops reading in turn.
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && PQconsumeInput(c) != 1) return true;
  }
}

void PostgresBackend::cut() {
  PGconn* c = conn_.get();
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(answerWithin_).count();
  timedOut_ =
      "the PostgreSQL server sent nothing for " + std::to_string(seconds) +
      " s, and the connection to it was given up (" +
      (answerWithinGiven_ ? std::string("the connection string's Command Timeout")
                          : std::string("\"Command Timeout=\" in the connection string waits longer")) +
      ")";
  broken_ = true;
  leftPid_ = sessionPid_;
  leftStart_ = sessionStart_;
  // libpq reads the end of the connection, takes it as closed, and waits for nothing more on it.
  ::shutdown(PQsocket(c), SHUT_RDWR);
  PQconsumeInput(c);
}

std::string PostgresBackend::connectionMessage() const {
  if (!timedOut_.empty() && connectionLost()) return timedOut_;
  return trimMessage(PQerrorMessage(conn_.get()));
}

bool PostgresBackend::flushed() {
  return awaitServer(false) && PQstatus(conn_.get()) == CONNECTION_OK;
}

pg_result* PostgresBackend::getResult() {
  awaitServer(true);
  return PQgetResult(conn_.get());
}

// The answers of one statement text (several statements in a simple query) as PQexec gives them:
// the last one, or the first failure.
pg_result* PostgresBackend::collect(bool sent) {
  if (!sent) return nullptr;  // fail() reports the connection's message
  pg_result* kept = nullptr;
  while (pg_result* r = getResult()) {
    if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
      PQclear(r);
      continue;
    }
    PQclear(kept);
    kept = r;
  }
  return kept;
}

pg_result* PostgresBackend::exec(const std::string& sql) {
  return collect(PQsendQuery(conn_.get(), sql.c_str()) == 1);
}

pg_result* PostgresBackend::execParams(const std::string& sql, const std::vector<const char*>& values) {
  return collect(PQsendQueryParams(conn_.get(), sql.c_str(), static_cast<int>(values.size()), nullptr,
                                   values.empty() ? nullptr : values.data(), nullptr, nullptr, 0) == 1);
}

pg_result* PostgresBackend::execPrepared(const std::string& name, const std::vector<const char*>& values) {
  return collect(PQsendQueryPrepared(conn_.get(), name.c_str(), static_cast<int>(values.size()),
                                     values.empty() ? nullptr : values.data(), nullptr, nullptr, 0) == 1);
}

pg_result* PostgresBackend::prepare(const std::string& name, const std::string& sql, int paramCount) {
  return collect(PQsendPrepare(conn_.get(), name.c_str(), sql.c_str(), paramCount, nullptr) == 1);
}

}  // namespace fw::db
