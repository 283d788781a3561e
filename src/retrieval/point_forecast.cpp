#include "retrieval/point_forecast.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include "common/service_clock.h"
#include "common/zone_file.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "retrieval/download_policy.h"
#include "retrieval/iso_instant.h"
#include "retrieval/river_forecast.h"
#include "retrieval/service_servers.h"
#include "retrieval/service_steps.h"
#include "session/service_keys.h"

namespace fw {

namespace {

constexpr size_t kShortReply = 2500;
constexpr int kRetryWaitMs = 15000;
constexpr int kTrailingLines = 26;
constexpr const char* kUnavailable = "Point forecast is unavailable for the requested location.";

// The key that finds a data type's column; empty for a type the forecast does not give.
std::string keyOf(int16_t dataType, bool downloaded) {
  switch (dataType) {
    case 10:
      return "qpf";
    case 16:
      return "dew p";
    case 17:
      return "temp";
    case 18:
      return "umidi";
    case 19:
      return "irect";
    case 26:
      return "loud";
    case 28:
      return downloaded ? "sust" : "ustain";
    default:
      return "";
  }
}

int16_t mappedType(int16_t dataType) {
  return dataType == 9 || dataType == 11 ? int16_t{10} : dataType;
}

}  // namespace

int16_t dwmlValueField(const std::string& headerLine, int16_t dataType, bool downloaded) {
  const std::string key = keyOf(mappedType(dataType), downloaded);
  if (key.empty()) return 0;
  const std::vector<std::string> columns = vb::Split(headerLine, ",");
  int16_t field = 0;
  for (size_t k = 1; k < columns.size(); ++k) {
    const bool match = mappedType(dataType) == 17
                           ? vb::InStr(columns[k], "temp") > 0 && vb::InStr(columns[k], "hourly") > 0
                           : vb::InStr(columns[k], key) > 0;
    if (match) field = static_cast<int16_t>(k + 1);
  }
  return field;
}

std::optional<PointForecast> readDwml(const std::string& reply) {
  const std::vector<std::string> lines = vb::Split(reply, "\n");
  PointForecast f;
  size_t validLine = 0;
  bool found = false;
  for (size_t i = 3; i < lines.size(); ++i) {
    if (vb::InStr(lines[i], "<start-valid-time>") > 0) {
      validLine = i;
      found = true;
      break;
    }
    const int colon = vb::InStr(lines[i], ":");
    if (vb::InStr(lines[i], "creation") > 0 && colon > 0)
      f.stamps += vb::Mid(lines[i], std::max(colon - 13, 1), 16);
  }
  if (!found) return std::nullopt;
  const std::string& valid = lines[validLine];
  const std::string start = vb::Mid(valid, vb::InStr(valid, ">") + 1);
  int64_t wall = 0;
  std::optional<int32_t> offset;
  if (readIsoTime(start.substr(0, start.find('<')), wall, offset) && offset) {
    f.firstInstant = wall - *offset;
    f.firstHour = programTimeOfEpoch(*f.firstInstant);
  } else {
    f.firstHour = vb::CDate(vb::Replace(vb::Left(start, 16), "T", " "));
  }
  size_t firstParam = lines.size();
  for (size_t i = validLine + 24; i < lines.size(); ++i) {
    if (vb::InStr(lines[i], "humidity") > 0 || vb::InStr(lines[i], "temperature") > 0) {
      firstParam = i;
      break;
    }
  }
  const size_t lastParam = lines.size() >= 4 ? lines.size() - 4 : 0;
  for (size_t i = firstParam; i <= lastParam && i < lines.size(); ++i) {
    // A blank line between the parameters carries none.
    if (vb::Trim(vb::Replace(vb::Replace(lines[i], "\r", ""), "\t", "")).empty()) continue;
    const std::vector<std::string> pieces = vb::Split(lines[i], "<value");
    PointForecast::Parameter p;
    p.opening = pieces[0];
    for (size_t k = 1; k < pieces.size(); ++k) {
      const std::string piece = vb::Replace(pieces[k], ">", "");
      // A nil value; a rain hour reads it as the number it starts with all the same.
      if (vb::InStr(piece, "xsi") > 0 && vb::InStr(p.opening, "qpf") == 0)
        p.values.emplace_back(std::nullopt);
      else
        p.values.emplace_back(vb::Val(piece));
    }
    f.parameters.push_back(std::move(p));
  }
  return f;
}

DwmlText pointForecastText(const PointForecast& f, int stormType, bool metric, const QpfTable* table,
                           int startPosition, vb::VbDate windowEnd) {
  DwmlText out;
  std::string header = "NWSForecasts " + f.stamps;
  const vb::VbDate t0 = f.firstHour;
  std::vector<std::string> rows;
  int n1 = 0;
  QpfSpreader qpf(stormType, metric, table, startPosition);
  ToProgramClock clock(ServiceClock::utc());
  for (size_t i = 0; i < f.parameters.size(); ++i) {
    const PointForecast::Parameter& p = f.parameters[i];
    // The element's name, before the unit its opening names.
    const bool isQpf = vb::InStr(p.opening.substr(0, p.opening.find(" units=")), "qpf") > 0;
    const int count = static_cast<int>(p.values.size());
    const bool first = i == 0;
    if (first) {
      // Hours past the window are never stored: they are not made either.
      const double hours = std::max(0.0, std::ceil((windowEnd + kForecastEdgeDays - t0) * 24));
      n1 = static_cast<int>(std::min<double>(count, hours));
      rows.assign(static_cast<size_t>(12 * n1 + kTrailingLines + 1), std::string());
    }
    header += "," + vb::Replace(vb::Replace(vb::Mid(p.opening, 2, 27), "type=", ""), "\"", "");
    int row = 0;
    vb::VbDate t = t0;
    // A nil value repeats the one before it on this line only; before any, it is missing.
    std::string text = "-99";
    // The unit of the line's values, as its opening names it; rain the page gives in centimetres
    // is written in millimetres. A rain line in a unit of its own (the grid's element in a unit
    // that is not the page's) is written as it comes.
    // A damaged opening may end at `units="`: then the line names no unit.
    std::string unit;
    if (const int at = vb::InStr(p.opening, "units=\""); at > 0) {
      const std::vector<std::string> named = vb::Split(vb::Mid(p.opening, at + 7), "\"");
      if (!named.empty()) unit = named[0];
    }
    const double qpfScale =
        isQpf && metric && (unit.empty() || sameUnit(unit, "cm") || sameUnit(unit, "in")) ? 10 : 1;
    if (qpfScale != 1) unit = "mm";
    nameUnit(out.units, static_cast<int16_t>(i + 2), unit);
    for (int k = 1; k <= n1; ++k) {
      bool none = false;  // an hour without a forecast
      if (k <= count) {
        const std::optional<double>& value = p.values[static_cast<size_t>(k - 1)];
        none = value && std::isnan(*value);
        if (none)
          text = "-99";
        else if (isQpf)
          text = qpf.hour(value.value_or(0) * qpfScale);
        else if (value)
          text = vb::CStr(*value);
      } else if (isQpf) {
        text = qpf.missingHour(text);
      }
      for (int m = 0; m < 12; ++m) {
        ++row;
        std::string& r = rows[static_cast<size_t>(row)];
        if (first) {
          t += 5.0 / 1440;
          const vb::VbDate when =
              f.firstInstant ? clock.fromEpoch(*f.firstInstant + 300 * row) : vb::roundToSecond(t);
          r = "Z\t" + vb::Format(when, "yyyy-mm-dd hh:mm");
        }
        std::string cell = text;
        if (isQpf && none) {
          qpf.passStep();
        } else if (isQpf) {
          bool capped = false;
          cell = qpf.step(text, capped);
          if (capped) ++out.capped;
        }
        r += "\t" + cell;
      }
    }
  }
  if (rows.empty()) rows.assign(kTrailingLines + 1, std::string());
  rows[0] = vb::Replace(vb::Replace(header, "type=", ""), "\"", "");
  out.text = vb::Join(rows, "\r\n");
  return out;
}

DwmlText dwmlTransform(const std::string& reply, int stormType, bool metric, const QpfTable* table,
                       int startPosition, vb::VbDate windowEnd) {
  const std::optional<PointForecast> f = readDwml(reply);
  if (!f) {
    DwmlText out;
    out.error = kUnavailable;
    return out;
  }
  return pointForecastText(*f, stormType, metric, table, startPosition, windowEnd);
}

namespace {

using nlohmann::json;

constexpr const char* kGridForm =
    "the grid JSON of api.weather.gov (properties.temperature.values of validTime \"start/duration\" and "
    "value)";
constexpr int64_t kHourSeconds = 3600;
constexpr int kMostHours = 14 * 24;  // the grid reaches about a week; a reply promising more is cut
// The value of an hour no interval of an element covers.
const double kNoForecast = std::numeric_limits<double>::quiet_NaN();

// How a grid element becomes a line of the page.
enum class Convert { Temperature, Speed, Percent, Degrees, Rain, Weather };

struct GridElement {
  const char* key;      // the grid's element; nullptr for the page's weather line
  const char* element;  // the page's element and type
  const char* english;  // its units in English and metric
  const char* metric;
  Convert convert;
};

// The page's parameter lines, in its order.
constexpr GridElement kGridElements[] = {
    {"dewpoint", "temperature type=\"dew point\"", "Fahrenheit", "Celsius", Convert::Temperature},
    {"heatIndex", "temperature type=\"heat index\"", "Fahrenheit", "Celsius", Convert::Temperature},
    {"windSpeed", "wind-speed type=\"sustained\"", "miles/hour", "kilometers/hour", Convert::Speed},
    {"skyCover", "cloud-amount type=\"total\"", "percent", "percent", Convert::Percent},
    {"probabilityOfPrecipitation", "probability-of-precipitation type=\"floating\"", "percent", "percent",
     Convert::Percent},
    {"windGust", "wind-speed type=\"gust\"", "miles/hour", "kilometers/hour", Convert::Speed},
    {"relativeHumidity", "humidity type=\"relative\"", "percent", "percent", Convert::Percent},
    {"windDirection", "direction type=\"wind\"", "degrees true", "degrees true", Convert::Degrees},
    {"temperature", "temperature type=\"hourly\"", "Fahrenheit", "Celsius", Convert::Temperature},
    {"quantitativePrecipitation", "hourly-qpf type=\"floating\"", "inches", "centimeters", Convert::Rain},
    {nullptr, "weather", nullptr, nullptr, Convert::Weather},
};

// "PT1H", "PT6H", "P1DT6H", "PT30M" as seconds; 0 for anything else.
int64_t isoDurationSeconds(const std::string& text) {
  if (text.size() < 3 || text[0] != 'P') return 0;
  int64_t total = 0, number = 0;
  bool inTime = false, digits = false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch >= '0' && ch <= '9') {
      number = number * 10 + (ch - '0');
      digits = true;
      if (number > 100000) return 0;
      continue;
    }
    if (ch == 'T' && !inTime && !digits) {
      inTime = true;
      continue;
    }
    if (!digits) return 0;
    if (!inTime && ch == 'D')
      total += number * 86400;
    else if (!inTime && ch == 'W')
      total += number * 7 * 86400;
    else if (inTime && ch == 'H')
      total += number * kHourSeconds;
    else if (inTime && ch == 'M')
      total += number * 60;
    else if (inTime && ch == 'S')
      total += number;
    else
      return 0;
    number = 0;
    digits = false;
  }
  return digits ? 0 : total;
}

