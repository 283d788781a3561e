// A workbook database: the daily writer stores a period into an .xlsx through the program's
// connection string, the file is written back whole and read again by the layer and by a reader
// that shares no code with it; a write-back killed halfway leaves the old workbook; a workbook
// another program holds open is read but never written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/db/ado.h"
#include "platform/db/error.h"
#include "platform/db/workbook_backend.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "store/compact_repair.h"
#include "store/connection.h"
#include "store/daily_writer.h"
#include "store/extremes_writer.h"
#include "store/hourly_writer.h"
#include "store/unit_writer.h"
#include "support/test_hdb.h"
#include "support/test_session.h"
#include "support/test_workbook.h"

namespace fw {
namespace {

// Tests the workbook store end to end: each test builds an .xlsx in the session's program folder,
// points the store's connection string at it, runs the store's writers or the workbook backend
// directly, and checks the result through the layer's own recordsets and through an independent
// reader. WorkbookTest gives every test a fresh workbook and batch mode; its writeDays loads
// DaySeries from kDay0 (the first day of every daily series here) and calls openHDB before
// hdbdaily, so a test writes through it or opens the store itself. Other tests cover a write-back
// that fails or is killed, leftover temporary files, lock files of other programs, the DAO road,
// read-only strings, foreign sheet forms and legacy files.
const vb::VbDate kDay0 = 45444;  // 06/01/2024

// One rday row as four doubles in sheet column order; the defaulted == lets EXPECT_EQ compare
// whole vectors of rows.
struct Row {
  double dsid, date, value, source;
  bool operator==(const Row&) const = default;
};
// Lets gtest print a Row when a vector comparison fails.
std::ostream& operator<<(std::ostream& o, const Row& r) {
  return o << "{" << r.dsid << ", " << r.date << ", " << r.value << ", " << r.source << "}";
}

// The rday rows as the independent reader sees them.
std::vector<Row> rdayByPython(const std::filesystem::path& file) {
  std::vector<Row> out;
  for (const std::string& line : testing::readWorkbookWithPython(file)) {
    // Keeps only rday lines; the header is the one rday line naming datatype_site_id, so it is
    // skipped too.
    if (line.rfind("rday|", 0) != 0 || line.find("datatype_site_id") != std::string::npos) continue;
    std::vector<double> v;
    // Fields begin after the five characters of "rday|".
    size_t start = 5;
    // Each bar ends one field and the text after the last bar is pushed after the loop, so a line
    // with fields 1001, kDay0, 10.5 and 2 yields four values; std::stod throws on a field that is
    // not numeric.
    for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
      v.push_back(std::stod(line.substr(start, bar - start)));
    v.push_back(std::stod(line.substr(start)));
    // A line with any other field count is dropped, which then shows as a missing row in the
    // comparison.
    if (v.size() == 4) out.push_back({v[0], v[1], v[2], v[3]});
  }
  return out;
}

// The rday rows as the layer reads them over a connection of its own.
std::vector<Row> rdayByLayer(const std::filesystem::path& file) {
  db::AdoConnection cnn;
  cnn.ConnectionString = testing::workbookConnString(file);
  // A connection separate from the store's s.store.HdbCnn, opened for reading so the check does
  // not write the file it inspects.
  cnn.Mode = db::adModeRead;
  cnn.Open();
  db::AdoRecordset rs;
  // Ordered by date_time; the tests compare this with the independent reader's rows, which come in
  // sheet order, so both must agree on the order.
  rs.Open("select * from [rday$] order by date_time", cnn);
  std::vector<Row> out;
  for (; !rs.Eof(); rs.MoveNext())
    out.push_back(
        {rs.Value(0).toDouble(), rs.Value(1).toDate(), rs.Value(2).toDouble(), rs.Value(3).toDouble()});
  return out;
}

// Lists the temporary files of a write-back, recognised by ".writing-" in the name; an empty
// result means no write-back left a file behind.
std::vector<std::filesystem::path> leftovers(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().find(".writing-") != std::string::npos) out.push_back(e.path());
  return out;
}

class WorkbookTest : public ::testing::Test {
 protected:
  // Each test starts with a freshly made workbook at book and a connection string naming it.
  void SetUp() override {
    testing::makeWorkbook(book);
    s.store.HdbConnString = testing::workbookConnString(book);
    s.run.BatchMode = true;
  }
  // One entry per value on consecutive days from kDay0, then the count minus one is passed as the
  // last index: {10.5, 11, 12} gives index 2 and days kDay0 to kDay0 + 2, and the rows come back
  // with source 2.
  void writeDays(std::vector<double> values) {
    s.store.DaySeries.clear();
    for (size_t i = 0; i < values.size(); ++i)
      s.store.DaySeries.push_back({kDay0 + static_cast<double>(i), values[i], 0});
    openHDB(s);
    hdbdaily(s, "1001", static_cast<int32_t>(values.size()) - 1, 2, 1);
  }
  // Members initialise in declaration order: t must come first because s refers to its session and
  // book is built from s.
  testing::TestSession t;
  Session& s = t.s;
  std::filesystem::path book = s.programFolder / "hdb.xlsx";
};

TEST_F(WorkbookTest, DailyWriterStoresAPeriodThatBothReadersSee) {
  openHDB(s);
  EXPECT_EQ(s.run.LastError, "");
  EXPECT_TRUE(s.store.HdbIsExcel);
  EXPECT_FALSE(s.store.HdbUseDAO);
  // openHDB appends the read-write and header options to the string it was given.
  EXPECT_EQ(s.store.HdbConnString, testing::workbookConnString(book) + "ReadOnly=False;HDR=Yes;");

  writeDays({10.5, 11, 12});
  EXPECT_EQ(s.run.LastError, "");
  const std::vector<Row> want = {{1001, kDay0, 10.5, 2}, {1001, kDay0 + 1, 11, 2}, {1001, kDay0 + 2, 12, 2}};
  EXPECT_EQ(rdayByLayer(book), want);
  EXPECT_EQ(rdayByPython(book), want);
  // The other sheets are written back as they were.
  const auto lines = testing::readWorkbookWithPython(book);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "rsite|1|1001|Test Creek|1|Flow|cfs|cubic feet per second|00060|USGS|1|AZ|0"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "rhour|datatype_site_id|date_time|value|source"),
            lines.end());
  // A successful write-back leaves no temporary file.
  EXPECT_TRUE(leftovers(s.programFolder).empty());

  // A second pass replaces the days of its period, as on every engine: the day it has no value
  // for is gone.
  writeDays({10.5, 21});
  // After writeDays the series has two entries; appending kDay0 + 3 makes three, so the pass with
  // last index 2 covers kDay0 to kDay0 + 3 and the stored kDay0 + 2 is removed.
  s.store.DaySeries.push_back({kDay0 + 3, 13, 0});
  // Runs on the connection writeDays left open, with no openHDB in between.
  hdbdaily(s, "1001", 2, 2, 1);
  EXPECT_EQ(s.run.LastError, "");
  EXPECT_EQ(rdayByPython(book),
            (std::vector<Row>{{1001, kDay0, 10.5, 2}, {1001, kDay0 + 1, 21, 2}, {1001, kDay0 + 3, 13, 2}}));
}

