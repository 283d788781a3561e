// The radar window over the run's hooks: the image and legend, stepping, suppression, the click
// readout, the save, closing while the run waits, and "View Last Radar".
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/radar_form.h"
#include "app/radar_form_hooks.h"
#include "app/tray.h"
#include "gui/radar_window.h"
#include "gui/window_fixtures.h"
#include "platform/image/image.h"
#include "platform/vb/format.h"
#include "radar/colour_tables.h"
#include "support/radar_fixtures.h"

namespace fw::gui::testing {

namespace {

// A window over a session with the radar hooks and a 400 by 400 image of one rain colour (or
// the archive's palette PNG fixture, as the service sends it).
struct RadarWindowFixture {
  SessionWindow w;
  BoxCloser closer;
  std::shared_ptr<RadarFormHooks> hooks = std::make_shared<RadarFormHooks>(w.s);
  RadarImage image;
  RadarWindowView* view = nullptr;

  explicit RadarWindowFixture(bool served = false) {
    loadColourTables(w.s);
    w.s.services.radarHooks = hooks;
    w.s.services.radarWindow = std::make_shared<QtRadarWindow>(w.s, *w.window.radarWindow());
    w.s.run.RunDateTime = fw::testing::kTestNow;
    ImageError error;
    image = served ? RadarImage::fromBytes(fw::testing::palettePngFixture(), error)
                   : RadarImage::blank(400, 400, 0xFF02FD02, error);
    EXPECT_TRUE(error.ok()) << error.text;
    view = w.window.radarWindow();
  }

