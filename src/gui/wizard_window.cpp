/*
 * Builds the wizard window over the session's wizard form model (`s_.wizard.frmWizard`) and keeps
 * its widgets in step with it. Each builder (lineBox, check, option, button, combo and the label
 * makers) sends the widget's user signal through act(), which runs one model call, then refresh(),
 * then the owner's `after_` callback. Each builder also appends a refresher that copies its box's
 * text, caption, value, enabled and visible state from the model back to the widget. refresh()
 * runs every refresher with `refreshing_` set, so signals raised by those setters are dropped by
 * act(). It then shows or hides the window and sizes it to the visible page frames, which are
 * stacked group boxes inside one scroll area.
 */
#include "gui/wizard_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>

#include "gui/text_codec.h"
#include "session/session.h"
#include "wizard/forecast_page.h"
#include "wizard/runoff_page.h"
#include "wizard/what_if_panel.h"
#include "wizard/wizard_form.h"

namespace fw::gui {

namespace {

// A value box is as wide as its text, within these bounds (pixels).
constexpr int kNarrowestValueBox = 80;
// Example: a text 50 pixels wide plus the 14-pixel padding gives 64, which is clamped up to 80; a
// 500-pixel text gives 514, which is clamped down to 380.
constexpr int kWidestValueBox = 380;
// Added to the measured text advance to leave room for the line edit's frame and margins.
constexpr int kBoxPadding = 14;
// A setup line or rsite row box shows its whole line, as far as a 1280-pixel screen allows.
constexpr int kNarrowestLineBox = 700;
// For a wide box these bounds set only the minimum width, so the layout can still stretch the box
// past 1180.
constexpr int kWidestLineBox = 1180;

// Every model text shown on screen passes through here, because the model holds CP1252 bytes
// rather than UTF-8.
QString qs(const std::string& text) {
  return fromCp1252(text);
}
// Box ids become object names as they stand, with no CP1252 conversion.
QString name(const std::string& id) {
  return QString::fromStdString(id);
}

}  // namespace

WizardWindow::WizardWindow(Session& s, QWidget* parent, std::function<void()> after)
    : QWidget(parent, Qt::Window), s_(s), after_(std::move(after)) {
  // Object names match the model's box ids, so widgets can be found by the model's names.
  setObjectName(QStringLiteral("frmWizard"));
  auto* layout = new QVBoxLayout(this);
  auto* menus = new QMenuBar;
  menus->setObjectName(QStringLiteral("menus"));
  // Each entry pairs a model box id with its menu caption; triggering the action clicks the box
  // with that id.
  const std::pair<const char*, const char*> pages[] = {
      {"radar", "&Radar"},           {"runoff", "Run&off"},         {"snowmelt", "Snow&melt"},
      {"ET", "&Evapotranspiration"}, {"solar", "&Solar Radiation"}, {"long", "&Long Radiation"},
      {"ratio", "Radar &Adjust"}};
  for (const auto& [id, caption] : pages) {
    QAction* a = menus->addAction(tr(caption));
    a->setObjectName(name(id));
    // The id is copied into a std::string so the lambda owns the value it passes to click().
    const std::string box = id;
    connect(a, &QAction::triggered, this,
            [this, box] { act([&] { s_.wizard.frmWizard.boxes.click(box); }); });
  }
  // The routing entries sit in a submenu, but each one still clicks the model box named by its id.
  QMenu* route = menus->addMenu(tr("Rou&te"));
  const std::pair<const char*, const char*> routeItems[] = {{"openRoutingfile", "Open Routing File"},
                                                            {"openModpul", "Open Modpul Rating"},
                                                            {"openDiversion", "Open Diversion Rating"},
                                                            {"listMehtods", "List Methods"}};
  for (const auto& [id, caption] : routeItems) {
    QAction* a = route->addAction(tr(caption));
    a->setObjectName(name(id));
    const std::string box = id;
    connect(a, &QAction::triggered, this,
            [this, box] { act([&] { s_.wizard.frmWizard.boxes.click(box); }); });
  }
  QAction* forecast = menus->addAction(tr("&Forecast"));
  forecast->setObjectName(QStringLiteral("forecast"));
  connect(forecast, &QAction::triggered, this,
          [this] { act([&] { s_.wizard.frmWizard.boxes.click("forecast"); }); });
  QAction* notes = menus->addAction(tr("&Notes"));
  notes->setObjectName(QStringLiteral("notes"));
  connect(notes, &QAction::triggered, this,
          [this] { act([&] { s_.wizard.frmWizard.boxes.click("notes"); }); });
  layout->setMenuBar(menus);

  auto* content = new QWidget;
  // Every page frame is built up front in this fixed order; each frame's refresher shows it only
  // while its model box is Visible.
  auto* pagesLayout = new QVBoxLayout(content);
  pagesLayout->addWidget(runoffFrame());
  pagesLayout->addWidget(pageFrame(kFrameRadar, "txtRadar", 5, "LabelRadar", 5));
  // Example: 23 snowmelt boxes at 8 per column fill three label/box column pairs, with 8, 8 and 7
  // boxes.
  pagesLayout->addWidget(pageFrame(kFrameSnowmelt, "TxtSnow", 23, "LabelSnow", 8));
  pagesLayout->addWidget(pageFrame(kFrameET, "txtET", 15, "LabelET", 8));
  pagesLayout->addWidget(pageFrame(kFrameSolar, "txtSolar", 12, "LabelSolar", 6));
  pagesLayout->addWidget(pageFrame(kFrameLong, "txtLong", 8, "LabelLong", 4));
  pagesLayout->addWidget(ratioFrame());
  pagesLayout->addWidget(pageFrame(kFrameForecast, "txtForecast", 6, "LabelForecastBox", 2));
  pagesLayout->addWidget(helpFrame());
  pagesLayout->addStretch(1);
  // Kept for pageSize(), which measures this widget's size hint.
  content_ = content;
  scroll_ = new QScrollArea;
  // Resizable so the page fills the viewport when the window is larger than the page.
  scroll_->setWidgetResizable(true);
  scroll_->setWidget(content);
  layout->addWidget(scroll_);
}

// Calls that arrive while refreshing_ is set come from widget setters (for example, setPlainText
// emits textChanged) and are dropped; otherwise the model's own text would be written back to it,
// or refresh would start again from inside itself.
void WizardWindow::act(const std::function<void()>& handler) {
  if (refreshing_) return;
  handler();
  refresh();
  if (after_) after_();
}

// A `wide` box is a setup or rsite line that only gets a minimum width; any other box is a value
// box with a fixed width that fits its text.
QWidget* WizardWindow::lineBox(const std::string& id, bool wide) {
  auto* e = new QLineEdit;
  e->setObjectName(name(id));
  const bool valueBox = !wide;
  connect(e, &QLineEdit::textEdited, this,
          [this, id](const QString& t) { act([&] { s_.wizard.frmWizard.boxes.type(id, toCp1252(t)); }); });
  // Refreshers run in the order the builders appended them, which is the order the widgets were
  // built.
  refreshers_.push_back([this, e, id, valueBox] {
    const Box& b = s_.wizard.frmWizard.boxes.at(id);
    // The text is replaced only when it differs, because setText moves the cursor to the end; the
    // old cursor position is then restored and clamped. Example: a cursor at 10 in a new
    // 6-character text ends at 6.
    if (e->text() != qs(b.Text)) {
      const int at = e->cursorPosition();
      e->setText(qs(b.Text));
      e->setCursorPosition(std::min(at, static_cast<int>(e->text().size())));
    }
    e->setEnabled(b.Enabled);
    // A value box shows its whole text: a station's data code ("SolarRadiationWatts/m^2") is read,
    // not guessed at.
    const int fitted = e->fontMetrics().horizontalAdvance(e->text()) + kBoxPadding;
    // A value box gets a fixed width; a line box gets only a minimum, so it can widen with the
    // window.
    if (valueBox)
      e->setFixedWidth(std::clamp(fitted, kNarrowestValueBox, kWidestValueBox));
    else
      e->setMinimumWidth(std::clamp(fitted, kNarrowestLineBox, kWidestLineBox));
  });
  return e;
}

// clicked fires only for user clicks, so setChecked in the refresher never writes back to the
// model; the model's Value is shown as checked when it is nonzero.
QWidget* WizardWindow::check(const std::string& id) {
  auto* c = new QCheckBox;
  c->setObjectName(name(id));
  connect(c, &QCheckBox::clicked, this,
          [this, id](bool on) { act([&] { s_.wizard.frmWizard.boxes.setValue(id, on ? 1 : 0); }); });
  refreshers_.push_back([this, c, id] {
    const Box& b = s_.wizard.frmWizard.boxes.at(id);
    c->setText(qs(b.Caption));
    c->setChecked(b.Value != 0);
    c->setEnabled(b.Enabled);
  });
  return c;
}

// A click asks the model to select this option; the refresher then shows whatever Value each
// option in the array holds afterwards.
QWidget* WizardWindow::option(const std::string& id) {
  auto* r = new QRadioButton;
  r->setObjectName(name(id));
  r->setAutoExclusive(false);  // the model keeps one option of an array selected
  connect(r, &QRadioButton::clicked, this,
          [this, id] { act([&] { s_.wizard.frmWizard.boxes.select(id); }); });
  refreshers_.push_back([this, r, id] {
    const Box& b = s_.wizard.frmWizard.boxes.at(id);
    r->setText(qs(b.Caption));
    r->setChecked(b.Value != 0);
    r->setEnabled(b.Enabled);
  });
  return r;
}

QWidget* WizardWindow::button(const std::string& id) {
  auto* p = new QPushButton;
  p->setObjectName(name(id));
  connect(p, &QPushButton::clicked, this, [this, id] { act([&] { s_.wizard.frmWizard.boxes.click(id); }); });
  refreshers_.push_back([this, p, id] {
    const Box& b = s_.wizard.frmWizard.boxes.at(id);
    p->setText(qs(b.Caption));
    p->setEnabled(b.Enabled);
  });
  return p;
}

// activated fires only when the user picks an entry, so setCurrentIndex in the refresher is not
// echoed back to the model. An editable combo also sends its typed text, converted to CP1252.
QWidget* WizardWindow::combo(const std::string& id, bool editable) {
  auto* c = new QComboBox;
  c->setObjectName(name(id));
  c->setEditable(editable);
  c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  connect(c, &QComboBox::activated, this,
          [this, id](int index) { act([&] { s_.wizard.frmWizard.boxes.setListIndex(id, index); }); });
  if (editable)
    connect(c->lineEdit(), &QLineEdit::textEdited, this,
            [this, id](const QString& t) { act([&] { s_.wizard.frmWizard.boxes.type(id, toCp1252(t)); }); });
  refreshers_.push_back([this, c, id] {
    const Box& b = s_.wizard.frmWizard.boxes.at(id);
    // The entries are rebuilt only when their count differs from the model's list.
    if (c->count() != static_cast<int>(b.List.size())) {
      c->clear();
      for (const std::string& entry : b.List) c->addItem(qs(entry));
    }
    if (c->isEditable())
      c->setEditText(qs(b.Text));
    else
      // A list whose text was set without choosing an entry shows the entry of that text.
      c->setCurrentIndex(b.ListIndex >= 0 ? b.ListIndex : c->findText(qs(b.Text)));
  });
  return c;
}

// A label whose text is the model box's Caption, refreshed on every refresh.
QLabel* WizardWindow::modelLabel(const std::string& labelId) {
  auto* label = new QLabel;
  label->setObjectName(name(labelId));
  refreshers_.push_back(
      [this, label, labelId] { label->setText(qs(s_.wizard.frmWizard.boxes.at(labelId).Caption)); });
  return label;
}

QWidget* WizardWindow::runoffFrame() {
  auto* frame = new QGroupBox;
  frame->setObjectName(QStringLiteral("FrameRunoff"));
  auto* v = new QVBoxLayout(frame);
  // The parameter boxes in columns by what they describe, each beside its own label. The shape
  // factor's label is LabelIN(21) and the ET factor's LabelIN(25): the unit-graph choice renames
  // the former.
  auto labelOf = [](int box) { return boxId("LabelIN", box == 25 ? 21 : box == 21 ? 25 : box); };
  auto* parameters = new QWidget;
  parameters->setObjectName(QStringLiteral("runoffParameters"));
  auto* columns = new QHBoxLayout(parameters);
  columns->setContentsMargins(0, 0, 0, 0);
  // Each inner list is one form column of txtBox indexes. Through labelOf, box 21 is labelled by
  // LabelIN(25) and box 25 by LabelIN(21); every other box uses the label with its own index.
  const std::vector<std::vector<int>> grouped = {
      {0, 1, 2, 3, 8, 7, 27, 20}, {5, 16, 17, 6, 29, 26, 30, 21}, {4, 9, 18, 22, 23, 24, 28, 25}};
  for (const std::vector<int>& group : grouped) {
    auto* form = new QFormLayout;
    for (int i : group) form->addRow(modelLabel(labelOf(i)), lineBox(boxId("txtBox", i)));
    columns->addLayout(form);
  }
  // The three unit graphs: their relative sizes and their lag/recession ratios, a row each under
  // the group's label.
  auto* graphs = new QFormLayout;
  // Two rows of three boxes: txtBox(10..12), under the label labelOf(10), and txtBox(13..15),
  // under the label labelOf(13).
  for (int first : {10, 13}) {
    graphs->addRow(modelLabel(labelOf(first)));
    auto* three = new QHBoxLayout;
    const char* const parts[] = {"1", "2", "3"};
    for (int k = 0; k < 3; ++k) {
      three->addWidget(new QLabel(QString::fromLatin1(parts[k])));
      three->addWidget(lineBox(boxId("txtBox", first + k)));
    }
    three->addStretch(1);
    graphs->addRow(three);
  }
  graphs->addRow(new QLabel(tr("Unit graph")), combo("ComboDimgraph", true));
  columns->addLayout(graphs);
  v->addWidget(parameters);
  // Kept so the frame's refresher can hide the parameter columns while the What-If frame is
  // visible.
  parametersVisible_ = parameters;

  auto* checks = new QHBoxLayout;
  for (const char* id : {"chkInterceptionWinter", "chkWriteSoil", "chkLagAdj", "Check1"})
    checks->addWidget(check(id));
  // The ET record's DSID box is labelled by the check box that adds it to the runoff row.
  checks->addWidget(check("Check2"));
  // txtBox(19) follows Check2 on the same row, so the check box's caption serves as its label.
  checks->addWidget(lineBox("txtBox(19)"));
  checks->addStretch(1);
  v->addLayout(checks);
  v->addWidget(new QLabel(tr("Setup line")));
  v->addWidget(lineBox("Text1", true));
  v->addWidget(new QLabel(tr("rsite rows")));
  for (const char* id : {"Text2", "Text3", "Text4", "Text5"}) v->addWidget(lineBox(id, true));
  auto* buttons = new QHBoxLayout;
  for (const char* id : {"cmdReplaceRunoff", "cmdRunoffRsiteThis", "cmdRunoffRsiteThese", "comWhatIf"})
    buttons->addWidget(button(id));
  buttons->addStretch(1);
  v->addLayout(buttons);
  // The What-If panel stands where the parameters stand while it is open, so the page keeps its
  // size on a small screen.
  v->insertWidget(1, whatIfFrame());
  // The frame's title comes from the form's Caption, not from the frame box's Caption, while its
  // visibility comes from the frame box.
  refreshers_.push_back([this, frame] {
    const Box& b = s_.wizard.frmWizard.boxes.at(kFrameRunoff);
    frame->setVisible(b.Visible);
    frame->setTitle(qs(s_.wizard.frmWizard.Caption));
    parametersVisible_->setVisible(!s_.wizard.frmWizard.boxes.at(kFrameWhatIf).Visible);
  });
  return frame;
}

QWidget* WizardWindow::whatIfFrame() {
  auto* frame = new QGroupBox;
  frame->setObjectName(QStringLiteral("frameWhatIf"));
  auto* v = new QVBoxLayout(frame);
  // The coefficient to vary, five to a row, and the trace settings beside them.
  auto* top = new QHBoxLayout;
  auto* coefficients = new QGridLayout;
  // Option i goes to row i / 5, column i % 5; example: i = 7 lands at row 1, column 2.
  for (int i = 0; i < kWhatIfCoefficients; ++i)
    coefficients->addWidget(option(boxId("optCoeff", i)), i / 5, i % 5);
  top->addLayout(coefficients);
  auto* traces = new QFormLayout;
  traces->addRow(new QLabel(tr("Increment %")), lineBox("txtIncrement"));
  traces->addRow(new QLabel(tr("Traces")), lineBox("txtWhatIfTraces"));
  traces->addRow(check("chkWriteWhatIf"), lineBox("txtRunID"));
  top->addLayout(traces);
  top->addStretch(1);
  v->addLayout(top);

  auto* bottom = new QHBoxLayout;
  auto* monte = new QFormLayout;
  monte->addRow(check("chkMonteCarlo"));
  auto* types = new QHBoxLayout;
  // There is one option per entry of kMonteTypes, laid out in a single row.
  for (int i = 0; i < static_cast<int>(kMonteTypes.size()); ++i)
    types->addWidget(option(boxId("optionMonteType", i)));
  monte->addRow(types);
  // Adds one labelled form row: the first box, then, when `second` is not null, a second label and
  // box. The Skew row passes null and gets one box.
  auto pair = [&](const char* first, const char* firstId, const char* second, const char* secondId) {
    auto* row = new QHBoxLayout;
    row->addWidget(lineBox(firstId));
    if (second != nullptr) {
      row->addWidget(new QLabel(tr(second)));
      row->addWidget(lineBox(secondId));
    }
    row->addStretch(1);
    monte->addRow(new QLabel(tr(first)), row);
  };
  pair("Min", "txtMCmin", "Max", "txtMCmax");
  pair("Mean", "txtMCmean", "Std dev", "txtMCstdev");
  pair("Skew", "txtMCskew", nullptr, nullptr);
  auto* flags = new QHBoxLayout;
  flags->addWidget(check("chkMClognormal"));
  flags->addWidget(check("chkReverseExact"));
  monte->addRow(flags);
  bottom->addLayout(monte);

  auto* storms = new QFormLayout;
  storms->addRow(check("chkStochastic"));
  storms->addRow(new QLabel(tr("Duration hrs")), lineBox("txtDuration"));
  storms->addRow(new QLabel(tr("Flashy")), lineBox("txtFlashyFactor"));
  storms->addRow(new QLabel(tr("Storms")), lineBox("txtMultiNumber"));
  storms->addRow(new QLabel(tr("Storm hours")), lineBox("txtMultiDuration"));
  storms->addRow(check("chkRandomMulti"));
  bottom->addLayout(storms);

  auto* start = new QFormLayout;
  start->addRow(new QLabel(tr("Compare DSID")), lineBox("DSIDcompare"));
  start->addRow(check("chkStartConditionsDate"));
  start->addRow(new QLabel(tr("Date")), lineBox("txtCondtionsDate"));
  start->addRow(new QLabel(tr("Run_ID")), lineBox("txtStartConditionsRunID"));
  start->addRow(new QLabel(tr("Trace")), lineBox("txtStartConditionsTraceID"));
  auto* go = new QHBoxLayout;
  go->addWidget(button("comGoSim"));
  go->addWidget(button("comCancelSim"));
  start->addRow(go);
  bottom->addLayout(start);
  bottom->addStretch(1);
  v->addLayout(bottom);
  refreshers_.push_back([this, frame] {
    const Box& b = s_.wizard.frmWizard.boxes.at(kFrameWhatIf);
    frame->setVisible(b.Visible);
    frame->setTitle(qs(b.Caption));
  });
  return frame;
}

// Lays out `count` label/box pairs in grid column pairs of `perColumn` rows each: pair i goes to
// row i % perColumn and columns (i / perColumn) * 2 and +1. Example: ET has 15 boxes at 8 per
// column, so txtET(9) sits at row 1, columns 2 and 3.
QWidget* WizardWindow::pageFrame(const char* frameId, const char* array, int count, const char* labels,
                                 int perColumn) {
  auto* frame = new QGroupBox;
  frame->setObjectName(QString::fromLatin1(frameId));
  auto* g = new QGridLayout(frame);
  for (int i = 0; i < count; ++i) {
    const std::string id = boxId(array, i);
    auto* label = new QLabel(name(id));
    // With an empty `labels` prefix, the label keeps the box id as its text. Otherwise it shows
    // the label box's Caption, or falls back to the id when that caption is empty.
    if (*labels != '\0') {
      const std::string labelId = boxId(labels, i);
      refreshers_.push_back([this, label, labelId, id] {
        const std::string& caption = s_.wizard.frmWizard.boxes.at(labelId).Caption;
        label->setText(caption.empty() ? name(id) : qs(caption));
      });
    }
    g->addWidget(label, i % perColumn, (i / perColumn) * 2);
    g->addWidget(lineBox(id), i % perColumn, (i / perColumn) * 2 + 1);
  }
  // The stretch goes in the first column after the last pair. Example: count 15 and perColumn 8
  // give (14 / 8 + 1) * 2 = 4.
  g->setColumnStretch(((count - 1) / perColumn + 1) * 2, 1);
  // perColumn is passed as the first free row, so the extras start below the tallest column of
  // boxes.
  pageExtras(frameId, g, perColumn);
  const std::string fid = frameId;
  refreshers_.push_back([this, frame, fid] {
    frame->setVisible(s_.wizard.frmWizard.boxes.at(fid).Visible);
    frame->setTitle(qs(s_.wizard.frmWizard.boxes.at(fid).Caption));
  });
  return frame;
}

QWidget* WizardWindow::ratioFrame() {
  auto* frame = new QGroupBox;
  frame->setObjectName(QStringLiteral("FrameRatio"));
  auto* v = new QVBoxLayout(frame);
  auto* groups = new QHBoxLayout;
  // Each record's Site_ID and Datatype_Site_ID under the heading of the record they name.
  struct Group {
    const char* heading;
    std::vector<int> boxes;
  };
  const Group kGroups[] = {{"Ratio and adjusted rainfall", {0, 1, 2}},
                           {"Wunderground Rain Gage", {3, 4}},
                           {"Radar Point Rainfall at Gage", {5, 6}},
                           {"Radar Basin Rainfall Record to Adjust", {7, 8}},
                           {"Ratios", {9, 10, 11, 12, 13}}};
  // Each heading ends in a space, so stripping a matching prefix also removes the space that
  // follows it.
  const char* const kHeadings[] = {"Wunderground Rain Gage ", "Radar Point Rainfall at Gage ",
                                   "Radar Basin Rainfall Record to Adjust "};
  QVBoxLayout* columns[3] = {new QVBoxLayout, new QVBoxLayout, new QVBoxLayout};
  int placed = 0;
  for (const Group& group : kGroups) {
    auto* box = new QGroupBox(tr(group.heading));
    auto* form = new QFormLayout(box);
    for (int i : group.boxes) {
      auto* label = new QLabel;
      const std::string labelId = boxId("LabelRatio", i);
      label->setObjectName(name(labelId));
      // Within its heading a box's caption is said without the heading's words.
      refreshers_.push_back([this, label, labelId, kHeadings] {
        std::string caption = s_.wizard.frmWizard.boxes.at(labelId).Caption;
        for (const char* h : kHeadings)
          if (caption.rfind(h, 0) == 0) caption = caption.substr(std::string(h).size());
        label->setText(qs(caption));
      });
      form->addRow(label, lineBox(boxId("txtratio", i)));
    }
    // The ratio's and the gage's records, the two radar records, then the ratios.
    columns[std::min(placed++ / 2, 2)]->addWidget(box);
  }
  for (QVBoxLayout* column : columns) {
    column->addStretch(1);
    groups->addLayout(column);
  }
  groups->addStretch(1);
  v->addLayout(groups);
  v->addWidget(
      new QLabel(tr("Copy these two texts to Flumewright_setup.txt using Notepad and check all DSID's:")));
  // These four setup lines are built only here, because ratioFrame does not call pageExtras.
  for (const char* id : {"txtsetupRatio(0)", "txtsetupRatio(1)"}) v->addWidget(lineBox(id, true));
  v->addWidget(new QLabel(tr("Tablewise Table rsite should have these two lines:")));
  for (const char* id : {"txtsetupRatio(2)", "txtsetupRatio(3)"}) v->addWidget(lineBox(id, true));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(button("cmdRatioRsiteThis"));
  buttons->addStretch(1);
  v->addLayout(buttons);
  refreshers_.push_back([this, frame] {
    frame->setVisible(s_.wizard.frmWizard.boxes.at(kFrameRatio).Visible);
    frame->setTitle(qs(s_.wizard.frmWizard.boxes.at(kFrameRatio).Caption));
  });
  return frame;
}

// Adds the rows below a page frame's boxes, starting at firstRow. Radar first gets its four lists;
// Forecast gets forecastExtras and nothing else. Each other listed frame gets one full-width row
// per line box, then a single row holding its checks and buttons.
void WizardWindow::pageExtras(const std::string& frame, QGridLayout* g, int firstRow) {
  struct Extras {
    const char* frame;
    std::vector<const char*> lines;
    std::vector<const char*> checks;
    std::vector<const char*> buttons;
  };
  const Extras pages[] = {
      {.frame = kFrameRadar,
       .lines = {"txtsetupRadar", "txtrsiteRadar", "txtBoundaryfile", "txtPointfile"},
       .checks = {},
       .buttons = {"cmdReplaceRadar", "cmdRadarRtable", "cmdWindsAloftEdit"}},
      {.frame = kFrameSnowmelt,
       .lines = {"SText1", "SText2", "SText3", "SText4", "SText5"},
       .checks = {"chkWriteSnowInfo"},
       .buttons = {"cmdReplaceSnowmelt", "cmdSnowRsite"}},
      {.frame = kFrameET,
       .lines = {"txtsetupET", "txtrsiteET"},
       .checks = {},
       .buttons = {"cmdReplaceET", "cmdEtRsite"}},
      {.frame = kFrameSolar,
       .lines = {"txtsetupSolar", "txtrsiteSolar"},
       .checks = {},
       .buttons = {"cmdReplaceSolar", "cmdSolarRsite"}},
      {.frame = kFrameLong,
       .lines = {"txtsetupLong", "txtrsiteLong"},
       .checks = {},
       .buttons = {"cmdReplaceLong", "cmdLongRsite"}},
      {.frame = kFrameRatio,
       .lines = {"txtsetupRatio(0)", "txtsetupRatio(1)", "txtsetupRatio(2)", "txtsetupRatio(3)"},
       .checks = {},
       .buttons = {"cmdRatioRsiteThis"}},
  };
  int row = firstRow;
  if (frame == kFrameRadar) {
    auto* lists = new QGridLayout;
    const std::pair<const char*, const char*> named[] = {{"ComboSites(0)", "Radar site"},
                                                         {"ComboSites(1)", "Product"},
                                                         {"ComboSites(2)", "Z-R relation"},
                                                         {"ComboSites(3)", "Image source"}};
    // The four lists form a 2×2 grid: list i goes to row i / 2 and columns (i % 2) * 2 and +1.
    for (int i = 0; i < 4; ++i) {
      lists->addWidget(new QLabel(tr(named[i].second)), i / 2, (i % 2) * 2);
      lists->addWidget(combo(named[i].first, false), i / 2, (i % 2) * 2 + 1);
    }
    lists->setColumnStretch(4, 1);
    // row++ moves the page's line boxes below the lists.
    g->addLayout(lists, row++, 0, 1, 6);
  }
  if (frame == kFrameForecast) {
    g->addWidget(forecastExtras(), row, 0, 1, 7);
    return;
  }
  for (const Extras& e : pages) {
    if (frame != e.frame) continue;
    for (const char* id : e.lines) g->addWidget(lineBox(id, true), row++, 0, 1, 7);
    auto* buttons = new QHBoxLayout;
    for (const char* id : e.checks) buttons->addWidget(check(id));
    for (const char* id : e.buttons) buttons->addWidget(button(id));
    buttons->addStretch(1);
    g->addLayout(buttons, row, 0, 1, 7);
  }
}

namespace {

// Text boxes of several lines keep CR LF line ends; the widget shows them as plain line feeds.
QString shown(const std::string& text) {
  // The model keeps CR LF; the widget shows each line end as a single line feed.
  return qs(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
// Reverses shown(): every line feed the widget returns becomes CR LF before the text is stored in
// CP1252.
std::string kept(const QString& text) {
  QString t = text;
  return toCp1252(t.replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
}

// The low byte is red, the next byte green and the third byte blue; the top byte is not used.
QColor oleColour(vb::Color c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// A picture box that reports where it was clicked.
class PictureBox : public QLabel {
 public:
  // Receives the press's x position in the picture's own pixels.
  std::function<void(double)> clicked;

 protected:
  // A press with any mouse button reports its position.
  void mousePressEvent(QMouseEvent* event) override {
    if (clicked) clicked(event->position().x());
  }
};

}  // namespace

// Draws the model's lines, circles and text at the pixel coordinates the model gives them, on a
// white image of the given size. Antialiasing is turned on only after the two axis lines are
// drawn, so it applies to the graph's lines and circles.
QImage renderForecastPicture(const ForecastPicture& p, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // The axes: the hours along the bottom, the cumulative rain up the left.
  painter.setPen(QPen(Qt::darkGray, 1));
  painter.drawLine(0, 0, 0, height - 1);
  painter.drawLine(0, height - 1, width - 1, height - 1);
  painter.setRenderHint(QPainter::Antialiasing);
  for (const GraphLine& l : p.lines) {
    painter.setPen(QPen(oleColour(l.colour), 1));
    painter.drawLine(QPointF(l.x1, l.y1), QPointF(l.x2, l.y2));
  }
  painter.setBrush(Qt::NoBrush);
  for (const GraphCircle& c : p.circles) {
    painter.setPen(QPen(oleColour(c.colour), 1));
    painter.drawEllipse(QPointF(c.x, c.y), c.radius, c.radius);
  }
  painter.setPen(Qt::black);
  QFont font = painter.font();
  font.setPointSize(8);
  painter.setFont(font);
  // drawText takes a baseline, so the ascent is added to place the top of the text at textY.
  painter.drawText(QPointF(p.textX, p.textY + QFontMetricsF(font).ascent()), qs(p.text));
  return image;
}

// A multi-line column for the forecast edit table; only the Edit column is editable.
QWidget* WizardWindow::textColumn(const std::string& id, bool editable) {
  auto* t = new QPlainTextEdit;
  t->setObjectName(name(id));
  t->setReadOnly(!editable);
  t->setLineWrapMode(QPlainTextEdit::NoWrap);
  t->setMinimumHeight(120);
  // As wide as the widest text the column holds: a source code, an hour ("05 12:00 PM"), a depth.
  const char* widest = id == "txttime" ? "05 12:00 PM" : id == "txtSource" ? "18" : "0.00000";
  t->setFixedWidth(t->fontMetrics().horizontalAdvance(QString::fromLatin1(widest)) + 30);
  if (editable)
    connect(t, &QPlainTextEdit::textChanged, this,
            [this, t, id] { act([&] { s_.wizard.frmWizard.boxes.type(id, kept(t->toPlainText())); }); });
  refreshers_.push_back([this, t, id] {
    const QString text = shown(s_.wizard.frmWizard.boxes.at(id).Text);
    // The text is replaced only when it differs, because setPlainText resets the cursor and the
    // undo history.
    if (t->toPlainText() != text) t->setPlainText(text);
  });
  return t;
}

QWidget* WizardWindow::forecastExtras() {
  auto* box = new QWidget;
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(lineBox("txtForecast(6)", true));
  v->addWidget(lineBox("txtForecast(7)", true));
  auto* settings = new QHBoxLayout;
  settings->addWidget(new QLabel(tr("Storm type")));
  settings->addWidget(combo("ComboForecast", false));
  auto* siteName = new QLabel;
  siteName->setObjectName(QStringLiteral("LabelForecast(3)"));
  refreshers_.push_back(
      [this, siteName] { siteName->setText(qs(s_.wizard.frmWizard.boxes.at("LabelForecast(3)").Caption)); });
  settings->addWidget(siteName);
  settings->addWidget(new QLabel(tr("Days")));
  settings->addWidget(lineBox("txtDays"));
  settings->addWidget(new QLabel(tr("Forecast End Hour")));
  settings->addWidget(lineBox("txtFhours"));
  settings->addStretch(1);
  v->addLayout(settings);
  auto* actions = new QHBoxLayout;
  for (const char* id : {"cmdActual", "cmdRefreshForecast", "cmdSaveForecastFile", "cmdEditForecast"})
    actions->addWidget(button(id));
  actions->addStretch(1);
  v->addLayout(actions);

  auto* lists = new QHBoxLayout;
  auto* history = new QPlainTextEdit;
  history->setObjectName(QStringLiteral("txtHistoryForecast"));
  history->setReadOnly(true);
  history->setLineWrapMode(QPlainTextEdit::NoWrap);
  history->setFixedWidth(
      history->fontMetrics().horizontalAdvance(QStringLiteral(" 0.00000   05 08:00 AM   18")) + 36);
  history->setMinimumHeight(200);
  // Widget offsets count each line end as one character, but the model's text uses two. Each
  // offset is shifted by the number of line feeds before it. Example: a selection starting at
  // widget offset 20 with two line feeds before it starts at model offset 22.
  connect(history, &QPlainTextEdit::selectionChanged, this, [this, history] {
    act([&] {
      // The model's text has CR LF where the widget has one line feed.
      const QTextCursor c = history->textCursor();
      const QString text = history->toPlainText();
      const int start = c.selectionStart(), end = c.selectionEnd();
      const auto lineFeeds = [&](int from, int to) {
        return static_cast<int>(text.mid(from, to - from).count('\n'));
      };
      Box& b = s_.wizard.frmWizard.boxes.at("txtHistoryForecast");
      b.SelStart = start + lineFeeds(0, start);
      b.SelLength = end - start + lineFeeds(start, end);
      s_.wizard.frmWizard.boxes.click("txtHistoryForecast");
    });
  });
  refreshers_.push_back([this, history] {
    const Box& b = s_.wizard.frmWizard.boxes.at("txtHistoryForecast");
    const QString text = shown(b.Text);
    if (history->toPlainText() != text) history->setPlainText(text);
    QPalette pal = history->palette();
    pal.setColor(QPalette::Base,
                 b.BackColor == Box::kWindowColor ? palette().color(QPalette::Base) : oleColour(b.BackColor));
    history->setPalette(pal);
  });
  lists->addWidget(history);

  lists->addLayout(forecastGraph());

  // The hours loaded for editing: source, time, forecast rain and the edit, with their totals.
  auto* edits = new QGridLayout;
  const std::pair<const char*, const char*> columns[] = {
      {"txtSource", "Source"}, {"txttime", "Time"}, {"txtForRain", "Rain"}, {"txtEditRain", "Edit"}};
  for (int i = 0; i < 4; ++i) {
    edits->addWidget(new QLabel(tr(columns[i].second)), 0, i);
    edits->addWidget(textColumn(columns[i].first, i == 3), 1, i);
  }
  // Total 13 sits at row 2 under Source and Time, spanning two columns; total 14 sits at row 3
  // under Rain; total 16 at row 3 under Edit.
  for (int i : {13, 14, 16}) {
    auto* total = new QLabel;
    const std::string id = boxId("LabelForecast", i);
    total->setObjectName(name(id));
    refreshers_.push_back(
        [this, total, id] { total->setText("Total: " + qs(s_.wizard.frmWizard.boxes.at(id).Caption)); });
    edits->addWidget(total, i == 13 ? 2 : 3, i == 16 ? 3 : (i == 13 ? 0 : 2), 1, i == 13 ? 2 : 1);
  }
  edits->addWidget(check("chkWriteAllForecasts"), 4, 0, 1, 4);
  auto* save = new QHBoxLayout;
  save->addWidget(button("Command1"));
  save->addWidget(button("cmdReplaceForecast"));
  edits->addLayout(save, 5, 0, 1, 4);
  lists->addLayout(edits);
  lists->addStretch(1);
  v->addLayout(lists);
  return box;
}

// The cumulative graph with its axes: the rain total up the left (0 at the bottom, the graph's
// top at the top), the first and last hour along the bottom, the clicked point's readout below.
QLayout* WizardWindow::forecastGraph() {
  // The picture's size is fixed from the model's PictureWidth and PictureHeight when the page is
  // built; later refreshes draw at the model's current size.
  auto* graph = new QGridLayout;
  graph->setSpacing(2);
  const WizardForm& w = s_.wizard.frmWizard;
  auto* picture = new PictureBox;
  picture->setObjectName(QStringLiteral("Picture1"));
  picture->setFixedSize(static_cast<int>(w.PictureWidth), static_cast<int>(w.PictureHeight));
  picture->clicked = [this](double x) { act([&] { Picture1_MouseDown(s_, x); }); };
  auto* yTop = new QLabel;
  yTop->setObjectName(QStringLiteral("forecastAxisTop"));
  auto* yBottom = new QLabel(QStringLiteral("0"));
  yBottom->setObjectName(QStringLiteral("forecastAxisBottom"));
  auto* yTitle = new QLabel(tr("in"));
  for (QLabel* l : {yTop, yBottom, yTitle}) l->setAlignment(Qt::AlignRight);
  auto* xFirst = new QLabel;
  xFirst->setObjectName(QStringLiteral("forecastAxisFirst"));
  auto* xLast = new QLabel;
  xLast->setObjectName(QStringLiteral("forecastAxisLast"));
  xLast->setAlignment(Qt::AlignRight);
  auto* yAxis = new QVBoxLayout;
  yAxis->addWidget(yTop, 0, Qt::AlignTop | Qt::AlignRight);
  yAxis->addStretch(1);
  yAxis->addWidget(yTitle);
  yAxis->addStretch(1);
  yAxis->addWidget(yBottom, 0, Qt::AlignBottom | Qt::AlignRight);
  graph->addLayout(yAxis, 0, 0);
  graph->addWidget(picture, 0, 1, 1, 2);
  graph->addWidget(xFirst, 1, 1);
  graph->addWidget(xLast, 1, 2);
  auto* readout = new QLabel;
  readout->setObjectName(QStringLiteral("LabelForecast(17)"));
  graph->addWidget(readout, 2, 1, 1, 2);
  refreshers_.push_back([this, picture, yTop, xFirst, xLast, readout] {
    const WizardForm& form = s_.wizard.frmWizard;
    picture->setPixmap(QPixmap::fromImage(renderForecastPicture(
        form.Picture, static_cast<int>(form.PictureWidth), static_cast<int>(form.PictureHeight))));
    const ForecastSeries& f = form.Forecast;
    // The history's times are used when it has entries, otherwise the edit's times. Axis labels
    // appear only when the list has more than `last` entries, because times[last] is read.
    // Example: a HistoryCount of 24 needs 25 times, and the last label is times[24].
    const std::vector<std::string>& times = f.HistoryCount != 0 ? f.HistoryTime : f.EditTime;
    const int last = f.HistoryCount != 0 ? f.HistoryCount : f.EditCount;
    const bool drawn = last > 0 && static_cast<int>(times.size()) > last;
    yTop->setText(drawn ? qs(form.Picture.text) : QString());
    xFirst->setText(drawn ? qs(times.front()) : QString());
    xLast->setText(drawn ? qs(times[static_cast<std::size_t>(last)]) : QString());
    readout->setText(qs(form.boxes.at("LabelForecast(17)").Caption));
  });
  return graph;
}

// The routing-methods help frame: a read-only text and a Close button that clicks the model's
// close box.
QWidget* WizardWindow::helpFrame() {
  auto* frame = new QGroupBox(tr("Routing Methods"));
  frame->setObjectName(QStringLiteral("FrameListMethods"));
  auto* v = new QVBoxLayout(frame);
  auto* text = new QPlainTextEdit;
  text->setObjectName(QStringLiteral("txtListMethods"));
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The whole text at once, as the help page is read top to bottom.
  text->setMinimumHeight(text->fontMetrics().lineSpacing() * 38 + 12);
  v->addWidget(text);
  auto* close = new QPushButton(tr("Close"));
  close->setObjectName(QStringLiteral("comCloseRouteMethods"));
  connect(close, &QPushButton::clicked, this,
          [this] { act([&] { s_.wizard.frmWizard.boxes.click("comCloseRouteMethods"); }); });
  v->addWidget(close);
  refreshers_.push_back([this, frame, text] {
    const Box& b = s_.wizard.frmWizard.boxes.at(kFrameListMethods);
    frame->setVisible(b.Visible);
    // The help text is loaded only while the widget is empty, so it is read from the model once;
    // the widget is then sized to its widest line.
    if (text->toPlainText().isEmpty()) {
      text->setPlainText(qs(s_.wizard.frmWizard.boxes.at("txtListMethods").Text));
      int widest = 0;
      for (const QString& line : text->toPlainText().split(QLatin1Char('\n')))
        widest = std::max(widest, text->fontMetrics().horizontalAdvance(line));
      text->setMinimumWidth(widest + 40);
    }
  });
  return frame;
}

// Signals emitted by the refreshers are dropped while refreshing_ is set. Setting the title,
// showing and fitting happen after it is cleared.
void WizardWindow::refresh() {
  refreshing_ = true;
  for (const auto& r : refreshers_) r();
  refreshing_ = false;
  const WizardForm& w = s_.wizard.frmWizard;
  if (!w.Caption.empty()) setWindowTitle(qs(w.Caption));
  // show() and raise() are called only when the window changes from hidden to visible, which
  // brings a newly opened wizard to the front.
  if (w.Visible && !isVisible()) {
    show();
    raise();
  } else if (!w.Visible && isVisible()) {
    hide();
  }
  fitToPage();
}

// Posted layout requests are handled first so the content's size hint includes the frames that
// were just shown or hidden. The width is the larger of the page (plus scroll frame and margins)
// and the menu bar; the height adds the menu bar and the layout spacing.
QSize WizardWindow::pageSize() const {
  // The frames just shown or hidden count once their layouts have taken them.
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QSize page = content_->sizeHint();
  const int frameWidth = 2 * scroll_->frameWidth();
  const QMargins m = layout()->contentsMargins();
  return QSize(
      std::max(page.width() + frameWidth + m.left() + m.right(), layout()->menuBar()->sizeHint().width()),
      page.height() + frameWidth + m.top() + m.bottom() + layout()->menuBar()->sizeHint().height() +
          layout()->spacing());
}

void WizardWindow::fitToPage() {
  // The window takes the size its shown page needs (the page frames' twips were made for another
  // font and another layout), up to the screen's free area; on a smaller screen the page scrolls.
  std::string shown;
  // One '1' or '0' per page frame, then What-If, then the routing help, records which frames are
  // visible; a change in this string means a different page.
  for (const char* frame : kPageFrames) shown += s_.wizard.frmWizard.boxes.at(frame).Visible ? '1' : '0';
  shown += s_.wizard.frmWizard.boxes.at(kFrameWhatIf).Visible ? '1' : '0';
  shown += s_.wizard.frmWizard.boxes.at(kFrameListMethods).Visible ? '1' : '0';
  // A minimized or maximized window keeps its size.
  if (isMinimized() || isMaximized()) return;
  QSize wanted = pageSize();
  // The same page grows when a line grew past the window, and keeps a size the user gave it.
  if (shown == fittedFor_ && width() >= wanted.width() && height() >= wanted.height()) return;
  fittedFor_ = shown;
  if (const QScreen* sc = screen())
    wanted = wanted.boundedTo(sc->availableGeometry().size() - (frameGeometry().size() - size()));
  resize(wanted);
}

// Whatever wizardQueryUnload(s_, 0) returns, the window ends up hidden: the close is either
// accepted or ignored and the window hidden. The owner is brought up to date in both cases.
void WizardWindow::closeEvent(QCloseEvent* event) {
  if (wizardQueryUnload(s_, 0)) {
    event->accept();
  } else {
    event->ignore();
    hide();
  }
  if (after_) after_();
}

}  // namespace fw::gui