// One interval of an element: its start and length (seconds since 1970) and value (none: null).
struct GridValue {
  int64_t start = 0, length = 0;
  std::optional<double> value;
};

// An element's intervals in time order; false when the element is not in the grid's form.
bool gridValues(const json& element, std::vector<GridValue>& out, std::string& uom) {
  if (!element.is_object()) return false;
  const auto values = element.find("values");
  if (values == element.end() || !values->is_array()) return false;
  if (const auto u = element.find("uom"); u != element.end() && u->is_string()) uom = u->get<std::string>();
  for (const json& v : *values) {
    if (!v.is_object()) return false;
    const auto time = v.find("validTime");
    if (time == v.end() || !time->is_string()) return false;
    const std::string text = time->get<std::string>();
    const std::size_t slash = text.find('/');
    GridValue g;
    if (slash == std::string::npos || !readIsoInstant(text.substr(0, slash), g.start)) return false;
    g.length = isoDurationSeconds(text.substr(slash + 1));
    if (g.length <= 0) return false;
    const auto value = v.find("value");
    if (value != v.end() && value->is_number()) g.value = value->get<double>();
    out.push_back(g);
  }
  std::sort(out.begin(), out.end(), [](const GridValue& a, const GridValue& b) { return a.start < b.start; });
  return true;
}

