#include "retrieval/snotel.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "retrieval/field_text.h"
#include "retrieval/request_template.h"
#include "retrieval/service_servers.h"
#include "retrieval/service_steps.h"
#include "session/service_keys.h"

namespace fw {

namespace {

constexpr const char* kReportPath =
    "/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/-33,0/WTEQ::value";
// The same report for a history window of whole days ("2024-06-01,2024-06-04": from 00:00 of the
// first day to 23:00 of the last); dailys from the daily report (start-of-day values).
constexpr const char* kHistoryHourlyPath =
    "/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/BEGIN,END/WTEQ::value";
constexpr const char* kHistoryDailyPath =
    "/reportGenerator/view_csv/customSingleStationReport/daily/927:AZ:SNTL/BEGIN,END/WTEQ::value";
constexpr const char* kReportForm =
    "the report generator's CSV (comment lines, then a \"Date,...\" column line)";
// A data row's date is longer than this: a comma at or before it belongs to another line kind.
constexpr int kShortestDate = 14;

std::string withoutCr(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The unit the column line names for the values: in the parentheses of its second column
// ("Date (GMT-07:00),Snowslide Canyon (927) Snow Water Equivalent (in) Start of Hour Values").
std::string columnUnit(const std::string& columnLine) {
  const int comma = vb::InStr(columnLine, ",");
  if (comma == 0) return {};
  std::string column = vb::Mid(columnLine, comma + 1);
  if (const int next = vb::InStr(column, ","); next > 0) column = vb::Left(column, next - 1);
  return unitInParentheses(column);
}

int32_t wholeDayOfBox(const std::string& text) {
  return static_cast<int32_t>(vb::Int(vb::CDate(vb::Left(text, 10))));
}

}  // namespace

std::string snotelRequest(bool realtime, bool unitValues, const std::string& station,
                          const std::string& state, const std::string& element, int32_t dayCount,
                          int32_t beginDay, int32_t runDay) {
  const std::string site = percentEncode(station);
  const std::string st = percentEncode(state);
  if (realtime) {
    // The report counts its hours back from the station's present hour, not from a midnight: a
    // day more than the day count reaches the start of the window's first day at any hour of the
    // run day (and across the hours between the program's clock and the station's); what lies
    // before that day the reading of the reply leaves out.
    const std::string hours = vb::CStr((std::max(dayCount, int32_t{0}) + 1) * -24);
    return fillTemplate(kReportPath,
                        {{"927", site}, {"AZ", st}, {"-33", hours}, {"WTEQ", percentEncode(element)}});
  }
  if (unitValues)
    return "/nwcc/sntl-datarpt.jsp?site=" + site + "&days=" + vb::CStr(runDay - beginDay + 2) +
           "&state=" + st;
  return "/nwcc/sntl-data0000.jsp?site=" + site + "&days=0&state=" + st;
}

std::string snotelHistoryRequest(bool unitValues, const std::string& station, const std::string& state,
                                 const std::string& element, int32_t beginDay, int32_t endDay) {
  const std::string window = vb::Format(static_cast<vb::VbDate>(beginDay), "yyyy-mm-dd") + "," +
                             vb::Format(static_cast<vb::VbDate>(endDay), "yyyy-mm-dd");
  return fillTemplate(unitValues ? kHistoryHourlyPath : kHistoryDailyPath,
                      {{"927", percentEncode(station)},
                       {"AZ", percentEncode(state)},
                       {"BEGIN,END", window},
                       {"WTEQ", percentEncode(element)}});
}

SnotelText snotelHistoryTransform(const std::string& reply, int32_t beginDay, int32_t endDay) {
  SnotelText out;
  if (reply.find_first_not_of(" \r\n") == std::string::npos) return out;  // nothing came
  const int hash = vb::InStr(reply, "#");
  const std::vector<std::string> lines = vb::Split(reply, "\n");
  // The comment lines, then the column line ("Date,..." or "Date (GMT-08:00),...").
  std::size_t columns = 0;
  if (hash > 0 && hash <= 3)
    for (std::size_t i = 0; i < lines.size() && columns == 0; ++i) {
      const std::string line = vb::Trim(withoutCr(lines[i]));
      if (line.empty() || line[0] == '#') continue;
      if (vb::Left(line, 4) != "Date") break;
      columns = i + 1;
    }
  if (columns == 0) {
    out.formError = std::string("SNOTEL's reply is not ") + kReportForm +
                    " that \"SNOTEL History Road=Report Generator\" reads; nothing was stored";
    return out;
  }
  out.report = true;
  out.unit = columnUnit(withoutCr(lines[columns - 1]));
  out.text = std::string(kSnotelHeader) + "\n";
  for (std::size_t i = columns; i < lines.size(); ++i) {
    const std::string line = withoutCr(lines[i]);
    const int comma = vb::InStr(line, ",");
    if (comma <= 1) continue;
    const std::string date = vb::Left(line, comma - 1);
    const std::optional<vb::VbDate> when = vb::parseDate(date);
    if (!when || vb::Int(*when) < beginDay || vb::Int(*when) > endDay) continue;
    std::string value = vb::Mid(line, comma + 1);
    if (const int next = vb::InStr(value, ","); next > 0) value = vb::Left(value, next - 1);
    out.text += "Z\t" + date + "\t" + value + "\n";
  }
  return out;
}

std::string snotelTransform(const std::string& reply, int32_t beginDay, bool& report, std::string* unit) {
  report = false;
  const int hash = vb::InStr(reply, "#");
  if (reply.empty() || hash == 0 || hash > 3) return {};
  const std::vector<std::string> lines = vb::Split(reply, "\n");
  std::size_t gmt = 0;
  for (std::size_t i = 1; i < lines.size() && gmt == 0; ++i)
    if (vb::InStr(lines[i], "GMT") > 0) gmt = i;
  if (gmt == 0) return {};
  report = true;
  if (unit != nullptr) *unit = columnUnit(withoutCr(lines[gmt]));
  std::string out = std::string(kSnotelHeader) + "\n";
  // Every line after the header line, the last one too: a reply without a final line break
  // still holds its newest value there.
  for (std::size_t i = gmt + 1; i < lines.size(); ++i) {
    const std::string line = withoutCr(lines[i]);
    const int comma = vb::InStr(line, ",");
    if (comma <= kShortestDate) continue;
    const std::string date = vb::Left(line, comma - 1);
    std::string value = vb::Mid(line, comma + 1);
    if (const int next = vb::InStr(value, ","); next > 0) value = vb::Left(value, next - 1);
    if (vb::Int(replyDate(date, "line " + std::to_string(i + 1) + " of the reply")) < beginDay) continue;
    out += "Z\t" + date + "\t" + value + "\n";
  }
  return out;
}

namespace {

// A 404 from the report generator: it has no station of that number in that state. The line's
// "No data retrieved." then says so, and where the station is set.
std::string unknownStationText(const SourceRequest& rq) {
  return "No data retrieved. SNOTEL does not know station " + rq.StationId + ":" + vb::UCase(rq.SiteState) +
         ":SNTL (its report service answered 404 Not Found): check the line's station number and the "
         "state of its rsite row.";
}

}  // namespace

void GetSNOTEL(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  x.cache.RetrievalText.clear();
  rp.DateFieldIndex = 1;
  if (rp.ValueColumns.empty()) rp.ValueColumns.resize(1, 0);
  rp.ValueColumns[0] = 2;
  try {
    const int32_t runDay = static_cast<int32_t>(x.RunDay);
    int32_t beginDay = runDay - rq.DayCount;
    if (!x.RealtimeMode) beginDay = wholeDayOfBox(rq.History.Begin);
    const bool realtime = x.RealtimeMode;
    if (!realtime && !x.state.own.of<SnotelState>().PagesRoad) {
      // The data-report pages are gone: the report generator gives the same days.
      const int32_t endDay = wholeDayOfBox(rq.History.End);
      const UrlReply reply =
          x.host.fetch(serverBase(x.state, kSnotelService) +
                           snotelHistoryRequest(rq.UnitValues, rq.StationId, vb::UCase(rq.SiteState),
                                                rq.ParameterCode, beginDay, endDay),
                       false, {});
      SnotelText t = snotelHistoryTransform(reply.text, beginDay, endDay);
      x.cache.RetrievalText = std::move(t.text);
      rp.Error = std::move(t.formError);
      nameUnit(rp.Units, 2, t.unit);
      if (!t.report && reply.status == 404 && rp.Error.empty()) rp.Error = unknownStationText(rq);
      if (!t.report && reply.failed) x.cache.SnotelStop = true;
      return;
    }
    const std::string base = serverBase(x.state, realtime ? kSnotelService : kSnotelPagesService);
    const std::string url =
        base + snotelRequest(realtime, rq.UnitValues, rq.StationId, vb::UCase(rq.SiteState), rq.ParameterCode,
                             rq.DayCount, beginDay, runDay);
    const UrlReply reply = x.host.fetch(url, false, {});
    bool report = false;
    std::string unit;
    x.cache.RetrievalText = snotelTransform(reply.text, beginDay, report, &unit);
    nameUnit(rp.Units, 2, unit);
    if (!report && reply.status == 404) rp.Error = unknownStationText(rq);
    // A service that cannot be reached stops the run's later lines.
    if (!report && reply.failed) x.cache.SnotelStop = true;
  } catch (const std::exception& e) {
    x.cache.RetrievalText.clear();
    x.LastError = rq.StationId + rq.ParameterCode + e.what();
    x.host.log(x.LastError);
    x.sayUnlessBatch(x.LastError);
  }
}

namespace {

// Once the service said so, no snow-telemetry line of the run is tried again.
bool snotelReady(DispatchStep& d) {
  if (!d.cache.SnotelStop) return true;
  d.line.StationError = kServiceDownText;
  return false;
}

// History runs: the report generator over the history window or the data-report pages.
ServiceKey snotelHistoryRoadKey() {
  return inPlace(ServiceKeyPlace::SnotelHistoryRoad,
                 serviceRoadKey("SNOTEL History Road=", "Report Generator", "Pages", &SnotelState::PagesRoad,
                                &SnotelState::HistoryRoadGiven));
}

}  // namespace

DataService snotelService() {
  return DataService{.type = SourceType::Snotel,
                     .routine = "GetSNOTEL",
                     .label = "USCS",
                     .icon = "USCS",
                     .reuse = Reuse::Short,
                     .dateIndex = 1,
                     .value = ValueFrom::FirstColumn,
                     .servers = {{kSnotelService, "https://wcc.sc.egov.usda.gov"},
                                 {kSnotelPagesService, "https://www.wcc.nrcs.usda.gov"}},
                     .keys = {snotelHistoryRoadKey()},
                     .ready = snotelReady,
                     .retrieve = GetSNOTEL};
}

}  // namespace fw
