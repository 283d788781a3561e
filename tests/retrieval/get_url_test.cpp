// GetURL over the loopback services: what a caller gets back, what it flags and logs, the copy.
#include <filesystem>

#include "platform/vb/error.h"
#include "retrieval/get_url.h"
#include "retrieval/retrieval_fixture.h"
#include "support/service_fakes.h"

namespace fw {
namespace {

using testing::bytesPattern;
using testing::gzipOf;
using testing::gzipPlainText;
using testing::readFile;

class GetUrl : public testing::RetrievalFixture {};

// Sizes 149999 and 150000 fall on either side of one boundary, so a body just under it and one
// exactly at it must both come back whole. The /archive.gz case expects the still-compressed
// bytes, so a file that is itself gzip is handed back as received.
TEST_F(GetUrl, CleanBodiesComeBackWholeWithoutFlagOrLog) {
  struct Case {
    std::string path;
    std::string body;
  } cases[] = {
      {"/empty", ""},
      {"/bytes/149999", bytesPattern(149999)},
      {"/bytes/150000", bytesPattern(150000)},
      {"/bytes/1000000", bytesPattern(1000000)},
      {"/redirect/bytes/31001", bytesPattern(31001)},
      {"/status/503", "status 503 body"},
      {"/gzip", gzipPlainText()},
      {"/archive.gz", gzipOf(gzipPlainText())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Seeding LastError shows that a clean download leaves an earlier error text in place rather
    // than clearing it.
    s.run.LastError = "earlier";
    // The third argument is the reload flag; a later test shows that true adds a no-cache header.
    const std::string text = GetURL(s, http.base() + c.path, false);
    // EXPECT_TRUE on == rather than EXPECT_EQ keeps a failed million-byte comparison from printing
    // both bodies; only the size is streamed.
    EXPECT_TRUE(text == c.body) << text.size() << " bytes";
    EXPECT_FALSE(s.run.InternetFailed);
    EXPECT_EQ(s.run.LastError, "earlier");
  }
  // This is checked once, after every case, so no case may have logged anything.
  EXPECT_TRUE(logged().empty());
  EXPECT_TRUE(internet->isOpen());
}

// A missing file is the server's answer: the download fails, the service is not taken for down.
TEST_F(GetUrl, FtpFilesArriveByteExactAndAMissingOneIsAnOpenFailure) {
  testing::LoopbackFtpServer ftp;
  // The FTP server runs as an outside helper, so without it the test is skipped, not failed.
  if (!ftp.running()) GTEST_SKIP() << "python3 with pyftpdlib is needed for the FTP tests";
  const std::string expected = readFile(testing::fixturesFolder() / "ftp/pub/sample.bin");
  const std::string port = std::to_string(ftp.port());
  EXPECT_TRUE(GetURL(s, "ftp://127.0.0.1:" + port + "/pub/sample.bin", false) == expected);
  // An upper-case scheme and a reload request over FTP still yield the same bytes.
  EXPECT_TRUE(GetURL(s, "FTP://127.0.0.1:" + port + "/pub/sample.bin", true) == expected);
  EXPECT_FALSE(s.run.InternetFailed);

  const std::string missing = "ftp://127.0.0.1:" + port + "/pub/missing.csv";
  // GetURLReply returns the reason for an open failure beside the text, which is how a caller
  // tells a missing file from a service that is down.
  const UrlReply reply = GetURLReply(s, missing, false);
  EXPECT_EQ(reply.text, "");
  EXPECT_EQ(reply.openFailure, net::OpenFailure::Missing);
  EXPECT_FALSE(s.run.InternetFailed);
  EXPECT_EQ(s.run.LastError, "Internet: no file at " + missing.substr(0, 20) + " (The file does not exist)");
  for (const std::string& line : logged())
    EXPECT_EQ(line.find("service provider down"), std::string::npos) << line;
}

TEST_F(GetUrl, AnOpenFailureFlagsAndLogs) {
  // The shortened time-out makes the silent route fail quickly instead of holding the test.
  shortTimeout();
  const std::string url = http.base() + "/silent";
  EXPECT_EQ(GetURL(s, url, false), "");
  EXPECT_TRUE(s.run.InternetFailed);
  EXPECT_EQ(s.run.LastError,
            "Internet open fail, service provider down: " + url.substr(0, 20) + " (no reply in time)");
  ASSERT_FALSE(logged().empty());
  EXPECT_EQ(logged().back(), s.run.LastError);
  // An open failure never fills BrokenDownload; only a reply that began and then broke off does,
  // as the next test shows.
  EXPECT_TRUE(s.run.BrokenDownload.empty());
  // A plain open failure keeps the session.
  EXPECT_TRUE(internet->isOpen());
  // The next call starts clean.
  GetURL(s, http.base() + "/empty", false);
  // InternetFailed is reset by the next call, so it describes only the most recent download.
  EXPECT_FALSE(s.run.InternetFailed);
}

// A reply that began but broke off or passed a limit is dropped whole, says why, and is kept in
// BrokenDownload for the line to fail with; the service answered, so it is not flagged as down.
TEST_F(GetUrl, ABrokenReplyIsDroppedWholeAndSaysWhy) {
  shortTimeout();
  // A 1.5 s time limit and a 1 MB size limit, which the bomb and oversized routes pass.
  s.retrieval.DownloadTimeLimitSeconds = 1.5;
  s.retrieval.DownloadSizeLimitMegabytes = 1;
  const std::string fixture = "usgs/iv_two_params.rdb";
  http.routeHostile("/cut", fixture, testing::Hostile::CutBody);
  http.routeHostile("/chunked", fixture, testing::Hostile::ChunkWithoutEnd);
  // 3u << 20 is 3 MiB of inflated output, over the 1 MB limit even though the compressed reply is
  // small.
  http.routeHostile("/bomb", fixture, testing::Hostile::GzipBomb, 3u << 20);
  http.routeHostile("/big", fixture, testing::Hostile::Oversized, 2u << 20);
  http.routeHostile("/drip", fixture, testing::Hostile::Drip);
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"/cut", "Internet reply was cut short: "},
      {"/chunked", "Internet reply was cut short: "},
      {"/short", "Internet reply was cut short: "},
      {"/stall", "Internet reply was cut short, no more of it came within the time-out: "},
      {"/drip", "Internet download was too slow (under 100 bytes a second) and was stopped: "},
      {"/bomb", "Internet reply is larger than the download size limit of 1 MB: "},
      {"/big", "Internet reply is larger than the download size limit of 1 MB: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Clearing BrokenDownload before each case proves that every case sets it on its own.
    s.run.BrokenDownload.clear();
    const std::string url = http.base() + c.path;
    EXPECT_EQ(GetURL(s, url, false), "");
    EXPECT_FALSE(s.run.InternetFailed);
    EXPECT_EQ(s.run.LastError, c.error + url.substr(0, 20));
    EXPECT_EQ(s.run.BrokenDownload, s.run.LastError);
    ASSERT_FALSE(logged().empty());
    EXPECT_EQ(logged().back(), s.run.LastError);
    EXPECT_TRUE(internet->isOpen());
  }
  // The time limit, with a time-out long enough that the drip is not too slow for it.
  internet = std::make_shared<NetInternetSession>([this] { t.ui.doEvents(); }, testing::kTestTimeoutMs);
  // GetURL takes its session from s.services, so the new one must be stored there as well.
  s.services.internet = internet;
  const std::string url = http.base() + "/drip";
  EXPECT_EQ(GetURL(s, url, false), "");
  EXPECT_EQ(
      s.run.BrokenDownload,
      "Internet download passed the download time limit of 1.5 s and was stopped: " + url.substr(0, 20));
}

TEST_F(GetUrl, ARefusedConnectionIsAnOpenFailure) {
  // Port 1 on loopback is expected to have no listener, so the connection is refused before
  // anything is sent.
  const std::string url = "http://127.0.0.1:1/nwis/iv/";
  EXPECT_EQ(GetURL(s, url, false), "");
  EXPECT_TRUE(s.run.InternetFailed);
  // The fixed text, then libcurl's reason.
  EXPECT_EQ(s.run.LastError.rfind(
                "Internet open fail, service provider down: http://127.0.0.1:1/n (Failed to connect "
                "to 127.0.0.1 port 1 ",
                0),
            0u)
      << s.run.LastError;
}

// A handle that breaks down the way only a faulty layer can.
class ThrowingInternet : public FakeInternet {
 public:
  struct Handle : net::UrlHandle {
    net::ReadResult read(char*, std::size_t) override { throw vb::Error(12056, "the layer broke"); }
    bool close() override { return true; }
  };
  // Every open succeeds and hands back a handle whose first read throws, so each transfer fails
  // after the open.
  std::unique_ptr<net::UrlHandle> openUrl(const std::string&, uint32_t) override {
    return std::make_unique<Handle>();
  }
};

TEST_F(GetUrl, AnErrorDuringTheTransferClosesTheSessionAndTheNextCallOpensANewOne) {
  auto broken = std::make_shared<ThrowingInternet>();
  s.services.internet = broken;
  EXPECT_EQ(GetURL(s, http.base() + "/bytes/10", false), "");
  EXPECT_TRUE(s.run.InternetFailed);
  // The fixed prefix is followed by the thrown error's own text.
  EXPECT_EQ(s.run.LastError, "Internet recieve timed out. the layer broke");
  // After the throw, GetURL closed the session; the second call must reopen it, which brings the
  // open count to 2.
  EXPECT_FALSE(broken->isOpen());
  GetURL(s, http.base() + "/bytes/10", false);
  EXPECT_EQ(broken->opens, 2);
}

TEST_F(GetUrl, NoSessionSaysSoWithABoxUnlessInBatch) {
  auto refused = std::make_shared<FakeInternet>();
  refused->refuse = true;
  s.services.internet = refused;
  EXPECT_EQ(GetURL(s, http.base() + "/bytes/10", false), "");
  // One GetURL call tries to open a session twice before giving up.
  EXPECT_EQ(refused->opens, 2);
  // A missing session is reported, but it is not flagged as the provider being down.
  EXPECT_FALSE(s.run.InternetFailed);
  EXPECT_EQ(s.run.LastError, "No internet connection...");
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text, "No internet connection...");
  EXPECT_EQ(logged().back(), "No internet connection...");
  // Nothing reached the server, because no session was ever opened.
  EXPECT_TRUE(http.requests().empty());

