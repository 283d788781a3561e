// Every road that reads observations or forecasts, in one table of cases: a small reply in the
// service's own format, played by a loopback server, with one fault at a time. A row out of order
// (the newest first, or the oldest last), a row dated 9999, a value of 1e308, an "Inf" text, the
// readings in another unit than the line's (of its quantity, of another quantity, or one the
// program does not know). Each case runs the line in process with the real
// retriever, and the stored rows and the error log show what the reading gate made of it: the
// real readings are stored as an honest reply stores them, nothing impossible is stored, and a
// refused reading is said once, with its time and value.
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <optional>

#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "retrieval/internet_session.h"
#include "retrieval/lower_colorado.h"
#include "retrieval/model_forecast.h"
#include "retrieval/point_forecast.h"
#include "retrieval/service_registry.h"
#include "retrieval/service_servers.h"
#include "retrieval/usgs_waterdata.h"
#include "retrieval/wunderground_api.h"
#include "run/run_fixture.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

using nlohmann::ordered_json;

// One reading of a reply: its local clock time (Phoenix, UTC-7 all year) and its value text.
struct Reading {
  vb::VbDate when;
  std::string value;
};
using Readings = std::vector<Reading>;

// The faults, one a case.
enum class Fault {
  None,
  NewestFirst,
  OldestLast,
  Year9999,
  Huge,
  InfText,
  OtherUnit,
  OtherQuantity,
  UnknownUnit
};

const char* faultName(Fault f) {
  switch (f) {
    case Fault::None:
      return "honest";
    case Fault::NewestFirst:
      return "the newest row first";
    case Fault::OldestLast:
      return "the oldest row last";
    case Fault::Year9999:
      return "a row dated 9999-12-31";
    case Fault::Huge:
      return "a value of 1e308";
    case Fault::InfText:
      return "an Inf text";
    case Fault::OtherUnit:
      return "another unit";
    case Fault::OtherQuantity:
      return "a unit of another quantity";
    case Fault::UnknownUnit:
      return "a unit the program does not know";
  }
  return "";
}

constexpr double kRunDay = 45448;          // 2024-06-05; the run is at 13:15
constexpr double kForecastDay = 45698;     // 2025-02-10; the forecasts' run is at 08:00
const vb::VbDate kFarFuture = 2958465;     // 9999-12-31 00:00
constexpr std::size_t kFaultyReading = 5;  // the reading a number fault falls on
const std::string kToken = "0123456789abcdef0123456789abcdef";

std::string at(vb::VbDate d, const char* layout) {
  return vb::Format(d, layout);
}
// The UTC time of a local time of the test's zone (seven hours behind UTC).
vb::VbDate utc(vb::VbDate local) {
  return local + 7.0 / 24;
}

// How a road's reply names the readings' unit, when it does; `scale` expresses a reading in the
// other unit, of the same quantity, and the line stores it in its own again.
struct UnitCell {
  std::string honest;  // the unit the honest reply names
  std::string other;   // the other unit
  double scale = 1;    // a reading in the other unit is the honest one times this (offset after)
  double offset = 0;
};
// A unit of another quantity than every line's here (flows, depths, temperatures), and one the
// program does not know.
const std::string kOtherQuantity = "mg/L";
const std::string kUnknownUnit = "furlong/fortnight";

// What a road's readers do with a fault before the gate sees it, where a road's own rules take a
// row out: then the gate has nothing to say, and the row is not stored all the same.
struct Road {
  const char* name = "";
  std::string line = {};  // the station line
  std::string site = {};  // the rsite row: site_id, DSID, name, datatype, unit, parameter, source, state
  std::string dsid = {};
  bool forecast = false;
  std::vector<std::string> settings = {};             // beside the common ones
  std::function<void(Session&)> configure = nullptr;  // after the setup file is read
  std::vector<std::string> paths = {};                // the request paths the reply answers
  std::function<std::string(const Readings&, const std::string& unit)> reply = nullptr;
  std::optional<UnitCell> unit = std::nullopt;  // none: the reply names no unit
  bool farFutureSaid = true;                    // the 9999 row reaches the gate (else the reader drops it)
  bool infExpressible = true;                   // the reply's format can carry an "Inf" text
  bool infSaid = true;                          // ... and the reader hands it on to the gate
  Readings honest = {};                         // the readings of the honest reply
};

// Hourly readings from 01:00 to 12:00 on the run day, rising from `first` by `step`.
Readings hourly(double first, double step) {
  Readings r;
  for (int h = 1; h <= 12; ++h) r.push_back({kRunDay + h / 24.0, vb::CStr(first + step * (h - 1))});
  return r;
}

