// The flood-alert step and issuealert with the tracker set by hand: the alert message, the level
// word, the alert log, the beep, the "Runoff Comp" row and the e-mail throttle against a local
// SMTP server.
#include "run/alerts/flood_alerts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "run/alerts/alert_mail_period.h"
#include "run/alerts/alert_setup.h"
#include "run/core/links.h"
#include "store/flood_alert_feed.h"
#include "support/smtp_sink.h"
#include "support/test_hdb.h"
#include "support/test_session.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

using testing::kTestNow;
using testing::SmtpSink;

constexpr double kHour = 1.0 / 24;
const std::string kAddress =
    "ops@example.org duty@example.org, alerts@example.org, Pw-7Zq-secret, localhost, 25";

// One alert of a run at `when` in which gauge 1101 (of four levels) crossed `level` levels, asking
// for the e-mail; the run's context afterwards.
RunContext alertAt(Session& s, vb::VbDate when, int16_t level = 1) {
  s.run.RunDateTime = when;
  RunContext run;
  run.AlertEmail = -1;
  run.AlertHighestCount = level;
  run.AlertGauges[GaugeKey{"1101", ""}] = {
      4, {level, when, "4000 ACTION 4123", "4000 ACTION 4123", "Colorado R", "HOUR FLOW"}, ""};
  run.IssuedAlerts = "*Flood ALERT* \r\n";
  issuealert(s, run, run.AlertLevelWord, false);
  return run;
}

// The alert-log entry such an alert writes, with `marks` ("EMAIL-ON\r\n", ...) before its text.
std::string entryAt(vb::VbDate when, const std::string& marks) {
  return "Issued: " + vb::Format(when, "m/d/yyyy hh:mm") + "\r\n" + marks + "*Flood ALERT* \r\n\r\n";
}

// The session mails its alerts to `sink`, in a batch run unless `batch` is false.
void mailTo(Session& s, const SmtpSink& sink, bool batch = true) {
  sink.serve(*s.services.mail, 25);
  s.setup.AlertAddress = kAddress;
  s.run.BatchMode = batch;
}

class FloodAlerts : public ::testing::Test {
 protected:
  FloodAlerts() {
    line.Dsid = "1101";
    line.StationIndex = 4;
    line.UnitText = "cfs";
    s.run.AlertIssueLine = 4;
    s.run.RunDateTime = kTestNow;
    FloodAlertTracker& a = s.run.Alert;
    a.AlertSiteName = "Colorado R at Lees Ferry";
    a.AlertTableWord = "HOUR";
    a.AlertPrefix = "FLOW";
  }

  // Four named levels, the first two crossed (the writers append the value that crossed).
  void twoOfFourCrossed() {
    FloodAlertTracker& a = s.run.Alert;
    a.AlertTexts = {"4000 ACTION 4123", "5000 MINOR 5210", "7000 MODERATE", "9000 MAJOR"};
    a.AlertLastLevel = 3;
    a.AlertCrossDates = {kTestNow - 2.25 * kHour, kTestNow, 0, 0};
    a.AlertNextLevel = 2;
  }

  std::string alertLog() const { return testing::readFile(t.folder / kAlertLogName); }
  // What the alert log gained since the last call.
  std::string newEntry() {
    const std::string all = alertLog();
    const std::string entry = all.substr(std::min(seen, all.size()));
    seen = all.size();
    return entry;
  }

  testing::TestSession t;
  Session& s = t.s;
  RunContext ctx;
  LineState line;
  size_t seen = 0;
};

TEST_F(FloodAlerts, ACountOfMinusOneReportsOneCrossingWithValueAndUnit) {
  FloodAlertTracker& a = s.run.Alert;
  a.AlertLastLevel = 0;
  a.AlertCrossDates = {kTestNow};
  a.AlertNextLevel = -1;
  a.AlertValue = 5123.5;
  reportCrossings(s, ctx, line);

  const std::string message =
      "*Flood ALERT* \r\n1101 Colorado R at Lees Ferry\r\nHOUR FLOW\r\n5123.5 cfs Wed Jun05 @ 01:15PM\r\n";
  EXPECT_EQ(s.log.Text, message + "\r\n");
  EXPECT_EQ(ctx.IssuedAlerts, message + "\r\n\r\n");
  EXPECT_EQ(a.AlertTimeText, "Wed Jun05@01:15PM  Level 1");
  EXPECT_EQ(a.AlertNextLevel, 0);
  EXPECT_EQ(ctx.AlertHighestCount, 1);
  EXPECT_EQ(ctx.AlertLevelWord, "");
}

