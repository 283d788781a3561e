#pragma once
// Days a real-time line lacks before the readings its series holds, asked again until its service
// serves them or says it has none. A line lacks them when its service failed a window reaching back
// to them (as a window too long for it fails: a server error, no reply in time, a reply past the
// download's bounds) and served a shorter one, which the line stored; or when it answered a long
// window with its last days only. The run's own window, and row 0 of rupdate, move on with what was
// stored, and no day the service publishes becomes unreachable:
// - the program folder keeps them ("Flumewright_Lacking.txt": the DSID, the first and last day, the
//   days a window may hold, and from when they are asked);
// - from the next run on (six hours on, after a reply of the last days only: the station may have
//   sent nothing then) the line asks them in a pass before its own window's, a window that ends
//   where its stored readings begin and holds as many days as the service answered, the latest
//   first; one such pass a run, up to kMostCatchUpDays back;
// - days it served are stored, and the next pass asks the days before them; days it answered
//   without a reading, or refused, it does not keep: said once, and forgotten; a window it failed
//   again is asked at half its days in the next run, once the line's own window shows the service
//   up (a service down keeps them as they are), and a day it fails alone is said and forgotten.
// Only a service whose requests can end before the run day (DataService::asksEndDay) asks them so;
// another says the days it could not have, once.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/vb/date.h"
#include "run/core/run_context.h"

namespace fw {

struct Session;

inline constexpr const char* kLackingLinesName = "Flumewright_Lacking.txt";

// The window of a pass that asks days the series of `dsid` (a line that catches up) lacks, when one
// is due in this run: its first and last day. Nothing for a series that lacks none, whose lacking
// days a pass of this run asked already, or whose service asks no window that ends before the run
// day.
struct LackingWindow {
  int32_t first = 0;
  int32_t last = 0;
};
std::optional<LackingWindow> lackingWindow(Session& s, RunContext& ctx, SourceType type,
                                           const std::string& dsid);

// The line stored readings from the day `end` on and lacks the days from `first` to it: a window
// of them may hold `span` days, and they are asked from the run time `due` on (0: the next run).
// The line says so in the log pane; `saidOnce` goes to the error log once a run for its service.
void noteLackingDays(Session& s, RunContext& ctx, const LineState& line, int32_t first, int32_t end,
                     int32_t span, vb::VbDate due, const std::string& saidOnce);

// After a pass that asked days the line lacks (AskAgain::Lacking): what its service answered.
void lackingPassAnswered(Session& s, RunContext& ctx, const LineState& line, PassAnswer answer);

// After the line's own pass: a lacking window its service failed in this run is asked at half its
// days (or, a day alone, forgotten) when the service answered the line's own window.
void lackingAfterOwnPass(Session& s, RunContext& ctx, const LineState& line);

// The days from the first day lacked that a pass of this run stored to the run day (0: none): a
// computation over stored series (COMPUTE, LOOKUP, routing) later in the run reaches back as far,
// so that its values over those days are made from them.
int32_t daysSinceLackingStored(const Session& s, const RunContext& ctx);

// At the run's end: the days the lines lack written back to the program folder when they changed.
void keepLackingLines(Session& s, RunContext& ctx);

}  // namespace fw
