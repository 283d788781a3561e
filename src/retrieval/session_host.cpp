#include "retrieval/session_host.h"

#include "retrieval/get_url.h"
#include "session/session.h"

namespace fw {

UrlReply SessionServiceHost::fetch(const std::string& url, bool reload, const net::RequestHeaders& headers,
                                   const net::Login& login) {
  UrlReply reply = GetURLReply(s_, url, reload, headers, login);
  reply.failed = s_.run.InternetFailed;
  reply.cutShort = !s_.run.BrokenDownload.empty();
  return reply;
}

void SessionServiceHost::forgetFailedDownloads() {
  s_.run.BrokenDownload.clear();
  s_.run.DownloadTrouble = false;
  s_.run.DownloadTooLong = false;
}

void SessionServiceHost::log(const std::string& line) {
  s_.errlog.writeLine(line);
}

void SessionServiceHost::logPane(const std::string& line) {
  s_.log.append(line + "\r\n");
}

bool SessionServiceHost::hasHourlyEt() const {
  return s_.services.hourlyEt->available();
}

std::optional<std::string> SessionServiceHost::hourlyEt(const EtHourRow& row) {
  return s_.services.hourlyEt->hour(s_, row);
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
               .UnitValuesChosen = s.settings.unitValuesRun,
               .MetricUnits = s.setup.MetricUnits,
               .CanadaSite = s.run.CanadaSite,
               .BeepOnForecast = s.settings.beep,
               .LastError = s.run.LastError,
               .ui = s.ui,
               .clock = s.clock,
               .processes = *s.processes,
               .programFolder = s.programFolder} {}

}  // namespace fw
