// The editor's tool buttons: the tools list, the companion launchers and their argument
// vectors, the guard during a prompt, help and "Edit w/Notepad".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/editor_tools.h"
#include "app/station_editor.h"
#include "platform/process/process_runner.h"
#include "session/session.h"
#include "setup_support.h"
#include "support/radar_sites_file.h"
#include "support/test_session.h"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class EditorToolsTest : public ::testing::Test, protected testing::SetupSession {
 protected:
  void SetUp() override {
    s.processes = runner;
    ::setenv("VISUAL", "myedit -w", 1);
    grid().setRows(3);
    grid().TextMatrix(1, 2) = "10005, 23005";
    grid().TextMatrix(2, 2) = "1001";
    grid().Row = 1;
  }
  void TearDown() override { ::unsetenv("VISUAL"); }
  StationGrid& grid() { return s.setup.Form2.MSFlexGrid1; }
  std::string companion(const std::string& folderName, const std::string& exe) {
    std::filesystem::create_directories(folder / folderName);
    testing::writeFile(folder / folderName / exe, "");
    return (folder / folderName).string();
  }
  std::shared_ptr<RecordingProcessRunner> runner = std::make_shared<RecordingProcessRunner>();
};

TEST_F(EditorToolsTest, TheToolsListAndItsChoices) {
  CommandTools_Click(s);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "User file Flumewright_tools.txt not found.");
  EXPECT_FALSE(s.setup.Form2.ComboTools.Visible);

  testing::writeFile(folder / kToolsFileName,
                     "ab\r\nnotepad notes file.txt\r\n\"/opt/my tool/run\" --x \"a b\"\r\n$(touch x)\r\n");
  int dropDowns = 0;
  s.setup.Form2.ShowDropDown = [&] { ++dropDowns; };
  CommandTools_Click(s);
  EXPECT_TRUE(s.setup.Form2.ComboTools.Visible);
  EXPECT_EQ(dropDowns, 1);
  EXPECT_THAT(s.setup.Form2.ComboTools.List,
              ElementsAre("Cancel Select", "Reload Flumewright_setup.txt", "notepad notes file.txt",
                          "\"/opt/my tool/run\" --x \"a b\"", "$(touch x)"));
  EXPECT_EQ(s.setup.Form2.ComboTools.Text, "Select command to shell:");

  struct Case {
    std::string choice;
    std::vector<std::string> argv;  // empty: nothing started
  };
  const std::vector<Case> cases = {
      {"Cancel Select", {}},
      {"notepad notes file.txt", {"myedit", "-w", "notes", "file.txt"}},
      {" \"/opt/my tool/run\" --x \"a b\" ", {"/opt/my tool/run", "--x", "a b"}},
      {"$(touch x)", {"$(touch", "x)"}},
  };
  for (const auto& c : cases) {
    runner->started.clear();
    const double before = clock.now();
    s.setup.Form2.ComboTools.Visible = true;
    s.setup.Form2.ComboTools.Text = c.choice;
    ComboTools_Click(s);
    EXPECT_FALSE(s.setup.Form2.ComboTools.Visible);
    EXPECT_EQ(s.setup.Form2.ComboTools.Text, "Select command to shell:");
    if (c.argv.empty()) {
      EXPECT_TRUE(runner->started.empty());
    } else {
      ASSERT_EQ(runner->started.size(), 1u) << c.choice;
      EXPECT_EQ(runner->started[0], c.argv);
      EXPECT_NEAR((clock.now() - before) * 86400.0, 1.0, 1e-6);  // the pause after a start
    }
  }
  CommandTools_Click(s);  // shown: the button hides it again
  CommandTools_Click(s);
  EXPECT_FALSE(s.setup.Form2.ComboTools.Visible);
}

