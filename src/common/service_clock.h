#pragma once
// The clocks the services write their times on, and the one way a time of such a clock comes onto
// the program's clock: the local clock of the machine the program runs on (its zone, TZ), which is
// the clock every time in the database is kept on.
//
// A service's time is an instant (UTC, or a time with its offset from UTC), or a wall time of a
// clock the reply or the service's documentation names: a zone kept on standard time all year
// (Pacific standard time, UTC-8, for the irrigation network's files and the data exchange's CSV),
// or a named zone of the system's zone files with its daylight rule. Each time is brought over with
// the offsets in force at that time itself, on both clocks: a window across a daylight-saving
// change, or a run of another season than today's, moves no reading by an hour. A service whose
// reply and documentation name no zone keeps its times as they stand.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/vb/date.h"
#include "platform/vb/math.h"

namespace fw {

class ZoneRules;

inline constexpr int64_t kEpochDayNumber = 25569;  // 1970-01-01 as a day number
inline constexpr int32_t kPacificStandardSeconds = -8 * 3600;

// The clock a service writes its times on.
class ServiceClock {
 public:
  enum class Kind : uint8_t { AsItStands, Utc, FixedOffset, Zone };

  // No zone named anywhere: the times are taken as they stand.
  static ServiceClock asItStands() { return ServiceClock(Kind::AsItStands, 0, {}); }
  static ServiceClock utc() { return ServiceClock(Kind::Utc, 0, {}); }
  // A clock a fixed number of seconds east of UTC all year (-28800: Pacific standard time).
  static ServiceClock fixedOffset(int32_t secondsEast) {
    return ServiceClock(Kind::FixedOffset, secondsEast, {});
  }
  // A zone of the system's zone files ("America/Toronto"), its daylight rule included, or a clock
  // kept by a rule text ("EST5EDT,M3.2.0,M11.1.0").
  static ServiceClock zone(std::string name) { return ServiceClock(Kind::Zone, 0, std::move(name)); }

  Kind kind() const { return kind_; }
  int32_t secondsEast() const { return secondsEast_; }
  const std::string& zoneName() const { return zone_; }

 private:
  ServiceClock(Kind kind, int32_t secondsEast, std::string zone)
      : kind_(kind), secondsEast_(secondsEast), zone_(std::move(zone)) {}
  Kind kind_;
  int32_t secondsEast_;
  std::string zone_;
};

// Rows that each name the clock their own time is written on, in a field of their own (the RDB
// services' tz_cd): that field, and the offset a code in it stands for, in seconds east of UTC
// (none for a code the reader does not know).
struct RowClocks {
  int16_t field = 0;  // 0: the rows name none
  std::optional<int32_t> (*secondsEast)(std::string_view code) = nullptr;
};

// Whole seconds since 1970 of a date and time read as UTC, and back (a time past the calendar's last
// second, or before its first, back as that second).
inline int64_t epochOfDate(vb::VbDate date) {
  return vb::roundHalfAway((date - static_cast<double>(kEpochDayNumber)) * 86400);
}
vb::VbDate dateOfEpoch(int64_t seconds);

// Brings the times of one service clock onto the program's clock. The program's offset from UTC is
// asked of the system once for each stretch in which it stays the same (a day at a time, found to
// the second where a change falls in it), so that the readings of a reply cost a few calls a day,
// not one each.
class ToProgramClock {
 public:
  explicit ToProgramClock(ServiceClock from = ServiceClock::asItStands()) : from_(std::move(from)) {}

  // A time as the service wrote it on its clock, on the program's clock; none when the service's
  // zone is not in the system's zone files.
  std::optional<vb::VbDate> operator()(vb::VbDate serviceTime);
  // An instant (seconds since 1970, UTC) on the program's clock.
  vb::VbDate fromEpoch(int64_t utcSeconds);
  // Seconds the program's clock skips at the first full hour after the instant `utcSeconds`, which
  // it shows as `wall` (its time read as seconds since 1970): the hour that would end there ends
  // that much later on the clock (3600 where daylight time begins at 02:00); 0 where it skips none.
  int32_t skippedAtHourEnd(int64_t utcSeconds, int64_t wall);
  // Seconds the program's clock is ahead of the service's at a time the service wrote as `wall`
  // (its wall time read as seconds since 1970): the time on the program's clock is wall + shift.
  // None as for operator().
  std::optional<int32_t> shiftAt(int64_t wall) {
    if (wall >= shiftFrom_ && wall < shiftTo_) return shift_;
    return newShiftAt(wall);
  }

