// Storing a station's series after its value loop: which writers run with which indexes, codes
// and sources; and the What-If compare series drawn before a station's own series.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "platform/db/dialect.h"
#include "platform/vb/format.h"
#include "run/values/series_save.h"
#include "run/values/series_slots.h"
#include "run/values/value_loop.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

using testing::HdbEngine;

// The serial day the test's dates are built on: kDay1 + 1 is the run day set below and kDay1 + 2
// the day after it.
constexpr double kDay1 = 45447;  // 06/04/2024; the run day is 06/05/2024

// One 15-minute gauge line whose loop has filled two days (06/04 and the run day up to 00:30),
// ready to be saved over the engine of the test.
class SaveCase : public ::testing::TestWithParam<HdbEngine> {
 public:  // the case table's steps reach the fixture through a reference
  // Lays out the series as a finished value loop leaves them, with the counts in line.ValueLoop
  // telling the save how far each series is filled.
  void SetUp() override {
    file = testing::openTestHdb(s, GetParam());
    s.run.UnitValues = true;
    s.run.RealtimeMode = true;
    s.run.BatchMode = true;
    s.run.RunDay = kDay1 + 1;
    s.run.RunDateTime = testing::kTestNow;
    ctx.SourceType = SourceType::Usgs;
    line.StationId = "09380000";
    line.Dsid = "1101";
    line.Site_Name = "Colorado R";
    line.UnitText = "cfs";
    line.ValueCode = line.ValueClass = line.DatatypeCode = 1;
    line.WindowDays = 2;
    line.StationDayCount = 1;
    // Eight entries each; entries 1 to 7 are dated below from 06/04 on, and entry 0 is not dated
    // here.
    for (auto* series : {&s.store.DaySeries, &s.store.DayMaxSeries, &s.store.DayMinSeries})
      sizeSeries(*series, 8);
    // Room for eight days of hours and of 15-minute units, 96 a day.
    sizeSeries(s.store.HourSeries, 8 * 24);
    sizeSeries(s.store.UnitSeries, 8 * 96);
    // Day 1 and an open run day; entries of days not closed stay missing.
    for (size_t d = 1; d < 8; ++d)
      s.store.DaySeries[d] = s.store.DayMaxSeries[d] =
          s.store.DayMinSeries[d] = {kDay1 + d - 1, MissingValue};
    s.store.DaySeries[1].value = 100;
    s.store.DayMaxSeries[1] = {kDay1 + 0.5, 150};
    s.store.DayMinSeries[1] = {kDay1 + 0.25, 50};
    s.store.DaySeries[2].value = 200;  // a day only daily-value retrievals fill
    // Hour h of 06/04 is dated kDay1 + h/24, so the 24 entries run from 06/04 01:00 to the run
    // day's 00:00.
    for (int h = 1; h <= 24; ++h) s.store.HourSeries[static_cast<size_t>(h - 1)] = {kDay1 + h / 24.0, 100};
    line.ValueLoop.HourIndex = 24;
    const double units[] = {90, 110, 120, 130};  // 06/04 23:45, then the run day 00:00 to 00:30
    // (1425 + 15i)/1440 of a day is 23:45 for i = 0 and 24:30, that is 00:30 of the run day, for i
    // = 3; each date is rounded to the second.
    for (int i = 0; i < 4; ++i)
      s.store.UnitSeries[static_cast<size_t>(i)] = {vb::roundToSecond(kDay1 + (1425 + 15 * i) / 1440.0),
                                                    units[i]};
    // UnitIndex counts the filled unit entries and LastValueTime is the last of them, 00:30 of the
    // run day.
    line.ValueLoop.UnitIndex = 4;
    line.ValueLoop.LastValueTime = s.store.UnitSeries[3].date;
    // Switches on all four writers through pointers to members, so in the base case every series
    // has a writer.
    for (bool Settings::*write : {&Settings::writeDailies, &Settings::writeHourly,
                                  &Settings::writeDailyExtremes, &Settings::writeUnitValues})
      s.settings.*write = true;
  }

