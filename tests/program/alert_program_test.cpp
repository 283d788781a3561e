// Flood-alert lines in batch runs of the program, each run a program started anew as cron starts
// it, with a local SMTP server for the alert e-mail: the alert log, the mail, the mail period kept
// across runs, and a run whose mail did not go out.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/launch.h"
#include "platform/vb/format.h"
#include "program_folder.h"
#include "run/alert_mail_period.h"
#include "run/flood_alerts.h"
#include "run_program.h"
#include "support/loopback_services.h"
#include "support/smtp_sink.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

using testing::ProgramFolder;
using testing::readFile;
using testing::runProgram;
using testing::SmtpSink;

constexpr double kRunDay = 45448;  // 06/05/2024
constexpr const char* kServlet = "/dynamicapp/req/CSVDataServlet";

TEST(AlertProgram, BatchLogsTheLevelsAGaugeCrossed) {
  testing::LoopbackHttpServer http;
  http.route("/nwis/iv/", "usgs/iv_two_params.rdb");
  ProgramFolder p(
      {"USGS Server=" + http.base() + "/", "USGS Service=NWIS", "START DATE=2024-06-05 13:15",
       "Write Unit Values= True", "Alert Start Time=-48"},
      {"09380000; 1101; Flow-Alert>15000-UNIT-12500 ACTION,15000 MINOR,20000 MAJOR; Colorado R; 0; 0; ",
       "*---- after the alert line; 0; c; c"});
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
      "state) values ('101', 1101, 'Colorado R', 1, 'cfs', '60', 'AZ')");
  testing::ProgramResult r = runProgram(p.run({"BATCH"}));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << p.log();
  EXPECT_EQ(p.count("F I N I S H E D  "), 1) << p.log();

  // The level word "MINOR" before the message; both crossed levels with the value that crossed;
  // no e-mail was asked for.
  const std::string log = readFile(p.folder / "Flumewright_Alert.txt");
  EXPECT_EQ(log.rfind("Issued: 6/5/2024 13:15\r\nMINOR*Flood ALERT* \r\n1101 Colorado R\r\nUNIT "
                      "FLOW\r\n12500 ACTION 12550 ",
                      0),
            0u)
      << log;
  EXPECT_NE(log.find("\r\n15000 MINOR 17200 Wed Jun05 @ "), std::string::npos) << log;
  EXPECT_EQ(log.find("20000 MAJOR"), std::string::npos);
  EXPECT_EQ(log.find("EMAIL"), std::string::npos);
  EXPECT_EQ(
      testing::countRows(p.hdb, "select * from rupdate where datatype_site_id=-1 and note='Runoff Comp'"), 1);
}

// ---- CDEC station STG: its stage (sensor 1) and its flow (sensor 20) ----

// The servlet's rows of one sensor of STG: hourly readings on the run day from 00:00 Pacific time.
std::string servletRows(const std::string& sensor, const std::string& unit,
                        const std::vector<std::string>& values) {
  std::string out =
      "STATION_ID,DURATION,SENSOR_NUMBER,SENSOR_TYPE,DATE TIME,OBS DATE,VALUE,DATA_FLAG,UNITS\r\n";
  for (std::size_t h = 0; h < values.size(); ++h) {
    const std::string when = vb::Format(kRunDay + static_cast<double>(h) / 24, "yyyymmdd hhnn");
    out += "STG,H," + sensor + ",SENSOR," + when + "," + when + "," + values[h] + ", ," + unit + "\r\n";
  }
  return out;
}

// Flows of 900 cfs every hour up to `hour`, whose reading is `last`.
std::string flowsUpTo(int hour, const std::string& last) {
  std::vector<std::string> values(static_cast<std::size_t>(hour) + 1, "900");
  values.back() = last;
  return servletRows("20", "CFS", values);
}

const std::string kFlowAlertLine =
    "STG; 1301; Flow-Alert>1000-UNIT-EMAIL-1000 ACTION,2000 MINOR,3000 MODERATE; Stage Gauge; 0; 0; ";
const std::string kStageLine = "STG; 2301; Stage; Stage Gauge; 0; 0; ";

std::string alertAddress(int port) {
  return "Alert Address=duty@example.org, " + std::string(SmtpSink::kUser) + ", " + SmtpSink::kPassword +
         ", localhost, " + std::to_string(port);
}

