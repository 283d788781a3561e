#pragma once
// The station-list editor's handlers ("Select Station(s) for Retrieval"): its modes, picking,
// editing cells, the grid's keys and wheel, the pop-up menu and adding lines. The window's data
// is its model (session/forms/station_editor_model.h).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "session/forms/station_editor_model.h"

namespace fw {

struct Session;

// The main window's "Select Station(s)": shows the editor at the current station row. False when
// it cannot open now (the list is to be re-read while a run goes on).
inline constexpr vb::Color kPickedBoxColor = 5869787;
bool Command2_Click(Session& s);

// ---- the window, its modes, picking, closing (station_editor.cpp) ----
void Form2_Load(Session& s);
void CommandEdit_Click(Session& s);
void MSFlexGrid1_DblClick(Session& s);
void CommandOK_Click(Session& s);
// Returns true when the window may unload (only once the grid is stale).
bool Form2_QueryUnload(Session& s);
// Drops the grid, the lists and the edits; the wheel state stays.
void unloadStationEditor(Session& s);
// "Changes will not take affect until you Save them." with Yes and No.
MsgResult askSaveQuestion(Session& s);
// Before the program ends (the editor's "Quit", the main window's close): a list with unsaved
// edits (a pending cell edit included) asks to save them, to drop them or to go back. True when
// the program may end: saved, dropped, or nothing to keep; false to go back to the list (also when
// the save failed).
bool keepEditsBeforeQuit(Session& s);

// ---- the in-cell editor (cell_editor.cpp) ----
void GridEdit(Session& s, int16_t keyAscii);
void MSFlexGrid1_KeyPress(Session& s, int16_t keyAscii);
void MSFlexGrid1_Click(Session& s);
// Leaving a cell, getting the focus and scrolling all commit a pending edit.
void MSFlexGrid1_LeaveCell(Session& s);
void MSFlexGrid1_GotFocus(Session& s);
void MSFlexGrid1_Scroll(Session& s);
// Returns the character to insert, 0 when the key is swallowed.
int16_t Text1_KeyPress(Session& s, int16_t keyAscii);
inline constexpr int kShiftMask = 1;
inline constexpr int kCtrlMask = 2;
inline constexpr int kAltMask = 4;
// Returns the key code still to handle, 0 when the key was used here. Tab (9) moves to the next
// cell, Shift+Tab to the one before.
int16_t Text1_KeyDown(Session& s, int16_t keyCode, int shift);
// Commits a pending edit and makes the next cell of the line current (the first of the next line
// after the last); backwards the cell before (the last of the line before).
void moveToNextCell(Session& s, bool backwards);
void Text1_Paste(Session& s);
void Text1_Copy(Session& s);
// The wheel message: adds the delta and scrolls by the whole notches in it.
void GridWheelMessage(Session& s, int32_t delta);
void GridWheelScroll(Session& s, int16_t notches);
// A mouse press on the grid in twips, MouseRow already set. Button 2 is the right button.
void MSFlexGrid1_MouseDown(Session& s, int16_t button, float x, float y);

// ---- row operations (station_rows.cpp) ----
const std::vector<std::string>& DataTypeList();
void mnuPopupAdd_Click(Session& s);
void mnuPopupAddDSID_Click(Session& s);
void mnuPopupDelete_Click(Session& s);
void mnuPopupCopy_Click(Session& s);
void mnuPopupPaste_Click(Session& s);
void cmdAddNewLine_Click(Session& s);
void cmdCancelNewLine_Click(Session& s);

}  // namespace fw
