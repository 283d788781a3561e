/*
 * Drives the radar window's RadarForm: buttons set its step, continue and suppress flags and call
 * changed(). setRadarLegend picks the image mode from the product (0 uses the level-3 legend, 1
 * the A2M rate table, 2 the level-2 Z-R table) and sets the totals and Canada flags and the
 * legend. getrain uses those flags to turn a clicked pixel's colour into rain text.
 * mPopRadar_Click finds the last image, sets the legend, draws the image, then the boundary
 * outline and the nowcast vector. drawRadarImage sets RadarImageOffset, which the later drawing
 * adds and Form_MouseDown subtracts, so it must run first.
 */
#include "app/radar_form.h"

#include <algorithm>
#include <filesystem>

#include "common/text.h"
#include "platform/image/image.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "radar/colour_tables.h"
#include "radar/pixel_class.h"
#include "session/services.h"
#include "session/session.h"

namespace fw {

namespace {

// Text used when a colour matches no class.
constexpr const char* kNoClass = " dbz=NA, in/hr=0";
// Three-letter product codes run together into one string and searched with holds.
constexpr const char* kNexradProducts = "N0BN0RN0QNCQPTAN1PN0ZA2MHRR";
// A GIF is drawn as a square section of this size, and kGifExtraX widens the picture and shifts
// the image right.
constexpr int kGifSection = 480;
constexpr int kGifExtraX = 50;
constexpr vb::Color kWhite = 0xFFFFFF;

// A product code in a run-together list of codes; an empty code is none of them.
bool listsProduct(const char* list, const std::string& code) {
  return !code.empty() && holds(list, code);
}

// The caption up to and including its "=".
std::string upToEquals(const std::string& caption) {
  const int at = vb::InStr(caption, "=");
  return at > 0 ? vb::Left(caption, at) : caption;
}

// Two decimals: 0.5 gives "0.50".
std::string rateText(double rate) {
  return vb::FormatNumber(rate, "0.00");
}

// The first level-2 row from row 3 whose reflectivity is `dbz`; nullptr when none.
const Level2ZRRow* level2RowForDbz(const Level2ZRData& t, double dbz) {
  for (std::size_t i = 3; i < t.Rows.size(); ++i)
    if (t.Rows[i].Dbz == static_cast<float>(dbz)) return &t.Rows[i];
  return nullptr;
}

// Reflectivity captions from the level-2 table: dBZ text to its "=" and the relation's rate.
void level2Captions(Session& s, RadarForm& f) {
  const int zr = std::clamp<int>(f.ZRRelation, 0, kZRRelations - 1);
  f.frameDBZCaption = s.radar.Level2ZRTable.ZRRelationNames[static_cast<std::size_t>(zr)];
  for (int k = 0; k < kLegendEntries; ++k) {
    const Level2ZRRow* row = level2RowForDbz(s.radar.Level2ZRTable, 10 + 5 * k);
    const double rate = row == nullptr ? 0 : std::max(0.0, row->Rate[static_cast<std::size_t>(zr)]);
    auto& label = f.labelDBZ[static_cast<std::size_t>(k)];
    label.Caption =
        upToEquals(kLevel3LegendCaptions[static_cast<std::size_t>(k)]) + rateText(rate) + " in/hr";
  }
}

// Entry k's colour is the k-th fixed-width field of the string.
void coloursFromString(RadarForm& f, const std::string& colours) {
  for (int k = 0; k < kLegendEntries; ++k)
    f.labelDBZ[static_cast<std::size_t>(k)].BackColor = static_cast<vb::Color>(fixedWidthValue(colours, k));
}

}  // namespace

void cmdContinue_Click(RadarForm& f) {
  f.RadarStepGo = true;
  f.RadarContinuous = true;
  f.cmdNextCaption = "Pause";
  f.changed();
}

void cmdNext_Click(RadarForm& f) {
  f.RadarStepGo = true;
  f.RadarContinuous = false;
  f.cmdNextCaption = "Next";
  f.changed();
}

// A caption containing "OFF" turns suppression on with the suppress-all rate; any other caption
// turns it off with rate 0.
void cmdSuppress_Click(RadarForm& f) {
  if (vb::InStr(f.cmdSuppressCaption, "OFF") > 0) {
    f.cmdSuppressCaption = kSuppressOn;
    f.RadarSuppressRate = kSuppressAllRate;
  } else {
    f.cmdSuppressCaption = kSuppressOff;
    f.RadarSuppressRate = 0;
  }
  f.changed();
}

void Form_Unload(RadarForm& f) {
  f.RadarViewOff = true;
  f.RadarStepGo = true;  // a run waiting on the window goes on
  f.RadarViewShown = false;
  f.cmdSaveVisible = false;
  f.Visible = false;
  f.changed();
}

std::string lastRadarPngPath(const Session& s) {
  return s.inProgramFolder("LastRadar" + vb::Format(s.run.RunDateTime, "yyyymmdd_hhmm") + ".png").string();
}

// The Save button is hidden while saving and shown again afterwards. With no savePicture callback,
// only an error is shown. A failed save shows whatever error text the callback left.
void cmdSave_Click(Session& s) {
  RadarForm& f = s.radar.Form3;
  f.cmdSaveVisible = false;
  f.changed();
  const std::string path = lastRadarPngPath(s);
  std::string error;
  if (!f.savePicture) {
    error = "Graphics error: the radar window is not shown";
  } else if (f.savePicture(path, error)) {
    s.ui.msgBox(path + " saved to file.");
  }
  if (!error.empty()) s.ui.msgBox(error);
  f.cmdSaveVisible = true;
  f.changed();
}

std::string getrain(Session& s, vb::Color colour) {
  RadarForm& f = s.radar.Form3;
  // The radar background colour is shown as white in Label1 and counts as "grey" below.
  f.Label1BackColor = colour == kRadarBackColour ? kWhite : colour;
  const bool grey = colour == kRadarBackColour;
  // Cases are checked in order: totals products, Canada, level-3 mode 0, grey background, A2M mode
  // 1, then level-2.
  if (f.RadarTotalsFlag) {
    for (const TotalsLegendEntry& e : kTotalsLegend) {
      // Totals entries worth less than 0.1 are passed over, so those colours report NA; a "0.25
      // in/hr" entry gives " dbz=NA, in/hr=0.25".
      if (e.colour != colour || e.value < 0.1) continue;
      return std::string(" dbz=NA, in/hr=") + vb::Replace(e.caption, " in/hr", "");
    }
    return kNoClass;
  }
  if (f.CanadaSite) {
    const int k = fixedWidthColourEntry(s.radar.CanadaLegendTable.ColourString, colour);
    // fixedWidthColourEntry counts from 1 and returns 0 for no match, which gives empty text.
    return k > 0 ? f.labelDBZ[static_cast<std::size_t>(k - 1)].Caption : std::string();
  }
  if (f.RadarImageMode == 0) {
    const int k = level3LegendIndex(s.radar.Level3Legend, colour);
    return k >= 0 ? f.labelDBZ[static_cast<std::size_t>(k)].Caption : std::string(kNoClass);
  }
  if (grey) return kNoClass;
  if (f.RadarImageMode == 1) {
    return rateText(vb::Val(RadarColorRate(s.radar.A2mRateTable, colour))) + " in/hr";
  }
  const int zr = std::clamp<int>(f.ZRRelation, 0, kZRRelations - 1);
  // Finds the first row from row 3 whose colour in the product's column matches; a negative rate
  // is shown as 0. No match gives empty text.
  const int column = std::clamp(f.Level2Column, 0, 2);
  const auto& rows = s.radar.Level2ZRTable.Rows;
  for (std::size_t i = 3; i < rows.size(); ++i) {
    if (rows[i].Colour[static_cast<std::size_t>(column)] != colour) continue;
    const double rate = std::max(0.0, rows[i].Rate[static_cast<std::size_t>(zr)]);
    return vb::CStr(rows[i].Dbz) + "=" + vb::CStr(rate) + " in/hr";
  }
  return "";
}

void Form_MouseDown(Session& s, int x, int y) {
  RadarForm& f = s.radar.Form3;
  const std::string text = getrain(s, f.Picture.colourAt(x, y));
  // Coordinates are reported relative to the image: a click at (150,120) with offset (100,50)
  // shows X=50, Y=70.
  f.Label1Caption = "  X=" + vb::CStr(x - f.RadarImageOffset.X) +
                    ", Y=" + vb::CStr(y - f.RadarImageOffset.Y) + ", DBZ " + text;
  f.changed();
}

// The picture only grows. One of 1 pixel or less is first sized to at least 900×700. E.g. a
// 600×500 image on an empty picture: wide is 700, so the picture becomes 900×700. The offset is
// (150,100); a GIF moves it to (250,100) and draws a 480×480 section.
void drawRadarImage(RadarForm& f, const RadarImage& image) {
  // The picture holds the whole image (the view scales the image's part of it to the window).
  const int wide = image.width() + 2 * kGifExtraX, high = image.height();
  if (f.Picture.width() <= 1 || f.Picture.height() <= 1)
    f.Picture.resize(std::max(900, wide), std::max(700, high));
  else if (f.Picture.width() < wide || f.Picture.height() < high)
    f.Picture.resize(std::max(f.Picture.width(), wide), std::max(f.Picture.height(), high));
  f.Picture.clear();
  f.RadarImageWidth = f.GifImage ? std::min(kGifSection, image.width()) : image.width();
  f.RadarImageHeight = f.GifImage ? std::min(kGifSection, image.height()) : image.height();
  f.RadarImageOffset.X = (f.Picture.width() - image.width()) / 2;
  f.RadarImageOffset.Y = (f.Picture.height() - image.height()) / 2;
  if (f.GifImage) {
    f.RadarImageOffset.X += kGifExtraX;
    f.Picture.drawImageSection(image, f.RadarImageOffset.X, f.RadarImageOffset.Y, kGifSection, kGifSection);
  } else {
    f.Picture.drawImage(image, f.RadarImageOffset.X, f.RadarImageOffset.Y);
  }
}

// Each vertex is shifted back by (shiftX, shiftY), rounded by toLong, and then moved into picture
// coordinates by the image offset.
void drawRadarOutline(RadarForm& f, const std::vector<std::pair<int, int>>& outline, float shiftX,
                      float shiftY) {
  std::vector<std::pair<int, int>> points;
  points.reserve(outline.size());
  for (const auto& [x, y] : outline)
    points.emplace_back(vb::toLong(x - shiftX) + f.RadarImageOffset.X,
                        vb::toLong(y - shiftY) + f.RadarImageOffset.Y);
  f.Picture.drawPolyline(points, kOutlineColour);
}

void drawMaxCircle(RadarForm& f, int x, int y) {
  f.Picture.drawCircle(x + f.RadarImageOffset.X, y + f.RadarImageOffset.Y, kMaxCircleRadius, kOutlineColour);
}

// Reads "x,y" lines from line `first` up to the fourth-to-last, so the final three lines, where
// boundaryCentre looks, are never vertices. Lines that are not two numbers are skipped.
std::vector<std::pair<int, int>> boundaryVertices(const std::string& text, int first) {
  const std::vector<std::string> lines = vb::Split(text, "\r\n");
  std::vector<std::pair<int, int>> points;
  for (int i = first; i <= vb::UBound(lines) - 3; ++i) {
    const std::vector<std::string> xy = vb::Split(lines[static_cast<std::size_t>(i)], ",");
    if (xy.size() < 2 || !vb::IsNumeric(xy[0]) || !vb::IsNumeric(xy[1])) continue;
    points.emplace_back(vb::toLong(vb::Val(xy[0])), vb::toLong(vb::Val(xy[1])));
  }
  return points;
}

// Needs at least three lines. It takes the second-to-last line, or the last one if that has no
// "=", and parses "x,y" after the "=": "name=120,85" gives 120 and 85. On false, x and y are left
// untouched.
bool boundaryCentre(const std::string& text, int& x, int& y) {
  const std::vector<std::string> lines = vb::Split(text, "\r\n");
  const int n = vb::UBound(lines);
  if (n < 2) return false;
  std::string line = lines[static_cast<std::size_t>(n - 2)];
  if (vb::InStr(line, "=") == 0) line = lines[static_cast<std::size_t>(n - 1)];
  const int at = vb::InStr(line, "=");
  if (at == 0) return false;
  const std::vector<std::string> xy = vb::Split(vb::Mid(line, at + 1), ",");
  if (xy.size() < 2 || !vb::IsNumeric(xy[0]) || !vb::IsNumeric(xy[1])) return false;
  x = vb::toLong(vb::Val(xy[0]));
  y = vb::toLong(vb::Val(xy[1]));
  return true;
}

void setRadarLegend(Session& s, const std::string& product, bool gifImage) {
  RadarForm& f = s.radar.Form3;
  f.GifImage = gifImage;
  const bool nexrad = listsProduct(kNexradProducts, product);
  // For NEXRAD products, A2M takes mode 1; N0B, N0Q and NCQ take mode 2; any other code takes mode
  // 0. HRR is then forced to 2 below. A non-NEXRAD product keeps the previous mode.
  if (nexrad) {
    if (product != "A2M" && product != "N0Q" && product != "N0B" && product != "NCQ") {
      f.RadarImageMode = 0;
    } else if (listsProduct("N0BN0QNCQHRR", product)) {
      f.RadarImageMode = 2;
    } else {
      f.RadarImageMode = 1;
    }
  }
  if (product == "HRR") f.RadarImageMode = 2;
  // A GIF image is always read with the level-3 legend, whatever the product.
  if (gifImage) f.RadarImageMode = 0;
  f.RadarTotalsFlag = product == "PTA" || product == "N1P";
  f.CanadaSite = product == "C0R" || product == "C0S";
  f.CanadaColumn = product == "C0S" ? 1 : 0;
  f.Level2Column = level2Column(product, false, false);

  // The legend is reset to its designed form before any branch fills it, so entries a branch
  // leaves alone show the designed captions and colours.
  f.labelDBZ = designedRadarLegend();
  f.FrameN1PVisible = f.RadarTotalsFlag;
  f.frameDBZVisible = !f.RadarTotalsFlag;
  f.cmdSuppressCaption = kSuppressOff;
  f.frameDBZCaption = "Reflectivity dbz";
  // Canada is checked before the NEXRAD branches, since C0R and C0S are not in the NEXRAD list.
  // Captions use the column's dBZ and rate, with zero written as "0" and "0.00".
  if (f.CanadaSite) {
    const auto c = static_cast<std::size_t>(f.CanadaColumn);
    f.frameDBZCaption = c == 1 ? "CA_Snow DBZ" : "CA_Rain DBZ";
    for (int k = 0; k < kLegendEntries; ++k) {
      const auto i = static_cast<std::size_t>(k);
      const int16_t dbz = s.radar.CanadaLegendTable.Dbz[c][i];
      const float rate = s.radar.CanadaLegendTable.Rate[c][i];
      f.labelDBZ[i].Caption = (dbz == 0 ? std::string("0") : vb::CStr(static_cast<int32_t>(dbz))) +
                              "z=" + (rate == 0 ? std::string("0.00") : vb::CStr(rate)) + " in/hr";
      f.labelDBZ[i].BackColor = s.radar.CanadaLegendTable.Colour[i];
    }
  } else if (!nexrad) {
    level2Captions(s, f);
  } else if (f.RadarImageMode == 0) {
    for (int k = 0; k < kLegendEntries; ++k) {
      const auto i = static_cast<std::size_t>(k);
      f.labelDBZ[i].Caption =
          upToEquals(kLevel3LegendCaptions[i]) + vb::CStr(s.radar.Level3Legend.RateInUse[i]) + " in/hr";
      f.labelDBZ[i].BackColor = s.radar.Level3Legend.Colour[i];
    }
    // A chosen Z-R relation replaces the level-3 rate captions with level-2 ones but keeps the
    // level-3 colours.
    if (f.ZRRelation > 0) level2Captions(s, f);
  } else if (f.RadarImageMode == 1) {
    coloursFromString(f, s.radar.Level2ColourStringB);
    // In A2M mode only entries 9–11 get new captions, with fixed rates; the rest keep the designed
    // captions under the level-2 colours.
    const char* rates[] = {" 3 in/hr", " 4 in/hr", " 5 in/hr"};
    for (int k = 9; k <= 11; ++k)
      f.labelDBZ[static_cast<std::size_t>(k)].Caption =
          upToEquals(kLevel3LegendCaptions[static_cast<std::size_t>(k)]) + rates[k - 9];
  } else {
    coloursFromString(f, s.radar.Level2ColourStringB);
    level2Captions(s, f);
  }
  f.changed();
}

void cmdShowRadar_Click(Session& s) {
  s.form.State = WindowState::Normal;
  if (!s.services.radarWindow->showLastImage()) logPaneLine(s, kNoRadarYet);
}

// Looks in the boundary folder, or the program folder when that is not set. SITE_PRODUCT.png is
// preferred, then SITE_PRODUCT_0.gif, which sets gif; the result is empty when neither exists.
std::string lastRadarImagePath(const Session& s, bool& gif) {
  const std::filesystem::path folder = s.setup.RadarBoundaryFolder.empty()
                                           ? s.programFolder
                                           : std::filesystem::path(s.setup.RadarBoundaryFolder);
  const std::string base = s.run.CurrentRadarSite + "_" + s.run.CurrentRadarProduct;
  gif = false;
  const std::filesystem::path png = folder / (base + ".png");
  if (vb::fileExists(png)) return png.string();
  const std::filesystem::path gifPath = folder / (base + "_0.gif");
  if (vb::fileExists(gifPath)) {
    gif = true;
    return gifPath.string();
  }
  return "";
}

// Returns false only when no radar has run. Otherwise the window is shown and set to run
// continuously, even when no image can be drawn.
bool mPopRadar_Click(Session& s) {
  if (s.run.CurrentRadarSite.empty()) return false;
  RadarForm& f = s.radar.Form3;
  f.Visible = true;
  f.RadarViewShown = true;
  f.RadarViewOff = false;
  f.RadarContinuous = true;
  f.RadarStepGo = true;
  f.cmdSaveVisible = true;
  bool gif = false;
  const std::string path = lastRadarImagePath(s, gif);
  if (path.empty()) {
    f.changed();
    return true;
  }
  // Must come before drawRadarImage, which reads the GifImage flag set here.
  setRadarLegend(s, s.run.CurrentRadarProduct, gif);
  ImageError error;
  const RadarImage image = RadarImage::fromFile(path, error);
  if (!error.ok() || image.isNull()) {
    f.changed();
    return true;
  }
  drawRadarImage(f, image);
  std::string boundary;
  // A missing or unreadable boundary file leaves the text empty, which yields no vertices.
  if (!f.LastBoundaryPath.empty() && vb::fileExists(f.LastBoundaryPath)) {
    try {
      boundary = vb::readAllBytes(f.LastBoundaryPath);
    } catch (const std::exception&) {
      boundary.clear();
    }
  }
  // first = 1 skips the file's first line.
  drawRadarOutline(f, boundaryVertices(boundary, 1), 0, 0);
  f.Label1Caption = f.LastSummaryText;
  if (!s.settings.nowcastOff && !f.AdjustTypeCaption.empty()) {
    f.labelAdjustTypeCaption = f.AdjustTypeCaption;
    f.labelAdjustTypeVisible = true;
  }
  int cx = 0, cy = 0;
  // The vector is drawn only when the shift rounds to non-zero. It runs from the centre back by
  // the shift: centre (120,85), offset (150,100), shift (10,−4) goes from (270,185) to (260,189).
  if (vb::toLong(f.NowcastShiftX) != 0 || vb::toLong(f.NowcastShiftY) != 0) {
    if (boundaryCentre(boundary, cx, cy)) {
      const int x = cx + f.RadarImageOffset.X, y = cy + f.RadarImageOffset.Y;
      f.Picture.setPoint(x, y, kVectorColour);
      f.Picture.drawLine(x, y, vb::toLong(x - f.NowcastShiftX), vb::toLong(y - f.NowcastShiftY),
                         kVectorColour);
    }
  }
  f.changed();
  return true;
}

}  // namespace fw
