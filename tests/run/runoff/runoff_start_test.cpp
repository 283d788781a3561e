// The starting conditions of a runoff station read back from the database, and the opening's
// checks, on a session with an open HDB.
#include <gtest/gtest.h>

#include "platform/db/dialect.h"
#include "run/core/links.h"
#include "run/run_fixture.h"
#include "run/runoff/runoff_start.h"

namespace fw {
namespace {

constexpr int32_t kStart = 45446;  // 06/03/2024

// Each test inserts its HDB rows with put, builds a fresh state and station line with state, then
// calls runoffStartConditions. An empty optional Move from that call means the run goes on.
class RunoffStart : public testing::RunFixture {
 protected:
  void SetUp() override {
    setUp({}, {}, {{"30101", 30}});
    openRunDatabase(s);
    // Batch mode keeps message boxes away unless a test clears it, and the opened error log is the
    // file logHas reads.
    s.run.BatchMode = true;
    s.errlog.setPath(t.folder / "Flumewright_errlog.txt");
    s.errlog.open();
  }
  // Replaces the fixture's line on each call, so a test calls it again after changing rows to
  // start from a clean set-up. The first field, COMPUTE-DAY or COMPUTE-HOUR, is what the Clark
  // test varies.
  RunoffState state(const std::string& id, bool clark) {
    RunoffState r;
    // Fields twelve and thirteen, 90 and 60, are the curve-number limits, and the dry 60 yields
    // the S1 limit the first test checks against.
    r.params = readRunoffParameters("2,75,0.1,0,10,1.5,0.5,0,0,0,0,90,60,0,0,1,0,1,0,0,0,0.2,0,0.7,0,Lag0");
    r.clark = clark;
    line = stationLine(id + "; 30101; Runoff; Basin; 0; 0; ");
    line.Dsid = "30101";
    line.FirstDay = kStart;
    line.WindowDays = 3;
    runoffSetUp(s, ctx, line, r, 5);
    return r;
  }
  // Writes source 1. A non-empty extra must begin with a comma and carry run_id and trace, so ",
  // 3, 2" stores run 3, trace 2.
  void put(const std::string& table, int dsid, double when, double value, const std::string& extra = "") {
    testing::execSql(hdb, "insert into " + table + " (datatype_site_id, date_time, value, source" +
                              (extra.empty() ? "" : ", run_id, trace") + ") values (" + std::to_string(dsid) +
                              ", " + db::dayLiteral(when) + ", " + std::to_string(value) + ", 1" + extra +
                              ")");
  }
  RunContext ctx;
  LineState line;
};

// S1 comes from DSID 4101, the rain sum from the negative DSID -4101 and groundwater flow from
// 5101, all on the start day. With every row present, no warning is counted.
TEST_F(RunoffStart, LastRunsStorageIsReadForTheStartDayAndKeptWithinTheDryLimit) {
  s.settings.lastRunStorage = true;
  put("rday", 4101, kStart, 2.5);
  put("rday", -4101, kStart, 0.75);
  put("rday", 5101, kStart, 12);
  RunoffState r = state("COMPUTE-HOUR", false);
  ASSERT_FALSE(runoffStartConditions(s, ctx, line, r));
  EXPECT_DOUBLE_EQ(r.state.S1, 2.5);
  EXPECT_DOUBLE_EQ(r.state.Ia, 0.5);
  EXPECT_DOUBLE_EQ(r.state.RainSum, 0.75);
  EXPECT_DOUBLE_EQ(r.state.GroundwaterFlow, 12);
  EXPECT_EQ(ctx.WarningCount, 0);

  // S1dry is 1000 ÷ 60 − 10 = 6.6667: a thousandth above it stays, more is reset.
  const double dry = 1000.0 / 60 - 10;
  testing::execSql(hdb,
                   "update rday set value=" + std::to_string(dry + 0.0009) + " where datatype_site_id=4101");
  r = state("COMPUTE-HOUR", false);
  runoffStartConditions(s, ctx, line, r);
  EXPECT_NEAR(r.state.S1, dry + 0.0009, 1e-6);
  // 9 is well above 6.6667, so S1 becomes exactly the dry limit, with no box in batch mode.
  testing::execSql(hdb, "update rday set value=9 where datatype_site_id=4101");
  r = state("COMPUTE-HOUR", false);
  runoffStartConditions(s, ctx, line, r);
  EXPECT_NEAR(r.state.S1, dry, 1e-12);
  EXPECT_TRUE(t.ui.boxes.empty());
}

// A missing 4101 row still lets the station go on: one warning is counted and S1 takes the dry
// limit, the same value an over-limit storage is reset to.
TEST_F(RunoffStart, AMissingStorageIsAWarningAndTheBasinStartsDry) {
  s.settings.lastRunStorage = true;
  RunoffState r = state("COMPUTE-HOUR", false);
  ASSERT_FALSE(runoffStartConditions(s, ctx, line, r));
  EXPECT_EQ(ctx.WarningCount, 1);
  EXPECT_NEAR(r.state.S1, 1000.0 / 60 - 10, 1e-12);
  s.errlog.close();
  EXPECT_TRUE(logHas("Warning 4101 has no Storage value for Jun 03, 2024"));
  EXPECT_TRUE(t.ui.boxes.empty());
}

// Only a Clark station takes a starting flow from DSID 30101. A daily one reads rday on kStart and
// keeps it pending; an hourly one reads rhour a day later.
TEST_F(RunoffStart, AClarkStationReadsItsStartingFlowOnTheStartDayWhenDailyAndADayLaterOtherwise) {
  s.settings.lastRunStorage = true;
  put("rday", 4101, kStart, 2.5);
  put("rday", 30101, kStart, 40);
  put("rhour", 30101, kStart + 1, 55);
  RunoffState daily = state("COMPUTE-DAY", true);
  runoffStartConditions(s, ctx, line, daily);
  EXPECT_TRUE(daily.startFlowPending);
  EXPECT_DOUBLE_EQ(daily.startFlow, 40);
  RunoffState hourly = state("COMPUTE-HOUR", true);
  runoffStartConditions(s, ctx, line, hourly);
  EXPECT_DOUBLE_EQ(hourly.startFlow, 55);
  // A triangle station has no starting flow; without a stored one the flow starts at 0.
  RunoffState triangle = state("COMPUTE-HOUR", false);
  runoffStartConditions(s, ctx, line, triangle);
  EXPECT_FALSE(triangle.startFlowPending);
  // rday still holds 40 for 30101, yet the hourly Clark station does not fall back to it, so its
  // flow starts at 0 and nothing is pending.
  testing::execSql(hdb, "delete from rhour");
  RunoffState none = state("COMPUTE-HOUR", true);
  runoffStartConditions(s, ctx, line, none);
  EXPECT_FALSE(none.startFlowPending);
  EXPECT_DOUBLE_EQ(none.startFlow, 0);
}

// Start storage comes from mday for run 3, trace 2, giving 1.75 rather than trace 1's 3.25 or
// rday's 4.5. The .4 fraction of StartDate still finds the row stored at kStart + 1.
TEST_F(RunoffStart, WhatIfStartConditionsOfAModelRunReadTheModelRunTable) {
  s.settings.lastRunStorage = true;
  s.wizard.WhatIf.StartDate = kStart + 1 + 0.4;
  s.wizard.WhatIf.StartRunID = 3;
  s.wizard.WhatIf.StartTrace = 2;
  put("mday", 4101, kStart + 1, 1.75, ", 3, 2");
  put("mday", 4101, kStart + 1, 3.25, ", 3, 1");
  put("rday", 4101, kStart + 1, 4.5);
  RunoffState r = state("COMPUTE-HOUR", false);
  runoffStartConditions(s, ctx, line, r);
  EXPECT_DOUBLE_EQ(r.state.S1, 1.75);
  EXPECT_EQ(ctx.WarningCount, 0);
}

TEST_F(RunoffStart, AStateSeriesNameThatIsNoNumberFailsTheStation) {
  s.settings.lastRunStorage = true;
  RunoffState r = state("COMPUTE-HOUR", false);
  // Set after state, so the set-up ran with a numeric DSID and only the start conditions parse
  // this one.
  line.Dsid = "30x1";
  EXPECT_THROW(runoffStartConditions(s, ctx, line, r), vb::Error);
}

TEST_F(RunoffStart, SetUpDerivesTheLimitsAndSizesTheSeries) {
  struct Case {
    const char* parameters;
    bool curveNumber;
    double wet, dry;  // CN or IL limits after the set-up
    double range;
  };
  const char* tail = ",0,0,0,0,0,0,0.2,0,0.7,0,Lag0";
  // A 0.1 third field with limits 0, 85 derives wet 88.6 and dry 56.2, while a 0 third field keeps
  // both at 75 and makes the range 1, not 0. An explicit curve-number pair is ordered larger-wet.
  // IL runs the other way: the larger limit is dry and the range is dry − wet, as 2.0 − 0.5 = 1.5,
  // and 9.99999 still reads as an IL.
  for (const Case& c : {
           Case{"2,75,0.1,0,10,1.5,0.5,0,0,0,0,0,85,0,0,1", true, 88.6, 56.2,
                (1000 / 56.2 - 10) - (1000 / 88.6 - 10)},
           Case{"2,75,0,0,10,1.5,0.5,0,0,0,0,0,85,0,0,1", true, 75, 75, 1},
           Case{"2,75,0.1,0,10,1.5,0.5,0,0,0,0,70,90,0,0,1", true, 90, 70,
                (1000 / 70.0 - 10) - (1000 / 90.0 - 10)},
           Case{"2,1.5,0.1,0,10,1.5,0.5,0,0,0,0,0,0,0,0,1", false, 0, 1.5, 1.5},
           Case{"2,1.5,0.1,0,10,1.5,0.5,0,0,0,0,2.0,0.5,0,0,1", false, 0.5, 2.0, 1.5},
           Case{"2,9.99999,0.1,0,10,1.5,0.5,0,0,0,0,1,1,0,0,1", false, 1, 1, 1},
       }) {
    RunoffState r;
    r.params = readRunoffParameters(std::string(c.parameters) + tail);
    line = stationLine("COMPUTE-HOUR; 30101; Runoff; Basin; 0; 0; ");
    line.Dsid = "30101";
    // The sizes do not depend on the parameters: 16 × 24 + 1 = 385 hydrograph entries and 17 daily
    // soil slots.
    runoffSetUp(s, ctx, line, r, 10);
    EXPECT_EQ(r.curveNumber, c.curveNumber) << c.parameters;
    if (c.curveNumber) {
      EXPECT_NEAR(r.CNwet, c.wet, 1e-9) << c.parameters;
      EXPECT_NEAR(r.CNdry, c.dry, 1e-9) << c.parameters;
    } else {
      EXPECT_NEAR(r.soil.ILwet, c.wet, 1e-9) << c.parameters;
      EXPECT_NEAR(r.soil.ILdry, c.dry, 1e-9) << c.parameters;
    }
    EXPECT_NEAR(r.soil.storageRange, c.range, 1e-9) << c.parameters;
    EXPECT_EQ(r.unitHydrograph.size(), 16u * 24 + 1) << c.parameters;
    EXPECT_EQ(line.Storage.DaySoil.size(), 17u);
  }
  EXPECT_TRUE(t.ui.boxes.empty());  // batch: the derived limits are not shown
  EXPECT_TRUE(s.run.RunoffCnMessageShown);
  EXPECT_TRUE(s.run.RunoffIlMessageShown);
}

// Answers are used one per box, in order. Yes leaves NoAsks clear so the next call asks again, No
// sets it and silences later calls, and Cancel, once NoAsks is cleared, returns Move::cancel().
TEST_F(RunoffStart, TheStartingConditionsAreShownUntilTheUserSaysNoAndCancelEndsTheRun) {
  s.run.BatchMode = false;
  put("rday", 4101, kStart, 9);  // above the dry limit: the reset message
  s.settings.lastRunStorage = true;
  t.ui.answers = {MsgResult::Yes, MsgResult::No};
  RunoffState r = state("COMPUTE-HOUR", false);
  EXPECT_FALSE(runoffStartConditions(s, ctx, line, r));
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].title, "Basin starting conditions");
  EXPECT_EQ(t.ui.boxes[0].buttons, MsgButtons::YesNoCancel);
  // Storage 9 above the dry limit brings the reset text instead of the usual starting-conditions
  // summary.
  EXPECT_EQ(t.ui.boxes[0].text.substr(0, 40), "30101 Starting HDBstorage 9 greater than");
  EXPECT_FALSE(s.run.NoAsks);
  testing::execSql(hdb, "update rday set value=2.5 where datatype_site_id=4101");
  r = state("COMPUTE-HOUR", false);
  EXPECT_FALSE(runoffStartConditions(s, ctx, line, r));
  ASSERT_EQ(t.ui.boxes.size(), 2u);
  EXPECT_EQ(t.ui.boxes[1].text.substr(0, 48), "04-Jun-2024 Last Run's Storage is ON\r\nStarting s");
  EXPECT_TRUE(s.run.NoAsks);  // "No": not asked again this run
  r = state("COMPUTE-HOUR", false);
  runoffStartConditions(s, ctx, line, r);
  EXPECT_EQ(t.ui.boxes.size(), 2u);

  s.run.NoAsks = false;
  t.ui.answers = {MsgResult::Cancel};
  r = state("COMPUTE-HOUR", false);
  EXPECT_EQ(runoffStartConditions(s, ctx, line, r), Move::cancel());
}

}  // namespace
}  // namespace fw
