// The graph window on the offscreen platform: its buttons, the option list, saving and printing,
// over a chart the hourly writer filled from two stored flow series.
#include "gui/graph_window_view.h"

#include <gtest/gtest.h>

#include <QAreaSeries>
#include <QBarSeries>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QLogValueAxis>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cmath>

#include "app/graph_window.h"
#include "gui/gui_driver.h"
#include "gui/main_window.h"
#include "gui/qt_ui.h"
#include "gui/window_fixtures.h"
#include "platform/vb/format.h"
#include "session/session.h"
#include "store/hourly_writer.h"
#include "store/stored_rows.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw::gui {
namespace {

const vb::VbDate kDay = 45448;  // 06/05/2024
// Converts an hour offset into a VbDate by adding it as a fraction of a day after kDay, rounded to
// the whole second; for example, hour 36 gives kDay + 1.5.
vb::VbDate hourOf(double hours) {
  return vb::roundToSecond(kDay + hours / 24.0);
}

// Three days of hourly flow with a flood peak; the daily extremes the writer scales the chart by.
void storeFlow(Session& s, const std::string& dsid, const std::string& title, double base, double peak,
               double peakHour) {
  s.graph.FrmGraph.ChartTitle = title;
  s.store.HourSeries.clear();
  for (int n = 0; n < 72; ++n) {
    // A bell-shaped flood on a flat base that is 7 hours wide; at n == peakHour the value is base
    // + peak, so Bridge Creek tops out at 12 + 30 = 42 at hour 30. Each value is rounded to one
    // decimal.
    const double v = base + peak * std::exp(-std::pow((n - peakHour) / 7.0, 2));
    s.store.HourSeries.push_back({hourOf(n), std::round(v * 10) / 10, 0});
  }
  // A zero row sits at index 0, so the three days land at indices 1 to 3 after the loop.
  s.store.DayMaxSeries = {{0, 0, 0}};
  s.store.DayMinSeries = {{0, 0, 0}};
  for (int d = 0; d < 3; ++d) {
    // lo and hi both start at the day's first hour; the strict comparisons keep the earliest hour
    // when values tie.
    std::size_t lo = static_cast<std::size_t>(d * 24), hi = lo;
    for (std::size_t n = lo; n < static_cast<std::size_t>(d * 24 + 24); ++n) {
      if (s.store.HourSeries[n].value < s.store.HourSeries[lo].value) lo = n;
      if (s.store.HourSeries[n].value > s.store.HourSeries[hi].value) hi = n;
    }
    s.store.DayMaxSeries.push_back(s.store.HourSeries[hi]);
    s.store.DayMinSeries.push_back(s.store.HourSeries[lo]);
  }
  // The index of the final hour: 71 for 72 rows.
  int32_t last = static_cast<int32_t>(s.store.HourSeries.size()) - 1;
  // Writes the hourly rows 0 through last under dsid; the first test expects all 72 rows of each
  // id in rhour.
  hdbhourly(s, dsid, 3, 2, 0, last, 1, "", 0, hourOf(60));
}

// Builds the whole scene: an SQLite test store, hourly writing turned on, and two stations put on
// one chart in this order.
struct GraphFixture : testing::SessionWindow {
  GraphWindowView* graph = window.graphWindow();
  std::filesystem::path hdb;

