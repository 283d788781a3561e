#include "retrieval/cdec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "common/service_clock.h"
#include "common/zone_file.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "retrieval/line_steps.h"
#include "retrieval/service_servers.h"
#include "session/service_context.h"
#include "session/service_keys.h"

namespace fw {

namespace {

constexpr int kFirstRow = 4;        // four title lines come first
constexpr int16_t kValueField = 4;  // the value's field in the retrieval text

// "yyyymmdd" as a day; nothing when it is not one.
std::optional<vb::VbDate> dayOf(std::string_view field) {
  const std::string text = std::string(field.substr(0, 4)) + "-" +
                           std::string(field.substr(std::min<std::size_t>(4, field.size()), 2)) + "-" +
                           std::string(field.substr(std::min<std::size_t>(6, field.size())));
  return vb::parseDate(text);
}

// The day of a date field as "yyyy-mm-dd"; nothing when it is no day. Eight digits naming a day of
// the years 1000 to 9999 are that text already, rearranged; anything else goes through the date
// conversion.
std::optional<std::string> dayTextOf(std::string_view field) {
  if (field.size() == 8 &&
      std::all_of(field.begin(), field.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
    const auto number = [&field](std::size_t at, std::size_t n) {
      int v = 0;
      for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (field[i] - '0');
      return v;
    };
    const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year >= 1000 && month >= 1 && month <= 12 && day >= 1 &&
        day <= kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0)) {
      std::string text(field.substr(0, 4));
      text += '-';
      text += field.substr(4, 2);
      text += '-';
      text += field.substr(6, 2);
      return text;
    }
  }
  const std::optional<vb::VbDate> day = dayOf(field);
  if (!day) return std::nullopt;
  return vb::Format(*day, "yyyy-mm-dd");
}

// Splits a row at "," into views of it, as vb::Split does (an empty row gives none). The cells
// are a few characters long: a plain scan finds their ends sooner than a search call would.
void splitRow(std::string_view row, std::vector<std::string_view>& fields) {
  fields.clear();
  if (row.empty()) return;
  std::size_t from = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] != ',') continue;
    fields.push_back(row.substr(from, i - from));
    from = i + 1;
  }
  fields.push_back(row.substr(from));
}

// Splits a reply at CR LF into views of it, as vb::Split does (an empty reply gives none).
void splitLines(std::string_view text, std::vector<std::string_view>& lines) {
  lines.clear();
  if (text.empty()) return;
  std::size_t from = 0;
  for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1)) {
    if (at + 1 == text.size() || text[at + 1] != '\n') continue;
    lines.push_back(text.substr(from, at - from));
    from = at + 2;
    at = from - 1;
  }
  lines.push_back(text.substr(from));
}

// True when the text is already the number's own text: an optional "-", a whole part without
// leading zeros, and decimals without trailing zeros, at most 15 digits, 0.1 or more in size (or
// exactly "0"). Most readings come so, and need not be converted there and back.
bool isNumberText(std::string_view text) {
  std::size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
  const std::size_t wholeStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  const std::size_t wholeDigits = i - wholeStart;
  if (wholeDigits == 0 || (wholeDigits > 1 && text[wholeStart] == '0')) return false;
  if (i == text.size()) return wholeDigits <= 15 && !(wholeStart == 1 && text[1] == '0');  // not "-0"
  if (text[i] != '.' || i + 1 == text.size()) return false;
  const std::size_t fractionStart = ++i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i != text.size() || text.back() == '0') return false;
  const bool zeroWhole = text[wholeStart] == '0';
  if (zeroWhole && text[fractionStart] == '0') return false;
  const std::size_t digits = (zeroWhole ? 0 : wholeDigits) + (i - fractionStart);
  return digits <= 15;
}

// A value text the exchange gives as a number, as the number's text: it starts with a digit or a
// sign. Letter flags ("m", "---"), empty cells and texts that are no number give nothing. The
// result views the text itself, or `made` when the number's text had to be made.
std::optional<std::string_view> valueOf(std::string_view text, std::string& made) {
  if (text.empty() || static_cast<unsigned char>(text[0]) >= 58) return std::nullopt;
  if (isNumberText(text)) return text;
  // Decimals with trailing zeros ("1000.0", "12.50"): the text without them, when that is the
  // number's own text, is what the conversion would give.
  if (const std::size_t dot = text.find('.'); dot != std::string_view::npos && text.back() == '0') {
    std::size_t end = text.size();
    while (end > dot + 1 && text[end - 1] == '0') --end;
    const std::string_view shorter = text.substr(0, end == dot + 1 ? dot : end);
    if (isNumberText(shorter)) return shorter;
  }
  try {
    made = vb::CStr(vb::CDbl(std::string(text)));
    return std::string_view(made);
  } catch (const vb::Error&) {
    return std::nullopt;  // "-", "+" and the like
  }
}

