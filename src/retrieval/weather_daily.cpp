#include "retrieval/weather_daily.h"

#include <cctype>
#include <exception>

#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "retrieval/service_accounts.h"
#include "retrieval/service_servers.h"
#include "retrieval/service_steps.h"
#include "retrieval/wunderground_api.h"
#include "session/service_context.h"

namespace fw {

namespace {

constexpr int kMinRowLength = 18;

void setColumn(std::vector<int16_t>& columns, std::size_t k, std::size_t value) {
  if (columns.size() <= k) columns.resize(k + 1, 0);
  columns[k] = static_cast<int16_t>(value);
}

std::string withoutBlanks(const std::string& text) {
  return vb::Replace(text, " ", "");
}

// The gone pages' request: the airport's custom history or the personal station's daily history.
std::string pageRequest(ServiceContext& x, const std::string& code, bool airport, int32_t begin, int32_t end) {
  const vb::VbDate b = begin, e = end;
  const auto n = [](int v) { return std::to_string(v); };
  std::string url;
  if (airport)
    url = serverBase(x.state, kWundergroundService) + "/history/airport/" + percentEncode(code) +
          vb::Format(b, "/yyyy/mm/dd") + "/CustomHistory.html?dayend=" + n(vb::Day(e)) +
          "&monthend=" + n(vb::Month(e)) + "&yearend=" + n(vb::Year(e)) + "&format=1";
  else
    url = serverBase(x.state, kWundergroundService) +
          "/weatherstation/WXDailyHistory.asp?ID=" + percentEncode(code) +
          "&graphspan=custom&month=" + n(vb::Month(b)) + "&day=" + n(vb::Day(b)) +
          "&year=" + n(vb::Year(b)) + "&monthend=" + n(vb::Month(e)) + "&dayend=" + n(vb::Day(e)) +
          "&yearend=" + n(vb::Year(e)) + "&format=1";
  if (x.MetricUnits) url += "&units=metric";
  return url;
}

// The same days where the pages are gone: an airport's from the Iowa Mesonet's ASOS observations,
// a personal station's from the PWS API's daily summaries, each in its page's form. False, with
// the error, when they cannot be had.
bool readPagesGone(ServiceContext& x, const std::string& code, bool airport,
                   int32_t begin, int32_t end, std::string& reply, std::string& error) {
  if (airport) {
    sayRoadOnce(
        x, kIowaMesonetService,
        "Wunderground airport lines read their daily values from the Iowa Mesonet's ASOS observations "
        "(\"Iowa Mesonet Server=\"): the airport CustomHistory.html?format=1 pages are gone since 2017 "
        "(\"Wunderground Road=Pages\" still asks them).");
    // Local days reach into the UTC day after the last one.
    const std::string asos = x.fetchText(serverBase(x.state, kIowaMesonetService) +
                                         asosDailyPath(vb::Mid(code, 2), begin, end + 2));
    WxPageText t = asosDailySummary(asos, begin, end, x.MetricUnits);
    reply = std::move(t.text);
    error = std::move(t.formError);
    return error.empty();
  }
  error = wundergroundKeyProblem(x.state);
  if (!error.empty()) return false;
  sayRoadOnce(x, kWundergroundService,
              "Personal weather station lines read the keyed PWS API (\"Wunderground API Server=\"): the "
              "dashboard table is drawn by script and the format=1 histories are gone since 2019 "
              "(\"Wunderground Road=Pages\" still asks them).");
  for (int32_t d = begin; d <= end; ++d) {
    const UrlReply answer = x.host.fetch(
        serverBase(x.state, kWundergroundApiService) +
            pwsDailyHistoryPath(code, d, x.MetricUnits, x.state.own.of<WundergroundState>().ApiKey),
        false, {});
    if (answer.status == 401 || answer.status == 403) {
      error = "Wunderground did not accept \"Wunderground API Key=\" (HTTP " + std::to_string(answer.status) +
              "): " + needsAccountText(kWundergroundService);
      return false;
    }
    WxPageText t = pwsDailyRows(answer.text, x.MetricUnits, d == begin);
    if (!t.formError.empty()) {
      error = std::move(t.formError);
      return false;
    }
    reply += t.text;
  }
  return true;
}

}  // namespace

void wxDailyColumns(const std::string& header, const std::string& parameterCode,
                    const std::vector<std::string>& parameters, int16_t parameterIndex,
                    std::vector<int16_t>& columns, std::array<int16_t, 3>& daily) {
  std::vector<std::string> names = vb::Split(header, ",");
  for (std::string& n : names)
    if (!n.empty() && n.back() == '\r') n.pop_back();
  if (parameterIndex <= 0) {
    const std::string key = vb::InStr(parameterCode, "Precip") > 0 ? "Precip" : vb::Left(parameterCode, 6);
    for (std::size_t i = 1; i < names.size(); ++i) {
      if (vb::InStr(withoutBlanks(names[i]), key) == 0) continue;
      setColumn(columns, 0, i + 1);
      for (std::size_t k = 0; k < 3 && i + k < names.size(); ++k) {
        const std::string& name = names[i + k];
        const auto field = static_cast<int16_t>(i + k + 1);
        if (k == 0 && (vb::InStr(name, "Max") > 0 || vb::InStr(name, "High") > 0)) daily[0] = field;
        if (vb::InStr(name, "Mean") > 0 || vb::InStr(name, "Avg") > 0) daily[1] = field;
        if (vb::InStr(name, "Low") > 0 || vb::InStr(name, "Min") > 0) daily[2] = field;
      }
      return;
    }
    return;
  }
  for (int16_t k = 0; k <= parameterIndex && static_cast<std::size_t>(k) < parameters.size(); ++k)
    for (std::size_t i = 1; i < names.size(); ++i)
      if (names[i] == parameters[static_cast<std::size_t>(k)])
        setColumn(columns, static_cast<std::size_t>(k), i + 1);
}

void GetWxDaily(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  std::string& text = x.cache.RetrievalText;
  rp.Error.clear();
  rp.DailyColumns = {0, 0, 0};
  if (vb::InStr(rq.ParameterCode, "Direction") > 0) {
    text.clear();
    return;
  }
  const int16_t index = rq.ParameterCount < 0 ? int16_t{0} : rq.ParameterCount;
  rp.ValueColumns.assign(static_cast<std::size_t>(index) + 2, 0);
  try {
    if (!text.empty()) {
      const std::vector<std::string> lines = vb::Split(text, "\n");
      wxDailyColumns(lines.empty() ? std::string() : lines[0], rq.ParameterCode, rq.ParameterCodes, index,
                     rp.ValueColumns, rp.DailyColumns);
      return;
    }
    std::string code = rq.StationId;
    const std::string last = vb::Right(code, 1);
    const bool airport = last.empty() || !std::isdigit(static_cast<unsigned char>(last[0]));
    if (airport && vb::Len(code) < 6) code = vb::Left(code, 4);
    const int32_t begin = vb::CLng(vb::CDate(rq.History.Begin));
    const int32_t end = vb::CLng(vb::CDate(rq.History.End));
    std::string reply;
    if (!x.state.own.of<WundergroundState>().PagesRoad) {
      if (!readPagesGone(x, code, airport, begin, end, reply, rp.Error)) {
        text.clear();
        return;
      }
    } else {
      reply = x.fetchText(pageRequest(x, code, airport, begin, end));
    }
    std::vector<std::string> lines = vb::Split(reply, "\n");
    for (std::string& l : lines)
      if (!l.empty() && l.back() == '\r') l.pop_back();
    rp.Error = "WU dailys not found.";
    if (lines.size() < 2) {
      text.clear();
      return;
    }
    wxDailyColumns(lines[1], rq.ParameterCode, rq.ParameterCodes, index, rp.ValueColumns, rp.DailyColumns);
    rp.Error.clear();
    std::string rows;
    for (std::size_t j = 2; j < lines.size(); ++j) {
      if (vb::Len(lines[j]) < kMinRowLength) continue;
      const std::vector<std::string> f = vb::Split(lines[j], ",");
      const int32_t day = static_cast<int32_t>(vb::Int(vb::CDate(f[0])));
      if (day < begin || day > end) continue;
      rows += "Z\t" + vb::Join(f, "\t") + "\n";
    }
    text = lines[1] + "\n" + rows;
  } catch (const std::exception& e) {
    rp.Error = rq.StationId + " WU dailys " + e.what();
    x.LastError = rp.Error;
    x.host.log(rp.Error);
  }
}

}  // namespace fw
