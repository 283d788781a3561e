// The Hydromet retriever: requests by region and mode, its rows, the wind line, the ET hand-over.
#include <functional>

#include "platform/vb/strings.h"
#include "retrieval/et_site_text.h"
#include "retrieval/hydromet.h"
#include "retrieval/retrieval_fixture.h"
#include "session/services.h"

namespace fw {
namespace {

using testing::fixturesFolder;
using testing::readFile;

// Every transformed text starts with this title, even when there are no rows.
const std::string kTitle = "Hydromet USBR Pacific Northwest Region\n";

// Builds a body framed like the server's: three lines before the rows and, counting the empty
// piece after the last newline, five after them, which is the framing the transform skips.
std::string reply(const std::string& rows) {
  return "<pre>\nBEGIN DATA\nDATE       TIME\tA OB\n" + rows + "END DATA\n</pre>\nt1\nt2\n";
}

// Rows come out as Z, the stamp, then the values. The first value keeps its text without a
// trailing flag letter (263.50e gives 263.50, and a blank stays blank). Later fields are reprinted
// as numbers (12.00+ gives 12) and become -99 when blank or a word. StopAt drops rows after it:
// here 06/05 00:00 is kept and 00:15 is not. FiveMinute spreads the 00:15 value 2 over 00:05,
// 00:10 and 00:15, with dashed dates.
TEST(HydrometTransform, RowsFromTheFourthLineToTheFifthLastWithTheirModes) {
  struct Case {
    const char* name;
    std::string reply;
    std::function<void(HydrometRead&)> set;
    std::string text;
    bool data;
  } cases[] = {
      {"two parameters; a last field without a number is missing",
       readFile(fixturesFolder() / "hydromet/instant_two_params.txt"), [](HydrometRead&) {},
       "Z\t06/04/2024 00:00\t45.23\t3.4\nZ\t06/04/2024 00:15\t45.80\t-99\nZ\t06/04/2024 00:30\t46.10\t2.9\n"
       "Z\t06/04/2024 01:00\t46.50\t-99\n",
       true},
      {"a reading with its quality flag is the reading; only a blank field is missing",
       reply("06/04/2024 00:00\t    263.50e\t     12.00+\n06/04/2024 00:15\t    264.00m\t          \n"
             "06/04/2024 00:30\t          \t     13.10\n06/04/2024 00:45\t   -1.25e\tMISSING\n"),
       [](HydrometRead&) {},
       "Z\t06/04/2024 00:00\t263.50\t12\nZ\t06/04/2024 00:15\t264.00\t-99\n"
       "Z\t06/04/2024 00:30\t          \t13.1\nZ\t06/04/2024 00:45\t-1.25\t-99\n",
       true},
      {"a flagged direction is its degrees", reply("06/04/2024 00:00\t    263.50e\t      5.00\n"),
       [](HydrometRead& r) { r.WindRows = true; }, "Z\t06/04/2024 00:00\t263.50\t5\n", true},
      {"60 minutes keeps whole hours", readFile(fixturesFolder() / "hydromet/instant_two_params.txt"),
       [](HydrometRead& r) { r.WholeHours = true; },
       "Z\t06/04/2024 00:00\t45.23\t3.4\nZ\t06/04/2024 01:00\t46.50\t-99\n", true},
      {"the direction as received; a word keeps its field; no direction ends the line",
       readFile(fixturesFolder() / "hydromet/daycsv_wind.txt"), [](HydrometRead& r) { r.WindRows = true; },
       "Z\t06/04/2024 00:00\t90\t5.1\nZ\t06/04/2024 01:00\tCALM\t0\nZ\t06/04/2024 02:00\n"
       "Z\t06/04/2024 03:00\t270\t6\n",
       true},
      {"the extended end stops the rows",
       reply("06/04/2024 23:45\t1\n06/05/2024 00:00\t2\n06/05/2024 00:15\t3\n"),
       [](HydrometRead& r) { r.StopAt = 45448; }, "Z\t06/04/2024 23:45\t1\nZ\t06/05/2024 00:00\t2\n", true},
      {"five-minute steps", reply("06/04/2024 00:00\t1\n06/04/2024 00:15\t2\n"),
       [](HydrometRead& r) { r.FiveMinute = true; },
       "Z\t06-04-2024 00:05\t2\nZ\t06-04-2024 00:10\t2\nZ\t06-04-2024 00:15\t2\n", true},
      {"ET: the last field is the computed value; region 0 has a daily field times 24",
       reply("06/04/2024 00:00\t0.21\t5\t9\n"),
       [](HydrometRead& r) {
         // The computed ET value takes the place of the row's last field, so 9 becomes 1.5.
         r.EtValue = [](const std::vector<std::string>&) { return 1.5; };
         // Field 3 is treated as a daily value and multiplied by 24: 5 becomes 120.
         r.DailyColumn = 3;
       },
       "Z\t06/04/2024 00:00\t0.21\t120\t1.5\n", true},
      {"no data found", reply("No data found.\n\n"), [](HydrometRead&) {}, "", false},
      {"rows without a value", reply("06/04/2024 00:00\n"), [](HydrometRead&) {}, "Z\t06/04/2024 00:00\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HydrometRead read;
    c.set(read);
    // hydrometTransform works only from the reply text and the read settings, so these cases need
    // no session or server.
    const HydrometText t = hydrometTransform(c.reply, read);
    EXPECT_EQ(t.text, kTitle + c.text);
    EXPECT_EQ(t.HasData, c.data);
  }
}

TEST(EtSite, HourlyRowsAndSixtyMinuteRowsDifferByHalfAnHourOfSun) {
  const EtSite quarter = readEtSite("43.6,-116.2,-120,2700,1.2", "ETRS", 3, 4);
  const EtSite hour = readEtSite("43.6,-116.2,-120,2700,1.2", "ETRS", 3, 4, 1.0);
  // The offset comes from the second and third fields of the site text: (-116.2 + 120) / 15 - 0.5
  // = 3.8 / 15 - 0.5 ≈ -0.2467.
  EXPECT_DOUBLE_EQ(quarter.Offset, (-116.2 + 120) / 15 - 0.5);
  // Passing 1.0 takes half an hour more away: ≈ -0.7467.
  EXPECT_DOUBLE_EQ(hour.Offset, quarter.Offset - 0.5);
  EXPECT_EQ(quarter.SolarRegion, 3);
  // With 4 and 4 as the last two arguments, SolarRegion is 0, whereas with 3 and 4 it was 3.
  EXPECT_EQ(readEtSite("43.6,-116.2,-120,2700,1.2", "ETRS", 4, 4).SolarRegion, 0);
}

class Hydromet : public testing::RequestFixture {
 protected:
  // Both pn-bin scripts share the instant fixture and both gp-bin scripts share the wind fixture,
  // so reply content does not depend on the script asked.
  Hydromet() {
    http.route("/pn-bin/instant.pl", "hydromet/instant_two_params.txt");
    http.route("/pn-bin/daily.pl", "hydromet/instant_two_params.txt");
    http.route("/gp-bin/webdaycsv.pl", "hydromet/daycsv_wind.txt");
    http.route("/gp-bin/webacrcsv.pl", "hydromet/daycsv_wind.txt");
    reset();
  }
  // Restores a one-parameter, one-day, unit-value request for USBRPN-FALN whose only value column
  // is 2; the constructor calls it after routing.
  void reset() override {
    call = testing::ServiceCall{};
    call.rq.StationId = "USBRPN-FALN";
    call.rq.ParameterCode = "OB";
    call.rq.ParameterCodes = {"OB"};
    call.rq.ParameterCount = 0;
    call.rq.DayCount = 1;
    call.rq.UnitValues = true;
    call.rq.ValueColumns = {2};
  }
  // Every history case starts from the same stamp; unit values then end on the 4th and dailys on
  // the 3rd.
  void history(bool unitValues) { RequestFixture::history(unitValues, "2024-06-03 23:00"); }
};

TEST_F(Hydromet, RequestsFollowTheRegionTheModeAndTheParameters) {
  using Columns = std::vector<int16_t>;
  // Each case gives a name, a change to the request, the expected target and the expected value
  // columns. A PN station becomes station=FALN on pn-bin, and any other region uses the gp-bin day
  // report with BOII%20 before each code. An interval prefix such as 15- is dropped from pcode.
  // Columns start at 2 and add one for each further parameter.
  const testing::RequestCase<Columns> cases[] = {
      {"instant",
       [] {},
       "/pn-bin/instant.pl?station=FALN&year=2024&month=6&day=4&year=2024&month=6&day=5&pcode=OB&format=1",
       {2}},
      {"two parameters with an interval",
       [&] {
         call.rq.ParameterCode = "15-OB,WS";
         call.rq.ParameterCodes = {"15-OB", "WS"};
         call.rq.ParameterCount = 1;
       },
       "/pn-bin/instant.pl?station=FALN&year=2024&month=6&day=4&year=2024&month=6&day=5&pcode=OB,WS&format=1",
       {2, 3}},
      {"another region asks the day report",
       [&] {
         call.rq.StationId = "USBRGP-BOII";
         call.rq.ParameterCode = "OB,WS";
         call.rq.ParameterCodes = {"OB", "WS"};
         call.rq.ParameterCount = 1;
       },
       "/gp-bin/webdaycsv.pl?parameter=BOII%20OB,BOII%20WS&syer=2024&smnth=6&sdy=4&eyer=2024&emnth=6&edy=5&"
       "format=1",
       {2, 3}},
      {"history unit values end a day later",
       [&] { history(true); },
       "/pn-bin/instant.pl?station=FALN&year=2024&month=6&day=1&year=2024&month=6&day=4&pcode=OB&format=1",
       {2}},
      {"history dailys",
       [&] { history(false); },
       "/pn-bin/daily.pl?station=FALN&year=2024&month=6&day=1&year=2024&month=6&day=3&pcode=OB&format=1",
       {2}},
      {"history dailys of another region",
       [&] {
         history(false);
         call.rq.StationId = "USBRGP-BOII";
       },
       "/gp-bin/webacrcsv.pl?parameter=BOII%20OB&syer=2024&smnth=6&sdy=1&eyer=2024&emnth=6&edy=3&format=1",
       {2}},
      {"codes cannot change the query",
       [&] {
         // The & and # are percent-encoded as %26 and %23, so neither can start a new query field.
         call.rq.StationId = "USBRGP-BO&I";
         call.rq.ParameterCode = "O#";
       },
       "/gp-bin/"
       "webdaycsv.pl?parameter=BO%26I%20O%23&syer=2024&smnth=6&sdy=4&eyer=2024&emnth=6&edy=5&format=1",
       {2}},
  };
  // The retrieval lambda and a per-case check on the reply are passed to checkRequests along with
  // the cases.
  checkRequests(
      cases, [&] { retrieve(GetHydromet, call); },
      [&](const Columns& columns) {
        EXPECT_EQ(call.rp.ValueColumns, columns);
        EXPECT_EQ(call.rp.Error, "");
        EXPECT_FALSE(call.rp.WindDegrees);
        EXPECT_EQ(call.cache.RetrievalText.substr(0, kTitle.size()), kTitle);
      });
}

TEST_F(Hydromet, TheWindLineAsksSpeedTooAndReadsTheDirectionInDegrees) {
  call.rq.StationId = "USBRGP-BOII";
  // The lower-case wd is asked for as WD, with WS added, so the speed comes back beside the
  // direction.
  call.rq.ParameterCode = "wd";
  call.rq.ParameterCodes = {"wd"};
  retrieve(GetHydromet, call);
  ASSERT_EQ(http.targets().size(), 1u);
  EXPECT_EQ(
      http.targets()[0],
      "/gp-bin/webdaycsv.pl?parameter=BOII%20WD,BOII%20WS&syer=2024&smnth=6&sdy=4&eyer=2024&emnth=6&edy=5&"
      "format=1");
  EXPECT_TRUE(call.rp.WindDegrees);
  EXPECT_EQ(call.rq.ParameterCount, 0);  // the value is the direction: Columns[0]
  EXPECT_EQ(call.rp.ValueColumns, (std::vector<int16_t>{2, 3}));
  EXPECT_EQ(call.cache.RetrievalText, kTitle +
                                          "Z\t06/04/2024 00:00\t90\t5.1\nZ\t06/04/2024 01:00\tCALM\t0\n"
                                          "Z\t06/04/2024 02:00\nZ\t06/04/2024 03:00\t270\t6\n");
}

TEST_F(Hydromet, SixtyMinutesAndFiveMinuteLines) {
  // The 60- prefix keeps only whole hours: 00:00 and 01:00 remain, and the pcode stays plain OB.
  call.rq.ParameterCode = "60-OB";
  retrieve(GetHydromet, call);
  EXPECT_EQ(
      http.targets().back(),
      "/pn-bin/instant.pl?station=FALN&year=2024&month=6&day=4&year=2024&month=6&day=5&pcode=OB&format=1");
  EXPECT_EQ(call.cache.RetrievalText,
            kTitle + "Z\t06/04/2024 00:00\t45.23\t3.4\nZ\t06/04/2024 01:00\t46.50\t-99\n");

  reset();
  // A ,5 after the station asks for five-minute lines.
  call.rq.StationId = "USBRPN-FALN,5";
  retrieve(GetHydromet, call);
  const std::vector<std::string> lines = vb::Split(call.cache.RetrievalText, "\n");
  // Split yields the title, twelve five-minute rows from 00:05 to 01:00, and the empty piece after
  // the final newline.
  ASSERT_EQ(lines.size(), 14u);
  // The 00:05 row carries 45.80, the 00:15 reading spread back over its quarter hour.
  EXPECT_EQ(lines[1], "Z\t06-04-2024 00:05\t45.80\t-99");
  EXPECT_EQ(lines[12], "Z\t06-04-2024 01:00\t46.50\t-99");
}

TEST_F(Hydromet, NoRowsIsNoDataFoundInTheErrorTheLastErrorAndTheLog) {
  http.routeText("/pn-bin/instant.pl", reply("No data found.\n"));
  retrieve(GetHydromet, call);
  // The error ends with two spaces, and the same text appears in LastError and the log.
  EXPECT_EQ(call.rp.Error, "No data found.  ");
  EXPECT_EQ(s.run.LastError, "No data found.  ");
  EXPECT_EQ(logged().back(), "No data found.  ");
  EXPECT_EQ(call.cache.RetrievalText, kTitle);

  // Pointing the service at a refused port gives the same error text, while the open failure also
  // sets InternetFailed.
  s.retrieval.ServerSettings[kHydrometService] = "http://127.0.0.1:1";
  retrieve(GetHydromet, call);
  EXPECT_EQ(call.rp.Error, "No data found.  ");
  EXPECT_TRUE(s.run.InternetFailed);
}

TEST_F(Hydromet, AnEtLineHandsItsRowsOnOrEndsWhileThereIsNoComputation) {
  // With no available hourly ET service, the line ends with kEtNotAvailable before any request is
  // sent.
  call.rq.DatatypeCode = 27;
  call.rq.ParameterCode = "OB,WS";
  call.rq.ParameterCodes = {"OB", "WS"};
  call.rq.ParameterCount = 1;
  call.rq.LineText = "43.6,-116.2,-120,2700,1.2";
  retrieve(GetHydromet, call);
  EXPECT_EQ(call.rp.Error, kEtNotAvailable);
  EXPECT_TRUE(http.targets().empty());
  EXPECT_EQ(call.cache.RetrievalText, kTitle);

  struct Recorder : HourlyEt {
    std::vector<std::string> rows;
    bool available() const override { return true; }
    std::optional<std::string> hour(Session&, const EtHourRow& r) override {
      // Records each row's fields and the site's SolarRegion, then returns the value that goes
      // into the text.
      rows.push_back(vb::Join(r.fields, "|") + " " + std::to_string(r.site.SolarRegion));
      return "0.25";
    }
  };
  auto et = std::make_shared<Recorder>();
  s.services.hourlyEt = et;
  // The reference stays valid because et keeps the Recorder alive for the whole test.
  const std::vector<std::string>& rows = et->rows;
  retrieve(GetHydromet, call);
  EXPECT_EQ(call.rp.Error, "");
  EXPECT_EQ(rows, (std::vector<std::string>{"06/04/2024 00:00|45.23|3.4 3", "06/04/2024 00:15|45.80|-99 3",
                                            "06/04/2024 00:30|46.10|2.9 3", "06/04/2024 01:00|46.50|-99 3"}));
  // The 00:15 row's missing last field (-99) is replaced by the returned 0.25.
  EXPECT_NE(call.cache.RetrievalText.find("Z\t06/04/2024 00:15\t45.80\t0.25\n"), std::string::npos);
}

}  // namespace
}  // namespace fw
