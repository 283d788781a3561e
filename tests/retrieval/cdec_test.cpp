// The California data exchange retriever: its requests, its text and what gives no line.
#include <functional>

#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "retrieval/cdec.h"
#include "retrieval/retrieval_fixture.h"
#include "session/services.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

using testing::fixturesFolder;
using testing::readFile;

std::vector<std::string> valueLines(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : vb::Split(text, "\n"))
    if (line.compare(0, 2, "Z\t") == 0) out.push_back(line);
  return out;
}

TEST(CdecTransform, HourlyRowsGiveOneLinePerReadingOfTheStationsOwnDays) {
  testing::ZoneGuard zone("America/Los_Angeles");  // the exchange's own clock: its hours stand as written
  const std::string reply = readFile(fixturesFolder() / "cdec/hourly_flow.csv");
  const std::string text = cdecTransform(reply, "ORO", "20", true);
  EXPECT_EQ(text.substr(0, 32), "California Data Exchange Center\n");
  const std::vector<std::string> lines = valueLines(text);
  // 24 + 24 readings less "m", "" and "---"; another station's row and a bad day give none.
  ASSERT_EQ(lines.size(), 45u);
  EXPECT_EQ(lines[0], "Z\tORO\t20\t2024-06-04 00:00\t1200");
  EXPECT_EQ(lines[1], "Z\tORO\t20\t2024-06-04 01:00\t1210");
  EXPECT_EQ(lines[2], "Z\tORO\t20\t2024-06-04 03:00\t-5");
  EXPECT_EQ(lines[3], "Z\tORO\t20\t2024-06-04 06:00\t1260");
  EXPECT_EQ(lines[20], "Z\tORO\t20\t2024-06-04 23:00\t1430");
  EXPECT_EQ(lines[21], "Z\tORO\t20\t2024-06-05 00:00\t1500");
  EXPECT_EQ(lines[44], "Z\tORO\t20\t2024-06-05 23:00\t1730");
  EXPECT_EQ(text.find("SHA"), std::string::npos);
  // The station is matched exactly.
  EXPECT_TRUE(valueLines(cdecTransform(reply, "oro", "20", true)).empty());
}

TEST(CdecTransform, DailyRowsRunToTheLastLineAndTheFirstRowLosesItsPrefix) {
  testing::ZoneGuard zone("America/Los_Angeles");  // the exchange's own clock: its hours stand as written
  const std::string reply = readFile(fixturesFolder() / "cdec/daily_storage.csv");
  EXPECT_EQ(valueLines(cdecTransform(reply, "ORO", "15", false)),
            (std::vector<std::string>{"Z\tORO\t15\t2024-06-01 00:00\t3350000",
                                      "Z\tORO\t15\t2024-06-02 00:00\t3351000.5",
                                      "Z\tORO\t15\t2024-06-04 00:00\t-2"}));
  // Days and values that do not convert give no line and raise nothing.
  const std::string odd =
      "a\r\nb\r\nc\r\nd\r\n20240631,15,5\r\n20240601,15,1e\r\n20240602,15,.5\r\n20240603,15,+7";
  EXPECT_EQ(
      valueLines(cdecTransform(odd, "ORO", "15", false)),
      (std::vector<std::string>{"Z\tORO\t15\t2024-06-02 00:00\t0.5", "Z\tORO\t15\t2024-06-03 00:00\t7"}));
  // Leap days, and days the calendar does not have.
  const std::string days =
      "a\r\nb\r\nc\r\nd\r\n20240229,15,1\r\n20230229,15,2\r\n21000229,15,3\r\n20000229,15,4\r\n"
      "20241301,15,5\r\n20240400,15,6\r\n20240431,15,7\r\n10000101,15,9";
  EXPECT_EQ(valueLines(cdecTransform(days, "ORO", "15", false)),
            (std::vector<std::string>{"Z\tORO\t15\t2024-02-29 00:00\t1", "Z\tORO\t15\t2000-02-29 00:00\t4",
                                      "Z\tORO\t15\t1000-01-01 00:00\t9"}));
}

