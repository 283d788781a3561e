// Gauges through the USGS Water Data API: the continuous collection's pages read into the same
// retrieval text the instantaneous-values service's RDB gives, the faults a reply can hold, the
// paging, the key, the rate limit and the fall-back from a legacy service that is gone.
#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/vb/error.h"
#include "platform/vb/strings.h"
#include "retrieval/retrieval_fixture.h"
#include "retrieval/usgs.h"
#include "retrieval/usgs_groups.h"
#include "retrieval/usgs_waterdata.h"
#include "session/services.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

using testing::fixturesFolder;
using testing::readFile;

constexpr int32_t kJune4 = 45447;
const char* const kItems = "/ogcapi/v1/collections/continuous/items";

std::string fixture(const std::string& name) {
  return readFile(fixturesFolder() / "usgs" / name);
}

std::vector<WaterDataReading> pages(std::initializer_list<const char*> names) {
  std::vector<WaterDataReading> all;
  for (const char* name : names) {
    WaterDataPage p = readContinuousPage(fixture(std::string("waterdata/") + name), "cfs");
    all.insert(all.end(), p.readings.begin(), p.readings.end());
  }
  return all;
}

// The value lines of a retrieval text.
std::vector<std::string> valueLines(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : vb::Split(text, "\n"))
    if (line.rfind("Z\t", 0) == 0) out.push_back(line);
  return out;
}

// A page of one feature with these properties (JSON members, comma-separated).
std::string onePage(const std::string& properties) {
  return R"({"type": "FeatureCollection", "features": [{"type": "Feature", "id": "a", "geometry": null,
    "properties": {)" +
         properties + R"(}}], "numberReturned": 1, "links": []})";
}

