#pragma once
// A program test run over each store a folder may keep its series in: its SQLite file, or a
// database on the tests' PostgreSQL server, where a line's select is a trip to the server. The
// server's database logs the statements it runs, for the test to count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <regex>
#include <string>

#include "platform/vb/date.h"
#include "program_folder.h"
#include "support/postgres_cluster.h"
#include "support/test_hdb.h"

namespace fw::testing {

enum class Store { File, Server };

class OnStores : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    if (GetParam() == Store::Server) FW_REQUIRE_POSTGRES();
  }
  // Points the folder at a new database on the server, for the server's runs, which logs the
  // statements it runs there. Before the folder's rows are made.
  void place(ProgramFolder& p) {
    if (GetParam() == Store::File) return;
    PostgresCluster& c = *PostgresCluster::get();
    const std::string database = c.makeDatabase();
    c.exec("postgres", "ALTER DATABASE " + database + " SET log_statement = 'all'");
    logFrom_ = c.serverLog().size();
    p.hdb = "postgresql:" + database;
    p.useConnection(c.connString(database));
  }
  // How many statements the server ran since the folder was placed there that `pattern` (a regular
  // expression) finds in (none on a file).
  int serverRan(const std::string& pattern) const {
    if (GetParam() == Store::File) return 0;
    const std::string log = PostgresCluster::get()->serverLog().substr(logFrom_);
    const std::regex r(pattern);
    int n = 0;
    for (size_t at = 0; at < log.size();) {
      const size_t end = std::min(log.find('\n', at), log.size());
      const std::string line = log.substr(at, end - at);
      if (line.find("LOG:  ") != std::string::npos && std::regex_search(line, r)) ++n;
      at = end + 1;
    }
    return n;
  }

 private:
  size_t logFrom_ = 0;
};

inline std::string storeName(const ::testing::TestParamInfo<Store>& i) {
  return i.param == Store::File ? "File" : "Server";
}

// The condition of a row stored at a time (to the second), in SQL every engine takes.
inline std::string storedAt(vb::VbDate when) {
  const vb::VbDate second = 1.0 / 86400;
  return "date_time between " + dateSql(when - second) + " and " + dateSql(when + second);
}

// The selects a line sends of its own about its series' stored unit values, as the server logs
// them (a recordset's select reads each row's ctid too, and a select the connection has seen before
// goes with its numbers as parameters): its last stored reading (where its catch-up reaches back
// to; a held total's first select), the value at that time (a held total's second), the rain stored
// at its readings (a total kept as increments).
inline constexpr const char* kOwnUnitSelects[] = {
    R"(: select max\(date_time\) from runit where datatype_site_id=)",
    R"(: select (ctid, )?value from runit where datatype_site_id=\S+ and date_time > )",
    R"(: select (ctid, )?date_time, value from runit where datatype_site_id=)",
};

// The selects a run asks its lines' questions with, together before the walk.
inline constexpr const char* kSelectsAhead = ": select k\\.d, ";

}  // namespace fw::testing
