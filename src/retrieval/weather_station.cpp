#include "retrieval/weather_station.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>
#include <optional>

#include "common/time_zone.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "retrieval/et_site_text.h"
#include "retrieval/field_text.h"
#include "retrieval/line_steps.h"
#include "retrieval/madis_history.h"
#include "retrieval/service_accounts.h"
#include "retrieval/service_servers.h"
#include "retrieval/service_steps.h"
#include "retrieval/weather_columns.h"
#include "retrieval/weather_daily.h"
#include "retrieval/wunderground_api.h"
#include "session/service_keys.h"

namespace fw {

namespace {

using Fields = std::vector<std::string>;

constexpr int kMinRowLength = 18;           // shorter lines are no rows
constexpr int kTokenLength = 15;            // a Synoptic token is longer than this
constexpr int64_t kRepeatMinutes = 4;       // a row this close to the last kept one repeats it
constexpr int64_t kGuardHours = 23;         // a row further from the last kept one is a stray date
constexpr double kEtGapDays = 90.0 / 1440;  // an hour after a longer gap has no ET of its own
// A column no row reaches: the hourly ET cannot read an input the header lacks.
constexpr int16_t kUnreadableColumn = std::numeric_limits<int16_t>::max();

std::string& fieldAt(Fields& f, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= f.size()) vb::raise(vb::err::SubscriptOutOfRange);
  return f[static_cast<std::size_t>(index)];
}

void setColumn(std::vector<int16_t>& columns, int k, int value) {
  if (k < 0) return;
  if (columns.size() <= static_cast<std::size_t>(k)) columns.resize(static_cast<std::size_t>(k) + 1, 0);
  columns[static_cast<std::size_t>(k)] = static_cast<int16_t>(value);
}

int16_t columnOf(const std::vector<int16_t>& columns, int k) {
  return k >= 0 && static_cast<std::size_t>(k) < columns.size() ? columns[static_cast<std::size_t>(k)]
                                                                : int16_t{0};
}

// Exact (trimmed) names for a list; the wind-speed column for a direction line.
void exactMatch(WxTableState& st, const Fields& header) {
  const bool single = st.parameterIndex == 0;
  for (std::size_t i = 1; i < header.size(); ++i) {
    const std::string name = vb::Trim(header[i]);
    if (single) {
      if (name == st.parameterCode) {
        setColumn(st.Columns, 0, static_cast<int>(i) + 1);
        st.matched = true;
      }
    } else {
      for (int k = 0; k <= st.parameterIndex; ++k)
        if (name == st.parameters[static_cast<std::size_t>(k)]) {
          setColumn(st.Columns, k, static_cast<int>(i) + 1);
          st.matched = true;
        }
    }
  }
}

void windSpeedColumn(WxTableState& st, const Fields& header) {
  if (st.parameterIndex != 0 || (st.parameterCode != "drct" && st.parameterCode != "winddirAvg")) return;
  for (std::size_t i = 1; i < header.size(); ++i) {
    const std::string name = vb::Trim(header[i]);
    if (name == "windspeedAvg" || name == "sped") setColumn(st.Columns, 1, static_cast<int>(i) + 1);
  }
}

// The first table's header: containment for one parameter, exact names for a list.
void matchHeader(WxTableState& st, const Fields& header) {
  if (st.parameterIndex == 0) {
    for (std::size_t i = 1; i < header.size(); ++i) {
      const std::string& name = header[i];
      if (vb::InStr(name, st.parameterCode) == 0) continue;
      st.matched = true;
      const int column = static_cast<int>(i) + 1;
      setColumn(st.Columns, 0, column);
      if (st.SourceType == SourceType::MesoWest && st.parameterCode == "precipTotal") {
        if (st.firstPrecipColumn == 0) st.firstPrecipColumn = static_cast<int16_t>(column);
        if (vb::InStr(name, "_minute") > 0) st.minuteColumn = static_cast<int16_t>(column);
        if (vb::InStr(name, "24_hour") > 0 || vb::InStr(name, "midnight") > 0) st.minuteColumn = 0;
      }
    }
    windSpeedColumn(st, header);
  } else {
    exactMatch(st, header);
  }
  if (st.computed) setColumn(st.Columns, st.parameterIndex, static_cast<int>(header.size()));
}

// MesoWest minute precipitation becomes an accumulation; a first precipitation column that is
// empty on the second row gives way to the first one found.
void mesoWestPrecipitation(WxTableState& st, Fields& f, std::size_t line) {
  const int16_t c0 = columnOf(st.Columns, 0);
  if (line == 3 && st.firstPrecipColumn != 0 && c0 != st.firstPrecipColumn && c0 > 0 &&
      fieldAt(f, c0 - 1).empty())
    setColumn(st.Columns, 0, st.firstPrecipColumn);
  if (line == 3) st.firstPrecipColumn = columnOf(st.Columns, 0);
  const int16_t column = columnOf(st.Columns, 0);
  if (column != 0 && column == st.minuteColumn) {
    std::string& value = fieldAt(f, column - 1);
    st.precipSum += static_cast<float>(vb::Val(value));
    value = vb::FormatNumber(st.precipSum, "0.00");
  }
}

// The rules a fresh row of a service other than ASOS passes; false drops it.
bool keepFreshRow(ServiceContext& x, WxTableState& st, Fields& f, std::size_t line) {
  if (st.SourceType == SourceType::MesoWest) {
    fieldAt(f, 0) = vb::Left(f[0], 16);
    mesoWestPrecipitation(st, f, line);
  }
  if (vb::Val(fieldAt(f, 0)) == 0) return false;
  const vb::VbDate when = vb::CDate(f[0]);
  if (when < st.firstDay) return false;
  if (st.anyKept) {
    if (vb::DateDiff("n", st.lastKept, when) <= kRepeatMinutes) return false;
    if (vb::DateDiff("h", st.lastKept, when) > kGuardHours) {
      if (!st.guardLogged) {
        x.host.log(st.station + " rows from " + f[0] + " on are more than " + std::to_string(kGuardHours) +
                   " hours after the last kept row and were left out.");
        st.guardLogged = true;
      }
      return false;
    }
  }
  st.anyKept = true;
  st.lastKept = when;
  return true;
}

// The row's computed value: solar to langleys per day where measured, then the host's hourly ET.
// False when the host has none.
bool computeRow(ServiceContext& x, WxTableState& st, Fields& f, int16_t base) {
  if (st.site.SolarRegion == 0 && !st.site.LongWave && !x.MetricUnits && st.Columns.size() > 3 &&
      st.Columns[3] > 0) {
    std::string& solar = fieldAt(f, st.Columns[3] - base);
    solar = vb::FormatNumber(vb::Val(solar) * 2.065, "#0");
  }
  // The host reads a row date first: a kept value line gives its fields after the "Z". Every
  // input before the computed column counts for the host; one the header lacks stays unreadable,
  // so that its hour is the missing mark.
  const Fields dated = base == 0 && !f.empty() ? Fields(f.begin() + 1, f.end()) : Fields();
  std::vector<int16_t> columns = st.Columns;
  for (int k = 0; k < st.parameterIndex && static_cast<std::size_t>(k) < columns.size(); ++k)
    if (columns[static_cast<std::size_t>(k)] <= 0) columns[static_cast<std::size_t>(k)] = kUnreadableColumn;
  // The row's own daylight flag: a window across a change keeps each hour's sun where it stood.
  bool daylight = false;
  if (const std::optional<vb::VbDate> rowTime = vb::parseDate(fieldAt(f, 1 - base)))
    TZOffsetAt(*rowTime, daylight);
  std::optional<std::string> value = x.host.hourlyEt(
      EtHourRow{st.site, st.datatype, daylight, base == 0 ? dated : f, columns, st.hourShift});
  if (!value) return false;
  std::string& target = fieldAt(f, columnOf(st.Columns, st.parameterIndex) - base);
  target = std::move(*value);
  if (st.datatype == 27) {
    const vb::VbDate when = vb::CDate(fieldAt(f, 1 - base));
    if (when - st.previousEt > kEtGapDays) target = "0";
    st.previousEt = when;
  }
  return true;
}

int32_t wholeDay(const std::string& text) {
  return vb::CLng(vb::CDate(text));
}

// The table's rows from `from` on in time order. The rules a fresh row passes look at the row
// kept before it (a repeat within minutes, a jump of a day): a row out of order would take every
// row after it with it. A row whose date cannot be read stays after the row before it.
void rowsInTimeOrder(Fields& lines, std::size_t from, bool mesoWest) {
  struct Row {
    vb::VbDate when;
    std::size_t at;
  };
  std::vector<Row> rows;
  vb::VbDate previous = -std::numeric_limits<double>::infinity();
  for (std::size_t j = from; j < lines.size(); ++j) {
    std::string first = lines[j].substr(0, lines[j].find(','));
    if (mesoWest) first = vb::Left(first, 16);
    if (const std::optional<vb::VbDate> when = vb::parseDate(first)) previous = *when;
    rows.push_back({previous, j});
  }
  if (!putInTimeOrder(rows, [](const Row& r) { return r.when; })) return;
  Fields ordered;
  ordered.reserve(rows.size());
  for (const Row& r : rows) ordered.push_back(std::move(lines[r.at]));
  std::move(ordered.begin(), ordered.end(), lines.begin() + static_cast<std::ptrdiff_t>(from));
}

}  // namespace

