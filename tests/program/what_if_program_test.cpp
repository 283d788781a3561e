// What-If runs of a runoff line by the flumewright executable in batch mode, their settings in
// the setup file: a step run over five traces, and a Monte Carlo run of ten traces with
// stochastic rain that a second run with the same seed repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>

#include <string>
#include <vector>

#include "platform/db/backend.h"
#include "platform/db/dialect.h"
#include "program_folder.h"
#include "run_program.h"
#include "support/postgres_cluster.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

constexpr int32_t kStormDay = 45446;  // 06/03/2024

// lag 2 h, CN 75 with wet 90 and dry 60, 20 % impervious, 10 square miles, one triangle.
std::string runoffLine(const char* id) {
  return std::string(id) +
         "; 30101; Runoff; Test Basin; 5; "
         "2,75,0.02,20,10,1.5,0,0,0,0,0,90,60,0,1,0,0,1,0,0,0,0.2,0,0.7,0,Lag0; "
         "P1; 0; Triangle Unit Graph; ";
}

void addSites(const std::filesystem::path& hdb) {
  std::string sql =
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, state) "
      "values "
      "('101', 30101, 'Test Basin', 30, 'cfs', '10101', 'AZ');"
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, state) "
      "values "
      "('101', 10101, 'Test Gauge', 10, 'in', '00045', 'AZ');"
      "insert into rupdate values (0, 'Last error:', " +
      testing::dateSql(kStormDay) + ", 0);";
  for (int h = 10; h <= 15; ++h)
    sql += "insert into rhour values (10101, " + testing::dateSql(kStormDay + h / 24.0) + ", 0.5, 1);";
  testing::execSql(hdb, sql);
}

// The rows of a query, on the file or on the server's database ("postgresql:<database>").
db::QueryResult query(const std::filesystem::path& hdb, const std::string& sql) {
  return testing::openBackend(hdb)->run(sql);
}

std::vector<long> traces(const std::filesystem::path& hdb, const std::string& table, int dsid) {
  db::QueryResult r =
      query(hdb, "select distinct trace from " + table +
                     " where run_id>0 and datatype_site_id=" + std::to_string(dsid) + " order by trace");
  std::vector<long> t;
  for (size_t i = 0; i < r.rowCount(); ++i) t.push_back(r.cells[i].toLong());
  return t;
}

std::vector<long> oneTo(long n) {
  std::vector<long> t;
  for (long i = 1; i <= n; ++i) t.push_back(i);
  return t;
}

// Coefficient 3 (impervious) times 1.1 a trace over five traces: traces 1 to 5 in mhour and mday
// under the run_id, the coefficient of each in mrundsid, mrun's last trace 5, and no sixth trace.
TEST(WhatIfProgram, AStepRunStoresEachTraceWithItsCoefficient) {
  testing::ProgramFolder p(
      {"START DATE=06/05/2024 12:00", "Write Hourly Avg= True", "What-If Coefficient=3",
       "What-If Step Multiplier=1.1", "What-If Traces=5", "What-If Run ID=7", "What-If Seed=1"},
      {runoffLine("COMPUTE-HOUR")});
  addSites(p.hdb);
  testing::ProgramResult r = testing::runProgram(p.run({"BATCH"}));
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.status, 0) << p.log();
  EXPECT_EQ(p.count("What-If run 7: 5 of 5 traces stored."), 1) << p.log();
  EXPECT_EQ(traces(p.hdb, "mhour", 30101), oneTo(5)) << p.log();
  EXPECT_EQ(traces(p.hdb, "mday", 30101), oneTo(5));
  EXPECT_EQ(query(p.hdb, "select traces, kind from mrun where run_id=7").cells[0].toLong(), 5);
  db::QueryResult c = query(p.hdb,
                            "select coefficient, caption from mrundsid where run_id=7 and "
                            "datatype_site_id=30101 order by trace");
  ASSERT_EQ(c.rowCount(), 5u);
  const double expected[] = {20, 22, 24.2, 26.6, 29.3};
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(c.cells[i * 2].toDouble(), expected[i], 1e-9) << i;
  EXPECT_EQ(c.cells[1].toString(), "% Impervious");
  // More impervious area, more runoff from the same storm.
  db::QueryResult peaks = query(p.hdb,
                                "select max(value) from mhour where run_id=7 and datatype_site_id=30101 "
                                "group by trace order by trace");
  ASSERT_EQ(peaks.rowCount(), 5u);
  for (size_t i = 1; i < 5; ++i) EXPECT_GT(peaks.cells[i].toDouble(), peaks.cells[i - 1].toDouble()) << i;
  // The real tables are left alone.
  EXPECT_EQ(query(p.hdb, "select * from rhour where datatype_site_id=30101").rowCount(), 0u);
}

