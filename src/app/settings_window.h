#pragma once
// The main window's setting boxes as a view of the session's settings record: which box shows
// which field, the record shown in the boxes, and the store's and the run's progress painted on
// the boxes of their series. The boxes' handlers (app/main_options.cpp) write the user's edits
// back into the record.
#include <span>
#include <string>

#include "session/forms/main_form.h"
#include "session/run_display.h"
#include "session/settings.h"

namespace fw {

struct Session;

// A setting box and the record's field it shows.
struct CheckSetting {
  CheckBox MainForm::*box;
  bool Settings::*field;
};
struct TextSetting {
  TextBox MainForm::*box;
  std::string Settings::*field;
};
std::span<const CheckSetting> checkSettings();
std::span<const TextSetting> textSettings();

// The window shows the settings record: each setting box takes its value from it (a tick that
// changes raises the box's handler, as a click would; a text shown raises no change rule).
void showSettings(Session& s);

// The store's and the run's progress painted on the box of its series.
void paintProgress(Session& s, ProgressSeries series, ProgressStep step);

}  // namespace fw