Readings withFault(const Readings& honest, Fault f, const UnitCell* unit) {
  Readings r = honest;
  switch (f) {
    case Fault::NewestFirst:
      std::rotate(r.begin(), r.end() - 1, r.end());
      break;
    case Fault::OldestLast:
      std::rotate(r.begin(), r.begin() + 1, r.end());
      break;
    case Fault::Year9999:
      r.insert(r.begin(), Reading{kFarFuture, r.front().value});
      break;
    case Fault::Huge:
      r[kFaultyReading].value = "1.0e+308";
      break;
    case Fault::InfText:
      r[kFaultyReading].value = "Inf";
      break;
    case Fault::OtherUnit:
      for (Reading& x : r) x.value = vb::CStr(vb::CDbl(x.value) * unit->scale + unit->offset);
      break;
    case Fault::OtherQuantity:
    case Fault::UnknownUnit:
    case Fault::None:
      break;
  }
  return r;
}

// ---- the replies, each in its service's own format ----

// The irrigation network's hours are Pacific standard time, an hour behind the run's clock
// (Phoenix's) in June: a reading of the run's 02:00 is written 01:00. The exchange's are Pacific
// daylight time in June, which is Phoenix's clock: they are written as they stand.
constexpr double kPacificStandardTimeBehind = 1.0 / 24;

std::string cdecServlet(const Readings& r, const std::string& unit) {
  std::string out =
      "STATION_ID,DURATION,SENSOR_NUMBER,SENSOR_TYPE,DATE TIME,OBS DATE,VALUE,DATA_FLAG,UNITS\r\n";
  for (const Reading& x : r)
    out += "ORO,H,20,FLOW," + at(x.when, "yyyymmdd hhnn") + "," + at(x.when, "yyyymmdd hhnn") + "," +
           x.value + ", ," + unit + "\r\n";
  return out;
}

std::string snotelReport(const Readings& r, const std::string& unit) {
  std::string out =
      "#------------------------------------------------- WARNING "
      "--------------------------------------------\n"
      "#\n# Snow Telemetry (SNOTEL) and Snow Course Data\n#\n"
      "# Hourly Start of Hour Values Retrieved: 2024-06-05 13:15:00\n#\n"
      "#\tSNOTEL 927: Snowslide Canyon, AZ, Sntl\n#\n"
      "Date (GMT-07:00),Snowslide Canyon (927) Snow Water Equivalent (" +
      unit + ") Start of Hour Values\n";
  for (const Reading& x : r) out += at(x.when, "yyyy-mm-dd hh:nn") + "," + x.value + "\n";
  return out;
}

std::string cimisFile(const Readings& r, const std::string&) {
  std::string out;
  for (const Reading& x : r) {
    const vb::VbDate pst = x.when - kPacificStandardTimeBehind;
    out += "2," + at(pst, "m/d/yyyy") + "," + at(pst, "hh") + "00,157,0.00, ,0.00, ,41.2, ,30.0, ,92, ," +
           x.value + ", ,55, ,2.3, ,4.0,90, ,0.01\r\n";
  }
  return out;
}

std::string canadaFile(const Readings& r, const std::string& unit) {
  std::string out =
      "ID,Date,Water Level / Niveau d'eau (m),Grade,Symbol / Symbole,QA/QC,Discharge / Débit (" + unit +
      "),Grade,Symbol / Symbole,QA/QC\n";
  for (const Reading& x : r)
    out += "08MF005," + at(x.when, "yyyy-mm-ddThh:nn:ss") + "-07:00,4.101,,,1," + x.value +
           ",,,1\n";  // the run's offset
  return out;
}

std::string afwsGauge(const Readings& r, const std::string& unit) {
  ordered_json data = ordered_json::array();
  for (const Reading& x : r) {
    const double v = vb::CDbl(x.value);  // the gauge API's values are JSON numbers
    data.push_back({{"validTime", at(x.when, "yyyy-mm-ddThh:nn:ssZ")},
                    {"generatedTime", at(x.when, "yyyy-mm-ddThh:nn:ssZ")},
                    {"primary", 4.2},
                    {"secondary", v}});
  }
  ordered_json j = {{"observed",
                     {{"pedts", "HGIRG"},
                      {"issuedTime", nullptr},
                      {"wfo", "OUN"},
                      {"timeZone", "CST6CDT"},
                      {"primaryName", "Stage"},
                      {"primaryUnits", "ft"},
                      {"secondaryName", "Flow"},
                      {"secondaryUnits", unit},
                      {"data", data}}}};
  return j.dump();
}

std::string waterData(const Readings& r, const std::string& unit) {
  ordered_json features = ordered_json::array();
  for (const Reading& x : r)
    features.push_back({{"type", "Feature"},
                        {"properties",
                         {{"monitoring_location_id", "USGS-09380000"},
                          {"parameter_code", "00060"},
                          {"time", at(utc(x.when), "yyyy-mm-ddThh:nn:ss") + "+00:00"},
                          {"value", x.value},
                          {"unit_of_measure", unit},
                          {"approval_status", "Provisional"}}}});
  return ordered_json{{"type", "FeatureCollection"}, {"features", features}}.dump();
}

