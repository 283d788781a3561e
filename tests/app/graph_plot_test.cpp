// Stored hourly series drawn through the writer and turned into plain plot data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/graph_plot.h"
#include "store/hourly_writer.h"
#include "store/stored_rows.h"
#include "support/test_session.h"

namespace fw {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

const vb::VbDate kDay = 45448;  // 06/05/2024
vb::VbDate h(double hours) {
  return vb::roundToSecond(kDay + hours / 24.0);
}

class GraphPlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = testing::openTestHdb(s, testing::HdbEngine::AdoSqlite);
    s.settings.writeHourly = true;
    s.graph.FrmGraph.Visible = true;
  }
  // Three days of hourly flow from 02:00 of the first: 10 cfs with a low of 3.2 at the start and
  // a peak of 47 on the second morning.
  void threeDaysOfFlow(double startHour = 2) {
    s.store.HourSeries.clear();
    for (int n = 0; n < 72 - static_cast<int>(startHour); ++n) {
      const double hour = startHour + n;
      double v = 10;
      if (n == 0) v = 3.2;
      if (hour == 30) v = 47;
      s.store.HourSeries.push_back({h(hour), v, 0});
    }
    s.store.DayMaxSeries = {{0, 0, 0}, {h(startHour + 1), 10, 0}, {h(30), 47, 0}, {h(50), 10, 0}};
    s.store.DayMinSeries = {{0, 0, 0}, {h(startHour), 3.2, 0}, {h(25), 10, 0}, {h(49), 10, 0}};
  }
  int32_t write(int16_t valueCode = 1, int32_t dailyCount = 3) {
    int32_t last = static_cast<int32_t>(s.store.HourSeries.size()) - 1;
    hdbhourly(s, "1001", dailyCount, 2, 0, last, valueCode, "", 0, h(13.25));
    return last;
  }

  testing::TestSession t;
  Session& s = t.s;
  std::filesystem::path file;
};

TEST_F(GraphPlotTest, AStoredFlowSeries) {
  s.graph.FrmGraph.ChartTitle = "Gauge A";
  s.graph.FrmGraph.Caption = "Gauge A";
  threeDaysOfFlow();
  write();
  const auto rows = testing::storedRows(file, "rhour");
  ASSERT_EQ(rows.size(), 70u);
  EXPECT_EQ(rows.front(), (testing::Stored{h(2), 3.2, 2}));
  EXPECT_EQ(rows[28], (testing::Stored{h(30), 47, 2}));

  const GraphPlot p = graphPlot(s.graph.FrmGraph, s.graph.GraphWin);
  EXPECT_EQ(p.yMinimum, 0);
  EXPECT_EQ(p.yMaximum, 50);
  EXPECT_EQ(p.yStep, 5);
  ASSERT_EQ(p.series.size(), 1u);
  EXPECT_EQ(p.series[0].name, "Gauge A");
  ASSERT_EQ(p.series[0].points.size(), 72u);
  // The hours before the first value are empty points.
  EXPECT_FALSE(p.series[0].points[0].has_value());
  EXPECT_FALSE(p.series[0].points[1].has_value());
  EXPECT_NEAR(*p.series[0].points[2], 3.2, 1e-6);
  EXPECT_EQ(*p.series[0].points[30], 47);
  EXPECT_EQ(p.xLabels[0], "Jun05");
  EXPECT_EQ(p.xLabels[1], "");  // between labels
  EXPECT_EQ(p.xLabels[12], "12:00");
  EXPECT_TRUE(p.xTicks[12]);
  EXPECT_FALSE(p.xTicks[13]);
  EXPECT_EQ(p.kind, 1);
  EXPECT_FALSE(p.threeD);
  EXPECT_FALSE(p.logarithmic);
  EXPECT_THAT(p.caption, HasSubstr(", Max 47 @ 6/6 6:00, "));
  EXPECT_THAT(p.caption, EndsWith(" acft"));

  // "Add": the next series of the same day goes beside it under its own name.
  graph_window::Command3_Click(s);
  s.graph.FrmGraph.ChartTitle = "Gauge B";
  threeDaysOfFlow(0);
  write();
  const GraphPlot two = graphPlot(s.graph.FrmGraph, s.graph.GraphWin);
  ASSERT_EQ(two.series.size(), 2u);
  EXPECT_EQ(two.series[0].name, "Gauge A");
  EXPECT_EQ(two.series[1].name, "Gauge B");
  EXPECT_NEAR(*two.series[1].points[0], 3.2, 1e-6);

  // A series of another day starts the chart again, even with Add.
  s.graph.FrmGraph.ChartTitle = "Gauge C";
  s.store.HourSeries = {{h(24 * 5 + 1), 4, 0}, {h(24 * 5 + 2), 6, 0}};
  s.store.DayMaxSeries = {{0, 0, 0}, {h(24 * 5 + 2), 6, 0}};
  s.store.DayMinSeries = {{0, 0, 0}, {h(24 * 5 + 1), 4, 0}};
  write(1, 1);
  const GraphPlot fresh = graphPlot(s.graph.FrmGraph, s.graph.GraphWin);
  ASSERT_EQ(fresh.series.size(), 1u);
  EXPECT_EQ(fresh.series[0].name, "Gauge C");
}

