/*
 * Tests openHDB, openHDB2 and GetCurrentCNNsql. openHDB reads the session's connection string to
 * choose between a DAO open of a local file and an ADO connection. It also decides whether dates
 * in SQL are quoted with apostrophes instead of #. Errors go to LastError and the error log.
 * openHDB2 opens a second ADO connection with its own quoting flag. GetCurrentCNNsql runs a query
 * on the current connection across four engines, and CloseCNNrs ends each query.
 */
#include <gtest/gtest.h>

#include "platform/vb/error.h"
#include "store/connection.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

using testing::execSql;

class ConnectionTest : public ::testing::Test {
 protected:
  testing::TestSession t;
  Session& s = t.s;
};

// Only the Jet string that names an existing file directly goes through DAO and records HdbFile.
// The |DataDirectory| form and the //server path go through ADO. Apostrophe dates are set for
// SQLite and for the unsupported SQLOLEDB.
TEST_F(ConnectionTest, ConnectionStringDecidesEngineAndDateQuoting) {
  std::filesystem::path file = testing::makeHdb(s.programFolder);
  struct Case {
    std::string conn;
    bool dao, apos;
    std::string error;  // LastError after the open
  } cases[] = {
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string() + ";User Id=admin;Password=;", true,
       false, ""},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=|DataDirectory|\\hdb.mdb;", false, false, ""},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=//fileserver/hydro/hdb.mdb;", false, false, ""},
      {"Provider=SQLite;Data Source=" + file.string(), false, true, ""},
      {"Provider=SQLOLEDB;Data Source=hydro;Initial Catalog=hdb;", false, true,
       "openHDB: Provider cannot be found. It may not be properly installed. The providers that work here "
       "are "
       "Microsoft.Jet.OLEDB and Microsoft.ACE.OLEDB (an SQLite file in the program's Access form), SQLite, "
       "PostgreSQL (a server), and Excel workbooks (.xlsx, named with \"Extended Properties=Excel 12.0\")."},
  };
  s.run.BatchMode = true;
  for (const auto& c : cases) {
    s.store.HdbConnString = c.conn;
    // LastError is cleared for each case, so each expectation sees only that open's message.
    s.run.LastError.clear();
    openHDB(s);
    EXPECT_EQ(s.store.HdbUseDAO, c.dao) << c.conn;
    EXPECT_EQ(s.store.HdbAposDates, c.apos) << c.conn;
    EXPECT_EQ(s.run.LastError, c.error) << c.conn;
    // HdbFile is empty after an ADO open even when an earlier DAO case had set it.
    EXPECT_EQ(s.store.HdbFile, c.dao ? file.string() : "") << c.conn;
    if (c.error.empty()) {
      EXPECT_TRUE(c.dao ? s.store.HdbDb.isOpen() : s.store.HdbCnn.State() == db::adStateOpen) << c.conn;
    }
  }
  // The unsupported provider's message is also the last entry written to the error log.
  EXPECT_EQ(
      s.errlog.written().back(),
      "openHDB: Provider cannot be found. It may not be properly installed. The providers that work here are "
      "Microsoft.Jet.OLEDB and Microsoft.ACE.OLEDB (an SQLite file in the program's Access form), SQLite, "
      "PostgreSQL (a server), and Excel workbooks (.xlsx, named with \"Extended Properties=Excel 12.0\").");
}

