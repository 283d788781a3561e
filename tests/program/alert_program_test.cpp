// Flood-alert lines in batch runs of the program, each run a program started anew as cron starts
// it, with a local SMTP server for the alert e-mail: the alert log, the mail, the mail period kept
// across runs, and a run whose mail did not go out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "alert_folder.h"
#include "app/launch.h"
#include "platform/vb/format.h"
#include "program_folder.h"
#include "run/alerts/alert_mail_period.h"
#include "run/alerts/flood_alerts.h"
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
using testing::addRiverSite;
using testing::addStgSites;
using testing::alertAddress;
using testing::flowsUpTo;
using testing::fourLevelLine;
using testing::kFlowAlertLine;
using testing::kRunDay;
using testing::kServlet;
using testing::kStageLine;
using testing::occurrences;
using testing::runBatch;
using testing::servletRows;
using testing::setSetting;
using testing::setStartDate;
using testing::stgSettings;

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
            "Gauge=1301\r\nStation=STG\r\nLast Reading Tested=2024-06-05 15:00:00 -07:00\r\nAlerts In Mail "
            "Period=4\r\nLast Alert Mail=2024-06-05 13:00:00\r\nLevel Of Last Mail=3\r\n");
}

// One hourly run: the last reading of each gauge at the run's hour ("" for a gauge at 900 cfs),
// whether a mail goes out, and what the alert log says before the alert text.
struct HourlyRun {
  int hour;
  std::string stg;
  std::string rvr;
  bool mailed;
  std::string mark;  // "EMAIL-ON", "EMAIL-OFF" or ""
};

