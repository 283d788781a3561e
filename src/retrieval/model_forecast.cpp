#include "retrieval/model_forecast.h"

#include <cmath>
#include <exception>
#include <vector>

#include "common/service_clock.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "retrieval/line_steps.h"
#include "retrieval/river_forecast.h"
#include "retrieval/service_servers.h"
#include "retrieval/service_steps.h"

namespace fw {

namespace {

constexpr double kKmhToMph = 0.6213711922373;
constexpr double kMmToInch = 0.03937007874015;
constexpr int kCycleGuardA = 27;   // minutes
constexpr int kCycleGuardB = 357;  // minutes

bool in(const std::string& model, const char* list) {
  return vb::InStr(list, model) > 0;
}

int apcpField(const std::string& model) {
  return in(model, "RAP HRRR NAM") ? 9 : 8;
}

// The value of input field k as the result holds it.
double converted(const std::string& model, int k, double v) {
  const bool gfs = in(model, "GFS ");
  double factor = 1, add = 0;
  if (k == 3 || (k == 4 && !gfs)) {
    factor = 1.8;
    add = 32;
  } else if (k == (gfs ? 5 : 6)) {
    factor = kKmhToMph;
  } else if ((gfs && k == 7) || (in(model, "RAP HRRR NAM") && k == 8)) {
    factor = kKmhToMph;
  } else if (k == apcpField(model)) {
    factor = kMmToInch;
  }
  return vb::Round(v * factor + add, 5);
}

std::vector<std::string> splitLocation(const std::string& location) {
  std::vector<std::string> parts = vb::Split(location, ",");
  if (parts.size() < 2) vb::raise(vb::err::SubscriptOutOfRange);
  return parts;
}

}  // namespace

SpotwxModel spotwxModel(const std::string& name) {
  static const char* const kRap = "n DATETIME TMP DPT RH  WS  WD  WG  APCP  SLP  TYPE RQP SQP FQP IQP CLOUD";
  static const char* const kRdps = "DATETIME    DATE    TIME    TMP DPT RH  WS  WD  APCP    CLOUD   SLP";
  if (name == "RAP") return {"rap_awp130pgrbf", kRap, 'A', 30, false};
  if (name == "HRRR" || name == "HRR") return {"hrrr_wrfprsf", kRap, 'A', 30, false};
  if (name == "NAM")
    return {"nam_awphys", "n DATETIME  TMP DPT RH  WS  WD  WG     APCP    CLOUD   SLP", 'B', 360, false};
  if (name == "SREF") return {"sref_pgrb132", "n DATETIME TMP DPT RH  WS  WD  APCP   SLP", 'B', 360, true};
  if (name == "GFS")
    return {"gfs_pgrb2_0p25_f", "n DATETIME  TMP RH  WS  WD  WG  APCP    CLOUD   SLP", 'B', 360, true};
  if (name == "RDPS") return {"gem_reg_10km", kRdps, 'B', 360, false};
  if (name == "GDPS") return {"gem_glb_25km", kRdps, 'B', 30, true};
  if (name == "HRDPS") return {"hrdps_continental", kRdps, 'A', 30, false};
  return {};
}

int16_t spotwxValueField(const std::string& model, int16_t dataType) {
  switch (dataType) {
    case 9:
    case 10:
    case 11:
      return in(model, "RAP HRRR NAM") ? 8 : 7;
    case 15:
      return in(model, "SREF ") ? 8 : in(model, "NAM ") ? 10 : 9;
    case 16:
      return in(model, "GFS ") ? 0 : 3;
    case 17:
      return 2;
    case 18:
      return in(model, "GFS ") ? 3 : 4;
    case 19:
      return in(model, "GFS ") ? 5 : 6;
    case 20:
      if (in(model, "RDPS GDPS SREF")) return 0;
      return in(model, "GFS ") ? 6 : 7;
    case 26:
      if (in(model, "SREF ")) return 0;
      return in(model, "RAP HRRR") ? 15 : in(model, "NAM ") ? 9 : 8;
    case 28:
      return in(model, "GFS ") ? 4 : 5;
    default:
      return 0;
  }
}

std::string spotwxRows(const std::string& reply, const std::string& model, int stepMinutes,
                       vb::VbDate runTime, int32_t endDay, bool metric, ToProgramClock& fromPage) {
  const vb::VbDate lastKept = forecastWindowEnd(endDay, 0) + kForecastEdgeDays;
  const SpotwxModel m = spotwxModel(model);
  const int apcp = apcpField(model);
  const std::vector<std::string> pieces = vb::Split(reply, "[");
  struct Row {
    vb::VbDate time;
    std::vector<std::string> f;
  };
  std::vector<Row> table;
  vb::VbDate time = 0;
  for (size_t i = 1; i < pieces.size(); ++i) {
    const std::string piece = vb::Replace(pieces[i], "'", "");
    if (vb::Val(piece) == 0) continue;
    std::vector<std::string> f = vb::Split(piece, ",");
    if (vb::InStr(f[0], ":") > 0 && vb::InStr(f[0], "/") > 0) {
      const vb::VbDate onPage = vb::CDate(vb::Trim(f[0]));
      // A stray date far past the window is no row of the forecast: its rain total is not carried
      // (a day more than any clock is from another, before it is brought over).
      if (onPage > lastKept + 1) continue;
      // Each row onto the program's clock with the offsets in force at its own time: a forecast
      // across a daylight-saving change keeps its rows at their hours.
      time = fromPage(onPage).value_or(onPage);
    }
    if (time > lastKept) continue;
    table.push_back({time, std::move(f)});
  }
  // The running rain total and the expansion go from one row to the next later one: the rows in
  // time order.
  putInTimeOrder(table, [](const Row& r) { return r.time; });
  std::string out;
  double previousApcp = 0;
  for (const auto& [time, f] : table) {
    const int count = std::min(static_cast<int>(f.size()) - 1, 16);
    const bool kept = time > runTime;
    std::string row = "Z\t" + vb::Format(time, "yyyy-mm-dd hh:mm");
    for (int k = 3; k <= count; ++k) {
      double v = vb::Val(f[static_cast<size_t>(k)]);
      if (k == apcp) {
        const double raw = v;
        v = (v - previousApcp) * stepMinutes / 60;
        if (m.threeHour) v /= 3;
        // Earlier rows still carry the model's running total on, so that the first row kept
        // holds only its own interval's rain.
        previousApcp = raw;
      }
      if (!metric) v = converted(model, k, v);
      row += "\t" + vb::CStr(v);
    }
    if (kept) out += row + "\n";
  }
  return out;
}

std::string spotwxExpand(const std::string& rows, const std::string& header, int stepMinutes,
                         vb::VbDate runTime, int32_t endDay) {
  std::string out = header + "\n";
  const std::vector<std::string> lines = vb::Split(rows, "\n");
  const double step = stepMinutes / 1440.0;
  const vb::VbDate stopDay = forecastWindowEnd(endDay, 0);
  vb::VbDate previous = runTime;
  bool first = true;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    std::vector<std::string> f = vb::Split(lines[i], "\t");
    if (f.size() < 2) continue;
    const vb::VbDate T = vb::CDate(f[1]);
    // A row far outside the window is a stray date: no copies are made up to it.
    if (T <= runTime || T > stopDay + kForecastEdgeDays) continue;
    if (first) {
      first = false;
      const int64_t minutes = vb::DateDiff("n", previous, T);
      for (int64_t offset = -minutes + stepMinutes; offset <= 0; offset += stepMinutes) {
        const vb::VbDate t = vb::roundToSecond(T + offset / 1440.0);
        f[1] = vb::CStrDate(t);
        if (t > runTime) out += vb::Join(f, "\t") + "\n";
      }
    } else {
      for (vb::VbDate t = previous + step; t <= T + 1e-7; t += step) {
        f[1] = vb::CStrDate(vb::roundToSecond(t));
        out += vb::Join(f, "\t") + "\n";
      }
    }
    if (T >= stopDay) break;
    previous = T;
  }
  return out;
}

