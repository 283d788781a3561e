// What a failed line says, as the error log of a batch run shows it: the fixed text a line has
// always said stays, and after it comes what the program knows of the cause (the date that could
// not be read and where it stood, the download layer's reason, the earlier line whose download
// failed, the wait a rate limit asked). Keys and tokens are in no text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "program_folder.h"
#include "run_program.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::LoopbackHttpServer;
using testing::ProgramFolder;

const std::string kToken = "0123456789abcdef0123456789abcdef";
const std::string kKey = "k3y-of-the-user-42";
const char* const kItems = "/ogcapi/v1/collections/continuous/items";

// A Water Data page of two readings of 09380000's flow, the first at `time`.
std::string waterDataPage(const std::string& time) {
  std::string features;
  for (const std::string& t : {time, std::string("2024-06-05T18:00:00+00:00")})
    features += std::string(features.empty() ? "" : ",") +
                R"({"type": "Feature", "id": "a", "geometry": null, "properties": {"time": ")" + t +
                R"(", "value": "351", "unit_of_measure": "ft^3/s", "monitoring_location_id": "USGS-09380000",
        "parameter_code": "00060", "approval_status": "Provisional", "qualifier": null}})";
  return R"({"type": "FeatureCollection", "features": [)" + features +
         R"(], "numberReturned": 2, "links": []})";
}

struct TextCase {
  const char* name;
  std::function<void(LoopbackHttpServer&)> serve;
  std::function<std::vector<std::string>(const LoopbackHttpServer&)> settings;
  std::vector<std::string> lines;
  std::string sites;              // rsite rows
  std::vector<std::string> said;  // error-log lines that must be there, each whole
};

const std::string kRsite =
    "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, source, "
    "state) values ";

