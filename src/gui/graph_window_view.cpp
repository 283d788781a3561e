#include "gui/graph_window_view.h"

#include <QAreaSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScatterSeries>
#include <QScreen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <map>

#include "gui/text_codec.h"
#include "session/session.h"

namespace fw::gui {

namespace {

constexpr int kTwips = GraphWindow::kTwipsPerPixel;
constexpr int kMostLabels = 60;  // more X labels than this are thinned, or they overprint
// Markers are drawn only where the points lie apart: on a series of more rows they run together
// into a band.
constexpr std::size_t kMostMarkedRows = 48;
constexpr int kMarkerSize = 6;
constexpr double kPenWidth = 2;

QString qt(const std::string& s) {
  return fromCp1252(s);
}

QColor colorOf(vb::Color c) {
  return QColor(vb::Red(c), vb::Green(c), vb::Blue(c));
}

// The chart control's series colours, in its order.
QColor seriesColor(std::size_t column) {
  static const QColor colors[] = {QColor(0, 0, 255),   QColor(255, 0, 0),   QColor(0, 160, 0),
                                  QColor(160, 0, 160), QColor(0, 150, 150), QColor(200, 120, 0),
                                  QColor(90, 90, 90),  QColor(0, 0, 128)};
  return colors[column % (sizeof colors / sizeof colors[0])];
}

// The stretches of a column that are drawn: an empty point, and on a log axis a value <= 0,
// breaks the line.
std::vector<QList<QPointF>> pieces(const GraphPlot::Series& series, bool logarithmic) {
  std::vector<QList<QPointF>> out;
  QList<QPointF> run;
  for (std::size_t r = 0; r < series.points.size(); ++r) {
    const std::optional<double>& v = series.points[r];
    if (!v || !std::isfinite(*v) || (logarithmic && *v <= 0)) {
      if (!run.isEmpty()) out.push_back(std::move(run));
      run.clear();
      continue;
    }
    run.append(QPointF(static_cast<double>(r), *v));
  }
  if (!run.isEmpty()) out.push_back(std::move(run));
  return out;
}

}  // namespace

// The chart control: hands its mouse releases and movements to the window.
class ChartView : public QChartView {
 public:
  ChartView(QChart* chart, GraphWindowView* owner) : QChartView(chart, owner), owner_(owner) {
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QChartView::mouseReleaseEvent(event);
    owner_->chartReleased(event->button(), event->position().toPoint());
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    QChartView::mouseMoveEvent(event);
    owner_->chartMoved(event->position().toPoint());
  }

 private:
  GraphWindowView* owner_;
};

GraphWindowView::GraphWindowView(Session& s, QWidget* parent) : QWidget(parent, Qt::Window), s_(s) {
  setObjectName(QStringLiteral("FrmGraph"));
  resize(720, 480);
  auto* chart = new QChart;
  chart->legend()->setAlignment(Qt::AlignBottom);
  // The value axis's numbers as the plot's labels are: "." for decimals, "," between thousands.
  chart->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  chart->setLocalizeNumbers(true);
  view_ = new ChartView(chart, this);
  view_->setObjectName(QStringLiteral("MSChart1"));

  GraphButton* models[4] = {&s_.graph.GraphWin.Command1, &s_.graph.GraphWin.Command2,
                            &s_.graph.GraphWin.Command3, &s_.graph.GraphWin.Command4};
  void (*handlers[4])(Session&) = {graph_window::Command1_Click, graph_window::Command2_Click,
                                   graph_window::Command3_Click, graph_window::Command4_Click};
  for (int i = 0; i < 4; ++i) {
    buttons_[i] = new QPushButton(qt(models[i]->Caption), this);
    buttons_[i]->setObjectName(QStringLiteral("Command%1").arg(i + 1));
    auto handler = handlers[i];
    connect(buttons_[i], &QPushButton::clicked, this, [this, handler] {
      handler(s_);
      sync();
    });
  }
  list1_ = new QListWidget(this);
  list1_->setObjectName(QStringLiteral("List1"));
  list1_->hide();
  connect(list1_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    graph_window::List1_Click(s_, list1_->row(item));
    sync();
  });
  printers_ = new QListWidget(this);
  printers_->setObjectName(QStringLiteral("ListPrinters"));
  printers_->hide();
  connect(printers_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { graph_window::ListPrinters_Click(s_, printers_->row(item)); });
  installHooks();
  layoutControls();
}

