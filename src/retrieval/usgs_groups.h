#pragma once
// Gauge lines of one run that read the same Water Data collection go to the service together: one
// request (with its pages) for a group of monitoring locations and all their parameter codes over
// the union of their windows. The run hands the plan every gauge line it foresees as the walk
// begins; the first line of a group to be called fetches the group's reply, and each line takes its
// own locations, codes and window out of it. "USGS Group Size=" bounds the locations of a request.
#include <optional>
#include <string>
#include <vector>

#include "retrieval/usgs_waterdata.h"

namespace fw {

// The registry's plan of shared requests for the gauge lines of a run (kept in the reply cache);
// with a group size of 1 there is none and every line asks alone.
void planUsgsGroups(ServiceContext& x, const std::vector<SourceRequest>& requests);

// The line's RDB text out of its group's reply, fetched when the line is the first of the group to
// ask. Nothing when the plan holds no share for the line, or when the group's failure may be one
// gauge's (waterDataFailureOfOneGauge: the line then asks alone; the error log says so once a
// group). A reply that lacks the line's location or first code, or a group that failed for a
// limit (pages, time, size, rate) or found no service, fails the line without asking again:
// Error says why and the text is empty.
std::optional<std::string> usgsGroupShare(ServiceContext& x, const SourceRequest& rq, SourceReply& rp,
                                          const WaterDataAsk& ask);

}  // namespace fw
