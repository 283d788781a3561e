#pragma once
// Which series the station list's computations write, noted before the walk: a computation that
// reads one of them as an input knows it is a computed series whatever the sign of its DSID (a
// routing puts its result under a positive DSID as a rule), and never carries its last value over
// the series' own gaps. It holds across runs: the lines that write a series are in the list every
// run, whether or not they wrote it in this one.
#include "run/core/run_context.h"

namespace fw {

struct Session;

// Fills s.run.ComputedSeries from every line of the station list (not only the walk's): the DSIDs
// of COMPUTE (not an export), LOOKUP, FILE, snowmelt, routing and runoff lines, and the series a
// line's routing files PUT their result under, store a diversion's flow or a reservoir's
// elevations under.
void noteComputedSeries(Session& s, const RunContext& ctx);

}  // namespace fw