  // The pass's calls for one image and its first basin: a square outline at 100..300 (or the
  // outline and maximum given).
  void drawOneImage(
      const std::string& product = "N0Q",
      std::vector<std::pair<int, int>> outline = {{100, 100}, {300, 100}, {300, 300}, {100, 300}, {100, 100}},
      std::pair<int, int> maximum = {200, 200}) {
    RadarImageShown shown;
    shown.image = &image;
    shown.site = "ESX";
    shown.product = product;
    shown.imageName = "ESX_" + product + ".png";
    shown.imageMode = 2;
    hooks->drawImage(w.s, shown);
    RadarBasinShown basin;
    basin.logText = "ESX -10012 N0Q 0.12 in";
    basin.readout = "ESX_N0Q_202406051310.png 2024-Jun-05 13:10";
    basin.outline = std::move(outline);
    basin.hasMaximum = true;
    basin.maxX = maximum.first;
    basin.maxY = maximum.second;
    hooks->drawBasin(w.s, basin);
  }
  template <typename W>
  W* find(const char* name) {
    return findNamed<W>(view, name);
  }
  // Where a pixel of the picture (the canvas) is shown in the Picture1 widget: the image's part of
  // the canvas is scaled to the widget with its aspect kept and centred.
  QPoint shownAt(int canvasX, int canvasY) {
    const RadarForm& form = w.s.radar.Form3;
    QWidget* picture = find<QWidget>("Picture1");
    const double scale = std::min(static_cast<double>(picture->width()) / form.RadarImageWidth,
                                  static_cast<double>(picture->height()) / form.RadarImageHeight);
    const double left = (picture->width() - form.RadarImageWidth * scale) / 2;
    const double top = (picture->height() - form.RadarImageHeight * scale) / 2;
    return {static_cast<int>(left + (canvasX - form.RadarImageOffset.X + 0.5) * scale),
            static_cast<int>(top + (canvasY - form.RadarImageOffset.Y + 0.5) * scale)};
  }
};

// The pixel (x, y) of a radar-like image of `width` by `height`: rings of the legend's colours
// around its middle, the strongest inside, on the window's grey.
vb::Color ringColour(int x, int y, int width, int height) {
  const double d = std::hypot(x - width / 2.0, (y - height / 2.0) * 1.3);
  const int k = static_cast<int>(d / 6);
  return k < kLegendEntries
             ? designedRadarLegend()[static_cast<std::size_t>(kLegendEntries - 1 - k)].BackColor
             : kRadarBackColour;
}

RadarImage ringImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const vb::Color c = ringColour(x, y, width, height);
      image.setPixel(x, y, qRgb(vb::Red(c), vb::Green(c), vb::Blue(c)));
    }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  ImageError error;
  RadarImage out =
      RadarImage::fromBytes(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
  EXPECT_TRUE(error.ok()) << error.text;
  return out;
}

TEST(RadarWindowView, ARunShowsTheImageLegendAndOutline) {
  RadarWindowFixture f;
  EXPECT_FALSE(f.hooks->viewOff(false));
  f.drawOneImage();
  ASSERT_TRUE(f.view->isVisible());
  EXPECT_EQ(f.view->windowTitle(), "ESX -10012 N0Q 0.12 in");
  EXPECT_TRUE(f.find<QLabel>("labelDBZ0")->text().endsWith(" in/hr"));
  EXPECT_TRUE(f.find<QWidget>("frameDBZ")->isVisible());
  EXPECT_FALSE(f.find<QWidget>("FrameN1P")->isVisible());
  const RadarForm& form = f.w.s.radar.Form3;
  EXPECT_EQ(form.Picture.colourAt(50 + form.RadarImageOffset.X, 50 + form.RadarImageOffset.Y), 0x02FD02);
  EXPECT_EQ(form.Picture.colourAt(form.RadarImageOffset.X - 2, 50 + form.RadarImageOffset.Y),
            kRadarBackColour);

  // A click on the red outline reads colour 255.
  QWidget* picture = f.find<QWidget>("Picture1");
  QTest::mouseClick(picture, Qt::LeftButton, {},
                    f.shownAt(200 + form.RadarImageOffset.X, 100 + form.RadarImageOffset.Y));
  EXPECT_EQ(form.Label1BackColor, 255);
  EXPECT_TRUE(f.find<QLabel>("Label1")->text().startsWith("  X=200, Y=100, DBZ "))
      << f.find<QLabel>("Label1")->text().toStdString();
}

// A small image (215 by 137, as the archive's are) fills the window's picture, scaled with its
// aspect kept, rather than a corner of it; a click on it reads the pixel under the mouse.
TEST(RadarWindowView, TheImageIsScaledToTheWindowKeepingItsAspect) {
  RadarWindowFixture f;
  f.image = ringImage(215, 137);
  f.drawOneImage();
  f.view->resize(1500, 950);
  QApplication::processEvents();
  QWidget* picture = f.find<QWidget>("Picture1");
  const QImage shown = picture->grab().toImage();
  const double scale = std::min(picture->width() / 215.0, picture->height() / 137.0);
  ASSERT_GT(scale, 2.5);
  // The image spans the picture's width or height, centred; the grey is only beside it.
  const int w = static_cast<int>(215 * scale), h = static_cast<int>(137 * scale);
  const int left = (picture->width() - w) / 2, top = (picture->height() - h) / 2;
  const QColor middle = shown.pixelColor(picture->width() / 2, picture->height() / 2);
  const vb::Color centre = designedRadarLegend()[kLegendEntries - 1].BackColor;
  EXPECT_EQ(middle, QColor(vb::Red(centre), vb::Green(centre), vb::Blue(centre)));
  EXPECT_TRUE(w >= picture->width() - 2 || h >= picture->height() - 2) << w << "x" << h;
  // Its aspect: the ratio of the drawn sides is the image's.
  EXPECT_NEAR(static_cast<double>(w) / h, 215.0 / 137.0, 0.02);
  // A pixel of an outer ring is shown where the scaled image has it (an unscaled image leaves the
  // window's grey there).
  const RadarForm& form = f.w.s.radar.Form3;
  const vb::Color outer = ringColour(170, 68, 215, 137);
  ASSERT_NE(outer, kRadarBackColour);
  EXPECT_EQ(shown.pixelColor(f.shownAt(form.RadarImageOffset.X + 170, form.RadarImageOffset.Y + 68)),
            QColor(vb::Red(outer), vb::Green(outer), vb::Blue(outer)));
  EXPECT_GE(left, 0);
  EXPECT_GE(top, 0);
  // A click reads the image's pixel under it.
  QTest::mouseClick(picture, Qt::LeftButton, {},
                    f.shownAt(form.RadarImageOffset.X + 107, form.RadarImageOffset.Y + 68));
  EXPECT_EQ(form.Label1BackColor, centre);
  EXPECT_TRUE(f.find<QLabel>("Label1")->text().startsWith("  X=107, Y=68, DBZ "))
      << f.find<QLabel>("Label1")->text().toStdString();
}

// The relative luminance of a colour, as contrast ratios are measured.
double luminance(const QColor& c) {
  auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Every legend caption is drawn whole, in a colour that reads on its own colour: black or white,
// whichever gives the greater contrast, never black on dark blue and dark red.
TEST(RadarWindowView, TheLegendReadsOnEveryColourAndNoCaptionIsCut) {
  RadarWindowFixture f;
  f.drawOneImage();
  for (int k = 0; k < kLegendEntries; ++k) {
    auto* label = f.find<QLabel>(("labelDBZ" + std::to_string(k)).c_str());
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
    // The text's colour: the drawn pixel farthest from the background.
    const QImage drawn = label->grab().toImage();
    const QColor back = drawn.pixelColor(1, 1);
    QColor text = back;
    int farthest = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QColor c = drawn.pixelColor(x, y);
        const int d = std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) +
                      std::abs(c.blue() - back.blue());
        if (d > farthest) {
          farthest = d;
          text = c;
        }
      }
    const double a = luminance(back), b = luminance(text);
    EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.0)
        << back.name().toStdString() << " " << text.name().toStdString();
  }
  // The 65 dBZ row keeps its unit whole.
  EXPECT_TRUE(f.find<QLabel>("labelDBZ11")->text().endsWith(" in/hr"));
}

