#pragma once
// Storing a station's series after its value loop: which writers run, in which order, under which
// boxes of the main window, with which indexes and codes.
#include <string>

#include "run/core/run_context.h"

namespace fw {

struct Session;

void seriesSave(Session& s, RunContext& ctx, LineState& line);

// Writes the notes the trace made before its rows (PendingRunNotes: its storm's), under the run and
// trace they were made for, and empties the list; a note of another run or trace (one whose rows
// were never stored) is dropped. The save calls it after all of the trace's rows.
void writePendingRunNotes(Session& s);

// The first counted triple whose formula holds "SH" (1-based); 0 when none does.
int16_t shiftIndex(const LineState& line);

}  // namespace fw