// The settings of a folder with the CDEC lines of STG; the readings alerted on are those after the
// hour before the run.
std::vector<std::string> stgSettings(const testing::LoopbackHttpServer& http, int mailPort,
                                     const std::string& start, const std::vector<std::string>& more = {}) {
  std::vector<std::string> settings = {"CDEC Server=" + http.base(), "START DATE=" + start,
                                       "Write Unit Values= True", "Alert Start Time=-1",
                                       alertAddress(mailPort)};
  settings.insert(settings.end(), more.begin(), more.end());
  return settings;
}

void addStgSites(const ProgramFolder& p) {
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
      "state) values ('301', 1301, 'Stage Gauge', 1, 'cfs', '20', 'CA'), "
      "('301', 2301, 'Stage Gauge', 2, 'ft', '1', 'CA')");
}

// The run as cron starts it, on the stations' clock, trusting the test mail server's certificate.
testing::ProgramResult runBatch(const ProgramFolder& p) {
  testing::ProgramRun run = p.run({"BATCH"});
  run.env["TZ"] = "America/Los_Angeles";
  run.env["SSL_CERT_FILE"] = SmtpSink::certFile().string();
  run.separateErrors = true;
  return runProgram(run);
}

void setStartDate(const ProgramFolder& p, const std::string& start) {
  const auto setup = p.folder / "Flumewright_setup.txt";
  std::string text = readFile(setup);
  const std::string key = "START DATE=";
  const std::size_t at = text.find(key) + key.size();
  text.replace(at, text.find("\r\n", at) - at, start);
  testing::writeFile(setup, text);
}

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The alert's mail cannot go out (nothing listens on the server's port): the values are stored and
// the alert logged, but the run failed its duty officer, and its status, standard error and summary
// say so; the alert log has no "EMAIL-ON" for the mail that never went out.
TEST(AlertProgram, AnAlertMailThatDidNotGoOutFailsTheRun) {
  testing::LoopbackHttpServer http;
  http.routeText(kServlet, flowsUpTo(13, "1100"));
  ProgramFolder p(stgSettings(http, 1, "2024-06-05 13:00"), {kFlowAlertLine});
  addStgSites(p);
  const testing::ProgramResult r = runBatch(p);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, kExitAlertMailFailed) << p.log() << r.output;
  EXPECT_EQ(r.errors.rfind("Flumewright: an alert e-mail was not sent (EMAIL: ", 0), 0u) << r.errors;
  EXPECT_NE(r.errors.find("); the alert is in Flumewright_Alert.txt but reached nobody.\n"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(r.errors.find(SmtpSink::kPassword), std::string::npos);
  EXPECT_NE(
      r.output.find("Stored values for 1 of 1 station lines; 0 bad stations, 0 warnings; 1 alert e-mail not "
                    "sent.\n"),
      std::string::npos)
      << r.output;
  const std::string log = readFile(p.folder / kAlertLogName);
  EXPECT_EQ(
      log.rfind("Issued: 6/5/2024 13:00\r\nEMAIL-FAILED\r\nACTION*Flood ALERT* \r\n1301 Stage Gauge\r\n", 0),
      0u)
      << log;
  EXPECT_EQ(log.find("EMAIL-ON"), std::string::npos);
  EXPECT_GT(testing::countRows(p.hdb, "select * from runit where datatype_site_id=1301"), 10);
}

// A day of hourly runs, each a program started anew, while the river rises through ACTION, MINOR
// and MODERATE and falls back: the period holds across the programs (two mails, then the repeats
// are held back), and each level above the last one mailed goes out at once, once.
TEST(AlertProgram, EachEscalationIsMailedOnceAcrossRunsStartedByCron) {
  SmtpSink sink(SmtpSink::Mode::StartTls);
  ASSERT_TRUE(sink.running()) << sink.error();
  testing::LoopbackHttpServer http;
  ProgramFolder p(stgSettings(http, sink.port(), "2024-06-05 08:00"), {kFlowAlertLine});
  addStgSites(p);
  const std::vector<std::string> flows = {"1100", "1150", "1200", "2100", "2200", "3100", "3200", "2500"};
  for (std::size_t i = 0; i < flows.size(); ++i) {
    SCOPED_TRACE(i);
    const int hour = 8 + static_cast<int>(i);
    http.routeText(kServlet, flowsUpTo(hour, flows[i]));
    setStartDate(p, vb::Format(kRunDay + hour / 24.0, "yyyy-mm-dd hh:nn"));
    const testing::ProgramResult r = runBatch(p);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, kExitFinished) << p.log() << r.output << r.errors;
  }
  std::vector<std::string> subjects;
  for (const testing::SinkMessage& m : sink.messages()) subjects.push_back(m.header("Subject"));
  EXPECT_EQ(subjects, (std::vector<std::string>{"ACTION *Flood ALERT*", "ACTION *Flood ALERT*",
                                                "MINOR *Flood ALERT*", "MODERATE *Flood ALERT*"}));
  const std::string log = readFile(p.folder / kAlertLogName);
  EXPECT_EQ(occurrences(log, "Issued: "), 8) << log;
  EXPECT_EQ(occurrences(log, "EMAIL-ON"), 1) << log;
  EXPECT_EQ(occurrences(log, "Issued: 6/5/2024 10:00\r\nEMAIL-OFF\r\nACTION*"), 1) << log;
  EXPECT_EQ(occurrences(log, "Issued: 6/5/2024 12:00\r\nEMAIL-OFF\r\nMINOR*"), 1) << log;
  EXPECT_EQ(occurrences(log, "Issued: 6/5/2024 14:00\r\nEMAIL-OFF\r\nMODERATE*"), 1) << log;
  EXPECT_EQ(occurrences(log, "Issued: 6/5/2024 15:00\r\nMINOR*"), 1) << log;
  EXPECT_EQ(readFile(p.folder / kMailPeriodName),
            "Alerts In Mail Period=4\r\nLast Alert Mail=2024-06-05 13:00:00\r\nLevel Of Last Mail=3\r\n");
}

