#include "retrieval/cimis.h"

#include <algorithm>

#include "common/round_value.h"
#include "common/service_clock.h"
#include "common/time_zone.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "retrieval/et_site_text.h"
#include "retrieval/service_accounts.h"
#include "retrieval/service_servers.h"
#include "retrieval/service_steps.h"

namespace fw {

namespace {

constexpr int32_t kMostDays = 7;                                   // the network keeps a week of files
constexpr const char* kDailyFields = "     25195 1513272917997 ";  // two characters per even code
// A daily row's field 21 is written in quarter-circle units from its degrees. An hourly row's is
// the QC flag of its wind direction (field 20, which travels in degrees with the line's degree flag
// and its wind speed, field 18, as weight): it stays as the file writes it.
constexpr int kDirectionField = 21;
constexpr int16_t kWindDirectionCode = 19;  // data type code that rounds to quarter steps
constexpr int16_t kEtColumn = 24;           // the ET input's column on an ET line

void setColumn(std::vector<int16_t>& columns, std::size_t i, int16_t value) {
  if (columns.size() <= i) columns.resize(i + 1, 0);
  columns[i] = value;
}

bool missingMark(const std::string& field) {
  return vb::InStr(field, "--") > 0 || vb::InStr(field, "M") > 0;
}

}  // namespace

int16_t cimisDailyField(const std::string& code, bool inList) {
  const std::string c = vb::Trim(code);
  if (c == "31") return inList ? 31 : 30;
  if (!vb::IsNumeric(c)) return 0;
  const double k = vb::Val(c);
  if (k < 6 || k > 24 || k != static_cast<int>(k) || static_cast<int>(k) % 2 != 0) return 0;
  const double n = vb::Val(vb::Trim(vb::Mid(kDailyFields, static_cast<int>(k), 2)));
  return static_cast<int16_t>(n - 1);
}

bool cimisStationNumber(const std::string& number) {
  return !number.empty() &&
         std::all_of(number.begin(), number.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

std::string cimisFileNumber(const std::string& stationNumber) {
  std::string number =
      stationNumber.substr(std::min(stationNumber.find_first_not_of('0'), stationNumber.size()));
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  return number;
}

std::string cimisFilePath(const std::string& stationNumber, bool hourly) {
  const std::string number = percentEncode(cimisFileNumber(stationNumber));
  return hourly ? "pub2/hourly/hourly" + number + ".csv" : "pub2/daily/daily" + number + ".csv";
}

namespace {

// A time of the program's clock as the file's rows write theirs: "m/d/yyyy hh:mm", and midnight as
// the day alone.
std::string cimisTimeText(vb::VbDate t) {
  return t == vb::Int(t) ? vb::CStrDate(t) : vb::Format(t, "m/d/yyyy hh:nn");
}

}  // namespace

CimisText cimisTransform(const std::string& file, const CimisRows& rows) {
  CimisText out;
  out.text = std::string(kCimisHeader) + "\n";
  const int valueFileField = rows.valueField - 2;
  // The network's hours are Pacific standard time all year.
  ToProgramClock clock(ServiceClock::fixedOffset(kPacificStandardSeconds));
  // Every line, the last one too: a file without a final line break still holds its newest row.
  for (const std::string& line : vb::Split(file, "\r\n")) {
    std::vector<std::string> f = vb::Split(line, ",");
    if (f.size() < 3 || vb::Val(f[0]) == 0) continue;
    const std::optional<vb::VbDate> date = vb::parseDate(f[1]);
    if (!date) continue;
    if (valueFileField < 0 || static_cast<std::size_t>(valueFileField) >= f.size() ||
        missingMark(f[static_cast<std::size_t>(valueFileField)]))
      continue;
    std::string row;
    vb::VbDate when = vb::Int(*date);
    if (rows.hourly) {
      // The hour that ends at "hhmm" ("2400": midnight, the next day's first moment), then on the
      // program's clock; the window is the program's days.
      const std::string hour = f[2];
      const bool midnight = hour == "2400";
      const vb::VbDate pst = midnight ? when + 1 : when + vb::Val(vb::Left(hour, 2)) / 24;
      when = clock(pst).value_or(pst);
      if (vb::Int(when) < rows.windowStart) continue;
      if (midnight && vb::Int(when) > rows.runDay) break;
      row = "Z\tC\t" + cimisTimeText(when) + "\tC";
      if (rows.et) f[0] = cimisTimeText(when);
    } else {
      if (when < rows.windowStart) continue;
      row = "Z\tC\t" + f[1] + "\tC";
    }
    const std::size_t last = f.size() - 1;
    for (std::size_t k = 2; k <= last; ++k) {
      std::string field = f[k];
      if (!rows.hourly && k == kDirectionField && !field.empty() &&
          static_cast<unsigned char>(field[0]) < 58) {
        double quarters = vb::Val(field) * 4 / 360;
        field = vb::CStr(RoundValue(quarters, kWindDirectionCode, rows.metricUnits, rows.canadaSite));
      }
      if (rows.et && k == last) {
        std::optional<std::string> et = rows.et(f, when);
        if (!et) {
          out.text = std::string(kCimisHeader) + "\n";
          out.etUnavailable = true;
          return out;
        }
        field = *et;
      }
      row += "\t" + field;
    }
    out.text += row + "\t\n";
    out.lastField = static_cast<int16_t>(last);
  }
  return out;
}

void GetCIMIS(ServiceContext& x, const SourceRequest& rq, SourceReply& rp, const EtOfRow& et) {
  rp.DateFieldIndex = 2;
  rp.WindDegrees = false;
  const bool etLine = rq.DatatypeCode == 27 || rq.DatatypeCode == 29;
  EtSite site;
  if (etLine) site = readEtSite(rq.LineText, rq.ParameterCode, rq.ParameterCount, kMeasuredSolarIndex);
  const std::string number = vb::Mid(rq.StationId, vb::InStr(rq.StationId, "-") + 1);
  // The number names a file of the network's folders: anything else (a "/" or ".." among it)
  // would name a file elsewhere, so nothing is asked.
  if (!cimisStationNumber(number)) {
    x.cache.RetrievalText.clear();
    rp.Error =
        "the CIMIS station \"" + number +
        "\" is not a station number: a CIMIS line's station is CIMIS- and the station's number (CIMIS-002)";
    return;
  }
  const int32_t runDay = static_cast<int32_t>(x.RunDay);
  const bool hourly = x.RealtimeMode;
  std::vector<int16_t>& columns = rp.ValueColumns;
  if (x.RealtimeMode) {
    rp.DayCount = std::min(rp.DayCount, kMostDays);
    if (rq.ParameterCount <= 0) {
      setColumn(columns, 0, static_cast<int16_t>(vb::Val(rq.ParameterCode)));
    } else {
      for (int j = 0; j <= rq.ParameterCount && static_cast<std::size_t>(j) < rq.ParameterCodes.size(); ++j)
        setColumn(columns, static_cast<std::size_t>(j),
                  static_cast<int16_t>(vb::Val(rq.ParameterCodes[static_cast<std::size_t>(j)]) - 1));
    }
    if (etLine)
      setColumn(columns, static_cast<std::size_t>(std::max<int16_t>(rq.ParameterCount, 0)), kEtColumn);
  } else if (!rq.UnitValues) {
    const auto begin = vb::parseDate(vb::Left(rq.History.Begin, 10));
    if (begin && runDay - vb::Int(*begin) > kMostDays) {
      rp.DayCount = kMostDays;
      notify(x, kCimisSevenDays);
    }
    if (rq.ParameterCount <= 0) {
      setColumn(columns, 0, cimisDailyField(rq.ParameterCode, false));
    } else {
      for (std::size_t j = 0; j < rq.ParameterCodes.size(); ++j)
        if (const int16_t field = cimisDailyField(rq.ParameterCodes[j], true); field != 0)
          setColumn(columns, j, field);
    }
  } else {
    notify(x, kCimisNoHistory);
    x.cache.RetrievalText.clear();
    return;
  }
  if (!x.cache.RetrievalText.empty()) return;  // the kept file of the same station serves the line

  const std::string filePath = cimisFilePath(number, hourly);
  const std::string url = serverBase(x.state, kCimisService) + "/" + filePath;
  std::string file;
  if (overSftp(x.state, kCimisService)) {
    // The SFTP area asks for an account: without a usable one nothing is sent, and the line says
    // what is missing (the next line of the station asks again).
    if (std::string problem = accountProblem(x.state, kCimisService); !problem.empty()) {
      x.cache.RetrievalText.clear();
      rp.Error = std::move(problem);
      return;
    }
    const UrlReply reply = x.host.fetch(url, false, {}, serviceLogin(x.state, kCimisService));
    if (reply.openFailure != net::OpenFailure::None) {
      x.cache.RetrievalText.clear();
      rp.Error = sftpOpenFailureText(x.state, kCimisService, reply.openFailure, reply.openError, filePath);
      return;
    }
    file = reply.text;
  } else {
    const UrlReply reply = x.host.fetch(url, false, {});
    if (reply.openFailure == net::OpenFailure::Missing) {
      // The server answered: it has no such file. The line fails, saying which.
      x.cache.RetrievalText.clear();
      rp.Error = noFileText(x.state, kCimisService, reply.openError, filePath);
      return;
    }
    file = reply.text;
  }
  if (vb::InStr(rq.ParameterCode, "22") > 0) rp.WindDegrees = true;

  CimisRows rows;
  rows.hourly = hourly;
  rows.windowStart = runDay - rp.DayCount;
  rows.runDay = runDay;
  rows.valueField = columns.empty() ? int16_t{0} : columns[0];
  rows.metricUnits = x.MetricUnits;
  rows.canadaSite = x.CanadaSite;
  if (etLine) {
    // The hour's own daylight flag: a window across a change, or a run of another season than
    // today's, keeps each hour's sun where it stood.
    rows.et = [&](const std::vector<std::string>& fields, vb::VbDate when) {
      bool daylight = false;
      TZOffsetAt(when, daylight);
      return et(EtHourRow{site, rq.DatatypeCode, daylight, fields, columns, rq.HourShift});
    };
  }
  CimisText t = cimisTransform(file, rows);
  x.cache.RetrievalText = std::move(t.text);
  if (t.etUnavailable) {
    x.host.log(rq.StationId + " " + kEtHourlyMissing);
    return;
  }
  if (etLine && t.lastField >= 0) setColumn(columns, 0, static_cast<int16_t>(t.lastField + 2));
}

void GetCIMIS(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  GetCIMIS(x, rq, rp, [&x](const EtHourRow& row) { return x.host.hourlyEt(row); });
}

namespace {

// A wind direction is read as a direction series.
void cimisAfter(DispatchStep& d, const SourceReply&) {
  d.line.WindDirSeries = d.line.WindDegrees;
}

void retrieveCimis(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  GetCIMIS(x, rq, rp);
}

}  // namespace

DataService cimisService() {
  return DataService{.type = SourceType::Cimis,
                     .routine = "GetCIMIS",
                     .keywords = {"CIMIS"},
                     .label = "CIMIS",
                     .icon = "CWRD",
                     .reuse = Reuse::Short,
                     .dateIndex = 2,
                     .value = ValueFrom::FirstColumn,
                     // The anonymous FTP area ("ftp://ftpcimis.water.ca.gov") was replaced by an
                     // SFTP area reached with an account that CIMIS gives on request.
                     .servers = {{.service = kCimisService,
                                  .defaultBase = "sftp://sftpcimis.water.ca.gov",
                                  .account = true}},
                     .after = cimisAfter,
                     .retrieve = retrieveCimis};
}

}  // namespace fw
