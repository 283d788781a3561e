// The Lower Colorado reports: the hourly report's series, the database page, one download a station.
#include <filesystem>

#include "retrieval/hydromet.h"
#include "retrieval/lower_colorado.h"
#include "retrieval/retrieval_fixture.h"
#include "session/services.h"

namespace fw {
namespace {

using testing::fixturesFolder;
using testing::readFile;

// Each case runs the one report fixture through lowerColoradoReport with begin day 45447, one day
// before the fixture's run day. A found series gives the site name, then one "Z", time and value
// line per hour. A missing site or code gives "<site>, <code> Not found" rather than an empty
// text.
TEST(LowerColoradoReport, TheSitesSeriesAfterTheBeginDayOrNotFound) {
  const std::string doc = readFile(fixturesFolder() / "lower_colorado/hourly_report.json");
  struct Case {
    std::string site, code, text;
  } cases[] = {
      // The item at the begin day's midnight and the item without a value give no line.
      {"Davis Dam", "Release", "Davis Dam\nZ\t2024/06/04 01:00\t3\nZ\t2024/06/04 03:00\t5\n"},
      {"Davis Dam", "Elevation", "Davis Dam\nZ\t2024/06/04 01:00\t644.2\nZ\t2024/06/04 02:00\t644.3\n"},
      {"Hoover Dam", "Release", "Hoover Dam\nZ\t2024/06/04 02:00\t9200\nZ\t2024/06/04 03:00\t9300\n"},
      {"Parker Dam", "Release", "Parker Dam, Release Not found"},
      {"Hoover Dam", "Elevation", "Hoover Dam, Elevation Not found"},
  };
  for (const Case& c : cases) {
    // All five cases share one assertion, so the trace names the failing site and code.
    SCOPED_TRACE(c.site + " " + c.code);
    EXPECT_EQ(lowerColoradoReport(doc, c.site, c.code, 45447), c.text);
  }
}

TEST(LowerColoradoDatabase, RowsAfterTheHeadingSumTheirPartsByCount) {
  EXPECT_EQ(
      lowerColoradoDatabase(readFile(fixturesFolder() / "lower_colorado/hdb_page.html")),
      "Z\t06/05/2024 01:00\t100\nZ\t06/05/2024 03:00\t30\nZ\t06/05/2024 04:00\t61\nZ\t06/05/2024 05:00\t3\n");
  // Rows count only after the heading, so well-formed rows on a page without it give an empty
  // text.
  EXPECT_EQ(lowerColoradoDatabase("no heading<BR>06/05/2024 01:00, 2, 5<BR>"), "");
}

class LowerColorado : public testing::RetrievalFixture {
 protected:
  // Points the report setting at a path that the loopback server maps to the JSON fixture, and
  // maps the database script to the HTML page. The request defaults to the report station USBRLC.
  LowerColorado() {
    s.run.RunDateTime = testing::kTestNow;  // 2024-06-05 13:15
    s.run.RunDay = 45448;
    s.run.RealtimeMode = true;
    s.retrieval.ServerSettings[kLowerColoradoReportKey] = "lc/hourly/report.json";
    http.route("/lc/hourly/report.json", "lower_colorado/hourly_report.json");
    http.route("/pn-bin/hdb/hdb.pl", "lower_colorado/hdb_page.html");
    // The retrieval writes usbrLC.txt and usbrlc_otxt.txt into the working directory, so this
    // moves it into the temp folder; the destructor moves it back.
    std::filesystem::current_path(t.folder.path());
    call.rq.StationId = "USBRLC";
    call.rq.ParameterCode = "Release";
    call.rq.SiteText = "Davis Dam";
    call.rq.FirstDay = 45447;
    call.rq.DayCount = 1;
    call.rq.ValueColumns = {2};
  }
  ~LowerColorado() override { std::filesystem::current_path(home); }
  // Member initializers run before the constructor body, so this holds the directory from before
  // the switch.
  std::filesystem::path home = std::filesystem::current_path();
  testing::ServiceCall call;
};

TEST_F(LowerColorado, TwoLinesOfAStationShareOneDownload) {
  retrieve(GetHydromet, call);
  EXPECT_EQ(call.rp.Error, "");
  EXPECT_EQ(call.cache.RetrievalText, "Davis Dam\nZ\t2024/06/04 01:00\t3\nZ\t2024/06/04 03:00\t5\n");
  EXPECT_EQ(call.cache.RetrievalCacheId, "USBRLC");
  EXPECT_EQ(call.rp.ValueColumns, std::vector<int16_t>{2});
  EXPECT_EQ(readFile(t.folder / "usbrLC.txt"), call.cache.RetrievalText);
  EXPECT_EQ(readFile(t.folder / "usbrlc_otxt.txt"),
            readFile(fixturesFolder() / "lower_colorado/hourly_report.json"));

  call.rq.ParameterCode = "Elevation";
  // Same station, other code: the saved raw report is cut again, so there is still one recorded
  // request.
  retrieve(GetHydromet, call);
  EXPECT_EQ(http.targets(), std::vector<std::string>{"/lc/hourly/report.json"});
  EXPECT_EQ(call.cache.RetrievalText, "Davis Dam\nZ\t2024/06/04 01:00\t644.2\nZ\t2024/06/04 02:00\t644.3\n");

  // Another station downloads again.
  call.cache.RetrievalCacheId = "USBRPN-FALN";
  retrieve(GetHydromet, call);
  EXPECT_EQ(http.targets().size(), 2u);
}

TEST_F(LowerColorado, TheDatabaseQueryAsksTheRunDaysForward) {
  // A number after "USBRLC-" selects the database query. sdi takes 2100, t1 is the run day 45448
  // rather than FirstDay, and t2 lies DayCount (3) days after it.
  call.rq.StationId = "USBRLC-2100";
  call.rq.DayCount = 3;
  retrieve(GetHydromet, call);
  EXPECT_EQ(http.targets(),
            std::vector<std::string>{"/pn-bin/hdb/hdb.pl?svr=lchdb&sdi=2100&tstp=HR&t1=2024-06-05&"
                                     "t2=2024-06-08&table=M&mrid=2&format=1"});
  // The 23 characters are exactly the first line.
  EXPECT_EQ(call.cache.RetrievalText.substr(0, 23), "Z\t06/05/2024 01:00\t100\n");
  EXPECT_EQ(readFile(t.folder / "usbrLC.txt"), call.cache.RetrievalText);
}

TEST_F(LowerColorado, ASeriesNotFoundIsAnEmptyRetrievalAndNoReportPathIsAnError) {
  call.rq.SiteText = "Parker Dam";
  retrieve(GetHydromet, call);
  EXPECT_EQ(call.rp.Error, "");
  EXPECT_EQ(call.cache.RetrievalText, "Parker Dam, Release Not found");

  s.retrieval.ServerSettings.erase(kLowerColoradoReportKey);
  // Clearing the cache id forces a fresh retrieval. The leftover text shows that a failure empties
  // RetrievalText instead of keeping the previous line's.
  call.cache.RetrievalCacheId.clear();
  call.cache.RetrievalText = "Z\t2024/06/04 01:00\t7\nZ\t2024/06/04 02:00\t8\nthe previous line's text\n";
  retrieve(GetHydromet, call);
  EXPECT_EQ(call.cache.RetrievalText, "");
  EXPECT_EQ(call.rp.Error, "no hourly report is named: set \"Lower Colorado Report=\" in the setup file");
  // LastError is the station id, a space, then the error.
  EXPECT_EQ(s.run.LastError, "USBRLC " + call.rp.Error);
  EXPECT_EQ(logged().back(), s.run.LastError);
}

}  // namespace
}  // namespace fw
