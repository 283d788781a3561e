// The setup wizard's window driven as a user would: "Wizards" on a runoff line of the editor, a CN
// edit, "Replace Current Setup and Exit", then the What-If panel's "Go".
#include "gui/wizard_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include "app/startup.h"
#include "gui/main_window.h"
#include "gui/station_editor_window.h"
#include "gui/window_fixtures.h"
#include "session/session.h"
#include "setup/setup_reader.h"
#include "support/radar_sites_file.h"
#include "support/test_hdb.h"
#include "wizard/wizard_form.h"

namespace fw::gui {
namespace {

const char* const kRunoffLine =
    "COMPUTE-HOUR; -30012; Runoff; Bear Wash, AZ; 0; 1.5, 60, 0.15, 5, 2.4, 0.4, 0.2, 0.5, 1.5, 0.2, 3.0, "
    "90, 59, 0.5, "
    "1.0, 1.0, 0.2, 0.8, 0.03, 1.00, 2, 0.2, 0, 0.5, 0, Lag0; P1; 0; Triangle Unit Graph";

const char* const kForecastLine = "FORECAST-NWS; -11012; Forecast Rain; Elm Creek; 0; 36.1, -115.2, 3";

// A line of each other page, after the gauge, runoff and forecast lines (rows 4 on), and the name
// its screenshot takes.
struct PageLine {
  const char* name;
  const char* line;
};
const PageLine kPageLines[] = {
    {"radar", "NEXRAD-ESX; -10012; rainfall; Elm Creek, NV; 0; 0.000; P1"},
    {"snowmelt",
     "SNOWMELT-hour; -10013,-23013; Melt, SWC; Elm Creek, NV; 0; -0.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 35.6;"},
    {"et", "KLAS; -27013; ETshort; Las Vegas, NV; 0; 36.08, -115.15, -120, 2180, 0.75; P5"},
    {"solar", "KLAS; 29012; Solar; Elm Creek, NV; 0; 37.384, -118.422, -120, 4183; P3"},
    {"long", "COMPUTE-hour; -29012; Long Radiation; Elm Creek, NV"},
    {"ratio", "COMPUTE-Hour; 31012; Ratio; Elm Creek, NV; 0; 0.01, 1, 3; P1/P2"},
    {"route", "ROUTE-unit; 1806; Flow; My Routed Flow, TN"},
};
constexpr int kFirstPageLineRow = 4;

std::string pageLines() {
  std::string text;
  for (const PageLine& p : kPageLines) text += std::string(p.line) + "\r\n";
  return text;
}

struct WizardFixture : testing::SessionWindow {
  testing::BoxCloser closer;
  WizardFixture() {
    for (const char* table : {"Level2RGB.txt", "Level3RGB2RainRateA2m.txt"})
      std::filesystem::copy_file(std::filesystem::path(FLUMEWRIGHT_SOURCE_DIR) / "example" / table,
                                 folder / table);
    fw::testing::makeHdb(folder.path(), "Flumewright_HDB.db");
    fw::testing::writeRadarSites(folder.path());
    fw::testing::writeFile(folder / kSetupFileName,
                           std::string("Database Connection String=Provider=Microsoft.Jet.OLEDB.4.0;Data "
                                       "Source=Flumewright_HDB.db;\r\n") +
                               kStationListHeader + "\r\nXXXXX; 1001; flow; Bridge Creek, AZ\r\n" +
                               kRunoffLine + "\r\n" + kForecastLine + "\r\n" + pageLines() + "END\r\n");
    Form_Load(s, "");
    window.refresh();
  }
  // "Select Station(s)", the runoff row, then "Wizards".
  WizardWindow* openWizard(int row = 2) {
    QTest::mouseClick(window.findChild<QPushButton*>("Command2"), Qt::LeftButton);
    s.setup.CurrentStationRow = static_cast<int16_t>(row);
    QTest::mouseClick(testing::findNamed<QPushButton>(window.stationEditor(), "cmdWizards"), Qt::LeftButton);
    return window.stationEditor()->wizard();
  }
  template <typename W>
  W* find(const char* name) {
    return testing::findNamed<W>(window.stationEditor()->wizard(), name);
  }
  void typeInto(const char* name, const char* text) {
    auto* e = find<QLineEdit>(name);
    e->selectAll();
    QTest::keyClicks(e, text);
  }
};

TEST(WizardWindow, WizardsOpensTheRunoffLineACnEditReplacesItAndWhatIfGoSetsTheRun) {
  WizardFixture f;
  WizardWindow* w = f.openWizard();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle().toStdString(), "Runoff Setup Wizard");
  EXPECT_TRUE(f.find<QGroupBox>("FrameRunoff")->isVisible());
  EXPECT_FALSE(f.find<QGroupBox>("FrameRadar")->isVisible());
  EXPECT_EQ(f.find<QLineEdit>("txtBox(5)")->text().toStdString(), "60");

