/*
 * Builds the setup file's text from the session and writes it: the settings from the key table and
 * the added services, the connection line, the station list header and one line per grid row, then
 * the old file's notes from its first END line, unchanged. writeSetupFile first asks
 * gridSaveRefusal and writes nothing when the list was read only in part or a row would stop the
 * next read. CommandSave_Click commits the cell being edited, saves, then reloads through
 * setupdata, or during a run marks the setup changed for its next start. CommandPW_Click rewrites
 * only the connection line and keeps every other line and the notes.
 */
#include "setup/setup_writer.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/vb/error.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "session/session.h"
#include "session/window_choices.h"
#include "setup/setup_data.h"
#include "setup/setup_keys.h"
#include "setup/setup_reader.h"

namespace fw {

namespace {

// The count of fields the reader accepts in a station line.
constexpr std::size_t kMinLineFields = 4;
// These must stay equal to the reader's limits of 4 and 19, or a saved line is one the next read
// reports as a fault.
constexpr std::size_t kMaxLineFields = 19;

// The old file from its first "END" line on; empty when it has none or does not exist yet.
std::string oldTail(const std::filesystem::path& path) {
  if (!vb::fileExists(path)) return "";
  // A failed read throws into writeSetupFile's catch, so the file is not overwritten and its notes
  // are not lost.
  std::string old = vb::readAllBytes(path);
  std::size_t end = findEndLine(old);
  return end == std::string::npos ? std::string() : old.substr(end);
}

}  // namespace

std::string gridRowLine(const Session& s, int row) {
  const StationGrid::GridRow& cells = s.setup.Form2.MSFlexGrid1.row(row);
  int last = 1;
  // Scans from the right for the last filled column; column 1 is always written and column 0
  // never. Trailing empty cells are dropped, inner ones kept: "A", "", "B" gives "A; ; B".
  for (int c = kGridColumns - 1; c > 1; --c) {
    if (!cells[static_cast<std::size_t>(c)].empty()) {
      last = c;
      break;
    }
  }
  std::string line = cells[1];
  for (int c = 2; c <= last; ++c) {
    line += "; ";
    line += cells[static_cast<std::size_t>(c)];
  }
  return line;
}

std::string setupFileText(const Session& s, const std::string& tail) {
  std::string text;
  const StationGrid& grid = s.setup.Form2.MSFlexGrid1;
  text.reserve(4096 + static_cast<std::size_t>(grid.Rows()) * 96 + tail.size());
  const auto writeKey = [&](const SetupKey& key) {
    // A key with no written text is only read; a key whose given test fails is left out of the
    // file.
    if (key.written.empty() || (key.given && !key.given(s))) return;
    text += key.written;
    text += key.write(s);
    text += kCrLf;
  };
  for (const SetupKey& key : setupKeys()) writeKey(key);
  for (const SetupKey& key : addedServiceKeys(s)) writeKey(key);
  text += kCrLf;
  text += kConnectionKeyWritten;
  text += s.store.HdbConnString;
  text += kCrLf;
  text += kCrLf;
  text += kStationListHeader;
  text += kCrLf;
  // Row 0 holds the header line as read; it is skipped because kStationListHeader was just written
  // in its place.
  for (int r = 1; r < grid.Rows(); ++r) {
    text += gridRowLine(s, r);
    text += kCrLf;
  }
  text += tail;
  return text;
}

std::string gridSaveRefusal(const Session& s) {
  const StationEditor& f = s.setup.Form2;
  // Set by the reader when it stopped early; the grid lacks every line after that one, so a save
  // would drop them.
  if (f.ReadStoppedAtLine > 0)
    return std::string(kSetupFileName) + " was read only up to its line " +
           std::to_string(f.ReadStoppedAtLine) +
           ", which could not be read, so the list was not saved: saving would drop every later line. "
           "Mend that line with \"Edit w/Notepad\".";
  const StationGrid& grid = f.MSFlexGrid1;
  for (int r = 1; r < grid.Rows(); ++r) {
    const std::string line = gridRowLine(s, r);
    if (vb::Trim(line).empty()) continue;
    std::string why;
    // Fields are counted the way the reader splits, on ";": "A; B; C" has 3 and is refused.
    const std::size_t fields = static_cast<std::size_t>(std::count(line.begin(), line.end(), ';')) + 1;
    // The reader ends the station list at a line beginning END, so such a row would cut off every
    // row after it.
    if (line.compare(0, 3, "END") == 0)
      why = "begins with \"END\", which would end the station list there";
    else if (line.find_first_of("\r\n") != std::string::npos)
      why = "holds a line break";
    else if (fields < kMinLineFields)
      why = "has fewer than 4 fields (Station_ID, Datatype_Site_ID, Datatype_Name, Site_Name)";
    else if (fields > kMaxLineFields)
      why = "has more than 19 fields";
    if (!why.empty())
      return "Row " + std::to_string(r) + " of the station list " + why +
             ". The list was not saved, since the line would stop the next reading of " + kSetupFileName +
             ".";
  }
  return {};
}

bool writeSetupFile(Session& s) {
  const auto path = s.inProgramFolder(kSetupFileName);
  StationGrid& grid = s.setup.Form2.MSFlexGrid1;
  if (std::string why = gridSaveRefusal(s); !why.empty()) {
    notify(s, why, MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }
  try {
    const std::string tail = oldTail(path);
    // Redraw is set back on both paths, so a throw while building leaves the grid drawing.
    grid.Redraw = false;
    std::string text = setupFileText(s, tail);
    grid.Redraw = true;
    vb::writeAllBytes(path, text);
  } catch (const std::exception& e) {
    grid.Redraw = true;
    notify(s, path.string() + " was not saved: " + vb::describe(e));
    return false;
  }
  return true;
}

bool CommandSave_Click(Session& s) {
  StationEditor& editor = s.setup.Form2;
  StationGrid& grid = editor.MSFlexGrid1;
  if (editor.Text1.Visible) {
    // The open cell editor's text is committed only when the current cell lies inside the grid.
    if (grid.Row >= 0 && grid.Row < grid.Rows() && grid.Col >= 0 && grid.Col < grid.Cols())
      grid.TextMatrix(grid.Row, grid.Col) = editor.Text1.Text;
    editor.Text1.Visible = false;
  }
  editor.State = WindowState::Normal;
  editor.hide();
  s.ui.doEvents();

  // Kept so the view returns to the same rows after the save, clamped at 642: a top row of 40 in a
  // 30-row grid becomes 29.
  const int16_t topRow = grid.TopRow;
  // Column 2 is Datatype_Site_ID and column 4 Site_Name, so the selected row becomes the
  // one-station choice.
  if (grid.Row >= 0 && grid.Row < grid.Rows()) {
    s.settings.oneStationDsid = vb::Trim(grid.TextMatrix(grid.Row, 2));
    s.settings.stationText = vb::Trim(grid.TextMatrix(grid.Row, 4));
    s.settings.oneStation = true;
  }

  if (!writeSetupFile(s)) {
    editor.Visible = true;  // the edits are still there to save again
    return false;
  }
  // A run holds the station table and its connection: it reloads the file at its next start.
  if (s.run.RunActive)
    s.setup.SetupChanged = true;
  else
    setupdata(s);

  grid.ForeColor = kPickModeColor;
  grid.SelectionMode = kSelectionByRow;
  grid.TopRow = grid.Rows() == 0 ? 0 : std::min<int16_t>(topRow, static_cast<int16_t>(grid.Rows() - 1));
  s.setup.StationRange = {s.setup.CurrentStationRow, s.setup.CurrentStationRow};
  editor.ListDirty = false;
  showMainWindow(s);
  return true;
}

void CommandPW_Click(Session& s) {
  const auto path = s.inProgramFolder(kSetupFileName);
  try {
    const std::string text = vb::readAllBytes(path);
    // Only the settings part counts: the notes after "END" may hold other connection strings.
    const std::size_t end = findEndLine(text);
    const std::string tail = end == std::string::npos ? std::string() : text.substr(end);
    const std::vector<std::string> lines =
        vb::splitLines(end == std::string::npos ? text : text.substr(0, end), vb::LineEnds::Any);

    std::vector<std::size_t> connectionLines;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (vb::InStr(vb::UCase(lines[i]), kConnectionKey) > 0) connectionLines.push_back(i);

    std::string keyPart;
    if (!connectionLines.empty()) {
      const std::string& last = lines[connectionLines.back()];
      // InStr is 1-based, so Left keeps the key up to and including "=", as written; with no "="
      // it returns 0 and gives an empty part.
      keyPart = vb::Left(last, vb::InStr(last, "="));
    }
    // Without a usable connection line the answer still needs its key to be read back.
    if (keyPart.empty()) keyPart = kConnectionKeyWritten;

    const std::string answer = s.ui.inputBox("Database Connection String", keyPart, s.store.HdbConnString);
    if (!answer.empty()) {
      // The answer takes the place of the first connection line and every connection line is
      // skipped at 677, so duplicates become one; with none, it is added after the last line,
      // before the notes.
      const std::size_t at = connectionLines.empty() ? lines.size() : connectionLines.front();
      std::string out;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == at) out += keyPart + answer + kCrLf;
        if (vb::InStr(vb::UCase(lines[i]), kConnectionKey) > 0) continue;
        out += lines[i] + kCrLf;
      }
      if (at == lines.size()) out += keyPart + answer + kCrLf;
      out += tail;
      vb::writeAllBytes(path, out);
      s.store.HdbConnString = vb::Trim(answer);
      s.setup.SetupChanged = true;
    }
    s.setup.Form2.ListDirty = true;
  } catch (const std::exception& e) {
    notify(s, vb::describe(e));
  }
}

}  // namespace fw
