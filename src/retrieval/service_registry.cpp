#include "retrieval/service_registry.h"

#include "compute/compute_services.h"
#include "retrieval/afws.h"
#include "retrieval/canada.h"
#include "retrieval/cdec.h"
#include "retrieval/cimis.h"
#include "retrieval/coe.h"
#include "retrieval/hydromet.h"
#include "retrieval/kiwis.h"
#include "retrieval/madis_collect.h"
#include "retrieval/model_forecast.h"
#include "retrieval/point_forecast.h"
#include "retrieval/river_forecast.h"
#include "retrieval/service_servers.h"
#include "retrieval/snotel.h"
#include "retrieval/snow_model.h"
#include "retrieval/usgs.h"
#include "retrieval/weather_station.h"

namespace fw {

std::vector<DataService> webDataServices() {
  std::vector<DataService> services = {usgsService(), snotelService(), cimisService(), coeService(),
                                       afwsService()};
  for (DataService& weather : weatherStationServices()) services.push_back(std::move(weather));
  for (DataService service :
       {madisService(), cdecService(), hydrometService(), canadaService(), nwpsService(),
        nwsForecastService(), spotwxService(), snowcastService(), kiwisService()})
    services.push_back(std::move(service));
  return services;
}

const std::vector<ServiceServer>& serviceServers() {
  // The data services' servers first, each once, then those of the radar images and the
  // winds-aloft table.
  static const std::vector<ServiceServer> rows = [] {
    std::vector<ServiceServer> all;
    auto add = [&all](const ServiceServer& row) {
      for (const ServiceServer& known : all)
        if (std::string(known.service) == row.service) return;
      all.push_back(row);
    };
    for (const DataService& service : webDataServices())
      for (const ServiceServer& row : service.servers) add(row);
    for (const ServiceServer& row : std::initializer_list<ServiceServer>{
             {kIemRadarService, "https://mesonet.agron.iastate.edu"},
             {kMrmsService, "https://mesonet.agron.iastate.edu"},
             {kNwsRadarService, "https://radar.weather.gov"},
             {kCanadaRadarService, "https://dd.weather.gc.ca"},
             {kAviationWeatherService, "https://aviationweather.gov"},
         })
      add(row);
    return all;
  }();
  return rows;
}

std::vector<DataService> programDataServices() {
  std::vector<DataService> entries = webDataServices();
  for (DataService& entry : computeDataServices()) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace fw
