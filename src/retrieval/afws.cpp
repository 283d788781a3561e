#include "retrieval/afws.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "common/time_zone.h"

#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "retrieval/field_text.h"
#include "retrieval/iso_instant.h"
#include "retrieval/line_steps.h"
#include "retrieval/request_template.h"
#include "retrieval/river_forecast.h"
#include "retrieval/service_servers.h"
#include "retrieval/service_steps.h"
#include "session/service_keys.h"

namespace fw {

namespace {

constexpr const char* kPageTemplate =
    "/ahps2/hydrograph_to_xml.php?gage=MYGAGE&output=tabular&fcst_type=PRECIP&time_zone=EDT";
constexpr int kDateCellLength = 11;          // "mm/dd hh:mm"
constexpr const char* kDefaultZone = "EDT";  // the page template's own zone
constexpr const char* kNwpsForm =
    "the NWPS stageflow JSON (an \"observed\" object with a \"data\" list of validTime, primary and "
    "secondary)";

struct ZoneCode {
  const char* code;
  double standardHours;
  bool daylight;
};
// The zones of the AHPS page's time_zone choice: a standard or a daylight code names the zone.
constexpr ZoneCode kZones[] = {{"EST", -5, true},  {"EDT", -5, true},  {"CST", -6, true},   {"CDT", -6, true},
                               {"MST", -7, true},  {"MDT", -7, true},  {"PST", -8, true},   {"PDT", -8, true},
                               {"AKST", -9, true}, {"AKDT", -9, true}, {"HST", -10, false}, {"UTC", 0, false},
                               {"GMT", 0, false},  {"Z", 0, false}};

// The row time of a date cell: the page gives no year, so the row takes the one that puts it
// on or before the run day (a day later allowed for a page in a zone ahead of ours). In a
// window from December into January the January rows are in the run day's year and the
// December rows in the year before. None for a cell that is not a date.
std::optional<vb::VbDate> cellTime(const std::string& cell, int32_t runDay) {
  if (vb::InStr(cell, ":") == 0) return std::nullopt;
  const std::string text = vb::Left(cell, kDateCellLength);
  const int year = vb::Year(runDay);
  std::optional<vb::VbDate> when = vb::parseDate(vb::CStr(year) + "/" + text);
  if (when && vb::Int(*when) > runDay + 1) when = vb::parseDate(vb::CStr(year - 1) + "/" + text);
  return when;
}

}  // namespace

std::optional<AfwsZone> afwsZone(const std::string& code) {
  const std::string upper = vb::UCase(vb::Trim(code));
  for (const ZoneCode& z : kZones)
    if (upper == z.code) return AfwsZone{z.standardHours, z.daylight};
  return std::nullopt;
}

vb::VbDate afwsZoneTime(const AfwsZone& zone, vb::VbDate utc) {
  const vb::VbDate standard = vb::roundToSecond(utc + zone.standardHours / 24.0);
  if (!zone.daylight) return standard;
  // US daylight time: from 02:00 standard time on the second Sunday of March to 02:00 daylight
  // time (01:00 standard) on the first Sunday of November.
  const int year = vb::Year(standard);
  const vb::VbDate begins = NthWeekday(year, 3, 2, 1) + 2.0 / 24;
  const vb::VbDate ends = NthWeekday(year, 11, 1, 1) + 1.0 / 24;
  return standard >= begins && standard < ends ? vb::roundToSecond(standard + 1.0 / 24) : standard;
}

ServiceClock afwsClock(const AfwsZone& zone) {
  const auto standard = static_cast<int32_t>(std::llround(zone.standardHours * 3600));
  if (!zone.daylight) return ServiceClock::fixedOffset(standard);
  // The rule afwsZoneTime keeps, as a rule text: standard time west of UTC by the zone's hours,
  // daylight time an hour ahead of it from 02:00 on the second Sunday of March to 02:00 on the
  // first Sunday of November.
  const int32_t west = -standard;
  std::string offset = std::to_string(west / 3600);
  if (const int32_t minutes = std::abs(west % 3600) / 60; minutes != 0)
    offset += (minutes < 10 ? ":0" : ":") + std::to_string(minutes);
  return ServiceClock::zone("<STD>" + offset + "<DST>,M3.2.0,M11.1.0");
}

namespace {

// One series of the observed object, as the reply names it: "primary" or "secondary", its name
// and its unit.
struct NwpsSeries {
  const char* key;
  std::string name, unit;
};

std::string stringField(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// What the reply gives, for a text: "\"Stage\" (ft) and \"Flow\" (kcfs)".
std::string seriesList(const std::vector<NwpsSeries>& series) {
  std::string list;
  for (std::size_t k = 0; k < series.size(); ++k) {
    if (k > 0) list += k + 1 == series.size() ? " and " : ", ";
    // The reply's own words, as far as a log line needs them.
    list += "\"" + fieldText(vb::Left(series[k].name, 40)) + "\"";
    if (!series[k].unit.empty()) list += " (" + fieldText(vb::Left(series[k].unit, 40)) + ")";
  }
  return list.empty() ? std::string("no named series") : list;
}

}  // namespace

AfwsText afwsNwpsTransform(const std::string& reply, const std::string& stationCode,
                           const std::string& parameter, const AfwsZone& zone, int32_t beginDay) {
  using nlohmann::json;
  AfwsText out{stationCode + "\n", {}, {}};
  if (reply.find_first_not_of(" \t\r\n") == std::string::npos) return out;  // nothing came
  const json j = json::parse(reply, nullptr, false);
  const json* observed = nullptr;
  const json* data = nullptr;
  if (j.is_object()) {
    const auto o = j.find("observed");
    if (o != j.end() && o->is_object()) {
      observed = &*o;
      const auto list = o->find("data");
      if (list != o->end() && list->is_array()) data = &*list;
    }
  }
  if (data == nullptr) {
    out.formError = std::string("AFWS's reply is not ") + kNwpsForm +
                    " that \"AFWS Road=NWPS\" reads; nothing was stored";
    return out;
  }
  // The series the reply names; the line's parameter picks one by its name ("Stage", "Flow").
  std::vector<NwpsSeries> series;
  for (const char* key : {"primary", "secondary"}) {
    NwpsSeries s{key, stringField(*observed, (std::string(key) + "Name").c_str()),
                 stringField(*observed, (std::string(key) + "Units").c_str())};
    if (!vb::Trim(s.name).empty()) series.push_back(std::move(s));
  }
  const std::string wanted = vb::LCase(vb::Trim(parameter));
  const NwpsSeries* picked = nullptr;
  for (const NwpsSeries& s : series)
    if (!wanted.empty() && vb::LCase(vb::Trim(s.name)) == wanted) picked = &s;
  if (picked == nullptr) {
    out.formError =
        "AFWS's gauge API (the NWPS stageflow reply) gives stage and flow, no precipitation: this "
        "gauge's series are " +
        seriesList(series) + ", and the line's parameter \"" + vb::Left(parameter, 40) +
        "\" (its rsite parameter_code) names none of them; nothing was stored";
    return out;
  }
  out.unit = picked->unit;
  // The list's order is not promised: the readings by their time, a repeated time keeping its first.
  std::map<int64_t, double> readings;
  for (const json& r : *data) {
    if (!r.is_object()) continue;
    const auto time = r.find("validTime");
    const auto value = r.find(picked->key);
    int64_t epoch = 0;
    if (time == r.end() || !time->is_string() || value == r.end() || !value->is_number() ||
        !readIsoInstant(time->get<std::string>(), epoch))
      continue;
    // The gauge API's mark is no reading; any other number is one, however low.
    if (value->get<double>() == kNwpsMissing) continue;
    readings.emplace(epoch, value->get<double>());
  }
  for (const auto& [epoch, value] : readings) {
    const vb::VbDate when = afwsZoneTime(zone, utcDateOfEpoch(epoch));
    if (vb::Int(when) < beginDay) continue;
    out.text += "Z\t" + vb::Format(when, "yyyy-mm-dd hh:mm") + "\t" + vb::CStr(value) + "\n";
  }
  return out;
}

std::string afwsRequest(const std::string& gauge, const std::string& timeZone, const std::string& product) {
  std::vector<std::pair<std::string, std::string>> values = {{"MYGAGE", percentEncode(gauge)},
                                                             {"PRECIP", percentEncode(product)}};
  if (!timeZone.empty()) values.push_back({"EDT", percentEncode(timeZone)});
  return fillTemplate(kPageTemplate, values);
}

std::string afwsTransform(const std::string& page, const std::string& stationCode, int32_t beginDay,
                          int32_t runDay) {
  std::string out = stationCode + "\n";
  const std::vector<std::string> cells = vb::Split(page, "<td nowrap>");
  if (cells.size() < 2) return out;
  bool started = false;
  // Cell 0 is the page before the table; the rows are listed newest first.
  for (std::size_t i = cells.size() - 1; i >= 1; --i) {
    const std::optional<vb::VbDate> when = cellTime(cells[i], runDay);
    if (!when) continue;
    if (!started && vb::Int(*when) < beginDay) continue;
    started = true;
    const double amount = i + 1 < cells.size() ? vb::Val(cells[i + 1]) : 0.0;
    out += "Z\t" + vb::Format(*when, "yyyy-mm-dd hh:mm") + "\t" + vb::CStr(amount) + "\n";
  }
  return out;
}

void GetAFWS(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  x.cache.RetrievalText.clear();
  rp.ValueFieldIndex = 0;
  rp.DateFieldIndex = 1;
  if (!x.RealtimeMode) {
    notify(x, "AFWS does not support historical data");
    return;
  }
  if (!rq.UnitValues) {
    notify(x, "AFWS does not support daily's");
    return;
  }
  const int32_t runDay = static_cast<int32_t>(x.RunDay);
  const int32_t beginDay = runDay - rq.DayCount;
  const std::vector<std::string> parts = vb::Split(rq.StationId, "-");
  if (parts.size() < 2) return;
  rp.ValueFieldIndex = 2;
  if (!x.state.own.of<AfwsState>().AhpsRoad) {
    const std::string zoneCode = parts.size() > 2 ? parts[2] : std::string(kDefaultZone);
    const std::optional<AfwsZone> zone = afwsZone(zoneCode);
    x.cache.RetrievalText = rq.StationId + "\n";
    if (!zone) {
      rp.Error =
          "AFWS time-zone code \"" + zoneCode +
          "\" is none of EST, EDT, CST, CDT, MST, MDT, PST, PDT, AKST, AKDT, HST, UTC; nothing was stored";
      return;
    }
    sayRoadOnce(x, kAfwsService,
                "AFWS lines read the NWPS gauge API (/nwps/v1/gauges/<gauge>/stageflow of \"NWPS Server=\"): "
                "the AHPS tabular pages were retired on 2024-05-28 (\"AFWS Road=AHPS\" still asks them).");
    const UrlReply reply = x.host.fetch(
        serverBase(x.state, kNwpsService) + "/nwps/v1/gauges/" + percentEncode(parts[1]) + "/stageflow",
        false, {});
    // A gauge the service does not serve (404) is an empty retrieval, as the page's road gave.
    if (reply.status == 404) return;
    // The readings are kept in the page's zone, not brought onto the program's clock.
    rp.ReadingsClock = afwsClock(*zone);
    AfwsText t = afwsNwpsTransform(reply.text, rq.StationId, rq.ParameterCode, *zone, beginDay);
    x.cache.RetrievalText = std::move(t.text);
    rp.Error = std::move(t.formError);
    nameUnit(rp.Units, rp.ValueFieldIndex, t.unit);
    return;
  }
  const std::string url =
      serverBase(x.state, kAfwsService) +
      afwsRequest(parts[1], parts.size() > 2 ? parts[2] : std::string(), rq.ParameterCode);
  const std::string page = x.fetchText(url);
  if (vb::InStr(page, "<td nowrap>") == 0 && vb::InStr(page, "\"observed\"") > 0) {
    // The gauge API's rows read by the page's rules would give no row, and no word of why.
    x.cache.RetrievalText = rq.StationId + "\n";
    rp.Error = std::string("AFWS's reply is ") + kNwpsForm +
               ", not the AHPS tabular page (cells \"<td nowrap>\") that \"AFWS Road=AHPS\" reads; nothing "
               "was stored";
    return;
  }
  x.cache.RetrievalText = afwsTransform(page, rq.StationId, beginDay, runDay);
  // The page's times are those of the zone it was asked in.
  if (const std::optional<AfwsZone> zone = afwsZone(parts.size() > 2 ? parts[2] : std::string(kDefaultZone)))
    rp.ReadingsClock = afwsClock(*zone);
}

namespace {

void afwsAfter(DispatchStep& d, const SourceReply& r) {
  setColumn(d.line.ValueColumns, 0, r.ValueFieldIndex);
}

// The water prediction service's gauge API or the retired AHPS tabular pages.
ServiceKey afwsRoadKey() {
  return inPlace(ServiceKeyPlace::AfwsRoad,
                 serviceRoadKey("AFWS Road=", "NWPS", "AHPS", &AfwsState::AhpsRoad, &AfwsState::RoadGiven));
}

}  // namespace

DataService afwsService() {
  return DataService{.type = SourceType::Afws,
                     .routine = "GetAFWS",
                     .keywords = {"AFWS"},
                     .label = "AFWS",
                     .icon = "NWS",
                     .dateIndex = 1,
                     .marks = {kNwpsMissing},
                     .servers = {{kAfwsService, "https://water.weather.gov"}},
                     .keys = {afwsRoadKey()},
                     .after = afwsAfter,
                     .retrieve = GetAFWS};
}

}  // namespace fw
