#include "run/links.h"

#include <filesystem>
#include <system_error>

#include "platform/vb/format.h"
#include "session/session.h"
#include "store/connection.h"
#include "store/update_rows.h"

namespace fw {

QueryResult runSelect(Session& s, const std::string& sql, double largest) {
  QueryResult q;
  q.largest = largest;
  std::string text = sql;
  vb::Variant second;
  // GetCurrentCNNsql reports a failure itself, through LastError.
  std::string before = std::move(s.run.LastError);
  s.run.LastError.clear();
  GetCurrentCNNsql(s, text, q.eof, q.first, q.largest, second);
  q.failed = !s.run.LastError.empty();
  if (!q.failed) s.run.LastError = std::move(before);
  return q;
}

void closeSelect(Session& s) {
  CloseCNNrs(s);
}

void openRunDatabase(Session& s) {
  if (!s.store.HdbUseDAO) {
    if (s.store.HdbCnn.State() == db::adStateClosed) s.store.HdbCnn.Open();
    return;
  }
  if (!s.store.DaoEngine) s.store.DaoEngine.emplace();
  s.store.HdbDb = s.store.DaoEngine->OpenDatabase(s.store.HdbFile);
}

void closeRunDatabase(Session& s) {
  if (s.store.HdbUseDAO) {
    if (s.store.HdbDaoRsOpen && s.store.HdbDaoRs.isOpen()) s.store.HdbDaoRs.Close();
    s.store.HdbDaoRsOpen = false;
    if (s.store.HdbDb.isOpen()) s.store.HdbDb.Close();
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(s.store.HdbFile, ec);
    const double megabytes = ec ? 0.0 : static_cast<double>(bytes) / 1024000.0;
    s.run.HdbSizeText = ", HDB size= " + vb::FormatNumber(megabytes, "0") + " MB";
    return;
  }
  if (s.store.HdbRs.State() != db::adStateClosed) s.store.HdbRs.Close();
  if (s.store.HdbCnn.State() != db::adStateClosed) s.store.HdbCnn.Close();
  s.run.HdbSizeText.clear();
}

UpdateRow lastUpdate(Session& s, const std::string& dsid) {
  UpdateRow row;
  if (s.store.HdbUseDAO)
    hdblastupdateDAO(s, dsid, row.updated, row.value);
  else
    hdblastupdate(s, dsid, row.updated, row.value);
  return row;
}

void writeUpdate(Session& s, const std::string& dsid, const std::string& note, vb::VbDate updated,
                 double value) {
  if (s.store.HdbUseDAO)
    hdbupdateDAO(s, dsid, note, vb::Variant::Date(updated), value);
  else
    hdbupdate(s, dsid, note, vb::Variant::Date(updated), value);
}

ScriptControl& scriptControl(Session& s) {
  return s.form.ScriptControl1;
}

void reloadSetup(Session& s) {
  s.services.links->setupdata(s);
}

}  // namespace fw
