#include "platform/db/postgres_states.h"

#include <libpq-fe.h>

namespace fw::db::pg {

std::string trimMessage(const char* text) {
  std::string s;
  bool lineBreak = false;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\n' || *p == '\r') {
      lineBreak = true;
      while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    } else if (lineBreak && (*p == ' ' || *p == '\t')) {
      continue;
    } else {
      if (lineBreak && !s.empty()) s += ' ';
      lineBreak = false;
      s += *p;
    }
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

bool isConflict(const std::string& state) {
  return state == "40001" || state == "40P01";
}

bool isLockTimeout(const std::string& state) {
  return state == "55P03";
}

bool isConnectionFailure(const std::string& state) {
  return state.rfind("57P0", 0) == 0 || state.rfind("08", 0) == 0;
}

bool isConnectionFailure(pg_result* failed) {
  return isConnectionFailure(stateOf(failed));
}

bool isRowsOwn(const std::string& state) {
  return state.rfind("22", 0) == 0 || state.rfind("23", 0) == 0;
}

bool endsTransaction(const std::string& state, bool pass) {
  if (isRowsOwn(state)) return false;
  return pass || state.rfind("42", 0) != 0;
}

std::string stateOf(pg_result* failed) {
  const char* state = failed ? PQresultErrorField(failed, PG_DIAG_SQLSTATE) : nullptr;
  return state ? state : "";
}

}  // namespace fw::db::pg
