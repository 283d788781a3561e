#include "retrieval/get_url.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <vector>

#include "platform/net/net.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "retrieval/service_accounts.h"
#include "retrieval/service_servers.h"
#include "session/session.h"
#include "session/window_choices.h"

namespace fw {

namespace {

const char* const kAgent = "Mozilla/5.0 (Windows NT)";
constexpr std::size_t kChunkBytes = 31000;
constexpr int32_t kCloseRetryMs = 5000;

void fail(Session& s, const std::string& text) {
  s.run.InternetFailed = true;
  s.run.LastError = maskServiceSecrets(s.retrieval, text);
  s.run.InternetFailure = s.run.LastError;
  s.errlog.writeLine(s.run.LastError);
}

DownloadFailureKind brokenReplyKind(net::ReadFailure why) {
  switch (why) {
    case net::ReadFailure::TooSlow:
    case net::ReadFailure::TimeLimit:
      return DownloadFailureKind::TooSlow;
    case net::ReadFailure::TooLarge:
      return DownloadFailureKind::TooLarge;
    default:
      return DownloadFailureKind::CutShort;
  }
}

// What a whole reply's HTTP status means for its reader: a rate limit with the wait it asks for,
// or a status no reader goes on from (a redirect reaches a reader only when it was not followed).
DownloadFailure statusFailure(long status, const std::string& retryAfter) {
  DownloadFailure f;
  if (status == 429) {
    f.kind = DownloadFailureKind::RateLimited;
    f.waitSeconds = retryAfterSeconds(retryAfter);
  } else if (status >= 300) {
    f.kind = DownloadFailureKind::HttpStatus;
  }
  if (!f.none()) f.status = status;
  return f;
}

std::string brokenReplyText(Session& s, net::ReadFailure why, const std::string& url) {
  const std::string where = ": " + vb::Left(url, 20);
  switch (why) {
    case net::ReadFailure::Stalled:
      return "Internet reply was cut short, no more of it came within the time-out" + where;
    case net::ReadFailure::TooSlow:
      return "Internet download was too slow (under " + std::to_string(net::kLowSpeedBytesPerSecond) +
             " bytes a second) and was stopped" + where;
    case net::ReadFailure::TimeLimit:
      return "Internet download passed the download time limit of " +
             vb::CStr(downloadLimits(s).totalMs / 1000.0) + " s and was stopped" + where;
    case net::ReadFailure::TooLarge:
      return "Internet reply is larger than the download size limit of " + sizeLimitText(s) + where;
    default:
      return "Internet reply was cut short" + where;
  }
}

// A reply that began but did not arrive whole or within the limits: nothing of it is used, and
// the station line it was fetched for fails with the text. The service answered, so it is not
// taken for down.
void brokenReply(Session& s, const std::string& text) {
  s.run.LastError = maskServiceSecrets(s.retrieval, text);
  s.run.BrokenDownload = s.run.LastError;
  s.errlog.writeLine(s.run.LastError);
}

bool closeHandle(net::UrlHandle& handle) {
  try {
    return handle.close();
  } catch (const std::exception&) {
    return false;
  }
}

void copyForTheUser(Session& s, const std::string& url, const std::string& text) {
  if (!downloadCopyAsked(s) || downloadCopyExempt(s, url)) return;
  downloadCopyTaken(s);
  try {
    vb::writeScratchBytes(s.inProgramFolder(kDownloadCopyName),
                          maskServiceSecrets(s.retrieval, url) + "\r\n\r\n" + text);
  } catch (const std::exception& e) {
    notify(s, std::string(kDownloadCopyName) + " was not written: " + vb::describe(e));
    return;
  }
  notify(s, "Internet retrieval saved to download.txt");
}

}  // namespace

int64_t retryAfterSeconds(const std::string& header) {
  constexpr int64_t kDay = 86400;
  const bool seconds = !header.empty() && std::all_of(header.begin(), header.end(), [](char ch) {
    return std::isdigit(static_cast<unsigned char>(ch));
  });
  if (!seconds) return kLongestRateLimitWaitS;
  int64_t value = 0;
  for (char ch : header) value = std::min<int64_t>(value * 10 + (ch - '0'), kDay);
  return value;
}

net::TransferLimits downloadLimits(const RetrievalState& state) {
  constexpr double kLongestSeconds = 86400;
  constexpr double kLargestMegabytes = 1048576;
  net::TransferLimits limits;
  if (state.DownloadTimeLimitSeconds > 0)
    limits.totalMs = static_cast<int32_t>(std::min(state.DownloadTimeLimitSeconds, kLongestSeconds) * 1000);
  if (state.DownloadSizeLimitMegabytes > 0)
    limits.maxBytes = static_cast<int64_t>(std::min(state.DownloadSizeLimitMegabytes, kLargestMegabytes) *
                                           kBytesPerMegabyte);
  return limits;
}

net::TransferLimits downloadLimits(const Session& s) {
  return downloadLimits(s.retrieval);
}

std::string sizeLimitText(const RetrievalState& state) {
  return vb::CStr(static_cast<double>(downloadLimits(state).maxBytes) / kBytesPerMegabyte) + " MB";
}

std::string sizeLimitText(const Session& s) {
  return sizeLimitText(s.retrieval);
}

namespace {

uint32_t openFlags(const std::string& url, bool reload) {
  return vb::LCase(vb::Left(url, 3)) == "ftp" ? net::kOpenPassiveFtp : reload ? net::kOpenReload : 0u;
}

// The session the run downloads over, opened when it is not; false when none can be had.
bool openSession(Session& s, InternetSession& internet) {
  if (internet.isOpen() || internet.open(kAgent)) return true;
  s.ui.doEvents();
  return internet.open(kAgent);
}

}  // namespace

void fetchURLAhead(Session& s, const std::string& url, bool reload) {
  InternetSession& internet = *s.services.internet;
  if (s.retrieval.parallelDownloads() <= 1) return;
  if (!internet.isOpen() && !internet.open(kAgent)) return;
  internet.setParallel(s.retrieval.parallelDownloads());
  internet.setTransferLimits(downloadLimits(s));
  internet.fetchAhead(url, openFlags(url, reload));
}

std::string GetURL(Session& s, const std::string& url, bool reload) {
  return GetURLReply(s, url, reload).text;
}

UrlReply GetURLReply(Session& s, const std::string& url, bool reload, const net::RequestHeaders& headers,
                     const net::Login& login) {
  UrlReply reply;
  s.run.InternetFailed = false;
  InternetSession& internet = *s.services.internet;
  if (!openSession(s, internet)) {
    reply.failure.kind = DownloadFailureKind::Unreachable;
    s.run.DownloadTrouble = true;
    s.run.LastError = "No internet connection...";
    s.errlog.writeLine(s.run.LastError);
    if (!s.run.BatchMode) s.ui.msgBox(s.run.LastError);
    return reply;
  }
  s.ui.doEvents();
  const uint32_t flags = openFlags(url, reload);
  std::string text;
  std::unique_ptr<net::UrlHandle> handle;
  bool received = true;
  std::string receiveError;
  try {
    internet.setTransferLimits(downloadLimits(s));
    handle = headers.empty() && login.empty() ? internet.openUrl(url, flags)
                                              : internet.openUrlWith(url, flags, headers, login);
    s.ui.doEvents();
    if (!handle) {
      reply.openFailure = internet.lastOpenFailure();
      reply.openError = internet.lastOpenError();
      // A server that took no connection, or that answered and refused the account or the file;
      // or one that took the request and sent no reply in time.
      reply.failure.kind = reply.openFailure == net::OpenFailure::Other     ? DownloadFailureKind::Unreachable
                           : reply.openFailure == net::OpenFailure::NoReply ? DownloadFailureKind::NoReply
                                                                            : DownloadFailureKind::Refused;
      if (reply.openFailure == net::OpenFailure::Missing) {
        // The server answered that it has no such file: it is not down, and the next line that
        // asks it is asked. The caller says which file.
        s.run.LastError = maskServiceSecrets(
            s.retrieval, "Internet: no file at " + vb::Left(url, 20) +
                             (reply.openError.empty() ? std::string() : " (" + reply.openError + ")"));
      } else {
        // The fixed text, then why the address could not be opened as the download layer says it.
        fail(s, "Internet open fail, service provider down: " + vb::Left(url, 20) +
                    (reply.openError.empty() ? std::string() : " (" + reply.openError + ")"));
      }
    } else {
      reply.status = handle->status();
      reply.retryAfter = handle->header("Retry-After");
      std::vector<char> chunk(kChunkBytes);
      while (true) {
        const net::ReadResult r = handle->read(chunk.data(), chunk.size());
        s.ui.doEvents();
        if (!r.ok) {
          text.clear();
          text.shrink_to_fit();
          brokenReply(s, brokenReplyText(s, r.failure, url));
          reply.failure.kind = brokenReplyKind(r.failure);
          break;
        }
        if (r.count == 0) {
          reply.failure = statusFailure(reply.status, reply.retryAfter);
          break;
        }
        text.append(chunk.data(), r.count);
      }
    }
  } catch (const std::exception& e) {
    received = false;
    receiveError = vb::describe(e);
    text.clear();
  }
  if (handle) {
    s.ui.doEvents();
    if (!closeHandle(*handle)) {
      s.clock.sleepMs(kCloseRetryMs);
      s.ui.doEvents();
      if (!closeHandle(*handle)) received = false;
    }
  }
  if (!received) {
    fail(s, "Internet recieve timed out. " + receiveError);
    internet.close();
    if (!reply.failure.broken()) reply.failure = {.kind = DownloadFailureKind::Unreachable};
  }
  // A file server that answered it has no such file answered; so did an HTTP refusal.
  if (!reply.failure.answered() && reply.openFailure != net::OpenFailure::Missing)
    s.run.DownloadTrouble = true;
  if (reply.failure.mayBeTooLong()) s.run.DownloadTooLong = true;
  copyForTheUser(s, url, text);
  reply.text = std::move(text);
  return reply;
}

}  // namespace fw
