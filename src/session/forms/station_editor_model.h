#pragma once
// The station-list editor window as data ("Select Station(s) for Retrieval"): its grid, the
// in-cell editor, the add-line and tools boxes. The setup reader fills its grid and so loads it,
// hidden; "Select Station(s)" shows it. Closing hides it, so the grid, the mode and unsaved edits
// survive until the next showing. Its handlers are in app/station_editor.h.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "session/forms/main_form.h"
#include "session/forms/station_grid.h"

namespace fw {

// The in-cell editor: a text box laid over the current cell, with its caret and selection.
struct CellEditor : TextBox {
  CellEditor() : TextBox{"", true, false} {}
  int SelStart = 0;   // caret position, 0 = before the first character
  int SelLength = 0;  // selected characters after the caret
  std::string SelText() const {
    const int len = static_cast<int>(Text.size());
    const int start = std::clamp(SelStart, 0, len);
    const int n = std::clamp(SelLength, 0, len - start);
    return Text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(n));
  }
};

// A drop-down list: its entries and the text shown.
struct ComboList {
  std::vector<std::string> List;
  std::string Text;
  bool Visible = true;
};

struct StationEditor {
  bool Loaded = false;
  bool Visible = false;
  WindowState State = WindowState::Normal;
  StationGrid MSFlexGrid1;         // the station grid
  CellEditor Text1;                // the in-cell editor, hidden while no cell is edited
  bool ListDirty = false;          // the list or a setting was changed and not saved
  int16_t CopiedRow = 0;           // the row remembered by "Copy Record"; 0 = none
  bool OutsideCellsClick = false;  // the last press fell outside the data cells
  bool RsiteLaunch = false;        // the next Tablewise start opens the rsite record
  // The setup file line at which the last read stopped on a faulty line (1-based); 0 when it
  // was read whole. A grid read only in part must not be saved over the file.
  int ReadStoppedAtLine = 0;

  // "Add by data type"
  bool Frame1Visible = false;
  ComboList ComboAddNewLine;
  TextBox txtSID{"0"};
  // "Tools"
  ComboList ComboTools{{}, "", false};

  // Set while each companion launcher runs, prompts included, so a second call returns at once.
  bool SkyvantorGuard = false;
  bool PlotwerksGuard = false;
  bool TablewiseGuard = false;

  // Installed by the view: the right-click menu and opening a drop-down list. The item chosen
  // runs before the call returns. Without a view nothing pops up.
  std::function<void()> PopupMenu;
  std::function<void()> ShowDropDown;

  void hide() { Visible = false; }
};

// Mouse-wheel state of the grid; it lives for the whole run, across unloads of the editor.
struct GridWheel {
  int32_t WheelDelta = 0;   // wheel delta not yet whole notches
  int16_t WheelTopRow = 0;  // the top row the wheel last set
};

}  // namespace fw
