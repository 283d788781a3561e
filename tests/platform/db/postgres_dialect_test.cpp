#include <gtest/gtest.h>

#include "platform/db/connection_string.h"
#include "platform/db/dialect.h"
#include "platform/db/error.h"
#include "platform/vb/date.h"

namespace fw::db {
namespace {

const vb::VbDate kAt1315 = 45448 + (13 * 60 + 15) / 1440.0;  // 06/05/2024 13:15

TEST(PostgresDialect, AccessSqlIsCarriedOverForTheServer) {
  struct Case {
    std::string sql;
    bool apos;
    std::string expected;
  } cases[] = {
      {"date_time=#06/05/2024#", false, "date_time=TIMESTAMP '2024-06-05 00:00:00'"},
      {"date_time between '06/05/2024' and '06/05/2024  13:15'", true,
       "date_time between TIMESTAMP '2024-06-05 00:00:00' and TIMESTAMP '2024-06-05 13:15:00'"},
      {"x=#12/31/1899 06:00:00#", false, "x=TIMESTAMP '1899-12-31 06:00:00'"},
      {"name='O''Brien #1' and x='12'", true, "name='O''Brien #1' and x='12'"},
      {"select * from [rday$] where [my col]=1", false, "select * from rday where \"my col\"=1"},
      {"select note & \"-\" & value from rupdate", false, "select note || '-' || value from rupdate"},
      {"select top 5 value from rday order by value;", false,
       "select value from rday order by value limit 5;"},
      {"SELECT MAX(value) as maxrday FROM rday", false, "SELECT MAX(value) as maxrday FROM rday"},
      // Day numbers compared with a date column are that day's time stamps on the server.
      {"delete from rdaymax where datatype_site_id=1100 and date between 45447 and 45448;", true,
       "delete from rdaymax where datatype_site_id=1100 and date between TIMESTAMP '2024-06-04 00:00:00' and "
       "TIMESTAMP '2024-06-05 00:00:00';"},
      {"select * from mdaymin where run_id=1 and trace=2 and  datatype_site_id=7 and DATE BETWEEN 45447 AND "
       "45448 order by date_time;",
       false,
       "select * from mdaymin where run_id=1 and trace=2 and  datatype_site_id=7 and DATE BETWEEN TIMESTAMP "
       "'2024-06-04 00:00:00' AND TIMESTAMP '2024-06-05 00:00:00' order by date_time;"},
      {"select value from rday r where r.date_time>=45448.5 and date_time<>45449", false,
       "select value from rday r where r.date_time>=TIMESTAMP '2024-06-05 12:00:00' and "
       "date_time<>TIMESTAMP '2024-06-06 00:00:00'"},
      // Other numbers, and numbers not compared with a date column, stay.
      {"select date_time, value from rday where value between 1 and 2 and datatype_site_id=45447", false,
       "select date_time, value from rday where value between 1 and 2 and datatype_site_id=45447"},
      {"select * from rday where note='date = 5' and update_date=45447", false,
       "select * from rday where note='date = 5' and update_date=45447"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(translateAccessSql(c.sql, c.apos, SqlTarget::Postgres), c.expected) << c.sql;
}

TEST(PostgresDialect, AStatementThatCannotBeCarriedOverIsRefusedWhole) {
  for (const char* sql : {"date_time=#not a date#", "select 1 # 2"}) {
    try {
      translateAccessSql(sql, false, SqlTarget::Postgres);
      ADD_FAILURE() << sql;
    } catch (const vb::Error& e) {
      EXPECT_EQ(e.number(), err::FaultyCommand) << sql;
    }
  }
}

TEST(PostgresDialect, TimestampTextIsWholeSeconds) {
  EXPECT_EQ(timestampText(kAt1315 + 0.4 / 86400.0), "2024-06-05 13:15:00");
  EXPECT_EQ(timestampText(kAt1315 + 0.6 / 86400.0), "2024-06-05 13:15:01");
}

TEST(PostgresConnectionString, AdoKeysMapToLibpqKeywords) {
  using Params = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string conn;
    Params expected;
  } cases[] = {
      {"Provider=PostgreSQL;Data Source=127.0.0.1:5433;Location=hdb;User Id=hydro;Password=s3cret;",
       {{"host", "127.0.0.1"},
        {"port", "5433"},
        {"dbname", "hdb"},
        {"user", "hydro"},
        {"password", "s3cret"}}},
      {"Provider=PostgreSQL OLE DB Provider;Server=db.example.org;Port=5432;Initial "
       "Catalog=hdb;UID=h;PWD=p;sslmode=require",
       {{"host", "db.example.org"},
        {"port", "5432"},
        {"dbname", "hdb"},
        {"user", "h"},
        {"password", "p"},
        {"sslmode", "require"}}},
      {"provider=postgresql; host = [::1] ; database=hdb; Persist Security Info=False",
       {{"host", "::1"}, {"dbname", "hdb"}}},
      {"Provider=PostgreSQL;Data Source=h;Location=hdb;Options=-c synchronous_commit=on",
       {{"host", "h"}, {"dbname", "hdb"}, {"options", "-c synchronous_commit=on"}}},
      {"postgresql://hydro:pw@127.0.0.1:5433/hdb", {{"dbname", "postgresql://hydro:pw@127.0.0.1:5433/hdb"}}},
      // The program's own deadline on the server's answers: a key of its own, and a URI parameter
      // taken out of the URI libpq reads.
      {"Provider=PostgreSQL;Data Source=h;Location=hdb;Command Timeout=30;",
       {{"host", "h"}, {"dbname", "hdb"}, {"command_timeout", "30"}}},
      {"postgresql://h/hdb?command_timeout=30&sslmode=require",
       {{"dbname", "postgresql://h/hdb?sslmode=require"}, {"command_timeout", "30"}}},
      {"postgresql://h/hdb?sslmode=require&command_timeout=30",
       {{"dbname", "postgresql://h/hdb?sslmode=require"}, {"command_timeout", "30"}}},
      {"postgresql://h/hdb?command_timeout=30",
       {{"dbname", "postgresql://h/hdb"}, {"command_timeout", "30"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(postgresParameters(c.conn), c.expected) << c.conn;
    DataSourceSpec spec = parseConnectionString(c.conn);
    EXPECT_EQ(spec.kind, SourceKind::PostgresServer) << c.conn;
    EXPECT_TRUE(spec.aposDates) << c.conn;
  }
}

TEST(PostgresConnectionString, PasswordsAreMasked) {
  EXPECT_EQ(maskPassword("Provider=PostgreSQL;Data Source=h;User Id=u;Password=s3cret;"),
            "Provider=PostgreSQL;Data Source=h;User Id=u;Password=***;");
  EXPECT_EQ(maskPassword("Provider=PostgreSQL;PWD = s3cret;Location=hdb"),
            "Provider=PostgreSQL;PWD =***;Location=hdb");
  EXPECT_EQ(maskPassword("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;User Id=admin;Password=;"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;User Id=admin;Password=;");
  EXPECT_EQ(maskPassword("postgresql://hydro:s3cret@127.0.0.1:5433/hdb"),
            "postgresql://hydro:***@127.0.0.1:5433/hdb");
  EXPECT_EQ(maskPassword("postgresql://hydro@127.0.0.1/hdb"), "postgresql://hydro@127.0.0.1/hdb");
}

// A text that names some other connection (an engine's message, a request file's source) is
// masked by its shape too.
TEST(PostgresConnectionString, SecretShapesInAnyTextAreMasked) {
  const struct {
    const char* text;
    const char* masked;
  } cases[] = {
      {"could not parse postgresql://hydro:Pg-s3cret-91@[::1/hdb",
       "could not parse postgresql://hydro:***@[::1/hdb"},
      {"a: 'postgres://u:p:w@h/d' and http://x:y@z", "a: 'postgres://u:***@h/d' and http://x:***@z"},
      {"see http://example.org/a:b@c", "see http://example.org/a:b@c"},
      {"postgresql://hydro@h/d no secret", "postgresql://hydro@h/d no secret"},
      {"1postgresql://u:pw@h", "1postgresql://u:***@h"},
      {"PASSWORD = 'it s' ; pwd=\"q r\";Pwd=plain;x", "PASSWORD = *** ; pwd=***;Pwd=***;x"},
      {"password= 'unclosed and password=ok", "password= 'unclosed and password=***"},
      {"password=;pwd =", "password=;pwd ="},
  };
  for (const auto& c : cases) EXPECT_EQ(maskConnectionSecrets(c.text, ""), c.masked) << c.text;
}

TEST(PostgresConnectionString, AnUnknownProviderNamesTheOnesThatWork) {
  try {
    parseConnectionString("Provider=SQLOLEDB;Data Source=hydro;");
    ADD_FAILURE();
  } catch (const vb::Error& e) {
    EXPECT_EQ(e.number(), err::UnknownProvider);
    EXPECT_NE(e.description().find("PostgreSQL"), std::string::npos) << e.description();
  }
}

}  // namespace
}  // namespace fw::db
