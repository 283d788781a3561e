// Every flood alert reaches every duty officer, in sequences of runs of the program started one by
// one as cron starts them, against a local CDEC servlet and SMTP server: an address the server
// refuses silences no other, a level reached while a station was silent or in the hour the clock
// repeats is alerted, a gauge's mail period is its own and not its DSID's, and a period the program
// cannot keep is said and loses no alert.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "alert_folder.h"
#include "app/launch.h"
#include "gauge_readings.h"
#include "platform/vb/format.h"
#include "run/alerts/alert_mail_period.h"
#include "run/alerts/flood_alerts.h"

namespace fw {
namespace {

using testing::addStgSites;
using testing::flowsUpTo;
using testing::fourLevelLine;
using testing::kRunDay;
using testing::kServlet;
using testing::occurrences;
using testing::ProgramFolder;
using testing::ProgramResult;
using testing::readFile;
using testing::runBatch;
using testing::setSetting;
using testing::setStartDate;
using testing::SmtpSink;
using testing::stgSettings;

const std::string kFourLevels = fourLevelLine("STG", "1301", "Stage Gauge");

// Flows of 900 cfs every hour up to `hour`, then the flows of the hours after it.
std::string flowsThen(int hour, const std::vector<std::string>& after, const std::string& station = "STG") {
  std::vector<std::string> values(static_cast<std::size_t>(hour) + 1, "900");
  values.insert(values.end(), after.begin(), after.end());
  return testing::servletRows("20", "CFS", values, station);
}

// The run at `hour` of the run day (13.5: 13:30).
ProgramResult runAt(const ProgramFolder& p, double hour) {
  setStartDate(p, vb::Format(kRunDay + hour / 24, "yyyy-mm-dd hh:nn"));
  return runBatch(p);
}

// The station line `from` of the setup file becomes `to`.
void replaceLine(const ProgramFolder& p, const std::string& from, const std::string& to) {
  const auto setup = p.folder / "Flumewright_setup.txt";
  std::string text = readFile(setup);
  text.replace(text.find(from), from.size(), to);
  testing::writeFile(setup, text);
}

std::string mailAddress(const std::string& recipients, int port) {
  return recipients + ", " + SmtpSink::kUser + ", " + SmtpSink::kPassword + ", localhost, " +
         std::to_string(port);
}

// Three duty officers, and the server refuses ops2 (its mailbox was removed): the MINOR mails of
// 10:00 and 11:00 go to the two others, and each run fails (exit status 10) and names ops2 with the
// server's answer on standard error, in the error log and in the alert log. The alert waits for
// ops2 alone: once its mailbox is back, the next run (whose own alert is held back) mails it to ops2
// and no one else, and the run after has nothing more to send.
TEST(AlertReach, AnAddressTheServerRefusesSilencesNoOtherOfficer) {
  SmtpSink sink(SmtpSink::Mode::StartTls);
  ASSERT_TRUE(sink.running()) << sink.error();
  const std::string answer = "550 5.1.1 <ops2@example.org>: Recipient address rejected: User unknown";
  sink.refuseRecipient("ops2@example.org", answer);
  testing::LoopbackHttpServer http;
  ProgramFolder p(stgSettings(http, sink.port(), "2024-06-05 10:00"), {testing::kFlowAlertLine});
  addStgSites(p);
  setSetting(
      p, "Alert Address=", mailAddress("duty@example.org ops2@example.org chief@example.org", sink.port()));
  const std::vector<std::string> others = {"duty@example.org", "chief@example.org"};
  for (const auto& [hour, flow] : {std::pair{10, "2100"}, {11, "2200"}}) {
    SCOPED_TRACE(hour);
    http.routeText(kServlet, flowsUpTo(hour, flow));
    const ProgramResult r = runAt(p, hour);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, kExitAlertMailFailed) << p.log() << r.errors;
    EXPECT_NE(r.errors.find("an alert e-mail did not reach ops2@example.org (" + answer +
                            "); it reached the other addresses, and waits for these until they take it"),
              std::string::npos)
        << r.errors;
    EXPECT_NE(r.output.find("; 1 alert e-mail refused by an address."), std::string::npos) << r.output;
    const std::vector<testing::SinkMessage> mails = sink.messages();
    ASSERT_EQ(mails.size(), static_cast<std::size_t>(hour - 9));
    EXPECT_EQ(mails.back().rcptTos, others);
    EXPECT_EQ(mails.back().header("Subject"), "MINOR *Flood ALERT*");
    EXPECT_NE(mails.back().body().find("2000 MINOR " + std::string(flow)), std::string::npos);
  }
  EXPECT_EQ(p.count("EMAIL: ops2@example.org refused the alert e-mail (" + answer +
                    "); it went to the other addresses."),
            2)
      << p.log();
  EXPECT_EQ(occurrences(readFile(p.folder / kAlertLogName), "EMAIL-REFUSED ops2@example.org\r\n"), 2);

