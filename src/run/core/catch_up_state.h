#pragma once
// What the run keeps for the catch-up of its retrieval lines (run/catch_up/catch_up.h): the answers to "what
// is this series' last stored reading", the stations found silent, a line asked again in the same
// run with another window, and how far back each service answered this run.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "common/window_reach.h"
#include "platform/vb/date.h"

namespace fw {

// Days a line catches up at most: as far as the run's own last-update check reaches back.
inline constexpr int32_t kMostCatchUpDays = 99;

// Why a line is asked again in the same run.
enum class AskAgain : uint8_t {
  None,
  OwnWindow,  // its longer window was refused or answered empty: the run's own window
  Reported,   // a silent station reported again: from its last stored reading
  Longer,     // its service answers the run's own window but not the one asked first: a window
              // between them, until the longest it answers is found
  Lacking,    // days it lacks before its stored readings, in a pass before its own window's
};

// What a pass of a line got of the window it asked: readings (missing ones too); a refusal or an
// answer without readings; a failure as a window too long for the service fails (a server error,
// no reply in time, a reply past the download's bounds); or no answer that says anything of the
// window (no connection, a rate limit, a refused key).
enum class PassAnswer : uint8_t { Served, Empty, Failed, NotAnswered };

// Days a line lacks before the readings its series holds: its service failed a longer window and
// served a shorter one, or answered a long window with its last days only. They are asked again
// in windows that end where the stored readings begin, as many days at a time as the service
// answered, the latest first.
struct LackingDays {
  int32_t first = 0;   // the first day lacked
  int32_t end = 0;     // the day after the last day lacked: the first the stored readings reach
  int32_t span = 1;    // the days a window of them may hold
  vb::VbDate due = 0;  // the run time from which they are asked (0: the next run)
};

// The key of a series in CatchUpState::LastStored: its table and DSID ("runit 1101").
inline std::string storedSeriesKey(const std::string& table, const std::string& dsid) {
  return table + " " + dsid;
}

// A station whose service served none of its readings from its last stored one on (it refused the
// window, answered it empty, or served only missing readings since): its last stored reading, and
// the run time it last asked from there (0: not since the program folder has kept it).
struct SilentStation {
  vb::VbDate held = 0;
  vb::VbDate asked = 0;
};

struct CatchUpState {
  // The last stored reading of each series asked about in this run, by storedSeriesKey; none for a
  // series without rows. Filled by lastStoredReading as lines ask, or all at once before the walk;
  // an answer holds for the run (the run's own rows come after it).
  std::map<std::string, std::optional<vb::VbDate>> LastStored;
  // The silent stations, by DSID. Read from the program folder at the first need, written back at
  // the run's end when changed.
  std::map<std::string, SilentStation> Silent;
  bool SilentRead = false;
  bool SilentChanged = false;
  // The stations this run found silent, by their service's routine, kept at the run's end only
  // for a service that served readings to some line of the run (LinesServed) or had that one line
  // (LinesJudged): when every line of a service got nothing, the service is more likely at fault
  // than every one of its stations.
  std::map<std::string, std::map<std::string, SilentStation>> FoundSilent;
  std::map<std::string, int32_t> LinesServed, LinesJudged;
  // "Days to retrieve" as the run began, before its last-update check reached back over an
  // outage: the run's own window (-1 until the check has run).
  int32_t OwnDaysBack = -1;
  // The line asked again: its index in StationTable, why, the days its window reaches back.
  int32_t AgainLine = -1;
  AskAgain AgainWhy = AskAgain::None;
  int32_t AgainDays = 0;
  // The line whose window was searched last (-1: none; Searching while the search goes on): the
  // first day its first ask reached back to, what its service answered there, and how far back its
  // service answered it.
  int32_t SearchLine = -1;
  bool Searching = false;
  int32_t AskedFrom = 0;
  std::string FirstAnswer;
  WindowReach Reach;
  // How far back each service (by its routine) answered a line in this run after refusing a window
  // further back, or answering it empty: its other lines that reach back further are asked from
  // there.
  std::map<std::string, WindowReach> ServiceReach;
  // A window of the line searched was failed (not refused): the days before the longest it answered
  // may be served in a shorter window, and are asked again later.
  bool SearchFailed = false;
  // The services (by their routine) that failed the run's own window of a line in this run after a
  // longer one: down, not asked shorter windows again until a line of theirs is served.
  std::set<std::string> ServiceDown;
  // The days each line lacks (by DSID), read from the program folder at the first need and written
  // back at the run's end when changed; the lines whose lacking days a pass of this run asked; and
  // those whose service failed that pass, until the line's own pass says whether it is up.
  std::map<std::string, LackingDays> Lacking;
  bool LackingRead = false;
  bool LackingChanged = false;
  std::set<std::string> LackingAsked;
  std::set<std::string> LackingFailed;
  // The first day of the days lacked that a pass of this run stored (0: none).
  int32_t LackingStoredFrom = 0;
};

}  // namespace fw
