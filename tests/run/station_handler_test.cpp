/*
 * Exercises the error paths a station takes during a run. badvaluecheck turns a value flagged with
 * kBadPunchText into a logged use-as-is in batch mode or a Yes/No/Cancel question otherwise, and
 * sends any other message down the NoData road, which zeroes the What-If settings;
 * stationRuntimeError feeds a station's current value through it. stationHandler writes each
 * station's count line and error, counts bad stations and warnings in the RunContext, and ends the
 * run once the allowance is passed. A full run, the no-value texts of a retrieval and the bounds
 * of series slots close the file.
 */
#include "run/station_handler.h"

#include <gtest/gtest.h>

#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "run/run_fixture.h"
#include "run/series_slots.h"
#include "support/service_fakes.h"
#include "support/test_session.h"

namespace fw {
namespace {

// punch describes a 512 cfs value whose last good value is 40.5, at day slot 2 within a limit of
// 3, with one value missing so far. A Message starting with kBadPunchText picks the bad-value
// path.
class BadValueCheckTest : public ::testing::Test {
 protected:
  BadValueCheckArgs punch(double value = 512) {
    BadValueCheckArgs a;
    a.Message = std::string(kBadPunchText) + "\r\n";
    a.SiteName = "Colorado R";
    a.Dsid = "1101";
    a.StationId = "09380000";
    a.Value = value;
    a.UnitText = "cfs";
    a.ValueDate = vb::DateSerial(2024, 6, 5) + vb::TimeSerial(13, 15, 0);
    a.CheckOn = true;
    a.LastGoodValue = 40.5;
    a.DayIndex = 2;
    a.DayLimit = 3;
    a.MissingCount = 1;
    return a;
  }
  std::string log() const { return testing::readFile(t.folder / "Flumewright_errlog.txt"); }

  testing::TestSession t;
  Session& s = t.s;
  // The site name line, then the DSID--station-- prefix that LastError and logged messages begin
  // with.
  const std::string header = "Colorado R\r\n1101--09380000--";
};

// Batch mode asks nothing: the value stays, and the rewritten message goes to LastError and the
// error log but not to the log pane.
TEST_F(BadValueCheckTest, InBatchAPossibleBadValueIsUsedAsIsAndLogged) {
  s.run.BatchMode = true;
  BadValueCheckArgs a = punch();
  EXPECT_TRUE(badvaluecheck(s, a));
  EXPECT_TRUE(t.ui.boxes.empty());
  EXPECT_EQ(a.Value, 512);
  const std::string expected = header + "Possible Bad Value 512 cfs at 6/5/2024 1:15:00 PM used as is.";
  EXPECT_EQ(a.Message, expected);
  EXPECT_EQ(s.run.LastError, expected);
  EXPECT_EQ(log(), expected + "\r\n");
  EXPECT_EQ(s.log.Text, "");  // nothing in the log pane
}

TEST_F(BadValueCheckTest, TheAnswersYesNoAndCancel) {
  s.store.DaySeries.assign(4, SeriesPoint{});
  s.store.DayMaxSeries.assign(4, SeriesPoint{});
  s.store.DayMinSeries.assign(4, SeriesPoint{});

  t.ui.answers = {MsgResult::Yes};
  BadValueCheckArgs yes = punch();
  badvaluecheck(s, yes);
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].title, "Colorado R unit values");
  EXPECT_EQ(t.ui.boxes[0].buttons, MsgButtons::YesNoCancel);
  EXPECT_EQ(t.ui.boxes[0].text,
            " Value=  512 cfs\rlast good value=  40.5\r\rPossible bad punch, use it anyway???\r\n\r\n"
            "(No=last good value will be used)\r\n(Cancel=Don't ask again, just use them)");
  EXPECT_EQ(yes.Value, 512);
  EXPECT_TRUE(yes.CheckOn);
  EXPECT_EQ(yes.MissingCount, 1);

