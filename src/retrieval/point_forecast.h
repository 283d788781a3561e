#pragma once
// Point weather forecasts of the national weather service in their digital DWML form: one column
// per forecast parameter at a 5-minute step, forecast rain spread by qpf_pattern.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/vb/date.h"
#include "retrieval/qpf_pattern.h"
#include "session/data_services.h"

namespace fw {

struct ServiceContext;
struct SourceRequest;
struct SourceReply;

// What the point forecast lines keep.
struct NwsForecastState : ServiceState {
  // "NWS Forecast Road=": true for "API" (api.weather.gov's grid only), false for "DWML" (the
  // point-forecast page, the default, with the API's grid when the page fails).
  bool ApiRoad = false;
  bool RoadGiven = false;
  // "NWS API Contact=": an e-mail address or site the weather service's API may reach the user
  // at, sent in the User-Agent it asks for.
  std::string ApiContact;
  // The storm distribution of 6-hour forecast rain: QpfTable[type][step], storm types 1..N,
  // 5-minute steps 1..80; loaded once, on the first call that needs it.
  bool QpfTableLoaded = false;
  QpfTable Qpf;
};

struct DwmlText {
  std::string text;   // the result: header line, rows, 26 empty lines, joined by CR LF
  std::string error;  // "Point forecast is unavailable for the requested location."
  int capped = 0;     // rain shares cut to the cap
  FieldUnits units;   // the unit each parameter line's opening names, by its field in the rows
};

// A point forecast as the page's DWML carries it: the creation stamps ("yyyy-mm-ddThh:mm", the
// location's clock), the first hour on the program's clock and, where the forecast names its zone,
// the same hour as an instant (seconds since 1970, UTC), and per parameter line its opening (the
// element and attributes that name its column) and its hourly values (none for a nil one, which
// repeats the value before it; NaN for an hour without a forecast, written "-99").
struct PointForecast {
  struct Parameter {
    std::string opening;
    std::vector<std::optional<double>> values;
  };
  std::string stamps;
  vb::VbDate firstHour = 0;
  std::optional<int64_t> firstInstant;
  std::vector<Parameter> parameters;
};

// The page's DWML read by its text rules: creation stamps, the first start-valid-time (with its
// offset from UTC, "2025-02-10T08:00:00-08:00", the instant it is; one without an offset as it
// stands), parameter lines cut at "<value" from 24 lines after it to the fourth-last line (blank
// lines carry none). None when the document holds no start-valid-time.
std::optional<PointForecast> readDwml(const std::string& reply);

// The result text of a forecast (see dwmlTransform). The rows' times step from the first hour in
// 5 minutes of real time, each on the program's clock with the offset in force then: a forecast
// across a daylight-saving change keeps every hour where it falls.
DwmlText pointForecastText(const PointForecast& forecast, int stormType, bool metric, const QpfTable* table,
                           int startPosition, vb::VbDate windowEnd);

// The document read by its text rules: creation stamps, the first start-valid-time, parameter
// lines cut at "<value". A nil value repeats the value before it on the same line; a nil first
// value is "-99"; blank lines carry no parameter. Hours that begin more than kForecastEdgeDays
// after windowEnd (the end of the line's last forecast day) are not expanded.
DwmlText dwmlTransform(const std::string& reply, int stormType, bool metric, const QpfTable* table,
                       int startPosition, vb::VbDate windowEnd);

// api.weather.gov's grid of a point (/gridpoints/{office}/{x},{y}: properties.<element>.values of
// validTime "start/duration" and value, SI units) read into the forecast the page's DWML gives
// for the same hours: its parameter lines in the page's order and units (Fahrenheit, miles an
// hour, inches an hour; with `metric` Celsius, km an hour and centimetres, which the reader turns
// into millimetres), whole degrees, speeds and percentages, rain spread evenly over the hours of
// its interval. An interval's value holds over its own hours only: an hour that no interval of an
// element covers has no forecast (NaN), and an interval that begins after `untilUtc` (the end of
// the forecast window and kForecastEdgeDays) is a stray date, of which nothing is made. The hours
// run from the first whole hour at or after `fromUtc` to the end of the temperature series, the
// first of them on the program's clock; `clockOffset` gives the location's clock (seconds to add
// to UTC) at an instant, for the forecast's creation stamp. An element's
// "uom" is converted by the program's table of units (K, degF, m_s-1, kt, in ...). None, with
// `error` naming the form, for a reply that is not such a grid or an element in a unit the table
// cannot convert.
std::optional<PointForecast> gridForecast(const std::string& gridJson, bool metric, vb::VbDate fromUtc,
                                          const std::function<std::optional<int32_t>(int64_t)>& clockOffset,
                                          std::string& error,
                                          vb::VbDate untilUtc = std::numeric_limits<double>::infinity());

// The column (field index) of the data type in a result's header line; 0 when none. `downloaded`
// chooses the wind-speed key ("sust" after a download, "ustain" on a kept text).
int16_t dwmlValueField(const std::string& headerLine, int16_t dataType, bool downloaded);

// The retriever: location "lat,lon[,storm type]" in ShiftAside, DatatypeCode, a kept
// RetrievalText to reuse. Sets ValueFieldIndex and the wind flags; copies to "forcast.txt". The
// DWML page answers while it can ("NWS Forecast Road=DWML", the default); when it gives no
// answer, a page that is not DWML (a notice) or no forecast hours, the same hours are read from
// api.weather.gov ("NWS API Server="; /points/{lat},{lon}, then the point's grid) with the
// User-Agent the API asks for, said once a run. "NWS Forecast Road=API" asks the API alone.
void GetNWSForecast(ServiceContext& x, const SourceRequest& rq, SourceReply& rp);

// The registry entry of the point forecasts (the forecast lines call it themselves).
DataService nwsForecastService();

}  // namespace fw
