#include "common/service_clock.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>

#include "common/zone_file.h"
#include "platform/clock.h"

namespace fw {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// a + b, held within the range of the type (the ends of a stretch may be "for ever").
int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return sum;
}

// Seconds the program's clock is east of UTC at an instant, as the system's zone says; 0 when it
// cannot tell.
int32_t systemOffsetAt(int64_t utcSeconds) {
  const auto t = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

}  // namespace

vb::VbDate dateOfEpoch(int64_t seconds) {
  // A time past the calendar's last second (9999-12-31 23:59:59), or before its first (the year
  // 100), is that second: a reading's time east of UTC on the calendar's last day still comes onto
  // the program's clock, and the reading gate refuses it as after the run, alone.
  constexpr int64_t kFirst = (-657434 - kEpochDayNumber) * kSecondsPerDay;
  constexpr int64_t kLast = (2958466 - kEpochDayNumber) * kSecondsPerDay - 1;
  seconds = std::clamp(seconds, kFirst, kLast);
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
  if (!programZoneLooked_) {
    const std::optional<std::filesystem::path> file = systemZoneFile();
    if (file) programZone_ = zoneRulesOfFile(*file);
    if (programZone_ && !programZone_->whole()) programZone_.reset();
    programZoneLooked_ = true;
  }
  if (programZone_) {
    // The system's own zone file gives the stretch whole, to its change. It is taken when the
    // system agrees with it at the instant and at the stretch's last second; where it does not, the
    // file is not what the system reads, and the stretches are found a day at a time.
    const ZoneRules::Stretch stretch = programZone_->stretchAt(utcSeconds);
    if (systemOffsetAt(utcSeconds) == stretch.offset && (stretch.to == std::numeric_limits<int64_t>::max() ||
                                                         systemOffsetAt(stretch.to - 1) == stretch.offset)) {
      knownFrom_ = utcSeconds;
      knownTo_ = stretch.to;
      knownOffset_ = stretch.offset;
      afterKnown_ = false;
      return stretch.offset;
    }
    programZone_.reset();
  }
  // A time within a day after the stretch known starts the next one, whose offset at its start was
  // found with the last: readings in time order ask the system once a day.
  const bool next = afterKnown_ && utcSeconds >= knownTo_ && utcSeconds - knownTo_ < kSecondsPerDay;
  const int64_t from = next ? knownTo_ : utcSeconds;
  const int32_t offset = next ? offsetAfter_ : systemOffsetAt(utcSeconds);
  int64_t changes = from + kSecondsPerDay;
  int32_t after = systemOffsetAt(changes);
  if (after != offset) {
    // A change of the offset within the day: the second it happens.
    int64_t same = from;
    while (changes - same > 1) {
      const int64_t middle = same + (changes - same) / 2;
      const int32_t there = systemOffsetAt(middle);
      if (there == offset) {
        same = middle;
      } else {
        changes = middle;
        after = there;
      }
    }
  }
  knownFrom_ = from;
  knownTo_ = changes;
  knownOffset_ = offset;
  offsetAfter_ = after;
  afterKnown_ = true;
  return offset;
}

vb::VbDate ToProgramClock::fromEpoch(int64_t utcSeconds) {
  return dateOfEpoch(utcSeconds + programOffsetAt(utcSeconds));
}

int32_t ToProgramClock::skippedAtHourEnd(int64_t utcSeconds, int64_t wall) {
  const int64_t toHourEnd = ((-wall) % 3600 + 3600) % 3600;
  if (toHourEnd == 0) return 0;  // a time on the hour ends its own hour
  const int64_t skipped = programOffsetAt(utcSeconds + toHourEnd) - programOffsetAt(utcSeconds);
  return skipped > 0 && skipped < kSecondsPerDay ? static_cast<int32_t>(skipped) : 0;
}

std::optional<int32_t> ToProgramClock::zoneOffsetAt(int64_t utcSeconds) {
  if (utcSeconds >= zoneFrom_ && utcSeconds < zoneTo_) return zoneOffset_;
  if (!zoneLooked_) {
    zone_ = zoneRules(from_.zoneName());
    zoneLooked_ = true;
  }
  if (!zone_) return std::nullopt;
  const ZoneRules::Stretch stretch = zone_->stretchAt(utcSeconds);
  zoneFrom_ = stretch.from;
  zoneTo_ = stretch.to;
  zoneOffset_ = stretch.offset;
  return stretch.offset;
}

