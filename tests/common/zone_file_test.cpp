// A named zone's clock from the system's zone files: the transitions they list, the daylight rule
// of their footer past the last one (and for files that list none), and names that are no zone.
#include "common/zone_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

#include "platform/vb/date.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

// Seconds since 1970 of a UTC date and time.
int64_t utc(int year, int month, int day, int hour, int minute = 0) {
  const vb::VbDate d = vb::DateSerial(year, month, day) + vb::TimeSerial(hour, minute, 0);
  return static_cast<int64_t>(std::llround((d - 25569) * 86400));
}

TEST(ZoneFile, TheSystemZonesAtTheirSwitchesAndPastTheirListedYears) {
  if (!std::filesystem::exists(kZoneFolder / "America" / "Los_Angeles")) GTEST_SKIP() << "no tzdata";
  struct Case {
    const char* zone;
    int64_t at;
    int32_t hours;
  } cases[] = {
      {"America/Los_Angeles", utc(2025, 2, 10, 16), -8},
      {"America/Los_Angeles", utc(2025, 7, 1, 16), -7},
      // 02:00 PST on 9 March 2025 is 10:00 UTC; 02:00 PDT on 2 November is 09:00 UTC.
      {"America/Los_Angeles", utc(2025, 3, 9, 9, 59), -8},
      {"America/Los_Angeles", utc(2025, 3, 9, 10), -7},
      {"America/Los_Angeles", utc(2025, 11, 2, 8, 59), -7},
      {"America/Los_Angeles", utc(2025, 11, 2, 9), -8},
      {"America/Phoenix", utc(2025, 7, 1, 16), -7},
      {"Pacific/Honolulu", utc(2025, 7, 1, 16), -10},
      {"America/New_York", utc(2060, 7, 1, 16), -4},  // past the listed transitions: the footer's rule
      {"America/New_York", utc(2060, 12, 1, 16), -5},
      {"Etc/UTC", utc(2025, 7, 1, 16), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.at));
    const std::optional<int32_t> offset = zoneOffsetAt(c.zone, c.at);
    ASSERT_TRUE(offset);
    EXPECT_EQ(*offset, c.hours * 3600);
  }
}

// A zone file of the slim kind: no transition at all, one type and the footer's rule.
std::string slimZoneFile(const std::string& footer) {
  std::string header = "TZif2";
  header += std::string(15, '\0');
  const auto count = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  header += count(0) + count(0) + count(0) + count(0) + count(1) + count(4);
  const std::string block =
      std::string("\xFF\xFF\x8F\x80", 4) + std::string("\0\0", 2) + std::string("PST\0", 4);
  return header + block + header + block + "\n" + footer + "\n";
}

TEST(ZoneFile, AFileOfRulesAloneAndNamesThatAreNoZone) {
  const std::string pacific = slimZoneFile("PST8PDT,M3.2.0,M11.1.0");
  EXPECT_EQ(zoneFileOffsetAt(pacific, utc(2025, 2, 10, 16)), -8 * 3600);
  EXPECT_EQ(zoneFileOffsetAt(pacific, utc(2025, 7, 1, 16)), -7 * 3600);
  EXPECT_EQ(zoneFileOffsetAt(pacific, utc(2025, 3, 9, 10)), -7 * 3600);
  // A southern rule (daylight from October to April) and one without daylight time.
  const std::string south = slimZoneFile("<-03>3<-02>,M10.1.0/0,M3.5.0/0");
  EXPECT_EQ(zoneFileOffsetAt(south, utc(2025, 1, 15, 12)), -2 * 3600);
  EXPECT_EQ(zoneFileOffsetAt(south, utc(2025, 7, 15, 12)), -3 * 3600);
  EXPECT_EQ(zoneFileOffsetAt(slimZoneFile("HST10"), utc(2025, 7, 1, 0)), -10 * 3600);
  // A footer that is no rule: the one type the file has.
  EXPECT_EQ(zoneFileOffsetAt(slimZoneFile("nonsense,,"), utc(2025, 7, 1, 0)), -8 * 3600);

  for (const std::string& bytes :
       {std::string(), std::string("TZif2"), std::string("not a zone file at all, at all")})
    EXPECT_FALSE(zoneFileOffsetAt(bytes, 0));
  for (const char* name :
       {"", "../../etc/passwd", "/etc/localtime", "America/Nowhere", "America/Los Angeles"})
    EXPECT_FALSE(zoneOffsetAt(name, 0)) << name;
}

// A clock kept by a rule text alone, as TZ may give one, is asked by the text in place of a zone's
// name; a text that is no rule names no clock.
TEST(ZoneFile, ARuleTextIsAClockOfItsOwn) {
  EXPECT_EQ(zoneOffsetAt("PST8PDT,M3.2.0,M11.1.0", utc(2025, 2, 10, 16)), -8 * 3600);
  EXPECT_EQ(zoneOffsetAt("PST8PDT,M3.2.0,M11.1.0", utc(2025, 7, 1, 16)), -7 * 3600);
  EXPECT_EQ(zoneOffsetAt("<STD>6<DST>,M3.2.0,M11.1.0", utc(2024, 3, 10, 7, 59)), -6 * 3600);
  EXPECT_EQ(zoneOffsetAt("<STD>6<DST>,M3.2.0,M11.1.0", utc(2024, 3, 10, 8)), -5 * 3600);
  EXPECT_EQ(zoneOffsetAt("<-03>3<-02>,M10.1.0/0,M3.5.0/0", utc(2025, 1, 15, 12)), -2 * 3600);
  EXPECT_EQ(zoneOffsetAt("JST-9", utc(2025, 7, 1, 0)), std::nullopt);  // a plain name: no such file
  ASSERT_TRUE(ZoneRules::ofRule("JST-9"));
  EXPECT_EQ(ZoneRules::ofRule("JST-9")->offsetAt(utc(2025, 7, 1, 0)), 9 * 3600);
  for (const char* text : {"", "EST", "nonsense,,", "PST8PDT,M3.2.0", "CET-1CEST,J60/2,J300"})
    EXPECT_FALSE(ZoneRules::ofRule(text)) << text;
}