GraphWindowView::~GraphWindowView() {
  s_.graph.FrmGraph.onRedraw = nullptr;
  s_.graph.GraphWin.hooks = {};
}

QChart* GraphWindowView::chart() const {
  return view_->chart();
}

QChartView* GraphWindowView::chartView() const {
  return view_;
}

QString GraphWindowView::pdfFallback() const {
  return QString::fromStdString(s_.inProgramFolder("Flumewright_graph.pdf").string());
}

void GraphWindowView::installHooks() {
  GraphWindow::Hooks& h = s_.graph.GraphWin.hooks;
  h.printers = [] {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(toCp1252(n));
    return names;
  };
  h.print = [this](const std::string& printer, std::string& error) { return print(printer, error); };
  h.capture = [this] {
    picture_ = grab();
    return !picture_.isNull();
  };
  h.savePicture = [this](const std::filesystem::path& file, bool png, std::string& error) {
    const QImage image = picture_.toImage();
    if (image.isNull() || !image.save(QString::fromStdString(file.string()), png ? "PNG" : "BMP")) {
      error = "The picture could not be written to " + file.string() + ".";
      return false;
    }
    return true;
  };
  h.pointAt = [this](int32_t x, int32_t y) -> std::optional<ChartPoint> {
    QChart* c = chart();
    if (c->series().isEmpty()) return std::nullopt;
    QAbstractSeries* reference = c->series().front();
    const QPointF scenePos = view_->mapToScene(QPoint(x / kTwips, y / kTwips));
    const QPointF at = c->mapFromScene(scenePos);
    if (!c->plotArea().contains(at)) return std::nullopt;
    const QPointF value = c->mapToValue(at, reference);
    const int32_t row = static_cast<int32_t>(std::lround(value.x())) + 1;
    if (row < 1 || row > s_.graph.FrmGraph.RowCount()) return std::nullopt;
    std::optional<ChartPoint> best;
    double nearest = 8.0;  // pixels
    for (int32_t col = 1; col <= s_.graph.FrmGraph.ColumnCount(); ++col) {
      const std::optional<double> v = s_.graph.FrmGraph.data(row, col);
      if (!v) continue;
      const QPointF p = c->mapToPosition(QPointF(row - 1, *v), reference);
      const double d = std::hypot(p.x() - at.x(), p.y() - at.y());
      if (d < nearest) {
        nearest = d;
        best = ChartPoint{col, row};
      }
    }
    return best;
  };
  s_.graph.FrmGraph.onRedraw = [this] { redraw(); };
}

void GraphWindowView::layoutControls() {
  view_->setGeometry(rect());
  const GraphWindow& w = s_.graph.GraphWin;
  const GraphButton* models[4] = {&w.Command1, &w.Command2, &w.Command3, &w.Command4};
  for (int i = 0; i < 4; ++i) {
    const GraphButton& b = *models[i];
    buttons_[i]->setGeometry(b.Left / kTwips, b.Top / kTwips, b.Width / kTwips, b.Height / kTwips);
    buttons_[i]->raise();
  }
  const int rowHeight = list1_->fontMetrics().height() + 4;
  list1_->setGeometry(w.List1.Left / kTwips, w.List1.Top / kTwips, 130,
                      rowHeight * static_cast<int>(w.List1.items.size()) + 6);
  printers_->setGeometry(
      w.ListPrinters.Left / kTwips, w.ListPrinters.Top / kTwips, 220,
      rowHeight * static_cast<int>(std::max<std::size_t>(2, w.ListPrinters.items.size())) + 6);
  list1_->raise();
  printers_->raise();
}

