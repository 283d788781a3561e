#pragma once
// The site text of a reference-ET or solar-radiation line ("lat, lon, meridian, feet, wind
// factor") read into what hourly reference ET needs, and the seam through which a retriever asks
// for one hour's ET.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "session/retrieval_state.h"

namespace fw {

// A line whose parameter index is this one reads measured solar radiation in that column: its
// solar region is 0.
inline constexpr int16_t kMeasuredSolarIndex = 4;

// Reads the site text. `offsetLess` is taken off the longitude correction (0.5 for hourly rows,
// 1.0 for the 60-minute ones, whose stamp ends their hour). A line whose parameter index is
// `measuredSolarIndex` has a measured solar column (region 0). A text of fewer than three parts
// on a "LONG" line is the temperature offset of a long-wave line.
EtSite readEtSite(const std::string& text, const std::string& parameterCode, int16_t parameterIndex,
                  int16_t measuredSolarIndex, double offsetLess = 0.5);

// The solar-radiation region of a site: by elevation (whole feet) and longitude (degrees,
// negative west).
int16_t solarRegionOf(double elevationFeet, double longitude);

// One hour's reference ET (or solar or long-wave radiation) of a weather row; none when it cannot
// be had. A service context's host gives it (ServiceHost::hourlyEt); a test may give its own.
using EtOfRow = std::function<std::optional<std::string>(const EtHourRow&)>;

}  // namespace fw
