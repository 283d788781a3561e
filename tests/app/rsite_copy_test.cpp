// Copies of a station line into table rsite, on an SQLite database reached through the second
// connection, and the database editor companion opened on the line afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/rsite_copy.h"
#include "app/station_editor.h"
#include "platform/process/process_runner.h"
#include "session/session.h"
#include "setup_support.h"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test gets a fresh SQLite database reached through HdbConnString, a recording process runner
// in place of real launches, and an empty Tablewise.exe so the companion's path exists; the tests
// check only the command lines the runner records.
class RsiteCopyTest : public ::testing::Test, protected testing::SetupSession {
 protected:
  void SetUp() override {
    hdb = testing::makeHdb(folder.path());
    s.HdbConnString = testing::sqliteConnString(hdb);
    s.processes = runner;
    std::filesystem::create_directories(folder / "Table wise");
    testing::writeFile(folder / "Table wise" / "Tablewise.exe", "");
    // The trailing slash is needed because tablewise() appends the program name directly to this
    // folder.
    s.TablewiseFolder = (folder / "Table wise").string() + "/";
    // Row 0 is the grid's header and row 1 is the single station line the tests fill in.
    grid().setRows(2);
  }
  StationGrid& grid() { return s.Form2.MSFlexGrid1; }
  // Cells go into row 1 from column 1 on, leaving column 0 alone, and the row is selected so the
  // copy commands act on this line.
  void line(const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) grid().TextMatrix(1, static_cast<int>(i) + 1) = cells[i];
    grid().Row = grid().RowSel = 1;
  }
  // Counts the rsite rows that match a where-clause, so one expectation can pin several columns of
  // a single record.
  int records(const std::string& where) {
    return testing::countRows(hdb, "select * from rsite where " + where);
  }
  int allRecords() { return testing::countRows(hdb, "select * from rsite"); }
  std::string tablewise() const { return s.TablewiseFolder + "Tablewise.exe"; }

  std::filesystem::path hdb;
  std::shared_ptr<RecordingProcessRunner> runner = std::make_shared<RecordingProcessRunner>();
};

// For the dsid "-30012" the test expects site_id '12' and datatype_id 30, taken from the digits
// 30012, with '-' in the text columns that a COMPUTE line leaves empty.
TEST_F(RsiteCopyTest, MenuCopyOfAComputeLineThenTablewiseOnIt) {
  line({"COMPUTE-Unit", "-30012", "runoff", "My New Site, NV"});
  ui.answers = {MsgResult::Yes};
  mnuPopupRsite_Click(s);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ADD this line to or EDIT table RSITE?");
  // The box's title is the line's fourth cell, the station name.
  EXPECT_EQ(ui.boxes[0].title, "My New Site, NV");
  EXPECT_EQ(
      records("datatype_site_id=-30012 and site_id='12' and datatype_id=30 and site_digit=0 and "
              "source='COMPUTE' and unit='-' and unit_name='-' and parameter_code='-' and state='-' and "
              "datatype_name='runoff' and site_name='My New Site, NV'"),
      1);
  ASSERT_EQ(runner->started.size(), 1u);
  // The companion gets the dsid and the table name joined into one argument.
  EXPECT_THAT(runner->started[0], ElementsAre(tablewise(), "-30012,rsite"));
  EXPECT_FALSE(s.Form2.RsiteLaunch);

  // Again: the record exists, nothing is written, the companion opens on it.
  ui.answers = {MsgResult::Yes};
  mnuPopupRsite_Click(s);
  EXPECT_EQ(allRecords(), 1);
  EXPECT_EQ(runner->started.size(), 2u);
  // No: nothing at all.
  ui.answers = {MsgResult::No};
  mnuPopupRsite_Click(s);
  EXPECT_EQ(runner->started.size(), 2u);
}

