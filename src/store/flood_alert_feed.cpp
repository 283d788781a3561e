#include "store/flood_alert_feed.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "common/round_value.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"

namespace fw {
namespace {

template <class T>
T& at(std::vector<T>& v, int index) {
  if (index < 0 || static_cast<size_t>(index) >= v.size()) vb::raise(vb::err::SubscriptOutOfRange);
  return v[static_cast<size_t>(index)];
}

}  // namespace

double alertRounded(const FloodAlertTracker& t, double value) {
  if (t.AlertValueCode < 0) return value;
  return RoundValue(value, t.AlertValueCode, t.AlertMetric, false);
}

void crossAlertLevelList(FloodAlertTracker& t, vb::VbDate when) {
  const int from = t.AlertNextLevel;
  const int to = t.AlertLastLevel;  // the bounds are taken once, as the loop starts
  for (int k = from; k <= to; ++k) {
    if (!(at(t.AlertLevels, k) < t.AlertValue)) continue;
    at(t.AlertTexts, k) += vb::Str(alertRounded(t, t.AlertValue));
    if (at(t.AlertCrossDates, k) == 0) {
      t.AlertCrossDates[static_cast<size_t>(k)] = when;
      t.AlertNextLevel = static_cast<int16_t>(k + 1);
      if (k == t.AlertLastLevel) t.AlertActive = 0;
    }
  }
}

int64_t alertInstant(FloodAlertTracker& t, vb::VbDate date) {
  return t.AlertClock.instantOf(date).value_or(epochOfDate(date));
}

namespace {

// A day's value and a sum are tested whole; a reading, and an hour as it stands, at once.
bool testedWhole(const FloodAlertTracker& t, int16_t kind) {
  return kind == 1 || kind == 4 || (kind == 2 && t.AlertSumCount > 1);
}

// The full hour at or after a time (to the second).
vb::VbDate hourEnding(vb::VbDate date) {
  const int64_t seconds = vb::roundHalfAway(date * 86400);
  const int64_t hours = seconds / 3600 + (seconds % 3600 > 0 ? 1 : 0);
  return static_cast<double>(hours) / 24;
}

}  // namespace

vb::VbDate alertPeriodEnd(const FloodAlertTracker& t, int16_t kind, vb::VbDate date) {
  if (kind == 1 || kind == 4) return vb::Int(date) + 1;
  if (kind == 2 && t.AlertSumCount > 1) return hourEnding(date);
  return date;
}

namespace {

// The value goes into the running sum over the last AlertSumCount values (none without a sum): a
// value the alert does not test still counts in the sum of the values after it.
void sumOnly(FloodAlertTracker& t, double value) {
  if (t.AlertSumCount <= 0) return;
  t.AlertValue += value;
  t.AlertSumWindow.push_back(value);
  while (t.AlertSumWindow.size() > static_cast<size_t>(t.AlertSumCount)) {
    t.AlertValue -= t.AlertSumWindow.front();
    t.AlertSumWindow.pop_front();
  }
}

// One value of the series (or a reading held apart) and the period it stands for: from `start`
// (not in it) to `end` (instants), ending at `reached` on the program's clock.
struct Period {
  int64_t start = 0;
  int64_t end = 0;
  vb::VbDate reached = 0;
};

Period periodOf(FloodAlertTracker& t, int16_t kind, vb::VbDate date, std::optional<int64_t> instant) {
  Period p;
  p.reached = alertPeriodEnd(t, kind, date);
  p.end = instant ? *instant : alertInstant(t, p.reached);
  if (kind == 1 || kind == 4)
    p.start = alertInstant(t, p.reached - 1);
  else if (kind == 2)
    p.start = alertInstant(t, hourEnding(date) - 1.0 / 24);  // the hour stamped 02:00 as the clock
                                                             // is set back holds two
  else
    p.start = p.end - 1;
  return p;
}

// Whether a reading the store did not have as it is lies in (start, end].
bool holdsNewReading(const FloodAlertTracker& t, const Period& p) {
  const auto at = std::upper_bound(t.AlertNewReadings.begin(), t.AlertNewReadings.end(), p.start);
  return at != t.AlertNewReadings.end() && *at <= p.end;
}

// Whether the value of the period is tested (a line whose readings are tested once); it is noted in
// AlertLatestSeen either way.
bool tests(FloodAlertTracker& t, vb::VbDate date, const Period& p, bool windowed) {
  t.AlertLatestSeen = std::max(t.AlertLatestSeen, p.end);
  const bool holdsNew = holdsNewReading(t, p);
  const bool sumHoldsNew = holdsNew || t.AlertSumNewLeft > 0;
  if (holdsNew)
    t.AlertSumNewLeft = static_cast<int16_t>(std::max(0, t.AlertSumCount - 1));
  else if (t.AlertSumNewLeft > 0)
    --t.AlertSumNewLeft;
  if (t.AlertTestedUntil == 0) return !windowed || date > t.AlertFromTime;
  return p.reached > t.AlertLateFrom && (p.end > t.AlertTestedUntil || sumHoldsNew);
}

void take(FloodAlertTracker& t, const SeriesPoint& e, int16_t kind, const Period& p, bool windowed,
          const std::function<void(const SeriesPoint&)>& test) {
  // Not yet whole: the run that has the readings to its end tests it (no value comes after it to
  // need it in a sum).
  if (testedWhole(t, kind) && t.AlertReadingsTo != 0 && p.end > t.AlertReadingsTo &&
      !(t.AlertReadingStep > 0 && t.AlertReadingsTo + t.AlertReadingStep > p.end))
    return;
  if (tests(t, e.date, p, windowed))
    test(e);
  else if (t.AlertTestedUntil != 0)
    sumOnly(t, e.value);
}

void takeApartUntil(FloodAlertTracker& t, int64_t before, bool windowed,
                    const std::function<void(const SeriesPoint&)>& test) {
  while (t.AlertApartFed < t.AlertApart.size() && t.AlertApart[t.AlertApartFed].instant < before) {
    const FloodAlertTracker::ApartReading r = t.AlertApart[t.AlertApartFed++];
    take(t, SeriesPoint{r.date, r.value}, 3, periodOf(t, 3, r.date, r.instant), windowed, test);
  }
}

}  // namespace

void feedAlertValue(FloodAlertTracker& t, const SeriesPoint& e, int16_t kind, bool windowed,
                    const std::function<void(const SeriesPoint&)>& test) {
  // The periods matter only where the readings are tested once; elsewhere they are not worked out.
  if (!t.AlertNewOnly) {
    if (!windowed || e.date > t.AlertFromTime) test(e);
    return;
  }
  const Period p = periodOf(t, kind, e.date, std::nullopt);
  takeApartUntil(t, p.end, windowed, test);
  take(t, e, kind, p, windowed, test);
}

void feedAlertApartLeft(FloodAlertTracker& t, const std::function<void(const SeriesPoint&)>& test) {
  if (t.AlertLatestSeen == 0) return;
  takeApartUntil(t, std::numeric_limits<int64_t>::max(), true, test);
}

void feedAlertSum(FloodAlertTracker& t, double value, vb::VbDate when) {
  if (t.AlertSumCount > 0)
    sumOnly(t, value);
  else
    t.AlertValue = value;
  t.AlertFedAt = when;
  if (t.AlertLastLevel != 0) {
    crossAlertLevelList(t, when);
  } else if (t.AlertValue > t.AlertLevel) {
    at(t.AlertCrossDates, 0) = when;
    t.AlertNextLevel = -1;
    t.AlertActive = 0;
  }
}

}  // namespace fw
