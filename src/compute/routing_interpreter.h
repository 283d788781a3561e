#pragma once
// The interpreter of routing files: scripts of GET, ROUTE, RELEASE, IF, COMBINE, SUBTRACT, ADD,
// DIVERSION, PUT, WRITE and END that build one hydrograph for a ROUTE station line.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vb/date.h"

namespace fw {
struct Session;
struct SourceRequest;
struct SourceReply;
struct ReplyCache;
}  // namespace fw

namespace fw::compute {

// Runs the routing file and hands back the text of "Routein.txt":
//   restartDay          0 from the run, handed on to the reservoir routing;
//   rq.StationId        sets the step and table ("ROUTE-unit", "ROUTE-15UNIT", "ROUTE-HOUR", "ROUTE-DAY");
//   rq.Triples[1].base  extra warm-up days (may be empty);
//   rq.ParameterCode    the routing file name, or a comma list picked by ParamSelector (set back to 0);
//   rq.FirstDay, rq.LastDay the window in whole days (rq.History in a history run); rp.FirstDay and
//                       rp.LastDay the window read (widened for the warm-up);
//   rq.Dsid             the output DSID; rp.Dsid the one a PUT names;
//   rq.MrunLine, RunId, TraceNo read the model-run tables.
// On success cache.RetrievalText holds the file's text (date field 1, value field 2) and rp.Error is
// empty; on failure cache.RetrievalText is empty, rp.Error says which line failed and why, and the
// previous "Routein.txt" stays.
void hdbrouting(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp, int32_t restartDay);

// The series the routing files of a ROUTE line write besides its own DSID: the DSIDs a PUT names
// (the result is stored under the last), a DIVERSION stores its diverted flow under and a MODPUL
// route stores its elevations under, in every file of the line's comma list (whichever a PARAM line
// picks). A file that is not there or cannot be read names none: the line fails on its own.
std::vector<std::string> routingFileOutputs(const Session& s, const std::string& fileList);

// The DIVERSION command on the session's hydrograph (UnitSeries elements 1..n): RouteDiversion by
// the rating at ratingPath, the diverted flow from outputStart on stored under dsid ("0" = not
// stored) when "Write  Hourly Avg" is ticked, in the model-run tables on a model-run line. A
// failure (missing or faulty rating, equal neighbouring inflows, a database error) leaves
// UnitSeries as it was, sets LastError to the message and "... in DIVERSION routing." and tells
// the user (batch: the error log); the routing goes on. The diverted flow of an element marked
// in `unknown` (an inflow filled across a gap too long to fill) is not stored.
void diversionCommand(Session& s, int32_t n, const std::string& dsid, const std::filesystem::path& ratingPath,
                      vb::VbDate outputStart, int32_t beginDay, int32_t endDay, bool modelRun, int16_t runId,
                      int16_t trace, std::vector<bool> unknown = {});

}  // namespace fw::compute