  // Counts rows of 1101 only; a `where` text must begin with " and".
  int rows(const std::string& table, const std::string& where = "") {
    return testing::countRows(file, "select * from " + table + " where datatype_site_id=1101" + where);
  }
  // The same count for another datatype-site id, for the series written beside the line.
  int rowsOf(const std::string& dsid, const std::string& table, const std::string& where = "") {
    return testing::countRows(file, "select * from " + table + " where datatype_site_id=" + dsid + where);
  }
  // Narrows a count to one day, written as the database's day literal.
  std::string onDay(double day) { return " and date_time=" + db::dayLiteral(day); }

  testing::TestSession t;
  Session& s = t.s;
  RunContext ctx;
  LineState line;
  std::filesystem::path file;
};

// Runs every case over the same fixture, clearing the tables first and putting back the series,
// the line and UnitValues afterwards, so no case's changes reach the next.
TEST_P(SaveCase, TheSavePathFollowsTheLine) {
  struct Case {
    const char* name;
    std::function<void(SaveCase&)> setUp;
    std::function<void(SaveCase&)> check;
  };
  const Case cases[] = {
      {"unit values: every series up to the station's days", [](SaveCase&) {},
       [](SaveCase& c) {
         EXPECT_EQ(c.rows("rday"), 1);
         EXPECT_EQ(c.rows("rdaymax"), 1);
         EXPECT_EQ(c.rows("rhour"), 24);
         EXPECT_EQ(c.rows("runit"), 4);
         // Only 06/04 reaches rday here although entry 2 holds 200; the daily-only case below is
         // the one that stores it.
         EXPECT_EQ(c.rows("rday", " and source=2"), 1);
       }},
      {"daily-only path: one day more, no hours or units, the count in the pane",
       [](SaveCase& c) { c.s.run.UnitValues = false; },
       [](SaveCase& c) {
         // With UnitValues off, the run day's 200 is stored as well, making two rows, and nothing
         // goes to rhour or runit.
         EXPECT_EQ(c.rows("rday"), 2);
         EXPECT_EQ(c.rows("rday", c.onDay(kDay1 + 1) + " and value=200"), 1);
         EXPECT_EQ(c.rows("rhour") + c.rows("runit"), 0);
         EXPECT_NE(c.s.log.Text.find("1 dailys retrieved"), std::string::npos) << c.s.log.Text;
       }},
      {"class 10: the extremes stop a day before the daily values",
       [](SaveCase& c) {
         // Class 10 with two station days: rday gets both days but the extremes only 06/04, though
         // the run day's max and min entries hold values.
         c.line.ValueClass = 10;
         c.line.StationDayCount = 2;
         c.s.store.DaySeries[2].value = 1.5;
         c.s.store.DayMaxSeries[2].value = 0.5;
         c.s.store.DayMinSeries[2].value = 0;
       },
       [](SaveCase& c) {
         EXPECT_EQ(c.rows("rday"), 2);
         EXPECT_EQ(c.rows("rdaymax"), 1);
         EXPECT_EQ(c.rows("rdaymin"), 1);
       }},
      {"-GET: stored with source 17", [](SaveCase& c) { c.line.StationId = "09380000-GET"; },
       [](SaveCase& c) {
         EXPECT_EQ(c.rows("rday", " and source=17"), 1);
         EXPECT_EQ(c.rows("rhour", " and source=17"), 24);
         EXPECT_EQ(c.rows("runit", " and source=17"), 4);
       }},
      {"runoff storage: daily soil, precipitation and groundwater, step series beside the line",
       [](SaveCase& c) {
         // Class 30 with storage values: each storage series is expected under its own id beside
         // 1101, 4101 for soil, -4101 for precipitation, 5101 for groundwater and 3101 for the
         // third step series.
         c.line.ValueClass = 30;
         c.line.Storage.DaySoil = {0, 1.5};
         c.line.Storage.DayPrecip = {0, 0.25};
         c.line.Storage.DayGroundwater = {0, 3};
         c.line.Storage.WriteUnits = true;
         // Four step values each, as many as the filled unit entries, and each step series is
         // expected to give 4 unit rows.
         c.line.Storage.StepSoil = {1, 2, 3, 4};
         c.line.Storage.StepPrecip = {0, 0.1, 0.2, 0.3};
         c.line.Storage.StepThird = {5, 6, 7, 8};
       },
       [](SaveCase& c) {
         const std::string day = c.onDay(kDay1);
         EXPECT_EQ(c.rowsOf("4101", "rday", day + " and value=1.5"), 1);
         EXPECT_EQ(c.rowsOf("-4101", "rday", day + " and value=0.25"), 1);
         EXPECT_EQ(c.rowsOf("5101", "rday", day + " and value=3"), 1);
         for (const char* dsid : {"4101", "-4101", "3101"}) {
           EXPECT_EQ(c.rowsOf(dsid, "runit"), 4) << dsid;
           EXPECT_EQ(c.rowsOf(dsid, "rhour"), 1) << dsid;  // the one full hour, 00:00
         }
         EXPECT_EQ(c.rowsOf("3101", "runit", " and value=6"), 1);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Clears every table the save writes, rupdate included, so the counts see only this case.
    testing::execSql(file,
                     "delete from rday; delete from rdaymax; delete from rdaymin; delete from rhour; "
                     "delete from runit; delete from rupdate;");
    SaveCase& c = *this;
    // Snapshots are taken before the case's setUp, since setUp and seriesSave both change the
    // fixture's series and line.
    const auto dayValues = s.store.DaySeries;
    const auto maxValues = s.store.DayMaxSeries;
    const auto minValues = s.store.DayMinSeries;
    const LineState saved = line;
    const bool unitValues = s.run.UnitValues;
    const auto hours = s.store.HourSeries;
    const auto units = s.store.UnitSeries;
    k.setUp(c);
    seriesSave(s, ctx, line);
    k.check(c);
    // No case may leave an error behind.
    EXPECT_EQ(s.run.LastError, "");
    s.log.Text.clear();
    s.store.DaySeries = dayValues;
    s.store.DayMaxSeries = maxValues;
    s.store.DayMinSeries = minValues;
    line = saved;
    s.run.UnitValues = unitValues;
    s.store.HourSeries = hours;
    s.store.UnitSeries = units;
  }
}

// The run day is recomputed from its stored unit values once the next day has a daily value, and
// only in real time when the last unit value lies on the run day.
TEST_P(SaveCase, TheRunDayIsRedoneOnlyInRealTimeOnTheRunDay) {
  // The redo is expected only where both the real-time mode and a last unit value on the run day
  // hold.
  const struct {
    bool realTime;
    bool lastOnRunDay;
    bool redone;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  // Copies of the fixture's unit and day series, put back at the start of each case.
  const std::vector<SeriesPoint> units = s.store.UnitSeries, days = s.store.DaySeries;
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.realTime) + " " + std::to_string(k.lastOnRunDay));
    // The next day's daily value, and the run day's unit values as an earlier run stored them.
    std::string sql = "delete from rday; delete from runit; insert into rday values (1101, " +
                      db::dayLiteral(kDay1 + 2) + ", 1, 2);";
    // Unit entries 1 to 3 are the run day's 00:00, 00:15 and 00:30.
    for (size_t i = 1; i <= 3; ++i)
      sql += "insert into runit values (1101, " + db::dayLiteral(units[i].date) + ", " +
             std::to_string(units[i].value) + ", 2);";
    testing::execSql(file, sql);
    s.store.UnitSeries = units;  // the writers and the redo leave their marks on the series
    s.store.DaySeries = days;
    s.run.RealtimeMode = k.realTime;
    // An index of 4 counts up to 00:30 of the run day; 1 counts only the 23:45 entry of 06/04, so
    // the last unit value is not on the run day.
    line.ValueLoop.UnitIndex = k.lastOnRunDay ? 4 : 1;
    seriesSave(s, ctx, line);
    // The mean of the run day's values after its first (00:00): (120 + 130) / 2.
    EXPECT_EQ(rows("rday", onDay(kDay1 + 1) + " and value=125"), k.redone ? 1 : 0);
  }
}