// Finds the end of the cell that starts at `p` (the next "," or `end`). When the cell is a plain
// decimal whose number's own text is a part of it ("-12", "1000.50" as "1000.5"), that part is
// `number`; otherwise `number` is left empty and the cell needs valueOf. The text is read once,
// where finding the cell and then checking it would read it twice: a year of hourly readings is
// almost all such cells.
const char* scanCell(const char* p, const char* end, std::string_view& number) {
  number = {};
  const auto digit = [](char ch) { return static_cast<unsigned char>(ch - '0') < 10; };
  const char* c = p;
  if (c != end && *c == '-') ++c;
  const char* const whole = c;
  while (c != end && digit(*c)) ++c;
  const std::size_t wholeDigits = static_cast<std::size_t>(c - whole);
  const char* const dot = c != end && *c == '.' ? c : nullptr;
  if (dot != nullptr)
    for (++c; c != end && digit(*c);) ++c;
  if (c != end && *c != ',') {
    const void* comma = std::memchr(c, ',', static_cast<std::size_t>(end - c));
    return comma != nullptr ? static_cast<const char*>(comma) : end;
  }
  const char* const cellEnd = c;
  // The same rules as isNumberText, on the text without trailing decimal zeros.
  if (wholeDigits == 0 || (wholeDigits > 1 && *whole == '0')) return cellEnd;
  const char* last = cellEnd;
  if (dot != nullptr) {
    if (last == dot + 1) return cellEnd;  // "12.": the conversion decides
    while (last > dot + 1 && last[-1] == '0') --last;
    if (last > dot + 1) {
      const bool zeroWhole = *whole == '0';
      if (zeroWhole && dot[1] == '0') return cellEnd;
      if ((zeroWhole ? 0 : wholeDigits) + static_cast<std::size_t>(last - dot - 1) > 15) return cellEnd;
      number = std::string_view(p, static_cast<std::size_t>(last - p));
      return cellEnd;
    }
    last = dot;  // only zeros after the point: the whole number
  }
  if (wholeDigits > 15 || (whole != p && *whole == '0')) return cellEnd;  // "-0" is converted
  number = std::string_view(p, static_cast<std::size_t>(last - p));
  return cellEnd;
}

// Writes value lines straight into the text's buffer, grown ahead in large steps: a line is a
// handful of short pieces, and appending them one by one costs a growth check and a copy call a
// piece. The start of a row's lines ("Z", station, sensor and the day "yyyy-mm-dd " with their
// tabs) is kept padded, so that a short one is copied in one fixed-size move; the hour's text is
// one fixed-size move from a table.
class LineWriter {
 public:
  // `readable` is the reply the values are views of: a short value well inside it is copied in
  // one fixed-size move too.
  LineWriter(std::string& out, std::string_view readable)
      : out_(out), used_(out.size()), readable_(readable) {}

  void startRow(std::string_view station, std::string_view sensor, std::string_view day) {
    start_.assign("Z\t");
    start_ += station;
    start_ += '\t';
    start_ += sensor;
    start_ += '\t';
    start_ += day;
    start_ += ' ';
    startSize_ = start_.size();
    start_.resize(std::max(startSize_, kQuickStart), '\0');
  }

  // Makes room for `lines` lines of the row whose values are `valueBytes` long together. The text
  // grows in steps well beyond that: growing zero-fills, so it is not grown far ahead.
  void makeRoom(std::size_t lines, std::size_t valueBytes) {
    const std::size_t need =
        used_ + lines * (startSize_ + kTimeSize + 1) + valueBytes + kQuickStart + kQuickValue;
    if (need > out_.size()) out_.resize(need + kGrowth);
  }

  // The row's reading of the whole hour `hour` (0 to 23), in room made for it.
  void line(int hour, std::string_view value) {
    writeLine(kTimes[static_cast<std::size_t>(hour)].data(), value);
  }

  // The row's reading at a time of day "hh:mm" (five characters), in room made for it.
  void lineAt(const char* hhmm, std::string_view value) {
    const std::array<char, 8> time{hhmm[0], hhmm[1], hhmm[2], hhmm[3], hhmm[4], '\t', '\0', '\0'};
    writeLine(time.data(), value);
  }