// Every writer stores in a workbook what it stores in an SQLite file for the same call: the period's
// rows replaced, a protected row kept, a stored row the new series lacks removed, the open last
// hour and today's extremes written.
TEST(WorkbookWriters, EveryWriterStoresWhatAnSqliteFileStores) {
  // The whole-day part of the test clock; every seed and series entry is placed relative to it.
  const vb::VbDate today = vb::Int(testing::kTestNow);
  // A MissingValue entry marks today - 1 as a day with no value; the count at the end shows that
  // stored day removed.
  const double M = MissingValue;
  const std::vector<std::string> tables = {"rday", "rhour", "runit", "rdaymax", "rdaymin"};
  // Stored before the call: table, date column values, value, source.
  struct Seed {
    std::string table;
    vb::VbDate day, time;
    double value, source;
  };
  // Rows with source 5 are the protected ones, so rday's today - 2 keeps value 1 although the
  // series has 12 for it; today - 9 lies outside the written period and stays.
  const std::vector<Seed> seeds = {{"rday", today - 3, 0, 1, 2},
                                   {"rday", today - 2, 0, 1, 5},
                                   {"rday", today - 1, 0, 1, 2},
                                   {"rday", today - 9, 0, 9, 2},
                                   {"rhour", 0, today + 1 / 24.0, 1, 2},
                                   {"rhour", 0, today + 2 / 24.0, 1, 5},
                                   {"rhour", 0, today + 3 / 24.0, 1, 2},
                                   {"runit", 0, today + 1 / 96.0, 1, 2},
                                   {"runit", 0, today + 2 / 96.0, 1, 5},
                                   {"runit", 0, today + 3 / 96.0, 1, 2},
                                   {"rdaymax", today - 2, today - 2 + 0.25, 1, 2},
                                   {"rdaymin", today - 1, today - 1 + 0.25, 1, 5}};
  // Builds one table's sheet from the seeds in the column order of the SQL inserts below, so both
  // stores start from the same rows; extreme sheets carry date before date_time.
  auto seedSheet = [&](const std::string& table) {
    testing::SheetContent sheet{table, {}, {}};
    const bool extreme = table == "rdaymax" || table == "rdaymin";
    sheet.header = extreme
                       ? std::vector<std::string>{"datatype_site_id", "date", "date_time", "value", "source"}
                       : std::vector<std::string>{"datatype_site_id", "date_time", "value", "source"};
    for (const Seed& r : seeds) {
      if (r.table != table) continue;
      if (extreme)
        sheet.rows.push_back(
            {1001.0, vb::Variant::Date(r.day), vb::Variant::Date(r.time), r.value, r.source});
      else
        sheet.rows.push_back(
            {1001.0, vb::Variant::Date(r.table == "rday" ? r.day : r.time), r.value, r.source});
    }
    return sheet;
  };
  // Runs the five writers in the same order with the same series on whichever session it gets, so
  // the engine is the only difference between the two runs.
  auto write = [&](Session& s) {
    s.settings.writeHourly = true;  // "Write Hourly Avg"
    s.store.DaySeries = {
        {today - 4, 10, 0}, {today - 3, 11, 0}, {today - 2, 12, 0}, {today - 1, M, 0}, {today, 14, 0}};
    // Last index 4 covers today - 4 through today.
    hdbdaily(s, "1001", 4, 2, 1);
    s.store.HourSeries = {{today + 1 / 24.0, 11, 0},
                          {today + 2 / 24.0, 12, 0},
                          {today + 4 / 24.0, 14, 0},
                          {today + 4.5 / 24.0, 15, 0}};  // the open last hour at its last value's time
    // As with the daily writer, each last index is one less than its series' length: 3 for the
    // four hours, 2 for the three unit values.
    int32_t last = 3;
    hdbhourly(s, "1001", 0, 2, 0, last, 1, "", 0, testing::kTestNow);
    s.store.UnitSeries = {{today + 1 / 96.0, 11, 0}, {today + 2 / 96.0, 12, 0}, {today + 4 / 96.0, 14, 0}};
    bool written = false;
    last = 2;
    hdbunit(s, "1001", 0, 2, 1, last, written, false);
    EXPECT_TRUE(written);
    // Entry 0 of each extreme series holds zeros; the days are at indices 1 to 3, and 3 is passed
    // as the last index.
    s.store.DayMaxSeries = {
        {0, 0, 0}, {today - 2 + 0.5, 12, 0}, {today - 1 + 0.5, 13, 0}, {today + 0.5, 14, 0}};
    s.store.DayMinSeries = {{0, 0, 0}, {today - 2 + 0.5, 2, 0}, {today - 1 + 0.5, 3, 0}, {today + 0.5, 4, 0}};
    hdbdmax(s, "1001", 3, 2, 1);
    hdbdmin(s, "1001", 3, 2);
    EXPECT_EQ(s.run.LastError, "");
  };
  // Dumps all five tables as text rows with each value rounded to six places, so dates and times
  // from a sheet and from SQLite compare as equal strings; sheets selects the bracketed [name$]
  // form the workbook connection takes.
  auto rowsOf = [&](db::AdoConnection& cnn, bool sheets) {
    std::vector<std::string> out;
    for (const std::string& table : tables) {
      db::AdoRecordset rs;
      rs.Open("select * from " + (sheets ? "[" + table + "$]" : table) + " order by date_time", cnn);
      for (; !rs.Eof(); rs.MoveNext()) {
        std::string row = table;
        for (int k = 0; k < rs.FieldCount(); ++k) row += "|" + vb::CStr(vb::Round(rs.Value(k).toDouble(), 6));
        out.push_back(row);
      }
    }
    return out;
  };

  // The reference run: an SQLite store seeded with the same rows by SQL inserts.
  testing::TestSession onFile;
  const auto file = testing::openTestHdb(onFile.s, testing::HdbEngine::AdoSqlite);
  for (const Seed& r : seeds) {
    const bool extreme = r.table == "rdaymax" || r.table == "rdaymin";
    // Extreme tables get date then date_time; rday gets its day and the other tables their time.
    testing::execSql(file, "insert into " + r.table + " values (1001, " +
                               testing::dateSql(r.table == "rday" || extreme ? r.day : r.time) + ", " +
                               (extreme ? testing::dateSql(r.time) + ", " : std::string()) +
                               vb::CStr(r.value) + ", " + vb::CStr(r.source) + ")");
  }
  write(onFile.s);

  testing::TestSession inBook;
  const auto book = inBook.s.programFolder / "hdb.xlsx";
  std::vector<testing::SheetContent> sheets = testing::hdbSheets();
  sheets.erase(sheets.begin(), sheets.begin() + 2);  // rday and rhour come seeded
  for (const std::string& table : tables) sheets.push_back(seedSheet(table));
  testing::makeWorkbook(book, sheets);
  inBook.s.store.HdbConnString = testing::workbookConnString(book);
  inBook.s.run.BatchMode = true;
  // The workbook session is opened by openHDB, while the SQLite session was opened by openTestHdb.
  openHDB(inBook.s);
  write(inBook.s);

  // The SQLite rows are the expectation; the workbook must give exactly the same rows in the same
  // order.
  const std::vector<std::string> expected = rowsOf(onFile.s.store.HdbCnn, false);
  EXPECT_EQ(rowsOf(inBook.s.store.HdbCnn, true), expected);
  // Spot checks of what both hold: the open last hour, today's maximum, the protected day.
  EXPECT_NE(std::find(expected.begin(), expected.end(),
                      "rhour|1001|" + vb::CStr(vb::Round(today + 4.5 / 24, 6)) + "|15|2"),
            expected.end());
  EXPECT_NE(std::find(expected.begin(), expected.end(),
                      "rdaymax|1001|" + vb::CStr(today) + "|" + vb::CStr(today + 0.5) + "|14|2"),
            expected.end());
  EXPECT_NE(std::find(expected.begin(), expected.end(), "rday|1001|" + vb::CStr(today - 2) + "|1|5"),
            expected.end());
  EXPECT_EQ(std::count_if(expected.begin(), expected.end(),
                          [](const std::string& r) { return r.rfind("rday|", 0) == 0; }),
            5);  // today - 4, -3, -2 (protected), today and the day outside the period; today - 1 is gone
}

