// The program over a PostgreSQL server: a batch run reads its stored rows from the server and
// writes its last-run row there; a wrong password ends the run with the server's text.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include "app/launch.h"

#include <csignal>

#include "platform/vb/date.h"
#include "program_folder.h"
#include "run_program.h"
#include "support/loopback_services.h"
#include "support/postgres_cluster.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::PostgresCluster;
using testing::ProgramFolder;
using testing::runProgram;

TEST(ProgramPostgres, BatchReadsStoredRowsFromTheServerAndWritesItsLastRunRowThere) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  const std::string database = c.makeDatabase();
  const std::filesystem::path server = "postgresql:" + database;
  // Ten a day around today in rday and rdaymax: both conditions find a stored row and hold.
  const vb::VbDate today = vb::DateValue(vb::systemNow());
  std::string seed;
  for (int d = -40; d <= 2; ++d) {
    seed += "insert into rday values (1001, " + testing::dateSql(today + d) + ", 10, 2);";
    seed += "insert into rdaymax values (1001, " + testing::dateSql(today + d) + ", " +
            testing::dateSql(today + d + 0.5) + ", 12, 2);";
  }
  testing::execSql(server, seed);

  ProgramFolder p({}, {"IF; 1001; Daily check; ; rday; -1; P1>5", "IF; 0; Passed over; ; rday; 0; 1=1",
                       "IF; 1001; Peak check; ; rdaymax; -1; P1>11", "IF; 0; Also passed; ; rday; 0; 1=1",
                       "IF; 0; Reached; ; rday; 0; 1=1"});
  p.useConnection(c.connString(database));
  testing::ProgramResult r = runProgram(p.run({"BATCH"}));
  EXPECT_FALSE(r.timedOut);
  // The run finished; a list of conditions alone runs no station line, which its status says.
  EXPECT_EQ(r.status, kExitSetupErrors) << p.log();
  EXPECT_EQ(p.count("F I N I S H E D  "), 1) << p.log();
  EXPECT_EQ(p.count("missing for IF/SKIP check"), 0) << p.log();
  EXPECT_EQ(p.count("could not be read"), 0) << p.log();
  EXPECT_NE(r.output.find("Daily Check  IF  1001"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Peak Check  IF  1001"), std::string::npos) << r.output;
  // The conditions held on the stored values and passed over the line after each.
  EXPECT_EQ(r.output.find("Passed Over  IF  0"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Also Passed  IF  0"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Reached  IF  0"), std::string::npos) << r.output;
  EXPECT_EQ(testing::countRows(server, "select * from rupdate where datatype_site_id=0"), 1);
  // Nothing was made in the program folder instead.
  EXPECT_EQ(testing::countRows(p.hdb, "select * from rupdate"), 0);
}

TEST(ProgramPostgres, AWrongPasswordEndsTheRunWithTheServersTextAndNoPassword) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  const std::string database = c.makeDatabase();
  const std::string wrong = "Wr0ng-Pa55";
  ProgramFolder p({}, {"IF; 0; Always; ; rday; -1; 1=1"});
  p.useConnection(c.connString(database, wrong));
  testing::ProgramResult r = runProgram(p.run({"BATCH"}));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, kExitDatabaseUnopened) << p.log();
  EXPECT_NE(p.log().find("openHDB: "), std::string::npos) << p.log();
  EXPECT_NE(p.log().find("password authentication failed"), std::string::npos) << p.log();
  EXPECT_EQ(p.log().find(wrong), std::string::npos) << p.log();
  EXPECT_EQ(r.output.find(wrong), std::string::npos) << r.output;
  EXPECT_EQ(testing::countRows("postgresql:" + database, "select * from rupdate"), 0);
}

