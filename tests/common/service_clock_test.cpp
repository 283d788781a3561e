// A wall time of a named zone onto the program's clock: with the zone's offset at that time, the
// hour the spring change skips moved on past the change, and an hour of the autumn night read once.
#include "common/service_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

TEST(ServiceClock, AWallTimeOfPacificTimeOnAServerKeptOnUtc) {
  testing::ZoneGuard utc("UTC");
  struct Case {
    vb::VbDate wall;
    const char* utc;
  } cases[] = {
      {vb::DateSerial(2024, 1, 15) + 12.0 / 24, "2024-01-15 20:00"},  // standard time, -8
      {vb::DateSerial(2024, 6, 4) + 12.0 / 24, "2024-06-04 19:00"},   // daylight time, -7
      {vb::DateSerial(2024, 3, 10) + 1.0 / 24, "2024-03-10 09:00"},   // the last hour before the change
      {vb::DateSerial(2024, 3, 10) + 2.5 / 24, "2024-03-10 10:30"},   // skipped: 03:30 PDT
      {vb::DateSerial(2024, 3, 10) + 3.0 / 24, "2024-03-10 10:00"},   // 03:00 PDT, the change itself
      {vb::DateSerial(2024, 11, 3) + 1.5 / 24, "2024-11-03 08:30"},   // twice that night: the first
  };
  for (const Case& c : cases) {
    const std::optional<vb::VbDate> t = toProgramClock(c.wall, ServiceClock::zone("America/Los_Angeles"));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(vb::Format(*t, "yyyy-mm-dd hh:nn"), c.utc) << vb::Format(c.wall, "yyyy-mm-dd hh:nn");
  }
  EXPECT_FALSE(
      toProgramClock(vb::DateSerial(2024, 6, 4), ServiceClock::zone("Nowhere/Such_Zone")).has_value());
}

}  // namespace
}  // namespace fw
