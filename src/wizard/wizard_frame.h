#pragma once
// The setup wizard's frame as its pages see it: the row each page gives the registry of pages
// (wizard/wizard_pages.h), the wizard's own database connection and the window's close. The pages
// include this header and never the wizard's handlers (wizard/wizard_form.h), which reach the pages
// through the registry only.
#include <string>

#include "session/forms/wizard_window_model.h"
#include "wizard/line_parse.h"

namespace fw {

struct Session;

// One page of the wizard: its frame, what the window shows with it, and its steps.
struct WizardPage {
  const char* frame;        // the page's frame box ("FrameRadar")
  const char* caption;      // the window's caption when a station line shows the page
  int height;               // the frame's height in twips
  const char* button;       // its replace button, "" for none
  const char* menu;         // its page menu
  const char* menuCaption;  // the window's caption when the page menu shows the page
  // Both captions in metric units, when they differ.
  const char* metricCaption = nullptr;
  // The page's first texts, captions and handlers (the window's first load).
  void (*load)(Session& s) = nullptr;
  // Fills the page's boxes from the editor row's fields and the line's DSID.
  void (*fill)(Session& s, const LineFields& f, const std::string& dsid) = nullptr;
  // Runs before the page shows, from a station line or its menu; none for most pages.
  void (*shown)(Session& s) = nullptr;
};

// Opens the wizard's own connection on the first use (openHDB2 says its own failure). False when
// it is not open.
bool openWizardDb(Session& s);

// The window's close (unload modes 0 and 1: the close box or code): only hides while the grid is
// fresh. True when the window may unload.
bool wizardQueryUnload(Session& s, int unloadMode);

}  // namespace fw
