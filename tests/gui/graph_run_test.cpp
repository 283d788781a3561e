// The graph window over real runs from the main window: after each station of three with
// different units the chart's title, axis, legend and scale describe that station's series, and
// after a history run they describe what the history run drew, not what an earlier run left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QValueAxis>
#include <QXYSeries>
#include <algorithm>
#include <cmath>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "gui/date_dialog.h"
#include "gui/graph_window_view.h"
#include "gui/gui_driver.h"
#include "gui/window_fixtures.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "session/session.h"
#include "support/test_session.h"

namespace fw::gui {
namespace {

// What the chart on the screen says.
struct ChartShot {
  std::string title, yTitle, caption;
  std::vector<std::string> legend;
  double yMin = 0, yMax = 0;
  int xAxes = 0, yAxes = 0;
};

ChartShot shoot(GraphWindowView* g) {
  ChartShot shot;
  QChart* c = g->chart();
  shot.title = c->title().toStdString();
  shot.caption = g->windowTitle().toStdString();
  for (QLegendMarker* m : c->legend()->markers())
    if (m->isVisible()) shot.legend.push_back(m->label().toStdString());
  shot.xAxes = static_cast<int>(c->axes(Qt::Horizontal).size());
  shot.yAxes = static_cast<int>(c->axes(Qt::Vertical).size());
  if (auto* y =
          c->axes(Qt::Vertical).isEmpty() ? nullptr : qobject_cast<QValueAxis*>(c->axes(Qt::Vertical)[0])) {
    shot.yTitle = y->titleText().toStdString();
    shot.yMin = y->min();
    shot.yMax = y->max();
  }
  return shot;
}

// Hourly values from `first` on: "Z", TAB, "mm/dd/yyyy hh:mm", TAB, value.
std::string hourlyText(vb::VbDate first, const std::vector<double>& values) {
  std::string text = "agency\tsite\tdatetime\tvalue\n";
  for (std::size_t i = 0; i < values.size(); ++i)
    text += "Z\t" + vb::Format(first + static_cast<double>(i) / 24.0, "mm/dd/yyyy hh:mm") + "\t" +
            vb::CStr(values[i]) + "\n";
  return text;
}

std::vector<double> wave(double low, double high, int n) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i)
    v.push_back(std::round((low + (high - low) * (0.5 + 0.5 * std::sin(i / 2.0))) * 10) / 10);
  return v;
}

const vb::VbDate kRunDay = 45448;  // 06/05/2024; the test clock stands at 13:15 that day

// The main window over four gauge lines of three units: Bridge Creek (flow, cfs), Markland
// (stage, ft), Davis (water temperature, f) and Davis Dam (flow, cfs), their sites in rsite.
// In real time Bridge Creek has no data; the other three give the hours of the run day.
struct ThreeUnitRun {
  fw::testing::ProgramFolder program{
      {"Write Hourly Avg= True", "Write Dailys= True"},
      {"09380000; 1101; Flow; Bridge Creek; 0; 0; ", "09380002; 2108; Stage; Markland; 0; 0; ",
       "09380003; 7103; Water Temp; Davis; 0; 0; ", "09421500; 1104; Flow; Davis Dam; 0; 0; "}};
  QtUi ui;
  FixedClock clock{fw::testing::kTestNow};
  fw::testing::ProgramSession s{ui, clock, program.folder.path()};
  MainWindow window{s};
  std::shared_ptr<FakeSources> sources = installFakeSources(s.services);
  testing::BoxCloser closer;
  std::vector<ChartShot> shots;  // the chart as each station's retrieval begins

