#pragma once
// Weather stations after Wunderground's pages went (the airport CustomHistory.html?format=1 in
// 2017, the personal stations' WXDailyHistory.asp?format=1 in 2019, the dashboard table drawn by
// script): personal weather stations through the keyed PWS API (api.weather.com /v2/pws, JSON),
// airports' daily summaries from the Iowa Mesonet's ASOS observations. Each reply is turned into
// the form the gone page had, so the tables and the retrieval texts downstream stay the same.
#include <string>
#include <utility>
#include <vector>

#include "platform/vb/date.h"
#include "session/service_state.h"

namespace fw {

struct RetrievalState;

// What personal weather station lines keep: "Wunderground Road=": true for "Pages" (the dashboard
// table and the format=1 histories, gone), false for "API" (the keyed PWS API, the default).
// "Wunderground API Key=" goes in the query the API asks it in, and never reaches a log,
// "download.txt" or an error text.
struct WundergroundState : ServiceState {
  bool PagesRoad = false;
  bool RoadGiven = false;
  std::string ApiKey;
  std::vector<std::string> secrets() const override { return {ApiKey}; }
};

// A reply turned into a page's form, or why it cannot be (empty when it can).
struct WxPageText {
  std::string text;
  std::string formError;
  // The units the reply names for columns of the table (by their column, 0 the time), where they
  // are of a kind the program converts.
  std::vector<std::pair<int, std::string>> units;
};

// The PWS API's request paths (after "Wunderground API Server="), the key last: the observations
// of the day (observations/all/1day), the hourly history of a day (history/hourly) and the daily
// summary of a day (history/daily), in English units or metric.
std::string pwsObservationsPath(const std::string& station, bool metric, const std::string& apiKey);
std::string pwsHourlyHistoryPath(const std::string& station, vb::VbDate day, bool metric,
                                 const std::string& apiKey);
std::string pwsDailyHistoryPath(const std::string& station, vb::VbDate day, bool metric, const std::string& apiKey);

// The API's observations ({"observations": [{obsTimeUtc, obsTimeLocal, tz, humidityAvg,
// winddirAvg, uvHigh, solarRadiationHigh, imperial|metric {tempAvg, dewptAvg, windspeedAvg,
// windgustAvg, pressureMax, precipRate, precipTotal}}]}) as the weather table the dashboard's
// history table gave (wunderScrape20250325's form): an empty line 0, the header "Time,tempAvg,
// dewptAvg,humidityAvg,winddirAvg,windspeedAvg,windgustAvg,pressureMax,Precip. Rate.,precipTotal,
// UV,solarRadiationHigh, aa, bb", rows "yyyy/mm/dd hh:mm,..." oldest first with "-1,-1" at their
// end. A row's time is its "obsTimeUtc" on the program's clock ("obsTimeLocal" is the station's
// wall clock, which names no zone but "tz": it is read in that zone only where the UTC time is
// missing). A null is "-99"; the wind direction is in degrees (the table wrote its compass point).
// The unit block's key names the units of the temperatures, the speeds and the precipitation total
// (imperial: °F, mph, in; metric: °C, km/h, mm; metric_si: °C, m/s, mm; uk_hybrid: °C, mph, mm).
// An empty reply (the API's 204 for a station without data) is an empty text.
WxPageText pwsObservationsTable(const std::string& reply);

// The API's daily summaries as the rows of WXDailyHistory.asp?format=1: an empty line, the header
// "Date,TemperatureHighF,TemperatureAvgF,TemperatureLowF,DewpointHighF,DewpointAvgF,DewpointLowF,
// HumidityHigh,HumidityAvg,HumidityLow,PressureMaxIn,PressureMinIn,WindSpeedMaxMPH,
// WindSpeedAvgMPH,GustSpeedMaxMPH,PrecipitationSumIn" (C, hPa, KMH and MM when metric) when
// `withHeader`, then one row a summary, "yyyy-mm-dd,...".
WxPageText pwsDailyRows(const std::string& reply, bool metric, bool withHeader);

// The Iowa Mesonet's ASOS request of an airport for the whole local days first to last.
std::string asosDailyPath(const std::string& station, vb::VbDate firstDay, vb::VbDate lastDay);

// The ASOS observations (asos.py format=onlycomma: station, valid (UTC), tmpf, dwpf, relh, drct,
// sped, mslp, p01i, vsby; "M" missing, "T" a trace) summed up by the day of the program's clock
// (each UTC time with the offset in force then) into the rows of the airport's CustomHistory.html?format=1
// for the days first to last: an empty line, the header "Date,Max TemperatureF,Mean TemperatureF,Min
// TemperatureF,Max Dew PointF,MeanDew PointF,Min DewpointF,Max Humidity, Mean Humidity, Min Humidity, Max Sea
// Level PressureIn, Mean Sea Level PressureIn, Min Sea Level PressureIn, Max VisibilityMiles, Mean
// VisibilityMiles, Min VisibilityMiles, Max Wind SpeedMPH, Mean Wind SpeedMPH, Max Gust
// SpeedMPH,PrecipitationIn, CloudCover, Events, WindDirDegrees" (C, hPa, Km, Km/h and mm when
// metric), one row a day that has observations. Means of temperature, humidity, visibility and
// wind are whole numbers, pressures and rain two decimals; the rain is the sum of the hourly
// amounts; the direction the mean of the wind's directions; gust, cloud cover and events are
// empty (the observations asked carry none).
WxPageText asosDailySummary(const std::string& reply, int32_t firstDay, int32_t lastDay, bool metric);

// "Wunderground needs an account: see the README's services table" and what is missing, when
// the PWS API's key is not given; empty when it is.
std::string wundergroundKeyProblem(const RetrievalState& state);

}  // namespace fw
