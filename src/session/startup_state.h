#pragma once
// The main window's own state for start-up, the batch timer and shutdown (the session's
// `startup` part).
#include <cstdint>
#include <filesystem>

#include "platform/vb/date.h"

namespace fw {

struct StartupState {
  // Day number of the last day the daily compaction rule recorded; 0 until the first due tick.
  int32_t LastCompactDay = 0;
  // The updated time of rupdate row 0, read at an interactive start; 0 when unknown.
  vb::VbDate LastRunTime = 0;
  // The last run was stopped from outside (a signal) before the end of its station list.
  bool LastRunStopped = false;
  // The README installed with the program, found at start; empty when there is none ("Help" then
  // opens the online page).
  std::filesystem::path HelpFile;
  // What came with the program, found at start beside it (installed in share/flumewright/, or the
  // checkout's example/ and scripts/ for a program run from its build folder); empty when not
  // found. Messages name them as the next step: the schema a missing database is made from, the
  // script that makes an empty workbook, and the example a program folder is copied from.
  std::filesystem::path SchemaFile;
  std::filesystem::path WorkbookScript;
  std::filesystem::path ExampleFolder;
};

}  // namespace fw