  t.ui.answers = {MsgResult::No};
  BadValueCheckArgs no = punch();
  badvaluecheck(s, no);
  // No swaps in the last good value, raises the missing count from 1 to 2, and marks slot 2 of the
  // day, maximum and minimum series with source 5. Neighbouring slots stay 0.
  EXPECT_EQ(no.Value, 40.5);
  EXPECT_EQ(no.MissingCount, 2);
  EXPECT_EQ(no.Message, header + "Value 512 cfs replaced by 40.5 at 6/5/2024 1:15:00 PM");
  EXPECT_EQ(s.run.LastError, no.Message);
  EXPECT_EQ(s.store.DaySeries[2].source, 5);
  EXPECT_EQ(s.store.DayMaxSeries[2].source, 5);
  EXPECT_EQ(s.store.DayMinSeries[2].source, 5);
  EXPECT_EQ(s.store.DaySeries[1].source, 0);

  t.ui.answers = {MsgResult::Cancel};
  BadValueCheckArgs cancel = punch();
  badvaluecheck(s, cancel);
  // Cancel keeps 512 and clears CheckOn, so a second call with these arguments shows no box,
  // leaving three boxes in all, one per answer.
  EXPECT_FALSE(cancel.CheckOn);
  EXPECT_EQ(cancel.Value, 512);
  badvaluecheck(s, cancel);  // no further question for the station
  EXPECT_EQ(t.ui.boxes.size(), 3u);
}

// Beyond DayLimit the value is still replaced, but no day slot is marked and the out-of-range
// index raises no error.
TEST_F(BadValueCheckTest, AnswerNoPastTheDayLimitLeavesTheDayEntries) {
  s.store.DaySeries.assign(4, SeriesPoint{});
  t.ui.answers = {MsgResult::No};
  BadValueCheckArgs a = punch();
  a.DayIndex = 9;  // beyond both the limit and the arrays
  a.DayLimit = 3;
  badvaluecheck(s, a);
  EXPECT_EQ(a.Value, 40.5);
  for (const SeriesPoint& p : s.store.DaySeries) EXPECT_EQ(p.source, 0);
}

// A message without kBadPunchText takes the NoData road. The log pane gets the NoData text, the
// message and NoData again; LastError gets the header, the message and NoData. The What-If fields
// and Message are zeroed and the radar window is hidden once, yet the call still returns true.
TEST_F(BadValueCheckTest, AnyOtherErrorIsNoDataAndEndsTheWhatIfRun) {
  auto radar = std::make_shared<FakeRadarWindow>();
  s.services.radarWindow = radar;
  BadValueCheckArgs a = punch();
  a.Message = "Type mismatch\r\n";
  a.ValueClass = 30;
  a.Coefficient = 3;
  a.WriteMTables = -1;
  a.MonteType = 3;
  a.Stochastic = -1;
  EXPECT_TRUE(badvaluecheck(s, a));
  const std::string noData = " **NoData, server down.**\r\nor bad runoff coefficents.";
  EXPECT_EQ(s.log.Text, noData + "\r\n" + "Type mismatch\r\n" + noData + "\r\n");
  EXPECT_EQ(s.run.LastError, header + "Type mismatch\r\n" + noData);
  EXPECT_EQ(a.Message, "");
  EXPECT_EQ(a.Coefficient, 0);
  EXPECT_EQ(a.WriteMTables, 0);
  EXPECT_EQ(a.MonteType, 0);
  EXPECT_EQ(a.Stochastic, 0);
  EXPECT_EQ(radar->hides, 1);
  EXPECT_TRUE(t.ui.boxes.empty());
}

// Permission denied asks about the open workbook in a box and puts a single NoData line in
// LastError.
TEST_F(BadValueCheckTest, ALockedWorkbookIsNamedInteractively) {
  BadValueCheckArgs a = punch();
  a.Message = "Permission denied\r\n";
  badvaluecheck(s, a);
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text, "Permission denied\r\nTry closing your Excel workbood open to this output");
  EXPECT_EQ(s.run.LastError, header + "Permission denied\r\n **NoData, server down.**");
}

