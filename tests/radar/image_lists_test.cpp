// Radar image lists: the service check, the three listing forms into names, the file time stamp,
// and image bytes coming through the download layer untouched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "platform/clock.h"
#include "platform/image/image.h"
#include "platform/vb/textfile.h"
#include "radar/image_lists.h"
#include "radar/io_recorder.h"
#include "retrieval/internet_session.h"
#include "support/loopback_services.h"
#include "support/radar_fixtures.h"
#include "support/test_session.h"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reads the whole fixture file into one string, byte for byte, so listing texts arrive as stored
// and downloaded image bodies can be compared with the file exactly.
std::string fixture(const std::string& name) {
  return vb::readAllBytes(testing::radarFixture(name));
}

// Each case runs one listing text through parseRadarImageList with its mode, form, site and
// product. It expects exactly the listed names, and a Count equal to how many there are.
TEST(RadarImageLists, TheThreeListingForms) {
  struct Case {
    const char* name;
    std::string text;
    // In these cases mode 2 goes with the N0Q PNG listings and mode 0 with the N0R GIF listings.
    int16_t mode;
    ListingKind kind;
    const char* product;
    std::vector<std::string> names;
  } cases[] = {
      // The archive's JSON list: one name per "ts", duplicates and order as listed.
      {"archive json",
       fixture("archive_list.json"),
       2,
       ListingKind::ArchiveJson,
       "N0Q",
       {"ESX_N0Q_202305011205.png", "ESX_N0Q_202305011210.png", "ESX_N0Q_202305011210.png",
        "ESX_N0Q_202305011215.png"}},
      // A folder page: its links holding the site, in page order.
      {"folder page",
       fixture("ridge1_index.html"),
       0,
       ListingKind::HtmlFolder,
       "N0R",
       {"ESX_20230501_1205_N0R.gif", "ESX_20230501_1210_N0R.gif", "ESX_20230501_1215_N0R.gif"}},
      // The Ridge1 overlay list of GIF images, after its first piece.
      {"gif comma list",
       fixture("ridge1_overlay.txt"),
       0,
       ListingKind::CommaList,
       "N0R",
       {"ESX_20230501_1205_N0R.gif", "ESX_20230501_1210_N0R.gif", "ESX_20230501_1215_N0R.gif"}},
      // A comma list of PNG images: the newest (last) first.
      {"png comma list",
       fixture("ridge2_paths.txt"),
       2,
       ListingKind::CommaList,
       "N0Q",
       {"ESX_N0Q_202305011215.png", "ESX_N0Q_202305011210.png", "ESX_N0Q_202305011205.png"}},
      {"another site's list", fixture("ridge2_paths.txt"), 2, ListingKind::CommaList, "N0Q", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the last case is parsed for site LRX. It uses the same text as the PNG comma list case,
    // so its empty result shows that names are kept only when they match the site, not just the
    // product.
    const std::string site = std::string(c.name) == "another site's list" ? "LRX" : "ESX";
    const RadarImageListing list = parseRadarImageList(c.text, c.mode, c.kind, site, c.product);
    EXPECT_EQ(list.Names, c.names);
    // A parsed listing's Count equals its number of names. The -1 and 0 in the next test come from
    // RadarImageList's handling of the download, not from the parser.
    EXPECT_EQ(list.Count, static_cast<int32_t>(c.names.size()));
  }
  // Only three flag pairs are checked. Both flags set give the folder form, only the second gives
  // the archive JSON, and neither gives the comma list.
  EXPECT_EQ(listingKindOf(true, true), ListingKind::HtmlFolder);
  EXPECT_EQ(listingKindOf(false, true), ListingKind::ArchiveJson);
  EXPECT_EQ(listingKindOf(false, false), ListingKind::CommaList);
}

TEST(RadarImageLists, ShortAndEmptyAnswers) {
  testing::IoRecorder rec;
  const std::string url = "http://127.0.0.1:1/json/radar";
  rec.replies[url] = {"", "Error 404 ok"};  // exactly 12 bytes: too little for a listing
  // The flags false, true are the pair listingKindOf maps to the archive JSON form, and the Count
  // of 4 from the JSON fixture below bears that out.
  RadarImageListing list = RadarImageList(2, false, true, url, "ESX", "N0Q", rec.io());
  // A non-empty answer that is too short gives -1, which keeps it apart from the 0 of a listing
  // that came back empty.
  EXPECT_EQ(list.Count, -1);
  EXPECT_THAT(list.Names, IsEmpty());
  // fetched records every request, so two entries mean an empty first answer is asked for exactly
  // once more.
  EXPECT_EQ(rec.fetched.size(), 2u);  // the empty answer was asked once more

  rec.fetched.clear();
  // The queued replies are used up, so both fetches return empty and the result is 0 rather than
  // -1.
  list = RadarImageList(2, false, true, url, "ESX", "N0Q", rec.io());  // nothing left: empty twice
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(rec.fetched.size(), 2u);

  rec.replies[url] = {"", fixture("archive_list.json")};
  // The first answer is empty and is retried. The second is the archive JSON fixture, whose four
  // names include one duplicate.
  EXPECT_EQ(RadarImageList(2, false, true, url, "ESX", "N0Q", rec.io()).Count, 4);
}

// GetRadarIndex writes the folder it checked into url and returns whether the answer passed. The
// flag picks the archive data folder when true and the Ridge1 folder when false, as the last fetch
// below shows.
TEST(RadarImageLists, GetRadarIndexPicksAndChecksTheService) {
  const RadarHosts hosts;
  testing::IoRecorder rec;
  rec.replies[archiveDataFolder(hosts)] = {"<html><title>Index of /archive/data</title></html>"};
  std::string url;
  EXPECT_TRUE(GetRadarIndex(url, true, hosts, rec.io(true)));
  EXPECT_EQ(url, "https://mesonet.agron.iastate.edu/archive/data/");
  EXPECT_THAT(rec.errorLog, IsEmpty());

  const std::string page = fixture("error_page.html");
  rec.replies[ridge1Folder(hosts)] = {page};
  // When an error page comes back, url is cleared. The page text plus a CR LF and "Radar server
  // down." goes identically to the log pane, the error log and lastError, and no message box is
  // shown.
  EXPECT_FALSE(GetRadarIndex(url, false, hosts, rec.io(true)));
  EXPECT_EQ(url, "");
  const std::string said = page + "\r\nRadar server down.";
  EXPECT_THAT(rec.logPane, ElementsAre(said));
  EXPECT_THAT(rec.errorLog, ElementsAre(said));
  EXPECT_EQ(rec.lastError, said);
  EXPECT_THAT(rec.boxes, IsEmpty());
  EXPECT_EQ(rec.fetched.back(), "https://radar.weather.gov/ridge/RadarImg/");
}

TEST(RadarImageLists, SetFileDateSetsOnlyTheLastWriteTime) {
  testing::TempFolder folder;
  const auto file = folder / "ESX_N0Q.png";
  testing::writeFile(file, "png bytes");
  // Access and modification times both start at 1000000000 seconds, so the test can tell which of
  // the two SetFileDate moves.
  struct timespec keep[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), keep, 0), 0);

  SetFileDate(file, vb::DateSerial(2023, 5, 1) + vb::TimeSerial(12, 5, 30));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // 12:05:30 on 1 May 2023, local time, counted by hand from 1970 (UTC) and moved by the zone.
  const std::time_t utcSeconds = 1682942730;
  const ZoneInfo zone = localZoneAt(vb::DateSerial(2023, 5, 1) + vb::TimeSerial(12, 5, 30));
  // The expected modification time adds hoursToUtc times 3600 to the UTC count, so the date is
  // taken as local time. The check therefore holds in whatever zone the test runs.
  EXPECT_EQ(st.st_mtime, utcSeconds + static_cast<std::time_t>(zone.hoursToUtc * 3600));
  // The access time is still the value set before the call, and the file's contents are unchanged.
  EXPECT_EQ(st.st_atime, 1000000000);
  EXPECT_EQ(testing::readFile(file), "png bytes");

  // Calling it on a path that does not exist must not create the file.
  SetFileDate(folder / "missing.png", vb::DateSerial(2023, 5, 1));
  EXPECT_FALSE(std::filesystem::exists(folder / "missing.png"));
}