  sink.takeEveryRecipient();
  http.routeText(kServlet, flowsUpTo(12, "2300"));
  const ProgramResult back = runAt(p, 12);
  EXPECT_EQ(back.status, kExitFinished) << p.log() << back.errors;
  std::vector<testing::SinkMessage> mails = sink.messages();
  ASSERT_EQ(mails.size(), 3u);
  EXPECT_EQ(mails[2].rcptTos, std::vector<std::string>{"ops2@example.org"});
  EXPECT_EQ(mails[2].header("Subject"), "MINOR *Flood ALERT* (reached earlier)");
  EXPECT_NE(mails[2].body().find("*Flood ALERT* (not mailed when it was reached)\r\n1301 Stage Gauge\r\nUNIT "
                                 "FLOW\r\n2000 MINOR 2100 Wed Jun05 @ 10:00AM\r\nLatest reading 2300 cfs Wed "
                                 "Jun05 @ 12:00PM\r\n"),
            std::string::npos)
      << mails[2].body();
  EXPECT_NE(readFile(p.folder / kAlertLogName).find("Issued: 6/5/2024 12:00\r\nEMAIL-OFF\r\nMINOR*"),
            std::string::npos);

  http.routeText(kServlet, flowsUpTo(13, "2300"));
  EXPECT_EQ(runAt(p, 13).status, kExitFinished) << p.log();
  EXPECT_EQ(sink.messages().size(), 3u);
}

// One mailbox named in several spellings (the domain in another case, the name in another case,
// again as a copy) gets the alert once: one RCPT, and a refusal said once. The officer then writes the
// refused address only in another case ("OPS2@Example.org" for "ops2@example.org"): it is the same
// mailbox, whose escalation still waits for it, and the next run mails it there once.
TEST(AlertReach, AMailboxIsOneAddressWhateverItsSpelling) {
  SmtpSink sink(SmtpSink::Mode::StartTls);
  ASSERT_TRUE(sink.running()) << sink.error();
  const std::string answer = "550 5.1.1 <ops2@example.org>: Recipient address rejected: User unknown";
  sink.refuseRecipient("ops2@example.org", answer);
  testing::LoopbackHttpServer http;
  ProgramFolder p(stgSettings(http, sink.port(), "2024-06-05 10:00", {"Alert Address CC=DUTY@example.org"}),
                  {testing::kFlowAlertLine});
  addStgSites(p);
  setSetting(
      p, "Alert Address=",
      mailAddress("duty@example.org duty@EXAMPLE.ORG Duty@example.org ops2@example.org ops2@Example.org",
                  sink.port()));
  http.routeText(kServlet, flowsUpTo(10, "2100"));
  const ProgramResult first = runAt(p, 10);
  EXPECT_EQ(first.status, kExitAlertMailFailed) << p.log() << first.errors;
  std::vector<testing::SinkMessage> mails = sink.messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{"duty@example.org"});
  EXPECT_EQ(p.count("refused the alert e-mail ("), 1) << p.log();

  sink.takeEveryRecipient();
  setSetting(p, "Alert Address=",
             mailAddress("duty@example.org duty@EXAMPLE.ORG Duty@example.org OPS2@Example.org", sink.port()));
  http.routeText(kServlet, flowsUpTo(11, "900"));
  const ProgramResult back = runAt(p, 11);
  EXPECT_EQ(back.status, kExitFinished) << p.log() << back.errors;
  mails = sink.messages();
  ASSERT_EQ(mails.size(), 2u) << p.log();
  EXPECT_EQ(mails[1].rcptTos, std::vector<std::string>{"OPS2@Example.org"});
  EXPECT_EQ(mails[1].header("Subject"), "MINOR *Flood ALERT* (reached earlier)");
  EXPECT_EQ(p.count("no longer an alert address"), 0) << p.log();

  http.routeText(kServlet, flowsUpTo(12, "900"));
  EXPECT_EQ(runAt(p, 12).status, kExitFinished) << p.log();
  EXPECT_EQ(sink.messages().size(), 2u);
}

