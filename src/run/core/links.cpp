/*
 * Thin wrappers that send the run's select, rupdate, connection, script-control and setup calls on
 * to the store and the session.
 */
#include "run/core/links.h"

#include "session/session.h"
#include "session/window_choices.h"
#include "store/connection.h"
#include "store/store_engine.h"

namespace fw {

QueryResult runSelect(Session& s, const std::string& sql, double largest) {
  QueryResult q;
  q.largest = largest;
  std::string text = sql;
  vb::Variant second;
  // GetCurrentCNNsql reports a failure itself, through LastError.
  std::string before = std::move(s.run.LastError);
  s.run.LastError.clear();
  // The SQL is passed as a copy, and the second value that comes back is discarded.
  GetCurrentCNNsql(s, text, q.eof, q.first, q.largest, second);
  q.failed = !s.run.LastError.empty();
  if (!q.failed) s.run.LastError = std::move(before);
  return q;
}

void closeSelect(Session& s) {
  CloseCNNrs(s);
}

void openRunDatabase(Session& s) {
  openRunConnection(s);
}

void closeRunDatabase(Session& s) {
  closeRunConnection(s);
}

UpdateRow lastUpdate(Session& s, const std::string& dsid) {
  UpdateRow row;
  // Both fields stay at their 0 defaults unless storeLastUpdate fills them.
  storeLastUpdate(s, dsid, row.updated, row.value);
  return row;
}

void writeUpdate(Session& s, const std::string& dsid, const std::string& note, vb::VbDate updated,
                 double value) {
  storeUpdate(s, dsid, note, vb::Variant::Date(updated), value);
}

ScriptControl& scriptControl(Session& s) {
  return lineScript(s);
}

void reloadSetup(Session& s) {
  s.services.links->setupdata(s);
}

}  // namespace fw
