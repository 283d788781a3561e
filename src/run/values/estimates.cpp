/*
 * Marks which stored rows rest on estimated spans, then reports only the spans that reached a
 * stored row. markEstimates must run first: it tags each unit value dated within a span, records
 * its time and span in EstimatedReadings, and uses the sorted tagged times to tag hours, days and
 * daily extremes. sayStoredEstimates later reads those pairs to pick the spans to report.
 */
#include "run/values/estimates.h"

#include <algorithm>

#include "compute/estimated_spans.h"
#include "platform/vb/math.h"
#include "session/session.h"

namespace fw {

namespace {

// One second in day-fraction date units; span and window bounds are widened by it to absorb
// rounding.
constexpr double kSecond = 1.0 / 86400;
constexpr int16_t kProtectedSource = 5;

void mark(SeriesPoint& p) {
  if (p.source != kProtectedSource) p.source = kEstimatedSource;
}

// True when one of the times (in order) lies in (from, to], to the second.
bool anyWithin(const std::vector<vb::VbDate>& times, vb::VbDate from, vb::VbDate to) {
  // Finds the first time more than a second after `from`; e.g. an hour stamped 10:00 counts times
  // in (09:00:01, 10:00:01].
  const auto it = std::upper_bound(times.begin(), times.end(), from + kSecond);
  return it != times.end() && *it <= to + kSecond;
}

// Clamps an index count to [0, size], so a negative or overrunning UnitIndex or HourIndex reads no
// row past the series.
size_t used(const std::vector<SeriesPoint>& series, int64_t count) {
  return static_cast<size_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(series.size())));
}

}  // namespace

void markEstimates(Session& s, LineState& line) {
  line.EstimatedReadings.clear();
  if (line.Estimates.empty()) return;
  StoreState& st = s.store;
  const ValueLoopState& v = line.ValueLoop;
  std::vector<vb::VbDate> sorted;
  for (size_t k = 0; k < used(st.UnitSeries, v.UnitIndex); ++k) {
    SeriesPoint& p = st.UnitSeries[k];
    if (p.date <= 2.0 || p.value == MissingValue) continue;
    bool estimated = false;
    // A reading inside several overlapping spans gets one pair per span, so each span is reported.
    for (size_t span = 0; span < line.Estimates.size(); ++span) {
      const EstimatedSpan& e = line.Estimates[span];
      if (p.date < e.first - kSecond || p.date > e.last + kSecond) continue;
      line.EstimatedReadings.emplace_back(p.date, span);
      estimated = true;
    }
    if (!estimated) continue;
    mark(p);
    sorted.push_back(p.date);
  }
  if (sorted.empty()) return;
  std::sort(sorted.begin(), sorted.end());
  for (size_t k = 0; k < used(st.HourSeries, v.HourIndex); ++k) {
    SeriesPoint& h = st.HourSeries[k];
    if (h.value != MissingValue && anyWithin(sorted, h.date - 1.0 / 24, h.date)) mark(h);
  }
  // Days 0 through StationDayCount inclusive, the day in work included.
  const size_t days = used(st.DaySeries, static_cast<int64_t>(line.StationDayCount) + 1);
  for (size_t k = 0; k < days; ++k) {
    SeriesPoint& d = st.DaySeries[k];
    const vb::VbDate day = vb::Int(d.date);
    // A day holds the values of (00:00, 24:00]; a day line's one value is its row at 00:00.
    const bool estimated =
        line.DayLine ? anyWithin(sorted, day - 2 * kSecond, day) : anyWithin(sorted, day, day + 1);
    if (d.value != MissingValue && estimated) mark(d);
    for (std::vector<SeriesPoint>* extremes : {&st.DayMaxSeries, &st.DayMinSeries}) {
      if (k >= extremes->size()) continue;
      SeriesPoint& e = (*extremes)[k];
      if (e.value != MissingValue && anyWithin(sorted, e.date - 2 * kSecond, e.date)) mark(e);
    }
  }
}

void sayStoredEstimates(Session& s, const LineState& line) {
  std::vector<bool> stored(line.Estimates.size(), false);
  // Pairs naming a span index past the span list are skipped.
  for (const auto& [time, span] : line.EstimatedReadings)
    if (span < stored.size()) stored[span] = true;
  EstimatedSpans said;
  for (size_t k = 0; k < stored.size(); ++k)
    if (stored[k]) said.push_back(line.Estimates[k]);
  compute::sayEstimates(s, line.Dsid, line.EstimatesKind, said);
}

}  // namespace fw