// The station is silent from 08:00 (the servlet serves nothing newer), and at 13:30 its backlog
// arrives with a MAJOR peak at 10:00: the run alerts it, saying when it was reached and that its
// readings came late. The run at 14:00 tests only the reading that is new to it: its mail is the
// ACTION of 14:00, not the MAJOR again.
TEST(AlertReach, ALevelReachedWhileTheStationWasSilentIsAlertedWhenItsReadingsArrive) {
  SmtpSink sink(SmtpSink::Mode::StartTls);
  ASSERT_TRUE(sink.running()) << sink.error();
  testing::LoopbackHttpServer http;
  ProgramFolder p(stgSettings(http, sink.port(), "2024-06-05 08:00"), {kFourLevels});
  addStgSites(p);
  http.routeText(kServlet, flowsUpTo(8, "900"));
  for (double hour : {8.0, 9.0, 10.0, 11.0, 12.0, 13.0}) {
    SCOPED_TRACE(hour);
    EXPECT_EQ(runAt(p, hour).status, kExitFinished) << p.log();
  }
  EXPECT_TRUE(sink.messages().empty());

  http.routeText(kServlet, flowsThen(8, {"2500", "4300", "3100", "2100", "1500"}));
  const ProgramResult backlog = runAt(p, 13.5);
  EXPECT_EQ(backlog.status, kExitFinished) << p.log() << backlog.errors;
  std::vector<testing::SinkMessage> mails = sink.messages();
  ASSERT_EQ(mails.size(), 1u) << readFile(p.folder / kAlertLogName);
  EXPECT_EQ(mails[0].header("Subject"), "MAJOR *Flood ALERT* (late readings)");
  EXPECT_NE(mails[0].body().find("4000 MAJOR 4300 Wed Jun05 @ 10:00AM\r\nIts readings came late: reached 4 "
                                 "hours before this run.\r\n"),
            std::string::npos)
      << mails[0].body();

  http.routeText(kServlet, flowsThen(8, {"2500", "4300", "3100", "2100", "1500", "1200"}));
  EXPECT_EQ(runAt(p, 14).status, kExitFinished) << p.log();
  mails = sink.messages();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[1].header("Subject"), "ACTION *Flood ALERT*");
  EXPECT_NE(mails[1].body().find("1000 ACTION 1200 Wed Jun05 @ 02:00PM"), std::string::npos)
      << mails[1].body();
  EXPECT_EQ(mails[1].body().find("MAJOR"), std::string::npos) << mails[1].body();
}

// The night daylight time ends (3 November 2024): a quarter-hour flow of 1200 cfs, and at 01:00
// PST, after the hour of 01:00 PDT, a MAJOR 4500. The unit values keep one reading per clock time
// (said in the error log), and the MAJOR is tested all the same, and mailed.
TEST(AlertReach, AMajorReadingInTheHourTheClockRepeatsIsMailed) {
  SmtpSink sink(SmtpSink::Mode::StartTls);
  ASSERT_TRUE(sink.running()) << sink.error();
  constexpr double kNovember3 = 45599;
  const int64_t pdtMidnight = testing::epochOf(kNovember3, 7 * 60);  // 00:00 PDT is 07:00 UTC
  std::vector<testing::Reading> readings =
      testing::every(15, pdtMidnight - 2 * 3600, pdtMidnight + 30 * 60, "900");
  testing::LoopbackHttpServer http;
  http.routeText(kServlet, testing::kServletHead + testing::servletRows("20", "CFS", readings));
  ProgramFolder p(stgSettings(http, sink.port(), "2024-11-03 00:30"),
                  {"ORO; 1301; Flow-Alert>1000-UNIT-EMAIL-1000 ACTION,2000 MINOR,3000 MODERATE,4000 MAJOR; "
                   "Oroville; 0; 0; "});
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
      "state) values ('102', 1301, 'Oroville', 1, 'cfs', '20', 'CA')");
  EXPECT_EQ(runBatch(p).status, kExitFinished) << p.log();

  // 00:45 PDT to 02:30 PST; 01:00 PST is two hours after 01:00 PDT.
  readings = testing::every(15, pdtMidnight + 45 * 60, pdtMidnight + 3 * 3600 + 30 * 60, "1200");
  for (testing::Reading& r : readings)
    if (r.epoch == pdtMidnight + 2 * 3600) r.value = "4500";
  http.routeText(kServlet, testing::kServletHead + testing::servletRows("20", "CFS", readings));
  setStartDate(p, "2024-11-03 02:30");
  const ProgramResult r = runBatch(p);
  EXPECT_EQ(r.status, kExitFinished) << p.log() << r.errors;
  EXPECT_EQ(p.count("1301 11/03/2024: 4 readings of the hour the clock repeats when daylight time ends were "
                    "not stored as unit values"),
            1)
      << p.log();
  const std::vector<testing::SinkMessage> mails = sink.messages();
  ASSERT_EQ(mails.size(), 1u) << readFile(p.folder / kAlertLogName);
  EXPECT_EQ(mails[0].header("Subject").rfind("MAJOR *Flood ALERT*", 0), 0u) << mails[0].header("Subject");
  EXPECT_NE(mails[0].body().find("4000 MAJOR 4500 Sun Nov03 @ 01:00AM"), std::string::npos)
      << mails[0].body();
}