  GraphFixture() {
    // The store must be open before storeFlow writes to it.
    hdb = fw::testing::openTestHdb(s, fw::testing::HdbEngine::AdoSqlite);
    s.settings.writeHourly = true;
    // Visible is set in the model first; refresh() later carries it onto the Qt window.
    s.graph.FrmGraph.Visible = true;
    graph_window::loadOnce(s);
    storeFlow(s, "1001", "Bridge Creek", 12, 30, 30);
    graph_window::Command3_Click(s);  // "Add": the second station goes beside the first
    storeFlow(s, "1002", "Mill Creek", 6, 18, 38);
    // A fixed size so that the click points and the mapped chart positions fall on the plot.
    graph->resize(900, 560);
    window.refresh();
  }
  template <typename W>
  W* find(const char* name) {
    return testing::findNamed<W>(graph, name);
  }
  // A right button click on the chart viewport opens the option list "List1", which is returned
  // for choose().
  QListWidget* rightClickAt(QPoint at) {
    QTest::mouseClick(graph->chartView()->viewport(), Qt::RightButton, {}, at);
    return find<QListWidget>("List1");
  }
  // The entry must match exactly once. ASSERT_EQ only leaves this helper, so the calling test goes
  // on even after a failed match. The click lands on the centre of the item's visual rectangle.
  void choose(QListWidget* list, const char* entry) {
    const auto items = list->findItems(QString::fromLatin1(entry), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << entry;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
  }
};

TEST(GraphWindowView, ShowsBothStoredStationsAndTheButtonsSetTheRunFlags) {
  GraphFixture f;
  ASSERT_TRUE(f.graph->isVisible());
  EXPECT_EQ(fw::testing::storedRows(f.hdb, "rhour").size(), 72u);
  EXPECT_EQ(fw::testing::countRows(f.hdb, "select * from rhour where datatype_site_id=1002"), 72);
  QChart* chart = f.graph->chart();
  QStringList names;
  // Only visible markers count, so hidden markers such as 3D shadows are left out.
  for (QLegendMarker* m : chart->legend()->markers())
    if (m->isVisible()) names << m->label();
  EXPECT_EQ(names, (QStringList{"Bridge Creek", "Mill Creek"}));
  // Two series on one chart: the title names both, not the last station alone.
  EXPECT_EQ(chart->title(), QStringLiteral("Bridge Creek and Mill Creek"));

  QTest::mouseClick(f.find<QPushButton>("Command1"), Qt::LeftButton);  // "Next"
  // "Next" also sets CompareOn to -1.
  EXPECT_TRUE(f.s.graph.GraphNext);
  EXPECT_EQ(f.s.wizard.WhatIf.CompareOn, -1);
  QTest::mouseClick(f.find<QPushButton>("Command4"), Qt::LeftButton);  // "OverWrite"
  EXPECT_TRUE(f.s.graph.GraphAdd && f.s.graph.GraphOverwrite && !f.s.graph.GraphNext);
  QTest::mouseClick(f.find<QPushButton>("Command3"), Qt::LeftButton);  // "Add"
  EXPECT_TRUE(f.s.graph.GraphAdd && !f.s.graph.GraphOverwrite);

  // A left click before "Continue" holds nothing; after it, it holds the run and brings the
  // buttons back.
  QWidget* chartArea = f.graph->chartView()->viewport();
  QTest::mouseClick(chartArea, Qt::LeftButton, {}, QPoint(300, 200));
  EXPECT_FALSE(f.s.graph.GraphWait);
  QTest::mouseClick(f.find<QPushButton>("Command2"), Qt::LeftButton);  // "Continue"
  EXPECT_TRUE(f.s.graph.GraphNoPause);
  for (const char* b : {"Command1", "Command2", "Command3", "Command4"})
    EXPECT_FALSE(f.find<QPushButton>(b)->isVisible()) << b;
  QTest::mouseClick(chartArea, Qt::LeftButton, {}, QPoint(300, 200));
  EXPECT_TRUE(f.s.graph.GraphWait);
  EXPECT_FALSE(f.s.graph.GraphNoPause);
  for (const char* b : {"Command1", "Command2", "Command3", "Command4"})
    EXPECT_TRUE(f.find<QPushButton>(b)->isVisible()) << b;

  // The buttons lie along the bottom as the model placed them, in pixels.
  const GraphButton& next = f.s.graph.GraphWin.Command1;
  // The model keeps button positions in units of 15 per pixel, so dividing by 15 must give the
  // widget geometry.
  EXPECT_EQ(f.find<QPushButton>("Command1")->geometry().left(), next.Left / 15);
  // QRect::bottom() is top + height - 1, hence the + 1 before comparing with Top + Height.
  EXPECT_EQ(f.find<QPushButton>("Command1")->geometry().bottom() + 1, (next.Top + next.Height) / 15);
}

TEST(GraphWindowView, ARunHeldByALeftClickIsReleasedByAddFromATimer) {
  GraphFixture f;
  // Pressing "Continue" through the model sets GraphNoPause, so the next left click holds the run.
  graph_window::Command2_Click(f.s);
  QTest::mouseClick(f.graph->chartView()->viewport(), Qt::LeftButton, {}, QPoint(300, 200));
  ASSERT_TRUE(f.s.graph.GraphWait);
  // Brings the buttons back onto the view so the timer can click "Add".
  f.window.refresh();
  // The click fires 100 ms later, from inside the wait loop below.
  QTimer::singleShot(100, [&f] { QTest::mouseClick(f.find<QPushButton>("Command3"), Qt::LeftButton); });
  // The run's wait: the event loop turns until the flag clears.
  for (int i = 0; i < 300 && f.s.graph.GraphWait; ++i) {
    f.ui.doEvents();
    QTest::qWait(10);
  }
  EXPECT_FALSE(f.s.graph.GraphWait);
  EXPECT_TRUE(f.s.graph.GraphAdd);
}

TEST(GraphWindowView, TheRightClickListMovesAndItsOptionsRedrawTheChart) {
  GraphFixture f;
  QListWidget* list = f.rightClickAt(QPoint(120, 90));
  ASSERT_TRUE(list->isVisible());
  // The list opens at the click point, in viewport coordinates.
  EXPECT_EQ(list->pos(), QPoint(120, 90));
  EXPECT_EQ(list->count(), 7);
  f.rightClickAt(QPoint(200, 150));
  EXPECT_EQ(list->pos(), QPoint(200, 150));  // an open list moves to the new click

  f.choose(list, "Log Yaxis");
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(f.s.graph.GraphWin.YScaleType, 1);
  // Choosing "Log Yaxis" renames entry 2 so the same slot switches the axis back.
  EXPECT_EQ(list->item(2)->text(), QStringLiteral("Normal Yaxis"));
  bool log = false;
  // Log scale shows as a QLogValueAxis among the vertical axes.
  for (QAbstractAxis* a : f.graph->chart()->axes(Qt::Vertical)) log = log || qobject_cast<QLogValueAxis*>(a);
  EXPECT_TRUE(log);
  f.rightClickAt(QPoint(200, 150));
  f.choose(list, "Normal Yaxis");
  EXPECT_EQ(f.s.graph.GraphWin.YScaleType, 0);

  f.rightClickAt(QPoint(200, 150));
  f.choose(list, "Bar/Line");  // line to bar
  EXPECT_EQ(f.s.graph.GraphWin.ChartType, 1);
  // In bar form both stations share one QBarSeries, holding one set per station.
  ASSERT_EQ(f.graph->chart()->series().size(), 1);
  auto* bars = qobject_cast<QBarSeries*>(f.graph->chart()->series().front());
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(bars->count(), 2);
  f.rightClickAt(QPoint(200, 150));
  // "Bar/Line" steps through the types in turn: line, then bar, then area.
  f.choose(list, "Bar/Line");  // bar to area
  EXPECT_NE(qobject_cast<QAreaSeries*>(f.graph->chart()->series().front()), nullptr);
}

TEST(GraphWindowView, HoverReadsThePointAndThreeDCastsAShadowOutsideTheLegend) {
  GraphFixture f;
  QChart* chart = f.graph->chart();
  // Row 31 of the first station: 06/06 06:00.
  const double value = *f.s.graph.FrmGraph.data(31, 1);
  // Row 31 is plotted at x = 30, one less than the row number; the point is mapped from chart to
  // scene to view coordinates.
  const QPointF inChart = chart->mapToPosition(QPointF(30, value), chart->series().front());
  const QPoint inView = f.graph->chartView()->mapFromScene(chart->mapToScene(inChart));
  // The hover handler is called directly with the view point, not through a mouse move.
  f.graph->chartMoved(inView);
  // The tooltip reads "value, row label".
  EXPECT_EQ(f.s.graph.GraphWin.ToolTipText, vb::CStr(value) + ", " + f.s.graph.FrmGraph.rowLabel(31));
  EXPECT_EQ(f.graph->chartView()->toolTip().toStdString(), f.s.graph.GraphWin.ToolTipText);
  f.graph->chartMoved(QPoint(2, 2));  // off the plot
  EXPECT_EQ(f.s.graph.GraphWin.ToolTipText, "");

  const int flat = static_cast<int>(chart->series().size());
  QListWidget* list = f.rightClickAt(QPoint(200, 150));
  f.choose(list, "2D/3D");
  EXPECT_EQ(f.s.graph.GraphWin.ChartType, 2);
  // 3D adds one shadow series per series, doubling the count.
  EXPECT_EQ(static_cast<int>(chart->series().size()), 2 * flat);
  QTest::qWait(50);  // the legend lays its new markers out
  int shown = 0;
  for (QLegendMarker* m : chart->legend()->markers()) shown += m->isVisible() ? 1 : 0;
  // The legend still shows just the two stations and no shadows.
  EXPECT_EQ(shown, 2);
}

TEST(GraphWindowView, SaveAsPngWritesAPictureQImageReads) {
  GraphFixture f;
  struct Case {
    const char* name;
    const char* format;
  };
  // The upper case ".PNG" and the ".bmp" check that the written format follows the extension
  // whatever its case.
  for (const Case& c : {Case{"graph one.PNG", "png"}, Case{"graph two.bmp", "bmp"}}) {
    const QString target = QString::fromStdString((f.folder / c.name).string());
    testing::Driver d;
    // The name typed into the dialog's file name box, as a user would.
    d.then([&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return false;
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (name == nullptr) return false;
      name->setText(target);
      static_cast<QDialog*>(dialog)->accept();
      return true;
    });
    std::string confirmation;
    // Records the text of the confirmation box and dismisses the box.
    d.onModal<QMessageBox>([&](QMessageBox* box) {
      confirmation = box->text().toStdString();
      box->accept();
    });
    QListWidget* list = f.rightClickAt(QPoint(150, 100));
    f.choose(list, "Save as PNG");
    ASSERT_TRUE(d.finish()) << c.name;
    EXPECT_EQ(confirmation, "Picture saved to file.");
    QImageReader reader(target);
    // QImageReader detects the format from the file's contents, so this checks what was written,
    // not only the file name.
    EXPECT_EQ(reader.format().toStdString(), c.format) << c.name;
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << c.name;
    // The picture is the size of the whole graph window.
    EXPECT_EQ(image.size(), f.graph->size());
    // No ".part" file is left beside the target.
    EXPECT_FALSE(std::filesystem::exists(f.folder / (std::string(c.name) + ".part")));
  }
}

TEST(GraphWindowView, PrintWithoutAPrinterGivesAPdfInTheProgramFolder) {
  // Only the no-printer path is tested, where printing falls back to a PDF.
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "a printer is installed";
  GraphFixture f;
  testing::Driver d;
  d.then([&f] {
    auto* printers = f.graph->findChild<QListWidget*>("ListPrinters");
    if (printers == nullptr || !printers->isVisible()) return false;
    // The printer list begins with "Default Printer" and ends with "Cancel"; clicking item 0
    // prints.
    EXPECT_EQ(printers->item(0)->text(), QStringLiteral("Default Printer"));
    EXPECT_EQ(printers->item(printers->count() - 1)->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(printers->viewport(), Qt::LeftButton, {},
                      printers->visualItemRect(printers->item(0)).center());
    return true;
  });
  QListWidget* list = f.rightClickAt(QPoint(150, 100));
  f.choose(list, "Print");
  ASSERT_TRUE(d.finish());
  const std::filesystem::path pdf = f.folder / "Flumewright_graph.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // A PDF file starts with the "%PDF-" signature.
  EXPECT_EQ(fw::testing::readFile(pdf).substr(0, 5), "%PDF-");
  EXPECT_FALSE(f.graph->findChild<QListWidget*>("ListPrinters")->isVisible());

  // Closing the window while the printer list waits ends the wait as "Cancel".
  std::filesystem::remove(pdf);
  testing::Driver closer;
  closer.then([&f] {
    auto* printers = f.graph->findChild<QListWidget*>("ListPrinters");
    // Waits until the printer list is up, then closes the window while the print waits on it.
    if (!printers->isVisible()) return false;
    f.graph->close();
    return true;
  });
  // Shows the window again through the model so the option list can be opened for the second
  // print.
  f.s.graph.FrmGraph.Visible = true;
  f.window.refresh();
  list = f.rightClickAt(QPoint(150, 100));
  f.choose(list, "Print");
  ASSERT_TRUE(closer.finish());
  // The close counts as "Cancel", so no PDF is written.
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST(GraphWindowView, ClosingReleasesAHeldRunAndHidesTheWindow) {
  GraphFixture f;
  // Simulates a run held by a left click.
  f.s.graph.GraphWait = true;
  f.graph->close();
  EXPECT_FALSE(f.s.graph.GraphWait);
  EXPECT_TRUE(f.s.graph.GraphClosed);
  EXPECT_TRUE(f.s.graph.GraphNoPause);
  EXPECT_FALSE(f.s.graph.FrmGraph.Visible);
  // refresh() carries the model's hidden state onto the Qt window.
  f.window.refresh();
  EXPECT_FALSE(f.graph->isVisible());
}

}  // namespace

}  // namespace fw::gui
