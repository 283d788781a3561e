#include "compute/routing_footing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fw::compute {

double fillLimitHours(double stepHours, double reachHours) {
  return std::max({kFilledHours, stepHours, reachHours * kFilledShareOfK});
}

int64_t wholeMinutes(double hours) {
  return std::llround(hours * 60);
}

int32_t memoryElements(const ReachMemory& reach, double stepHours) {
  const double remembered =
      reach.exactElements >= 0
          ? reach.exactElements
          : std::ceil(kForgetStorageTimes * std::max(reach.forgetHours, 0.0) / std::max(stepHours, 1e-9)) + 1;
  return static_cast<int32_t>(std::min(remembered, 1e7)) + std::max(reach.lagElements, 0);
}

void Footing::lay(size_t size, const std::vector<GridGap>& gaps, size_t firstIndex) {
  marks_.assign(size, Mark{});
  for (size_t g = 0; g < gaps.size(); ++g)
    for (int32_t j = std::max(gaps[g].first, 0); j <= gaps[g].last && static_cast<size_t>(j) < size; ++j)
      marks_[static_cast<size_t>(j)].pending = static_cast<uint32_t>(firstIndex + g + 1);
}

void Footing::readEstimates(const std::vector<SeriesPoint>& series) {
  for (size_t j = 1; j < series.size() && j < marks_.size(); ++j)
    marks_[j].onEstimates = series[j].source == kEstimatedSource;
}

void Footing::judge(RoutingGaps& gaps, double limitHours) {
  for (Mark& m : marks_) {
    if (m.pending == 0) continue;
    RoutingGap& g = gaps.at(m.pending - 1);
    if (g.verdict == RoutingGap::Verdict::Pending) {
      g.verdict = wholeMinutes(g.gap.hours) <= wholeMinutes(limitHours) ? RoutingGap::Verdict::Filled
                                                                        : RoutingGap::Verdict::Unknown;
      g.limitHours = limitHours;
    }
    (g.verdict == RoutingGap::Verdict::Filled ? m.estimate : m.unknown) = true;
    m.pending = 0;
  }
}

// Each element takes the marks of the elements before it within the memory, and of those after it
// within the lead.
void Footing::spread(int32_t memory, int32_t lead) {
  const auto n = static_cast<int64_t>(marks_.size());
  std::vector<Mark> out(marks_.size());
  constexpr int64_t kNone = std::numeric_limits<int64_t>::min() / 2;
  int64_t next = 0, lastEstimate = kNone, lastOnEstimates = kNone, lastUnknown = kNone;
  for (int64_t j = 0; j < n; ++j) {
    for (; next < n && next <= j + lead; ++next) {
      const Mark& m = marks_[static_cast<size_t>(next)];
      if (m.estimate) lastEstimate = next;
      if (m.onEstimates) lastOnEstimates = next;
      if (m.unknown) lastUnknown = next;
    }
    Mark& o = out[static_cast<size_t>(j)];
    o.pending = marks_[static_cast<size_t>(j)].pending;
    o.estimate = lastEstimate >= j - memory;
    o.onEstimates = lastOnEstimates >= j - memory;
    o.unknown = lastUnknown >= j - memory;
  }
  marks_ = std::move(out);
}

void Footing::throughReach(RoutingGaps& gaps, const ReachMemory& reach, double stepHours) {
  judge(gaps, fillLimitHours(stepHours, reach.fillHours));
  spread(memoryElements(reach, stepHours), std::max(reach.leadElements, 0));
}

void Footing::merge(const Footing& other) {
  if (marks_.size() < other.marks_.size()) marks_.resize(other.marks_.size());
  for (size_t k = 0; k < other.marks_.size(); ++k) {
    Mark& m = marks_[k];
    const Mark& o = other.marks_[k];
    m.estimate = m.estimate || o.estimate;
    m.onEstimates = m.onEstimates || o.onEstimates;
    m.unknown = m.unknown || o.unknown;
    if (m.pending == 0) m.pending = o.pending;
  }
}

std::vector<bool> Footing::unknownThrough(const RoutingGaps& gaps, const ReachMemory& reach,
                                          double stepHours) const {
  Footing copy = *this;
  RoutingGaps judged = gaps;
  copy.throughReach(judged, reach, stepHours);
  std::vector<bool> out(copy.marks_.size());
  for (size_t k = 0; k < out.size(); ++k) out[k] = copy.marks_[k].unknown;
  return out;
}

std::vector<bool> Footing::unknownBeyond(const RoutingGaps& gaps, double limitHours) const {
  Footing copy = *this;
  RoutingGaps judged = gaps;
  copy.judge(judged, limitHours);
  std::vector<bool> out(copy.marks_.size());
  for (size_t k = 0; k < out.size(); ++k) out[k] = copy.marks_[k].unknown;
  return out;
}

}  // namespace fw::compute
