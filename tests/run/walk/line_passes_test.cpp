// On a server a station line's passes may still be unanswered while the next line runs. A pass that
// fails there is said and counted for its own line, before the next line's outcome, and the run
// ends as it ends where every pass waits for its answer (an SQLite file).
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "platform/vb/format.h"
#include "run/run_fixture.h"

namespace fw {
namespace {

using testing::HdbEngine;

// The run is at 13:15 on 5 June 2024 (the test clock).
std::string rowAt(double hours, const std::string& value) {
  return "Z\t" + vb::Format(45448 + hours / 24.0, "yyyy-mm-dd hh:nn") + "\t" + value + "\n";
}

// What a run left: the error log, the log pane, the rows of both DSIDs and the summary counts.
struct RunEnd {
  std::vector<std::string> log;
  std::string pane;
  std::vector<double> units1101, units1102;
  int hours = 0;
  std::vector<double> days1101;
  std::string summary;
};

size_t lineOf(const std::vector<std::string>& log, const std::string& part) {
  return static_cast<size_t>(
      std::find_if(log.begin(), log.end(),
                   [&](const std::string& l) { return l.find(part) != std::string::npos; }) -
      log.begin());
}

std::ostream& operator<<(std::ostream& o, const RunEnd& e) {
  for (const std::string& l : e.log) o << "\n  " << l;
  return o << "\npane:\n" << e.pane;
}

class LinePassesRun : public testing::RunFixture {
 protected:
  RunEnd run(HdbEngine engine, bool tomorrowStored = false) {
    std::vector<std::string> settings = {"Write Unit Values= True", "Write Hourly Avg= True"};
    if (tomorrowStored) settings.insert(settings.end(), {"Write Dailys= True", "Write Daily Max= True"});
    setUp(settings, {"09380000; 1101; Flow; Colorado R; 0; 0; ", "09380001; 1102; Flow; Green R; 0; 0; "},
          {{"1101"}, {"1102"}}, engine);
    s.settings.daysToRetrieve = "1";
    const std::string head = "# gauge\n# readings\nagency\tdatetime\tvalue\n";
    sources->replies["09380000"] = {head + rowAt(11, "100") + rowAt(12, "110") + rowAt(13, "120"), "", 1, 2};
    // The second line says a refused reading while it runs, before its passes.
    sources->replies["09380001"] = {head + rowAt(11, "200") + rowAt(12, "210") + rowAt(16, "260"), "", 1, 2};
    // The first line's unit pass fails on the server at its second row.
    testing::refuseInserts(hdb, "runit", "refuse_110", testing::Refusal::OutOfRange,
                           "new.value = 110 and new.datatype_site_id = 1101");
    if (tomorrowStored)
      testing::execSql(hdb, "insert into rday values (1101, " + testing::dateSql(45449) + ", 7, 2)");
    s.run.BatchMode = true;
    runstations(s);
    RunEnd e;
    e.log = log();
    e.pane = s.log.Text;
    e.units1101 = values("1101");
    e.units1102 = values("1102");
    e.hours = testing::countRows(hdb, "select * from rhour");
    testing::TestConnection c(hdb);
    for (const vb::Variant& x :
         c.run("select value from rday where datatype_site_id=1101 order by date_time").cells)
      e.days1101.push_back(x.toDouble());
    for (const std::string& l : e.log)
      if (l.rfind("Stored values for ", 0) == 0) e.summary = l;
    return e;
  }
  std::vector<double> values(const std::string& dsid) {
    testing::TestConnection c(hdb);
    std::vector<double> v;
    for (const vb::Variant& x :
         c.run("select value from runit where datatype_site_id=" + dsid + " order by date_time").cells)
      v.push_back(x.toDouble());
    return v;
  }
  // What both engines end with.
  static void expectTheSameEnd(const RunEnd& e) {
    EXPECT_EQ(e.units1101, (std::vector<double>{100, 120})) << e;
    EXPECT_EQ(e.units1102, (std::vector<double>{200, 210})) << e;
    EXPECT_EQ(e.summary, "Stored values for 2 of 2 station lines; 0 bad stations, 0 warnings.") << e;
    EXPECT_EQ(std::count_if(e.log.begin(), e.log.end(),
                            [&](const std::string& l) { return l.find(kRefused) != std::string::npos; }),
              1)
        << e;
  }
  static constexpr const char* kRefused = " 1101 RUNIT at Line ";
  static constexpr const char* kGate =
      "09380001 1102 Readings refused: 1 reading dated more than an hour after";
};

// The failed pass of the first line is run again the careful way: its refused row is said with the
// first line's DSID and its other rows stored; the second line's passes, which the server skipped
// after the failed one, run again and store all of the second line's rows. Both lines count as
// stored, as they do on SQLite, where the pass fails at once.
TEST_F(LinePassesRun, APassThatFailsWhileTheNextLineRunsIsSaidAndCountedForItsOwnLine) {
  FW_REQUIRE_POSTGRES();
  const RunEnd pg = run(HdbEngine::AdoPostgres);
  expectTheSameEnd(pg);
  ASSERT_LT(lineOf(pg.log, kRefused), pg.log.size()) << pg;
  ASSERT_LT(lineOf(pg.log, kGate), pg.log.size()) << pg;
  EXPECT_NE(pg.log[lineOf(pg.log, kRefused)].find("value out of range"), std::string::npos) << pg;
  // The first line's answers were read while the second line ran: its failure is said after what
  // the second line said on its way, and before the second line's outcome (its count line).
  EXPECT_LT(lineOf(pg.log, kGate), lineOf(pg.log, kRefused)) << pg;
  const size_t failureInPane = pg.pane.find(kRefused);
  ASSERT_NE(failureInPane, std::string::npos) << pg;
  EXPECT_LT(failureInPane, pg.pane.find("210 cfs   Count")) << pg;
}

TEST_F(LinePassesRun, APassThatFailsAtOnceEndsTheRunAlike) {
  const RunEnd file = run(HdbEngine::AdoSqlite);
  expectTheSameEnd(file);
  EXPECT_LT(lineOf(file.log, kRefused), lineOf(file.log, kGate)) << file;
}

// Today's daily value is computed again from its unit values when tomorrow already has its row; on
// a server the line asks for that row before its passes (none of which writes it), and computes the
// day again after them, as where it asks after its passes.
TEST_F(LinePassesRun, TodayIsComputedAgainWhenTomorrowHasItsRowAsOnAFile) {
  FW_REQUIRE_POSTGRES();
  const RunEnd pg = run(HdbEngine::AdoPostgres, true);
  const std::vector<double> days = pg.days1101;
  // 100 at 11:00 and the refused 110 leave 120 at 13:00 as the day's one value after its first.
  EXPECT_EQ(days, (std::vector<double>{120, 7})) << pg;
}

TEST_F(LinePassesRun, TodayIsComputedAgainWhenTomorrowHasItsRowOnAFile) {
  const RunEnd file = run(HdbEngine::AdoSqlite, true);
  EXPECT_EQ(file.days1101, (std::vector<double>{120, 7})) << file;
}

}  // namespace
}  // namespace fw
