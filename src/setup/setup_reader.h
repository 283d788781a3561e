#pragma once
// The setup file "Flumewright_setup.txt": settings (key=value lines), the database connection
// line, the station list (a header line, then one station line per series, fields separated by
// ";") and, from the first line beginning "END", free notes that the program keeps untouched.
// Its reading.
#include <cstddef>
#include <string>

namespace fw {

struct Session;

inline constexpr const char* kStationListHeader =
    "Station_ID; Datatype_Site_ID; Datatype_Name; Site_Name; base1; shift1; formula1; base2; shift2; "
    "formula2; "
    "base3; shift3; formula3";

// Reads the setup file into the main window's controls, the settings, StationTable,
// StationCount, the editor's grid, LastSavedHour and NowcastTrackFile. A failure ends the read
// at that line and is reported with the line; what was read before stays in effect, and
// StationCount and the grid always match the station lines actually read.
void getstationfile(Session& s);

// A spreadsheet-exported line: every TAB becomes ";" and trailing empty fields are dropped;
// empty fields inside the line stay ("A", TAB, TAB, "B" gives "A;;B").
std::string convertTabs(const std::string& line);

// Byte offset of the first line beginning with "END" (lines end with CR LF, LF or CR);
// std::string::npos when there is none.
std::size_t findEndLine(const std::string& text);

}  // namespace fw
