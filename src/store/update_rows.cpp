#include "store/update_rows.h"

#include <cmath>

#include "platform/db/error.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "store/series_reader.h"
#include "store/series_writer.h"

namespace fw {
namespace {

constexpr int16_t kRunoffDataType = 30;
constexpr int kNoteLength = 98;
// Tries of the locked write. The lock keeps out every program that is itself retrying, but not
// one's first, unlocked write: each other program can come between the read and the write at
// most once, so a few tries outlast the programs that end a run at the same moment.
constexpr int kLockedWrites = 4;

void requireDsid(const std::string& dsid) {
  if (!isDsid(dsid))
    db::raise(vb::err::TypeMismatch, "the datatype_site_id \"" + dsid + "\" is not a whole number");
}

std::string querySql(const Session& s, const std::string& dsid, WriterForm form) {
  std::string sql = "select * from rupdate where datatype_site_id=" + dsid + ";";
  if (form == WriterForm::AdoBatch && s.store.HdbIsExcel) sql = vb::Replace(sql, "rupdate", "[rupdate$]");
  return sql;
}

// The shared recordset of the engine in use, as these routines need it.
struct UpdateRs {
  Session& s;
  WriterForm form;

  void open(const std::string& sql, bool forWriting) {
    if (form == WriterForm::DaoImmediate) {
      s.store.HdbDaoRs = s.store.HdbDb.OpenRecordset(sql, db::dbOpenDynaset);
      s.store.HdbDaoRsOpen = true;
      return;
    }
    close();
    if (forWriting) s.store.HdbRs.LockType = db::adLockOptimistic;
    s.store.HdbRs.Open(sql, s.store.HdbCnn);
  }
  void close() {
    if (form == WriterForm::DaoImmediate) {
      if (!s.store.HdbDaoRsOpen) return;
      s.store.HdbDaoRsOpen = false;
      s.store.HdbDaoRs.Close();
    } else if (s.store.HdbRs.State() != db::adStateClosed) {
      s.store.HdbRs.Close();
    }
  }
  bool eof() { return form == WriterForm::DaoImmediate ? s.store.HdbDaoRs.Eof() : s.store.HdbRs.Eof(); }
  vb::Variant value(int i) {
    return form == WriterForm::DaoImmediate ? s.store.HdbDaoRs.Value(i) : s.store.HdbRs.Value(i);
  }
  db::Field field(int i) {
    return form == WriterForm::DaoImmediate ? s.store.HdbDaoRs.Fields(i) : s.store.HdbRs.Fields(i);
  }
  void addNew() { form == WriterForm::DaoImmediate ? s.store.HdbDaoRs.AddNew() : s.store.HdbRs.AddNew(); }
  void edit() {
    if (form == WriterForm::DaoImmediate) s.store.HdbDaoRs.Edit();  // ADO edits by assigning a field
  }
  void update() { form == WriterForm::DaoImmediate ? s.store.HdbDaoRs.Update() : s.store.HdbRs.Update(); }
  void cancelUpdate() {
    if (form == WriterForm::DaoImmediate) {
      if (s.store.HdbDaoRsOpen && s.store.HdbDaoRs.isOpen()) s.store.HdbDaoRs.CancelUpdate();
    } else if (s.store.HdbRs.State() != db::adStateClosed) {
      s.store.HdbRs.CancelUpdate();
    }
  }
};

void lastUpdate(Session& s, const std::string& dsid, vb::VbDate& updated, double& value, WriterForm form) {
  UpdateRs rs{s, form};
  // Each step goes on after a failure, so one call may log several lines.
  auto step = [&](auto&& body) {
    try {
      body();
    } catch (const vb::Error& e) {
      value = 0;
      s.run.LastError = dsid + " hdblastupdate: " + e.description();
      s.run.noteProgramFault(s.run.LastError);
      logPaneLine(s, s.run.LastError);
      s.display.repaint();
      s.errlog.writeLine(s.run.LastError);
    }
  };
  bool opened = false;
  step([&] {
    requireDsid(dsid);
    rs.open(querySql(s, dsid, form), false);
    opened = true;
  });
  bool none = true;
  if (opened) step([&] { none = rs.eof(); });
  if (none) {
    updated = 0;
    value = 0;
  } else {
    step([&] {
      const vb::Variant u = rs.value(2);
      updated = u.isNull() ? 0 : u.toDate();
    });
    step([&] {
      const vb::Variant v = rs.value(3);
      value = v.isNull() ? 0 : v.toDouble();
    });
  }
  step([&] { rs.close(); });
}

// The row is read and then added or edited: another program doing the same for the same DSID in
// between (two programs ending their runs at once write rows 0 and -1) makes the write fail, as a
// row added twice or a row changed since it was read. A write that fails is therefore tried again,
// read and written in one transaction that holds the row's series lock (Backend::beginPass), so
// that the other programs' retries come wholly before or after it; a program's first write takes
// no lock, so a locked write that still meets one is rolled back and tried again, and only the
// last try's failure is reported.
void update(Session& s, const std::string& dsid, const std::string& note, const vb::Variant& updated,
            double value, WriterForm form) {
  UpdateRs rs{s, form};
  const bool dao = form == WriterForm::DaoImmediate;
  bool begun = false;
  auto write = [&](bool locked, bool last) {
    const std::string text = vb::Left(note, kNoteLength);
    // The missing mark is no value of the series (an open day without a reading yet): the row's
    // time and note move, its value stays as it was (empty in a new row).
    const bool writeValue = value != MissingValue && (dsidDataType(dsid) != kRunoffDataType || value > 1);
    requireDsid(dsid);
    if (locked) {
      dao ? static_cast<void>(s.store.HdbDb.BeginTrans())
          : static_cast<void>(s.store.HdbCnn.BeginPassTrans(db::SeriesKey{"rupdate", dsid}, false));
      begun = true;
    }
    rs.open(querySql(s, dsid, form), true);
    if (rs.eof()) {
      rs.addNew();
      rs.field(0) = vb::Variant(dsid);
    } else {
      rs.edit();
    }
    rs.field(1) = vb::Variant(text);
    rs.field(2) = updated;
    if (writeValue) rs.field(3) = vb::Variant(value);
    try {
      rs.update();
    } catch (const vb::Error&) {
      if (last) throw;
      rs.cancelUpdate();
      rs.close();
      if (begun) {
        dao ? s.store.HdbDb.Rollback() : s.store.HdbCnn.RollbackTrans();
        begun = false;
      }
      return false;
    }
    rs.close();
    if (locked) {
      dao ? s.store.HdbDb.CommitTrans() : s.store.HdbCnn.CommitTrans();
      begun = false;
    }
    return true;
  };
  try {
    bool written = write(false, false);
    for (int k = 1; !written && k <= kLockedWrites; ++k) written = write(true, k == kLockedWrites);
  } catch (const vb::Error& e) {
    s.run.LastError =
        vb::Format(s.clock.now(), "mm-dd-yyyy hh:mm ") + dsid + " HDBupdate  " + e.description();
    s.run.noteProgramFault(s.run.LastError);
    logPaneLine(s, s.run.LastError);
    s.errlog.writeLine(s.run.LastError);
    // Whatever was being added or edited is dropped: the row stays as it was.
    try {
      rs.cancelUpdate();
      rs.close();
      if (begun) dao ? s.store.HdbDb.Rollback() : s.store.HdbCnn.RollbackTrans();
    } catch (const vb::Error& again) {
      s.errlog.writeLine(dsid + " HDBupdate  " + again.description());
    }
  }
}

}  // namespace

int16_t dsidDataType(const std::string& dsid) {
  if (vb::Len(dsid) <= 3) return 0;
  return vb::CInt(std::fabs(vb::Val(vb::Left(dsid, vb::Len(dsid) - 3))));
}

void hdblastupdate(Session& s, const std::string& dsid, vb::VbDate& updated, double& value) {
  lastUpdate(s, dsid, updated, value, WriterForm::AdoBatch);
}
void hdblastupdateDAO(Session& s, const std::string& dsid, vb::VbDate& updated, double& value) {
  lastUpdate(s, dsid, updated, value, WriterForm::DaoImmediate);
}
void hdbupdate(Session& s, const std::string& dsid, const std::string& note, const vb::Variant& updated,
               double value) {
  update(s, dsid, note, updated, value, WriterForm::AdoBatch);
}
void hdbupdateDAO(Session& s, const std::string& dsid, const std::string& note, const vb::Variant& updated,
                  double value) {
  update(s, dsid, note, updated, value, WriterForm::DaoImmediate);
}

}  // namespace fw