const std::vector<std::string> kMonteCarlo = {"START DATE=06/05/2024 12:00",
                                              "Write Hourly Avg= True",
                                              "Write Unit Values= True",
                                              "What-If Coefficient=2",
                                              "What-If Monte Carlo=Random Normal",
                                              "What-If Mean=0.05",
                                              "What-If Standard Deviation=0.01",
                                              "What-If Traces=10",
                                              "What-If Run ID=9",
                                              "What-If Stochastic Rain=True",
                                              "What-If Storm Duration=6",
                                              "What-If Flashy Factor=1",
                                              "What-If Storm Count=1",
                                              "What-If Seed=42"};

std::string table(const std::filesystem::path& hdb, const std::string& name) {
  db::QueryResult r = query(hdb, "select datatype_site_id, trace, date_time, value from " + name +
                                     " where run_id=9 order by datatype_site_id, trace, date_time");
  std::string text;
  for (const auto& cell : r.cells) text += cell.toString() + ";";
  return text;
}

// Ten Monte Carlo traces on the constant loss, each with its own stochastic storm: the storms'
// rain and the runoff in the model-run tables for traces 1 to 10; the same seed again stores the
// same values; a run_id already in mrun is refused unless the settings say to write over it.
TEST(WhatIfProgram, AMonteCarloRunWithStochasticRainIsRepeatedByItsSeed) {
  std::vector<std::string> settings = kMonteCarlo;
  testing::ProgramFolder p(settings, {runoffLine("COMPUTE")});
  addSites(p.hdb);
  testing::ProgramResult r = testing::runProgram(p.run({"BATCH"}));
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.status, 0) << p.log();
  EXPECT_EQ(p.count("What-If run 9: 10 of 10 traces stored."), 1) << p.log();
  EXPECT_EQ(p.count("\"What-If Seed=42\" repeats this run"), 1) << p.log();
  EXPECT_EQ(traces(p.hdb, "mhour", 30101), oneTo(10)) << p.log();
  EXPECT_EQ(traces(p.hdb, "munit", 10101), oneTo(10));
  EXPECT_EQ(traces(p.hdb, "mhour", 10101), oneTo(10));
  EXPECT_EQ(query(p.hdb, "select traces from mrun where run_id=9").cells[0].toLong(), 10);
  // Each trace's storm is new, and each has its own sample of the constant loss.
  db::QueryResult rain = query(p.hdb,
                               "select max(value) from munit where run_id=9 and datatype_site_id=10101 "
                               "group by trace order by trace");
  ASSERT_EQ(rain.rowCount(), 10u);
  EXPECT_NE(rain.cells[0].toDouble(), rain.cells[1].toDouble());
  db::QueryResult losses =
      query(p.hdb, "select coefficient from mrundsid where run_id=9 and datatype_site_id=30101");
  ASSERT_EQ(losses.rowCount(), 10u);
  for (const auto& loss : losses.cells) EXPECT_NEAR(loss.toDouble(), 0.05, 0.05);
  EXPECT_GT(query(p.hdb, "select sum(value) from mhour where run_id=9 and datatype_site_id=30101")
                .cells[0]
                .toDouble(),
            0);
  const std::string first = table(p.hdb, "mhour") + table(p.hdb, "munit") + table(p.hdb, "mday");

  // Run again: the run_id is in mrun now, and batch takes No.
  r = testing::runProgram(p.run({"BATCH"}));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(p.count("What-If run_id 9 is already in table mrun; the What-If run did not start"), 1)
      << p.log();

  settings.push_back("What-If Overwrite=True");
  testing::ProgramFolder again(settings, {runoffLine("COMPUTE")});
  std::filesystem::copy_file(p.hdb, again.hdb, std::filesystem::copy_options::overwrite_existing);
  // The real-time window starts from the last run: the same window as the first run's.
  testing::execSql(again.hdb,
                   "update rupdate set updated=" + db::dayLiteral(kStormDay) + " where datatype_site_id=0;");
  r = testing::runProgram(again.run({"BATCH"}));
  ASSERT_EQ(r.status, 0) << again.log();
  EXPECT_EQ(again.count("its traces are written over"), 1) << again.log();
  EXPECT_EQ(table(again.hdb, "mhour") + table(again.hdb, "munit") + table(again.hdb, "mday"), first);
}