TEST(RadarWindowView, NextStepsOneImageContinueRunsOn) {
  RadarWindowFixture f;
  f.drawOneImage();
  RadarForm& form = f.w.s.radar.Form3;
  EXPECT_TRUE(form.RadarContinuous);  // the run goes on by itself until paused
  EXPECT_EQ(f.find<QPushButton>("cmdNext")->text(), "Pause");
  f.find<QPushButton>("cmdNext")->click();
  EXPECT_FALSE(form.RadarContinuous);
  EXPECT_EQ(f.find<QPushButton>("cmdNext")->text(), "Next");

  // The run waits after the image until Next is pressed, then waits again after the next one.
  QTimer::singleShot(150, f.find<QPushButton>("cmdNext"), &QPushButton::click);
  EXPECT_EQ(f.hooks->waitStep(f.w.s), RadarStep::Go);
  EXPECT_FALSE(form.RadarContinuous);
  QTimer::singleShot(150, f.find<QPushButton>("cmdContinue"), &QPushButton::click);
  EXPECT_EQ(f.hooks->waitStep(f.w.s), RadarStep::Go);
  EXPECT_TRUE(form.RadarContinuous);
  EXPECT_EQ(f.find<QPushButton>("cmdNext")->text(), "Pause");
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(f.hooks->waitStep(f.w.s), RadarStep::Go);  // running on: no wait
  EXPECT_LT(clock.elapsed(), 100);
}

TEST(RadarWindowView, SuppressionTogglesItsCaptionAndThreshold) {
  RadarWindowFixture f;
  f.drawOneImage();
  QPushButton* suppress = f.find<QPushButton>("cmdSuppress");
  EXPECT_EQ(suppress->text(), "Suppression is OFF");
  suppress->click();
  EXPECT_EQ(suppress->text(), "Suppression is ON");
  EXPECT_EQ(f.hooks->suppressRate(), 10.0);
  suppress->click();
  EXPECT_EQ(suppress->text(), "Suppression is OFF");
  EXPECT_EQ(f.hooks->suppressRate(), 0);
}

TEST(RadarWindowView, SaveWritesTheWindowAsPng) {
  RadarWindowFixture f;
  f.drawOneImage();
  f.w.s.radar.Form3.cmdSaveVisible = true;
  f.view->sync();
  f.find<QPushButton>("cmdSave")->click();
  const auto file = f.w.folder / ("LastRadar" + vb::Format(f.w.s.run.RunDateTime, "yyyymmdd_hhmm") + ".png");
  ASSERT_TRUE(std::filesystem::exists(file));
  ImageError error;
  const RadarImage saved = RadarImage::fromFile(file, error);
  ASSERT_TRUE(error.ok()) << error.text;
  EXPECT_EQ(saved.width(), f.view->width());  // the client area: the frame is not in it
  ASSERT_FALSE(f.closer.texts.empty());
  EXPECT_EQ(f.closer.texts.back(), file.string() + " saved to file.");
  EXPECT_TRUE(f.find<QPushButton>("cmdSave")->isVisible());
}