// The companions are Windows programs: a launcher starts one only where its folder setting names it,
// asks for no folder, and otherwise says that the program is not part of this one and what this
// one offers in its place.
TEST_F(EditorToolsTest, CompanionLaunchersStartWhatTheirFolderNamesAndOtherwiseSayWhatThisProgramOffers) {
  const std::filesystem::path hdb = testing::makeHdb(folder.path());
  s.store.HdbConnString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + hdb.filename().string() + ";";
  // No folder: no prompt, nothing started, and what stands in its place.
  cmdSkyvantor_Click(s);
  EXPECT_TRUE(ui.prompts.empty());
  EXPECT_TRUE(runner->started.empty());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(
      ui.boxes[0].text,
      "Skyvantor.exe, the radar viewer, is a Windows program that is not part of Flumewright on Linux. "
      "\"View Last Radar\" in the main window shows the last radar image of a run with its legend and the "
      "basin outline.");
  EXPECT_FALSE(s.setup.Form2.SkyvantorGuard);
  EXPECT_FALSE(s.setup.Form2.ListDirty);

  // A folder without the program: said, then the same; the graphs are read with sqlite3 on the
  // current line's first DSID.
  s.setup.PlotwerksFolder = "/nowhere/";
  cmdPlotwerks_Click(s);
  EXPECT_TRUE(ui.prompts.empty());
  EXPECT_EQ(
      ui.boxes.back().text,
      "/nowhere/Plotwerks.exe not found. Plotwerks.exe, the graphing program, is a Windows program that is "
      "not part of Flumewright on Linux. The graph window shows each series while a run stores its hourly "
      "values (\"Write  Hourly Avg\", then \"Start Retrievals\"); a stored series reads with sqlite3 " +
          hdb.string() +
          " \"select date_time, value from rhour where datatype_site_id=10005 order by date_time;\".");
  s.setup.TablewiseFolder.clear();
  cmdTablewise_Click(s);
  EXPECT_THAT(
      ui.boxes.back().text,
      HasSubstr("Tablewise.exe, the database editor, is a Windows program that is not part of Flumewright "
                "on Linux. The rsite rows and the series are read and edited with sqlite3 " +
                hdb.string() + " \"select * from rsite where datatype_site_id=10005;\""));
  EXPECT_TRUE(runner->started.empty());
  EXPECT_TRUE(ui.prompts.empty());

  // A folder that names the program starts it, in history mode with 0, 0 and the dates and times
  // as separate arguments.
  s.setup.PlotwerksFolder = companion("Plotwerks", "Plotwerks.exe") + "/";
  s.run.RealtimeMode = false;
  s.settings.historyBegin = "2024-01-05 00:00";
  s.settings.historyEnd = "2024-01-06 00:07";
  cmdPlotwerks_Click(s);
  EXPECT_THAT(runner->started.back(), ElementsAre(s.setup.PlotwerksFolder + "Plotwerks.exe", "0", "0",
                                                  "2024-01-05", "00:00", "2024-01-06", "00:07"));
  s.run.RealtimeMode = true;
  cmdPlotwerks_Click(s);
  EXPECT_THAT(runner->started.back(), ElementsAre(s.setup.PlotwerksFolder + "Plotwerks.exe"));

  // Tablewise gets the first id of the row; a start marks the list changed.
  s.setup.TablewiseFolder = companion("Tablewise", "Tablewise.exe") + "/";
  s.setup.Form2.ListDirty = false;
  cmdTablewise_Click(s);
  EXPECT_THAT(runner->started.back(), ElementsAre(s.setup.TablewiseFolder + "Tablewise.exe", "10005"));
  EXPECT_TRUE(s.setup.Form2.ListDirty);

  // A program that cannot start: its path and the system's reason.
  runner->failing = {s.setup.TablewiseFolder + "Tablewise.exe"};
  cmdTablewise_Click(s);
  EXPECT_EQ(ui.boxes.back().text, s.setup.TablewiseFolder + "Tablewise.exe: No such file or directory");
  EXPECT_FALSE(s.setup.Form2.TablewiseGuard);
}

// A tray click arriving while the launcher's message is up.
class ReenteringUi : public ScriptedUi {
 public:
  Session* s = nullptr;
  MsgResult msgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                   const std::string& title) override {
    cmdSkyvantor_Click(*s);
    return ScriptedUi::msgBox(text, buttons, icon, title);
  }
};

TEST_F(EditorToolsTest, TheGuardKeepsASecondCallOutWhileTheMessageIsUp) {
  ReenteringUi reentering;
  fw::testing::ProgramSession other(reentering, clock, folder.path());
  reentering.s = &other;
  other.processes = runner;
  cmdSkyvantor_Click(other);
  EXPECT_EQ(reentering.boxes.size(), 1u);
  EXPECT_TRUE(runner->started.empty());
  EXPECT_FALSE(other.setup.Form2.SkyvantorGuard);
}

TEST_F(EditorToolsTest, HelpNotepadDataTypesWizardAndQuit) {
  ui.answers = {MsgResult::OK, MsgResult::No};
  cmdHelp_Click(s);
  EXPECT_TRUE(runner->started.empty());
  ui.answers = {MsgResult::OK, MsgResult::Yes};
  cmdHelp_Click(s);
  EXPECT_THAT(runner->started.at(0), ElementsAre("xdg-open", kOnlineHelpAddress));
  EXPECT_THAT(ui.boxes.at(0).text, HasSubstr("In Edit List mode, right click leftt border for edit menu."));
  EXPECT_THAT(ui.boxes.at(1).title, HasSubstr(kProgramWebAddress));
  // The README installed with the program is the help, while it is there.
  s.startup.HelpFile = folder / "README.md";
  testing::writeFile(s.startup.HelpFile, "# Flumewright\n");
  ui.boxes.clear();
  ui.answers = {MsgResult::OK, MsgResult::Yes};
  cmdHelp_Click(s);
  EXPECT_THAT(runner->started.back(), ElementsAre("xdg-open", (folder / "README.md").string()));
  EXPECT_EQ(ui.boxes.at(1).text, "Would you like to read the help that came with the program (README.md)?");
  std::filesystem::remove(s.startup.HelpFile);
  ui.answers = {MsgResult::OK, MsgResult::Yes};
  cmdHelp_Click(s);
  EXPECT_THAT(runner->started.back(), ElementsAre("xdg-open", kOnlineHelpAddress));

  cmdDataTypes_Click(s);
  EXPECT_THAT(runner->started.back(), ElementsAre("myedit", "-w", (folder / kDataTypesFileName).string()));

  s.setup.Form2.Loaded = true;
  s.setup.Form2.Visible = true;
  s.setup.Form2.ListDirty = true;
  grid().TextMatrix(2, 4) = "unsaved";
  cmdNotepad_Click(s);
  EXPECT_THAT(runner->started.back(), ElementsAre("myedit", "-w", (folder / kSetupFileName).string()));
  EXPECT_TRUE(s.setup.GridStale);
  EXPECT_FALSE(s.setup.Form2.Loaded);
  EXPECT_EQ(grid().Rows(), 0);  // the unsaved grid is dropped; the next opening reads the file

  ui.boxes.clear();
  testing::writeRadarSites(folder.path());
  cmdWizards_Click(s);
  EXPECT_TRUE(s.wizard.WizardLoaded);
  EXPECT_TRUE(s.wizard.frmWizard.Visible);  // on an empty list no page is shown, and nothing is said
  EXPECT_TRUE(ui.boxes.empty());

  cmdQuit_Click(s);
  EXPECT_TRUE(s.run.ExitRequested);
}

}  // namespace
}  // namespace fw