// To `scale` parts of one (10000: four decimals), as the number nearest that decimal text.
double roundTo(double v, double scale) {
  return vb::Round(v * scale) / scale;
}

// The unit the grid's values of an element are read in before they become the page's: degrees
// Celsius, km an hour, millimetres, percent, degrees; empty for the weather line.
const char* gridUnit(Convert convert) {
  switch (convert) {
    case Convert::Temperature:
      return "degC";
    case Convert::Speed:
      return "km/h";
    case Convert::Rain:
      return "mm";
    case Convert::Percent:
      return "%";
    case Convert::Degrees:
      return "deg";
    case Convert::Weather:
      break;
  }
  return "";
}

// How an element's values become the page's: `toGrid` brings the element's own unit (its "uom")
// to gridUnit's, and the page's conversion follows. An element in a unit that is not of the page's
// quantity, or that the table of units does not know, is `asItComes`: its values keep the
// element's unit, and the line names that unit for the reading gate to judge.
struct ElementUnit {
  UnitConversion toGrid;
  bool asItComes = false;
};

// The value of an hour in the page's units (or the element's own, as it comes).
std::optional<double> pageValue(const GridValue& g, Convert convert, const ElementUnit& unit, bool metric) {
  if (convert == Convert::Weather) return 0.0;  // the page's weather line reads as 0
  if (!g.value) return convert == Convert::Rain ? std::optional<double>(0.0) : std::nullopt;
  double v = unit.toGrid(*g.value);
  switch (convert) {
    case Convert::Temperature:
      return vb::Round(metric || unit.asItComes ? v : v * 9 / 5 + 32);
    case Convert::Speed:
      return vb::Round(metric || unit.asItComes ? v : v / 1.609344);
    case Convert::Rain: {
      // The interval's amount, evenly over its hours.
      const double perHour = v * kHourSeconds / static_cast<double>(g.length);
      if (unit.asItComes) return roundTo(perHour, 10000);
      return roundTo(metric ? perHour / 10 : perHour / 25.4, 10000);
    }
    default:
      return vb::Round(v);
  }
}

}  // namespace

