#include "compute/modified_puls.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "compute/release_schedule.h"
#include "compute/routed_results.h"
#include "compute/routing_records.h"
#include "compute/table_position.h"
#include "compute/work_arrays.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"

namespace fw::compute {

namespace {

// The indication column is c * S / step + O: c turns storage per hour into flow, twice over.
constexpr double kIndicationFactor = 24.2;             // 2 x 12.1 cfs-hours per acre-foot
constexpr double kMetricIndicationFactor = 0.0005556;  // 2 / 3600 s per hour (m3, m3/s)
// Seasonal evaporation depth in inches a day: 0.12 sin((284 + day of year) 2 pi / 365) + 0.17.
constexpr double kEvapAmplitude = 0.12, kEvapMean = 0.17, kEvapPhaseDays = 284, kRadiansPerDay = 0.017214192;
constexpr double kAcresPerSquareMetre = 0.0002471;
constexpr double kCubicMetresPerCubicFoot = 0.028316846592;
// A mode from 1.999 is a cascade of that many reservoirs (from 1.991 it divides the storage).
constexpr double kCascadeFrom = 1.999;
constexpr double kRoutingSource = 10;  // source of values stored from a routing station line

bool missing(double v) {
  return v == MissingValue;
}

double lerp(const std::vector<double>& col, int16_t p, double f) {
  const double low = col[static_cast<size_t>(p)];
  return low + f * (col[static_cast<size_t>(p) + 1] - low);
}

class ModpulRouter {
 public:
  ModpulRouter(std::vector<SeriesPoint>& hydrograph, ModpulCall& c, RoutingRecords& records)
      : c_(c), records_(records), v_(hydrograph) {
    indication_ = c.metricUnits ? kMetricIndicationFactor : kIndicationFactor;
    R_ = c.release ? c.release->value : 0;
  }

  void run() {
    setUp();
    for (int32_t r = 1; r <= reservoirs_; ++r) routeOneReservoir();
    shiftCascade();
    if (c_.restartDay != 0) c_.outputStart = c_.restartDay;
    storeElevations();
  }

 private:
  int32_t conditionCount() const { return c_.conditions ? static_cast<int32_t>(c_.conditions->size()) : 0; }
  const RoutingCondition& condition(int32_t k) const { return at(*c_.conditions, k - 1); }
  const std::filesystem::path& conditionRating(int32_t k) const { return at(c_.conditionRatings, k - 1); }

  void setUp() {
    double m = c_.mode;
    if (m == -3) restartMode_ = true;
    if (m == -1) optimised_ = true;
    if (m < -1 && m != -2 && m != -3) {
      optimised_ = true;
      shiftAtEnd_ = false;
    }
    if (m < 0) m = 1;
    mode_ = m;

    lineRating_ = c_.ratingPath;
    for (int32_t k = 1; k <= conditionCount(); ++k) {
      const RoutingCondition& rc = condition(k);
      if (records_.conditionHolds(rc, c_.beginDay, c_.endDay)) {
        c_.ratingPath = conditionRating(k);
        active_ = k;
      }
    }
    loadRating();

    if (optimised_) {
      double peak = -1e308, floor = 9999999;
      for (int32_t i = 1; i <= c_.n; ++i) {
        if (missing(at(v_, i).value)) continue;
        peak = std::max(peak, v_[static_cast<size_t>(i)].value);
        floor = std::min(floor, v_[static_cast<size_t>(i)].value);
      }
      double target = peak * (c_.further != 0 ? c_.further : 2.0 / 3.0);
      if (target < floor) target = floor;
      double f = 0;
      int16_t p = 0;
      TablePosition(target, rating_.O, rating_.rows, f, p);
      int16_t count = vb::toInteger(lerp(rating_.cascade, p, f));
      if (count < 1) count = 1;
      mode_ = count;
      for (int32_t k = 1; k <= rating_.rows; ++k)
        rating_.S[static_cast<size_t>(k)] = rating_.storageRead[static_cast<size_t>(k)] / mode_;
      buildIndication();
    }

    if (c_.elevationDsid != 0) {
      const vb::VbDate begin = c_.beginDay;
      const std::optional<double> stored = records_.valueAt("rhour", elevationDsid(), begin);
      if (stored) {
        startElevation_ = *stored;
        double f = 0;
        int16_t p = 0;
        TablePosition(startElevation_, rating_.E, rating_.rows, f, p);
        elevationOutflow_ = lerp(rating_.O, p, f);
        elevationFound_ = true;
      } else {
        records_.warn("Starting modpul elevation rhour " + elevationDsid() + " on " +
                      vb::Format(begin, "mm/dd/yyyy hh:mm") + " not found, inflow used.");
      }
      elevations_.assign(v_.size(), 0.0);
    }
    setupStartOutflow_ = elevationFound_ ? elevationOutflow_ : at(v_, 1).value;
    if (c_.elevationDsid != 0 && !elevationFound_)  // no inflow at the window's start: no elevation either
      startElevation_ = missing(setupStartOutflow_) ? MissingValue : elevationAt(setupStartOutflow_);

    // Where the inflow starts again after a gap, and the outflow the reservoir starts from there.
    for (int32_t i = 2; i <= c_.n; ++i)
      if (!missing(at(v_, i).value) && missing(v_[static_cast<size_t>(i) - 1].value))
        restarts_.emplace_back(i, v_[static_cast<size_t>(i)].value);

    reservoirs_ = mode_ >= kCascadeFrom ? vb::toInteger(mode_) : 1;
    // Each reservoir leaves the outflow at the end of step i in element i, one step early: the
    // result moves one element later per reservoir, one reservoir as a cascade.
    shift_ = reservoirs_;
    if (optimised_ && !shiftAtEnd_) shift_ = 0;
    hourlyReleases_ = c_.release && !c_.release->dsid.empty() && R_ > 0;
    c_.memory = memory();
  }

