// The program run unattended over inputs and surroundings that go wrong: each says what is wrong
// and ends with the exit status a scheduler can trust.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "app/launch.h"
#include "platform/db/sqlite_backend.h"
#include "platform/vb/strings.h"
#include "program_folder.h"
#include "run/walk/runstations.h"
#include "support/loopback_services.h"

namespace fw {
namespace {

using testing::ProgramFolder;
using testing::ProgramResult;
using testing::runProgram;
using testing::writeFile;

const std::vector<std::string> kLines = {"*---- comment; 0; c; c", "IF; 0; Always; ; rday; -1; 1=1"};
const std::string kConnection =
    "Database Connection String=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Flumewright_HDB.db;\r\n";
const std::string kStations =
    "Station_ID; Datatype_Site_ID; Datatype_Name; Site_Name\r\n*---- comment; 0; c; c\r\n";

struct BadInput {
  const char* name;
  std::function<void(ProgramFolder&)> prepare;
  int status;
  const char* said;  // on standard output or standard error, or in the error log
};

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void setup(ProgramFolder& p, const std::string& text) {
  writeFile(p.folder / "Flumewright_setup.txt", text);
}
std::filesystem::path setupPath(ProgramFolder& p) {
  return p.folder / "Flumewright_setup.txt";
}

// One case at least for each cause of the exit-status table (README, app/launch.h); the stop by a
// signal is in signal_test.cpp and the second run on a folder below.
const BadInput kBadInputs[] = {
    {"SetupLinkedToDevZero",
     [](ProgramFolder& p) {
       std::filesystem::remove(setupPath(p));
       std::filesystem::create_symlink("/dev/zero", setupPath(p));
     },
     kExitSetupUnusable, "is not a regular file"},
    {"SetupIsAFifo",
     [](ProgramFolder& p) {
       std::filesystem::remove(setupPath(p));
       ASSERT_EQ(mkfifo(setupPath(p).c_str(), 0644), 0);
     },
     kExitSetupUnusable, "is not a regular file"},
    {"SetupMissing", [](ProgramFolder& p) { std::filesystem::remove(setupPath(p)); }, kExitSetupUnusable,
     "Flumewright_setup.txt"},
    {"SetupOver64MB", [](ProgramFolder& p) { std::filesystem::resize_file(setupPath(p), 65 * 1024 * 1024); },
     kExitSetupUnusable, "more than a setup file can (64 MB)"},
    {"SetupEmpty", [](ProgramFolder& p) { setup(p, ""); }, kExitSetupUnusable, "the file is empty"},
    {"SetupUtf16", [](ProgramFolder& p) { setup(p, std::string("\xFF\xFEW\0r\0i\0t\0e\0", 12)); },
     kExitSetupUnusable, "is UTF-16 text"},
    {"SetupCutShort",
     [](ProgramFolder& p) { setup(p, "Write Dailys= True\r\n" + kConnection + kStations + "*---- comm"); },
     kExitSetupUnusable, "it may have been cut short"},
    {"SetupStoppedAtASecondConnectionLine",
     [](ProgramFolder& p) {
       setup(p, kConnection + kStations + kConnection + "*---- more; 0; c; c\r\nEND\r\n");
     },
     kExitSetupUnusable, "was not read whole: reading stopped at line 4"},
    {"StartDateThatIsNoDate",
     [](ProgramFolder& p) {
       setup(p, "START DATE=2024-13-45 25:00\r\n" + kConnection + kStations + "END\r\n");
     },
     kExitSetupUnusable, "line 1: START DATE= \"2024-13-45 25:00\" is not a date"},
    {"DataSourceWithNul",
     [](ProgramFolder& p) {
       setup(p, "Database Connection String=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Flumewright_HDB.db" +
                    std::string(1, '\0') + "x;\r\n" + kStations + "END\r\n");
     },
     kExitDatabaseUnopened, "openHDB: The data source holds a NUL character"},
    {"DatabaseFileMissing", [](ProgramFolder& p) { std::filesystem::remove(p.hdb); }, kExitDatabaseUnopened,
     "openHDB: "},
    {"WorkbookMissing",
     [](ProgramFolder& p) {
       p.useConnection(
           "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=Missing_HDB.xlsx;Extended Properties=Excel 12.0;");
     },
     kExitDatabaseUnopened, "openHDB: "},
    {"ServerThatDoesNotAnswer",
     [](ProgramFolder& p) {
       p.useConnection("Provider=PostgreSQL;Data Source=127.0.0.1:1;Location=hdb;User Id=hydro;Password=x;");
     },
     kExitDatabaseUnopened, "openHDB: "},
    {"TooManyBadStations",
     [](ProgramFolder& p) {
       setup(p, "Bad/Missing Stations Allowed=0\r\n" + kConnection + kStations +
                    "09380000; 1101; Flow; Colorado R; 0; 0; \r\nEND\r\n");
     },
     kExitCancelled, "1 station errors... Run canceled."},
    {"EveryLineFailedWithinTheAllowedNumber",
     [](ProgramFolder& p) {
       setup(
           p,
           kConnection + kStations +
               "09380000; 1101; Flow; Colorado R; 0; 0; \r\n09381000; 1102; Flow; Gila R; 0; 0; \r\nEND\r\n");
     },
     kExitStoredNothing, "Stored values for 0 of 2 station lines; 2 bad stations, 0 warnings."},
    {"DatabaseWithoutRupdate", [](ProgramFolder& p) { testing::execSql(p.hdb, "drop table rupdate;"); },
     kExitWriteFailed, "no such table: rupdate"},
    {"DatabaseEmpty",
     [](ProgramFolder& p) {
       std::filesystem::remove(p.hdb);
       writeFile(p.hdb, "");
     },
     kExitWriteFailed, "no such table"},
    {"ErrorLogCannotBeOpened",
     [](ProgramFolder& p) { std::filesystem::create_directory(p.folder / kErrorLogName); }, kExitWriteFailed,
     "cannot be written"},
    {"ErrorLogOnAFullDisk",
     [](ProgramFolder& p) { std::filesystem::create_symlink("/dev/full", p.folder / kErrorLogName); },
     kExitWriteFailed, "cannot be written"},
};

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, SaysWhatIsWrongAndEndsWithItsStatus) {
  const BadInput& c = GetParam();
  ProgramFolder p({}, kLines);
  c.prepare(p);
  auto run = p.run({"BATCH"});
  run.timeout = std::chrono::seconds(20);
  run.separateErrors = true;
  const ProgramResult r = runProgram(run);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, c.status) << r.output << r.errors;
  std::string log;
  if (std::filesystem::is_regular_file(p.folder / kErrorLogName)) log = p.log();
  EXPECT_TRUE(r.output.find(c.said) != std::string::npos || r.errors.find(c.said) != std::string::npos ||
              log.find(c.said) != std::string::npos)
      << "output: " << r.output << "\nerrors: " << r.errors << "\nlog: " << log;
  const bool started = log.find("B E G I N") != std::string::npos;
  if (!started && (c.status == kExitSetupUnusable || c.status == kExitDatabaseUnopened)) {
    // A run that never started says why on standard error, in one line a scheduler's mail shows.
    EXPECT_EQ(occurrences(r.errors, "\n"), 1) << r.errors;
    EXPECT_EQ(r.errors.rfind("Flumewright: ", 0), 0u) << r.errors;
    EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
  } else {
    // A run that started ends with its summary line on standard output.
    EXPECT_NE(("\n" + r.output).find("\nStored values for "), std::string::npos) << r.output;
  }
  // Only what is wrong is said, once, not a connection failure or a read failure that follows
  // from it.
  EXPECT_EQ(log.find("openHDB: Subscript out of range"), std::string::npos) << log;
  EXPECT_EQ(log.find("Provider cannot be found"), std::string::npos) << log;
  EXPECT_EQ(log.find("Type mismatch\r\n"), std::string::npos) << log;
  if (c.status == kExitDatabaseUnopened) {
    EXPECT_EQ(occurrences(log, "openHDB: "), 1) << log;
    EXPECT_EQ(log.find("B E G I N"), std::string::npos) << log;  // no run started
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reliability, AGoodRunEndsWithZeroAndBadStationsWithinTheLimitToo) {
  testing::LoopbackHttpServer http;
  http.route("/nwis/iv/", "usgs/iv_two_params.rdb");
  // The reply holds three hours of 06/04 (a day with too many readings missing, whatever its
  // minutes): the allowance keeps the good line good.
  ProgramFolder p({"USGS Server=" + http.base(), "USGS Service=NWIS", "START DATE=2024-06-05 13:15",
                   "Write Unit Values= True", "Percent Missing Allowed= 100"},
                  {"*---- comment; 0; c; c", "09380000; 1101; Flow; Colorado R; 0; 0; ",
                   "09381000; 1102; Flow; Gila R; 0; 0; "});
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code) "
      "values ('101', 1101, 'Colorado R', 1, 'cfs', '60')");
  const ProgramResult r = runProgram(p.run({"BATCH"}));
  EXPECT_EQ(r.status, kExitFinished) << r.output;
  EXPECT_EQ(p.count("Site not found in database table RSite."), 1) << p.log();
  EXPECT_EQ(p.count("Stored values for 1 of 2 station lines; 1 bad stations, 0 warnings."), 1) << p.log();
  EXPECT_EQ(p.count("F I N I S H E D  "), 1) << p.log();
}

