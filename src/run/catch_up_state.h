#pragma once
// What the run keeps for the catch-up of its retrieval lines (run/catch_up.h): the answers to "what
// is this series' last stored reading", the lines whose stations were found silent, and a line
// asked again in the same run with another window.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/vb/date.h"

namespace fw {

// Why a line is asked again in the same run.
enum class AskAgain : uint8_t {
  None,
  OwnWindow,  // its longer window was refused or answered empty: the run's own window
  Reported,   // a silent station reported again: from its last stored reading
};

// The key of a series in CatchUpState::LastStored: its table and DSID ("runit 1101").
inline std::string storedSeriesKey(const std::string& table, const std::string& dsid) {
  return table + " " + dsid;
}

struct CatchUpState {
  // The last stored reading of each series asked about in this run, by storedSeriesKey; none for a
  // series without rows. Filled by lastStoredReading as lines ask, or all at once before the walk;
  // an answer holds for the run (the run's own rows come after it).
  std::map<std::string, std::optional<vb::VbDate>> LastStored;
  // Series whose service answered without a reading newer than their last stored one (a station
  // that no longer reports, or serves every reading missing), by DSID: that last stored reading.
  // Read from the program folder at the first need, written back at the run's end when changed.
  std::map<std::string, vb::VbDate> Silent;
  bool SilentRead = false;
  bool SilentChanged = false;
  // The stations this run found silent, by their service's routine, kept at the run's end only
  // for a service that served readings to some line of the run (LinesServed) or had that one line
  // (LinesJudged): when every line of a service got nothing, the service is more likely at fault
  // than every one of its stations.
  std::map<std::string, std::map<std::string, vb::VbDate>> FoundSilent;
  std::map<std::string, int32_t> LinesServed, LinesJudged;
  // "Days to retrieve" as the run began, before its last-update check reached back over an
  // outage: the run's own window (-1 until the check has run).
  int32_t OwnDaysBack = -1;
  // The line asked again: its index in StationTable, why, the days its window reaches back, and
  // what its first ask got (the day it asked from and the line's text then).
  int32_t AgainLine = -1;
  AskAgain AgainWhy = AskAgain::None;
  int32_t AgainDays = 0;
  int32_t FirstAskedFrom = 0;
  std::string FirstAnswer;
};

}  // namespace fw
