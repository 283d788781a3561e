#pragma once
// The main window as the computing, model, radar and download floors see it. A room reads the window's
// choices once, when it starts its work (a radar pass, a computation, a model line), into a
// WindowChoices, and writes into the window only through the calls below: no room reads the
// window's controls, so each can be driven by a test that fills the struct.
#include <cstdint>
#include <string>

namespace fw {

struct Session;
class ScriptControl;

// Radar listing options of the main window.
enum class RadarListing : int16_t { FullListing = 0, ShortListing = 1, Archive = 2, FileList = 3 };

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

// The choices as the window holds them now.
WindowChoices windowChoices(const Session& s);

// "Write Unit Values" ticked for the user who said yes to it.
void chooseUnitValues(Session& s);

// Text appended to the log pane as given (logPaneLine adds the line end).
void logPaneText(Session& s, const std::string& text);
// The window's progress label ("3 of 12") and its caption.
void showProgress(Session& s, const std::string& text);
void showCaption(Session& s, const std::string& text);

// "Write download.txt": asked for the next download, and taken once that download's copy is written.
bool downloadCopyAsked(const Session& s);
void downloadCopyTaken(Session& s);

// The script engine of the station lines' conditions and formulas.
ScriptControl& lineScript(Session& s);

}  // namespace fw
