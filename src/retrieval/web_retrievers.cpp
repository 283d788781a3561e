#include "retrieval/web_retrievers.h"

#include <memory>
#include <optional>
#include <string>

#include "compute/eto_hourly.h"
#include "retrieval/afws.h"
#include "retrieval/canada.h"
#include "retrieval/cdec.h"
#include "retrieval/cimis.h"
#include "retrieval/coe.h"
#include "retrieval/data_services.h"
#include "retrieval/get_url.h"
#include "retrieval/hydromet.h"
#include "retrieval/internet_session.h"
#include "retrieval/kiwis.h"
#include "retrieval/madis_collect.h"
#include "retrieval/model_forecast.h"
#include "retrieval/point_forecast.h"
#include "retrieval/river_forecast.h"
#include "retrieval/service_context.h"
#include "retrieval/snotel.h"
#include "retrieval/snow_model.h"
#include "retrieval/usgs.h"
#include "retrieval/weather_daily.h"
#include "retrieval/weather_station.h"
#include "session/session.h"

namespace fw {

namespace {

// The address of the call's first download, read from a service context over the session.
std::string addressAhead(Session& s, const SourceCall& c) {
  // Stream gauges are most of a large station list, and their address follows from the line.
  if (c.SourceType != sourceCode(SourceType::Usgs)) return {};
  ReplyCache cache;
  SessionServiceContext x(s, cache);
  return usgsRequestAddress(*x, requestOfCall(c));
}

}  // namespace

std::string WebRetrievers::requestAddress(const Session& s, const SourceCall& c) {
  // The context is only read: nothing of the session changes.
  return addressAhead(const_cast<Session&>(s), c);
}

void WebRetrievers::fetchAhead(Session& s, const SourceCall& c) {
  const std::string url = addressAhead(s, c);
  if (!url.empty()) fetchURLAhead(s, url, false);
}

void WebRetrievers::GetUSGS(Session& s, SourceCall& c) {
  callService(s, c, fw::GetUSGS);
}

void WebRetrievers::GetSNOTEL(Session& s, SourceCall& c) {
  callService(s, c, fw::GetSNOTEL);
}
void WebRetrievers::GetCOE(Session& s, SourceCall& c) {
  callService(s, c, fw::GetCOE);
}
void WebRetrievers::GetKiWIS(Session& s, SourceCall& c) {
  callService(s, c, fw::GetKiWIS);
}
void WebRetrievers::GetAFWS(Session& s, SourceCall& c) {
  callService(s, c, fw::GetAFWS);
}
void WebRetrievers::GetCIMIS(Session& s, SourceCall& c) {
  callService(s, c, fw::GetCIMIS);
}

void WebRetrievers::GetWxStation(Session& s, SourceCall& c) {
  callService(s, c, fw::GetWxStation);
}

void WebRetrievers::GetWxDaily(Session& s, SourceCall& c) {
  callService(s, c, fw::GetWxDaily);
}

void WebRetrievers::GetMadis(Session& s, SourceCall& c) {
  // The collection writes through the session's store: it is called with the session itself.
  ReplyCache cache = cacheOfCall(c);
  const SourceRequest request = requestOfCall(c);
  SourceReply reply(request);
  fw::GetMadis(s, cache, request, reply);
  takeReply(c, reply, cache);
}

void WebRetrievers::GetCDEC(Session& s, SourceCall& c) {
  callService(s, c, fw::GetCDEC);
}

void WebRetrievers::GetHydromet(Session& s, SourceCall& c) {
  callService(s, c, fw::GetHydromet);
}

void WebRetrievers::GetCanada(Session& s, SourceCall& c) {
  callService(s, c, fw::GetCanada);
}

std::optional<std::string> hourlyEtOfRow(Session& s, const EtHourRow& row) {
  EtoLine a;
  a.daylight = row.Daylight;
  a.latitude = row.site.LatitudeRadians;
  a.elevation = row.site.ElevationMetres;
  a.offset = row.site.Offset;
  a.windFactor = row.site.WindFactor;
  a.shortReference = row.site.ShortReference;
  a.SolarRegion = row.site.SolarRegion;
  a.datatype = row.DatatypeCode;
  a.columnBase = 1;
  a.longWave = row.site.LongWave;
  int16_t inputs = 0;
  while (static_cast<std::size_t>(inputs) < row.columns.size() &&
         row.columns[static_cast<std::size_t>(inputs)] > 0)
    ++inputs;
  a.inputCount = static_cast<int16_t>(inputs - 1);
  a.hourShift = row.HourShift;
  return EToHourly(s, a, row.fields, row.columns);
}

void WebRetrievers::GetNWPSForecast(Session& s, SourceCall& c) {
  callService(s, c, fw::GetNWPSForecast);
}

void WebRetrievers::GetNWSForecast(Session& s, SourceCall& c) {
  callService(s, c, fw::GetNWSForecast);
}

void WebRetrievers::Spotwx(Session& s, SourceCall& c) {
  callService(s, c, fw::Spotwx);
}

void WebRetrievers::Snowcast(Session& s, SourceCall& c) {
  callService(s, c, fw::Snowcast);
}

void installWebServices(Session& s) {
  s.retrieval.EToHourly = hourlyEtOfRow;
  s.services.retrievers = std::make_shared<WebRetrievers>();
  s.services.data.put(webDataServices());
  s.services.internet = std::make_shared<NetInternetSession>([&s] { s.ui.doEvents(); });
}

}  // namespace fw
