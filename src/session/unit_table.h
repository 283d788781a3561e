#pragma once
// The units the program knows: each with its quantity, the step to the quantity's base unit, and
// every spelling the services and the program write for it. The reading gate judges a reply's unit
// against a line's by this one table (judgeUnits); the weather-service grid turns its elements'
// units by it (unitConversion).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// What a unit measures. Units of one quantity turn into each other; units of two never do.
enum class Quantity : uint8_t {
  Flow,           // base m3/s
  Volume,         // base m3
  Length,         // base m (a depth, a stage, an elevation)
  Temperature,    // base degC
  Speed,          // base m/s
  Pressure,       // base Pa
  Angle,          // base degree (a wind direction)
  Percentage,     // base %
  Conductance,    // base uS/cm (specific conductance)
  Turbidity,      // base FNU
  Acidity,        // base pH
  Concentration,  // base mg/L
  Irradiance,     // base W/m2 (solar radiation)
  DepthRate,      // base mm/h (a rain rate)
  Duration,       // base h
};

// "a flow", "a temperature": the quantity as a message names it.
const char* quantityName(Quantity quantity);

// How a value in one unit becomes the same quantity in another: value x scale + offset.
struct UnitConversion {
  double scale = 1;
  double offset = 0;
  double operator()(double value) const { return value * scale + offset; }
  bool identity() const { return scale == 1 && offset == 0; }
};

// A unit of the table: base = value x toBase + offset.
struct KnownUnit {
  const char* name;  // the canonical spelling ("cfs", "degC", "ly/day")
  Quantity quantity;
  double toBase;
  double offset;
};

// The unit a text names; nullptr for a text the table does not know. Case, blanks, "^", "**" and
// "." do not count; "per" between words is "/"; a degree sign is "deg"; "µ" and "μ" are "u";
// apostrophes and a "wmoUnit:" prefix are dropped; superscript 2 and 3 are digits.
const KnownUnit* knownUnit(std::string_view text);

// The canonical spelling of a unit text: the table's name of a unit it knows, otherwise the text
// as the table reads it (lower case, without blanks ...), so that two spellings of a unit the table
// does not know still compare.
std::string canonicalUnit(std::string_view unit);
// True when two unit texts name the same unit ("cfs" and "ft^3/s"; "m^3/s" is another).
bool sameUnit(std::string_view a, std::string_view b);

// The conversion between two units of one quantity (or two texts of one unit: the identity); none
// for any other pair, a unit the table does not know among them.
std::optional<UnitConversion> unitConversion(std::string_view from, std::string_view to);

// True for a line unit that claims nothing: empty, or "-" (what the site table's editor writes
// where it does not know the unit).
bool unitMakesNoClaim(std::string_view unit);

// What a reply's unit is to a line's.
enum class UnitMatch : uint8_t {
  NoClaim,        // either names none ("" or "-"): nothing to check
  Same,           // two spellings of one unit: the readings pass as they are
  Converted,      // two units of one quantity: `convert` turns a reading into the line's unit
  OtherQuantity,  // two known units of different quantities: the readings are not the line's
  Unknown,        // the table does not know one of them: nothing can be judged
};
struct UnitJudgement {
  UnitMatch match = UnitMatch::NoClaim;
  UnitConversion convert;
  const KnownUnit* reply = nullptr;  // as the table knows them; nullptr for one it does not know
  const KnownUnit* line = nullptr;
};
// Judges the unit a reply names for a line's readings against the line's own unit. A pressure line
// takes a length in inches or millimetres as inches or millimetres of mercury: a barometer's
// reading is the height of its mercury, and services name it either way ("INCHES", "in Hg"). A
// length line (a rain, a stage) fed a pressure is of another quantity, mercury or not.
UnitJudgement judgeUnits(std::string_view replyUnit, std::string_view lineUnit);

// The table, unit by unit with its spellings as the services and the program write them.
struct UnitSpellings {
  KnownUnit unit;
  std::vector<std::string_view> spellings;
};
const std::vector<UnitSpellings>& unitTable();

}  // namespace fw
