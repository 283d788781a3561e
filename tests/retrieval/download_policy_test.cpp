// One download policy for the services: the failure kinds every download comes back with, rate
// limits waited out within the time limit on every road, unusable replies asked again, pages
// bounded together.
#include <filesystem>

#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "retrieval/download_policy.h"
#include "retrieval/get_url.h"
#include "retrieval/point_forecast.h"
#include "retrieval/retrieval_fixture.h"
#include "retrieval/river_forecast.h"
#include "retrieval/snow_model.h"
#include "support/service_fakes.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

using Kind = DownloadFailureKind;

class DownloadPolicyTest : public testing::RetrievalFixture {
 protected:
  // The reply of one address under the policy, over the fixture's session.
  UrlReply get(const std::string& path, DownloadPolicy policy = {}) {
    UrlReply reply;
    testing::inServiceContext(
        s, [&](ServiceContext& x) { reply = Download(x, std::move(policy)).get(http.base() + path); });
    return reply;
  }
  double secondsSince(double before) const { return (s.clock.now() - before) * 86400; }
};

TEST_F(DownloadPolicyTest, EveryDownloadSaysWhyByItsKind) {
  shortTimeout();
  s.retrieval.DownloadSizeLimitMegabytes = 1;
  http.routeText("/teapot", "status 503 body", 503);
  http.routeOnce("/limited", "slow down", 429, {{"Retry-After", "7"}});
  http.routeHostile("/cut", "usgs/iv_two_params.rdb", testing::Hostile::CutBody);
  http.routeHostile("/big", "usgs/iv_two_params.rdb", testing::Hostile::Oversized, 2u << 20);
  http.routeHostile("/drip", "usgs/iv_two_params.rdb", testing::Hostile::Drip);
  struct Case {
    std::string url;
    Kind kind;
    long status = 0;
    int64_t wait = 0;
    std::string text = "";
  } cases[] = {
      {http.base() + "/bytes/10", Kind::None, 0, 0, testing::bytesPattern(10)},
      {http.base() + "/teapot", Kind::HttpStatus, 503, 0, "status 503 body"},
      {http.base() + "/limited", Kind::RateLimited, 429, 7, "slow down"},
      {"http://127.0.0.1:1/nothing", Kind::Refused},
      {http.base() + "/silent", Kind::NoReply},
      {http.base() + "/cut", Kind::CutShort},
      {http.base() + "/stall", Kind::CutShort},
      {http.base() + "/big", Kind::TooLarge},
      {http.base() + "/drip", Kind::TooSlow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    s.run.BrokenDownload.clear();
    const UrlReply reply = GetURLReply(s, c.url, false);
    EXPECT_EQ(reply.failure.kind, c.kind);
    EXPECT_EQ(reply.failure.status, c.status);
    EXPECT_EQ(reply.failure.waitSeconds, c.wait);
    if (c.kind != Kind::None && c.kind != Kind::HttpStatus && c.kind != Kind::RateLimited)
      EXPECT_EQ(reply.text, "");
    else
      EXPECT_EQ(reply.text.substr(0, c.text.size()), c.text);
  }
  // Without a session there is no answer at all.
  auto refused = std::make_shared<FakeInternet>();
  refused->refuse = true;
  s.services.internet = refused;
  s.run.BatchMode = true;
  EXPECT_EQ(GetURLReply(s, http.base() + "/bytes/10", false).failure.kind, Kind::Unreachable);
}

TEST_F(DownloadPolicyTest, ARateLimitIsWaitedOutWithinTheTimeLimitAndAnUnusableReplyAskedAgain) {
  // Waited out once, as long as it asks (a minute at most), then the reply.
  http.routeText("/page", "the page");
  http.routeOnce("/page", "", 429, {{"Retry-After", "4"}});
  double before = s.clock.now();
  UrlReply reply = get("/page");
  EXPECT_EQ(reply.failure.kind, Kind::None);
  EXPECT_EQ(reply.text, "the page");
  EXPECT_NEAR(secondsSince(before), 4, 0.01);
  EXPECT_EQ(http.targets().size(), 2u);

  // Limited again after the wait: the failure says so, and no retry of the policy asks a third time.
  http.clearRequests();
  http.routeOnce("/page", "", 429, {{"Retry-After", "soon"}});
  http.routeOnce("/page", "", 429, {{"Retry-After", "2"}});
  before = s.clock.now();
  reply = get("/page", {.retries = 3, .retryWaitMs = 1000});
  EXPECT_EQ(reply.failure.kind, Kind::RateLimited);
  EXPECT_TRUE(reply.failure.afterWait);
  EXPECT_NEAR(secondsSince(before), 60, 0.01);  // a wait it does not name is a minute
  EXPECT_EQ(http.targets().size(), 2u);

  // A wait longer than the time limit leaves is not begun.
  http.clearRequests();
  http.routeOnce("/page", "", 429, {{"Retry-After", "30"}});
  before = s.clock.now();
  reply = get("/page", {.timeLimitMs = 20000});
  EXPECT_EQ(reply.failure.kind, Kind::RateLimited);
  EXPECT_FALSE(reply.failure.afterWait);
  EXPECT_EQ(reply.failure.waitSeconds, 30);
  EXPECT_LT(secondsSince(before), 0.01);
  EXPECT_EQ(http.targets().size(), 1u);

  // An unusable reply is asked again after the policy's pause; a broken one is not.
  http.clearRequests();
  http.routeText("/short", "x");
  before = s.clock.now();
  reply =
      get("/short",
          {.retries = 2, .retryWaitMs = 5000, .usable = [](const UrlReply& r) { return r.text.size() > 3; }});
  EXPECT_EQ(reply.text, "x");
  EXPECT_NEAR(secondsSince(before), 10, 0.01);
  EXPECT_EQ(http.targets().size(), 3u);
  http.clearRequests();
  http.routeHostile("/cut", "usgs/iv_two_params.rdb", testing::Hostile::CutBody);
  reply = get("/cut", {.retries = 2, .retryWaitMs = 5000});
  EXPECT_EQ(reply.failure.kind, Kind::CutShort);
  EXPECT_EQ(http.targets().size(), 1u);
}

TEST_F(DownloadPolicyTest, PagesAreBoundedTogether) {
  http.routeText("/p", "0123456789");
  s.retrieval.DownloadSizeLimitMegabytes = 25.0 / 1048576;  // 25 bytes of pages in all
  UrlReply last;
  int pages = 0;
  testing::inServiceContext(s, [&](ServiceContext& x) {
    Download d(x, {.mostPages = 5});
    last = d.pages(http.base() + "/p", [&](const UrlReply&, const std::string& url) {
      ++pages;
      return url;
    });
  });
  EXPECT_EQ(last.failure.kind, Kind::TooLarge);
  EXPECT_TRUE(last.failure.ofWhole);
  EXPECT_EQ(pages, 2);

  s.retrieval.DownloadSizeLimitMegabytes = 0;
  pages = 0;
  testing::inServiceContext(s, [&](ServiceContext& x) {
    Download d(x, {.mostPages = 5});
    last = d.pages(http.base() + "/p", [&](const UrlReply&, const std::string& url) {
      ++pages;
      return pages < 3 ? url : std::string();
    });
  });
  EXPECT_TRUE(last.failure.none());
  EXPECT_EQ(pages, 3);
  testing::inServiceContext(s, [&](ServiceContext& x) {
    Download d(x, {.mostPages = 5});
    last = d.pages(http.base() + "/p", [](const UrlReply&, const std::string& url) { return url; });
  });
  EXPECT_EQ(last.failure.kind, Kind::TooManyPages);
}

// The point forecast, the snow model and the river forecast asked again after a fixed pause
// whatever the reply was; a rate limit is now waited out as long as the service asks, and the
// reply after it is read.
class RateLimitedRoads : public DownloadPolicyTest {
 protected:
  RateLimitedRoads() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(t.folder.path());  // stageflow.json lands in the current folder
    s.run.RealtimeMode = true;
    s.run.BatchMode = true;
    s.run.RunDateTime = vb::CDate("2025-02-10 08:00");
  }
  ~RateLimitedRoads() override { std::filesystem::current_path(previous_); }
  std::filesystem::path previous_;
};