// A window of the program's days is asked from its first local midnight to the local midnight
// after its last day, each in UTC with the offset in force then: west of UTC the last day's
// evening is asked too, and a window across the change to daylight time ends an hour earlier in UTC
// than it begins.
TEST(WaterDataWindow, TheWindowsEndsAreTheProgramsMidnightsInUtc) {
  RetrievalState state;
  WaterDataAsk ask;
  ask.sites = {"09380000"};
  ask.codes = {"00060"};
  struct Case {
    const char* zone;
    int32_t first, last;
    const char* window;
  } cases[] = {
      {"America/Los_Angeles", static_cast<int32_t>(vb::DateSerial(2024, 6, 3)),
       static_cast<int32_t>(vb::DateSerial(2024, 6, 4)), "time=2024-06-03T07:00:00Z/2024-06-05T07:00:00Z"},
      {"UTC", static_cast<int32_t>(vb::DateSerial(2024, 6, 3)),
       static_cast<int32_t>(vb::DateSerial(2024, 6, 4)), "time=2024-06-03T00:00:00Z/2024-06-05T00:00:00Z"},
      {"America/Los_Angeles", static_cast<int32_t>(vb::DateSerial(2024, 3, 9)),
       static_cast<int32_t>(vb::DateSerial(2024, 3, 10)), "time=2024-03-09T08:00:00Z/2024-03-11T07:00:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    testing::ZoneGuard zone(c.zone);
    ask.firstDay = c.first;
    ask.lastDay = c.last;
    EXPECT_NE(waterDataAddress(state, ask).find(c.window), std::string::npos) << waterDataAddress(state, ask);
  }
}

TEST(WaterDataTransform, PagesGiveTheRetrievalTextOfTheSameReadingsServedAsRdb) {
  testing::ZoneGuard zone("America/Phoenix");  // MST all year, as the RDB reply's tz_cd
  const std::string rdb = fixture("iv_lees_ferry.rdb");
  for (bool fiveMinute : {false, true}) {
    SCOPED_TRACE(fiveMinute);
    const UsgsText want = usgsTransform(rdb, kJune4, false, fiveMinute, "00060");
    const UsgsText got = usgsTransform(
        waterDataRdb("09380000", {"00060"}, {pages({"continuous_page1.json", "continuous_page2.json"})}),
        kJune4, false, fiveMinute, "00060");
    EXPECT_EQ(got.ValueField, want.ValueField);
    EXPECT_EQ(got.ValueField, 4);
    ASSERT_EQ(valueLines(want.text).size(), fiveMinute ? 444u : 149u);
    EXPECT_EQ(valueLines(got.text), valueLines(want.text));
    if (fiveMinute) {
      EXPECT_EQ(got.text, want.text);
    }
  }
  // One page: the first hundred readings of the same text.
  const auto first =
      valueLines(usgsTransform(waterDataRdb("09380000", {"00060"}, {pages({"continuous_page1.json"})}),
                               kJune4, false, false, "00060")
                     .text);
  const auto all = valueLines(usgsTransform(rdb, kJune4, false, false, "00060").text);
  ASSERT_EQ(first.size(), 100u);
  EXPECT_EQ(first, std::vector<std::string>(all.begin(), all.begin() + 100));

  WaterDataPage p1 = readContinuousPage(fixture("waterdata/continuous_page1.json"), "cfs");
  EXPECT_EQ(p1.next.find("https://api.waterdata.usgs.gov/ogcapi/v1/collections/continuous/items?cursor="),
            0u);
  EXPECT_EQ(readContinuousPage(fixture("waterdata/continuous_page2.json"), "").next, "");
  WaterDataPage empty = readContinuousPage(fixture("waterdata/continuous_empty.json"), "cfs");
  EXPECT_TRUE(empty.readings.empty());
  EXPECT_EQ(empty.next, "");
}

// A reply's features by location and code.
WaterDataSet setOf(std::initializer_list<const char*> names, WaterDataCollection collection) {
  WaterDataSet set;
  for (const char* name : names)
    addWaterDataItems(readWaterDataItems(fixture(std::string("waterdata/") + name), collection), "", "", set);
  return set;
}

// Daily means of the daily collection, over one page or two, alone or shared with another gauge,
// give the retrieval text of the daily-values RDB reply of the same days.
TEST(WaterDataTransform, DailyPagesGiveTheRetrievalTextOfTheDailyValuesRdb) {
  const struct {
    const char* name;
    WaterDataSet set;
    const char* site;
    const char* rdb;
  } cases[] = {
      {"two pages", setOf({"daily_page1.json", "daily_page2.json"}, WaterDataCollection::Daily), "09380000",
       "dv_discharge.rdb"},
      {"shared, first gauge", setOf({"daily_sites.json"}, WaterDataCollection::Daily), "09380000",
       "dv_discharge.rdb"},
      {"shared, second gauge", setOf({"daily_sites.json"}, WaterDataCollection::Daily), "09402500",
       "dv_grand_canyon.rdb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const UsgsText want = usgsTransform(fixture(c.rdb), 45444, true, false, "00060");
    ASSERT_EQ(valueLines(want.text).size(), 5u);
    WaterDataAsk ask{WaterDataCollection::Daily, {c.site}, {"00060"}, 45444, 45448};
    SourceRequest rq;
    SourceReply rp(rq);
    const std::string rdb = waterDataShare(c.set, ask, rq, rp, true);
    ASSERT_EQ(rp.Error, "");
    const UsgsText got = usgsTransform(rdb, 45444, true, false, "00060");
    EXPECT_EQ(got.ValueField, 3);
    EXPECT_EQ(valueLines(got.text), valueLines(want.text));
  }
  // Days outside the line's window are not its own.
  WaterDataAsk ask{WaterDataCollection::Daily, {"09380000"}, {"00060"}, 45445, 45446};
  SourceRequest rq;
  SourceReply rp(rq);
  EXPECT_EQ(
      valueLines(usgsTransform(waterDataShare(cases[0].set, ask, rq, rp, false), 45445, true, false).text),
      (std::vector<std::string>{"Z\t09380000\t2024-06-02\t12200\tP", "Z\t09380000\t2024-06-03\t12300\tP"}));
  // A daily time that is not a bare date is no daily value.
  EXPECT_THROW(readWaterDataItems(onePage(R"("time": "2024-06-01T00:00:00+00:00", "value": "1")"),
                                  WaterDataCollection::Daily),
               vb::Error);
}

// Two gauges in one continuous reply, over two pages: each takes its own codes, and gets the
// retrieval text of its own RDB reply. A gauge or a first code the reply lacks fails that gauge
// alone, naming what is missing.
TEST(WaterDataTransform, EachGaugeTakesItsOwnShareOfAReplyForSeveral) {
  testing::ZoneGuard zone("America/Phoenix");
  const WaterDataSet set =
      setOf({"continuous_sites_page1.json", "continuous_sites_page2.json"}, WaterDataCollection::Continuous);
  const struct {
    const char* site;
    std::vector<std::string> codes;
    const char* rdb;
    std::size_t rows;
  } gauges[] = {{"09380000", {"00060", "00065"}, "iv_two_params.rdb", 66u},
                {"09402500", {"00060"}, "iv_grand_canyon.rdb", 149u}};
  for (const auto& g : gauges) {
    SCOPED_TRACE(g.site);
    WaterDataAsk ask{WaterDataCollection::Continuous, {g.site}, g.codes, kJune4, kJune4 + 2};
    SourceRequest rq;
    rq.UnitText = "cfs";
    SourceReply rp(rq);
    const std::string rdb = waterDataShare(set, ask, rq, rp, true);
    ASSERT_EQ(rp.Error, "");
    const UsgsText want = usgsTransform(fixture(g.rdb), kJune4, false, false, g.codes.front());
    const UsgsText got = usgsTransform(rdb, kJune4, false, false, g.codes.front());
    EXPECT_EQ(got.ValueField, want.ValueField);
    EXPECT_EQ(valueLines(got.text).size(), g.rows);
    EXPECT_EQ(valueLines(got.text), valueLines(want.text));
  }
  const struct {
    const char* site;
    const char* code;
    std::string error;
  } missing[] = {
      {"09999999", "00060",
       "Gage has no matching data: the USGS Water Data reply shared with other gauges holds no readings of "
       "USGS-09999999"},
      {"09402500", "00065",
       "Gage has no matching data: the USGS Water Data reply shared with other gauges holds no readings of "
       "USGS-09402500 parameter 00065"},
  };
  for (const auto& m : missing) {
    WaterDataAsk ask{WaterDataCollection::Continuous, {m.site}, {m.code}, kJune4, kJune4 + 2};
    SourceRequest rq;
    SourceReply rp(rq);
    EXPECT_EQ(waterDataShare(set, ask, rq, rp, true), "");
    EXPECT_EQ(rp.Error, m.error);
  }
}

// The night daylight time ends: UTC instants become the repeated local hour, EDT then EST, and
// the RDB road's count of repeated readings applies.
TEST(WaterDataTransform, TheRepeatedHourIsCountedAsTheRdbRoadCountsIt) {
  testing::ZoneGuard zone("America/New_York");
  std::vector<WaterDataReading> r;
  for (int i = 0; i < 10; ++i)  // 04:45Z to 07:00Z: 00:45 to 01:45 EDT, then 01:00 to 02:00 EST
    r.push_back({1762058700 + i * 900, i < 5 ? "100" : "200", "P"});
  const UsgsText t = usgsTransform(waterDataRdb("09380000", {"00060"}, {r}), 45962, false, false, "00060");
  EXPECT_EQ(t.RepeatedReadings, 4);
  EXPECT_EQ(t.RepeatedDay, "2025-11-02");
  const auto lines = valueLines(t.text);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[1], "Z\t09380000\t2025-11-02 01:00\tEDT\t100\tP");
  EXPECT_EQ(lines[5], "Z\t09380000\t2025-11-02 01:00\tEST\t200\tP");
}

TEST(WaterDataTransform, TwoCodesShareOneRowPerInstantAndMissingReadingsKeepTheirWord) {
  testing::ZoneGuard zone("America/Phoenix");
  const std::vector<WaterDataReading> flow = {{1717484400, "12400", "P"}, {1717485300, "Ice", "P:ICE"}};
  const std::vector<WaterDataReading> stage = {{1717484400, "10.14", "A"}};
  const UsgsText t = usgsTransform(waterDataRdb("09380000", {"00060", "00065"}, {flow, stage}), kJune4, false,
                                   false, "00060");
  EXPECT_EQ(t.ValueField, 4);
  EXPECT_EQ(valueLines(t.text),
            (std::vector<std::string>{"Z\t09380000\t2024-06-04 00:00\tMST\t12400\tP\t10.14\tA",
                                      "Z\t09380000\t2024-06-04 00:15\tMST\tIce\tP:ICE\t\t"}));
}

TEST(WaterDataTransform, AFaultyReplyNamesWhatIsWrong) {
  const std::string good =
      R"("time": "2024-06-04T07:00:00+00:00", "value": "12400", "unit_of_measure": "ft^3/s",
    "approval_status": "Provisional", "qualifier": null)";
  struct Case {
    const char* name;
    std::string reply;
    std::string error;  // empty: read
  } cases[] = {
      {"not JSON", "<html>Service Unavailable</html>", "the reply is not a FeatureCollection"},
      {"another kind of object", R"({"type": "Feature", "properties": {}})",
       "the reply is not a FeatureCollection"},
      {"no features", R"({"type": "FeatureCollection"})", "the reply is not a FeatureCollection"},
      {"a feature without properties", R"({"type": "FeatureCollection", "features": [{"type": "Feature"}]})",
       "a feature has no properties"},
      {"no time", onePage(R"("value": "1", "unit_of_measure": "ft^3/s")"), "a feature has no time"},
      {"a time that is none", onePage(R"("time": "yesterday", "value": "1")"),
       "the time \"yesterday\" is not a date and time"},
      {"no value", onePage(R"("time": "2024-06-04T07:00:00Z", "value": null, "qualifier": null)"),
       "the reading of 2024-06-04T07:00:00Z has no value"},
      {"a value that is no number", onePage(R"("time": "2024-06-04T07:00:00Z", "value": "12,400")"),
       "the value \"12,400\" of 2024-06-04T07:00:00Z is not a number"},
      {"another unit",
       onePage(R"("time": "2024-06-04T07:00:00Z", "value": "351", "unit_of_measure": "m^3/s")"),
       "the unit \"m^3/s\" of 2024-06-04T07:00:00Z is not the line's unit \"cfs\""},
      {"an offset of 99 hours", onePage(R"("time": "2024-06-04T07:00:00+99:99", "value": "1")"),
       "the time \"2024-06-04T07:00:00+99:99\" is not a date and time"},
      {"an offset of 60 minutes", onePage(R"("time": "2024-06-04T07:00:00-07:60", "value": "1")"),
       "the time \"2024-06-04T07:00:00-07:60\" is not a date and time"},
      {"a time of the year 1", onePage(R"("time": "0001-01-01T00:00:00+00:00", "value": "1")"),
       "the time \"0001-01-01T00:00:00+00:00\" is not a date and time"},
      {"a hexadecimal value", onePage(R"("time": "2024-06-04T07:00:00Z", "value": "0x1A")"),
       "the value \"0x1A\" of 2024-06-04T07:00:00Z is not a number"},
      // Numbers of any size and the texts of numbers that are none go on as they came: the reading
      // gate refuses them, as it does every road's (run/values/reading_gate.h).
      {"an infinite value", onePage(R"("time": "2024-06-04T07:00:00Z", "value": "inf")"), ""},
      {"a value that is not a number", onePage(R"("time": "2024-06-04T07:00:00Z", "value": "nan")"), ""},
      {"a value no gauge gives", onePage(R"("time": "2024-06-04T07:00:00Z", "value": "1e308")"), ""},
      {"the most negative double", onePage(R"("time": "2024-06-04T07:00:00Z", "value": "-1.797e308")"), ""},
      {"a thirty-digit number",
       onePage(R"("time": "2024-06-04T07:00:00Z", "value": 123456789012345678901234567890)"), ""},
      {"a reading at the edge of the range",
       onePage(R"("time": "2024-06-04T07:00:00Z", "value": "-9007199254740992")"), ""},
      {"the same unit spelt another way", onePage(good), ""},
      {"ice without a value",
       onePage(R"("time": "2024-06-04T07:00:00Z", "value": null, "qualifier": ["ICE"])"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      readContinuousPage(c.reply, "cfs");
      EXPECT_EQ(c.error, "");
    } catch (const vb::Error& e) {
      EXPECT_EQ(e.description(), "USGS Water Data: " + c.error);
    }
  }
  EXPECT_EQ(readContinuousPage(
                onePage(R"("time": "2024-06-04T07:00:00Z", "value": null, "qualifier": ["EQP"])"), "cfs")
                .readings.at(0)
                .value,
            "Eqp");
  // Another qualifier that says why a reading has no value is written as the RDB service writes
  // it, a word the run reads as missing.
  EXPECT_EQ(readContinuousPage(
                onePage(R"("time": "2024-06-04T07:00:00Z", "value": null, "qualifier": ["SSN"])"), "cfs")
                .readings.at(0)
                .value,
            "SSN");
  EXPECT_EQ(
      readContinuousPage(
          onePage(
              R"("time": "2024-06-04T00:00:00-07:00", "value": "5", "approval_status": "Approved", "qualifier": "e")"),
          "")
          .readings.at(0)
          .flags,
      "A:e");
  EXPECT_TRUE(sameUnit("ft", "Feet"));
  EXPECT_FALSE(sameUnit("ft^3/s", "m^3/s"));
}

// A run at 2024-06-05 13:15 in real time, the gauge's line asking the Water Data API.
class WaterData : public testing::RequestFixture {
 protected:
  WaterData() {
    s.retrieval.own.of<UsgsState>().NwisRoad = false;
    reset();
    http.route(kItems, "usgs/waterdata/continuous_page1.json");
    http.routeQuery(kItems, "cursor=", "usgs/waterdata/continuous_page2.json");
  }
  void reset() override {
    call = testing::ServiceCall{};
    call.rq.StationId = "09380000";
    call.rq.ParameterCode = "60";
    call.rq.DayCount = 1;
    call.rq.UnitText = "cfs";
    call.rq.Dsid = "1101";
  }
  void run() { retrieve(GetUSGS, call); }

  testing::ZoneGuard zone{"America/Phoenix"};
};

TEST_F(WaterData, ALineFollowsTheNextLinkOnItsOwnServerAndGivesTheRdbRoadsText) {
  s.retrieval.own.of<UsgsState>().ApiKey = "k3y-of-the-user";
  s.settings.writeDownloadCopy = true;
  run();
  EXPECT_EQ(call.rp.Error, "");
  const auto requests = http.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target,
            std::string(kItems) +
                "?monitoring_location_id=USGS-09380000&parameter_code=00060&time=2024-06-04T07:00:00Z/"
                "2024-06-07T07:00:00Z&f=json&skipGeometry=true&limit=10000");
  EXPECT_EQ(requests[1].target.find(std::string(kItems) + "?cursor=MDAwMDAwNjQt"), 0u);
  for (const auto& r : requests) EXPECT_EQ(r.headers.at("X-Api-Key"), "k3y-of-the-user");
  EXPECT_EQ(call.rp.DateFieldIndex, 2);
  EXPECT_EQ(call.rp.ValueFieldIndex, 4);
  const std::string waterDataText = call.cache.RetrievalText;
  EXPECT_EQ(readFile(t.folder / "USGSin.txt"), waterDataText);
  // The key is in no log and no copy.
  EXPECT_EQ(readFile(t.folder / "download.txt").find("k3y"), std::string::npos);
  for (const std::string& line : logged()) EXPECT_EQ(line.find("k3y"), std::string::npos);

  // The same readings from the instantaneous-values service.
  s.retrieval.own.of<UsgsState>().NwisRoad = true;
  http.route("/nwis/iv/", "usgs/iv_lees_ferry.rdb");
  reset();
  run();
  EXPECT_EQ(call.rp.Error, "");
  EXPECT_EQ(valueLines(waterDataText), valueLines(call.cache.RetrievalText));
  EXPECT_EQ(valueLines(waterDataText).size(), 149u);
}

