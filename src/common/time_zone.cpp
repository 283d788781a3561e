#include "common/time_zone.h"

#include <cmath>
#include <ctime>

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

}  // namespace fw
