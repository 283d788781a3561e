// The example's station list run by the program with "Check for Possible Bad Values= True": its
// percentage lets every reading of its lines pass, and a spike planted in one gauge's reply is
// what the check flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/launch.h"
#include "example_folder.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "run_program.h"
#include "session/error_log.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

// The Water Data API's reply for the example's gauge, 09380000 (DSID 1101).
const std::string kGaugeReply = "ogcapi/v1/collections/continuous/items/index.json";
// Its discharge at the crest of the day before the run, and the same reading ten times over.
const std::string kCrest = "\"time\": \"2024-06-04T23:00:00+00:00\",\n    \"value\": \"14500\"";
const std::string kSpike = "\"time\": \"2024-06-04T23:00:00+00:00\",\n    \"value\": \"145000\"";

// A copy of the example folder, its services on the local servers, the check as given.
struct CheckedExample : testing::ExampleCopy {
  CheckedExample(const testing::LoopbackHttpServer& http, const testing::LoopbackFtpServer& ftp,
                 const std::string& check)
      : ExampleCopy(http, ftp) {
    replaceInSetup("Check for Possible Bad Values= False", "Check for Possible Bad Values= " + check);
    makeDatabase();
  }
  std::vector<std::string> logLines() const { return vb::splitLines(log()); }
  // The stored series, table by table, as "dsid|date|value|source" rows.
  std::map<std::string, std::vector<std::string>> rows() const {
    std::map<std::string, std::vector<std::string>> t;
    testing::TestConnection c(folder / "Flumewright_HDB.db");
    for (const char* table : {"runit", "rhour", "rday", "rdaymax", "rdaymin"}) {
      const db::QueryResult r = c.run(std::string("select datatype_site_id, date_time, value, source from ") +
                                      table + " order by datatype_site_id, date_time");
      for (size_t row = 0; row < r.rowCount(); ++row) {
        std::string line;
        for (size_t k = 0; k < 4; ++k) line += (k ? "|" : "") + r.cells[row * 4 + k].toString();
        t[table].push_back(line);
      }
    }
    return t;
  }
};

TEST(ExampleBadValues, WithTheCheckOnTheExampleStoresItsReadingsAndFlagsOnlyAPlantedSpike) {
  const std::string gauge = vb::readAllBytes(testing::kExampleFolder / "services" / kGaugeReply);
  ASSERT_NE(gauge.find(kCrest), std::string::npos);
  testing::LoopbackFtpServer ftp(testing::kExampleFolder / "services");
  if (!ftp.running()) GTEST_SKIP() << "python3 with pyftpdlib is needed for the FTP tests";
  testing::LoopbackHttpServer http;
  testing::serveExampleServices(http);

  // The example as it comes, with the check on: every reading of every line passes.
  {
    CheckedExample on(http, ftp, "True");
    CheckedExample off(http, ftp, "False");
    for (const CheckedExample* e : {&on, &off}) {
      const testing::ProgramResult r = e->run();
      ASSERT_FALSE(r.timedOut);
      EXPECT_EQ(r.status, 0) << r.output;
    }
    for (const std::string& line : on.logLines()) {
      EXPECT_EQ(line.find("Possible Bad Value"), std::string::npos) << line;
      EXPECT_EQ(line.find("station canceled"), std::string::npos) << line;
    }
    const auto stored = on.rows();
    EXPECT_EQ(stored, off.rows());
    for (const int32_t dsid : testing::exampleLineDsids()) {
      const std::string key = std::to_string(dsid) + "|";
      bool found = false;
      for (const std::string& row : stored.at("runit")) found = found || row.rfind(key, 0) == 0;
      EXPECT_TRUE(found) << dsid << " has no unit values";
    }
  }

  // A spike of ten times the crest: the check flags it, and the reading after it, which is judged
  // against the spike a batch run keeps as it is. Nothing else is flagged; every value is stored
  // as it came, as with the check off.
  const std::string spiked = vb::Replace(gauge, kCrest, kSpike);
  for (const std::string& path : {"/" + kGaugeReply, "/" + kGaugeReply.substr(0, kGaugeReply.rfind('/') + 1),
                                  "/" + kGaugeReply.substr(0, kGaugeReply.rfind('/'))})
    http.routeText(path, spiked);
  CheckedExample on(http, ftp, "True");
  CheckedExample off(http, ftp, "False");
  for (const CheckedExample* e : {&on, &off}) {
    const testing::ProgramResult r = e->run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.output;
  }
  std::vector<std::string> flagged;
  for (const std::string& line : on.logLines())
    if (line.find("Possible Bad Value") != std::string::npos) flagged.push_back(line);
  ASSERT_EQ(flagged.size(), 2u) << vb::Join(on.logLines(), "\n");
  EXPECT_EQ(flagged[0].rfind("1101--09380000--Possible Bad Value 145000 cfs at ", 0), 0u) << flagged[0];
  EXPECT_EQ(flagged[1].rfind("1101--09380000--Possible Bad Value 14490 cfs at ", 0), 0u) << flagged[1];
  const auto stored = on.rows();
  EXPECT_EQ(stored, off.rows());
  bool spikeStored = false;
  for (const std::string& row : stored.at("runit"))
    spikeStored = spikeStored || (row.rfind("1101|", 0) == 0 && row.find("|145000|") != std::string::npos);
  EXPECT_TRUE(spikeStored);
}

