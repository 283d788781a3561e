#pragma once
// The clock of a named time zone ("America/Los_Angeles") at a UTC instant, read from the system's
// zone files (Debian's tzdata: /usr/share/zoneinfo, the TZif format of RFC 8536): the transitions
// the file lists, and past its last one the daylight rule of its footer ("PST8PDT,M3.2.0,M11.1.0").
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace fw {

inline const std::filesystem::path kZoneFolder = "/usr/share/zoneinfo";

// Seconds to add to UTC for the zone's clock at `utcSeconds` (seconds since 1970): -28800 for
// Pacific standard time. None for a name that is not a plain zone name ("Area/Place" of letters,
// digits and "_+-"), names no file of the folder, or whose file is not a zone file.
std::optional<int32_t> zoneOffsetAt(const std::string& zoneName, int64_t utcSeconds,
                                    const std::filesystem::path& folder = kZoneFolder);

// The same from a zone file's bytes.
std::optional<int32_t> zoneFileOffsetAt(const std::string& tzif, int64_t utcSeconds);

}  // namespace fw
