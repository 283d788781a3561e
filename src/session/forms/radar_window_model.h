#pragma once
// The radar window's model (Form3): the run-control flags the radar pass polls between images,
// the legend labels, the readout, the button captions and the picture. The Qt view shows it and
// forwards its events to the handlers in app/radar_form.h; without a display nothing shows it and
// the run never waits on it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/image/canvas.h"
#include "platform/vb/color.h"
#include "session/radar_tables.h"

namespace fw {

inline constexpr int kRadarLegendLabels = 29;     // 0-13 reflectivity, 14-28 the 1-hour totals
inline constexpr double kSuppressAllRate = 10.0;  // in/hr: with suppression on every rate is dropped
inline constexpr const char* kSuppressOff = "Suppression is OFF";
inline constexpr const char* kSuppressOn = "Suppression is ON";
inline constexpr const char* kNoRadarYet = "View radar: no radar image to show yet; run a radar line first.";

struct RadarLegendLabel {
  std::string Caption;
  vb::Color BackColor = 0;
};

// The labels as designed: captions and back colours.
std::array<RadarLegendLabel, kRadarLegendLabels> designedRadarLegend();

struct RadarForm {
  // ---- run-control flags ----
  bool RadarViewOff = false;     // the run draws nothing in the window
  bool RadarViewShown = false;   // the window is open for the run
  bool RadarStepGo = false;      // the run may go on to the next image
  bool RadarContinuous = true;   // the run does not wait between images
  double RadarSuppressRate = 0;  // in/hr; kSuppressAllRate while suppression is on
  struct Offset {
    int32_t X = 0, Y = 0;
  } RadarImageOffset;  // the image's top-left corner in the picture
  // The size of the image drawn there (its section for a GIF); 0 before the first image. The view
  // scales this part of the picture to the window, keeping its aspect.
  int32_t RadarImageWidth = 0, RadarImageHeight = 0;
  std::string AdjustTypeCaption;  // the nowcast caption, kept for when the window opens again

  // ---- controls ----
  std::string Caption = "Radar";
  bool Visible = false;
  bool cmdSaveVisible = false;
  bool chkMaxCircles = false;
  std::string cmdNextCaption = "Next";
  std::string cmdSuppressCaption = kSuppressOff;
  std::string frameDBZCaption = "Reflectivity DBZ";
  bool frameDBZVisible = true;
  bool FrameN1PVisible = false;
  std::array<RadarLegendLabel, kRadarLegendLabels> labelDBZ = designedRadarLegend();
  std::string labelAdjustTypeCaption;
  bool labelAdjustTypeVisible = false;
  std::string Label1Caption;
  vb::Color Label1BackColor = kRadarBackColour;

  // ---- what the picture shows and how its colours read ----
  RadarCanvas Picture;
  int16_t RadarImageMode = 0;
  bool RadarTotalsFlag = false;
  bool CanadaSite = false;
  int16_t CanadaColumn = 0;
  int16_t ZRRelation = 0;
  int Level2Column = 2;
  bool GifImage = false;         // drawn as its 480 by 480 top-left section, 50 pixels further right
  std::string LastBoundaryPath;  // the first basin's outline file of the last radar line
  std::string LastSummaryText;   // the last basin log line of the radar pass
  float NowcastShiftX = 0, NowcastShiftY = 0;  // the last nowcast shift (pixels east, south)

  // The view's part: it repaints after a change; it grabs the window for a save (false, with the
  // reason, when that failed).
  std::function<void()> onChange;
  std::function<bool(const std::string& path, std::string& error)> savePicture;

  void changed() const {
    if (onChange) onChange();
  }
  // Shows the caption on labelAdjustType and keeps it.
  void showAdjustType(const std::string& caption);
};

}  // namespace fw
