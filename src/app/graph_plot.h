#pragma once
// The graph window's chart as plain data a view draws without knowing the chart's rules: the
// series with their points and legend names, the X labels and ticks, the Y range, the chart kind.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/graph_window.h"
#include "session/forms/graph_model.h"

namespace fw {

struct GraphPlot {
  struct Series {
    std::string name;                           // the legend's text
    std::vector<std::optional<double>> points;  // one per row; an empty point breaks the line
  };
  std::vector<Series> series;
  std::vector<std::string> xLabels;  // per row; empty where no label is drawn
  std::vector<bool> xTicks;          // per row: a tick before it
  double yMinimum = 0, yMaximum = 1, yStep = 0.2;
  // On a linear axis, the value of every step from yMinimum to yMaximum and its label: plain digits
  // grouped by thousands ("3,905,000"), as many decimals as the step needs, never an exponent.
  std::vector<std::pair<double, std::string>> yLabels;
  bool logarithmic = false;  // values <= 0 are left out on a log axis
  int16_t kind = 1;          // 1 line, 2 bar, 3 area
  bool threeD = false;
  bool markers = true, line = true;
  // The chart title: the series' own title for one series; for several, their names ("A, B and
  // C") or, when those make too long a title, how many there are and their common kind ("6 series:
  // Hourly Flow, cfs").
  std::string title;
  std::string yTitle;  // the Y axis title
  std::string xTitle;  // the X axis title: the year of the rows
  std::string caption;
  vb::Color backdrop = GraphWindow::kWindowGrey;
};

// The chart and its window as drawn now. Column n's legend name is the title the chart had when
// the writer took the column, else "Cn".
GraphPlot graphPlot(const GraphModel& chart, const GraphWindow& window);

// A value as the value axis shows it: `decimals` decimals, thousands grouped with ",", a "-" for a
// negative value and no exponent (3905000 with 0 decimals is "3,905,000", -0.25 with 2 "-0.25").
std::string axisNumber(double value, int decimals);
// The decimals a step of the value axis needs (0.05 needs 2, 5000 none), at most 6.
int axisDecimals(double step);

}  // namespace fw