void wxTableStage(ServiceContext& x, WxTableState& st, const std::string& reply, int16_t base,
                  std::string& out, std::string& error) {
  Fields lines = vb::Split(reply, "\n");
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  if (!st.headerDone) {
    const std::size_t at = st.reprocess || st.asos ? 0 : 1;
    const std::string header = at < lines.size() ? lines[at] : std::string();
    out += header + "\n";
    st.headerDone = true;
    if (st.reprocess) {
      exactMatch(st, vb::Split(header, ","));
      st.matched = true;
    } else {
      matchHeader(st, vb::Split(header, ","));
    }
  }
  if (!st.matched) {
    if (error.empty()) error = "No matching parameter column found.";
    return;
  }
  if (!st.reprocess && !st.asos) rowsInTimeOrder(lines, 2, st.SourceType == SourceType::MesoWest);
  // The rows follow the header line: the ASOS reply's and a kept text's first row is their line 1.
  for (std::size_t j = st.reprocess || st.asos ? 1 : 2; j < lines.size(); ++j) {
    const std::string& line = lines[j];
    if (vb::Len(line) < kMinRowLength) continue;
    Fields f = vb::Split(line, st.reprocess ? "\t" : ",");
    std::string buffer = st.reprocess ? "" : "Z\t";
    try {
      if (!st.reprocess) {
        if (st.asos) {
          // The observation's UTC time, with the program's offset in force then.
          const vb::VbDate local = st.utc.fromEpoch(epochOfDate(vb::CDate(fieldAt(f, 1))));
          if (local < st.firstDay) continue;
          f[0] = vb::Format(local, "yyyy/mm/dd hh:mm");
        } else if (!keepFreshRow(x, st, f, j)) {
          continue;
        }
        if (vb::Len(f[0]) >= 22) continue;
      }
      if (st.computed && !computeRow(x, st, f, base)) {
        if (error.empty()) error = kEtNotAvailable;
        return;
      }
    } catch (const vb::Error& e) {
      // The row that could not be read, as the station's table holds it, after the error's own
      // description (a row cut short lacks the header's later columns).
      throw vb::Error(e.number(), e.description() + ": the row \"" + fieldText(vb::Left(line, 80)) + "\" (" +
                                      std::to_string(f.size()) + " fields) could not be read");
    }
    buffer += vb::Join(f, "\t") + "\n";
    out += buffer;
    ++st.rows;
  }
}

