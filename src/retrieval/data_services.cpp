#include "retrieval/data_services.h"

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

std::vector<DataService> programDataServices() {
  std::vector<DataService> entries = webDataServices();
  for (DataService& entry : computeDataServices()) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace fw
