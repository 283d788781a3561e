// The download layer against the loopback HTTP and FTP servers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/net/net.h"
#include "platform/vb/error.h"
#include "support/loopback_services.h"
#include "support/test_session.h"

namespace fw::net {
namespace {

using fw::testing::bytesPattern;
using fw::testing::gzipOf;
using fw::testing::gzipPlainText;
using fw::testing::LoopbackFtpServer;
using fw::testing::LoopbackHttpServer;

constexpr int32_t kShortTimeoutMs = 700;

struct Fetched {
  bool opened = false;
  bool ok = true;  // every read succeeded
  ReadFailure failure = ReadFailure::None;
  std::string body;
};

Fetched fetch(Session& session, const std::string& url, uint32_t flags = 0) {
  Fetched f;
  auto handle = session.openUrl(url, flags);
  if (!handle) return f;
  f.opened = true;
  char chunk[31000];
  while (true) {
    ReadResult r = handle->read(chunk, sizeof chunk);
    if (!r.ok) {
      f.ok = false;
      f.failure = r.failure;
      break;
    }
    if (r.count == 0) break;
    f.body.append(chunk, r.count);
  }
  EXPECT_TRUE(handle->close());
  return f;
}

class NetHttp : public ::testing::Test {
 protected:
  LoopbackHttpServer server;
  // Long enough for a large reply on a busy machine; `quick` for stalls and silence.
  Session session{"Mozilla/5.0 (Windows NT)", 10000};
  Session quick{"Mozilla/5.0 (Windows NT)", kShortTimeoutMs};
};

TEST_F(NetHttp, BodiesArriveWholeWhateverTheirStatusEncodingOrRoute) {
  struct Case {
    const char* path;
    std::string body;
  } cases[] = {
      {"/bytes/149999", bytesPattern(149999)},
      {"/bytes/150000", bytesPattern(150000)},
      {"/bytes/1000000", bytesPattern(1000000)},
      {"/redirect/bytes/10", bytesPattern(10)},
      {"/status/404", "status 404 body"},
      {"/status/500", "status 500 body"},
      {"/empty", ""},
      {"/gzip", gzipPlainText()},
      // A compressed file is content: it stays compressed even when the server marks it encoded.
      {"/archive.gz", gzipOf(gzipPlainText())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Fetched f = fetch(session, server.base() + c.path);
    EXPECT_TRUE(f.opened);
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.body.size(), c.body.size());
    EXPECT_TRUE(f.body == c.body);
  }
}

TEST_F(NetHttp, SendsTheAgentAndOnReloadAsksPastAnyCache) {
  fetch(session, server.base() + "/empty");
  fetch(session, server.base() + "/empty", kOpenReload);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers["User-Agent"], "Mozilla/5.0 (Windows NT)");
  EXPECT_EQ(requests[0].headers.count("Cache-Control"), 0u);
  EXPECT_EQ(requests[1].headers["Cache-Control"], "no-cache");
  EXPECT_EQ(requests[1].headers["Pragma"], "no-cache");
}

// Fetched ahead, a reply is the live one (body, status, headers) from a single request; one that
// broke, or one asked for with other flags, is fetched live again and fails as a live one does.
TEST_F(NetHttp, RepliesFetchedAheadAreTakenWholeAndBrokenOnesAreFetchedAgain) {
  server.routeOnce("/limited", "slow down", 429, {{"Retry-After", "7"}});
  Session ahead{"Mozilla/5.0 (Windows NT)", 10000};
  ahead.setParallel(4);
  const std::string big = server.base() + "/bytes/1000000";
  ahead.fetchAhead(big);
  ahead.fetchAhead(server.base() + "/limited");
  ahead.fetchAhead(server.base() + "/short");
  ahead.fetchAhead(server.base() + "/bytes/10", kOpenReload);

  Fetched f = fetch(ahead, big);
  EXPECT_TRUE(f.ok);
  EXPECT_TRUE(f.body == bytesPattern(1000000));
  auto limited = ahead.openUrl(server.base() + "/limited", 0);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->status(), 429);
  EXPECT_EQ(limited->header("retry-after"), "7");
  Fetched shortBody = fetch(ahead, server.base() + "/short");
  EXPECT_FALSE(shortBody.ok);
  EXPECT_EQ(shortBody.failure, ReadFailure::CutShort);
  EXPECT_EQ(fetch(ahead, server.base() + "/bytes/10").body, bytesPattern(10));

