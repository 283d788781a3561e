#pragma once
// What the routing methods read and store outside the hydrograph they route: stored values at a
// time, the IF conditions, reservoir ratings and the side series they store (a diverted flow, a
// reservoir's elevations). The methods ask for each at the moment they need it; the routing
// interpreter answers from the database and the program folder (hdb_routing_records.h).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "compute/reservoir_rating.h"
#include "compute/routing_state.h"
#include "platform/vb/date.h"
#include "session/store_state.h"

namespace fw::compute {

// A stored value with the source it was stored with (0 when the row has none).
struct SourcedValue {
  double value = 0;
  double source = 0;
};

class RoutingRecords {
 public:
  virtual ~RoutingRecords() = default;

  // The value of the DSID in the table (rhour, runit, rday, ...) at the time, to the minute;
  // nothing when no value is stored there.
  virtual std::optional<double> valueAt(const std::string& table, const std::string& dsid,
                                        vb::VbDate when) = 0;
  // The same, with the row's source.
  virtual std::optional<SourcedValue> sourcedValueAt(const std::string& table, const std::string& dsid,
                                                     vb::VbDate when) = 0;
  // Whether the IF condition holds on the day (an rdaymax condition reads day .. endDay).
  virtual bool conditionHolds(const RoutingCondition& condition, vb::VbDate day, vb::VbDate endDay) = 0;
  // The reservoir rating at the path; factor as readModpulRating takes it.
  virtual ModpulRating reservoirRating(const std::filesystem::path& path, double factor) = 0;
  // Stores side elements 1..k under the DSID as the kind's unit values (kDiversionSeries,
  // kElevationSeries), with their hourly means and daily extremes over firstDay..lastDay.
  virtual void storeSideSeries(const std::vector<SeriesPoint>& side, int32_t k, const std::string& dsid,
                               int32_t firstDay, int32_t lastDay, int16_t kind) = 0;
  // A warning for the user: the run's last error, the log pane and the error log.
  virtual void warn(const std::string& text) = 0;
};

}  // namespace fw::compute
