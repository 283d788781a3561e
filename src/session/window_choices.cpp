#include "session/window_choices.h"
#include <algorithm>

#include "platform/vb/convert.h"
#include "session/session.h"

namespace fw {

WindowChoices windowChoices(const Session& s) {
  const Settings& r = s.settings;
  WindowChoices w;
  w.unitValues = r.writeUnitValues;
  w.hourly = r.writeHourly;
  w.daily = r.writeDailies;
  w.dailyMaxima = r.writeDailyExtremes;
  w.unitValuesRun = r.unitValuesRun;
  w.metric = r.metric;
  w.beep = r.beep;
  w.beginDate = r.historyBegin;
  w.endDate = r.historyEnd;
  w.minutesBetweenRuns = r.minutesBetweenRuns;
  w.radarListing = r.radarListing;
  w.radarMaxHours = vb::Val(r.radarMaxHours);
  w.saveRadar = r.saveRadar;
  w.saveRadarInches = vb::Val(r.saveRadarInches);
  w.nowcast30R70 = r.nowcast30R70;
  w.windsAloftGraphic = r.windsAloftGraphic;
  return w;
}

void chooseUnitValues(Session& s) {
  s.settings.writeUnitValues = true;
}

void logPaneText(Session& s, const std::string& text) {
  s.log.append(text);
}

void showProgress(Session& s, const std::string& text) {
  s.display.progressText = text;
}

void showCaption(Session& s, const std::string& text) {
  s.display.caption = text;
}

bool downloadCopyAsked(const Session& s) {
  return s.settings.writeDownloadCopy;
}

void downloadCopyTaken(Session& s) {
  s.settings.writeDownloadCopy = false;
}

ScriptControl& lineScript(Session& s) {
  return s.script;
}

void showMainWindow(Session& s) {
  s.form.show();
}

void minimizeMainWindow(Session& s) {
  s.form.State = WindowState::Minimized;
  s.form.Visible = true;
}

void hideMainWindow(Session& s) {
  s.form.Visible = false;
}

// The narrowest graph window that still reads (screen units: 480 pixels).
constexpr int32_t kNarrowestGraph = 7200;

// The graph window beside the main window, as high as it and as wide as the rest of the screen.
// A screen with too little room beside the main window gives the graph the part of the screen
// left of the main window's run buttons and log pane, over its settings, so that the run's
// progress and the buttons stay in sight; a window too narrow for that too gets the room the
// screen has, at its left.
void placeGraphWindow(Session& s) {
  const MainForm& f = s.form;
  GraphModel::Placement& p = s.graph.FrmGraph.Place;
  p.Left = f.Left + f.Width;
  p.Top = f.Top;
  p.Height = f.Height;
  p.Width = std::max(0, f.ScreenWidth - f.Left - f.Width);
  if (p.Width >= kNarrowestGraph) return;
  const int32_t buttons = f.ButtonsLeft > 0 ? f.ButtonsLeft : f.Width / 2;
  p.Left = 0;
  p.Width = std::max(f.Left + buttons, std::min(kNarrowestGraph, f.ScreenWidth));
}

}  // namespace fw