// Two dsids expand to four records: melt 10012, snow water content 23012, and the negative -25012
// snow age and -31012 albedo for the same site. The site name is cut at the '-', so "Upper
// Basin-North" is stored as 'Upper Basin', and data type names are stored in lower case.
TEST_F(RsiteCopyTest, MenuCopyOfASnowmeltLineAddsFourRecords) {
  line({"SNOWMELT-Hour", "10012, 23012", "Melt, Snow Water Content", "Upper Basin-North, NV", "0"});
  ui.answers = {MsgResult::Yes};
  mnuPopupRsite_Click(s);
  EXPECT_EQ(allRecords(), 4);
  // The melt record's parameter_code lists the three other dsids of the group at its end.
  EXPECT_EQ(
      records("datatype_site_id=10012 and datatype_name='melt' and unit='inches' and site_name='Upper Basin' "
              "and source='SNOWMELT' and parameter_code like '%,-23012,-25012,-31012' and "
              "parameter_code like '17XXX,18XXX,%'"),
      1);
  EXPECT_EQ(records("datatype_site_id=23012 and datatype_name='snow water content' and unit='inches' and "
                    "parameter_code='Computed' and datatype_id=23"),
            1);
  EXPECT_EQ(
      records("datatype_site_id=-25012 and datatype_name='snow age' and unit='days' and unit_name='days' and "
              "parameter_code='Computed' and datatype_id=25 and site_id='12'"),
      1);
  EXPECT_EQ(
      records(
          "datatype_site_id=-31012 and datatype_name='albedo' and unit='%' and parameter_code='Computed'"),
      1);
  EXPECT_THAT(runner->started.at(0), ElementsAre(tablewise(), "10012,rsite"));
}

// The right-click path asks two questions: Yes adds the line, and No to the second question starts
// no companion.
TEST_F(RsiteCopyTest, RightClickCopiesByDataType) {
  struct Case {
    std::vector<std::string> cells;
    std::vector<std::string> wheres;  // one per record expected
  };
  const std::vector<Case> cases = {
      {{"XXXXX", "10003", "Rainfall", "Ridge Gauge, NV"},
       {"datatype_site_id=10003 and unit='inches' and unit_name='inches' and parameter_code='-' and "
        "source='XXXXX'"}},
      {{"NEXRAD-ABC", "10004", "Rainfall", "Radar Point, NV"},
       {"datatype_site_id=10004 and unit='inches' and parameter_code='N0Q-Ridge2' and source='NEXRAD-ABC'"}},
      {{"XXXXX", "1005", "Flow", "Creek, NV"},
       {"datatype_site_id=1005 and unit='-' and unit_name='-' and parameter_code='-' and datatype_id=1"}},
      {{"WX-Hour", "16006, 17006", "Dew Point, Air Temperature", "Hill, NV"},
       {"datatype_site_id=16006 and hex(unit)='B066' and parameter_code='Air_Temp,Surfce_Temp' and "
        "source='WX'",
        "datatype_site_id=17006 and hex(unit_name)='B066' and parameter_code='Computed' and "
        "datatype_name='air temperature'"}},
      {{"WX-Hour", "17009, 18009", "Air Temperature, Humidity", "Hill, NV"},
       {"datatype_site_id=17009 and unit='inches' and parameter_code='Rainfall,Snowfall'",
        "datatype_site_id=18009 and parameter_code='Computed'"}},
      {{"SNOW", "21007, 10007", "Snow Depth, Rainfall", "Pass, NV"},
       {"datatype_site_id=21007 and unit='inches' and parameter_code='Snow Depth,% Density'",
        "datatype_site_id=10007"}},
      {{"SNOWCAST-Day", "10008 , 23008", "Melt, Snow Water Content", "Peak, NV"},
       {"datatype_site_id=10008 and unit='inches' and parameter_code like '%,-23008,-25008,-31008'",
        "datatype_site_id=23008"}},
  };
  // A running total of the expected records, so allRecords() also catches stray records written by
  // any earlier case.
  int total = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cells[1]);
    ui.boxes.clear();
    line(c.cells);
    ui.answers = {MsgResult::Yes, MsgResult::No};
    rsiteRightClickCopy(s);
    // On failure, the text of the last box shows which question or error stopped the copy.
    ASSERT_EQ(ui.boxes.size(), 2u) << ui.boxes.back().text;
    EXPECT_EQ(ui.boxes[0].text, "ADD this line to table RSITE?");
    EXPECT_EQ(ui.boxes[1].text, "Do you want to edit/complete table RSITE now?");
    for (const auto& w : c.wheres) EXPECT_EQ(records(w), 1) << w;
    total += static_cast<int>(c.wheres.size());
    EXPECT_EQ(allRecords(), total);
  }
  // No was given to every "edit now" question, so across all the cases nothing was started.
  EXPECT_TRUE(runner->started.empty());
  // Yes to the last question opens the companion and marks the list changed.
  ui.answers = {MsgResult::No, MsgResult::Yes};
  rsiteRightClickCopy(s);
  EXPECT_TRUE(s.Form2.ListDirty);
  EXPECT_THAT(runner->started.at(0), ElementsAre(tablewise(), "10008,rsite"));
}

