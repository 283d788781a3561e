/*
 * Checks `stationHandler`, which runs after each line of a walk and turns the line's result into
 * log text and counts on the `RunContext`. Lines are built directly, with a fixed station and DSID
 * and a chosen error text and site number. The context then carries the bad-station and warning
 * counts, the previous site and the allowed limit from one call to the next, so the order of calls
 * decides what is counted. A line past the limit makes the handler return `Move::finish()`. One
 * test also runs a whole walk to see how an error raised while a line is being set up is handled.
 */
#include "run/walk/station_handler.h"

#include <gtest/gtest.h>

#include "platform/vb/date.h"
#include "run/run_fixture.h"
#include "support/service_fakes.h"
#include "support/test_session.h"

namespace fw {
namespace {

class HandlerTest : public ::testing::Test {
 protected:
  // Builds a line for station 09380000 on DSID 1101 in cfs; the error text and site number are
  // what the tests vary.
  LineState station(const std::string& error, int16_t siteNumber = 101) {
    LineState line;
    line.StationId = "09380000";
    line.Dsid = "1101";
    line.SiteNumber = siteNumber;
    line.StationError = error;
    line.UnitText = "cfs";
    return line;
  }
  // Closes the error log before reading its file, so the text read is the whole log so far.
  std::string log() {
    s.errlog.close();
    return testing::readFile(t.folder / "Flumewright_errlog.txt");
  }
  testing::TestSession t;
  Session& s = t.s;
  RunContext ctx;
  // Batch mode keeps errors out of message boxes, and ten bad stations are allowed, as in the
  // run's setup.
  void SetUp() override {
    s.run.BatchMode = true;
    ctx.settings.AllowedBadStations = 10;
    s.errlog.open();
  }
};

TEST_F(HandlerTest, AStationWithoutErrorOrValuesGetsOnlyTheBlankLine) {
  LineState line = station("");
  // A line without error or values needs no change to the walk, so the handler returns no move.
  EXPECT_EQ(stationHandler(s, ctx, line), std::nullopt);
  EXPECT_EQ(s.log.Text, " \r\n");
  EXPECT_EQ(ctx.BadStationCount, 0);
}

TEST_F(HandlerTest, TheCountLineShowsTheLastValueOfAStationWithValues) {
  LineState line = station("");
  line.StationDayCount = 3;
  line.ValueClass = 1;
  line.ValueLoop.DayValueCount = 5;
  line.ValueLoop.MissingCount = 1;
  line.ValueLoop.CurrentValue = 12.345;
  line.ValueLoop.LastValueTime = vb::DateSerial(2024, 6, 5) + vb::TimeSerial(13, 0, 0);
  stationHandler(s, ctx, line);
  // The count line gives the last value's date, the value to one decimal (12.345 shows as 12.3),
  // the unit, and the day's count and missing values.
  EXPECT_EQ(s.log.Text, "06/05/2024 12.3 cfs   Count  5  Missing  1\r\n \r\n");
  // The largest number of days any station updated is taken from this line's day count.
  EXPECT_EQ(ctx.MaxUpdatedDays, 3);
}

TEST_F(HandlerTest, ErrorsWarningsLowCountsAndRepeatedSites) {
  LineState low = station("");
  low.LowCountDays = 2;
  stationHandler(s, ctx, low);
  // Too few values on some days is an error of its own and counts as a bad station.
  EXPECT_EQ(s.run.LastError, "09380000 1101 ...Low count days 2");
  EXPECT_EQ(ctx.BadStationCount, 1);

  LineState lower = station("warning: gap", 102);
  stationHandler(s, ctx, lower);
  // The error text must start with "Warning" in that case to be a warning; the lowercase
  // "warning:" counts as a bad station.
  EXPECT_EQ(ctx.BadStationCount, 2);  // only "Warning" is a warning

  LineState warning = station("Warning gap", 103);
  stationHandler(s, ctx, warning);
  EXPECT_EQ(ctx.WarningCount, 1);

  // The previous site matches this line's site, so its error is logged but not counted again.
  ctx.PreviousSiteNumber = 104;
  LineState repeated = station("Data not available.", 104);
  stationHandler(s, ctx, repeated);
  EXPECT_EQ(ctx.BadStationCount, 2);  // reported, not counted again
  EXPECT_EQ(log(),
            "09380000 1101 ...Low count days 2\r\n09380000 1101 warning: gap\r\n09380000 1101 Warning gap\r\n"
            "09380000 1101 Data not available.\r\n");
  // The run's collected error text starts each entry with a line break.
  EXPECT_EQ(ctx.RunErrorText.substr(0, 2), "\r\n");
  EXPECT_TRUE(t.ui.boxes.empty());
}

// The run's first line has no station before it to repeat, whatever its DSID: a failed first line
// whose DSID ends in "000" (site number 0) is a bad station, as is the same line canceled after ten
// errors. A second line of that site is then a repeat.
TEST_F(HandlerTest, TheFirstLineOfARunCountsWhateverItsSiteNumber) {
  // Site number 0 on the first line of a run is still counted, even though it could look like a
  // repeat of a previous site 0.
  LineState first = station("Data not available.", 0);
  stationHandler(s, ctx, first);
  EXPECT_EQ(ctx.BadStationCount, 1);
  ctx.PreviousSiteNumber = first.SiteNumber;
  LineState repeated = station("Data not available.", 0);
  stationHandler(s, ctx, repeated);
  EXPECT_EQ(ctx.BadStationCount, 1);

  // A canceled line also counts as a bad station and is tallied as canceled for errors.
  RunContext fresh;
  countCanceledLine(fresh, station("", 0));
  EXPECT_EQ(fresh.BadStationCount, 1);
  EXPECT_EQ(fresh.LinesCanceledForErrors, 1);
}

TEST_F(HandlerTest, InteractiveRunsShowEachStationError) {
  s.run.BatchMode = false;
  LineState line = station("Data not available.");
  stationHandler(s, ctx, line);
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].title, "Error!");
  EXPECT_EQ(t.ui.boxes[0].text, "09380000 1101 Data not available.");
}

