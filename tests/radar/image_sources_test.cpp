// Radar image sources: which source a line gets, the image times of each, and every listing and
// image address, by hand, for a fixed clock (2024-06-05, UTC) and site.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "radar/image_sources.h"
#include "radar/io_recorder.h"
#include "setup/setup_reader.h"
#include "support/test_session.h"

namespace fw {
namespace {

using ::testing::ElementsAre;

// VB dates count days as a double. kDay is a whole day number, and a fraction added to it is the
// time of day.
constexpr double kDay = 45448;  // 2024-06-05
// Adds the time of day as a fraction of 86400 seconds. For example, at(19, 17) adds 69420 / 86400,
// about 0.8035.
vb::VbDate at(int hour, int minute, int second = 0) {
  return kDay + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// Formats each time as hours and minutes ("nn" is minutes in the VB format), so whole time lists
// can be compared as short strings.
std::vector<std::string> hhmm(const std::vector<vb::VbDate>& times) {
  std::vector<std::string> out;
  for (vb::VbDate t : times) out.push_back(vb::Format(t, "hh:nn"));
  return out;
}

// These match what radarHosts returns before a setup file names any server, as TheHostsAreSettings
// checks for three of them.
const RadarHosts kHosts;  // the public hosts
// The box is passed through into the map service addresses as written, never parsed or rounded.
const std::string kBox = "-117.564782680745,33.2950578614998,-112.21802371574,38.1071409300041";

// The cases show the order of choice. The file flag wins even when canada and archive are set, and
// canada comes next. NCQ, NCR, A2M and HRR go to their map services whatever the mode. The archive
// flag then picks the archive list, and without it mode 2 gives Ridge2 and mode 0 gives Ridge1.
TEST(RadarSources, TheSourceOfALine) {
  struct Case {
    bool file, canada, archive;
    const char* product;
    int16_t mode;
    RadarSource source;
  } cases[] = {
      {true, true, true, "NCQ", 2, RadarSource::FileList},
      {false, true, true, "C0R", 0, RadarSource::CanadaCappi},
      {false, false, true, "NCQ", -1, RadarSource::WmsReflectivity},
      {false, false, true, "NCR", -1, RadarSource::WmsReflectivity},
      {false, false, true, "A2M", -1, RadarSource::WmsA2m},
      {false, false, true, "HRR", -1, RadarSource::WmsHrrr},
      {false, false, true, "N0Q", 2, RadarSource::ArchiveList},
      {false, false, false, "N0Q", 2, RadarSource::Ridge2},
      {false, false, false, "N0R", 0, RadarSource::Ridge1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    // The braced fields fill the selection in the order file, canada, archive, product, mode.
    EXPECT_EQ(chooseRadarSource({c.file, c.canada, c.archive, c.product, c.mode}), c.source);
  }
  // radarSourceRow must hand back the very row object stored in radarSources, not a copy, for
  // every source in the table.
  for (const RadarSourceRow& row : radarSources()) EXPECT_EQ(&radarSourceRow(row.source), &row);
  // These intervals match the 4-minute A2M time step and the 15-minute forecast layers seen in the
  // tests below.
  EXPECT_EQ(radarSourceRow(RadarSource::WmsA2m).intervalMinutes, 4);
  EXPECT_EQ(radarSourceRow(RadarSource::WmsHrrr).intervalMinutes, 15);
}

TEST(RadarSources, TheHostsAreSettings) {
  testing::TestSession t;
  EXPECT_EQ(radarHosts(t.s).iem, "https://mesonet.agron.iastate.edu");
  EXPECT_EQ(radarHosts(t.s).nwsRadar, "https://radar.weather.gov");
  EXPECT_EQ(radarHosts(t.s).canada, "https://dd.weather.gc.ca");
  // Each of the four "... Server" lines replaces one host once getstationfile has read the file.
  // Lines end in CR LF, and the station list header and END follow the settings.
  testing::writeFile(t.folder / "Flumewright_setup.txt",
                     "IEM Server=http://127.0.0.1:8080\r\nMRMS Server=http://127.0.0.1:8081\r\n"
                     "NWS Radar Server=http://127.0.0.1:8082\r\nCanada Radar Server=http://127.0.0.1:8083\r\n"
                     "Database Connection String=x\r\n" +
                         std::string(kStationListHeader) + "\r\nEND\r\n");
  getstationfile(t.s);
  const RadarHosts h = radarHosts(t.s);
  EXPECT_EQ(h.iem, "http://127.0.0.1:8080");
  EXPECT_EQ(h.mrms, "http://127.0.0.1:8081");
  EXPECT_EQ(h.nwsRadar, "http://127.0.0.1:8082");
  EXPECT_EQ(h.canada, "http://127.0.0.1:8083");
}

TEST(RadarSources, ArchiveAddresses) {
  // Start and end are written as UTC minutes with a Z suffix, taken straight from the VB dates
  // with no zone shift.
  EXPECT_EQ(archiveListUrl(kHosts, "ESX", "N0Q", at(18, 0), at(19, 17)),
            "https://mesonet.agron.iastate.edu/json/radar?operation=list&radar=ESX&product=N0Q"
            "&start=2024-06-05T18:00Z&end=2024-06-05T19:17Z");
  // The image path is the data folder, then the image time's year, month and day, then
  // GIS/ridge/site/product and the file name.
  EXPECT_EQ(
      archiveImageUrl(kHosts, at(12, 5), "ESX", "N0Q", "ESX_N0Q_202406051205.png"),
      "https://mesonet.agron.iastate.edu/archive/data/2024/06/05/GIS/ridge/ESX/N0Q/ESX_N0Q_202406051205.png");
  EXPECT_EQ(archiveDataFolder(kHosts), "https://mesonet.agron.iastate.edu/archive/data/");
  EXPECT_EQ(latestSiteImageBase(kHosts), "https://mesonet.agron.iastate.edu/data/gis/images/4326/ridge/");
}

TEST(RadarSources, MapServiceTimesAndAddresses) {
  // With 1 as the last argument, one grid time fewer is kept at the end. 19:00 to 19:17 every 5
  // minutes would reach 19:15 but stops at 19:10, and 19:00 to 19:04 has only 19:00, so it leaves
  // nothing. With 0, the 4-minute grid keeps its end time of 19:16.
  EXPECT_THAT(hhmm(wmsImageTimes(at(19, 0), at(19, 17), 5, 1)), ElementsAre("19:00", "19:05", "19:10"));
  EXPECT_THAT(hhmm(wmsImageTimes(at(19, 0), at(19, 16), 4, 0)),
              ElementsAre("19:00", "19:04", "19:08", "19:12", "19:16"));
  EXPECT_TRUE(wmsImageTimes(at(19, 0), at(19, 4), 5, 1).empty());
  // Rounds to the nearest step. 19:03:10 is past half of 5 minutes and goes up to 19:05, while
  // 19:02 goes down to 19:00.
  EXPECT_EQ(vb::Format(toIntervalGrid(at(19, 3, 10), 5), "hh:nn:ss"), "19:05:00");
  EXPECT_EQ(vb::Format(toIntervalGrid(at(19, 2), 5), "hh:nn:ss"), "19:00:00");

  const std::string common = "request=GetMap&service=WMS&version=1.1.0&srs=EPSG:4326";
  // NCQ and NCR pick the n0q or n0r script and layer. A size of 0 gives width 500 and height 450,
  // and the time is written to the second with a Z.
  EXPECT_EQ(wmsReflectivityUrl(kHosts, "NCQ", kBox, 0, at(19, 5)),
            "https://mesonet.agron.iastate.edu/cgi-bin/wms/nexrad/n0q-t.cgi?" + common +
                "&layers=nexrad-n0q-wmst&bbox=" + kBox +
                "&format=image/png&TRANSPARENT=TRUE&STYLE=&width=500&height=450&TIME=2024-06-05T19:05:00Z");
  EXPECT_EQ(wmsReflectivityUrl(kHosts, "NCR", kBox, 0, at(19, 5)),
            "https://mesonet.agron.iastate.edu/cgi-bin/wms/nexrad/n0r-t.cgi?" + common +
                "&layers=nexrad-n0r-wmst&bbox=" + kBox +
                "&format=image/png&TRANSPARENT=TRUE&STYLE=&width=500&height=450&TIME=2024-06-05T19:05:00Z");
  // A mosaic's image size; a box whose digits hold "500" or "450" keeps them.
  EXPECT_EQ(wmsReflectivityUrl(kHosts, "NCQ", "-98.4500,30.5000,-90,40", 3400, at(19, 5)),
            "https://mesonet.agron.iastate.edu/cgi-bin/wms/nexrad/n0q-t.cgi?" + common +
                "&layers=nexrad-n0q-wmst&bbox=-98.4500,30.5000,-90,40"
                "&format=image/png&TRANSPARENT=TRUE&STYLE=&width=3400&height=3400&TIME=2024-06-05T19:05:00Z");
  // The A2M address splits the time into year, month and day fields and an hhmm time field,
  // instead of one ISO value.
  EXPECT_EQ(wmsA2mUrl(kHosts, kBox, 0, at(19, 4)),
            "https://mesonet.agron.iastate.edu/cgi-bin/wms/us/mrms.cgi?" + common +
                "&layers=mrms-archive&bbox=" + kBox +
                "&format=image/png&TRANSPARENT=TRUE&STYLES=&prod=a2m&width=500&height=450&"
                "year=2024&month=06&day=05&time=1904");
  // The forecast minute, 15 here, becomes the layer name refd_0015, padded to four digits and
  // placed at the end of the address.
  EXPECT_EQ(wmsHrrrUrl(kHosts, kBox, 0, 15),
            "https://mesonet.agron.iastate.edu/cgi-bin/wms/hrrr/refd.cgi?" + common + "&bbox=" + kBox +
                "&format=image/png&TRANSPARENT=TRUE&STYLES=&width=500&height=450&layers=refd_0015");
}

TEST(RadarSources, ModelForecastListing) {
  const std::string json = R"({"model_init_utc": "2024-06-05T18:00:00Z", "forecast": 0})";
  EXPECT_EQ(hrrrModelTimeUrl(kHosts),
            "https://mesonet.agron.iastate.edu/data/gis/images/4326/hrrr/refd_0000.json");
  // hrrrModelTime gives a value only when model_init_utc is present; for "{}" it gives none.
  ASSERT_TRUE(hrrrModelTime(json));
  EXPECT_EQ(vb::Format(*hrrrModelTime(json), "yyyy-mm-dd hh:nn"), "2024-06-05 18:00");
  EXPECT_FALSE(hrrrModelTime("{}"));

  testing::IoRecorder rec;
  vb::VbDate last = 0;
  // With last at 0, the model time counts as new: last is set to it and forecast minutes 15 apart
  // are listed. Repeating the call finds nothing newer and lists no minutes.
  const HrrrListing first = hrrrListing(json, last, 2, 7, rec.io());
  EXPECT_TRUE(first.fresh);
  EXPECT_THAT(first.minutes, ElementsAre(0, 15, 30, 45, 60, 75));
  EXPECT_EQ(last, first.modelTimeUtc);
  const HrrrListing again = hrrrListing(json, last, 2, 7, rec.io());
  EXPECT_FALSE(again.fresh);
  EXPECT_TRUE(again.minutes.empty());
  // Both calls log the forecast time, and only the repeat adds "No new forecast".
  EXPECT_THAT(rec.logPane,
              ElementsAre("Forecast time 11:00 AM", "Forecast time 11:00 AM", "No new forecast"));
  // Clearing last makes the next call fresh again. With 24 as the second argument, the list
  // reaches minute 1080, whose layer name keeps all four digits.
  last = 0;
  EXPECT_EQ(hrrrListing(json, last, 24, 7, rec.io()).minutes.back(), 1080);
  EXPECT_EQ(hrrrLayer(1080), "refd_1080");
}

TEST(RadarSources, RidgeAddresses) {
  const std::string ridge1 = ridge1Folder(kHosts);
  EXPECT_EQ(ridge1, "https://radar.weather.gov/ridge/RadarImg/");
  EXPECT_EQ(ridge1SiteFolder(ridge1, "N0R", "ESX"), "https://radar.weather.gov/ridge/RadarImg/N0R/ESX/");
  // The short listing drops the RadarImg folder and lowercases the site, while the product keeps
  // its case.
  EXPECT_EQ(ridge1ShortListingUrl(ridge1, "ESX", "N0R"),
            "https://radar.weather.gov/ridge/esx_N0R_overlayfiles.txt");
  EXPECT_EQ(ridge1ImageUrl(ridge1SiteFolder(ridge1, "N0R", "ESX"), "ESX_20240605_1205_N0R.gif"),
            "https://radar.weather.gov/ridge/RadarImg/N0R/ESX/ESX_20240605_1205_N0R.gif");
  // The Ridge2 full listing reuses the Ridge1 N0R folder for the site, with no product argument.
  EXPECT_EQ(ridge2FullListingUrl(ridge1, "ESX"), "https://radar.weather.gov/ridge/RadarImg/N0R/ESX/");
  EXPECT_EQ(ridge2ShortListingUrl(kHosts, "ESX", "N0Q"),
            "https://radar.weather.gov/ridge2/ajax/radar_paths.php?rid=ESX&pid=N0Q&callback=");
  EXPECT_EQ(ridge2ImageUrl(kHosts, "N0Q", "ESX_N0Q_202406051205.png"),
            "https://radar.weather.gov/ridge2/RadarImg2/N0Q/ESX_N0Q_202406051205.png");
}

TEST(RadarSources, CanadianTimesAndAddresses) {
  // Only these three names are checked. A site gives 6, the composite gives 10, and the composite
  // ending in 5 gives 5.
  EXPECT_EQ(canadaIntervalMinutes("NEXRAD-XFT"), 6);
  EXPECT_EQ(canadaIntervalMinutes("NEXRAD-ONT-COMP"), 10);
  EXPECT_EQ(canadaIntervalMinutes("NEXRAD-ONT-COMP5"), 5);
  // From the last update on the grid to 3 minutes before the end, and two more.
  EXPECT_THAT(hhmm(canadaImageTimes(at(18, 31, 20), at(19, 17), 6)),
              ElementsAre("18:30", "18:36", "18:42", "18:48", "18:54", "19:00", "19:06", "19:12", "19:18"));
  const auto noUpdate = canadaImageTimes(std::nullopt, at(19, 17), 6);
  // Without a last update, 41 times are listed starting at 15:18; at 6 minutes apart they span 240
  // minutes.
  EXPECT_EQ(noUpdate.size(), 41u);
  EXPECT_EQ(vb::Format(noUpdate.front(), "hh:nn"), "15:18");

  // The address is a date folder, the CAPPI GIF path and the site, then a yyyymmddhhnn stamp. Here
  // the snow flag turns 1.5_RAIN into 1.0_SNOW, SWL becomes CASWL, and ONT gains a _WT suffix.
  EXPECT_EQ(
      canadaImageUrl(kHosts, "XFT", false, at(19, 6)),
      "https://dd.weather.gc.ca/20240605/WXO-DD/radar/CAPPI/GIF/XFT/202406051906_XFT_CAPPI_1.5_RAIN.gif");
  EXPECT_EQ(
      canadaImageUrl(kHosts, "XFT", true, at(19, 6)),
      "https://dd.weather.gc.ca/20240605/WXO-DD/radar/CAPPI/GIF/XFT/202406051906_XFT_CAPPI_1.0_SNOW.gif");
  EXPECT_EQ(
      canadaImageUrl(kHosts, "SWL", false, at(19, 6)),
      "https://dd.weather.gc.ca/20240605/WXO-DD/radar/CAPPI/GIF/CASWL/202406051906_CASWL_CAPPI_1.5_RAIN.gif");
  EXPECT_EQ(
      canadaImageUrl(kHosts, "ONT", false, at(19, 10)),
      "https://dd.weather.gc.ca/20240605/WXO-DD/radar/CAPPI/GIF/ONT/202406051910_ONT_CAPPI_1.5_RAIN_WT.gif");
}

}  // namespace
}  // namespace fw
