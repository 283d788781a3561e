// The station-list editor's tool buttons and the companion launchers.
#include "app/editor_tools.h"

#include <string>
#include <vector>

#include "app/startup.h"
#include "app/station_editor.h"
#include "common/paths.h"
#include "platform/db/connection_string.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "session/session.h"
#include "setup/setup_data.h"
#include "setup/setup_reader.h"
#include "store/sql_guard.h"
#include "wizard/wizard_form.h"

namespace fw {

namespace {

constexpr int kStartPauseMs = 1000;
constexpr const char* kCancelSelect = "Cancel Select";
constexpr const char* kReloadSetup = "Reload Flumewright_setup.txt";
constexpr const char* kToolsPrompt = "Select command to shell:";

// Starts a program and gives it a second to come up, as the user expects to see it first.
bool startProgram(Session& s, const std::vector<std::string>& argv, std::string& error, bool pause = true) {
  const bool started = s.processes->startDetached(argv, error);
  if (pause) s.clock.sleepMs(kStartPauseMs);
  return started;
}

struct Companion {
  const char* exe;   // "Skyvantor.exe"
  const char* what;  // "the radar viewer"
  std::string SetupState::*setting;
  bool StationEditor::*guard;
  // What this program offers in its place, for the message that the companion is not here.
  std::string (*instead)(const Session& s);
};

// The companion programs are Windows programs of the same family: a folder setting that names one
// still starts it (a user may run it through a compatibility layer), but none is asked for. Without
// it the user learns what this program offers in its place.
bool launchCompanion(Session& s, const Companion& c, const std::vector<std::string>& args) {
  StationEditor& f = s.setup.Form2;
  if (f.*c.guard) return false;
  f.*c.guard = true;
  bool started = false;
  const std::string& folder = s.setup.*c.setting;
  std::string text;
  const std::string path = folder + c.exe;
  if (!folder.empty() && vb::fileExists(path)) {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    started = startProgram(s, argv, error);
    if (!started) notify(s, path + ": " + error, MsgButtons::OK, MsgIcon::Exclamation);
  } else {
    if (!folder.empty()) text = path + " not found. ";
    notify(s, text + companionMissingText(s, c.exe, c.what) + " " + c.instead(s), MsgButtons::OK,
           MsgIcon::Information);
  }
  f.*c.guard = false;
  return started;
}

// The DSID of the grid's current row up to its first comma.
std::string currentDsid(const Session& s) {
  const StationGrid& grid = s.setup.Form2.MSFlexGrid1;
  if (grid.Row < 1 || grid.Row >= grid.Rows()) return {};
  std::string dsid = grid.TextMatrix(grid.Row, 2);
  if (const int comma = vb::InStr(dsid, ","); comma > 0) dsid = vb::Left(dsid, comma - 1);
  return vb::Trim(dsid);
}

std::string sqliteCommand(const Session& s, const std::string& sql) {
  const std::string file = sqliteDatabaseFile(s);
  if (file.empty()) return "the database's own client (psql for a PostgreSQL server)";
  const bool quote = file.find_first_of(" '\"$`\\") != std::string::npos;
  return "sqlite3 " + (quote ? "'" + vb::Replace(file, "'", "'\\''") + "'" : file) + " \"" + sql + "\"";
}

std::string graphsInstead(const Session& s) {
  std::string dsid = currentDsid(s);
  if (!isIntegerDsid(dsid)) dsid = "1101";
  return "The graph window shows each series while a run stores its hourly values (\"Write  Hourly Avg\", "
         "then \"Start Retrievals\"); a stored series reads with " +
         sqliteCommand(s, "select date_time, value from rhour where datatype_site_id=" + dsid +
                              " order by date_time;") +
         ".";
}

std::string databaseInstead(const Session& s) {
  std::string dsid = currentDsid(s);
  if (!isIntegerDsid(dsid)) dsid = "1101";
  return "The rsite rows and the series are read and edited with " +
         sqliteCommand(s, "select * from rsite where datatype_site_id=" + dsid + ";") + ".";
}

std::string radarInstead(const Session&) {
  return "\"View Last Radar\" in the main window shows the last radar image of a run with its legend and "
         "the basin outline.";
}

const Companion kTablewise{.exe = "Tablewise.exe",
                           .what = "the database editor",
                           .setting = &SetupState::TablewiseFolder,
                           .guard = &StationEditor::TablewiseGuard,
                           .instead = databaseInstead};

}  // namespace

std::vector<std::string> toolCommand(const std::string& line) {
  std::vector<std::string> words = splitCommandLine(line);
  if (!words.empty() && vb::LCase(words[0]) == "notepad") {
    if (words.size() == 1) return textEditorCommand("");
    std::vector<std::string> argv = textEditorCommand(words[1]);
    argv.insert(argv.end(), words.begin() + 2, words.end());
    return argv;
  }
  return words;
}

void CommandTools_Click(Session& s) {
  ComboList& list = s.setup.Form2.ComboTools;
  try {
    if (list.Visible) {
      list.Visible = false;
      return;
    }
    if (vb::InStr(list.Text, "Select") == 0) {
      const auto path = s.inProgramFolder(kToolsFileName);
      if (!vb::fileExists(path)) {
        s.ui.msgBox(std::string("User file ") + kToolsFileName + " not found.");
        return;
      }
      list.List = {kCancelSelect, kReloadSetup};
      for (const std::string& line : vb::readLines(path))
        if (line.size() >= 4) list.List.push_back(line);
      list.Text = kToolsPrompt;
    }
    list.Visible = true;
    ComboTools_GotFocus(s);
  } catch (const std::exception&) {
    // a tools file that cannot be read offers nothing
  }
}

void ComboTools_GotFocus(Session& s) {
  if (s.setup.Form2.ShowDropDown) s.setup.Form2.ShowDropDown();
}

void ComboTools_Click(Session& s) {
  ComboList& list = s.setup.Form2.ComboTools;
  list.Visible = false;
  const std::string choice = vb::Trim(list.Text);
  list.Text = kToolsPrompt;
  if (choice == kCancelSelect || choice == kToolsPrompt || choice.empty()) return;
  if (choice == kReloadSetup) {
    // A run holds the station table: it reloads the file at its next start instead.
    if (s.run.RunActive)
      s.setup.SetupChanged = true;
    else
      setupdata(s);
    return;
  }
  std::string error;
  startProgram(s, toolCommand(choice), error);  // a tool that cannot start is passed over
}

std::string sqliteDatabaseFile(const Session& s) {
  try {
    const db::DataSourceSpec spec = db::parseConnectionString(s.store.HdbConnString);
    if (spec.kind != db::SourceKind::SqliteFile) return {};
    return db::resolveDataSource(spec.dataSource, s.programFolder).string();
  } catch (const std::exception&) {
    return {};
  }
}

std::string companionMissingText(const Session&, const std::string& exe, const std::string& what) {
  return exe + ", " + what + ", is a Windows program that is not part of Flumewright on Linux.";
}

bool companionAvailable(const std::string& folder, const std::string& exe) {
  return !folder.empty() && vb::fileExists(folder + exe);
}

bool tablewiseAvailable(const Session& s) {
  return companionAvailable(s.setup.TablewiseFolder, kTablewise.exe);
}

void cmdSkyvantor_Click(Session& s) {
  launchCompanion(s,
                  {.exe = "Skyvantor.exe",
                   .what = "the radar viewer",
                   .setting = &SetupState::SkyvantorFolder,
                   .guard = &StationEditor::SkyvantorGuard,
                   .instead = radarInstead},
                  {});
}

void cmdPlotwerks_Click(Session& s) {
  std::vector<std::string> args;
  if (!s.run.RealtimeMode) {
    args = {"0", "0"};
    for (const std::string& word : splitCommandLine(s.settings.historyBegin + " " + s.settings.historyEnd))
      args.push_back(word);
  }
  launchCompanion(s,
                  {.exe = "Plotwerks.exe",
                   .what = "the graphing program",
                   .setting = &SetupState::PlotwerksFolder,
                   .guard = &StationEditor::PlotwerksGuard,
                   .instead = graphsInstead},
                  args);
}

void cmdTablewise_Click(Session& s) {
  StationEditor& f = s.setup.Form2;
  std::string dsid = currentDsid(s);
  if (f.RsiteLaunch) dsid += ",rsite";
  f.RsiteLaunch = false;
  if (launchCompanion(s, kTablewise, {dsid})) f.ListDirty = true;
}

void cmdDataTypes_Click(Session& s) {
  const std::string file = s.inProgramFolder(kDataTypesFileName).string();
  if (openViewer(s, textEditorCommand(file), file)) s.clock.sleepMs(kStartPauseMs);
}

void cmdNotepad_Click(Session& s) {
  StationEditor& f = s.setup.Form2;
  f.ListDirty = false;
  s.settings.oneStation = false;
  const std::string file = s.inProgramFolder(kSetupFileName).string();
  openViewer(s, textEditorCommand(file), file);
  s.setup.GridStale = true;
  if (Form2_QueryUnload(s)) unloadStationEditor(s);
}

void cmdWizards_Click(Session& s) {
  if (s.wizard.WizardLoaded) setupframes(s);
  showWizard(s);
}

void cmdHelp_Click(Session& s) {
  const std::string lf = "\n";
  const std::string text = "Use mouse over each option for more info." + lf + lf +
                           "It may be easier to use Windows Notepad to edit and arrange this station list "
                           "file 'Flumewright_setup.txt' "
                           "with Edit w/Notepad button." +
                           lf +
                           "For Wunderground, Nexrad, and CIMIS arrange parameters for the same station to "
                           "follow each other to cut down "
                           "on reaccessing the same data source.  For instance, all parameters for a "
                           "Wunderground station should be "
                           "together and like wise all rainfall points of interest for the same radar site.  "
                           "USGS, USBR, CDEC, and "
                           "Snotel doesn't matter.  " +
                           lf + "In Edit List mode, right click leftt border for edit menu." + lf +
                           "Some wizards can add setup lines to table RSITE or right click on selected setup "
                           "line to add most of the "
                           "needed info to table RSITE." +
                           lf + "Setup Wizards are available for more help.";
  s.ui.msgBox(text, MsgButtons::OK, MsgIcon::Question, "");
  const std::string version =
      vb::Mid(versionCaption(), static_cast<int>(std::string("Flumewright ").size()) + 1);
  const MsgResult go = s.ui.msgBox(helpQuestion(s), MsgButtons::YesNo, MsgIcon::Question,
                                   std::string(kProgramWebAddress) + " " + version);
  if (go != MsgResult::Yes) return;
  std::string error;
  if (!s.processes->startDetached(openCommand(helpTarget(s, kOnlineHelpAddress)), error))
    s.ui.msgBox(error + "... Help is available at " + kProgramWebAddress);
}

void cmdQuit_Click(Session& s) {
  // Unsaved edits of the list are kept, dropped or gone back to, as the user answers.
  if (!keepEditsBeforeQuit(s)) return;
  s.run.ExitRequested = true;
}

}  // namespace fw