std::string nwisRdb(const Readings& r, const std::string&) {
  std::string out;
  for (int k = 0; k < 30; ++k)
    out += "# The values of the instantaneous-values service, one comment line of many.\n";
  out += "agency_cd\tsite_no\tdatetime\ttz_cd\t69928_00060\t69928_00060_cd\n5s\t15s\t20d\t6s\t14n\t10s\n";
  for (const Reading& x : r)
    out += "USGS\t09380000\t" + at(x.when, "yyyy-mm-dd hh:nn") + "\tMST\t" + x.value + "\tP\n";
  return out;
}

std::string hydromet(const Readings& r, const std::string&) {
  std::string out =
      "<html><head><title>Hydromet instant data</title></head><body><pre>\nBEGIN DATA\n"
      "DATE       TIME\tFALN OB\n";
  for (const Reading& x : r) out += at(x.when, "mm/dd/yyyy hh:nn") + "\t" + x.value + "\n";
  return out + "END DATA\n</pre>\n</body>\n</html>\n";
}

// The report's records as the service writes them: the line's site after another, its list of
// items opening with one of the day before (the report's text rules read a record's items from
// its second one on).
std::string lowerColorado(const Readings& r, const std::string& unit) {
  ordered_json data = ordered_json::array({{{"t", "2024/06/04 00:00"}, {"v", "1"}}});
  for (const Reading& x : r) data.push_back({{"t", at(x.when, "yyyy/mm/dd hh:nn")}, {"v", x.value}});
  const ordered_json hoover = {{"SiteName", "Hoover Dam"},
                               {"DataTypeUnit", "Release (cfs)"},
                               {"Parameter", "Release"},
                               {"Data", {{{"t", "2024/06/05 00:00"}, {"v", "9000"}}}}};
  const ordered_json davis = {{"SiteName", "Davis Dam"},
                              {"DataTypeUnit", "Release (" + unit + ")"},
                              {"Parameter", "Release"},
                              {"Data", data}};
  return ordered_json{{"Updated", {"2024/06/05 13:00"}}, {"Sites", {hoover, davis}}}.dump();
}

std::string coePage(const Readings& r, const std::string& unit) {
  std::string page = "<html>\n<head>\n<title>Water Control Data</title>\n";
  for (int k = 4; k < 110; ++k) page += "<!-- menu line " + std::to_string(k) + " -->\n";
  const auto cell = [](const std::string& text) {
    return "<td><div align=\"center\">" + text + "</div></td>";
  };
  page += "<form name=\"frm_daily\" action=\"shefdata2.cfm\"><table border=\"1\"><tr>" + cell("Date / Time") +
          cell("Stage (ft)") + cell("Flow (" + unit + ")") + "</tr>";
  // The page lists the newest row first.
  for (auto x = r.rbegin(); x != r.rend(); ++x)
    page += "<tr>" + cell(at(x->when, "mm/dd/yyyy hh:nn")) + cell("12.40") + cell(x->value) + "</tr>";
  return page + "</table></form>\n</body>\n</html>\n";
}

std::string kiwisValues(const Readings& r, const std::string&) {
  std::string out = "#ts_id 12345042\n#rows " + std::to_string(r.size()) + "\n#Timestamp\tValue\n";
  for (const Reading& x : r) out += at(utc(x.when), "yyyy-mm-ddThh:nn:ss") + ".000Z\t" + x.value + "\n";
  return out;
}

std::string asos(const Readings& r, const std::string&) {
  // The first row is the request's first hour in UTC, the evening before in local time.
  std::string out =
      "station,valid,tmpf,dwpf,relh,drct,sped,mslp,p01i,vsby\n"
      "SFO,2024-06-04 00:56,58.00,50.00,74.73,280.00,12.00,1013.20,0.00,10.00\n";
  for (const Reading& x : r)
    out += "SFO," + at(utc(x.when), "yyyy-mm-dd hh:nn") + "," + x.value +
           ",50.00,74.73,280.00,12.00,1013.20,0.00,10.00\n";
  return out;
}

std::string synoptic(const Readings& r, const std::string& unit) {
  std::string out =
      "# STATION: WBB\n# STATION NAME: U of U William Browning Building\n# STATE: UT\n"
      "Station_ID,Date_Time,air_temp_set_1,relative_humidity_set_1\n,," +
      unit + ",%\n";
  for (const Reading& x : r)
    out += "WBB," + at(x.when, "yyyy-mm-ddThh:nn:ss") + "-0700," + x.value + ",30.0\n";
  return out;
}

std::string pwsObservations(const Readings& r, const std::string&) {
  ordered_json obs = ordered_json::array();
  for (const Reading& x : r)
    obs.push_back(
        {{"stationID", "KAZPHOEN123"},
         {"tz", "America/Phoenix"},
         {"obsTimeUtc", at(utc(x.when), "yyyy-mm-ddThh:nn:ssZ")},
         {"obsTimeLocal", at(x.when, "yyyy-mm-dd hh:nn:ss")},
         {"humidityAvg", 56},
         {"winddirAvg", 270},
         {"imperial", {{"tempAvg", vb::CDbl(x.value)}, {"dewptAvg", 50.0}, {"windspeedAvg", 9.0}}}});
  return ordered_json{{"observations", obs}}.dump();
}

// ---- the forecasts: their points, and the same faults on them ----

