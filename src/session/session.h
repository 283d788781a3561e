#pragma once
// The program's state, passed by reference to every routine: the ground floor of the program.
// Each subsystem keeps its state in a named part (`s.store.HdbConnString`, `s.run.BatchMode`,
// `s.radar.Form3`), the windows' models and the service interfaces beside them. No mutable
// globals: two sessions can live side by side in one test.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/process/process_runner.h"
#include "platform/script/script_control.h"
#include "platform/ui.h"
#include "session/error_log.h"
#include "session/forms/date_dialog_model.h"
#include "session/forms/graph_model.h"
#include "session/forms/graph_window_model.h"
#include "session/forms/main_form.h"
#include "session/forms/radar_window_model.h"
#include "session/log_pane.h"
#include "session/radar_state.h"
#include "session/retrieval_state.h"
#include "session/run_display.h"
#include "session/run_state.h"
#include "session/services.h"
#include "session/settings.h"
#include "session/setup_state.h"
#include "session/startup_state.h"
#include "session/store_state.h"
#include "session/wizard_state.h"

namespace fw {

struct Session {
  Session(Ui& ui, Clock& clock, std::filesystem::path programFolder);
  // The window handlers are joined to this session: a copy would act on the original.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Ui& ui;
  Clock& clock;
  std::filesystem::path programFolder;  // FLUMEWRIGHT_HOME, else the current directory
  ErrorLog errlog;
  // What the subsystems call in one another and on the platform; stand-ins until installed.
  Services services;
  std::shared_ptr<ProcessRunner> processes =
      defaultProcessRunner();  // companions, editors, xdg-open; tests record

  Settings settings;     // the settings record: filled by the setup file and the window, read by all
  RunDisplay display;    // what the run shows: caption, pointer, progress; the window paints it
  LogPane log;           // the run's log, shown in the window's log pane
  ScriptControl script;  // conditions and formulas of the station lines
  MainForm form;         // the main window's controls (app/ and gui/ only)
  DateDialog DateForm;   // the history run's date-range dialog
  // The view shows the date dialog modally; headless it is only marked visible.
  std::function<void()> onShowDateForm;
  // Each run's summary line ("Stored values for N of M station lines; ..."): the program with a
  // window prints it on standard output, where a scheduler or a terminal reads it. Without a
  // window the log pane's echo carries it already.
  std::function<void(const std::string&)> onRunSummary;

  SetupState setup;          // setup-file settings, the station list, the site list, the editor
  StoreState store;          // the main connection and the series arrays
  RunState run;              // what the run sets and everyone reads, and what outlives a run
  RetrievalState retrieval;  // what the retrievers keep between lines and runs
  RadarState radar;          // the radar tables, the radar window and what radar lines keep
  WizardState wizard;        // the setup wizard and the What-If record
  GraphState graph;          // the graph window and its chart
  StartupState startup;      // start-up, the batch timer and shutdown

  std::filesystem::path inProgramFolder(const std::string& name) const { return programFolder / name; }
};

// The program folder: the folder named by FLUMEWRIGHT_HOME, else the current directory.
std::filesystem::path defaultProgramFolder();

// A message the user must see: a box when interactive; in batch mode nobody can click, so the text
// goes to the error log and the box's default answer is taken.
MsgResult notify(Session& s, const std::string& text, MsgButtons buttons = MsgButtons::OK,
                 MsgIcon icon = MsgIcon::None, const std::string& title = "");

// Opens a file or folder in the program argv names (the user's editor, xdg-open), watching it a
// moment. One that cannot start, or ends at once with a failure ("xdg-open: no method available"),
// is said in the error log and, with the window, in a box, naming the file; false then.
bool openViewer(Session& s, const std::vector<std::string>& argv, const std::string& target);

// Appends a line (and a line end) to the log pane and keeps it scrolled to its end.
void logPaneLine(Session& s, const std::string& text);

}  // namespace fw
