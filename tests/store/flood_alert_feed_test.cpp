// Which values of a line whose readings are tested once the alert tests, as the writers feed them:
// a sum of hours and a day's value once whole, and again when they hold a reading new to the store.
#include "store/flood_alert_feed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vb/format.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

constexpr double kDay = 45448;  // 2024-06-05, on a clock kept in UTC here

int64_t epochAt(double hours) {
  return (static_cast<int64_t>(kDay) - 25569) * 86400 + static_cast<int64_t>(hours * 3600 + 0.5);
}

// A tracker of a gauge whose record says the hour ending 10:00 was tested, with readings every 15
// minutes up to 12:30.
FloodAlertTracker gaugeTestedTo10(int16_t kind, int16_t sumCount) {
  FloodAlertTracker t;
  t.AlertActive = t.AlertKind = kind;
  t.AlertSumCount = sumCount;
  t.AlertLevel = 100;
  t.AlertCrossDates = {0};
  t.AlertLevels = {0};
  t.AlertNewOnly = true;
  t.AlertTestedUntil = epochAt(10);
  t.AlertLateFrom = kDay - 1;
  t.AlertReadingsTo = epochAt(12.5);
  t.AlertReadingStep = 15 * 60;
  return t;
}

// The times of the values `t` tests of those fed, "hh:nn" (a day's "mm/dd").
std::vector<std::string> tested(FloodAlertTracker& t, int16_t kind, const std::vector<vb::VbDate>& dates) {
  std::vector<std::string> out;
  for (const vb::VbDate d : dates)
    feedAlertValue(t, SeriesPoint{d, 1.0}, kind, kind != 1, [&out, kind](const SeriesPoint& x) {
      out.push_back(vb::Format(x.date, kind == 1 ? "mm/dd" : "hh:nn"));
    });
  return out;
}

TEST(FloodAlertFeed, ASumOfHoursIsTestedWholeAndAgainWhileItHoldsANewReading) {
  testing::ZoneGuard zone("UTC");
  // The hours to 12:00, and the hour in work stamped at its last reading, 12:30.
  std::vector<vb::VbDate> hours;
  for (double h : {8.0, 9.0, 10.0, 11.0, 12.0, 12.5}) hours.push_back(kDay + h / 24);
  struct Case {
    const char* name;
    std::vector<double> newAt;  // hours of readings new to the store
    std::vector<std::string> tested;
  };
  const std::vector<Case> cases = {{"the hours after the record", {}, {"11:00", "12:00"}},
                                   {"a reading filled in at 09:30: the sums of 10:00 and after hold it",
                                    {9.5},
                                    {"10:00", "11:00", "12:00"}},
                                   {"a reading revised at 08:30: the three sums that hold it",
                                    {8.5},
                                    {"09:00", "10:00", "11:00", "12:00"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FloodAlertTracker t = gaugeTestedTo10(2, 3);
    for (double h : c.newAt) t.AlertNewReadings.push_back(epochAt(h));
    EXPECT_EQ(tested(t, 2, hours), c.tested);
    // The record moves to the last whole hour, not to the hour in work.
    EXPECT_EQ(t.AlertLatestSeen, epochAt(12));
  }
  // Without a sum an hour is tested as it stands, the hour in work too.
  FloodAlertTracker plain = gaugeTestedTo10(2, 0);
  EXPECT_EQ(tested(plain, 2, hours), (std::vector<std::string>{"11:00", "12:00", "12:30"}));
}

TEST(FloodAlertFeed, ADaysValueIsTestedOnceItsReadingsReachItsEnd) {
  testing::ZoneGuard zone("UTC");
  const std::vector<vb::VbDate> days = {kDay - 2, kDay - 1, kDay};
  FloodAlertTracker t = gaugeTestedTo10(1, 0);
  t.AlertTestedUntil = epochAt(-24);  // the day before yesterday was tested whole
  EXPECT_EQ(tested(t, 1, days), std::vector<std::string>{"06/04"});
  EXPECT_EQ(t.AlertLatestSeen, epochAt(0));
  // An hourly series at 45 minutes past whose last reading is at 23:45 has its day whole; at 22:45,
  // not yet; one on the hour, not before the reading of 24:00.
  for (const auto& [last, whole] : {std::pair{23.75, true}, {22.75, false}, {23.0, false}, {24.0, true}}) {
    FloodAlertTracker h = gaugeTestedTo10(1, 0);
    h.AlertTestedUntil = epochAt(-24);
    h.AlertReadingsTo = epochAt(last);
    h.AlertReadingStep = 3600;
    const std::vector<std::string> expected =
        whole ? std::vector<std::string>{"06/04", "06/05"} : std::vector<std::string>{"06/04"};
    EXPECT_EQ(tested(h, 1, days), expected) << last;
  }
}

}  // namespace
}  // namespace fw