// Gauge OLD on DSID 1301 is mailed MAJOR at 14:00 and 15:00 and held back at 16:00; from 17:00 the
// line is another station's (NEW) on the same DSID: NEW is another gauge, whose first ACTION and
// then its MINOR are mailed, each with its own period; OLD's record stays apart.
TEST(AlertReach, AnotherStationOnAReusedDsidBeginsAPeriodOfItsOwn) {
  SmtpSink sink(SmtpSink::Mode::StartTls);
  ASSERT_TRUE(sink.running()) << sink.error();
  testing::LoopbackHttpServer http;
  const std::string oldLine = fourLevelLine("OLD", "1301", "Old Gauge");
  ProgramFolder p(stgSettings(http, sink.port(), "2024-06-05 14:00"), {oldLine});
  addStgSites(p);
  for (const auto& [hour, flow] : {std::pair{14, "4100"}, {15, "4200"}, {16, "4300"}}) {
    http.routeText(kServlet, flowsUpTo(hour, flow, "OLD"));
    EXPECT_EQ(runAt(p, hour).status, kExitFinished) << p.log();
  }
  ASSERT_EQ(sink.messages().size(), 2u);

  replaceLine(p, oldLine, fourLevelLine("NEW", "1301", "New Gauge"));
  for (const auto& [hour, flow] : {std::pair{17, "1100"}, {18, "2100"}}) {
    http.routeText(kServlet, flowsUpTo(hour, flow, "NEW"));
    EXPECT_EQ(runAt(p, hour).status, kExitFinished) << p.log();
  }
  const std::vector<testing::SinkMessage> mails = sink.messages();
  ASSERT_EQ(mails.size(), 4u) << readFile(p.folder / kAlertLogName);
  EXPECT_EQ(mails[2].header("Subject"), "ACTION *Flood ALERT*");
  EXPECT_NE(mails[2].body().find("1301 New Gauge\r\nUNIT FLOW\r\n1000 ACTION 1100 Wed Jun05 @ 05:00PM"),
            std::string::npos)
      << mails[2].body();
  EXPECT_EQ(mails[3].header("Subject"), "MINOR *Flood ALERT*");
  const std::string log = readFile(p.folder / kAlertLogName);
  EXPECT_NE(log.find("Issued: 6/5/2024 17:00\r\nEMAIL-ON\r\nACTION*"), std::string::npos) << log;
  const std::string records = readFile(p.folder / kMailPeriodName);
  EXPECT_NE(records.find("Gauge=1301\r\nStation=NEW\r\n"), std::string::npos) << records;
  EXPECT_NE(records.find("Gauge=1301\r\nStation=OLD\r\n"), std::string::npos) << records;
}