// A percentage of 50 takes every changed reading after one above 20 as a possible bad value: ten
// of them end a line ("10 errors... station canceled."), which then stores nothing. Such a line is
// one of the run's failed lines: the summary counts it among the bad stations and says how many
// lines were canceled so, "Bad/Missing Stations Allowed" applies to it, and the status says it.
TEST(ExampleBadValues, LinesCanceledAfterTenPossibleBadValuesAreCountedAsFailedLines) {
  testing::LoopbackFtpServer ftp(testing::kExampleFolder / "services");
  if (!ftp.running()) GTEST_SKIP() << "python3 with pyftpdlib is needed for the FTP tests";
  testing::LoopbackHttpServer http;
  testing::serveExampleServices(http);
  const std::string summary =
      "Stored values for 3 of 10 station lines; 7 bad stations, 0 warnings; 7 station lines canceled after "
      "ten possible bad values.";

  CheckedExample within(http, ftp, "True");
  within.replaceInSetup("Possible Bad Value Change= 300%", "Possible Bad Value Change= 50%");
  const testing::ProgramResult r = within.run();
  ASSERT_FALSE(r.timedOut);
  const std::vector<std::string> lines = within.logLines();
  int canceled = 0;
  for (const std::string& line : lines)
    canceled += line.find("10 errors... station canceled.") != std::string::npos;
  EXPECT_EQ(canceled, 7) << within.log();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), summary), 1) << within.log();
  // Ten bad stations are allowed: the status is 0, and its last line says the allowance made it so.
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Status 0 because \"Bad/Missing Stations Allowed=10\" lets bad stations pass, not "
                          "because every line stored values: 7 of 10 station lines failed."),
            std::string::npos)
      << r.output;

  // Six allowed: the seventh canceled line cancels the run.
  CheckedExample beyond(http, ftp, "True");
  beyond.replaceInSetup("Possible Bad Value Change= 300%", "Possible Bad Value Change= 50%");
  beyond.replaceInSetup("Bad/Missing Stations Allowed=10", "Bad/Missing Stations Allowed=6");
  const testing::ProgramResult c = beyond.run();
  ASSERT_FALSE(c.timedOut);
  EXPECT_EQ(c.status, kExitCancelled) << c.output;
  EXPECT_NE(beyond.log().find("7 station errors... Run canceled."), std::string::npos) << beyond.log();
}

}  // namespace
}  // namespace fw