// The first page with its "next" link replaced.
std::string firstPageLinkingTo(const std::string& href) {
  const std::string next =
      "https://api.waterdata.usgs.gov/ogcapi/v1/collections/continuous/items?cursor=MDAwMDAwNjQt";
  std::string page = fixture("waterdata/continuous_page1.json");
  const std::size_t at = page.find(next);
  page.replace(at, page.find('"', at) - at, href);
  return page;
}

// A next link is an address read at its page's address, never text glued onto the server's: the
// key goes to the configured server alone, a link with a user or a password is refused, and a
// relative link keeps the page's path.
TEST_F(WaterData, ANextLinkIsReadAtItsPagesAddressAndTheKeyStaysOnTheServer) {
  s.retrieval.own.of<UsgsState>().ApiKey = "k3y-of-the-user";
  testing::LoopbackHttpServer other;
  const std::string otherHostPort = other.base().substr(std::string("http://").size());
  const std::string cursor = std::string(kItems) + "?cursor=MDAwMDAwNjQt";
  struct Case {
    const char* name;
    std::string href;
    std::string secondTarget;  // what the configured server was asked for next
    std::string error;
  } cases[] = {
      {"a relative query", "?cursor=MDAwMDAwNjQt", cursor, ""},
      {"a relative path", "items?cursor=MDAwMDAwNjQt", cursor, ""},
      {"another server by a path-relative link", "//" + otherHostPort + cursor, cursor, ""},
      {"another server by an absolute link", other.base() + cursor, cursor, ""},
      {"a host glued on as text", "@" + otherHostPort + cursor,
       "/ogcapi/v1/collections/continuous/@" + otherHostPort + cursor, "USGS Water Data: HTTP 404: "},
      {"a host glued onto the server's name", ".evil.example" + cursor,
       "/ogcapi/v1/collections/continuous/.evil.example" + cursor, "USGS Water Data: HTTP 404: "},
      {"a user and a password", "http://user:secret@" + http.base().substr(7) + cursor, "",
       "USGS Water Data: the next link names a user or a password; it is not followed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http.clearRequests();
    http.routeText(kItems, firstPageLinkingTo(c.href));
    reset();
    run();
    EXPECT_EQ(call.rp.Error.rfind(c.error, 0), 0u) << call.rp.Error;
    EXPECT_EQ(valueLines(call.cache.RetrievalText).size(), c.error.empty() ? 149u : 0u);
    const auto requests = http.requests();
    ASSERT_EQ(requests.size(), c.secondTarget.empty() ? 1u : 2u);
    if (requests.size() == 2) {
      EXPECT_EQ(requests[1].target, c.secondTarget);
      EXPECT_EQ(requests[1].headers.at("X-Api-Key"), "k3y-of-the-user");
    }
    EXPECT_TRUE(other.requests().empty());
  }

  // A redirect is not followed with the key: the reply says where it pointed, the line fails.
  http.clearRequests();
  http.routeOnce(kItems, "", 302, {{"Location", other.base() + cursor}});
  reset();
  run();
  EXPECT_EQ(
      call.rp.Error,
      "USGS Water Data: HTTP 302: the service sends the request on to another address, where the key is "
      "not sent");
  EXPECT_TRUE(other.requests().empty());
}

// A line without a parameter code asks for none and finds no readings of its own.
TEST_F(WaterData, ALineWithoutAParameterCodeHasNoMatchingData) {
  call.rq.ParameterCode = "";
  run();
  EXPECT_EQ(call.rp.Error, "Gage has no matching data");
  ASSERT_FALSE(http.targets().empty());
  EXPECT_NE(http.targets()[0].find("&parameter_code=&"), std::string::npos) << http.targets()[0];
}

TEST_F(WaterData, ARateLimitIsWaitedOutOnceThenTheLineSaysHowToLiftIt) {
  http.routeOnce(kItems, R"({"code": "429", "description": "Too many requests"})", 429,
                 {{"Retry-After", "7"}});
  const double before = s.clock.now();
  run();
  EXPECT_EQ(call.rp.Error, "");
  EXPECT_NEAR((s.clock.now() - before) * 86400, 7, 0.01);
  EXPECT_EQ(http.requests().size(), 3u);

  http.routeOnce(kItems, "", 429, {{"Retry-After", "120"}});
  http.routeOnce(kItems, "", 429, {{"Retry-After", "120"}});
  reset();
  const double again = s.clock.now();
  run();
  EXPECT_EQ(call.rp.Error,
            "USGS Water Data: the service limits requests (HTTP 429) and still did after a wait; \"USGS API "
            "Key=\" lifts the limit");
  EXPECT_NEAR((s.clock.now() - again) * 86400, 60, 0.01);  // at most a minute
  EXPECT_EQ(call.cache.RetrievalText, "");
}

// A rate limit asking for a wait longer than what is left of "Download Time Limit=" is not waited
// for at all: the line says so, not that its pages took longer than the time limit.
TEST_F(WaterData, ARateLimitLongerThanTheTimeLimitLeavesFailsAtOnceSayingSo) {
  for (const int limit : {10, 300}) {
    SCOPED_TRACE(limit);
    s.retrieval.DownloadTimeLimitSeconds = limit;
    http.clearRequests();
    http.routeOnce(kItems, "", 429, {{"Retry-After", "3600"}});
    reset();
    const double before = s.clock.now();
    run();
    EXPECT_EQ(call.rp.Error,
              "USGS Water Data: the service limits requests (HTTP 429) and asks to wait 3600 s, "
              "longer than is left of the download time limit of " +
                  std::to_string(limit) + " s; \"USGS API Key=\" lifts the limit");
    EXPECT_LT((s.clock.now() - before) * 86400, 0.01);
    EXPECT_EQ(http.requests().size(), 1u);
    EXPECT_EQ(call.cache.RetrievalText, "");
  }
}

TEST_F(WaterData, EmptyFaultyAndEndlessRepliesFailTheLine) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {"an empty collection", fixture("waterdata/continuous_empty.json"), 200, "Gage has no matching data"},
      {"an OGC error", R"({"code": "InvalidParameterValue", "description": "Invalid parameter_code"})", 400,
       "USGS Water Data: HTTP 400: Invalid parameter_code"},
      {"a next link to itself", R"({"type": "FeatureCollection", "features": [], "links": [{"rel": "next",
        "href": "https://api.waterdata.usgs.gov/ogcapi/v1/collections/continuous/items?page=again"}]})",
       200, "USGS Water Data: the reply went on past 100 pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http.routeText(kItems, c.body, c.status);
    reset();
    run();
    EXPECT_EQ(call.rp.Error, c.error);
    EXPECT_EQ(call.cache.RetrievalText, "");
  }
  // Readings in another unit are the line's text: the reply names their unit beside the value's
  // field, and the reading gate converts it into the line's or fails the line naming both.
  http.routeText(kItems,
                 onePage(R"("time": "2024-06-04T07:00:00Z", "value": "351", "unit_of_measure": "m^3/s")"));
  reset();
  run();
  EXPECT_EQ(call.rp.Error, "");
  ASSERT_NE(unitOf(call.rp.Units, call.rp.ValueFieldIndex), nullptr);
  EXPECT_EQ(*unitOf(call.rp.Units, call.rp.ValueFieldIndex), "m^3/s");
}