// The stage sensor of STG fails (the servlet answers 503 for it, or serves no rows of it): the flow
// line of the same station asks for its own sensor, stores it and mails its alert; the run is no
// total outage.
TEST(AlertProgram, OneSensorsOutageDoesNotSilenceAnotherSensorsAlert) {
  struct Case {
    const char* name;
    std::string stageReply;
    int status;
  };
  const std::vector<Case> cases = {{"503", "Service Unavailable", 503},
                                   {"no rows", servletRows("1", "FEET", {}), 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpSink sink(SmtpSink::Mode::StartTls);
    ASSERT_TRUE(sink.running()) << sink.error();
    testing::LoopbackHttpServer http;
    http.routeQueryText(kServlet, "SensorNums=1&", c.stageReply, c.status);
    http.routeQueryText(kServlet, "SensorNums=20&", flowsUpTo(13, "2100"));
    ProgramFolder p(stgSettings(http, sink.port(), "2024-06-05 13:00"), {kStageLine, kFlowAlertLine});
    addStgSites(p);
    const testing::ProgramResult r = runBatch(p);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, kExitFinished) << p.log() << r.output << r.errors;
    const std::vector<std::string> targets = http.targets();
    EXPECT_EQ(
        std::count_if(targets.begin(), targets.end(),
                      [](const std::string& t) { return t.find("SensorNums=20&") != std::string::npos; }),
        1)
        << ::testing::PrintToString(targets);
    EXPECT_EQ(p.count("STG 2301 "), 1) << p.log();
    EXPECT_EQ(p.count("STG 1301 "), 0) << p.log();
    EXPECT_NE(r.output.find("Stored values for 1 of 2 station lines; 1 bad stations, 0 warnings."),
              std::string::npos)
        << r.output;
    EXPECT_GT(testing::countRows(p.hdb, "select * from runit where datatype_site_id=1301"), 10);
    const std::vector<testing::SinkMessage> mails = sink.messages();
    ASSERT_EQ(mails.size(), 1u) << readFile(p.folder / kAlertLogName);
    EXPECT_EQ(mails[0].header("Subject"), "MINOR *Flood ALERT*");
    EXPECT_NE(mails[0].body().find("2000 MINOR 2100 Wed Jun05 @ 01:00PM"), std::string::npos)
        << mails[0].body();
  }
}