// The model-run fields are set once; each case then chooses between an mrun line and a What-If
// coefficient.
TEST_P(SaveCase, ModelRunsNameTheirKind) {
  s.run.ModelRunWrite.modelRun = -1;
  s.run.RunId = 7;
  s.run.TraceNo = 1;
  s.run.ModelRunTime = "2024-06-05 13:15";
  s.run.LastRunStart = testing::kTestNow;
  const struct {
    bool mrunLine;
    int16_t coefficient;
    const char* kind;
  } cases[] = {{false, 0, "Run"}, {true, 0, "Mrun"}, {false, 3, "What If"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    testing::execSql(file, "delete from mrun; delete from mrundsid;");
    s.run.MrunLine = k.mrunLine;
    s.wizard.WhatIf.Coefficient = k.coefficient;
    s.wizard.WhatIf.CoefficientCaption = "CN";
    s.wizard.WhatIf.WriteMTables = -1;
    line.WhatIfNote = k.coefficient ? "CN 72" : "";
    s.run.PendingRunNotes.clear();
    seriesSave(s, ctx, line);
    // With no coefficient the row is written at once, its kind 'Run' or 'Mrun' by MrunLine.
    if (k.coefficient == 0) {
      EXPECT_EQ(testing::countRows(
                    file, std::string("select * from mrun where run_id=7 and kind='") + k.kind + "'"),
                1);
      continue;
    }
    // A What-If trace's rows wait for the trace to be stored whole (whatIfClosing writes them).
    EXPECT_EQ(testing::countRows(file, "select * from mrun"), 0);
    // The What-If case leaves two notes queued, the second marked as a run row whose first text is
    // the kind.
    ASSERT_EQ(s.run.PendingRunNotes.size(), 2u);
    EXPECT_TRUE(s.run.PendingRunNotes[1].runRow);
    EXPECT_EQ(s.run.PendingRunNotes[1].text1, k.kind);
  }
}

// Each SaveCase test runs once per engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, SaveCase, ::testing::Values(HdbEngine::AdoSqlite, HdbEngine::Dao),
                         [](const auto& info) { return std::string(testing::engineName(info.param)); });

