#pragma once
// Values a computation gave as estimates (a routed flow that rests on an inflow filled on a
// straight line across a gap or on an upper reach's estimates, a sum over an input carried over a
// gap): the rows stored for them carry kEstimatedSource, and an alert they raise says what they
// rest on.
#include "run/core/run_context.h"

namespace fw {

struct Session;

// Marks the line's unit values within its estimated stretches (LineSource::Estimates), the hours
// and days they went into, and the daily extremes that are one of them, with kEstimatedSource (a
// row a person protected, source 5, keeps its source); their times and stretches go to
// LineState::EstimatedReadings.
void markEstimates(Session& s, LineState& line);

// Says the estimated stretches that hold a value the line stored, once its rows are written
// (compute::sayEstimates): a line that stored nothing says none.
void sayStoredEstimates(Session& s, const LineState& line);

}  // namespace fw