// The gauge lines of a run that the plan holds: one request for the group, each line's share out
// of it; a line whose location the reply lacks fails alone; a group request the service refuses
// is asked again by each line alone, and the error log says so once.
TEST_F(WaterData, GaugeLinesOfARunShareOneRequestAndAFailedOneIsAskedAgainPerLine) {
  http.route(kItems, "usgs/waterdata/continuous_sites_page1.json");
  http.routeQuery(kItems, "cursor=", "usgs/waterdata/continuous_sites_page2.json");
  struct Line {
    const char* site;
    const char* codes;
  };
  const std::vector<Line> lines = {{"09380000", "60,65"}, {"09402500", "60"}, {"09999999", "60"}};
  const auto plan = [&] {
    std::vector<SourceRequest> requests;
    for (const Line& l : lines) {
      SourceRequest rq;
      rq.StationId = l.site;
      rq.ParameterCode = l.codes;
      rq.DayCount = 1;
      requests.push_back(rq);
    }
    SessionServiceContext x(s, call.cache);
    planUsgsGroups(*x, requests);
  };
  const auto runLine = [&](const Line& l) {
    call.rq.StationId = l.site;
    call.rq.ParameterCode = l.codes;
    run();
    return std::pair{call.rp.Error, valueLines(call.cache.RetrievalText).size()};
  };
  plan();
  EXPECT_EQ(runLine(lines[0]), std::pair(std::string(), std::size_t{66}));
  EXPECT_EQ(runLine(lines[1]), std::pair(std::string(), std::size_t{149}));
  EXPECT_EQ(
      runLine(lines[2]).first,
      "Gage has no matching data: the USGS Water Data reply shared with other gauges holds no readings of "
      "USGS-09999999");
  ASSERT_EQ(http.targets().size(), 2u);
  EXPECT_EQ(http.targets()[0].find(std::string(kItems) +
                                   "?monitoring_location_id=USGS-09380000,USGS-09402500,USGS-09999999&"
                                   "parameter_code=00060,00065&"),
            0u);
  EXPECT_TRUE(logged().empty());

  // The service refuses the group's request: each line asks alone.
  http.clearRequests();
  http.routeOnce(kItems, fixture("waterdata/error_invalid_parameter.json"), 400);
  plan();
  EXPECT_EQ(runLine(lines[0]), std::pair(std::string(), std::size_t{66}));
  EXPECT_EQ(runLine(lines[1]), std::pair(std::string(), std::size_t{149}));
  EXPECT_EQ(http.targets().size(), 5u);
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(
      logged()[0].find("USGS Water Data: the request shared by 3 gauges (09380000 and others) failed: HTTP "
                       "400: "),
      0u)
      << logged()[0];
  EXPECT_NE(logged()[0].find("; each of its lines asks alone."), std::string::npos);

  // With a group size of 1 there is no plan: each line asks alone.
  http.clearRequests();
  s.retrieval.own.of<UsgsState>().GroupSizeSetting = 1;
  plan();
  EXPECT_EQ(runLine(lines[1]), std::pair(std::string(), std::size_t{149}));
  ASSERT_EQ(http.targets().size(), 2u);
  EXPECT_EQ(http.targets()[0].find(std::string(kItems) +
                                   "?monitoring_location_id=USGS-09402500&parameter_code=00060&"),
            0u);
}