// A workbook's cells never take a value that is no finite number (a cell of "INF" is no number
// any reader takes): the writer leaves such a value out, as it does in every other engine.
TEST(WorkbookWriters, AValueThatIsNoFiniteNumberGetsNoCell) {
  const vb::VbDate today = vb::Int(testing::kTestNow);
  testing::TestSession inBook;
  Session& s = inBook.s;
  const auto book = s.programFolder / "hdb.xlsx";
  testing::makeWorkbook(book, testing::hdbSheets());
  s.store.HdbConnString = testing::workbookConnString(book);
  s.run.BatchMode = true;
  openHDB(s);
  s.settings.writeHourly = true;  // "Write Hourly Avg"
  s.store.HourSeries = {{today + 1 / 24.0, 11, 0},
                        {today + 2 / 24.0, std::numeric_limits<double>::infinity(), 0},
                        {today + 3 / 24.0, 13, 0}};
  int32_t last = 2;
  // Last index 2 covers all three hours; the infinite one is left out rather than written in
  // another form, so the sheet holds two rows.
  hdbhourly(s, "1001", 0, 2, 0, last, 1, "", 0, testing::kTestNow);
  db::AdoRecordset rs;
  rs.Open("select * from [rhour$] order by date_time", s.store.HdbCnn);
  std::vector<double> values;
  // Column 2 is value in rhour's column order.
  for (; !rs.Eof(); rs.MoveNext()) values.push_back(rs.Value(2).toDouble());
  EXPECT_EQ(values, (std::vector<double>{11, 13}));
}

