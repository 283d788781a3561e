#include "compute/routing_clock.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "compute/work_arrays.h"

namespace fw::compute {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr int64_t kSameTimeSeconds = 30;  // a row this close to an element stands at its time

struct Reading {
  int64_t second;  // after the origin
  double value;
  int16_t source;
};

// The rows that are values, in time order, a second time replacing the first.
std::vector<Reading> readingsOf(const std::vector<SeriesPoint>& series, int32_t count, vb::VbDate origin) {
  std::vector<Reading> out;
  for (int32_t i = 1; i <= count && static_cast<size_t>(i) < series.size(); ++i) {
    const SeriesPoint& p = series[static_cast<size_t>(i)];
    if (p.date <= 2.0 || isStoredMissingMark(p)) continue;
    const int64_t second = std::llround((p.date - origin) * kSecondsPerDay);
    if (second < 0) continue;
    if (!out.empty() && second <= out.back().second) {
      if (second == out.back().second) out.back() = {second, p.value, p.source};
      continue;
    }
    out.push_back({second, p.value, p.source});
  }
  return out;
}

}  // namespace

StepGrid layOnStepGrid(std::vector<SeriesPoint>& series, int32_t count, vb::VbDate origin, double stepDays) {
  const std::vector<Reading> readings = readingsOf(series, count, origin);
  const int64_t step = std::max<int64_t>(1, std::llround(stepDays * kSecondsPerDay));
  // Readings no further apart than this are the series' own step, drawn on the routing's.
  // A row that is a missing mark counts in the series' own step: its value was due.
  const size_t rowCount =
      series.empty() ? 0 : std::min(static_cast<size_t>(std::max(count, 0)), series.size() - 1);
  const auto rows = std::span<const SeriesPoint>(series.data() + (series.empty() ? 0 : 1), rowCount);
  const int64_t regular = std::max(step, commonSpacingMinutes(rows) * 60);
  const int32_t elements = readings.empty() ? 0 : static_cast<int32_t>(readings.back().second / step) + 1;
  ensureElements(series, elements);
  for (size_t j = 1; j < series.size(); ++j)
    series[j] = {vb::roundToSecond(origin + static_cast<double>(j - 1) * step / kSecondsPerDay), MissingValue,
                 0};

  StepGrid grid;
  grid.values = static_cast<int32_t>(readings.size());
  size_t a = 0;                       // the last reading not after the element
  size_t gapAfter = readings.size();  // the reading the gap in work follows
  for (int32_t j = 1; j <= elements; ++j) {
    const int64_t t = (j - 1) * step;
    while (a + 1 < readings.size() && readings[a + 1].second <= t + kSameTimeSeconds) ++a;
    SeriesPoint& e = series[static_cast<size_t>(j)];
    const Reading& before = readings[a];
    if (before.second > t + kSameTimeSeconds) continue;  // before the first reading
    grid.last = j;
    if (std::llabs(before.second - t) <= kSameTimeSeconds) {
      e.value = before.value;
      e.source = before.source;
      continue;
    }
    if (a + 1 >= readings.size()) continue;  // after the last reading
    const Reading& after = readings[a + 1];
    const int64_t apart = after.second - before.second;
    const double f = static_cast<double>(t - before.second) / static_cast<double>(apart);
    e.value = before.value + f * (after.value - before.value);
    // A value drawn between two rows rests on both: an estimate when either is one.
    if (before.source == kEstimatedSource || after.source == kEstimatedSource) e.source = kEstimatedSource;
    if (apart <= regular + kSameTimeSeconds) {
      if (apart > step + kSameTimeSeconds && grid.filled++ == 0) grid.firstFilled = e.date;
      continue;
    }
    if (gapAfter != a) {
      gapAfter = a;
      GridGap gap;
      gap.from = e.date;
      gap.first = j;
      gap.hours = static_cast<double>(apart - regular) / 3600;
      grid.gaps.push_back(gap);
    }
    GridGap& gap = grid.gaps.back();
    gap.to = e.date;
    gap.last = j;
    gap.restart = vb::roundToSecond(origin + static_cast<double>(j) * step / kSecondsPerDay);
  }
  // An element after the last reading holds no value.
  while (grid.last > 0 && series[static_cast<size_t>(grid.last)].value == MissingValue) --grid.last;
  return grid;
}

std::string stepText(double stepDays) {
  const int64_t minutes = std::llround(stepDays * 1440);
  if (minutes % 1440 == 0) return std::to_string(minutes / 1440) + "-day";
  if (minutes % 60 == 0) return std::to_string(minutes / 60) + "-hour";
  return std::to_string(minutes) + "-minute";
}

}  // namespace fw::compute
