#include "app/graph_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common/axis_scale.h"
#include "platform/vb/error.h"

namespace fw {

namespace {

int16_t kindOf(int16_t chartType) {
  switch (chartType) {
    case 0:
    case 1:
      return 2;
    case 4:
    case 5:
      return 3;
    default:
      return 1;
  }
}

// The range the chart would choose itself over the drawn values.
void autoRange(GraphPlot& plot) {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const GraphPlot::Series& s : plot.series)
    for (const std::optional<double>& v : s.points) {
      if (!v || (plot.logarithmic && *v <= 0)) continue;
      low = std::min(low, *v);
      high = std::max(high, *v);
    }
  if (low > high) {
    low = plot.logarithmic ? 1 : 0;
    high = plot.logarithmic ? 10 : 1;
  }
  if (plot.logarithmic) {
    plot.yMinimum = std::pow(10.0, std::floor(std::log10(low)));
    plot.yMaximum = std::pow(10.0, std::ceil(std::log10(high)));
    if (plot.yMaximum <= plot.yMinimum) plot.yMaximum = plot.yMinimum * 10;
    plot.yStep = 10;
    return;
  }
  // The scale fits the values drawn: a series of millions far from 0 keeps its rise in sight. A
  // series whose values lie nearer to 0 than they spread (a rain total growing from nothing) keeps
  // 0 on its axis.
  float lo = static_cast<float>(low);
  float hi = static_cast<float>(high);
  if (low > 0 && low <= high - low) lo = 0;
  if (high < 0 && -high <= high - low) hi = 0;
  float axisMin = 0, step = 0, axisMax = 0;
  try {
    AxisScale(lo, hi, axisMin, step, axisMax);
    plot.yMinimum = axisMin;
    plot.yMaximum = axisMax;
    plot.yStep = step;
  } catch (const vb::Error&) {
    plot.yMinimum = low;
    plot.yMaximum = high > low ? high : low + 1;
    plot.yStep = (plot.yMaximum - plot.yMinimum) / 5;
  }
}

// A point on the top or the bottom of a linear range would be drawn half outside the plot and cut
// off: the range then goes one step further (down no further than 0 when it stood above 0).
void headroom(GraphPlot& plot) {
  if (plot.logarithmic || plot.yStep <= 0) return;
  double high = -std::numeric_limits<double>::infinity(), low = -high;
  for (const GraphPlot::Series& s : plot.series)
    for (const std::optional<double>& v : s.points)
      if (v && std::isfinite(*v)) {
        high = std::max(high, *v);
        low = std::min(low, *v);
      }
  const double slack = 1e-9 * std::max({1.0, std::fabs(plot.yMaximum), std::fabs(plot.yMinimum)});
  if (high >= plot.yMaximum - slack) plot.yMaximum += plot.yStep;
  if (low <= plot.yMinimum + slack && plot.yMinimum > 0)
    plot.yMinimum = std::max(0.0, plot.yMinimum - plot.yStep);
}

// The title of several series: their names, or their number and common kind.
std::string severalTitle(const GraphPlot& plot, const std::string& kind) {
  constexpr std::size_t kLongestTitle = 80;
  std::vector<std::string> names;
  for (const GraphPlot::Series& s : plot.series)
    if (!s.name.empty() && std::find(names.begin(), names.end(), s.name) == names.end())
      names.push_back(s.name);
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i)
    joined += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  if (!joined.empty() && joined.size() <= kLongestTitle) return joined;
  return std::to_string(plot.series.size()) + " series" + (kind.empty() ? std::string() : ": " + kind);
}

// The labels of a linear value axis, one a step.
void valueLabels(GraphPlot& plot) {
  plot.yLabels.clear();
  if (plot.logarithmic || !(plot.yStep > 0) || !(plot.yMaximum > plot.yMinimum)) return;
  const int decimals = axisDecimals(plot.yStep);
  const double steps = (plot.yMaximum - plot.yMinimum) / plot.yStep;
  if (!std::isfinite(steps) || steps > 1000) return;
  const long last = std::lround(steps);
  for (long k = 0; k <= last; ++k) {
    const double v = k == last ? plot.yMaximum : plot.yMinimum + static_cast<double>(k) * plot.yStep;
    plot.yLabels.emplace_back(v, axisNumber(v, decimals));
  }
}

}  // namespace

int axisDecimals(double step) {
  step = std::fabs(step);
  for (int d = 0; d < 6; ++d) {
    const double scaled = step * std::pow(10.0, d);
    if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, scaled)) return d;
  }
  return 6;
}

std::string axisNumber(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 6);
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(std::fabs(value) * scale);
  const bool negative = value < 0 && rounded != 0;
  // The whole part and the decimals as digits, without the exponent a large value would get.
  const double whole = std::floor(rounded / scale);
  const double fraction = rounded - whole * scale;
  char buffer[400];  // room for the digits of the largest double
  std::snprintf(buffer, sizeof buffer, "%.0f", whole);
  std::string digits = buffer;
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  if (decimals > 0) {
    std::snprintf(buffer, sizeof buffer, "%0*.0f", decimals, fraction);
    grouped += '.';
    grouped += buffer;
  }
  return (negative ? "-" : "") + grouped;
}

GraphPlot graphPlot(const GraphModel& chart, const GraphWindow& window) {
  GraphPlot plot;
  plot.kind = kindOf(window.ChartType);
  plot.threeD = window.is3D();
  plot.logarithmic = window.YScaleType == 1;
  plot.markers = window.MarkersVisible;
  plot.line = window.LineVisible;
  plot.title = chart.ChartTitle;
  plot.yTitle = chart.YAxisTitle;
  plot.xTitle = chart.XAxisTitle;
  plot.caption = chart.Caption;
  plot.backdrop = window.BackdropColor;

  const int32_t rows = chart.RowCount();
  for (int32_t c = 1; c <= chart.ColumnCount(); ++c) {
    GraphPlot::Series series;
    series.name = chart.columnLabel(c);
    if (series.name.empty()) series.name = "C" + std::to_string(c);
    series.points.reserve(static_cast<std::size_t>(rows));
    for (int32_t r = 1; r <= rows; ++r) series.points.push_back(chart.data(r, c));
    plot.series.push_back(std::move(series));
  }

  const int32_t perLabel = std::max<int32_t>(1, chart.XAxis.DivisionsPerLabel);
  const int32_t perTick = std::max<int32_t>(1, chart.XAxis.DivisionsPerTick);
  plot.xLabels.resize(static_cast<std::size_t>(rows));
  plot.xTicks.resize(static_cast<std::size_t>(rows));
  for (int32_t r = 1; r <= rows; ++r) {
    if ((r - 1) % perLabel == 0) plot.xLabels[static_cast<std::size_t>(r - 1)] = chart.rowLabel(r);
    plot.xTicks[static_cast<std::size_t>(r - 1)] = (r - 1) % perTick == 0;
  }

  const GraphModel::ValueScale& y = chart.YAxis;
  if (y.Auto || plot.logarithmic || y.Maximum <= y.Minimum) {
    autoRange(plot);
  } else {
    plot.yMinimum = y.Minimum;
    plot.yMaximum = y.Maximum;
    plot.yStep = (y.Maximum - y.Minimum) / std::max<int16_t>(1, y.MajorDivision);
  }
  headroom(plot);
  valueLabels(plot);
  if (plot.series.size() > 1) plot.title = severalTitle(plot, chart.YAxisTitle);
  return plot;
}

}  // namespace fw