  // Cuts the text to the lines written.
  void finish() { out_.resize(used_); }

 private:
  // `time` is "hh:mm", a tab and two spare bytes.
  void writeLine(const char* time, std::string_view value) {
    char* p = out_.data() + used_;
    if (startSize_ <= kQuickStart)
      std::memcpy(p, start_.data(), kQuickStart);  // the padding is written over next
    else
      std::memcpy(p, start_.data(), startSize_);
    p += startSize_;
    std::memcpy(p, time, kTimes[0].size());  // two spare bytes too
    p += kTimeSize;
    const std::less_equal<const char*> notAfter;
    if (value.size() <= kQuickValue && notAfter(readable_.data(), value.data()) &&
        notAfter(value.data() + kQuickValue, readable_.data() + readable_.size()))
      std::memcpy(p, value.data(), kQuickValue);  // what follows the value is written over next
    else
      std::memcpy(p, value.data(), value.size());
    p[value.size()] = '\n';
    used_ += startSize_ + kTimeSize + value.size() + 1;
  }

 private:
  static constexpr std::size_t kQuickStart = 32;
  static constexpr std::size_t kTimeSize = 6;  // "hh:00" and a tab
  static constexpr std::size_t kQuickValue = 16;
  static constexpr std::size_t kGrowth = 64 * 1024;
  // "hh:00" and a tab for each hour, padded to a move of eight bytes.
  static constexpr std::array<std::array<char, 8>, 24> kTimes = [] {
    std::array<std::array<char, 8>, 24> times{};
    for (std::size_t h = 0; h < times.size(); ++h)
      times[h] = {
          static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), ':', '0', '0', '\t', '\0', '\0'};
    return times;
  }();
  std::string& out_;
  std::size_t used_;
  std::string_view readable_;
  std::string start_;
  std::size_t startSize_ = 0;
};

// The exchange's text downloads (the hourly and daily CSV pages, the CSVDataServlet) write their
// times on California's own clock, Pacific time with its daylight saving: an hour of them on the
// program's clock.
constexpr const char* kExchangeZone = "America/Los_Angeles";

ToProgramClock exchangeClock() {
  return ToProgramClock(ServiceClock::zone(kExchangeZone));
}