TEST_F(GraphPlotTest, RainIsDrawnAsItsTotalOnTheChartsOwnScale) {
  s.store.HourSeries = {{h(0), 0.1, 0}, {h(1), 0.2, 0}, {h(2), 0.3, 0}};
  s.store.DayMaxSeries = {{0, 0, 0}, {h(2), 0.3, 0}};
  s.store.DayMinSeries = {{0, 0, 0}, {h(0), 0.1, 0}};
  write(10, 1);
  const GraphPlot p = graphPlot(s.graph.FrmGraph, s.graph.GraphWin);
  ASSERT_EQ(p.series.size(), 1u);
  EXPECT_EQ(p.series[0].name, "C1");  // no title given
  EXPECT_NEAR(*p.series[0].points[2], 0.6, 1e-9);
  EXPECT_EQ(p.yMinimum, 0);
  EXPECT_GE(p.yMaximum, 0.6);
  EXPECT_GT(p.yStep, 0);
}

// Four flow series added side by side: the chart's title names the four (not the last station
// alone), or, when their names make too long a title, their number and common kind; the axis fits
// all four.
TEST_F(GraphPlotTest, AFourSeriesChartIsTitledForItsSeriesAndItsAxisFitsThemAll) {
  const std::vector<std::pair<std::string, double>> gauges = {
      {"Lees Ferry", 1}, {"Feather R", 2}, {"Falls R", 3}, {"Davis Dam", 4}};
  for (const auto& [name, factor] : gauges) {
    graph_window::Command3_Click(s);  // "Add"
    s.graph.FrmGraph.ChartTitle = name;
    s.graph.FrmGraph.YAxisTitle = "Hourly Flow, cfs";
    threeDaysOfFlow();
    for (SeriesPoint& e : s.store.HourSeries) e.value *= factor;
    for (auto* days : {&s.store.DayMaxSeries, &s.store.DayMinSeries})
      for (SeriesPoint& e : *days) e.value *= factor;
    write();
  }
  const GraphPlot p = graphPlot(s.graph.FrmGraph, s.graph.GraphWin);
  ASSERT_EQ(p.series.size(), 4u);
  EXPECT_EQ(p.title, "Lees Ferry, Feather R, Falls R and Davis Dam");
  EXPECT_EQ(p.yTitle, "Hourly Flow, cfs");
  // 3.2 .. 188 cfs over the four: a round axis from 0 that holds the top.
  EXPECT_EQ(p.yMinimum, 0);
  EXPECT_GE(p.yMaximum, 188);
  EXPECT_LE(p.yMaximum, 250);
  ASSERT_FALSE(p.yLabels.empty());
  EXPECT_EQ(p.yLabels.front().second, "0");
  EXPECT_EQ(p.yLabels.back().first, p.yMaximum);

  // Names that make too long a title: their number and common kind.
  GraphModel chart = s.graph.FrmGraph;
  for (int32_t c = 1; c <= chart.ColumnCount(); ++c)
    chart.setColumnLabel(c, "A rather long gauge name number " + std::to_string(c));
  EXPECT_EQ(graphPlot(chart, s.graph.GraphWin).title, "4 series: Hourly Flow, cfs");
  // One series keeps its own title.
  chart.setColumnCount(1);
  chart.ChartTitle = "Lees Ferry";
  EXPECT_EQ(graphPlot(chart, s.graph.GraphWin).title, "Lees Ferry");
}