  s.run.BatchMode = true;
  GetURL(s, http.base() + "/bytes/10", false);
  // In batch mode no second box appears; the note still goes to LastError and the log.
  EXPECT_EQ(t.ui.boxes.size(), 1u);
}

TEST_F(GetUrl, TheTickedBoxCopiesTheNextDownloadOnceAndIsUnticked) {
  const auto copy = t.folder / "download.txt";
  s.settings.writeDownloadCopy = true;
  const std::string url = http.base() + "/bytes/70";
  GetURL(s, url, false);
  // The copy holds the URL, an empty line with CRLF endings, then the body.
  EXPECT_EQ(readFile(copy), url + "\r\n\r\n" + bytesPattern(70));
  // The setting is cleared after a single use, so the next download writes no copy.
  EXPECT_EQ(s.settings.writeDownloadCopy, 0);
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text, "Internet retrieval saved to download.txt");

  std::filesystem::remove(copy);
  GetURL(s, url, false);
  EXPECT_FALSE(std::filesystem::exists(copy));

  // Also after an open failure, with nothing after the line ends; in batch the note is logged.
  s.run.BatchMode = true;
  s.settings.writeDownloadCopy = true;
  GetURL(s, "http://127.0.0.1:1/x", false);
  // After an open failure the copy still gets its URL header, with an empty body after it.
  EXPECT_EQ(readFile(copy), "http://127.0.0.1:1/x\r\n\r\n");
  EXPECT_EQ(logged().back(), "Internet retrieval saved to download.txt");
  EXPECT_EQ(t.ui.boxes.size(), 1u);
}

TEST_F(GetUrl, ReloadAsksPastCachesAndTheSessionWaitsCallingDoEvents) {
  shortTimeout();
  GetURL(s, http.base() + "/empty", true);
  GetURL(s, http.base() + "/empty", false);
  auto requests = http.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers["Cache-Control"], "no-cache");
  // Without reload, no Cache-Control header is sent at all.
  EXPECT_EQ(requests[1].headers.count("Cache-Control"), 0u);
  const int before = t.ui.doEventsCalls;
  GetURL(s, http.base() + "/silent", false);
  // While waiting on the silent route the session keeps calling doEvents; at least six calls are
  // expected within the short time-out.
  EXPECT_GE(t.ui.doEventsCalls - before, 6);
}

}  // namespace
}  // namespace fw
