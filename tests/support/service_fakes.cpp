#include "support/service_fakes.h"

#include "platform/vb/error.h"
#include "retrieval/service_registry.h"

namespace fw {

void FakeSources::answer(const std::string& routine, Session& s, ReplyCache& cache,
                         const SourceRequest& request, SourceReply& reply) {
  calls.push_back(routine + " " + request.StationId);
  if (keepCalls) {
    received.push_back(FakeCall{request, cache.RetrievalText});
  }
  if (onCall) onCall(s, request, reply, cache);
  auto it = replies.find(request.StationId);
  const FakeReply& r = it != replies.end() ? it->second : otherwise;
  cache.RetrievalText = r.RetrievalText;
  reply.Error = r.Error;
  reply.DateFieldIndex = r.DateFieldIndex;
  reply.ValueFieldIndex = r.ValueFieldIndex;
}

bool FakeInternet::open(const std::string& agent) {
  ++opens;
  if (refuse) return false;
  return InternetSession::open(agent);
}

void FakeInternet::close() {
  ++closes;
  if (failOnClose)
    throw vb::Error(vb::err::InvalidProcedureCall, "The internet session could not be closed.");
  InternetSession::close();
}

std::shared_ptr<FakeSources> installFakeSources(Services& services) {
  auto fake = std::make_shared<FakeSources>();
  std::vector<DataService> entries = programDataServices();
  services.data = DataServices();
  for (DataService& entry : entries) {
    entry.retrieve = nullptr;
    entry.requestAddress = nullptr;
    entry.planShared = nullptr;
    const std::string routine = entry.routine;
    // Weather stations answer daily values through their other routine.
    const std::string daily = entry.dailyRoutine != nullptr ? entry.dailyRoutine : entry.routine;
    entry.compute = [fake, routine, daily](Session& s, ReplyCache& cache, const SourceRequest& request,
                                           SourceReply& reply) {
      fake->answer(request.UnitValues ? routine : daily, s, cache, request, reply);
    };
    services.data.put(std::move(entry));
  }
  return fake;
}

}  // namespace fw
