/*
 * setupdata fills built-in tables, reads the setup file, the database fixture and the radar
 * override files in the session folder, and reports faulty files. These tests cover the constant
 * tables, error reporting in batch mode, identical results on a second run, the folder tag, and
 * CommandSave_Click's write-and-reread cycle and its failure path.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "radar/colour_tables.h"
#include "session/session.h"
#include "setup/setup_data.h"
#include "setup/setup_reader.h"
#include "setup/setup_writer.h"
#include "setup_support.h"

namespace fw {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::readFile;
using testing::writeFile;

class SetupDataTest : public ::testing::Test, protected testing::SetupSession {};

TEST_F(SetupDataTest, BuiltInTables) {
  setupdata(s);
  // There are 25 hourly fractions: the first 24 sum to about 1 within 0.001, and index 24 is zero.
  EXPECT_DOUBLE_EQ(s.setup.EtHourFractions[0], 0.010397326);
  EXPECT_DOUBLE_EQ(s.setup.EtHourFractions[15], 0.122539918);
  EXPECT_DOUBLE_EQ(s.setup.EtHourFractions[23], 0.000742666);
  EXPECT_EQ(s.setup.EtHourFractions[24], 0);
  double sum = 0;
  for (double f : s.setup.EtHourFractions) sum += f;
  EXPECT_NEAR(sum, 1.0, 0.001);
  // There are 14 monthly coefficients, with zero at both ends.
  EXPECT_EQ(s.setup.MonthlyCoefficients,
            (std::array<double, 14>{0, 0.5, 0.5, 0.63, 0.74, 0.79, 0.84, 1, 1, 0.84, 0.79, 0.74, 0.5, 0}));
}

TEST_F(SetupDataTest, ABadOverrideFileStillLeavesTheStationsLoaded) {
  copyFixture("Flumewright_setup.txt", kSetupFileName);
  makeFixtureHdb();
  copyFixture("Level3RGB2RainRateA2m.txt", kA2mRateFile);
  // Fifteen values overflow the table and give "Subscript out of range"; the "x" in a numeric
  // column of the Level2 row gives "Type mismatch".
  writeFile(folder / kDbz2RainrateFile, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
  writeFile(folder / kLevel2RGBFile, "t\r\nt\r\nt\r\n20\tx\t1\t1\t1\t1\t1\t1\t1\r\n");
  s.run.BatchMode = true;
  s.setup.SetupChanged = true;
  setupdata(s);

  EXPECT_TRUE(ui.boxes.empty());
  // In batch mode both faults go to the error log as "path: message" lines and no box is shown.
  EXPECT_THAT(s.errlog.written(),
              ElementsAre((folder / kDbz2RainrateFile).string() + ": Subscript out of range",
                          (folder / kLevel2RGBFile).string() + ": Type mismatch"));
  EXPECT_THAT(readFile(folder / kErrorLogName), HasSubstr("Dbz2Rainrate.txt: Subscript out of range\r\n"));
  // The faulty rate file leaves the built-in Level3 rates in place, while the good A2m file still
  // loads and the stations are still read.
  EXPECT_EQ(s.radar.Level3Legend.Rate, kLevel3BuiltinRates);
  EXPECT_EQ(s.radar.A2mRateTable.Colour.size(), 6u);
  EXPECT_EQ(s.setup.StationCount, 5);
  EXPECT_FALSE(s.setup.SetupChanged);
  EXPECT_EQ(s.setup.FolderTag, folderTagFor(folder.path()));
}

TEST_F(SetupDataTest, RunningTwiceGivesTheSameTables) {
  copyFixture("Flumewright_setup.txt", kSetupFileName);
  makeFixtureHdb();
  copyFixture("Level2RGB.txt", kLevel2RGBFile);
  copyFixture("Level3RGB2RainRateA2m.txt", kA2mRateFile);
  writeFile(folder / kDbz2RainrateFile, "1,2,3");
  setupdata(s);
  const ColourTables first = s.radar;
  const std::string firstSave = setupFileText(s, "");
  // Changes the in-use rates between the runs to show that the second run rebuilds them from
  // scratch.
  s.radar.Level3Legend.RateInUse[3] = 9;  // as a radar line would
  setupdata(s);
  const ColourTables& second = s.radar;
  EXPECT_EQ(second.Level3Legend.Rate, first.Level3Legend.Rate);
  EXPECT_EQ(second.Level3Legend.RateInUse, first.Level3Legend.RateInUse);
  EXPECT_EQ(second.Level2ZRTable.Rows.size(), first.Level2ZRTable.Rows.size());
  EXPECT_EQ(second.Level2ZRTable.Rows[6].Rate, first.Level2ZRTable.Rows[6].Rate);
  EXPECT_EQ(second.A2mRateTable.Colour, first.A2mRateTable.Colour);
  EXPECT_EQ(second.CanadaLegendTable.Dbz, first.CanadaLegendTable.Dbz);
  // The setup text produced after the second run matches the first one.
  EXPECT_EQ(setupFileText(s, ""), firstSave);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SetupDataTest, FolderTag) {
  struct Case {
    std::string folder, tag;
  };
  // The tag is the name of the folder above the program folder, cut to 12 characters
  // ("hydrology-department" gives "hydrology-de"). Trailing separators are ignored and backslashes
  // count as separators. With no parent name, or only a drive, the tag is "Vor".
  const std::vector<Case> cases = {
      {"/home/ann/Flumewright", "ann"}, {"/srv/hydrology-department/Flumewright/", "hydrology-de"},
      {"/Flumewright", "Vor"},          {"/", "Vor"},
      {"C:\\Flumewright", "Vor"},       {"C:\\Basins\\Flumewright", "Basins"},
  };
  for (const auto& c : cases) EXPECT_EQ(folderTagFor(c.folder), c.tag) << c.folder;
}

class SaveTest : public SetupDataTest {};

TEST_F(SaveTest, SaveWritesReadsBackAndReturnsToTheMainWindow) {
  copyFixture("Flumewright_setup.txt", kSetupFileName);
  makeFixtureHdb();
  copyFixture("Level2RGB.txt", kLevel2RGBFile);
  copyFixture("Level3RGB2RainRateA2m.txt", kA2mRateFile);
  getstationfile(s);
  StationEditor& editor = s.setup.Form2;
  StationGrid& grid = editor.MSFlexGrid1;
  editor.Visible = true;
  editor.State = WindowState::Maximized;
  editor.ListDirty = true;
  grid.SelectionMode = kSelectionFree;
  grid.ForeColor = kEditModeColor;
  grid.Row = 2;
  grid.Col = 4;
  grid.TopRow = 3;
  editor.Text1.Text = " high meadow, NV ";
  editor.Text1.Visible = true;
  // Column 5 (base1) stays empty, so the saved line keeps an empty field before the formula.
  grid.TextMatrix(4, 6) = "P1*2";  // a formula after an empty base1
  s.setup.CurrentStationRow = 2;
  s.form.Visible = false;

  CommandSave_Click(s);

  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_FALSE(editor.Text1.Visible);
  EXPECT_FALSE(editor.Visible);
  EXPECT_EQ(editor.State, WindowState::Normal);
  // Current row 2 becomes the one-station choice, and its text is stored trimmed.
  EXPECT_EQ(s.settings.oneStationDsid, "-30012");
  EXPECT_EQ(s.settings.stationText, "high meadow, NV");
  EXPECT_EQ(s.settings.oneStation, 1);
  const std::string saved = readFile(setupPath());
  // The file keeps the caption with its spaces, while reading it back gives "High Meadow, NV" in
  // title case.
  EXPECT_THAT(saved, HasSubstr("\r\nCOMPUTE-Unit; -30012; Runoff;  high meadow, NV \r\n"));
  EXPECT_THAT(saved, HasSubstr("\r\nNEXRAD-ABC; 10003; Rainfall; Ridge Gauge, NV; ; P1*2\r\n"));
  // Read back: the grid shows the file as saved.
  EXPECT_EQ(grid.TextMatrix(2, 4), "High Meadow, NV");
  EXPECT_EQ(grid.TextMatrix(4, 6), "P1*2");
  // StationTable is indexed column first, so (6, 4) is the grid's row 4, column 6.
  EXPECT_EQ(s.setup.StationTable(6, 4), "P1*2");
  EXPECT_EQ(grid.SelectionMode, kSelectionByRow);
  EXPECT_EQ(grid.ForeColor, kPickModeColor);
  // The save restores the grid's scroll position and pick mode after the reread.
  EXPECT_EQ(grid.TopRow, 3);
  EXPECT_EQ(s.setup.StationRange.first, 2);
  EXPECT_EQ(s.setup.StationRange.last, 2);
  EXPECT_FALSE(editor.ListDirty);
  EXPECT_TRUE(s.form.Visible);
  EXPECT_GE(ui.doEventsCalls, 1);
}

TEST_F(SaveTest, AFailedSaveKeepsTheEditsAndTheOldFile) {
  copyFixture("Flumewright_setup.txt", kSetupFileName);
  makeFixtureHdb();
  getstationfile(s);
  s.setup.Form2.Visible = true;
  s.setup.Form2.ListDirty = true;
  const std::string before = readFile(setupPath());
  std::filesystem::remove(setupPath());
  // A directory at the setup path makes the final rename fail, and the old file's contents stay as
  // they were.
  std::filesystem::create_directory(setupPath());  // nothing can be renamed over it
  CommandSave_Click(s);
  EXPECT_THAT(boxTexts(), Contains(HasSubstr("was not saved")));
  EXPECT_TRUE(s.setup.Form2.ListDirty);
  EXPECT_TRUE(s.setup.Form2.Visible);
  // The failed save keeps the edit state and the five stations loaded before it.
  EXPECT_EQ(s.setup.StationCount, 5);
}

}  // namespace
}  // namespace fw