TEST(CdecTransform, ValueTextsAreTheNumbersOwnTexts) {
  testing::ZoneGuard zone("America/Los_Angeles");  // the exchange's own clock: its hours stand as written
  for (const char* text : {"0",
                           "1",
                           "-5",
                           "1200",
                           "1210.5",
                           "-0.25",
                           "0.1",
                           "0.05",
                           "0.0001",
                           "0.00001",
                           "-0",
                           "007",
                           "1.50",
                           "+7",
                           ".5",
                           "1e3",
                           "123456789012345",
                           "1234567890123456",
                           "99999999999999.9",
                           "0.123456789012345",
                           "12.",
                           "1 2",
                           "1000.0",
                           "12.500",
                           "0.000",
                           "-0.0",
                           "00.50",
                           "1.5e20",
                           "123456789012345.0",
                           "1234567890123456.0"}) {
    SCOPED_TRACE(text);
    const std::optional<std::string> number = cdecNumberText(text);
    if (vb::IsNumeric(text))
      EXPECT_EQ(number, vb::CStr(vb::CDbl(text)));
    else
      EXPECT_EQ(number, std::nullopt);
  }
  EXPECT_EQ(cdecNumberText("m"), std::nullopt);
  EXPECT_EQ(cdecNumberText(""), std::nullopt);
}

TEST(CdecServletTransform, TheServletsRowsGiveTheTextThePagesGaveForTheSameReadings) {
  testing::ZoneGuard zone("America/Los_Angeles");  // the exchange's own clock: its hours stand as written
  const std::string pageHours = readFile(fixturesFolder() / "cdec/hourly_flow.csv");
  const std::string servletHours = readFile(fixturesFolder() / "cdec/servlet_hourly_flow.csv");
  const CdecText hours = cdecServletTransform(servletHours, "ORO", "20", true);
  EXPECT_EQ(hours.formError, "");
  EXPECT_EQ(hours.text, cdecTransform(pageHours, "ORO", "20", true));
  EXPECT_EQ(valueLines(hours.text).size(), 45u);

  const CdecText days =
      cdecServletTransform(readFile(fixturesFolder() / "cdec/servlet_daily_storage.csv"), "ORO", "15", false);
  EXPECT_EQ(days.formError, "");
  EXPECT_EQ(days.text,
            cdecTransform(readFile(fixturesFolder() / "cdec/daily_storage.csv"), "ORO", "15", false));
  // Hours read as days (real time with dailys) give none, as the page's rows did.
  EXPECT_TRUE(valueLines(cdecServletTransform(servletHours, "ORO", "20", false).text).empty());
}

