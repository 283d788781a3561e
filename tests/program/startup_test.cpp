#include "app/startup.h"
#include "app/startup_links.h"

#include <gtest/gtest.h>

#include <set>

#include "app/headless_timer.h"
#include "app/launch.h"
#include "fake_links.h"
#include "platform/vb/error.h"
#include "support/service_fakes.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

using testing::FakeLinks;
using testing::readFile;
using testing::TestSession;

class Startup : public ::testing::Test {
 protected:
  void SetUp() override { s.services.links = links; }
  TestSession t;
  Session& s = t.s;
  std::shared_ptr<FakeLinks> links = std::make_shared<FakeLinks>();
};

TEST(CommandLine, BatchAnywhereInAnyCaseAndScheduledBatch) {
  struct Case {
    const char* line;
    bool batch, scheduled;
  } cases[] = {
      {"", false, false},
      {"BATCH", true, false},
      {"/batch", true, false},
      {"-x Batched", true, false},
      {"BATC H", false, false},
      {"scheduled batch", true, true},
      {"Scheduled Batch x", true, true},
      {"scheduled  batch", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commandLineSelectsBatch(c.line), c.batch) << c.line;
    EXPECT_EQ(commandLineSelectsSchedule(c.line), c.scheduled) << c.line;
  }
  const char* argv[] = {"flumewright", "a", "/Batch"};
  EXPECT_EQ(joinCommandLine(3, argv), "a /Batch");
  EXPECT_EQ(joinCommandLine(1, argv), "");
}

TEST(StartupText, TheWindowTitleKeepsTheProgramsName) {
  EXPECT_EQ(windowTitle("Flumewright 1.0.0"), "Flumewright 1.0.0");
  EXPECT_EQ(windowTitle("Bad Stations 1  Warnings 0"), "Flumewright - Bad Stations 1  Warnings 0");
  EXPECT_EQ(windowTitle("F I N I S H E D  0:03"), "Flumewright - F I N I S H E D  0:03");
  EXPECT_EQ(windowTitle(""), versionCaption());
}

// The README is found where cmake --install puts it beside bin/, or above a build folder.
TEST(StartupText, TheHelpThatCameWithTheProgramIsFoundBesideItsBinFolder) {
  testing::TempFolder prefix;
  EXPECT_EQ(installedHelpFile(prefix / "bin" / "flumewright"), "");
  EXPECT_EQ(installedHelpFile(""), "");
  std::filesystem::create_directories(prefix / "share" / "doc" / "flumewright");
  testing::writeFile(prefix / "README.md", "checkout");
  EXPECT_EQ(installedHelpFile(prefix / "build" / "flumewright"), prefix / "README.md");
  testing::writeFile(prefix / "share" / "doc" / "flumewright" / "README.md", "installed");
  EXPECT_EQ(installedHelpFile(prefix / "bin" / "flumewright"),
            prefix / "share" / "doc" / "flumewright" / "README.md");
}

TEST(CommandLine, OptionsTheProgramDoesNotKnowAreRefused) {
  struct Case {
    std::vector<const char*> args;
    InfoRequest request;
    const char* unknown;
  } cases[] = {
      {{"BATCH"}, InfoRequest::None, ""},
      {{"Scheduled", "Batch"}, InfoRequest::None, ""},
      {{"/batch"}, InfoRequest::None, ""},
      {{"--help"}, InfoRequest::Help, ""},
      {{"-V"}, InfoRequest::Version, ""},
      {{"--bogus"}, InfoRequest::UnknownOption, "--bogus"},
      {{"BATCH", "--verison"}, InfoRequest::UnknownOption, "--verison"},
      {{"--verison", "--help"}, InfoRequest::UnknownOption, "--verison"},
      {{"-"}, InfoRequest::UnknownOption, "-"},
      // Qt's own options of a program with a window.
      {{"-style", "Fusion", "BATCH"}, InfoRequest::None, ""},
      {{"--platform=xcb"}, InfoRequest::None, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"flumewright"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const int argc = static_cast<int>(argv.size());
    EXPECT_EQ(infoRequest(argc, argv.data()), c.request) << c.args.front();
    EXPECT_EQ(unknownOption(argc, argv.data()), c.unknown) << c.args.front();
  }
}

TEST(CommandLine, DisplayNeedsDisplayOrWaylandAndNoOffscreenPlatform) {
  struct Case {
    const char *display, *wayland, *platform;
    bool expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, false},  {":0", nullptr, nullptr, true},
      {"", nullptr, nullptr, false},       {nullptr, "wayland-0", nullptr, true},
      {":0", nullptr, "offscreen", false}, {":0", nullptr, "xcb", true},
  };
  for (const Case& c : cases) {
    auto env = [&](const char* name) -> const char* {
      std::string n = name;
      if (n == "DISPLAY") return c.display;
      if (n == "WAYLAND_DISPLAY") return c.wayland;
      if (n == "QT_QPA_PLATFORM") return c.platform;
      return nullptr;
    };
    EXPECT_EQ(displayAvailable(env), c.expected);
  }
}

