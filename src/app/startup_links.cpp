#include "app/startup_links.h"

#include "platform/db/ado.h"
#include "run/walk/runstations.h"
#include "session/session.h"
#include "setup/setup_data.h"
#include "store/compact_repair.h"
#include "store/connection.h"

namespace fw {

void ProgramLinks::setupdata(Session& s) {
  fw::setupdata(s);
}

void ProgramLinks::runstations(Session& s) {
  if (s.run.RunActive) return;
  fw::runstations(s);
  // A stop asked while the run walked its lines ended it before the end of the station list.
  s.startup.LastRunStopped = s.run.WalkStopped;
}

std::optional<vb::VbDate> ProgramLinks::lastRunTime(Session& s) {
  std::string connString = s.store.HdbConnString;
  db::AdoConnection connection;
  db::AdoRecordset recordset;
  openHDB2(s, connString, connection, recordset, 0);  // reports its own failure
  if (connection.State() == db::adStateClosed) return std::nullopt;
  std::optional<vb::VbDate> last;
  recordset.Open("select updated from rupdate where datatype_site_id=0;", connection);
  if (recordset.State() != db::adStateClosed && !recordset.Eof()) {
    const vb::Variant& v = recordset.Value(0);
    if (!v.isNull()) last = v.toDate();
  }
  if (recordset.State() != db::adStateClosed) recordset.Close();
  connection.Close();
  return last;
}

void ProgramLinks::CompactRepair(Session& s) {
  fw::CompactRepair(s);
}

void ProgramLinks::releaseDatabase(Session& s) {
  if (s.store.HdbDaoRsOpen && s.store.HdbDb.isOpen()) s.store.HdbDb.Close();
  s.store.HdbDaoRsOpen = false;
  s.store.HdbDaoRs = db::DaoRecordset();
  s.store.HdbDb = db::DaoDatabase();
  s.store.HdbCnn = db::AdoConnection();
  s.store.HdbRs = db::AdoRecordset();
}

}  // namespace fw