  ThreeUnitRun() {
    fw::testing::execSql(
        program.hdb,
        "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code) "
        "values ('101', 1101, 'Bridge Creek', 1, 'cfs', '00060'), "
        "('108', 2108, 'Markland', 2, 'ft', '00065'), ('103', 7103, 'Davis', 7, 'f', '00010'), "
        "('104', 1104, 'Davis Dam', 1, 'cfs', '00060')");
    sources->replies["09380000"].Error = "Data not available.";
    sources->replies["09380002"].RetrievalText = hourlyText(kRunDay, wave(12.1, 12.9, 14));
    sources->replies["09380003"].RetrievalText = hourlyText(kRunDay, wave(61, 74, 14));
    sources->replies["09421500"].RetrievalText = hourlyText(kRunDay, wave(15000, 16000, 14));
    sources->onCall = [this](Session&, const SourceRequest&, SourceReply&, ReplyCache&) {
      if (window.graphWindow()->isVisible()) shots.push_back(shoot(window.graphWindow()));
    };
    ui.attach(s, &window, [this] { window.refresh(); });
    Form_Load(s, "");
    window.refresh();
  }
  // Switches to a history run over the last seven days: Bridge Creek now has a week of small
  // flows, Markland and Davis have no data, and Davis Dam's reply holds no value the writer can
  // draw.
  bool toHistory() {
    sources->replies["09380000"] = {hourlyText(vb::DateSerial(2024, 5, 30), wave(10, 12, 24 * 6)), "", 1, 2};
    sources->replies["09380002"] = {"", "Data not available.", 1, 2};
    sources->replies["09380003"] = {"", "Data not available.", 1, 2};
    sources->replies["09421500"] = {hourlyText(vb::DateSerial(2024, 5, 30), std::vector<double>(10, -999)),
                                    "", 1, 2};
    testing::Driver d;
    d.onModal<DateDialogView>([](DateDialogView* dialog) {
      QTest::mouseClick(dialog->findChild<QRadioButton*>("Option1_2"), Qt::LeftButton, {}, QPoint(5, 5));
      QTimer::singleShot(0, dialog, [dialog] {
        QTest::mouseClick(dialog->findChild<QPushButton*>("Command1"), Qt::LeftButton);
      });
    });
    QTest::mouseClick(window.findChild<QPushButton*>("CommandDate"), Qt::LeftButton);
    return d.finish() && !s.run.RealtimeMode;
  }
  void start() {
    shots.clear();
    QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    shots.push_back(shoot(window.graphWindow()));  // after the last station
  }
};

// Each station's series alone, under its own title and axis, on a scale that fits it: the scale
// covers the series and is not ten times wider than its range needs.
void expectDescribes(const ChartShot& shot, const std::string& site, const std::string& axis, double low,
                     double high) {
  SCOPED_TRACE(site);
  EXPECT_EQ(shot.title, site);
  EXPECT_EQ(shot.yTitle, axis);
  EXPECT_EQ(shot.legend, std::vector<std::string>{site});
  EXPECT_LE(shot.yMin, low + 1e-6 * std::fabs(low));
  EXPECT_GE(shot.yMax, high - 1e-6 * std::fabs(high));
  EXPECT_LT(shot.yMax - shot.yMin, std::max(10 * (high - low), 0.2 * high));
  EXPECT_EQ(shot.xAxes, 1);  // one set of labels along each axis, drawn once
  EXPECT_EQ(shot.yAxes, 1);
  EXPECT_EQ(shot.caption.rfind(site, 0), 0u) << shot.caption;
  EXPECT_EQ(shot.caption.find("12/30"), std::string::npos) << shot.caption;  // no empty date
}

TEST(GraphRun, AfterEachOfThreeStationsOfDifferentUnitsTheChartDescribesThatStation) {
  ThreeUnitRun r;
  r.start();
  ASSERT_TRUE(r.window.graphWindow()->isVisible());
  // Shots: as Davis begins (Markland drawn), as Davis Dam begins (Davis drawn), at the end.
  ASSERT_EQ(r.shots.size(), 3u);
  expectDescribes(r.shots[0], "Markland", "Hourly Stage, ft", 12.1, 12.9);
  expectDescribes(r.shots[1], "Davis", "Hourly Water Temp, f", 61, 74);
  expectDescribes(r.shots[2], "Davis Dam", "Hourly Flow, cfs", 15000, 16000);
  // The caption names the peak and volume of the flow.
  EXPECT_TRUE(
      std::regex_match(r.shots[2].caption, std::regex("Davis Dam, Max [0-9.]+ @ 6/5 [0-9]+:00, [0-9]+ acft")))
      << r.shots[2].caption;
}

