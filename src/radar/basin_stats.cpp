#include "radar/basin_stats.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/script/script_control.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "radar/colour_tables.h"

namespace fw {

namespace {

// The numbers of a free-format text: separated by commas, blanks, tabs or line breaks.
std::vector<double> freeFormatNumbers(const std::string& text) {
  std::vector<double> out;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && (text[i] == ',' || std::isspace(static_cast<unsigned char>(text[i])))) ++i;
    if (i >= n) break;
    size_t j = i;
    while (j < n && text[j] != ',' && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    out.push_back(vb::Val(text.substr(i, j - i)));
    i = j;
  }
  return out;
}

constexpr const char* kRainProducts = "N0BN0RN0QNCQNCRPTAN1PN0ZA2MHRR";

// A number of a point or boundary file as a pixel position, rounded to the nearest whole; nothing
// when it lies outside the positions a box can hold.
std::optional<int> pixelPosition(double v) {
  const double r = std::round(v);
  if (!(r >= kSmallestPixelPosition && r <= kLargestPixelPosition)) return std::nullopt;
  return static_cast<int>(r);
}

// The scan range of one side of a box moved by a nowcast shift, in 64 bits: neither end can
// overflow, whatever the shift.
struct Span {
  int64_t from, to;
};
Span shifted(int from, int to, int shift) {
  return {int64_t{from} - shift, int64_t{to} - shift};
}

}  // namespace

std::optional<PointMask> parsePointFile(const std::string& text, std::string& error) {
  std::vector<double> v;
  try {
    v = freeFormatNumbers(text);
  } catch (const vb::Error& e) {
    error = e.description();  // a number past what a double holds: "Overflow"
    return std::nullopt;
  }
  if (v.size() < 4) {
    error = "Input past end of file";
    return std::nullopt;
  }
  int corner[4];
  for (size_t k = 0; k < 4; ++k) {
    const std::optional<int> at = pixelPosition(v[k]);
    if (!at) {
      error = "the point box " + vb::CStr(v[0]) + "," + vb::CStr(v[1]) + "," + vb::CStr(v[2]) + "," +
              vb::CStr(v[3]) + " holds a pixel position outside " + std::to_string(kSmallestPixelPosition) +
              " to " + std::to_string(kLargestPixelPosition);
      return std::nullopt;
    }
    corner[k] = *at;
  }
  PointMask m;
  m.xFrom = corner[0];
  m.yFrom = corner[1];
  m.xTo = corner[2];
  m.yTo = corner[3];
  if (m.xTo < m.xFrom || m.yTo < m.yFrom) {
    error = "the point box is turned round";
    return std::nullopt;
  }
  // The flags are counted before any room is made for them.
  const size_t cells = static_cast<size_t>(m.boxPixels());
  if (v.size() - 4 < cells) {
    error = "Input past end of file";
    return std::nullopt;
  }
  m.flags.resize(cells);
  for (size_t k = 0; k < cells; ++k) m.flags[k] = std::fabs(v[4 + k]) < 0.5 ? 0 : 1;
  return m;
}

std::vector<std::pair<int, int>> parseBoundary(const std::string& text) {
  std::vector<std::string> lines = vb::Split(vb::Replace(text, "\r\n", "\n"), "\n");
  std::vector<std::pair<int, int>> out;
  for (size_t i = 0; i + 3 < lines.size(); ++i) {
    const int comma = vb::InStr(lines[i], ",");
    if (comma == 0) continue;
    try {
      const std::optional<int> x = pixelPosition(std::trunc(vb::Val(vb::Left(lines[i], comma - 1))));
      const std::optional<int> y = pixelPosition(std::trunc(vb::Val(vb::Mid(lines[i], comma + 1))));
      if (x && y) out.emplace_back(*x, *y);
    } catch (const vb::Error&) {
      // A number past what a double holds is no pixel position either.
    }
  }
  return out;
}