TEST(RadarWindowView, ClosingWhileTheRunWaitsLetsItGoOn) {
  RadarWindowFixture f;
  f.drawOneImage();
  f.find<QPushButton>("cmdNext")->click();
  QTimer::singleShot(150, f.view, &QWidget::close);
  EXPECT_EQ(f.hooks->waitStep(f.w.s), RadarStep::Go);
  const RadarForm& form = f.w.s.radar.Form3;
  EXPECT_TRUE(form.RadarViewOff);
  EXPECT_TRUE(form.RadarStepGo);
  EXPECT_FALSE(form.RadarViewShown);
  EXPECT_FALSE(f.view->isVisible());
  EXPECT_TRUE(f.hooks->viewOff(false));
  EXPECT_TRUE(f.hooks->viewOff(true));
  EXPECT_EQ(f.hooks->waitStep(f.w.s), RadarStep::Go);  // no window: nothing waits
}

TEST(RadarWindowView, BatchWithoutTheWindowOpenDrawsNothing) {
  RadarWindowFixture f;
  EXPECT_TRUE(f.hooks->viewOff(true));
  f.w.s.radar.Form3.RadarViewShown = true;  // opened for the run
  EXPECT_FALSE(f.hooks->viewOff(true));
}

TEST(RadarWindowView, ViewLastRadarOpensTheLastSiteAndProduct) {
  RadarWindowFixture f;
  // Before any radar line ran there is nothing to show.
  findNamed<QPushButton>(&f.w.window, "cmdShowRadar")->click();
  EXPECT_FALSE(f.view->isVisible());
  EXPECT_NE(f.w.s.log.Text.find(kNoRadarYet), std::string::npos);

  f.w.s.run.CurrentRadarSite = "ESX";
  f.w.s.run.CurrentRadarProduct = "N0Q";
  ASSERT_TRUE(f.image.save(f.w.folder / "ESX_N0Q.png").ok());
  fw::testing::writeFile(f.w.folder / "NexradBoundaryESX.txt",
                         "h\r\n10,10\r\n90,10\r\n90,90\r\n10,10\r\nCenter=50,50\r\nx\r\n");
  f.w.s.radar.Form3.LastBoundaryPath = (f.w.folder / "NexradBoundaryESX.txt").string();
  f.w.s.radar.Form3.NowcastShiftX = 20;
  f.w.s.radar.Form3.NowcastShiftY = -10;
  findNamed<QPushButton>(&f.w.window, "cmdShowRadar")->click();
  ASSERT_TRUE(f.view->isVisible());
  EXPECT_TRUE(f.find<QPushButton>("cmdSave")->isVisible());
  const RadarForm& form = f.w.s.radar.Form3;
  EXPECT_EQ(form.Picture.colourAt(50 + form.RadarImageOffset.X, 10 + form.RadarImageOffset.Y),
            kOutlineColour);
  EXPECT_EQ(form.Picture.colourAt(40 + form.RadarImageOffset.X, 55 + form.RadarImageOffset.Y), kVectorColour);
  f.view->close();

  // The tray's item opens it the same way.
  tray::menuItem_Click(f.w.s, 2);
  EXPECT_TRUE(f.view->isVisible());
}

}  // namespace

// The radar window over a served-shape image, on the screen, saved as a picture.
int saveRadarScreenshot(const std::string& path) {
  RadarWindowFixture f;
  f.image = ringImage(215, 137);
  f.w.s.radar.Form3.chkMaxCircles = true;
  f.w.s.radar.Form3.showAdjustType(
      "Adj Type 3 Count 5-min>0.05 by Hour: 5 3 0 NNN Diff: 5, 3 > 40 MPH ENE 70\u00B0 ALT 18000', 18000', ");
  // A basin inside the 215 by 137 image, its maximum near the storm's core.
  f.drawOneImage("N0Q", {{118, 52}, {150, 44}, {172, 70}, {160, 98}, {126, 92}, {118, 52}}, {130, 66});
  f.view->raise();
  for (int i = 0; i < 20; ++i) QTest::qWait(50);
  const QRect frame = f.view->frameGeometry();
  const QPixmap shot = f.view->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  return shot.save(QString::fromStdString(path)) ? 0 : 1;
}

}  // namespace fw::gui::testing
