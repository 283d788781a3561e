#pragma once
// Diversion of part of the current hydrograph at a structure, by a rating of diverted flow
// against inflow.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vb/date.h"
#include "session/store_state.h"

namespace fw::compute {

class RoutingRecords;

// The rating: inflow and diverted flow (both in the series' flow unit), entries 1..rows.
struct DiversionRating {
  std::vector<double> inflow{0}, diverted{0};
  int32_t rows = 0;
};

// Reads the rating file: a header line, then TAB rows of inflow and diverted flow; at most 200
// rows. "File not found" when it is missing.
DiversionRating readDiversionRating(const std::filesystem::path& path);

struct DiversionSettings {
  vb::VbDate outputStart = 0;        // the diverted flow is stored from this time on (days)
  int32_t beginDay = 0, endDay = 0;  // the routing window in whole days; stored from the day after beginDay
  bool metricUnits = false;          // flows in m3/s instead of cfs (the diverted flow's rounding)
  bool canadaSite = false;           // the station line's values are rounded as Canadian ones
  std::string storeDsid;             // where the diverted flow is stored; empty = not stored
  // Elements whose inflow is not known (filled across a gap too long to fill): their diverted
  // flow is not stored.
  std::vector<bool> unknown;
};

// Replaces hydrograph elements 1..n by the flow passed on (inflow minus the diverted flow, both
// in the series' flow unit; not clipped, so it may go negative). The diverted flow dated from
// outputStart on, rounded as a diversion, is first stored in records under storeDsid when one is
// given. A failure (a faulty rating, equal neighbouring inflows, a database error) raises and
// leaves the hydrograph as it was.
void RouteDiversion(std::vector<SeriesPoint>& hydrograph, int32_t n, const DiversionRating& rating,
                    const DiversionSettings& settings, RoutingRecords& records);

}  // namespace fw::compute
