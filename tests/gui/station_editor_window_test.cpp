// The station-list editor window driven as a user would: open it, edit a cell, save.
#include "gui/station_editor_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/rsite_copy.h"
#include "app/startup.h"
#include "app/station_editor.h"
#include "gui/gui_driver.h"
#include "gui/main_window.h"
#include "gui/qt_ui.h"
#include "gui/text_codec.h"
#include "gui/window_fixtures.h"
#include "session/session.h"
#include "setup/setup_reader.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw::gui {
namespace {

struct EditorFixture : testing::SessionWindow {
  testing::BoxCloser closer;

  EditorFixture() {
    std::filesystem::copy_file(
        std::filesystem::path(FLUMEWRIGHT_FIXTURES) / "setup" / "Flumewright_setup.txt",
        folder / kSetupFileName);
    fw::testing::makeHdb(folder.path(), "TablewiseHDB.mdb");
    for (const char* table : {"Level2RGB.txt", "Level3RGB2RainRateA2m.txt"})
      std::filesystem::copy_file(std::filesystem::path(FLUMEWRIGHT_SOURCE_DIR) / "example" / table,
                                 folder / table);
    Form_Load(s, "");
    window.refresh();
  }
  StationEditorWindow* editor() { return window.stationEditor(); }
  template <typename W>
  W* find(const char* name) {
    return testing::findNamed<W>(editor(), name);
  }
  // Centre of a grid cell (grid row, column) in the view's viewport.
  QPoint cell(int row, int col) {
    auto* grid = find<QTableView>("MSFlexGrid1");
    return grid->visualRect(grid->model()->index(row - 1, col)).center();
  }
};

TEST(StationEditorWindow, EditASiteNameSaveAndTheFileHasIt) {
  EditorFixture f;
  const std::string before = fw::testing::readFile(f.folder / kSetupFileName);
  auto* select = f.window.findChild<QPushButton*>("Command2");
  ASSERT_NE(select, nullptr);
  QTest::mouseClick(select, Qt::LeftButton);
  ASSERT_TRUE(f.editor()->isVisible());
  EXPECT_EQ(f.editor()->windowTitle().toStdString(), "Select Station(s) for Retrieval");
  EXPECT_EQ(f.find<QPushButton>("CommandEdit")->toolTip().toStdString(),
            "Edit list mode, right click on left border for edit menu");

  auto* grid = f.find<QTableView>("MSFlexGrid1");
  EXPECT_EQ(grid->model()->index(4, 4).data().toString(), QString::fromUtf8("Ridge \xC2\xB0"
                                                                            "F Site, NV"));
  EXPECT_GE(grid->columnWidth(4),
            grid->fontMetrics().horizontalAdvance(grid->model()->index(4, 4).data().toString()));

  QTest::mouseClick(f.find<QPushButton>("CommandEdit"), Qt::LeftButton);
  EXPECT_EQ(f.s.setup.Form2.MSFlexGrid1.SelectionMode, kSelectionFree);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, f.cell(1, 4));
  auto* text1 = f.find<QLineEdit>("Text1");
  ASSERT_TRUE(text1->isVisible());
  EXPECT_EQ(text1->text().toStdString(), "Sample Creek near Town, ID");
  text1->selectAll();
  QTest::keyClicks(text1, "Lower Creek-1; ID");
  EXPECT_EQ(text1->text().toStdString(), "Lower Creek-1, ID");
  QTest::keyClick(text1, Qt::Key_Return);
  EXPECT_FALSE(text1->isVisible());
  EXPECT_EQ(f.s.setup.Form2.MSFlexGrid1.TextMatrix(1, 4), "Lower Creek-1, ID");
  EXPECT_TRUE(f.s.setup.Form2.ListDirty);

  QTest::mouseClick(f.find<QPushButton>("CommandSave"), Qt::LeftButton);
  EXPECT_TRUE(f.closer.texts.empty()) << f.closer.texts.front();
  const std::string after = fw::testing::readFile(f.folder / kSetupFileName);
  EXPECT_NE(after.find("\r\nXXXXX; 1001; Flow; Lower Creek-1, ID\r\n"), std::string::npos);
  EXPECT_NE(after.find("\r\nXXXXX; 17004; Air Temperature; Ridge \xB0"
                       "F Site, NV\r\n"),
            std::string::npos);
  EXPECT_EQ(after.substr(after.find("\r\nEND")), before.substr(before.find("\r\nEND")));
  EXPECT_EQ(f.s.setup.StationTable(4, 1), "Lower Creek-1, ID");
  EXPECT_EQ(grid->model()->index(0, 4).data().toString().toStdString(), "Lower Creek-1, ID");
}

