#include "support/radar_reading.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "support/radar_fixtures.h"

namespace fw::testing {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kHailMmPerHour = 103.8;
constexpr double kRelations[5][2] = {{300, 1.4}, {75, 2.0}, {130, 2.0}, {250, 1.2}, {200, 1.6}};

unsigned rgbOf(unsigned colour) {
  return colour & 0xFFFFFFu;
}

QImage loadFixture(const char* name) {
  QImage image(QString::fromStdString(radarFixture(name).string()));
  if (image.isNull()) throw std::runtime_error(std::string("cannot read the fixture ") + name);
  return image;
}

// A ramp picture's colours by column: the first column of each colour (a colour the ramp repeats
// stands for its lowest step).
std::map<unsigned, int> rampColumns(const char* name, int row, int first, int last) {
  const QImage ramp = loadFixture(name);
  std::map<unsigned, int> columns;
  for (int x = first; x <= last; ++x) columns.emplace(rgbOf(ramp.pixel(x, row)), x);
  return columns;
}

const std::map<unsigned, int>& n0qColumns() {
  static const std::map<unsigned, int> m = rampColumns("iem_gis_n0q-ramp.png", 5, 1, 245);
  return m;
}

const std::map<unsigned, int>& a2mColumns() {
  static const std::map<unsigned, int> m = rampColumns("iem_images_mrms_a2m.png", 5, 1, 254);
  return m;
}

// The composite's palette: index 7 is 0 dBZ, every index after it 5 dBZ more, to 70 dBZ at 21;
// the indexes before 7 (below 0 dBZ) are black, no rain.
const std::map<unsigned, int>& n0rPaletteIndexes() {
  static const std::map<unsigned, int> m = [] {
    const QImage composite = loadFixture("iem_docs_nexrad_mosaic_example_raster.png");
    std::map<unsigned, int> indexes;
    const QList<QRgb> table = composite.colorTable();
    for (int i = 7; i <= 21 && i < table.size(); ++i) indexes.emplace(rgbOf(table[i]), i);
    return indexes;
  }();
  return m;
}

// The 16-level NWS reflectivity scale: each colour and its lower dBZ.
const std::map<unsigned, double>& nwsScale() {
  static const std::map<unsigned, double> m = {
      {0x04E9E7, 5},  {0x019FF4, 10}, {0x0300F4, 15}, {0x02FD02, 20}, {0x01C501, 25}, {0x008E00, 30},
      {0xFDF802, 35}, {0xE5BC00, 40}, {0xFD9500, 45}, {0xFD8B00, 45}, {0xFD0000, 50}, {0xD40000, 55},
      {0xBC0000, 60}, {0xF800FD, 65}, {0x9854C6, 70}, {0xFDFDFD, 75}};
  return m;
}

}  // namespace

bool rampDbz(RampReading ramp, unsigned colour, double& dbz) {
  const unsigned rgb = rgbOf(colour);
  switch (ramp) {
    case RampReading::N0q: {
      const auto it = n0qColumns().find(rgb);
      if (it == n0qColumns().end()) return false;
      dbz = 0.5 * it->second - 32.5;
      return true;
    }
    case RampReading::N0rPalette: {
      const auto it = n0rPaletteIndexes().find(rgb);
      if (it == n0rPaletteIndexes().end()) return false;
      dbz = 5.0 * (it->second - 7);
      return true;
    }
    case RampReading::NwsLevel3: {
      const auto it = nwsScale().find(rgb);
      if (it == nwsScale().end()) return false;
      dbz = it->second;
      return true;
    }
    case RampReading::A2m:
      return false;
  }
  return false;
}

unsigned rampColour(RampReading ramp, int index) {
  if (ramp == RampReading::NwsLevel3) {
    for (const auto& [rgb, dbz] : nwsScale())
      if (dbz == index) return 0xFF000000u | rgb;
    return 0;
  }
  static const QImage n0q = loadFixture("iem_gis_n0q-ramp.png");
  static const QImage a2m = loadFixture("iem_images_mrms_a2m.png");
  if (ramp == RampReading::N0q) return 0xFF000000u | rgbOf(n0q.pixel(index, 5));
  if (ramp == RampReading::A2m) return 0xFF000000u | rgbOf(a2m.pixel(index, 5));
  const QImage composite = loadFixture("iem_docs_nexrad_mosaic_example_raster.png");
  return 0xFF000000u | rgbOf(composite.colorTable().value(index));
}

double zrRainRate(double dbz, int relation, bool capped) {
  const double a = kRelations[relation][0], b = kRelations[relation][1];
  double mmPerHour = std::pow(std::pow(10.0, dbz / 10.0) / a, 1.0 / b);
  if (capped) mmPerHour = std::min(mmPerHour, kHailMmPerHour);
  return mmPerHour / kMmPerInch;
}

double rampRainRate(RampReading ramp, unsigned colour, int relation) {
  if ((colour >> 24) == 0) return 0;  // transparent: no echo
  if (ramp == RampReading::A2m) {
    const auto it = a2mColumns().find(rgbOf(colour));
    // 0.02 mm in two minutes a step: 30 of them an hour.
    return it == a2mColumns().end() ? 0 : it->second * 0.02 * 30 / kMmPerInch;
  }
  double dbz = 0;
  if (!rampDbz(ramp, colour, dbz)) return 0;
  // The level-3 legend's rates are the convective relation's at each block's lower dBZ, without
  // the cap (its 55 dBZ block reads 5.68 in/hr).
  if (ramp == RampReading::NwsLevel3) return zrRainRate(dbz, 0, false);
  return zrRainRate(dbz, relation, true);
}

bool EllipseBasin::inside(int x, int y) const {
  const double dx = static_cast<double>(x - cx) / rx, dy = static_cast<double>(y - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

std::string EllipseBasin::pointFile() const {
  std::string text = std::to_string(cx - rx) + "," + std::to_string(cy - ry) + "," + std::to_string(cx + rx) +
                     "," + std::to_string(cy + ry) + "\r\n";
  for (int y = cy - ry; y <= cy + ry; ++y) {
    for (int x = cx - rx; x <= cx + rx; ++x) text += inside(x, y) ? "1 " : "0 ";
    text += "\r\n";
  }
  return text;
}

int EllipseBasin::pixels() const {
  int n = 0;
  for (int y = cy - ry; y <= cy + ry; ++y)
    for (int x = cx - rx; x <= cx + rx; ++x) n += inside(x, y) ? 1 : 0;
  return n;
}

double independentMeanRate(const std::string& imageBytes, RampReading ramp, int relation,
                           const EllipseBasin& basin) {
  QImage image =
      QImage::fromData(QByteArray::fromRawData(imageBytes.data(), static_cast<qsizetype>(imageBytes.size())));
  if (image.isNull()) throw std::runtime_error("the image cannot be decoded");
  image = image.convertToFormat(QImage::Format_ARGB32);
  double sum = 0;
  int n = 0;
  for (int y = basin.cy - basin.ry; y <= basin.cy + basin.ry; ++y)
    for (int x = basin.cx - basin.rx; x <= basin.cx + basin.rx; ++x) {
      if (!basin.inside(x, y)) continue;
      ++n;
      if (image.valid(x, y)) sum += rampRainRate(ramp, image.pixel(x, y), relation);
    }
  return n > 0 ? sum / n : 0;
}

}  // namespace fw::testing