TEST_F(FloodAlerts, TwoOfFourLevelsCrossedNameBothWithTheirTimes) {
  twoOfFourCrossed();
  ctx.AlertEmail = 2;  // copies from the second crossing on
  reportCrossings(s, ctx, line);
  EXPECT_EQ(ctx.IssuedAlerts,
            "*Flood ALERT* \r\n1101 Colorado R at Lees Ferry\r\nHOUR FLOW\r\n"
            "4000 ACTION 4123 Wed Jun05 @ 11:00AM\r\n5000 MINOR 5210 Wed Jun05 @ 01:15PM\r\n\r\n\r\n");
  EXPECT_EQ(normaliseLevelWord(ctx.AlertLevelWord), "MINOR");
  EXPECT_EQ(s.run.Alert.AlertTimeText, "Wed Jun05@01:15PM  Level 2");
  EXPECT_TRUE(ctx.AlertEmailLevel);

  // A lower count later in the run adds its message but keeps the highest level and its word.
  s.run.Alert.AlertNextLevel = 1;
  reportCrossings(s, ctx, line);
  EXPECT_EQ(ctx.AlertHighestCount, 2);
  EXPECT_EQ(ctx.AlertLevelWord, "5000 MINOR 5210");
  EXPECT_EQ(s.run.Alert.AlertTimeText, "Wed Jun05@11:00AM ");

  // Copies from the third crossing on: two crossings do not reach them.
  RunContext other;
  other.AlertEmail = 3;
  twoOfFourCrossed();
  reportCrossings(s, other, line);
  EXPECT_FALSE(other.AlertEmailLevel);
}

// A forecast line's alert says it is a forecast and when the forecast was issued, and its value
// is rounded as the line's data type rounds (a stage: two decimals), not drawn to 15 digits.
TEST_F(FloodAlerts, AForecastAlertSaysItIsOneAndWhenItWasIssued) {
  FloodAlertTracker& a = s.run.Alert;
  a.AlertTableWord = "UNIT";
  a.AlertPrefix = "STAGE";
  a.AlertValueCode = 2;
  line.UnitText = "ft";
  line.Readings = ReadingKind::Forecast;
  for (const vb::VbDate issued : {kTestNow - 7.25 * kHour, 0.0}) {
    RunContext run;
    a.AlertLastLevel = 0;
    a.AlertCrossDates = {kTestNow};
    a.AlertNextLevel = -1;
    a.AlertValue = 12.0416666666667;
    line.ForecastIssued = issued;
    reportCrossings(s, run, line);
    EXPECT_EQ(run.IssuedAlerts,
              std::string("*Flood ALERT* \r\n1101 Colorado R at Lees Ferry\r\nUNIT STAGE\r\n") +
                  (issued != 0 ? "FORECAST issued Wed Jun05 @ 06:00AM"
                               : "FORECAST (its issue time was not given)") +
                  "\r\n12.04 ft Wed Jun05 @ 01:15PM\r\n\r\n\r\n");
    EXPECT_EQ(run.AlertLevelNote, " (forecast)");
  }
  // The value a level list gains as it is crossed is rounded too.
  a.AlertTexts = {"12 ACTION", "14 MINOR"};
  a.AlertLastLevel = 1;
  a.AlertLevels = {12, 14};
  a.AlertCrossDates = {0, 0};
  a.AlertNextLevel = 0;
  a.AlertValue = 12.0416666666667;
  crossAlertLevelList(a, kTestNow);
  EXPECT_EQ(a.AlertTexts[0], "12 ACTION 12.04");
}

// A reading the bad-value check flagged and kept ("used as is") that went into a crossing is named
// under the levels, and the subject says so when it went into the highest one. Its period is the
// series point's: the instant of a unit value, the hour before an hourly value's time.
TEST_F(FloodAlerts, AnAlertRaisedByAFlaggedReadingSaysSo) {
  struct Case {
    const char* table;
    double flaggedAt;  // hours before the second crossing
    bool named;
    bool top;
  };
  const std::vector<Case> cases = {{"UNIT", 0, true, true},      {"UNIT", 2.25, true, false},
                                   {"UNIT", 0.25, false, false}, {"HOUR", 0.5, true, true},
                                   {"HOUR", 1.5, false, false},  {"DAY", 6, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.flaggedAt));
    twoOfFourCrossed();
    s.run.Alert.AlertTableWord = c.table;
    s.run.Alert.AlertValueCode = 1;
    line.FlaggedReadings = {{kTestNow - c.flaggedAt * kHour, 20004.0}};
    RunContext run;
    reportCrossings(s, run, line);
    const std::string said = "Possible Bad Value 20000 cfs at" +
                             vb::Format(kTestNow - c.flaggedAt * kHour, " DDD mmmdd @ hh:mmAMPM") +
                             " used as is: the alert may be false.\r\n";
    EXPECT_EQ(run.IssuedAlerts.find("5000 MINOR 5210 Wed Jun05 @ 01:15PM\r\n" + said) != std::string::npos,
              c.named)
        << run.IssuedAlerts;
    EXPECT_EQ(run.AlertLevelNote, c.top ? " (possible bad value)" : "");
  }
}