TEST_F(Startup, BatchStartReadsTheSetupAndRunsAtOnce) {
  s.settings.stationText = "Bridge Creek";
  s.setup.StationCount = 1;  // the list the setup read holds a station line
  Form_Load(s, "/batch");
  EXPECT_TRUE(s.run.BatchMode);
  EXPECT_EQ(links->calls, (std::vector<std::string>{"setupdata", "runstations"}));
  EXPECT_EQ(s.display.caption, "Flumewright " + std::to_string(FLUMEWRIGHT_VERSION_MAJOR) + "." +
                                   std::to_string(FLUMEWRIGHT_VERSION_MINOR) + "." +
                                   std::to_string(FLUMEWRIGHT_VERSION_PATCH));
  EXPECT_EQ(s.radar.RadarWorkTable, (std::vector<std::vector<int32_t>>{{0, 0}, {0, 0}}));
  EXPECT_EQ(s.form.Text4.BackColor, kBusyColor);
  EXPECT_EQ(s.settings.stationText, "Bridge Creek");
  EXPECT_FALSE(s.settings.scheduledBatch);
}

TEST_F(Startup, InteractiveStartShowsTheLastRunAndDoesNotRun) {
  s.log.appendLine("old text");
  links->lastRun = vb::DateSerial(2024, 6, 3) + vb::TimeSerial(7, 5, 0);  // a Monday
  Form_Load(s, "");
  EXPECT_FALSE(s.run.BatchMode);
  EXPECT_EQ(links->count("runstations"), 0);
  EXPECT_EQ(s.settings.stationText, "  Last run Mon Jun 03 at 07:05");
  EXPECT_DOUBLE_EQ(s.startup.LastRunTime, *links->lastRun);
  EXPECT_EQ(s.log.Text, "");
  EXPECT_TRUE(s.form.Visible);
}

TEST_F(Startup, AnInteractiveStartWithoutALastRunLeavesText6) {
  s.settings.stationText = "Bridge Creek";
  Form_Load(s, "");
  EXPECT_EQ(s.settings.stationText, "Bridge Creek");
  EXPECT_DOUBLE_EQ(s.startup.LastRunTime, 0);
}

// The real links with the setup reduced to its connection line.
class ConnectionOnly : public ProgramLinks {
 public:
  explicit ConnectionOnly(std::string conn) : conn_(std::move(conn)) {}
  void setupdata(Session& s) override { s.store.HdbConnString = conn_; }

 private:
  std::string conn_;
};

TEST_F(Startup, TheLastRunComesFromRupdateRowZeroOverAReadOnlyConnection) {
  const auto file = testing::makeHdb(t.folder.path());
  testing::execSql(file,
                   "insert into rupdate values (0, 'Last error: ', #06/03/2024 07:05#, 0);"
                   "insert into rupdate values (5001, 'x', #06/04/2024 08:00#, 0)");
  s.services.links = std::make_shared<ConnectionOnly>(testing::jetConnString(file));
  Form_Load(s, "");
  EXPECT_EQ(s.settings.stationText, "  Last run Mon Jun 03 at 07:05");
  EXPECT_TRUE(t.ui.boxes.empty());

  // No row 0 yet (a new database): Text6 stays as it was.
  testing::execSql(file, "delete from rupdate where datatype_site_id=0");
  TestSession fresh;
  fresh.s.services.links = std::make_shared<ConnectionOnly>(testing::jetConnString(file));
  fresh.s.settings.stationText = "Bridge Creek";
  Form_Load(fresh.s, "");
  EXPECT_EQ(fresh.s.settings.stationText, "Bridge Creek");
  EXPECT_TRUE(fresh.ui.boxes.empty());
}

