#pragma once
// The history run's date-range dialog as data: the start and end day, month, year and hour boxes,
// the preset shown selected and the nowcast box. Its handlers are in app/date_form.h.
#include <cstdint>
#include <string>
#include <vector>

#include "session/forms/main_form.h"

namespace fw {

struct ComboBox {
  std::vector<std::string> items;
  std::string Text;
};

struct DateDialog {
  std::string Caption = "Start/End Dates";
  ComboBox Combo1{{}, "01"};     // start day
  ComboBox Combo2{{}, "Jan"};    // start month
  ComboBox Combo3{{}, "2001"};   // start year
  ComboBox Combo7{{}, "00:00"};  // start hour
  ComboBox Combo4{{}, "01"};     // end day
  ComboBox Combo5{{}, "Dec"};    // end month
  ComboBox Combo6{{}, "2001"};   // end year
  ComboBox Combo8{{}, "00:07"};  // end hour
  int16_t Option1 = 0;           // the preset shown selected
  CheckBox chknowcastHistory;    // "Nowcast at end of history radar images"
  bool Loaded = false;
  bool Visible = false;
};

}  // namespace fw
