#pragma once
// Modified Puls (storage-indication) routing of the current hydrograph through a reservoir or a
// cascade of equal reservoirs, with an optional observed starting elevation, release schedule,
// condition-switched ratings, daily evaporation and stored elevations.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "compute/reservoir_rating.h"
#include "compute/routing_footing.h"
#include "compute/routing_state.h"
#include "platform/vb/date.h"
#include "session/store_state.h"

namespace fw::compute {

class RoutingRecords;

struct ModpulCall {
  int32_t restartDay = 0;             // in and out: day from which the output is written (0 = none)
  int32_t n = 0;                      // values of the last GET
  double stepHours = 1;               // time step in hours
  std::filesystem::path ratingPath;   // in and out: the rating in use at the end
  double mode = 1;                    // storage factor, cascade count, or -1 / -3 (see the .cpp)
  double further = 0;                 // optimised cascade: share of the peak (0 = 2/3)
  ReleaseSetting* release = nullptr;  // the pending release (value, schedule series)
  const RoutingConditions* conditions = nullptr;
  // The rating each condition switches to, in the conditions' order.
  std::vector<std::filesystem::path> conditionRatings;
  int16_t elevationDsid = 0;   // 0 = no elevations read or stored
  double evaporation = 0;      // factor on the seasonal evaporation depth; 0 = none
  vb::VbDate outputStart = 0;  // in and out
  int32_t beginDay = 0, endDay = 0;
  bool metricUnits = false;    // elevations in metres, storage in cubic metres, flows in m3/s
  vb::VbDate runDateTime = 0;  // the run's time: scheduled releases before it are released as read
  // The elements whose outflow is not known (a long gap in the inflow the reservoir has not yet
  // forgotten), by its memory: their elevations are not stored. None when empty.
  std::function<std::vector<bool>(const ReachMemory&)> unknownOutputs;
  // Out: how the reservoir remembers its inflow, from its storage at the flows it carries.
  ReachMemory memory;
};

// Routes hydrograph elements 1..n in place (flows in cfs, or m3/s with metric units), element i
// taking the outflow at the time of element i: the result of N reservoirs is moved N elements
// later, the first N taking the starting outflow (the optimised cascade without its shift is left
// where it falls). Ratings, stored elevations, release schedules and conditions come from
// records, and the elevations are stored there. Raises the system's error for a missing or faulty
// rating or a database failure.
void RouteModpul(std::vector<SeriesPoint>& hydrograph, ModpulCall& c, RoutingRecords& records);

}  // namespace fw::compute