TEST(RadarImageLists, ImageBytesComeThroughTheDownloadLayerUntouched) {
  testing::LoopbackHttpServer http;
  testing::TestSession t;
  // The session's internet service is swapped for a NetInternetSession whose callback pumps the
  // test UI's events while it waits.
  t.s.services.internet = std::make_shared<NetInternetSession>([&t] { t.ui.doEvents(); }, 10000);
  const RadarIo io = radarIo(t.s);
  for (const char* name : {"level3_transparent.gif", "palette_trns.png", "stub_150.gif"}) {
    SCOPED_TRACE(name);
    const std::string bytes = io.fetch(http.base() + "/radar/" + name);
    // Putting == inside EXPECT_TRUE keeps the binary bodies out of any failure message that
    // EXPECT_EQ would print.
    EXPECT_TRUE(bytes == fixture(name));
  }
  // The stub's exact 150-byte length comes through, with nothing trimmed or added.
  EXPECT_EQ(io.fetch(http.base() + "/radar/stub_150.gif").size(), 150u);
  ImageError error;
  const RadarImage image =
      RadarImage::fromBytes(io.fetch(http.base() + "/radar/level3_transparent.gif"), error);
  ASSERT_TRUE(error.ok()) << error.text;
  // The downloaded GIF decodes to the same pixel value that the image tests read from this fixture
  // file, so the body reached the decoder unaltered.
  EXPECT_EQ(image.pixel(6, 6), 0xFF04E9E7u);
}

}  // namespace
}  // namespace fw