  f.typeInto("txtBox(5)", "70");
  EXPECT_EQ(f.find<QLineEdit>("txtBox(16)")->text().toStdString(), "94");
  EXPECT_EQ(f.find<QLineEdit>("txtBox(17)")->text().toStdString(), "69");
  QTest::mouseClick(f.find<QPushButton>("cmdReplaceRunoff"), Qt::LeftButton);
  EXPECT_TRUE(f.closer.texts.empty()) << f.closer.texts.front();
  EXPECT_FALSE(w->isVisible());
  const std::string saved =
      "COMPUTE-HOUR; -30012; RUNOFF; Bear Wash, AZ; 0; 1.5, 70, 0.15, 5, 2.4, 0.4, 0.2, 0.5, 1.5, 0.2, 3.0, "
      "94, 69, "
      "0.5, 1.0, 1.0, 0.2, 0.8, 0.03, 1.00, 2, 0.2, 0, 0.5, 0, Lag0; P1; 0; Triangle Unit Graph";
  EXPECT_NE(fw::testing::readFile(f.folder / kSetupFileName).find("\r\n" + saved + "\r\n"),
            std::string::npos);
  EXPECT_EQ(f.s.setup.Form2.MSFlexGrid1.TextMatrix(2, 6).substr(0, 9), "1.5, 70, ");

  f.openWizard();
  QTest::mouseClick(f.find<QPushButton>("comWhatIf"), Qt::LeftButton);
  ASSERT_TRUE(f.find<QGroupBox>("frameWhatIf")->isVisible());
  QTest::mouseClick(f.find<QRadioButton>("optCoeff(2)"), Qt::LeftButton);
  EXPECT_EQ(f.find<QLineEdit>("txtMCmean")->text().toStdString(), "5");
  f.typeInto("txtWhatIfTraces", "4");
  QTest::mouseClick(f.find<QPushButton>("comGoSim"), Qt::LeftButton);
  EXPECT_EQ(f.s.wizard.WhatIf.Coefficient, 3);
  EXPECT_EQ(f.s.wizard.WhatIf.CoefficientCaption, "% Impervious");
  EXPECT_EQ(f.s.wizard.WhatIf.Traces, 4);
  EXPECT_NEAR(f.s.wizard.WhatIf.StepFactor, 1.1, 1e-12);
  const std::string file = fw::testing::readFile(f.folder / kSetupFileName);
  EXPECT_NE(file.find("What-If Coefficient=3\r\n"), std::string::npos);
  EXPECT_NE(file.find("What-If Traces=4\r\n"), std::string::npos);
  EXPECT_FALSE(w->isVisible());
}

// The forecast's coming hours, 14:00 to 19:00 of the test day, and their 5-minute rows.
void forecastRows(const std::filesystem::path& hdb) {
  std::string sql;
  for (int h = 8; h <= 19; ++h)
    sql += "insert into rhour values (-11012, " + fw::testing::dateSql(45448 + h / 24.0) + ", " +
           (h == 11 ? "0.3" : "0.1") + ", " + (h == 9 ? "14" : "18") + ");";
  for (int m = 13 * 60 + 5; m <= 19 * 60; m += 5)
    sql +=
        "insert into runit values (-11012, " + fw::testing::dateSql(45448 + m / 1440.0) + ", 0.00833, 18);";
  fw::testing::execSql(hdb, sql);
}

// "Refresh Forecast" lists the hours and draws their graph; an edit and "Save Edit" store it.
WizardWindow* openForecastPage(WizardFixture& f) {
  forecastRows(f.folder / "Flumewright_HDB.db");
  WizardWindow* w = f.openWizard(3);
  if (w == nullptr) return nullptr;
  QTest::mouseClick(f.find<QPushButton>("cmdRefreshForecast"), Qt::LeftButton);
  QTest::mouseClick(f.find<QPushButton>("cmdEditForecast"), Qt::LeftButton);
  return w;
}

TEST(WizardWindow, TheForecastPageListsDrawsAndSavesAnEditedHour) {
  WizardFixture f;
  WizardWindow* w = openForecastPage(f);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle().toStdString(), "NWS Forecast Setup and Values Edit Wizard");
  EXPECT_TRUE(f.find<QGroupBox>("FrameForecast")->isVisible());
  EXPECT_EQ(f.find<QLineEdit>("txtForecast(6)")->text().toStdString(), kForecastLine);
  const std::string list = f.find<QPlainTextEdit>("txtHistoryForecast")->toPlainText().toStdString();
  EXPECT_EQ(list.substr(0, 28), " 0.10000   05 08:00 AM   18\n");
  EXPECT_NE(list.find(" 0.10000   05 09:00 AM   14\n"), std::string::npos);
  // The graph: twelve listed hours, then the six loaded for editing laid over the last six.
  const ForecastPicture& picture = f.s.wizard.frmWizard.Picture;
  ASSERT_EQ(picture.circles.size(), 18u);
  EXPECT_EQ(picture.text, "1.40");
  const QImage shown = f.find<QLabel>("Picture1")->pixmap().toImage();
  EXPECT_EQ(shown.size(), QSize(520, 260));
  const GraphCircle& top = picture.circles[11];
  EXPECT_NEAR(top.x, 517, 1e-9);
  EXPECT_NEAR(top.y, 3, 1e-4);
  bool drawn = false;
  for (int dx = -2; dx <= 2 && !drawn; ++dx)
    for (int dy = -2; dy <= 2 && !drawn; ++dy)
      drawn = shown.pixelColor(static_cast<int>(top.x) + dx, static_cast<int>(top.y) + dy) != Qt::white;
  EXPECT_TRUE(drawn);