class FailingSetup : public FakeLinks {
 public:
  void setupdata(Session&) override { throw vb::Error(53, "File not found"); }
};

TEST_F(Startup, AFailedStartSaysHowToSetTheDatabase) {
  s.services.links = std::make_shared<FailingSetup>();
  s.errlog.open();
  Form_Load(s, "");
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(
      t.ui.boxes[0].text,
      "File not found\r\n\r\nUse the Connection button on the Select Station form to set the Database name.");
  EXPECT_FALSE(s.errlog.isOpen());
  // The window still shows, so the user can mend the setup, and nothing asks the program to end.
  EXPECT_TRUE(s.form.Visible);
  EXPECT_EQ(s.display.pointer, Pointer::Default);
  EXPECT_FALSE(s.run.ExitRequested);

  // In batch mode nobody can click: the same text goes to the error log, nothing runs, and the
  // program ends with the status of a cancelled run rather than that of a finished one.
  TestSession b;
  b.s.services.links = std::make_shared<FailingSetup>();
  Form_Load(b.s, "BATCH");
  EXPECT_TRUE(b.ui.boxes.empty());
  EXPECT_NE(readFile(b.folder / kErrorLogName).find("Use the Connection button"), std::string::npos);
  EXPECT_TRUE(b.s.run.ExitRequested);
  EXPECT_EQ(exitStatus(b.s), 1);
}

TEST_F(Startup, StartRetrievalsEmptiesOnlyALastRunText) {
  struct Case {
    const char *text6, *after;
  } cases[] = {
      {"  Last run Mon Jun 03 at 07:05", ""},
      {"Bridge Creek", "Bridge Creek"},
      {"last run (lower case)", "last run (lower case)"},
  };
  for (const Case& c : cases) {
    s.settings.stationText = c.text6;
    Command1_Click(s);
    EXPECT_EQ(s.settings.stationText, c.after);
  }
  EXPECT_EQ(links->count("runstations"), 3);
}

TEST_F(Startup, ASecondRunNeverStartsWhileOneRuns) {
  s.run.NextRunTime = t.clock.now();
  s.run.BatchInterval = 10;
  s.display.batchTimerOn = true;
  // While the run yields, the button, the timer and the tray can all ask for another run.
  links->duringRun = [](Session& s) {
    Command1_Click(s);
    Timer1_Timer(s);
  };
  Command1_Click(s);
  EXPECT_EQ(links->count("runstations"), 1);
  EXPECT_DOUBLE_EQ(s.run.NextRunTime, t.clock.now());  // the tick during the run moved nothing

  s.display.startEnabled = false;
  Command1_Click(s);
  EXPECT_EQ(links->count("runstations"), 1);
}

TEST_F(Startup, QueryUnloadWaitsForARunThenReleasesEverything) {
  s.run.RunActive = true;
  EXPECT_FALSE(Form_QueryUnload(s));
  EXPECT_TRUE(s.run.StopRequested);
  EXPECT_EQ(links->count("releaseDatabase"), 0);

  s.run.RunActive = false;
  s.services.internet->open("agent");
  s.errlog.open();
  s.radar.GdiplusToken = 7;
  EXPECT_TRUE(Form_QueryUnload(s));
  EXPECT_EQ(links->count("releaseDatabase"), 1);
  EXPECT_FALSE(s.services.internet->isOpen());
  EXPECT_FALSE(s.errlog.isOpen());
  EXPECT_EQ(s.radar.GdiplusToken, 0u);
}

