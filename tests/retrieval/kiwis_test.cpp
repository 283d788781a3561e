// KiWIS series: the request and its credentials, UTC stamps to local time, the window's ends and
// what never reaches a message.
#include <cstdlib>
#include <ctime>
#include <optional>

#include "platform/vb/date.h"
#include "platform/vb/strings.h"
#include "retrieval/kiwis.h"
#include "retrieval/retrieval_fixture.h"
#include "session/services.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

const int32_t kFirst = static_cast<int32_t>(vb::DateSerial(2024, 6, 4));
const int32_t kLast = static_cast<int32_t>(vb::DateSerial(2024, 6, 5));
const std::string kQuery =
    "/KiWIS/"
    "KiWIS?service=kisters&type=queryServices&request=getTimeseriesValues&datasource=0&format=Ascii&ts_"
    "id=12345042&from=2024-06-04&to=2024-06-06";

TEST(KiwisRequest, DatesAreShiftedToUtcDaysAndCredentialsAreFilledInOnePass) {
  testing::ZoneGuard zone("America/Denver");  // six hours behind UTC in June
  EXPECT_EQ(kiwisRequest("https://kiwis.example.org", {"12345042"}, kFirst, kLast),
            "https://kiwis.example.org" + kQuery);
  // East of UTC the days begin on the day before.
  testing::ZoneGuard east("Africa/Cairo");  // two hours ahead of UTC in June 2024
  EXPECT_EQ(
      kiwisRequest("http://h", {"1"}, kFirst, kLast),
      "http://h/KiWIS/KiWIS?service=kisters&type=queryServices&request=getTimeseriesValues&datasource=0&"
      "format=Ascii&ts_id=1&from=2024-06-03&to=2024-06-05");
  // Two entries carry no credentials; with three, a password holding placeholders stays whole.
  testing::ZoneGuard west("America/Denver");
  EXPECT_EQ(kiwisRequest("http://h", {"12345042", "user"}, kFirst, kLast), "http://h" + kQuery);
  EXPECT_EQ(kiwisRequest("http://h", {"12345042", "us er", "aPW&KTS_ID#"}, kFirst, kLast),
            "http://h" + kQuery + "&kiUser=us%20er&kiPassword=aPW%26KTS_ID%23");
}

