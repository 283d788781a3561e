#pragma once
// One call of a data service or computation as the run makes it: the request a test builds, what
// the run keeps of the replies from line to line, and the reply of the last call.
#include <utility>

#include "session/source_call.h"

namespace fw {
struct Session;
}  // namespace fw

namespace fw::testing {

struct ServiceCall {
  SourceRequest rq;
  ReplyCache cache;
  SourceReply rp{rq};

  // Calls a computation (or a service that works through the session itself) over the session with the request as it stands now: the reply starts
  // afresh from it, the cache is what the calls before left. Extra arguments (a restart day, the
  // runoff input's flags) follow the reply.
  template <typename Computation, typename... Extra>
  void run(Computation&& computation, Session& s, Extra&&... extra) {
    rp = SourceReply(rq);
    std::forward<Computation>(computation)(s, cache, rq, rp, std::forward<Extra>(extra)...);
  }
};

}  // namespace fw::testing
