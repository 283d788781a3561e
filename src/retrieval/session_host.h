#pragma once
// A data service's context over the program's session: downloads through GetURL, lines into the
// error log and the log pane, hourly ET through the session's service, and the run's values and
// choices as they stand now. Made for one call; the run's dispatch and the services' tests make one.
#include "session/service_context.h"

namespace fw {

struct Session;

class SessionServiceHost : public ServiceHost {
 public:
  explicit SessionServiceHost(Session& s) : s_(s) {}
  using ServiceHost::fetch;
  UrlReply fetch(const std::string& url, bool reload, const net::RequestHeaders& headers,
                 const net::Login& login) override;
  void forgetFailedDownloads() override;
  void log(const std::string& line) override;
  void logPane(const std::string& line) override;
  bool hasHourlyEt() const override;
  std::optional<std::string> hourlyEt(const EtHourRow& row) override;

 private:
  Session& s_;
};

class SessionServiceContext {
 public:
  SessionServiceContext(Session& s, ReplyCache& cache);
  SessionServiceContext(const SessionServiceContext&) = delete;
  SessionServiceContext& operator=(const SessionServiceContext&) = delete;

  ServiceContext& operator*() { return context_; }
  ServiceContext* operator->() { return &context_; }

 private:
  SessionServiceHost host_;
  ServiceContext context_;
};

}  // namespace fw