  auto* edit = f.find<QPlainTextEdit>("txtEditRain");
  ASSERT_EQ(edit->toPlainText().toStdString(), "0.1\n0.1\n0.1\n0.1\n0.1\n0.1\n");
  QTextCursor c = edit->textCursor();
  c.movePosition(QTextCursor::Start);
  c.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
  edit->setTextCursor(c);
  QTest::keyClicks(edit, "1.2");
  EXPECT_EQ(f.find<QLabel>("LabelForecast(14)")->text().toStdString(), "Total: 1.7000");
  QTest::mouseClick(f.find<QPushButton>("Command1"), Qt::LeftButton);
  EXPECT_TRUE(f.closer.texts.empty()) << f.closer.texts.front();
  EXPECT_FALSE(w->isVisible());
  fw::testing::TestConnection db(f.folder / "Flumewright_HDB.db");
  db::QueryResult r = db.run("select value, source from rhour where datatype_site_id=-11012 and date_time=" +
                             fw::testing::dateSql(45448 + 14 / 24.0));
  ASSERT_EQ(r.rowCount(), 1u);
  EXPECT_NEAR(r.cells[0].toDouble(), 1.2, 1e-9);
  EXPECT_EQ(r.cells[1].toString(), "14");
  EXPECT_EQ(fw::testing::countRows(f.folder / "Flumewright_HDB.db",
                                   "select * from runit where source=14 and value=0.1"),
            12);
}

// Every text a control of the window shows, where it is cut: a label, a button, a check box, a
// choice, a list or a group heading narrower than its text, or a value box narrower than its
// value. Empty when every text is whole.
std::vector<std::string> cutTexts(QWidget* window) {
  std::vector<std::string> cut;
  auto say = [&](QWidget* w, const QString& text) {
    cut.push_back(w->objectName().toStdString() + " \"" + text.toStdString() + "\" " +
                  std::to_string(w->width()));
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (!label->text().isEmpty() && label->pixmap().isNull() && label->width() < label->sizeHint().width())
        say(label, label->text());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      if (!button->text().isEmpty() && button->width() < button->sizeHint().width())
        say(button, button->text());
    } else if (auto* list = qobject_cast<QComboBox*>(w)) {
      if (list->width() < list->sizeHint().width()) say(list, list->currentText());
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      if (group->width() < group->fontMetrics().horizontalAdvance(group->title()) + 16)
        say(group, group->title());
    } else if (auto* box = qobject_cast<QLineEdit*>(w)) {
      if (box->width() < box->fontMetrics().horizontalAdvance(box->text()) + 8) say(box, box->text());
    } else if (auto* menus = qobject_cast<QMenuBar*>(w)) {
      if (menus->width() < menus->sizeHint().width()) say(menus, QStringLiteral("menus"));
    }
  }
  return cut;
}

