#pragma once
// The MADIS history "My5DayMadis.txt": hourly blocks of mesonet observations of a whole box, rows
// as the surface dump writes them (station id, UTC date, UTC time, then each variable followed by
// its quality flag). MadisRead cuts one station out of it as a weather table.
#include <cstdint>
#include <filesystem>
#include <string>

#include "session/service_state.h"

namespace fw {

struct Session;

// What the MADIS lines and collection keep as long as the program.
struct MadisState : ServiceState {
  // The MADIS history has been copied aside once in this program's life, before its first merge.
  bool BackupTaken = false;
  // A history-mode MADIS collection keeps its hours in this work file ("MyUpdateMadis.txt"), which
  // the MADIS station lines then read; empty in real-time mode.
  std::string HistoryModePath;
  // The answer to "insert this history hour into the history?": asked once in the program's life
  // (0 not asked yet, else MsgResult::Yes or No).
  int InsertAnswer = 0;
  // How long the unpacker and the surface dump may run before they are stopped.
  int UnzipLimitMs = 2 * 60 * 1000;
  int DumpLimitMs = 10 * 60 * 1000;
};
struct ServiceContext;

inline constexpr const char* kMadisHistoryName = "My5DayMadis.txt";
inline constexpr const char* kMadisStationSortName = "MyStationSort.txt";
// A history larger than this loses its oldest fifth when it is read.
inline constexpr std::uintmax_t kMadisHistoryLimit = 50000000;

inline constexpr const char* kMadisBackupName = "oldhist$.bak";

// Merges hour blocks (a header line, then dump rows "id,yyyy/mm/dd,hh:mm,...") into the history.
// No history yet: the source file becomes it. Replace mode (the real-time collection): every row
// from the block's first hour on gives way to the block. Insert mode (a history-mode hour): the
// rows of the block's hours give way to it where they stand. A block older than the whole history
// goes in front and a block later than it at the end, in both modes. The history is replaced
// through a temporary file; a merge that fails leaves it as it was and logs a line.
void Madis5DayHistInsert(Session& s, const std::string& newText, const std::filesystem::path& source,
                         bool replace);

// One station's rows of the window (whole days firstDay to lastDay of the program's clock) as a
// weather table: line 0 the station id, line 1 the header, rows from line 2 in time order, field 0
// the date and time on the program's clock (the history's UTC time, with the offset in force then). Imperial
// units (°F, hPa, mph, inches) unless METRIC UNITS (°C, hPa, km/h, mm). A station that reports only a rate
// gets the rate summed into an accumulation. Reads the history-mode collection's work file instead while it
// exists. error: "MadisRead " and the fault.
void MadisRead(ServiceContext& x, const std::string& station, int32_t firstDay, int32_t lastDay,
               std::string& table, std::string& error);

}  // namespace fw
