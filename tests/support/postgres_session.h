#pragma once
// The store on a PostgreSQL server for a test: a session in batch mode on a new database of the
// tests' cluster, and its server connection.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/db/postgres_backend.h"
#include "support/postgres_cluster.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw::testing {

class PostgresSession : public ::testing::Test {
 protected:
  void SetUp() override {
    FW_REQUIRE_POSTGRES();
    s.run.BatchMode = true;
    file = openTestHdb(s, HdbEngine::AdoPostgres);
    server = dynamic_cast<db::PostgresBackend*>(s.store.HdbCnn.backend().get());
    ASSERT_NE(server, nullptr);
  }

  TestSession t;
  Session& s = t.s;
  std::filesystem::path file;
  db::PostgresBackend* server = nullptr;
};

}  // namespace fw::testing
