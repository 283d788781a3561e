#pragma once
// Where a run starts a gauge's running total of precipitation: from the total as it stood before
// the run's window, as the rows an earlier run stored hold it, never from the window's first
// reading. Runs every half hour read overlapping windows that begin at the same reading; a window
// that began on a glitch, a lone 0 or a low reading of the gauge's noise would otherwise count the
// climb back to the gauge's total as rain in every run, and replace the rows an earlier run stored
// right. The rule that moves the total is common/running_total.h.
#include "run/core/run_context.h"

namespace fw {

struct Session;

// Before the value loop of a line that keeps a running total (one stored as its total held, one
// stored as its increments, through a formula too, a runoff line whose rain is a stored total):
// reads its readings once (Loop.TotalReadings), the gauge's bands in their unit with the storm's
// rain the setup file sets, and the total its window starts from, with the time of the reading
// before it (Loop.Total):
// - a total stored as held: the value its unit values hold at their last time before the window's
//   first reading (within as many days as a line catches up);
// - increments: the total their stored rain tells, the readings of the window less the rain an
//   earlier run stored for them (common/running_total.h, totalBeforeStoredRain), the rain through
//   a formula taken back into the readings' unit; the time of their last row before the window;
// - either of them falling, where the rows tell that an earlier run followed the total down;
// - a runoff line's rain from a stored total: the stored total's last value before its window;
// - where nothing is stored (a line's first runs, a model run, a What-If trace, a line that
//   writes no unit values): the first reading, or the level the readings jump to from a lone low
//   first reading (startWithoutStored).
// An airport's hourly total starts afresh each hour, from its first reading.
void startRunningTotal(Session& s, const RunContext& ctx, LineState& line);

}  // namespace fw