// A change outside a writer's pass is written at once; a time of day comes back as the same date
// after the file's 16 digits.
TEST_F(WorkbookTest, AStatementOutsideAPassIsWrittenAtOnceAndTimesComeBackExactly) {
  openHDB(s);
  // Execute returns the number of rows affected, 1 for each insert.
  EXPECT_EQ(s.store.HdbCnn.Execute("insert into [rhour$] values (1001, #06/04/2024 00:15#, 1, 2);"), 1);
  EXPECT_EQ(s.store.HdbCnn.Execute("insert into [rhour$] values (1001, #06/04/2024 13:45#, 2, 2);"), 1);
  // Closing and reopening makes the select see what the file holds rather than what the connection
  // kept.
  s.store.HdbCnn.Close();
  openHDB(s);
  db::AdoRecordset rs;
  // An exact equality on a time of day finds the row only if the stored serial number comes back
  // unchanged.
  rs.Open("select value from [rhour$] where date_time=#06/04/2024 13:45#", s.store.HdbCnn);
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs.Value(0).toDouble(), 2);
  int rows = 0;
  // The independent reader sees both rows too, so each insert reached the file.
  for (const std::string& line : testing::readWorkbookWithPython(book))
    rows += line.rfind("rhour|1001|", 0) == 0;
  EXPECT_EQ(rows, 2);
}