void GraphWindowView::sync() {
  const GraphModel& g = s_.graph.FrmGraph;
  const GraphWindow& w = s_.graph.GraphWin;
  setWindowTitle(qt(g.Caption));
  const GraphButton* models[4] = {&w.Command1, &w.Command2, &w.Command3, &w.Command4};
  for (int i = 0; i < 4; ++i) buttons_[i]->setVisible(models[i]->Visible);

  auto fill = [](QListWidget* list, const std::vector<std::string>& items) {
    bool same = list->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < list->count(); ++i)
      same = toCp1252(list->item(i)->text()) == items[static_cast<std::size_t>(i)];
    if (same) return;
    list->clear();
    for (const std::string& item : items) list->addItem(qt(item));
  };
  fill(list1_, w.List1.items);
  fill(printers_, w.ListPrinters.items);
  layoutControls();
  list1_->setVisible(w.List1.Visible);
  printers_->setVisible(w.ListPrinters.Visible);
  if (!w.ListPrinters.Visible) printers_->clearSelection();

  if (g.Visible && !isVisible()) {
    const bool place = !placed_ && g.Place.Width > 0 && g.Place.Height > 0;
    const QRect wanted(g.Place.Left / kTwips, g.Place.Top / kTwips, g.Place.Width / kTwips,
                       g.Place.Height / kTwips);
    if (place) {
      resize(wanted.size());
      move(wanted.topLeft());
    }
    placed_ = true;
    show();
    if (place) placeFrame(wanted);
    redraw();
  } else if (!g.Visible && isVisible()) {
    hide();
  }
}

void GraphWindowView::placeFrame(const QRect& wanted) {
  // The place is the frame's, title bar included: a window placed by its client area at the top
  // of the screen would have its title bar above it, where it cannot be taken to move it. The
  // frame's margins are known once the window is shown.
  const QSize margins = frameGeometry().size() - size();
  resize(wanted.size() - margins);
  move(wanted.topLeft());
  const QScreen* sc = screen();
  if (sc == nullptr) return;
  const QRect room = sc->availableGeometry();
  const QRect frame = frameGeometry();
  QPoint corner = frame.topLeft();
  if (frame.right() > room.right()) corner.setX(room.right() - frame.width() + 1);
  if (frame.bottom() > room.bottom()) corner.setY(room.bottom() - frame.height() + 1);
  corner.setX(std::max(corner.x(), room.left()));
  corner.setY(std::max(corner.y(), room.top()));
  if (corner != frame.topLeft()) move(corner);
}

void GraphWindowView::redraw() {
  const GraphPlot plot = graphPlot(s_.graph.FrmGraph, s_.graph.GraphWin);
  QChart* c = chart();
  c->setTitle(qt(plot.title));
  c->setBackgroundBrush(colorOf(plot.backdrop));
  c->setPlotAreaBackgroundBrush(colorOf(s_.graph.GraphWin.WallColor));
  c->setPlotAreaBackgroundVisible(true);
  setWindowTitle(qt(plot.caption));

  const Shape shape{plot.series.size(), plot.kind, plot.threeD, plot.logarithmic, plot.markers, plot.line};
  ColumnPieces drawn;
  drawn.reserve(plot.series.size());
  for (const GraphPlot::Series& series : plot.series) drawn.push_back(pieces(series, plot.logarithmic));

  // Every series is drawn alike: the same pen, and markers on all of them or on none.
  const bool markersOnly = !plot.line && plot.markers;
  const bool marked = markersOnly || (plot.markers && plot.xLabels.size() <= kMostMarkedRows);
  if (!replaceInPlace(shape, plot, drawn, marked)) {
    rebuildSeries(plot, drawn, markersOnly, marked);
    shape_ = shape;
  }

  // Axes: the rows along X, labelled where the plot labels them; Y as the plot ranges it. The
  // chart keeps one X axis and one Y axis of each scale for its life and only changes them: an
  // axis taken off the chart leaves its drawing on the screen until the window's event loop runs
  // again, which a run holds off from its first station to its last, so charts rebuilt with new
  // axes during a run piled their axes on one another.
  QCategoryAxis* x = updateXAxis(plot);
  QAbstractAxis* y = updateYAxis(plot);
  for (QAbstractSeries* series : c->series()) {
    if (!series->attachedAxes().contains(x)) series->attachAxis(x);
    if (!series->attachedAxes().contains(y)) series->attachAxis(y);
  }
  c->legend()->setVisible(!plot.series.empty());
}

