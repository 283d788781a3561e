#pragma once
// ISO 8601 instants as the JSON services write them ("2026-09-09T12:00:00+00:00",
// "2025-02-10T04:00:00Z"): read into seconds since 1970 UTC, and turned into a UTC day number.
#include <cstdint>
#include <string>

#include "platform/vb/date.h"

namespace fw {

inline constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01 as a day number

// "yyyy-mm-ddThh:mm[:ss[.fff]][Z|+hh:mm|-hh:mm]" (no zone is UTC) of the years 100 to 9999; false
// for anything else.
bool readIsoInstant(const std::string& text, int64_t& epoch);

// The UTC day number (with its time of day) of seconds since 1970.
vb::VbDate utcDateOfEpoch(int64_t epoch);

}  // namespace fw