  // The reservoir's storage time K = dS/dO (in hours: c / 2 turns storage into flow-hours) over
  // the rating's rows between the least and the largest flow of the hydrograph, the shortest and
  // the longest, for the whole cascade.
  ReachMemory memory() const {
    double lo = setupStartOutflow_, hi = setupStartOutflow_;
    if (missing(setupStartOutflow_)) {
      lo = 1e300;
      hi = -1e300;
    }
    for (int32_t i = 1; i <= c_.n && static_cast<size_t>(i) < v_.size(); ++i) {
      const double q = v_[static_cast<size_t>(i)].value;
      if (missing(q)) continue;
      lo = std::min(lo, q);
      hi = std::max(hi, q);
    }
    const auto row = [](int32_t k) { return static_cast<size_t>(k); };
    if (rating_.rows < 2 || lo > hi) return {};
    lo = std::clamp(lo, rating_.O[row(1)], rating_.O[row(rating_.rows)]);
    hi = std::clamp(hi, rating_.O[row(1)], rating_.O[row(rating_.rows)]);
    double shortest = 1e300, longest = 0;
    for (int32_t k = 1; k < rating_.rows; ++k) {
      const double o0 = rating_.O[row(k)], o1 = rating_.O[row(k + 1)];
      if (!(o1 > o0) || o1 < lo || o0 > hi) continue;
      const double K = indication_ / 2 * (rating_.S[row(k + 1)] - rating_.S[row(k)]) / (o1 - o0);
      shortest = std::min(shortest, K);
      longest = std::max(longest, K);
    }
    if (longest == 0) return {};
    // Element i holds the outflow at the end of step i, which rests on the inflow of element i + 1,
    // before the cascade's shift.
    return {shortest * reservoirs_, longest * reservoirs_, shift_, -1, std::max(0, 1 - shift_)};
  }

  // Reads the rating at the path in use, lifts it above the release and builds the indication.
  void loadRating() {
    rating_ = records_.reservoirRating(c_.ratingPath, mode_);
    for (int32_t k = 2; k <= rating_.rows; ++k) {
      double& o = rating_.O[static_cast<size_t>(k)];
      if (o < R_) o = R_ + k / 1000.0;
    }
    buildIndication();
  }

  void buildIndication() {
    for (int32_t k = 1; k <= rating_.rows; ++k) {
      const size_t i = static_cast<size_t>(k);
      rating_.Q[i] = indication_ * rating_.S[i] / c_.stepHours + rating_.O[i];
    }
  }

  // The reservoir term 2S/step at an elevation: the reservoir starts again from it.
  void restartAtElevation(double elevation) {
    double f = 0;
    int16_t p = 0;
    TablePosition(elevation, rating_.E, rating_.rows, f, p);
    SN_ = indication_ * lerp(rating_.S, p, f) / c_.stepHours;
  }

  // The reservoir at the outflow it starts from: its storage term.
  void startAt(double outflow) {
    double f = 0;
    int16_t p = 0;
    TablePosition(outflow, rating_.O, rating_.rows, f, p);
    SN_ = indication_ * lerp(rating_.S, p, f) / c_.stepHours;
  }