namespace {

// The units a Synoptic request asks for. An "MW-" line's series were kept in the units of
// MesoWest's station page, which always gave English units with the wind in knots; Synoptic
// gives the wind in miles an hour unless asked otherwise, which would store every MW- wind
// 15 % high.
// A plain station code ending in a digit is a personal weather station; others are airports.
bool isPersonalStation(const SourceRequest& rq) {
  if (rq.Type != SourceType::Weather) return false;
  const std::string last = vb::Right(rq.StationId, 1);
  return !last.empty() && std::isdigit(static_cast<unsigned char>(last[0]));
}

std::string synopticUnits(bool mesoWestLine, bool metric) {
  if (mesoWestLine) return "english,speed%7Ckts";
  return metric ? "metric" : "english";
}

}  // namespace

namespace {

WxTableState wxTableState(const SourceRequest& rq) {
  WxTableState st;
  st.SourceType = rq.Type;
  st.parameterCode = rq.ParameterCode;
  st.parameters = rq.ParameterCodes;
  for (std::string& p : st.parameters) p = vb::Trim(p);
  st.parameterIndex = std::max<int16_t>(0, rq.ParameterCount);
  while (st.parameters.size() <= static_cast<std::size_t>(st.parameterIndex)) st.parameters.emplace_back();
  st.datatype = rq.DatatypeCode;
  st.hourShift = rq.HourShift;
  st.Columns.assign(static_cast<std::size_t>(st.parameterIndex) + 2, 0);
  st.station = rq.StationId;
  return st;
}

// Radiation set-up of ET, solar and long-wave lines: the site text of the line (three parts or
// more), or a long-wave line's temperature offset. A weather row's stamp is its own hour's, so no
// half hour comes off the longitude correction.
void readLineSite(const SourceRequest& rq, WxTableState& st) {
  if (rq.DatatypeCode != 27 && rq.DatatypeCode != 29) return;
  const bool longWave = vb::InStr(vb::UCase(rq.ParameterCode), "LONG") > 0;
  if (vb::Split(rq.LineText, ",").size() < 3 && !longWave) return;
  st.site = readEtSite(rq.LineText, rq.ParameterCode, st.parameterIndex, kMeasuredSolarIndex, 0.0);
  st.computed = true;
}

// A download an earlier line of the station kept is read again: its header gives this line's
// columns, and its units travel with it. A line that computes nothing only takes the columns: true
// when the call is done. Otherwise the text is taken into `earlier` to be read again.
bool reuseKept(ServiceContext& x, const SourceRequest& rq, SourceReply& rp, WxTableState& st,
               std::string& earlier) {
  std::string& kept = x.cache.RetrievalText;
  std::string& token = rp.Triples[1].base;
  if (rq.Type == SourceType::Synoptic && vb::Len(token) > kTokenLength) token = "0";
  const Fields lines = vb::Split(kept, "\n");
  const Fields header = vb::Split(lines.empty() ? std::string() : lines[0], ",");
  exactMatch(st, header);
  windSpeedColumn(st, header);
  rp.Units = x.cache.RetrievalUnits;
  if (!st.computed) {
    rp.ValueColumns = st.Columns;
    return true;
  }
  setColumn(st.Columns, st.parameterIndex, static_cast<int>(header.size()));
  earlier = std::move(kept);
  kept.clear();
  st.reprocess = true;
  return false;
}

// The road a line's station is read on, and the station's code there.
struct WxRoad {
  SourceType road = SourceType::Weather;
  bool mesoWestOverSynoptic = false;  // an "MW-" line read from the Synoptic API
  bool pws = false;                   // a personal weather station
  bool pwsApi = false;                // read from the keyed PWS API
  std::string code;
};

// "MW-" lines read the same stations from the Synoptic API unless "MesoWest Road=Pages" keeps
// MesoWest's station page; personal stations read the keyed PWS API unless "Wunderground
// Road=Pages" keeps the gone pages. An airport (a code without a digit at its end) reads the
// Iowa mesonet's ASOS rows.
WxRoad wxRoad(const ServiceContext& x, const SourceRequest& rq, WxTableState& st) {
  WxRoad r;
  r.mesoWestOverSynoptic = rq.Type == SourceType::MesoWest && !x.state.own.of<MesoWestState>().PagesRoad;
  r.road = r.mesoWestOverSynoptic ? SourceType::Synoptic : rq.Type;
  st.SourceType = r.road;
  r.code = rq.StationId;
  r.pws = isPersonalStation(rq);
  if (rq.Type == SourceType::Weather) {
    if (!r.pws) {
      if (vb::Len(r.code) < 6) r.code = vb::Left(r.code, 4);
      st.asos = true;
    }
  } else {
    r.code = vb::Mid(r.code, 4);
  }
  r.pwsApi = r.pws && !x.state.own.of<WundergroundState>().PagesRoad;
  return r;
}

// The keyed roads need their key or token: false, with the error said, when it is not given. Each
// road is said once a run.
bool roadReady(ServiceContext& x, const WxRoad& r, std::string& error) {
  if (r.pwsApi) {
    error = wundergroundKeyProblem(x.state);
    if (!error.empty()) {
      x.LastError = error;
      return false;
    }
    sayRoadOnce(x, kWundergroundService,
                "Personal weather station lines read the keyed PWS API (\"Wunderground API Server=\"): the "
                "dashboard table is drawn by script and the format=1 histories are gone since 2019 "
                "(\"Wunderground Road=Pages\" still asks them).");
  }
  if (r.mesoWestOverSynoptic) {
    if (vb::Len(x.state.own.of<SynopticState>().Token) < kTokenLength) {
      error =
          "\"MW-\" lines read the Synoptic API, which needs a token: see the README's services table "
          "(\"Synoptic Token=\" is not given, nor a token in the base1 of an \"SY-\" line before)";
      x.LastError = error;
      return false;
    }
    sayRoadOnce(x, kMesoWestService,
                "\"MW-\" lines read the same stations from the Synoptic API (\"Synoptic Server=\") with the "
                "user's token: MesoWest's station download page is retired (\"MesoWest Road=Pages\" still "
                "asks it).");
  }
  return true;
}

// The address of day d on the line's road (empty for MADIS stations, read from the collected
// history); none when a Synoptic line has no token, which ends the call.
std::optional<std::string> dayUrl(ServiceContext& x, const SourceRequest& rq, const WxTableState& st,
                                  const WxRoad& r, int32_t d, int32_t lastDay, std::string& token) {
  const vb::VbDate day = d;
  if (rq.Type == SourceType::Weather && st.asos) {
    const vb::VbDate end = lastDay;
    return serverBase(x.state, kIowaMesonetService) +
           "/cgi-bin/request/asos.py?station=" + percentEncode(vb::Mid(r.code, 2)) +
           "&data=tmpf&data=dwpf&data=relh&data=drct&data=sped&data=mslp&data=p01i&data=vsby&year1=" +
           vb::Format(day, "yyyy") + "&month1=" + vb::Format(day, "mm") + "&day1=" + vb::Format(day, "dd") +
           "&year2=" + vb::Format(end, "yyyy") + "&month2=" + vb::Format(end, "mm") +
           "&day2=" + vb::Format(end, "dd") +
           "&tz=Etc%2FUTC&format=onlycomma&latlon=no&direct=no&report_type=2";
  }
  if (r.pwsApi)
    // The day's observations while it lasts; the hourly history of the days before.
    return serverBase(x.state, kWundergroundApiService) +
           (d == static_cast<int32_t>(x.RunDay)
                ? pwsObservationsPath(r.code, x.MetricUnits, x.state.own.of<WundergroundState>().ApiKey)
                : pwsHourlyHistoryPath(r.code, day, x.MetricUnits, x.state.own.of<WundergroundState>().ApiKey));
  if (rq.Type == SourceType::Weather) {
    const std::string date = vb::Format(day, "yyyy-mm-dd");
    return serverBase(x.state, kWundergroundService) + "/dashboard/pws/" + percentEncode(r.code) + "/table/" +
           date + "/" + date + "/daily";
  }
  if (r.road == SourceType::MesoWest)
    return serverBase(x.state, kMesoWestService) +
           "/cgi-bin/droman/station_dl_output.cgi?stn=" + percentEncode(r.code) +
           "&unit=0&time=LOCAL&day1=" + vb::Format(day, "dd") + "&month1=" + vb::Format(day, "mm") +
           "&year1=" + vb::Format(day, "yyyy") + "&hour1=24&output=csv";
  if (r.road != SourceType::Synoptic) return std::string();
  std::string& synopticToken = x.state.own.of<SynopticState>().Token;
  if (synopticToken.empty() && !r.mesoWestOverSynoptic) synopticToken = token;
  if (vb::Len(synopticToken) < kTokenLength) {
    notify(x, "Synoptic token missing " + synopticToken);
    synopticToken.clear();
    return std::nullopt;
  }
  // The API takes the window's ends in UTC, and is asked its times in UTC: the window's
  // days are the program's, and each row's time comes onto its clock.
  const vb::VbDate first = dateOfEpoch(epochOfProgramTime(st.firstDay));
  const vb::VbDate after = dateOfEpoch(epochOfProgramTime(lastDay + 1));
  const std::string url =
      serverBase(x.state, kSynopticService) + "/v2/stations/timeseries?stid=" + percentEncode(r.code) +
      "&start=" + vb::Format(first, "yyyymmddhhmm") + "&end=" + vb::Format(after, "yyyymmddhhmm") +
      "&obtimezone=UTC&output=csv&units=" + synopticUnits(r.mesoWestOverSynoptic, x.MetricUnits) +
      "&token=" + percentEncode(synopticToken);
  // An "SY-" line's base1 held the token: it is no base value. An "MW-" line's is its own.
  if (!r.mesoWestOverSynoptic) token = "0";
  return url;
}

// What a day's download gives the table stage.
struct DayReply {
  std::string text;   // the rows in the table's comma form; empty when there are none
  std::string error;  // why the download or its reading failed
  bool json = false;  // the service answered its JSON (one reply holds every day asked)
  // The units the reply names for the table's columns.
  std::vector<std::pair<int, std::string>> units;
};

// Day d's download on the line's road, brought to the table's comma form.
DayReply dayReply(ServiceContext& x, const SourceRequest& rq, const WxTableState& st, const WxRoad& r,
                  const std::string& url, int32_t lastDay) {
  DayReply day;
  std::string& reply = day.text;
  x.ui.doEvents();
  if (rq.Type == SourceType::MadisStation) {
    MadisRead(x, r.code, st.firstDay, lastDay, reply, day.error);
  } else {
    const UrlReply answer = x.host.fetch(url, false, {});
    reply = answer.text;
    if (r.pwsApi && (answer.status == 401 || answer.status == 403))
      day.error = "Wunderground did not accept \"Wunderground API Key=\" (HTTP " +
                  std::to_string(answer.status) + "): " + needsAccountText(kWundergroundService);
  }
  if (!day.error.empty()) {
    reply.clear();
  } else if (r.road == SourceType::MesoWest) {
    MesoWestCols(x, reply, &day.units);
  } else if (r.road == SourceType::Synoptic) {
    SynopticCols(x, reply, &day.units);
  } else if (r.pwsApi) {
    WxPageText table = pwsObservationsTable(reply);
    reply = std::move(table.text);
    day.error = std::move(table.formError);
    day.units = std::move(table.units);
    day.json = true;
  } else if (r.pws) {
    if (vb::InStr(reply, "&q;") > 0) {
      wunderScrape20250325(r.code, reply, day.error);
    } else {
      wunderScrape(rq.DayCount, r.code, reply, day.error);
      day.json = true;
    }
  }
  return day;
}

// The table is kept for the station's later lines and written to the work file; a fresh download's
// units are named by the value-line field of each column (a table column is field column + 1). A
// computed column (ET, solar or long-wave, the last) holds no reading of the reply and names no unit.
void keepTable(ServiceContext& x, const WxTableState& st, std::string& out,
               const std::vector<std::pair<int, std::string>>& tableUnits, SourceReply& rp) {
  vb::writeAllBytes(x.inProgramFolder(kWeatherWorkFile), out);
  x.cache.RetrievalText = std::move(out);
  rp.ValueColumns = st.Columns;
  if (!st.reprocess) {
    x.cache.RetrievalUnits.clear();
    for (const auto& [column, unit] : tableUnits)
      nameUnit(x.cache.RetrievalUnits, static_cast<int16_t>(column + 1), unit);
  }
  rp.Units = x.cache.RetrievalUnits;
}

}  // namespace

