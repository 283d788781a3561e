/*
 * Tests of what happens when a value check meets an error: badvaluecheck either asks about a
 * possible bad punch or treats any other message as no data. stationRuntimeError feeds a line's
 * state into the same path. The remaining tests cover the no-value text left by a retrieval and
 * the bounds of series slots. A TestSession supplies a fake UI that records each message box and
 * answers from the queue in t.ui.answers, and a folder holding the error log.
 */
#include "run/values/value_errors.h"

#include <gtest/gtest.h>

#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "run/values/hand_over.h"
#include "run/values/series_slots.h"
#include "support/service_fakes.h"
#include "support/test_session.h"

namespace fw {
namespace {

// Each test builds a fresh TestSession, so boxes, answers, the log pane and the error log start
// empty.
class BadValueCheckTest : public ::testing::Test {
 protected:
  // The message is the bad-punch text with CRLF, so it takes the question path. It offers a value
  // of 512 against a last good value of 40.5, and DayIndex 2 lies under DayLimit 3, so a No answer
  // may mark that day's entries.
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
  // Reads back the error log that badvaluecheck appends to in the session folder.
  std::string log() const { return testing::readFile(t.folder / "Flumewright_errlog.txt"); }

  testing::TestSession t;
  Session& s = t.s;
  // Site name, CRLF, then dsid and station joined by "--"; every LastError below starts with it.
  const std::string header = "Colorado R\r\n1101--09380000--";
};

// In batch no box is shown. The message is rewritten as header plus "Possible Bad Value … used as
// is.", and 13:15 prints as 1:15:00 PM. The text goes to LastError and the error log but not to
// the log pane.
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
  // Four entries each, so DayIndex 2 is inside all three series.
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

  // No swaps in the last good value 40.5 and raises MissingCount from 1 to 2. Entry 2 of each day
  // series gets source 5, and entry 1 keeps 0.
  t.ui.answers = {MsgResult::No};
  BadValueCheckArgs no = punch();
  badvaluecheck(s, no);
  EXPECT_EQ(no.Value, 40.5);
  EXPECT_EQ(no.MissingCount, 2);
  EXPECT_EQ(no.Message, header + "Value 512 cfs replaced by 40.5 at 6/5/2024 1:15:00 PM");
  EXPECT_EQ(s.run.LastError, no.Message);
  EXPECT_EQ(s.store.DaySeries[2].source, 5);
  EXPECT_EQ(s.store.DayMaxSeries[2].source, 5);
  EXPECT_EQ(s.store.DayMinSeries[2].source, 5);
  EXPECT_EQ(s.store.DaySeries[1].source, 0);

  // Cancel turns CheckOn off. The repeat call with the same args opens no box, so the count stays
  // at three: yes, no, cancel.
  t.ui.answers = {MsgResult::Cancel};
  BadValueCheckArgs cancel = punch();
  badvaluecheck(s, cancel);
  EXPECT_FALSE(cancel.CheckOn);
  EXPECT_EQ(cancel.Value, 512);
  badvaluecheck(s, cancel);  // no further question for the station
  EXPECT_EQ(t.ui.boxes.size(), 3u);
}

// Past the limit the value is still replaced, but no day entry is touched, even though index 9 is
// beyond the four-entry array.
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

// A message other than the bad-punch text shows no box and writes noData, the message, then noData
// to the log pane. It clears the message and the what-if fields, and hides the radar window once.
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

// Outside batch, a locked file is named in a box, and LastError keeps only the first line of the
// no-data text.
TEST_F(BadValueCheckTest, ALockedWorkbookIsNamedInteractively) {
  BadValueCheckArgs a = punch();
  a.Message = "Permission denied\r\n";
  badvaluecheck(s, a);
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text, "Permission denied\r\nTry closing your Excel workbood open to this output");
  EXPECT_EQ(s.run.LastError, header + "Permission denied\r\n **NoData, server down.**");
}

// The line's value, last good value and unit reach the check. A No answer gives 40.5 and a
// MissingCount of 1, while "Overflow" counts a second error and ends the what-if run.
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

// Empty text, an HTML page and a USGS-commented reply each get their own wording.
TEST(NoValueColumnText, NamesWhatTheRetrievalLeft) {
  EXPECT_EQ(noValueColumnText(""), "Parameter Not Found");
  EXPECT_EQ(noValueColumnText("<HTML><BODY>404</BODY></HTML>"), "Site number or parameter not found.");
  EXPECT_EQ(noValueColumnText("# USGS\nZ\t06/05/2024"), "Data not available.");
}

// sizeSeries(series, 3) makes slots 0 through 3. seriesAt throws vb error 9 below 0 or past 3, and
// a failed huge resize throws and leaves the series empty.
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
