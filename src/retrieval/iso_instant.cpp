#include "retrieval/iso_instant.h"

#include <cctype>
#include <cmath>

namespace fw {

namespace {

int digits(const std::string& t, std::size_t at, std::size_t n, bool& ok) {
  int v = 0;
  if (at + n > t.size()) {
    ok = false;
    return 0;
  }
  for (std::size_t i = at; i < at + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) ok = false;
    v = v * 10 + (t[i] - '0');
  }
  return v;
}

}  // namespace

bool readIsoTime(const std::string& t, int64_t& wall, std::optional<int32_t>& offsetSeconds) {
  bool ok = t.size() >= 16 && t[4] == '-' && t[7] == '-' && (t[10] == 'T' || t[10] == ' ') && t[13] == ':';
  if (!ok) return false;
  const int y = digits(t, 0, 4, ok), mo = digits(t, 5, 2, ok), d = digits(t, 8, 2, ok);
  const int h = digits(t, 11, 2, ok), mi = digits(t, 14, 2, ok);
  int sec = 0;
  std::size_t at = 16;
  if (at < t.size() && t[at] == ':') {
    sec = digits(t, at + 1, 2, ok);
    at += 3;
    if (at < t.size() && t[at] == '.')
      for (++at; at < t.size() && std::isdigit(static_cast<unsigned char>(t[at]));) ++at;
  }
  offsetSeconds.reset();
  if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
    ++at;
    offsetSeconds = 0;
  } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
    const int sign = t[at] == '-' ? -1 : 1;
    const int oh = digits(t, at + 1, 2, ok);
    std::size_t m = at + 3;
    if (m < t.size() && t[m] == ':') ++m;
    const int om = digits(t, m, 2, ok);
    // An offset is hours 00 to 23 and minutes 00 to 59: "+99:99" is no offset.
    if (oh > 23 || om > 59) return false;
    offsetSeconds = sign * (oh * 3600 + om * 60);
    at = m + 2;
  }
  // Years before 100 are no dates the program holds (its dates run from 100 to 9999).
  if (!ok || at != t.size() || y < 100 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
      sec > 60)
    return false;
  const vb::VbDate day = vb::fromCivil({y, mo, d, 0, 0, 0});
  if (vb::toCivil(day).day != d) return false;  // 31 April and the like
  const int64_t days = std::llround(day - kUnixEpochDay);
  wall = days * 86400 + h * 3600 + mi * 60 + sec;
  return true;
}

bool readIsoInstant(const std::string& t, int64_t& epoch) {
  int64_t wall = 0;
  std::optional<int32_t> offset;
  if (!readIsoTime(t, wall, offset)) return false;
  epoch = wall - offset.value_or(0);
  return true;
}

std::optional<vb::VbDate> readServiceTime(const std::string& text, ToProgramClock& noZone) {
  int64_t wall = 0;
  std::optional<int32_t> offset;
  if (!readIsoTime(text, wall, offset)) return std::nullopt;
  if (offset) return noZone.fromEpoch(wall - *offset);
  return noZone(dateOfEpoch(wall));
}

vb::VbDate utcDateOfEpoch(int64_t epoch) {
  return vb::roundToSecond(static_cast<double>(kUnixEpochDay) + static_cast<double>(epoch) / 86400.0);
}

}  // namespace fw
