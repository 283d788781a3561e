#pragma once
// The kind of a station line, taken from its station id: it selects the data service, the
// computation or the road of the run that handles the line. The numbers are those the stored
// rows and the setup files of earlier versions know; a data service that the program gains later
// takes a number of its own through its registry entry.
#include <cstdint>

namespace fw {

enum class SourceType : int16_t {
  Canada = 0,          // Environment Canada (an id of digits and letters after a Canadian site)
  Weather = 1,         // personal weather stations and airports (Wunderground, Iowa Mesonet)
  Usgs = 2,            // USGS stream gauges (an id of digits from 3000 on)
  Cdec = 3,            // the California data exchange (an id of fewer than four characters)
  Snotel = 4,          // snow telemetry (an id of digits below 3000)
  Hydromet = 6,        // "USBR"
  Coe = 7,             // "COE-"
  Cimis = 8,           // "CIMIS"
  Nexrad = 9,          // "NEXRAD" radar images
  Routing = 10,        // "ROUTE"
  Compute = 11,        // "COMPUTE"
  Snowmelt = 12,       // "SNOWMELT"
  TextFile = 13,       // "FILE"
  Shell = 16,          // "SHEL": an outside model or program
  NwsForecast = 18,    // "FORECAST-NWS": a point or river-gauge forecast
  Afws = 19,           // "AFWS"
  Lookup = 20,         // "LOOKUP": a rating table
  Kisters = 21,        // "KISTERS"
  Hcfcd = 22,          // "HCFCD": no service
  A2m = 23,            // "A2M" radar rate maps
  Hrr = 24,            // "HRR" radar
  ModelForecast = 25,  // "FORECAST": weather-model point forecasts
  MesoWest = 27,       // "MW-"
  Snowcast = 28,       // "SNOWCAST": the snow model's station pages
  Synoptic = 29,       // "SY-"
  Madis = 30,          // "MADIS": the MADIS collection
  MadisStation = 31,   // "MA-": one station out of the MADIS collection
};

// The number of a source type, where it is stored or compared by range.
constexpr int16_t sourceCode(SourceType type) {
  return static_cast<int16_t>(type);
}

// Weather-station services: their lines read precipitation kinds and wind flags alike and share
// the run's "down" flag.
constexpr bool isWeatherSource(SourceType type) {
  return type == SourceType::Weather || type == SourceType::MesoWest || type == SourceType::Synoptic ||
         type == SourceType::MadisStation;
}

}  // namespace fw