// ---- the What-If compare series ------------------------------------------------------------

TEST(CompareSeries, AGapIsFilledWithTheNextRowsValueAndAnHourKeepsItsFirstTime) {
  // Ten hour entries; the compare fills them from index 1.
  std::vector<SeriesPoint> hours(10);
  const double day2 = kDay1 + 1;
  // Rows at 01:00, 04:00, 05:00 and 05:30 of the run day, with kDay1 as the first day.
  const CompareHours c = compareHours(hours,
                                      {{day2 + 1 / 24.0, 10},
                                       {day2 + 4 / 24.0, 40},
                                       {day2 + 5 / 24.0, 50},
                                       {day2 + 5 / 24.0 + 30 / 1440.0, 55}},
                                      static_cast<int32_t>(kDay1));
  // Five hours are filled: 01:00, the gap hours at 02:00 and 03:00, 04:00 and 05:00.
  ASSERT_EQ(c.last, 5);
  // Each gap hour is dated one step past the entry before it, so the first lands 0.864 s after
  // 02:00 and the next 1.728 s after 03:00, as checked below; 04:00 takes its row's own time
  // again.
  const double step = 1 / 24.0 + 0.00001;  // an hour and 0.864 seconds
  const SeriesPoint expected[] = {{day2 + 1 / 24.0, 10},
                                  {day2 + 1 / 24.0 + step, 40},
                                  {day2 + 1 / 24.0 + 2 * step, 40},
                                  {day2 + 4 / 24.0, 40},
                                  {day2 + 5 / 24.0, 55}};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_NEAR(hours[static_cast<size_t>(i)].date, expected[i - 1].date, 1e-9) << i;
    EXPECT_EQ(hours[static_cast<size_t>(i)].value, expected[i - 1].value) << i;
  }
  EXPECT_NEAR((hours[2].date - (day2 + 2 / 24.0)) * 86400, 0.864, 1e-4);
  EXPECT_NEAR((hours[3].date - (day2 + 3 / 24.0)) * 86400, 1.728, 1e-4);
  // The maximum, 55, came from the 05:30 row but carries 05:00, the time its hour kept.
  EXPECT_EQ(c.maximum, 55);
  EXPECT_EQ(c.maximumTime, day2 + 5 / 24.0);
  EXPECT_EQ(c.minimum, 10);
}