// A group's request that fails for a limit is never asked again line by line: five gauges whose
// shared reply pages forever once made 100 requests for the group and 100 more for each line alone
// (600; with the default group of 50, about 5,100). The requests the server sees are the group's
// alone, and every line fails with the group's text.
TEST_F(WaterData, AGroupThatFailsForALimitIsNotAskedAgainLineByLine) {
  const std::vector<std::string> sites = {"09380000", "09402500", "09404200", "09415000", "09421500"};
  const std::string endless = R"({"type": "FeatureCollection", "features": [], "links": [{"rel": "next",
    "href": "https://api.waterdata.usgs.gov/ogcapi/v1/collections/continuous/items?page=again"}]})";
  struct Case {
    const char* name;
    std::function<void()> serve;
    std::size_t fewest, most;  // requests the server may see
    std::string error;
  };
  const std::vector<Case> cases = {
      {"pages forever", [&] { http.routeText(kItems, endless); }, 100, 100,
       "USGS Water Data: the reply went on past 100 pages"},
      {"pages past the time limit",
       [&] {
         s.retrieval.DownloadTimeLimitSeconds = 1;
         http.delayReplies(std::chrono::milliseconds(100));
         http.routeText(kItems, endless);
       },
       2, 20, "USGS Water Data: the pages took longer than the download time limit of 1 s"},
      {"a rate limit longer than the time limit",
       [&] {
         http.routeOnce(kItems, "", 429, {{"Retry-After", "3600"}});
       },
       1, 1, "USGS Water Data: the service limits requests (HTTP 429) and asks to wait 3600 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.retrieval.DownloadTimeLimitSeconds = 0;
    http.delayReplies(std::chrono::milliseconds(0));
    c.serve();
    http.clearRequests();
    const std::size_t logLines = logged().size();
    std::vector<SourceRequest> requests;
    for (const std::string& site : sites) {
      SourceRequest rq;
      rq.StationId = site;
      rq.ParameterCode = "60";
      rq.DayCount = 1;
      requests.push_back(rq);
    }
    reset();  // the plan lives in the call's cache, which the lines then share
    {
      SessionServiceContext x(s, call.cache);
      planUsgsGroups(*x, requests);
    }
    for (const std::string& site : sites) {
      call.rq.StationId = site;
      call.cache.RetrievalText.clear();
      run();
      EXPECT_EQ(call.rp.Error.rfind(c.error, 0), 0u) << site << ": " << call.rp.Error;
      EXPECT_EQ(call.cache.RetrievalText, "");
    }
    const std::size_t seen = http.targets().size();
    EXPECT_GE(seen, c.fewest);
    EXPECT_LE(seen, c.most);
    for (const std::string& target : http.targets())
      EXPECT_EQ(target.find("monitoring_location_id=USGS-09402500&"), std::string::npos) << target;
    ASSERT_EQ(logged().size(), logLines + 1);
    EXPECT_NE(logged().back().find("the request shared by 5 gauges (09380000 and others) failed: "),
              std::string::npos)
        << logged().back();
    EXPECT_NE(logged().back().find("; its lines are not asked again in this run."), std::string::npos);
  }
  http.delayReplies(std::chrono::milliseconds(0));
}