// A history run after the real-time one (ThreeUnitRun::toHistory). The chart then shows Bridge
// Creek alone: its title, legend and axis, on a scale of its own flows, not the 16000 cfs scale
// Davis Dam left.
TEST(GraphRun, AfterAHistoryRunTheChartDescribesWhatItDrew) {
  ThreeUnitRun r;
  r.start();
  ASSERT_TRUE(r.toHistory());
  r.start();
  const ChartShot& last = r.shots.back();
  expectDescribes(last, "Bridge Creek", "Hourly Flow, cfs", 10, 12);
  EXPECT_LT(last.yMax, 20);
  // Six days of hours: the row labels are thinned, each drawn once.
  auto* x = qobject_cast<QCategoryAxis*>(r.window.graphWindow()->chart()->axes(Qt::Horizontal)[0]);
  ASSERT_NE(x, nullptr);
  const QStringList labels = x->categoriesLabels();
  EXPECT_GT(labels.size(), 3);
  EXPECT_LE(labels.size(), 60);
  // Six days of hours are too many points for markers: drawn on them they run into a band.
  for (QAbstractSeries* series : r.window.graphWindow()->chart()->series())
    if (auto* line = qobject_cast<QLineSeries*>(series)) {
      EXPECT_FALSE(line->pointsVisible());
    }
}

// The graph window opens beside the main window, at its top and as high as it: its frame (title
// bar included) is placed there, and a place above the screen's free area is moved down onto it.
TEST(GraphRun, TheGraphWindowOpensBesideTheMainWindowWithItsFrameOnTheScreen) {
  for (const int top : {30, -40}) {
    SCOPED_TRACE(top);
    ThreeUnitRun r;
    r.window.resize(300, 400);
    r.window.move(20, top);
    QApplication::processEvents();
    r.window.refresh();
    r.start();
    GraphWindowView* g = r.window.graphWindow();
    ASSERT_TRUE(g->isVisible());
    const QRect main = r.window.frameGeometry();
    const QRect frame = g->frameGeometry();
    const QRect room = g->screen()->availableGeometry();
    // Beside the main window where 480 pixels are free there, else from the screen's left edge up
    // to the main window's run buttons and log (480 pixels at least), over its settings.
    const int beside = main.right() + 1;
    const int buttons = r.window.findChild<QPushButton*>("Command1")->mapToGlobal(QPoint(0, 0)).x();
    if (room.right() + 1 - beside >= 480) {
      EXPECT_EQ(frame.left(), beside);
    } else {
      EXPECT_EQ(frame.left(), room.left());
      EXPECT_EQ(frame.width(), std::max(buttons - room.left(), std::min(480, room.width())));
    }
    EXPECT_EQ(frame.top(), std::max(main.top(), room.top()));
    EXPECT_EQ(frame.height(), r.s.form.Height / 15);
    EXPECT_GE(frame.top(), room.top());
    EXPECT_LE(frame.right(), room.right());
  }
}

// The main window over a list of many kinds, as the example's: ten gauge lines of flows, a release,
// a flow in cms, snow water, air temperature, two stages and rain, the first without data. A series
// of another data type or unit starts a fresh chart; those of the same kind go beside it.
struct ManyKindsRun {
  struct Line {
    const char *id, *dsid, *kind, *site, *unit;
    double low, high;  // its hourly values; none when low > high
  };
  static constexpr Line kLines[] = {
      {"09380000", "1101", "Flow", "Lees Ferry", "cfs", 1, 0},
      {"09380010", "1102", "Flow", "Feather R", "cfs", 3000, 5000},
      {"09380011", "1103", "Flow", "Falls R", "cfs", 600, 900},
      {"09380012", "1104", "Release", "Davis Dam", "cfs", 15000, 16000},
      {"09380013", "1105", "Flow", "Fraser R", "cms", 2500, 2900},
      {"09380014", "23106", "SWE", "Snowslide", "in", 20, 22},
      {"09380015", "7107", "Air Temp", "Davis", "f", 61, 74},
      {"09380016", "2108", "Stage", "Markland", "ft", 12.1, 12.9},
      {"09380017", "2109", "Stage", "Kiwis River", "ft", 3, 4},
      {"09380018", "10110", "Rain", "Abc Creek", "in", 0, 0.2},
  };
  std::unique_ptr<fw::testing::ProgramFolder> program;
  QtUi ui;
  FixedClock clock{fw::testing::kTestNow};
  std::unique_ptr<fw::testing::ProgramSession> s;
  std::unique_ptr<MainWindow> window;
  std::shared_ptr<FakeSources> sources;
  testing::BoxCloser closer;
  std::vector<std::vector<std::string>> drawn;    // the chart's visible texts as each station begins
  std::vector<std::pair<double, double>> ranges;  // and its Y axis range
  std::vector<int> yAxes;
  std::vector<double> tops, bottoms;  // the highest and lowest point drawn