// With 23012 already present, the copy adds 10012 and then stops: two records in all, and no snow
// age or albedo records.
TEST_F(RsiteCopyTest, ATwoDsidLineWhoseSecondRecordExistsStopsAfterTheFirst) {
  testing::execSql(hdb, "insert into rsite (site_id, datatype_site_id) values ('12', 23012)");
  line({"SNOWMELT-Hour", "10012, 23012", "Melt, Snow Water Content", "Upper Basin, NV"});
  ui.answers = {MsgResult::Yes};
  mnuPopupRsite_Click(s);
  EXPECT_EQ(allRecords(), 2);
  EXPECT_EQ(records("datatype_site_id=10012"), 1);
}

// Each faulty dsid brings a second box after the add question; it names the fault, and nothing is
// written or started.
TEST_F(RsiteCopyTest, FaultyDsidsAreReportedAndEndTheCopy) {
  struct Case {
    std::string dsid, message;
  };
  const std::vector<Case> cases = {
      {"12", "shorter than three characters"},
      {"10a3", "\"10a3\" is not a whole number"},
      {"1001, x", "\"x\" is not a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dsid);
    ui.boxes.clear();
    line({"XXXXX", c.dsid, "Flow", "Creek, NV"});
    ui.answers = {MsgResult::Yes};
    mnuPopupRsite_Click(s);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_THAT(ui.boxes[1].text, HasSubstr(c.message));
    EXPECT_EQ(allRecords(), 0);
    EXPECT_TRUE(runner->started.empty());
  }
  // A database that cannot be opened is reported by the connection and ends the copy.
  ui.boxes.clear();
  // The database file sits in a folder that does not exist.
  s.HdbConnString = testing::sqliteConnString(folder / "missing" / "none.db");
  line({"XXXXX", "1001", "Flow", "Creek, NV"});
  ui.answers = {MsgResult::Yes};
  mnuPopupRsite_Click(s);
  // At least two boxes: the question and at least one report from the connection.
  EXPECT_GE(ui.boxes.size(), 2u);
  EXPECT_TRUE(runner->started.empty());
}

// A right-click in free selection mode pops the menu with the grid switched to row selection on
// MouseRow across every column. Free mode is restored afterwards, and no question is asked.
TEST_F(RsiteCopyTest, RightClickOnTheBorderInEditModePopsTheMenuAndCopiesNothing) {
  line({"XXXXX", "1001", "Flow", "Creek, NV"});
  grid().setRows(4);
  int popups = 0;
  s.Form2.PopupMenu = [&] {
    ++popups;
    EXPECT_EQ(grid().SelectionMode, kSelectionByRow);
    EXPECT_EQ(grid().Row, 3);
    EXPECT_EQ(grid().ColSel, grid().Cols() - 1);
  };
  grid().SelectionMode = kSelectionFree;
  grid().MouseRow = 3;
  MSFlexGrid1_MouseDown(s, 2, 100.0f, 800.0f);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(grid().SelectionMode, kSelectionFree);
  EXPECT_TRUE(ui.boxes.empty());
  // In pick mode a right-click anywhere copies the selected line.
  grid().SelectionMode = kSelectionByRow;
  grid().Row = grid().RowSel = 1;
  ui.answers = {MsgResult::Yes, MsgResult::No};
  // In row mode the same button only copies, whatever the position: the popup count stays at 1.
  MSFlexGrid1_MouseDown(s, 2, 3000.0f, 300.0f);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(records("datatype_site_id=1001"), 1);
}

}  // namespace
}  // namespace fw