// The rules answer for any year: the calendar's last day (9999-12-31) and the days past it, a day
// either side of which a reading of that day is placed, have the rule's offsets and their
// stretches, as the system's clock has them.
TEST(ZoneFile, TheRulesAnswerPastTheCalendarsLastDay) {
  const int64_t lastDay = (static_cast<int64_t>(vb::daysFromCivil(9999, 12, 31))) * 86400;
  const int64_t july10000 = (static_cast<int64_t>(vb::daysFromCivil(10000, 7, 1))) * 86400;
  const std::optional<ZoneRules> eastern = ZoneRules::ofRule("EST5EDT,M3.2.0,M11.1.0");
  ASSERT_TRUE(eastern);
  EXPECT_EQ(eastern->offsetAt(lastDay + 23 * 3600), -5 * 3600);
  EXPECT_EQ(eastern->offsetAt(lastDay + 2 * 86400), -5 * 3600);
  EXPECT_EQ(eastern->offsetAt(july10000), -4 * 3600);
  // Daylight time of 10000 begins on its second Sunday of March, the 12th, at 02:00 EST.
  const int64_t spring10000 = (static_cast<int64_t>(vb::daysFromCivil(10000, 3, 12))) * 86400 + 7 * 3600;
  EXPECT_EQ(eastern->offsetAt(spring10000 - 1), -5 * 3600);
  EXPECT_EQ(eastern->stretchAt(spring10000).from, spring10000);
  EXPECT_EQ(eastern->offsetAt(spring10000), -4 * 3600);
  if (!std::filesystem::exists(kZoneFolder / "America" / "Los_Angeles")) GTEST_SKIP() << "no tzdata";
  testing::ZoneGuard zone("America/Los_Angeles");
  const std::shared_ptr<const ZoneRules> pacific = zoneRules("America/Los_Angeles");
  ASSERT_TRUE(pacific);
  for (const int64_t at : {lastDay + 23 * 3600, lastDay + 86400 + 23 * 3600, july10000}) {
    const auto t = static_cast<std::time_t>(at);
    std::tm local{};
    localtime_r(&t, &local);
    EXPECT_EQ(pacific->offsetAt(at), local.tm_gmtoff) << at;
  }
}

// Seconds east of UTC of the system's clock at an instant.
int32_t systemOffset(int64_t instant) {
  const auto t = static_cast<std::time_t>(instant);
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<int32_t>(local.tm_gmtoff);
}

// A stretch the rules give holds the offset the system's clock has, from its first second to its
// last, where the file lists the changes and where its rule makes them.
TEST(ZoneFile, AStretchHoldsItsOffsetToItsLastSecond) {
  if (!std::filesystem::exists(kZoneFolder / "America" / "Los_Angeles")) GTEST_SKIP() << "no tzdata";
  constexpr int64_t kEver = std::numeric_limits<int64_t>::max();
  for (const char* name : {"America/Los_Angeles", "Australia/Sydney", "Africa/Casablanca",
                           "Australia/Lord_Howe", "Asia/Kolkata", "Etc/UTC"}) {
    testing::ZoneGuard zone(name);
    const std::shared_ptr<const ZoneRules> rules = zoneRules(name);
    ASSERT_TRUE(rules) << name;
    for (const int64_t at :
         {utc(2024, 3, 10, 9, 59), utc(2024, 3, 10, 10), utc(2024, 7, 1, 0), utc(2024, 12, 31, 23),
          utc(2045, 1, 1, 0), utc(2045, 4, 6, 15, 59), utc(2045, 10, 1, 12), utc(2046, 3, 1, 0)}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(at));
      const ZoneRules::Stretch s = rules->stretchAt(at);
      EXPECT_EQ(s.offset, systemOffset(at));
      EXPECT_LE(s.from, at);
      EXPECT_GT(s.to, at);
      if (s.from != -kEver) {
        EXPECT_EQ(systemOffset(s.from), s.offset);
      }
      if (s.to != kEver) {
        EXPECT_EQ(systemOffset(s.to - 1), s.offset);
        EXPECT_LT(s.to - at, 400LL * 86400) << "a stretch past a change";
      }
    }
  }
}

// A zone's file is read the first time its name is asked for: a file changed later in the same
// process does not change its answers, while a name not asked for before reads its own file.
TEST(ZoneFile, AZoneFileIsReadOnceAProcess) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("fw_zone_once_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "Test");
  const auto write = [&folder](const std::string& name, const std::string& bytes) {
    std::ofstream(folder / "Test" / name, std::ios::binary | std::ios::trunc) << bytes;
  };
  write("Pacific", slimZoneFile("PST8PDT,M3.2.0,M11.1.0"));
  EXPECT_EQ(zoneOffsetAt("Test/Pacific", utc(2025, 7, 1, 16), folder), -7 * 3600);
  write("Pacific", slimZoneFile("HST10"));
  write("Hawaii", slimZoneFile("HST10"));
  EXPECT_EQ(zoneOffsetAt("Test/Pacific", utc(2025, 7, 1, 16), folder), -7 * 3600);
  EXPECT_EQ(zoneOffsetAt("Test/Hawaii", utc(2025, 7, 1, 16), folder), -10 * 3600);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace fw
