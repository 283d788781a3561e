// The Canadian datamart retriever: paths, columns, the window, reuse and the unserved codes.
#include <filesystem>

#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "retrieval/canada.h"
#include "retrieval/retrieval_fixture.h"
#include "session/services.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

using testing::fixturesFolder;
using testing::readFile;

const char* const kClimate = "canada/climate_hourly_BC_1108395_2024_P1H.csv";
const char* const kHydrometric = "canada/BC_08MF005_hourly_hydrometric.csv";
const std::string kClimatePath =
    "/20240605/WXO-DD/climate/observations/hourly/csv/BC/climate_hourly_BC_1108395_2024_P1H.csv";
const std::string kHydrometricPath =
    "/20240605/WXO-DD/hydrometric/csv/BC/hourly/BC_08MF005_hourly_hydrometric.csv";

TEST(CanadaTransform, ClimateRowsReadTheirColumnWithQuotedCommasAndTheWindowsDays) {
  const std::string file = readFile(fixturesFolder() / kClimate);
  EXPECT_EQ(
      canadaTransform(file, true, canadaColumn("1"), 45447, 45448),
      "Date and Data\nZ\t2024-06-04 00:00\t13.5\nZ\t2024-06-04 01:00\t-0.5\nZ\t2024-06-05 23:00\t14.0\n");
  // An empty cell is an empty value: missing, not zero.
  EXPECT_EQ(canadaTransform(file, true, canadaColumn("19"), 45447, 45448),
            "Date and Data\nZ\t2024-06-04 00:00\t27\nZ\t2024-06-04 01:00\t\nZ\t2024-06-05 23:00\t9\n");
  EXPECT_EQ(splitCsvRow("\"a, b\",c,,\"d\""), (std::vector<std::string>{"\"a, b\"", "c", "", "\"d\""}));
}

// A hydrometric stamp carries its offset from UTC (the station's standard time all year): it is
// that instant, written on the program's clock with the offset in force then.
TEST(CanadaTransform, HydrometricStampsAreTheInstantsTheirOffsetsSayOnTheProgramsClock) {
  const std::string file = readFile(fixturesFolder() / kHydrometric);
  {
    // A clock on Pacific standard time all year reads the stamps as they are written.
    testing::ZoneGuard zone("Etc/GMT+8");
    EXPECT_EQ(canadaTransform(file, false, canadaColumn("46"), 45447, 45448),
              "Date and Data\nZ\t2024-06-04 00:00\t4.123\nZ\t2024-06-04 00:05\t4.125\nZ\t2024-06-05 "
              "23:55\t4.200\n");
    EXPECT_EQ(canadaTransform(file, false, canadaColumn("47"), 45447, 45448),
              "Date and Data\nZ\t2024-06-04 00:00\t812\nZ\t2024-06-04 00:05\t\nZ\t2024-06-05 23:55\t830\n");
  }
  {
    // The station's own zone in June is on daylight time: every reading is an hour later, so the
    // 23:55 of 3 June is the window's first and the 23:55 of 5 June is past it.
    testing::ZoneGuard zone("America/Vancouver");
    EXPECT_EQ(canadaTransform(file, false, canadaColumn("47"), 45447, 45448),
              "Date and Data\nZ\t2024-06-04 00:55\t800\nZ\t2024-06-04 01:00\t812\nZ\t2024-06-04 01:05\t\n");
  }
  struct Case {
    const char* zone;
    const char* stamp;
    const char* stored;
  } cases[] = {
      // The datamart's README's own row: 00:55 of Eastern standard time is 01:55 in a Toronto July.
      {"America/Toronto", "2018-07-01T00:55:00-05:00", "2018-07-01 01:55"},
      {"America/Toronto", "2018-01-15T00:55:00-05:00", "2018-01-15 00:55"},
      // A British Columbia station read on a machine kept on UTC, and one in Regina (no daylight).
      {"UTC", "2018-07-01T00:55:00-08:00", "2018-07-01 08:55"},
      {"America/Regina", "2018-07-01T00:55:00-08:00", "2018-07-01 02:55"},
      // A stamp of no zone stays as it stands.
      {"America/Toronto", "2018-07-01T00:55:00", "2018-07-01 00:55"},
  };
  for (const Case& c : cases) {
    testing::ZoneGuard zone(c.zone);
    EXPECT_EQ(
        canadaTransform(std::string("ID,Date,Water Level / Niveau d'eau (m)\n02HA013,") + c.stamp + ",75.1\n",
                        false, 2, 43100, 43300),
        std::string("Date and Data\nZ\t") + c.stored + "\t75.1\n")
        << c.zone << " " << c.stamp;
  }
  EXPECT_THROW(canadaTransform("h\nx,notadate,1\n", false, 2, 45447, 45448), vb::Error);
}

