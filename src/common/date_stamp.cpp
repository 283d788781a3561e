#include "common/date_stamp.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/vb/strings.h"

namespace fw {

namespace {

constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr int kMinutesPerDay = 1440;

bool allDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::optional<vb::VbDate> readDateStamp(const std::string& stampDate, const std::string& time) {
  const std::string date = vb::Trim(stampDate);
  std::string day, month, year;
  if (date.size() == 9) {  // "05JUN2024"
    day = date.substr(0, 2);
    month = date.substr(2, 3);
    year = date.substr(5, 4);
  } else {  // "05 Jun 2024", a day of one or two digits
    const std::vector<std::string> f = vb::Split(date, " ");
    if (f.size() != 3 || f[0].size() > 2) return std::nullopt;
    day = f[0];
    month = f[1];
    year = f[2];
  }
  if (!allDigits(day) || !allDigits(year) || year.size() != 4 || time.size() != 4 || !allDigits(time))
    return std::nullopt;
  const std::string upper = vb::UCase(month);
  const auto m =
      std::find_if(kMonths.begin(), kMonths.end(), [&](const char* name) { return upper == name; });
  if (m == kMonths.end()) return std::nullopt;
  const int y = std::stoi(year), mo = static_cast<int>(m - kMonths.begin()) + 1, d = std::stoi(day);
  const int hh = std::stoi(time.substr(0, 2)), mm = std::stoi(time.substr(2, 2));
  if (d < 1 || d > vb::daysInMonth(y, mo) || hh > 24 || mm > 59 || (hh == 24 && mm != 0)) return std::nullopt;
  return vb::DateSerial(y, mo, d) + (hh * 60 + mm) / double(kMinutesPerDay);
}

}  // namespace fw