BasinStats rainBasinStats(const ArgbPixels& image, const PointMask& mask, const RainClassifier& classifier,
                          double suppressRate, int shiftX, int shiftY) {
  BasinStats st;
  if (mask.flags.size() < static_cast<size_t>(mask.boxPixels())) return st;
  const Span xs = shifted(mask.xFrom, mask.xTo, shiftX);
  const Span ys = shifted(mask.yFrom, mask.yTo, shiftY);
  const uint8_t* flag = mask.flags.data();
  for (int64_t y = ys.from; y <= ys.to; ++y) {
    const bool rowInside = y >= 0 && y < image.height;
    const Argb* row = rowInside ? image.data + y * image.stride : nullptr;
    for (int64_t x = xs.from; x <= xs.to; ++x, ++flag) {
      if (*flag == 0) continue;
      ++st.points;
      if (!rowInside || x < 0 || x >= image.width) {
        ++st.outside;
        continue;
      }
      const Argb pixel = row[x];
      if (pixel == 0) continue;
      const double rate = classifier.rate(pixel);
      if (rate > suppressRate) {
        st.sum += rate;
        if (rate > st.maximum) {
          st.maximum = rate;
          st.maxX = static_cast<int>(x);
          st.maxY = static_cast<int>(y);
        }
      }
    }
  }
  return st;
}

int scanStep(const std::string& product) {
  if (product == "NET" || product == "NVL") return 4;
  if (product == "N0S" || product == "N0V") return 2;
  return 1;
}

bool isRainProduct(const std::string& product, bool canadaSite) {
  return canadaSite || (product.size() == 3 && vb::InStr(kRainProducts, product) > 0);
}

BasinStats echoBasinStats(const ArgbPixels& image, const PointMask& mask, const std::string& product, int shiftX,
                          int shiftY) {
  BasinStats st;
  const int step = scanStep(product);
  const bool velocity = step == 2;
  const bool wide = product == "N0V";
  // One reading per pixel column of the image: the row above's readings.
  std::vector<int> previousRow(static_cast<size_t>(std::max(image.width, 0)), 0);
  size_t index = 0;
  auto consider = [&](double v, int x, int y) {
    if (v > st.maximum) {
      st.maximum = v;
      st.maxX = x;
      st.maxY = y;
    }
  };
  const Span xs = shifted(mask.xFrom, mask.xTo, shiftX);
  const Span ys = shifted(mask.yFrom, mask.yTo, shiftY);
  for (int64_t row = ys.from; row <= ys.to; row += step) {
    int previous = 0;
    for (int64_t column = xs.from; column <= xs.to; column += step, ++index) {
      if (index >= mask.flags.size() || mask.flags[index] == 0) continue;
      ++st.points;
      if (row < 0 || column < 0 || row >= image.height || column >= image.width) {
        ++st.outside;
        continue;
      }
      const int x = static_cast<int>(column), y = static_cast<int>(row);
      const Argb pixel = image.at(x, y);
      if (pixel == 0) continue;
      const vb::Color colour = ReverseRGB(pixel);
      if (!velocity) {
        consider(std::trunc(vb::Val(DbzLabel(colour))), x, y);
        continue;
      }
      const int reading = static_cast<int>(vb::Val(wide ? VelocityLabelWide(colour) : VelocityLabel(colour)));
      int& above = previousRow[static_cast<size_t>(x)];
      if (reading != 0 && previous != 0 && (reading > 0) != (previous > 0)) consider(std::abs(reading - previous), x, y);
      if (reading != 0 && above != 0 && (reading > 0) != (above > 0)) consider(std::abs(reading - above), x, y);
      previous = reading;
      above = reading;
    }
  }
  return st;
}

double basinValue(const BasinStats& stats, bool rainProduct, int16_t dataType, double intervalMinutes, bool metric) {
  if (!rainProduct) return stats.maximum;
  const double mean = stats.mean();
  double value = 0;
  if (dataType == kRadarMaximumType)
    value = stats.maximum;
  else if (dataType == kTotalPrecipType)
    value = vb::Round(mean, 5);
  else
    value = vb::Round(mean / (60.0 / intervalMinutes), 5);
  if (metric) value *= 25.4;
  return value;
}

double inversionSuppressed(double value, double meanRate, const std::string& threshold, int16_t dataType) {
  if (threshold.empty() || !std::isdigit(static_cast<unsigned char>(threshold[0])) ||
      dataType == kRadarMaximumType)
    return value;
  const double t = vb::Val(threshold);
  if (t > 0 && t < 0.1 && meanRate < t) return 0;
  return value;
}

double adjustedValue(double value, const std::string& expression, ScriptControl& script) {
  if (expression.size() <= 4) return value;
  script.ExecuteStatement("P1=" + vb::CStr(value));
  return script.Eval(expression).toDouble();
}

}  // namespace fw