  void routeOneReservoir() {
    double f = 0;
    int16_t p = 0;
    // The reservoir starts at the first step with inflow at both ends (from the observed elevation
    // at the window's start), and again, from the inflow, after a gap: a step without inflow at
    // either end has no outflow.
    bool open = false, first = true;
    double O1 = 0;
    vb::VbDate conditionDay = c_.beginDay;
    int32_t evaporationDay = 0;
    double V = 0;
    ReleaseSetting none;
    ReleaseSchedule schedule(records_, c_.release ? *c_.release : none, hourlyReleases_, c_.runDateTime);

    for (int32_t i = 1; i <= c_.n - 1; ++i) {
      const bool inflow = !missing(at(v_, i).value) && !missing(at(v_, i + 1).value);
      if (inflow && !open) {
        O1 = first && elevationFound_ ? elevationOutflow_ : v_[static_cast<size_t>(i)].value;
        startAt(O1);
        open = true;
        first = false;
      }
      if (conditionCount() > 0 && i >= 3 && vb::Int(at(v_, i - 1).date) > conditionDay) {
        conditionDay = vb::Int(at(v_, i).date);
        if (restartMode_ && c_.elevationDsid != 0) dailyRestart(conditionDay);
        switchRatingByConditions(conditionDay);
      }
      if (schedule.on() && i >= 3 && vb::Minute(at(v_, i - 1).date) == 0)
        scheduledRelease(at(v_, i - 1).date, schedule);
      if (!inflow) {
        v_[static_cast<size_t>(i)].value = MissingValue;
        if (c_.elevationDsid != 0) at(elevations_, i) = MissingValue;
        open = false;
        continue;
      }

      const double X = at(v_, i).value + at(v_, i + 1).value + SN_ - O1;
      p = 0;  // a rising column
      TablePosition(X, rating_.Q, rating_.rows, f, p);
      double O2 = lerp(rating_.O, p, f);
      if (c_.elevationDsid != 0) at(elevations_, i) = lerp(rating_.E, p, f);
      if (O2 < 0) O2 = 0;
      v_[static_cast<size_t>(i)].value = O2;

      if (c_.evaporation != 0) {
        const vb::VbDate d = v_[static_cast<size_t>(i)].date;
        if (vb::Int(d) > evaporationDay) {
          evaporationDay = static_cast<int32_t>(vb::Int(d));
          V = dailyEvaporation(d, p);
        }
      }
      SN_ = X - O2 - V;
      if (SN_ < 0) SN_ = 0;
      O1 = O2;
    }
  }

  // Storage lost to evaporation at each step of the day of d, in the units of 2S/step; p is the
  // rating row of the current outflow, whose slope gives the surface area.
  double dailyEvaporation(vb::VbDate d, int16_t p) const {
    const double depth =
        kEvapAmplitude * std::sin((kEvapPhaseDays + vb::DayOfYear(d)) * kRadiansPerDay) + kEvapMean;
    const size_t k = static_cast<size_t>(p);
    const double dE = rating_.E[k + 1] - rating_.E[k];
    if (dE == 0) vb::raise(vb::err::DivisionByZero);
    double area = (rating_.S[k + 1] - rating_.S[k]) / dE;
    if (c_.metricUnits) area *= kAcresPerSquareMetre;
    double volume = 0.5 * c_.evaporation * area * depth / 12;
    if (c_.metricUnits) volume *= kCubicMetresPerCubicFoot;
    return volume < 0 ? 0 : volume;
  }

  // An observed elevation not written by a routing restarts the reservoir; a routed one marks
  // the day before as the first day the routing's own output starts from.
  void dailyRestart(vb::VbDate day) {
    const std::optional<SourcedValue> row = records_.sourcedValueAt("runit", elevationDsid(), day);
    if (!row) return;
    if (row->source != kRoutingSource) {
      restartAtElevation(static_cast<float>(row->value));
    } else if (c_.restartDay == 0) {
      c_.restartDay = static_cast<int32_t>(day) - 1;
    }
  }

  void switchRatingByConditions(vb::VbDate day) {
    for (int32_t k = 1; k <= conditionCount(); ++k) {
      const RoutingCondition& rc = condition(k);
      if (!records_.conditionHolds(rc, day, c_.endDay)) continue;
      if (k != active_) {
        c_.ratingPath = conditionRating(k);
        active_ = k;
        loadRating();
      }
      return;
    }
    if (active_ != 0) {
      active_ = 0;
      c_.ratingPath = lineRating_;
      loadRating();
    }
  }

