#pragma once
// The setup wizard's window as data: one station line of the station-list editor, read into the
// boxes of its pages, the page that fits the line shown. Its controls live in one BoxModel, named
// as the window names them; the forecast page keeps its plotted series and the last drawing of
// its graph. The handlers are in wizard/; the Qt view in src/gui/wizard_window shows it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/ado.h"
#include "platform/vb/color.h"
#include "session/forms/box_model.h"

namespace fw {

// ---- the forecast page's graph (wizard/forecast_graph.h draws it) ----

inline constexpr vb::Color kRed = 255;
inline constexpr vb::Color kGreen = 65280;
inline constexpr vb::Color kBlue = 16711680;
inline constexpr vb::Color kCyan = 16776960;
inline constexpr vb::Color kMagenta = 16711935;
inline constexpr vb::Color kBlack = 0;

// The plotted series and where the edit curve was laid (set by each drawing).
struct ForecastSeries {
  int HistoryCount = 0;  // index of the last plotted history point; 0: nothing plotted
  std::vector<float> HistoryCum;
  std::vector<std::string> HistoryTime;
  std::vector<vb::Color> HistoryColour;
  int EditCount = 0;
  std::vector<float> EditCum;
  std::vector<std::string> EditTime;
  std::vector<vb::Color> EditColour;
  int EditStartIndex = 0;
  float EditOffset = 0;
  float TailShift = 0;
};

struct GraphLine {
  double x1, y1, x2, y2;
  vb::Color colour;
};
struct GraphCircle {
  double x, y, radius;
  vb::Color colour;
};
struct ForecastPicture {
  std::vector<GraphLine> lines;
  std::vector<GraphCircle> circles;
  std::string text;  // the graph's top, printed at (textX, textY)
  double textX = 3, textY = 3;
  float max = 0;
};

// ---- the window ----

// The frames of the pages, of the What-If panel and of the routing help, by the names the window
// gives them.
inline constexpr const char* kFrameRadar = "FrameRadar";
inline constexpr const char* kFrameSnowmelt = "FrameSnowmelt";
inline constexpr const char* kFrameRunoff = "FrameRunoff";
inline constexpr const char* kFrameET = "FrameET";
inline constexpr const char* kFrameSolar = "FrameSolar";
inline constexpr const char* kFrameLong = "FrameLong";
inline constexpr const char* kFrameRatio = "FrameRatio";
inline constexpr const char* kFrameForecast = "FrameForecast";
inline constexpr const char* kFrameWhatIf = "frameWhatIf";
inline constexpr const char* kFrameListMethods = "FrameListMethods";

// The page frames setupframes hides before it chooses, in the order it hides them.
inline constexpr const char* kPageFrames[] = {kFrameRadar, kFrameSnowmelt, kFrameRunoff, kFrameET,
                                              kFrameSolar, kFrameLong,     kFrameRatio,  kFrameForecast};

struct WizardForm {
  bool Loaded = false;
  bool Visible = false;
  bool Minimized = false;  // the window state; the page menus size the form only when it is normal
  std::string Caption;
  int Height = 0;  // twips
  BoxModel boxes;

  std::string LoadedStationID;     // column 1 of the row, trimmed, case as typed
  int16_t LoadedRow = 0;           // the grid row the wizard was opened on
  std::string LoadedDsid;          // column 2, trimmed, before its first ","
  std::string LoadedDatatypeName;  // column 3, trimmed, upper-cased
  std::string LoadedState;         // two-letter state code; kept from an earlier opening when none
  std::string LoadedFormula;       // column 7 (formula1), trimmed: kept by a page that has no box for it
  int16_t FillingPages = 0;        // -1 while setupframes fills the boxes
  std::string RouteFileFolder;     // folder last used to pick a routing or rating file
  bool CnDrivesDry = false;        // the CN rule is writing CN dry: that write leaves CN wet alone

  // The wizard's own database connection, opened on the first rsite write and kept.
  std::unique_ptr<db::AdoConnection> WizardCnn;
  std::unique_ptr<db::AdoRecordset> WizardRs;
  bool WizardDbOpen = false;

  // The forecast page: the plotted series, the last drawing of its graph and the picture's inner
  // size in its own units (pixels), and the edit window "Edit 6-Hour Forecast" loaded.
  ForecastSeries Forecast;
  ForecastPicture Picture;
  double PictureWidth = 520, PictureHeight = 260;
  double EditStart = 0, EditEnd = 0;
};

}  // namespace fw