// A reservoir's storage of 3.90 to 3.94 million acre-feet: the axis fits the series' own range
// (not 500,000 to 4,000,000), so the week's 36,000 af rise fills the chart, and its labels are
// plain grouped digits.
TEST_F(GraphPlotTest, LargeValuesGetAnAxisThatFitsThemWithPlainGroupedDigits) {
  s.graph.FrmGraph.ChartTitle = "Lake Mead";
  s.store.HourSeries.clear();
  s.store.DayMaxSeries = {{0, 0, 0}};
  s.store.DayMinSeries = {{0, 0, 0}};
  for (int day = 0; day < 7; ++day) {
    for (int hour = 0; hour < 24; ++hour)
      s.store.HourSeries.push_back({h(24 * day + hour), 3902000.0 + 6000.0 * day + 200.0 * hour, 0});
    s.store.DayMaxSeries.push_back({h(24 * day + 23), 3902000.0 + 6000.0 * day + 4600.0, 0});
    s.store.DayMinSeries.push_back({h(24 * day), 3902000.0 + 6000.0 * day, 0});
  }
  write(4, 7);
  const GraphPlot p = graphPlot(s.graph.FrmGraph, s.graph.GraphWin);
  EXPECT_GE(p.yMinimum, 3850000);
  EXPECT_LE(p.yMinimum, 3902000);
  EXPECT_GE(p.yMaximum, 3942600);
  EXPECT_LE(p.yMaximum, 3960000);
  // The rise is at least half the axis.
  EXPECT_GT(36000 / (p.yMaximum - p.yMinimum), 0.5);
  ASSERT_GE(p.yLabels.size(), 5u);
  EXPECT_EQ(p.yLabels.front().second, "3,900,000");
  for (const auto& [value, label] : p.yLabels) {
    EXPECT_EQ(label.find('e'), std::string::npos) << label;
    EXPECT_EQ(label, axisNumber(value, 0));
  }
}

TEST(AxisNumbers, PlainDigitsGroupedByThousandsWithTheStepsDecimals) {
  struct Case {
    double value;
    int decimals;
    const char* shown;
  };
  for (const Case& c :
       {Case{3905000, 0, "3,905,000"}, Case{0, 0, "0"}, Case{999, 0, "999"}, Case{1000, 0, "1,000"},
        Case{-1250.5, 1, "-1,250.5"}, Case{0.05, 2, "0.05"}, Case{-0.0001, 2, "0.00"},
        Case{12345678901.0, 0, "12,345,678,901"}, Case{2.5, 1, "2.5"}})
    EXPECT_EQ(axisNumber(c.value, c.decimals), c.shown) << c.value;
  for (const auto& [step, decimals] : std::vector<std::pair<double, int>>{
           {5000, 0}, {1, 0}, {0.5, 1}, {0.05, 2}, {0.2, 1}, {0.25, 2}, {0.02, 2}})
    EXPECT_EQ(axisDecimals(step), decimals) << step;
}

TEST(GraphPlotKindTest, ChartTypesLogAxisAndEmptyChart) {
  GraphModel chart;
  GraphWindow window;
  struct Case {
    int16_t type, kind;
    bool threeD;
  };
  for (const Case& c : {Case{0, 2, true}, Case{1, 2, false}, Case{2, 1, true}, Case{3, 1, false},
                        Case{4, 3, true}, Case{5, 3, false}}) {
    window.ChartType = c.type;
    const GraphPlot p = graphPlot(chart, window);
    EXPECT_EQ(p.kind, c.kind) << c.type;
    EXPECT_EQ(p.threeD, c.threeD) << c.type;
  }
  // A log axis spans the positive values in powers of ten, whatever the writer's range.
  chart.setRowCount(3);
  chart.setColumnCount(1);
  chart.SetData(1, 1, 0, false);
  chart.SetData(2, 1, 3, false);
  chart.SetData(3, 1, 420, false);
  chart.YAxis.Auto = false;
  chart.YAxis.Minimum = 0;
  chart.YAxis.Maximum = 500;
  chart.YAxis.MajorDivision = 5;
  window.YScaleType = 1;
  GraphPlot p = graphPlot(chart, window);
  EXPECT_TRUE(p.logarithmic);
  EXPECT_EQ(p.yMinimum, 1);
  EXPECT_EQ(p.yMaximum, 1000);
  window.YScaleType = 0;
  p = graphPlot(chart, window);
  EXPECT_EQ(p.yMaximum, 500);
  EXPECT_EQ(p.yStep, 100);
}

}  // namespace
}  // namespace fw