  auto count = [&](const std::string& target) {
    int n = 0;
    for (const std::string& t : server.targets()) n += t == target;
    return n;
  };
  EXPECT_EQ(count("/bytes/1000000"), 1);
  EXPECT_EQ(count("/limited"), 1);
  EXPECT_EQ(count("/short"), 2);     // the broken reply ahead, then the live one
  EXPECT_EQ(count("/bytes/10"), 2);  // fetched ahead with reload, asked for without it
}

// With one download at a time nothing is fetched ahead; replies not taken are dropped.
TEST_F(NetHttp, OneDownloadAtATimeFetchesNothingAheadAndUntakenRepliesAreDropped) {
  session.fetchAhead(server.base() + "/bytes/10");
  EXPECT_TRUE(server.targets().empty());
  Session ahead{"Mozilla/5.0 (Windows NT)", 10000};
  ahead.setParallel(2);
  ahead.fetchAhead(server.base() + "/bytes/20");
  ahead.dropFetchedAhead();
  EXPECT_EQ(fetch(ahead, server.base() + "/bytes/20").body, bytesPattern(20));
}

// More downloads ahead than run at once: each waiting one starts as soon as one before it ends,
// and every one is taken, in the order asked, from a single request. A transfer waiting behind
// the others used to start only after the download thread's 100 ms wait.
TEST_F(NetHttp, DownloadsAheadBeyondThoseAtOnceStartWithoutWaitingAndAreEachFetchedOnce) {
  Session ahead{"Mozilla/5.0 (Windows NT)", 10000};
  ahead.setParallel(2);  // one transfer ahead at a time
  constexpr int kAhead = 30;
  auto target = [](int k) { return "/bytes/" + std::to_string(100 + k); };
  const auto started = std::chrono::steady_clock::now();
  for (int k = 0; k < kAhead; ++k) ahead.fetchAhead(server.base() + target(k));
  for (int k = 0; k < kAhead; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(fetch(ahead, server.base() + target(k)).body, bytesPattern(100 + k));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::vector<std::string> expected;
  for (int k = 0; k < kAhead; ++k) expected.push_back(target(k));
  EXPECT_EQ(server.targets(), expected);
  // 29 waits of 100 ms would be 2.9 s; thirty loopback replies take milliseconds.
  EXPECT_LT(seconds, 1.5);
}

TEST_F(NetHttp, UnreachableServicesAndBadUrlsAreOpenFailures) {
  for (const std::string& url :
       {std::string("http://127.0.0.1:1/x"), std::string("http://"), std::string("gopher://127.0.0.1/x"),
        std::string("not a url"), std::string("http://no-such-host.invalid/x")}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(session.openUrl(url, 0), nullptr);
    EXPECT_FALSE(session.lastError().empty());
  }
}

TEST_F(NetHttp, ASilentServerIsAnOpenFailureAfterTheTimeOutAndTheWaitCallsBack) {
  int waits = 0;
  quick.setWaitCallback([&] { ++waits; });
  EXPECT_EQ(quick.openUrl(server.base() + "/silent", 0), nullptr);
  EXPECT_EQ(quick.lastError(), "no reply in time");
  // 700 ms of waiting in slices of at most 100 ms.
  EXPECT_GE(waits, 6);
}

TEST_F(NetHttp, AStalledOrShortBodyIsAReadFailureAfterWhatArrived) {
  for (const char* path : {"/stall", "/short"}) {
    SCOPED_TRACE(path);
    Fetched f = fetch(quick, server.base() + path);
    EXPECT_TRUE(f.opened);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.failure, std::string(path) == "/stall" ? ReadFailure::Stalled : ReadFailure::CutShort);
    EXPECT_EQ(f.body, bytesPattern(std::string(path) == "/stall" ? 100 : 500));
  }
}

