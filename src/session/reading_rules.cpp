#include "session/reading_rules.h"

#include <array>
#include <cctype>
#include <map>

#include "platform/vb/convert.h"
#include "platform/vb/error.h"

namespace fw {

void nameUnit(FieldUnits& units, int16_t field, const std::string& unit) {
  for (auto it = units.begin(); it != units.end(); ++it)
    if (it->field == field) {
      units.erase(it);
      break;
    }
  if (unit.empty()) return;
  // A unit is a short name: what a reply writes there goes into messages, and no further than that.
  std::string name = unit.substr(0, 40);
  for (char& ch : name)
    if (static_cast<unsigned char>(ch) < 32 || ch == 127) ch = '?';
  units.push_back({field, std::move(name)});
}

const std::string* unitOf(const FieldUnits& units, int16_t field) {
  for (const FieldUnit& u : units)
    if (u.field == field) return &u.unit;
  return nullptr;
}

namespace {

bool blank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r';
}

// "Inf", "-Infinity", "NaN", "nan(0x1)", "1.#INF", "-1.#IND": texts that programs write for a
// number that is none.
bool nonFiniteWord(std::string_view text) {
  if (text.size() > 24) return false;
  std::string t;
  for (char ch : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.erase(0, 1);
  if (t == "inf" || t == "infinity" || t == "nan" || t.rfind("nan(", 0) == 0) return true;
  return t.rfind("1.#inf", 0) == 0 || t.rfind("1.#qnan", 0) == 0 || t.rfind("1.#snan", 0) == 0 ||
         t.rfind("1.#ind", 0) == 0;
}

const std::string& beyondText() {
  static const std::string text = "is beyond the range of a reading (at most " +
                                  std::to_string(static_cast<int64_t>(kLargestReading)) +
                                  " either side of 0)";
  return text;
}

}  // namespace

bool shortDecimal(std::string_view text) {
  if (text.empty()) return false;
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch >= '0' && ch <= '9')
      ++digits;
    else if (ch == '.' && !point)
      point = true;
    else
      return false;
  }
  return digits > 0 && digits <= 15;
}

NumberProblem readingNumberKind(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  text = text.substr(b, e - b);
  if (text.empty() || shortDecimal(text)) return NumberProblem::None;
  if (nonFiniteWord(text)) return NumberProblem::NotFinite;
  double value = 0;
  try {
    value = vb::CDbl(std::string(text));
  } catch (const vb::Error& error) {
    // A number no double holds (1e309); any other text is no number, read as the loop reads it.
    if (error.number() == vb::err::Overflow) return NumberProblem::Beyond;
    return NumberProblem::None;
  }
  return isReadingNumber(value) ? NumberProblem::None : NumberProblem::Beyond;
}

std::string readingNumberProblem(std::string_view text) {
  switch (readingNumberKind(text)) {
    case NumberProblem::NotFinite:
      return "is no finite number";
    case NumberProblem::Beyond:
      return beyondText();
    case NumberProblem::None:
      break;
  }
  return {};
}

