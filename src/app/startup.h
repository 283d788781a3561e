#pragma once
// The main window's start-up, its "Start Retrievals" button, the scheduled-batch tick, its resize
// and its close, as handlers of the MainForm model. The Qt window (and the headless program)
// only forward their events here.
#include <filesystem>
#include <string>

namespace fw {

struct Session;
struct StartupState;

// "Flumewright " and the program's version as three plain numbers ("Flumewright 1.0.0").
std::string versionCaption();

// The main window's title for a caption: the caption itself when it names the program, else the
// program's name in front of it ("Flumewright - Bad Stations 1  Warnings 0"), so the window is
// found by its name in the task bar whatever the run last said.
std::string windowTitle(const std::string& caption);

// The help that came with the program: the README installed under share/doc/flumewright/ beside
// the program's bin/ folder, else the checkout's README above a build folder; empty when neither
// is there. `programFile` is the running program's path.
std::filesystem::path installedHelpFile(const std::filesystem::path& programFile);
// What came with the program beside `programFile` (share/flumewright/ of its prefix, or the
// checkout's example/ and scripts/ above a build folder) into s.startup: the HDB schema, the
// workbook script and the example program folder; each left empty when it is not there.
void findInstalledFiles(StartupState& startup, const std::filesystem::path& programFile);
// What "Help" opens: the local help file the start found (s.startup.HelpFile), while it is
// there, else the online page.
std::string helpTarget(const Session& s, const std::string& onlinePage);
// The question "Help" asks before it opens that.
std::string helpQuestion(const Session& s);

// The command line asks for batch mode: "BATCH" anywhere in it, in any case.
bool commandLineSelectsBatch(const std::string& commandLine);
// The command line ticks "Scheduled Batch" before the start: "SCHEDULED BATCH" anywhere, in any
// case. Without a window this is the only way to tick it; such a command line is a batch one too.
bool commandLineSelectsSchedule(const std::string& commandLine);

// Start-up: caption, command line, setupdata; then in batch mode the run at once, otherwise the
// time of the last run in Text6 and the window made visible in the model. A failure on the way is
// reported with a hint on the database; an interactive start then still shows the window, and a
// batch start asks the program to end with its run counted as cancelled.
void Form_Load(Session& s, const std::string& commandLine);

// "Start Retrievals": empties a "Last run" text in Text6 and runs. Nothing while a run is going
// (the button is disabled then, but the tray menu or a queued click can still ask).
void Command1_Click(Session& s);

// The 10-second tick while Timer1 is enabled: when the next scheduled run is due, moves
// NextRunTime on, compacts the database once a day when asked to, and starts the run.
void Timer1_Timer(Session& s);

// While the tray icon is shown, any resize of the visible window hides it: minimising sends the
// program to the tray.
void Form_Resize(Session& s);

// Asked before the program ends. While a run is going it only asks the run to stop before its
// next station line and gives false (the caller asks again once the run has ended). Otherwise
// it releases the database, the internet session, the image library and the tray icon, closes
// the error log and gives true. Every failure on the way is passed over, so the program can always end.
bool Form_QueryUnload(Session& s);

}  // namespace fw
