#include "session/services.h"

#include "platform/image/image.h"
#include "platform/vb/error.h"
#include "session/session.h"

namespace fw {

namespace {

// The text a station line gets when the program has no handler for its kind yet.
std::string notAvailable(const char* routine, const char* what) {
  return std::string(routine) + ": " + what + " is not available in this version.";
}

}  // namespace

SourceRequest requestOfCall(const SourceCall& c) {
  return SourceRequest{.Type = static_cast<SourceType>(c.SourceType),
                       .StationId = c.StationId,
                       .ParameterCode = c.ParameterCode,
                       .ParameterCodes = c.ParameterCodes,
                       .ParameterCount = c.ParameterCount,
                       .DatatypeCode = c.DatatypeCode,
                       .LineText = c.LineText,
                       .DayCount = c.DayCount,
                       .FirstDay = c.FirstDay,
                       .LastDay = c.LastDay,
                       .DateValues = c.DateValues,
                       .History = c.History,
                       .Triples = c.Triples,
                       .Dsid = c.Dsid,
                       .DatatypeName = c.DatatypeName,
                       .SiteName = c.SiteName,
                       .SiteText = c.SiteText,
                       .DateLayout = c.DateLayout,
                       .UnitText = c.UnitText,
                       .SiteState = c.SiteState,
                       .UnitValues = c.UnitValues,
                       .MrunLine = c.MrunLine,
                       .RunId = c.RunId,
                       .TraceNo = c.TraceNo,
                       .DsidList = c.DsidList,
                       .ShiftAside = c.ShiftAside,
                       .GapLimitDays = c.GapLimitDays,
                       .HourShift = c.HourShift,
                       .ValueColumns = c.ValueColumns,
                       .FormulaUsesN = c.FormulaUsesN,
                       .FillFlag = c.FillFlag,
                       .WindDegrees = c.WindDegrees,
                       .WindDirSeries = c.WindDirSeries};
}

SourceCall callOf(const SourceRequest& r, ReplyCache& cache) {
  SourceCall c;
  c.SourceType = sourceCode(r.Type);
  c.StationId = r.StationId;
  c.ParameterCode = r.ParameterCode;
  c.ParameterCodes = r.ParameterCodes;
  c.ParameterCount = r.ParameterCount;
  c.DatatypeCode = r.DatatypeCode;
  c.LineText = r.LineText;
  c.DayCount = r.DayCount;
  c.FirstDay = r.FirstDay;
  c.LastDay = r.LastDay;
  c.DateValues = r.DateValues;
  c.History = r.History;
  c.Triples = r.Triples;
  c.Dsid = r.Dsid;
  c.DatatypeName = r.DatatypeName;
  c.SiteName = r.SiteName;
  c.SiteText = r.SiteText;
  c.DateLayout = r.DateLayout;
  c.UnitText = r.UnitText;
  c.SiteState = r.SiteState;
  c.UnitValues = r.UnitValues;
  c.MrunLine = r.MrunLine;
  c.RunId = r.RunId;
  c.TraceNo = r.TraceNo;
  c.DsidList = r.DsidList;
  c.ShiftAside = r.ShiftAside;
  c.GapLimitDays = r.GapLimitDays;
  c.HourShift = r.HourShift;
  c.ValueColumns = r.ValueColumns;
  c.FormulaUsesN = r.FormulaUsesN;
  c.FillFlag = r.FillFlag;
  c.WindDegrees = r.WindDegrees;
  c.WindDirSeries = r.WindDirSeries;
  c.RetrievalText = std::move(cache.RetrievalText);
  c.RetrievalCacheId = cache.RetrievalCacheId;
  c.RetrievalKey = cache.RetrievalKey;
  c.HeldText = cache.HeldText;
  c.SnotelStop = cache.SnotelStop;
  return c;
}

ReplyCache cacheOfCall(const SourceCall& c) {
  return ReplyCache{.RetrievalText = c.RetrievalText,
                    .RetrievalCacheId = c.RetrievalCacheId,
                    .RetrievalKey = c.RetrievalKey,
                    .HeldText = c.HeldText,
                    .SnotelStop = c.SnotelStop};
}

void takeReply(SourceCall& c, const SourceReply& r, ReplyCache& cache) {
  c.RetrievalText = std::move(cache.RetrievalText);
  c.RetrievalCacheId = cache.RetrievalCacheId;
  c.RetrievalKey = cache.RetrievalKey;
  c.HeldText = cache.HeldText;
  c.SnotelStop = cache.SnotelStop;
  c.Error = r.Error;
  c.DateFieldIndex = r.DateFieldIndex;
  c.ValueFieldIndex = r.ValueFieldIndex;
  c.DailyColumns = r.DailyColumns;
  c.RainDsid = r.RainDsid;
  c.DailyFlag = r.DailyFlag;
  c.DayCount = r.DayCount;
  c.FirstDay = r.FirstDay;
  c.LastDay = r.LastDay;
  c.Triples = r.Triples;
  c.Dsid = r.Dsid;
  c.HourShift = r.HourShift;
  c.ValueColumns = r.ValueColumns;
  c.FormulaUsesN = r.FormulaUsesN;
  c.FillFlag = r.FillFlag;
  c.WindDegrees = r.WindDegrees;
  c.WindDirSeries = r.WindDirSeries;
}

double MonteCarlo::getMonte(Session&, int32_t, int32_t) {
  throw vb::Error(vb::err::InvalidProcedureCall, notAvailable("getMonte", "Monte Carlo sampling"));
}

void RadarRain::radarrainupdate(Session&, RadarCall& c) {
  c.Error = notAvailable("radarrainupdate", "radar rain");
}

bool RadarRain::restartImages(Session& s) {
  const ImageError started = startImageLayer();
  // The caller says that the run ends; the log keeps what is missing on this machine.
  if (!started.ok()) s.errlog.writeLine(started.text);
  return started.ok();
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

void StochasticRainSource::StochasticRain(Session& s, const std::string&, vb::VbDate, vb::VbDate,
                                          int32_t& count, int16_t, int16_t, int16_t,
                                          std::vector<std::string>&) {
  count = 0;
  if (s.store.UnitSeries.empty()) vb::raise(vb::err::SubscriptOutOfRange);
  s.store.UnitSeries[0].value = MissingValue;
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