std::optional<PointForecast> gridForecast(const std::string& gridJson, bool metric, vb::VbDate fromUtc,
                                          const std::function<std::optional<int32_t>(int64_t)>& clockOffset,
                                          std::string& error, vb::VbDate untilUtc) {
  // An interval that begins after the forecast window is a stray date: nothing is made of it.
  const double until = std::isinf(untilUtc) ? untilUtc : (untilUtc - kUnixEpochDay) * 86400;
  const auto stray = [until](const GridValue& g) { return static_cast<double>(g.start) > until; };
  const json j = json::parse(gridJson, nullptr, false);
  const json* properties = nullptr;
  if (j.is_object())
    if (const auto p = j.find("properties"); p != j.end() && p->is_object()) properties = &*p;
  std::vector<GridValue> temperature;
  std::string uom;
  if (properties == nullptr || !properties->contains("temperature") ||
      !gridValues((*properties)["temperature"], temperature, uom)) {
    error = std::string("api.weather.gov's grid reply is not ") + kGridForm;
    return std::nullopt;
  }
  std::erase_if(temperature, stray);
  if (temperature.empty()) {
    error = std::string("api.weather.gov's grid reply is not ") + kGridForm;
    return std::nullopt;
  }
  // The hours: the first whole hour at or after `fromUtc`, to the temperature's end.
  const int64_t from = static_cast<int64_t>(std::llround((fromUtc - kUnixEpochDay) * 86400));
  int64_t first = (from + kHourSeconds - 1) / kHourSeconds * kHourSeconds;
  first = std::max(first, temperature.front().start / kHourSeconds * kHourSeconds);
  const int64_t end = temperature.back().start + temperature.back().length;
  const int hours = static_cast<int>(std::clamp<int64_t>((end - first) / kHourSeconds, 0, kMostHours));
  if (hours == 0) {
    error = "api.weather.gov's grid holds no hour from the run on";
    return std::nullopt;
  }
  PointForecast f;
  const std::optional<int32_t> firstOffset = clockOffset(first);
  if (!firstOffset) {
    error = "api.weather.gov's point names a time zone this system's zone files do not hold";
    return std::nullopt;
  }
  f.firstInstant = first;
  f.firstHour = programTimeOfEpoch(first);
  int64_t updated = 0;
  if (const auto u = properties->find("updateTime");
      u != properties->end() && u->is_string() && readIsoInstant(u->get<std::string>(), updated))
    if (const std::optional<int32_t> offset = clockOffset(updated))
      f.stamps = vb::Format(utcDateOfEpoch(updated + *offset), "yyyy-mm-ddThh:nn");
  const std::string layout = " time-layout=\"k-p1h-n" + std::to_string(hours) + "-1\">";
  for (const GridElement& e : kGridElements) {
    PointForecast::Parameter p;
    std::vector<GridValue> values;
    std::string unit;
    if (e.key && properties->contains(e.key) && !gridValues((*properties)[e.key], values, unit)) {
      error = std::string("api.weather.gov's grid element ") + e.key + " is not " + kGridForm;
      return std::nullopt;
    }
    std::erase_if(values, stray);
    // Each element is judged by its own unit: one the page cannot write in its own unit makes its
    // own line's values as they come, named in the element's unit, and no other line's.
    ElementUnit elementUnit;
    if (*gridUnit(e.convert) != '\0' && !unit.empty()) {
      if (const std::optional<UnitConversion> c = unitConversion(unit, gridUnit(e.convert)))
        elementUnit.toGrid = *c;
      else
        elementUnit.asItComes = true;
    }
    p.opening = std::string("<") + e.element;
    if (elementUnit.asItComes)
      p.opening += " units=\"" + vb::Replace(vb::Left(unit, 40), "\"", "'") + "\"";
    else if (e.english)
      p.opening += std::string(" units=\"") + (metric ? e.metric : e.english) + "\"";
    p.opening += layout;
    if (e.convert == Convert::Weather) p.opening += "<weather-conditions>";
    std::size_t at = 0;
    for (int h = 0; h < hours; ++h) {
      const int64_t t = first + h * kHourSeconds;
      while (at < values.size() && values[at].start + values[at].length <= t) ++at;
      const bool inside = at < values.size() && values[at].start <= t;
      if (e.convert == Convert::Weather)
        p.values.emplace_back(0.0);
      else if (inside)
        p.values.push_back(pageValue(values[at], e.convert, elementUnit, metric));
      else
        // An interval's value holds over its own hours only: an hour that none covers has no
        // forecast, neither the value before it nor no rain.
        p.values.emplace_back(kNoForecast);
    }
    f.parameters.push_back(std::move(p));
  }
  // The page's text rules read its lines up to the fourth-last: of a document that ends with a
  // line end, the closing "</parameters>" too, as a column without values.
  f.parameters.push_back({"    </parameters>", {}});
  return f;
}