TEST_F(HandlerTest, TheEleventhBadStationOfTenAllowedCancelsTheRun) {
  for (int16_t i = 1; i <= 10; ++i) {
    LineState line = station("Data not available.", i);
    EXPECT_EQ(stationHandler(s, ctx, line), std::nullopt) << i;
  }
  LineState eleventh = station("Data not available.", 11);
  EXPECT_EQ(stationHandler(s, ctx, eleventh), Move::finish());
  EXPECT_EQ(s.run.LastError, "11 station errors... Run canceled.");
}

// With `CloseDirectly` the error text already names the station; it is counted and written to the
// error log as it is, and `LastError` keeps its old value.
TEST_F(HandlerTest, ADirectCloseCountsItsTextWithoutReportingIt) {
  LineState line = station("09380000 1101 Your Start Date is later than your End Date, try again.");
  line.CloseDirectly = true;
  s.run.LastError = "before";
  stationHandler(s, ctx, line);
  EXPECT_EQ(ctx.BadStationCount, 1);
  EXPECT_EQ(s.run.LastError, "before");
  EXPECT_EQ(log(), "09380000 1101 Your Start Date is later than your End Date, try again.\r\n");
}

class HandlerRunTest : public testing::RunFixture {};

// The first line's site row has datatype 99999. Its setup raises an error, so the line goes down
// the no-data road with a single count and its source is never called, while the second line fails
// as usual. The what-if coefficient is reset to 0 along the way.
TEST_F(HandlerRunTest, AnErrorRaisedInTheSetUpTakesTheNoDataRoadAndCountsOnce) {
  // A datatype number too large for the station's 16-bit code overflows in the options.
  setUp({}, {"09380000; 1101; Flow; Colorado R; 0; 0; ", "09380001; 1102; Flow; Gila R; 0; 0; "},
        {{"1101", 99999}, {"1102"}});
  sources->replies["09380001"].Error = "Data not available.";
  s.wizard.WhatIf.Coefficient = 3;
  runstations(s);
  EXPECT_TRUE(logHas("Colorado R")) << testing::readFile(t.folder / "Flumewright_errlog.txt");
  EXPECT_TRUE(logHas("1101--09380000--Overflow"));
  EXPECT_TRUE(logHas(" **NoData, server down.**"));
  EXPECT_EQ(s.wizard.WhatIf.Coefficient, 0);
  EXPECT_EQ(sources->calls, (std::vector<std::string>{"GetUSGS 09380001"}));
  EXPECT_EQ(s.display.caption, "Bad Stations 2  Warnings 0");
  ASSERT_EQ(t.ui.boxes.size(), 1u);  // only the second station's error is a box
  EXPECT_EQ(t.ui.boxes[0].text.find("09380001 1102 "), 0u);
}

}  // namespace
}  // namespace fw
