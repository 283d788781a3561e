#pragma once
// The routing records of a ROUTE station line: the values come from the HDB, the IF conditions
// are evaluated in the main window's script control, ratings are read from their files and side
// series are stored in the value tables (the model-run tables on a model-run line).
#include <cstdint>
#include <string>

#include "compute/routing_records.h"

namespace fw {
struct Session;
class ScriptControl;
}  // namespace fw

namespace fw::compute {

class HdbRoutingRecords : public RoutingRecords {
 public:
  // script: the script control the conditions are evaluated in; modelRun, runId and trace say
  // where side series are stored.
  HdbRoutingRecords(Session& s, ScriptControl& script, bool modelRun, int16_t runId, int16_t trace);

  // The IF condition of an IF line: reads the series value it speaks of (table rdaymax: the
  // largest daily maximum from day to endDay; any other table: the value at day; dsid "0": none)
  // and evaluates it with IfCheck. No stored value answers 0. dsid and table must already be
  // checked for SQL.
  int32_t ifCheck(const std::string& dsid, const std::string& table, vb::VbDate day, vb::VbDate endDay,
                  const std::string& action, const std::string& expression);

  std::optional<double> valueAt(const std::string& table, const std::string& dsid, vb::VbDate when) override;
  std::optional<SourcedValue> sourcedValueAt(const std::string& table, const std::string& dsid,
                                             vb::VbDate when) override;
  bool conditionHolds(const RoutingCondition& condition, vb::VbDate day, vb::VbDate endDay) override;
  ModpulRating reservoirRating(const std::filesystem::path& path, double factor) override;
  void storeSideSeries(const std::vector<SeriesPoint>& side, int32_t k, const std::string& dsid,
                       int32_t firstDay, int32_t lastDay, int16_t kind) override;
  void warn(const std::string& text) override;

 private:
  Session& s_;
  ScriptControl& script_;
  bool modelRun_;
  int16_t runId_, trace_;
};

}  // namespace fw::compute