// A lone 20000 cfs among 900 cfs readings, flagged by the bad-value check at 300% and used as is in
// a batch run, raises the MAJOR alert: its mail and its alert-log entry say what it rests on.
TEST(AlertProgram, AnAlertRaisedByAFlaggedReadingSaysSo) {
  SmtpSink sink(SmtpSink::Mode::StartTls);
  ASSERT_TRUE(sink.running()) << sink.error();
  testing::LoopbackHttpServer http;
  http.routeText(kServlet, flowsUpTo(13, "20000"));
  ProgramFolder p(
      stgSettings(http, sink.port(), "2024-06-05 13:00",
                  {"Check for Possible Bad Values= True", "Possible Bad Value Change= 300%"}),
      {"STG; 1301; Flow-Alert>15000-UNIT-EMAIL-5000 ACTION,10000 MINOR,15000 MAJOR; Stage Gauge; 0; 0; "});
  addStgSites(p);
  const testing::ProgramResult r = runBatch(p);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(p.count("Possible Bad Value 20000 cfs at 6/5/2024 1:00:00 PM used as is."), 1) << p.log();
  const std::string said =
      "Possible Bad Value 20000 cfs at Wed Jun05 @ 01:00PM used as is: the alert may be false.\r\n";
  const std::vector<testing::SinkMessage> mails = sink.messages();
  ASSERT_EQ(mails.size(), 1u) << p.log();
  EXPECT_EQ(mails[0].header("Subject"), "MAJOR *Flood ALERT* (possible bad value)");
  EXPECT_NE(mails[0].body().find("15000 MAJOR 20000 Wed Jun05 @ 01:00PM\r\n" + said), std::string::npos)
      << mails[0].body();
  EXPECT_NE(readFile(p.folder / kAlertLogName).find(said), std::string::npos);
}

// An alert on a river-forecast line: its mail and alert-log entry say it is a forecast and when
// the forecast was issued (on the stations' clock), and the value drawn between two forecast
// points is said as a stage is stored, to two decimals.
TEST(AlertProgram, AForecastAlertSaysItIsOneAndWhenItWasIssued) {
  SmtpSink sink(SmtpSink::Mode::StartTls);
  ASSERT_TRUE(sink.running()) << sink.error();
  testing::LoopbackHttpServer http;
  const auto point = [](const char* time, const char* stage) {
    return std::string("{\"validTime\":\"") + time +
           "\",\"generatedTime\":\"2025-02-10T14:02:11Z\",\"primary\":" + stage + ",\"secondary\":20.0}";
  };
  http.routeText("/nwps/v1/gauges/SACC1/stageflow",
                 "{\"observed\":{\"issuedTime\":null,\"primaryUnits\":\"ft\",\"secondaryUnits\":\"kcfs\","
                 "\"data\":[]},\"forecast\":{\"issuedTime\":\"2025-02-10T14:02:11Z\",\"primaryUnits\":\"ft\","
                 "\"secondaryUnits\":\"kcfs\",\"data\":[" +
                     point("2025-02-10T15:00:00Z", "11.95") + "," + point("2025-02-10T16:00:00Z", "12.45") +
                     "," + point("2025-02-10T17:00:00Z", "12.2") + "]}}");
  ProgramFolder p(
      {"NWPS Server=" + http.base(), "START DATE=02/10/2025 06:30", "Future Days=2",
       "Percent Missing Allowed= 100", "Write Unit Values= True", alertAddress(sink.port())},
      {"FORECAST-NWS,SACC1; 2501; Stage-Alert>12-UNIT-EMAIL-12 ACTION,14 MINOR; Sacramento R; 0; 0; "});
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
      "state) values ('1', 2501, 'Sacramento R', 2, 'ft', 'stage', 'CA')");
  const testing::ProgramResult r = runBatch(p);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, kExitFinished) << p.log() << r.output << r.errors;
  const std::string message =
      "*Flood ALERT* \r\n2501 Sacramento R\r\nUNIT STAGE\r\nFORECAST issued Mon Feb10 @ 06:02AM\r\n"
      "12 ACTION 12.03 Mon Feb10 @ 07:10AM\r\n";
  const std::vector<testing::SinkMessage> mails = sink.messages();
  ASSERT_EQ(mails.size(), 1u) << p.log();
  EXPECT_EQ(mails[0].header("Subject"), "ACTION *Flood ALERT* (forecast)");
  EXPECT_NE(mails[0].body().find(message), std::string::npos) << mails[0].body();
  EXPECT_NE(readFile(p.folder / kAlertLogName).find("ACTION" + message), std::string::npos)
      << readFile(p.folder / kAlertLogName);
}

}  // namespace
}  // namespace fw
