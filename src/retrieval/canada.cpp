#include "retrieval/canada.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <vector>

#include "common/service_clock.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "retrieval/field_text.h"
#include "retrieval/iso_instant.h"
#include "retrieval/request_template.h"
#include "retrieval/service_servers.h"
#include "session/service_context.h"

namespace fw {

namespace {

constexpr const char* kClimatePath =
    "/YYYYMMDD/WXO-DD/climate/observations/hourly/csv/ZZ/climate_hourly_ZZ_SITEID_yyyy_P1H.csv";
constexpr const char* kHydrometricPath =
    "/YYYYMMDD/WXO-DD/hydrometric/csv/ZZ/hourly/ZZ_SITEID_hourly_hydrometric.csv";

struct CodeColumn {
  int code;
  int column;
};
constexpr CodeColumn kColumns[] = {
    {.code = 1, .column = 10},  {.code = 19, .column = 16}, {.code = 28, .column = 14},
    {.code = 34, .column = 18}, {.code = 35, .column = 20}, {.code = 36, .column = 24},
    {.code = 46, .column = 2},  {.code = 47, .column = 6},
};

std::string unquoted(const std::string& field) {
  return vb::Replace(field, "\"", "");
}

}  // namespace

int canadaColumn(const std::string& parameterCode) {
  const std::string code = vb::Trim(parameterCode);
  if (!vb::IsNumeric(code)) return -1;
  const double number = vb::CDbl(code);
  for (const CodeColumn& row : kColumns)
    if (number == row.code) return row.column;
  return -1;
}

bool canadaClimateCode(const std::string& parameterCode) {
  return vb::Val(parameterCode) <= 45;
}

std::string canadaPath(const std::string& parameterCode, const std::string& station,
                       const std::string& province, int32_t folderDay, int32_t endDay) {
  const bool climate = canadaClimateCode(parameterCode);
  return fillTemplate(climate ? kClimatePath : kHydrometricPath,
                      {{"YYYYMMDD", vb::Format(static_cast<vb::VbDate>(folderDay), "yyyymmdd")},
                       {"SITEID", percentEncode(station)},
                       {"ZZ", percentEncode(province)},
                       {"yyyy", vb::Format(static_cast<vb::VbDate>(endDay), "yyyy")}});
}

std::vector<std::string> splitCsvRow(const std::string& row) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (const char ch : row) {
    if (ch == '"') quoted = !quoted;
    if (ch == ',' && !quoted)
      fields.emplace_back();
    else
      fields.back() += ch;
  }
  return fields;
}

CanadaRows canadaRows(const std::string& file, bool climate, int column, int32_t beginDay, int32_t endDay) {
  CanadaRows out;
  const std::vector<std::string> lines = vb::Split(file, "\n");
  // A hydrometric stamp carries its offset from UTC (the station's standard time): it is that
  // instant. The climate files' local standard time names no zone: it stays as it stands.
  ToProgramClock clock;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(',') == std::string::npos) continue;
    const std::vector<std::string> f = splitCsvRow(line);
    const std::string where = "line " + std::to_string(i + 1) + " of the file";
    std::string dateText;
    vb::VbDate when = 0;
    if (climate) {
      if (f.size() > 4) dateText = unquoted(f[4]);
      when = replyDate(dateText, where);
    } else {
      const std::string stamp = f.size() > 1 ? vb::Trim(unquoted(f[1])) : std::string();
      const std::optional<vb::VbDate> instant = readServiceTime(stamp, clock);
      when = instant ? *instant : replyDate(vb::Replace(vb::Left(stamp, 16), "T", " "), where);
      dateText = vb::Format(when, "yyyy-mm-dd hh:mm");
    }
    if (!out.earliest || when < *out.earliest) out.earliest = when;
    if (when < beginDay || vb::Int(when) > endDay) continue;
    // A row cut short has an empty value: missing, never another column's.
    const std::string value =
        static_cast<std::size_t>(column) < f.size() ? unquoted(f[static_cast<std::size_t>(column)]) : "";
    out.rows.push_back({when, "Z\t" + dateText + "\t" + value + "\n"});
  }
  return out;
}

std::string canadaTransform(const std::string& file, bool climate, int column, int32_t beginDay,
                            int32_t endDay) {
  std::string out = std::string(kCanadaTitle) + "\n";
  for (const CanadaRow& row : canadaRows(file, climate, column, beginDay, endDay).rows) out += row.line;
  return out;
}

CanadaFolders canadaFolders(vb::VbDate runTime, int32_t beginDay, int32_t endDay) {
  const auto utcDay = [](int64_t instant) { return static_cast<int32_t>(vb::Int(dateOfEpoch(instant))); };
  CanadaFolders f;
  f.newest = utcDay(
      std::min(epochOfProgramTime(static_cast<vb::VbDate>(endDay) + 1) - 1, epochOfProgramTime(runTime)));
  f.oldest = std::min(f.newest, utcDay(epochOfProgramTime(static_cast<vb::VbDate>(beginDay))));
  return f;
}