const std::vector<std::string> kStepRun = {"START DATE=06/05/2024 12:00",
                                           "Write Hourly Avg= True",
                                           "Write Unit Values= True",
                                           "What-If Coefficient=3",
                                           "What-If Step Multiplier=1.1",
                                           "What-If Run ID=7",
                                           "What-If Seed=1"};

std::vector<std::string> withSettings(std::vector<std::string> settings,
                                      const std::vector<std::string>& more) {
  settings.insert(settings.end(), more.begin(), more.end());
  return settings;
}

// Ten traces, then five over the same run_id with "What-If Overwrite=True": the old run's traces
// 6 to 10 once stayed in every table beside the new run's five. The old run is removed whole
// before the new one writes, so each table holds the new run alone.
TEST(WhatIfProgram, OverwritingARunIdLeavesNothingOfTheOldRun) {
  testing::ProgramFolder ten(withSettings(kStepRun, {"What-If Traces=10"}), {runoffLine("COMPUTE")});
  addSites(ten.hdb);
  testing::ProgramResult r = testing::runProgram(ten.run({"BATCH"}));
  ASSERT_EQ(r.status, 0) << ten.log();
  ASSERT_EQ(traces(ten.hdb, "munit", 30101), oneTo(10)) << ten.log();

  testing::ProgramFolder five(withSettings(kStepRun, {"What-If Traces=5", "What-If Overwrite=True"}),
                              {runoffLine("COMPUTE")});
  std::filesystem::copy_file(ten.hdb, five.hdb, std::filesystem::copy_options::overwrite_existing);
  testing::execSql(five.hdb,
                   "update rupdate set updated=" + db::dayLiteral(kStormDay) + " where datatype_site_id=0;");
  r = testing::runProgram(five.run({"BATCH"}));
  ASSERT_EQ(r.status, 0) << five.log();
  EXPECT_EQ(five.count("What-If run 7: 5 of 5 traces stored."), 1) << five.log();
  EXPECT_EQ(query(five.hdb, "select traces from mrun where run_id=7").cells[0].toLong(), 5);
  for (const char* table : {"munit", "mhour", "mday", "mrundsid"})
    EXPECT_EQ(traces(five.hdb, table, 30101), oneTo(5)) << table;
  for (const char* table : {"munit", "mhour", "mday"})
    EXPECT_EQ(
        query(five.hdb, std::string("select * from ") + table + " where run_id=7 and trace>5").rowCount(), 0u)
        << table;
}

// A What-If run killed in the middle of its third trace, after the trace's hourly rows and before
// its unit rows: the third trace once counted in mrun.traces though its rows were not all stored.
// A trace is counted after all of its rows, so the run names two traces, each stored whole.
TEST(WhatIfProgram, ATraceKilledBeforeAllItsRowsAreStoredIsNotCounted) {
  testing::ProgramFolder p(withSettings(kStepRun, {"What-If Traces=3"}), {runoffLine("COMPUTE")});
  addSites(p.hdb);
  testing::ProgramRun run = p.run({"BATCH"});
  testing::killAt(run, "committed mhour trace 3");
  const testing::ProgramResult r = testing::runProgram(run);
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.signal, SIGKILL) << r.output << p.log();
  EXPECT_EQ(traces(p.hdb, "mhour", 30101), oneTo(3));  // the third trace's hours got in
  EXPECT_EQ(traces(p.hdb, "munit", 30101), oneTo(2));  // its units did not
  EXPECT_EQ(query(p.hdb, "select traces from mrun where run_id=7").cells[0].toLong(), 2);
  EXPECT_EQ(traces(p.hdb, "mrundsid", 30101), oneTo(2));
}

