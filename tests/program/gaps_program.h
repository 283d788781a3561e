#pragma once
// The computed-gaps program tests' folder: station lines over hourly series stored straight into
// the database, a batch run of the flumewright executable, and the rows it stored with their
// sources.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "platform/db/dialect.h"
#include "platform/db/sqlite_backend.h"
#include "run/alerts/flood_alerts.h"
#include "run_program.h"
#include "session/error_log.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw::testing {

inline constexpr int32_t kRunDay = 45448;  // 06/05/2024
inline constexpr int kHours = 3 * 24 + 1;  // hourly from two days before the run day to the day after

// The documented error of a routed value that rests on a filled stretch, against the routing of
// the whole series.
inline constexpr double kRoutedError = 0.05;

inline constexpr double kNone = std::numeric_limits<double>::quiet_NaN();  // no row

inline vb::VbDate hourAt(int k) {
  return vb::roundToSecond(kRunDay - 2 + k / 24.0);
}
inline int64_t minuteOf(vb::VbDate t) {
  return std::llround(t * 1440);
}

struct StoredRow {
  double value = 0;
  int source = 0;
};

struct GapsProgram {
  testing::TempFolder folder;
  std::filesystem::path hdb = testing::makeHdb(folder.path(), "Flumewright_HDB.db");
  std::string log, alerts;
  int status = -1;

  void setup(const std::string& settings, const std::string& lines) {
    testing::writeFile(
        folder / "Flumewright_setup.txt",
        settings +
            "Write Unit Values= True\r\n"
            "Database Connection String=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Flumewright_HDB.db;\r\n"
            "Station_ID; Datatype_Site_ID; Datatype_Name; Site_Name; base1; shift1; formula1\r\n" +
            lines + "END\r\n");
  }
  void site(int dsid, const std::string& parameterCode) {
    testing::execSql(hdb,
                     "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, "
                     "parameter_code, state) values ('" +
                         std::to_string(-dsid) + "', " + std::to_string(dsid) + ", 'Computed', 1, 'cfs', '" +
                         parameterCode + "', 'AZ');");
  }
  // A routed line over one inflow: its routing file holds the GET and the route.
  void routedLine(int dsid, int inflow, const std::string& route) {
    const std::string file = "route" + std::to_string(-dsid) + ".txt";
    testing::writeFile(folder / file,
                       "Routed\r\nGET 4 " + std::to_string(inflow) + " In\r\n" + route + "\r\nEND\r\n");
    site(dsid, file);
  }
  // Hourly values k = 0..kHours-1 at hourAt(k) for which `value` gives one (NaN: no row).
  void storeHours(int dsid, const std::function<double(int)>& value) {
    std::string sql;
    for (int k = 0; k < kHours; ++k) {
      const double v = value(k);
      if (std::isnan(v)) continue;
      sql += "insert into rhour values (" + std::to_string(dsid) + ", " + db::dayLiteral(hourAt(k)) + ", " +
             std::to_string(v) + ", 2);";
    }
    testing::execSql(hdb, "begin;" + sql + "commit;");
  }
  // A batch run in the folder (with `env` on top of this process's environment): its exit status,
  // error log and alert log.
  void run(const std::map<std::string, std::string>& env = {}) {
    testing::ProgramRun batch;
    batch.args.emplace_back("BATCH");
    batch.workingFolder = folder.path();
    batch.env = env;
    const testing::ProgramResult result = testing::runProgram(batch);
    ASSERT_FALSE(result.timedOut);
    status = result.status;
    log = testing::readFile(folder / kErrorLogName);
    if (std::filesystem::exists(folder / kAlertLogName)) alerts = testing::readFile(folder / kAlertLogName);
  }
  // Stored rows of a table for a DSID, by the minute of their time.
  std::map<int64_t, StoredRow> stored(const std::string& table, int dsid) const {
    db::SqliteBackend b(hdb, true);
    db::QueryResult q = b.run("select date_time, value, source from " + table +
                              " where datatype_site_id=" + std::to_string(dsid) + " order by date_time");
    std::map<int64_t, StoredRow> out;
    for (size_t i = 0; i < q.rowCount(); ++i)
      out[minuteOf(q.cells[i * 3].toDate())] = {q.cells[i * 3 + 1].toDouble(),
                                                static_cast<int>(q.cells[i * 3 + 2].toInteger())};
    return out;
  }
};

}  // namespace fw::testing
