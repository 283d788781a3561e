#pragma once
// The per-station options every later step reads: the alert's table kind, the formula triples
// and their letter flags, the site's datatype, unit, parameters and hour shift, the value class,
// the rules for COMPUTE, ratio and ET lines, the days the station works on and the size of the
// series arrays. Also the request guard: a request too large for the arrays is asked about once,
// and a site without a parameter list ends the run.
#include <cstdint>
#include <optional>
#include <string>

#include "run/core/run_context.h"
#include "run/core/walk.h"

namespace fw {

struct Session;

// Settles the line's options and sizes the series arrays; gives the move that ends the line or
// the run when it cannot go on.
std::optional<Move> stationOptions(Session& s, RunContext& ctx, LineState& line);

// The value class of a datatype number: 3, 4 and 23 (running values) give 9, 11 and 27 (totals)
// give 10, every other number is its own class.
int16_t valueClassOf(int16_t valueCode);

// The station's six series emptied and marked missing over its window, as the options left them
// for its first pass: each What-If trace fills them anew.
void emptyTraceSeries(Session& s, const LineState& line);

// A real-time window reaches back at least to the start of the day before the run day, whatever
// the day count says: a reading that came in late by up to a day, a revision and a withdrawal are
// still seen, and a run just after midnight has yesterday to work with (a computed line then goes
// on from yesterday's inputs instead of starting again from nothing at midnight).
inline constexpr int32_t kLookBackDays = 1;

// The days a real-time line's window reaches back from the run day: its day count, at least
// kLookBackDays. Every real-time window is made with it (windowDays), and so is every request the
// run foresees before the line's turn (the downloads fetched ahead, the shared requests).
inline int32_t realtimeDaysBack(int32_t daysBack) {
  return daysBack < kLookBackDays ? kLookBackDays : daysBack;
}

// The days of the run's own window for a real-time line whose window is `back` days: "Days to
// retrieve" as the run began, before its last-update check reached back over an outage (at least
// the day before), never more than `back`. A longer window comes back to it when its service
// refuses it or answers it empty.
inline int32_t ownWindowDays(const RunContext& ctx, int32_t back) {
  if (ctx.CatchUp.OwnDaysBack < 0) return back;
  const int32_t own = realtimeDaysBack(ctx.CatchUp.OwnDaysBack);
  return own < back ? own : back;
}

// The line's window in days (WindowDays, FirstDay, LastDay and DaySlots) from DaysBack and the run.
void windowDays(Session& s, RunContext& ctx, LineState& line);

// Column `column` of the site list's row `row` as a text; "" for a null cell or a row outside it.
std::string siteColumn(const Session& s, int column, int32_t row);

}  // namespace fw