// Each page of the wizard fits a screen of 1280 by 800 pixels (a title bar of 40 above it) and
// shows every text of its controls whole, without scrolling: the runoff page with and without its
// What-If panel, the forecast page with its list, graph and edit columns, and every other page.
TEST(WizardWindow, EveryPageFitsA1280By800ScreenWithEveryTextWhole) {
  WizardFixture f;
  auto check = [&](WizardWindow* w, const std::string& page) {
    SCOPED_TRACE(page);
    ASSERT_NE(w, nullptr);
    const QSize size = w->pageSize();
    EXPECT_LE(size.width(), 1280);
    EXPECT_LE(size.height(), 800 - 40);
    w->resize(size);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    auto* scroll = w->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    const std::vector<std::string> cut = cutTexts(w);
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
  };
  check(f.openWizard(), "runoff");
  QTest::mouseClick(f.find<QPushButton>("comWhatIf"), Qt::LeftButton);
  check(f.window.stationEditor()->wizard(), "runoff with What-If");
  QTest::mouseClick(f.find<QPushButton>("comCancelSim"), Qt::LeftButton);
  for (int i = 0; i < static_cast<int>(std::size(kPageLines)); ++i)
    check(f.openWizard(kFirstPageLineRow + i), kPageLines[i].name);
  // The routing help stays over the next page until it is closed.
  QTest::mouseClick(f.find<QPushButton>("comCloseRouteMethods"), Qt::LeftButton);
  check(openForecastPage(f), "forecast");
}

// The forecast graph is drawn with its axes: the total at the top, 0 at the bottom, the first and
// last hour along the bottom.
TEST(WizardWindow, TheForecastGraphHasItsAxesAndTimes) {
  WizardFixture f;
  ASSERT_NE(openForecastPage(f), nullptr);
  EXPECT_EQ(f.find<QLabel>("forecastAxisTop")->text().toStdString(), "1.40");
  EXPECT_EQ(f.find<QLabel>("forecastAxisBottom")->text().toStdString(), "0");
  EXPECT_EQ(f.find<QLabel>("forecastAxisFirst")->text().toStdString(), "05 08:00 AM");
  EXPECT_EQ(f.find<QLabel>("forecastAxisLast")->text().toStdString(), "05 07:00 PM");
}

// Opening the wizard on a runoff line says nothing of the radar site list the runoff page does not
// use; the radar page says it is missing when it is shown.
TEST(WizardWindow, TheRadarSiteListIsAskedForByTheRadarPageOnly) {
  WizardFixture f;
  std::filesystem::remove(f.folder / "RadarSitesMosaics.txt");
  ASSERT_NE(f.openWizard(), nullptr);
  EXPECT_TRUE(f.closer.texts.empty()) << f.closer.texts.front();
  f.openWizard(kFirstPageLineRow);
  ASSERT_EQ(f.closer.texts.size(), 1u);
  EXPECT_NE(f.closer.texts[0].find("RadarSitesMosaics.txt not found"), std::string::npos);
}

}  // namespace

namespace testing {

namespace {
bool grabWizard(WizardWindow* w, const std::string& path) {
  for (int i = 0; i < 20; ++i) QTest::qWait(50);
  const QRect frame = w->frameGeometry();
  return w->screen()
      ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
      .save(QString::fromStdString(path));
}
}  // namespace

// The wizard's forecast page with its list, graph and edit columns, on the screen.
int saveWizardForecastScreenshot(const std::string& path) {
  WizardFixture f;
  WizardWindow* w = openForecastPage(f);
  if (w == nullptr) return 1;
  return grabWizard(w, path) ? 0 : 1;
}

// The wizard's runoff page, then with its What-If panel open ("name.png", "name_whatif.png"), and
// each other page ("name_radar.png", "name_snowmelt.png", ...), on the screen with its frame.
int saveWizardScreenshot(const std::string& path) {
  auto named = [&](const std::string& suffix) {
    std::string file = path;
    const std::size_t dot = file.rfind('.');
    file.insert(dot == std::string::npos ? file.size() : dot, suffix);
    return file;
  };
  WizardFixture f;
  WizardWindow* w = f.openWizard();
  if (w == nullptr || !grabWizard(w, path)) return 1;
  QTest::mouseClick(f.find<QPushButton>("comWhatIf"), Qt::LeftButton);
  if (!grabWizard(w, named("_whatif"))) return 1;
  for (int i = 0; i < static_cast<int>(std::size(kPageLines)); ++i) {
    w = f.openWizard(kFirstPageLineRow + i);
    if (w == nullptr || !grabWizard(w, named(std::string("_") + kPageLines[i].name))) return 1;
  }
  return 0;
}

}  // namespace testing
}  // namespace fw::gui
