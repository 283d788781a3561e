#include "retrieval/river_forecast.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/service_clock.h"
#include "platform/net/net.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "retrieval/download_policy.h"
#include "retrieval/iso_instant.h"
#include "retrieval/service_servers.h"
#include "retrieval/service_steps.h"

namespace fw {

namespace {

constexpr int kTransferLimitMs = 20000;
constexpr size_t kShortReply = 250;
constexpr int kRetryWaitMs = 15000;
constexpr double kFiveMinutes = 5.0 / 1440;

std::string row(vb::VbDate t, double v) {
  return "Z\t" + vb::Format(t, "yyyy-mm-dd hh:mm") + "\t" + vb::CStr(v) + "\t\n";
}

// The reply's sections, each with its own series and units.
constexpr const char* kSections[] = {"observed", "forecast"};

std::string stringField(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One point of a section: its time (UTC) and value; the service's mark where it has none.
struct Point {
  vb::VbDate utc;
  vb::VbDate date;  // on the program's clock
  double value;
};

// The unit the points are drawn in, from the units the sections name for the series (flows in
// thousands are drawn in cfs), and the factor that brings each section's values into it. A section
// naming no unit is in the other's; two units that cannot be brought to one fail the reply.
struct DrawnUnit {
  std::string unit;
  double factor[2] = {1, 1};
  std::string error;
};
DrawnUnit drawnUnit(const std::string (&named)[2]) {
  DrawnUnit d;
  std::string units[2] = {named[0].empty() ? named[1] : named[0], named[1].empty() ? named[0] : named[1]};
  d.unit = units[1];  // the forecast's own, where it names one
  if (d.unit.empty()) return d;
  if (sameUnit(d.unit, "kcfs")) d.unit = "cfs";
  for (int k = 0; k < 2; ++k) {
    const std::optional<UnitConversion> c = unitConversion(units[k], d.unit);
    if (!c || c->offset != 0) {
      d.error = "The river forecast's observed values are in \"" + vb::Left(units[0], 40) +
                "\" and its forecast in \"" + vb::Left(units[1], 40) +
                "\", which are not one unit the program can bring the other to; nothing was stored";
      return d;
    }
    d.factor[k] = c->scale;
  }
  return d;
}

}  // namespace

NwpsText nwpsTransform(const std::string& reply, int16_t dataType, vb::VbDate windowStart,
                       vb::VbDate windowEnd, ToProgramClock& fromUtc) {
  using nlohmann::json;
  NwpsText out;
  if (reply.find_first_not_of(" \t\r\n") == std::string::npos) {
    out.error = "Flow Forecast error";  // nothing came: no forecast
    return out;
  }
  const json j = json::parse(reply, nullptr, false);
  if (!j.is_object()) {
    out.error = kNwpsNotJson;
    return out;
  }
  const json* sections[2] = {nullptr, nullptr};
  bool issued = false;
  for (int k = 0; k < 2; ++k) {
    const auto it = j.find(kSections[k]);
    if (it == j.end() || !it->is_object()) continue;
    sections[k] = &*it;
    issued = issued || it->contains("issuedTime");
  }
  if (!issued) {
    out.error = "Flow Forecast error";
    return out;
  }
  // The flow (data type 1) is the secondary series, any other data type the stage, the primary;
  // each section names its own unit for it.
  const char* series = dataType == 1 ? "secondary" : "primary";
  const std::string unitKey = std::string(series) + "Units";
  const std::string named[2] = {sections[0] ? stringField(*sections[0], unitKey.c_str()) : std::string(),
                                sections[1] ? stringField(*sections[1], unitKey.c_str()) : std::string()};
  const DrawnUnit drawn = drawnUnit(named);
  if (!drawn.error.empty()) {
    out.error = drawn.error;
    return out;
  }
  out.unit = drawn.unit;
  // When the forecast was issued: an alert on it says so.
  const auto onProgramClock = [&fromUtc](vb::VbDate utc) { return fromUtc(utc).value_or(utc); };
  if (int64_t epoch = 0; sections[1] && readIsoInstant(stringField(*sections[1], "issuedTime"), epoch))
    out.issued = onProgramClock(utcDateOfEpoch(epoch));
  out.text = "NWS forecast datatype " + vb::CStr(static_cast<int32_t>(dataType)) + "\n";
  // The points in time order: the lists' order is not promised, and a segment runs from one point
  // to the next later one.
  std::vector<Point> points;
  for (int k = 0; k < 2; ++k) {
    if (!sections[k]) continue;
    const auto data = sections[k]->find("data");
    if (data == sections[k]->end() || !data->is_array()) continue;
    for (const json& r : *data) {
      if (!r.is_object()) continue;
      int64_t epoch = 0;
      if (!readIsoInstant(stringField(r, "validTime"), epoch)) continue;
      const vb::VbDate utc = utcDateOfEpoch(epoch);
      // A day either side is more than any clock is from UTC: a point far off is dropped unread.
      if (utc < windowStart - kForecastEdgeDays - 1 || utc > windowEnd + kForecastEdgeDays + 1) continue;
      // Each point onto the program's clock with the offset in force at its own time.
      const vb::VbDate date = onProgramClock(utc);
      if (date < windowStart - kForecastEdgeDays || date > windowEnd + kForecastEdgeDays) continue;
      const auto v = r.find(series);
      double value = v != r.end() && v->is_number() ? v->get<double>() : kNwpsMissing;
      // The service's missing mark (and a value missing from the record) stays the mark; any
      // other value is one, however low (a tidal flow).
      if (value != kNwpsMissing) value *= drawn.factor[k];
      points.push_back({utc, date, value});
    }
  }
  putInTimeOrder(points, [](const Point& p) { return p.utc; });
  // The lines between points are drawn in UTC, a row every five minutes, and each row's time is
  // brought onto the program's clock on its own: a segment across a daylight-saving change has
  // the length it has, and its rows stand at the hours they fall on.
  vb::VbDate previousUtc = 0, previousDate = 0;
  double previousValue = 0;
  for (const auto& [utc, date, value] : points) {
    // A segment runs between two forecast values: one from or to the service's missing mark (-999)
    // would make up values between it and a real one.
    if (previousDate > 1.0 && date >= windowStart && value != kNwpsMissing && previousValue != kNwpsMissing) {
      const double steps = static_cast<double>(vb::DateDiff("n", previousUtc, utc)) / 5;
      // A repeated time is no segment: nothing to draw, and no division by its zero length.
      if (steps > 0) {
        const double slope = (value - previousValue) / steps;
        const int64_t n = static_cast<int64_t>(vb::Round(steps));
        vb::VbDate t = previousUtc;
        double v = previousValue;
        for (int64_t k = 0; k < n; ++k) {
          out.text += row(onProgramClock(t), v);
          t += kFiveMinutes;
          v += slope;
        }
      }
    }
    previousUtc = utc;
    previousDate = date;
    previousValue = value;
    out.anyRecord = true;
  }
  if (out.anyRecord) out.text += row(previousDate, previousValue);
  return out;
}

void GetNWPSForecast(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  std::string& text = x.cache.RetrievalText;
  rp.Error.clear();
  text.clear();
  try {
    const int comma = vb::InStr(rq.StationId, ",");
    const std::string gauge = comma > 0 ? vb::Mid(rq.StationId, comma + 1) : std::string();
    const std::string url =
        serverBase(x.state, kNwpsService) + "/nwps/v1/gauges/" + percentEncode(gauge) + "/stageflow";
    // The reply is kept in the file as it came (empty when it did not come whole), so that nothing
    // older is ever read as this gauge's. A short one is asked again once, fifteen seconds later.
    const std::filesystem::path file = std::filesystem::current_path() / kStageflowName;
    std::error_code ec;
    std::filesystem::remove(file, ec);
    Download download(x, {.reload = true,
                          .retries = 1,
                          .retryWaitMs = kRetryWaitMs,
                          .usable = [](const UrlReply& r) { return r.text.size() >= kShortReply; },
                          .timeLimitMs = kTransferLimitMs});
    const UrlReply answer = download.get(url);
    if (answer.failure.noAnswer() && answer.openFailure == net::OpenFailure::None) {
      // No internet session could be had at all.
      rp.Error = std::string("Shelling Curl.exe in Windows\\SysWOW64: ") + "Noaa AHPS Flood Forecast error.";
      return;
    }
    vb::writeAllBytes(file, answer.text);
    const std::string& reply = answer.text;
    const vb::VbDate windowStart = x.RealtimeMode ? x.RunDateTime : vb::Round(vb::CDate(rq.History.Begin));
    ToProgramClock fromUtc(ServiceClock::utc());
    NwpsText t = nwpsTransform(reply, rq.DatatypeCode, windowStart,
                               forecastWindowEnd(rq.LastDay, rq.DayCount), fromUtc);
    rp.Error = t.error;
    text = std::move(t.text);
    nameUnit(rp.Units, 2, t.unit);
    rp.ForecastIssued = t.issued;
    if (!t.anyRecord) {
      x.host.logPane("No forecast issued.");
    } else {
      vb::writeScratchBytes(x.inProgramFolder(kForecastCopyName), text);
    }
  } catch (const vb::Error& e) {
    rp.Error = e.description();
  } catch (const std::exception& e) {
    rp.Error = e.what();
  }
}

DataService nwpsService() {
  return DataService{.type = SourceType::NwsForecast,
                     .routine = "GetNWPSForecast",
                     .dispatched = false,
                     .readings = ReadingKind::Forecast,
                     .marks = {kNwpsMissing},
                     .servers = {{kNwpsService, "https://api.water.noaa.gov"}},
                     .retrieve = GetNWPSForecast};
}

}  // namespace fw