TEST_F(FloodAlerts, LevelWords) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"4000 ACTION 4123", "ACTION"},  {"5000 MINOR", "MINOR"},     {"7000 MODERATE FLOOD", "MODERATE"},
      {"MODERATELY HIGH", "MODERATE"}, {"MINOR OR MAJOR", "MAJOR"}, {"9000 MAJOR", "MAJOR"},
      {"ACTION MINOR", "MINOR"},       {"BANKFULL", "BANKFULL"},    {"minor", "minor"},
  };
  for (const auto& [word, expected] : cases) EXPECT_EQ(normaliseLevelWord(word), expected) << word;
}

TEST_F(FloodAlerts, AnIssuedAlertIsLoggedWithTheLevelWordBeforeItsText) {
  twoOfFourCrossed();
  floodAlertStep(s, ctx, line);
  EXPECT_EQ(
      alertLog(),
      "Issued: 6/5/2024 13:15\r\n"
      "MINOR*Flood ALERT* \r\n1101 Colorado R at Lees Ferry\r\nHOUR FLOW\r\n"
      "4000 ACTION 4123 Wed Jun05 @ 11:00AM\r\n5000 MINOR 5210 Wed Jun05 @ 01:15PM\r\n\r\n\r\n\r\n\r\n");
  EXPECT_EQ(ctx.AlertLevelWord, "MINOR");
  EXPECT_EQ(t.ui.beeps, 0);  // "Beep ON" not ticked

  // A line that is not the last alert line only gathers its message.
  const size_t logged = alertLog().size();
  RunContext other;
  line.StationIndex = 3;
  twoOfFourCrossed();
  floodAlertStep(s, other, line);
  EXPECT_FALSE(other.IssuedAlerts.empty());
  EXPECT_EQ(alertLog().size(), logged);
}

TEST_F(FloodAlerts, BeepOnlyWithBeepOn) {
  for (int16_t beep : {0, 1}) {
    s.settings.beep = beep;
    t.ui.beeps = 0;
    RunContext c;
    c.IssuedAlerts = "*Flood ALERT* \r\n";
    issuealert(s, c, c.AlertLevelWord, false);
    EXPECT_EQ(t.ui.beeps, beep);
  }
}

TEST_F(FloodAlerts, ALongAlertLogLosesItsFirstThirdBeforeTheEntry) {
  testing::writeFile(t.folder / kAlertLogName, std::string(33000, 'x'));
  ctx.IssuedAlerts = "*Flood ALERT* \r\n";
  issuealert(s, ctx, ctx.AlertLevelWord, false);
  const std::string log = alertLog();
  EXPECT_EQ(log.find_first_not_of('x'), 22001u);  // 33000 \ 3 = 11000: position 11000 on is kept
  EXPECT_EQ(log.substr(22001), "Issued: 6/5/2024 13:15\r\n*Flood ALERT* \r\n\r\n");
}

// A log that cannot be opened (a folder in its place) or written (a full disk): one error-log
// line with the path and the system's reason, and the beep and the mail still go out.
TEST_F(FloodAlerts, AnAlertLogThatCannotBeWrittenIsReportedAndTheAlertStillGoesOut) {
  SmtpSink sink(SmtpSink::Mode::Plain);
  ASSERT_TRUE(sink.running()) << sink.error();
  const std::vector<std::pair<std::string, std::string>> cases = {{"folder", "Is a directory"},
                                                                  {"/dev/full", "No space left on device"}};
  for (const auto& [kind, reason] : cases) {
    SCOPED_TRACE(kind);
    testing::TestSession fresh;
    Session& f = fresh.s;
    const std::filesystem::path path = fresh.folder / kAlertLogName;
    if (kind == "folder")
      std::filesystem::create_directory(path);
    else
      std::filesystem::create_symlink(kind, path);
    mailTo(f, sink, false);
    f.settings.beep = true;
    alertAt(f, kTestNow);
    // The trim may say what it could not do; the log itself is reported once.
    int reported = 0;
    for (const std::string& l : f.errlog.written())
      if (l.rfind("Alert log ", 0) == 0) {
        ++reported;
        EXPECT_EQ(l, "Alert log " + path.string() + ": " + reason);
      }
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(fresh.ui.beeps, 1);
  }
  EXPECT_EQ(sink.messages().size(), 2u);
}

