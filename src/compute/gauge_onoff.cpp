/*
 * Finds Plotwerks_OnOff.txt in the session's GageAvgFolder, or else in a Plotwerks folder beside
 * the program folder. It then joins the leading whole numbers of the file's lines into a
 * comma-terminated string.
 */
#include "compute/gauge_onoff.h"

#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "session/session.h"

namespace fw::compute {

GaugeOnOff readGaugeOnOff(Session& s) {
  GaugeOnOff list;
  std::filesystem::path file;
  // The folder is joined as text, so it must end with a separator.
  if (!s.GageAvgFolder.empty()) {
    list.path = s.GageAvgFolder + "Plotwerks_OnOff.txt";
    file = list.path;
    list.logText = "OnOff Dir: Setup";
  } else {
    std::filesystem::path folder = s.programFolder;
    // A trailing separator leaves an empty filename, so the path steps up once. For example,
    // "C:/app/bin/" becomes "C:/app/bin", and its parent gives
    // "C:/app/Plotwerks/Plotwerks_OnOff.txt".
    if (!folder.has_filename()) folder = folder.parent_path();
    file = folder.parent_path() / "Plotwerks" / "Plotwerks_OnOff.txt";
    list.path = file.string();
    list.logText = "OnOff Dir: Plotwerks";
  }
  // When the file is missing, a warning is logged and joined stays empty.
  if (!vb::fileExists(file)) {
    list.logText = "gage avg file Plotwerks_OnOff.txt: Not Found";
    s.errlog.writeLine("Warning " + list.logText);
    return list;
  }
  for (const std::string& line : vb::readLines(file)) {
    const std::vector<std::string> items = vb::Split(line, ",");
    const std::string first = vb::Trim(items.empty() ? std::string() : items[0]);
    if (first.empty() || !vb::IsNumeric(first)) continue;
    // The cast truncates: "12.7" adds "12,".
    list.joined += vb::CStr(static_cast<int32_t>(vb::Val(first))) + ",";
  }
  return list;
}

}  // namespace fw::compute
