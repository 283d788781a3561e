#include "retrieval/service_context.h"

#include "retrieval/get_url.h"
#include "session/session.h"

namespace fw {

UrlReply SessionServiceHost::fetch(const std::string& url, bool reload, const net::RequestHeaders& headers) {
  return GetURLReply(s_, url, reload, headers);
}

void SessionServiceHost::log(const std::string& line) {
  s_.errlog.writeLine(line);
}

void SessionServiceHost::logPane(const std::string& line) {
  s_.form.Text1.append(line + "\r\n");
}

std::optional<std::string> SessionServiceHost::hourlyEt(const EtHourRow& row) {
  if (!s_.retrieval.EToHourly) return std::nullopt;
  return s_.retrieval.EToHourly(s_, row);
}

SessionServiceContext::SessionServiceContext(Session& s, ReplyCache& cache)
    : host_(s),
      context_{.host = host_,
               .state = s.retrieval,
               .cache = cache,
               .RunDateTime = s.run.RunDateTime,
               .RunDay = s.run.RunDay,
               .RealtimeMode = s.run.RealtimeMode,
               .BatchMode = s.run.BatchMode,
               .BatchScheduled = s.run.BatchScheduled,
               .UnitValuesChosen = s.form.Option1[1].Value != 0,
               .MetricUnits = s.setup.MetricUnits,
               .CanadaSite = s.run.CanadaSite,
               .BeepOnForecast = s.form.chkBeep.ticked(),
               .LastError = s.run.LastError,
               .ui = s.ui,
               .clock = s.clock,
               .processes = *s.processes,
               .programFolder = s.programFolder} {}

void callService(Session& s, SourceCall& c,
                 void (*service)(ServiceContext&, const SourceRequest&, SourceReply&)) {
  ReplyCache cache = cacheOfCall(c);
  const SourceRequest request = requestOfCall(c);
  SourceReply reply(request);
  SessionServiceContext x(s, cache);
  service(*x, request, reply);
  takeReply(c, reply, cache);
}

}  // namespace fw