// The chart is visible and does not pause, a compare of 2001 is pending (CompareOn -1), and 2001
// has six hourly rows from 01:00 to 06:00 of the day after kDay1, valued 10 to 60.
class CompareDraw : public ::testing::TestWithParam<HdbEngine> {
 protected:
  void SetUp() override {
    file = testing::openTestHdb(s, GetParam());
    // A window of three days from kDay1; the series are sized for nine days.
    line.FirstDay = static_cast<int32_t>(kDay1);
    line.LastDay = static_cast<int32_t>(kDay1) + 3;
    line.WindowDays = 3;
    for (auto* series : {&s.store.DaySeries, &s.store.DayMaxSeries, &s.store.DayMinSeries})
      sizeSeries(*series, 9);
    sizeSeries(s.store.HourSeries, 9 * 24);
    s.graph.FrmGraph.Visible = true;
    s.graph.GraphNoPause = true;
    s.wizard.WhatIf.CompareOn = -1;
    s.wizard.WhatIf.CompareDSID = "2001";
    s.settings.writeHourly = true;
    for (int h = 1; h <= 6; ++h)
      testing::execSql(file, "insert into rhour values (2001, " + db::dayLiteral(kDay1 + 1 + h / 24.0) +
                                 ", " + std::to_string(h * 10) + ", 1);");
  }
  testing::TestSession t;
  Session& s = t.s;
  LineState line;
  std::filesystem::path file;
};

// A pending compare is drawn and its flag set to 0, which is why a second call returns false.
TEST_P(CompareDraw, TheCompareSeriesIsDrawnOnceAndNotStored) {
  EXPECT_TRUE(compareSeries(s, line));
  EXPECT_EQ(s.graph.FrmGraph.Caption, "Compare DSID=2001 (red) to");
  EXPECT_EQ(s.wizard.WhatIf.CompareOn, 0);
  EXPECT_TRUE(s.graph.GraphAdd);
  // writeHourly is still on after the draw.
  EXPECT_EQ(s.settings.writeHourly, 1);
  // The six hours from 01:00 in the chart's first column, after the empty row of 00:00.
  ASSERT_EQ(s.graph.FrmGraph.ColumnCount(), 1);
  for (int h = 1; h <= 6; ++h) EXPECT_EQ(s.graph.FrmGraph.data(h + 1, 1), h * 10.0) << h;
  EXPECT_EQ(testing::countRows(file, "select * from rhour"), 6);  // drawn only
  // The hour series is expected at (3 + 6) * 24 + 1 = 217 entries, one more than the 216 it was
  // sized to.
  EXPECT_EQ(s.store.HourSeries.size(), static_cast<size_t>((3 + 6) * 24 + 1));
  EXPECT_EQ(s.store.DayMaxSeries[1].value, MissingValue);
  EXPECT_FALSE(compareSeries(s, line)) << "served once";
}

// No rows for 2002, and texts that are no number, "x" or 2001 followed by more words, each end in
// one message box and leave the compare pending and the chart empty.
TEST_P(CompareDraw, NoRowsOrADsidThatIsNoNumberDrawNothing) {
  for (const char* dsid : {"2002", "2001 or 1=1", "x"}) {
    SCOPED_TRACE(dsid);
    t.ui.boxes.clear();
    s.wizard.WhatIf.CompareDSID = dsid;
    EXPECT_FALSE(compareSeries(s, line));
    ASSERT_EQ(t.ui.boxes.size(), 1u);
    EXPECT_EQ(t.ui.boxes[0].text, std::string("No hourly values found for ") + dsid);
    EXPECT_EQ(s.wizard.WhatIf.CompareOn, -1) << "still pending";
    EXPECT_EQ(s.graph.FrmGraph.ColumnCount(), 0);
  }
  // Not asked for: the chart hidden.
  s.wizard.WhatIf.CompareDSID = "2001";
  // With the chart hidden nothing is drawn and the compare stays pending, even for 2001, which has
  // rows.
  s.graph.FrmGraph.Visible = false;
  EXPECT_FALSE(compareSeries(s, line));
  EXPECT_EQ(s.wizard.WhatIf.CompareOn, -1);
}

// The draw tests run once per engine, as the save tests do.
INSTANTIATE_TEST_SUITE_P(Engines, CompareDraw, ::testing::Values(HdbEngine::AdoSqlite, HdbEngine::Dao),
                         [](const auto& info) { return std::string(testing::engineName(info.param)); });

}  // namespace
}  // namespace fw
