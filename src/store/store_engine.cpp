/*
 * Routes each store operation to its DAO or ADO form by the session's HdbUseDAO flag, so callers
 * pass the same arguments whichever engine is in use. The same flag chooses which connection and
 * recordset the open, close and execute helpers touch. openRunConnection comes before the run's
 * writes and closeRunConnection after them, and for a DAO file the close also records the file's
 * size for the run's end.
 */
#include "store/store_engine.h"

#include <filesystem>
#include <system_error>

#include "platform/vb/format.h"
#include "store/daily_writer.h"
#include "store/extremes_writer.h"
#include "store/hourly_writer.h"
#include "store/model_run_tables.h"
#include "store/unit_writer.h"
#include "store/update_rows.h"

namespace fw {

// Each store routine picks the DAO or ADO function by HdbUseDAO and forwards every argument
// unchanged, out-parameters such as lastIndex and written included.
void storeUnit(Session& s, const std::string& dsid, int32_t count, int16_t defaultSource, int16_t valueCode,
               int32_t& lastIndex, bool& written, bool midnightOnly) {
  (s.store.HdbUseDAO ? hdbunitDAO : hdbunit)(s, dsid, count, defaultSource, valueCode, lastIndex, written,
                                             midnightOnly);
}

void storeHourly(Session& s, const std::string& dsid, int32_t dailyCount, int16_t defaultSource,
                 int16_t secondCode, int32_t& lastIndex, int16_t valueCode, const std::string& whatIfCaption,
                 int16_t noGraph, vb::VbDate captionTime) {
  (s.store.HdbUseDAO ? hdbhourlyDAO : hdbhourly)(s, dsid, dailyCount, defaultSource, secondCode, lastIndex,
                                                 valueCode, whatIfCaption, noGraph, captionTime);
}

void storeDaily(Session& s, const std::string& dsid, int32_t lastIndex, int16_t defaultSource,
                int16_t valueCode) {
  (s.store.HdbUseDAO ? hdbdailyDAO : hdbdaily)(s, dsid, lastIndex, defaultSource, valueCode);
}

void storeDayMax(Session& s, const std::string& dsid, int32_t lastIndex, int16_t defaultSource,
                 int16_t valueCode) {
  (s.store.HdbUseDAO ? hdbdmaxDAO : hdbdmax)(s, dsid, lastIndex, defaultSource, valueCode);
}

void storeDayMin(Session& s, const std::string& dsid, int32_t lastIndex, int16_t defaultSource) {
  (s.store.HdbUseDAO ? hdbdminDAO : hdbdmin)(s, dsid, lastIndex, defaultSource);
}

void storeUnitShift(Session& s, const std::string& dsid, int32_t unused, int32_t lastIndex,
                    vb::VbDate periodEnd) {
  (s.store.HdbUseDAO ? hdbunitshiftDAO : hdbunitshift)(s, dsid, unused, lastIndex, periodEnd);
}

void storeLastUpdate(Session& s, const std::string& dsid, vb::VbDate& updated, double& value) {
  (s.store.HdbUseDAO ? hdblastupdateDAO : hdblastupdate)(s, dsid, updated, value);
}

void storeUpdate(Session& s, const std::string& dsid, const std::string& note, const vb::Variant& updated,
                 double value) {
  (s.store.HdbUseDAO ? hdbupdateDAO : hdbupdate)(s, dsid, note, updated, value);
}

void storeModelRun(Session& s, const std::string& dsid, vb::VbDate when, const std::string& description,
                   const std::string& kind) {
  (s.store.HdbUseDAO ? hdbmrunDAO : hdbmrun)(s, dsid, when, description, kind);
}

void storeModelRunDsid(Session& s, const std::string& dsid, double number, const std::string& text1,
                       const std::string& note, const std::string& text2) {
  (s.store.HdbUseDAO ? hdbmrundsidDAO : hdbmrundsid)(s, dsid, number, text1, note, text2);
}

void storeExecute(Session& s, const std::string& sql) {
  // DAO statements go to the database object and ADO ones to the connection; nothing is returned
  // either way.
  if (s.store.HdbUseDAO)
    s.store.HdbDb.Execute(sql);
  else
    s.store.HdbCnn.Execute(sql);
}

bool storeIsOpen(const Session& s) {
  // For ADO, any state other than adStateClosed counts as open.
  return s.store.HdbUseDAO ? s.store.HdbDb.isOpen() : s.store.HdbCnn.State() != db::adStateClosed;
}

bool storeIsDaoFile(const Session& s) {
  return s.store.HdbUseDAO;
}

void closeStore(Session& s) {
  if (s.store.HdbUseDAO) {
    // The recordset is closed before its connection, and HdbDaoRsOpen is cleared even when the
    // recordset had already been closed.
    if (s.store.HdbDaoRsOpen) {
      if (s.store.HdbDaoRs.isOpen()) s.store.HdbDaoRs.Close();
      s.store.HdbDaoRsOpen = false;
    }
    if (s.store.HdbDb.isOpen()) s.store.HdbDb.Close();
  } else {
    if (s.store.HdbRs.State() != db::adStateClosed) s.store.HdbRs.Close();
    if (s.store.HdbCnn.State() != db::adStateClosed) s.store.HdbCnn.Close();
  }
}

void openRunConnection(Session& s) {
  if (!s.store.HdbUseDAO) {
    // An ADO connection that is already open is kept, so a second call opens nothing.
    if (s.store.HdbCnn.State() == db::adStateClosed) s.store.HdbCnn.Open();
    return;
  }
  // The DAO engine is created once and kept; the database is opened from HdbFile on every call,
  // replacing the HdbDb held before.
  if (!s.store.DaoEngine) s.store.DaoEngine.emplace();
  s.store.HdbDb = s.store.DaoEngine->OpenDatabase(s.store.HdbFile);
}

void closeRunConnection(Session& s) {
  closeStore(s);
  if (!s.store.HdbUseDAO) {
    // ADO has no file whose size to note, so the size text is emptied.
    s.run.HdbSizeText.clear();
    return;
  }
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(s.store.HdbFile, ec);
  // An unreadable size gives 0 MB; otherwise bytes are divided by 1024000, so 2048000 bytes give 2
  // and the text ", HDB size= 2 MB".
  const double megabytes = ec ? 0.0 : static_cast<double>(bytes) / 1024000.0;
  s.run.HdbSizeText = ", HDB size= " + vb::FormatNumber(megabytes, "0") + " MB";
}

void logConnectionKind(Session& s) {
  if (!s.store.HdbUseDAO) s.errlog.writeLine("Database connect using ADODB");
}

}  // namespace fw