void GetWxStation(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  rp.Error.clear();
  WxTableState st = wxTableState(rq);
  std::string& error = rp.Error;
  // The PWS API gives a wind direction in degrees where the dashboard table gave a compass point:
  // read as a compass word, 320 would be no direction at all. Said before the reuse, which hands a
  // later line of the station the same download.
  if (rp.WindDirSeries && isPersonalStation(rq) && !x.state.own.of<WundergroundState>().PagesRoad)
    rp.WindDegrees = true;
  try {
    readLineSite(rq, st);
    std::string earlier;
    if (!x.cache.RetrievalText.empty() && reuseKept(x, rq, rp, st, earlier)) return;
    const WxRoad r = wxRoad(x, rq, st);
    if (!roadReady(x, r, error)) return;
    int32_t lastDay = 0;
    if (x.RealtimeMode) {
      st.firstDay = static_cast<int32_t>(x.RunDay) - rq.DayCount;
      lastDay = static_cast<int32_t>(x.RunDay) + (st.asos ? 1 : 0);
    } else {
      st.firstDay = wholeDay(rq.History.Begin);
      lastDay = wholeDay(rq.History.End);
    }
    st.previousEt = st.firstDay;

    std::string out;
    bool json = false;
    std::vector<std::pair<int, std::string>> tableUnits;
    for (int32_t d = st.firstDay; d <= lastDay; ++d) {
      std::string reply;
      int16_t base = 1;
      if (st.reprocess) {
        d = lastDay;
        reply = earlier;
        base = 0;
      } else {
        if (r.pws && rq.DayCount == 1 && json && d > st.firstDay) break;
        const std::optional<std::string> url = dayUrl(x, rq, st, r, d, lastDay, rp.Triples[1].base);
        if (!url) return;
        DayReply day = dayReply(x, rq, st, r, *url, lastDay);
        reply = std::move(day.text);
        json = json || day.json;
        tableUnits = std::move(day.units);
        if (!day.error.empty()) error = day.error;
        if (reply.empty() || !error.empty()) {
          // A MesoWest day without rows leaves the later days to be asked.
          const bool mesoWest = r.road == SourceType::MesoWest;
          if (mesoWest && error.empty()) continue;
          if (d == st.firstDay && error.empty()) error = "No data found";
          if (!error.empty() && !mesoWest) break;
          continue;
        }
      }
      wxTableStage(x, st, reply, base, out, error);
      if (r.road != SourceType::MesoWest) break;
    }
    if (r.road == SourceType::MesoWest && error.empty() && !st.headerDone) error = "No data found";
    keepTable(x, st, out, tableUnits, rp);
    if (!error.empty()) x.LastError = error;
  } catch (const std::exception& e) {
    x.LastError = rq.StationId + " WUcolumns " + e.what();
    error = x.LastError;
    x.host.log(x.LastError);
    rp.ValueColumns = st.Columns;
  }
}

