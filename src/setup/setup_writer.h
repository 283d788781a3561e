#pragma once
// Writing the setup file "Flumewright_setup.txt" from the settings and the station-list editor's
// grid, and the editor's "Save" and "Connection".
#include <string>

namespace fw {

struct Session;

// The whole text the writer puts into the setup file: the settings lines, the connection line,
// the header, one line per grid row, then the old file's notes (tail) unchanged.
std::string setupFileText(const Session& s, const std::string& tail);
// One grid row as a station line: column 1, then "; " and each later cell up to the last
// non-empty one, so empty cells inside the line stay empty fields.
std::string gridRowLine(const Session& s, int row);

// Why the editor's grid must not be saved over the setup file; empty when it may.
std::string gridSaveRefusal(const Session& s);

// Writes the setup file from the settings and the editor's grid, keeping the old file's notes
// after "END". The file is written to a temporary file beside it and renamed over it, so a
// failure leaves the old file whole; the failure is reported and false returned.
bool writeSetupFile(Session& s);

// The editor's "Save": writes the setup file, reads it back through setupdata and returns to the
// main window with the current row as the station range. False when nothing was saved; the
// editor then stays open with its edits.
bool CommandSave_Click(Session& s);
// The editor's "Connection": asks for a new connection string and rewrites only the connection
// line before "END".
void CommandPW_Click(Session& s);

}  // namespace fw
