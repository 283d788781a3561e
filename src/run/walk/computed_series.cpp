/*
 * Collects into s.run.ComputedSeries the integer dsids of the lines ahead, from 1 to StationCount,
 * whose rows are computed: a site of data type 30 (runoff), or a source type whose registry entry
 * says its readings are computed. Compute export lines add nothing, and routing lines also add the
 * dsids named as outputs of the file in their site's column 4.
 */
#include "run/walk/computed_series.h"

#include <algorithm>
#include <cmath>

#include "compute/compute_line.h"
#include "compute/routing_interpreter.h"
#include "platform/vb/convert.h"
#include "platform/vb/strings.h"
#include "run/walk/lines_ahead.h"
#include "run/walk/station_options.h"
#include "run/walk/station_setup.h"
#include "session/session.h"
#include "store/sql_guard.h"

namespace fw {

namespace {

// The type's rows are a computation's results (or an outside model's), as its services say.
bool computedType(const Session& s, SourceType type) {
  const std::vector<DataService>& entries = s.services.data.entries();
  return std::any_of(entries.begin(), entries.end(), [type](const DataService& e) {
    return e.type == type && e.readings == ReadingKind::Computed;
  });
}

// A runoff line: its site is of data type 30, whatever its source.
constexpr int kRunoffDatatype = 30;

}  // namespace

void noteComputedSeries(Session& s, const RunContext& ctx) {
  std::set<int64_t>& computed = s.run.ComputedSeries;
  computed.clear();
  auto add = [&computed](const std::string& dsid) {
    // Dsids that are not integers are skipped; the others are rounded to whole numbers.
    if (isIntegerDsid(dsid)) computed.insert(std::llround(vb::Val(dsid)));
  };
  eachLineAhead(s, ctx.SourceType, 1, s.setup.StationCount,
                [&](int32_t, const LineState& line, SourceType type) {
                  const std::vector<std::string> dsids = vb::Split(line.Dsid, ",");
                  // Only the first dsid of the list finds the site row; a row of 0 counts as no
                  // site, so the line is not runoff and no routing outputs are read.
                  const int32_t row = dsids.empty() ? 0 : findSiteRow(s, dsids.front());
                  const bool runoff = row != 0 && vb::CInt(vb::Val(siteColumn(s, 2, row))) == kRunoffDatatype;
                  if (!runoff && !computedType(s, type)) return;
                  // An export reads its own series and writes none.
                  if (type == SourceType::Compute &&
                      compute::parseComputeStation(line.StationId).job == compute::ComputeJob::Export)
                    return;
                  for (const std::string& dsid : dsids) add(dsid);
                  if (type == SourceType::Routing && row != 0)
                    for (const std::string& dsid : compute::routingFileOutputs(s, siteColumn(s, 4, row)))
                      add(dsid);
                });
}

}  // namespace fw