bool GraphWindowView::replaceInPlace(const Shape& shape, const GraphPlot& plot, const ColumnPieces& drawn,
                                     bool marked) {
  // The same chart with the same pieces: each piece's points are replaced in one go.
  bool inPlace = shape == shape_ && plot.kind != 2 && !plot.threeD && columnSeries_.size() == drawn.size();
  for (std::size_t i = 0; inPlace && i < drawn.size(); ++i)
    inPlace = columnSeries_[i].size() == drawn[i].size();
  if (!inPlace) return false;
  for (std::size_t i = 0; i < drawn.size(); ++i)
    for (std::size_t p = 0; p < drawn[i].size(); ++p) {
      QAbstractSeries* piece = columnSeries_[i][p];
      // The column may hold another station's series now: the legend follows it.
      piece->setName(qt(plot.series[i].name));
      if (auto* area = qobject_cast<QAreaSeries*>(piece)) {
        area->upperSeries()->replace(drawn[i][p]);
        QList<QPointF> base;
        for (const QPointF& pt : drawn[i][p]) base.append(QPointF(pt.x(), plot.yMinimum));
        area->lowerSeries()->replace(base);
      } else if (auto* xy = qobject_cast<QXYSeries*>(piece)) {
        xy->replace(drawn[i][p]);
        if (qobject_cast<QLineSeries*>(xy) != nullptr) xy->setPointsVisible(marked);
      }
    }
  return true;
}

namespace {

void hideFromLegend(QChart* c, QAbstractSeries* series) {
  for (QLegendMarker* m : c->legend()->markers(series)) m->setVisible(false);
}

// 3D is drawn flat: each piece casts a darker copy a little to the right and up.
void addShadows(QChart* c, const GraphPlot& plot, const std::vector<QList<QPointF>>& column,
                const QColor& color) {
  const double yRange = plot.yMaximum - plot.yMinimum;
  for (const QList<QPointF>& piece : column) {
    auto* shadow = new QLineSeries;
    QList<QPointF> moved;
    for (const QPointF& pt : piece) moved.append(QPointF(pt.x() + 0.4, pt.y() + yRange * 0.015));
    shadow->replace(moved);
    QPen pen(color.darker(250));
    pen.setWidth(plot.kind == 3 ? 1 : 4);
    shadow->setPen(pen);
    c->addSeries(shadow);
    hideFromLegend(c, shadow);
  }
}

// One drawn piece of a column: an area (kind 3), markers alone, or a line.
QAbstractSeries* newPiece(const GraphPlot& plot, const QList<QPointF>& piece, const QColor& color,
                          bool markersOnly, bool marked) {
  if (plot.kind == 3) {
    // The area does not own its edges: as its children they go with it.
    auto* area = new QAreaSeries;
    auto* upper = new QLineSeries(area);
    auto* lower = new QLineSeries(area);
    upper->replace(piece);
    QList<QPointF> base;
    for (const QPointF& pt : piece) base.append(QPointF(pt.x(), plot.yMinimum));
    lower->replace(base);
    area->setUpperSeries(upper);
    area->setLowerSeries(lower);
    QColor fill = color;
    fill.setAlpha(plot.series.size() > 1 ? 140 : 220);
    area->setBrush(fill);
    area->setPen(QPen(color.darker(150)));
    return area;
  }
  if (markersOnly) {
    auto* scatter = new QScatterSeries;
    scatter->replace(piece);
    scatter->setMarkerSize(kMarkerSize);
    scatter->setColor(color);
    scatter->setBorderColor(color);
    return scatter;
  }
  auto* line = new QLineSeries;
  line->replace(piece);
  QPen pen(color);
  pen.setWidthF(kPenWidth);
  line->setPen(pen);
  line->setPointsVisible(marked);
  line->setMarkerSize(kMarkerSize);
  return line;
}

}  // namespace

