#include "session/unit_table.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace fw {

namespace {

// Exact factors: an inch is 0.0254 m, a foot 0.3048 m, an acre-foot 43560 ft3, a US gallon
// 231 in3, a nautical mile 1852 m, a pound per square inch 6894.757293168 Pa, a metre of mercury
// 133322.387415 Pa (conventional), a langley 1 cal/cm2 = 41840 J/m2.
constexpr double kFoot = 0.3048;
constexpr double kCubicFoot = kFoot * kFoot * kFoot;
constexpr double kAcreFoot = 43560 * kCubicFoot;
constexpr double kGallon = 231 * 0.0254 * 0.0254 * 0.0254;
constexpr double kMercuryMetre = 133322.387415;
constexpr double kDay = 86400;
constexpr double kLangley = 41840;

using Q = Quantity;

// The spellings are written as the services and the program write them; the table reads each as
// knownUnit reads a text. Where a spelling comes from:
//   USGS: the Water Data API's unit_of_measure ("ft^3/s", "ft", "in", "degC", "ft/s") and the
//     parameter codes' units ("ft3/s", "deg C", "uS/cm @25C", "% saturatn", "mg/l", "std units",
//     "FNU", "_FNU", "mm/Hg", "deg");
//   CDEC: the servlet's UNITS and the CGI pages' "Units," ("CFS", "AF", "INCHES", "FEET", "DEG F",
//     "DEG", "MPH", "W/M^2", "%", "uS/cm");
//   SNOTEL: the report generator's column units ("in", "degF", "degC", "pct", "mph", "km/hr",
//     "degree", "langley", "watt/m2", "inch_Hg", "mm");
//   Environment Canada: the datamart's column headings ("cms", "m", "°C", "km/h", "kPa", "%",
//     "10s deg");
//   the weather services: api.weather.gov's "wmoUnit:" codes ("degC", "km_h-1", "mm", "percent",
//     "degree_(angle)", "m_s-1", "Pa", "W_m-2"), the point-forecast page's units ("Fahrenheit",
//     "miles/hour", "inches", "centimeters", "percent", "degrees true"), Synoptic's and MesoWest's
//     unit lines ("Fahrenheit", "Miles/hour", "W/m**2", "Inches", "KNOTS", "DEG", "IN");
//   the program: the data types' units ("cfs", "ft", "af", "% capacity", "umhos", "°f", "std units",
//     "inches", "fnu", "%", "mg/l", "in hg", "direction", "mph", "g/m3", "% of",
//     "Langley’s/day"), the wizards' rsite units ("langleys/day", "inches", "cfs", "days", "%").
std::vector<UnitSpellings> makeTable() {
  return {
      // flows
      {{"cfs", Q::Flow, kCubicFoot, 0},
       {"cfs", "CFS", "ft3/s", "ft^3/s", "ft3/sec", "ft³/s", "ft3 s-1", "cu ft/s", "cu ft/sec",
        "cubic feet per second", "cubic foot per second", "Cubic Feet/Second", "second-feet"}},
      {{"kcfs", Q::Flow, 1000 * kCubicFoot, 0},
       {"kcfs", "KCFS", "1000 cfs", "1000 ft3/s", "kft3/s", "thousand cubic feet per second"}},
      {{"m3/s", Q::Flow, 1, 0},
       {"cms", "CMS", "m3/s", "m^3/s", "m³/s", "m3/sec", "m^3/sec", "m3 s-1", "m3_s-1", "cumecs", "cu m/s",
        "cubic meters per second", "cubic metres per second"}},
      {{"L/s", Q::Flow, 0.001, 0},
       {"L/s", "l/sec", "lps", "liters per second", "litres per second", "L s-1"}},
      {{"mgd", Q::Flow, 1e6 * kGallon / kDay, 0}, {"mgd", "MGD", "Mgal/d", "million gallons per day"}},
      {{"gpm", Q::Flow, kGallon / 60, 0}, {"gpm", "gal/min", "gallons per minute"}},
      {{"af/day", Q::Flow, kAcreFoot / kDay, 0},
       {"af/day", "af/d", "ac-ft/d", "ac-ft/day", "acre-feet per day", "acre feet per day"}},
      // volumes
      {{"af", Q::Volume, kAcreFoot, 0},
       {"af", "AF", "ac-ft", "ac ft", "acft", "acre ft", "acre-ft", "acre-feet", "acre feet", "acre-foot",
        "acre foot"}},
      {{"kaf", Q::Volume, 1000 * kAcreFoot, 0},
       {"kaf", "KAF", "TAF", "1000 af", "1000 ac-ft", "kac-ft", "thousand acre-feet", "thousand acre feet"}},
      {{"m3", Q::Volume, 1, 0}, {"m3", "m^3", "m³", "cubic meters", "cubic metres", "cu m"}},
      {{"dam3", Q::Volume, 1000, 0}, {"dam3", "dam^3", "1000 m3"}},
      {{"hm3", Q::Volume, 1e6, 0},
       {"hm3", "hm^3", "mcm", "Mm3", "million cubic meters", "million cubic metres"}},
      {{"ft3", Q::Volume, kCubicFoot, 0}, {"ft3", "ft^3", "cubic feet", "cu ft"}},
      // lengths: depths, stages, elevations
      {{"in", Q::Length, 0.0254, 0}, {"in", "IN", "in.", "inch", "inches", "INCHES"}},
      {{"ft", Q::Length, kFoot, 0}, {"ft", "FT", "ft.", "feet", "FEET", "foot"}},
      {{"mm", Q::Length, 0.001, 0},
       {"mm", "millimeter", "millimeters", "Millimeters", "millimetre", "millimetres"}},
      {{"cm", Q::Length, 0.01, 0}, {"cm", "centimeter", "centimeters", "centimetre", "centimetres"}},
      {{"m", Q::Length, 1, 0}, {"m", "meter", "meters", "metre", "metres"}},
      // temperatures
      {{"degC", Q::Temperature, 1, 0},
       {"degC", "deg C", "DEG C", "°C", "℃", "C", "celsius", "Celsius", "degrees C", "degrees celsius",
        "degree celsius", "centigrade"}},
      {{"degF", Q::Temperature, 5.0 / 9, -32.0 * 5 / 9},
       {"degF", "deg F", "DEG F", "°F",
        "\xB0"
        "f",
        "℉", "F", "fahrenheit", "Fahrenheit", "degrees F", "degrees fahrenheit", "degree fahrenheit"}},
      {{"K", Q::Temperature, 1, -273.15}, {"K", "kelvin", "kelvins"}},
      // speeds
      {{"m/s", Q::Speed, 1, 0},
       {"m/s", "m s-1", "m_s-1", "m/sec", "mps", "meter/sec", "meters/second", "meters per second",
        "metres per second"}},
      {{"km/h", Q::Speed, 1 / 3.6, 0},
       {"km/h", "km/hr", "kmh", "kph", "kmph", "km/hour", "km_h-1", "km h-1", "kilometers/hour",
        "kilometres/hour", "kilometers per hour", "kilometres per hour"}},
      {{"mph", Q::Speed, 1609.344 / 3600, 0},
       {"mph", "MPH", "mi/h", "mi/hr", "mile/h", "miles/hour", "Miles/hour", "miles per hour"}},
      {{"kt", Q::Speed, 1852.0 / 3600, 0}, {"kt", "kts", "kn", "knot", "knots", "KNOTS"}},
      {{"ft/s", Q::Speed, kFoot, 0}, {"ft/s", "ft/sec", "fps", "feet per second"}},
      // pressures
      {{"Pa", Q::Pressure, 1, 0}, {"Pa", "pascal", "pascals"}},
      {{"hPa", Q::Pressure, 100, 0},
       {"hPa", "hectopascal", "hectopascals", "mb", "MB", "mbar", "millibar", "millibars"}},
      {{"kPa", Q::Pressure, 1000, 0}, {"kPa", "kilopascal", "kilopascals"}},
      {{"inHg", Q::Pressure, 0.0254 * kMercuryMetre, 0},
       {"inHg", "in Hg", "in hg", "in. Hg", "inch_Hg", "inches Hg", "inches of mercury"}},
      {{"mmHg", Q::Pressure, 0.001 * kMercuryMetre, 0}, {"mmHg", "mm Hg", "mm/Hg", "mm of Hg", "torr"}},
      {{"psi", Q::Pressure, 6894.757293168, 0}, {"psi", "lb/in2", "pounds per square inch"}},
      // the angle of a wind direction; Environment Canada's climate files give it in tens of degrees
      {{"deg", Q::Angle, 1, 0},
       {"deg", "Deg", "DEG", "°", "degree", "degrees", "degrees true", "degree_(angle)", "direction"}},
      {{"10s deg", Q::Angle, 10, 0}, {"10s deg", "tens of degrees"}},
      // percentages
      {{"%", Q::Percentage, 1, 0},
       {"%", "percent", "pct", "PCT", "% saturatn", "percent of saturation", "% of saturation", "% capacity",
        "percent of capacity", "% of"}},
      // water quality
      {{"uS/cm", Q::Conductance, 1, 0},
       {"uS/cm", "µS/cm", "μS/cm", "uS/cm @25C", "µS/cm @25C", "uS/cm@25C", "microsiemens per centimeter",
        "umhos", "umho", "umhos/cm", "umho/cm", "micromhos", "micromhos/cm"}},
      {{"mS/cm", Q::Conductance, 1000, 0}, {"mS/cm", "mmhos/cm"}},
      {{"FNU", Q::Turbidity, 1, 0}, {"FNU", "_FNU", "fnu", "formazin nephelometric units"}},
      {{"pH", Q::Acidity, 1, 0}, {"pH", "std units", "standard units", "su", "pH units"}},
      {{"mg/L", Q::Concentration, 1, 0},
       {"mg/L", "mg/l", "milligrams per liter", "g/m3", "g/m^3", "grams per cubic meter"}},
      {{"ug/L", Q::Concentration, 0.001, 0}, {"ug/L", "µg/L", "μg/L", "micrograms per liter"}},
      // solar radiation; a langley is a day's total where SNOTEL names it alone
      {{"W/m2", Q::Irradiance, 1, 0},
       {"W/m2", "W/m^2", "W/M^2", "W/m**2", "W/M**2", "W/m²", "watt/m2", "watts/m2", "watts per square meter",
        "W m-2", "W_m-2"}},
      {{"ly/day", Q::Irradiance, kLangley / kDay, 0},
       {"ly/day", "ly/d", "langley/day", "langleys/day", "Langley’s/day",
        "Langley\x92"
        "s/day",
        "langleys per day", "langley per day", "cal/cm2/day", "langley", "langleys"}},
      {{"MJ/m2/day", Q::Irradiance, 1e6 / kDay, 0}, {"MJ/m2/day", "MJ/m^2/day", "MJ/m2/d"}},
      // rain rates
      {{"mm/h", Q::DepthRate, 1, 0}, {"mm/h", "mm/hr", "millimeters per hour"}},
      {{"in/h", Q::DepthRate, 25.4, 0}, {"in/h", "in/hr", "in/hour", "inches per hour"}},
      // durations (a snow age)
      {{"h", Q::Duration, 1, 0}, {"h", "hr", "hrs", "hour", "hours"}},
      {{"days", Q::Duration, 24, 0}, {"days", "day"}},
  };
}

// Characters of several bytes (UTF-8) and what they are in a unit's key.
struct Replacement {
  std::string_view bytes, with;
};
constexpr Replacement kMultiByte[] = {
    {"\xC2\xB0", "deg"},       // °
    {"\xC2\xBA", "deg"},       // º
    {"\xC2\xB5", "u"},         // µ
    {"\xCE\xBC", "u"},         // μ
    {"\xC2\xB2", "2"},         // ²
    {"\xC2\xB3", "3"},         // ³
    {"\xE2\x84\x83", "degc"},  // ℃
    {"\xE2\x84\x89", "degf"},  // ℉
    {"\xE2\x80\x98", ""},      // ‘
    {"\xE2\x80\x99", ""},      // ’
};

// The character at `i`, of several bytes (UTF-8) or a single byte of the Windows code page the
// setup file and older site tables keep ("\xB0" the degree sign, "\x92" the apostrophe), as it is
// in a unit's key. Returns the bytes it took.
std::size_t specialCharacter(std::string_view text, std::size_t i, std::string& out) {
  const std::string_view rest = text.substr(i);
  for (const Replacement& r : kMultiByte)
    if (rest.substr(0, r.bytes.size()) == r.bytes) {
      out += r.with;
      return r.bytes.size();
    }
  const unsigned char c = static_cast<unsigned char>(rest[0]);
  if (c >= 0xC0) {
    // Another character of several bytes: kept whole.
    const std::size_t n = std::min<std::size_t>(c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2, rest.size());
    out.append(rest.substr(0, n));
    return n;
  }
  switch (c) {
    case 0xB0:  // °
    case 0xBA:  // º
      out += "deg";
      break;
    case 0xB5:  // µ
      out += 'u';
      break;
    case 0xB2:  // ²
      out += '2';
      break;
    case 0xB3:  // ³
      out += '3';
      break;
    case 0x91:  // ‘
    case 0x92:  // ’
      break;
    default:
      out += static_cast<char>(c);
  }
  return 1;
}

// A unit text as the table reads it.
std::string unitKey(std::string_view text) {
  std::string key, word;
  const auto endWord = [&key, &word] {
    key += word == "per" ? "/" : word;
    word.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      endWord();
      ++i;
    } else if (c >= 0x80) {
      i += specialCharacter(text, i, word);
    } else {
      if (c != '^' && c != '.' && c != '*' && c != '\'' && c != '`')
        word += static_cast<char>(std::tolower(c));
      ++i;
    }
  }
  endWord();
  for (std::string_view prefix : {"wmounit:", "nwsunit:", "unit:"})
    if (key.rfind(prefix, 0) == 0) {
      key.erase(0, prefix.size());
      break;
    }
  return key;
}