TEST(KiwisTransform, UtcToLocalFromTheFirstMidnightThroughTheWholeLastDay) {
  std::optional<testing::ZoneGuard> zone;
  zone.emplace("America/Denver");  // six hours behind UTC in June
  const std::string text = kiwisTransform(testing::readFile(testing::fixturesFolder() / "kiwis/values.txt"),
                                          "12345042", kFirst, kLast);
  EXPECT_EQ(text,
            "12345042\n"
            "Z\t2024-06-04 00:00\t1.234\n"
            "Z\t2024-06-04 06:00\t1.240\n"  // 14:00 at +02:00
            "Z\t2024-06-05 23:30\t1.300\n");
  struct Case {
    std::string stamp;
    const char* zone;
    std::string local;  // empty: left out
  } cases[] = {
      {"2024-06-05T00:00:00Z", "America/Denver", "2024-06-04 18:00"},  // the end day's 00:00 UTC
      {"2024-06-06T00:00:00Z", "UTC", ""},                             // midnight after the end day
      {"2024-06-05T23:59:00Z", "UTC", "2024-06-05 23:59"},
      {"2024-06-04T00:00", "UTC", "2024-06-04 00:00"},  // no zone: UTC
      {"2024-06-04T01:00:00-0500", "UTC", "2024-06-04 06:00"},
      {"2024-06-03T23:00:00.000Z", "UTC", ""},
      // Each reading with the offset of its own time: the window's last day is after the change.
      {"2024-11-04T06:00:00Z", "America/Denver", "2024-11-03 23:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    zone.reset();
    zone.emplace(c.zone);
    const int32_t last =
        c.stamp.rfind("2024-11", 0) == 0 ? static_cast<int32_t>(vb::DateSerial(2024, 11, 3)) : kLast;
    const std::string out = kiwisTransform("#h\n" + c.stamp + "\t7\n", "1", kFirst, last);
    EXPECT_EQ(out, c.local.empty() ? "1\n" : "1\nZ\t" + c.local + "\t7\n");
  }
  // Comments and lines without TAB are passed over; a stamp that cannot be read raises.
  EXPECT_EQ(kiwisTransform("x\n#2024-06-04T01:00\t1\nno tab here\n", "1", kFirst, kLast), "1\n");
  EXPECT_THROW(kiwisTransform("x\nsoon\t1\n", "1", kFirst, kLast), vb::Error);
}

using testing::ZoneGuard;

class KiwisRun : public testing::RetrievalFixture {
 protected:
  KiwisRun() {
    t.clock.set(vb::DateSerial(2024, 6, 5) + vb::TimeSerial(13, 15, 0));  // daylight time: UTC - 6
    s.run.RunDay = kLast;
    s.run.RunDateTime = t.clock.now();
    s.run.RealtimeMode = true;
    s.run.BatchMode = true;
    c.rq.SiteText = http.base();
    c.rq.ParameterCodes = {"12345042", "fw user", "PW#secret"};
    c.rq.ParameterCount = 2;
    c.rq.FirstDay = kFirst;
    c.rq.LastDay = kLast;
    c.rq.DayCount = 1;
  }
  // Nothing the user could read holds the password.
  void expectNoPassword() const {
    EXPECT_EQ(c.rp.Error.find("secret"), std::string::npos) << c.rp.Error;
    EXPECT_EQ(s.run.LastError.find("secret"), std::string::npos) << s.run.LastError;
    for (const std::string& line : logged()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
  ZoneGuard zone{"America/Denver"};
  testing::ServiceCall c;
};

TEST_F(KiwisRun, TheSeriesIsAskedWithItsCredentialsAndReadInLocalTime) {
  http.route("/KiWIS/KiWIS", "kiwis/values.txt");
  retrieve(GetKiWIS, c);
  EXPECT_EQ(c.rp.Error, "");
  EXPECT_EQ(http.targets(), std::vector<std::string>{kQuery + "&kiUser=fw%20user&kiPassword=PW%23secret"});
  EXPECT_EQ(c.cache.RetrievalText,
            "12345042\nZ\t2024-06-04 00:00\t1.234\nZ\t2024-06-04 06:00\t1.240\nZ\t2024-06-05 23:30\t1.300\n");
  expectNoPassword();
}

TEST_F(KiwisRun, HistoryTakesTheBoxesDaysAndWritesThemBack) {
  s.run.RealtimeMode = false;
  c.rq.History = {"2024-06-01 00:00", "2024-06-02 00:00"};
  http.routeText("/KiWIS/KiWIS", "#none\n");
  retrieve(GetKiWIS, c);
  EXPECT_EQ(c.rp.FirstDay, static_cast<int32_t>(vb::DateSerial(2024, 6, 1)));
  EXPECT_EQ(c.rp.LastDay, static_cast<int32_t>(vb::DateSerial(2024, 6, 2)));
  EXPECT_EQ(c.rp.DayCount, 1);
  ASSERT_EQ(http.targets().size(), 1u);
  EXPECT_NE(http.targets()[0].find("&from=2024-06-01&to=2024-06-03&"), std::string::npos);
  EXPECT_EQ(c.cache.RetrievalText, "12345042\n");
}

TEST_F(KiwisRun, FailuresSayWhatHappenedWithoutTheCredentials) {
  struct Case {
    std::string server;
    std::string reply;
    std::string error;
  } cases[] = {
      {"ftp://kiwis.example.org", "", "--The KiWIS server \"ftp://kiwis.example.org\""},
      {"kiwis.example.org", "", "--The KiWIS server \"kiwis.example.org\""},
      {http.base(), "#h\nsecret\t1\n", "--Type mismatch"},
      {http.base(), "", ""},  // an empty reply is an empty retrieval
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.server + " " + k.reply);
    http.clearRequests();
    http.routeText("/KiWIS/KiWIS", k.reply);
    c.rq.SiteText = k.server;
    retrieve(GetKiWIS, c);
    EXPECT_EQ(c.rp.Error.substr(0, k.error.size()), k.error);
    EXPECT_EQ(c.rp.Error.empty(), k.error.empty());
    EXPECT_EQ(http.targets().size(), k.server == http.base() ? 1u : 0u);
    expectNoPassword();
  }
  // A service that is down: GetURL's own text names the server alone.
  int port = 0;
  {
    testing::LoopbackHttpServer gone;
    port = gone.port();
  }
  c.rq.SiteText = "http://127.0.0.1:" + std::to_string(port);
  retrieve(GetKiWIS, c);
  EXPECT_TRUE(s.run.InternetFailed);
  EXPECT_EQ(c.cache.RetrievalText, "12345042\n");
  expectNoPassword();
}

}  // namespace
}  // namespace fw
