// Snow-telemetry stations: requests, the report text, reports that are not there and a service
// that is down.
#include "retrieval/snotel.h"
#include "platform/vb/date.h"
#include "platform/vb/strings.h"
#include "retrieval/retrieval_fixture.h"
#include "session/services.h"

namespace fw {
namespace {

const int32_t kRunDay = static_cast<int32_t>(vb::DateSerial(2024, 6, 5));

TEST(SnotelRequest, RealTimeAsksHoursBackAndHistoryAsksTheDataPages) {
  struct Case {
    bool realtime, unitValues;
    int32_t days;
    std::string path;
  } cases[] = {
      {true, true, 0,
       "/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/-24,0/WTEQ::value"},
      {true, true, 2,
       "/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/-72,0/WTEQ::value"},
      {false, true, 2, "/nwcc/sntl-datarpt.jsp?site=927&days=12&state=AZ"},
      {false, false, 2, "/nwcc/sntl-data0000.jsp?site=927&days=0&state=AZ"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(snotelRequest(c.realtime, c.unitValues, "927", "AZ", "WTEQ", c.days, kRunDay - 10, kRunDay),
              c.path);
  // A substituted value is not scanned again ("AZ" inside the element stays), odd texts are encoded.
  EXPECT_EQ(snotelRequest(true, true, "927", "AZ", "AZ-33 X", 1, kRunDay, kRunDay),
            "/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/-48,0/AZ-33%20X::value");
}

TEST(SnotelTransform, RowsAfterTheGmtLineFromTheBeginDayTheLastLineToo) {
  bool report = false;
  const std::string text = snotelTransform(testing::readFile(testing::fixturesFolder() / "snotel/report.csv"),
                                           kRunDay - 1, report);
  EXPECT_TRUE(report);
  EXPECT_EQ(text,
            "Equivalent Depth Precipitation Temp\n"
            "Z\t2024-06-04 00:00\t3.3\n"
            "Z\t2024-06-04 01:00\t3.3\n"
            "Z\t2024-06-04 02:00\t\n"
            "Z\t2024-06-05 11:00\t3.2\n"
            "Z\t2024-06-05 12:00\t3.4\n");
}

TEST(SnotelTransform, TheFirstHashWithinThreeCharactersAndAGmtLineMakeAReport) {
  const std::string rest = "# comment\nDate (GMT-08:00),SWE\n2024-06-05 01:00,2.0\r\n";
  struct Case {
    std::string reply;
    bool report;
  } cases[] = {
      {rest, true},
      {"\n\n" + rest, true},     // "#" as the third character
      {"\n\n\n" + rest, false},  // as the fourth
      {"", false},
      {"# comment\nDate (PST),SWE\n2024-06-05 01:00,2.0\n", false},  // no "GMT"
      {"<html>error page</html>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    bool report = !c.report;
    const std::string text = snotelTransform(c.reply, kRunDay, report);
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(text, c.report ? "Equivalent Depth Precipitation Temp\nZ\t2024-06-05 01:00\t2.0\n" : "");
  }
  bool report = false;
  EXPECT_THROW(snotelTransform("#\nGMT\nnot a date at all,1\n", kRunDay, report), vb::Error);
}

TEST(SnotelHistory, TheReportGeneratorsWindowGivesThePagesTextForTheSameReadings) {
  const int32_t begin = static_cast<int32_t>(vb::DateSerial(2024, 6, 1));
  const int32_t end = static_cast<int32_t>(vb::DateSerial(2024, 6, 4));
  bool report = false;
  const std::string pages =
      snotelTransform(testing::readFile(testing::fixturesFolder() / "snotel/history_pages.csv"), begin, report);
  ASSERT_TRUE(report);
  const SnotelText history = snotelHistoryTransform(
      testing::readFile(testing::fixturesFolder() / "snotel/history_report.csv"), begin, end);
  EXPECT_TRUE(history.report);
  EXPECT_EQ(history.formError, "");
  EXPECT_EQ(history.text, pages);
  EXPECT_EQ(history.text,
            "Equivalent Depth Precipitation Temp\n"
            "Z\t2024-06-01 00:00\t3.6\n"
            "Z\t2024-06-01 01:00\t3.6\n"
            "Z\t2024-06-02 12:00\t\n"
            "Z\t2024-06-03 06:00\t3.5\n"
            "Z\t2024-06-04 23:00\t3.4\n");
  // The daily report's start-of-day rows, within the window only.
  EXPECT_EQ(snotelHistoryTransform("#\nDate,Snow Water Equivalent (in) Start of Day Values\n2024-05-31,3.7\n"
                                   "2024-06-01,3.6\n2024-06-04,3.4\n2024-06-05,3.3\n",
                                   begin, end)
                .text,
            "Equivalent Depth Precipitation Temp\nZ\t2024-06-01\t3.6\nZ\t2024-06-04\t3.4\n");
}

TEST(SnotelHistory, TheWindowIsAskedOfTheReportGeneratorByDays) {
  const int32_t begin = static_cast<int32_t>(vb::DateSerial(2024, 6, 1));
  EXPECT_EQ(snotelHistoryRequest(true, "927", "AZ", "WTEQ", begin, begin + 3),
            "/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/2024-06-01,2024-06-04/"
            "WTEQ::value");
  EXPECT_EQ(snotelHistoryRequest(false, "927", "AZ", "SNWD", begin, begin),
            "/reportGenerator/view_csv/customSingleStationReport/daily/927:AZ:SNTL/2024-06-01,2024-06-01/"
            "SNWD::value");
}

TEST(SnotelHistory, AReplyOfAnotherFormFailsNamingTheFormAndGivesNoText) {
  const int32_t begin = static_cast<int32_t>(vb::DateSerial(2024, 6, 1));
  for (const std::string& reply :
       {std::string("<html><body>Page not found</body></html>"),
        std::string("#\n# comments\nSnowslide Canyon (GMT-07:00)\n2024-06-01 00:00,3.6\n")}) {
    SCOPED_TRACE(reply);
    const SnotelText t = snotelHistoryTransform(reply, begin, begin + 3);
    EXPECT_EQ(t.text, "");
    EXPECT_FALSE(t.report);
    EXPECT_NE(t.formError.find("is not the report generator's CSV"), std::string::npos) << t.formError;
  }
  const SnotelText nothing = snotelHistoryTransform("", begin, begin + 3);
  EXPECT_FALSE(nothing.report);
  EXPECT_EQ(nothing.formError, "");
}

class SnotelRun : public testing::RetrievalFixture {
 protected:
  SnotelRun() {
    s.run.RunDay = kRunDay;
    s.run.RunDateTime = kRunDay + 0.5;
    s.run.RealtimeMode = true;
    c.rq.UnitValues = true;
    c.rq.SiteState = "AZ";
    s.run.BatchMode = true;
    c.rq.StationId = "927";
    c.rq.ParameterCode = "WTEQ";
    c.rq.DayCount = 1;
    c.rq.ValueColumns = {0};
  }
  testing::ServiceCall c;
};

TEST_F(SnotelRun, AReportIsAskedForTheStationTripletAndItsValueIsField2) {
  http.route("/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/-48,0/WTEQ::value",
             "snotel/report.csv");
  retrieve(GetSNOTEL, c);
  EXPECT_EQ(
      http.targets(),
      std::vector<std::string>{"/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/-48,0/"
                               "WTEQ::value"});
  EXPECT_EQ(vb::Split(c.cache.RetrievalText, "\n").size(), 7u);
  EXPECT_EQ(c.rp.ValueColumns.at(0), 2);
  EXPECT_FALSE(c.cache.SnotelStop);
}

TEST_F(SnotelRun, AReplyWithoutAReportEndsOnlyItsLineAServiceThatIsDownStopsTheRest) {
  http.routeText("/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/-48,0/WTEQ::value",
                 "<html>No station</html>");
  retrieve(GetSNOTEL, c);
  EXPECT_EQ(c.cache.RetrievalText, "");
  EXPECT_FALSE(c.cache.SnotelStop);

  int port = 0;
  {
    testing::LoopbackHttpServer gone;
    port = gone.port();
  }
  s.retrieval.ServerSettings[kSnotelService] = "http://127.0.0.1:" + std::to_string(port);
  retrieve(GetSNOTEL, c);
  EXPECT_TRUE(s.run.InternetFailed);
  EXPECT_EQ(c.cache.RetrievalText, "");
  EXPECT_TRUE(c.cache.SnotelStop);
}

TEST_F(SnotelRun, AHistoryRunReadsTheReportGeneratorUnlessThePagesRoadIsChosen) {
  const std::string report =
      "/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/2024-06-01,2024-06-04/WTEQ::value";
  http.route(report, "snotel/history_report.csv");
  http.route("/nwcc/sntl-datarpt.jsp", "snotel/history_pages.csv");
  s.run.RealtimeMode = false;
  c.rq.History = {"2024-06-01 00:00", "2024-06-04 23:00"};
  s.retrieval.ServerSettings[kSnotelPagesService] = s.retrieval.ServerSettings[kSnotelService];
  retrieve(GetSNOTEL, c);
  EXPECT_EQ(http.targets(), std::vector<std::string>{report});
  const std::string fromReport = c.cache.RetrievalText;
  EXPECT_EQ(vb::Split(fromReport, "\n").size(), 7u);
  EXPECT_EQ(c.rp.Error, "");

  http.clearRequests();
  s.retrieval.own.of<SnotelState>().PagesRoad = true;
  retrieve(GetSNOTEL, c);
  EXPECT_EQ(http.targets(), std::vector<std::string>{"/nwcc/sntl-datarpt.jsp?site=927&days=6&state=AZ"});
  EXPECT_EQ(c.cache.RetrievalText, fromReport);
}

TEST_F(SnotelRun, ARowThatCannotBeReadGoesToLastErrorAndTheErrorLog) {
  http.routeText("/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/-48,0/WTEQ::value",
                 "#\nDate (GMT-07:00),SWE\nthis is not a date,1\n");
  retrieve(GetSNOTEL, c);
  EXPECT_EQ(c.cache.RetrievalText, "");
  const std::string said =
      "927WTEQType mismatch: the date \"this is not a date\" of line 3 of the reply is not a date of the "
      "years 100 "
      "to 9999";
  EXPECT_EQ(s.run.LastError, said);
  EXPECT_EQ(logged().back(), said);
  EXPECT_FALSE(c.cache.SnotelStop);
}

}  // namespace
}  // namespace fw