TEST_F(RateLimitedRoads, EachRoadWaitsWhatTheServiceAsksThenReadsTheReply) {
  testing::ZoneGuard zone("America/Los_Angeles");
  struct Road {
    const char* name;
    const char* path;
    const char* fixture;
    testing::Service service;
    std::function<void(testing::ServiceCall&)> ask;
  } roads[] = {
      {"point forecast", "/MapClick.php", "forecasts/digital_dwml.xml", GetNWSForecast,
       [this](testing::ServiceCall& c) {
         c.rq.ShiftAside = "38.58,-121.49";
         c.rq.LastDay = static_cast<int32_t>(vb::Int(s.run.RunDateTime));
         c.rq.DayCount = 2;
         c.rq.DatatypeCode = 17;
       }},
      {"snow model", "/interactive/html/graph.html", "forecasts/snowcast_station.html", Snowcast,
       [](testing::ServiceCall& c) {
         c.rq.StationId = "SNOWCAST,CAB34";
         c.rq.DsidList = "-10045,-23045";
         c.rq.DatatypeCode = 10;
         c.rq.FirstDay = static_cast<int32_t>(vb::CDate("2025-02-10"));
       }},
      {"river forecast", "/nwps/v1/gauges/SACC1/stageflow", "forecasts/stageflow.json", GetNWPSForecast,
       [this](testing::ServiceCall& c) {
         c.rq.StationId = "FORECAST-NWS,SACC1";
         c.rq.DatatypeCode = 1;
         c.rq.LastDay = static_cast<int32_t>(vb::Int(s.run.RunDateTime));
         c.rq.DayCount = 2;
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    http.clearRequests();
    http.route(road.path, road.fixture);
    http.routeOnce(road.path, "Too many requests", 429, {{"Retry-After", "5"}});
    testing::ServiceCall c;
    road.ask(c);
    const double before = s.clock.now();
    retrieve(road.service, c);
    EXPECT_EQ(c.rp.Error, "");
    EXPECT_FALSE(c.cache.RetrievalText.empty());
    EXPECT_NEAR(secondsSince(before), 5, 0.01);
    EXPECT_EQ(http.targets().size(), 2u);
  }
}

}  // namespace
}  // namespace fw
