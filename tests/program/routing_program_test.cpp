// A ROUTE station line run by the flumewright executable in batch mode, over stored unit values.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/db/dialect.h"
#include "platform/db/sqlite_backend.h"
#include "platform/vb/strings.h"
#include "run_program.h"
#include "session/error_log.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

constexpr int32_t kRunDay = 45448;  // 06/05/2024

// Runs the program in batch over the folder: how it ended and the error log it left.
std::pair<testing::ProgramResult, std::string> runBatch(const std::filesystem::path& folder) {
  testing::ProgramRun run;
  run.args = {"BATCH"};
  run.workingFolder = folder;
  testing::ProgramResult r = testing::runProgram(run);
  return {std::move(r), testing::readFile(folder / kErrorLogName)};
}

TEST(RoutingProgram, ARouteUnitLineStoresTheRoutedUnitValues) {
  testing::TempFolder folder;
  const std::filesystem::path hdb = testing::makeHdb(folder.path(), "Flumewright_HDB.db");
  testing::writeFile(
      folder / "Flumewright_setup.txt",
      "Write Unit Values= True\r\n"
      "START DATE=06/05/2024 12:00\r\n"
      "Database Connection String=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Flumewright_HDB.db;\r\n"
      "Station_ID; Datatype_Site_ID; Datatype_Name; Site_Name; base1; shift1; formula1\r\n"
      "ROUTE-unit; -1500; Flow; Routed R; ; ; \r\n"
      "END\r\n");
  testing::writeFile(
      folder / "route.txt",
      "Upper river to the town\r\nGET 1 1001 Upper\r\nROUTE Muskingum-Cunge reach.txt\r\nEND\r\n");
  testing::writeFile(folder / "reach.txt",
                     "Name\tFlow\tK\tX\tReaches\r\nlow\t100\t1\t0.2\t2\r\nhigh\t1000\t3\t0.1\t4\r\n");
  std::string sql =
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, state) "
      "values "
      "('500', -1500, 'Routed R', 1, 'cfs', 'route.txt', 'AZ');";
  // Five-minute inflows from two days before the run day to the day after: one flood wave.
  for (int k = 0; k <= 3 * 288; ++k)
    sql += "insert into runit values (1001, " + db::dayLiteral(vb::roundToSecond(kRunDay - 2 + k / 288.0)) +
           ", " + std::to_string(40 + 500 * std::exp(-std::pow((k - 608) / 40.0, 2))) + ", 2);";
  testing::execSql(hdb, "begin;" + sql + "commit;");

  const auto [r, log] = runBatch(folder.path());
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << log;

  // Routein.txt holds the routed values from the day before the run day on (the window reaches back
  // to it, the routing's warm-up a day further); runit holds them under the line's DSID with the
  // routing's source.
  const std::string routein = testing::readFile(folder / "Routein.txt");
  ASSERT_EQ(routein.substr(0, 18), "Routing from HDB\r\n") << log;
  std::vector<std::string> rows = vb::Split(routein.substr(18), "\n");
  rows.pop_back();
  ASSERT_EQ(rows.size(), 577u);
  EXPECT_EQ(vb::Split(rows.front(), "\t")[1], "2024-06-04 00:00");

  db::SqliteBackend b(hdb, true);
  db::QueryResult stored =
      b.run("select value, source from runit where datatype_site_id=-1500 order by date_time");
  ASSERT_GE(stored.rowCount(), 576u) << log << r.output;
  for (size_t i = 0; i < stored.rowCount(); ++i) {
    EXPECT_NEAR(stored.cells[i * 2].toDouble(), std::stod(vb::Split(rows[i], "\t")[2]), 1e-9) << i;
    EXPECT_EQ(stored.cells[i * 2 + 1].toInteger(), 10) << i;
  }
}

// Stored hourly flows of a routed line, by the minute of their time.
std::map<int64_t, double> routedFlows(const std::filesystem::path& hdb, int dsid) {
  db::SqliteBackend b(hdb, true);
  db::QueryResult q =
      b.run("select date_time, value from runit where datatype_site_id=" + std::to_string(dsid) +
            " order by date_time");
  std::map<int64_t, double> out;
  for (size_t i = 0; i < q.rowCount(); ++i)
    out[std::llround(q.cells[i * 2].toDate() * 1440)] = q.cells[i * 2 + 1].toDouble();
  return out;
}

