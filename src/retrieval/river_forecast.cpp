#include "retrieval/river_forecast.h"

#include <algorithm>
#include <exception>
#include <filesystem>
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

// The text of the first `"key":"..."` of the reply; empty when there is none.
std::string namedUnit(const std::string& reply, const std::string& key) {
  const std::string opening = "\"" + key + "\":\"";
  const std::size_t at = reply.find(opening);
  if (at == std::string::npos) return {};
  const std::size_t from = at + opening.size();
  const std::size_t to = reply.find('"', from);
  return to == std::string::npos ? std::string() : reply.substr(from, std::min<std::size_t>(to - from, 40));
}

// The number after a field's first ":".
double afterColon(const std::string& field) {
  return vb::Val(vb::Mid(field, vb::InStr(field, ":") + 1));
}

}  // namespace

NwpsText nwpsTransform(const std::string& reply, int16_t dataType, vb::VbDate windowStart,
                       vb::VbDate windowEnd, ToProgramClock& fromUtc) {
  NwpsText out;
  if (vb::InStr(reply, "issuedT") == 0) {
    out.error = "Flow Forecast error";
    return out;
  }
  // The flow is in thousands when its series says so ("secondaryUnits" kcfs); a forecast naming no
  // unit for it is in thousands when it mentions "kcfs" at all. A flow its series names in another
  // unit is drawn in that unit, which the reading gate judges.
  const std::string flowUnit = namedUnit(reply, "secondaryUnits");
  const bool thousands = flowUnit.empty() ? vb::InStr(reply, "kcfs") > 0 : sameUnit(flowUnit, "kcfs");
  const double factor = thousands ? 1000 : 1;
  out.text = "NWS forecast datatype " + vb::CStr(static_cast<int32_t>(dataType)) + "\n";
  // The unit of the series drawn, as the forecast names it; flows in thousands are drawn in cfs.
  out.unit = dataType == 1 ? flowUnit : namedUnit(reply, "primaryUnits");
  if (dataType == 1 && thousands && !out.unit.empty()) out.unit = "cfs";
  const std::vector<std::string> pieces = vb::Split(reply, "},");
  // The points in time order: the list's order is not promised, and a segment runs from one point
  // to the next later one.
  struct Point {
    vb::VbDate utc;
    vb::VbDate date;  // on the program's clock
    double value;
  };
  const auto onProgramClock = [&fromUtc](vb::VbDate utc) { return fromUtc(utc).value_or(utc); };
  std::vector<Point> points;
  for (const std::string& piece : pieces) {
    // A record is the piece from its own opening brace: the first record of a list shares its
    // piece with the object that holds the list ("observed":{..."data":[{"validTime":...), and
    // read from the piece's start it would be no record. A piece without a reading's time is
    // none (an object's own fields, its issue time among them, are no point of the forecast).
    const std::size_t brace = piece.rfind('{');
    const std::string rec = brace == std::string::npos ? piece : piece.substr(brace);
    if (rec.find("\"validTime\"") == std::string::npos || vb::InStr(2, rec, ":") == 0) continue;
    const int colon = vb::InStr(rec, ":");
    const int quote = vb::InStr(colon, rec, "\"");
    const std::string stamp = vb::Replace(vb::Mid(rec, quote + 1, 16), "T", " ");
    const vb::VbDate utc = vb::IsDate(stamp) ? vb::CDate(stamp) : 0;
    // A day either side is more than any clock is from UTC: a point far off is dropped unread.
    if (utc < windowStart - kForecastEdgeDays - 1 || utc > windowEnd + kForecastEdgeDays + 1) continue;
    // Each point onto the program's clock with the offset in force at its own time.
    const vb::VbDate date = onProgramClock(utc);
    if (date < windowStart - kForecastEdgeDays || date > windowEnd + kForecastEdgeDays) continue;
    const std::vector<std::string> fields = vb::Split(rec, ",");
    if (fields.size() < 4) vb::raise(vb::err::SubscriptOutOfRange);
    const double primary = afterColon(fields[2]);
    const double secondary = afterColon(fields[3]) * factor;
    points.push_back({utc, date, dataType == 1 ? secondary : primary});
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
    if (previousDate > 1.0 && date >= windowStart && value > -10 && previousValue > -10) {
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
                     .servers = {{kNwpsService, "https://api.water.noaa.gov"}},
                     .retrieve = GetNWPSForecast};
}

}  // namespace fw