// Every column is as wide as its header and its widest cell (up to a limit), so a key column reads
// whole and an empty formula column takes no more room than its header; a width the user set
// (dragged, or "Column Widths=" other than the default) stands.
TEST(StationEditorWindow, ColumnsAreAsWideAsTheirHeaderAndTheirWidestCell) {
  EditorFixture f;
  QTest::mouseClick(f.window.findChild<QPushButton*>("Command2"), Qt::LeftButton);
  auto* grid = f.find<QTableView>("MSFlexGrid1");
  const QFontMetrics header = grid->horizontalHeader()->fontMetrics();
  const QFontMetrics cells = grid->fontMetrics();
  const StationGrid& g = f.s.setup.Form2.MSFlexGrid1;
  for (int c = 1; c < kGridColumns; ++c) {
    const QString title = fromCp1252(g.TextMatrix(0, c));
    int widest = header.horizontalAdvance(title);
    for (int r = 1; r < g.Rows(); ++r)
      widest = std::max(widest, cells.horizontalAdvance(fromCp1252(g.TextMatrix(r, c))));
    SCOPED_TRACE(title.toStdString());
    EXPECT_GE(grid->columnWidth(c), std::min(widest, 400));
    EXPECT_LE(grid->columnWidth(c), std::max(widest, 28) + 24);
  }
  // The Datatype_Name column and an empty formula column.
  EXPECT_GE(grid->columnWidth(3), header.horizontalAdvance(QStringLiteral("Datatype_Name")));
  EXPECT_LT(grid->columnWidth(10), 3000 / 15);

  // A column the user widens keeps its width.
  grid->horizontalHeader()->resizeSection(2, 150);
  EXPECT_EQ(g.ColWidth(2), 150 * 15);
  f.editor()->refresh();
  EXPECT_EQ(grid->columnWidth(2), 150);
}

TEST(StationEditorWindow, TheWheelGoesToTheModelAndFrame1Shows) {
  EditorFixture f;
  QTest::mouseClick(f.window.findChild<QPushButton*>("Command2"), Qt::LeftButton);
  f.s.setup.Form2.MSFlexGrid1.TopRow = 1;
  auto* grid = f.find<QTableView>("MSFlexGrid1");
  QWheelEvent wheel(QPointF(20, 20), grid->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid->viewport(), &wheel);
  EXPECT_EQ(f.s.setup.Form2.MSFlexGrid1.TopRow, 1);  // five lines all fit: the grid does not scroll
  mnuPopupAddDSID_Click(f.s);
  f.editor()->refresh();
  EXPECT_TRUE(f.find<QGroupBox>("Frame1")->isVisible());
}

// Fails any input box that comes up (a prompt for a program's folder), closing it so nothing
// waits, and keeps its prompt.
struct NoInputBoxes {
  std::vector<std::string> prompts;
  QTimer timer;
  NoInputBoxes() {
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
        prompts.push_back(input->labelText().toStdString());
        input->reject();
      }
    });
    timer.start();
  }
};

// A box's answer: the button of that role is clicked, and its text kept.
void answer(testing::Driver& d, QMessageBox::StandardButton button, std::string* text = nullptr) {
  d.onModal<QMessageBox>([button, text](QMessageBox* box) {
    if (text != nullptr) *text = box->text().toStdString();
    box->button(button)->click();
  });
}

