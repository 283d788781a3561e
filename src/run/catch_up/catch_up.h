#pragma once
// The catch-up of a real-time retrieval line: when the last reading its series holds lies before
// the run's window, the line asks its service from that reading's day (up to kMostCatchUpDays), so
// that what it missed while its service or its station failed, and what its station published
// late, is asked again. What that costs and what it could hide is bounded here:
// - a line asks from its last stored reading in every run while its service serves that reading
//   and nothing newer (a station that publishes late, or no longer reports): a reading published
//   late, however late within the service's history, is stored in the first run after it appears;
// - a station whose service served none of its readings from there on (it refused the window,
//   answered it empty, or served only missing readings since, as an iced gauge's) is kept in the
//   program folder ("Flumewright_Silent.txt"); its line asks the run's own window, as the lines
//   around it do, and from its last stored reading again once every kSilentAskHours; the run it
//   reports again in asks once more from its last stored reading (a run in which no line of a
//   service got a reading finds none of its stations silent: the service is more likely at fault
//   than every station);
// - a longer window the service refuses, answers empty or fails as a request too long for it (a
//   server error, no reply in time, a reply past the download's bounds) is followed in the same run
//   by the run's own window; when that is answered, the service keeps less than was asked, or
//   fails longer windows, and the windows between are asked, halving, until the longest it answers
//   is found and stored: the error log says once a run what could not be had, and the service's
//   other lines that reach back further are asked from there; days it failed are days the line
//   lacks, asked again in later runs (run/catch_up/lacking_days.h), as are the days before a reply
//   that begins more than a day after the line's last stored reading; a run's own window it fails
//   too is the service down, and its other lines of the run are asked no shorter window;
// - a line that brought no reading newer than its series held stores nothing and is a failed line,
//   whose text names that cause.
// "What is this series' last stored reading" is answered in one place, lastStoredReading, from the
// run's record of answers (CatchUpState::LastStored), which selects made before the walk may fill.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/vb/date.h"
#include "run/catch_up/lacking_days.h"
#include "run/core/run_context.h"
#include "run/core/walk.h"

namespace fw {

struct Session;

inline constexpr const char* kSilentLinesName = "Flumewright_Silent.txt";

// Hours between a silent station's asks from its last stored reading.
inline constexpr int32_t kSilentAskHours = 6;

// The table a retrieval line's readings are judged in: "runit", or "rday" for a line that writes
// no unit values (or reads days, "-DAY"); "" when the run writes neither.
std::string readingsTable(const Session& s, const std::string& stationId);

// The table whose last stored reading a real-time retrieval line of `type` catches up from
// (readingsTable); "" for a line that keeps its window: no service of its own, no DSID of a series,
// a model run's tables (`modelRun`) or a What-If trace.
std::string catchUpTable(const Session& s, SourceType type, const std::string& stationId,
                         const std::string& dsid, bool modelRun);

// The latest date_time of the series in `table` ("runit", "rday"), or none when it has no row (or
// the select failed). Asked once a run per series: the answer is kept in ctx.CatchUp.LastStored;
// on a server the rows asked for every line before the walk (store/stored_ahead.h) answer it
// without a select of its own.
std::optional<vb::VbDate> lastStoredReading(Session& s, RunContext& ctx, const std::string& table,
                                            const std::string& dsid);

// The window of a real-time retrieval line of `type`, `back` days being the run's window for it
// (without a catch-up); `modelRun` for a line that writes into a model run's tables.
struct CatchUpWindow {
  int32_t days = 0;         // the days its window reaches back
  vb::VbDate held = 0;      // its series' last stored reading (0: none, or no catch-up line)
  bool daily = false;       // held is a day of rday
  bool catchingUp = false;  // days reach back to held, beyond `back`
  bool silent = false;      // its station is kept silent at held and asks from there in another
                            // run: days are `back`
};
CatchUpWindow catchUpWindow(Session& s, RunContext& ctx, SourceType type, const std::string& stationId,
                            const std::string& dsid, bool modelRun, int32_t back);

// Settles the window of a real-time retrieval line (WindowDays before any hour shift) and its
// catch-up fields, `back` being the run's window for it and `own` the run's own window
// (ownWindowDays, run/walk/station_options.h): as catchUpWindow says, or as the line's earlier ask in
// this run decided; a line that lacks days asks them in a first pass of its own.
void settleCatchUp(Session& s, RunContext& ctx, LineState& line, int32_t back, int32_t own);

// After a line's road ended: a line whose window reached back beyond the run's own, which its
// service refused, answered without readings or failed as a request too long for it, is asked
// again in this run (the run's own window, then the windows between, as long as the service
// answers a shorter one). Gives the move that does so; else a line its service answered without a
// reading, whose series holds one, is given the cause that is known ("no reading newer than ...").
std::optional<Move> askAgain(Session& s, RunContext& ctx, LineState& line);

// After the value loop, before the save: a line whose window is being searched asks the next one;
// a line that caught up and brought no reading newer than its series held fails (nothing is
// stored); a silent station that reports again is asked again from its last stored reading. Gives
// the move that ends or repeats the line.
std::optional<Move> judgeNewReadings(Session& s, RunContext& ctx, LineState& line);

// At the line's end: whether its station is silent, and which days it lacks, for the runs after
// this one; after a pass of days it lacked, what its service answered of them, and its own window
// comes next.
void noteLineOutcome(Session& s, RunContext& ctx, LineState& line);

// At the run's end: the silent stations written back to the program folder when they changed.
void keepSilentLines(Session& s, RunContext& ctx);

}  // namespace fw
