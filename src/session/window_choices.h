#pragma once
// The run's settings as the computing, model, radar and download floors see them. A room reads the
// choices once, when it starts its work (a radar pass, a computation, a model line), into a
// WindowChoices, with the typed-in numbers taken as numbers; so each can be driven by a test that
// fills the struct. The calls below are what the floors below the app ask of the main window
// itself (to come up, to go to the tray, to make room for the graph): no floor below the app
// names the window or its controls.
#include <cstdint>
#include <string>

#include "session/settings.h"

namespace fw {

struct Session;
class ScriptControl;

struct WindowChoices {
  // The series a line writes ("Write Unit Values", "Write  Hourly Avg", "Write Dailys", "Write Daily
  // MaxMin").
  bool unitValues = false;
  bool hourly = false;
  bool daily = false;
  bool dailyMaxima = false;
  bool unitValuesRun = true;  // "Unit values" rather than "Dailys Only"
  bool metric = false;        // "Metric Computations"
  bool beep = false;          // "Beep ON"
  // The history window as typed ("yyyy-mm-dd hh:mm").
  std::string beginDate, endDate;
  std::string minutesBetweenRuns;  // "Minutes between retrievals", as typed
  // Radar.
  RadarListing radarListing = RadarListing::Archive;
  double radarMaxHours = 0;        // "Max hours of radar"
  bool saveRadar = false;          // "Save Radar >": keep images whose basin rain passes...
  double saveRadarInches = 0;      // ...this many inches
  bool nowcast30R70 = false;       // "Use Nowcast 30R70 line"
  bool windsAloftGraphic = false;  // "Winds Aloft Graphic"
};

// The choices as the run's settings hold them now.
WindowChoices windowChoices(const Session& s);

// "Write Unit Values" ticked for the user who said yes to it.
void chooseUnitValues(Session& s);

// Text appended to the log as given (logPaneLine adds the line end).
void logPaneText(Session& s, const std::string& text);
// The window's progress label ("3 of 12") and its caption.
void showProgress(Session& s, const std::string& text);
void showCaption(Session& s, const std::string& text);

// "Write download.txt": asked for the next download, and taken once that download's copy is written.
bool downloadCopyAsked(const Session& s);
void downloadCopyTaken(Session& s);

// The script engine of the station lines' conditions and formulas.
ScriptControl& lineScript(Session& s);

// The main window brought up (a setup file read or written).
void showMainWindow(Session& s);
// A scheduled batch's start: the window minimised; then hidden once the tray holds it.
void minimizeMainWindow(Session& s);
void hideMainWindow(Session& s);
// The graph window placed beside the main window (or over its settings when the screen is narrow).
void placeGraphWindow(Session& s);

}  // namespace fw