// The editor in edit mode over a new row at the end of the list, its first cell open: a line
// typed field by field with Tab.
struct NewRowFixture : EditorFixture {
  NewRowFixture() {
    closer.timer.stop();  // each box is answered by the test itself
    QTest::mouseClick(window.findChild<QPushButton*>("Command2"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("CommandEdit"), Qt::LeftButton);
    mnuPopupAdd_Click(s);
    editor()->refresh();
    row = s.setup.Form2.MSFlexGrid1.Rows() - 1;
    QTest::mouseClick(find<QTableView>("MSFlexGrid1")->viewport(), Qt::LeftButton, {}, cell(row, 1));
  }
  void typeLine() {
    auto* text1 = find<QLineEdit>("Text1");
    for (const char* field : {"09380000", "1101", "Flow", "Colorado R"}) {
      EXPECT_TRUE(text1->isVisible()) << field;
      QTest::keyClicks(text1, field);
      QTest::keyClick(text1, field == std::string("Colorado R") ? Qt::Key_Return : Qt::Key_Tab);
    }
  }
  int row = 0;
};

// Tab takes the text into its cell and opens the next one, so a line is typed as a user types it;
// Shift+Tab goes back a cell.
TEST(StationEditorWindow, TabMovesToTheNextCellWhileALineIsTyped) {
  NewRowFixture f;
  f.typeLine();
  const StationGrid& g = f.s.setup.Form2.MSFlexGrid1;
  EXPECT_EQ(g.TextMatrix(f.row, 1), "09380000");
  EXPECT_EQ(g.TextMatrix(f.row, 2), "1101");
  EXPECT_EQ(g.TextMatrix(f.row, 3), "Flow");
  EXPECT_EQ(g.TextMatrix(f.row, 4), "Colorado R");
  EXPECT_EQ(g.TextMatrix(f.row, 5), "");
  // Back one cell from the fourth: the third opens with its text selected, and typing replaces it.
  QTest::mouseClick(f.find<QTableView>("MSFlexGrid1")->viewport(), Qt::LeftButton, {}, f.cell(f.row, 4));
  auto* text1 = f.find<QLineEdit>("Text1");
  QTest::keyClick(text1, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(g.Col, 3);
  EXPECT_EQ(text1->selectedText().toStdString(), "Flow");
  QTest::keyClicks(text1, "Discharge");
  QTest::keyClick(text1, Qt::Key_Return);
  EXPECT_EQ(g.TextMatrix(f.row, 3), "Discharge");
  EXPECT_EQ(g.TextMatrix(f.row, 4), "Colorado R");
}

// "Quit" with an unsaved new row asks first: Cancel goes back to the list with the row, No ends
// without it, Yes saves it and ends.
TEST(StationEditorWindow, QuitWithAnUnsavedNewRowAsksToSaveDropOrGoBack) {
  for (const auto button : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Yes}) {
    SCOPED_TRACE(button);
    NewRowFixture f;
    const std::string before = fw::testing::readFile(f.folder / kSetupFileName);
    f.typeLine();
    testing::Driver d;
    std::string asked;
    answer(d, button, &asked);
    QTest::mouseClick(f.find<QPushButton>("cmdQuit"), Qt::LeftButton);
    ASSERT_TRUE(d.finish()) << "no question was asked";
    EXPECT_NE(asked.find("not saved"), std::string::npos) << asked;
    const std::string after = fw::testing::readFile(f.folder / kSetupFileName);
    if (button == QMessageBox::Cancel) {
      EXPECT_FALSE(f.s.run.ExitRequested);
      EXPECT_TRUE(f.s.setup.Form2.ListDirty);
      EXPECT_EQ(f.s.setup.Form2.MSFlexGrid1.TextMatrix(f.row, 1), "09380000");
      EXPECT_EQ(after, before);
    } else {
      EXPECT_TRUE(f.s.run.ExitRequested);
      EXPECT_EQ(after.find("09380000; 1101; Flow; Colorado R") != std::string::npos,
                button == QMessageBox::Yes)
          << after;
    }
  }
  // Nothing unsaved: Quit ends at once.
  EditorFixture f;
  QTest::mouseClick(f.window.findChild<QPushButton*>("Command2"), Qt::LeftButton);
  QTest::mouseClick(f.find<QPushButton>("cmdQuit"), Qt::LeftButton);
  EXPECT_TRUE(f.s.run.ExitRequested);
  EXPECT_TRUE(f.closer.texts.empty());
}

// "Copy to RSITE" on a USGS gauge line fills the parameter code of its data type and the unit,
// leaves the state, says which fields still need a value, and asks for no program's folder.
TEST(StationEditorWindow, CopyToRsiteOnAUsgsLineFillsWhatTheLineTellsAndSaysWhatIsLeft) {
  NewRowFixture f;
  f.typeLine();
  NoInputBoxes inputs;
  testing::Driver d;
  std::string question, report;
  answer(d, QMessageBox::Yes, &question);
  answer(d, QMessageBox::Ok, &report);
  StationGrid& g = f.s.setup.Form2.MSFlexGrid1;
  g.Row = g.RowSel = static_cast<int16_t>(f.row);
  mnuPopupRsite_Click(f.s);
  ASSERT_TRUE(d.finish());
  EXPECT_EQ(question, "ADD this line to or EDIT table RSITE?");
  EXPECT_TRUE(inputs.prompts.empty()) << inputs.prompts.front();
  const auto hdb = f.folder / "TablewiseHDB.mdb";
  EXPECT_EQ(
      fw::testing::countRows(hdb,
                             "select * from rsite where datatype_site_id=1101 and parameter_code='60' and "
                             "unit='cfs' and unit_name='cfs' and state='-' and datatype_id=1 and "
                             "site_name='Colorado R' and source='09380000'"),
      1);
  EXPECT_NE(report.find("parameter_code 60 (the USGS parameter 00060) and unit cfs"), std::string::npos)
      << report;
  EXPECT_NE(report.find("Still to fill in: state (the site's two-letter state or province)."),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Tablewise.exe, the database editor, is a Windows program that is not part of "
                        "Flumewright on Linux."),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("update rsite set state='...' where datatype_site_id=1101;"), std::string::npos)
      << report;
}

