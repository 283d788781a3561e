#include "common/time_zone.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/zone_file.h"
#include "platform/clock.h"

namespace fw {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kUnixEpochDay = 25569;  // 1970-01-01 as a day number

}  // namespace

vb::VbDate NthWeekday(int year, int month, int n, int weekday) {
  const int firstWeekday = vb::Weekday(vb::DateSerial(year, month, 1));
  int ahead = (weekday - firstWeekday) % 7;  // C++ keeps the dividend's sign; we want 0..6
  if (ahead < 0) ahead += 7;
  return vb::DateSerial(year, month, 7 * (n - 1) + 1 + ahead);
}

float TZOffsetAt(vb::VbDate localTime, bool& daylight) {
  const ZoneInfo zone = localZoneAt(localTime);
  daylight = zone.daylight;
  return static_cast<float>(zone.hoursToUtc);
}

vb::VbDate utcToLocal(vb::VbDate utc) {
  const auto seconds = static_cast<std::time_t>(std::llround((utc - kUnixEpochDay) * kSecondsPerDay));
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return utc;
  vb::CivilDateTime c;
  c.year = local.tm_year + 1900;
  c.month = local.tm_mon + 1;
  c.day = local.tm_mday;
  c.hour = local.tm_hour;
  c.minute = local.tm_min;
  c.second = local.tm_sec;
  return vb::fromCivil(c);
}

vb::VbDate localToUtc(vb::VbDate localTime) {
  bool daylight = false;
  return localTime + TZOffsetAt(localTime, daylight) / 24.0;
}

float TZOffset(Clock& clock, bool& daylight) {
  return TZOffsetAt(clock.now(), daylight);
}

namespace {

// The C library keeps its clock on UTC in winter and summer: what it does with a zone it cannot
// read.
bool libraryOnUtc() {
  tzset();
  for (const std::time_t t : {std::time_t{1704067200}, std::time_t{1719792000}}) {  // 1 January, 1 July 2024
    std::tm local{};
    if (localtime_r(&t, &local) != nullptr && local.tm_gmtoff != 0) return false;
  }
  return true;
}

}  // namespace

std::string programClockFault() {
  const char* tz = std::getenv("TZ");
  const std::optional<std::filesystem::path> file = systemZoneFile();
  std::error_code ec;
  const bool there = file && std::filesystem::is_regular_file(*file, ec);
  std::string why;
  if (tz == nullptr) {
    if (!there || zoneRulesOfFile(*file)) return {};
    why = "the system's zone file " + file->string() + " is no zone file";
  } else {
    const std::string name = tz;
    const std::string rule = !name.empty() && name.front() == ':' ? name.substr(1) : name;
    if (rule.empty() || (there && zoneRulesOfFile(*file)) || ZoneRules::ofRule(rule)) return {};
    if (there)
      why = "TZ=\"" + name + "\" names a file that is no zone file";
    else
      why = "TZ=\"" + name + "\" names no zone file (" + (file ? file->string() : rule) +
            " is not there) and is no zone rule";
  }
  // A rule of a form this reader does not know may still be the library's.
  if (!libraryOnUtc()) return {};
  return why;
}

}  // namespace fw