void GraphWindowView::rebuildSeries(const GraphPlot& plot, const ColumnPieces& drawn, bool markersOnly,
                                    bool marked) {
  QChart* c = chart();
  c->removeAllSeries();
  columnSeries_.assign(drawn.size(), {});
  if (plot.kind == 2) {
    auto* bars = new QBarSeries;
    for (std::size_t i = 0; i < plot.series.size(); ++i) {
      auto* set = new QBarSet(qt(plot.series[i].name));
      set->setColor(seriesColor(i));
      if (plot.threeD) set->setBorderColor(seriesColor(i).darker(200));
      for (const std::optional<double>& v : plot.series[i].points)
        set->append(v && (!plot.logarithmic || *v > 0) ? *v : (plot.logarithmic ? plot.yMinimum : 0.0));
      bars->append(set);
    }
    bars->setBarWidth(0.9);
    c->addSeries(bars);
    for (auto& col : columnSeries_) col.push_back(bars);
    return;
  }
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const QColor color = seriesColor(i);
    if (plot.threeD) addShadows(c, plot, drawn[i], color);
    bool first = true;
    for (const QList<QPointF>& piece : drawn[i]) {
      QAbstractSeries* series = newPiece(plot, piece, color, markersOnly, marked);
      series->setName(qt(plot.series[i].name));
      c->addSeries(series);
      if (!first) hideFromLegend(c, series);
      first = false;
      columnSeries_[i].push_back(series);
    }
  }
}

QCategoryAxis* GraphWindowView::updateXAxis(const GraphPlot& plot) {
  QCategoryAxis* x = xAxis_;
  if (x == nullptr) {
    x = xAxis_ = new QCategoryAxis(this);
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setLabelsAngle(-90);
    x->setGridLineVisible(false);
    chart()->addAxis(x, Qt::AlignBottom);
  }
  for (const QString& label : x->categoriesLabels()) x->remove(label);
  const int rows = static_cast<int>(plot.xLabels.size());
  x->setRange(-0.5, std::max(0.5, rows - 0.5));
  x->setStartValue(-0.5);
  int labelled = 0;
  for (const std::string& l : plot.xLabels) labelled += l.empty() ? 0 : 1;
  const int stride = std::max(1, (labelled + kMostLabels - 1) / kMostLabels);
  std::map<QString, int> seen;  // the axis wants each label once; repeats get invisible marks
  int n = 0;
  for (int r = 0; r < rows; ++r) {
    const std::string& label = plot.xLabels[static_cast<std::size_t>(r)];
    if (label.empty() || (n++ % stride) != 0) continue;
    QString text = qt(label);
    const int repeats = seen[text]++;
    text += QString(repeats, QChar(0x200B));
    x->append(text, r);
  }
  x->setTitleText(qt(plot.xTitle));
  return x;
}