// Many gauge lines fetched three at a time: the lines after the one at hand are looked at in
// batches, and each line still stores the values of its own site's reply, each reply fetched once.
TEST(Reliability, LinesFetchedAheadInBatchesEachStoreTheirOwnReplyFetchedOnce) {
  testing::LoopbackHttpServer http;
  const std::string fixture = testing::readFile(testing::fixturesFolder() / "usgs/iv_two_params.rdb");
  constexpr int kGauges = 23;
  std::vector<std::string> lines;
  std::string sites;
  for (int k = 1; k <= kGauges; ++k) {
    const std::string site = std::to_string(9380000 + k).insert(0, "0");
    const std::string dsid = std::to_string(1100 + k);
    // The site's reply: its own number and discharges k cfs above the fixture's.
    std::string reply;
    for (const std::string& row : vb::Split(fixture, "\n")) {
      std::vector<std::string> f = vb::Split(row, "\t");
      if (f.size() > 4 && f[0] == "USGS") {
        f[1] = site;
        f[4] = std::to_string(std::stoi(f[4]) + k);
        reply += vb::Join(f, "\t") + "\n";
      } else {
        reply += row + "\n";
      }
    }
    http.routeQueryText("/nwis/iv/", "sites=" + site, reply);
    if (k % 10 == 0) lines.push_back("*---- comment; 0; c; c");
    lines.push_back(site + "; " + dsid + "; Flow; Gauge " + dsid + "; 0; 0; ");
    sites +=
        std::string(sites.empty() ? "" : ", ") + "('" + dsid + "', " + dsid + ", 'Gauge', 1, 'cfs', '60')";
  }
  ProgramFolder p({"USGS Server=" + http.base(), "USGS Service=NWIS", "START DATE=2024-06-05 13:15",
                   "Write Unit Values= True", "Parallel Downloads=3", "Percent Missing Allowed= 100"},
                  lines);
  testing::execSql(
      p.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code) "
      "values " +
          sites);
  testing::ProgramRun run = p.run({"BATCH"});
  run.env["TZ"] = "America/Phoenix";  // the gauges' own clock (their rows are MST), as the run time
  const ProgramResult r = runProgram(run);
  EXPECT_EQ(r.status, kExitFinished) << r.output << p.log();
  EXPECT_EQ(p.count("Stored values for 23 of 23 station lines; 0 bad stations, 0 warnings."), 1) << p.log();
  for (int k = 1; k <= kGauges; ++k) {
    SCOPED_TRACE(k);
    const std::string site = std::to_string(9380000 + k).insert(0, "0");
    int asked = 0;
    for (const std::string& t : http.targets()) asked += t.find("sites=" + site) != std::string::npos;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(
        testing::countRows(p.hdb, "select * from runit where datatype_site_id=" + std::to_string(1100 + k) +
                                      " and value=" + std::to_string(19800 + k)),
        1);
  }
}

