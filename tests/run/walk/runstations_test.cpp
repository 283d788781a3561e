/*
 * Runs the whole station walk through `runstations` against a fixture that writes the setup list
 * and site table and fakes the data sources, the internet session, the clock and the message
 * boxes. Each test sets the `Session` flags a command line or schedule would set, runs once or
 * twice, and checks what the walk leaves behind: the error log's lines, row 0 of `rupdate`, the
 * calls each source got, and the run and display flags. A run's outcome depends on the order of
 * its lines, because bad stations are counted line by line against a limit and a repeated site is
 * not counted again. The last test checks `elapsedText`, which formats the finish line's elapsed
 * time.
 */
#include "run/walk/runstations.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "run/run_fixture.h"
#include "run/walk/run_end.h"

namespace fw {
namespace {

using testing::HdbEngine;
using testing::SiteRow;

// Setup lines handed to `setUp` by the tests that want daily values written; passing the vector
// keeps every such test on the same setup text.
const std::vector<std::string> kDailys = {"Write Dailys= True"};

class RunTest : public testing::RunFixture {};

TEST_F(RunTest, AFinishedRunLogsItsBeginAndFinishAndStoresRowZero) {
  // A MADIS line only collects: it ends without values and without an error.
  setUp(kDailys, {"*---- gauges ----; 0; comment; ", "MADIS-KSAC; 1101; Flow; Colorado R; 0; 0; "},
        {{"1101"}});
  // Each source call moves the fake clock forward 187 seconds, so the finish line reads "3:07"
  // (187 s is 3 min 7 s).
  sources->onCall = [this](Session&, const SourceRequest&, SourceReply&, ReplyCache&) {
    t.clock.advanceSeconds(187);
  };
  s.run.BatchMode = true;
  runstations(s);

  std::vector<std::string> log = this->log();
  // At least four lines must exist before the run log is indexed by position below.
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "B E G I N  6/5/2024 1:15:00 PM");
  EXPECT_EQ(log[1], "Database connect using ADODB");
  EXPECT_TRUE(logHas("F I N I S H E D  3:07"));
  EXPECT_EQ(log.back(), "");  // the finish line is followed by an empty line
  EXPECT_EQ(sources->calls, (std::vector<std::string>{"GetMadis KSAC"}));  // the id after its "-"
  EXPECT_EQ(s.run.LastRunOutcome, RunOutcome::Finished);
  // Row 0 of `rupdate` is the run's own summary; with no run error its note is "Last error: " with
  // a trailing blank.
  EXPECT_EQ(testing::countRows(hdb,
                               "select * from rupdate where datatype_site_id=0 and note='Last error: ' "
                               "and abs(updated - 45448.5520833333) < 0.00001"),
            1);
  EXPECT_TRUE(s.run.ExitRequested);  // an unscheduled batch run: the program ends
  // The run end restores the window: batch timer off, Start enabled again, progress hidden, error
  // log closed and the run no longer active.
  EXPECT_FALSE(s.display.batchTimerOn);
  EXPECT_TRUE(s.display.startEnabled);
  EXPECT_FALSE(s.display.progressVisible);
  EXPECT_FALSE(s.errlog.isOpen());
  EXPECT_FALSE(s.run.RunActive);
}

TEST_F(RunTest, RowZeroSaysLastErrorAloneForDataNotAvailable) {
  // The MADIS line ends without an error: the run is no outage, and row 0 moves to it.
  setUp(kDailys, {"MADIS-KSAC; 1102; Flow; Colorado R; 0; 0; ", "09380000; 1101; Flow; Colorado R; 0; 0; "},
        {{"1101"}, {"1102"}});
  // Only the MADIS station gets an empty reply; every other station gets the `otherwise` reply
  // with its error text.
  sources->replies["KSAC"] = FakeReply{};
  sources->otherwise.Error = "Data not available.";
  s.run.BatchMode = true;
  runstations(s);
  EXPECT_TRUE(logHas("09380000 1101 Data not available."));
  EXPECT_EQ(s.run.RunLastError, "09380000 1101 Data not available.");
  // Here the note is "Last error:" with no trailing blank and no error text after it, unlike the
  // finished run above.
  EXPECT_EQ(testing::countRows(hdb, "select * from rupdate where datatype_site_id=0 and note='Last error:'"),
            1);
}

// `scheduledBatch` alone turns on batch mode and takes its interval from the setup's minutes
// between retrievals.
TEST_F(RunTest, AScheduledBatchRunSetsTheNextRunAndTheCaption) {
  setUp({"Minutes between retrievals=15"}, {"09380000; 1101; Flow; Colorado R; 0; 0; "}, {{"1101"}});
  auto tray = std::make_shared<FakeTray>();
  s.services.tray = tray;
  s.settings.scheduledBatch = true;
  runstations(s);

  EXPECT_TRUE(s.run.BatchMode);
  EXPECT_TRUE(s.run.BatchScheduled);
  EXPECT_EQ(s.run.BatchInterval, 15);
  EXPECT_EQ(s.run.BaseBatchInterval, 15);
  // Run times are in days, so 15 minutes is 15/1440 of a day after the test's start time.
  EXPECT_NEAR(s.run.NextRunTime, testing::kTestNow + 15.0 / 1440, 1e-9);
  // The caption is the folder tag and the next run's clock time; the tray tip is set to the same
  // text.
  EXPECT_EQ(s.display.caption, s.setup.FolderTag + " 01:15 PM ");
  EXPECT_EQ(s.setup.TrayState, 1);
  EXPECT_EQ(tray->tips.back(), s.display.caption);
  EXPECT_TRUE(s.display.batchTimerOn);
  EXPECT_FALSE(s.run.ExitRequested);
  // A scheduled run leaves the days to retrieve at "0" and the unit series at a single slot.
  EXPECT_EQ(s.settings.daysToRetrieve, "0");
  EXPECT_EQ(s.store.UnitSeries.size(), 1u);

  // The next run keeps the schedule: the interval is not set again.
  s.settings.minutesBetweenRuns = "60";
  // The clock is moved to the scheduled time so the second call is the timer's next run.
  t.clock.set(s.run.NextRunTime);
  runstations(s);
  EXPECT_EQ(s.run.BatchInterval, 15);
  EXPECT_FALSE(s.run.ExitRequested);
}

TEST_F(RunTest, ABatchStartFromTheCommandLineWithScheduledBatchAlsoSetsTheSchedule) {
  setUp({"Minutes between retrievals=20"}, {"09380000; 1101; Flow; Colorado R; 0; 0; "}, {{"1101"}});
  // Batch mode is already on before the run, as the command line would leave it; the schedule must
  // still be set up.
  s.run.BatchMode = true;  // "BATCH" on the command line
  s.settings.scheduledBatch = true;
  runstations(s);
  EXPECT_EQ(s.run.BatchInterval, 20);
  EXPECT_NEAR(s.run.NextRunTime, testing::kTestNow + 20.0 / 1440, 1e-9);
  EXPECT_TRUE(s.run.BatchScheduled);
}

// A MADIS line followed by twelve failing gauges, with the default limit of ten bad stations.
TEST_F(RunTest, ElevenBadStationsWithTenAllowedCancelTheRun) {
  // The MADIS line ends without an error: the run is no outage, and row 0 moves to it.
  std::vector<std::string> lines = {"MADIS-KSAC; 1100; Flow; Site; 0; 0; "};
  std::vector<SiteRow> sites = {{"1100"}};
  // For i = 1 the line is "09381001; 1101; …"; the twelfth gauge, 09381012 on DSID 1112, is the
  // one the cancel keeps from running.
  for (int i = 1; i <= 12; ++i) {
    std::string dsid = std::to_string(1100 + i);
    lines.push_back("0938" + std::to_string(1000 + i) + "; " + dsid + "; Flow; Site; 0; 0; ");
    sites.push_back({dsid});
  }
  setUp(kDailys, lines, sites);
  sources->replies["KSAC"] = FakeReply{};
  // Every station without its own reply fails with this text, so each gauge counts as a bad
  // station.
  sources->otherwise.Error = "Site number or parameter not found.";
  s.run.BatchMode = true;
  runstations(s);

  EXPECT_EQ(sources->calls.size(), 12u);  // the MADIS line and eleven gauges: the twelfth is never reached
  EXPECT_TRUE(logHas("11 station errors... Run canceled."));
  EXPECT_EQ(s.run.LastError, "11 station errors... Run canceled.");
  // The cancel text is followed at once by "Run canceled!" in the run log.
  EXPECT_NE(s.log.Text.find("11 station errors... Run canceled.\r\nRun canceled!\r\n"), std::string::npos);
  EXPECT_EQ(s.run.LastRunOutcome, RunOutcome::Cancelled);
  // Row 0's note carries the cancel text after "Last error: ".
  EXPECT_EQ(testing::countRows(hdb,
                               "select * from rupdate where datatype_site_id=0 and "
                               "note='Last error: 11 station errors... Run canceled.'"),
            1);
}

TEST_F(RunTest, WarningsAndRepeatedSitesNeverCountTowardsTheLimit) {
  // A limit of one bad station means the second counted bad station cancels the run.
  setUp({"Bad/Missing Stations Allowed=1"},
        {"09381001; 1101; Flow; A; 0; 0; ", "09381002; 1102; Flow; B; 0; 0; ",
         "09381003; 2102; Flow; C; 0; 0; ", "09381004; 1103; Flow; D; 0; 0; ",
         "09381005; 1104; Flow; E; 0; 0; "},
        {{"1101"}, {"1102"}, {"2102"}, {"1103"}, {"1104"}});
  sources->otherwise.Error = "Data not available.";
  // Only the first gauge's reply is a warning; the rest fail with "Data not available.".
  sources->replies["09381001"].Error = "Warning short record";
  s.run.BatchMode = true;
  runstations(s);
  // A warning, one bad station, a bad station on the same site as the line before (reported, not
  // counted), and the second counted bad station passes the limit of 1.
  EXPECT_EQ(sources->calls.size(), 4u);
  EXPECT_TRUE(logHas("09381003 2102 Data not available."));
  EXPECT_TRUE(logHas("2 station errors... Run canceled."));
}

// A bad-value percentage at or under 100 takes every reading as a possible bad value (the
// percentage is a factor: 300% passes a third to 3 times the last good reading). A run with the
// check on says so once, with the value likely meant; the rule itself is left as it is.
struct BadValuePercentCase {
  // The raw text of the two setup lines, written after "Check for Possible Bad Values= " and
  // "Possible Bad Value Change= ".
  std::string check, percent;
  std::string said;       // the error-log line, empty for none
  bool snowmelt = false;  // the list's second line computes snowmelt
};

// GoogleTest calls this to print a case in failure messages instead of dumping its bytes.
void PrintTo(const BadValuePercentCase& c, std::ostream* os) {
  *os << "Check for Possible Bad Values= " << c.check << ", Possible Bad Value Change= " << c.percent
      << (c.snowmelt ? ", a snowmelt line" : "");
}

// Test names may hold only letters, digits and underscores, so each other character in the
// percentage becomes '_'. For example {"True", "50%"} at index 0 gives "CheckTrue_50__0". The
// index keeps names unique within a suite.
std::string percentCaseName(const ::testing::TestParamInfo<BadValuePercentCase>& info) {
  std::string name = "Check" + info.param.check + "_";
  for (const char c : info.param.percent) name += std::isdigit(static_cast<unsigned char>(c)) ? c : '_';
  return name + "_" + std::to_string(info.index);
}

class BadValuePercentTest : public testing::RunFixture,
                            public ::testing::WithParamInterface<BadValuePercentCase> {};

// The run's log must hold exactly one line about the setting, or none, and the run must go on
// through both lines.
TEST_P(BadValuePercentTest, APercentageThatTakesEveryReadingIsSaidOnceAtTheRunStart) {
  const BadValuePercentCase& c = GetParam();
  // The second line is either a snowmelt line, which makes the snowmelt gap note appear, or an
  // ordinary gauge.
  const std::string second =
      c.snowmelt ? "SNOWMELT-HOUR; 31102; Melt; B; 0; 1,1,1,1,1,1,1,1; " : "09381002; 1102; Flow; B; 0; 0; ";
  const testing::SiteRow secondSite =
      c.snowmelt ? testing::SiteRow{"31102", 31, "in", "20101,21101,22101,29101,28101,10101"}
                 : testing::SiteRow{"1102"};
  setUp({"Write Dailys= True", "Check for Possible Bad Values= " + c.check,
         "Possible Bad Value Change= " + c.percent},
        {"09381001; 1101; Flow; A; 0; 0; ", second}, {{"1101"}, secondSite});
  s.run.BatchMode = true;
  runstations(s);
  std::vector<std::string> said;
  for (const std::string& line : log())
    if (line.find("Possible Bad Value Change=") != std::string::npos) said.push_back(line);
  // An empty `said` means no line at all mentions "Possible Bad Value Change=".
  EXPECT_EQ(said, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
  EXPECT_EQ(sources->calls.size(), 2u);  // the run goes on
  // The run reports the setting but keeps the setting's text exactly as written.
  EXPECT_EQ(s.settings.badValueChangePercent, c.percent);
}

// Pieces shared by the expected notes; each note quotes the setting, gives the factor, then the
// rule.
const std::string kTakesEvery =
    " takes every reading after one above 20 as a possible bad value: the percentage is a factor (";
const std::string kRule =
    "), and a reading is one when it is more than the last good one times the factor or less than it "
    "divided by the factor. ";
const std::string kNoLimit =
    " sets no limit: no reading after one above 20 is a possible bad value. 300% takes a reading more "
    "than 3 times or less than 1/3 of the last good one.";

// Percentages of 100 or less get a note naming the factor and the value likely meant, which is the
// percentage plus 100 (50% gives a factor of 0.5 and 150% likely meant). 0% and an empty value say
// there is no limit. 101%, 300% and a check that is off get no note.
INSTANTIATE_TEST_SUITE_P(
    RunStart, BadValuePercentTest,
    ::testing::Values(
        BadValuePercentCase{"True", "50%",
                            "\"Possible Bad Value Change= 50%\"" + kTakesEvery + "0.5" + kRule +
                                "150% was likely meant (a reading more than 1.5 times or less than 1/1.5 of "
                                "the last good one)."},
        BadValuePercentCase{"True", "10",
                            "\"Possible Bad Value Change= 10\"" + kTakesEvery + "0.1" + kRule +
                                "110% was likely meant (a reading more than 1.1 times or less than 1/1.1 of "
                                "the last good one)."},
        BadValuePercentCase{"True", "100%",
                            "\"Possible Bad Value Change= 100%\" takes every reading after one above 20 "
                            "that changes as a possible bad value: the percentage is a factor (1" +
                                kRule +
                                "200% was likely meant (a reading more than 2 times or less than 1/2 of the "
                                "last good one)."},
        BadValuePercentCase{"True", "0%", "\"Possible Bad Value Change= 0%\"" + kNoLimit},
        BadValuePercentCase{"True", "", "\"Possible Bad Value Change= \"" + kNoLimit},
        BadValuePercentCase{"True", "101%", ""}, BadValuePercentCase{"True", "300%", ""},
        BadValuePercentCase{"False", "50%", ""}),
    percentCaseName);

// Pieces shared by the snowmelt gap notes; the gap limit in days is the percentage divided by 100,
// so 300% gives 3 days.
const std::string kBridges = " days (the percentage / 100), so snowmelt bridges a hole of up to ";
const std::string kBridgesEnd =
    " in its inputs (the hole's melt comes in one step after it) and stops at a longer one.";

// The same percentage, divided by 100, is the snowmelt lines' gap limit in days: a list with a
// snowmelt line is told once what the setting does to snowmelt, whether the check is on or off, in
// the bad-value note where there is one.
INSTANTIATE_TEST_SUITE_P(
    SnowmeltGap, BadValuePercentTest,
    ::testing::Values(
        BadValuePercentCase{"False", "300%",
                            "\"Possible Bad Value Change= 300%\" is also the snowmelt lines' gap limit: 3" +
                                kBridges + "3 days" + kBridgesEnd,
                            true},
        BadValuePercentCase{"True", "300%",
                            "\"Possible Bad Value Change= 300%\" is also the snowmelt lines' gap limit: 3" +
                                kBridges + "3 days" + kBridgesEnd,
                            true},
        BadValuePercentCase{"False", "0%",
                            "\"Possible Bad Value Change= 0%\" is also the snowmelt lines' gap limit: 0 days "
                            "(the percentage / 100), so each snowmelt line stops after its first step.",
                            true},
        BadValuePercentCase{"True", "50%",
                            "\"Possible Bad Value Change= 50%\"" + kTakesEvery + "0.5" + kRule +
                                "150% was likely meant (a reading more than 1.5 times or less than 1/1.5 of "
                                "the last good one). It is also the snowmelt lines' gap limit: 0.5" +
                                kBridges + "0.5 days" + kBridgesEnd,
                            true}),
    percentCaseName);

// With the internet session refused in batch, the run connects the database and then cancels. No
// source is called, no `rupdate` row is written and there is no finish line, yet the window is
// restored and the program ends.
TEST_F(RunTest, NoInternetSessionInBatchTakesTheCancelPath) {
  setUp(kDailys, {"09380000; 1101; Flow; Colorado R; 0; 0; "}, {{"1101"}});
  internet->refuse = true;
  s.run.BatchMode = true;
  runstations(s);
  EXPECT_TRUE(logHas("Database connect using ADODB"));
  for (const std::string& line : log()) EXPECT_EQ(line.find("F I N I S H E D"), std::string::npos);
  EXPECT_TRUE(sources->calls.empty());
  EXPECT_EQ(testing::countRows(hdb, "select * from rupdate"), 0);
  EXPECT_EQ(s.run.LastRunOutcome, RunOutcome::Cancelled);
  EXPECT_TRUE(s.run.ExitRequested);
  EXPECT_TRUE(s.display.startEnabled);
  EXPECT_FALSE(s.errlog.isOpen());
}

// Without batch mode the missing connection is asked about; answering Yes lets the run go on
// offline.
TEST_F(RunTest, InteractiveRunsAskBeforeWorkingOffline) {
  setUp({}, {"09380000; 1101; Flow; Colorado R; 0; 0; "}, {{"1101"}});
  internet->refuse = true;
  t.ui.answers = {MsgResult::Yes};
  runstations(s);
  ASSERT_FALSE(t.ui.boxes.empty());
  EXPECT_EQ(t.ui.boxes[0].text, "No internet connection. Do you wish to work offline?");
  EXPECT_EQ(sources->calls.size(), 1u);  // offline: the run goes on
}

// With the one-station filter only the first line on DSID 1102 runs; the third line, also on 1102,
// is never reached.
TEST_F(RunTest, TheOneStationFilterRunsItsLineAndEndsTheWalk) {
  setUp({},
        {"09381001; 1101; Flow; A; 0; 0; ", "09381002; 1102; Flow; B; 0; 0; ",
         "09381003; 1102; Flow; B2; 0; 0; "},
        {{"1101"}, {"1102"}});
  s.run.BatchMode = true;
  s.settings.oneStation = true;
  s.settings.oneStationDsid = "1102";
  runstations(s);
  EXPECT_EQ(sources->calls, (std::vector<std::string>{"GetUSGS 09381002"}));
  EXPECT_TRUE(logHas("F I N I S H E D  0:00"));
}

// An interactive run with one warning and two bad stations shows a box for each of the three
// station texts, and the caption carries both counts.
TEST_F(RunTest, InteractiveEndShowsTheCountsOrStationNotOnList) {
  setUp({},
        {"09381001; 1101; Flow; A; 0; 0; ", "09381002; 1102; Flow; B; 0; 0; ",
         "09381003; 1203; Flow; C; 0; 0; "},
        {{"1101"}, {"1102"}, {"1203"}});
  sources->otherwise.Error = "Data not available.";
  sources->replies["09381001"].Error = "Warning gap";
  runstations(s);
  EXPECT_EQ(s.display.caption, "Bad Stations 2  Warnings 1");
  ASSERT_EQ(t.ui.boxes.size(), 3u);  // each station error is shown
  EXPECT_EQ(t.ui.boxes[0].title, "Error!");
  EXPECT_NE(s.log.Text.find("F I N I S H E D"), std::string::npos);
  ASSERT_EQ(s.log.Marks.size(), 1u);  // the run's error lines in red
  EXPECT_EQ(s.log.Marks[0].color, 255);

  // The second run filters on a DSID that is not on the list, so the only box says so.
  t.ui.boxes.clear();
  s.settings.oneStation = true;
  s.settings.oneStationDsid = "9999";
  runstations(s);
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text, "Station number not on list");
}

// The fake clock starts at 1:15, so a start minute of 20 means waiting 5 minutes. At one check
// every half second that is about 600 calls to keep the window live, well over the 500 required.
TEST_F(RunTest, TheStartMinuteIsWaitedForOnTheClock) {
  setUp({}, {"09380000; 1101; Flow; Colorado R; 0; 0; "}, {{"1101"}});
  s.run.BatchMode = true;
  s.settings.minutesToStart = "20";
  runstations(s);
  EXPECT_EQ(log()[0], "B E G I N  6/5/2024 1:20:00 PM");
  // After the wait the start minute setting is reset to "now", so the next run does not wait.
  EXPECT_EQ(s.settings.minutesToStart, "now");
  EXPECT_GT(t.ui.doEventsCalls, 500);  // the window stayed live every half second
}

// A start minute outside 0 to 59 is logged before the begin line and no wait happens.
TEST_F(RunTest, AStartMinuteOutsideTheHourStartsAtOnceAndSaysSo) {
  setUp({}, {"09380000; 1101; Flow; Colorado R; 0; 0; "}, {{"1101"}});
  s.run.BatchMode = true;
  s.settings.minutesToStart = "75";
  runstations(s);
  std::vector<std::string> log = this->log();
  EXPECT_EQ(log[0], "Start at minute 75 is not a minute 0 to 59; the run starts now.");
  EXPECT_EQ(log[1], "B E G I N  6/5/2024 1:15:00 PM");
}

TEST_F(RunTest, LinesWithoutAHandlerFailWithAClearTextAndTheRunGoesOn) {
  // A radar line, a line kind with no retriever, and a gauge whose source throws; each failure is
  // logged and the walk continues to the finish.
  setUp({},
        {"NEXRAD-KDAX; 9501; Radar rain; Site A; ; 0; ", "HCFCD1234; 10305; Rain; B; 0; 0; ",
         "09380000; 1101; Flow; C; 0; 0; "},
        {{"9501", 9}, {"10305"}, {"1101"}});
  // The source throws a `vb::Error` for the gauge only; the run logs the error's text as the
  // station's error.
  sources->onCall = [](Session&, const SourceRequest& c, SourceReply&, ReplyCache&) {
    if (c.StationId == "09380000") throw vb::Error(vb::err::Overflow, "Overflow");
  };
  s.run.BatchMode = true;
  runstations(s);
  // The radar line reaches the radar batch, which finds no service here.
  EXPECT_TRUE(logHas("NEXRAD-KDAX 9501 KDAX 00060 9501 ... no connection"));
  EXPECT_TRUE(logHas("HCFCD1234 10305 HCFCD1234: no retriever exists for this kind of station line."));
  EXPECT_TRUE(logHas("09380000 1101 Overflow"));
  EXPECT_TRUE(logHas("F I N I S H E D  0:00"));
}

// The internet session fails when it is closed at the run end; the failure is logged and the
// window is restored anyway.
TEST_F(RunTest, AnErrorWhileClosingStillRestoresTheWindowAndEndsAnUnscheduledBatch) {
  setUp(kDailys, {"09380000; 1101; Flow; Colorado R; 0; 0; "}, {{"1101"}});
  internet->failOnClose = true;
  s.run.BatchMode = true;
  runstations(s);
  EXPECT_TRUE(logHas("Run end: The internet session could not be closed."));
  EXPECT_TRUE(s.run.ExitRequested);
  EXPECT_TRUE(s.display.startEnabled);
  EXPECT_EQ(s.display.pointer, Pointer::Default);
  EXPECT_FALSE(s.display.progressVisible);
  EXPECT_FALSE(s.errlog.isOpen());

  // A second run, now scheduled, must keep its batch timer on and must not end the program.
  s.run.ExitRequested = false;
  s.settings.scheduledBatch = true;
  runstations(s);
  EXPECT_TRUE(s.display.batchTimerOn);  // a scheduled batch keeps its timer
  EXPECT_FALSE(s.run.ExitRequested);
}

TEST_F(RunTest, TheDaoEngineNotesTheDatabaseSizeInsteadOfTheAdoLine) {
  // A list with only a comment line and no site rows, on the DAO engine; the run notes the days
  // updated and the database size instead of the ADO connect line.
  setUp({}, {"*; 0; c; "}, {}, HdbEngine::Dao);
  s.run.BatchMode = true;
  runstations(s);
  EXPECT_FALSE(logHas("Database connect using ADODB"));
  EXPECT_NE(s.log.Text.find("Updated 0 days, HDB size= 0 MB"), std::string::npos);
}

TEST_F(RunTest, AFailedCompactionIsLoggedWithItsText) {
  setUp({}, {"*; 0; c; "});
  s.run.BatchMode = true;
  // A compaction status of -1 makes the run log the text in `LastError`, as the third line after
  // the begin and connect lines.
  s.run.CompactStatus = -1;
  s.run.LastError = "CompactRepair: the database is in use";
  runstations(s);
  EXPECT_EQ(log()[2], "CompactRepair: the database is in use");
}

TEST_F(RunTest, ASecondRunNeverStartsWhileOneIsGoing) {
  setUp({}, {"09380000; 1101; Flow; Colorado R; 0; 0; "}, {{"1101"}});
  s.run.BatchMode = true;
  int nested = 0;
  // The source callback starts a second `runstations` while the first is running. The inner call
  // returns without running a line, so the source is called once.
  sources->onCall = [&](Session& session, const SourceRequest&, SourceReply&, ReplyCache&) {
    runstations(session);
    ++nested;
  };
  runstations(s);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(sources->calls.size(), 1u);
}

TEST_F(RunTest, AStopRequestFinishesTheRunBeforeTheNextLine) {
  setUp({}, {"09381001; 1101; Flow; A; 0; 0; ", "09381002; 1102; Flow; B; 0; 0; "}, {{"1101"}, {"1102"}});
  s.run.BatchMode = true;
  // The stop request is set during the first line's source call; the walk checks it before the
  // second line and goes on to finish.
  sources->onCall = [](Session& session, const SourceRequest&, SourceReply&, ReplyCache&) {
    session.run.StopRequested = true;
  };
  runstations(s);
  EXPECT_EQ(sources->calls.size(), 1u);
  EXPECT_TRUE(logHas("Run stopped before line 2."));
  EXPECT_TRUE(logHas("F I N I S H E D  0:00"));
}

TEST_F(RunTest, ADailyLineWithoutAParameterCodeStopsTheRun) {
  // The daily line's site row has an empty parameter code; the walk finishes before any source
  // call, so the second line never runs either.
  setUp({}, {"09381001-DAY; 1101; Flow; A; 0; 0; ", "09381002; 1102; Flow; B; 0; 0; "},
        {{"1101", 1, "cfs", ""}, {"1102"}});
  s.run.BatchMode = true;
  runstations(s);
  EXPECT_TRUE(logHas("09381001-DAY Table rsite parameter_code missing."));  // no box in batch
  EXPECT_TRUE(t.ui.boxes.empty());
  EXPECT_TRUE(sources->calls.empty());
  EXPECT_TRUE(logHas("F I N I S H E D  0:00"));
}

// A scheduled run reloads the setup file when `readSetup` is set, and clears the flag afterwards.
TEST_F(RunTest, AScheduledRunReadsTheSetupAgainWhenAsked) {
  setUp({}, {"09381001; 1101; Flow; A; 0; 0; "}, {{"1101"}, {"1102"}});
  s.settings.scheduledBatch = true;
  runstations(s);
  ASSERT_TRUE(s.run.BatchScheduled);
  std::string text = testing::readFile(t.folder / "Flumewright_setup.txt");
  // 14 is the length of "09381001; 1101", so the first line's station and DSID are swapped for the
  // second site's.
  text.replace(text.find("09381001; 1101"), 14, "09381002; 1102");
  testing::writeFile(t.folder / "Flumewright_setup.txt", text);
  s.settings.readSetup = true;
  sources->calls.clear();
  runstations(s);
  EXPECT_EQ(s.settings.readSetup, 0);
  EXPECT_EQ(sources->calls, (std::vector<std::string>{"GetUSGS 09381002"}));
}

TEST_F(RunTest, LinesAddedBeforeASetupReloadAreRun) {
  setUp({}, {"09381001; 1101; Flow; A; 0; 0; "}, {{"1101"}, {"1102"}});
  s.settings.scheduledBatch = true;
  runstations(s);
  ASSERT_TRUE(s.run.BatchScheduled);
  std::string text = testing::readFile(t.folder / "Flumewright_setup.txt");
  // The new line is inserted just before the list's END line, so it becomes the list's second
  // line.
  text.insert(text.find("END\r\n"), "09381002; 1102; Flow; B; 0; 0; \r\n");
  testing::writeFile(t.folder / "Flumewright_setup.txt", text);
  s.settings.readSetup = true;
  sources->calls.clear();
  runstations(s);
  EXPECT_EQ(sources->calls, (std::vector<std::string>{"GetUSGS 09381001", "GetUSGS 09381002"}));

  // A range the user picked stays as it is.
  s.setup.StationRange = {2, 2};
  s.settings.readSetup = true;
  sources->calls.clear();
  runstations(s);
  EXPECT_EQ(sources->calls, (std::vector<std::string>{"GetUSGS 09381002"}));
}

// Times are day fractions, so seconds are divided by 86400. 3725 s is 62 min 5 s and prints as
// "2:05" because hours are dropped. A negative span prints as "0:00".
TEST(FinishLine, ElapsedTimeAsMinutesAndSecondsWithoutHours) {
  const double start = testing::kTestNow;
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{187, "3:07"}, {3725, "2:05"}, {0, "0:00"}, {-60, "0:00"}};
  for (const Case& c : cases) EXPECT_EQ(elapsedText(start, start + c.seconds / 86400), c.text) << c.seconds;
}

}  // namespace
}  // namespace fw
