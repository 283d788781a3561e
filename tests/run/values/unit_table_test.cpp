// The table of units the reading gate judges a reply's unit by: each service's real spellings
// against the units the program and its users write in rsite, and the conversions between units
// of one quantity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/unit_table.h"

namespace fw {
namespace {

const char* matchName(UnitMatch m) {
  switch (m) {
    case UnitMatch::NoClaim:
      return "no claim";
    case UnitMatch::Same:
      return "same";
    case UnitMatch::Converted:
      return "converted";
    case UnitMatch::OtherQuantity:
      return "other quantity";
    case UnitMatch::Unknown:
      return "unknown";
  }
  return "?";
}

TEST(UnitTable, EachServicesSpellingsMeetTheUnitsTheProgramAndItsUsersWrite) {
  using M = UnitMatch;
  const struct {
    const char* service;  // where the reply's spelling is written
    const char* reply;
    const char* line;  // the rsite unit: the data types' list, Copy to RSITE, a wizard, a user
    M expected;
  } cases[] = {
      // Copy to RSITE writes "-" where it does not know the unit: no claim, whatever the reply.
      {"CDEC servlet UNITS", "CFS", "-", M::NoClaim},
      {"CDEC servlet UNITS", "CFS", "", M::NoClaim},
      {"Water Data unit_of_measure", "deg", " - ", M::NoClaim},
      {"SNOTEL column", "degree", "-", M::NoClaim},
      // CDEC's servlet and CGI pages
      {"CDEC servlet UNITS", "CFS", "cfs", M::Same},
      {"CDEC servlet UNITS", "CFS", "ft3/s", M::Same},
      {"CDEC servlet UNITS", "CFS", "cu ft/s", M::Same},
      {"CDEC servlet UNITS", "AF", "af", M::Same},
      {"CDEC servlet UNITS", "AF", "ac-ft", M::Same},
      {"CDEC servlet UNITS", "AF", "acre ft", M::Same},
      {"CDEC servlet UNITS", "AF", "KAF", M::Converted},
      {"CDEC servlet UNITS", "INCHES", "inches", M::Same},
      {"CDEC servlet UNITS", "INCHES", "in hg", M::Same},  // sensor 17, a barometer's mercury
      {"CDEC servlet UNITS", "INCHES", "mm hg", M::Converted},
      {"CDEC servlet UNITS", "FEET", "ft", M::Same},
      {"CDEC servlet UNITS", "FEET", "m", M::Converted},
      {"CDEC servlet UNITS", "DEG F",
       "\xB0"
       "f",
       M::Same},  // the data types' "°f", in the setup file's code page
      {"CDEC servlet UNITS", "DEG F", "°F", M::Same},
      {"CDEC servlet UNITS", "DEG F", "C", M::Converted},
      {"CDEC servlet UNITS", "DEG", "direction", M::Same},
      {"CDEC servlet UNITS", "MPH", "mph", M::Same},
      {"CDEC servlet UNITS", "W/M^2", "watts/m2", M::Same},
      {"CDEC servlet UNITS", "W/M^2", "langleys/day", M::Converted},
      {"CDEC servlet UNITS", "%", "% capacity", M::Same},
      {"CDEC servlet UNITS", "uS/cm", "umhos", M::Same},
      // the USGS Water Data API and the parameter codes' units
      {"Water Data unit_of_measure", "ft^3/s", "cfs", M::Same},
      {"Water Data unit_of_measure", "ft^3/s", "cms", M::Converted},
      {"Water Data unit_of_measure", "ft", "ft", M::Same},
      {"Water Data unit_of_measure", "ft", "m", M::Converted},
      {"Water Data unit_of_measure", "in", "inches", M::Same},
      {"Water Data unit_of_measure", "degC",
       "\xB0"
       "f",
       M::Converted},
      {"Water Data unit_of_measure", "uS/cm @25C", "umhos", M::Same},
      {"Water Data unit_of_measure", "uS/cm @25C", "uS/cm", M::Same},
      {"Water Data unit_of_measure", "uS/cm @25C", "µS/cm", M::Same},
      {"Water Data unit_of_measure", "% saturatn", "%", M::Same},
      {"Water Data unit_of_measure", "deg", "direction", M::Same},
      {"Water Data unit_of_measure", "_FNU", "fnu", M::Same},
      {"Water Data unit_of_measure", "std units", "std units", M::Same},
      {"Water Data unit_of_measure", "mg/l", "mg/L", M::Same},
      {"USGS parameter code unit", "ft3/s", "cfs", M::Same},
      {"USGS parameter code unit", "deg C", "degC", M::Same},
      {"USGS parameter code unit", "mm/Hg", "in hg", M::Converted},
      {"USGS parameter code unit", "ft/s", "fps", M::Same},
      // the SNOTEL report generator's column units
      {"SNOTEL column", "in", "inches", M::Same},
      {"SNOTEL column", "degF",
       "\xB0"
       "f",
       M::Same},
      {"SNOTEL column", "degree", "direction", M::Same},
      {"SNOTEL column", "langley", "langleys/day", M::Same},
      {"SNOTEL column", "langley", "Langley\x92s/day", M::Same},  // the data types' "Langley’s/day"
      {"SNOTEL column", "watt/m2", "langleys/day", M::Converted},
      {"SNOTEL column", "pct", "%", M::Same},
      {"SNOTEL column", "km/hr", "mph", M::Converted},
      {"SNOTEL column", "km/hr", "kph", M::Same},
      {"SNOTEL column", "inch_Hg", "in hg", M::Same},
      // api.weather.gov's grid and the point-forecast page
      {"api.weather.gov uom", "wmoUnit:degC", "F", M::Converted},
      {"api.weather.gov uom", "wmoUnit:km_h-1", "mph", M::Converted},
      {"api.weather.gov uom", "wmoUnit:mm", "inches", M::Converted},
      {"api.weather.gov uom", "wmoUnit:percent", "%", M::Same},
      {"api.weather.gov uom", "wmoUnit:degree_(angle)", "direction", M::Same},
      {"api.weather.gov uom", "wmoUnit:W_m-2", "W/m2", M::Same},
      {"api.weather.gov uom", "wmoUnit:Pa", "mb", M::Converted},
      {"point-forecast page", "Fahrenheit",
       "\xB0"
       "f",
       M::Same},
      {"point-forecast page", "miles/hour", "mph", M::Same},
      {"point-forecast page", "degrees true", "direction", M::Same},
      // the weather stations' unit lines
      {"Synoptic unit line", "Fahrenheit", "F", M::Same},
      {"Synoptic unit line", "Miles/hour", "mph", M::Same},
      {"Synoptic unit line", "W/m**2", "watts/m2", M::Same},
      {"Synoptic unit line", "Inches", "in", M::Same},
      {"MesoWest unit line", "KNOTS", "mph", M::Converted},
      {"MesoWest unit line", "IN", "inches", M::Same},
      // the gauge API, the Canadian datamart, the Corps and the Lower Colorado report
      {"NWPS secondaryUnits", "kcfs", "cfs", M::Converted},
      {"Canada column heading", "cms", "cfs", M::Converted},
      {"Canada column heading", "m", "ft", M::Converted},
      {"Canada column heading", "10s deg", "deg", M::Converted},  // "Wind Dir (10s deg)"
      {"Canada column heading", "10s deg", "direction", M::Converted},
      {"COE column heading", "cfs", "CFS", M::Same},
      {"Lower Colorado DataTypeUnit", "cfs", "af/day", M::Converted},
      // known units of different quantities: the line's readings are not these
      {"CDEC servlet UNITS", "CFS", "ft", M::OtherQuantity},
      {"CDEC servlet UNITS", "AF", "cfs", M::OtherQuantity},
      {"api.weather.gov uom", "wmoUnit:mm", "F", M::OtherQuantity},
      {"CDEC servlet UNITS", "INCHES", "mb", M::OtherQuantity},  // a depth in a pressure's unit
      // a barometer's mercury is a pressure line's only: a rain or a stage line never takes it
      {"USGS parameter code unit", "mm/Hg", "inches", M::OtherQuantity},
      {"SNOTEL column", "inch_Hg", "inches", M::OtherQuantity},
      {"a barometer's unit", "mm Hg", "in", M::OtherQuantity},
      {"a barometer's unit", "in hg", "ft", M::OtherQuantity},
      // units the table does not know: nothing to judge
      {"api.weather.gov uom", "wmoUnit:furlong", "in", M::Unknown},
      {"Water Data unit_of_measure", "NTU", "fnu", M::Unknown},
      {"CDEC servlet UNITS", "CFS", "gage/radar", M::Unknown},
      {"a wizard's unit", "gage/radar", "Gage/Radar", M::Same},  // one text, in another case
  };
  for (const auto& c : cases) {
    const UnitJudgement j = judgeUnits(c.reply, c.line);
    EXPECT_EQ(matchName(j.match), std::string(matchName(c.expected)))
        << c.service << ": \"" << c.reply << "\" against the line's \"" << c.line << "\"";
  }
}

TEST(UnitTable, EverySpellingReadsAsItsOwnUnit) {
  // A spelling that two units claim would be read as the first: none may.
  for (const UnitSpellings& row : unitTable()) {
    EXPECT_EQ(knownUnit(row.unit.name), &row.unit) << row.unit.name;
    for (std::string_view spelling : row.spellings) {
      const KnownUnit* read = knownUnit(spelling);
      EXPECT_EQ(read, &row.unit) << "\"" << spelling << "\" reads as " << (read ? read->name : "nothing")
                                 << ", not " << row.unit.name;
    }
  }
  EXPECT_EQ(knownUnit("furlongs per fortnight"), nullptr);
  EXPECT_EQ(canonicalUnit("CFS"), "cfs");
  EXPECT_EQ(canonicalUnit("Gage / Radar"), "gage/radar");
}

TEST(UnitTable, UnitsOfOneQuantityConvert) {
  const struct {
    const char* from;
    const char* to;
    double value, expected;
  } conversions[] = {
      {"cfs", "cms", 1000, 28.316846592},
      {"cms", "cfs", 1, 35.31466672149},
      {"kcfs", "cfs", 1.2, 1200},
      {"cfs", "KCFS", 2500, 2.5},
      {"af/day", "cfs", 1, 0.50416666667},  // an acre-foot a day
      {"mgd", "cfs", 1, 1.5472286523},
      {"L/s", "cms", 850, 0.85},
      {"ft", "m", 10, 3.048},
      {"m", "ft", 3.048, 10},
      {"mm", "in", 25.4, 1},
      {"in", "millimeters", 2, 50.8},
      {"centimeters", "mm", 1.2, 12},
      {"AF", "KAF", 3350000, 3350},
      {"KAF", "AF", 1.5, 1500},
      {"af", "hm3", 1000, 1.23348183754752},
      {"degC", "F", -40, -40},
      {"F", "C", 212, 100},
      {"DEG F", "C", 0, -17.777777777778},
      {"wmoUnit:K", "F", 283.15, 50},
      {"wmoUnit:km_h-1", "mph", 16.09344, 10},
      {"knots", "km/h", 10, 18.52},
      {"m/s", "km/h", 10, 36},
      {"Pa", "mb", 101325, 1013.25},
      {"hPa", "Pa", 1013.25, 101325},
      {"inHg", "mb", 29.92, 1013.2074},
      {"mb", "in hg", 1013.25, 29.9212555797},
      {"mm Hg", "inHg", 760, 29.9212598},
      {"INCHES", "in hg", 29.92, 29.92},  // a barometer read in inches is inches of mercury
      {"mm", "mm Hg", 760, 760},
      {"10s deg", "deg", 27, 270},
      {"psi", "kPa", 1, 6.894757293168},
      {"W/m2", "langleys/day", 100, 206.500956023},
      {"langley", "W/m2", 1, 0.48425925926},
      {"mS/cm", "umhos", 1.2, 1200},
      {"in/hr", "mm/h", 0.5, 12.7},
      {"days", "hours", 2, 48},
      {"cfs", "cfs", 7, 7},
  };
  for (const auto& c : conversions) {
    const std::optional<UnitConversion> k = unitConversion(c.from, c.to);
    ASSERT_TRUE(k) << c.from << " to " << c.to;
    EXPECT_NEAR((*k)(c.value), c.expected, 1e-6 * std::max(1.0, std::fabs(c.expected)))
        << c.from << " to " << c.to;
  }
  for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{{"mm", "degF"},
                                                                                 {"cfs", "af"},
                                                                                 {"", "cfs"},
                                                                                 {"furlong", "ft"},
                                                                                 {"cfs", "-"},
                                                                                 {"mm Hg", "inches"},
                                                                                 {"inch_Hg", "in"}})
    EXPECT_FALSE(unitConversion(from, to)) << from << " to " << to;
}

}  // namespace
}  // namespace fw