std::string canadaColumnUnit(const std::string& file, int column) {
  std::string header = file.substr(0, file.find('\n'));
  if (!header.empty() && header.back() == '\r') header.pop_back();
  const std::vector<std::string> f = splitCsvRow(header);
  if (column < 0 || static_cast<std::size_t>(column) >= f.size()) return {};
  return unitInParentheses(unquoted(f[static_cast<std::size_t>(column)]));
}

void GetCanada(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  ReplyCache& cache = x.cache;
  int32_t beginDay = 0;
  int32_t endDay = 0;
  try {
    if (x.RealtimeMode) {
      endDay = static_cast<int32_t>(vb::Int(x.RunDay));
      beginDay = endDay - rq.DayCount;
    } else {
      beginDay = static_cast<int32_t>(vb::Int(vb::CDate(vb::Left(rq.History.Begin, 10))));
      endDay = static_cast<int32_t>(vb::Int(vb::CDate(vb::Left(rq.History.End, 10))));
      if (rq.UnitValues) {
        endDay += 2;
        rp.DayCount += 1;
      }
    }
    const bool climate = canadaClimateCode(rq.ParameterCode);
    const CanadaFolders folders = canadaFolders(x.RunDateTime, beginDay, endDay);
    const int column = canadaColumn(rq.ParameterCode);
    if (column < 0) {
      // Nothing of another parameter may be stored under this line.
      cache.RetrievalText.clear();
      cache.RetrievalKey.clear();
      x.LastError = kCanadaUnserved;
      x.host.log(x.LastError);
      return;
    }
    if (rp.ValueColumns.empty()) rp.ValueColumns.resize(1);
    rp.ValueColumns[0] = 2;
    const std::string key = canadaPath(rq.ParameterCode, rq.StationId, rq.SiteState, folders.newest, endDay) +
                            " " + std::to_string(beginDay) + " " + std::to_string(endDay) + " " +
                            std::to_string(column);
    if (!cache.RetrievalText.empty() && cache.RetrievalKey == key && cache.RetrievalCacheId == rq.StationId) {
      rp.Units = cache.RetrievalUnits;
      return;
    }

    cache.RetrievalText.clear();
    cache.RetrievalKey.clear();
    const std::string base = serverBase(x.state, kCanadaService);
    // The datamart keeps a folder for each day of UTC, made when the day's first file arrives, each
    // holding the station's file as last published that day. The folders of the UTC days the
    // window covers are asked, the newest first (never a day not yet begun), until a file reaches
    // back to the window's start; a reading in two of them is taken from the newer. A folder
    // without the file (404) gives nothing and the next is asked; any other failure ends the asking.
    std::map<int64_t, std::string> lines;  // by the reading's second
    std::string file;                      // the newest file read, for its header
    for (int32_t day = folders.newest; day >= folders.oldest; --day) {
      const UrlReply reply = x.host.fetch(
          base + canadaPath(rq.ParameterCode, rq.StationId, rq.SiteState, day, endDay), false, {});
      if (reply.status == 404) continue;
      if (reply.failed || !reply.failure.none()) break;
      const CanadaRows read = canadaRows(reply.text, climate, column, beginDay, endDay);
      for (const CanadaRow& row : read.rows) lines.emplace(std::llround(row.when * 86400.0), row.line);
      if (file.empty()) file = reply.text;
      if (read.earliest && *read.earliest <= beginDay) break;
    }
    cache.RetrievalText = std::string(kCanadaTitle) + "\n";
    for (const auto& [second, line] : lines) cache.RetrievalText += line;
    cache.RetrievalUnits.clear();
    nameUnit(cache.RetrievalUnits, 2, canadaColumnUnit(file, column));
    rp.Units = cache.RetrievalUnits;
    cache.RetrievalKey = key;
    cache.RetrievalCacheId = rq.StationId;
    vb::writeScratchBytes(x.inProgramFolder(kCanadaCopyName), cache.RetrievalText);
  } catch (const std::exception& e) {
    const vb::Error* ve = dynamic_cast<const vb::Error*>(&e);
    cache.RetrievalText = std::string(kCanadaTitle) + "\n";
    cache.RetrievalKey.clear();
    x.LastError = std::string("Canada Water Office: ") + (ve ? ve->description() : std::string(e.what()));
    x.host.log(x.LastError);
  }
}

namespace {

// Precipitation (parameter 18 of a rain series) is a running total; wind directions in degrees.
void canadaBefore(DispatchStep& d) {
  if (d.line.ParameterCode == "18" && d.line.DatatypeCode == 10) d.line.PrecipKind = 4;
  if (d.line.DatatypeCode == 19) d.line.WindDegrees = d.line.WindDirSeries = true;
}

}  // namespace

DataService canadaService() {
  return DataService{.type = SourceType::Canada,
                     .routine = "GetCanada",
                     .label = "GoC",
                     .icon = "Canada",
                     .reuse = Reuse::Short,
                     .dateIndex = 1,
                     .value = ValueFrom::FirstColumn,
                     .servers = {{kCanadaService, "https://dd.weather.gc.ca"}},
                     .before = canadaBefore,
                     .retrieve = GetCanada};
}

}  // namespace fw
