// The station-list editor window: loading, the two modes, picking lines for the next run and
// the close handling with its save question.
#include "app/station_editor.h"

#include <algorithm>
#include <string>

#include "app/settings_window.h"
#include "platform/vb/strings.h"
#include "session/session.h"
#include "setup/setup_data.h"
#include "setup/setup_reader.h"
#include "setup/setup_writer.h"
#include "wizard/wizard_form.h"

namespace fw {

void Form2_Load(Session& s) {
  StationEditor& f = s.setup.Form2;
  try {
    s.ui.doEvents();
    if (vb::InStr(f.ComboAddNewLine.Text, "Select") == 0) {
      f.ComboAddNewLine.List = DataTypeList();
      f.ComboAddNewLine.Text = "Select datatype_id";
    }
    if (s.setup.GridStale) getstationfile(s);
    f.State = WindowState::Maximized;
  } catch (const std::exception& e) {
    s.ui.msgBox(e.what());
  }
  f.Loaded = true;
}

void unloadStationEditor(Session& s) {
  StationEditor fresh;
  fresh.PopupMenu = std::move(s.setup.Form2.PopupMenu);
  fresh.ShowDropDown = std::move(s.setup.Form2.ShowDropDown);
  s.setup.Form2 = std::move(fresh);
}

void CommandEdit_Click(Session& s) {
  StationEditor& f = s.setup.Form2;
  StationGrid& grid = f.MSFlexGrid1;
  if (grid.SelectionMode == kSelectionFree) {
    f.Text1.Visible = false;
    grid.ForeColor = kPickModeColor;
    grid.SelectionMode = kSelectionByRow;
  } else {
    f.CopiedRow = 0;
    grid.ForeColor = kEditModeColor;
    grid.SelectionMode = kSelectionFree;
    f.State = WindowState::Maximized;
  }
}

MsgResult askSaveQuestion(Session& s) {
  return s.ui.msgBox("Changes will not take affect until you Save them.\r\nDo you wish to Save them?",
                     MsgButtons::YesNo, MsgIcon::Question, "File:  Flumewriight_setup.txt");
}

void MSFlexGrid1_DblClick(Session& s) {
  StationEditor& f = s.setup.Form2;
  StationGrid& grid = f.MSFlexGrid1;
  s.setup.StationRange = {grid.Row, grid.RowSel};
  s.setup.CurrentStationRow = grid.Row;
  if (grid.Row >= 0 && grid.Row < grid.Rows()) {
    s.settings.oneStationDsid = vb::Trim(grid.TextMatrix(grid.Row, 2));
    s.settings.stationText = vb::Trim(grid.TextMatrix(grid.Row, 4));
  }
  s.settings.oneStation = true;
  showSettings(s);
  if (f.ListDirty && askSaveQuestion(s) == MsgResult::Yes) {
    // A save that failed keeps the editor open with its edits.
    if (!CommandSave_Click(s)) return;
  }
  f.ListDirty = false;
  f.hide();
}

void CommandOK_Click(Session& s) {
  StationGrid& grid = s.setup.Form2.MSFlexGrid1;
  const int16_t first = grid.Row;
  const int16_t last = grid.RowSel;
  s.setup.CurrentStationRow = first;
  if (first == last) {
    MSFlexGrid1_DblClick(s);
    return;
  }
  s.setup.StationRange = {std::min(first, last), std::max(first, last)};
  s.settings.stationText = "Selected range of stations (" +
                           std::to_string(std::max(first, last) - std::min(first, last) + 1) + ")";
  s.settings.oneStation = false;
  showSettings(s);
  s.setup.Form2.hide();
}

bool keepEditsBeforeQuit(Session& s) {
  StationEditor& f = s.setup.Form2;
  StationGrid& grid = f.MSFlexGrid1;
  // A cell still being typed in is an edit too.
  if (f.Text1.Visible) {
    if (grid.Row >= 0 && grid.Row < grid.Rows() && grid.Col >= 0 && grid.Col < grid.Cols() &&
        grid.TextMatrix(grid.Row, grid.Col) != f.Text1.Text)
      f.ListDirty = true;
    MSFlexGrid1_LeaveCell(s);
  }
  if (!f.ListDirty || s.setup.GridStale || s.run.BatchMode) return true;
  const MsgResult answer = s.ui.msgBox(
      "The station list has changes that are not saved.\r\nSave them before the program ends?\r\n\r\n"
      "Yes: save them and end.  No: end without them.  Cancel: go back to the list.",
      MsgButtons::YesNoCancel, MsgIcon::Question, "File:  " + std::string(kSetupFileName));
  if (answer == MsgResult::Cancel) return false;
  if (answer == MsgResult::Yes && !CommandSave_Click(s)) return false;  // the edits stay to save again
  f.ListDirty = false;
  return true;
}

bool Form2_QueryUnload(Session& s) {
  StationEditor& f = s.setup.Form2;
  if (s.setup.GridStale) return true;
  if (f.ListDirty && askSaveQuestion(s) == MsgResult::Yes) {
    if (!CommandSave_Click(s)) return false;  // the edits stay, and so does the window
  }
  f.ListDirty = false;
  s.settings.oneStation = false;
  showSettings(s);
  f.hide();
  unloadWizard(s);
  return false;
}

}  // namespace fw

namespace fw {

bool Command2_Click(Session& s) {
  // While the tray icon holds the window, the list is not opened from it.
  if (s.run.TrayHookWindow != 0) return false;
  StationEditor& f = s.setup.Form2;
  // After "Edit w/Notepad" the editor re-reads the file, which a run must not have replaced
  // under it: that first opening waits for the run's end.
  if (s.setup.GridStale && !f.Loaded && s.run.RunActive) {
    s.ui.msgBox("The station list is read again from " + std::string(kSetupFileName) +
                    " when the run has ended. Open the list again then.",
                MsgButtons::OK, MsgIcon::Information);
    return false;
  }
  s.settings.oneStationDsid.clear();
  s.settings.stationText.clear();
  showSettings(s);
  s.form.Text3.BackColor = kPickedBoxColor;
  s.form.Text6.BackColor = kPickedBoxColor;
  // The setup reader loads the window with its grid; the window's own load fills its lists.
  if (!f.Loaded || f.ComboAddNewLine.List.empty()) Form2_Load(s);
  StationGrid& grid = f.MSFlexGrid1;
  if (s.setup.CurrentStationRow != 0 && s.setup.CurrentStationRow < grid.Rows()) {
    grid.Row = s.setup.CurrentStationRow;
    grid.RowSel = s.setup.CurrentStationRow;
  }
  f.Visible = true;
  f.State = WindowState::Maximized;
  if (s.setup.SetupChanged && !s.run.RunActive) setupdata(s);
  MSFlexGrid1_GotFocus(s);
  return true;
}

}  // namespace fw