// Batch: two mails per period; the third alert says "EMAIL-OFF", the fourth nothing; an alert
// more than 0.493 days after the last mail starts a new period.
TEST_F(FloodAlerts, TheBatchThrottle) {
  SmtpSink sink(SmtpSink::Mode::Plain);
  ASSERT_TRUE(sink.running()) << sink.error();
  mailTo(s, sink);
  struct Alert {
    double after;  // days after the first
    const char* line;
    size_t mails;
  };
  const std::vector<Alert> alerts = {{0, "EMAIL-ON\r\n", 1},
                                     {0.25 * kHour, "", 2},
                                     {0.5 * kHour, "EMAIL-OFF\r\n", 2},
                                     {0.75 * kHour, "", 2},
                                     {0.48, "", 2},
                                     {0.25 + 0.494, "EMAIL-ON\r\n", 3},
                                     {0.25 + 0.494 + kHour, "", 4},
                                     {0.25 + 0.494 + 2 * kHour, "EMAIL-OFF\r\n", 4}};
  for (const Alert& a : alerts) {
    SCOPED_TRACE(a.after);
    alertAt(s, kTestNow + a.after);
    EXPECT_EQ(newEntry(), entryAt(kTestNow + a.after, a.line));
    EXPECT_EQ(sink.messages().size(), a.mails);
  }
  EXPECT_TRUE(t.ui.boxes.empty());
}

TEST_F(FloodAlerts, InteractiveRunsMailEveryAlert) {
  SmtpSink sink(SmtpSink::Mode::Plain);
  ASSERT_TRUE(sink.running()) << sink.error();
  mailTo(s, sink, false);
  for (int i = 0; i < 4; ++i) {
    alertAt(s, kTestNow + i * kHour / 4);
    EXPECT_EQ(newEntry().find("EMAIL-OFF"), std::string::npos);
  }
  EXPECT_EQ(sink.messages().size(), 4u);
  EXPECT_EQ(vb::InStr(s.log.Text, "EMAIL Alert Sent"), 1);
}

// A failed mail uses up nothing and says so: no "EMAIL-ON" for a mail that did not go out, the
// run notes it (its summary and exit status say it); after two failures the recovered server still
// gets the next alert, and that one starts the period.
TEST_F(FloodAlerts, AFailedMailIsNotedAndDoesNotCountForThePeriod) {
  s.setup.AlertAddress = kAddress;
  s.run.BatchMode = true;
  s.services.mail->redirects.push_back({25, "127.0.0.1", 1});  // refused
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(alertAt(s, kTestNow + i * kHour / 4).AlertMailsNotSent, 1);
    EXPECT_EQ(newEntry(), entryAt(kTestNow + i * kHour / 4, "EMAIL-FAILED\r\n"));
  }
  EXPECT_EQ(s.run.AlertMailFailed.rfind("EMAIL: ", 0), 0u) << s.run.AlertMailFailed;
  SmtpSink sink(SmtpSink::Mode::Plain);
  ASSERT_TRUE(sink.running()) << sink.error();
  sink.serve(*s.services.mail, 25);
  EXPECT_EQ(alertAt(s, kTestNow + kHour).AlertMailsNotSent, 0);
  EXPECT_EQ(newEntry(), entryAt(kTestNow + kHour, "EMAIL-ON\r\n"));
  EXPECT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(testing::readFile(t.folder / kMailPeriodName),
            "Gauge=1101\r\nAlerts In Mail Period=1\r\nLast Alert Mail=2024-06-05 14:15:00\r\nLevel Of Last "
            "Mail=1\r\n");
}

// Batch alerts 15 minutes apart with the number of levels each crossed: a level above the last one
// mailed goes out at once, also after the period's two mails; a repeat or a lower level follows the
// period ("EMAIL-OFF" for the first held back after a mail).
TEST_F(FloodAlerts, AHigherLevelIsAlwaysMailedAtOnce) {
  SmtpSink sink(SmtpSink::Mode::Plain);
  ASSERT_TRUE(sink.running()) << sink.error();
  mailTo(s, sink);
  struct Alert {
    int16_t level;
    const char* line;
    size_t mails;
  };
  const std::vector<Alert> alerts = {{1, "EMAIL-ON\r\n", 1},
                                     {1, "", 2},
                                     {1, "EMAIL-OFF\r\n", 2},
                                     {2, "", 3},
                                     {2, "EMAIL-OFF\r\n", 3},
                                     {3, "", 4},
                                     {3, "EMAIL-OFF\r\n", 4},
                                     {2, "", 4},
                                     {4, "", 5},
                                     {4, "EMAIL-OFF\r\n", 5}};
  for (size_t i = 0; i < alerts.size(); ++i) {
    SCOPED_TRACE(i);
    const vb::VbDate when = kTestNow + static_cast<double>(i) * kHour / 4;
    alertAt(s, when, alerts[i].level);
    EXPECT_EQ(newEntry(), entryAt(when, alerts[i].line));
    EXPECT_EQ(sink.messages().size(), alerts[i].mails);
  }
}

