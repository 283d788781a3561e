#pragma once
// Downloads side by side: before a station line is worked on, the lines after it whose service can
// say its request's address in advance have that download started in the background, so that
// their own download finds its reply already there. What the run does with each line stays as in
// a run one line after another; an address foreseen wrongly only costs a download not used.
// Downloads shared by lines: before the walk, a service that answers several lines from one
// download is told the requests of all its lines, so that it can ask for them together.
// Questions asked together: before the walk, the questions the lines will ask of their own stored
// rows are asked for all of them at once.
#include <cstdint>

#include "run/core/run_context.h"

namespace fw {

struct Session;

// Looks at the lines after `index` (up to `last`): when fewer than "Parallel Downloads=" − 1 of
// them have been looked at, up to twice that many (at most 16 more) are.
void fetchAheadOf(Session& s, RunContext& ctx, int32_t index, int32_t last);

// Before the walk: hands each service that answers lines from a shared download (its entry's
// planShared) the requests its lines first to last will make, as far as they can be foreseen.
void planSharedRequests(Session& s, RunContext& ctx, int32_t first, int32_t last);

// Before the walk of a real-time run: asks the store together what the lines first to last will ask
// of their own stored rows (store/stored_ahead.h): each line's last stored reading (its catch-up),
// and for a line that may keep a running total of rain, its unit values from the day before its
// window on.
void askStoredRowsAhead(Session& s, RunContext& ctx, int32_t first, int32_t last);

}  // namespace fw
