#pragma once
// How a service's downloads are asked for, in one place: a reply rate-limited (HTTP 429) is asked
// again after the wait its Retry-After names, as long as the download's time limit leaves room
// for it; a reply the reader cannot use is asked again after a pause where the service asks for
// that; and a reply in pages is followed page by page within bounds on the pages together (their
// count, their time, their bytes). Every failure comes back as a DownloadFailure, which readers
// tell apart by its kind; the texts users read are the reader's own.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "retrieval/get_url.h"
#include "session/service_context.h"

namespace fw {

struct DownloadPolicy {
  bool reload = false;  // from the origin, never a cache
  // Sent with each request alone; never copied or logged.
  net::RequestHeaders headers = {};
  net::Login login = {};
  // A reply the reader cannot use is asked again this many times, each after retryWaitMs. A reply
  // that broke off or passed a bound of the download is never asked again (it would only break
  // again), nor one the service rate-limited after its wait.
  int retries = 0;
  int retryWaitMs = 0;
  // Whether a reply is one the reader can use; none: a reply without a failure.
  std::function<bool(const UrlReply&)> usable = nullptr;
  // How often a rate limit is waited out in one download (its pages together).
  int rateLimitWaits = 1;
  // The download as a whole (its pages and waits): ends within this many milliseconds (0: the
  // download time limit, "Download Time Limit="); its pages together within the download size
  // limit; at most this many pages.
  int32_t timeLimitMs = 0;
  int mostPages = 100;
  // Called before each request goes out (a service counting its requests).
  std::function<void()> onRequest = nullptr;
};

// One download of a service under its policy. Made for one request (with its pages) and dropped.
class Download {
 public:
  Download(ServiceContext& x, DownloadPolicy policy);

  // The reply of one address: a rate limit waited out while the policy allows, an unusable reply
  // asked again as it says. The reply's failure says why it is not one to use, if it is not.
  UrlReply get(const std::string& url);

  // The pages of a reply from `url` on: `read` takes each page (a whole one, without a failure)
  // and gives the address of the next, empty after the last; it may raise to end the pages. The
  // last reply comes back: without a failure when every page came, else the failing page's (its
  // text kept for an HTTP status), or one with only the failure of a bound of the pages together
  // (ofWhole).
  UrlReply pages(std::string url,
                 const std::function<std::string(const UrlReply& page, const std::string& url)>& read);

  // The time limit of the whole download, in milliseconds.
  int32_t timeLimitMs() const { return limitMs_; }

 private:
  int64_t elapsedMs() const;

  ServiceContext& x_;
  DownloadPolicy policy_;
  int32_t limitMs_;
  int waits_ = 0;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace fw