// The river forecast's points (the fixture's lists, whose flows are in kcfs). The reply is read by
// its text rules from its eleventh record on: ten observed records come first, and a forecast
// record that the tenth one's text runs into.
std::string riverForecast(const Readings& r, const std::string& unit) {
  ordered_json j =
      ordered_json::parse(testing::readFile(testing::fixturesFolder() / "forecasts/stageflow.json"));
  // The fixture's own points are in kcfs: in the reply's unit where that is cms.
  const double fixtureScale = unit == "cms" ? 28.316846592 : 1;
  ordered_json observedOne = j["observed"]["data"].at(0);
  observedOne["secondary"] = observedOne["secondary"].get<double>() * fixtureScale;
  ordered_json& observed = j["observed"]["data"];
  observed = ordered_json::array();
  for (int h = 0; h < 10; ++h) {
    ordered_json p = observedOne;
    p["validTime"] = at(kForecastDay + h / 24.0, "yyyy-mm-ddThh:nn:ssZ");
    observed.push_back(p);
  }
  ordered_json& data = j["forecast"]["data"];
  ordered_json first = data.at(0);
  first["secondary"] = first["secondary"].get<double>() * fixtureScale;
  data = ordered_json::array({first});
  for (const Reading& x : r) {
    ordered_json p = first;
    p["validTime"] = at(x.when, "yyyy-mm-ddThh:nn:ssZ");
    p["secondary"] = vb::CDbl(x.value);
    data.push_back(p);
  }
  j["forecast"]["secondaryUnits"] = unit;
  j["observed"]["secondaryUnits"] = unit;
  return j.dump();
}
Readings riverPoints() {
  Readings r;
  for (int h = 0; h < 24; h += 3) r.push_back({kForecastDay + (15 + h) / 24.0, vb::CStr(24 + h * 0.5)});
  return r;
}

// The grid's temperatures (times UTC); the other elements as the fixture has them.
std::string grid(const Readings& r, const std::string& unit) {
  ordered_json j =
      ordered_json::parse(testing::readFile(testing::fixturesFolder() / "forecasts/gridpoints_sto.json"));
  ordered_json values = ordered_json::array();
  for (const Reading& x : r) {
    ordered_json v = {{"validTime", at(x.when, "yyyy-mm-ddThh:nn:ss") + "+00:00/PT1H"}};
    v["value"] = x.value == "Inf" ? ordered_json(nullptr) : ordered_json(vb::CDbl(x.value));
    values.push_back(v);
  }
  j["properties"]["temperature"] = {{"uom", unit}, {"values", values}};
  return j.dump();
}
Readings gridHours() {
  Readings r;
  for (int h = 16; h < 16 + 24; ++h) r.push_back({kForecastDay + h / 24.0, vb::CStr(5 + (h % 7) * 0.5)});
  return r;
}

std::string spotwx(const Readings& r, const std::string&) {
  std::string rows;
  for (const Reading& x : r)
    rows += "['" + at(x.when, "yyyy/mm/dd hh:nn") + "','" + at(x.when, "yyyy/mm/dd") + "','" +
            at(x.when, "hh:nn") + "'," + x.value + ",3.0,79,14,204,18,2.4,1014.6,1,0.8,0.0,0.0,0.0,90],\n";
  return "<html><head><title>SpotWx - HRRR Model Forecast</title></head><body><script>\n"
         "var columns = [\"DATETIME\",\"DATE\",\"TIME\",\"TMP\",\"DPT\",\"RH\",\"WS\",\"WD\",\"WG\",\"APCP\","
         "\"SLP\",\"TYPE\",\"RQP\",\"SQP\",\"FQP\",\"IQP\",\"CLOUD\"];\nvar data = [\n" +
         rows + "];\n</script></body></html>\n";
}
Readings spotwxHours() {
  Readings r;
  for (int h = 9; h < 9 + 24; ++h) r.push_back({kForecastDay + h / 24.0, vb::CStr(6 + (h % 5) * 0.5)});
  return r;
}