// The period is kept in the program folder, so that a program started anew (by cron) is in the
// same period as the one before it; a file that cannot be read is said and begins a new period.
TEST_F(FloodAlerts, TheMailPeriodIsKeptInTheProgramFolder) {
  SmtpSink sink(SmtpSink::Mode::Plain);
  ASSERT_TRUE(sink.running()) << sink.error();
  // An alert of a program started anew in the same folder; what it wrote to the error log.
  const auto alertOfANewProgram = [&](double after, int16_t level) {
    testing::TestSession fresh;
    Session& f = fresh.s;
    f.programFolder = t.folder.path();
    mailTo(f, sink);
    alertAt(f, kTestNow + after, level);
    return f.errlog.written();
  };
  alertOfANewProgram(0, 1);
  alertOfANewProgram(kHour / 2, 1);
  alertOfANewProgram(kHour, 1);
  EXPECT_EQ(sink.messages().size(), 2u);
  EXPECT_EQ(testing::readFile(t.folder / kMailPeriodName),
            "Gauge=1101\r\nAlerts In Mail Period=3\r\nLast Alert Mail=2024-06-05 13:45:00\r\nLevel Of Last "
            "Mail=1\r\n");
  alertOfANewProgram(1.5 * kHour, 2);
  EXPECT_EQ(sink.messages().size(), 3u);
  const std::string period = newEntry();
  EXPECT_EQ(period.find("EMAIL-ON"), period.rfind("EMAIL-ON"));  // one period: one "EMAIL-ON"

  testing::writeFile(t.folder / kMailPeriodName, "Alerts In Mail Period=x\r\n");
  const std::vector<std::string> said = alertOfANewProgram(2 * kHour, 2);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0],
            "Alert e-mail period: " + (t.folder / kMailPeriodName).string() +
                " cannot be read (it is not the program's record of the period); a new period begins.");
  EXPECT_EQ(sink.messages().size(), 4u);
  EXPECT_NE(newEntry().find("EMAIL-ON"), std::string::npos);
  // Written whole into its place: no work file is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(t.folder.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Each gauge's record reads back as written; an earlier version's one record for every gauge is
// read as that; a gauge's record that is not one is named with why, and the others still count.
TEST(MailPeriodText, ReadsBackWhatItWritesAndNothingElse) {
  const GaugeMails gauges = {
      {{"1301", "STG"}, {{3, 45448.5625, 2}, {}, {}, 1717617600}},
      {{"-1501", ""},
       {{1, 0, 0},
        {2, 45448.375, "2000 MINOR 2100", "2000 MINOR 2100", "Stage Gauge", "UNIT FLOW"},
        {"chief@example.org", "ops2@example.org"}}}};
  const std::optional<ReadMailPeriods> back = readMailPeriodText(mailPeriodText(gauges));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->gauges, gauges);
  EXPECT_TRUE(back->damaged.empty());
  EXPECT_FALSE(back->shared.has_value());

  const std::optional<ReadMailPeriods> earlier = readMailPeriodText(
      "Alerts In Mail Period=2\r\nLast Alert Mail=2024-06-05 13:30:00\r\nLevel Of Last Mail=1\r\n");
  ASSERT_TRUE(earlier.has_value());
  EXPECT_EQ(earlier->shared, (MailPeriod{2, 45448.5625, 1}));
  EXPECT_TRUE(earlier->gauges.empty());

  for (const char* text : {"", "Alerts In Mail Period=2\r\nLevel Of Last Mail=1\r\n",
                           "Alerts In Mail Period=5\r\nLast Alert Mail=\r\nLevel Of Last Mail=1\r\n",
                           "Alerts In Mail Period=2\r\nLast Alert Mail=yesterday\r\nLevel Of Last Mail=1\r\n",
                           "Alerts In Mail Period=2\r\nLast Alert Mail=\r\nLevel Of Last Mail=-1\r\n"})
    EXPECT_FALSE(readMailPeriodText(text).has_value()) << text;

  const std::string good =
      "Gauge=1301\r\nAlerts In Mail Period=1\r\nLast Alert Mail=\r\nLevel Of Last Mail=0\r\n";
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"Alerts In Mail Period=5\r\nLast Alert Mail=\r\nLevel Of Last Mail=1\r\n",
       "\"Alerts In Mail Period=5\" is not a number from 0 to 4"},
      {"Alerts In Mail Period=1\r\nLevel Of Last Mail=1\r\n", "it has no \"Last Alert Mail=\""},
      {"Alerts In Mail Period=1\r\nLast Alert Mail=\r\nLevel Of Last Mail=1\r\nLevel Not Mailed=2\r\n",
       "it has no \"Level Reached=\""},
      // Cut inside a time: no other time, however a looser reading would take it.
      {"Alerts In Mail Period=1\r\nLast Alert Mail=\r\nLevel Of Last Mail=1\r\nLevel Not Mailed=2\r\nLevel "
       "Reached=2024-06-0",
       "\"Level Reached=2024-06-0\" is not a time"},
      {"Alerts In Mail Period=1\r\nLast Alert Mail=2024-06-05 10:0\r\nLevel Of Last Mail=1\r\n",
       "\"Last Alert Mail=2024-06-05 10:0\" is not a time"},
      // An escalation without its level is never mailed.
      {"Alerts In Mail Period=1\r\nLast Alert Mail=\r\nLevel Of Last Mail=1\r\nLevel Not Mailed=2\r\nLevel "
       "Reached=2024-06-05 10:00:00\r\n",
       "it has no \"Level Text=\""},
      {"Alerts In Mail Period=1\r\nLast Alert Mail=\r\nLevel Of Last Mail=1\r\nLevel Not Mailed=2\r\nLevel "
       "Reached=2024-06-05 10:00:00\r\nLevel Text=\r\nLevel Word=\r\nSite Name=\r\nAlert Series=UNIT "
       "FLOW\r\n",
       "its \"Level Text=\" is empty"},
      {"Last Reading Tested=2024-06-05 10:00:00\r\nAlerts In Mail Period=1\r\nLast Alert Mail=\r\nLevel Of "
       "Last "
       "Mail=1\r\n",
       "\"Last Reading Tested=2024-06-05 10:00:00\" is not a time and its offset"}};
  for (const auto& [record, why] : damaged) {
    const std::optional<ReadMailPeriods> read = readMailPeriodText(good + "Gauge=1501\r\n" + record);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->gauges.size(), 1u);
    EXPECT_EQ(read->damaged, (std::vector<std::pair<GaugeKey, std::string>>{{{"1501", ""}, why}})) << record;
  }
}

