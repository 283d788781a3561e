#include "session/reading_rules.h"

#include <cctype>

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