// A program killed (kill -9) in the middle of a writer pass on a server, after its delete of the
// period has reached the server and before its commit: that pass leaves the stored rows as they
// were, the passes before it left theirs whole, and one killed just after a commit leaves the new
// rows whole.
TEST(ProgramPostgres, AProgramKilledMidPassLeavesEachPassOldOrNew) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  testing::LoopbackHttpServer http;
  http.route("/nwis/iv/", "usgs/iv_two_params.rdb");
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "killed after the commit" : "killed before the commit");
    const std::string database = c.makeDatabase();
    const std::filesystem::path server = "postgresql:" + database;
    testing::execSql(
        server,
        "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
        "state) values ('1', 1101, 'Colorado R', 1, 'cfs', '60', 'AZ')");
    // The old rows: the window's unit values as an earlier run stored them.
    std::string old;
    for (int k = 0; k < 40; ++k)
      old += "insert into runit values (1101, " + testing::dateSql(45447 + k / 96.0) + ", 1, 2);";
    testing::execSql(server, old);
    ProgramFolder p({"USGS Server=" + http.base(), "USGS Service=NWIS", "START DATE=2024-06-05 13:15",
                     "Write Unit Values= True", "Write Hourly Avg= True", "Write Daily MaxMin= True"},
                    {"09380000; 1101; Flow; Colorado R; 0; 0; "});
    p.useConnection(c.connString(database));
    testing::ProgramRun run = p.run({"BATCH"});
    testing::killAt(run, committed ? "committed runit trace 0" : "committing runit trace 0");
    const testing::ProgramResult r = runProgram(run);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.signal, SIGKILL) << r.output << p.log();
    const int stored = testing::countRows(server, "select * from runit where datatype_site_id=1101");
    if (committed) {
      EXPECT_EQ(testing::countRows(server, "select * from runit where datatype_site_id=1101 and value=1"), 0);
      EXPECT_GT(stored, 40);
    } else {
      EXPECT_EQ(testing::countRows(server, "select * from runit where datatype_site_id=1101 and value=1"),
                40);
      EXPECT_EQ(stored, 40);
    }
    // The hourly pass ran before the unit pass and is whole either way.
    EXPECT_GT(testing::countRows(server, "select * from rhour where datatype_site_id=1101"), 0);
  }
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// Two programs run the same gauge lines into one server database at the same moment, round after
// round: a pass the server undoes for the other's sake runs again, so neither reports anything,
// and the series hold whole passes.
TEST(ProgramPostgres, TwoProgramsWritingTheSameSeriesAtOnceBothFinishWithoutAnError) {
  FW_REQUIRE_POSTGRES();
  PostgresCluster& c = *PostgresCluster::get();
  testing::LoopbackHttpServer http;
  http.route("/nwis/iv/", "usgs/iv_two_params.rdb");
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const std::string database = c.makeDatabase();
    std::string sites;
    std::vector<std::string> lines;
    for (int k = 0; k < 12; ++k) {
      const std::string dsid = std::to_string(1101 + k);
      sites += std::string(k ? ", " : "") + "('1" + std::to_string(k) + "', " + dsid +
               ", 'Colorado R', 1, 'cfs', '" + (k % 2 ? "65" : "60") + "', 'AZ')";
      lines.push_back("09380000; " + dsid + "; Flow; Colorado R; 0; 0; ");
    }
    testing::execSql(
        "postgresql:" + database,
        "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
        "state) values " +
            sites);
    std::vector<std::unique_ptr<ProgramFolder>> folders;
    for (int k = 0; k < 2; ++k) {
      folders.push_back(std::make_unique<ProgramFolder>(
          std::vector<std::string>{"USGS Server=" + http.base(), "USGS Service=NWIS",
                                   "START DATE=2024-06-05 13:15", "Write Unit Values= True",
                                   "Write Hourly Avg= True", "Write Daily Max= True"},
          lines));
      folders.back()->useConnection(c.connString(database));
    }
    testing::ProgramResult results[2];
    std::thread other([&] { results[1] = runProgram(folders[1]->run({"BATCH"})); });
    results[0] = runProgram(folders[0]->run({"BATCH"}));
    other.join();
    for (int k = 0; k < 2; ++k) {
      const std::string log = folders[static_cast<size_t>(k)]->log();
      EXPECT_EQ(results[k].status, 0) << log;
      EXPECT_EQ(log.find("Operation is not allowed"), std::string::npos) << log;
      EXPECT_EQ(log.find("serializ"), std::string::npos) << log;
      EXPECT_EQ(log.find("hdb"), std::string::npos) << log;
    }
    EXPECT_GT(testing::countRows("postgresql:" + database, "select * from rday where datatype_site_id=1101"),
              0);
  }
}

}  // namespace
}  // namespace fw