// A data source left empty names no file, with or without its semicolon: the open says so (without
// the semicolon it read past the end of the text before).
TEST_F(ConnectionTest, AnEmptyDataSourceIsSaidAsAnError) {
  s.run.BatchMode = true;
  // Both forms of an empty data source, with and without the semicolon, give the same missing-file
  // message and leave the DAO database closed.
  for (const char* conn :
       {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=;"}) {
    s.store.HdbConnString = conn;
    s.run.LastError.clear();
    openHDB(s);
    EXPECT_EQ(s.run.LastError, "openHDB: Could not find file ''.") << conn;
    EXPECT_FALSE(s.store.HdbDb.isOpen()) << conn;
  }
}

TEST_F(ConnectionTest, AWindowsDataSourceIsFoundInTheProgramFolder) {
  std::filesystem::path file = testing::makeHdb(s.programFolder, "Basin.mdb");
  // A Windows path with a drive and backslashes resolves to the file of the same name in the
  // program folder, which is opened through DAO.
  s.store.HdbConnString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Hydro\\Basin.mdb;";
  openHDB(s);
  EXPECT_EQ(s.run.LastError, "");
  EXPECT_EQ(s.store.HdbFile, file.string());
  EXPECT_TRUE(s.store.HdbDb.isOpen());
}

TEST_F(ConnectionTest, WorkbookGetsItsOptionsOnceAndAClearError) {
  // For an Excel workbook, ReadOnly=False;HDR=Yes; is appended and compacting is turned off. The
  // missing-file message adds how to make such a workbook, and the box adds a hint to check the
  // connection string.
  s.store.HdbConnString =
      "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\b.xlsx;Extended Properties=Excel 12.0;";
  openHDB(s);
  EXPECT_TRUE(s.store.HdbIsExcel);
  EXPECT_FALSE(s.display.compactAvailable);
  EXPECT_EQ(s.store.HdbConnString,
            "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\b.xlsx;Extended Properties=Excel "
            "12.0;ReadOnly=False;HDR=Yes;");
  // The engine's text, then how such a workbook is made.
  const std::string said =
      "openHDB: Could not find file 'C:\\b.xlsx'. Make an empty workbook HDB: python3 make_workbook_hdb.py "
      "'C:\\b.xlsx' (installed in share/flumewright/scripts/).";
  EXPECT_EQ(s.run.LastError, said);
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text, said +
                                    "... check connection string by 'Select Station(s)', "
                                    "'Connection'. (maybe \\Program Files (x86)\\) and then 'Save' setup.");
  std::string once = s.store.HdbConnString;
  // Opening again does not append the options a second time.
  openHDB(s);
  EXPECT_EQ(s.store.HdbConnString, once);

  std::string noSemicolon =
      "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\b.xlsx;Extended Properties=Excel 12.0";
  // When there is no trailing semicolon, one is added before the options.
  s.store.HdbConnString = noSemicolon;
  openHDB(s);
  EXPECT_EQ(s.store.HdbConnString, noSemicolon + ";ReadOnly=False;HDR=Yes;");
}

TEST_F(ConnectionTest, SecondConnectionReadOnlyOrWritable) {
  std::filesystem::path file = testing::makeHdb(s.programFolder);
  std::string conn = testing::sqliteConnString(file);
  db::AdoConnection cnn;
  db::AdoRecordset rs;
  // Mode 0 opens the SQLite file with optimistic locks, yet the insert still throws. Mode -1 lets
  // a new rsite row be written. A Jet string clears Hdb2AposDates. A missing file is reported in
  // LastError and in a box ending with a hint.
  openHDB2(s, conn, cnn, rs, 0);
  EXPECT_TRUE(s.store.Hdb2AposDates);
  EXPECT_EQ(rs.LockType, db::adLockOptimistic);
  EXPECT_THROW(cnn.Execute("insert into rupdate values (1, 'x', null, null);"), vb::Error);

  openHDB2(s, conn, cnn, rs, -1);
  rs.Open("select * from rsite where datatype_site_id=1001;", cnn);
  rs.AddNew();
  rs.Fields(0) = "1";
  rs.Fields(1) = "1001";
  rs.Update();
  rs.Close();
  EXPECT_EQ(testing::countRows(file, "select * from rsite"), 1);

  std::string jet = testing::jetConnString(file);
  openHDB2(s, jet, cnn, rs, 0);
  EXPECT_FALSE(s.store.Hdb2AposDates);

  std::string bad = "Provider=SQLite;Data Source=" + (s.programFolder / "none.db").string();
  openHDB2(s, bad, cnn, rs, 0);
  EXPECT_EQ(s.run.LastError.rfind("openHDB2: Could not find file", 0), 0u) << s.run.LastError;
  EXPECT_EQ(t.ui.boxes.back().text, s.run.LastError + "... check connection string.");
}