// A reach and a reservoir routed on the clock: an inflow that misses its 06:00 to 08:00 peak is not
// routed as if the three hours were one step. The reach (K of 2.3 h) fills no three hours: its
// routed flows from the gap until it has forgotten it (6 K) are missing, and the log says so; after
// them they are the whole inflow's. The reservoir (K of 24 h and more at those flows) fills them on
// a straight line: its routed flows from the gap on are estimates, no further from the whole
// inflow's than the share of the gap it still holds (3 h of 24) of what the line misses of the
// peak. A -9999 row is no flow of -9999 (nor of 0): the hour is filled on a straight line between
// the hours either side, as the same reach routes an inflow with that hour filled.
TEST(RoutingProgram, AGapOrAMissingMarkInTheInflowIsRoutedOnTheClock) {
  testing::TempFolder folder;
  const std::filesystem::path hdb = testing::makeHdb(folder.path(), "Flumewright_HDB.db");
  const char* const methods[] = {"ROUTE Muskingum 2.3 0.15 2", "ROUTE Modpul dam.rat"};
  // Inflows: 1001 whole, 1002 without 06:00 to 08:00 of the run day, 1003 with -9999 at 07:00,
  // 1004 with 07:00 filled halfway between 06:00 and 08:00.
  const int inflows[] = {1001, 1002, 1003, 1004};
  std::string lines, sql;
  for (int m = 0; m < 2; ++m)
    for (int in : inflows) {
      const int dsid = -1600 - 10 * m - (in - 1000);
      const std::string file = "route" + std::to_string(-dsid) + ".txt";
      lines += "ROUTE-HOUR; " + std::to_string(dsid) + "; Flow; Routed; ; ; \r\n";
      testing::writeFile(folder / file,
                         "Routed\r\nGET 4 " + std::to_string(in) + " In\r\n" + methods[m] + "\r\nEND\r\n");
      sql +=
          "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
          "state) "
          "values ('" +
          std::to_string(-dsid) + "', " + std::to_string(dsid) + ", 'Routed', 1, 'cfs', '" + file +
          "', 'AZ');";
    }
  testing::writeFile(
      folder / "dam.rat",
      "Elev\tOutflow\tStorage\tCascades\r\n100\t0\t0\t1\r\n101\t50\t200\t1\r\n102\t150\t450\t2\r\n"
      "103\t300\t750\t3\r\n104\t500\t1100\t4\r\n105\t750\t1500\t5\r\n");
  testing::writeFile(
      folder / "Flumewright_setup.txt",
      "Write Unit Values= True\r\nSTART DATE=06/05/2024 12:00\r\n"
      "Database Connection String=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Flumewright_HDB.db;\r\n"
      "Station_ID; Datatype_Site_ID; Datatype_Name; Site_Name; base1; shift1; formula1\r\n" +
          lines + "END\r\n");
  // Hourly from two days before the run day to the day after, a flood peaking at 07:00 of the run day.
  const int peak = 2 * 24 + 7;
  auto flow = [&](int k) { return 40 + 400 * std::exp(-std::pow((k - peak) / 3.0, 2)); };
  for (int k = 0; k <= 3 * 24; ++k) {
    const std::string when = db::dayLiteral(vb::roundToSecond(kRunDay - 2 + k / 24.0));
    auto row = [&](int dsid, double v) {
      sql += "insert into rhour values (" + std::to_string(dsid) + ", " + when + ", " + std::to_string(v) +
             ", 2);";
    };
    row(1001, flow(k));
    if (k < peak - 1 || k > peak + 1) row(1002, flow(k));
    row(1003, k == peak ? -9999 : flow(k));
    row(1004, k == peak ? (flow(k - 1) + flow(k + 1)) / 2 : flow(k));
  }
  testing::execSql(hdb, "begin;" + sql + "commit;");

  const auto [r, log] = runBatch(folder.path());
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << log;

  const int64_t gapStart = std::llround((kRunDay + 6 / 24.0) * 1440);
  const double lineMisses = flow(peak) - flow(peak - 2);  // the line across the gap is flat
  for (int m = 0; m < 2; ++m) {
    const int base = -1600 - 10 * m;
    const auto whole = routedFlows(hdb, base - 1), gap = routedFlows(hdb, base - 2),
               mark = routedFlows(hdb, base - 3), filled = routedFlows(hdb, base - 4);
    ASSERT_GE(whole.size(), 48u) << methods[m] << log;
    // The -9999 hour routed as the hour filled halfway.
    EXPECT_EQ(mark.size(), filled.size()) << methods[m];
    for (const auto& [minute, value] : filled) {
      ASSERT_TRUE(mark.count(minute)) << methods[m] << " " << minute;
      EXPECT_NEAR(mark.at(minute), value, 1e-6) << methods[m] << " " << minute;
    }
    // Before the gap the whole inflow's flows.
    ASSERT_FALSE(gap.empty()) << methods[m] << log;
    for (const auto& [minute, value] : gap) {
      ASSERT_TRUE(whole.count(minute));
      if (minute < gapStart) {
        EXPECT_NEAR(value, whole.at(minute), 1e-6) << methods[m] << " " << minute;
      } else if (m == 0) {
        EXPECT_GE(minute, gapStart + (3 + 6 * 2.3) * 60) << methods[m];
        EXPECT_NEAR(value, whole.at(minute), 0.01 * whole.at(minute)) << methods[m] << " " << minute;
      } else {
        EXPECT_LE(std::fabs(value - whole.at(minute)), lineMisses * 3 / 24) << methods[m] << " " << minute;
      }
    }
    if (m == 1) {
      EXPECT_EQ(gap.size(), whole.size()) << log;
    }
  }
  EXPECT_NE(log.find("GET 1002: no value from 06/05/2024 06:00 to 06/05/2024 08:00"), std::string::npos)
      << log;
  EXPECT_NE(log.find("GET 1003: 1 value missing on the 1-hour step"), std::string::npos) << log;
}

}  // namespace
}  // namespace fw
