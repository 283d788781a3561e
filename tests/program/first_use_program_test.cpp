// A new user's first runs, as cron or a terminal sees them: the five failures a first start meets
// say their fixed text and then the next step, and a setup file that ran nothing, was cut short or
// had errors never ends with status 0; when bad stations within "Bad/Missing Stations Allowed"
// made the status 0, the run's last line says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/launch.h"
#include "program_folder.h"
#include "run_program.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::LoopbackHttpServer;
using testing::ProgramFolder;
using testing::ProgramResult;
using testing::runProgram;

const std::string kConnection =
    "Database Connection String=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Flumewright_HDB.db;\r\n";
const std::string kHeader = "Station_ID; Datatype_Site_ID; Datatype_Name; Site_Name\r\n";
const std::string kRsite =
    "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, source, "
    "state) values ";

void writeSetup(const ProgramFolder& p, const std::string& text) {
  testing::writeFile(p.folder / "Flumewright_setup.txt", text);
}

ProgramResult runBatch(const ProgramFolder& p) {
  auto run = p.run({"BATCH"});
  run.separateErrors = true;
  run.timeout = std::chrono::seconds(30);
  return runProgram(run);
}

std::string logOf(const ProgramFolder& p) {
  return std::filesystem::exists(p.folder / kErrorLogName) ? p.log() : std::string();
}

struct StartCase {
  const char* name;
  std::function<void(ProgramFolder&, const LoopbackHttpServer&)> prepare;
  int status;
  std::vector<std::string> said;  // each in standard error or the error log, in this order
};

// A missing setup file's next step: the example folder to copy where the program finds one from
// its own place (an install's share/flumewright/example, or example/ of the checkout it was built
// in), else where to look for it; the build folder may be anywhere.
std::vector<std::string> missingSetupSaid() {
  const std::filesystem::path above =
      (std::filesystem::path(FLUMEWRIGHT_EXE).parent_path() / "..").lexically_normal();
  const std::filesystem::path share = above / "share" / "flumewright";
  for (const auto& [schema, example] : {std::pair{share / "hdb_schema.sql", share / "example"},
                                        std::pair{above / "example" / "hdb_schema.sql", above / "example"}}) {
    if (!std::filesystem::is_regular_file(schema)) continue;
    if (std::filesystem::is_regular_file(example / "Flumewright_setup.txt"))
      return {"Flumewright_setup.txt: File not found.", "Make a program folder from the example: cp -r ",
              example.string() + "/. ", "FLUMEWRIGHT_HOME"};
    break;
  }
  return {
      "Flumewright_setup.txt: File not found.",
      "Make a program folder from the example (share/flumewright/example/ of the install, example/ of the "
      "checkout)",
      "FLUMEWRIGHT_HOME"};
}

// Each failure's own text first, then what to do about it.
const StartCase kStartCases[] = {
    {"DatabaseFileMissing",
     [](ProgramFolder& p, const LoopbackHttpServer&) { std::filesystem::remove(p.hdb); },
     kExitDatabaseUnopened,
     {"openHDB: Could not find file '",
      "Flumewright_HDB.db'. Make the database from the HDB schema: sqlite3 ", "Flumewright_HDB.db < ",
      "hdb_schema.sql"}},
    {"NoConnectionLine",
     [](ProgramFolder& p, const LoopbackHttpServer&) {
       writeSetup(p,
                  "Write Dailys= True\r\n" + kHeader + "09380000; 1101; Flow; Colorado R; 0; 0; \r\nEND\r\n");
     },
     kExitDatabaseUnopened,
     {"openHDB: Subscript out of range.",
      "Flumewright_setup.txt has no \"Database Connection String=\" line: add one before the station list",
      "Database Connection String=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Flumewright_HDB.db;"}},
    {"SetupFileMissing",
     [](ProgramFolder& p, const LoopbackHttpServer&) {
       std::filesystem::remove(p.folder / "Flumewright_setup.txt");
     },
     kExitSetupUnusable, missingSetupSaid()},
    {"SiteNotInRsite",
     [](ProgramFolder& p, const LoopbackHttpServer&) {
       writeSetup(p, kConnection + kHeader + "09380000; 1101; Flow; Colorado R; 0; 0; \r\nEND\r\n");
     },
     kExitStoredNothing,
     {"1101 Site not found in database table RSite. Add a row for DSID 1101 to table rsite: with SQL as the "
      "example's hdb_sites.sql does (sqlite3 ",
      "\"Copy to RSITE\" in the station-list editor"}},
    {"StationTheServicesDoNotKnow",
     [](ProgramFolder& p, const LoopbackHttpServer& http) {
       writeSetup(p, "START DATE=2024-06-05 13:15\r\nSNOTEL Server=" + http.base() +
                         "\r\nCDEC Server=" + http.base() + "\r\n" + kConnection + kHeader +
                         "999; 23106; SWE; Snowslide; 0; 0; \r\nXYZ; 1102; Flow; Nowhere; 0; 0; \r\nEND\r\n");
       testing::execSql(p.hdb, kRsite +
                                   "('106', 23106, 'Snowslide', 23, 'in', 'WTEQ', '999', 'AZ'), "
                                   "('102', 1102, 'Nowhere', 1, 'cfs', '20', NULL, 'CA')");
     },
     kExitStoredNothing,
     {"999 23106 No data retrieved. SNOTEL does not know station 999:AZ:SNTL (its report service answered "
      "404 "
      "Not Found)",
      "XYZ 1102 No data retrieved. CDEC does not know station XYZ (or sensor 20 at it)"}},
};

class StartFailureTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartFailureTest, SaysItsOwnTextAndThenTheNextStep) {
  const StartCase& c = GetParam();
  LoopbackHttpServer http;
  // SNOTEL's report service has no such station (404); CDEC's servlet answers its header alone.
  http.routeText(
      "/dynamicapp/req/CSVDataServlet",
      "STATION_ID,DURATION,SENSOR_NUMBER,SENSOR_TYPE,DATE TIME,OBS DATE,VALUE,DATA_FLAG,UNITS\r\n");
  ProgramFolder p({}, {"*---- comment; 0; c; c"});
  c.prepare(p, http);
  const ProgramResult r = runBatch(p);
  EXPECT_EQ(r.status, c.status) << r.output << r.errors;
  const std::string said = r.errors + logOf(p);
  std::size_t at = 0;
  for (const std::string& text : c.said) {
    const std::size_t found = said.find(text, at);
    EXPECT_NE(found, std::string::npos) << "\"" << text << "\" in\n" << said;
    if (found != std::string::npos) at = found + text.size();
  }
  // A start that failed says it on standard error, where cron's mail shows it.
  EXPECT_EQ(r.errors.rfind("Flumewright: ", 0), 0u) << r.errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, StartFailureTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SetupCase {
  const char* name;
  std::string setup;  // the whole setup file, before END
  int status;
  std::string said;  // on standard error
  bool runs;         // a run begins
};

// One gauge the loopback server answers (09380000, site 1101 in rsite), so a run that goes ahead
// stores values.
const std::string kGoodLine = "09380000; 1101; Flow; Colorado R; 0; 0; \r\n";

std::vector<SetupCase> setupCases(const std::string& server) {
  const std::string keys =
      "START DATE=2024-06-05 13:15\r\nUSGS Server=" + server + "\r\nUSGS Service=NWIS\r\n";
  return {
      {"OnlyStationLineWrittenWithCommas",
       keys + kConnection + kHeader + "09380000, 1101, Flow, Colorado R, 0, 0\r\nEND\r\n", kExitSetupUnusable,
       "holds no station line (a line of at least four fields separated by \";\" after the header line), so "
       "there is nothing to run: Flumewright_setup.txt line 8: \"09380000, 1101, Flow, Colorado R, 0, 0\" "
       "has no "
       "\";\"",
       false},
      {"CutShortWithoutEnd", keys + kConnection + kHeader + kGoodLine + "*---- comm", kExitSetupUnusable,
       "ends in the middle of a line without an END line; it may have been cut short, so no run starts",
       false},
      {"AnUnknownKey", "Write Dialys= True\r\n" + keys + kConnection + kHeader + kGoodLine + "END\r\n",
       kExitSetupErrors,
       "Flumewright: Flumewright_setup.txt has 1 error (the lines it could read ran): Flumewright_setup.txt "
       "line "
       "3: unknown key \"Write Dialys\"",
       true},
      {"OnlyComments",
       keys + kConnection + kHeader + "*---- a comment; 0; c; c\r\n*---- another; 0; c; c\r\nEND\r\n",
       kExitSetupErrors, "no station line ran (each line was a comment or was passed over by an IF line)",
       true},
  };
}

TEST(FirstUse, ASetupFileThatRanNothingWasCutShortOrHadErrorsEndsWithAStatusAndSaysWhy) {
  LoopbackHttpServer http;
  http.route("/nwis/iv/", "usgs/iv_two_params.rdb");
  for (const SetupCase& c : setupCases(http.base())) {
    SCOPED_TRACE(c.name);
    ProgramFolder p({}, {});
    testing::execSql(p.hdb, kRsite + "('101', 1101, 'Colorado R', 1, 'cfs', '60', NULL, 'AZ')");
    writeSetup(p, "Write Dailys= True\r\nWrite Unit Values= True\r\n" + c.setup);
    const ProgramResult r = runBatch(p);
    EXPECT_EQ(r.status, c.status) << r.output << r.errors;
    EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
    const std::string log = logOf(p);
    EXPECT_EQ(log.find("B E G I N") != std::string::npos, c.runs) << log;
    if (!c.runs) {
      EXPECT_EQ(testing::countRows(p.hdb, "select * from runit"), 0);
    }
  }
}

// Seven stations, six of which fail (their sites are not in rsite): "Bad/Missing Stations
// Allowed=10" lets the run end with 0, and its last line says that the allowance did it.
TEST(FirstUse, BadStationsWithinTheAllowanceSayTheyMadeTheStatusZero) {
  LoopbackHttpServer http;
  http.route("/nwis/iv/", "usgs/iv_two_params.rdb");
  std::vector<std::string> lines = {"09380000; 1101; Flow; Colorado R; 0; 0; "};
  for (int i = 2; i <= 7; ++i)
    lines.push_back("0938100" + std::to_string(i) + "; 110" + std::to_string(i) + "; Flow; Gauge " +
                    std::to_string(i) + "; 0; 0; ");
  // The good line's reply holds three hours of 06/04: the allowance of missing readings keeps it good.
  ProgramFolder p(
      {"USGS Server=" + http.base(), "USGS Service=NWIS", "START DATE=2024-06-05 13:15",
       "Write Unit Values= True", "Bad/Missing Stations Allowed=10", "Percent Missing Allowed= 100"},
      lines);
  testing::execSql(p.hdb, kRsite + "('101', 1101, 'Colorado R', 1, 'cfs', '60', NULL, 'AZ')");
  const ProgramResult r = runBatch(p);
  EXPECT_EQ(r.status, kExitFinished) << r.output << r.errors;
  EXPECT_NE(r.output.find("Stored values for 1 of 7 station lines; 6 bad stations, 0 warnings.\n"),
            std::string::npos)
      << r.output;
  std::string last = r.output;
  while (!last.empty() && last.back() == '\n') last.pop_back();
  last = last.substr(last.rfind('\n') + 1);
  EXPECT_EQ(
      last,
      "Status 0 because \"Bad/Missing Stations Allowed=10\" lets bad stations pass, not because every line "
      "stored values: 6 of 7 station lines failed. Set it to the number of failing lines this list may "
      "have.");
  EXPECT_EQ(r.errors, "");

  // Every line stored values: no such line.
  ProgramFolder good({"USGS Server=" + http.base(), "USGS Service=NWIS", "START DATE=2024-06-05 13:15",
                      "Write Unit Values= True", "Percent Missing Allowed= 100"},
                     {lines.front()});
  testing::execSql(good.hdb, kRsite + "('101', 1101, 'Colorado R', 1, 'cfs', '60', NULL, 'AZ')");
  const ProgramResult ok = runBatch(good);
  EXPECT_EQ(ok.status, kExitFinished) << ok.output << ok.errors;
  EXPECT_EQ(ok.output.find("Bad/Missing Stations Allowed"), std::string::npos) << ok.output;
}

}  // namespace
}  // namespace fw
