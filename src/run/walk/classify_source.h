#pragma once
// The source type a station line gets from its station id, which selects the data service,
// computation or special road that handles it.
#include <string>

#include "run/core/run_context.h"
#include "session/data_services.h"
#include "session/source_type.h"

namespace fw {

struct Session;

// The type of an upper-cased station id: a keyword of the registry's services or of the run's own
// roads, else its digits or its length. An id that starts with digits and goes on with letters
// keeps `previous`, the type of the line before. shellHmsLine is set for a shell line that runs
// an "HMS.CMD" script.
SourceType classifySource(const DataServices& services, const std::string& id, SourceType previous,
                          bool& shellHmsLine);

// The id begins with a keyword ("ROUTE", "COMPUTE", "USBR", "NEXRAD", ...), as opposed to being
// typed by its digits or length or taken over from the line before.
bool hasSourceKeyword(const DataServices& services, const std::string& id);

// Classifies the line into ctx.SourceType; a change of type clears the internet failure and the
// held forecast key, and hides the radar window.
void classifyLine(Session& s, RunContext& ctx, LineState& line);

}  // namespace fw