  // The instant (seconds since 1970, UTC) of a time as the service wrote it on its clock (the
  // program's own for a service that names none). A time the clock shows twice (the hour repeated
  // when daylight time ends) is its first instant, or with `latest` its second; a time the clock
  // skips (the hour of the spring change) is the earlier of the instants its two offsets give, or
  // with `latest` the later. None as for operator().
  std::optional<int64_t> instantOf(vb::VbDate serviceTime, bool latest = false);
  // The same for a time of a reply whose readings come in the order of their instants, `after`
  // the instant of the latest reading before it: a time the clock shows twice is its second instant
  // where its first is not after that reading and its second is (the repeated hour's readings
  // follow the first hour's), else its first.
  std::optional<int64_t> instantAfter(vb::VbDate serviceTime, int64_t after) {
    const int64_t wall = epochOfDate(serviceTime);
    if (int32_t steady = 0; steadyOffsetAround(wall, steady)) return wall - steady;
    return instantAfterAChange(serviceTime, after);
  }

  const ServiceClock& from() const { return from_; }

 private:
  // instantAfter for a time within a day of a change of the service's clock.
  std::optional<int64_t> instantAfterAChange(vb::VbDate serviceTime, int64_t after);
  // The offset of the service's clock (east of UTC) at an instant; none as for operator().
  std::optional<int32_t> serviceOffsetAt(int64_t utcSeconds);
  // The service clock's offset where the stretch it keeps (the last one found) holds from a day
  // before a wall time to a day after it, as instantOf would find it: the time is shown once, its
  // instant the wall time less the offset. False where the stretch does not reach so far.
  bool steadyOffsetAround(int64_t wall, int32_t& offset) const {
    constexpr int64_t kDay = 86400;
    switch (from_.kind()) {
      case ServiceClock::Kind::AsItStands:
        offset = knownOffset_;
        return wall - kDay >= knownFrom_ && wall + kDay < knownTo_;
      case ServiceClock::Kind::Utc:
        offset = 0;
        return true;
      case ServiceClock::Kind::FixedOffset:
        offset = from_.secondsEast();
        return true;
      case ServiceClock::Kind::Zone:
        offset = zoneOffset_;
        return wall - kDay >= zoneFrom_ && wall + kDay < zoneTo_;
    }
    return false;
  }
  int32_t programOffsetAt(int64_t utcSeconds);
  // shiftAt for a wall time outside the stretch of the last shift found.
  std::optional<int32_t> newShiftAt(int64_t wall);
  // The named zone's offset at an instant; none when the zone has no file.
  std::optional<int32_t> zoneOffsetAt(int64_t utcSeconds);

  ServiceClock from_;
  // [knownFrom_, knownTo_): seconds over which the program's clock is knownOffset_ east of UTC;
  // offsetAfter_ at knownTo_ where afterKnown_. The system's own zone file, where it is one.
  int64_t knownFrom_ = 0, knownTo_ = 0;
  int32_t knownOffset_ = 0, offsetAfter_ = 0;
  bool afterKnown_ = false;
  std::shared_ptr<const ZoneRules> programZone_;
  bool programZoneLooked_ = false;
  // [shiftFrom_, shiftTo_): the wall times over which the last shift found holds.
  int64_t shiftFrom_ = 0, shiftTo_ = 0;
  int32_t shift_ = 0;
  // The named zone's rules, looked up on first use, and the stretch of its last answer.
  std::shared_ptr<const ZoneRules> zone_;
  bool zoneLooked_ = false;
  int64_t zoneFrom_ = 0, zoneTo_ = 0;
  int32_t zoneOffset_ = 0;
};

// The same for one time.
std::optional<vb::VbDate> toProgramClock(vb::VbDate serviceTime, const ServiceClock& from);
vb::VbDate programTimeOfEpoch(int64_t utcSeconds);

// The instant (seconds since 1970, UTC) of a time on the program's clock, with the offset in force
// then: the UTC end of a window the program counts in its own days.
int64_t epochOfProgramTime(vb::VbDate programTime);

// The other way: an instant as a service's clock shows it (the program's own clock for one that
// names no zone); none when the service's zone is not in the system's zone files.
std::optional<vb::VbDate> serviceTimeOfEpoch(int64_t utcSeconds, const ServiceClock& clock);

// The clock as a text tells it: "UTC", "UTC-4", "UTC+5:30", a zone's name, or "the program's".
std::string clockText(const ServiceClock& clock);

}  // namespace fw