std::optional<int32_t> ToProgramClock::newShiftAt(int64_t wall) {
  // Each answer holds over the wall times for which every offset it was made of holds: the next
  // readings of a reply mostly fall there.
  shiftFrom_ = shiftTo_ = 0;
  switch (from_.kind()) {
    case ServiceClock::Kind::AsItStands:
      return 0;
    case ServiceClock::Kind::Utc:
      shift_ = programOffsetAt(wall);
      shiftFrom_ = knownFrom_;
      shiftTo_ = knownTo_;
      return shift_;
    case ServiceClock::Kind::FixedOffset: {
      const int32_t east = from_.secondsEast();
      shift_ = programOffsetAt(wall - east) - east;
      shiftFrom_ = saturatingAdd(knownFrom_, east);
      shiftTo_ = saturatingAdd(knownTo_, east);
      return shift_;
    }
    case ServiceClock::Kind::Zone: {
      // The zone's offset at the wall time read as UTC is within a day of right; the offset at the
      // instant that gives is the one in force then. A wall time the spring change skips (02:30 on
      // its night) holds neither offset: it is read with the one before the change, which puts it
      // an hour on, after the change, as the clocks themselves do.
      const std::optional<int32_t> guess = zoneOffsetAt(wall);
      if (!guess) return std::nullopt;
      int32_t offset = *zoneOffsetAt(wall - *guess);
      const int64_t zoneFrom = zoneFrom_, zoneTo = zoneTo_;  // the zone's stretch holding the instant
      if (*zoneOffsetAt(wall - offset) != offset) offset = *guess;
      shift_ = programOffsetAt(wall - offset) - offset;
      if (offset == *guess && wall >= zoneFrom && wall < zoneTo) {
        // Away from the zone's changes: a wall time w is read so while w and w - offset both lie in
        // the zone's stretch, and the program's offset holds at w - offset.
        shiftFrom_ = std::max({zoneFrom, saturatingAdd(zoneFrom, offset), saturatingAdd(knownFrom_, offset)});
        shiftTo_ = std::min({zoneTo, saturatingAdd(zoneTo, offset), saturatingAdd(knownTo_, offset)});
      }
      return shift_;
    }
  }
  return std::nullopt;
}

std::optional<int32_t> ToProgramClock::serviceOffsetAt(int64_t utcSeconds) {
  switch (from_.kind()) {
    case ServiceClock::Kind::AsItStands:
      return programOffsetAt(utcSeconds);
    case ServiceClock::Kind::Utc:
      return 0;
    case ServiceClock::Kind::FixedOffset:
      return from_.secondsEast();
    case ServiceClock::Kind::Zone:
      return zoneOffsetAt(utcSeconds);
  }
  return std::nullopt;
}

std::optional<int64_t> ToProgramClock::instantOf(vb::VbDate serviceTime, bool latest) {
  const int64_t wall = epochOfDate(serviceTime);
  // Within a day of the stretch last found on both sides, the clock shows the time once.
  if (int32_t steady = 0; steadyOffsetAround(wall, steady)) return wall - steady;
  // The offsets a day before and after the time: a clock changes its offset at most once in two
  // days, so a time means the wall time less one of them. It is that instant where the clock's
  // offset then is the one taken; in the hour a change repeats both are, in the hour it skips
  // neither.
  const std::optional<int32_t> before = serviceOffsetAt(wall - kSecondsPerDay);
  const std::optional<int32_t> after = serviceOffsetAt(wall + kSecondsPerDay);
  if (!before || !after) return std::nullopt;
  const int64_t candidates[] = {wall - *before, wall - *after};
  std::optional<int64_t> found;
  for (const int64_t at : candidates) {
    if (serviceOffsetAt(at) != wall - at) continue;
    if (!found || (latest ? at > *found : at < *found)) found = at;
  }
  if (found) return found;
  return latest ? std::max(candidates[0], candidates[1]) : std::min(candidates[0], candidates[1]);
}

std::optional<int64_t> ToProgramClock::instantAfterAChange(vb::VbDate serviceTime, int64_t after) {
  const std::optional<int64_t> first = instantOf(serviceTime);
  if (!first || *first > after) return first;
  const std::optional<int64_t> second = instantOf(serviceTime, true);
  return second && *second > after ? second : first;
}

std::optional<vb::VbDate> ToProgramClock::operator()(vb::VbDate serviceTime) {
  if (from_.kind() == ServiceClock::Kind::AsItStands) return serviceTime;
  const int64_t wall = epochOfDate(serviceTime);
  const std::optional<int32_t> shift = shiftAt(wall);
  if (!shift) return std::nullopt;
  return dateOfEpoch(wall + *shift);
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

std::optional<vb::VbDate> serviceTimeOfEpoch(int64_t utcSeconds, const ServiceClock& clock) {
  switch (clock.kind()) {
    case ServiceClock::Kind::AsItStands:
      return programTimeOfEpoch(utcSeconds);
    case ServiceClock::Kind::Utc:
      return dateOfEpoch(utcSeconds);
    case ServiceClock::Kind::FixedOffset:
      return dateOfEpoch(utcSeconds + clock.secondsEast());
    case ServiceClock::Kind::Zone:
      if (const std::optional<int32_t> offset = zoneOffsetAt(clock.zoneName(), utcSeconds))
        return dateOfEpoch(utcSeconds + *offset);
      return std::nullopt;
  }
  return std::nullopt;
}

std::string clockText(const ServiceClock& clock) {
  switch (clock.kind()) {
    case ServiceClock::Kind::AsItStands:
      return "the program's";
    case ServiceClock::Kind::Utc:
      return "UTC";
    case ServiceClock::Kind::FixedOffset: {
      const int32_t east = clock.secondsEast();
      if (east == 0) return "UTC";
      const int32_t minutes = (east < 0 ? -east : east) / 60;
      std::string text = std::string("UTC") + (east < 0 ? "-" : "+") + std::to_string(minutes / 60);
      if (minutes % 60 != 0) text += (minutes % 60 < 10 ? ":0" : ":") + std::to_string(minutes % 60);
      return text;
    }
    case ServiceClock::Kind::Zone:
      return clock.zoneName();
  }
  return {};
}

}  // namespace fw