// Closing the program with unsaved edits of the station list asks first, as the editor's "Quit"
// does: Cancel keeps the program (and a quit it was asked for), No ends it without them.
TEST_F(Startup, QueryUnloadWithUnsavedEditsOfTheListAsksFirst) {
  s.setup.Form2.ListDirty = true;
  s.run.ExitRequested = true;
  t.ui.answers = {MsgResult::Cancel};
  EXPECT_FALSE(Form_QueryUnload(s));
  EXPECT_FALSE(s.run.ExitRequested);
  EXPECT_TRUE(s.setup.Form2.ListDirty);
  EXPECT_EQ(links->count("releaseDatabase"), 0);
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].buttons, MsgButtons::YesNoCancel);
  t.ui.answers = {MsgResult::No};
  EXPECT_TRUE(Form_QueryUnload(s));
  EXPECT_FALSE(s.setup.Form2.ListDirty);
  EXPECT_EQ(links->count("releaseDatabase"), 1);
  // Nothing unsaved: nothing asked.
  TestSession u;
  EXPECT_TRUE(Form_QueryUnload(u.s));
  EXPECT_TRUE(u.ui.boxes.empty());
}

TEST_F(Startup, QueryUnloadClosesTheMainConnectionOfEitherEngine) {
  for (testing::HdbEngine engine : {testing::HdbEngine::Dao, testing::HdbEngine::AdoSqlite}) {
    TestSession u;
    testing::openTestHdb(u.s, engine);
    EXPECT_TRUE(Form_QueryUnload(u.s));
    EXPECT_FALSE(u.s.store.HdbDb.isOpen()) << testing::engineName(engine);
    EXPECT_EQ(u.s.store.HdbCnn.State(), db::adStateClosed) << testing::engineName(engine);
  }
}

TEST_F(Startup, WithTheTrayIconShownResizingHidesTheWindowAndClosingRemovesTheIcon) {
  auto tray = std::make_shared<FakeTray>();
  s.services.tray = tray;
  s.form.Visible = true;
  Form_Resize(s);
  EXPECT_TRUE(s.form.Visible);  // no icon: the window stays
  s.setup.TrayState = kTrayShown;
  Form_Resize(s);
  EXPECT_FALSE(s.form.Visible);

  EXPECT_TRUE(Form_QueryUnload(s));
  EXPECT_EQ(tray->removes, 1);
  EXPECT_EQ(s.setup.TrayState, kTrayNone);
  EXPECT_TRUE(s.setup.GridStale);
}

class ThrowingRelease : public FakeLinks {
 public:
  void releaseDatabase(Session&) override { throw vb::Error(3420, "Object invalid or no longer set."); }
};

TEST_F(Startup, QueryUnloadPassesOverFailures) {
  s.services.links = std::make_shared<ThrowingRelease>();
  s.services.internet->open("agent");
  EXPECT_TRUE(Form_QueryUnload(s));
  EXPECT_FALSE(s.services.internet->isOpen());
}