TEST(CdecServletTransform, MarksOfNoReadingAndRowsThatAreNotTheLinesGiveNoLine) {
  testing::ZoneGuard zone("America/Los_Angeles");  // the exchange's own clock: its hours stand as written
  const std::string header =
      "STATION_ID,DURATION,SENSOR_NUMBER,SENSOR_TYPE,DATE TIME,OBS DATE,VALUE,DATA_FLAG,UNITS\r\n";
  struct Case {
    const char* row;
    const char* line;  // "" for none
  } cases[] = {
      {"LIS,H,25,TEMP W,20260130 0100,20260130 0100,52.4, ,DEG F", "Z\tLIS\t25\t2026-01-30 01:00\t52.4"},
      {"lis,H,25,TEMP W,20260130 0100,20260130 0100,52.40, ,DEG F", "Z\tlis\t25\t2026-01-30 01:00\t52.4"},
      {"LIS,H,25,TEMP W,20260130 0100,20260130 0100,---, ,DEG F", ""},
      {"LIS,H,25,TEMP W,20260130 0100,20260130 0100,99999.0, ,DEG F", ""},
      {"LIS,H,25,TEMP W,20260130 0100,20260130 0100,-9999, ,DEG F", ""},
      {"LIS,H,25,TEMP W,20260130 0100,20260130 0100,ART, ,DEG F", ""},
      {"LIS,H,25,TEMP W,20260130 0100,20260130 0100,, ,DEG F", ""},
      {"LIS,H,25,TEMP W,20260130 2400,20260130 2400,52.4, ,DEG F", ""},
      {"LIS,H,25,TEMP W,2026013 0100,2026013 0100,52.4, ,DEG F", ""},
      {"LIS,E,25,TEMP W,20260130 0115,20260130 0115,52.4, ,DEG F", ""},
      {"SHA,H,25,TEMP W,20260130 0100,20260130 0100,52.4, ,DEG F", ""},
      {"LIS,H,25,TEMP W,20260130 0100,20260130 0100,52.4", ""},  // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const CdecText t = cdecServletTransform(header + c.row, "LIS", "25", true);
    EXPECT_EQ(t.formError, "");
    EXPECT_EQ(valueLines(t.text),
              std::string(c.line).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
  }
}

TEST(CdecServletTransform, AReplyOfAnotherFormFailsNamingTheFormAndNothingComesIntoTheText) {
  testing::ZoneGuard zone("America/Los_Angeles");  // the exchange's own clock: its hours stand as written
  for (const std::string& reply : {readFile(fixturesFolder() / "cdec/hourly_flow.csv"),
                                   std::string("<html><body>Service unavailable</body></html>")}) {
    const CdecText t = cdecServletTransform(reply, "ORO", "20", true);
    EXPECT_EQ(t.text, "California Data Exchange Center\n");
    EXPECT_NE(t.formError.find("CSVDataServlet CSV"), std::string::npos) << t.formError;
  }
  // Nothing at all is a failed download: an empty retrieval, no form to name.
  EXPECT_EQ(cdecServletTransform("", "ORO", "20", true).formError, "");
}

class Cdec : public testing::RequestFixture {
 protected:
  Cdec() {
    http.route("/cgi-progs/getHourlyCSV", "cdec/hourly_flow.csv");
    http.route("/cgi-progs/queryCSV", "cdec/daily_storage.csv");
    http.route("/dynamicapp/req/CSVDataServlet", "cdec/servlet_hourly_flow.csv");
    s.retrieval.own.of<CdecState>().CgiRoad = true;  // the cgi-progs pages; the servlet's own tests choose it
    reset();
  }
  void reset() override {
    call = testing::ServiceCall{};
    call.rq.StationId = "ORO";
    call.rq.ParameterCode = "20";
    call.rq.DayCount = 2;
    call.rq.UnitValues = true;
    call.cache.RetrievalText = "the previous line's text";
  }
  void history(bool unitValues) { RequestFixture::history(unitValues, "2024-06-04 23:00"); }
  // The exchange's own clock, Pacific time: its hours stand as written.
  testing::ZoneGuard zone{"America/Los_Angeles"};
};

TEST_F(Cdec, RequestsFollowTheModeAndTheLinesCodes) {
  struct Expect {
    std::size_t lines;
    bool wind;
  };
  const testing::RequestCase<Expect> cases[] = {
      {"real time",
       [] {},
       "/cgi-progs/"
       "getHourlyCSV?station_id=ORO&sensor_num=20&start_date=20240603&end_date=&data_wish=View+Hourly+"
       "CSV+Data",
       {45, false}},
      {"history hourly ends a day later",
       [&] { history(true); },
       "/cgi-progs/"
       "getHourlyCSV?station_id=ORO&sensor_num=20&start_date=2024-06-01%2000%3A00&end_date=2024-06-05&"
       "data_wish=View+Hourly+CSV+Data",
       {45, false}},
      {"history daily",
       [&] { history(false); },
       "/cgi-progs/"
       "queryCSV?station_id=ORO&sensor_num=20&dur_code=D&start_date=2024-06-01%2000%3A00&end_date=2024-"
       "06-04%2023%3A00&data_wish=View+CSV+Data",
       {3, false}},
      // The hourly reply read as days holds no day: an empty retrieval, nothing raised.
      {"real time with dailys",
       [&] { call.rq.UnitValues = false; },
       "/cgi-progs/"
       "getHourlyCSV?station_id=ORO&sensor_num=20&start_date=20240603&end_date=&data_wish=View+Hourly+"
       "CSV+Data",
       {0, false}},
      {"wind direction",
       [&] { call.rq.ParameterCode = "10"; },
       "/cgi-progs/"
       "getHourlyCSV?station_id=ORO&sensor_num=10&start_date=20240603&end_date=&data_wish=View+Hourly+"
       "CSV+Data",
       {45, true}},
      {"wind direction 77",
       [&] { call.rq.ParameterCode = "77"; },
       "/cgi-progs/"
       "getHourlyCSV?station_id=ORO&sensor_num=77&start_date=20240603&end_date=&data_wish=View+Hourly+"
       "CSV+Data",
       {45, true}},
      {"010 is no wind",
       [&] { call.rq.ParameterCode = "010"; },
       "/cgi-progs/"
       "getHourlyCSV?station_id=ORO&sensor_num=010&start_date=20240603&end_date=&data_wish=View+Hourly+"
       "CSV+Data",
       {45, false}},
      {"codes cannot change the query",
       [&] {
         call.rq.StationId = "O&R";
         call.rq.ParameterCode = "2 0#";
       },
       "/cgi-progs/getHourlyCSV?station_id=O%26R&sensor_num=2%200%23&start_date=20240603&end_date=&data_wish="
       "View+Hourly+CSV+Data",
       {0, false}},
  };
  checkRequests(
      cases, [&] { retrieve(GetCDEC, call); },
      [&](const Expect& e) {
        EXPECT_EQ(valueLines(call.cache.RetrievalText).size(), e.lines);
        EXPECT_EQ(call.cache.RetrievalText.substr(0, 31), "California Data Exchange Center");
        EXPECT_EQ(call.rp.WindDegrees, e.wind);
        EXPECT_EQ(call.rp.Error, "");
      });
}

TEST_F(Cdec, DirectionsAreHandedOnInDegreesWithTheFlagSet) {
  http.routeText("/cgi-progs/getHourlyCSV",
                 "t\r\nt\r\nt\r\nt\r\nORO,10,20240604,90,360,270,m\r\nend\r\n\r\n");
  call.rq.ParameterCode = "10";
  retrieve(GetCDEC, call);
  EXPECT_TRUE(call.rp.WindDegrees);
  EXPECT_EQ(valueLines(call.cache.RetrievalText),
            (std::vector<std::string>{"Z\tORO\t10\t2024-06-04 00:00\t90", "Z\tORO\t10\t2024-06-04 01:00\t360",
                                      "Z\tORO\t10\t2024-06-04 02:00\t270"}));
}

TEST_F(Cdec, TheServletRoadAsksTheWindowAsDatesAndDaysForTheDailysOfAHistory) {
  s.retrieval.own.of<CdecState>().CgiRoad = false;
  struct Expect {
    std::size_t lines;
    std::string error = "";  // the reply (ORO's rows) holds no row of another station
  };
  const testing::RequestCase<Expect> cases[] = {
      {"real time, to the end of the run day",
       [] {},
       "/dynamicapp/req/CSVDataServlet?Stations=ORO&SensorNums=20&dur_code=H&Start=2024-06-03&End=2024-06-06",
       {45}},
      {"history hourly ends a day later",
       [&] { history(true); },
       "/dynamicapp/req/CSVDataServlet?Stations=ORO&SensorNums=20&dur_code=H&Start=2024-06-01&End=2024-06-05",
       {45}},
      {"history daily",
       [&] { history(false); },
       "/dynamicapp/req/CSVDataServlet?Stations=ORO&SensorNums=20&dur_code=D&Start=2024-06-01&End=2024-06-04",
       {0}},
      {"codes cannot change the query",
       [&] {
         call.rq.StationId = "O&R";
         call.rq.ParameterCode = "2 0#";
       },
       "/dynamicapp/req/"
       "CSVDataServlet?Stations=O%26R&SensorNums=2%200%23&dur_code=H&Start=2024-06-03&End=2024-06-06",
       {0,
        "No data retrieved. CDEC does not know station O&R (or sensor 2 0# at it): its reply holds no row of "
        "the "
        "station. Check the line's station id and the parameter_code of its rsite row."}},
  };
  checkRequests(
      cases, [&] { retrieve(GetCDEC, call); },
      [&](const Expect& e) {
        EXPECT_EQ(valueLines(call.cache.RetrievalText).size(), e.lines);
        EXPECT_EQ(call.rp.Error, e.error);
      });
}

TEST_F(Cdec, EachRoadFailsTheLineOnTheOtherRoadsFormAndKeepsNothing) {
  s.retrieval.own.of<CdecState>().CgiRoad = false;
  http.route("/dynamicapp/req/CSVDataServlet", "cdec/hourly_flow.csv");
  retrieve(GetCDEC, call);
  EXPECT_EQ(call.cache.RetrievalText, "California Data Exchange Center\n");
  EXPECT_NE(call.rp.Error.find("is not the CSVDataServlet CSV"), std::string::npos) << call.rp.Error;
  EXPECT_NE(call.rp.Error.find("\"CDEC Road=Servlet\""), std::string::npos) << call.rp.Error;

  s.retrieval.own.of<CdecState>().CgiRoad = true;
  http.route("/cgi-progs/getHourlyCSV", "cdec/servlet_hourly_flow.csv");
  retrieve(GetCDEC, call);
  EXPECT_EQ(call.cache.RetrievalText, "California Data Exchange Center\n");
  EXPECT_NE(call.rp.Error.find("not the getHourlyCSV / queryCSV page"), std::string::npos) << call.rp.Error;
  EXPECT_NE(call.rp.Error.find("\"CDEC Road=CGI\""), std::string::npos) << call.rp.Error;
}

TEST_F(Cdec, AnHttpErrorOfEitherRoadIsSaidByItsStatusAndKeepsNothing) {
  for (const bool cgi : {false, true}) {
    SCOPED_TRACE(cgi ? "CGI" : "Servlet");
    s.retrieval.own.of<CdecState>().CgiRoad = cgi;
    for (const int status : {503, 404}) {
      // A service down answers with a page of its own, which is neither road's form.
      const std::string page = "<html><body>" + std::to_string(status) + "</body></html>";
      http.routeText("/dynamicapp/req/CSVDataServlet", page, status);
      http.routeText("/cgi-progs/getHourlyCSV", page, status);
      reset();
      retrieve(GetCDEC, call);
      EXPECT_EQ(call.cache.RetrievalText, "California Data Exchange Center\n");
      EXPECT_EQ(call.rp.Error,
                "No data retrieved. CDEC answered HTTP " + std::to_string(status) + "; nothing was stored");
    }
  }
}

TEST_F(Cdec, AFailedDownloadOrAnUnservedStationIsTheTitleAlone) {
  http.routeText("/cgi-progs/getHourlyCSV", "");
  retrieve(GetCDEC, call);
  EXPECT_EQ(call.cache.RetrievalText, "California Data Exchange Center\n");
  s.retrieval.ServerSettings[kCdecService] = "http://127.0.0.1:1";
  retrieve(GetCDEC, call);
  EXPECT_EQ(call.cache.RetrievalText, "California Data Exchange Center\n");
  EXPECT_TRUE(s.run.InternetFailed);
  EXPECT_EQ(call.rp.Error, "");
}

// The exchange's text downloads write their hours on California's clock, Pacific time with its
// daylight saving, as the public clients of the servlet read them. On the program's clock a summer
// hour stands as written in California and is seven hours later on a server kept on UTC; a day
// with the change to daylight time moves its hours after the change by one hour less.
TEST(CdecClock, TheExchangesHoursOfPacificTimeComeOntoTheProgramsClock) {
  const std::string servlet =
      "STATION_ID,DURATION,SENSOR_NUMBER,SENSOR_TYPE,DATE TIME,OBS DATE,VALUE,DATA_FLAG,UNITS\n"
      "ORO,H,20,FLOW,20240604 2300,20240604 2300,1430, ,CFS\n"
      "ORO,D,15,STORAGE,20240604 0000,20240604 0000,3350000, ,AF\n";
  const std::string page =
      "Hourly Data for ORO\r\nStation ID,ORO\r\nUnits,CFS\r\nSTATION_ID,SENSOR_NUMBER,DATE\r\n"
      "ORO,20,20240604,1200,1210,1220\r\nend\r\n\r\n";
  struct Case {
    const char* zone;
    std::vector<std::string> servletHours, pageHours;
  } cases[] = {
      {"America/Los_Angeles",
       {"Z\tORO\t20\t2024-06-04 23:00\t1430"},
       {"Z\tORO\t20\t2024-06-04 00:00\t1200", "Z\tORO\t20\t2024-06-04 01:00\t1210",
        "Z\tORO\t20\t2024-06-04 02:00\t1220"}},
      {"UTC",
       {"Z\tORO\t20\t2024-06-05 06:00\t1430"},
       {"Z\tORO\t20\t2024-06-04 07:00\t1200", "Z\tORO\t20\t2024-06-04 08:00\t1210",
        "Z\tORO\t20\t2024-06-04 09:00\t1220"}},
      // A clock kept on Pacific standard time all year: an hour earlier in summer.
      {"Etc/GMT+8",
       {"Z\tORO\t20\t2024-06-04 22:00\t1430"},
       {"Z\tORO\t20\t2024-06-03 23:00\t1200", "Z\tORO\t20\t2024-06-04 00:00\t1210",
        "Z\tORO\t20\t2024-06-04 01:00\t1220"}},
      // Far east of UTC: 00:00 PDT is 16:00 in Tokyo.
      {"Asia/Tokyo",
       {"Z\tORO\t20\t2024-06-05 15:00\t1430"},
       {"Z\tORO\t20\t2024-06-04 16:00\t1200", "Z\tORO\t20\t2024-06-04 17:00\t1210",
        "Z\tORO\t20\t2024-06-04 18:00\t1220"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    testing::ZoneGuard zone(c.zone);
    EXPECT_EQ(valueLines(cdecServletTransform(servlet, "ORO", "20", true).text), c.servletHours);
    EXPECT_EQ(valueLines(cdecTransform(page, "ORO", "20", true)), c.pageHours);
    // A day's reading is the day, whatever the clock.
    EXPECT_EQ(valueLines(cdecServletTransform(servlet, "ORO", "15", false).text),
              std::vector<std::string>{"Z\tORO\t15\t2024-06-04 00:00\t3350000"});
  }
  {
    // A row's hours after midnight on the program's clock go on the next day.
    testing::ZoneGuard zone("UTC");
    std::string day = "t\r\nt\r\nt\r\nt\r\nORO,20,20240604";
    for (int h = 0; h < 24; ++h) day += "," + std::to_string(1000 + h);
    const std::vector<std::string> lines =
        valueLines(cdecTransform(day + "\r\nend\r\n\r\n", "ORO", "20", true));
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[16], "Z\tORO\t20\t2024-06-04 23:00\t1016");
    EXPECT_EQ(lines[17], "Z\tORO\t20\t2024-06-05 00:00\t1017");
  }
  {
    // A day's hours that fall on the day before or after on the program's clock, over the end of a
    // year and of a leap February: 16:00 PST of 31 December is 00:00 UTC of 1 January, and 00:00 PST
    // of 1 March is 22:00 of 29 February in Honolulu.
    const std::string days = "t\r\nt\r\nt\r\nt\r\nORO,20,20231231" + std::string(16, ',') +
                             ",1016\r\nORO,20,20240301,900\r\nend\r\n\r\n";
    struct Boundary {
      const char* zone;
      std::vector<std::string> lines;
    } boundaries[] = {
        {"UTC", {"Z\tORO\t20\t2024-01-01 00:00\t1016", "Z\tORO\t20\t2024-03-01 08:00\t900"}},
        {"Pacific/Honolulu", {"Z\tORO\t20\t2023-12-31 14:00\t1016", "Z\tORO\t20\t2024-02-29 22:00\t900"}},
    };
    for (const Boundary& b : boundaries) {
      SCOPED_TRACE(b.zone);
      testing::ZoneGuard zone(b.zone);
      EXPECT_EQ(valueLines(cdecTransform(days, "ORO", "20", true)), b.lines);
    }
  }
  {
    // 10 March 2024, the change to daylight time in California (10:00 UTC), on a server kept on
    // UTC: 01:00 PST is 09:00, 03:00 PDT 10:00.
    testing::ZoneGuard zone("UTC");
    const std::string change = "t\r\nt\r\nt\r\nt\r\nORO,20,20240310,100,101,,103,104\r\nend\r\n\r\n";
    EXPECT_EQ(
        valueLines(cdecTransform(change, "ORO", "20", true)),
        (std::vector<std::string>{"Z\tORO\t20\t2024-03-10 08:00\t100", "Z\tORO\t20\t2024-03-10 09:00\t101",
                                  "Z\tORO\t20\t2024-03-10 10:00\t103", "Z\tORO\t20\t2024-03-10 11:00\t104"}));
    const std::string servletChange =
        "STATION_ID,DURATION,SENSOR_NUMBER,SENSOR_TYPE,DATE TIME,OBS DATE,VALUE,DATA_FLAG,UNITS\n"
        "ORO,H,20,FLOW,20240310 0100,20240310 0100,101, ,CFS\n"
        "ORO,H,20,FLOW,20240310 0300,20240310 0300,103, ,CFS\n";
    EXPECT_EQ(
        valueLines(cdecServletTransform(servletChange, "ORO", "20", true).text),
        (std::vector<std::string>{"Z\tORO\t20\t2024-03-10 09:00\t101", "Z\tORO\t20\t2024-03-10 10:00\t103"}));
  }
}

// The servlet is asked from the day of Pacific time in which the window's first hour on the
// program's clock falls: on a server kept on UTC, 00:00 of 3 June is 17:00 PDT of 2 June.
TEST_F(Cdec, TheServletIsAskedFromThePacificDayOfTheWindowsFirstHour) {
  s.retrieval.own.of<CdecState>().CgiRoad = false;
  testing::ZoneGuard utc("UTC");
  retrieve(GetCDEC, call);
  ASSERT_EQ(http.targets().size(), 1u);
  EXPECT_EQ(
      http.targets()[0],
      "/dynamicapp/req/CSVDataServlet?Stations=ORO&SensorNums=20&dur_code=H&Start=2024-06-02&End=2024-06-06");
  // The fixture's 00:00 PDT of 4 June is 07:00 UTC.
  EXPECT_EQ(valueLines(call.cache.RetrievalText).front(), "Z\tORO\t20\t2024-06-04 07:00\t1200");
  // A history's dailys are days, asked as they are.
  history(false);
  call.cache.RetrievalText.clear();
  retrieve(GetCDEC, call);
  EXPECT_EQ(
      http.targets().back(),
      "/dynamicapp/req/CSVDataServlet?Stations=ORO&SensorNums=20&dur_code=D&Start=2024-06-01&End=2024-06-04");
}

}  // namespace
}  // namespace fw
