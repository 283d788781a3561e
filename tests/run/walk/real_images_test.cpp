// Real archive images read as a station line reads them: the line's product, image kind and Z-R
// relation (radarLineSetup, applyRadarLineSetup), the pass over its source's images
// (radarPassKind, setupRadarPass), the basin's point file and the image itself (readRadarImage).
// Each basin's rate is held against a reading made apart from the program: every pixel's colour
// found in the archive's own ramp, its ramp index made dBZ by the archive's rule, the dBZ made rain
// by the line's Z-R relation (support/radar_reading.h).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <functional>
#include <string>
#include <vector>

#include "platform/vb/date.h"
#include "platform/vb/textfile.h"
#include "radar/colour_tables.h"
#include "radar/radar_batch.h"
#include "radar/radar_rain.h"
#include "run/walk/radar_lines.h"
#include "support/radar_fixtures.h"
#include "support/radar_reading.h"
#include "support/test_session.h"

namespace fw {
namespace {

using testing::EllipseBasin;
using testing::RampReading;

std::string fixtureBytes(const char* name) {
  return vb::readAllBytes(testing::radarFixture(name));
}

QImage fixtureImage(const char* name) {
  QImage image(QString::fromStdString(testing::radarFixture(name).string()));
  return image.convertToFormat(QImage::Format_ARGB32);
}

std::string pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The storm of the archive's TLX image of 3 May 1999 on a transparent w by h picture at (dx, dy),
// each of its rain pixels in the colour `recolour` gives its dBZ (0 leaves it transparent).
QImage tlxStormOn(int w, int h, int dx, int dy, const std::function<unsigned(double dbz)>& recolour) {
  const QImage tlx = fixtureImage("iem_GIS_TLX_N0R_199905032356.png");
  QImage canvas(w, h, QImage::Format_ARGB32);
  canvas.fill(0u);
  for (int y = 0; y < tlx.height(); ++y)
    for (int x = 0; x < tlx.width(); ++x) {
      double dbz = 0;
      if (testing::rampDbz(RampReading::N0q, tlx.pixel(x, y), dbz))
        canvas.setPixel(x + dx, y + dy, recolour(dbz));
    }
  return canvas;
}

// The map service's images: 500 by 450, transparent where there is no echo.
constexpr int kMapWidth = 500, kMapHeight = 450, kMapX = 140, kMapY = 150;

std::string n0qMapImage() {
  return pngOf(tlxStormOn(kMapWidth, kMapHeight, kMapX, kMapY, [](double dbz) {
    return testing::rampColour(RampReading::N0q, static_cast<int>(2 * (dbz + 32.5)));
  }));
}

// The map service's rain-rate layer: the storm's convective rain in the a2m ramp's 0.02 mm steps.
std::string a2mMapImage() {
  return pngOf(tlxStormOn(kMapWidth, kMapHeight, kMapX, kMapY, [](double dbz) {
    const double mmPerTwoMinutes = testing::zrRainRate(dbz, 0, true) * 25.4 / 30;
    const int index = std::clamp(static_cast<int>(std::lround(mmPerTwoMinutes / 0.02)), 0, 254);
    return index == 0 ? 0u : testing::rampColour(RampReading::A2m, index);
  }));
}

// The archive's N0R composite of 1 March 2007 as the map service's NCR layer draws it.
constexpr int kCompositeX = 10, kCompositeY = 121;
std::string n0rMapImage() {
  QImage composite(
      QString::fromStdString(testing::radarFixture("iem_docs_nexrad_mosaic_example_raster.png").string()));
  QImage canvas(kMapWidth, kMapHeight, QImage::Format_ARGB32);
  canvas.fill(0u);
  for (int y = 0; y < composite.height(); ++y)
    for (int x = 0; x < composite.width(); ++x) {
      const int index = composite.pixelIndex(x, y);
      if (index >= 7) canvas.setPixel(x + kCompositeX, y + kCompositeY, composite.colorTable()[index]);
    }
  return pngOf(canvas);
}

// A level-3 GIF of the Ridge1 folders, 600 by 550, its transparent index 0: the storm in the NWS
// scale's colours, each pixel in the block of its dBZ (below 10 dBZ no echo).
constexpr int kGifX = 190, kGifY = 200;
std::string level3Gif() {
  std::vector<Argb> palette{0xFF000000u};
  for (int dbz = 10; dbz <= 75; dbz += 5) palette.push_back(testing::rampColour(RampReading::NwsLevel3, dbz));
  const QImage storm = tlxStormOn(600, 550, kGifX, kGifY, [](double dbz) {
    return dbz < 10 ? 0u : testing::rampColour(RampReading::NwsLevel3, 5 * static_cast<int>(dbz / 5));
  });
  std::vector<uint8_t> pixels(600 * 550, 0);
  for (int y = 0; y < 550; ++y)
    for (int x = 0; x < 600; ++x) {
      const unsigned c = storm.pixel(x, y);
      if ((c >> 24) == 0) continue;
      pixels[static_cast<size_t>(y * 600 + x)] =
          static_cast<uint8_t>(std::find(palette.begin(), palette.end(), c) - palette.begin());
    }
  return testing::gifBytes(600, 550, palette, 0, pixels);
}

// The basins: some 1,250 pixels over the storm's core (the composite's wettest patch of light rain),
// wherever the image puts them.
const EllipseBasin kTlxBasin{100, 60, 25, 16};
const EllipseBasin kMapBasin{100 + kMapX, 60 + kMapY, 25, 16};
const EllipseBasin kGifBasin{100 + kGifX, 60 + kGifY, 25, 16};
const EllipseBasin kCompositeBasin{326 + kCompositeX, 128 + kCompositeY, 25, 16};

struct Road {
  const char* what;
  SourceType type;
  const char* stationId;
  const char* parameter;  // the rsite parameter
  const char* zr;         // base1: the Z-R digit
  int16_t imageSource;    // optLongDir: 2 the archive, 1 the Ridge folders (short listing)
  RadarSource source;     // where the pass takes its images
  int16_t imageMode;      // how it reads them
  std::function<std::string()> image;
  RampReading ramp;
  EllipseBasin basin;
};

// The rate (in/hr) the basin of a data type 9 line stores for the image, read as the line reads it.
double lineRate(const Road& road, const std::string& bytes) {
  testing::TestSession t;
  Session& s = t.s;
  s.run.BatchMode = true;
  for (const char* table : {kLevel2RGBFile, kA2mRateFile})
    std::filesystem::copy_file(std::filesystem::path(FLUMEWRIGHT_SOURCE_DIR) / "example" / table,
                               t.folder / table);
  loadColourTables(s);
  s.settings.radarListing = static_cast<RadarListing>(road.imageSource);
  // The retired Ridge folders are asked only where the user keeps their road.
  s.radar.NwsRadarRidgeRoad = road.source == RadarSource::Ridge1 || road.source == RadarSource::Ridge2;

  const RadarLineSetup setup = radarLineSetup(road.type, road.stationId, road.parameter, "");
  applyRadarLineSetup(s, setup, "", road.zr);
  const RadarPassKind kind = radarPassKind(s, road.stationId, setup.product);
  EXPECT_EQ(kind.source, road.source);
  EXPECT_EQ(kind.imageMode, road.imageMode);
  const std::string site = std::string(road.stationId).substr(std::string(road.stationId).find('-') + 1);
  RadarPass pass;
  setupRadarPass(pass, s, kind, site, setup.product);

  RadarLineRow row;
  row.StationId = road.stationId;
  row.Dsid = "-10012";
  row.Label = "Storm";
  row.DataType = 9;
  testing::writeFile(t.folder / pointFileName(site, row.Dsid, setup.product, kind.imageMode, false),
                     road.basin.pointFile());
  loadRadarBasins(pass, {row}, radarFolder(s));
  EXPECT_TRUE(pass.basins[0].mask.has_value()) << pass.basins[0].error;
  EXPECT_EQ(readRadarImage(s, pass, bytes, vb::DateSerial(2024, 6, 5) + vb::TimeSerial(13, 5, 0)),
            RadarImageResult::Read);
  if (pass.series.Basins.empty() || pass.series.Basins[0].empty()) return -1;
  return pass.series.Basins[0][0].Value;  // data type 9: the mean rate, to 5 places
}

TEST(RealImages, EachProductAndSourceReadsItsRainAsTheArchivesRampsGiveIt) {
  const std::vector<Road> roads = {
      // The archive's GIS ridge images are PNGs in its N0Q ramp's colours, its N0R ones too.
      {"archive N0R", SourceType::Nexrad, "NEXRAD-TLX", "N0R", "", 2, RadarSource::ArchiveList, 2,
       [] { return fixtureBytes("iem_GIS_TLX_N0R_199905032356.png"); }, RampReading::N0q, kTlxBasin},
      {"archive N0R-RIDGE, tropical", SourceType::Nexrad, "NEXRAD-TLX", "N0R-RIDGE", "3", 2,
       RadarSource::ArchiveList, 2, [] { return fixtureBytes("iem_GIS_TLX_N0R_199905032356.png"); },
       RampReading::N0q, kTlxBasin},
      {"archive N0Q, cool west", SourceType::Nexrad, "NEXRAD-TLX", "N0Q-RIDGE", "1", 2,
       RadarSource::ArchiveList, 2, [] { return fixtureBytes("iem_GIS_TLX_N0R_199905032356.png"); },
       RampReading::N0q, kTlxBasin},
      {"archive N0Q without Ridge", SourceType::Nexrad, "NEXRAD-TLX", "N0Q", "0", 2, RadarSource::ArchiveList,
       2, [] { return fixtureBytes("iem_GIS_TLX_N0R_199905032356.png"); }, RampReading::N0q, kTlxBasin},
      {"archive N0B, cool east", SourceType::Nexrad, "NEXRAD-TLX", "N0B-RIDGE", "2", 2,
       RadarSource::ArchiveList, 2, [] { return fixtureBytes("iem_GIS_TLX_N0R_199905032356.png"); },
       RampReading::N0q, kTlxBasin},
      // The map service's layers.
      {"map NCQ, semi-tropical", SourceType::Nexrad, "NEXRAD-TLX", "NCQ-RIDGE", "4", 2,
       RadarSource::WmsReflectivity, 2, n0qMapImage, RampReading::N0q, kMapBasin},
      {"map HRR", SourceType::Hrr, "HRR-TLX", "N0Q", "0", 2, RadarSource::WmsHrrr, 2, n0qMapImage,
       RampReading::N0q, kMapBasin},
      {"map NCR", SourceType::Nexrad, "NEXRAD-TLX", "NCR-RIDGE", "0", 2, RadarSource::WmsReflectivity, 2,
       n0rMapImage, RampReading::N0rPalette, kCompositeBasin},
      {"map NCR, tropical", SourceType::Nexrad, "NEXRAD-TLX", "NCR", "3", 2, RadarSource::WmsReflectivity, 2,
       n0rMapImage, RampReading::N0rPalette, kCompositeBasin},
      {"map A2M", SourceType::A2m, "A2M-TLX", "A2M-RIDGE", "", 2, RadarSource::WmsA2m, 1, a2mMapImage,
       RampReading::A2m, kMapBasin},
      // The Ridge1 folders' level-3 GIFs: the level-3 legend (its steps account for a few per cent).
      {"Ridge1 N0R", SourceType::Nexrad, "NEXRAD-TLX", "N0R-RIDGE", "0", 1, RadarSource::Ridge1, 0, level3Gif,
       RampReading::NwsLevel3, kGifBasin},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    const std::string bytes = road.image();
    const int relation = road.zr[0] == 0 ? 0 : road.zr[0] - '0';
    const double expected = testing::independentMeanRate(bytes, road.ramp, relation, road.basin);
    ASSERT_GT(expected, 0.05);  // every basin lies in rain
    EXPECT_NEAR(lineRate(road, bytes), expected, 0.05 * expected);
  }
}

}  // namespace
}  // namespace fw
