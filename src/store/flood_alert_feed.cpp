#include "store/flood_alert_feed.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/round_value.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"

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

bool alertTests(FloodAlertTracker& t, vb::VbDate date, int64_t instant, vb::VbDate reached, bool windowed) {
  if (t.AlertNewOnly) t.AlertLatestSeen = std::max(t.AlertLatestSeen, instant);
  if (!t.AlertNewOnly || t.AlertTestedUntil == 0) return !windowed || date > t.AlertFromTime;
  return instant > t.AlertTestedUntil && reached > t.AlertLateFrom;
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

void take(FloodAlertTracker& t, const SeriesPoint& e, int64_t instant, vb::VbDate reached, bool windowed,
          const std::function<void(const SeriesPoint&)>& test) {
  if (alertTests(t, e.date, instant, reached, windowed))
    test(e);
  else if (t.AlertNewOnly && t.AlertTestedUntil != 0)
    sumOnly(t, e.value);
}

void takeApartUntil(FloodAlertTracker& t, int64_t before, bool windowed,
                    const std::function<void(const SeriesPoint&)>& test) {
  while (t.AlertApartFed < t.AlertApart.size() && t.AlertApart[t.AlertApartFed].instant < before) {
    const FloodAlertTracker::ApartReading r = t.AlertApart[t.AlertApartFed++];
    take(t, SeriesPoint{r.date, r.value}, r.instant, r.date, windowed, test);
  }
}

}  // namespace

void feedAlertValue(FloodAlertTracker& t, const SeriesPoint& e, int16_t kind, bool windowed,
                    const std::function<void(const SeriesPoint&)>& test) {
  // The instant matters only where the readings are tested once; elsewhere it is not worked out.
  const int64_t instant = t.AlertNewOnly ? alertInstant(t, e.date) : 0;
  if (t.AlertNewOnly) takeApartUntil(t, instant, windowed, test);
  take(t, e, instant, kind == 1 ? e.date + 1 : e.date, windowed, test);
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