std::string fixtureWith(const std::string& name, const std::string& from, const std::string& to) {
  std::string text = testing::readFile(testing::fixturesFolder() / name);
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

const char* const kSnotel =
    "/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/-48,0/WTEQ::value";
const char* const kCanada = "/20240605/WXO-DD/hydrometric/csv/BC/hourly/BC_08MF005_hourly_hydrometric.csv";

std::vector<TextCase> textCases() {
  const auto server = [](const char* key) {
    return [key](const LoopbackHttpServer& http) { return std::vector<std::string>{key + http.base()}; };
  };
  return {
      {"WaterDataTimeOfYearOne",
       [](LoopbackHttpServer& http) { http.routeText(kItems, waterDataPage("0001-01-01T00:00:00+00:00")); },
       server("USGS Water Data Server="),
       {"09380000; 1101; Flow; Colorado R; 0; 0; "},
       kRsite + "('101', 1101, 'Colorado R', 1, 'cfs', '60', '', 'AZ')",
       {"09380000 1101 USGS Water Data: the time \"0001-01-01T00:00:00+00:00\" is not a date and time"}},
      {"WaterDataRateLimitLongerThanTheTimeLimit",
       [](LoopbackHttpServer& http) {
         http.routeText(kItems, "", 429);
         http.routeOnce(kItems, "", 429, {{"Retry-After", "3600"}});
       },
       [](const LoopbackHttpServer& http) {
         return std::vector<std::string>{"USGS Water Data Server=" + http.base(), "USGS API Key=" + kKey};
       },
       {"09380000; 1101; Flow; Colorado R; 0; 0; "},
       kRsite + "('101', 1101, 'Colorado R', 1, 'cfs', '60', '', 'AZ')",
       {"09380000 1101 USGS Water Data: the service limits requests (HTTP 429) and asks to wait 3600 s, "
        "longer "
        "than is left of the download time limit of 300 s; \"USGS API Key=\" lifts the limit"}},
      {"SnotelRowWithoutADate",
       [](LoopbackHttpServer& http) {
         http.routeText(kSnotel,
                        fixtureWith("snotel/report.csv", "2024-06-05 11:00,3.2", "2024-06-35 11:00,3.2"));
       },
       server("SNOTEL Server="),
       {"927; 23101; SWE; Snowslide Canyon; 0; 0; "},
       kRsite + "('101', 23101, 'Snowslide Canyon', 23, 'in', 'WTEQ', '927', 'az')",
       {"927WTEQType mismatch: the date \"2024-06-35 11:00\" of line 23 of the reply is not a date of the "
        "years 100 "
        "to 9999"}},
      {"CanadaRowWithoutADate",
       [](LoopbackHttpServer& http) {
         http.routeText(kCanada, fixtureWith("canada/BC_08MF005_hourly_hydrometric.csv",
                                             "2024-06-04T00:05:00-08:00", "2024-06-04T25:05:00-08:00"));
       },
       server("Canada Datamart Server="),
       {"08MF005; 1101; Flow; Fraser R at Hope; 0; 0; "},
       kRsite + "('101', 1101, 'Fraser R at Hope', 1, 'cms', '47', '', 'BC')",
       {"Canada Water Office: Type mismatch: the date \"2024-06-04 25:05\" of line 4 of the file is not a "
        "date of "
        "the years 100 to 9999"}},
      {"SynopticCsvCutOff",
       [](LoopbackHttpServer& http) {
         std::string csv = testing::readFile(testing::fixturesFolder() / "weather/synoptic_wbb.csv");
         csv.resize(csv.find("WBB,2024-06-04T00:00") + 44);  // "...,68.0,30.0,5.0,"
         http.routeText("/v2/stations/timeseries", csv);
       },
       server("Synoptic Server="),
       {"SY-WBB; 27201; ETo; WBB; " + kToken + "; 40.76623,-111.84755,-105,4806,1; "},
       kRsite +
           "('201', 27201, 'WBB', 27, 'in', 'tempAvg,humidityAvg,windspeedAvg,solarRadiationHigh,ETo', '', "
           "'UT')",
       // The row's 00:00 MDT is 06:00 on the run's UTC clock.
       {"SY-WBB 27201 SY-WBB WUcolumns Subscript out of range: the row "
        "\"2024-06-04 06:00,68.0,30.0,5.0,0, , \" (7 fields) could not be read"}},
      {"WeatherLineAfterAFailedWeatherDownload",
       [](LoopbackHttpServer&) {},
       [](const LoopbackHttpServer&) {
         return std::vector<std::string>{"Synoptic Server=http://127.0.0.1:1"};
       },
       {"SY-WBB; 27201; ETo; WBB; " + kToken + "; 40.76623,-111.84755,-105,4806,1; ",
        "MW-WBB; 17202; Air Temp; WBB; 0; 0; "},
       kRsite +
           "('201', 27201, 'WBB', 27, 'in', 'tempAvg,humidityAvg,windspeedAvg,solarRadiationHigh,ETo', '', "
           "'UT'), ('202', 17202, 'WBB', 17, 'F', 'air_temp', '', 'UT')",
       {"MW-WBB 17202 Wunderground down. (a download of SY-WBB failed: Internet open fail, service provider "
        "down: "
        "http://127.0.0.1:1/v (Failed to connect to 127.0.0.1 port 1 "}},
      {"ServiceThatRefusesTheConnection",
       [](LoopbackHttpServer&) {},
       [](const LoopbackHttpServer&) { return std::vector<std::string>{"CDEC Server=http://127.0.0.1:1"}; },
       {"ORO; 1102; Flow; Oroville; 0; 0; "},
       kRsite + "('102', 1102, 'Oroville', 1, 'cfs', '20', '', 'CA')",
       {"ORO 1102 No data: Internet open fail, service provider down: http://127.0.0.1:1/d (Failed to "
        "connect to "
        "127.0.0.1 port 1 "}},
  };
}

TEST(ErrorTexts, EachFailedLineSaysItsFixedTextAndThenTheCause) {
  for (const TextCase& c : textCases()) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer http;
    c.serve(http);
    std::vector<std::string> settings = c.settings(http);
    settings.insert(settings.end(), {"START DATE=2024-06-05 13:15", "Write Unit Values= True"});
    ProgramFolder p(settings, c.lines);
    // The last run a day before: the window holds the replies' days.
    testing::execSql(p.hdb, c.sites +
                                "; insert into rupdate (datatype_site_id, note, updated, value) values "
                                "(0, 'last run', #06/04/2024 13:00#, 0)");
    testing::ProgramRun run = p.run({"BATCH"});
    run.env["TZ"] = "UTC";
    const testing::ProgramResult r = runProgram(run);
    EXPECT_FALSE(r.timedOut);
    const std::string log = p.log();
    // Each text starts a line of the log.
    for (const std::string& line : c.said) EXPECT_NE(log.find("\r\n" + line), std::string::npos) << log;
    EXPECT_EQ(log.find(kToken), std::string::npos) << log;
    EXPECT_EQ(log.find(kKey), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace fw
