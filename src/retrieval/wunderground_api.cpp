#include "retrieval/wunderground_api.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "retrieval/iso_instant.h"
#include "retrieval/service_accounts.h"
#include "retrieval/service_servers.h"
#include "session/retrieval_state.h"

namespace fw {

namespace {

using nlohmann::json;

constexpr const char* kPwsForm = "the PWS API's JSON ({\"observations\": [...]})";
constexpr const char* kAsosForm = "the Iowa Mesonet's ASOS CSV (a \"station,valid,tmpf,...\" header line)";
constexpr const char* kMissing = "-99";

std::string query(const std::string& station, bool metric, const std::string& apiKey) {
  return "stationId=" + percentEncode(station) + "&format=json&units=" + (metric ? "m" : "e") +
         "&numericPrecision=decimal&apiKey=" + percentEncode(apiKey);
}

// The observations of a reply; nullptr when it is not the API's JSON.
const json* observationsOf(const json& j) {
  if (!j.is_object()) return nullptr;
  const auto list = j.find("observations");
  return list != j.end() && list->is_array() ? &*list : nullptr;
}

// The unit block of an observation (its key follows the units asked), and the key.
const json* unitBlockOf(const json& o, const char** key = nullptr) {
  for (const char* k : {"imperial", "metric", "metric_si", "uk_hybrid"})
    if (const auto b = o.find(k); b != o.end() && b->is_object()) {
      if (key != nullptr) *key = k;
      return &*b;
    }
  return nullptr;
}

// A member as the page's text: the number's text, "-99" for a null or an absent one.
std::string numberText(const json* object, const char* key) {
  if (object == nullptr) return kMissing;
  const auto v = object->find(key);
  if (v == object->end() || !v->is_number()) return kMissing;
  return vb::CStr(v->get<double>());
}

std::string textOf(const json& o, const char* key) {
  const auto t = o.find(key);
  return t != o.end() && t->is_string() ? t->get<std::string>() : std::string();
}

std::string localTimeOf(const json& o) {
  return textOf(o, "obsTimeLocal");
}

// An observation's time on the program's clock: its "obsTimeUtc"; without one, its "obsTimeLocal"
// in the station's zone ("tz"), or as it stands where the observation names none.
std::optional<vb::VbDate> observationTime(const json& o) {
  ToProgramClock utc(ServiceClock::utc());
  if (const auto t = readServiceTime(textOf(o, "obsTimeUtc"), utc)) return t;
  const std::string zone = textOf(o, "tz");
  ToProgramClock local(zone.empty() ? ServiceClock::asItStands() : ServiceClock::zone(zone));
  return readServiceTime(localTimeOf(o), local);
}

// The unit block's key, as the units of the columns it holds: the temperatures, the speeds, the
// pressure, the precipitation rate and total. The block is named for the units asked ("e" imperial,
// "m" metric, "s" metric_si, "h" uk_hybrid); imperial pressures are inches of mercury, the others
// hectopascals.
struct BlockUnits {
  const char* key;
  const char* temperature;
  const char* speed;
  const char* pressure;
  const char* rate;
  const char* depth;
};
constexpr BlockUnits kBlockUnits[] = {
    {"imperial", "degF", "mph", "inHg", "in/h", "in"},
    {"metric", "degC", "km/h", "hPa", "mm/h", "mm"},
    {"metric_si", "degC", "m/s", "hPa", "mm/h", "mm"},
    {"uk_hybrid", "degC", "mph", "hPa", "mm/h", "mm"},
};

WxPageText notTheForm(const char* form, const char* road) {
  WxPageText out;
  out.formError =
      std::string("Wunderground's reply is not ") + form + " that \"" + road + "\" reads; nothing was stored";
  return out;
}

}  // namespace

std::string pwsObservationsPath(const std::string& station, bool metric, const std::string& apiKey) {
  return "/v2/pws/observations/all/1day?" + query(station, metric, apiKey);
}

std::string pwsHourlyHistoryPath(const std::string& station, vb::VbDate day, bool metric,
                                 const std::string& apiKey) {
  return "/v2/pws/history/hourly?" + query(station, metric, apiKey) + "&date=" + vb::Format(day, "yyyymmdd");
}

std::string pwsDailyHistoryPath(const std::string& station, vb::VbDate day, bool metric, const std::string& apiKey) {
  return "/v2/pws/history/daily?" + query(station, metric, apiKey) + "&date=" + vb::Format(day, "yyyymmdd");
}

WxPageText pwsObservationsTable(const std::string& reply) {
  if (reply.find_first_not_of(" \t\r\n") == std::string::npos) return {};
  const json j = json::parse(reply, nullptr, false);
  const json* observations = observationsOf(j);
  if (observations == nullptr) return notTheForm(kPwsForm, "Wunderground Road=API");
  // Oldest first, by the instant each was taken.
  std::multimap<vb::VbDate, std::string> rows;
  const char* block = nullptr;  // the unit block's key, as the first observation names it
  for (const json& o : *observations) {
    if (!o.is_object()) continue;
    const std::optional<vb::VbDate> when = observationTime(o);
    if (!when) continue;
    const char* key = nullptr;
    const json* units = unitBlockOf(o, &key);
    if (block == nullptr) block = key;
    std::string row = vb::Format(*when, "yyyy/mm/dd hh:nn");
    for (const std::string& value :
         {numberText(units, "tempAvg"), numberText(units, "dewptAvg"), numberText(&o, "humidityAvg"),
          numberText(&o, "winddirAvg"), numberText(units, "windspeedAvg"), numberText(units, "windgustAvg"),
          numberText(units, "pressureMax"), numberText(units, "precipRate"), numberText(units, "precipTotal"),
          numberText(&o, "uvHigh"), numberText(&o, "solarRadiationHigh")})
      row += "," + value;
    rows.emplace(*when, row + ",-1,-1\n");
  }
  WxPageText out;
  out.text =
      "\nTime,tempAvg,dewptAvg,humidityAvg,winddirAvg,windspeedAvg,windgustAvg,pressureMax,Precip. Rate.,"
      "precipTotal,UV,solarRadiationHigh, aa, bb\n";
  for (const auto& [when, row] : rows) out.text += row;
  // The units the block's key names, by the table's columns (a value line's field is the column
  // and 1).
  for (const BlockUnits& b : kBlockUnits)
    if (block != nullptr && std::string_view(b.key) == block)
      out.units = {{1, b.temperature}, {2, b.temperature}, {5, b.speed}, {6, b.speed},
                   {7, b.pressure},    {8, b.rate},        {9, b.depth}};
  return out;
}

WxPageText pwsDailyRows(const std::string& reply, bool metric, bool withHeader) {
  WxPageText out;
  if (withHeader)
    out.text = metric ? "\nDate,TemperatureHighC,TemperatureAvgC,TemperatureLowC,DewpointHighC,DewpointAvgC,"
                        "DewpointLowC,HumidityHigh,HumidityAvg,HumidityLow,PressureMaxhPa,PressureMinhPa,"
                        "WindSpeedMaxKMH,WindSpeedAvgKMH,GustSpeedMaxKMH,PrecipitationSumMM\n"
                      : "\nDate,TemperatureHighF,TemperatureAvgF,TemperatureLowF,DewpointHighF,DewpointAvgF,"
                        "DewpointLowF,HumidityHigh,HumidityAvg,HumidityLow,PressureMaxIn,PressureMinIn,"
                        "WindSpeedMaxMPH,WindSpeedAvgMPH,GustSpeedMaxMPH,PrecipitationSumIn\n";
  if (reply.find_first_not_of(" \t\r\n") == std::string::npos) return out;
  const json j = json::parse(reply, nullptr, false);
  const json* observations = observationsOf(j);
  if (observations == nullptr) {
    out.formError = notTheForm(kPwsForm, "Wunderground Road=API").formError;
    return out;
  }
  for (const json& o : *observations) {
    if (!o.is_object()) continue;
    const std::string local = localTimeOf(o);
    if (local.size() < 10) continue;
    const json* u = unitBlockOf(o);
    std::string row = local.substr(0, 10);
    for (const std::string& value :
         {numberText(u, "tempHigh"), numberText(u, "tempAvg"), numberText(u, "tempLow"), numberText(u, "dewptHigh"),
          numberText(u, "dewptAvg"), numberText(u, "dewptLow"), numberText(&o, "humidityHigh"),
          numberText(&o, "humidityAvg"), numberText(&o, "humidityLow"), numberText(u, "pressureMax"),
          numberText(u, "pressureMin"), numberText(u, "windspeedHigh"), numberText(u, "windspeedAvg"),
          numberText(u, "windgustHigh"), numberText(u, "precipTotal")})
      row += "," + value;
    out.text += row + "\n";
  }
  return out;
}

std::string asosDailyPath(const std::string& station, vb::VbDate firstDay, vb::VbDate lastDay) {
  return "/cgi-bin/request/asos.py?station=" + percentEncode(station) +
         "&data=tmpf&data=dwpf&data=relh&data=drct&data=sped&data=mslp&data=p01i&data=vsby&year1=" +
         vb::Format(firstDay, "yyyy") + "&month1=" + vb::Format(firstDay, "mm") + "&day1=" +
         vb::Format(firstDay, "dd") + "&year2=" + vb::Format(lastDay, "yyyy") + "&month2=" +
         vb::Format(lastDay, "mm") + "&day2=" + vb::Format(lastDay, "dd") +
         "&tz=Etc%2FUTC&format=onlycomma&latlon=no&direct=no&report_type=2";
}

namespace {

// One quantity of a day: its readings.
struct Readings {
  std::vector<double> v;
  void add(const std::optional<double>& x) {
    if (x) v.push_back(*x);
  }
  std::string max(double step) const { return v.empty() ? "" : vb::CStr(vb::Round(*std::max_element(v.begin(), v.end()) / step) * step); }
  std::string min(double step) const { return v.empty() ? "" : vb::CStr(vb::Round(*std::min_element(v.begin(), v.end()) / step) * step); }
  std::string mean(double step) const {
    if (v.empty()) return "";
    double sum = 0;
    for (double x : v) sum += x;
    return vb::CStr(vb::Round(sum / static_cast<double>(v.size()) / step) * step);
  }
};

struct AsosDay {
  Readings temperature, dewPoint, humidity, pressure, visibility, speed;
  double rain = 0;
  bool anyRain = false;
  double east = 0, north = 0;  // the wind's directions as unit vectors, summed
  bool anyDirection = false;
};

// A field of the CSV: none for "M", an empty or a text that is no number; a trace ("T") is 0.
std::optional<double> asosValue(const std::string& field) {
  const std::string t = vb::Trim(field);
  if (t == "T") return 0.0;
  if (t.empty() || t == "M") return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> scaled(const std::optional<double>& v, double factor, double shift = 0) {
  if (!v) return std::nullopt;
  return *v * factor + shift;
}

}  // namespace

WxPageText asosDailySummary(const std::string& reply, int32_t firstDay, int32_t lastDay, bool metric) {
  WxPageText out;
  if (reply.find_first_not_of(" \t\r\n") == std::string::npos) return out;
  std::vector<std::string> lines = vb::Split(reply, "\n");
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  const std::vector<std::string> names = vb::Split(lines[0], ",");
  const auto column = [&names](const char* name) -> int {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (vb::Trim(names[i]) == name) return static_cast<int>(i);
    return -1;
  };
  const int valid = column("valid");
  const int tmpf = column("tmpf"), dwpf = column("dwpf"), relh = column("relh"), drct = column("drct"),
            sped = column("sped"), mslp = column("mslp"), p01i = column("p01i"), vsby = column("vsby");
  if (column("station") != 0 || valid < 0 || tmpf < 0) {
    out.formError = std::string("The Iowa Mesonet's reply is not ") + kAsosForm +
                    " that an airport's daily values are read from; nothing was stored";
    return out;
  }
  std::map<int32_t, AsosDay> days;
  // Each observation's day on the program's clock, with the offset in force at its time.
  ToProgramClock clock(ServiceClock::utc());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = vb::Split(lines[i], ",");
    if (f.size() != names.size()) continue;
    const std::optional<vb::VbDate> utc = vb::parseDate(f[static_cast<std::size_t>(valid)]);
    if (!utc) continue;
    const int32_t day = static_cast<int32_t>(vb::Int(clock.fromEpoch(epochOfDate(*utc))));
    if (day < firstDay || day > lastDay) continue;
    const auto at = [&f](int c) { return c < 0 ? std::optional<double>() : asosValue(f[static_cast<std::size_t>(c)]); };
    AsosDay& d = days[day];
    // Metric: Celsius, hectopascals, kilometres, km an hour, millimetres.
    d.temperature.add(metric ? scaled(at(tmpf), 5.0 / 9, -160.0 / 9) : at(tmpf));
    d.dewPoint.add(metric ? scaled(at(dwpf), 5.0 / 9, -160.0 / 9) : at(dwpf));
    d.humidity.add(at(relh));
    d.pressure.add(metric ? at(mslp) : scaled(at(mslp), 0.0295299830714));
    d.visibility.add(metric ? scaled(at(vsby), 1.609344) : at(vsby));
    d.speed.add(metric ? scaled(at(sped), 1.609344) : at(sped));
    if (const std::optional<double> rain = at(p01i)) {
      d.rain += metric ? *rain * 25.4 : *rain;
      d.anyRain = true;
    }
    const std::optional<double> direction = at(drct), speed = at(sped);
    if (direction && speed && *speed > 0) {
      d.east += std::sin(*direction * M_PI / 180);
      d.north += std::cos(*direction * M_PI / 180);
      d.anyDirection = true;
    }
  }
  out.text = metric ? "\nDate,Max TemperatureC,Mean TemperatureC,Min TemperatureC,Max Dew PointC,MeanDew PointC,"
                      "Min DewpointC,Max Humidity, Mean Humidity, Min Humidity, Max Sea Level PressurehPa, Mean "
                      "Sea Level PressurehPa, Min Sea Level PressurehPa, Max VisibilityKm, Mean VisibilityKm, Min "
                      "VisibilityKm, Max Wind SpeedKm/h, Mean Wind SpeedKm/h, Max Gust SpeedKm/h,Precipitationmm, "
                      "CloudCover, Events, WindDirDegrees\n"
                    : "\nDate,Max TemperatureF,Mean TemperatureF,Min TemperatureF,Max Dew PointF,MeanDew PointF,"
                      "Min DewpointF,Max Humidity, Mean Humidity, Min Humidity, Max Sea Level PressureIn, Mean "
                      "Sea Level PressureIn, Min Sea Level PressureIn, Max VisibilityMiles, Mean VisibilityMiles, "
                      "Min VisibilityMiles, Max Wind SpeedMPH, Mean Wind SpeedMPH, Max Gust SpeedMPH,"
                      "PrecipitationIn, CloudCover, Events, WindDirDegrees\n";
  const double pressureStep = metric ? 1 : 0.01;
  for (const auto& [day, d] : days) {
    std::string direction;
    if (d.anyDirection) {
      double degrees = std::atan2(d.east, d.north) * 180 / M_PI;
      if (degrees < 0) degrees += 360;
      direction = vb::CStr(vb::Round(degrees));
    }
    const std::vector<std::string> fields = {
        vb::Format(static_cast<vb::VbDate>(day), "yyyy-mm-dd"), d.temperature.max(1), d.temperature.mean(1),
        d.temperature.min(1), d.dewPoint.max(1), d.dewPoint.mean(1), d.dewPoint.min(1), d.humidity.max(1),
        d.humidity.mean(1), d.humidity.min(1), d.pressure.max(pressureStep), d.pressure.mean(pressureStep),
        d.pressure.min(pressureStep), d.visibility.max(1), d.visibility.mean(1), d.visibility.min(1),
        d.speed.max(1), d.speed.mean(1), "", d.anyRain ? vb::CStr(vb::Round(d.rain * 100) / 100) : "", "", "",
        direction};
    out.text += vb::Join(fields, ",") + "\n";
  }
  return out;
}

std::string wundergroundKeyProblem(const RetrievalState& state) {
  if (!state.own.of<WundergroundState>().ApiKey.empty()) return {};
  return needsAccountText(kWundergroundService) + " (\"Wunderground API Key=\" is not given)";
}

}  // namespace fw