std::vector<Road> roads() {
  std::vector<Road> all;
  all.push_back({.name = "CDEC",
                 .line = "ORO; 1102; Flow; Feather R; 0; 0; ",
                 .site = "'102', 1102, 'Feather R', 1, 'cfs', '20', '', 'CA'",
                 .dsid = "1102",
                 .paths = {"/dynamicapp/req/CSVDataServlet"},
                 .reply = cdecServlet,
                 .unit = UnitCell{"CFS", "KCFS", 0.001},
                 // The servlet road leaves a value that starts with a letter out itself.
                 .infSaid = false,
                 .honest = hourly(1200, 10)});
  all.push_back(
      {.name = "SNOTEL",
       .line = "927; 23103; SWE; Snowslide Canyon; 0; 0; ",
       .site = "'103', 23103, 'Snowslide Canyon', 23, 'in', 'WTEQ', '927', 'AZ'",
       .dsid = "23103",
       .paths = {"/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/-48,0/WTEQ::value"},
       .reply = snotelReport,
       .unit = UnitCell{"in", "mm", 25.4},
       .honest = hourly(3.1, 0.1)});
  all.push_back({.name = "CIMIS",
                 .line = "CIMIS-2; 7105; Air Temp; Davis; 0; 0; ",
                 .site = "'105', 7105, 'Davis', 7, 'F', '16', 'CIMIS', 'CA'",
                 .dsid = "7105",
                 .paths = {"pub2/hourly/hourly002.csv"},  // a file of the FTP area
                 .reply = cimisFile,
                 // The station files name no unit: their columns are fixed.
                 .honest = hourly(58.1, 0.5)});
  all.push_back({.name = "Canada",
                 .line = "08MF005; 1401; Flow; Fraser R; 0; 0; ",
                 .site = "'401', 1401, 'Fraser R', 1, 'cms', '47', '', 'BC'",
                 .dsid = "1401",
                 .paths = {"/20240605/WXO-DD/hydrometric/csv/BC/hourly/BC_08MF005_hourly_hydrometric.csv"},
                 .reply = canadaFile,
                 .unit = UnitCell{"cms", "L/s", 1000},
                 // The file's rows after the window's last day are left out by the reader.
                 .farFutureSaid = false,
                 .honest = hourly(800, 5)});
  all.push_back({.name = "AFWS",
                 .line = "AFWS-ABCT2-UTC; 1104; Flow; Abc Creek; 0; 0; ",
                 .site = "'104', 1104, 'Abc Creek', 1, 'cfs', 'Flow', 'AFWS', 'TX'",
                 .dsid = "1104",
                 .paths = {"/nwps/v1/gauges/ABCT2/stageflow"},
                 .reply = afwsGauge,
                 .unit = UnitCell{"cfs", "kcfs", 0.001},
                 // The gauge API's values are JSON numbers, which hold no "Inf".
                 .infExpressible = false,
                 .honest = hourly(234, 1)});
  all.push_back({.name = "USGS Water Data",
                 .line = "09380000; 1101; Flow; Colorado R; 0; 0; ",
                 .site = "'101', 1101, 'Colorado R', 1, 'cfs', '60', '', 'AZ'",
                 .dsid = "1101",
                 .paths = {"/ogcapi/v1/collections/continuous/items"},
                 .reply = waterData,
                 .unit = UnitCell{"ft^3/s", "kcfs", 0.001},
                 // The request's window leaves a reading of 9999 out of the gauge's share.
                 .farFutureSaid = false,
                 .honest = hourly(12300, 50)});
  all.push_back({.name = "USGS RDB",
                 .line = "09380000; 1101; Flow; Colorado R; 0; 0; ",
                 .site = "'101', 1101, 'Colorado R', 1, 'cfs', '60', '', 'AZ'",
                 .dsid = "1101",
                 .configure = [](Session& s) { s.retrieval.own.of<UsgsState>().NwisRoad = true; },
                 .paths = {"/nwis/iv/"},
                 .reply = nwisRdb,
                 // The RDB reply names its parameter code, not its unit.
                 .honest = hourly(12300, 50)});
  all.push_back({.name = "Hydromet",
                 .line = "USBRPN-FALN; 1201; Flow; Falls R; 0; 0; ",
                 .site = "'201', 1201, 'Falls R', 1, 'cfs', 'OB', '', 'ID'",
                 .dsid = "1201",
                 .paths = {"/pn-bin/instant.pl"},
                 .reply = hydromet,
                 // The reports name no unit; a last field that is no number reads as missing.
                 .infSaid = false,
                 .honest = hourly(45.2, 0.3)});
  all.push_back(
      {.name = "Lower Colorado",
       .line = "USBRLC; 1301; Release; Davis Dam; 0; 0; ",
       .site = "'301', 1301, 'Davis Dam', 1, 'cfs', 'Release', 'Davis Dam', 'AZ'",
       .dsid = "1301",
       .configure =
           [](Session& s) { s.retrieval.ServerSettings[kLowerColoradoReportKey] = "lc/report.json"; },
       .paths = {"/lc/report.json"},
       .reply = lowerColorado,
       .unit = UnitCell{"cfs", "kcfs", 0.001},
       .honest = hourly(9000, 100)});
  all.push_back({.name = "COE",
                 .line = "COE-MKLK2; 2102; Flow; Markland; 0; 0; ",
                 .site = "'102', 2102, 'Markland', 1, 'cfs', 'Flow', 'COE-MKLK2', 'KY'",
                 .dsid = "2102",
                 .paths = {"/WaterControl/shefdata2.cfm"},
                 .reply = coePage,
                 .unit = UnitCell{"cfs", "kcfs", 0.001},
                 .honest = hourly(3400, 10)});
  all.push_back({.name = "KiWIS",
                 .line = "KISTERS; 2103; Stage; Kiwis River; 0; 0; ",
                 .site = "'103', 2103, 'Kiwis River', 2, 'ft', '12345042', 'SERVER', 'CO'",
                 .dsid = "2103",
                 .paths = {"/KiWIS/KiWIS"},
                 .reply = kiwisValues,
                 // The ASCII format names no unit; the day window leaves 9999 out.
                 .farFutureSaid = false,
                 .honest = hourly(1.1, 0.1)});
  all.push_back({.name = "Iowa Mesonet",
                 .line = "KSFO; 17101; Air Temp; San Francisco; 0; 0; ",
                 .site = "'101', 17101, 'San Francisco', 17, 'F', 'tmpf', '', 'CA'",
                 .dsid = "17101",
                 .paths = {"/cgi-bin/request/asos.py"},
                 .reply = asos,
                 // The request names the columns, and with them their units.
                 .honest = hourly(58, 0.5)});
  all.push_back({.name = "Synoptic",
                 .line = "SY-WBB; 17201; Air Temp; WBB; " + kToken + "; 0; ",
                 .site = "'201', 17201, 'WBB', 17, 'F', 'tempAvg', '', 'UT'",
                 .dsid = "17201",
                 .paths = {"/v2/stations/timeseries"},
                 .reply = synoptic,
                 // The request asks the run's units; the unit line is not handed on. A row more
                 // than a day after the last one is a stray date the weather table leaves out.
                 .farFutureSaid = false,
                 .honest = hourly(68, 0.5)});
  all.push_back({.name = "Wunderground PWS API",
                 .line = "KAZPHOEN123; 17301; Air Temp; Home; 0; 0; ",
                 .site = "'301', 17301, 'Home', 17, 'F', 'tempAvg', '', 'AZ'",
                 .dsid = "17301",
                 .configure =
                     [](Session& s) {
                       s.retrieval.own.of<WundergroundState>().ApiKey = "0123456789abcdef0123456789abcdef";
                     },
                 .paths = {"/v2/pws/observations/all/1day", "/v2/pws/history/hourly"},
                 .reply = pwsObservations,
                 // JSON numbers hold no "Inf"; the request asks the run's units. A row more than a
                 // day after the last one is a stray date the weather table leaves out.
                 .farFutureSaid = false,
                 .infExpressible = false,
                 .honest = hourly(66, 0.5)});
  // Forecasts: their run is at 08:00 on 10 February 2025, with two forecast days.
  all.push_back({.name = "River forecast",
                 .line = "FORECAST-NWS,SACC1; 2501; Flow; Sacramento R; 0; 0; ",
                 .site = "'501', 2501, 'Sacramento R', 1, 'cfs', 'flow', '', 'CA'",
                 .dsid = "2501",
                 .forecast = true,
                 .paths = {"/nwps/v1/gauges/SACC1/stageflow"},
                 .reply = riverForecast,
                 .unit = UnitCell{"kcfs", "cms", 28.316846592},
                 // The reader drops a point far past the window before it draws the segments.
                 .farFutureSaid = false,
                 // JSON numbers hold no "Inf".
                 .infExpressible = false,
                 .honest = riverPoints()});
  all.push_back({.name = "Point forecast grid",
                 .line = "FORECAST-NWS; 2502; Temp; Sacramento; 0; 38.58,-121.49; ",
                 .site = "'502', 2502, 'Sacramento', 17, 'F', 'temp', '', 'CA'",
                 .dsid = "2502",
                 .forecast = true,
                 .configure = [](Session& s) { s.retrieval.own.of<NwsForecastState>().ApiRoad = true; },
                 .paths = {"/gridpoints/STO/41,68"},
                 .reply = grid,
                 .unit = UnitCell{"wmoUnit:degC", "wmoUnit:K", 1, 273.15},
                 // An interval far past the window is no hour of the forecast: nothing is made of it.
                 .farFutureSaid = false,
                 .infExpressible = false,
                 .honest = gridHours()});
  all.push_back({.name = "Model forecast",
                 .line = "FORECAST-HRRR-15; 2504; Temp; Sacramento; 0; 38.58,-121.49; ",
                 .site = "'504', 2504, 'Sacramento', 17, 'F', 'TMP', '', 'CA'",
                 .dsid = "2504",
                 .forecast = true,
                 .paths = {"/products/grib_index.php"},
                 .reply = spotwx,
                 // The table names no unit; a row far past the window is dropped by the reader, and
                 // its values are read by their leading number ("Inf" is 0).
                 .farFutureSaid = false,
                 .infExpressible = false,
                 .honest = spotwxHours()});
  return all;
}