TEST(CanadaPath, CodesPickTheFileAndPlaceholdersAreFilledOnce) {
  struct Case {
    std::string code;
    int column;
    std::string path;
  } cases[] = {
      {"1", 10, kClimatePath},
      {"36", 24, kClimatePath},
      {"45", -1, kClimatePath},  // a weather code, though no column serves it
      {"46", 2, "/20240605/WXO-DD/hydrometric/csv/BC/hourly/BC_1108395_hourly_hydrometric.csv"},
      {"47", 6, "/20240605/WXO-DD/hydrometric/csv/BC/hourly/BC_1108395_hourly_hydrometric.csv"},
      {"48", -1, "/20240605/WXO-DD/hydrometric/csv/BC/hourly/BC_1108395_hourly_hydrometric.csv"},
      {"x", -1, kClimatePath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(canadaColumn(c.code), c.column);
    EXPECT_EQ(canadaPath(c.code, "1108395", "BC", 45448, 45448), c.path);
  }
  // A code holding another placeholder's name stays whole; a blank cannot change the path.
  EXPECT_EQ(canadaPath("47", "ZZSITEID", "B C", 45448, 45448),
            "/20240605/WXO-DD/hydrometric/csv/B%20C/hourly/B%20C_ZZSITEID_hourly_hydrometric.csv");
}

TEST(CanadaPath, AFolderOfItsDayAndAClimateFileOfTheWindowsEndYear) {
  // The last day of 2023 in the folder of the first of 2024: the window's end is still in 2023.
  EXPECT_EQ(canadaPath("1", "1108395", "BC", static_cast<int32_t>(vb::DateSerial(2024, 1, 1)),
                       static_cast<int32_t>(vb::DateSerial(2023, 12, 31))),
            "/20240101/WXO-DD/climate/observations/hourly/csv/BC/climate_hourly_BC_1108395_2023_P1H.csv");
}

// The datamart names its day folders by the day of UTC: a window of the program's days covers the
// UTC days from its start's to its end's, and no day later than the run's own in UTC.
TEST(CanadaFolder, TheUtcDaysAWindowCoversUpToTheRunsOwn) {
  const int32_t june5 = static_cast<int32_t>(vb::DateSerial(2024, 6, 5));
  struct Case {
    const char* zone;
    double runTime;
    int32_t beginDay, endDay;
    int32_t newest, oldest;
  } cases[] = {
      // 18:15 in Vancouver is 01:15 UTC of the 6th: the newest readings are in the 6th's folder.
      {"America/Vancouver", june5 + (18 * 60 + 15) / 1440.0, june5 - 1, june5, june5 + 1, june5 - 1},
      // 10:00 there is 17:00 UTC: the window's end (07:00 UTC of the 6th) is not yet.
      {"America/Vancouver", june5 + 10 / 24.0, june5 - 1, june5, june5, june5 - 1},
      {"UTC", june5 + 3 / 1440.0, june5 - 1, june5, june5, june5 - 1},
      // 08:00 in Tokyo is 23:00 UTC of the 4th; the window's start is 15:00 UTC of the 3rd.
      {"Asia/Tokyo", june5 + 8 / 24.0, june5 - 1, june5, june5 - 1, june5 - 2},
      // A window long past ends at its own end.
      {"America/Vancouver", june5 + 10 / 24.0, june5 - 10, june5 - 8, june5 - 7, june5 - 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + vb::Format(c.runTime, "yyyy-mm-dd hh:mm"));
    testing::ZoneGuard zone(c.zone);
    const CanadaFolders f = canadaFolders(c.runTime, c.beginDay, c.endDay);
    EXPECT_EQ(f.newest, c.newest);
    EXPECT_EQ(f.oldest, c.oldest);
  }
}

class Canada : public testing::RetrievalFixture {
 protected:
  Canada() {
    s.run.RunDateTime = testing::kTestNow;  // 2024-06-05 13:15
    s.run.RunDay = 45448;
    s.run.RealtimeMode = true;
    http.route(kClimatePath, kClimate);
    http.route(kHydrometricPath, kHydrometric);
    line("1108395", "1");
  }
  void line(const std::string& station, const std::string& code) {
    call.rq.StationId = station;
    call.rq.ParameterCode = code;
    call.rq.SiteState = "BC";
    call.rq.DayCount = 1;
    call.rq.ValueColumns = {0};
  }
  std::string copy() const { return readFile(t.folder / "GoCin.txt"); }
  testing::ServiceCall call;
};

TEST_F(Canada, ALineAsksItsStationsFileAndAnotherColumnOfItAsksAgain) {
  s.run.LastError = "an earlier line's error";
  retrieve(GetCanada, call);
  EXPECT_EQ(http.targets(), std::vector<std::string>{kClimatePath});
  EXPECT_EQ(
      call.cache.RetrievalText,
      "Date and Data\nZ\t2024-06-04 00:00\t13.5\nZ\t2024-06-04 01:00\t-0.5\nZ\t2024-06-05 23:00\t14.0\n");
  EXPECT_EQ(call.rp.ValueColumns[0], 2);
  EXPECT_EQ(call.cache.RetrievalCacheId, "1108395");
  EXPECT_EQ(copy(), call.cache.RetrievalText);
  EXPECT_EQ(s.run.LastError, "an earlier line's error");
  EXPECT_EQ(call.rp.Error, "");

  // The same station and parameter again: the text is reused, nothing asked.
  const std::string first = call.cache.RetrievalText;
  retrieve(GetCanada, call);
  EXPECT_EQ(http.targets().size(), 1u);
  EXPECT_EQ(call.cache.RetrievalText, first);

  // Another parameter of the same station reads its own column.
  call.rq.ParameterCode = "28";
  retrieve(GetCanada, call);
  EXPECT_EQ(http.targets().size(), 2u);
  EXPECT_EQ(call.cache.RetrievalText,
            "Date and Data\nZ\t2024-06-04 00:00\t72\nZ\t2024-06-04 01:00\t75\nZ\t2024-06-05 23:00\t70\n");

  // A hydrometric line, on a clock that keeps Pacific standard time all year, as its stamps.
  testing::ZoneGuard zone("Etc/GMT+8");
  line("08MF005", "47");
  call.cache.RetrievalText.clear();
  retrieve(GetCanada, call);
  EXPECT_EQ(http.targets().back(), kHydrometricPath);
  EXPECT_EQ(call.cache.RetrievalText,
            "Date and Data\nZ\t2024-06-04 00:00\t812\nZ\t2024-06-04 00:05\t\nZ\t2024-06-05 23:55\t830\n");
}

TEST_F(Canada, AnUnservedCodeEmptiesTheResultAndSaysSoWithoutAsking) {
  retrieve(GetCanada, call);
  call.rq.ParameterCode = "45";
  retrieve(GetCanada, call);
  EXPECT_EQ(http.targets().size(), 1u);
  EXPECT_EQ(call.cache.RetrievalText, "");
  EXPECT_EQ(s.run.LastError, kCanadaUnserved);
  EXPECT_EQ(logged().back(), kCanadaUnserved);
  EXPECT_EQ(call.rp.Error, "");
}

TEST_F(Canada, HistoryUnitValuesEndTwoDaysLaterAndCountOneMoreDay) {
  s.run.RealtimeMode = false;
  call.rq.History = {"2024-06-04 00:00", "2024-06-03 00:00"};
  call.rq.UnitValues = true;
  call.rq.DayCount = 5;
  retrieve(GetCanada, call);
  EXPECT_EQ(http.targets(), std::vector<std::string>{kClimatePath});
  EXPECT_EQ(call.rp.DayCount, 6);
  EXPECT_NE(call.cache.RetrievalText.find("2024-06-05 23:00"), std::string::npos);

  // Dailys keep the window and the count.
  call.rq.UnitValues = false;
  call.cache.RetrievalText.clear();
  call.rq.DayCount = 5;
  http.route("/20240603/WXO-DD/climate/observations/hourly/csv/BC/climate_hourly_BC_1108395_2024_P1H.csv",
             kClimate);
  retrieve(GetCanada, call);
  EXPECT_EQ(call.rp.DayCount, 5);
  EXPECT_EQ(http.targets().back(),
            "/20240603/WXO-DD/climate/observations/hourly/csv/BC/climate_hourly_BC_1108395_2024_P1H.csv");
}

TEST_F(Canada, TodaysFolderWithoutTheFileAsksYesterdaysOnce) {
  testing::ZoneGuard zone("UTC");
  const std::string yesterday =
      "/20240604/WXO-DD/climate/observations/hourly/csv/BC/climate_hourly_BC_1108395_2024_P1H.csv";
  http.routeText(kClimatePath, "Not Found", 404);
  http.route(yesterday, kClimate);
  s.run.RunDateTime = 45448 + 3 / 1440.0;  // 00:03 UTC
  retrieve(GetCanada, call);
  EXPECT_EQ(http.targets(), (std::vector<std::string>{kClimatePath, yesterday}));
  EXPECT_EQ(
      call.cache.RetrievalText,
      "Date and Data\nZ\t2024-06-04 00:00\t13.5\nZ\t2024-06-04 01:00\t-0.5\nZ\t2024-06-05 23:00\t14.0\n");

  // Yesterday's folder missing too: asked once, an empty retrieval.
  http.clearRequests();
  http.routeText(yesterday, "Not Found", 404);
  call.cache.RetrievalText.clear();
  retrieve(GetCanada, call);
  EXPECT_EQ(http.targets(), (std::vector<std::string>{kClimatePath, yesterday}));
  EXPECT_EQ(call.cache.RetrievalText, "Date and Data\n");

  // Later in the day the same: today's folder lacks the station's file, yesterday's has it.
  http.clearRequests();
  http.route(yesterday, kClimate);
  s.run.RunDateTime = 45448 + 61 / 1440.0;
  call.cache.RetrievalText.clear();
  retrieve(GetCanada, call);
  EXPECT_EQ(http.targets(), (std::vector<std::string>{kClimatePath, yesterday}));
  EXPECT_NE(call.cache.RetrievalText.find("Z\t2024-06-05 23:00\t14.0\n"), std::string::npos);
}

// A file that does not reach back to the window's start: the folder of the day before is read too,
// and a reading both hold is the newer folder's. A failure other than a missing file ends the
// asking with what was read.
TEST_F(Canada, AFileShortOfTheWindowsStartIsJoinedByTheDayBeforesFolder) {
  testing::ZoneGuard zone("Etc/GMT+8");
  line("08MF005", "47");
  const std::string header =
      "ID,Date,Water Level / Niveau d'eau (m),Grade,Symbol / Symbole,QA/QC,"
      "Discharge / D\xc3\xa9"
      "bit (cms),Grade,Symbol / Symbole,QA/QC\n";
  const auto row = [](const char* stamp, const char* flow) {
    return std::string("08MF005,") + stamp + "-08:00,4.1,,,1," + flow + ",,,1\n";
  };
  const std::string older = "/20240604/WXO-DD/hydrometric/csv/BC/hourly/BC_08MF005_hourly_hydrometric.csv";
  http.routeText(kHydrometricPath,
                 header + row("2024-06-05T00:00:00", "805") + row("2024-06-05T01:00:00", "806"));
  http.routeText(older, header + row("2024-06-03T23:00:00", "790") + row("2024-06-04T12:00:00", "799") +
                            row("2024-06-05T00:00:00", "800"));
  retrieve(GetCanada, call);
  EXPECT_EQ(http.targets(), (std::vector<std::string>{kHydrometricPath, older}));
  EXPECT_EQ(call.cache.RetrievalText,
            "Date and Data\nZ\t2024-06-04 12:00\t799\nZ\t2024-06-05 00:00\t805\nZ\t2024-06-05 01:00\t806\n");
  ASSERT_NE(unitOf(call.rp.Units, 2), nullptr);
  EXPECT_EQ(*unitOf(call.rp.Units, 2), "cms");

  http.clearRequests();
  http.routeText(older, "busy", 503);
  call.cache.RetrievalText.clear();
  retrieve(GetCanada, call);
  EXPECT_EQ(http.targets(), (std::vector<std::string>{kHydrometricPath, older}));
  EXPECT_EQ(call.cache.RetrievalText, "Date and Data\nZ\t2024-06-05 00:00\t805\nZ\t2024-06-05 01:00\t806\n");
}

TEST_F(Canada, AMissingFileOrABadDateIsAnEmptyRetrieval) {
  line("1108396", "1");
  retrieve(GetCanada, call);
  EXPECT_EQ(call.cache.RetrievalText, "Date and Data\n");
  http.routeText(kClimatePath, "h\n\"1\",\"2\",\"3\",\"4\",\"June 4\"\n");
  line("1108395", "1");
  call.cache.RetrievalText.clear();
  retrieve(GetCanada, call);
  EXPECT_EQ(call.cache.RetrievalText, "Date and Data\n");
  const std::string said =
      "Canada Water Office: Type mismatch: the date \"June 4\" of line 2 of the file is not a date of the "
      "years 100 to "
      "9999";
  EXPECT_EQ(s.run.LastError, said);
  EXPECT_EQ(logged().back(), said);
}

}  // namespace
}  // namespace fw
