#include "app/tray.h"

#include <cmath>

#include "app/editor_tools.h"
#include "app/main_options.h"
#include "app/radar_form.h"
#include "app/startup.h"
#include "platform/process/process_runner.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "session/services.h"
#include "session/session.h"
#include "store/store_engine.h"

namespace fw::tray {

namespace {

void restore(Session& s) {
  s.form.State = WindowState::Normal;
  s.form.show();
}

}  // namespace

void MyMouseMove(Session& s, int32_t lParam, const std::function<int()>& popMenu) {
  if (s.setup.TrayState != kTrayShown) return;
  s.setup.TrayState = kTrayBusy;  // the restore's resize must not hide the window again
  if (lParam == kLeftButtonDown) {
    restore(s);
  } else if (lParam == kRightButtonDown && popMenu) {
    const int chosen = popMenu();
    if (chosen >= 0) menuItem_Click(s, chosen);
  }
  if (s.setup.TrayState == kTrayBusy) s.setup.TrayState = kTrayShown;
}

std::string trayInfoText(Session& s) {
  const double minutes = s.run.NextRunTime == 0 ? 0 : (s.run.NextRunTime - s.clock.now()) * 1440.0;
  std::string text = "Next run in " + vb::CStr(std::trunc(minutes)) + " min\r\n";
  text += "Batch interval: " + s.settings.minutesBetweenRuns + "\r\n";
  text +=
      "Alert issued: " + (s.run.LastAlertText.empty() ? std::string("none") : s.run.LastAlertText) + "\r\n";
  text +=
      "Last error: " + (s.run.RunLastError.empty() ? std::string("none") : vb::Left(s.run.RunLastError, 30));
  if (storeIsDaoFile(s) && s.run.HdbSizeText.size() > 2) text += "\r\n" + s.run.HdbSizeText.substr(2);
  s.run.LastAlertText.clear();
  s.run.RunLastError.clear();
  return text;
}

void menuItem_Click(Session& s, int index) {
  switch (index) {
    case 0:
      restore(s);
      break;
    case 1: {
      const std::string text = trayInfoText(s);
      s.ui.modelessBox(text, MsgIcon::Question, "Flumewright " + s.display.caption);
      break;
    }
    case 2:
      if (!s.services.radarWindow->showLastImage()) logPaneLine(s, kNoRadarYet);
      break;
    case 3:
      main_options::cmdShowNowcastCounts_Click(s);
      break;
    case 4:
      main_options::cmdShowNowcast_Click(s);
      break;
    case 5:
      main_options::cmdEditWindsAloft_Click(s);
      break;
    case 6:
      main_options::cmdNowcastExpires_Click(s);
      break;
    case 7:
      main_options::cmdViewAlert_Click(s);
      break;
    case 8:
      cmdPlotwerks_Click(s);
      break;
    case 9:
      cmdSkyvantor_Click(s);
      break;
    case 10:
      openViewer(s, openCommand(s.programFolder.string()), s.programFolder.string());
      break;
    case 11:
      main_options::Command3_Click(s);
      break;
    case 12:
      // A run in progress is asked to stop first; the program ends once it has.
      Form_QueryUnload(s);
      s.run.ExitRequested = true;
      break;
    default:
      break;
  }
}

}  // namespace fw::tray