void PrintTo(const Road& road, std::ostream* os) {
  *os << road.name;
}

// A stored row of the line's unit values.
struct Row {
  double when;
  double value;
};

class ReadingGateRoads : public testing::RunFixture, public ::testing::WithParamInterface<Road> {
 protected:
  ReadingGateRoads() : previousFolder_(std::filesystem::current_path()) {
    // The river forecast keeps its download in the current folder.
    std::filesystem::current_path(t.folder.path());
    s.services.data.put(webDataServices());
    s.services.internet = std::make_shared<NetInternetSession>([this] { t.ui.doEvents(); }, 5000);
  }

  void SetUp() override {
    const Road& road = GetParam();
    if (std::string(road.name) == "CIMIS") {
      std::filesystem::create_directories(ftpRoot.path() / "pub2" / "hourly");
      testing::writeFile(ftpRoot.path() / "pub2" / "hourly" / "hourly002.csv", "");
      ftp = std::make_unique<testing::LoopbackFtpServer>(ftpRoot.path());
    }
    std::vector<std::string> settings = {"Write Unit Values= True", "Percent Missing Allowed= 100"};
    settings.push_back(road.forecast ? "START DATE=02/10/2025 08:00" : "START DATE=2024-06-05 13:15");
    for (const std::string& x : road.settings) settings.push_back(x);
    setUp(settings, {road.line});
    testing::execSql(
        hdb,
        "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
        "source, state) values (" +
            vb::Replace(road.site, "SERVER", http.base()) + ")");
    setupdata(s);
    for (const ServiceServer& row : serviceServers()) s.retrieval.ServerSettings[row.service] = http.base();
    if (ftp) s.retrieval.ServerSettings[kCimisService] = ftp->base();
    if (road.configure) road.configure(s);
    http.route("/points/38.58,-121.49", "forecasts/points_sacramento.json");
    s.run.BatchMode = true;
  }

