#include "common/service_clock.h"

#include <cmath>
#include <ctime>

#include "common/zone_file.h"
#include "platform/clock.h"

namespace fw {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Seconds the program's clock is east of UTC at an instant, as the system's zone says; 0 when it
// cannot tell.
int32_t systemOffsetAt(int64_t utcSeconds) {
  const auto t = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

}  // namespace

int64_t epochOfDate(vb::VbDate date) {
  return std::llround((date - static_cast<double>(kEpochDayNumber)) * kSecondsPerDay);
}

vb::VbDate dateOfEpoch(int64_t seconds) {
  // Whole days and the seconds of the day apart, so that the day number is exact and the time of
  // day rounds to the second it is.
  const int64_t days =
      seconds >= 0 ? seconds / kSecondsPerDay : -((-seconds + kSecondsPerDay - 1) / kSecondsPerDay);
  const int64_t rest = seconds - days * kSecondsPerDay;
  return vb::roundToSecond(static_cast<double>(kEpochDayNumber + days) +
                           static_cast<double>(rest) / kSecondsPerDay);
}

int32_t ToProgramClock::programOffsetAt(int64_t utcSeconds) {
  if (utcSeconds >= knownFrom_ && utcSeconds < knownTo_) return knownOffset_;
  const int32_t offset = systemOffsetAt(utcSeconds);
  int64_t changes = utcSeconds + kSecondsPerDay;
  if (systemOffsetAt(changes) != offset) {
    // A change of the offset within the day: the second it happens.
    int64_t same = utcSeconds;
    while (changes - same > 1) {
      const int64_t middle = same + (changes - same) / 2;
      (systemOffsetAt(middle) == offset ? same : changes) = middle;
    }
  }
  knownFrom_ = utcSeconds;
  knownTo_ = changes;
  knownOffset_ = offset;
  return offset;
}

vb::VbDate ToProgramClock::fromEpoch(int64_t utcSeconds) {
  return dateOfEpoch(utcSeconds + programOffsetAt(utcSeconds));
}

std::optional<vb::VbDate> ToProgramClock::operator()(vb::VbDate serviceTime) {
  const int64_t wall = epochOfDate(serviceTime);
  switch (from_.kind()) {
    case ServiceClock::Kind::AsItStands:
      return serviceTime;
    case ServiceClock::Kind::Utc:
      return fromEpoch(wall);
    case ServiceClock::Kind::FixedOffset:
      return fromEpoch(wall - from_.secondsEast());
    case ServiceClock::Kind::Zone: {
      // The zone's offset at the wall time read as UTC is within a day of right; the offset at the
      // instant that gives is the one in force then. A wall time the spring change skips (02:30 on
      // its night) holds neither offset: it is read with the one before the change, which puts it
      // an hour on, after the change, as the clocks themselves do.
      const std::optional<int32_t> guess = zoneOffsetAt(from_.zoneName(), wall);
      if (!guess) return std::nullopt;
      std::optional<int32_t> offset = zoneOffsetAt(from_.zoneName(), wall - *guess);
      if (!offset) return std::nullopt;
      if (zoneOffsetAt(from_.zoneName(), wall - *offset) != offset) offset = guess;
      return fromEpoch(wall - *offset);
    }
  }
  return std::nullopt;
}

std::optional<vb::VbDate> toProgramClock(vb::VbDate serviceTime, const ServiceClock& from) {
  ToProgramClock clock(from);
  return clock(serviceTime);
}

vb::VbDate programTimeOfEpoch(int64_t utcSeconds) {
  ToProgramClock clock(ServiceClock::utc());
  return clock.fromEpoch(utcSeconds);
}

int64_t epochOfProgramTime(vb::VbDate programTime) {
  std::time_t seconds = 0;
  if (localTimeToEpoch(programTime, seconds)) return static_cast<int64_t>(seconds);
  return epochOfDate(programTime);
}

}  // namespace fw