TEST_F(WaterData, ALegacyServiceThatIsGoneSendsTheLineToTheWaterDataApiAndSaysSoOnce) {
  s.retrieval.own.of<UsgsState>().NwisRoad = true;
  http.routeText("/nwis/iv/", "<html><body>410 Gone</body></html>", 410);
  run();
  EXPECT_EQ(call.rp.Error, "");
  EXPECT_EQ(valueLines(call.cache.RetrievalText).size(), 149u);
  ASSERT_EQ(http.targets().size(), 3u);
  EXPECT_EQ(http.targets()[0].find("/nwis/iv/?sites=09380000"), 0u);
  EXPECT_EQ(http.targets()[1].find(kItems), 0u);
  EXPECT_FALSE(s.retrieval.own.of<UsgsState>().LegacyServer);
  const std::vector<std::string> once = {
      "09380000 the USGS instantaneous-values service answered HTTP 410 (gone); gauge lines try the USGS "
      "Water "
      "Data API (\"USGS Service=Water Data\")."};
  EXPECT_EQ(logged(), once);
  reset();
  run();
  EXPECT_EQ(call.rp.Error, "");
  EXPECT_EQ(logged(), once);

  // "No sites found" is the service's answer about the site, not about itself.
  http.clearRequests();
  http.routeText("/nwis/iv/", fixture("iv_no_sites.txt"), 404);
  http.route("/nwis/uv", "usgs/uv_legacy.rdb");
  reset();
  run();
  EXPECT_TRUE(s.retrieval.own.of<UsgsState>().LegacyServer);
  EXPECT_EQ(http.targets().at(1).find("/nwis/uv?"), 0u);
}

}  // namespace
}  // namespace fw