// The program users run has no kill points: the variable the tests' build reads changes nothing,
// and the program holds neither its name nor the hook that reads it.
TEST(WhatIfProgram, TheProgramUsersRunHasNoKillPoints) {
  testing::ProgramFolder p(withSettings(kStepRun, {"What-If Traces=3"}), {runoffLine("COMPUTE")});
  addSites(p.hdb);
  testing::ProgramRun run = p.run({"BATCH"});
  testing::killAt(run, "committed mhour trace 3");
  run.program.clear();  // the program users run, with the variable still set
  const testing::ProgramResult r = testing::runProgram(run);
  ASSERT_EQ(r.status, 0) << r.output << p.log();
  EXPECT_EQ(traces(p.hdb, "munit", 30101), oneTo(3));
  for (const auto& [program, holds] : {std::pair{std::string(FLUMEWRIGHT_EXE), false},
                                       std::pair{std::string(FLUMEWRIGHT_KILL_AT_EXE), true}}) {
    std::ifstream in(program, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << program;
    EXPECT_EQ(bytes.find("FLUMEWRIGHT_KILL_AT") != std::string::npos, holds) << program;
  }
}

// The same with stochastic rain: each trace's storm is stored before the trace's runoff, and its
// note in mrundsid once stood there before the storm's rows, so a kill after the third storm's
// hours left an mrundsid row of the third trace that mrun did not count. Every note of a trace is
// written after all of its rows.
TEST(WhatIfProgram, AStochasticTraceKilledBeforeAllItsRowsAreStoredHasNoNoteInMrundsid) {
  testing::ProgramFolder p(withSettings(kMonteCarlo, {"What-If Traces=4"}), {runoffLine("COMPUTE")});
  addSites(p.hdb);
  testing::ProgramRun run = p.run({"BATCH"});
  testing::killAt(run, "committed mhour trace 3");
  const testing::ProgramResult r = testing::runProgram(run);
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.signal, SIGKILL) << r.output << p.log();
  EXPECT_EQ(traces(p.hdb, "mhour", 10101), oneTo(3));  // the third storm's hours got in
  EXPECT_EQ(traces(p.hdb, "mhour", 30101), oneTo(2));  // its runoff did not
  EXPECT_EQ(query(p.hdb, "select traces from mrun where run_id=9").cells[0].toLong(), 2);
  EXPECT_EQ(traces(p.hdb, "mrundsid", 10101), oneTo(2));
  EXPECT_EQ(traces(p.hdb, "mrundsid", 30101), oneTo(2));

  // Run whole, each trace has its storm's note and its runoff's.
  testing::ProgramFolder whole(withSettings(kMonteCarlo, {"What-If Traces=4"}), {runoffLine("COMPUTE")});
  addSites(whole.hdb);
  const testing::ProgramResult done = testing::runProgram(whole.run({"BATCH"}));
  ASSERT_EQ(done.status, 0) << whole.log();
  EXPECT_EQ(traces(whole.hdb, "mrundsid", 10101), oneTo(4));
  EXPECT_EQ(traces(whole.hdb, "mrundsid", 30101), oneTo(4));
  EXPECT_EQ(query(whole.hdb,
                  "select count(*) from mrundsid where run_id=9 and datatype_site_id=10101 and "
                  "caption='Stochastic Rainfall' and note='6 hrs, F 1'")
                .cells[0]
                .toLong(),
            4);
}

// A What-If run on a server whose first trace's daily rows another session holds past the wait
// the connection allows for a lock (1 s): that trace's mday pass fails. The trace is neither counted
// nor described; the two others are, each stored whole, and mrun's trace column says how many traces
// the run holds whole. (Once the first trace counted because its hours were stored, and mrundsid
// described it: "3 of 3 traces stored".)
TEST(WhatIfProgram, ATraceWithAFailedPassOnAServerIsNeitherCountedNorDescribed) {
  FW_REQUIRE_POSTGRES();
  testing::PostgresCluster& c = *testing::PostgresCluster::get();
  const std::string database = c.makeDatabase();
  const std::filesystem::path server = "postgresql:" + database;
  testing::ProgramFolder p(withSettings(kStepRun, {"What-If Traces=3"}), {runoffLine("COMPUTE")});
  p.useConnection(c.connString(database) + "Options=-c lock_timeout=1s;");
  addSites(server);
  // The first trace's day inside the run's period, held by another session.
  testing::execSql(server,
                   "insert into mday values (30101, " + testing::dateSql(kStormDay + 1) + ", -1, 1, 1, 7)");
  std::unique_ptr<db::Backend> holder = testing::openBackend(server, true);
  holder->begin();
  holder->run("select * from mday where run_id=7 and trace=1 for update");
  testing::ProgramRun run = p.run({"BATCH"});
  run.timeout = std::chrono::seconds(60);
  const testing::ProgramResult r = testing::runProgram(run);
  holder.reset();
  ASSERT_FALSE(r.timedOut) << p.log();
  EXPECT_NE(p.log().find("database is locked"), std::string::npos) << p.log();
  EXPECT_EQ(p.count("What-If run 7: 2 of 3 traces stored."), 1) << p.log();
  EXPECT_EQ(traces(server, "mrundsid", 30101), (std::vector<long>{2, 3})) << p.log();
  EXPECT_EQ(query(server, "select traces from mrun where run_id=7").cells.at(0).toLong(), 2);
  // The failed pass left the first trace's day as it was.
  EXPECT_EQ(query(server, "select value from mday where run_id=7 and trace=1 and datatype_site_id=30101")
                .rowCount(),
            1u);
  for (const char* table : {"mday", "mhour", "munit"}) {
    SCOPED_TRACE(table);
    for (const long trace : {2L, 3L})
      EXPECT_GT(
          query(server, std::string("select * from ") + table +
                            " where datatype_site_id=30101 and run_id=7 and trace=" + std::to_string(trace))
              .rowCount(),
          0u);
  }
}

