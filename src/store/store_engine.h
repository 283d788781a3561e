#pragma once
// The store's routines for the engine the main connection uses. openHDB decides the engine (a Jet
// file over DAO, anything else over ADO); from then on the store picks each writer's form itself,
// so no caller outside the store names the engine.
#include <cstdint>
#include <string>

#include "platform/db/ado.h"
#include "platform/db/dao.h"
#include "platform/vb/date.h"
#include "platform/vb/math.h"
#include "platform/vb/variant.h"
#include "session/session.h"

namespace fw {

// The series writers (unit_writer.h, hourly_writer.h, daily_writer.h, extremes_writer.h) in the
// engine's form; the arguments are theirs.
void storeUnit(Session& s, const std::string& dsid, int32_t count, int16_t defaultSource, int16_t valueCode,
               int32_t& lastIndex, bool& written, bool midnightOnly);
void storeHourly(Session& s, const std::string& dsid, int32_t dailyCount, int16_t defaultSource,
                 int16_t secondCode, int32_t& lastIndex, int16_t valueCode, const std::string& whatIfCaption,
                 int16_t noGraph, vb::VbDate captionTime);
void storeDaily(Session& s, const std::string& dsid, int32_t lastIndex, int16_t defaultSource,
                int16_t valueCode);
void storeDayMax(Session& s, const std::string& dsid, int32_t lastIndex, int16_t defaultSource,
                 int16_t valueCode);
void storeDayMin(Session& s, const std::string& dsid, int32_t lastIndex, int16_t defaultSource);
void storeUnitShift(Session& s, const std::string& dsid, int32_t unused, int32_t lastIndex,
                    vb::VbDate periodEnd);

// The rupdate row (update_rows.h) in the engine's form.
void storeLastUpdate(Session& s, const std::string& dsid, vb::VbDate& updated, double& value);
void storeUpdate(Session& s, const std::string& dsid, const std::string& note, const vb::Variant& updated,
                 double value);

// The model-run rows (model_run_tables.h) in the engine's form.
void storeModelRun(Session& s, const std::string& dsid, vb::VbDate when, const std::string& description,
                   const std::string& kind);
void storeModelRunDsid(Session& s, const std::string& dsid, double number, const std::string& text1,
                       const std::string& note, const std::string& text2);

// Runs one statement that returns no rows on the main connection.
void storeExecute(Session& s, const std::string& sql);

// Whether the main connection is open, and its close (the shared recordset first).
bool storeIsOpen(const Session& s);
// Whether the store writes to a database file of its own through DAO (a Jet file): the file that
// Compact & Repair works on and whose size the run's close notes (HdbSizeText).
bool storeIsDaoFile(const Session& s);
void closeStore(Session& s);

// The run's connection: opened writable at the run's start, closed at its end. The close of a DAO
// file notes its size (", HDB size= N MB") in HdbSizeText.
void openRunConnection(Session& s);
void closeRunConnection(Session& s);

// The line the error log gets at a run's start that names the engine: "Database connect using
// ADODB" for ADO, nothing for a DAO file.
void logConnectionKind(Session& s);

// Calls f with the shared recordset of the engine in use (left open by the last query) and
// returns what f returns; f is generic over the two recordset kinds.
template <typename F>
decltype(auto) withSharedRecordset(Session& s, F&& f) {
  if (s.store.HdbUseDAO) return f(s.store.HdbDaoRs);
  return f(s.store.HdbRs);
}

// Opens a select on the shared recordset of the engine in use and calls f(recordset, rowCount):
// a DAO snapshot is walked to its end for its count and back to its first row.
template <typename F>
void selectShared(Session& s, const std::string& sql, F&& f) {
  if (s.store.HdbUseDAO) {
    s.store.HdbDaoRs = s.store.HdbDb.OpenRecordset(sql, db::dbOpenSnapshot);
    s.store.HdbDaoRsOpen = true;
    s.ui.doEvents();
    if (!s.store.HdbDaoRs.Eof()) s.store.HdbDaoRs.MoveLast();  // an empty table has no last record
    const int16_t count = vb::toInteger(s.store.HdbDaoRs.RecordCount());
    if (count != 0) s.store.HdbDaoRs.MoveFirst();
    f(s.store.HdbDaoRs, count);
  } else {
    if (s.store.HdbRs.State() != db::adStateClosed) s.store.HdbRs.Close();
    s.store.HdbRs.Open(sql, s.store.HdbCnn);
    s.ui.doEvents();
    f(s.store.HdbRs, vb::toInteger(s.store.HdbRs.RecordCount()));
  }
}

}  // namespace fw
