#include "store/connection.h"

#include "platform/db/connection_string.h"
#include "platform/db/error.h"
#include "platform/heap.h"
#include "platform/vb/strings.h"
#include "session/session.h"

namespace fw {

namespace {

// The provider text: the part between the first and the second "=" in lower case, for example
// "microsoft.jet.oledb.4.0;data source".
std::string providerText(const std::string& connString) {
  // A server URI as the whole string has no "Provider=" key.
  if (db::isPostgresUri(connString)) return "postgresql";
  std::vector<std::string> pieces = vb::Split(connString, "=");
  if (pieces.size() < 2) vb::raise(vb::err::SubscriptOutOfRange);
  return vb::LCase(pieces[1]);
}

// A workbook string gets its options once; afterwards "HDR=" is there and nothing is added.
void appendWorkbookOptions(Session& s, std::string& connString) {
  s.store.HdbIsExcel = false;
  if (vb::InStr(vb::UCase(connString), "EXCEL") > 0) {
    if (vb::InStr(connString, "HDR=") == 0) {
      if (vb::Right(connString, 1) == ";")
        connString += "ReadOnly=False;HDR=Yes;";
      else
        connString += ";ReadOnly=False;HDR=Yes;";
    }
    s.store.HdbIsExcel = true;
  }
}

void reportFailure(Session& s, const std::string& routine, const std::string& rawText,
                   const std::string& hint, const std::string& connString) {
  const std::string text = db::maskConnectionSecrets(rawText, connString);
  s.run.LastError = routine + ": " + text;
  if (s.run.BatchMode)
    s.errlog.writeLine(s.run.LastError);
  else
    s.ui.msgBox(s.run.LastError + hint);
}

}  // namespace

void openHDB(Session& s) {
  keepFreedHeap();
  try {
    std::string provider = providerText(s.store.HdbConnString);
    s.store.HdbAposDates = true;
    s.store.HdbUseDAO = false;
    s.store.HdbFile.clear();
    if (vb::InStr(provider, ".jet") > 0) {
      s.store.HdbAposDates = false;
      s.store.HdbUseDAO = true;
      if (vb::InStr(s.store.HdbConnString, "//") > 0 || vb::InStr(s.store.HdbConnString, "|") > 0)
        s.store.HdbUseDAO = false;
    }
    if (vb::InStr(provider, "access") > 0 || vb::InStr(provider, "excel") > 0) s.store.HdbAposDates = false;

    if (s.store.HdbUseDAO) {
      std::vector<std::string> pieces = vb::Split(s.store.HdbConnString, "=");
      if (pieces.size() < 3) vb::raise(vb::err::SubscriptOutOfRange);
      // An empty data source names no file, and the open says so.
      const std::vector<std::string> file = vb::Split(pieces[2], ";");
      s.store.HdbFile = file.empty() ? std::string() : file[0];
      if (!s.store.DaoEngine) s.store.DaoEngine.emplace();
      s.store.DaoEngine->ProgramFolder = s.programFolder;
      // HdbFile names the file as found here, so that a run and the compaction reach the same file.
      s.store.HdbFile = db::resolveDataSource(s.store.HdbFile, s.programFolder).string();
      s.store.HdbDb = s.store.DaoEngine->OpenDatabase(s.store.HdbFile, false, true);
      return;
    }

    s.display.compactAvailable = false;  // compaction works only over DAO
    s.store.HdbCnn = db::AdoConnection();
    s.store.HdbRs = db::AdoRecordset();
    appendWorkbookOptions(s, s.store.HdbConnString);
    s.store.HdbCnn.ConnectionString = s.store.HdbConnString;
    s.store.HdbCnn.CursorLocation = db::adUseClient;
    s.store.HdbCnn.ProgramFolder = s.programFolder;
    s.store.HdbCnn.Open("", "", -1);
    s.ui.doEvents();
  } catch (const vb::Error& e) {
    databaseNotOpened(s, e);
  }
}

namespace {

std::string shellWord(const std::string& path) {
  return path.find_first_of(" '\"$`\\") == std::string::npos ? path
                                                             : "'" + vb::Replace(path, "'", "'\\''") + "'";
}

// What to do about a database that could not be opened, after the engine's own text: the line the
// setup file lacks, or how a missing file is made.
std::string nextStep(const Session& s, const std::string& description) {
  if (vb::Trim(s.store.HdbConnString).empty())
    return std::string(" ") + kSetupFileName +
           " has no \"Database Connection String=\" line: add one before the station list, for example "
           "\"Database Connection String=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Flumewright_HDB.db;\" "
           "(an SQLite file in the program folder).";
  if (vb::InStr(s.store.HdbConnString, "=") == 0)
    return std::string(" The \"Database Connection String=\" line of ") + kSetupFileName +
           " names no provider and no file: write it as \"Provider=...;Data Source=...;\".";
  const std::string missing = "Could not find file '";
  const std::size_t at = description.find(missing);
  const std::size_t end = description.rfind('\'');
  if (at == std::string::npos || end <= at + missing.size()) return {};
  const std::string file = description.substr(at + missing.size(), end - at - missing.size());
  const std::string lower = vb::LCase(file);
  if (lower.ends_with(".xlsx") || lower.ends_with(".xls")) {
    const std::string script = s.startup.WorkbookScript.empty() ? std::string("make_workbook_hdb.py")
                                                                : s.startup.WorkbookScript.string();
    return " Make an empty workbook HDB: python3 " + shellWord(script) + " " + shellWord(file) +
           (s.startup.WorkbookScript.empty() ? " (installed in share/flumewright/scripts/)." : ".");
  }
  const std::string schema =
      s.startup.SchemaFile.empty() ? std::string("hdb_schema.sql") : s.startup.SchemaFile.string();
  return " Make the database from the HDB schema: sqlite3 " + shellWord(file) + " < " + shellWord(schema) +
         (s.startup.SchemaFile.empty() ? " (hdb_schema.sql is installed in share/flumewright/ and is in the "
                                         "checkout's example/)."
                                       : ".");
}

}  // namespace

void databaseNotOpened(Session& s, const vb::Error& e) {
  std::string text = e.description();
  if (const std::string next = nextStep(s, text); !next.empty()) {
    if (!text.empty() && text.back() != '.') text += '.';
    text += next;
  }
  s.run.noteDatabaseFault("openHDB: " + db::maskConnectionSecrets(text, s.store.HdbConnString));
  reportFailure(
      s, "openHDB", text,
      "... check connection string by 'Select Station(s)', 'Connection'. (maybe \\Program Files (x86)\\) and "
      "then 'Save' setup.",
      s.store.HdbConnString);
}

void openHDB2(Session& s, std::string& connString, db::AdoConnection& connection, db::AdoRecordset& recordset,
              int16_t writable) {
  try {
    connection = db::AdoConnection();
    recordset = db::AdoRecordset();
    std::string provider = providerText(connString);
    s.store.Hdb2AposDates = !(vb::InStr(provider, ".jet") > 0 || vb::InStr(provider, "access") > 0 ||
                              vb::InStr(provider, "excel") > 0);
    appendWorkbookOptions(s, connString);
    connection.ConnectionString = connString;
    connection.CursorLocation = db::adUseClient;
    connection.Mode = writable != 0 ? db::adModeReadWrite : db::adModeRead;
    connection.ProgramFolder = s.programFolder;
    connection.Open();
    s.ui.doEvents();
    recordset.CursorLocation = db::adUseClient;
    recordset.CursorType = db::adOpenStatic;
    recordset.LockType = db::adLockOptimistic;
    s.ui.doEvents();
  } catch (const vb::Error& e) {
    reportFailure(s, "openHDB2", e.description(), "... check connection string.", connString);
  }
}

namespace {

template <class Recordset>
void readFirstRow(Recordset& rs, bool& atEnd, vb::Variant& first, double& largest, vb::Variant& second) {
  atEnd = rs.Eof();
  if (!atEnd) {
    first = rs.Fields(0).Value();
    if (rs.FieldCount() == 2) second = rs.Fields(1).Value();
  }
  if (largest != 0) {
    rs.MoveFirst();
    while (!rs.Eof()) {
      const vb::Variant& v = rs.Fields(0).Value();
      if (!v.isNull() && v.toDouble() > largest) largest = v.toDouble();
      rs.MoveNext();
    }
  }
}

}  // namespace

void GetCurrentCNNsql(Session& s, std::string& sql, bool& atEnd, vb::Variant& first, double& largest,
                      vb::Variant& second) {
  try {
    if (s.store.HdbAposDates) sql = vb::Replace(sql, "#", "'");
    second = vb::Variant(static_cast<int16_t>(0));
    if (s.store.HdbUseDAO) {
      s.store.HdbDaoRs = s.store.HdbDb.OpenRecordset(sql, db::dbOpenSnapshot);
      s.store.HdbDaoRsOpen = true;
      readFirstRow(s.store.HdbDaoRs, atEnd, first, largest, second);
    } else {
      if (s.store.HdbIsExcel) sql = vb::Replace(sql, "rday", "[rday$]");
      if (s.store.HdbRs.State() != db::adStateClosed) s.store.HdbRs.Close();
      s.store.HdbRs.Open(sql, s.store.HdbCnn);
      readFirstRow(s.store.HdbRs, atEnd, first, largest, second);
    }
  } catch (const vb::Error& e) {
    s.run.LastError = "GetCurrentCNNsql: " + e.description();
    atEnd = true;
    s.errlog.writeLine(s.run.LastError);
    if (!s.run.BatchMode) s.ui.msgBox(s.run.LastError);
  }
}

std::string selectTableName(const Session& s, const std::string& table) {
  if (!s.store.HdbIsExcel || s.store.HdbUseDAO || table == "rday") return table;
  return "[" + table + "$]";
}

void CloseCNNrs(Session& s) {
  if (s.store.HdbUseDAO) {
    if (s.store.HdbDaoRsOpen) {
      if (s.store.HdbDaoRs.isOpen()) s.store.HdbDaoRs.Close();
      s.store.HdbDaoRsOpen = false;
    }
  } else if (s.store.HdbRs.State() != db::adStateClosed) {
    s.store.HdbRs.Close();
  }
}

}  // namespace fw