// The period file cannot be written (a folder in its place; or, where the tests do not run as
// root, a file made read-only). MINOR is reached at 10:00 while the mail server is down, and again
// at 11:00; at 12:00 the server is back and the gauge has fallen to ACTION. Each run says on
// standard error that the record was not kept, and fails (exit status 10); the records go to the
// spare file meanwhile, so the MINOR is not lost: the 12:00 run mails it. Once the file can be
// written again the records go back into it.
TEST(AlertReach, APeriodFileThatCannotBeWrittenIsSaidAndLosesNoAlert) {
  struct Case {
    const char* name;
    bool folder;  // a folder in the file's place, else the file made read-only
  };
  std::vector<Case> cases = {{"a folder in its place", true}};
  if (::geteuid() != 0) cases.push_back({"a file made read-only", false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpSink sink(SmtpSink::Mode::StartTls);
    ASSERT_TRUE(sink.running()) << sink.error();
    testing::LoopbackHttpServer http;
    ProgramFolder p(stgSettings(http, sink.port(), "2024-06-05 08:00"), {testing::kFlowAlertLine});
    addStgSites(p);
    const std::filesystem::path file = p.folder / kMailPeriodName;
    const std::filesystem::path spare = p.folder / kMailPeriodSpareName;
    http.routeText(kServlet, flowsUpTo(8, "1100"));
    EXPECT_EQ(runAt(p, 8).status, kExitFinished) << p.log();
    if (c.folder) {
      std::filesystem::remove(file);
      std::filesystem::create_directory(file);
    } else {
      std::filesystem::permissions(file,
                                   std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    }
    const auto mailPort = [&](int port) {
      setSetting(p, "Alert Address=", mailAddress("duty@example.org", port));
    };
    mailPort(1);  // nothing listens there
    for (const auto& [hour, flow] : {std::pair{10, "2100"}, {11, "2200"}}) {
      SCOPED_TRACE(hour);
      http.routeText(kServlet, flowsUpTo(hour, flow));
      const ProgramResult r = runAt(p, hour);
      EXPECT_EQ(r.status, kExitAlertMailFailed) << p.log() << r.errors;
      EXPECT_NE(
          r.errors.find("the alert e-mail's record was not kept (Alert e-mail period: " + file.string()),
          std::string::npos)
          << r.errors;
      EXPECT_EQ(p.count("Alert e-mail period: " + file.string() + " was not written ("), hour - 9) << p.log();
      EXPECT_TRUE(std::filesystem::is_regular_file(spare));
    }
    mailPort(sink.port());
    http.routeText(kServlet, flowsUpTo(12, "1300"));
    const ProgramResult r = runAt(p, 12);
    EXPECT_EQ(r.status, kExitAlertMailFailed) << p.log() << r.errors;
    EXPECT_NE(r.errors.find("; the records are kept in " + spare.string() + " until it can be written."),
              std::string::npos)
        << r.errors;
    std::vector<testing::SinkMessage> mails = sink.messages();
    ASSERT_FALSE(mails.empty());
    EXPECT_EQ(mails.back().header("Subject"), "MINOR *Flood ALERT* (reached earlier)");
    EXPECT_NE(mails.back().body().find("*Flood ALERT* (not mailed when it was reached)\r\n1301 Stage "
                                       "Gauge\r\nUNIT FLOW\r\n2000 MINOR 2100 Wed Jun05 @ 10:00AM\r\n"),
              std::string::npos)
        << mails.back().body();

    if (c.folder) {
      std::filesystem::remove(file);
    } else {
      std::filesystem::permissions(file,
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    http.routeText(kServlet, flowsUpTo(13, "1300"));
    EXPECT_EQ(runAt(p, 13).status, kExitFinished) << p.log();
    EXPECT_FALSE(std::filesystem::exists(spare));
    EXPECT_NE(readFile(file).find("Gauge=1301\r\nStation=STG\r\n"), std::string::npos);
  }
}

// A record cut short (after "Level Not Mailed=2", or inside "Level Reached="): a damaged record,
// said in the error log and on standard error, which fails the run (exit status 10); the gauge
// begins a new period, and nothing is mailed without its level.
TEST(AlertReach, ARecordCutShortIsDamagedAndSaid) {
  struct Case {
    const char* name;
    std::string tail;
    std::string why;
  };
  const std::vector<Case> cases = {{"cut after the level not mailed", "", "it has no \"Level Reached=\""},
                                   {"cut inside the time it was reached", "Level Reached=2024-06-05 10:0",
                                    "\"Level Reached=2024-06-05 10:0\" is not a time"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpSink sink(SmtpSink::Mode::StartTls);
    ASSERT_TRUE(sink.running()) << sink.error();
    testing::LoopbackHttpServer http;
    http.routeText(kServlet, flowsUpTo(11, "900"));
    ProgramFolder p(stgSettings(http, sink.port(), "2024-06-05 11:00"), {testing::kFlowAlertLine});
    addStgSites(p);
    testing::writeFile(p.folder / kMailPeriodName,
                       "Gauge=1301\r\nStation=STG\r\nAlerts In Mail Period=1\r\nLast Alert Mail=2024-06-05 "
                       "09:00:00\r\nLevel Of Last Mail=1\r\nLevel Not Mailed=2\r\n" +
                           c.tail);
    const ProgramResult r = runBatch(p);
    EXPECT_EQ(r.status, kExitAlertMailFailed) << p.log() << r.errors;
    const std::string said = "Alert e-mail period: gauge 1301 of STG in " +
                             (p.folder / kMailPeriodName).string() + ": " + c.why +
                             "; a new period begins for it.";
    EXPECT_EQ(p.count(said), 1) << p.log();
    EXPECT_EQ(r.errors, "Flumewright: the alert e-mail's record was not kept (" + said + ").\n");
    EXPECT_TRUE(sink.messages().empty());
  }
}

}  // namespace
}  // namespace fw
