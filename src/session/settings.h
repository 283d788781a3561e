#pragma once
// The settings of a run as one typed record: what the setup file's keys fill, what the main window
// shows and edits, and what the run, the store, the computations, the models, the radar and the
// retrievers read. No floor below the app reads or writes the window's controls: the window copies
// this record into its controls and the user's edits back into it (app/main_options.cpp).
// Numbers the user types keep their text as typed ("15%", "2"): each reader takes its number with
// the program's own leading-number rules, as it always has, so that a text the reader does not
// understand behaves as it did.
#include <cstdint>
#include <string>

namespace fw {

// Radar listing options of the main window.
enum class RadarListing : int16_t { FullListing = 0, ShortListing = 1, Archive = 2, FileList = 3 };

struct Settings {
  // Which stations: one station by its DSID, or the list.
  bool oneStation = false;     // "One station"
  std::string oneStationDsid;  // the one station's DSID
  std::string stationText;     // the one station's name, a picked range or the last run's station

  // How far back and ahead, in days; the history window as typed ("yyyy-mm-dd hh:mm").
  bool historyMode = false;          // a history run between two dates rather than up to now
  std::string daysToRetrieve = "0";  // days; "0" in history mode
  std::string futureDays = "1";      // days
  std::string historyBegin;
  std::string historyEnd;
  bool limitDays = false;  // "Limit Days"

  // The series a line writes.
  bool writeDailies = false;        // "Write Dailys"
  bool writeHourly = false;         // "Write  Hourly Avg"
  bool writeUnitValues = false;     // "Write Unit Values"
  bool writeDailyExtremes = false;  // "Write Daily MaxMin"
  bool writeUnitShifts = false;     // "Write Unit Shifts"
  bool overwriteSource5 = false;    // "Overwrite Source 5": protected values may be replaced
  bool overwriteForecast = false;   // "Overwrite Forecast"
  bool unitValuesRun = true;        // "Unit values" rather than "Dailys Only"

  // Checks on the values read.
  bool badValueCheck = false;             // "Bad Value Check"
  std::string badValueChangePercent;      // percent change between unit values, as typed ("15%")
  std::string missingAllowedPercent;      // percent of a day's unit values allowed missing ("15%")
  std::string allowedBadStations = "10";  // bad or missing stations before a run stops

  // Runoff models.
  bool lastRunStorage = false;       // "Last Run's Storage"
  bool baseFlowAdjust = false;       // "Base FLow Adjust"
  std::string baseFlowAdjustInches;  // inches of rain for the base-flow adjustment
  bool mtablesOff = false;           // "Mtables OFF"
  bool metric = false;               // "Metric Computations"

  // Scheduled runs.
  bool scheduledBatch = false;            // "Scheduled Batch"
  std::string minutesBetweenRuns = "30";  // minutes
  std::string minutesToStart;             // minute of the hour a scheduled run starts
  bool compactAtMidnight = false;         // "HDB Compact": compact and back up the store at midnight
  bool noAsks = false;                    // "No Asks"
  bool beep = false;                      // "Beep ON"
  bool deleteTempFiles = false;           // delete temporary internet files
  bool readSetup = false;
  bool writeDownloadCopy = false;  // "Write download.txt": copy the next download; cleared after it

  // Radar.
  RadarListing radarListing = RadarListing::Archive;
  std::string radarMaxHours = "2";       // hours of radar to read back
  bool saveRadar = false;                // "Save Radar >": keep images whose basin rain passes...
  std::string saveRadarInches = "0.00";  // ...this many inches
  bool loopRadarBoundaries = false;      // loop radar boundaries
  bool nowcast30R70 = false;             // "Use Nowcast 30R70 line"
  bool nowcastOff = false;               // "Turn off radar Nowcasts"
  bool windsAloftGraphic = false;        // "Winds Aloft Graphic"
};

}  // namespace fw
