#include "session/services.h"

#include "platform/vb/error.h"

namespace fw {

namespace {

// The text a station line gets when the program has no handler for its kind yet.
std::string notAvailable(const char* routine, const char* what) {
  return std::string(routine) + ": " + what + " is not available in this version.";
}

}  // namespace

double MonteCarlo::getMonte(Session&, int32_t, int32_t) {
  throw vb::Error(vb::err::InvalidProcedureCall, notAvailable("getMonte", "Monte Carlo sampling"));
}

void RadarRain::radarrainupdate(Session&, RadarCall& c) {
  c.Error = notAvailable("radarrainupdate", "radar rain");
}

void OutsideModels::ShellHms(Session&, ShellCall& c) {
  c.Error = notAvailable("ShellHms", "HEC-HMS");
}
void OutsideModels::ShellResSim(Session&, ShellCall& c) {
  c.Error = notAvailable("ShellResSim", "HEC-ResSim");
}
void OutsideModels::ShellSwmm(Session&, ShellCall& c) {
  c.Error = notAvailable("ShellSwmm", "SWMM");
}
void OutsideModels::ShellProgram(Session&, ShellCall& c) {
  c.Error = notAvailable("ShellProgram", "starting outside programs");
}

bool DssStore::ZOPEN_(Session&, const std::string&) {
  throw vb::Error(vb::err::InvalidProcedureCall, notAvailable("ZOPEN_", "HEC-DSS files"));
}
void DssStore::ZRRTS_(Session&, DssReadCall&) {
  throw vb::Error(vb::err::InvalidProcedureCall, notAvailable("ZRRTS_", "HEC-DSS files"));
}
void DssStore::ZCLOSE_(Session&) {}
void DssStore::WriteDssSeries(Session&, DssWriteCall& c) {
  c.error = notAvailable("WriteDssSeries", "HEC-DSS files");
}
std::string DssStore::ZrrtsStatusText(int32_t status) {
  return "HEC-DSS read status " + std::to_string(status);
}

void SwmmResults::GetSWMM(Session&, ReplyCache&, const SourceRequest&, SourceReply& rp) {
  rp.Error = notAvailable("GetSWMM", "SWMM results");
}

void ComputeEt::EToCompute(Session&, ReplyCache& cache, const SourceRequest&, SourceReply& rp, bool,
                           int16_t) {
  cache.RetrievalText.clear();
  rp.Error = notAvailable("EToCompute", "evapotranspiration from COMPUTE inputs");
}

Services::Services()
    : radar(std::make_shared<RadarRain>()),
      models(std::make_shared<OutsideModels>()),
      dss(std::make_shared<DssStore>()),
      swmm(std::make_shared<SwmmResults>()),
      radarWindow(std::make_shared<RadarWindow>()),
      graphWindow(std::make_shared<GraphWindowHandlers>()),
      radarHooks(std::make_shared<RadarWindowHooks>()),
      links(std::make_shared<StartupLinks>()),
      hourlyEt(std::make_shared<HourlyEt>()),
      monteCarlo(std::make_shared<MonteCarlo>()),
      stochasticRain(std::make_shared<StochasticRainSource>()),
      computeEt(std::make_shared<ComputeEt>()),
      tray(std::make_shared<TrayIcon>()),
      internet(std::make_shared<InternetSession>()),
      mail(std::make_shared<mail::SmtpClient>()) {}

}  // namespace fw