// Bodies that never end cleanly, or would not end in time or size, are read failures that say why.
TEST_F(NetHttp, TransfersAreBoundedAndABrokenEndIsNeverACleanOne) {
  const std::string fixture = "usgs/iv_two_params.rdb";
  const std::size_t fixtureSize = fw::testing::readFile(fw::testing::fixturesFolder() / fixture).size();
  server.routeHostile("/cut", fixture, fw::testing::Hostile::CutBody);
  server.routeHostile("/chunked", fixture, fw::testing::Hostile::ChunkWithoutEnd);
  server.routeHostile("/drip", fixture, fw::testing::Hostile::Drip);
  server.routeHostile("/bomb", fixture, fw::testing::Hostile::GzipBomb, 4u << 20);
  server.routeHostile("/big", fixture, fw::testing::Hostile::Oversized, 2u << 20);
  Session bounded{"Mozilla/5.0 (Windows NT)", 10000};
  bounded.setLimits({1500, 1 << 20});
  struct Case {
    Session& session;
    const char* path;
    ReadFailure failure;
  } cases[] = {
      {session, "/cut", ReadFailure::CutShort},
      {session, "/chunked", ReadFailure::CutShort},
      {quick, "/drip", ReadFailure::TooSlow},       // 20 bytes a second
      {bounded, "/drip", ReadFailure::TimeLimit},   // 1.5 s for the whole transfer
      {bounded, "/bomb", ReadFailure::TooLarge},    // counted as decoded: 4 MB from a few kB
      {bounded, "/big", ReadFailure::TooLarge},
      {session, "/bomb", ReadFailure::None},        // the default limit is 64 MB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Fetched f = fetch(c.session, server.base() + c.path);
    EXPECT_TRUE(f.opened);
    EXPECT_EQ(f.failure, c.failure);
    EXPECT_EQ(f.ok, c.failure == ReadFailure::None);
    EXPECT_LE(f.body.size(), c.failure == ReadFailure::None ? fixtureSize + (4u << 20) : std::size_t{1} << 20);
  }
  // A body of exactly the size limit is whole.
  const Fetched whole = fetch(bounded, server.base() + "/bytes/1048576");
  EXPECT_TRUE(whole.ok);
  EXPECT_EQ(whole.body.size(), 1048576u);
}

class NetFtp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.running()) GTEST_SKIP() << "python3 with pyftpdlib is needed for the FTP tests";
  }
  LoopbackFtpServer server;
  Session session{"Mozilla/5.0 (Windows NT)", 5000};
};

TEST_F(NetFtp, FilesArriveByteExactWhateverTheSchemeCaseAndFlags) {
  const std::string expected = fw::testing::readFile(fw::testing::fixturesFolder() / "ftp/pub/sample.bin");
  const std::string upper = "FTP://127.0.0.1:" + std::to_string(server.port()) + "/pub/sample.bin";
  for (const std::string& url : {server.base() + "/pub/sample.bin", upper}) {
    SCOPED_TRACE(url);
    Fetched f = fetch(session, url, kOpenPassiveFtp | kOpenReload);
    EXPECT_TRUE(f.opened);
    EXPECT_TRUE(f.ok);
    EXPECT_TRUE(f.body == expected);
  }
}

TEST_F(NetFtp, AMissingFileOrARefusedLoginIsAnOpenFailure) {
  const std::string port = std::to_string(server.port());
  EXPECT_EQ(session.openUrl(server.base() + "/pub/missing.csv", kOpenPassiveFtp), nullptr);
  EXPECT_EQ(session.openUrl("ftp://fw:wrong@127.0.0.1:" + port + "/pub/hourly.csv", kOpenPassiveFtp),
            nullptr);
  Fetched f = fetch(session, "ftp://fw:secret@127.0.0.1:" + port + "/pub/hourly.csv", kOpenPassiveFtp);
  EXPECT_TRUE(f.opened);
  EXPECT_EQ(f.body.substr(0, 4), "2,3/");
}

}  // namespace
}  // namespace fw::net