// The run that tested a gauge is kept beside its last reading, where it was not at the reading's
// own time (and read back as that time where it is not kept); it is damaged when it is after the
// run's time by more than the hour the clock may be set back.
TEST(MailPeriodText, TheRunThatTestedAGaugeIsKeptBesideItsReading) {
  const int64_t reading = 1717617600;  // 2024-06-05 20:00 UTC
  const GaugeMails gauges = {{{"1301", "STG"}, {{1, 0, 0}, {}, {}, reading, reading + 1800}},
                             {{"1501", "RVR"}, {{1, 0, 0}, {}, {}, reading, reading}}};
  const std::string text = mailPeriodText(gauges);
  EXPECT_NE(text.find("Last Test Run="), std::string::npos) << text;
  EXPECT_EQ(text.find("Last Test Run="), text.rfind("Last Test Run=")) << text;
  const std::optional<ReadMailPeriods> back = readMailPeriodText(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->gauges.at({"1301", "STG"}), gauges.at({"1301", "STG"}));
  EXPECT_EQ(back->gauges.at({"1501", "RVR"}).lastTestRun, 0);

  testing::ZoneGuard zone("UTC");
  const vb::VbDate now = 25569 + (reading + 1800) / 86400.0;
  EXPECT_EQ(damagedRecord(GaugeMail{{1, 0, 0}, {}, {}, reading, reading + 1800}, now, 4), "");
  EXPECT_EQ(damagedRecord(GaugeMail{{1, 0, 0}, {}, {}, reading, reading + 3 * 3600}, now, 4),
            "the last run that tested it 2024-06-05 23:00:00 is after the run's time 2024-06-05 20:30:00");
}

// A record an earlier version wrote of a reading in the hour the clock repeats, its instant counted
// from the dates' day 0 and so 25,569 days late: read as the reading it was, and not said damaged.
TEST_F(FloodAlerts, AReadingAnEarlierVersionWroteSeventyYearsLateIsTheReadingItWas) {
  testing::ZoneGuard zone("America/Los_Angeles");
  testing::writeFile(
      t.folder / kMailPeriodName,
      "Gauge=2102\r\nStation=ORO\r\nLast Reading Tested=2094-11-05 02:00:00 -07:00\r\nAlerts In "
      "Mail Period=0\r\nLast Alert Mail=\r\nLevel Of Last Mail=0\r\n");
  bool said = false;
  const GaugeMails kept = loadMailPeriods(s, 45599 + 1.5 / 24, 4, said);  // 2024-11-03 01:30 PST
  EXPECT_FALSE(said);
  EXPECT_TRUE(s.errlog.written().empty());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(mailPeriodText(kept),
            "Gauge=2102\r\nStation=ORO\r\nLast Reading Tested=2024-11-03 01:00:00 -08:00\r\nAlerts In Mail "
            "Period=0\r\nLast Alert Mail=\r\nLevel Of Last Mail=0\r\n");
}