// Each gauge has its own mail period: a gauge not mailed in its period goes out at once, also
// within another gauge's period, and so does its level above the one last mailed for it, also when
// another gauge was mailed that level; its repeats follow its own period. One mail names every
// gauge alerting in the run.
TEST(AlertProgram, EachGaugeHasAMailPeriodOfItsOwn) {
  struct Case {
    const char* name;
    std::vector<HourlyRun> runs;
    int namesRiverFrom;  // the first mail that names gauge 1501
    std::string word;    // the run's level word
  };
  const std::vector<Case> cases = {{"a second gauge's MAJOR after another's",
                                    {{13, "4100", "", true, "EMAIL-ON"},
                                     {14, "4200", "", true, ""},
                                     {15, "4300", "", false, "EMAIL-OFF"},
                                     {16, "4300", "4100", true, "EMAIL-ON"},
                                     {17, "4300", "4200", true, ""},
                                     {18, "4300", "4200", false, "EMAIL-OFF"}},
                                    3,
                                    "MAJOR"},
                                   {"a new gauge's first alert within another's period",
                                    {{7, "1100", "", true, "EMAIL-ON"},
                                     {8, "1100", "", true, ""},
                                     {9, "1100", "1100", true, "EMAIL-ON"},
                                     {10, "1100", "1100", true, ""},
                                     {11, "1100", "1100", false, "EMAIL-OFF"}},
                                    3,
                                    "ACTION"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpSink sink(SmtpSink::Mode::StartTls);
    ASSERT_TRUE(sink.running()) << sink.error();
    testing::LoopbackHttpServer http;
    ProgramFolder p(
        stgSettings(http, sink.port(), "2024-06-05 00:00"),
        {fourLevelLine("STG", "1301", "Stage Gauge"), fourLevelLine("RVR", "1501", "River Gauge")});
    addStgSites(p);
    addRiverSite(p);
    std::size_t mails = 0;
    for (const HourlyRun& run : c.runs) {
      SCOPED_TRACE(run.hour);
      http.routeQueryText(kServlet, "Stations=STG&", flowsUpTo(run.hour, run.stg));
      http.routeQueryText(kServlet, "Stations=RVR&",
                          flowsUpTo(run.hour, run.rvr.empty() ? "900" : run.rvr, "RVR"));
      const vb::VbDate when = kRunDay + run.hour / 24.0;
      setStartDate(p, vb::Format(when, "yyyy-mm-dd hh:nn"));
      const testing::ProgramResult r = runBatch(p);
      ASSERT_FALSE(r.timedOut);
      EXPECT_EQ(r.status, kExitFinished) << p.log() << r.output << r.errors;
      if (run.mailed) ++mails;
      EXPECT_EQ(sink.messages().size(), mails);
      const std::string log = readFile(p.folder / kAlertLogName);
      const std::string issued = "Issued: " + vb::Format(when, "m/d/yyyy hh:nn") + "\r\n";
      const std::size_t at = log.find(issued);
      ASSERT_NE(at, std::string::npos) << log;
      const std::string marks = log.substr(at + issued.size(), log.find("*Flood", at) - at - issued.size());
      EXPECT_EQ(marks, run.mark.empty() ? c.word : run.mark + "\r\n" + c.word) << log;
    }
    const std::vector<testing::SinkMessage> sent = sink.messages();
    for (std::size_t i = 0; i < sent.size(); ++i)
      EXPECT_EQ(sent[i].body().find("1501 River Gauge\r\n") != std::string::npos,
                static_cast<int>(i) + 1 >= c.namesRiverFrom)
          << i << sent[i].body();
  }
}

// A period record that cannot be true (a last mail after the run's time, a level the gauge does not
// have), in the file as kept for each gauge or as the last version kept one for every gauge, is
// said once in the error log and on standard error, fails the run (exit status 10), and begins a
// new period: the alert is mailed at once. A sound record of the last version is read too; which
// gauges its mails named is not known, so each gauge begins a period of its own, and the run is no
// failure. A record of the last version kept by the DSID alone becomes the line's gauge's.
TEST(AlertProgram, APeriodRecordThatCannotBeTrueIsSaidAndANewPeriodBegins) {
  struct Case {
    const char* name;
    std::string record;
    std::string said;  // after "Alert e-mail period: "
    int status = kExitAlertMailFailed;
  };
  const std::string path = "<folder>/" + std::string(kMailPeriodName);
  const std::vector<Case> cases = {
      {"a gauge's last mail a year ahead",
       "Gauge=1301\r\nAlerts In Mail Period=2\r\nLast Alert Mail=2025-06-05 08:00:00\r\nLevel Of Last "
       "Mail=1\r\n",
       "gauge 1301 in " + path +
           ": its last mail 2025-06-05 08:00:00 is after the run's time 2024-06-05 13:00:00; a new period "
           "begins for it."},
      {"a gauge's level 9999",
       "Gauge=1301\r\nAlerts In Mail Period=2\r\nLast Alert Mail=2024-06-05 12:30:00\r\nLevel Of Last "
       "Mail=9999\r\n",
       "gauge 1301 in " + path +
           ": the level of its last mail 9999 is not one of its 3 levels; a new period begins for it."},
      {"the last version's record a year ahead",
       "Alerts In Mail Period=2\r\nLast Alert Mail=2025-12-10 08:00:00\r\nLevel Of Last Mail=1\r\n",
       path + ": its last mail 2025-12-10 08:00:00 is after the run's time 2024-06-05 13:00:00; a new period "
              "begins."},
      {"the last version's record with level 9999",
       "Alerts In Mail Period=2\r\nLast Alert Mail=2024-06-05 12:30:00\r\nLevel Of Last Mail=9999\r\n",
       path + ": the level of its last mail 9999 is not one of its 3 levels; a new period begins."},
      {"the last version's sound record",
       "Alerts In Mail Period=2\r\nLast Alert Mail=2024-06-05 12:30:00\r\nLevel Of Last Mail=1\r\n",
       path + " holds one period for every gauge, as an earlier version kept it; each gauge begins a period "
              "of its own.",
       kExitFinished}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpSink sink(SmtpSink::Mode::StartTls);
    ASSERT_TRUE(sink.running()) << sink.error();
    testing::LoopbackHttpServer http;
    http.routeText(kServlet, flowsUpTo(13, "1100"));
    ProgramFolder p(stgSettings(http, sink.port(), "2024-06-05 13:00"), {kFlowAlertLine});
    addStgSites(p);
    testing::writeFile(p.folder / kMailPeriodName, c.record);
    const testing::ProgramResult r = runBatch(p);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, c.status) << p.log() << r.output << r.errors;
    std::string said = c.said;
    said.replace(said.find("<folder>"), 8, p.folder.path().string());
    EXPECT_EQ(p.count("Alert e-mail period: "), 1) << p.log();
    EXPECT_EQ(p.count("Alert e-mail period: " + said), 1) << p.log();
    if (c.status == kExitAlertMailFailed) {
      EXPECT_EQ(r.errors,
                "Flumewright: the alert e-mail's record was not kept (Alert e-mail period: " + said + ").\n");
    }
    EXPECT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(readFile(p.folder / kAlertLogName).rfind("Issued: 6/5/2024 13:00\r\nEMAIL-ON\r\nACTION*", 0),
              0u);
    EXPECT_EQ(readFile(p.folder / kMailPeriodName),
              "Gauge=1301\r\nStation=STG\r\nLast Reading Tested=2024-06-05 13:00:00 -07:00\r\nAlerts In Mail "
              "Period=1\r\nLast Alert Mail=2024-06-05 13:00:00\r\nLevel Of Last Mail=1\r\n");
    // Said once: the next run finds the record it wrote.
    http.routeText(kServlet, flowsUpTo(14, "1100"));
    setStartDate(p, "2024-06-05 14:00");
    EXPECT_EQ(runBatch(p).status, kExitFinished);
    EXPECT_EQ(p.count("Alert e-mail period: "), 1) << p.log();
    EXPECT_EQ(sink.messages().size(), 2u);
  }
}