// An option the program does not know is never taken for a start: no window, no run, nothing in
// the folder; the usage goes to standard error.
TEST(Reliability, AnUnknownOptionPrintsTheUsageOnStandardErrorAndEndsWith64) {
  const std::vector<std::vector<std::string>> lines = {
      {"--bogus"}, {"--verison"}, {"--bogus", "BATCH"}, {"--verison", "--help"}, {"-x", "Batch"}};
  for (const auto& args : lines) {
    ProgramFolder p({}, kLines);
    auto run = p.run(args);
    run.separateErrors = true;
    run.env = {{"DISPLAY", ":77"}};  // a display is there: the option is refused before any window
    const ProgramResult r = runProgram(run);
    EXPECT_EQ(r.status, kExitUsage) << args.front();
    EXPECT_EQ(r.output, "") << args.front();
    EXPECT_EQ(r.errors.rfind("flumewright: unknown option " + args.front() + "\n", 0), 0u) << r.errors;
    EXPECT_NE(r.errors.find("Usage:"), std::string::npos) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(p.folder / kErrorLogName)) << args.front();
  }
}

// With a display the log pane is the window's, not the terminal's: the summary line still goes to
// standard output.
TEST(Reliability, WithADisplayTheBatchRunStillPrintsItsSummaryLine) {
  ProgramFolder p({}, {"*---- comment; 0; c; c", "09380000; 1101; Flow; Colorado R; 0; 0; "});
  auto run = p.run({"BATCH"});
  run.separateErrors = true;
  run.env = {{"DISPLAY", ":77"}, {"QT_QPA_PLATFORM", "minimal"}};
  const ProgramResult r = runProgram(run);
  EXPECT_EQ(r.status, kExitStoredNothing) << r.output << r.errors;
  EXPECT_EQ(r.output, "Stored values for 0 of 1 station lines; 1 bad stations, 0 warnings.\n") << r.errors;
}