TEST_F(WorkbookTest, RowsSavedByAnotherProgramMeanwhileAreKept) {
  openHDB(s);
  auto sheets = testing::hdbSheets();
  // Index 0 of the default sheet list is rday, as the rday checks below show.
  sheets[0].rows.push_back({1002.0, vb::Variant::Date(kDay0), 7.0, 1.0});
  // Rewriting the file after openHDB stands for another program saving it while the connection is
  // open.
  testing::makeWorkbook(book, sheets);  // saved elsewhere after the open
  s.store.DaySeries = {{kDay0, 10, 0}};
  hdbdaily(s, "1001", 0, 2, 1);
  EXPECT_EQ(s.run.LastError, "");
  // Site 1002's row saved meanwhile is still there, ahead of the row the pass added.
  EXPECT_EQ(rdayByPython(book), (std::vector<Row>{{1002, kDay0, 7, 1}, {1001, kDay0, 10, 2}}));
}

// Rows read before another program saved the workbook are not written back over its rows.
TEST_F(WorkbookTest, AnEditOfRowsReadBeforeAnotherProgramSavedIsRefused) {
  writeDays({1, 2});
  db::AdoRecordset rs;
  // Optimistic locking, so the edit is checked when Update writes rather than when the recordset
  // is opened.
  rs.LockType = db::adLockOptimistic;
  rs.Open("select * from [rday$] order by date_time", s.store.HdbCnn);
  auto sheets = testing::hdbSheets();
  sheets[0].rows = {{1002.0, vb::Variant::Date(kDay0), 7.0, 1.0},
                    {1001.0, vb::Variant::Date(kDay0 + 1), 2.0, 2.0}};
  testing::makeWorkbook(book, sheets);
  const std::string saved = testing::readFile(book);
  // The recordset was read from the earlier file, so after this reread its rows are stale.
  s.store.HdbCnn.Execute("select * from [rsite$]");  // reads the saved workbook again
  // Field 2 is value.
  rs.Fields(2) = 50.0;
  try {
    rs.Update();
    ADD_FAILURE() << "the edit was written";
  } catch (const vb::Error& e) {
    EXPECT_NE(e.description().find("no longer current, so nothing was written"), std::string::npos)
        << e.description();
  }
  // The file is byte for byte what the other program saved.
  EXPECT_EQ(testing::readFile(book), saved);
}

TEST_F(WorkbookTest, AFailedWriteBackLeavesTheOldWorkbookAndTheLayerConsistent) {
  writeDays({1, 2});
  const std::string before = testing::readFile(book);
  // The hook lives on the workbook backend, reached by casting the connection's backend; the
  // assert stops the test if another backend is in use.
  auto workbook = std::dynamic_pointer_cast<db::WorkbookBackend>(s.store.HdbCnn.backend());
  ASSERT_TRUE(workbook);
  // Raises just before the temporary file would replace the workbook, so the write-back fails
  // after the new file is complete.
  workbook->setBeforeRename(
      [](const std::filesystem::path&) { db::raise(db::err::EngineFailure, "disk full"); });
  s.store.DaySeries = {{kDay0, 5, 0}, {kDay0 + 1, 6, 0}};
  hdbdaily(s, "1001", 1, 2, 1);
  // Cleared at once so the later pass in this test reaches the file.
  workbook->setBeforeRename(nullptr);
  // The raised description reaches LastError through hdbdaily.
  EXPECT_NE(s.run.LastError.find("disk full"), std::string::npos) << s.run.LastError;
  EXPECT_EQ(testing::readFile(book), before);
  // The failed write-back's temporary file is removed as well.
  EXPECT_TRUE(leftovers(s.programFolder).empty());
  // The pass was rolled back in memory too: the next pass writes from the old rows.
  s.run.LastError.clear();
  s.store.DaySeries = {{kDay0 + 2, 3, 0}};
  hdbdaily(s, "1001", 0, 2, 1);
  EXPECT_EQ(s.run.LastError, "");
  // kDay0 and kDay0 + 1 still hold 1 and 2, not 5 and 6, and the new day follows them.
  EXPECT_EQ(rdayByLayer(book),
            (std::vector<Row>{{1001, kDay0, 1, 2}, {1001, kDay0 + 1, 2, 2}, {1001, kDay0 + 2, 3, 2}}));
}

