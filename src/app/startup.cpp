#include "app/startup.h"

#include <exception>
#include <filesystem>
#include <tuple>

#include "app/batch_timer.h"
#include "app/settings_window.h"
#include "app/station_editor.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "session/session.h"
#include "store/store_engine.h"

namespace fw {

namespace {

// Runs one shutdown step; a failure in it must not keep the program from ending.
template <typename F>
void passOver(F step) {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

std::string versionCaption() {
  return "Flumewright " + vb::CStr(int32_t{FLUMEWRIGHT_VERSION_MAJOR}) + "." +
         vb::CStr(int32_t{FLUMEWRIGHT_VERSION_MINOR}) + "." + vb::CStr(int32_t{FLUMEWRIGHT_VERSION_PATCH});
}

std::string windowTitle(const std::string& caption) {
  const std::string name = "Flumewright";
  if (caption.rfind(name, 0) == 0) return caption;
  if (vb::Trim(caption).empty()) return versionCaption();
  return name + " - " + caption;
}

std::filesystem::path installedHelpFile(const std::filesystem::path& programFile) {
  if (programFile.empty()) return {};
  const std::filesystem::path above = (programFile.parent_path() / "..").lexically_normal();
  for (const std::filesystem::path& candidate :
       {above / "share" / "doc" / "flumewright" / "README.md", above / "README.md"}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

void findInstalledFiles(StartupState& startup, const std::filesystem::path& programFile) {
  startup.SchemaFile.clear();
  startup.WorkbookScript.clear();
  startup.ExampleFolder.clear();
  if (programFile.empty()) return;
  const std::filesystem::path above = (programFile.parent_path() / "..").lexically_normal();
  const std::filesystem::path share = above / "share" / "flumewright";
  auto file = [](const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
  };
  // Installed: share/flumewright/ holds the schema, scripts/ and example/; a checkout keeps the
  // schema in its example folder and the script in scripts/.
  for (const auto& [schema, script, example] :
       {std::tuple{share / "hdb_schema.sql", share / "scripts" / "make_workbook_hdb.py", share / "example"},
        std::tuple{above / "example" / "hdb_schema.sql", above / "scripts" / "make_workbook_hdb.py",
                   above / "example"}}) {
    if (!file(schema)) continue;
    startup.SchemaFile = schema;
    if (file(script)) startup.WorkbookScript = script;
    if (file(example / kSetupFileName)) startup.ExampleFolder = example;
    return;
  }
}

namespace {
bool hasLocalHelp(const Session& s) {
  std::error_code ec;
  return !s.startup.HelpFile.empty() && std::filesystem::is_regular_file(s.startup.HelpFile, ec);
}
}  // namespace

std::string helpTarget(const Session& s, const std::string& onlinePage) {
  return hasLocalHelp(s) ? s.startup.HelpFile.string() : onlinePage;
}

std::string helpQuestion(const Session& s) {
  return hasLocalHelp(s) ? "Would you like to read the help that came with the program (" +
                               s.startup.HelpFile.filename().string() + ")?"
                         : std::string("Would you like to go to online help?");
}

bool commandLineSelectsBatch(const std::string& commandLine) {
  return !commandLine.empty() && vb::InStr(vb::UCase(commandLine), "BATCH") > 0;
}

bool commandLineSelectsSchedule(const std::string& commandLine) {
  return vb::InStr(vb::UCase(commandLine), "SCHEDULED BATCH") > 0;
}

namespace {
// The setup's menu picture behind the log pane; one that is not there is named in the log pane,
// and the window starts without it.
void loadMenuPicture(Session& s) {
  if (s.setup.MenuPic.empty()) return;
  std::error_code ec;
  if (std::filesystem::is_regular_file(s.setup.MenuPic, ec))
    s.form.Image1.Picture = s.setup.MenuPic;
  else
    logPaneLine(s, "Menu picture not found: " + s.setup.MenuPic);
}
}  // namespace

void Form_Load(Session& s, const std::string& commandLine) {
  try {
    s.display.caption = versionCaption();
    s.display.pointer = Pointer::Hourglass;
    s.radar.RadarWorkTable.assign(2, std::vector<int32_t>(2, 0));
    if (commandLineSelectsBatch(commandLine)) s.run.BatchMode = true;
    if (commandLineSelectsSchedule(commandLine)) s.settings.scheduledBatch = true;

    s.services.links->setupdata(s);
    showSettings(s);
    s.form.Text4.BackColor = kBusyColor;

    if (s.run.BatchMode && !s.run.SetupUnread && s.setup.StationCount < 1) {
      // A list without a station line (one written with commas is no station line): an unattended
      // program that ran nothing must not end as if it had run.
      std::string why = std::string(kSetupFileName) +
                        " holds no station line (a line of at least four fields separated by \";\" after the "
                        "header line), so there is nothing to run";
      why += s.run.SetupErrors.empty() ? "." : ": " + s.run.SetupErrors.front();
      s.run.noteSetupFault(why);
      s.errlog.writeLine(why);
    }
    if (s.run.BatchMode && (s.run.SetupUnread || s.run.StartDateInvalid || !s.run.SetupNotWhole.empty() ||
                            !s.run.DatabaseFault.empty() || s.setup.StationCount < 1)) {
      // Nothing to run, no run time, a list not read whole or no database to write to: the read
      // has said why once, the program ends and its exit status names the cause.
      s.run.ExitRequested = true;
    } else if (s.run.BatchMode) {
      s.services.links->runstations(s);
    } else {
      s.log.clear();
      loadMenuPicture(s);
      if (std::optional<vb::VbDate> last = s.services.links->lastRunTime(s)) {
        s.settings.stationText = "  Last run " + vb::Format(*last, "Ddd Mmm dd at hh:mm");
        s.startup.LastRunTime = *last;
      }
      s.form.show();
    }
    // Dates are always read month first here, whatever the desktop's settings, so there is no
    // date order to warn about.
    s.display.pointer = Pointer::Default;
  } catch (const std::exception& e) {
    s.errlog.close();
    s.display.pointer = Pointer::Default;
    notify(s, vb::describe(e) +
                  "\r\n\r\nUse the Connection button on the Select Station form to set the Database name.");
    if (s.run.BatchMode) {
      // Nothing ran and nothing will: an unattended program ends and says so by its exit status.
      s.run.LastRunOutcome = RunOutcome::Cancelled;
      s.run.ExitRequested = true;
    } else {
      // The user needs the window to mend the setup; without it the program would wait unseen.
      s.form.show();
    }
  }
}

void Command1_Click(Session& s) {
  if (s.run.RunActive || !s.display.startEnabled) return;
  if (vb::InStr(s.settings.stationText, "Last run") > 0) s.settings.stationText.clear();
  s.services.links->runstations(s);
}

void Timer1_Timer(Session& s) {
  if (s.run.RunActive) return;
  const vb::VbDate now = s.clock.now();
  if (!runIsDue(s.run.NextRunTime, now)) return;
  s.run.NextRunTime = nextRunAfter(s.run.NextRunTime, s.run.BatchInterval, now);
  s.run.LastError.clear();
  s.run.CompactStatus = 0;

  switch (dailyCompaction(storeIsDaoFile(s), s.settings.compactAtMidnight, s.startup.LastCompactDay, now)) {
    case CompactStep::None:
      break;
    case CompactStep::Compact:
      s.display.batchTimerOn = false;
      s.display.caption = "Compact&Repair";
      s.services.links->CompactRepair(s);
      s.run.CompactStatus = s.run.LastError.empty() ? 1 : -1;
      [[fallthrough]];
    case CompactStep::RecordDay:
      s.startup.LastCompactDay = dayNumber(now);
      break;
  }
  s.services.links->runstations(s);
}

void Form_Resize(Session& s) {
  if (s.setup.TrayState == kTrayShown && s.form.Visible) s.form.Visible = false;
}

bool Form_QueryUnload(Session& s) {
  if (s.run.RunActive) {
    s.run.StopRequested = true;
    return false;
  }
  // Closing the program with unsaved edits of the station list asks first, as "Quit" does.
  if (!keepEditsBeforeQuit(s)) {
    s.run.ExitRequested = false;
    return false;
  }
  s.setup.GridStale = true;
  passOver([&] { s.services.links->releaseDatabase(s); });
  passOver([&] { s.services.internet->close(); });
  s.radar.GdiplusToken = 0;
  passOver([&] { s.ui.doEvents(); });
  if (s.setup.TrayState == kTrayShown || s.setup.TrayState == kTrayBusy) {
    passOver([&] { s.services.tray->remove(); });
    s.setup.TrayState = kTrayNone;
    s.run.TrayHookWindow = 0;
  }
  passOver([&] { s.ui.doEvents(); });
  passOver([&] { s.ui.doEvents(); });
  passOver([&] { s.errlog.close(); });
  s.form.Visible = false;
  return true;
}

}  // namespace fw