void Spotwx(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  std::string& text = x.cache.RetrievalText;
  const std::vector<std::string> idParts = vb::Split(rq.StationId, "-");
  const std::string model = idParts.size() > 1 ? idParts[1] : std::string();
  int step = idParts.size() == 3 ? static_cast<int>(vb::Val(idParts[2])) : 5;
  if (step <= 0) step = 5;
  rp.ValueFieldIndex = spotwxValueField(model, rq.DatatypeCode);
  if (rp.ValueFieldIndex == 0) {
    notify(x, vb::CStr(static_cast<int32_t>(rq.DatatypeCode)) + " datatype not found.");
    text.clear();
    return;
  }
  if (!text.empty()) return;
  try {
    const bool halfHourly = in(model, "HRRR RAP");
    ModelForecastState& cycles = x.state.own.of<ModelForecastState>();
    const double guard = halfHourly ? cycles.NextCycleA : cycles.NextCycleB;
    if (x.RunDateTime < guard &&
        vb::DateDiff("n", x.RunDateTime, guard) < (halfHourly ? kCycleGuardA : kCycleGuardB))
      return;
    const SpotwxModel m = spotwxModel(model);
    const std::vector<std::string> location = splitLocation(rq.Triples[1].shift);
    // The page is asked in the program's offset from UTC at the run's time, and gives its times in
    // that offset all through the forecast.
    ToProgramClock fromUtc(ServiceClock::utc());
    const int32_t pageOffset = fromUtc.shiftAt(epochOfProgramTime(x.RunDateTime)).value_or(0);
    ToProgramClock fromPage(ServiceClock::fixedOffset(pageOffset));
    const std::string url =
        serverBase(x.state, kSpotwxService) + "/products/grib_index.php?model=" + m.fileKey +
        "&lat=" + percentEncode(location[0]) + "&lon=" + percentEncode(vb::LTrim(location[1])) +
        "&tz=" + vb::CStr(pageOffset / 3600.0) + "&display=table";
    if (m.cycle == 'A') cycles.NextCycleA = vb::DateAdd("n", m.cycleMinutes, x.RunDateTime);
    if (m.cycle == 'B') cycles.NextCycleB = vb::DateAdd("n", m.cycleMinutes, x.RunDateTime);
    const std::string reply =
        vb::Len(rq.LineText) >= 5 ? vb::readAllBytes(x.inProgramFolder(rq.LineText)) : x.fetchText(url);
    if (vb::InStr(reply, "[") == 0) {
      x.sayUnlessBatch(reply);
      return;
    }
    const std::string rows =
        spotwxRows(reply, model, step, x.RunDateTime, rq.LastDay, x.MetricUnits, fromPage);
    std::string result = spotwxExpand(rows, m.header, step, x.RunDateTime, rq.LastDay);
    vb::writeScratchBytes(x.inProgramFolder(kSpotwxCopyName), result);
    text = std::move(result);
  } catch (const std::exception& e) {
    const vb::Error* ve = dynamic_cast<const vb::Error*>(&e);
    x.LastError = "Spotwx: " + (ve ? ve->description() : std::string(e.what()));
    x.host.log(x.LastError);
    x.sayUnlessBatch(x.LastError);
    text.clear();
  }
}

