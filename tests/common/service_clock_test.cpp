// A wall time of a named zone onto the program's clock: with the zone's offset at that time, the
// hour the spring change skips moved on past the change, and an hour of the autumn night read once.
#include "common/service_clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "common/zone_file.h"

#include "platform/vb/convert.h"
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

// An instant as a service's clock shows it, and the clock as a text names it.
TEST(ServiceClock, AnInstantOnAServicesClockAndTheClocksName) {
  testing::ZoneGuard zone("America/Los_Angeles");
  const int64_t instant = epochOfDate(vb::DateSerial(2024, 6, 5) + 20.25 / 24);  // 20:15 UTC
  struct Case {
    ServiceClock clock;
    const char* time;
    const char* name;
  } cases[] = {
      {ServiceClock::asItStands(), "2024-06-05 13:15", "the program's"},
      {ServiceClock::utc(), "2024-06-05 20:15", "UTC"},
      {ServiceClock::fixedOffset(-4 * 3600), "2024-06-05 16:15", "UTC-4"},
      {ServiceClock::fixedOffset(5 * 3600 + 1800), "2024-06-06 01:45", "UTC+5:30"},
      {ServiceClock::zone("America/New_York"), "2024-06-05 16:15", "America/New_York"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<vb::VbDate> t = serviceTimeOfEpoch(instant, c.clock);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(vb::Format(*t, "yyyy-mm-dd hh:nn"), c.time);
    EXPECT_EQ(clockText(c.clock), c.name);
  }
  EXPECT_FALSE(serviceTimeOfEpoch(instant, ServiceClock::zone("Nowhere/Such_Zone")).has_value());
}

// The instant a time of a clock stands for, as the reading gate compares it with the run's: a time
// the clock shows twice is its first instant (or its second, asked for the later), a time it
// skips is read with either offset, the earlier instant first; on a named zone, a rule text, a
// fixed offset, UTC and the program's own clock alike.
TEST(ServiceClock, TheInstantOfATimeOnEachClock) {
  testing::ZoneGuard zone("America/New_York");
  const int64_t fallFirst = epochOfDate(vb::DateSerial(2024, 11, 3) + 5.5 / 24);    // 01:30 EDT
  const int64_t springEarly = epochOfDate(vb::DateSerial(2024, 3, 10) + 6.5 / 24);  // 01:30 EST
  const int64_t july = epochOfDate(vb::DateSerial(2024, 7, 1) + 16.0 / 24);         // 12:00 EDT
  struct Case {
    vb::VbDate time;
    int64_t earliest, latest;
  } eastern[] = {
      {vb::DateSerial(2024, 7, 1) + 12.0 / 24, july, july},
      {vb::DateSerial(2024, 11, 3) + 1.5 / 24, fallFirst, fallFirst + 3600},      // 01:30 EDT and EST
      {vb::DateSerial(2024, 3, 10) + 2.5 / 24, springEarly, springEarly + 3600},  // skipped: as EDT, as EST
      {vb::DateSerial(2024, 3, 10) + 1.5 / 24, springEarly, springEarly},
  };
  for (const ServiceClock& clock :
       {ServiceClock::zone("America/New_York"), ServiceClock::zone("EST5EDT,M3.2.0,M11.1.0"),
        ServiceClock::asItStands()}) {
    SCOPED_TRACE(clockText(clock));
    ToProgramClock c(clock);
    for (const Case& e : eastern) {
      SCOPED_TRACE(vb::Format(e.time, "yyyy-mm-dd hh:nn"));
      EXPECT_EQ(c.instantOf(e.time), e.earliest);
      EXPECT_EQ(c.instantOf(e.time, true), e.latest);
    }
  }
  const vb::VbDate noon = vb::DateSerial(2024, 7, 1) + 0.5;
  EXPECT_EQ(ToProgramClock(ServiceClock::utc()).instantOf(noon), epochOfDate(noon));
  EXPECT_EQ(ToProgramClock(ServiceClock::fixedOffset(-11 * 3600)).instantOf(noon),
            epochOfDate(noon) + 11 * 3600);
  EXPECT_FALSE(ToProgramClock(ServiceClock::zone("Nowhere/Such_Zone")).instantOf(noon).has_value());
}

// A time of the calendar's last day, 9999-12-31, has its instant on every clock (its offsets a day
// either side lie past the calendar) and comes onto a program's clock east of it as the calendar's
// last second, no error: a reply's reading dated so is one the reading gate refuses alone.
TEST(ServiceClock, TheCalendarsLastDayOnEveryClock) {
  testing::ZoneGuard zone("Asia/Tokyo");
  const vb::VbDate lastEvening = vb::DateSerial(9999, 12, 31) + 23.0 / 24;
  const int64_t wall = epochOfDate(lastEvening);
  EXPECT_EQ(ToProgramClock(ServiceClock::zone("EST5EDT,M3.2.0,M11.1.0")).instantOf(lastEvening),
            wall + 5 * 3600);
  EXPECT_EQ(ToProgramClock(ServiceClock::fixedOffset(kPacificStandardSeconds)).instantOf(lastEvening),
            wall + 8 * 3600);
  EXPECT_EQ(ToProgramClock().instantOf(lastEvening), wall - 9 * 3600);
  ToProgramClock pacific(ServiceClock::fixedOffset(kPacificStandardSeconds));
  const std::optional<vb::VbDate> t = pacific(lastEvening);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(vb::Format(*t, "yyyy-mm-dd hh:nn:ss"), "9999-12-31 23:59:59");
  EXPECT_EQ(vb::Format(dateOfEpoch(wall + 86400 * 400), "yyyy-mm-dd hh:nn:ss"), "9999-12-31 23:59:59");
}

// The instant (seconds since 1970) on the program's clock as the system itself reads it.
std::string systemTimeOf(int64_t instant) {
  const auto t = static_cast<std::time_t>(instant);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// One clock kept for a reply's readings answers each as the system's own clock does, though it
// asks the system and the zone files once a stretch: walking forward and back, hour by hour, over
// a year with its daylight-saving changes and over the years where the zone files' listed changes
// end and their rules take over; on program clocks of the north and the south, a half-hour zone,
// a zone that leaves daylight time for a month, and a TZ given as a rule text (no zone file).
TEST(ServiceClock, OneClockForManyReadingsAnswersEachAsTheSystemDoes) {
  const char* programZones[] = {"UTC",
                                "America/New_York",
                                "Australia/Sydney",
                                "Asia/Kolkata",
                                "Africa/Casablanca",
                                "Australia/Lord_Howe",
                                "EST5EDT4,M3.2.0/2,M11.1.0/2"};
  struct Service {
    ServiceClock clock;
    const char* name;
  };
  const Service services[] = {{ServiceClock::utc(), "UTC"},
                              {ServiceClock::fixedOffset(kPacificStandardSeconds), "UTC-8"},
                              {ServiceClock::zone("America/Los_Angeles"), "America/Los_Angeles"}};
  const std::shared_ptr<const ZoneRules> pacific = zoneRules("America/Los_Angeles");
  if (!pacific) GTEST_SKIP() << "no tzdata";
  struct Span {
    int year, month, day, hours;
  } spans[] = {{2023, 12, 25, 24 * 380}, {2037, 9, 1, 24 * 400}};
  for (const char* programZone : programZones) {
    testing::ZoneGuard zone(programZone);
    for (const Service& service : services) {
      for (const Span& span : spans) {
        const int64_t first = epochOfDate(vb::DateSerial(span.year, span.month, span.day));
        std::vector<int64_t> walls;
        for (int h = 0; h < span.hours; ++h) walls.push_back(first + h * 3600 + (h % 4) * 900);
        for (const bool backward : {false, true}) {
          SCOPED_TRACE(std::string(programZone) + " from " + service.name + (backward ? ", backward" : ""));
          ToProgramClock clock(service.clock);
          int wrong = 0;
          for (std::size_t i = 0; i < walls.size() && wrong < 3; ++i) {
            const int64_t wall = walls[backward ? walls.size() - 1 - i : i];
            int64_t instant = wall;
            if (service.clock.kind() == ServiceClock::Kind::FixedOffset)
              instant = wall - kPacificStandardSeconds;
            if (service.clock.kind() == ServiceClock::Kind::Zone) {
              const int32_t offset = pacific->offsetAt(wall - pacific->offsetAt(wall));
              if (pacific->offsetAt(wall - offset) != offset)
                continue;  // the hours of a change, tested above
              instant = wall - offset;
            }
            const std::optional<vb::VbDate> t = clock(dateOfEpoch(wall));
            ASSERT_TRUE(t.has_value());
            if (vb::Format(*t, "yyyy-mm-dd hh:nn") != systemTimeOf(instant)) {
              ++wrong;
              ADD_FAILURE() << vb::Format(dateOfEpoch(wall), "yyyy-mm-dd hh:nn") << " gave "
                            << vb::Format(*t, "yyyy-mm-dd hh:nn") << ", the system " << systemTimeOf(instant);
            }
          }
        }
      }
    }
  }
}

// The full hour that ends a reading's hour, where the program's clock skips it: the readings after
// 01:00 standard time on the night daylight time begins end their hour at 03:00 (3600 seconds
// later than 02:00), one on the hour and those of any other night at their own full hour; on a
// program clock kept on UTC no hour is skipped, and a half-hour zone skips at its own full hours.
TEST(ServiceClock, TheFullHourADaylightChangeSkips) {
  struct Case {
    const char* zone;
    const char* utc;  // the reading's instant
    int32_t skipped;
  } cases[] = {
      {"America/Los_Angeles", "2024-03-10 09:15", 3600},  // 01:15 PST
      {"America/Los_Angeles", "2024-03-10 09:59", 3600},  // 01:59 PST
      {"America/Los_Angeles", "2024-03-10 09:00", 0},     // 01:00 PST, on the hour
      {"America/Los_Angeles", "2024-03-10 10:15", 0},     // 03:15 PDT
      {"America/Los_Angeles", "2024-03-10 08:15", 0},     // 00:15 PST
      {"America/Los_Angeles", "2024-11-03 08:15", 0},     // 01:15 PDT: the hour repeated, none skipped
      {"America/Los_Angeles", "2024-06-04 09:15", 0},    {"UTC", "2024-03-10 09:15", 0},
      {"Australia/Lord_Howe", "2024-10-05 15:15", 1800},  // 01:45 LHST, the clock skips 02:00 to 02:30
  };
  if (!zoneRules("America/Los_Angeles")) GTEST_SKIP() << "no tzdata";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.utc);
    testing::ZoneGuard zone(c.zone);
    ToProgramClock clock;
    const int64_t instant = epochOfDate(vb::CDate(c.utc));
    EXPECT_EQ(clock.skippedAtHourEnd(instant, epochOfDate(clock.fromEpoch(instant))), c.skipped);
  }
}

}  // namespace
}  // namespace fw