struct Index {
  std::vector<UnitSpellings> table = makeTable();
  std::unordered_map<std::string, const KnownUnit*> byKey;

  Index() {
    // The first unit that claims a key keeps it: the table test finds a spelling claimed twice.
    for (const UnitSpellings& row : table) {
      byKey.emplace(unitKey(row.unit.name), &row.unit);
      for (std::string_view spelling : row.spellings) byKey.emplace(unitKey(spelling), &row.unit);
    }
  }
};

const Index& index() {
  static const Index i;
  return i;
}

bool mercury(const KnownUnit* u) {
  return u != nullptr && (std::string_view(u->name) == "inHg" || std::string_view(u->name) == "mmHg");
}

// A length a barometer's mercury is read in.
bool mercuryHeight(const KnownUnit* u) {
  return u != nullptr && (std::string_view(u->name) == "in" || std::string_view(u->name) == "mm");
}

// value in `from` -> base -> `to`; the two of one quantity, or a height of mercury and a pressure.
UnitConversion between(const KnownUnit& from, const KnownUnit& to) {
  double fromBase = from.toBase, fromOffset = from.offset;
  double toBase = to.toBase, toOffset = to.offset;
  if (from.quantity == Quantity::Length && to.quantity == Quantity::Pressure) fromBase *= kMercuryMetre;
  if (from.quantity == Quantity::Pressure && to.quantity == Quantity::Length) toBase *= kMercuryMetre;
  // value -> base: v x fromBase + fromOffset; base -> to: (base - toOffset) / toBase.
  return UnitConversion{fromBase / toBase, (fromOffset - toOffset) / toBase};
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

const char* quantityName(Quantity quantity) {
  switch (quantity) {
    case Quantity::Flow:
      return "a flow";
    case Quantity::Volume:
      return "a volume";
    case Quantity::Length:
      return "a length";
    case Quantity::Temperature:
      return "a temperature";
    case Quantity::Speed:
      return "a speed";
    case Quantity::Pressure:
      return "a pressure";
    case Quantity::Angle:
      return "an angle";
    case Quantity::Percentage:
      return "a percentage";
    case Quantity::Conductance:
      return "a conductance";
    case Quantity::Turbidity:
      return "a turbidity";
    case Quantity::Acidity:
      return "a pH";
    case Quantity::Concentration:
      return "a concentration";
    case Quantity::Irradiance:
      return "a radiation";
    case Quantity::DepthRate:
      return "a rain rate";
    case Quantity::Duration:
      return "a duration";
  }
  return "a quantity";
}

const KnownUnit* knownUnit(std::string_view text) {
  const auto& byKey = index().byKey;
  const auto it = byKey.find(unitKey(text));
  return it == byKey.end() ? nullptr : it->second;
}

std::string canonicalUnit(std::string_view unit) {
  const KnownUnit* known = knownUnit(unit);
  return known != nullptr ? std::string(known->name) : unitKey(unit);
}

bool sameUnit(std::string_view a, std::string_view b) {
  return canonicalUnit(a) == canonicalUnit(b);
}

std::optional<UnitConversion> unitConversion(std::string_view from, std::string_view to) {
  const UnitJudgement j = judgeUnits(from, to);
  if (j.match == UnitMatch::Same || j.match == UnitMatch::Converted) return j.convert;
  return std::nullopt;
}

bool unitMakesNoClaim(std::string_view unit) {
  unit = trimmed(unit);
  return unit.empty() || unit == "-";
}

UnitJudgement judgeUnits(std::string_view replyUnit, std::string_view lineUnit) {
  UnitJudgement j;
  if (unitMakesNoClaim(replyUnit) || unitMakesNoClaim(lineUnit)) return j;
  j.reply = knownUnit(replyUnit);
  j.line = knownUnit(lineUnit);
  if (j.reply == nullptr || j.line == nullptr) {
    // Two texts the table does not know are one unit when they read alike.
    j.match =
        j.reply == j.line && unitKey(replyUnit) == unitKey(lineUnit) ? UnitMatch::Same : UnitMatch::Unknown;
    return j;
  }
  if (j.reply == j.line) {
    j.match = UnitMatch::Same;
    return j;
  }
  // A barometer's reading in inches or millimetres is the height of its mercury: a pressure line
  // takes it. A length line (a rain, a stage) never takes a pressure, in mercury or not.
  const bool barometer = mercuryHeight(j.reply) && mercury(j.line);
  if (j.reply->quantity != j.line->quantity && !barometer) {
    j.match = UnitMatch::OtherQuantity;
    return j;
  }
  j.convert = between(*j.reply, *j.line);
  j.match = j.convert.identity() ? UnitMatch::Same : UnitMatch::Converted;
  return j;
}

const std::vector<UnitSpellings>& unitTable() {
  return index().table;
}

}  // namespace fw
