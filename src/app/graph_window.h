#pragma once
// The graph window's own controls and handlers, beside the chart the hourly writer fills
// (s.FrmGraph). The window holds no data: its buttons set the run-control flags, its option list
// changes how the chart is drawn, prints it or saves a picture of it. The Qt view forwards its
// events here and redraws from graphPlot.
//
// Positions and sizes are in twips (15 to a pixel), as the window's layout rules are written.
#include <cstdint>
#include <string>

#include "session/forms/graph_window_model.h"
#include "session/services.h"

namespace fw {

struct Session;

namespace graph_window {

inline constexpr const char* kListEntries[] = {"Markers", "Bar/Line",    "Log Yaxis", "2D/3D",
                                               "Print",   "Save as PNG", "Cancel"};

// Runs Form_Load the first time the writer uses the window.
void loadOnce(Session& s);

void Command1_Click(Session& s);  // "Next"
void Command2_Click(Session& s);  // "Continue"; the run calls it too
void Command3_Click(Session& s);  // "Add"
void Command4_Click(Session& s);  // "OverWrite"

void Form_Load(Session& s);
void Form_Resize(Session& s, int32_t width, int32_t height);
void Form_Unload(Session& s);

// The chart's mouse-button release and movement: button 1 left, 2 right; x, y in twips.
void MSChart1_ButtonAction(Session& s, int16_t button, int16_t shift, int32_t x, int32_t y);
void MSChart1_PointReadout(Session& s, int16_t button, int16_t shift, int32_t x, int32_t y);

void List1_Click(Session& s, int32_t index);
// A printer list entry chosen while the print waits for it.
void ListPrinters_Click(Session& s, int32_t index);

// The file the picture is saved to: PNG when the name holds ".png" in any case, else a bitmap.
// An empty name saves and confirms nothing.
void SaveGraphPng(Session& s, const std::string& fileName);

}  // namespace graph_window

// The handlers the hourly writer and the run call, as the program installs them.
class ProgramGraphWindow : public GraphWindowHandlers {
 public:
  void loadOnce(Session& s) override { graph_window::loadOnce(s); }
  void Command2_Click(Session& s) override { graph_window::Command2_Click(s); }
};

}  // namespace fw