  // Runs the line with the reply the readings make, and gives its stored unit values.
  std::vector<Row> run(const Readings& readings, const std::string& unit) {
    const Road& road = GetParam();
    const std::string reply = road.reply(readings, unit);
    for (const std::string& path : road.paths) {
      if (path[0] == '/')
        http.routeText(path, reply);
      else
        testing::writeFile(ftpRoot.path() / path, reply);
    }
    for (const char* table : {"runit", "rhour", "rday", "rdaymax", "rdaymin", "rupdate"})
      testing::execSql(hdb, std::string("delete from ") + table);
    testing::writeFile(t.folder / "Flumewright_errlog.txt", "");
    // Each case is a run of its own: no forecast is held over from the case before.
    s.run.ForecastHoldUntil = 0;
    s.retrieval.own.of<ModelForecastState>().NextCycleA =
        s.retrieval.own.of<ModelForecastState>().NextCycleB = 0;
    s.settings.daysToRetrieve = "1";  // days to retrieve
    s.settings.futureDays = "2";      // future days
    runstations(s);
    std::vector<Row> rows;
    const db::QueryResult q = testing::TestConnection(hdb).run(
        "select date_time, value from runit where datatype_site_id=" + road.dsid + " order by date_time");
    for (std::size_t i = 0; i + 1 < q.cells.size(); i += 2)
      rows.push_back({q.cells[i].toDouble(), q.cells[i + 1].toDouble()});
    return rows;
  }

  // The largest value and the latest time of any stored row of the line, every table.
  std::pair<double, double> extremes() const {
    double value = 0, when = 0;
    for (const char* table : {"runit", "rhour", "rday", "rdaymax", "rdaymin"}) {
      const db::QueryResult q =
          testing::TestConnection(hdb).run(std::string("select date_time, value from ") + table +
                                           " where datatype_site_id=" + GetParam().dsid);
      for (std::size_t i = 0; i + 1 < q.cells.size(); i += 2) {
        when = std::max(when, q.cells[i].toDouble());
        const double v = q.cells[i + 1].toDouble();
        value = std::max(value, std::isfinite(v) ? std::fabs(v) : HUGE_VAL);
      }
    }
    return {value, when};
  }

  // The error log's lines that hold the text.
  int said(const std::string& text) const {
    int n = 0;
    for (const std::string& l : log()) n += l.find(text) != std::string::npos;
    return n;
  }
  std::string logText() const { return testing::readFile(t.folder / "Flumewright_errlog.txt"); }

  ~ReadingGateRoads() override { std::filesystem::current_path(previousFolder_); }

  std::filesystem::path previousFolder_;
  testing::ZoneGuard zone{"America/Phoenix"};
  testing::LoopbackHttpServer http;
  testing::TempFolder ftpRoot;
  std::unique_ptr<testing::LoopbackFtpServer> ftp;  // the CIMIS road's file area
};

// The same times and values; a value within `relative` of the other's (a rounded one) counts.
bool sameRows(const std::vector<Row>& a, const std::vector<Row>& b, double relative = 1e-6) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i].when - b[i].when) > 1e-6 ||
        std::fabs(a[i].value - b[i].value) > relative * std::max(1.0, std::fabs(b[i].value)))
      return false;
  return true;
}

std::string shown(const std::vector<Row>& rows) {
  std::string out;
  for (const Row& r : rows) out += vb::Format(r.when, "mm/dd/yyyy hh:nn") + " " + vb::CStr(r.value) + "\n";
  return out;
}

