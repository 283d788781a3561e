#pragma once
// ISO 8601 instants as the JSON services write them ("2026-09-09T12:00:00+00:00",
// "2025-02-10T04:00:00Z"): read into seconds since 1970 UTC, and turned into a UTC day number.
#include <cstdint>
#include <optional>
#include <string>

#include "common/service_clock.h"
#include "platform/vb/date.h"

namespace fw {

inline constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01 as a day number

// "yyyy-mm-ddThh:mm[:ss[.fff]][Z|+hh:mm|-hh:mm]" (no zone is UTC) of the years 100 to 9999; false
// for anything else.
bool readIsoInstant(const std::string& text, int64_t& epoch);

// The same text's parts: its date and time as written (seconds since 1970 as if it were UTC) and
// its offset from UTC in seconds ("Z" is 0), none when it names no zone.
bool readIsoTime(const std::string& text, int64_t& wall, std::optional<int32_t>& offsetSeconds);

// A time a service writes in that form, on the program's clock: with "Z" or an offset it is that
// instant; without one it is a time of the clock `noZone` brings over (the service's own, as its
// request or documentation names it). None for a text of another form.
std::optional<vb::VbDate> readServiceTime(const std::string& text, ToProgramClock& noZone);

// The UTC day number (with its time of day) of seconds since 1970.
vb::VbDate utcDateOfEpoch(int64_t epoch);

}  // namespace fw