  void scheduledRelease(vb::VbDate t, ReleaseSchedule& schedule) {
    const ReleaseSchedule::Reading reading = schedule.readAt(t);
    if (!reading.read) return;
    if (reading.value) {
      R_ = *reading.value;
      if (c_.elevationDsid != 0) {
        const std::optional<double> observed = records_.valueAt("runit", elevationDsid(), t);
        if (observed && *observed > -998) restartAtElevation(*observed);
      }
    }
    // Before the run's time the reservoir releases the schedule; later the rating's own
    // outflows hold wherever they lie above it.
    const bool past = t < c_.runDateTime;
    for (int32_t k = 2; k <= rating_.rows; ++k) {
      const size_t i = static_cast<size_t>(k);
      const double lifted = R_ + k / 1000.0;
      rating_.O[i] = past ? lifted : (rating_.O0[i] < R_ ? lifted : rating_.O0[i]);
    }
    buildIndication();
  }

  void shiftCascade() {
    if (shift_ <= 0) return;
    const int32_t last = c_.n + shift_;
    ensureElements(v_, last);
    if (!elevations_.empty() && elevations_.size() < v_.size()) elevations_.resize(v_.size(), 0.0);
    for (int32_t j = last; j >= 1; --j) {
      const size_t i = static_cast<size_t>(j);
      const bool shifted = j > shift_;
      v_[i].value = shifted ? v_[i - static_cast<size_t>(shift_)].value : setupStartOutflow_;
      if (!elevations_.empty())
        elevations_[i] = shifted ? elevations_[i - static_cast<size_t>(shift_)] : startElevation_;
    }
    // After a gap the first elements hold the outflow the reservoir started again from, as the
    // first elements of the window hold the starting outflow.
    for (const auto& [start, outflow] : restarts_)
      for (int32_t j = start; j < start + shift_ && j <= last; ++j) {
        const size_t i = static_cast<size_t>(j);
        if (!missing(v_[i].value)) continue;
        v_[i].value = outflow;
        if (!elevations_.empty()) elevations_[i] = elevationAt(outflow);
      }
  }

  double elevationAt(double outflow) const {
    double f = 0;
    int16_t p = 0;
    TablePosition(outflow, rating_.O, rating_.rows, f, p);
    return lerp(rating_.E, p, f);
  }

  void storeElevations() {
    if (c_.elevationDsid == 0) return;
    std::vector<SeriesPoint> side(1);
    const int32_t last = std::min<int32_t>(c_.n - 1 + shift_, static_cast<int32_t>(v_.size()) - 1);
    const std::vector<bool> unknown = c_.unknownOutputs ? c_.unknownOutputs(c_.memory) : std::vector<bool>{};
    for (int32_t i = 1; i <= last; ++i) {
      const SeriesPoint& e = v_[static_cast<size_t>(i)];
      const double elevation = elevations_[static_cast<size_t>(i)];
      if (static_cast<size_t>(i) < unknown.size() && unknown[static_cast<size_t>(i)]) continue;
      if (e.date >= c_.outputStart && !missing(elevation))
        side.push_back({e.date, vb::Round(elevation, 2), 0});
    }
    records_.storeSideSeries(side, static_cast<int32_t>(side.size()) - 1, elevationDsid(), c_.beginDay + 1,
                             c_.endDay, kElevationSeries);
  }

  std::string elevationDsid() const { return vb::CStr(static_cast<int32_t>(c_.elevationDsid)); }

  ModpulCall& c_;
  RoutingRecords& records_;
  std::vector<SeriesPoint>& v_;
  ModpulRating rating_;
  std::filesystem::path lineRating_;
  double indication_ = kIndicationFactor;
  double mode_ = 1;
  double R_ = 0;
  double SN_ = 0;
  bool optimised_ = false, shiftAtEnd_ = true, restartMode_ = false;
  int32_t active_ = 0;
  bool elevationFound_ = false;
  double startElevation_ = 0, elevationOutflow_ = 0, setupStartOutflow_ = 0;
  int32_t reservoirs_ = 1, shift_ = 0;
  bool hourlyReleases_ = false;
  std::vector<double> elevations_;
  std::vector<std::pair<int32_t, double>> restarts_;
};

}  // namespace

void RouteModpul(std::vector<SeriesPoint>& hydrograph, ModpulCall& c, RoutingRecords& records) {
  ModpulRouter(hydrograph, c, records).run();
}

}  // namespace fw::compute
