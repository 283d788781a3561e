#include "store/model_run_tables.h"

#include <vector>

#include "platform/db/error.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "store/connection.h"
#include "store/series_reader.h"

namespace fw {
namespace {

constexpr int kNoteKeep = 255;

void requireDsid(const std::string& dsid) {
  if (!isDsid(dsid))
    db::raise(vb::err::TypeMismatch, "the datatype_site_id \"" + dsid + "\" is not a whole number");
}

// Adds the row the query finds none of, or updates the one it finds, with the columns in order.
// `word` names the writer in the error line. A DSID that goes into the query must be a number.
bool upsert(Session& s, bool dao, const std::string& sql, const std::vector<vb::Variant>& columns,
            const std::string& dsid, bool dsidInSql, const char* word) {
  try {
    if (dsidInSql) requireDsid(dsid);
    if (dao) {
      s.store.HdbDaoRs = s.store.HdbDb.OpenRecordset(sql, db::dbOpenDynaset);
      s.store.HdbDaoRsOpen = true;
      if (s.store.HdbDaoRs.Eof())
        s.store.HdbDaoRs.AddNew();
      else
        s.store.HdbDaoRs.Edit();
      for (size_t i = 0; i < columns.size(); ++i) s.store.HdbDaoRs.Fields(static_cast<int>(i)) = columns[i];
      s.store.HdbDaoRs.Update();
      s.store.HdbDaoRsOpen = false;
      s.store.HdbDaoRs.Close();
    } else {
      if (s.store.HdbRs.State() != db::adStateClosed) s.store.HdbRs.Close();
      s.store.HdbRs.LockType = db::adLockOptimistic;
      s.store.HdbRs.Open(sql, s.store.HdbCnn);
      if (s.store.HdbRs.Eof()) s.store.HdbRs.AddNew();
      for (size_t i = 0; i < columns.size(); ++i) s.store.HdbRs.Fields(static_cast<int>(i)) = columns[i];
      s.store.HdbRs.Update();
      s.store.HdbRs.Close();
    }
    return true;
  } catch (const vb::Error& e) {
    s.run.LastError = vb::Format(s.clock.now(), "mm-dd-yyyy hh:mm ") + dsid + word + e.description();
    logPaneLine(s, s.run.LastError);
    s.errlog.writeLine(s.run.LastError);
    try {
      if (dao) {
        if (s.store.HdbDaoRsOpen) {
          s.store.HdbDaoRsOpen = false;
          if (s.store.HdbDaoRs.isOpen()) s.store.HdbDaoRs.CancelUpdate();
          s.store.HdbDaoRs.Close();
        }
      } else if (s.store.HdbRs.State() != db::adStateClosed) {
        s.store.HdbRs.CancelUpdate();
        s.store.HdbRs.Close();
      }
    } catch (const vb::Error& again) {
      s.errlog.writeLine(dsid + word + again.description());
    }
  }
  return false;
}

std::string runIdText(const Session& s) {
  return vb::CStr(static_cast<int32_t>(s.run.RunId));
}
std::string traceText(const Session& s) {
  return vb::CStr(static_cast<int32_t>(s.run.TraceNo));
}

bool modelRunRow(Session& s, bool dao, const std::string& dsid, vb::VbDate when,
                 const std::string& description, const std::string& kind, int16_t traces) {
  return upsert(s, dao, "select * from mrun where run_id=" + runIdText(s) + ";",
                {vb::Variant(s.run.RunId), vb::Variant::Date(s.run.LastRunStart), vb::Variant::Date(when),
                 vb::Variant(traces), vb::Variant(dsid), vb::Variant(kind), vb::Variant(description)},
                dsid, false, " HDBmrun  ");
}

bool modelRunDsidRow(Session& s, bool dao, const std::string& dsid, double number, const std::string& text1,
                     const std::string& note, const std::string& text2) {
  return upsert(s, dao,
                "select * from mrundsid where run_id=" + runIdText(s) + " and trace=" + traceText(s) +
                    " and datatype_site_id=" + dsid + ";",
                {vb::Variant(s.run.RunId), vb::Variant(s.run.TraceNo), vb::Variant(dsid), vb::Variant(number),
                 vb::Variant(text1), vb::Variant(static_cast<int16_t>(1)),
                 vb::Variant(vb::Right(note, kNoteKeep)), vb::Variant(text2)},
                dsid, true, " HDBmrundsid  ");
}

}  // namespace

bool writeModelRun(Session& s, const std::string& dsid, vb::VbDate when, const std::string& description,
                   const std::string& kind, int16_t traces) {
  return modelRunRow(s, s.store.HdbUseDAO, dsid, when, description, kind, traces);
}

bool writeModelRunDsid(Session& s, const std::string& dsid, double number, const std::string& text1,
                       const std::string& note, const std::string& text2) {
  return modelRunDsidRow(s, s.store.HdbUseDAO, dsid, number, text1, note, text2);
}

void hdbmrun(Session& s, const std::string& dsid, vb::VbDate when, const std::string& description,
             const std::string& kind) {
  modelRunRow(s, false, dsid, when, description, kind, s.run.TraceNo);
}
void hdbmrunDAO(Session& s, const std::string& dsid, vb::VbDate when, const std::string& description,
                const std::string& kind) {
  modelRunRow(s, true, dsid, when, description, kind, s.run.TraceNo);
}
void hdbmrundsid(Session& s, const std::string& dsid, double number, const std::string& text1,
                 const std::string& note, const std::string& text2) {
  modelRunDsidRow(s, false, dsid, number, text1, note, text2);
}
void hdbmrundsidDAO(Session& s, const std::string& dsid, double number, const std::string& text1,
                    const std::string& note, const std::string& text2) {
  modelRunDsidRow(s, true, dsid, number, text1, note, text2);
}

std::string removeModelRun(Session& s, int16_t runId) {
  const std::string where = " where run_id=" + vb::CStr(int32_t{runId}) + ";";
  const bool dao = s.store.HdbUseDAO;
  bool begun = false;
  try {
    if (dao) {
      s.store.HdbDb.BeginTrans();
    } else {
      if (s.store.HdbRs.State() != db::adStateClosed) s.store.HdbRs.Close();
      s.store.HdbCnn.BeginTrans();
    }
    begun = true;
    for (const char* table : {"munit", "mhour", "mday", "mdaymax", "mdaymin", "mrundsid", "mrun"}) {
      const std::string sql = std::string("delete from ") + table + where;
      dao ? s.store.HdbDb.Execute(sql) : static_cast<void>(s.store.HdbCnn.Execute(sql));
    }
    dao ? s.store.HdbDb.CommitTrans() : s.store.HdbCnn.CommitTrans();
    return {};
  } catch (const vb::Error& e) {
    try {
      if (begun) dao ? s.store.HdbDb.Rollback() : s.store.HdbCnn.RollbackTrans();
    } catch (const vb::Error&) {
      // The engine ended the transaction itself: nothing of it stays.
    }
    return e.description();
  }
}

bool MrundsidExists(Session& s, const std::string& runId, const std::string& dsid) {
  if (!isDsid(runId) || !isDsid(dsid)) return false;
  const std::string sql =
      "select * from mrundsid where run_id=" + runId + " and datatype_site_id=" + dsid + ";";
  bool exists = false;
  try {
    openHDB(s);
    if (s.store.HdbUseDAO) {
      s.store.HdbDaoRs = s.store.HdbDb.OpenRecordset(sql, db::dbOpenSnapshot);
      s.store.HdbDaoRsOpen = true;
      exists = !s.store.HdbDaoRs.Eof();
    } else {
      s.store.HdbRs.Open(sql, s.store.HdbCnn);
      exists = !s.store.HdbRs.Eof();
    }
  } catch (const vb::Error&) {
    // The answer is "not there"; the wizard asks only to warn before overwriting, and openHDB has
    // reported a database it could not open.
  }
  try {
    if (s.store.HdbUseDAO) {
      if (s.store.HdbDaoRsOpen) {
        s.store.HdbDaoRsOpen = false;
        s.store.HdbDaoRs.Close();
      }
    } else if (s.store.HdbRs.State() != db::adStateClosed) {
      s.store.HdbRs.Close();
    }
  } catch (const vb::Error&) {
    // Closing a recordset that failed to open: nothing left to release.
  }
  return exists;
}

}  // namespace fw
