#pragma once
// What a data service reads and calls while it answers a request: the run's time and window, the
// user's choices it depends on, the server settings and its own kept state, and the program's
// downloads and logs. A service sees nothing else of the program, so its signature says what it
// reads; a test can make one over a session or by hand.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/net/net.h"
#include "platform/process/process_runner.h"
#include "platform/ui.h"
#include "platform/vb/date.h"
#include "session/retrieval_state.h"
#include "session/source_call.h"

namespace fw {

// Why a download gave no reply a reader can use, as every reader tells failures apart: by this
// kind, never by the text said of it.
enum class DownloadFailureKind : uint8_t {
  None,
  Unreachable,   // no answer: no internet session, an unknown host, no connection within the time-out
  Refused,       // the server's host took no connection
  NoReply,       // the server took the request and no reply began within the time-out or the
                 // download time limit
  CutShort,      // a reply began and broke off, or no more of it came within the time-out
  TooLarge,      // the reply (or a request's pages together) passed the download size limit
  TooSlow,       // the reply came too slowly, or the download (its waits and pages) passed the
                 // download time limit
  RateLimited,   // HTTP 429 for longer than the download may wait (waitSeconds)
  HttpStatus,    // an HTTP status the reader cannot go on from (status): 3xx not followed, 4xx, 5xx
  TooManyPages,  // the reply went on past the pages one request may take
  Unreadable,    // a reply (or a link in it) that is not in the service's form
  Reading,       // one reading of a reply in the service's form that cannot be read
};

struct DownloadFailure {
  DownloadFailureKind kind = DownloadFailureKind::None;
  long status = 0;          // HttpStatus and RateLimited: the reply's HTTP status
  int64_t waitSeconds = 0;  // RateLimited: the wait the service asked for (its Retry-After)
  bool afterWait = false;   // RateLimited: the service still limited requests after a wait
  // A bound of the download as a whole (its pages or waits together), not of one transfer: the
  // download layer said nothing of it.
  bool ofWhole = false;

  bool none() const { return kind == DownloadFailureKind::None; }
  // The service gave no answer at all: it may be down.
  bool noAnswer() const {
    return kind == DownloadFailureKind::Unreachable || kind == DownloadFailureKind::Refused ||
           kind == DownloadFailureKind::NoReply;
  }
  // The service failed the request as a request too long for it fails, or the reply was too much
  // for the download's bounds: a server error (HTTP 5xx; a gateway's time-out, 504, is how a large
  // request usually fails), no reply in time, a reply too slow or past the size or page bounds. A
  // request for fewer days may be served.
  bool mayBeTooLong() const {
    return (kind == DownloadFailureKind::HttpStatus && status >= 500 && status < 600) ||
           kind == DownloadFailureKind::NoReply || kind == DownloadFailureKind::TooSlow ||
           kind == DownloadFailureKind::TooLarge || kind == DownloadFailureKind::TooManyPages;
  }
  // The service answered the request: a whole reply, or a refusal of what it asks (an HTTP 4xx).
  // A rate limit, a refused login or key (401, 403, 407) and a request timed out (408) are no
  // answer, nor is anything else: they say nothing of what was asked.
  bool answered() const {
    return none() || (kind == DownloadFailureKind::HttpStatus && status >= 400 && status < 500 &&
                      status != 401 && status != 403 && status != 407 && status != 408);
  }
  // A transfer that began and did not arrive whole or within its bounds: asking again brings the
  // same.
  bool broken() const {
    return !ofWhole && (kind == DownloadFailureKind::CutShort || kind == DownloadFailureKind::TooLarge ||
                        kind == DownloadFailureKind::TooSlow);
  }
};

// A download's reply: the body byte for byte, the HTTP status (0 when none came) and its
// Retry-After header.
struct UrlReply {
  std::string text;
  long status = 0;
  std::string retryAfter;
  bool failed = false;    // the URL could not be opened, or the internet session failed
  bool cutShort = false;  // a reply of this call began but did not arrive whole: the line fails
  // Why the URL could not be opened (None when it was), and the download layer's text of it.
  net::OpenFailure openFailure = net::OpenFailure::None;
  std::string openError;
  // What kept the reply from being one a reader can use (None for a whole reply of status 2xx, or
  // of no HTTP status); the text is kept with an HTTP status, for the reader to say why.
  DownloadFailure failure;
};

// The program's side of a service's work.
class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  // Downloads the URL over the run's internet session (see GetURL: a failure leaves an empty text,
  // says why in LastError and the error log, and a reply cut short fails the station line).
  // `headers` and `login` go with this request alone and are never copied or logged.
  virtual UrlReply fetch(const std::string& url, bool reload, const net::RequestHeaders& headers,
                         const net::Login& login) = 0;
  UrlReply fetch(const std::string& url, bool reload, const net::RequestHeaders& headers) {
    return fetch(url, reload, headers, {});
  }
  // Forgets what the downloads of this call met so far (a reply cut short, a failure of the
  // service): the call tries another road, or a shorter window, whose own downloads decide the
  // line.
  virtual void forgetFailedDownloads() {}
  // A line in the error log.
  virtual void log(const std::string& line) = 0;
  // A line in the log pane.
  virtual void logPane(const std::string& line) = 0;
  // One hour's reference ET (or solar or long-wave radiation) of a weather row; none when it
  // cannot be had in this program (hasHourlyEt says so beforehand).
  virtual bool hasHourlyEt() const = 0;
  virtual std::optional<std::string> hourlyEt(const EtHourRow& row) = 0;
};

struct ServiceContext {
  ServiceHost& host;
  RetrievalState& state;  // what the services keep between lines and runs, their servers included
  ReplyCache& cache;      // the reply text handed back, and what the run keeps of replies

  // ---- the run ----
  vb::VbDate RunDateTime = 0;
  vb::VbDate RunDay = 0;  // the run's day, at midnight
  bool RealtimeMode = true;
  bool BatchMode = false;
  bool BatchScheduled = false;
  // ---- the user's choices ----
  bool UnitValuesChosen = false;  // history: unit values ticked (else daily values)
  bool MetricUnits = false;
  bool CanadaSite = false;      // the line's site is in Canada
  bool BeepOnForecast = false;  // a beep for each forecast read
  // ---- the platform ----
  std::string& LastError;  // the run's last error text
  Ui& ui;                  // boxes (never in batch) and waiting
  Clock& clock;
  ProcessRunner& processes;
  std::filesystem::path programFolder;

  std::filesystem::path inProgramFolder(const std::string& name) const { return programFolder / name; }
  // The body of a download (an empty text when it failed).
  std::string fetchText(const std::string& url, bool reload = false) {
    return host.fetch(url, reload, {}).text;
  }
  // A box when interactive; in batch nobody can click, so nothing is shown.
  void sayUnlessBatch(const std::string& text) {
    if (!BatchMode) ui.msgBox(text);
  }
};

}  // namespace fw