namespace {

void weatherBefore(DispatchStep& d) {
  LineSource& line = d.line;
  line.PrecipKind = weatherPrecipKind(line.ParameterCode, d.UnitValues);
  if (line.PrecipKind == 3) d.host.logPane("Airport rainfall is RISKY business");
  if (line.DatatypeCode == 19) {
    const bool iowa = d.type == SourceType::Weather && vb::Len(line.StationId) < 6;
    line.WindDegrees = d.type == SourceType::MesoWest || d.type == SourceType::Synoptic || iowa;
    line.WindDirSeries = true;
  }
}

void weatherAfter(DispatchStep& d, const SourceReply&) {
  formulaRule(d.line);
}

// A short id is an airport of the Iowa Mesonet.
std::pair<const char*, const char*> weatherShownAs(const LineSource& line, const std::string&) {
  if (vb::Len(line.StationId) < 6) return {"Iowa Mesonet", "Iowa"};
  return {"Wunderground", "Wunderg"};
}

// Unit values come from the station's observations, daily values from its daily history.
void retrieveWeather(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  if (rq.UnitValues)
    GetWxStation(x, rq, rp);
  else
    GetWxDaily(x, rq, rp);
}

DataService weatherService(SourceType type, const char* label, const char* icon,
                           std::vector<std::string> keywords, std::vector<ServiceServer> servers) {
  return DataService{.type = type,
                     .routine = "GetWxStation",
                     .dailyRoutine = "GetWxDaily",
                     .keywords = std::move(keywords),
                     .label = label,
                     .icon = icon,
                     .reuse = Reuse::Full,
                     .dateIndex = 1,
                     .value = ValueFrom::LastColumn,
                     .errorFails = true,
                     .sharesDownFlag = true,
                     .downText = "Wunderground down.",
                     .servers = std::move(servers),
                     .before = weatherBefore,
                     .shownAs = type == SourceType::Weather ? weatherShownAs : nullptr,
                     .after = weatherAfter,
                     .retrieve = retrieveWeather};
}

}  // namespace