// stationRuntimeError counts every error on the line. kBadPunchText sends CurrentValue through the
// bad-value question, where No gives 40.5 and one missing value on this fresh line; any other
// text, such as Overflow, zeroes the What-If coefficient.
TEST_F(BadValueCheckTest, ARuntimeErrorIsCountedAndTheValueComesBack) {
  RunContext ctx;
  ctx.BadValueCheckOn = true;
  LineState line;
  line.Site_Name = "Colorado R";
  line.Dsid = "1101";
  line.StationId = "09380000";
  line.UnitText = "cfs";
  line.ValueLoop.CurrentValue = 512;
  line.ValueLoop.LastGoodValue = 40.5;
  s.wizard.WhatIf.Coefficient = 2;
  t.ui.answers = {MsgResult::No};
  stationRuntimeError(s, ctx, line, kBadPunchText);
  EXPECT_EQ(line.StationErrorCount, 1);
  EXPECT_EQ(line.ValueLoop.CurrentValue, 40.5);
  EXPECT_EQ(line.ValueLoop.MissingCount, 1);
  EXPECT_EQ(s.wizard.WhatIf.Coefficient, 2);  // a possible bad value keeps the what-if run

  stationRuntimeError(s, ctx, line, "Overflow");
  EXPECT_EQ(line.StationErrorCount, 2);
  EXPECT_EQ(s.wizard.WhatIf.Coefficient, 0);
}

// station builds a line for one site number with the given error text, and log closes the error
// log before reading it. SetUp allows ten bad stations in batch mode.
class HandlerTest : public ::testing::Test {
 protected:
  LineState station(const std::string& error, int16_t siteNumber = 101) {
    LineState line;
    line.StationId = "09380000";
    line.Dsid = "1101";
    line.SiteNumber = siteNumber;
    line.StationError = error;
    line.UnitText = "cfs";
    return line;
  }
  std::string log() {
    s.errlog.close();
    return testing::readFile(t.folder / "Flumewright_errlog.txt");
  }
  testing::TestSession t;
  Session& s = t.s;
  RunContext ctx;
  void SetUp() override {
    s.run.BatchMode = true;
    ctx.settings.AllowedBadStations = 10;
    s.errlog.open();
  }
};

TEST_F(HandlerTest, AStationWithoutErrorOrValuesGetsOnlyTheBlankLine) {
  LineState line = station("");
  EXPECT_EQ(stationHandler(s, ctx, line), std::nullopt);
  EXPECT_EQ(s.log.Text, " \r\n");
  EXPECT_EQ(ctx.BadStationCount, 0);
}

// A station with values gets a count line first: the date of LastValueTime without its hour, the
// value to one decimal (12.345 → 12.3), then Count and Missing. MaxUpdatedDays takes
// StationDayCount.
TEST_F(HandlerTest, TheCountLineShowsTheLastValueOfAStationWithValues) {
  LineState line = station("");
  line.StationDayCount = 3;
  line.ValueClass = 1;
  line.ValueLoop.DayValueCount = 5;
  line.ValueLoop.MissingCount = 1;
  line.ValueLoop.CurrentValue = 12.345;
  line.ValueLoop.LastValueTime = vb::DateSerial(2024, 6, 5) + vb::TimeSerial(13, 0, 0);
  stationHandler(s, ctx, line);
  EXPECT_EQ(s.log.Text, "06/05/2024 12.3 cfs   Count  5  Missing  1\r\n \r\n");
  EXPECT_EQ(ctx.MaxUpdatedDays, 3);
}

// Low-count days make a station bad even with no error text. Only "Warning" with a capital counts
// as a warning, so "warning: gap" is a bad station. A line whose site number equals
// PreviousSiteNumber is logged but not counted again.
TEST_F(HandlerTest, ErrorsWarningsLowCountsAndRepeatedSites) {
  LineState low = station("");
  low.LowCountDays = 2;
  stationHandler(s, ctx, low);
  EXPECT_EQ(s.run.LastError, "09380000 1101 ...Low count days 2");
  EXPECT_EQ(ctx.BadStationCount, 1);

  LineState lower = station("warning: gap", 102);
  stationHandler(s, ctx, lower);
  EXPECT_EQ(ctx.BadStationCount, 2);  // only "Warning" is a warning

  LineState warning = station("Warning gap", 103);
  stationHandler(s, ctx, warning);
  EXPECT_EQ(ctx.WarningCount, 1);

  ctx.PreviousSiteNumber = 104;
  LineState repeated = station("Data not available.", 104);
  stationHandler(s, ctx, repeated);
  EXPECT_EQ(ctx.BadStationCount, 2);  // reported, not counted again
  EXPECT_EQ(log(),
            "09380000 1101 ...Low count days 2\r\n09380000 1101 warning: gap\r\n09380000 1101 Warning gap\r\n"
            "09380000 1101 Data not available.\r\n");
  EXPECT_EQ(ctx.RunErrorText.substr(0, 2), "\r\n");
  EXPECT_TRUE(t.ui.boxes.empty());
}