TEST_F(Startup, HeadlessTimerTicksEveryTenSecondsUntilAStop) {
  const vb::VbDate start = t.clock.now();
  s.run.BatchScheduled = true;
  s.run.BatchInterval = 1;
  s.run.NextRunTime = vb::DateAdd("n", 1, start);
  s.display.batchTimerOn = true;
  links->duringRun = [this](Session& s) {
    if (links->count("runstations") == 3) s.run.StopRequested = true;
  };
  runHeadlessTimer(s);
  ASSERT_EQ(links->runStarts.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_NEAR((links->runStarts[i] - start) * 86400.0, 60.0 * static_cast<double>(i + 1), 0.5) << i;

  // A stop asked while waiting is noticed within one slice, and nothing more runs.
  TestSession w;
  w.s.services.links = links;
  w.s.display.batchTimerOn = true;
  w.s.run.StopRequested = true;
  runHeadlessTimer(w.s);
  EXPECT_EQ(links->runStarts.size(), 3u);
  EXPECT_LT((w.clock.now() - testing::kTestNow) * 86400.0, 0.5);
}

// One status per cause; when several apply, the cause of a run that could not start comes first.
TEST_F(Startup, TheExitStatusNamesTheCause) {
  EXPECT_EQ(exitStatus(s), kExitFinished);
  s.run.LastRunOutcome = RunOutcome::Finished;
  s.run.LastRunLinesWalked = 3;
  EXPECT_EQ(exitStatus(s), kExitFinished);
  EXPECT_EQ(exitReasonText(s), "");
  // Failed lines within the allowance: 0, and a line that says the allowance made it so.
  s.run.LastRunLinesFailed = 2;
  s.run.LastRunAllowedBad = 10;
  EXPECT_EQ(exitStatus(s), kExitFinished);
  EXPECT_EQ(
      allowanceText(s),
      "Status 0 because \"Bad/Missing Stations Allowed=10\" lets bad stations pass, not because every "
      "line stored values: 2 of 3 station lines failed. Set it to the number of failing lines this list "
      "may have.");
  // A run that reached no station line ran nothing of its list.
  s.run.LastRunLinesWalked = 0;
  s.run.LastRunLinesFailed = 0;
  EXPECT_EQ(exitStatus(s), kExitSetupErrors);
  EXPECT_EQ(allowanceText(s), "");
  EXPECT_EQ(exitReasonText(s),
            "Flumewright: Flumewright_setup.txt: no station line ran (each line was a comment or was passed "
            "over by an IF line).");
  s.run.LastRunLinesWalked = 3;
  s.run.SetupErrors = {
      "Flumewright_setup.txt line 2: unknown key \"Write Dialys\" (value \"True\"); the line is ignored."};
  EXPECT_EQ(exitStatus(s), kExitSetupErrors);
  EXPECT_EQ(
      exitReasonText(s),
      "Flumewright: Flumewright_setup.txt has 1 error (the lines it could read ran): Flumewright_setup.txt "
      "line 2: unknown key \"Write Dialys\" (value \"True\"); the line is ignored.");
  s.run.LastRunStoredNothing = true;
  EXPECT_EQ(exitStatus(s), kExitStoredNothing);
  s.run.noteProgramFault("rupdate: no such table");
  EXPECT_EQ(exitStatus(s), kExitWriteFailed);
  s.run.LastRunOutcome = RunOutcome::Cancelled;
  EXPECT_EQ(exitStatus(s), kExitCancelled);
  s.startup.LastRunStopped = true;
  EXPECT_EQ(exitStatus(s), kExitStopped);
  EXPECT_EQ(exitReasonText(s), "");
  // An alert that warned nobody comes before how the run went.
  s.run.AlertMailFailed = "EMAIL: Failed to connect to 127.0.0.1 port 1";
  EXPECT_EQ(exitStatus(s), kExitAlertMailFailed);
  EXPECT_EQ(
      exitReasonText(s),
      "Flumewright: an alert e-mail was not sent (EMAIL: Failed to connect to 127.0.0.1 port 1); the alert "
      "is in Flumewright_Alert.txt but reached nobody.");
  s.run.noteDatabaseFault("openHDB: Could not find file");
  EXPECT_EQ(exitStatus(s), kExitDatabaseUnopened);
  s.run.noteSetupFault("Flumewright_setup.txt line 3: START DATE= \"x\"\r\nis not a date");
  EXPECT_EQ(exitStatus(s), kExitSetupUnusable);
  // The cause of a run that did not start, in one line.
  s.run.LastRunOutcome = RunOutcome::None;
  EXPECT_EQ(
      exitReasonText(s),
      "Flumewright: Flumewright_setup.txt line 3: START DATE= \"x\" is not a date. The run did not start.");
  s.run.FolderBusy = true;
  EXPECT_EQ(exitStatus(s), kExitFolderBusy);
  EXPECT_EQ(exitReasonText(s), "");  // the lock's own text has said it
  // Distinct statuses, none of them 0 but a finished run's.
  const std::set<int> all = {kExitFinished,      kExitCancelled,        kExitWriteFailed,
                             kExitSetupUnusable, kExitDatabaseUnopened, kExitFolderBusy,
                             kExitStopped,       kExitNoDisplay,        kExitStoredNothing,
                             kExitSetupErrors,   kExitAlertMailFailed,  kExitUsage};
  EXPECT_EQ(all.size(), 12u);
}

}  // namespace
}  // namespace fw