// Each case builds an HDB on one engine, with three rhour values 3, 7 and 5 for DSID 1001 from
// 10:00 to 12:00.
class CurrentSqlTest : public ::testing::TestWithParam<testing::HdbEngine> {
 protected:
  void SetUp() override {
    file = testing::openTestHdb(s, GetParam());
    execSql(file,
            "insert into rhour values (1001, #06/05/2024 10:00#, 3, 2);"
            "insert into rhour values (1001, #06/05/2024 11:00#, 7, 2);"
            "insert into rhour values (1001, #06/05/2024 12:00#, 5, 2);");
  }
  testing::TestSession t;
  Session& s = t.s;
  std::filesystem::path file;
};

// first is the first row's first column. second is the second column only when the query has
// exactly two columns, and otherwise int16 0. A nonzero largest starts a scan of the first column:
// 3, 7 and 5 give 7.
TEST_P(CurrentSqlTest, FirstRowSecondColumnAndLargestValue) {
  bool atEnd = false;
  vb::Variant first, second;
  double largest = -999;
  std::string sql =
      "select value from rhour where datatype_site_id=1001 and date_time>=#06/05/2024 10:00# order by "
      "date_time;";
  GetCurrentCNNsql(s, sql, atEnd, first, largest, second);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(first.toDouble(), 3);
  EXPECT_EQ(largest, 7);
  EXPECT_EQ(second, vb::Variant(int16_t(0)));
  EXPECT_EQ(sql.find('#') == std::string::npos, s.store.HdbAposDates);  // the caller's text gets the quoting
  CloseCNNrs(s);

  largest = 0;  // no scan
  std::string two = "select value, source from rhour order by date_time;";
  GetCurrentCNNsql(s, two, atEnd, first, largest, second);
  EXPECT_EQ(largest, 0);
  EXPECT_EQ(second.toDouble(), 2);
  CloseCNNrs(s);

  std::string three = "select value, source, datatype_site_id from rhour;";
  GetCurrentCNNsql(s, three, atEnd, first, largest, second);
  EXPECT_EQ(second, vb::Variant(int16_t(0)));
  CloseCNNrs(s);

  // With no rows, atEnd is true and first keeps the value it came in with.
  first = vb::Variant("unchanged");
  std::string none = "select value from rday where datatype_site_id=1001 and date_time=#06/06/2024#;";
  GetCurrentCNNsql(s, none, atEnd, first, largest, second);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(first.toString(), "unchanged");
  CloseCNNrs(s);
  // After CloseCNNrs both the ADO recordset and the DAO recordset report closed.
  EXPECT_EQ(s.store.HdbRs.State(), db::adStateClosed);
  EXPECT_FALSE(s.store.HdbDaoRsOpen);
  EXPECT_EQ(s.run.LastError, "");
}

// A query on a missing table sets atEnd. The error, prefixed with the function name, goes to
// LastError, the log and one box.
TEST_P(CurrentSqlTest, AFailingQueryIsReportedAndEndsAtEnd) {
  bool atEnd = false;
  vb::Variant first, second;
  double largest = 0;
  std::string sql = "select value from nosuchtable;";
  GetCurrentCNNsql(s, sql, atEnd, first, largest, second);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(s.run.LastError.rfind("GetCurrentCNNsql: ", 0), 0u);
  EXPECT_EQ(s.errlog.written().back(), s.run.LastError);
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text, s.run.LastError);
}

// Each instantiation is named after its engine, so a failure shows which backend it came from.
INSTANTIATE_TEST_SUITE_P(Engines, CurrentSqlTest,
                         ::testing::Values(testing::HdbEngine::Dao, testing::HdbEngine::AdoJet,
                                           testing::HdbEngine::AdoSqlite, testing::HdbEngine::AdoPostgres),
                         [](const auto& info) { return std::string(testing::engineName(info.param)); });

}  // namespace
}  // namespace fw