// A record that cannot be true at the run's time for the gauge's levels; an hour ahead can be (the
// clock set back as summer time ended), and the levels of a gauge whose line did not run are not
// judged.
TEST(MailPeriodText, ARecordThatCannotBeTrueIsDamaged) {
  constexpr double kNow = 45448.5;  // 06/05/2024 12:00
  const ReachedLevel minor{2, kNow - kHour, "2000 MINOR 2100", "2000 MINOR 2100", "Stage Gauge", "UNIT FLOW"};
  struct Case {
    GaugeMail record;
    int16_t levels;
    const char* why;
  };
  const std::vector<Case> cases = {
      {{{2, kNow - kHour, 3}, {}}, 4, ""},
      {{{2, kNow + 0.9 * kHour, 3}, {}}, 4, ""},
      {{{2, kNow + 1.1 * kHour, 3}, {}},
       4,
       "its last mail 2024-06-05 13:06:00 is after the run's time 2024-06-05 12:00:00"},
      {{{2, kNow + 365, 3}, {}},
       4,
       "its last mail 2025-06-05 12:00:00 is after the run's time 2024-06-05 12:00:00"},
      {{{2, kNow - kHour, 9999}, {}}, 4, "the level of its last mail 9999 is not one of its 4 levels"},
      {{{2, kNow - kHour, 2}, {}}, 1, "the level of its last mail 2 is not one of its 1 level"},
      {{{2, kNow - kHour, 9999}, {}}, 0, ""},
      {{{0, 0, 0}, minor}, 4, ""},
      {{{0, 0, 0}, minor}, 1, "the level not mailed 2 is not one of its 1 level"},
      {{{0, 0, 0}, {2, kNow + 2 * kHour, "", "", "", ""}},
       4,
       "the time its level not mailed was reached 2024-06-05 14:00:00 is after the run's time 2024-06-05 "
       "12:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(damagedRecord(c.record, kNow, c.levels), c.why);
}

// While the mail server is down a gauge reaches MINOR, then MAJOR: only the highest level not
// mailed is kept, and the next mail that goes out says it though the gauge is back at ACTION; a
// gauge first alerting in that run is named in the same mail and begins its period with it.
TEST(MailPlan, TheHighestLevelNotMailedGoesOutWithTheNextMail) {
  const auto reached = [](int16_t level, vb::VbDate at) {
    return GaugeInRun{4, {level, at, "level " + std::to_string(level), "", "Stage Gauge", "UNIT FLOW"}, ""};
  };
  GaugeMails kept;
  for (const auto& [level, at] : {std::pair<int16_t, double>{2, kTestNow}, {4, kTestNow + kHour}}) {
    const GaugesInRun run = {{{"1301", "STG"}, reached(level, at)}};
    const MailPlan plan = planMail(kept, run, at, true);
    EXPECT_TRUE(plan.send);
    kept = afterMail(kept, run, plan, at, MailDelivery{});
  }
  ASSERT_EQ(kept.size(), 1u);
  const GaugeKey stg{"1301", "STG"};
  EXPECT_EQ(kept[stg].unmailed, reached(4, kTestNow + kHour).reached);
  EXPECT_EQ(kept[stg].period, MailPeriod{});

  const vb::VbDate back = kTestNow + 2 * kHour;
  const GaugeKey rvr{"1501", "RVR"};
  const GaugesInRun run = {{stg, reached(1, back)}, {rvr, reached(1, back)}};
  const MailPlan plan = planMail(kept, run, back, true);
  EXPECT_TRUE(plan.send);
  EXPECT_TRUE(plan.newPeriod);
  EXPECT_EQ(plan.unmailedSaid, std::vector<GaugeKey>{stg});
  const GaugeMails after = afterMail(kept, run, plan, back, MailDelivery{true, {"duty@example.org"}, {}});
  EXPECT_EQ(after.at(stg), (GaugeMail{{1, back, 4}, {}}));
  EXPECT_EQ(after.at(rvr), (GaugeMail{{1, back, 1}, {}}));
  // Said once: the next run has no escalation of it to say.
  EXPECT_TRUE(planMail(after, run, back + kHour, true).unmailedSaid.empty());
}

// A mail two of three addresses refused: the third took it, and what it said of the gauge (its
// MINOR, due) waits for the two alone, not for a mail to everyone. The next mail, which one of them
// takes and the other refuses again, leaves the MINOR of the first waiting for the other; a mail of
// it to that address alone that it takes ends the wait, and so does taking the address out of the
// settings.
TEST(MailPlan, AnEscalationSomeAddressesRefusedWaitsForThemAlone) {
  const GaugeKey stg{"1301", "STG"};
  const auto minorAt = [](vb::VbDate at) {
    return GaugeInRun{4, {2, at, "2000 MINOR 2100", "2000 MINOR 2100", "Stage Gauge", "UNIT FLOW"}, ""};
  };
  GaugesInRun run = {{stg, minorAt(kTestNow)}};
  GaugeMails kept =
      afterMail({}, run, planMail({}, run, kTestNow, true), kTestNow,
                MailDelivery{true, {"duty@example.org"}, {"ops2@example.org", "chief@example.org"}});
  EXPECT_EQ(kept.at(stg).period, (MailPeriod{1, kTestNow, 2}));
  EXPECT_EQ(kept.at(stg).unmailed, run.at(stg).reached);
  EXPECT_EQ(kept.at(stg).unmailedTo, (std::vector<std::string>{"chief@example.org", "ops2@example.org"}));
  EXPECT_EQ(waitingAddresses(kept), (std::map<std::string, std::vector<GaugeKey>>{
                                        {"chief@example.org", {stg}}, {"ops2@example.org", {stg}}}));

  const vb::VbDate next = kTestNow + kHour;
  run = {{stg, minorAt(next)}};
  const MailPlan plan = planMail(kept, run, next, true);
  EXPECT_TRUE(plan.send);  // the gauge's second alert of its period
  EXPECT_TRUE(plan.unmailedSaid.empty());
  kept = afterMail(kept, run, plan, next,
                   MailDelivery{true, {"duty@example.org", "chief@example.org"}, {"ops2@example.org"}});
  EXPECT_EQ(kept.at(stg).unmailedTo, std::vector<std::string>{"ops2@example.org"});
  EXPECT_EQ(kept.at(stg).unmailed.at, kTestNow);

  GaugeMails taken = kept;
  tookWaiting(taken, "ops2@example.org", {stg});
  EXPECT_EQ(taken.at(stg).unmailed, ReachedLevel{});
  EXPECT_TRUE(taken.at(stg).unmailedTo.empty());
  EXPECT_EQ(keepAddresses(kept, {"duty@example.org", "chief@example.org"}),
            std::vector<std::string>{"ops2@example.org"});
  EXPECT_EQ(kept.at(stg).unmailed, ReachedLevel{});
}

TEST_F(FloodAlerts, RunoffCompOncePerRunOnlyWithWriteDailysInRealTime) {
  const auto hdb = testing::openTestHdb(s, testing::HdbEngine::AdoSqlite);
  openRunDatabase(s);
  auto row = [&](const std::string& value) {
    return testing::countRows(hdb,
                              "select * from rupdate where datatype_site_id=-1 and note='Runoff Comp' and "
                              "abs(value - " +
                                  value + ") < 0.000001");
  };
  line.StationIndex = 2;  // not the alert line

  s.settings.writeDailies = true;
  s.run.RealtimeMode = true;
  s.run.NextRunTime = 45448.5625;
  floodAlertStep(s, ctx, line);
  EXPECT_EQ(row("45448.5625"), 1);
  s.run.NextRunTime = 45449;
  floodAlertStep(s, ctx, line);  // the same run: not again
  EXPECT_EQ(row("45449"), 0);

  RunContext next;
  s.run.NextRunTime = 0;
  floodAlertStep(s, next, line);
  EXPECT_EQ(row("2"), 1);

  testing::execSql(hdb, "delete from rupdate");
  for (auto [dailys, realtime] : {std::pair{0, true}, {1, false}}) {
    RunContext run;
    s.settings.writeDailies = static_cast<int16_t>(dailys);
    s.run.RealtimeMode = realtime;
    floodAlertStep(s, run, line);
    EXPECT_EQ(testing::countRows(hdb, "select * from rupdate where datatype_site_id=-1"), 0);
  }
}

TEST_F(FloodAlerts, ABadCrossingRecordIsLoggedAndTheStepGoesOn) {
  s.run.Alert.AlertLastLevel = 3;
  s.run.Alert.AlertTexts = {"4000 ACTION"};
  s.run.Alert.AlertCrossDates = {kTestNow};
  s.run.Alert.AlertNextLevel = 3;
  floodAlertStep(s, ctx, line);
  ASSERT_EQ(s.errlog.written().size(), 1u);
  EXPECT_EQ(s.errlog.written()[0], "Flood alert: Subscript out of range");
  EXPECT_EQ(s.run.Alert.AlertNextLevel, 0);
}

// A count left by a line whose pass skipped the alert step is not reported for the next line.
TEST_F(FloodAlerts, EveryLinesAlertSetUpClearsTheCrossingCount) {
  int16_t email = 0;
  s.run.Alert.AlertNextLevel = 2;
  alertSetUp(s.run.Alert, email, "Flow", kTestNow, 0);
  EXPECT_EQ(s.run.Alert.AlertNextLevel, 0);
  s.run.Alert.AlertNextLevel = -1;
  alertSetUp(s.run.Alert, email, "Flow-Alert>5000-HOUR", kTestNow, 0);
  EXPECT_EQ(s.run.Alert.AlertNextLevel, 0);
}

TEST_F(FloodAlerts, PendingAlertTextIsIssuedOnceAtTheFinish) {
  ctx.IssuedAlerts = "*Flood ALERT* \r\n";
  issuePendingAlerts(s, ctx);
  issuePendingAlerts(s, ctx);
  EXPECT_EQ(alertLog(), "Issued: 6/5/2024 13:15\r\n*Flood ALERT* \r\n\r\n");
  RunContext quiet;
  issuePendingAlerts(s, quiet);
  EXPECT_EQ(alertLog(), "Issued: 6/5/2024 13:15\r\n*Flood ALERT* \r\n\r\n");
}

}  // namespace
}  // namespace fw
