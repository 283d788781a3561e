#pragma once
// The dispatch of a station line to the data service or computation its source type selects,
// through the session's registry of data services (session/data_services.h): the service's own
// steps before the call, the reuse of the last download, the caption, the call itself, and where
// the date and the value are in the text it hands back.
#include <cstdint>
#include <string>

#include "run/core/run_context.h"
#include "session/data_services.h"

namespace fw {

struct Session;

// The request a service of the line is handed: what the line, the run and the session hold now.
SourceRequest sourceRequest(const Session& s, const RunContext& ctx, const LineState& line);

// Calls the service on the request over the session, with the run's reply cache, and takes the
// reply back into the line (StationError is the reply's error). A reply that broke off or passed a
// download limit during the call fails the line with its text, whatever the service made of it:
// nothing of it is kept, and the cache names no station whose download it keeps. False when the
// service raised an error instead of answering (StationError then says what it was); with
// `raise` the error goes on to the caller instead.
bool callDataService(Session& s, RunContext& ctx, LineState& line, const DataService& service,
                     const SourceRequest& request, SourceReply& reply, bool raise = false);

// The registry's entry of a routine a road of the run calls itself; raises a clear error when the
// program has none.
const DataService& routineService(const Session& s, const char* routine);

// Calls the entry of the line's type. `caption` is the window caption read just before. Fills
// RetrievalFailed, ComputeCanceled and NothingToParse, and takes back every value the reply holds.
void getsourcedata(Session& s, RunContext& ctx, LineState& line, const std::string& caption);

}  // namespace fw