int16_t weatherPrecipKind(const std::string& p, bool unitValues) {
  auto holds = [&p](const char* what) { return vb::InStr(p, what) > 0; };
  int16_t kind = 0;
  if (unitValues && (holds("HourlyPrecip") || holds("precipRate"))) kind = -1;
  if (unitValues && holds("p01i")) kind = -1;
  if (holds("precipTotal") || holds("dailyrain")) kind = 2;
  if (holds("precip_accum_five") || holds("precip_accum_fi") || holds("precip_accum_one")) kind = -2;
  if (holds("Precipitation")) kind = 3;
  return kind;
}

std::vector<DataService> weatherStationServices() {
  DataService wunderground = weatherService(SourceType::Weather, "Wunderground", "Wunderg", {},
                                            {{kIowaMesonetService, "https://mesonet.agron.iastate.edu", true},
                                             {kWundergroundService, "https://www.wunderground.com"},
                                             {kWundergroundApiService, "https://api.weather.com"}});
  // Personal weather stations: the keyed PWS API or the gone pages; the API's key (its query).
  wunderground.keys = {inPlace(ServiceKeyPlace::WundergroundRoad,
                               serviceRoadKey("Wunderground Road=", "API", "Pages",
                                              &WundergroundState::PagesRoad, &WundergroundState::RoadGiven)),
                       inPlace(ServiceKeyPlace::WundergroundApiKey,
                               serviceTextKey("Wunderground API Key=", &WundergroundState::ApiKey))};
  DataService mesoWest = weatherService(SourceType::MesoWest, "MesoWest", "PWS", {"MW-"},
                                        {{kMesoWestService, "https://mesowest.utah.edu"}});
  // "MW-" lines: the Synoptic API with the user's token or MesoWest's station download page.
  mesoWest.keys = {inPlace(ServiceKeyPlace::MesoWestRoad,
                           serviceRoadKey("MesoWest Road=", "Synoptic", "Pages", &MesoWestState::PagesRoad,
                                          &MesoWestState::RoadGiven))};
  DataService synoptic = weatherService(SourceType::Synoptic, "Synoptic", "synoptic", {"SY-"},
                                        {{kSynopticService, "https://api.synopticdata.com"}});
  // The token goes in the query, never logged.
  synoptic.keys = {{"Synoptic Token=",
                    [](RetrievalState& r, const std::string& v) {
                      SynopticState& state = r.own.of<SynopticState>();
                      state.Token = vb::Trim(v);
                      state.TokenGiven = true;
                    },
                    [](const RetrievalState& r) { return r.own.of<SynopticState>().Token; },
                    [](const RetrievalState& r) {
                      const SynopticState& state = r.own.of<SynopticState>();
                      return state.TokenGiven && !state.Token.empty();
                    },
                    nullptr, ServiceKeyPlace::SynopticToken}};
  return {std::move(wunderground), std::move(mesoWest), std::move(synoptic),
          weatherService(SourceType::MadisStation, "NWS-Madis", "noaa2", {"MA-"},
                         {{kMadisService, "https://madis-data.ncep.noaa.gov"}})};
}

}  // namespace fw