  ManyKindsRun() {
    std::vector<std::string> lines;
    std::string sites;
    for (const Line& l : kLines) {
      lines.push_back(std::string(l.id) + "; " + l.dsid + "; " + l.kind + "; " + l.site + "; 0; 0; ");
      sites += std::string(sites.empty() ? "" : ", ") + "('" + std::string(l.dsid).substr(0, 3) + "', " +
               l.dsid + ", '" + l.site + "', " + std::to_string(std::stoi(l.dsid) / 1000) + ", '" + l.unit +
               "', '00060')";
    }
    program = std::make_unique<fw::testing::ProgramFolder>(
        std::vector<std::string>{"Write Hourly Avg= True", "Write Dailys= True"}, lines);
    fw::testing::execSql(program->hdb,
                         "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, "
                         "parameter_code) values " +
                             sites);
    s = std::make_unique<fw::testing::ProgramSession>(ui, clock, program->folder.path());
    window = std::make_unique<MainWindow>(*s);
    sources = installFakeSources(s->services);
    for (const Line& l : kLines) {
      if (l.low > l.high)
        sources->replies[l.id].Error = "Data not available.";
      else
        sources->replies[l.id].RetrievalText = hourlyText(kRunDay, wave(l.low, l.high, 14));
    }
    sources->onCall = [this](Session&, const SourceRequest&, SourceReply&, ReplyCache&) { look(); };
    ui.attach(*s, window.get(), [this] { window->refresh(); });
    Form_Load(*s, "");
    window->refresh();
  }
  void look() {
    GraphWindowView* g = window->graphWindow();
    if (!g->isVisible()) return;
    QChart* c = g->chart();
    std::vector<std::string> texts;
    for (QGraphicsItem* item : c->scene()->items())
      if (auto* t = dynamic_cast<QGraphicsTextItem*>(item);
          t != nullptr && t->isVisible() && t->opacity() > 0)
        texts.push_back(t->toPlainText().toStdString());
    drawn.push_back(texts);
    yAxes.push_back(static_cast<int>(c->axes(Qt::Vertical).size()));
    auto* y = c->axes(Qt::Vertical).isEmpty() ? nullptr : qobject_cast<QValueAxis*>(c->axes(Qt::Vertical)[0]);
    ranges.emplace_back(y ? y->min() : 0, y ? y->max() : 0);
    double top = -1e300, bottom = 1e300;
    for (QAbstractSeries* series : c->series())
      if (auto* xy = qobject_cast<QXYSeries*>(series))
        for (const QPointF& p : xy->points()) {
          top = std::max(top, p.y());
          bottom = std::min(bottom, p.y());
        }
    tops.push_back(top);
    bottoms.push_back(bottom);
  }
  void start() {
    QTest::mouseClick(window->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    look();  // after the last station
  }
};

// Over a list of many kinds the chart draws one set of axes, the current chart's: one Y axis
// title, its own, no label of an earlier chart's axis, every Y label inside the range, and the
// year under the date axis. Each chart's top value stands below the top of its range.
TEST(GraphRun, OverAListOfManyKindsEachChartDrawsOnlyItsOwnAxes) {
  ManyKindsRun r;
  r.start();
  ASSERT_GE(r.drawn.size(), 8u);
  std::set<std::string> axisTitles;
  for (const ManyKindsRun::Line& l : ManyKindsRun::kLines)
    axisTitles.insert(std::string("Hourly ") + l.kind + ", " + l.unit);
  for (std::size_t i = 0; i < r.drawn.size(); ++i) {
    SCOPED_TRACE("chart " + std::to_string(i));
    EXPECT_EQ(r.yAxes[i], 1);
    const auto [low, high] = r.ranges[i];
    int titles = 0, years = 0;
    for (const std::string& t : r.drawn[i]) {
      if (t.rfind("Hourly ", 0) == 0) {
        ++titles;
        EXPECT_TRUE(axisTitles.count(t) || t.find(" / ") != std::string::npos) << t;
      }
      if (t == "2024") {
        ++years;
        continue;
      }
      // A Y label: a number within the axis range (its thousands grouped with ",").
      std::string digits = t;
      digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
      char* end = nullptr;
      const double v = std::strtod(digits.c_str(), &end);
      if (!digits.empty() && end != nullptr && *end == '\0') {
        const double slack = 1e-6 * std::max(1.0, std::fabs(high - low));
        EXPECT_GE(v, low - slack) << t;
        EXPECT_LE(v, high + slack) << t;
      }
    }
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(years, 1);
  }
  // The top point of each chart is drawn whole: it stands below the top of the range, and the
  // lowest one above the bottom where the range does not start at 0.
  for (std::size_t i = 1; i < r.tops.size(); ++i) {
    EXPECT_LT(r.tops[i], r.ranges[i].second) << i;
    if (r.ranges[i].first > 0) {
      EXPECT_GT(r.bottoms[i], r.ranges[i].first) << i;
    }
  }
  EXPECT_EQ(r.window->graphWindow()->chart()->axes(Qt::Horizontal).size(), 1);
}

// The texts the chart draws now (titles, labels, legend), as a reader sees them.
std::vector<std::string> visibleTexts(QChart* c) {
  QApplication::processEvents();
  std::vector<std::string> texts;
  for (QGraphicsItem* item : c->scene()->items())
    if (auto* t = dynamic_cast<QGraphicsTextItem*>(item); t != nullptr && t->isVisible() && t->opacity() > 0)
      texts.push_back(t->toPlainText().toStdString());
  return texts;
}

bool holds(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A run over the given gauge lines (all with data on the run day), the chart looked at when the
// run has ended.
struct ListRun {
  struct Line {
    std::string id, dsid, kind, site, unit;
    double low, high;
  };
  std::unique_ptr<fw::testing::ProgramFolder> program;
  QtUi ui;
  FixedClock clock{fw::testing::kTestNow};
  std::unique_ptr<fw::testing::ProgramSession> s;
  std::unique_ptr<MainWindow> window;
  std::shared_ptr<FakeSources> sources;
  testing::BoxCloser closer;

  explicit ListRun(const std::vector<Line>& lines) {
    std::vector<std::string> setup;
    std::string sites;
    for (const Line& l : lines) {
      setup.push_back(l.id + "; " + l.dsid + "; " + l.kind + "; " + l.site + "; 0; 0; ");
      sites += std::string(sites.empty() ? "" : ", ") + "('" + l.dsid.substr(l.dsid.size() - 3) + "', " +
               l.dsid + ", '" + l.site + "', " + std::to_string(std::stoi(l.dsid) / 1000) + ", '" + l.unit +
               "', '00060')";
    }
    program = std::make_unique<fw::testing::ProgramFolder>(
        std::vector<std::string>{"Write Hourly Avg= True", "Write Dailys= True"}, setup);
    fw::testing::execSql(program->hdb,
                         "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, "
                         "parameter_code) values " +
                             sites);
    s = std::make_unique<fw::testing::ProgramSession>(ui, clock, program->folder.path());
    window = std::make_unique<MainWindow>(*s);
    sources = installFakeSources(s->services);
    for (const Line& l : lines)
      sources->replies[l.id].RetrievalText = hourlyText(kRunDay, wave(l.low, l.high, 14));
    ui.attach(*s, window.get(), [this] { window->refresh(); });
    Form_Load(*s, "");
    window->refresh();
  }
  void start() { QTest::mouseClick(window->findChild<QPushButton*>("Command1"), Qt::LeftButton); }
  QChart* chart() const { return window->graphWindow()->chart(); }
};

const std::vector<ListRun::Line> kFourFlows = {
    {"09380000", "1101", "Flow", "Lees Ferry", "cfs", 3000, 5000},
    {"09380010", "1102", "Flow", "Feather R", "cfs", 600, 900},
    {"09380011", "1103", "Flow", "Falls R", "cfs", 1200, 1600},
    {"09380012", "1104", "Flow", "Davis Dam", "cfs", 15000, 16000}};
const std::vector<ListRun::Line> kStorage = {
    {"09380020", "4120", "Storage", "Lake Mead", "af", 3902000, 3938000}};

// Four flows of the run day go side by side on one chart: its title names the four, not the last
// station alone; every series is drawn in one style (the same pen, and markers on all of them or
// on none); the axis holds all four.
TEST(GraphRun, FourFlowSeriesOnOneChartAreTitledForAllFourAndDrawnAlike) {
  ListRun r(kFourFlows);
  r.start();
  QChart* c = r.chart();
  EXPECT_EQ(c->title().toStdString(), "Lees Ferry, Feather R, Falls R and Davis Dam");
  std::vector<std::string> legend;
  for (QLegendMarker* m : c->legend()->markers())
    if (m->isVisible()) legend.push_back(m->label().toStdString());
  EXPECT_EQ(legend, (std::vector<std::string>{"Lees Ferry", "Feather R", "Falls R", "Davis Dam"}));
  std::set<double> pens, markerSizes;
  std::set<bool> marked;
  int lines = 0;
  for (QAbstractSeries* series : c->series())
    if (auto* line = qobject_cast<QLineSeries*>(series)) {
      ++lines;
      pens.insert(line->pen().widthF());
      marked.insert(line->pointsVisible());
      markerSizes.insert(line->markerSize());
    }
  EXPECT_EQ(lines, 4);
  EXPECT_EQ(pens.size(), 1u);
  EXPECT_EQ(marked.size(), 1u);
  EXPECT_EQ(markerSizes.size(), 1u);
  auto* y = qobject_cast<QValueAxis*>(c->axes(Qt::Vertical).value(0));
  ASSERT_NE(y, nullptr);
  EXPECT_LE(y->min(), 600);
  EXPECT_GE(y->max(), 16000);
  const std::vector<std::string> texts = visibleTexts(c);
  EXPECT_TRUE(holds(texts, "16,000") || holds(texts, "20,000"));
}

// A storage of 3.90 to 3.94 million acre-feet gets an axis of its own range with labels a reader
// takes in, not 500,000 to 4e+06.
TEST(GraphRun, AStorageOfMillionsOfAcreFeetGetsAnAxisThatFitsIt) {
  ListRun r(kStorage);
  r.start();
  auto* y = qobject_cast<QValueAxis*>(r.chart()->axes(Qt::Vertical).value(0));
  ASSERT_NE(y, nullptr);
  EXPECT_GE(y->min(), 3850000);
  EXPECT_LE(y->max(), 3960000);
  // Its labels are plain grouped digits: "3,900,000", no "4e+06".
  const std::vector<std::string> texts = visibleTexts(r.chart());
  EXPECT_TRUE(holds(texts, "3,900,000"));
  EXPECT_TRUE(holds(texts, "3,940,000") || holds(texts, "3,945,000") || holds(texts, "3,950,000"));
  for (const std::string& t : texts) EXPECT_EQ(t.find("e+"), std::string::npos) << t;
}

}  // namespace

namespace testing {

namespace {
bool grabGraph(GraphWindowView* g, const std::string& path) {
  g->raise();
  for (int i = 0; i < 20; ++i) QTest::qWait(50);
  const QRect frame = g->frameGeometry();
  const QPixmap shot = g->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  return shot.save(QString::fromStdString(path));
}
}  // namespace

// The graph window after the three-station run, on the screen, saved as a picture ("name.png");
// then after the history run that follows it ("name_history.png"); after a run of four flows
// ("name_flows.png") and one of a storage of millions of acre-feet ("name_storage.png"); then a run
// over a list of many kinds, as its seventh station begins ("name_kinds.png") and at its end
// ("name_kinds_end.png").
int saveGraphScreenshot(const std::string& path) {
  auto named = [&](const char* suffix) {
    std::string file = path;
    const std::size_t dot = file.rfind('.');
    file.insert(dot == std::string::npos ? file.size() : dot, suffix);
    return file;
  };
  {
    ThreeUnitRun r;
    r.start();
    if (!grabGraph(r.window.graphWindow(), path)) return 1;
    if (!r.toHistory()) return 1;
    r.start();
    if (!grabGraph(r.window.graphWindow(), named("_history"))) return 1;
  }
  {
    ListRun flows(kFourFlows);
    flows.start();
    if (!grabGraph(flows.window->graphWindow(), named("_flows"))) return 1;
    ListRun storage(kStorage);
    storage.start();
    if (!grabGraph(storage.window->graphWindow(), named("_storage"))) return 1;
  }
  ManyKindsRun r;
  bool grabbed = false;
  int calls = 0;
  r.sources->onCall = [&](Session&, const SourceRequest&, SourceReply&, ReplyCache&) {
    // Within the run: the window's event loop has not run since the run began.
    if (++calls == 7) grabbed = grabGraph(r.window->graphWindow(), named("_kinds"));
  };
  r.start();
  return grabbed && grabGraph(r.window->graphWindow(), named("_kinds_end")) ? 0 : 1;
}

}  // namespace testing
}  // namespace fw::gui
