#pragma once
// The radar window's handlers (its model, Form3, is session/forms/radar_window_model.h): its
// buttons and clicks, the legend for a product, and what the radar pass draws.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vb/color.h"
#include "session/forms/radar_window_model.h"

namespace fw {

struct Session;
class RadarImage;

// ---- buttons and window events ----
void cmdContinue_Click(RadarForm& f);
void cmdNext_Click(RadarForm& f);
void cmdSuppress_Click(RadarForm& f);
void Form_Unload(RadarForm& f);
// "LastRadar" & Format(RunDateTime, "yyyymmdd_hhmm") & ".png" in the program folder.
std::string lastRadarPngPath(const Session& s);
// Saves the window's picture there; a failure is said in a box.
void cmdSave_Click(Session& s);

// The legend text of a pixel colour for the image kind shown; paints Label1 with the colour
// (white for the back colour).
std::string getrain(Session& s, vb::Color colour);
// A click in the picture at (x, y): "  X=" (x - offset X) ", Y=" (y - offset Y) ", DBZ " text.
void Form_MouseDown(Session& s, int x, int y);

// ---- what the radar pass draws ----
// The image, centred in the picture (a GIF image as its 480 by 480 section, 50 pixels further
// right); the offset is kept for the outline and the readout.
void drawRadarImage(RadarForm& f, const RadarImage& image);
// A basin outline (image pixels), shifted by the offset and the nowcast shift (drawn where the
// nowcast reads, upwind), in red; a circle at the maximum when "Max Circles" is ticked.
void drawRadarOutline(RadarForm& f, const std::vector<std::pair<int, int>>& outline, float shiftX,
                      float shiftY);
void drawMaxCircle(RadarForm& f, int x, int y);

// The outline file's vertices: lines `first` to the last index less 3 of the text split at CR LF,
// each "x,y"; lines that are no pair are skipped.
std::vector<std::pair<int, int>> boundaryVertices(const std::string& text, int first);
// The nowcast vector's start: after the "=" of the third-last line when it holds one, else of the
// second-last.
bool boundaryCentre(const std::string& text, int& x, int& y);

// The image kind and legend for a product: RadarImageMode, RadarTotalsFlag, the frames and the
// 29 labels' captions and colours.
void setRadarLegend(Session& s, const std::string& product, bool gifImage);

// "View Last Radar" and the tray's "&View radar": the window over the last radar site and
// product's saved image, with its legend, outline and nowcast vector. False when no radar line
// has run or its image file is missing.
bool mPopRadar_Click(Session& s);
// "View Last Radar": the main window back to its normal state, then the radar window over the
// last image; the log pane says so when no radar line has run.
void cmdShowRadar_Click(Session& s);
// The saved image of the last radar line ("" when none is there).
std::string lastRadarImagePath(const Session& s, bool& gif);

}  // namespace fw
