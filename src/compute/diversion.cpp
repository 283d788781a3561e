#include "compute/diversion.h"

#include "common/round_value.h"
#include "compute/routed_results.h"
#include "compute/routing_records.h"
#include "compute/table_position.h"
#include "compute/work_arrays.h"
#include "platform/vb/convert.h"

namespace fw::compute {

namespace {

constexpr size_t kMaxDiversionRows = 200;

}  // namespace

DiversionRating readDiversionRating(const std::filesystem::path& path) {
  DiversionRating r;
  for (const auto& f : readTableRows(path, 2)) {
    if (static_cast<size_t>(r.rows) >= kMaxDiversionRows) vb::raise(vb::err::SubscriptOutOfRange);
    ++r.rows;
    r.inflow.push_back(vb::Val(f[0]));
    r.diverted.push_back(vb::Val(f[1]));
  }
  return r;
}

void RouteDiversion(std::vector<SeriesPoint>& hydrograph, int32_t n, const DiversionRating& rating,
                    const DiversionSettings& settings, RoutingRecords& records) {
  std::vector<double> passed(static_cast<size_t>(std::max(n, 0)) + 1);
  std::vector<SeriesPoint> side(1);
  for (int32_t i = 1; i <= n; ++i) {
    const SeriesPoint& e = at(hydrograph, i);
    if (e.value == MissingValue) {
      passed[static_cast<size_t>(i)] = MissingValue;  // no inflow: nothing passed, nothing diverted
      continue;
    }
    double f = 0;
    int16_t p = 0;
    TablePosition(e.value, rating.inflow, rating.rows, f, p);
    const double lo = rating.diverted[static_cast<size_t>(p)];
    double d = lo + f * (rating.diverted[static_cast<size_t>(p) + 1] - lo);
    passed[static_cast<size_t>(i)] = e.value - d;
    const bool known =
        static_cast<size_t>(i) >= settings.unknown.size() || !settings.unknown[static_cast<size_t>(i)];
    if (e.date >= settings.outputStart && known)
      side.push_back({e.date, RoundValue(d, kDiversionSeries, settings.metricUnits, settings.canadaSite), 0});
  }
  if (!settings.storeDsid.empty())
    records.storeSideSeries(side, static_cast<int32_t>(side.size()) - 1, settings.storeDsid,
                            settings.beginDay + 1, settings.endDay, kDiversionSeries);
  for (int32_t i = 1; i <= n; ++i) hydrograph[static_cast<size_t>(i)].value = passed[static_cast<size_t>(i)];
}

}  // namespace fw::compute
