#pragma once
// A session whose downloads go over the real download layer to the loopback HTTP server, with
// the services' servers pointed at it and a short time-out.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "retrieval/internet_session.h"
#include "retrieval/session_host.h"
#include "retrieval/service_servers.h"
#include "session/services.h"
#include "session/session.h"
#include "session/source_call.h"
#include "support/loopback_services.h"
#include "support/service_call.h"
#include "support/test_session.h"

namespace fw::testing {

// Long enough for a large reply on a busy machine; the tests of stalls and silence shorten it.
inline constexpr int32_t kTestTimeoutMs = 10000;
inline constexpr int32_t kShortTimeoutMs = 700;

// One call of a data service as the run makes it: the request the test builds, what the run keeps
// of the replies from line to line, and the reply of the last call.
using Service = void (*)(ServiceContext&, const SourceRequest&, SourceReply&);
// A service that works through the session itself (the MADIS collection writes through the store).
using SessionService = void (*)(Session&, ReplyCache&, const SourceRequest&, SourceReply&);

// Calls fn with a service context over the session, made now: it holds the run's values as they
// stand at the call.
template <typename Fn>
void inServiceContext(Session& s, Fn&& fn) {
  ReplyCache cache;
  SessionServiceContext x(s, cache);
  fn(*x);
}

class RetrievalFixture : public ::testing::Test {
 protected:
  RetrievalFixture() {
    s.services.internet = internet;
    // A service whose downloads are never copied keeps its own host: a test that asks it sets it.
    for (const ServiceServer& row : serviceServers())
      if (!row.noDownloadCopy) s.retrieval.ServerSettings[row.service] = http.base();
    s.errlog.setPath(t.folder / "Flumewright_errlog.txt");
  }
  const std::vector<std::string>& logged() const { return s.errlog.written(); }
  void shortTimeout() {
    internet = std::make_shared<NetInternetSession>([this] { t.ui.doEvents(); }, kShortTimeoutMs);
    s.services.internet = internet;
  }
  // Runs the service for the call over the fixture's session, as the run does, keeping its reply.
  void retrieve(Service service, ServiceCall& c) { retrieveWith(service, c); }
  void retrieve(SessionService service, ServiceCall& c) { c.run(service, s); }
  void retrieveWith(const std::function<void(ServiceContext&, const SourceRequest&, SourceReply&)>& service,
                    ServiceCall& c) {
    c.rp = SourceReply(c.rq);
    SessionServiceContext x(s, c.cache);
    service(*x, c.rq, c.rp);
  }

  LoopbackHttpServer http;
  TestSession t;
  Session& s = t.s;
  std::shared_ptr<NetInternetSession> internet =
      std::make_shared<NetInternetSession>([this] { t.ui.doEvents(); }, kTestTimeoutMs);
};

// One row of a retriever's request table: what the case changes on the fixture's line, the one
// request it must then make, and what else the service must show (checked by the table's caller).
template <typename Expect>
struct RequestCase {
  const char* name;
  std::function<void()> set;
  std::string target;
  Expect expect;
};

// A retriever's fixture for a run at the test's now (2024-06-05 13:15) in real time, over one
// station line that reset() sets afresh.
class RequestFixture : public RetrievalFixture {
 protected:
  RequestFixture() {
    s.run.RunDateTime = kTestNow;
    s.run.RunDay = 45448;
    s.run.RealtimeMode = true;
  }
  virtual void reset() = 0;
  // A history run from 2024-06-01 00:00 to lastHour, of unit values or of dailys.
  void history(bool unitValues, const std::string& lastHour) {
    s.run.RealtimeMode = false;
    call.rq.UnitValues = unitValues;
    call.rq.History = {"2024-06-01 00:00", lastHour};
  }
  // Each case starts over from the line in real time, makes its changes and retrieves (retrieve);
  // it must ask for its target alone, and check then looks at the rest.
  template <typename Expect, std::size_t N>
  void checkRequests(const RequestCase<Expect> (&cases)[N], const std::function<void()>& retrieve,
                     const std::type_identity_t<std::function<void(const Expect&)>>& check) {
    for (const RequestCase<Expect>& c : cases) {
      SCOPED_TRACE(c.name);
      http.clearRequests();
      s.run.RealtimeMode = true;
      reset();
      c.set();
      retrieve();
      ASSERT_EQ(http.targets().size(), 1u);
      EXPECT_EQ(http.targets()[0], c.target);
      check(c.expect);
    }
  }

  ServiceCall call;
};

}  // namespace fw::testing
