#include "retrieval/data_services.h"

#include <exception>

#include "compute/compute_services.h"
#include "platform/vb/strings.h"
#include "retrieval/afws.h"
#include "retrieval/canada.h"
#include "retrieval/cdec.h"
#include "retrieval/cimis.h"
#include "retrieval/coe.h"
#include "retrieval/hydromet.h"
#include "retrieval/kiwis.h"
#include "retrieval/line_steps.h"
#include "retrieval/madis_collect.h"
#include "retrieval/model_forecast.h"
#include "retrieval/point_forecast.h"
#include "retrieval/river_forecast.h"
#include "retrieval/service_servers.h"
#include "retrieval/snotel.h"
#include "retrieval/snow_model.h"
#include "retrieval/usgs.h"
#include "retrieval/weather_daily.h"
#include "retrieval/weather_station.h"
#include "session/services.h"

namespace fw {

namespace {

template <void (*Routine)(Session&, SourceCall&)>
void legacy(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp) {
  SourceCall c = callOf(rq, cache);
  try {
    Routine(s, c);
  } catch (...) {
    takeReply(c, rp, cache);
    throw;
  }
  // The call's values come back as the reply's.
  SourceReply back(requestOfCall(c));
  back.Error = c.Error;
  back.DateFieldIndex = c.DateFieldIndex;
  back.ValueFieldIndex = c.ValueFieldIndex;
  back.DailyColumns = c.DailyColumns;
  back.RainDsid = c.RainDsid;
  back.DailyFlag = c.DailyFlag;
  back.DayCount = c.DayCount;
  rp = back;
  cache = cacheOfCall(c);
}

void weatherRoutine(Session& s, SourceCall& c) {
  if (c.UnitValues)
    GetWxStation(s, c);
  else
    GetWxDaily(s, c);
}

// ---- the steps of the services' lines ----

void canadaBefore(DispatchStep& d) {
  if (d.line.ParameterCode == "18" && d.line.DatatypeCode == 10) d.line.PrecipKind = 4;
  if (d.line.DatatypeCode == 19) d.line.WindDegrees = d.line.WindDirSeries = true;
}

void weatherBefore(DispatchStep& d) {
  LineSource& line = d.line;
  line.PrecipKind = weatherPrecipKind(line.ParameterCode, d.UnitValues);
  if (line.PrecipKind == 3) d.host.logPane("Airport rainfall is RISKY business");
  if (line.DatatypeCode == 19) {
    const bool iowa = d.type == SourceType::Weather && vb::Len(line.StationId) < 6;
    line.WindDegrees = d.type == SourceType::MesoWest || d.type == SourceType::Synoptic || iowa;
    line.WindDirSeries = true;
  }
}

void formulaAfter(DispatchStep& d, const SourceReply&) {
  formulaRule(d.line);
}

std::pair<const char*, const char*> weatherShownAs(const LineSource& line, const std::string&) {
  if (vb::Len(line.StationId) < 6) return {"Iowa Mesonet", "Iowa"};
  return {"Wunderground", "Wunderg"};
}

void cdecAfter(DispatchStep& d, const SourceReply&) {
  d.line.WindDirSeries = d.line.WindDegrees;
  setColumn(d.line.ValueColumns, 0, 4);
}

bool snotelReady(DispatchStep& d) {
  if (!d.cache.SnotelStop) return true;
  d.line.StationError = kServiceDownText;
  return false;
}

void directionAfter(DispatchStep& d, const SourceReply&) {
  d.line.WindDirSeries = d.line.WindDegrees;
}

void hydrometAfter(DispatchStep& d, const SourceReply& r) {
  directionAfter(d, r);
  formulaRule(d.line);
}

void coeBefore(DispatchStep& d) {
  d.line.WindDegrees = false;
}

void coeAfter(DispatchStep& d, const SourceReply& r) {
  LineSource& line = d.line;
  if (line.WindDegrees) {
    setColumn(line.ValueColumns, 1, static_cast<int16_t>(r.ValueFieldIndex - 1));
    line.WindDirSeries = true;
    line.WindDegrees = false;
  }
  setColumn(line.ValueColumns, 0, r.ValueFieldIndex);
}

void valueColumnAfter(DispatchStep& d, const SourceReply& r) {
  setColumn(d.line.ValueColumns, 0, r.ValueFieldIndex);
}

// A forecast of another model does not reuse the text of the last one.
void spotwxBefore(DispatchStep& d) {
  if (vb::Left(d.cache.HeldText, 7) != vb::Left(d.line.Triples[1].shift, 7)) d.cache.RetrievalText.clear();
}

bool spotwxReady(DispatchStep& d) {
  d.cache.HeldText = d.line.Triples[1].shift;
  d.line.ShiftAside = d.line.Triples[1].formula;  // the forecast model text
  d.line.Triples[1].formula.clear();
  return true;
}

void spotwxAfter(DispatchStep& d, const SourceReply& r) {
  valueColumnAfter(d, r);
  if (d.cache.RetrievalText.empty()) d.line.NothingToParse = true;
}

void madisAfter(DispatchStep& d, const SourceReply&) {
  d.line.NothingToParse = true;
}

DataService weather(SourceType type, const char* label, const char* icon, std::vector<std::string> keywords,
                    std::vector<ServiceServer> servers) {
  return DataService{.type = type,
                     .routine = "GetWxStation",
                     .dailyRoutine = "GetWxDaily",
                     .keywords = std::move(keywords),
                     .label = label,
                     .icon = icon,
                     .reuse = Reuse::Full,
                     .dateIndex = 1,
                     .value = ValueFrom::LastColumn,
                     .errorFails = true,
                     .sharesDownFlag = true,
                     .downText = "Wunderground down.",
                     .servers = std::move(servers),
                     .before = weatherBefore,
                     .shownAs = type == SourceType::Weather ? weatherShownAs : nullptr,
                     .after = formulaAfter,
                     .compute = legacy<weatherRoutine>};
}

}  // namespace

std::vector<DataService> webDataServices() {
  return {
      DataService{.type = SourceType::Usgs,
                  .routine = "GetUSGS",
                  .label = "USGS",
                  .icon = "USGS",
                  .errorFails = true,
                  .servers = {{kUsgsService, "https://waterservices.usgs.gov"},
                              {kUsgsLegacyService, "https://waterdata.usgs.gov"},
                              {kUsgsWaterDataService, "https://api.waterdata.usgs.gov"}},
                  .compute = legacy<GetUSGS>,
                  /* FIXME-MERGE .requestAddress = usgsRequestAddress */},
      DataService{.type = SourceType::Snotel,
                  .routine = "GetSNOTEL",
                  .label = "USCS",
                  .icon = "USCS",
                  .reuse = Reuse::Short,
                  .dateIndex = 1,
                  .value = ValueFrom::FirstColumn,
                  .servers = {{kSnotelService, "https://wcc.sc.egov.usda.gov"},
                              {kSnotelPagesService, "https://www.wcc.nrcs.usda.gov"}},
                  .ready = snotelReady,
                  .compute = legacy<GetSNOTEL>},
      DataService{.type = SourceType::Cimis,
                  .routine = "GetCIMIS",
                  .keywords = {"CIMIS"},
                  .label = "CIMIS",
                  .icon = "CWRD",
                  .reuse = Reuse::Short,
                  .dateIndex = 2,
                  .value = ValueFrom::FirstColumn,
                  .servers = {{kCimisService, "ftp://ftpcimis.water.ca.gov"}},
                  .after = directionAfter,
                  .compute = legacy<GetCIMIS>},
      DataService{.type = SourceType::Coe,
                  .routine = "GetCOE",
                  .keywords = {"COE-"},
                  .label = "COE",
                  .icon = "COE",
                  .reuse = Reuse::Full,
                  .dateIndex = 1,
                  .servers = {{kCoeService, "https://www.lrl-wc.usace.army.mil"}},
                  .before = coeBefore,
                  .after = coeAfter,
                  .compute = legacy<GetCOE>},
      DataService{.type = SourceType::Afws,
                  .routine = "GetAFWS",
                  .keywords = {"AFWS"},
                  .label = "AFWS",
                  .icon = "NWS",
                  .dateIndex = 1,
                  .servers = {{kAfwsService, "https://water.weather.gov"}},
                  .after = valueColumnAfter,
                  .compute = legacy<GetAFWS>},
      weather(SourceType::Weather, "Wunderground", "Wunderg", {},
              {{kIowaMesonetService, "https://mesonet.agron.iastate.edu", true},
               {kWundergroundService, "https://www.wunderground.com"}}),
      weather(SourceType::MesoWest, "MesoWest", "PWS", {"MW-"},
              {{kMesoWestService, "https://mesowest.utah.edu"}}),
      weather(SourceType::Synoptic, "Synoptic", "synoptic", {"SY-"},
              {{kSynopticService, "https://api.synopticdata.com"}}),
      weather(SourceType::MadisStation, "NWS-Madis", "noaa2", {"MA-"},
              {{kMadisService, "https://madis-data.ncep.noaa.gov"}}),
      DataService{.type = SourceType::Madis,
                  .routine = "GetMadis",
                  .keywords = {"MADIS"},
                  .label = "MADIS",
                  .icon = "noaa2",
                  .dateIndex = 1,
                  .servers = {{kMadisService, "https://madis-data.ncep.noaa.gov"}},
                  .after = madisAfter,
                  .compute = legacy<GetMadis>},
      DataService{.type = SourceType::Cdec,
                  .routine = "GetCDEC",
                  .label = "CalDEC",
                  .icon = "CWRD",
                  .reuse = Reuse::Full,
                  .dateIndex = 3,
                  .value = ValueFrom::Fixed,
                  .fixedValue = 4,
                  .servers = {{kCdecService, "https://cdec.water.ca.gov"}},
                  .after = cdecAfter,
                  .compute = legacy<GetCDEC>},
      DataService{.type = SourceType::Hydromet,
                  .routine = "GetHydromet",
                  .keywords = {"USBR"},
                  .label = "USBR",
                  .icon = "USBR",
                  .dateIndex = 1,
                  .value = ValueFrom::LastColumn,
                  .servers = {{kHydrometService, "https://www.usbr.gov"},
                              {kLowerColoradoService, "https://www.usbr.gov"}},
                  .after = hydrometAfter,
                  .compute = legacy<GetHydromet>},
      DataService{.type = SourceType::Canada,
                  .routine = "GetCanada",
                  .label = "GoC",
                  .icon = "Canada",
                  .reuse = Reuse::Short,
                  .dateIndex = 1,
                  .value = ValueFrom::FirstColumn,
                  .servers = {{kCanadaService, "https://dd.weather.gc.ca"}},
                  .before = canadaBefore,
                  .compute = legacy<GetCanada>},
      DataService{.type = SourceType::NwsForecast,
                  .routine = "GetNWPSForecast",
                  .dispatched = false,
                  .servers = {{kNwpsService, "https://api.water.noaa.gov"}},
                  .compute = legacy<GetNWPSForecast>},
      DataService{.type = SourceType::NwsForecast,
                  .routine = "GetNWSForecast",
                  .dispatched = false,
                  .servers = {{kNwsForecastService, "https://forecast.weather.gov"}},
                  .compute = legacy<GetNWSForecast>},
      DataService{.type = SourceType::ModelForecast,
                  .routine = "Spotwx",
                  .label = "SpotWx",
                  .icon = "Spotwx",
                  .reuse = Reuse::Short,
                  .dateIndex = 1,
                  .servers = {{kSpotwxService, "https://spotwx.com"}},
                  .before = spotwxBefore,
                  .ready = spotwxReady,
                  .after = spotwxAfter,
                  .compute = legacy<Spotwx>},
      DataService{.type = SourceType::Snowcast,
                  .routine = "Snowcast",
                  .keywords = {"SNOWCAST"},
                  .dispatched = false,
                  .servers = {{kSnowcastService, "https://www.nohrsc.noaa.gov"}},
                  .compute = legacy<Snowcast>},
      DataService{.type = SourceType::Kisters,
                  .routine = "GetKiWIS",
                  .keywords = {"KISTERS"},
                  .label = "HDB Routing",
                  .icon = "File",
                  .dateIndex = 1,
                  .value = ValueFrom::FirstColumn,
                  .errorFails = true,
                  .compute = legacy<GetKiWIS>},
  };
}

std::vector<DataService> programDataServices() {
  std::vector<DataService> entries = webDataServices();
  for (DataService& entry : computeDataServices()) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace fw