// The first program holds the folder while it waits for the database (held by this test) to
// write rupdate row 0 after its finish line; a second program on the folder meanwhile does not
// start, and the first one's log stays whole.
TEST(Reliability, ASecondRunOnTheFolderDoesNotStartAndTheFirstLogStaysWhole) {
  ProgramFolder p({}, kLines);
  db::SqliteBackend holder(p.hdb, false);
  holder.run("BEGIN IMMEDIATE;");
  holder.run("insert into rday values (2002, 45000, 1, 2);");
  bool held = true;
  ProgramResult second;
  auto first = p.run({"BATCH"});
  first.timeout = std::chrono::seconds(30);
  first.whileRunning = [&](int) {
    if (!held || p.count("F I N I S H E D  ") == 0) return;
    second = runProgram(p.run({"BATCH"}));
    holder.run("COMMIT;");
    held = false;
  };
  const ProgramResult r = runProgram(first);
  if (held) holder.run("ROLLBACK;");
  EXPECT_FALSE(held);
  // The first run finished (its list of a comment and a condition runs no station line).
  EXPECT_EQ(r.status, kExitSetupErrors) << r.output;
  EXPECT_EQ(second.status, kExitFolderBusy) << second.output;
  EXPECT_NE(second.output.find(kAnotherRunText), std::string::npos) << second.output;
  EXPECT_EQ(p.count(kAnotherRunText), 1) << p.log();
  EXPECT_EQ(p.count("B E G I N  "), 1) << p.log();
  EXPECT_EQ(p.count("F I N I S H E D  "), 1) << p.log();
  EXPECT_EQ(testing::countRows(p.hdb, "select * from rupdate where datatype_site_id=0"), 1);
}

}  // namespace
}  // namespace fw
