/*
 * Exercises stationSetUp, which prepares one station-list line, against a fixture whose site table
 * is filled through SQL and reloaded with setupdata. Each test builds a LineState from
 * semicolon-separated fields with line(), which also sets the context's source type. It then
 * checks what stationSetUp returns: nullopt to go on, or Move::endStation() to stop the line. It
 * also checks what the call leaves in the line, the RunContext and the session. Because ctx and
 * the session persist between calls within a test, several tests depend on what an earlier line
 * left behind, such as the runoff answer or the previous site's state.
 */
#include "run/walk/station_setup.h"

#include <gtest/gtest.h>

#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/core/links.h"
#include "run/run_fixture.h"
#include "run/walk/line_kinds.h"
#include "run/walk/station_options.h"
#include "run/walk/station_road.h"

namespace fw {
namespace {

using testing::SiteRow;

// Holds one RunContext that is shared by every stationSetUp call in a test, so answers, flags and
// counters set by one line are seen by the next. SetUp fixes the run time to kTestNow, so every
// window is measured from a known day.
class SetUpTest : public testing::RunFixture {
 protected:
  // Sites as rsite rows: DSID, datatype, unit, parameter; the state goes in through SQL.
  void sites(const std::vector<SiteRow>& rows) { setUp({}, {"*; 0; c; "}, rows); }
  // Writes the state straight into rsite and then calls setupdata, so the session's site data is
  // reloaded and the next stationSetUp sees the new state.
  void state(const std::string& dsid, const std::string& st) {
    testing::execSql(hdb, "update rsite set state='" + st + "' where datatype_site_id=" + dsid);
    setupdata(s);
  }
  // The raw number is cast to SourceType as it stands, so each test picks a source by its numeric
  // code. That code is what sourceCode reads back later.
  LineState line(const std::string& fields, int16_t type) {
    LineState l = stationLine(fields);
    ctx.SourceType = static_cast<SourceType>(type);
    return l;
  }
  // The updated value is a day number held as a double, where the fraction is the time of day. The
  // runoff tests write it under DSID -1, which stationSetUp reads as the date of the last runoff
  // computation.
  void rupdate(const std::string& dsid, double updated, double value) {
    testing::execSql(hdb, "insert into rupdate (datatype_site_id, note, updated, value) values (" + dsid +
                              ", 'n', " + vb::CStr(updated) + ", " + vb::CStr(value) + ")");
  }
  std::string logText() const { return testing::readFile(t.folder / "Flumewright_errlog.txt"); }

