// The rules every reading is held to (number range, units, time order) and the gate's edges in a
// run: a clock running ahead, a reply whose every reading is refused, a computed line's value that
// is no finite number. The roads themselves are tested in one table against their services
// (tests/retrieval/reading_gate_roads_test.cpp).
#include <gtest/gtest.h>

#include <cmath>

#include "platform/vb/format.h"
#include "run/run_fixture.h"
#include "session/reading_rules.h"

namespace fw {
namespace {

TEST(ReadingRules, NumbersUnitHeadingsAndOrder) {
  // A number the store takes, and the texts that are none.
  const struct {
    const char* text;
    const char* problem;
  } numbers[] = {
      {"12.5", ""},
      {" -3 ", ""},
      {"-99", ""},  // a missing mark: the value loop's to read
      {"1.5E+3", ""},
      {"9007199254740992", ""},
      {"N/A", ""},  // no number: the value loop reads it as it always did
      {"9007199254740994", "is beyond the range of a reading (at most 9007199254740992 either side of 0)"},
      {"1.0e+308", "is beyond the range of a reading (at most 9007199254740992 either side of 0)"},
      {"-1.23E+19", "is beyond the range of a reading (at most 9007199254740992 either side of 0)"},
      {"1e309", "is beyond the range of a reading (at most 9007199254740992 either side of 0)"},
      {"Inf", "is no finite number"},
      {"-Infinity", "is no finite number"},
      {"NaN", "is no finite number"},
      {"1.#INF", "is no finite number"},
  };
  for (const auto& n : numbers) EXPECT_EQ(readingNumberProblem(n.text), n.problem) << n.text;

  // A column heading names its unit in its last parentheses (the table of units is tested in
  // unit_table_test.cpp).
  EXPECT_EQ(unitInParentheses("Snowslide Canyon (927) Snow Water Equivalent (in) Start of Hour Values"),
            "in");
  EXPECT_EQ(unitInParentheses("Discharge / Débit (cms)"), "cms");
  EXPECT_EQ(unitInParentheses("Stage"), "");

  // A stable sort, looked at first: of two items of one time the first stays first.
  std::vector<std::pair<int, char>> items = {{3, 'a'}, {1, 'b'}, {3, 'c'}, {2, 'd'}};
  EXPECT_TRUE(putInTimeOrder(items, [](const auto& i) { return i.first; }));
  EXPECT_EQ(items, (std::vector<std::pair<int, char>>{{1, 'b'}, {2, 'd'}, {3, 'a'}, {3, 'c'}}));
  EXPECT_FALSE(putInTimeOrder(items, [](const auto& i) { return i.first; }));
}

class ReadingGateRun : public testing::RunFixture {
 protected:
  void run(const std::string& line, const std::string& text, const std::vector<std::string>& more = {}) {
    run(std::vector<std::string>{line}, {text}, more);
  }
  // Lines of gauges 1101, 1102 ..., each answered with its text.
  void run(const std::vector<std::string>& lines, const std::vector<std::string>& texts,
           const std::vector<std::string>& more = {}) {
    std::vector<std::string> settings = {"Write Unit Values= True", "Write Hourly Avg= True"};
    settings.insert(settings.end(), more.begin(), more.end());
    std::vector<testing::SiteRow> sites;
    for (std::size_t k = 0; k < lines.size(); ++k) sites.push_back({std::to_string(1101 + k)});
    setUp(settings, lines, sites);
    s.settings.daysToRetrieve = "1";
    for (std::size_t k = 0; k < lines.size(); ++k)
      sources->replies[vb::UCase(vb::Trim(vb::Split(lines[k], ";")[0]))] = {texts[k], "", 1, 2};
    s.run.BatchMode = true;
    runstations(s);
  }
  int rows(const std::string& where) { return testing::countRows(hdb, "select * from " + where); }
  std::string logText() const { return testing::readFile(t.folder / "Flumewright_errlog.txt"); }
};

// The run is at 13:15 on 5 June 2024 (the test clock).
std::string rowAt(double hours, const std::string& value) {
  return "Z\t" + vb::Format(45448 + hours / 24.0, "yyyy-mm-dd hh:nn") + "\t" + value + "\n";
}

TEST_F(ReadingGateRun, AClockAheadIsGivenAnHourAndAReadingLaterThanThatIsRefused) {
  run("09380000; 1101; Flow; Colorado R; 0; 0; ", "# gauge\n# readings\nagency\tdatetime\tvalue\n" +
                                                      rowAt(12, "100") + rowAt(13, "110") + rowAt(14, "120") +
                                                      rowAt(15, "130") + rowAt(16, "140"));
  // 14:00 is within the hour a service's clock may run ahead; 15:00 and 16:00 are not.
  EXPECT_EQ(rows("runit where datatype_site_id=1101"), 3) << logText();
  EXPECT_EQ(rows("runit where datatype_site_id=1101 and value=120"), 1);
  EXPECT_TRUE(
      logHas("09380000 1101 Readings refused: 2 readings dated more than an hour after the run's time "
             "(06/05/2024 13:15), the first at 2024-06-05 15:00 with \"130\""))
      << logText();
  EXPECT_TRUE(logHas("Stored values for 1 of 1 station lines; 0 bad stations, 0 warnings.")) << logText();
}

// A reading exactly an hour after the run's time is within the hour a clock may run ahead, at
// whatever minute the run is: instants are compared in whole seconds. A minute later is refused.
class ExactHourRun : public ReadingGateRun, public ::testing::WithParamInterface<int> {};

TEST_P(ExactHourRun, AReadingExactlyAnHourAfterTheRunIsStored) {
  const int minutes = GetParam();  // the run's time, in minutes of 5 June 2024
  const double hours = minutes / 60.0;
  const std::string start = vb::Format(45448 + hours / 24, "yyyy-mm-dd hh:nn");
  run("09380000; 1101; Flow; Colorado R; 0; 0; ",
      "# gauge\n# readings\nagency\tdatetime\tvalue\n" + rowAt(hours - 0.5, "100") + rowAt(hours + 1, "110") +
          rowAt(hours + 1 + 1 / 60.0, "120"),
      {"START DATE=" + start, "Percent Missing Allowed= 100"});
  EXPECT_EQ(rows("runit where datatype_site_id=1101"), 2) << logText();
  EXPECT_EQ(rows("runit where datatype_site_id=1101 and value=110"), 1) << logText();
  EXPECT_TRUE(
      logHas("09380000 1101 Readings refused: 1 reading dated more than an hour after the run's time (" +
             vb::Format(45448 + hours / 24, "mm/dd/yyyy hh:nn") + "), at " +
             vb::Format(45448 + (hours + 1 + 1 / 60.0) / 24, "yyyy-mm-dd hh:nn") + " with \"120\""))
      << logText();
}

// 00:15, 09:15 and 22:31 lie where an hour added as a fraction of a day falls a hair short.
INSTANTIATE_TEST_SUITE_P(RunMinutes, ExactHourRun,
                         ::testing::Values(15, 9 * 60 + 15, 13 * 60 + 15, 22 * 60 + 31));

// A line whose every reading is missing stores nothing: it is one of the run's failed lines, with a
// text that says why, whatever "Percent Missing Allowed" lets pass of a day.
TEST_F(ReadingGateRun, ALineWhoseEveryReadingIsMissingIsAFailedLine) {
  const std::string head = "# gauge\n# readings\nagency\tdatetime\tvalue\n";
  run({"09380000; 1101; Flow; Colorado R; 0; 0; ", "09381000; 1102; Flow; Gila R; 0; 0; "},
      {head + rowAt(10, "Ice") + rowAt(11, "Ice") + rowAt(12, "-999"),
       head + rowAt(10, "40") + rowAt(11, "41")},
      {"Percent Missing Allowed= 100"});
  EXPECT_EQ(rows("runit where datatype_site_id=1101"), 0) << logText();
  EXPECT_EQ(rows("runit where datatype_site_id=1102"), 2) << logText();
  EXPECT_TRUE(logHas("09380000 1101 Every reading of the line was missing (3 readings): nothing was stored."))
      << logText();
  EXPECT_TRUE(logHas("Stored values for 1 of 2 station lines; 1 bad stations, 0 warnings.")) << logText();
  EXPECT_EQ(s.run.LastRunLinesFailed, 1);
}

// A history reply that runs on past the days the line's series hold (the dialog's window and the
// day after it): the readings beyond are not stored, and that is said once, with how many.
TEST_F(ReadingGateRun, ReadingsPastTheDaysTheLinesSeriesHoldAreSaidOnce) {
  setUp({"Write Unit Values= True", "Percent Missing Allowed= 100"}, {"09380000; 1101; Flow; Colorado R; 0; 0; "},
        {{"1101"}});
  s.settings.historyMode = true;
  s.settings.unitValuesRun = true;
  s.settings.historyBegin = "05/01/2024";
  s.settings.historyEnd = "05/02/2024";
  std::string text = "# gauge\n# readings\nagency\tdatetime\tvalue\n";
  for (int day = 1; day <= 5; ++day)
    for (const int hour : {0, 12}) text += rowAt((day - 36) * 24.0 + hour, std::to_string(day * 100 + hour));
  sources->replies["09380000"] = {text, "", 1, 2};
  s.run.BatchMode = true;
  runstations(s);
  // 1 to 3 May are the line's days (the dialog's two and the day after), which 4 May 00:00 closes;
  // the readings after it are beyond.
  EXPECT_EQ(rows("runit where datatype_site_id=1101"), 7) << logText();
  EXPECT_TRUE(logHas("09380000 1101 3 readings from 05/04/2024 12:00 on were not stored: they lie past the 3 "
                     "days the line's series hold."))
      << logText();
}

TEST_F(ReadingGateRun, AReplyWhoseEveryReadingIsRefusedFailsItsLineWithWhatWasRefused) {
  run("09380000; 1101; Flow; Colorado R; 0; 0; ", "# gauge\n# readings\nagency\tdatetime\tvalue\n" +
                                                      std::string("Z\t9999-12-31 00:00\t100\n") +
                                                      rowAt(1, "Inf") + rowAt(2, "1.0e+308"));
  EXPECT_EQ(rows("runit"), 0);
  EXPECT_EQ(rows("rhour"), 0);
  EXPECT_TRUE(
      logHas("09380000 1101 Readings refused: 1 reading dated more than an hour after the run's time "
             "(06/05/2024 13:15), at 9999-12-31 00:00 with \"100\"; 1 reading that is no finite "
             "number, at 2024-06-05 01:00 with \"Inf\"; 1 reading that is beyond the range of a reading "
             "(at most 9007199254740992 either side of 0), at 2024-06-05 02:00 with \"1.0e+308\""))
      << logText();
  EXPECT_TRUE(logHas("Stored values for 0 of 1 station lines; 1 bad stations, 0 warnings.")) << logText();
}

// A computation's rows keep their own rules, but no value that is no finite number within the range
// of a reading reaches an hour's sum: two results of 1.7e308 would make an infinite hour.
TEST_F(ReadingGateRun, AComputedValueBeyondTheRangeIsMissingAndNoSumIsInfinite) {
  run("ROUTE-A; 1101; Flow; Routed; 0; 0; ", "Routing results\nZ\t2024-06-05 00:00\t5\n" + rowAt(0.25, "10") +
                                                 rowAt(0.5, "1.7E+308") + rowAt(0.75, "1.7E+308") +
                                                 rowAt(1, "20") + rowAt(1.25, "30") + rowAt(2, "40"));
  EXPECT_EQ(rows("rhour where not (value < 1e15)"), 0) << logText();
  EXPECT_EQ(rows("runit where not (value < 1e15)"), 0) << logText();
  EXPECT_EQ(rows("runit where value=30"), 1) << logText();
  int said = 0;
  for (const std::string& l : log())
    said +=
        l.rfind("ROUTE-A 1101 The value 1.7E+308 at 06/05/2024 00:30 is no finite number within the range",
                0) == 0;
  EXPECT_EQ(said, 1) << logText();
}

}  // namespace
}  // namespace fw