TEST_P(ReadingGateRoads, EveryFaultLeavesTheRealReadingsStoredAndNothingImpossible) {
  const Road& road = GetParam();
  if (ftp && !ftp->running()) GTEST_SKIP() << "python3 with pyftpdlib is needed for the CIMIS file area";
  const std::string honestUnit = road.unit ? road.unit->honest : std::string();
  const std::vector<Row> honest = run(road.honest, honestUnit);
  ASSERT_GE(honest.size(), road.honest.size()) << logText();
  EXPECT_EQ(said("Readings refused"), 0) << logText();
  const std::string refused = road.dsid + " Readings refused: 1 reading ";

  for (const Fault fault : {Fault::NewestFirst, Fault::OldestLast, Fault::Year9999, Fault::Huge,
                            Fault::InfText, Fault::OtherUnit, Fault::OtherQuantity, Fault::UnknownUnit}) {
    SCOPED_TRACE(faultName(fault));
    // Where the road's reply cannot express the case, the cell is left out.
    if (fault == Fault::InfText && !road.infExpressible) continue;  // JSON numbers hold no "Inf"
    const bool unitFault =
        fault == Fault::OtherUnit || fault == Fault::OtherQuantity || fault == Fault::UnknownUnit;
    if (unitFault && !road.unit) continue;  // the reply names no unit
    const Readings readings = withFault(road.honest, fault, road.unit ? &*road.unit : nullptr);
    std::string unit = honestUnit;
    if (fault == Fault::OtherUnit) unit = road.unit->other;
    if (fault == Fault::OtherQuantity) unit = kOtherQuantity;
    if (fault == Fault::UnknownUnit) unit = kUnknownUnit;
    const std::vector<Row> rows = run(readings, unit);
    const auto [largest, latest] = extremes();
    EXPECT_LT(largest, 1e15) << logText();
    EXPECT_LT(latest, 73051) << logText();  // nothing after 2099
    switch (fault) {
      case Fault::NewestFirst:
      case Fault::OldestLast:
        EXPECT_TRUE(sameRows(rows, honest)) << shown(rows) << "honest:\n" << shown(honest) << logText();
        EXPECT_EQ(said("Readings refused"), 0) << logText();
        break;
      case Fault::Year9999:
        EXPECT_TRUE(sameRows(rows, honest)) << shown(rows) << "honest:\n" << shown(honest) << logText();
        if (road.farFutureSaid)
          EXPECT_EQ(said(refused + "dated more than "), 1) << logText();
        else
          EXPECT_EQ(said("Readings refused"), 0) << logText();
        break;
      case Fault::Huge:
      case Fault::InfText: {
        const bool inf = fault == Fault::InfText;
        if (road.forecast) {
          // The points around it make no row; every row stored is one the honest forecast stores.
          EXPECT_LT(rows.size(), honest.size()) << logText();
          for (const Row& r : rows)
            EXPECT_TRUE(std::any_of(honest.begin(), honest.end(),
                                    [&r](const Row& h) {
                                      return std::fabs(h.when - r.when) < 1e-6 &&
                                             std::fabs(h.value - r.value) < 1e-6;
                                    }))
                << vb::Format(r.when, "mm/dd/yyyy hh:nn") << " " << r.value;
          EXPECT_EQ(said(road.dsid + " Readings refused: "), 1) << logText();
        } else {
          // The one reading is not stored; the others are.
          std::vector<Row> expected;
          const vb::VbDate faulty = road.honest[kFaultyReading].when;
          for (const Row& r : honest)
            if (std::fabs(r.when - faulty) > 1e-6) expected.push_back(r);
          EXPECT_TRUE(sameRows(rows, expected)) << shown(rows) << "honest:\n" << shown(honest) << logText();
          if (!inf || road.infSaid) {
            EXPECT_EQ(
                said(refused + "that is " + (inf ? "no finite number" : "beyond the range of a reading")), 1)
                << logText();
          }
        }
        break;
      }
      case Fault::OtherUnit:
        // Stored in the line's unit, rounded as its data type rounds (three significant digits of
        // a flow, two decimals of a snow water content).
        EXPECT_TRUE(sameRows(rows, honest, 0.005)) << shown(rows) << "honest:\n"
                                                   << shown(honest) << logText();
        EXPECT_EQ(said("could not be compared"), 0) << logText();
        break;
      case Fault::OtherQuantity:
        EXPECT_TRUE(rows.empty()) << shown(rows);
        EXPECT_EQ(said(road.dsid + " The reply's readings are in \"" + kOtherQuantity +
                       "\", a concentration, and the line's unit (its rsite row) is "),
                  1)
            << logText();
        break;
      case Fault::UnknownUnit:
        // Nothing to judge: every reading is stored, as the reply gives it, and that is said once.
        EXPECT_EQ(rows.size(), honest.size()) << shown(rows) << logText();
        if (!road.forecast) {
          EXPECT_TRUE(sameRows(rows, honest)) << shown(rows) << "honest:\n" << shown(honest) << logText();
        }
        EXPECT_EQ(said(road.dsid + " The reply's unit \"" + kUnknownUnit +
                       "\" could not be compared with the "
                       "line's "),
                  1)
            << logText();
        break;
      case Fault::None:
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, ReadingGateRoads, ::testing::ValuesIn(roads()),
                         [](const ::testing::TestParamInfo<Road>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
}  // namespace fw