  RunContext ctx;
  // The whole-day part of kTestNow. DaysBack, FirstDay and LastDay expectations are counted from
  // it.
  const int32_t runDay = static_cast<int32_t>(vb::Int(testing::kTestNow));
  void SetUp() override {
    s.run.RunDateTime = testing::kTestNow;
    s.run.RunDay = runDay;
  }
};

// Outside realtime the window comes from historyBegin and historyEnd. Both fall on 2024-06-01, so
// FirstDay equals LastDay and DaysBack is 1: the day itself counts, not the zero-day difference.
TEST_F(SetUpTest, HistoryWindowsCountBothDays) {
  sites({{"1101"}});
  s.run.RealtimeMode = false;
  s.settings.historyBegin = "2024-06-01 00:00";
  s.settings.historyEnd = "2024-06-01 23:00";
  LineState l = line("09380000; 1101; Flow; A", 2);
  EXPECT_EQ(stationSetUp(s, ctx, l), std::nullopt);
  EXPECT_EQ(ctx.DaysBack, 1);
  EXPECT_EQ(l.FirstDay, l.LastDay);
  EXPECT_TRUE(s.run.UnitValues);

  // "Dailys Only": weather and snow stations read daily values, others lose "Write Daily MaxMin".
  s.settings.unitValuesRun = false;
  // The flag is set before the snow line so the test can watch it survive that line and then be
  // cleared by the gauge line.
  s.settings.writeDailyExtremes = true;
  LineState snow = line("1050; 1101; Snow; A", 4);
  stationSetUp(s, ctx, snow);
  EXPECT_TRUE(snow.DailyFromSource);
  // UnitValues was true after the first line; turning unitValuesRun off makes the next set-up
  // clear it.
  EXPECT_FALSE(s.run.UnitValues);
  EXPECT_EQ(s.settings.writeDailyExtremes, 1);
  LineState gauge = line("09380000; 1101; Flow; A", 2);
  stationSetUp(s, ctx, gauge);
  EXPECT_FALSE(gauge.DailyFromSource);
  // The session setting itself is cleared, not a copy on the line, so every later line in the run
  // sees it off.
  EXPECT_EQ(s.settings.writeDailyExtremes, 0);
}

// A begin a day after the end fails each line with endStation and closes it directly. The line's
// error carries the station id and DSID in front of the message. The log and LastError get the
// bare message, and batch mode shows no box.
TEST_F(SetUpTest, ABeginAfterTheEndIsSaidOnceAndEveryLineFails) {
  sites({{"1101"}});
  s.run.RealtimeMode = false;
  s.run.BatchMode = true;
  s.settings.historyBegin = "2024-06-02 00:00";
  s.settings.historyEnd = "2024-06-01 00:00";
  s.errlog.open();
  // Two lines run here so the exact log text at the end can show that the second failure adds no
  // second entry.
  for (int i = 0; i < 2; ++i) {
    LineState l = line("09380000; 1101; Flow; A", 2);
    EXPECT_EQ(stationSetUp(s, ctx, l), Move::endStation());
    EXPECT_TRUE(l.CloseDirectly);
    EXPECT_EQ(l.StationError, "09380000 1101 Your Start Date is later than your End Date, try again.");
  }
  s.errlog.close();
  EXPECT_EQ(logText(), "Your Start Date is later than your End Date, try again.\r\n");
  EXPECT_EQ(s.run.LastError, "Your Start Date is later than your End Date, try again.");
  EXPECT_TRUE(t.ui.boxes.empty());
}

TEST_F(SetUpTest, RealTimeWindowsNeverGoBelowNoDays) {
  sites({{"1101"}});
  // A negative daysToRetrieve is clamped, so DaysBack is 0 and the window is the run day alone.
  s.settings.daysToRetrieve = "-5";
  LineState l = line("09380000; 1101; Flow; A", 2);
  stationSetUp(s, ctx, l);
  EXPECT_EQ(ctx.DaysBack, 0);
  EXPECT_EQ(l.LastDay, runDay);
  EXPECT_TRUE(s.run.UnitValues);
}

TEST_F(SetUpTest, TheRunoffQuestionIsAskedOnceInteractivelyAndNeverInBatch) {
  sites({{"30101", 30}});
  openRunDatabase(s);
  // The update is at noon of the day 40 days before runDay. Its whole-day part gives 40 days,
  // which is older than the 30 requested, so the user is asked. Answering Yes widens
  // daysToRetrieve and DaysBack to 40.
  rupdate("-1", runDay - 40 + 0.5, 0);
  s.settings.daysToRetrieve = "30";
  t.ui.answers = {MsgResult::Yes};
  LineState first = line("COMPUTE-RUNOFF; 30101; Runoff; A", 11);
  stationSetUp(s, ctx, first);
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(
      t.ui.boxes[0].text,
      "Starting date is newer than last runoff computation update.  Do you want to start on last update?");
  EXPECT_EQ(t.ui.boxes[0].title, "Last runoff date: 40 days ago.");
  EXPECT_EQ(t.ui.boxes[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(s.settings.daysToRetrieve, "40");
  EXPECT_EQ(ctx.DaysBack, 40);
  EXPECT_EQ(ctx.RunAnswer, static_cast<int16_t>(MsgResult::Yes));
  // The reply stays in ctx.RunAnswer, so a second line on the same context asks nothing and the
  // box count stays at 1.
  LineState second = line("COMPUTE-RUNOFF; 30101; Runoff; A", 11);
  stationSetUp(s, ctx, second);
  EXPECT_EQ(t.ui.boxes.size(), 1u);

  // A fresh context in batch mode still marks the runoff date as checked, but it shows no box.
  RunContext batch;
  s.run.BatchMode = true;
  s.settings.daysToRetrieve = "30";
  LineState inBatch = line("COMPUTE-RUNOFF; 30101; Runoff; A", 11);
  stationSetUp(s, batch, inBatch);
  EXPECT_TRUE(batch.RunoffDateChecked);
  EXPECT_EQ(t.ui.boxes.size(), 1u);
}

// A last computation 100 days back is not offered as a start: no box appears, though the check is
// still marked done.
TEST_F(SetUpTest, NoRunoffQuestionForAComputationOfAHundredDaysAgo) {
  sites({{"30101", 30}});
  openRunDatabase(s);
  rupdate("-1", runDay - 100, 0);
  s.settings.daysToRetrieve = "30";
  LineState l = line("COMPUTE-RUNOFF; 30101; Runoff; A", 11);
  stationSetUp(s, ctx, l);
  EXPECT_TRUE(t.ui.boxes.empty());
  EXPECT_TRUE(ctx.RunoffDateChecked);
}

TEST_F(SetUpTest, ADsidPairGivesEachPassItsSeries) {
  sites({{"23101"}, {"16102"}, {"5103"}, {"5104"}});
  // Steps 2 and 3 take their DSIDs from the eighth and ninth comma fields here, 5103 and 5104. The
  // first seven fields are not read by these steps.
  ctx.SnowmeltParameters = "a,b,c,d,e,f,g,5103,5104";
  const char* fields = "SNOWMELT-A; 23101, 16102; Snow water, Snow depth; A";
  // SnowFollowStep chooses which series a pass sets up from one line that names two DSIDs and two
  // datatype names. Steps 0 and 1 take the line's own pair. Steps 2 and 3 take the parameter
  // fields, with the fixed names Snow Age and Albedo. Only step 0 leaves UnitWriteFlag false.
  struct Case {
    int16_t step;
    const char* dsid;
    const char* name;
    bool unitWrite;
  } cases[] = {{0, "23101", "Snow water", false},
               {1, "16102", "Snow depth", true},
               {2, "5103", "Snow Age", true},
               {3, "5104", "Albedo", true}};
  for (const Case& c : cases) {
    ctx.SnowFollowStep = c.step;
    // The flag is reset before each pass, so each expectation reflects that pass alone.
    ctx.UnitWriteFlag = false;
    LineState l = line(fields, 12);
    EXPECT_EQ(stationSetUp(s, ctx, l), std::nullopt) << c.step;
    EXPECT_EQ(l.Dsid, c.dsid) << c.step;
    EXPECT_EQ(l.Datatype_Name, c.name) << c.step;
    EXPECT_EQ(ctx.UnitWriteFlag, c.unitWrite) << c.step;
    // A SiteRow above 0 shows that each pass's DSID was found in the site list, which is why all
    // four sites are loaded.
    EXPECT_GT(l.SiteRow, 0) << c.step;
  }
}

TEST_F(SetUpTest, CanadianSitesReadTheCanadianServiceUnlessAKeywordNamesTheirRoad) {
  sites({{"1101"}});
  // Each case sets the site's state and then checks the Canada flag and the final source code.
  // States in lower case or with a trailing space still count ('bc '), while empty, 'N' and 'WA'
  // do not. Lines with the ids ROUTE-A, COMPUTE-X and KSACRAMENTO keep their own code even though
  // they are marked Canadian. The other Canadian lines move to code 0.
  struct Case {
    const char* state;
    const char* id;
    int16_t type;
    bool canada;
    int16_t after;
  } cases[] = {
      {"BC", "08MF005", 2, true, 0},     {"bc ", "08MF005", 2, true, 0},    {"ON", "ROUTE-A", 10, true, 10},
      {"QC", "COMPUTE-X", 11, true, 11}, {"AB", "KSACRAMENTO", 1, true, 1}, {"", "08MF005", 2, false, 2},
      {"N", "08MF005", 2, false, 2},     {"WA", "12345678", 2, false, 2},   {"NS", "ABC", 3, true, 0},
  };
  for (const Case& c : cases) {
    state("1101", c.state);
    // The flag is reset for each case so that a true left by the previous case cannot pass a case
    // that expects false.
    s.run.CanadaSite = false;
    LineState l = line(std::string(c.id) + "; 1101; Flow; A", c.type);
    stationSetUp(s, ctx, l);
    EXPECT_EQ(s.run.CanadaSite, c.canada) << c.state << " " << c.id;
    EXPECT_EQ(sourceCode(ctx.SourceType), c.after) << c.state << " " << c.id;
  }
  EXPECT_TRUE(isCanadianState("NL"));
  // isCanadianState matches one state code; a space-separated pair is not read as a list.
  EXPECT_FALSE(isCanadianState("BC AB"));
}

TEST_F(SetUpTest, DsidZeroKeepsTheStateOfTheLineBefore) {
  sites({{"1101"}});
  // The state is stored in lower case, and the previous line leaves it upper-cased in SiteState.
  state("1101", "az");
  LineState before = line("09380000; 1101; Flow; A", 2);
  stationSetUp(s, ctx, before);
  EXPECT_EQ(s.run.SiteState, "AZ");
  // A DSID of 0 looks up no site (SiteRow 0) yet still succeeds. SiteState and CanadaSite keep
  // what the line before set.
  LineState zero = line("MADIS-KSAC; 0; Collect; A", 30);
  EXPECT_EQ(stationSetUp(s, ctx, zero), std::nullopt);
  EXPECT_EQ(zero.SiteRow, 0);
  EXPECT_EQ(s.run.SiteState, "AZ");
  EXPECT_FALSE(s.run.CanadaSite);
}

TEST_F(SetUpTest, ASiteMissingFromTheListFailsTheLine) {
  sites({{"1101"}});
  // An unknown DSID ends the line. Interactively the message goes to a box, and StationError stays
  // empty.
  LineState asked = line("09380000; 9999; Flow; A", 2);
  EXPECT_EQ(stationSetUp(s, ctx, asked), Move::endStation());
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].title, "Station Not Found");
  // The fixed text, then how a row is added (the Windows database editor is not on Linux).
  const std::string addRow =
      "Add a row for DSID 9999 to table rsite: with SQL as the example's hdb_sites.sql does (sqlite3 "
      "Flumewright_HDB.db < my_sites.sql), or with \"Copy to RSITE\" in the station-list editor (Edit List, "
      "right click on the line's left border).";
  EXPECT_EQ(t.ui.boxes[0].text, "9999 Site not found in database table RSite.\r\n" + addRow +
                                    "\r\nRestart Flumewright to load the new rsite info.");
  EXPECT_EQ(asked.StationError, "");

  // In batch the same text goes to StationError, joined with a space and without the restart
  // sentence. No new box appears, and StationsRun stays 0 after both failures.
  s.run.BatchMode = true;
  LineState unattended = line("09380000; 9999; Flow; A", 2);
  EXPECT_EQ(stationSetUp(s, ctx, unattended), Move::endStation());
  EXPECT_EQ(unattended.StationError, "9999 Site not found in database table RSite. " + addRow);
  EXPECT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(ctx.StationsRun, 0);
}

// A line's site is the first row of the site list with its DSID, as a number or a text, whatever
// the list went through since the last look-up: a new load of the site table, a row changed where
// it stands, a shorter list.
TEST_F(SetUpTest, ALineFindsTheFirstRowOfItsSiteAsTheListStandsNow) {
  sites({{"1101"}, {"1102"}});
  // Turns a found row back into the DSID stored in column 1 of SiteList. Row 0 means not found.
  auto dsidAt = [this](int32_t row) { return row == 0 ? 0 : s.setup.SiteList(1, row).toLong(); };
  EXPECT_EQ(dsidAt(findSiteRow(s, "1101")), 1101);
  EXPECT_EQ(dsidAt(findSiteRow(s, "1102")), 1102);
  EXPECT_EQ(findSiteRow(s, "9999"), 0);
  // The site table loaded again, with another site in place of one.
  testing::execSql(
      hdb,
      "delete from rsite where datatype_site_id=1101; insert into rsite (site_id, datatype_site_id, "
      "site_name, datatype_id, unit, parameter_code) values ('1', 2201, 'B', 1, 'cfs', '00060')");
  // After the reload 1101 no longer matches and 2201 does, so each look-up reads the list as it is
  // now.
  setupdata(s);
  EXPECT_EQ(findSiteRow(s, "1101"), 0);
  EXPECT_EQ(dsidAt(findSiteRow(s, "2201")), 2201);
  // A list as a test or another load leaves it: the first of two rows counts; rows changed where
  // they stand, and a list made shorter.
  s.setup.SiteList.redim(kSiteListColumns, 5);
  s.setup.SiteCount = 4;
  s.setup.SiteList(1, 1) = vb::Variant(int32_t{1101});
  s.setup.SiteList(1, 2) = vb::Variant(std::string("1102"));
  s.setup.SiteList(1, 3) = vb::Variant(int32_t{1101});
  s.setup.SiteList(1, 4) = vb::Variant(static_cast<int16_t>(77));
  // 1101 sits in rows 1 and 3, and the first one wins.
  EXPECT_EQ(findSiteRow(s, "1101"), 1);
  EXPECT_EQ(findSiteRow(s, "1102"), 2);
  EXPECT_EQ(findSiteRow(s, "77"), 4);
  // Nulling row 1 lets 1101 fall through to row 3, and overwriting row 2 removes 1102 from the
  // list.
  s.setup.SiteList(1, 1) = vb::Variant(vb::NullTag{});
  s.setup.SiteList(1, 2) = vb::Variant(std::string("2203"));
  EXPECT_EQ(findSiteRow(s, "1101"), 3);
  EXPECT_EQ(findSiteRow(s, "2203"), 2);
  EXPECT_EQ(findSiteRow(s, "1102"), 0);
  // With SiteCount 2, rows 3 and 4 still hold values but are out of range, so 1101 and 77 are not
  // found.
  s.setup.SiteCount = 2;
  EXPECT_EQ(findSiteRow(s, "1101"), 0);
  EXPECT_EQ(findSiteRow(s, "77"), 0);
  EXPECT_EQ(findSiteRow(s, "2203"), 2);
}

// The line's own set-up runs while its source is down (it reaches the retrieval, which then says
// the line was not retrieved); a Canadian site takes another service, whose state is its own.
TEST_F(SetUpTest, WhileTheSourceIsDownTheSetUpStillRunsAndACanadianSiteStartsAfresh) {
  sites({{"1101"}});
  // These two values stand as if an earlier fetch had failed. Set-up still completes without
  // closing the line or writing to the log, and the failure flag stays set.
  s.run.InternetFailed = true;
  s.run.LastError = "GetURL: no connection";
  LineState l = line("KSACRAMENTO; 1101; Temp; A", 1);
  EXPECT_EQ(stationSetUp(s, ctx, l), std::nullopt);
  EXPECT_FALSE(l.CloseDirectly);
  EXPECT_EQ(l.StationError, "");
  EXPECT_TRUE(s.run.InternetFailed);
  EXPECT_EQ(s.errlog.written().size(), 0u);

  // Moving the site to BC makes the next line Canadian. Its source becomes SourceType::Canada, and
  // InternetFailed is cleared for that service.
  state("1101", "BC");
  LineState canadian = line("08MF005; 1101; Flow; B", 6);
  EXPECT_EQ(stationSetUp(s, ctx, canadian), std::nullopt);
  EXPECT_EQ(ctx.SourceType, SourceType::Canada);
  EXPECT_FALSE(s.run.InternetFailed);
}

}  // namespace
}  // namespace fw