// "Graphs" starts no Windows program and asks for no folder: it says what this program offers.
TEST(StationEditorWindow, GraphsSaysWhatTheProgramOffersInsteadOfAskingForAnExe) {
  EditorFixture f;
  f.closer.timer.stop();
  NoInputBoxes inputs;
  QTest::mouseClick(f.window.findChild<QPushButton*>("Command2"), Qt::LeftButton);
  for (const char* name : {"cmdPlotwerks", "cmdTablewise", "cmdSkyvantor"}) {
    SCOPED_TRACE(name);
    testing::Driver d;
    std::string said;
    answer(d, QMessageBox::Ok, &said);
    QTest::mouseClick(f.find<QPushButton>(name), Qt::LeftButton);
    ASSERT_TRUE(d.finish());
    EXPECT_NE(said.find("is a Windows program that is not part of Flumewright on Linux."), std::string::npos)
        << said;
    if (std::string(name) == "cmdPlotwerks") {
      EXPECT_NE(said.find("The graph window shows each series"), std::string::npos) << said;
      EXPECT_NE(said.find("sqlite3 "), std::string::npos) << said;
    }
  }
  EXPECT_TRUE(inputs.prompts.empty()) << inputs.prompts.front();
}

}  // namespace

namespace testing {

// The editor in edit mode with Text1 open on a formula cell and Frame1 shown, on the screen.
int saveEditorScreenshot(const std::string& path) {
  {
    EditorFixture f;
    Command2_Click(f.s);
    CommandEdit_Click(f.s);
    StationGrid& g = f.s.setup.Form2.MSFlexGrid1;
    g.TextMatrix(2, 7) = "P1*0.5+P2";
    g.Row = g.RowSel = 2;
    g.Col = g.ColSel = 7;
    GridEdit(f.s, 0);
    mnuPopupAddDSID_Click(f.s);
    f.editor()->refresh();
    for (int i = 0; i < 20; ++i) QTest::qWait(50);
    QPixmap shot = f.editor()->screen()->grabWindow(0);
    if (!shot.save(QString::fromStdString(path))) return 1;
  }

  // A USGS line typed field by field with Tab, then "Copy to RSITE": its report on the screen
  // ("name_rsite.png").
  NewRowFixture typed;
  typed.typeLine();
  testing::Driver d;
  answer(d, QMessageBox::Yes);
  QPixmap report;
  int ticks = 0;
  d.then([&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || ++ticks < 15) return false;  // shown and drawn first
    report = box->screen()->grabWindow(0);
    box->button(QMessageBox::Ok)->click();
    return true;
  });
  StationGrid& typedGrid = typed.s.setup.Form2.MSFlexGrid1;
  typedGrid.Row = typedGrid.RowSel = static_cast<int16_t>(typed.row);
  mnuPopupRsite_Click(typed.s);
  if (!d.finish()) {
    std::fprintf(stderr, "editor screenshot: the copy's boxes did not come\n");
    return 1;
  }
  std::string named = path;
  const std::size_t dot = named.rfind('.');
  named.insert(dot == std::string::npos ? named.size() : dot, "_rsite");
  return report.save(QString::fromStdString(named)) ? 0 : 1;
}

}  // namespace testing
}  // namespace fw::gui
