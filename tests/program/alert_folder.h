#pragma once
// The program folders of the flood-alert program tests: CDEC station STG (its flow and stage
// lines) and river gauge RVR served by a local servlet, alert e-mail to a local SMTP server, and
// runs of the program started one by one, as cron starts them, on the stations' clock.
#include <chrono>
#include <string>
#include <vector>

#include "platform/vb/format.h"
#include "program_folder.h"
#include "run_program.h"
#include "support/loopback_services.h"
#include "support/smtp_sink.h"
#include "support/test_hdb.h"

namespace fw::testing {

inline constexpr double kRunDay = 45448;  // 06/05/2024
inline constexpr const char* kServlet = "/dynamicapp/req/CSVDataServlet";

// ---- CDEC station STG: its stage (sensor 1) and its flow (sensor 20) ----

// The servlet's rows of one sensor of a station (STG unless named): hourly readings on the run day
// from 00:00 Pacific time.
inline std::string servletRows(const std::string& sensor, const std::string& unit,
                               const std::vector<std::string>& values, const std::string& station = "STG") {
  std::string out =
      "STATION_ID,DURATION,SENSOR_NUMBER,SENSOR_TYPE,DATE TIME,OBS DATE,VALUE,DATA_FLAG,UNITS\r\n";
  for (std::size_t h = 0; h < values.size(); ++h) {
    const std::string when = vb::Format(kRunDay + static_cast<double>(h) / 24, "yyyymmdd hhnn");
    out +=
        station + ",H," + sensor + ",SENSOR," + when + "," + when + "," + values[h] + ", ," + unit + "\r\n";
  }
  return out;
}

// Flows of 900 cfs every hour up to `hour`, whose reading is `last`.
inline std::string flowsUpTo(int hour, const std::string& last, const std::string& station = "STG") {
  std::vector<std::string> values(static_cast<std::size_t>(hour) + 1, "900");
  values.back() = last;
  return servletRows("20", "CFS", values, station);
}

inline const std::string kFlowAlertLine =
    "STG; 1301; Flow-Alert>1000-UNIT-EMAIL-1000 ACTION,2000 MINOR,3000 MODERATE; Stage Gauge; 0; 0; ";
inline const std::string kStageLine = "STG; 2301; Stage; Stage Gauge; 0; 0; ";

inline std::string alertAddress(int port) {
  return "Alert Address=duty@example.org, " + std::string(SmtpSink::kUser) + ", " + SmtpSink::kPassword +
         ", localhost, " + std::to_string(port);
}

// The settings of a folder with the CDEC lines of STG; the readings alerted on are those after the
// hour before the run.
inline std::vector<std::string> stgSettings(const LoopbackHttpServer& http, int mailPort,
                                            const std::string& start,
                                            const std::vector<std::string>& more = {}) {
  std::vector<std::string> settings = {"CDEC Server=" + http.base(), "START DATE=" + start,
                                       "Write Unit Values= True", "Alert Start Time=-1",
                                       alertAddress(mailPort)};
  settings.insert(settings.end(), more.begin(), more.end());
  return settings;
}

inline void addStgSites(const ProgramFolder& p) {
  execSql(p.hdb,
          "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
          "state) values ('301', 1301, 'Stage Gauge', 1, 'cfs', '20', 'CA'), "
          "('301', 2301, 'Stage Gauge', 2, 'ft', '1', 'CA')");
}

// The run as cron starts it, on the stations' clock, trusting the test mail server's certificate.
inline ProgramResult runBatch(const ProgramFolder& p,
                              std::chrono::milliseconds timeout = ProgramRun{}.timeout) {
  ProgramRun run = p.run({"BATCH"});
  run.env["TZ"] = "America/Los_Angeles";
  run.env["SSL_CERT_FILE"] = SmtpSink::certFile().string();
  run.separateErrors = true;
  run.timeout = timeout;
  return runProgram(run);
}

// The setup file's `key` ("START DATE=") set to `value`.
inline void setSetting(const ProgramFolder& p, const std::string& key, const std::string& value) {
  const auto setup = p.folder / "Flumewright_setup.txt";
  std::string text = readFile(setup);
  const std::size_t at = text.find(key) + key.size();
  text.replace(at, text.find("\r\n", at) - at, value);
  writeFile(setup, text);
}

inline void setStartDate(const ProgramFolder& p, const std::string& start) {
  setSetting(p, "START DATE=", start);
}

inline int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// ---- two gauges: STG (1301) and RVR (1501), each with four levels ----

inline std::string fourLevelLine(const std::string& station, const std::string& dsid,
                                 const std::string& site) {
  return station + "; " + dsid +
         "; Flow-Alert>1000-UNIT-EMAIL-1000 ACTION,2000 MINOR,3000 MODERATE,4000 MAJOR; " + site + "; 0; 0; ";
}

inline void addRiverSite(const ProgramFolder& p) {
  execSql(p.hdb,
          "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
          "state) values ('501', 1501, 'River Gauge', 1, 'cfs', '20', 'CA')");
}

}  // namespace fw::testing