// A What-If run on a server that crashes in the middle of the third trace (its commits that did not
// wait for its disk are gone with it): when the server is back at once, the traces a lost connection
// took run again and all are stored, counted and described; when it stays down, a trace whose rows
// could not be shown to be on the disk is neither counted nor described. Either way every trace the
// run counts and describes is whole after the server is back, and mrun's trace column says how many
// traces the run holds whole. (Once traces were counted, and described in mrun, whose rows the crash
// took.)
TEST(WhatIfProgram, ACrashOfTheServerLeavesNoTraceCountedThatIsNotWhole) {
  FW_REQUIRE_POSTGRES();
  testing::PostgresCluster& c = *testing::PostgresCluster::get();
  for (const bool back : {true, false}) {
    SCOPED_TRACE(back ? "the server back at once" : "the server down for good");
    const std::string database = c.makeDatabase();
    const std::filesystem::path server = "postgresql:" + database;
    testing::ProgramFolder p(withSettings(kStepRun, {"What-If Traces=4"}), {runoffLine("COMPUTE")});
    p.useConnection(c.connString(database));
    addSites(server);
    const std::filesystem::path paused = p.folder / "paused";
    testing::ProgramRun run = p.run({"BATCH"});
    testing::pauseAt(run, "committed mhour trace 3", paused);
    run.timeout = std::chrono::seconds(90);
    bool crashed = false;
    run.whileRunning = [&](int) {
      std::error_code ec;
      if (crashed || !std::filesystem::exists(paused, ec)) return;
      c.crash();
      if (back) c.restart();
      crashed = true;
      std::filesystem::remove(paused, ec);
    };
    const testing::ProgramResult r = testing::runProgram(run);
    if (!back) c.restart();
    ASSERT_TRUE(crashed);
    ASSERT_FALSE(r.timedOut) << p.log();
    const std::string log = p.log(), said = "What-If run 7: ";
    const size_t at = log.find(said);
    ASSERT_NE(at, std::string::npos) << log;
    const long counted = std::atol(log.c_str() + at + said.size());
    // The traces whose rows are all there.
    std::vector<long> whole;
    for (long trace = 1; trace <= 4; ++trace) {
      bool all = true;
      for (const char* table : {"mday", "mhour", "munit"})
        all =
            all &&
            query(server, std::string("select * from ") + table +
                              " where datatype_site_id=30101 and run_id=7 and trace=" + std::to_string(trace))
                    .rowCount() > 0;
      if (all) whole.push_back(trace);
    }
    const std::vector<long> described = traces(server, "mrundsid", 30101);
    for (const long trace : described)
      EXPECT_NE(std::find(whole.begin(), whole.end(), trace), whole.end()) << trace << "\n" << log;
    EXPECT_EQ(static_cast<long>(described.size()), counted) << log;
    const db::QueryResult runRow = query(server, "select traces from mrun where run_id=7");
    if (counted > 0) {
      ASSERT_EQ(runRow.rowCount(), 1u) << log;
      EXPECT_EQ(runRow.cells.at(0).toLong(), counted) << log;
    }
    if (back) {
      EXPECT_EQ(counted, 4) << log;
      EXPECT_EQ(whole, oneTo(4)) << log;
    }
  }
}

}  // namespace
}  // namespace fw