// "yyyy-mm-dd" of the day before (step -1) or after (step 1) the day of a text "yyyy-mm-dd" of
// four-digit years, as dayTextOf gives it: a day's lines in the day before or after are written
// under that day's text, made from the day's own.
std::string dayTextBeside(const std::string& text, int step) {
  const auto number = [&text](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  int year = number(0, 4), month = number(5, 2), day = number(8, 2) + step;
  if (day < 1) {
    if (--month < 1) {
      month = 12;
      --year;
    }
    day = vb::daysInMonth(year, month);
  } else if (day > vb::daysInMonth(year, month)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  std::string out = "0000-00-00";
  const auto put = [&out](std::size_t at, int v, std::size_t n) {
    for (std::size_t i = n; i-- > 0; v /= 10) out[at + i] = static_cast<char>('0' + v % 10);
  };
  put(0, year, 4);
  put(5, month, 2);
  put(8, day, 2);
  return out;
}

// The 24 hours of a day of Pacific time on the program's clock. Most days every hour moves by the
// same whole hours (by none on a clock kept on Pacific time): the hour's slot and a
// day before or after are all that change. A day with a daylight-saving change of the program's
// clock, or a clock a part of an hour off, takes each hour on its own.
class PacificHours {
 public:
  // Readies the day "yyyy-mm-dd"; the lines start on the day of its first hour (current()).
  void set(const std::string& dayText) {
    days_ = daysOfText(dayText);
    wall_ = days_ * kSecondsPerDay;
    text_[0].clear();
    text_[1] = dayText;
    text_[2].clear();
    const int64_t first = shiftSeconds(0), last = shiftSeconds(23);
    even_ = first == last && first % 3600 == 0 && first > -kSecondsPerDay && first < kSecondsPerDay;
    shift_ = even_ ? static_cast<int>(first / 3600) : 0;
    if (even_) {
      shown_ = dayAfter(0);
      current_ = &textOf(shown_);
    } else {
      uneven_ = vb::Format(at(0), "yyyy-mm-dd");
      current_ = &uneven_;
    }
  }
  // The day, on the program's clock, of the lines written now ("yyyy-mm-dd").
  const std::string& current() const { return *current_; }
  // Makes hour h (0 to 23) of the day the one written next: true when it falls on another day of
  // the program's clock than the hour before.
  bool moveTo(int h) {
    if (even_) {
      const int k = dayAfter(h);
      if (k == shown_) return false;
      shown_ = k;
      current_ = &textOf(k);
      return true;
    }
    std::string text = vb::Format(at(h), "yyyy-mm-dd");
    if (text == uneven_) return false;
    uneven_ = std::move(text);
    return true;
  }
  // "hh:mm" of hour h where the hours do not move evenly; nullptr where hour() says it.
  const char* timeText(int h) {
    if (even_) return nullptr;
    time_ = vb::Format(at(h), "hh:nn");
    return time_.c_str();
  }
  // The whole hour (0 to 23) on the program's clock of hour h.
  int hour(int h) const { return ((h + shift_) % 24 + 24) % 24; }

 private:
  static constexpr int64_t kSecondsPerDay = 86400;
  // True for a text "yyyy-mm-dd" of digits, as dayTextOf gives it.
  static bool plainDayText(const std::string& text) {
    const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    return text.size() == 10 && text[4] == '-' && text[7] == '-' && digit(text[0]) && digit(text[1]) &&
           digit(text[2]) && digit(text[3]) && digit(text[5]) && digit(text[6]) && digit(text[8]) &&
           digit(text[9]);
  }
  // Days from 1970-01-01 of a text "yyyy-mm-dd", as dayTextOf gives it.
  static int64_t daysOfText(const std::string& text) {
    if (!plainDayText(text))
      return static_cast<int64_t>(vb::Int(vb::parseDate(text).value_or(0))) - kEpochDayNumber;
    const auto number = [&text](std::size_t at, std::size_t n) {
      int v = 0;
      for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
      return v;
    };
    return vb::daysFromCivil(number(0, 4), number(5, 2), number(8, 2));
  }
  // Seconds hour h of the day is moved by onto the program's clock (none where the zone is unknown).
  int64_t shiftSeconds(int h) { return clock_.shiftAt(wall_ + h * 3600).value_or(0); }
  vb::VbDate at(int h) { return dateOfEpoch(wall_ + h * 3600 + shiftSeconds(h)); }
  int dayAfter(int h) const { return h + shift_ >= 24 ? 1 : h + shift_ < 0 ? -1 : 0; }
  const std::string& textOf(int k) {
    std::string& text = text_[static_cast<std::size_t>(k + 1)];
    if (text.empty())
      text = plainDayText(text_[1])
                 ? dayTextBeside(text_[1], k)
                 : vb::Format(static_cast<vb::VbDate>(days_ + k + kEpochDayNumber), "yyyy-mm-dd");
    return text;
  }

  ToProgramClock clock_ = exchangeClock();
  int64_t days_ = 0;  // the day, counted from 1970-01-01
  int64_t wall_ = 0;  // the day's midnight of Pacific time, read as seconds since 1970
  bool even_ = true;
  int shift_ = 0;
  int shown_ = 0;
  std::string text_[3];  // the day before, the day and the day after, as they are needed
  std::string uneven_;   // the day of the hour written last, where the hours move unevenly
  const std::string* current_ = &text_[1];
  std::string time_;
};

// ---- the CSVDataServlet road ----

constexpr const char* kServletForm =
    "the CSVDataServlet CSV (a \"STATION_ID,DURATION,SENSOR_NUMBER,...,VALUE,...\" header line)";
constexpr const char* kCgiForm =
    "the getHourlyCSV / queryCSV page (title lines, then a row of 24 readings a day)";

// The reply's lines at LF, each without a CR at its end.
std::vector<std::string_view> replyLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

// The first line of the reply, without a byte-order mark or blanks before it.
std::string_view firstLine(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  const std::vector<std::string_view> lines = replyLines(text.substr(0, text.find('\n')));
  return lines.empty() ? std::string_view() : lines.front();
}

// The servlet's header columns the transform reads; nothing when the line is not its header.
struct ServletColumns {
  std::size_t station, duration, sensor, when, value, count;
  std::optional<std::size_t> units;
};
std::optional<ServletColumns> servletColumns(std::string_view header) {
  std::vector<std::string_view> names;
  splitRow(header, names);
  const auto at = [&names](std::string_view name) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return i;
    return std::nullopt;
  };
  const auto station = at("STATION_ID"), duration = at("DURATION"), sensor = at("SENSOR_NUMBER"),
             when = at("DATE TIME"), value = at("VALUE");
  if (!station || *station != 0 || !duration || !sensor || !when || !value) return std::nullopt;
  return ServletColumns{*station, *duration, *sensor, *when, *value, names.size(), at("UNITS")};
}

// "yyyymmdd HHMM" as "yyyy-mm-dd hh:mm"; nothing when it is not a day and a time of it.
std::optional<std::string> servletTime(std::string_view field) {
  if (field.size() != 13 || field[8] != ' ') return std::nullopt;
  const std::optional<std::string> day = dayTextOf(field.substr(0, 8));
  const std::string_view hhmm = field.substr(9);
  if (!day || !std::all_of(hhmm.begin(), hhmm.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  if ((hhmm[0] - '0') * 10 + (hhmm[1] - '0') > 23 || (hhmm[2] - '0') * 10 + (hhmm[3] - '0') > 59)
    return std::nullopt;
  return *day + " " + std::string(hhmm.substr(0, 2)) + ":" + std::string(hhmm.substr(2));
}

// A time as "yyyy-mm-dd hh:mm".
std::string minuteText(vb::VbDate t) {
  const vb::CivilDateTime c = vb::toCivil(t);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour, c.minute);
  return text;
}

// A row of the line's sensor: a reply that serves several sensors of the station holds each
// one's rows, in each one's unit, and the line takes its own. A sensor that is no whole number
// (a list the line asks for) takes every row.
bool sameSensor(std::string_view rowSensor, const std::string& lineSensor) {
  const auto number = [](std::string_view text) -> std::optional<long> {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    return std::stol(std::string(text));
  };
  const std::optional<long> wanted = number(lineSensor);
  return !wanted || number(rowSensor) == wanted;
}

// The servlet's marks of a reading it does not have: "---" (no reading; a text the number test
// already leaves out) and the exchange's numbers (cdecMarks), which the servlet road leaves out.
bool servletNoReading(std::string_view number) {
  return cdecMarks().declares(vb::Val(std::string(number)));
}

}  // namespace

std::string cdecPageUnit(const std::string& reply) {
  std::vector<std::string_view> lines;
  splitLines(reply, lines);
  for (std::size_t i = 1; i < lines.size() && i < kFirstRow; ++i)
    if (lines[i].rfind("Units,", 0) == 0) return vb::Trim(std::string(lines[i].substr(6)));
  return {};
}

bool cdecServletReply(const std::string& reply) {
  return servletColumns(firstLine(reply)).has_value();
}

CdecText cdecServletTransform(const std::string& reply, const std::string& station, const std::string& sensor,
                              bool hourly) {
  CdecText out{std::string(kCdecTitle) + "\n", {}, {}};
  if (reply.find_first_not_of(" \r\n") == std::string::npos) return out;  // nothing came: an empty retrieval
  const std::optional<ServletColumns> c = servletColumns(firstLine(reply));
  if (!c) {
    out.formError = std::string("CDEC's reply is not ") + kServletForm +
                    " that \"CDEC Road=Servlet\" reads; nothing was stored";
    return out;
  }
  const std::string_view wanted = hourly ? "H" : "D";
  ToProgramClock clock = exchangeClock();
  int64_t latest = std::numeric_limits<int64_t>::min();  // the instant of the latest time written
  const std::string stationUpper = vb::UCase(station);
  std::vector<std::string_view> f;
  std::string made;
  bool header = true;
  out.noStationRow = true;
  for (std::string_view row : replyLines(reply)) {
    if (header) {
      header = row.find("STATION_ID") == std::string_view::npos;
      continue;
    }
    splitRow(row, f);
    if (f.size() == c->count && vb::UCase(std::string(f[c->station])) == stationUpper)
      out.noStationRow = false;
    if (f.size() != c->count || f[c->duration] != wanted ||
        vb::UCase(std::string(f[c->station])) != stationUpper || !sameSensor(f[c->sensor], sensor))
      continue;
    const std::optional<std::string> when = servletTime(f[c->when]);
    std::string_view valueText = f[c->value];
    while (!valueText.empty() && valueText.front() == ' ') valueText.remove_prefix(1);
    while (!valueText.empty() && valueText.back() == ' ') valueText.remove_suffix(1);
    const std::optional<std::string_view> value = valueOf(valueText, made);
    if (!when || !value) continue;
    const vb::VbDate day = vb::DateSerial(std::stoi(when->substr(0, 4)), std::stoi(when->substr(5, 2)),
                                          std::stoi(when->substr(8, 2)));
    vb::VbDate at = day;
    if (hourly) {
      // A time of Pacific time, on the program's clock. The rows come in time order: the night
      // daylight time ends, the servlet gives 01:00 to 01:59 twice, the second time an hour later.
      const vb::VbDate pacific =
          day + (std::stoi(when->substr(11, 2)) * 60 + std::stoi(when->substr(14, 2))) / 1440.0;
      const std::optional<int64_t> instant = clock.instantAfter(pacific, latest);
      if (instant) latest = std::max(latest, *instant);
      at = instant ? clock.fromEpoch(*instant) : pacific;
    }
    if (servletNoReading(*value)) {
      // No line, but the time the service served it at: an iced gauge still reports.
      out.newestMarkLeftOut = std::max(out.newestMarkLeftOut, at);
      continue;
    }
    // The unit of the readings, as the first of them names it.
    if (c->units && out.unit.empty()) out.unit = vb::Trim(std::string(f[*c->units]));
    // A day's reading is the day's, at midnight; an hour's keeps its station and sensor fields as
    // the hourly page's rows did.
    out.text += "Z\t";
    out.text += hourly ? f[c->station] : std::string_view(station);
    out.text += '\t';
    out.text += hourly ? f[c->sensor] : std::string_view(sensor);
    out.text += '\t';
    if (hourly)
      out.text += minuteText(at);
    else
      out.text += when->substr(0, 10) + " 00:00";
    out.text += '\t';
    out.text += *value;
    out.text += '\n';
  }
  return out;
}

std::optional<std::string> cdecNumberText(const std::string& text) {
  std::string made;
  const std::optional<std::string_view> value = valueOf(text, made);
  if (!value) return std::nullopt;
  return std::string(*value);
}

bool cdecWindSensor(const std::string& sensor) {
  return sensor == "10" || sensor == "77";
}

std::string cdecTransform(const std::string& reply, const std::string& station, const std::string& sensor,
                          bool hourly) {
  std::string out = std::string(kCdecTitle) + "\n";
  // A line holds the station, sensor, date and value of a value text of a few bytes: room for
  // most replies at once.
  out.reserve(out.size() + reply.size() * (hourly ? 5 + station.size() : 3));
  std::vector<std::string_view> lines;
  splitLines(reply, lines);
  const int last = static_cast<int>(lines.size()) - (hourly ? 3 : 1);
  std::vector<std::string_view> f;
  std::string made;
  LineWriter writer(out, reply);
  PacificHours hours;
  for (int i = kFirstRow; i <= last; ++i) {
    const std::string_view row = lines[static_cast<std::size_t>(i)];
    if (hourly) {
      // Station, sensor and day, then up to 24 readings: the row is read once, from the front.
      const char* p = row.data();
      const char* const end = p + row.size();
      std::string_view head[3];
      std::size_t heads = 0;
      bool more = !row.empty();
      for (; more && heads < 3; ++heads) {
        const void* comma = std::memchr(p, ',', static_cast<std::size_t>(end - p));
        const char* const cellEnd = comma != nullptr ? static_cast<const char*>(comma) : end;
        head[heads] = std::string_view(p, static_cast<std::size_t>(cellEnd - p));
        more = comma != nullptr;
        p = more ? cellEnd + 1 : end;
      }
      if (heads < 3 || head[0] != station) continue;
      const std::optional<std::string> day = dayTextOf(head[2]);
      if (!day) continue;
      hours.set(*day);
      writer.startRow(head[0], head[1], hours.current());
      // A reading of the row's hour h on the program's clock.
      const auto reading = [&](int h, std::string_view value) {
        if (hours.moveTo(h)) writer.startRow(head[0], head[1], hours.current());
        if (const char* time = hours.timeText(h))
          writer.lineAt(time, value);
        else
          writer.line(hours.hour(h), value);
      };
      // A plain reading is a part of its cell: the rest of the row bounds their sizes.
      writer.makeRoom(24, static_cast<std::size_t>(end - p));
      for (int h = 0; h < 24 && more; ++h) {
        std::string_view number;
        const char* const cellEnd = scanCell(p, end, number);
        if (!number.empty()) {
          reading(h, number);
        } else if (const std::optional<std::string_view> value =
                       valueOf(std::string_view(p, static_cast<std::size_t>(cellEnd - p)), made)) {
          writer.makeRoom(static_cast<std::size_t>(24 - h),
                          value->size() + static_cast<std::size_t>(end - p));
          reading(h, *value);
        }
        more = cellEnd != end;
        p = more ? cellEnd + 1 : end;
      }
    } else {
      splitRow(row, f);
      if (f.size() < 3) continue;
      if (i == kFirstRow && f[0].size() > 8) f[0].remove_prefix(f[0].size() - 8);
      const std::optional<std::string> day = dayTextOf(f[0]);
      const std::optional<std::string_view> value = valueOf(f[2], made);
      if (day && value) {
        writer.startRow(station, sensor, *day);
        writer.makeRoom(1, value->size());
        writer.line(0, *value);
      }
    }
  }
  writer.finish();
  return out;
}

namespace {

// A date of the history window as the servlet takes it ("yyyy-mm-dd"), `days` later; the box's
// text as written when it is no date.
std::string servletDay(const std::string& box, int days) {
  const std::optional<vb::VbDate> day = vb::parseDate(vb::Left(box, 10));
  return day ? vb::Format(vb::Int(*day) + days, "yyyy-mm-dd") : percentEncode(box);
}

// The day of Pacific time in which a time of the program's clock falls, as the servlet takes it
// ("yyyy-mm-dd").
std::string pacificDayOf(vb::VbDate programTime) {
  const int64_t instant = epochOfProgramTime(programTime);
  const int32_t offset = zoneOffsetAt(kExchangeZone, instant).value_or(kPacificStandardSeconds);
  return vb::Format(vb::Int(dateOfEpoch(instant + offset)), "yyyy-mm-dd");
}

// The exchange's download, or nothing with the line's error text when it answered an HTTP error
// (a service down answers 503 with a page of its own, which is no reply of either form).
std::optional<std::string> cdecDownload(ServiceContext& x, const std::string& url, SourceReply& rp) {
  UrlReply answer = x.host.fetch(url, false, {});
  if (answer.status < 400) return std::move(answer.text);
  x.cache.RetrievalText = std::string(kCdecTitle) + "\n";
  rp.Error =
      "No data retrieved. CDEC answered HTTP " + std::to_string(answer.status) + "; nothing was stored";
  return std::nullopt;
}

// The servlet road: one row a reading, hourly (H) in real time and for unit values, daily (D) for
// the dailys of a history run. The hours are asked from the day of Pacific time in which
// the window's first hour on the program's clock falls.
void getCdecServlet(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  const bool dailyHistory = !x.RealtimeMode && !rq.UnitValues;
  std::string start, end;
  if (x.RealtimeMode) {
    start = pacificDayOf(vb::Int(x.RunDay) - rq.DayCount);
    // The whole run day, or the whole last day of a window that ends before it.
    end = vb::Format((rq.EndDay != 0 ? rq.EndDay : vb::Int(x.RunDay)) + 1, "yyyy-mm-dd");
  } else {
    const std::optional<vb::VbDate> begin = vb::parseDate(vb::Left(rq.History.Begin, 10));
    start = begin && !dailyHistory ? pacificDayOf(vb::Int(*begin)) : servletDay(rq.History.Begin, 0);
    end = servletDay(rq.History.End, dailyHistory ? 0 : 1);
  }
  const std::string url = serverBase(x.state, kCdecService) +
                          "/dynamicapp/req/CSVDataServlet?Stations=" + percentEncode(rq.StationId) +
                          "&SensorNums=" + percentEncode(rq.ParameterCode) +
                          "&dur_code=" + (dailyHistory ? "D" : "H") + "&Start=" + start + "&End=" + end;
  rp.WindDegrees = cdecWindSensor(rq.ParameterCode);
  const std::optional<std::string> reply = cdecDownload(x, url, rp);
  if (!reply) return;
  // Real time asks for hours whatever the choice; read as days, hours give none.
  CdecText t = cdecServletTransform(*reply, rq.StationId, rq.ParameterCode, rq.UnitValues);
  x.cache.RetrievalText = std::move(t.text);
  rp.Error = std::move(t.formError);
  rp.NewestMarkLeftOut = t.newestMarkLeftOut;
  nameUnit(rp.Units, kValueField, t.unit);
  if (rp.Error.empty() && t.noStationRow)
    rp.Error = "No data retrieved. CDEC does not know station " + rq.StationId + " (or sensor " +
               rq.ParameterCode +
               " at it): its reply holds no row of the station. Check the line's station id and the "
               "parameter_code of its rsite row.";
}

}  // namespace

void GetCDEC(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  x.cache.RetrievalText.clear();
  if (!x.state.own.of<CdecState>().CgiRoad) {
    getCdecServlet(x, rq, rp);
    return;
  }
  const std::string station = percentEncode(rq.StationId);
  const std::string sensor = percentEncode(rq.ParameterCode);
  const std::string base = serverBase(x.state, kCdecService);
  std::string url;
  bool hourly = rq.UnitValues;
  if (x.RealtimeMode) {
    const vb::VbDate start = vb::Int(x.RunDay) - rq.DayCount;
    const std::string end = rq.EndDay != 0 ? vb::Format(rq.EndDay + 1, "yyyy-mm-dd") : std::string();
    url = base + "/cgi-progs/getHourlyCSV?station_id=" + station + "&sensor_num=" + sensor +
          "&start_date=" + vb::Format(start, "yyyymmdd") + "&end_date=" + end +
          "&data_wish=View+Hourly+CSV+Data";
  } else if (rq.UnitValues) {
    const std::optional<vb::VbDate> end = vb::parseDate(vb::Left(rq.History.End, 10));
    const std::string endText = end ? vb::Format(vb::Int(*end) + 1, "yyyy-mm-dd") : std::string();
    url = base + "/cgi-progs/getHourlyCSV?station_id=" + station + "&sensor_num=" + sensor +
          "&start_date=" + percentEncode(rq.History.Begin) + "&end_date=" + endText +
          "&data_wish=View+Hourly+CSV+Data";
  } else {
    url = base + "/cgi-progs/queryCSV?station_id=" + station + "&sensor_num=" + sensor +
          "&dur_code=D&start_date=" + percentEncode(rq.History.Begin) +
          "&end_date=" + percentEncode(rq.History.End) + "&data_wish=View+CSV+Data";
  }
  rp.WindDegrees = cdecWindSensor(rq.ParameterCode);
  const std::optional<std::string> answer = cdecDownload(x, url, rp);
  if (!answer) return;
  const std::string& reply = *answer;
  if (cdecServletReply(reply)) {
    // The servlet's rows read by the page's rules would give wrong days or none.
    x.cache.RetrievalText = std::string(kCdecTitle) + "\n";
    rp.Error = std::string("CDEC's reply is the CSVDataServlet CSV, not ") + kCgiForm +
               " that \"CDEC Road=CGI\" reads; nothing was stored";
    return;
  }
  // Real time asks the hourly service whatever the choice; read as days, its rows hold no day.
  x.cache.RetrievalText = cdecTransform(reply, rq.StationId, rq.ParameterCode, hourly);
  nameUnit(rp.Units, kValueField, cdecPageUnit(reply));
}

namespace {

// Each download asks one sensor of the station: another sensor's line asks its own, and only a
// line of the same sensor is refused after a download without data.
std::string cdecDownloadKey(const LineSource& line) {
  return line.StationId + " sensor " + line.ParameterCode;
}

void cdecAfter(DispatchStep& d, const SourceReply&) {
  d.line.WindDirSeries = d.line.WindDegrees;
  setColumn(d.line.ValueColumns, 0, kValueField);
}

// The exchange's CSVDataServlet or its older cgi-progs CSV pages.
ServiceKey cdecRoadKey() {
  return inPlace(ServiceKeyPlace::CdecRoad,
                 serviceRoadKey("CDEC Road=", "Servlet", "CGI", &CdecState::CgiRoad, &CdecState::RoadGiven));
}

}  // namespace

const MissingMarks& cdecMarks() {
  // "---" and 99999.0 seen in the servlet's VALUE column; -9999 as the exchange's JSON servlet gives
  // a reading it has no data for, and the CSV pages' cells too.
  static const MissingMarks marks{-9999, 99999};
  return marks;
}

DataService cdecService() {
  return DataService{.type = SourceType::Cdec,
                     .routine = "GetCDEC",
                     .label = "CalDEC",
                     .icon = "CWRD",
                     .reuse = Reuse::Full,
                     .downloadKey = cdecDownloadKey,
                     .dateIndex = 3,
                     .value = ValueFrom::Fixed,
                     .fixedValue = kValueField,
                     .marks = cdecMarks(),
                     .asksEndDay = true,
                     .servers = {{kCdecService, "https://cdec.water.ca.gov"}},
                     .keys = {cdecRoadKey()},
                     .after = cdecAfter,
                     .retrieve = GetCDEC};
}

}  // namespace fw