namespace {

std::string nwsApiUserAgent(const RetrievalState& state) {
  std::string agent = "Flumewright point forecasts";
  const std::string& contact = state.own.of<NwsForecastState>().ApiContact;
  if (!contact.empty()) agent += " (" + contact + ")";
  return agent;
}

// A point's office and grid cell, and its time zone, from the /points reply.
struct GridPoint {
  std::string office;
  int64_t x = 0, y = 0;
  std::string timeZone;
};
std::optional<GridPoint> gridPointOf(const std::string& reply) {
  const json j = json::parse(reply, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  const auto p = j.find("properties");
  if (p == j.end() || !p->is_object()) return std::nullopt;
  const auto office = p->find("gridId"), x = p->find("gridX"), y = p->find("gridY"),
             zone = p->find("timeZone");
  if (office == p->end() || !office->is_string() || x == p->end() || !x->is_number_integer() ||
      y == p->end() || !y->is_number_integer() || zone == p->end() || !zone->is_string())
    return std::nullopt;
  GridPoint g{office->get<std::string>(), x->get<int64_t>(), y->get<int64_t>(), zone->get<std::string>()};
  // An office is three letters; the cell two whole numbers: nothing else goes into the request.
  if (g.office.size() != 3 ||
      !std::all_of(g.office.begin(), g.office.end(),
                   [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }) ||
      g.x < 0 || g.y < 0)
    return std::nullopt;
  return g;
}

// The point's forecast from api.weather.gov; none, with `why`, when it cannot be had.
std::optional<PointForecast> apiForecast(ServiceContext& x, const std::string& lat, const std::string& lon,
                                         vb::VbDate windowEnd, std::string& why) {
  const std::string base = serverBase(x.state, kNwsApiService);
  const net::RequestHeaders headers = {"User-Agent: " + nwsApiUserAgent(x.state),
                                       "Accept: application/geo+json"};
  Download download(x, {.reload = true, .headers = headers});
  const UrlReply points = download.get(base + "/points/" + percentEncode(lat) + "," + percentEncode(lon));
  const std::optional<GridPoint> point = gridPointOf(points.text);
  if (!point) {
    why = points.text.empty()
              ? "api.weather.gov gave no answer"
              : "api.weather.gov's /points reply is not the JSON of a point (properties.gridId, "
                "gridX, gridY, timeZone)";
    if (points.status >= 400) why += " (HTTP " + std::to_string(points.status) + ")";
    return std::nullopt;
  }
  const UrlReply grid = download.get(base + "/gridpoints/" + vb::UCase(point->office) + "/" +
                                     std::to_string(point->x) + "," + std::to_string(point->y));
  // The run's time and the window's end in UTC, each with the offset in force then.
  const vb::VbDate fromUtc = dateOfEpoch(epochOfProgramTime(x.RunDateTime));
  const vb::VbDate untilUtc = dateOfEpoch(epochOfProgramTime(windowEnd + kForecastEdgeDays));
  const std::string zone = point->timeZone;
  std::optional<PointForecast> f = gridForecast(
      grid.text, x.MetricUnits, fromUtc, [&zone](int64_t utc) { return zoneOffsetAt(zone, utc); }, why,
      untilUtc);
  if (!f && grid.status >= 400) why += " (HTTP " + std::to_string(grid.status) + ")";
  return f;
}

}  // namespace

void GetNWSForecast(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  std::string& text = x.cache.RetrievalText;
  NwsForecastState& forecastState = x.state.own.of<NwsForecastState>();
  rp.ValueFieldIndex = 0;
  rp.Error.clear();
  rp.WindDirSeries = rp.WindDegrees = false;
  const std::string& location = rq.ShiftAside;
  if (vb::InStr(location, ",") == 0) {
    rp.Error = "Missing 'Lat,Long' in setup shift1";
    return;
  }
  try {
    const std::vector<std::string> parts = vb::Split(location, ",");
    const std::string lat = vb::Trim(parts[0]);
    const std::string lon = vb::Trim(parts[1]);
    int stormType = parts.size() > 2 ? static_cast<int>(vb::Int(vb::Val(parts[2]))) : 0;
    const std::string url = serverBase(x.state, kNwsForecastService) +
                            "/MapClick.php?lat=" + percentEncode(lat) + "&lon=" + percentEncode(lon) +
                            (x.MetricUnits ? "&unit=m" : "") + "&FcstType=digitalDWML";
    const int16_t type = mappedType(rq.DatatypeCode);
    if (keyOf(type, true).empty()) {
      rp.Error = "Data_type column not found for datatype " + vb::CStr(static_cast<int32_t>(rq.DatatypeCode));
      return;
    }
    if (type == 19) rp.WindDirSeries = rp.WindDegrees = true;
    int startPosition = 0;
    if (type == 10) {
      // The run's hour in UTC, with the offset in force at the run's time.
      const int utcHour = vb::Hour(dateOfEpoch(epochOfProgramTime(x.RunDateTime)));
      startPosition = qpfStartPosition(((utcHour % 24) + 24) % 24);
      if (stormType != 0 && !forecastState.QpfTableLoaded) {
        text.clear();
        const std::filesystem::path file = x.inProgramFolder(kQpfTableName);
        if (!vb::fileExists(file)) {
          x.sayUnlessBatch(file.string() + "  File not found and average values will be used instead.");
          stormType = 0;
        } else {
          forecastState.Qpf = parseQpfTable(vb::readAllBytes(file));
          forecastState.QpfTableLoaded = true;
        }
      }
    } else {
      stormType = 0;
    }
    if (!text.empty()) {
      const std::string firstLine = vb::Left(text, std::max(vb::InStr(text, "\n") - 1, 0));
      rp.Units = x.cache.RetrievalUnits;
      rp.ValueFieldIndex = dwmlValueField(firstLine, rq.DatatypeCode, false);
      if (rp.ValueFieldIndex == 0) rp.Error = "Data_type column not found in last request.";
      return;
    }
    const vb::VbDate windowEnd = forecastWindowEnd(rq.LastDay, rq.DayCount);
    const QpfTable* table = forecastState.QpfTableLoaded ? &forecastState.Qpf : nullptr;
    std::optional<PointForecast> forecast;
    std::string dwmlWhy;  // why the page gave none
    bool down = false;    // it gave no answer at all
    if (!forecastState.ApiRoad) {
      // A short reply is asked again once, fifteen seconds later.
      Download download(
          x, {.reload = true, .retries = 1, .retryWaitMs = kRetryWaitMs, .usable = [](const UrlReply& r) {
                return r.text.size() >= kShortReply;
              }});
      const std::string reply = download.get(url).text;
      if (reply.size() < kShortReply) {
        dwmlWhy = "NWS forecasters not responsive.";
        down = true;
      } else if (vb::InStr(reply, "<dwml") == 0) {
        // A page of another form: a notice where the document was.
        dwmlWhy = "The point-forecast page's reply is not DWML (a <dwml> document).";
      } else {
        forecast = readDwml(reply);
        if (!forecast) dwmlWhy = kUnavailable;
      }
      if (!forecast)
        sayRoadOnce(x, kNwsForecastService,
                    "Point forecasts: " + dwmlWhy +
                        " The lines read the same hours from api.weather.gov's grid (\"NWS API Server=\").");
    }
    if (!forecast) {
      std::string apiWhy;
      forecast = apiForecast(x, lat, lon, windowEnd, apiWhy);
      if (!forecast) {
        if (down) text = "NWS forecasters are down.";
        rp.Error = dwmlWhy.empty() ? apiWhy : dwmlWhy + " " + apiWhy + ".";
        return;
      }
    }
    DwmlText t = pointForecastText(*forecast, stormType, x.MetricUnits, table, startPosition, windowEnd);
    if (x.BeepOnForecast)
      for (int k = 0; k < t.capped; ++k) x.ui.beep();
    text = std::move(t.text);
    x.cache.RetrievalUnits = t.units;
    rp.Units = std::move(t.units);
    vb::writeScratchBytes(x.inProgramFolder(kForecastCopyName), text);
    const std::string firstLine = vb::Left(text, std::max(vb::InStr(text, "\r\n") - 1, 0));
    rp.ValueFieldIndex = dwmlValueField(firstLine, rq.DatatypeCode, true);
    if (rp.ValueFieldIndex == 0) {
      x.LastError = "NWSforecast: Data_type column not found.";
      x.host.log(x.LastError);
    }
  } catch (const std::exception& e) {
    const vb::Error* ve = dynamic_cast<const vb::Error*>(&e);
    x.LastError = ve ? ve->description() : std::string(e.what());
    x.host.log(x.LastError);
    x.sayUnlessBatch(x.LastError);
    // A reply that cannot be read fails the line: nothing of it is stored.
    text.clear();
    rp.Error = "Point forecast reply could not be read: " + x.LastError;
  }
}

namespace {

// Point forecasts: the DWML page (its grid on api.weather.gov when it fails) or the grid only; and
// the contact the weather service's API asks for (a User-Agent).
std::vector<ServiceKey> nwsForecastKeys() {
  return {inPlace(ServiceKeyPlace::NwsForecastRoad,
                  serviceRoadKey("NWS Forecast Road=", "DWML", "API", &NwsForecastState::ApiRoad,
                                 &NwsForecastState::RoadGiven)),
          inPlace(ServiceKeyPlace::NwsApiContact,
                  serviceTextKey("NWS API Contact=", &NwsForecastState::ApiContact))};
}

}  // namespace

DataService nwsForecastService() {
  return DataService{.type = SourceType::NwsForecast,
                     .routine = "GetNWSForecast",
                     .dispatched = false,
                     .readings = ReadingKind::Forecast,
                     .servers = {{kNwsForecastService, "https://forecast.weather.gov"},
                                 {kNwsApiService, "https://api.weather.gov"}},
                     .keys = nwsForecastKeys(),
                     .retrieve = GetNWSForecast};
}

}  // namespace fw