TEST_F(WorkbookTest, AProcessKilledDuringTheWriteBackLeavesTheOldWorkbook) {
  writeDays({1, 2});
  const std::string before = testing::readFile(book);
  // The child dies by SIGKILL in the middle of the write-back while the test process goes on.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The new workbook is complete in its temporary file when the process dies.
    db::WorkbookBackend b(book, false);
    // SIGKILL cannot be caught, so nothing in the child cleans up and its temporary file stays.
    b.setBeforeRename([](const std::filesystem::path&) { ::kill(::getpid(), SIGKILL); });
    // begin returns the level commit takes; the write-back, and so the kill, happens inside
    // commit.
    db::TxnId level = b.begin();
    b.insertRow("rday", {"datatype_site_id", "date_time", "value", "source"},
                {1001.0, vb::Variant::Date(kDay0 + 5), 99.0, 2.0});
    b.commit(level);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child must have died by the signal; a normal exit would mean the hook never ran.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(testing::readFile(book), before);
  EXPECT_EQ(rdayByPython(book), (std::vector<Row>{{1001, kDay0, 1, 2}, {1001, kDay0 + 1, 2, 2}}));
  EXPECT_EQ(rdayByLayer(book).size(), 2u);

  // The killed program's temporary workbook is removed by the next open for writing, once it is a
  // few seconds old; one that a writer still holds stays.
  const std::vector<std::filesystem::path> killed = leftovers(s.programFolder);
  // Exactly one leftover: the killed child's.
  ASSERT_EQ(killed.size(), 1u);
  // A second file named like a temporary workbook, standing for one that another writer is still
  // writing.
  const std::filesystem::path held = s.programFolder / ".hdb.xlsx.writing-Held01";
  testing::writeFile(held, "half a workbook");
  const int fd = ::open(held.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // An exclusive flock marks it as held; the cleanup must skip it while the lock lasts.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  { db::WorkbookBackend young(book, false); }
  EXPECT_EQ(leftovers(s.programFolder).size(), 2u);
  // Both files are aged by a minute, past the few seconds the cleanup waits.
  for (const auto& f : {killed[0], held})
    std::filesystem::last_write_time(f,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
  { db::WorkbookBackend reader(book, true); }
  EXPECT_EQ(leftovers(s.programFolder).size(), 2u);
  { db::WorkbookBackend writer(book, false); }
  EXPECT_EQ(leftovers(s.programFolder), std::vector<std::filesystem::path>{held});
  ::close(fd);
  { db::WorkbookBackend writer(book, false); }
  // With the lock released, the next writer removes the held file too.
  EXPECT_TRUE(leftovers(s.programFolder).empty());
}

TEST_F(WorkbookTest, AWorkbookAnotherProgramHoldsIsReadButNeverWritten) {
  writeDays({1, 2});
  const std::string before = testing::readFile(book);
  // Both lock-file name forms are tried; each is created beside the workbook and removed at the
  // end of its pass.
  for (const std::string lock : {"~$hdb.xlsx", ".~lock.hdb.xlsx#"}) {
    SCOPED_TRACE(lock);
    testing::writeFile(s.programFolder / lock, "someone");
    s.run.LastError.clear();
    openHDB(s);
    // Opening succeeds despite the lock file, since reading is allowed.
    EXPECT_EQ(s.run.LastError, "");
    bool atEnd = true;
    vb::Variant first, second;
    // Starts below any stored value; after the call it holds 2, the larger of the two stored
    // values.
    double largest = -999;
    // The plain table name rday, without brackets, is accepted for a read.
    std::string sql = "select value from rday where datatype_site_id=1001;";
    GetCurrentCNNsql(s, sql, atEnd, first, largest, second);
    CloseCNNrs(s);
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(largest, 2);

    s.store.DaySeries = {{kDay0, 5, 0}};
    // The write is refused and LastError names the lock file it found.
    hdbdaily(s, "1001", 0, 2, 1);
    EXPECT_NE(s.run.LastError.find("is open in another program (its lock file '" + lock +
                                   "' is there); nothing was written"),
              std::string::npos)
        << s.run.LastError;
    // The last error-log entry names the lock file as well.
    EXPECT_NE(s.errlog.written().back().find(lock), std::string::npos);
    // A direct statement on the connection is refused too, by an exception rather than through
    // LastError.
    EXPECT_THROW(s.store.HdbCnn.Execute("delete from [rday$];"), vb::Error);
    EXPECT_EQ(testing::readFile(book), before);
    std::filesystem::remove(s.programFolder / lock);
  }
  // Once the other program has closed it, the same connection writes again.
  s.run.LastError.clear();
  // The same connection, with no lock file left, deletes the value-1 row and writes the file.
  EXPECT_EQ(s.store.HdbCnn.Execute("delete from [rday$] where value=1;"), 1);
  EXPECT_EQ(rdayByPython(book), (std::vector<Row>{{1001, kDay0 + 1, 2, 2}}));
}

// A Jet string naming a workbook takes the DAO road, with the tables under their own names.
TEST_F(WorkbookTest, AJetStringNamingAWorkbookIsWrittenOverDao) {
  // The path in the string is not the test's folder, yet openHDB resolves it to book, as HdbFile
  // shows.
  s.store.HdbConnString =
      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Hydro\\hdb.xlsx;Extended Properties=Excel 8.0;";
  openHDB(s);
  ASSERT_EQ(s.run.LastError, "");
  EXPECT_TRUE(s.store.HdbUseDAO);
  EXPECT_FALSE(s.store.HdbIsExcel);
  EXPECT_EQ(s.store.HdbFile, book.string());
  s.store.HdbDb = s.store.DaoEngine->OpenDatabase(s.store.HdbFile, false, false);  // as a run reopens it
  s.store.DaySeries = {{kDay0, 4, 0}, {kDay0 + 1, 5, 0}};
  hdbdailyDAO(s, "1001", 1, 2, 1);
  EXPECT_EQ(s.run.LastError, "");
  EXPECT_EQ(rdayByPython(book), (std::vector<Row>{{1001, kDay0, 4, 2}, {1001, kDay0 + 1, 5, 2}}));

  // The daily compaction keeps a copy of the workbook as its backup.
  const std::string written = testing::readFile(book);
  s.store.HdbDb.Close();
  CompactRepair(s);
  EXPECT_EQ(s.run.LastError, "");
  // The compaction leaves the workbook's bytes unchanged, and the backup in BatchBackup holds the
  // same bytes.
  EXPECT_EQ(testing::readFile(book), written);
  EXPECT_EQ(testing::readFile(s.programFolder / "BatchBackup" / "hdb_backup.xlsx"), written);
}

TEST_F(WorkbookTest, ReadOnlyTrueInTheStringOpensTheWorkbookForReadingOnly) {
  const std::string before = testing::readFile(book);
  // The string already carries ReadOnly=True, and that opens the workbook for reading only.
  s.store.HdbConnString = testing::workbookConnString(book) + "ReadOnly=True;HDR=Yes;";
  openHDB(s);
  ASSERT_EQ(s.run.LastError, "");
  EXPECT_THROW(s.store.HdbCnn.Execute("insert into [rday$] values (1001, #06/01/2024#, 1, 2);"), vb::Error);
  EXPECT_EQ(testing::readFile(book), before);
}

// The forms other spreadsheet programs write: inline and rich texts, cells without references,
// prefixed element names, a date in a format of the workbook's own, a formula's last value.
TEST_F(WorkbookTest, SheetsInTheFormsOtherProgramsWriteAreRead) {
  // Namespace URIs of the sheet format's main and relationships schemas, used in the parts below.
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // Hand-made parts: one relationship target with a leading slash, a custom date format 164 on
  // cell style 1, a shared string split into runs plus a phonetic run, the x: prefix on every
  // element, cells with no references, a formula with a cached value, an error cell, a boolean
  // cell, a row jumping to 4, and a sheet whose first row has only B1.
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                              "\"><sheets><sheet name=\"rday\" sheetId=\"1\" r:id=\"rId1\"/>"
                              "<sheet name=\"notes\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Target=\"/xl/worksheets/a.xml\" Type=\"t\"/>"
       "<Relationship Id=\"rId2\" Target=\"worksheets/b.xml\" Type=\"t\"/></Relationships>"},
      {"xl/styles.xml",
       "<styleSheet xmlns=\"" + main +
           "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd&quot; at "
           "&quot;hh:mm\"/>"
           "</numFmts><cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs><xf numFmtId=\"0\"/>"
           "<xf numFmtId=\"164\"/><xf numFmtId=\"2\"/></cellXfs></styleSheet>"},
      {"xl/sharedStrings.xml",
       "<sst xmlns=\"" + main +
           "\"><si><r><t>Test </t></r><r><t>Creek</t></r><rPh><t>x</t></rPh></si></sst>"},
      {"xl/worksheets/a.xml",
       "<x:worksheet xmlns:x=\"" + main +
           "\"><x:sheetData>"
           "<x:row><x:c t=\"inlineStr\"><x:is><x:t>datatype_site_id</x:t></x:is></x:c><x:c "
           "t=\"inlineStr\"><x:is><x:t>date_time</x:t></x:is></x:c>"
           "<x:c t=\"inlineStr\"><x:is><x:t>value</x:t></x:is></x:c><x:c "
           "t=\"inlineStr\"><x:is><x:t>source</x:t></x:is></x:c></x:row>"
           "<x:row><x:c><x:v>1001</x:v></x:c><x:c s=\"1\"><x:v>45444.5</x:v></x:c><x:c "
           "s=\"2\"><x:f>1+1</x:f><x:v>2.5</x:v></x:c>"
           "<x:c t=\"e\"><x:v>#N/A</x:v></x:c></x:row>"
           "<x:row r=\"4\"><x:c r=\"A4\"><x:v>1002</x:v></x:c><x:c r=\"C4\" "
           "t=\"b\"><x:v>1</x:v></x:c></x:row>"
           "</x:sheetData></x:worksheet>"},
      {"xl/worksheets/b.xml",
       "<worksheet xmlns=\"" + main +
           "\"><sheetData><row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c></row>"
           "<row r=\"2\"><c r=\"A2\" t=\"str\"><v>a &amp; b</v></c></row></sheetData></worksheet>"},
  };
  const auto file = s.programFolder / "other.xlsx";
  int error = 0;
  // libzip writes the parts into a new archive, truncating any existing file.
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, text] : parts) {
    // Flag 0 leaves the buffer owned by parts, which must live until zip_close, when libzip reads
    // it.
    zip_source_t* src = zip_source_buffer(zip, text.data(), text.size(), 0);
    // On success the archive takes the source; names are marked as UTF-8.
    ASSERT_GE(zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(zip), 0);

  // Opened directly on the backend for reading only, with no connection.
  db::WorkbookBackend b(file, true);
  db::QueryResult r = b.run("select * from rday order by rowid");
  // Two data rows: the one after the header and row 4.
  ASSERT_EQ(r.rowCount(), 2u);
  ASSERT_EQ(r.columns.size(), 4u);
  // date_time is typed as a date because its cell style 1 resolves to format 164, whose code holds
  // date parts; style 2 resolves to built-in format 2, and that column stays numeric.
  EXPECT_EQ(r.columns[1].kind, db::ColumnKind::Date);
  EXPECT_EQ(r.cells[0].toDouble(), 1001);
  EXPECT_EQ(r.cells[1].type(), vb::VarType::Date);
  EXPECT_EQ(r.cells[1].toDouble(), 45444.5);
  EXPECT_EQ(r.cells[2].toDouble(), 2.5);
  // The error cell reads as null.
  EXPECT_TRUE(r.cells[3].isNull());
  EXPECT_EQ(r.cells[4].toDouble(), 1002);
  // Row 4 has no B cell, so that value is null; C4 holds the boolean.
  EXPECT_TRUE(r.cells[5].isNull());
  EXPECT_EQ(r.cells[6].toDouble(), -1);  // TRUE, as a stored boolean reads
  r = b.run("select * from notes");
  ASSERT_EQ(r.columns.size(), 2u);
  EXPECT_EQ(r.columns[0].name, "F1");  // a blank header cell
  // B1 takes shared string 0, its two runs joined and the phonetic text left out.
  EXPECT_EQ(r.columns[1].name, "Test Creek");
  ASSERT_EQ(r.rowCount(), 1u);
  // A2 is a str-typed cell, its entity decoded.
  EXPECT_EQ(r.cells[0].toString(), "a & b");
}

TEST_F(WorkbookTest, ALegacyWorkbookIsRefusedWithTheConversionNamed) {
  // 512 bytes: the eight bytes shown, then zeros.
  std::string ole = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
  // The .xlsx name holds the same bytes, so the refusal goes by content, not by extension.
  for (const std::string name : {"old.xls", "old.xlsx"}) {
    testing::writeFile(s.programFolder / name, ole);
    s.store.HdbConnString =
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + name + ";Extended Properties=Excel 8.0|;";
    s.run.LastError.clear();
    openHDB(s);
    // The message names the workbook, its legacy form and the conversion to make.
    EXPECT_NE(s.run.LastError.find("openHDB: The workbook '"), std::string::npos) << s.run.LastError;
    EXPECT_NE(s.run.LastError.find("legacy Excel 97-2003 form (.xls)"), std::string::npos) << s.run.LastError;
    EXPECT_NE(s.run.LastError.find("save it as an Excel workbook (.xlsx)"), std::string::npos)
        << s.run.LastError;
  }
}

}  // namespace
}  // namespace fw
