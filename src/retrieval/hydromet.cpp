#include "retrieval/hydromet.h"

#include <exception>

#include "common/time_zone.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "retrieval/et_site_text.h"
#include "retrieval/line_steps.h"
#include "retrieval/lower_colorado.h"
#include "retrieval/service_servers.h"
#include "retrieval/usgs.h"
#include "session/service_context.h"

namespace fw {

namespace {

constexpr int kFirstRow = 3;      // title lines before the rows
constexpr int kTrailerLines = 4;  // lines after the last row

// "15-OB" is OB at 15 minutes; without a prefix the interval is 15.
std::string cutInterval(const std::string& code, int* minutes) {
  const int dash = vb::InStr(code, "-");
  if (dash == 0) {
    if (minutes) *minutes = 15;
    return vb::Trim(code);
  }
  if (minutes) *minutes = static_cast<int>(vb::Val(vb::Left(code, dash - 1)));
  return vb::Trim(vb::Mid(code, dash + 1));
}

// A reading as the service writes it: a number ("%10.2f"), perhaps followed by a one-character
// quality flag ("263.50e" estimated, "+", "m", ...). The flag is dropped: the reading is the number.
// Any other text is left as it came.
std::string withoutFlag(const std::string& field) {
  const std::string text = vb::Trim(field);
  if (text.size() < 2 || vb::IsNumeric(text)) return field;
  const char flag = text.back();
  if ((flag >= '0' && flag <= '9') || flag == '.') return field;
  std::string number = text.substr(0, text.size() - 1);
  return vb::IsNumeric(number) ? number : field;
}

// The last field as a number text; a blank field, or one without a number, is missing.
std::string numberText(const std::string& field) {
  const std::string text = vb::Trim(withoutFlag(field));
  if (text.empty() || !vb::IsNumeric(text)) return "-99";
  return vb::CStr(vb::CDbl(text));
}

std::string dayKeys(vb::VbDate day, const char* year, const char* month, const char* dayKey) {
  return std::string(year) + vb::CStr(static_cast<int32_t>(vb::Year(day))) + month +
         vb::CStr(static_cast<int32_t>(vb::Month(day))) + dayKey +
         vb::CStr(static_cast<int32_t>(vb::Day(day)));
}

// The parameters a request asks for: "SITE%20CODE" items for the Great Plains and Lower Colorado
// regions, the codes alone for the Pacific Northwest. The line's value columns follow them.
struct HydrometCodes {
  std::string parameters;
  std::string pcode;
};

HydrometCodes hydrometCodes(const std::string& code, const std::vector<std::string>& list, int16_t index,
                            const std::string& siteCode, std::vector<int16_t>& valueColumns) {
  HydrometCodes c;
  if (index <= 0) {
    setColumn(valueColumns, 0, 2);
    c.parameters = siteCode + "%20" + percentEncode(code);
    c.pcode = percentEncode(code);
    return c;
  }
  for (int16_t k = 0; k <= index; ++k) {
    const std::string entry = static_cast<std::size_t>(k) < list.size()
                                  ? cutInterval(list[static_cast<std::size_t>(k)], nullptr)
                                  : "";
    c.parameters += (k ? "," : "") + siteCode + "%20" + percentEncode(entry);
    c.pcode += (k ? "," : "") + percentEncode(entry);
    setColumn(valueColumns, static_cast<std::size_t>(k), static_cast<int16_t>(k + 2));
  }
  return c;
}

// The request's path below the server: the run's days back from the run day, or the history
// window (unit values through the day after its end, read up to that day's midnight; else the
// daily reports).
std::string hydrometPath(const ServiceContext& x, const SourceRequest& rq, const std::string& region,
                         const std::string& siteCode, const HydrometCodes& codes, HydrometRead& read) {
  vb::VbDate begin = 0;
  vb::VbDate end = 0;
  bool dailyReports = false;
  if (x.RealtimeMode) {
    end = vb::Int(x.RunDay);
    begin = end - rq.DayCount;
  } else {
    begin = vb::Int(vb::CDate(vb::Left(rq.History.Begin, 10)));
    end = vb::Int(vb::CDate(vb::Left(rq.History.End, 10)));
    if (rq.UnitValues) {
      end += 1;
      read.StopAt = end;
    } else {
      dailyReports = true;
    }
  }
  if (region == "pn")
    return region + (dailyReports ? "-bin/daily.pl?station=" : "-bin/instant.pl?station=") + siteCode +
           dayKeys(begin, "&year=", "&month=", "&day=") + dayKeys(end, "&year=", "&month=", "&day=") +
           "&pcode=" + codes.pcode + "&format=1";
  return region + (dailyReports ? "-bin/webacrcsv.pl?parameter=" : "-bin/webdaycsv.pl?parameter=") +
         codes.parameters + dayKeys(begin, "&syer=", "&smnth=", "&sdy=") +
         dayKeys(end, "&eyer=", "&emnth=", "&edy=") + "&format=1";
}

}  // namespace

const MissingMarks& hydrometMarks() {
  // Seen in the Pacific Northwest's instant report in place of a reading the station did not send,
  // among flows near 250,000 cfs; the reports write a blank or "MISSING" otherwise.
  static const MissingMarks marks{998877};
  return marks;
}

HydrometText hydrometTransform(const std::string& reply, const HydrometRead& read) {
  HydrometText out;
  out.text = std::string(kHydrometTitle) + "\n";
  const std::vector<std::string> lines = vb::Split(reply, "\n");
  const int last = static_cast<int>(lines.size()) - 1 - kTrailerLines;
  FiveMinuteSteps steps;
  for (int i = kFirstRow; i <= last; ++i) {
    std::string line = lines[static_cast<std::size_t>(i)];
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> f = vb::Split(line, "\t");
    if (vb::Val(f[0]) == 0) continue;
    if (f.size() > 1) out.HasData = true;
    for (std::size_t k = 1; k + 1 < f.size(); ++k) f[k] = withoutFlag(f[k]);
    if (f.size() > 1) f.back() = numberText(f.back());
    const std::optional<vb::VbDate> when = vb::parseDate(vb::Trim(f[0]));
    const bool stop = read.StopAt != 0 && when && *when == read.StopAt;
    if (read.WholeHours && vb::InStr(f[0], ":00") == 0) {
      if (stop) break;
      continue;
    }
    if (read.WindRows) {
      out.text += "Z\t" + f[0];
      if (f.size() > 1 && !f[1].empty())
        for (std::size_t k = 1; k < f.size(); ++k) out.text += "\t" + f[k];
      out.text += "\n";
    } else {
      if (read.EtValue) {
        if (read.DailyColumn >= 1 && static_cast<std::size_t>(read.DailyColumn) - 1 < f.size()) {
          std::string& daily = f[static_cast<std::size_t>(read.DailyColumn) - 1];
          daily = vb::FormatNumber(vb::Val(daily) * 24, "#0");
        }
        f.back() = vb::CStr(read.EtValue(f));
      }
      if (read.FiveMinute) {
        f.insert(f.begin(), "Z");
        steps.add(f, 1, out.text);
      } else {
        out.text += "Z\t" + vb::Join(f, "\t") + "\n";
      }
    }
    if (stop) break;
  }
  return out;
}

void GetHydromet(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  if (vb::Left(rq.StationId, 6) == "USBRLC") {
    UsbrLC(x, rq, rp);
    return;
  }
  x.cache.RetrievalText.clear();
  rp.Error.clear();
  std::string runError;
  try {
    std::string station = rq.StationId;
    bool fiveMinute = false;
    if (const int comma = vb::InStr(station, ","); comma > 0) {
      station = vb::Trim(vb::Left(station, comma - 1));
      fiveMinute = true;
    }
    int minutes = 15;
    const std::string code = cutInterval(rq.ParameterCode, &minutes);

    HydrometRead read;
    read.FiveMinute = fiveMinute;
    read.WholeHours = minutes == 60;
    EtSite site;
    const bool etLine = rq.DatatypeCode == 27 || rq.DatatypeCode == 29;
    if (etLine) {
      if (!x.host.hasHourlyEt()) {
        x.cache.RetrievalText = std::string(kHydrometTitle) + "\n";
        rp.Error = kEtNotAvailable;
        return;
      }
      // A 60-minute row's stamp ends its hour: its sun stands half an hour earlier.
      site = readEtSite(rq.LineText, rq.ParameterCode, rq.ParameterCount, kMeasuredSolarIndex,
                        minutes == 60 ? 1.0 : 0.5);
    }

    const std::string siteCode = percentEncode(vb::Mid(station, vb::InStr(station, "-") + 1));
    const std::string region = vb::LCase(vb::Mid(station, 5, 2));

    // The wind direction brings its speed: the request asks both, the line reads the direction.
    const bool wind = vb::UCase(code) == "WD";
    std::vector<std::string> list = rq.ParameterCodes;
    int16_t index = rq.ParameterCount;
    if (wind) {
      list = {"WD", "WS"};
      index = 1;
    }
    rp.WindDegrees = wind;
    const HydrometCodes codes = hydrometCodes(code, list, index, siteCode, rp.ValueColumns);
    const std::string path = hydrometPath(x, rq, region, siteCode, codes, read);

    if (etLine) {
      read.DailyColumn =
          site.SolarRegion == 0 && rp.ValueColumns.size() > 3 ? rp.ValueColumns[3] : int16_t{0};
      const std::vector<int16_t> columns = rp.ValueColumns;
      const double hourShift = rq.HourShift;
      const int16_t datatype = rq.DatatypeCode;
      read.EtValue = [&x, site, columns, hourShift, datatype](const std::vector<std::string>& f) {
        // The row's own daylight flag: a window across a change keeps each hour's sun where it stood.
        bool daylight = false;
        if (const std::optional<vb::VbDate> when = f.empty() ? std::nullopt : vb::parseDate(vb::Trim(f[0])))
          TZOffsetAt(*when, daylight);
        const std::optional<std::string> v =
            x.host.hourlyEt(EtHourRow{site, datatype, daylight, f, columns, hourShift, &hydrometMarks()});
        // An hour whose inputs are missing has no value: the missing mark stands in its place.
        return v && !v->empty() ? vb::Val(*v) : -99.0;
      };
    }
    read.WindRows = wind;

    rp.Error = kHydrometNoData;
    const std::string reply = x.fetchText(serverBase(x.state, kHydrometService) + "/" + path);
    HydrometText t = hydrometTransform(reply, read);
    x.cache.RetrievalText = std::move(t.text);
    if (t.HasData) rp.Error.clear();
  } catch (const vb::Error& e) {
    runError = e.description();
    if (rp.Error.empty()) rp.Error = " ";
  } catch (const std::exception& e) {
    runError = e.what();
    if (rp.Error.empty()) rp.Error = " ";
  }
  if (!rp.Error.empty()) {
    rp.Error = vb::Trim(rp.Error) + "  " + runError;
    x.LastError = rp.Error;
    x.host.log(rp.Error);
  }
}

namespace {

void hydrometAfter(DispatchStep& d, const SourceReply&) {
  d.line.WindDirSeries = d.line.WindDegrees;
  formulaRule(d.line);
}

}  // namespace

DataService hydrometService() {
  return DataService{.type = SourceType::Hydromet,
                     .routine = "GetHydromet",
                     .keywords = {"USBR"},
                     .label = "USBR",
                     .icon = "USBR",
                     .dateIndex = 1,
                     .value = ValueFrom::LastColumn,
                     .marks = hydrometMarks(),
                     .servers = {{kHydrometService, "https://www.usbr.gov"},
                                 {kLowerColoradoService, "https://www.usbr.gov"}},
                     .keys = {lowerColoradoReportKey()},
                     .after = hydrometAfter,
                     .retrieve = GetHydromet};
}

}  // namespace fw