// MINOR is reached while the mail server is down (the runs at 10:00 and 10:30 cannot mail it), and
// by 11:00, with the server back, the river has fallen to ACTION, or below every level: the 11:00
// run mails the MINOR it missed, when it was reached and what the gauge reads now, once.
TEST(AlertProgram, AnEscalationTheMailServerMissedIsMailedOnceItIsBack) {
  struct Case {
    const char* name;
    std::string at11;       // the 11:00 reading
    std::string latest;     // what the mail says the gauge reads
    std::string at12Marks;  // the 12:00 alert-log entry, before the alert text ("" for none)
  };
  const std::vector<Case> cases = {
      {"fallen to ACTION", "1300", "Latest reading 1300 cfs Wed Jun05 @ 11:00AM", "EMAIL-OFF\r\nACTION"},
      {"fallen below every level", "900", "Latest reading 900 cfs Wed Jun05 @ 11:00AM", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpSink sink(SmtpSink::Mode::StartTls);
    ASSERT_TRUE(sink.running()) << sink.error();
    testing::LoopbackHttpServer http;
    ProgramFolder p(stgSettings(http, sink.port(), "2024-06-05 08:00"), {kFlowAlertLine});
    addStgSites(p);
    const auto runAt = [&](double hour, int lastHour, const std::string& flow, int mailPort) {
      http.routeText(kServlet, flowsUpTo(lastHour, flow));
      setStartDate(p, vb::Format(kRunDay + hour / 24, "yyyy-mm-dd hh:nn"));
      setSetting(p, "Alert Address=", alertAddress(mailPort).substr(std::string("Alert Address=").size()));
      return runBatch(p);
    };
    EXPECT_EQ(runAt(8, 8, "1100", sink.port()).status, kExitFinished);
    EXPECT_EQ(runAt(9, 9, "1100", sink.port()).status, kExitFinished);
    EXPECT_EQ(runAt(10, 10, "2100", 1).status, kExitAlertMailFailed);  // nothing listens on port 1
    EXPECT_EQ(runAt(10.5, 10, "2100", 1).status, kExitAlertMailFailed);
    ASSERT_EQ(sink.messages().size(), 2u);
    const testing::ProgramResult back = runAt(11, 11, c.at11, sink.port());
    EXPECT_EQ(back.status, kExitFinished) << p.log() << back.errors;
    const std::vector<testing::SinkMessage> mails = sink.messages();
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[2].header("Subject"), "MINOR *Flood ALERT* (reached earlier)");
    EXPECT_NE(
        mails[2].body().find("*Flood ALERT* (not mailed when it was reached)\r\n1301 Stage Gauge\r\nUNIT "
                             "FLOW\r\n2000 MINOR 2100 Wed Jun05 @ 10:00AM\r\n" +
                             c.latest + "\r\n"),
        std::string::npos)
        << mails[2].body();
    // Mailed once: the next run has nothing of it to say.
    EXPECT_EQ(runAt(12, 12, c.at11 == "900" ? "900" : "1200", sink.port()).status, kExitFinished);
    EXPECT_EQ(sink.messages().size(), 3u);
    const std::string log = readFile(p.folder / kAlertLogName);
    const std::size_t at12 = log.find("Issued: 6/5/2024 12:00\r\n");
    if (c.at12Marks.empty())
      EXPECT_EQ(at12, std::string::npos) << log;
    else
      EXPECT_EQ(log.substr(at12 + 24, c.at12Marks.size()), c.at12Marks) << log;
  }
}

// A server that takes the alert's message and then never answers: the run is done within about
// the mail's one 60-second time-out, and says the mail failed (whether the server passes it on is
// not known).
TEST(AlertProgram, AMailServerThatHangsAfterTheMessageHoldsTheRunOneTimeOut) {
  SmtpSink sink(SmtpSink::Mode::StartTls);
  ASSERT_TRUE(sink.running()) << sink.error();
  sink.stallAfterMessages();
  testing::LoopbackHttpServer http;
  http.routeText(kServlet, flowsUpTo(13, "1100"));
  ProgramFolder p(stgSettings(http, sink.port(), "2024-06-05 13:00"), {kFlowAlertLine});
  addStgSites(p);
  const auto start = std::chrono::steady_clock::now();
  const testing::ProgramResult r = runBatch(p, std::chrono::seconds(200));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, kExitAlertMailFailed) << p.log() << r.errors;
  EXPECT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(p.count("EMAIL: The mail server did not finish within 60 seconds."), 1) << p.log();
  EXPECT_GE(took, std::chrono::seconds(60));
  EXPECT_LT(took, std::chrono::seconds(70));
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
