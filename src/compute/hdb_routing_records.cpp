/*
 * Implements RoutingRecords over the HDB. Each lookup builds SQL text and reads one row through
 * lookupRow. IF conditions go through IfCheck in the shared script control. Side series go to
 * RouteResultsToHdb with the model-run settings held since construction.
 */
#include "compute/hdb_routing_records.h"

#include "compute/db_lookup.h"
#include "compute/if_check.h"
#include "compute/routed_results.h"
#include "platform/script/script_control.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "session/session.h"

namespace fw::compute {

namespace {

// Dates are written to the minute between # marks, so a lookup matches only a row stored at that
// exact minute.
std::string minuteLiteral(vb::VbDate when) {
  return "#" + vb::Format(when, "mm/dd/yyyy hh:mm") + "#";
}

}  // namespace

HdbRoutingRecords::HdbRoutingRecords(Session& s, ScriptControl& script, bool modelRun, int16_t runId,
                                     int16_t trace)
    : s_(s), script_(script), modelRun_(modelRun), runId_(runId), trace_(trace) {}

int32_t HdbRoutingRecords::ifCheck(const std::string& dsid, const std::string& table, vb::VbDate day,
                                   vb::VbDate endDay, const std::string& action,
                                   const std::string& expression) {
  // Resetting first drops the P1 and D bindings of an earlier check, so they cannot leak into this
  // one.
  script_.Reset();
  std::optional<double> seriesValue;
  // With dsid "0", seriesValue stays empty and IfCheck binds no P1.
  if (dsid != "0") {
    std::string sql;
    if (vb::LCase(table) == "rdaymax") {
      sql = "SELECT MAX(value) as maxrday FROM " + table + " where datatype_site_id=" + dsid +
            " and date_time between #" + vb::Format(day, "mm/dd/yyyy") + "# and #" +
            vb::Format(endDay, "mm/dd/yyyy") + "#;";
    } else {
      sql = "SELECT value FROM " + table + " where datatype_site_id=" + dsid + " and date_time= #" +
            vb::Format(day, "mm/dd/yyyy") + "#;";
    }
    // MAX over no rows gives one row holding Null: no value, as for no row.
    const LookupRow row = lookupRow(s_, sql);
    // A missing value answers 0 (false) without evaluating the expression.
    if (!hasValue(row)) return 0;
    seriesValue = row.first.toDouble();
  }
  return IfCheck(script_, seriesValue, day, action, expression);
}

std::optional<double> HdbRoutingRecords::valueAt(const std::string& table, const std::string& dsid,
                                                 vb::VbDate when) {
  const LookupRow row = lookupRow(s_, "select value from " + table + " where datatype_site_id=" + dsid +
                                          " and date_time = " + minuteLiteral(when) + ";");
  // No row, or a Null value, gives nullopt.
  if (!hasValue(row)) return std::nullopt;
  return row.first.toDouble();
}

std::optional<SourcedValue> HdbRoutingRecords::sourcedValueAt(const std::string& table,
                                                              const std::string& dsid, vb::VbDate when) {
  const LookupRow row =
      lookupRow(s_, "select value, source from " + table + " where datatype_site_id=" + dsid +
                        " and date_time = " + minuteLiteral(when) + ";");
  if (!hasValue(row)) return std::nullopt;
  // A Null source reads as 0, so only a stored source such as 10 marks a routed value.
  return SourcedValue{row.first.toDouble(), row.second.isNull() ? 0 : row.second.toDouble()};
}

bool HdbRoutingRecords::conditionHolds(const RoutingCondition& condition, vb::VbDate day, vb::VbDate endDay) {
  // With an empty action there is no dash, so IfCheck answers the condition's own value: "P1>100"
  // holding gives -1, which counts as true.
  return ifCheck(condition.dsid, condition.table, day, endDay, "", condition.expression) != 0;
}

ModpulRating HdbRoutingRecords::reservoirRating(const std::filesystem::path& path, double factor) {
  return readModpulRating(path, factor);
}

void HdbRoutingRecords::storeSideSeries(const std::vector<SeriesPoint>& side, int32_t k,
                                        const std::string& dsid, int32_t firstDay, int32_t lastDay,
                                        int16_t kind) {
  RouteResultsToHdb(s_, side, k, dsid, firstDay, lastDay, modelRun_, runId_, trace_, kind);
}

// The text replaces LastError, then goes to the log pane and the error log.
void HdbRoutingRecords::warn(const std::string& text) {
  s_.run.LastError = text;
  logPaneLine(s_, s_.run.LastError);
  s_.errlog.writeLine(s_.run.LastError);
}

}  // namespace fw::compute
