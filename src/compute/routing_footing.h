#pragma once
// What each value of a routing's hydrograph rests on. A GET fills every stretch its series went
// without values on a straight line (compute/routing_clock.h), so that a reach is carried across
// it; the reach then judges the stretch. One it can fill (at most fillLimitHours) gives estimates:
// the routed values that rest on it, from the stretch until the reach has forgotten it, are stored
// and marked as such; so are those that rest on values the series holds as estimates (an upper
// reach's, stored with kEstimatedSource). A longer stretch is not known: the routed values it
// reaches in that time are missing. A reach with storage time K keeps e^(-t/K) of its inflow after
// t; it has forgotten a stretch kForgetStorageTimes K after it (less than 0.25 % left).
#include <cstdint>
#include <string>
#include <vector>

#include "compute/routing_clock.h"

namespace fw::compute {

// How a reach remembers its inflow: the storage time K in hours where it is shortest (which sets
// how long a stretch it fills) and where it is longest (how long it remembers), at the flows it
// carries, the elements its result is moved later, and how far ahead an outflow element reaches
// into the inflow (a reservoir's outflow at the end of a step rests on the inflow at its end). A
// lag-and-average reach remembers exactly its passes.
struct ReachMemory {
  double fillHours = 0;
  double forgetHours = 0;
  int32_t lagElements = 0;
  int32_t exactElements = -1;  // -1: the reach forgets as its storage drains
  int32_t leadElements = 0;
};

// The storage times after which a reach has forgotten a stretch of its inflow.
inline constexpr double kForgetStorageTimes = 6;
// The shortest stretch every routing fills, and the share of K a slower reach fills.
inline constexpr double kFilledHours = 2;
inline constexpr double kFilledShareOfK = 1.0 / 8;

// The longest stretch without values a routing fills on a straight line, in hours: 2 h, one step,
// or an eighth of the reach's storage time when that is longer (a reach spreads a stretch of g
// hours over its K, so the line's error reaches its outflow at most g / K as large).
double fillLimitHours(double stepHours, double reachHours);

// Hours in whole minutes, as stretches and limits are compared and said: a stretch is measured
// between readings' times in minutes, and a limit from a storage table written to a few digits
// (K = 47.99997 h for 48 h) must not leave a 6 h stretch longer than "the 6 h this routing fills".
int64_t wholeMinutes(double hours);

// Elements of the outflow one element of the inflow reaches: the lag, and the reach's passes or
// kForgetStorageTimes its storage time.
int32_t memoryElements(const ReachMemory& reach, double stepHours);

// A stretch of a GET's series and what the routing made of it.
struct RoutingGap {
  enum class Verdict : uint8_t { Pending, Filled, Unknown };
  std::string dsid;  // the GET's series
  GridGap gap;
  Verdict verdict = Verdict::Pending;
  double limitHours = 0;  // the longest stretch the reach that judged it fills
};
using RoutingGaps = std::vector<RoutingGap>;

// Per element of a hydrograph: the stretch it was filled across and not yet judged (0: none, else
// its index in the routing's gaps plus 1), and whether its value is an estimate (resting on a
// filled stretch, or on values read as estimates) or not known.
class Footing {
 public:
  // Every element read (none filled); `gaps` and their first index in the routing's list.
  void lay(size_t size, const std::vector<GridGap>& gaps, size_t firstIndex);
  // The elements of the series just laid whose source is kEstimatedSource rest on estimates.
  void readEstimates(const std::vector<SeriesPoint>& series);
  // A stretch not yet judged is judged by the limit: filled (its elements estimates) or not known.
  void judge(RoutingGaps& gaps, double limitHours);
  // The reach's judgement, then its memory: an outflow element is an estimate, or not known, when
  // an inflow element it rests on is.
  void throughReach(RoutingGaps& gaps, const ReachMemory& reach, double stepHours);
  // Both hydrographs' footing, element by element (a sum rests on both).
  void merge(const Footing& other);
  // The elements a reach would leave not known, without judging the stretches for good.
  std::vector<bool> unknownThrough(const RoutingGaps& gaps, const ReachMemory& reach, double stepHours) const;
  // The elements not known, or filled across a stretch longer than the limit.
  std::vector<bool> unknownBeyond(const RoutingGaps& gaps, double limitHours) const;

  // The element rests on a filled stretch; on values read as estimates; on a stretch not known.
  bool estimate(size_t k) const { return k < marks_.size() && marks_[k].estimate; }
  bool onEstimates(size_t k) const { return k < marks_.size() && marks_[k].onEstimates; }
  bool unknown(size_t k) const { return k < marks_.size() && marks_[k].unknown; }

 private:
  struct Mark {
    uint32_t pending = 0;
    bool estimate = false;
    bool onEstimates = false;
    bool unknown = false;
  };
  void spread(int32_t memory, int32_t lead);
  std::vector<Mark> marks_;
};

}  // namespace fw::compute
