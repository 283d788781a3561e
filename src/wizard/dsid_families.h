#pragma once
// The DSID families of the wizard's series: each kind of series is numbered in its own thousand
// (rain 10xxx, runoff 30xxx), its last three digits the site. A leading "-" marks a series the
// program computes. The pages propose a line's DSIDs from these, and the station line's DSID
// chooses the page it shows.
#include <string>

namespace fw {

enum class DsidFamily : int {
  rain = 10,  // rainfall: gauges and radar (a snowmelt's melt too)
  forecastRain = 11,
  temperature = 17,
  humidity = 18,
  snowWater = 23,  // snow water content
  snowAge = 25,
  evapotranspiration = 27,
  wind = 28,
  radiation = 29,  // solar (measured) and long-wave (computed)
  runoff = 30,
  ratio = 31,  // the gage/radar ratio (a snowmelt's albedo too)
};

// The sign column of a proposed DSID: "-" for a computed series, a blank where some pages keep the
// column, nothing where they do not.
inline constexpr const char* kComputed = "-";
inline constexpr const char* kBlankSign = " ";
inline constexpr const char* kNoSign = "";

// The DSID a site's number is typed over: the sign, then the family's thousand ("-27000").
inline std::string dsidPattern(DsidFamily f, const char* sign) {
  return sign + std::to_string(static_cast<int>(f) * 1000);
}
// The DSID's leading digits before a site's three ("-27").
inline std::string dsidPrefix(DsidFamily f, const char* sign) {
  return sign + std::to_string(static_cast<int>(f));
}
// True when a DSID's absolute value is of the family.
inline bool inDsidFamily(int absoluteDsid, DsidFamily f) {
  return absoluteDsid / 1000 == static_cast<int>(f);
}

}  // namespace fw