// The run's first line has no station before it to repeat, whatever its DSID: a failed first line
// whose DSID ends in "000" (site number 0) is a bad station, as is the same line canceled after ten
// errors. A second line of that site is then a repeat.
TEST_F(HandlerTest, TheFirstLineOfARunCountsWhateverItsSiteNumber) {
  LineState first = station("Data not available.", 0);
  stationHandler(s, ctx, first);
  EXPECT_EQ(ctx.BadStationCount, 1);
  // Marks site 0 as seen, so the next line of that site is a repeat.
  ctx.PreviousSiteNumber = first.SiteNumber;
  LineState repeated = station("Data not available.", 0);
  stationHandler(s, ctx, repeated);
  EXPECT_EQ(ctx.BadStationCount, 1);

  RunContext fresh;
  // A line canceled after too many errors counts both as bad and as canceled on a fresh context,
  // even at site 0.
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
  // Distinct site numbers keep any line from being a repeat. Ten bad stations stay within the
  // allowance; the eleventh passes it and finishes the run.
  for (int16_t i = 1; i <= 10; ++i) {
    LineState line = station("Data not available.", i);
    EXPECT_EQ(stationHandler(s, ctx, line), std::nullopt) << i;
  }
  LineState eleventh = station("Data not available.", 11);
  EXPECT_EQ(stationHandler(s, ctx, eleventh), Move::finish());
  EXPECT_EQ(s.run.LastError, "11 station errors... Run canceled.");
}

// A direct close logs its already prefixed text as is, counts the station and leaves LastError
// untouched.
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
  // The first station's overflow is raised before its retrieval, so only the second station calls
  // the source, and both end up counted as bad.
  EXPECT_EQ(sources->calls, (std::vector<std::string>{"GetUSGS 09380001"}));
  EXPECT_EQ(s.display.caption, "Bad Stations 2  Warnings 0");
  ASSERT_EQ(t.ui.boxes.size(), 1u);  // only the second station's error is a box
  EXPECT_EQ(t.ui.boxes[0].text.find("09380001 1102 "), 0u);
}

// Empty text is a missing parameter, an HTML page is a missing site or parameter, and text without
// a value column is data not available.
TEST(NoValueColumnText, NamesWhatTheRetrievalLeft) {
  EXPECT_EQ(noValueColumnText(""), "Parameter Not Found");
  EXPECT_EQ(noValueColumnText("<HTML><BODY>404</BODY></HTML>"), "Site number or parameter not found.");
  EXPECT_EQ(noValueColumnText("# USGS\nZ\t06/05/2024"), "Data not available.");
}

// sizeSeries(series, 3) makes slots 0 to 3, and seriesAt throws vb::Error 9 below 0 or past the
// end. A size of 2^62 throws and leaves the vector empty.
TEST(SeriesSlots, AnIndexOutsideTheArrayIsSubscriptOutOfRange) {
  std::vector<SeriesPoint> series;
  sizeSeries(series, 3);
  ASSERT_EQ(series.size(), 4u);
  seriesAt(series, 3).value = 7;
  EXPECT_EQ(series[3].value, 7);
  for (int64_t bad : {int64_t{-1}, int64_t{4}}) {
    try {
      seriesAt(series, bad);
      ADD_FAILURE() << bad;
    } catch (const vb::Error& e) {
      EXPECT_EQ(e.number(), 9);
    }
  }
  EXPECT_THROW(sizeSeries(series, int64_t{1} << 62), vb::Error);
  EXPECT_TRUE(series.empty());
}

}  // namespace
}  // namespace fw