QAbstractAxis* GraphWindowView::updateYAxis(const GraphPlot& plot) {
  QChart* c = chart();
  QAbstractAxis* y = nullptr;
  if (plot.logarithmic) {
    if (yLog_ == nullptr) {
      yLog_ = new QLogValueAxis(this);
      yLog_->setBase(10);
      yLog_->setLabelFormat(QStringLiteral("%g"));
    }
    yLog_->setRange(plot.yMinimum, plot.yMaximum);
    // Decades of whole numbers in plain digits (1,000,000), smaller ones as they come.
    yLog_->setLabelFormat(plot.yMinimum >= 1 ? QStringLiteral("%.0f") : QStringLiteral("%g"));
    y = yLog_;
  } else {
    // A label at each of the plot's steps, as the plot writes them: plain digits grouped by
    // thousands (3,905,000) with the step's decimals, never the exponent form "%g" gives large
    // values. The chart formats them in a locale that groups by "," (plotNumberLocale).
    if (yLinear_ == nullptr) yLinear_ = new QValueAxis(this);
    yLinear_->setRange(plot.yMinimum, plot.yMaximum);
    const double steps = plot.yStep > 0 ? (plot.yMaximum - plot.yMinimum) / plot.yStep : 5;
    yLinear_->setTickCount(std::clamp(static_cast<int>(std::lround(steps)) + 1, 2, 41));
    yLinear_->setLabelFormat(QStringLiteral("%.%1f").arg(plot.yStep > 0 ? axisDecimals(plot.yStep) : 2));
    y = yLinear_;
  }
  y->setTitleText(qt(plot.yTitle));
  // The other scale's axis leaves the chart (a "Log Yaxis" choice, rarely): hidden first, so its
  // drawing goes at once.
  for (QAbstractAxis* other : {static_cast<QAbstractAxis*>(yLog_), static_cast<QAbstractAxis*>(yLinear_)})
    if (other != nullptr && other != y && c->axes().contains(other)) {
      other->setVisible(false);
      c->removeAxis(other);
      other->setParent(this);  // the chart gave it up; the window keeps it for the next change
    }
  if (!c->axes().contains(y)) {
    y->setVisible(true);
    c->addAxis(y, Qt::AlignLeft);
  }
  return y;
}

void GraphWindowView::chartReleased(Qt::MouseButton button, QPoint at) {
  const int16_t b = button == Qt::LeftButton     ? 1
                    : button == Qt::RightButton  ? 2
                    : button == Qt::MiddleButton ? 4
                                                 : 0;
  graph_window::MSChart1_ButtonAction(s_, b, 0, at.x() * kTwips, at.y() * kTwips);
  sync();
}

void GraphWindowView::chartMoved(QPoint at) {
  graph_window::MSChart1_PointReadout(s_, 0, 0, at.x() * kTwips, at.y() * kTwips);
  view_->setToolTip(qt(s_.graph.GraphWin.ToolTipText));
}

bool GraphWindowView::print(const std::string& printer, std::string& error) {
  sync();  // the printer list is hidden again before the window is printed
  QPrinter p(QPrinter::HighResolution);
  if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(pdfFallback());
  } else if (!printer.empty()) {
    p.setPrinterName(qt(printer));
  }
  p.setPageOrientation(QPageLayout::Landscape);
  const QPixmap shot = grab();
  QPainter painter;
  if (!painter.begin(&p)) {
    error = "The printer could not be started.";
    return false;
  }
  const QRect page = painter.viewport();
  QSize size = shot.size();
  size.scale(page.size(), Qt::KeepAspectRatio);
  painter.setViewport(page.x(), page.y(), size.width(), size.height());
  painter.setWindow(shot.rect());
  painter.drawPixmap(0, 0, shot);
  if (!painter.end()) {
    error = "The print could not be finished.";
    return false;
  }
  return true;
}

void GraphWindowView::closeEvent(QCloseEvent* event) {
  graph_window::Form_Unload(s_);
  event->accept();
  sync();
}

void GraphWindowView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  graph_window::Form_Resize(s_, width() * kTwips, height() * kTwips);
  layoutControls();
}

}  // namespace fw::gui