namespace {

// A forecast of another model does not reuse the text of the last one.
void spotwxBefore(DispatchStep& d) {
  if (vb::Left(d.cache.HeldText, 7) != vb::Left(d.line.Triples[1].shift, 7)) d.cache.RetrievalText.clear();
}

bool spotwxReady(DispatchStep& d) {
  d.cache.HeldText = d.line.Triples[1].shift;
  d.line.ShiftAside = d.line.Triples[1].formula;  // the forecast model text
  d.line.Triples[1].formula.clear();
  return true;
}

void spotwxAfter(DispatchStep& d, const SourceReply& r) {
  setColumn(d.line.ValueColumns, 0, r.ValueFieldIndex);
  if (d.cache.RetrievalText.empty()) d.line.NothingToParse = true;
}

}  // namespace

DataService spotwxService() {
  return DataService{.type = SourceType::ModelForecast,
                     .routine = "Spotwx",
                     .label = "SpotWx",
                     .icon = "Spotwx",
                     .readings = ReadingKind::Forecast,
                     .reuse = Reuse::Short,
                     .dateIndex = 1,
                     .servers = {{kSpotwxService, "https://spotwx.com"}},
                     .before = spotwxBefore,
                     .ready = spotwxReady,
                     .after = spotwxAfter,
                     .retrieve = Spotwx};
}

}  // namespace fw