namespace {

// The names of the units the program knows, each to its canonical spelling (after the blanks,
// "^" and "." are gone and the case is lowered).
const std::map<std::string, std::string>& unitNames() {
  static const std::map<std::string, std::string> names = {
      // flows
      {"cfs", "ft3/s"},
      {"ft3/s", "ft3/s"},
      {"ft3s-1", "ft3/s"},
      {"cubicfeetpersecond", "ft3/s"},
      {"kcfs", "kcfs"},
      {"1000cfs", "kcfs"},
      {"kft3/s", "kcfs"},
      {"thousandcubicfeetpersecond", "kcfs"},
      {"cms", "m3/s"},
      {"m3/s", "m3/s"},
      {"m3s-1", "m3/s"},
      {"cubicmetrespersecond", "m3/s"},
      {"cubicmeterspersecond", "m3/s"},
      // temperatures
      {"c", "degc"},
      {"degc", "degc"},
      {"degreesc", "degc"},
      {"celsius", "degc"},
      {"degreescelsius", "degc"},
      {"f", "degf"},
      {"degf", "degf"},
      {"degreesf", "degf"},
      {"fahrenheit", "degf"},
      {"degreesfahrenheit", "degf"},
      {"k", "k"},
      {"kelvin", "k"},
      // depths and lengths
      {"mm", "mm"},
      {"millimeter", "mm"},
      {"millimeters", "mm"},
      {"millimetre", "mm"},
      {"millimetres", "mm"},
      {"in", "in"},
      {"inch", "in"},
      {"inches", "in"},
      {"ft", "ft"},
      {"feet", "ft"},
      {"foot", "ft"},
      {"m", "m"},
      {"meters", "m"},
      {"metres", "m"},
      // speeds
      {"km/h", "km/h"},
      {"kmh", "km/h"},
      {"kph", "km/h"},
      {"km_h-1", "km/h"},
      {"kmh-1", "km/h"},
      {"kilometers/hour", "km/h"},
      {"kilometersperhour", "km/h"},
      {"kilometres/hour", "km/h"},
      {"mph", "mph"},
      {"mi/h", "mph"},
      {"miles/hour", "mph"},
      {"milesperhour", "mph"},
      {"kt", "kt"},
      {"kts", "kt"},
      {"knot", "kt"},
      {"knots", "kt"},
      {"m/s", "m/s"},
      {"m_s-1", "m/s"},
      {"ms-1", "m/s"},
      // angles (a wind direction's)
      {"deg", "deg"},
      {"degree", "deg"},
      {"degrees", "deg"},
      {"degreestrue", "deg"},
      {"degree_(angle)", "deg"},
      // others the services name
      {"percent", "%"},
      {"pct", "%"},
      {"mgd", "mgal/d"},
      {"acre-ft", "acft"},
      {"acre-feet", "acft"},
      {"af", "acft"},
  };
  return names;
}

// A unit of a kind the program converts, as a step to the kind's base unit:
// base = value x toBase + offset.
struct KnownUnit {
  const char* name;
  int kind;
  double toBase;
  double offset;
};
constexpr std::array<KnownUnit, 11> kKnownUnits = {{
    {"ft3/s", 1, 1, 0},
    {"kcfs", 1, 1000, 0},
    {"degc", 2, 1, 0},
    {"degf", 2, 5.0 / 9, -32.0 * 5 / 9},
    {"k", 2, 1, -273.15},
    {"mm", 3, 1, 0},
    {"in", 3, 25.4, 0},
    {"km/h", 4, 1, 0},
    {"mph", 4, 1.609344, 0},
    {"kt", 4, 1.852, 0},
    {"m/s", 4, 3.6, 0},
}};

const KnownUnit* knownUnit(const std::string& canonical) {
  for (const KnownUnit& u : kKnownUnits)
    if (canonical == u.name) return &u;
  return nullptr;
}

}  // namespace

std::string canonicalUnit(std::string_view unit) {
  std::string u;
  for (std::size_t i = 0; i < unit.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(unit[i]);
    if (ch == ' ' || ch == '^' || ch == '.' || ch == '\t') continue;
    // The degree sign (UTF-8 "°" and "º", or Latin-1 "°") does not count: "°C" is "C".
    if (ch == 0xC2 && i + 1 < unit.size() &&
        (static_cast<unsigned char>(unit[i + 1]) == 0xB0 ||
         static_cast<unsigned char>(unit[i + 1]) == 0xBA)) {
      ++i;
      continue;
    }
    if (ch == 0xB0) continue;
    u += static_cast<char>(std::tolower(ch));
  }
  for (const char* prefix : {"wmounit:", "nwsunit:", "unit:"})
    if (u.rfind(prefix, 0) == 0) {
      u.erase(0, std::string_view(prefix).size());
      break;
    }
  const auto& names = unitNames();
  const auto it = names.find(u);
  return it == names.end() ? u : it->second;
}

bool sameUnit(std::string_view a, std::string_view b) {
  return canonicalUnit(a) == canonicalUnit(b);
}

std::optional<UnitConversion> unitConversion(std::string_view from, std::string_view to) {
  const std::string a = canonicalUnit(from), b = canonicalUnit(to);
  if (a == b) return UnitConversion{};
  const KnownUnit* f = knownUnit(a);
  const KnownUnit* t = knownUnit(b);
  if (f == nullptr || t == nullptr || f->kind != t->kind) return std::nullopt;
  // value -> base: v x f.toBase + f.offset; base -> to: (base - t.offset) / t.toBase.
  return UnitConversion{f->toBase / t->toBase, (f->offset - t->offset) / t->toBase};
}

bool convertibleUnit(std::string_view unit) {
  return knownUnit(canonicalUnit(unit)) != nullptr;
}

std::string unitInParentheses(std::string_view heading) {
  const std::size_t close = heading.rfind(')');
  if (close == std::string_view::npos) return {};
  const std::size_t open = heading.rfind('(', close);
  if (open == std::string_view::npos) return {};
  std::string_view unit = heading.substr(open + 1, close - open - 1);
  while (!unit.empty() && blank(unit.front())) unit.remove_prefix(1);
  while (!unit.empty() && blank(unit.back())) unit.remove_suffix(1);
  return std::string(unit);
}

}  // namespace fw
