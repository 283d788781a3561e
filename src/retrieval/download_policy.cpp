#include "retrieval/download_policy.h"

#include <algorithm>
#include <utility>

namespace fw {

Download::Download(ServiceContext& x, DownloadPolicy policy)
    : x_(x),
      policy_(std::move(policy)),
      limitMs_(policy_.timeLimitMs > 0 ? policy_.timeLimitMs : downloadLimits(x.state).totalMs),
      started_(std::chrono::steady_clock::now()) {}

int64_t Download::elapsedMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_)
      .count();
}

namespace {

UrlReply failureOfWhole(DownloadFailureKind kind) {
  UrlReply reply;
  reply.failure.kind = kind;
  reply.failure.ofWhole = true;
  return reply;
}

}  // namespace

UrlReply Download::get(const std::string& url) {
  for (int tries = 0;; ++tries) {
    if (policy_.onRequest) policy_.onRequest();
    UrlReply reply = x_.host.fetch(url, policy_.reload, policy_.headers, policy_.login);
    if (reply.failure.kind == DownloadFailureKind::RateLimited) {
      if (waits_ >= policy_.rateLimitWaits) {
        reply.failure.afterWait = waits_ > 0;
        return reply;
      }
      // The wait is part of the download: one longer than what is left of its time limit is not
      // begun.
      const int64_t left = std::max<int64_t>(0, limitMs_ - elapsedMs());
      if (reply.failure.waitSeconds * 1000 > left) {
        reply.failure.ofWhole = true;
        return reply;
      }
      ++waits_;
      x_.clock.sleepMs(static_cast<int>(std::min(reply.failure.waitSeconds, kLongestRateLimitWaitS) * 1000));
      --tries;  // a rate limit waited out is no try of the reply
      continue;
    }
    const bool usable = policy_.usable ? policy_.usable(reply) : reply.failure.none();
    // A reply that broke off (in this call, on any road) is not asked again: the line fails with it.
    if (usable || tries >= policy_.retries || reply.failure.broken() || reply.cutShort) return reply;
    x_.clock.sleepMs(policy_.retryWaitMs);
  }
}

UrlReply Download::pages(
    std::string url, const std::function<std::string(const UrlReply& page, const std::string& url)>& read) {
  // The size limit bounds what the request keeps of all its pages, not each page alone.
  const int64_t sizeLimit = downloadLimits(x_.state).maxBytes;
  int64_t downloaded = 0;
  for (int count = 0; !url.empty();) {
    if (count == policy_.mostPages) return failureOfWhole(DownloadFailureKind::TooManyPages);
    if (elapsedMs() > limitMs_) return failureOfWhole(DownloadFailureKind::TooSlow);
    UrlReply reply = get(url);
    if (reply.failed || reply.cutShort) {
      // The download layer said why; a reply of this call broken before is this one's failure too.
      if (reply.failure.none() || reply.failure.kind == DownloadFailureKind::HttpStatus ||
          reply.failure.kind == DownloadFailureKind::RateLimited)
        reply.failure = {.kind =
                             reply.failed ? DownloadFailureKind::Unreachable : DownloadFailureKind::CutShort};
      return reply;
    }
    downloaded += static_cast<int64_t>(reply.text.size());
    if (downloaded > sizeLimit) return failureOfWhole(DownloadFailureKind::TooLarge);
    if (!reply.failure.none()) return reply;
    ++count;
    url = read(reply, url);
  }
  return UrlReply{};
}

}  // namespace fw
