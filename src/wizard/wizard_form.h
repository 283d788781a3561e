#pragma once
// The setup wizard's window handlers: its load, the page a station line shows, the page menus,
// the routing help and files, and its own database connection. The window's data is its model
// (session/forms/wizard_window_model.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session/forms/wizard_window_model.h"
#include "wizard/wizard_frame.h"

namespace fw {

struct Session;

// Which frames a station line shows and how: the choice of setupframes, applied in order, a later
// match overriding the caption and height of an earlier one.
struct PageChoice {
  std::vector<std::string> blocks;   // the pages whose boxes the line fills, in order
  std::vector<std::string> frames;   // shown at the end
  std::vector<std::string> buttons;  // enabled replace buttons
  std::string caption;               // empty: the caption stays
  std::string heightFrame;           // the frame whose height sizes the form; empty: the default
  bool routeHelp = false;            // the routing help page is shown
  int16_t n = 0;                     // the DSID's absolute value the ranges test
};
PageChoice choosePage(const std::string& stationId, const std::string& dsid, const std::string& datatypeUpper,
                      bool metric);

// The three-letter station code the radar site list is searched for, and the state code the row
// gives (`state` keeps its value when the row supplies none).
std::string stationCode(const std::string& stationId, const std::string& siteName, std::string& state);

// The window's first load: the frame, each page's load in the order of the registry of pages
// (wizard/wizard_pages.h), the start-conditions date, then setupframes. A failing step is said as "Wizard
// load: " and the error; later steps are skipped.
void wizardFormLoad(Session& s);
// Re-reads the editor's current row (row 1 when none) and fills every page from it.
void setupframes(Session& s);
// The editor's "Wizards": shows the window, not modal; its first showing loads it.
void showWizard(Session& s);
// The editor's close handling asks the wizard to unload.
void unloadWizard(Session& s);
// A page menu: caption, height, the one frame shown.
void showPage(Session& s, const std::string& frame, const std::string& caption);
// The routing help page, its close, the notes file and the routing and rating files.
void listMehtods_Click(Session& s);
void comCloseRouteMethods_Click(Session& s);
void notes_Click(Session& s);
void OpenRouteFile(Session& s, int16_t isRouting);

}  // namespace fw
