// Outside-model lines run by the flumewright executable in batch mode: shell lines with dummy
// model programs, the SWMM engine and HEC-DSS through the fake libraries the tests build, and
// GET-SWMM lines over results files.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "app/launch.h"
#include "platform/db/sqlite_backend.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "run_program.h"
#include "session/error_log.h"
#include "support/swmm_out_writer.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

constexpr int32_t kRunDay = 45448;  // 06/05/2024

struct ModelsProgram {
  testing::TempFolder folder;
  std::filesystem::path hdb = testing::makeHdb(folder.path(), "Flumewright_HDB.db");
  std::string log, output;
  int status = -1;
  std::chrono::steady_clock::duration took{};
  int allowedBad = 5;  // "Bad/Missing Stations Allowed="

  std::string path(const std::string& name) const { return (folder / name).string(); }
  void setup(const std::string& settings, const std::string& lines) {
    testing::writeFile(
        folder / "Flumewright_setup.txt",
        "Write Unit Values= True\r\nBad/Missing Stations Allowed=" + std::to_string(allowedBad) +
            "\r\nSTART DATE=06/05/2024 12:00\r\n" + settings +
            "Database Connection String=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Flumewright_HDB.db;\r\n"
            "Station_ID; Datatype_Site_ID; Datatype_Name; Site_Name; base1; shift1; formula1\r\n" +
            lines + "END\r\n");
  }
  // A site row; data type 25 keeps six decimals of a stored value.
  void site(int dsid, const std::string& parameterCode, int datatype = 25, const std::string& state = "NV") {
    testing::execSql(
        hdb,
        "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
        "state) values ('" +
            std::to_string(dsid) + "', " + std::to_string(dsid) + ", 'Site', " + std::to_string(datatype) +
            ", 'cfs', '" + parameterCode + "', '" + state + "');");
  }
  std::string script(const std::string& name, const std::string& body) const {
    vb::writeAllBytes(folder / name, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
    return path(name);
  }
  void run(const std::map<std::string, std::string>& env = {}) {
    testing::ProgramRun r;
    r.args = {"BATCH"};
    r.workingFolder = folder.path();
    r.env = env;
    const auto started = std::chrono::steady_clock::now();
    const testing::ProgramResult result = testing::runProgram(r);
    took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result.timedOut);
    status = result.status;
    output = result.output;
    log = testing::readFile(folder / kErrorLogName);
  }
  std::vector<std::pair<double, double>> stored(int dsid, const std::string& table = "runit") const {
    db::SqliteBackend b(hdb, true);
    db::QueryResult q = b.run("select date_time, value from " + table +
                              " where datatype_site_id=" + std::to_string(dsid) + " order by date_time");
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < q.rowCount(); ++i)
      out.emplace_back(q.cells[i * 2].toDouble(), q.cells[i * 2 + 1].toDouble());
    return out;
  }
};

bool processGone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  return vb::readAllBytes("/proc/" + std::to_string(pid) + "/stat").find(") Z") != std::string::npos;
}

TEST(ModelsProgram, AShellLineRunsAProgramWhoseFileTheNextComputeLineImports) {
  ModelsProgram p;
  // The program writes two hourly readings of the run day into a database of its own.
  const std::string obs = p.path("obs.db");
  const std::string maker =
      p.script("make obs.sh", "sqlite3 \"$1\" \"create table obs (t real, v real); insert into obs values (" +
                                  std::to_string(kRunDay + 5 / 24.0) + ", 7.5), (" +
                                  std::to_string(kRunDay + 6 / 24.0) + ", 8.5);\"");
  testing::writeFile(p.folder / "req.txt",
                     "Title: obs\r\nTable: rhour\r\nSource: " + testing::sqliteConnString(obs) +
                         "\r\nQuery: select t, v from obs where t between #DAY1# and #DAY2#\r\n");
  p.site(-4004, "req.txt");
  p.setup("", "SHELL-\"" + maker + "\"; 0; Model; Maker; 0; " + obs +
                  "; \r\nCOMPUTE-GET-HOUR; -4004; Flow; Imported; ; ; \r\n");
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;
  const auto rows = p.stored(-4004);
  ASSERT_EQ(rows.size(), 2u) << p.log << p.output;
  EXPECT_NEAR(rows[0].second, 7.5, 1e-9);
  EXPECT_NEAR(rows[1].second, 8.5, 1e-9);
  EXPECT_NE(p.output.find("Shelled..."), std::string::npos) << p.output;
  EXPECT_NE(p.log.find(" Shell \""), std::string::npos) << p.log;  // the batch line with the command
}

// Nothing the program started outlives the limit, also what it started in a session of its own;
// the line that did not run its model to the end counts as a bad station.
TEST(ModelsProgram, AProgramThatHangsIsEndedAtTheShellTimeoutAndTheRunGoesOn) {
  ModelsProgram p;
  const std::string hang =
      p.script("hang.sh", "sleep 120 &\necho $! > \"" + p.path("child.pid") +
                              "\"\nsetsid sleep 120 &\necho $! > \"" + p.path("own.pid") + "\"\nwait");
  const std::string after = p.script("after.sh", "echo done > \"" + p.path("after.txt") + "\"");
  p.setup("Shell Timed Out Minutes=0.1\r\n",
          "SHELL-" + hang + "; 0; Model; Hang; 0; ; \r\nSHELL-" + after + "; 0; Model; After; 0; ; \r\n");
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;
  EXPECT_NE(p.log.find("Shell timed out minutes 0.1: " + hang + " was ended."), std::string::npos) << p.log;
  EXPECT_NE(p.log.find("; 1 bad stations, 0 warnings."), std::string::npos) << p.log;
  EXPECT_GE(p.took, std::chrono::seconds(5));
  EXPECT_LT(p.took, std::chrono::seconds(25));
  for (const char* pid : {"child.pid", "own.pid"})
    EXPECT_TRUE(processGone(static_cast<pid_t>(std::stol(vb::Trim(testing::readFile(p.folder / pid))))))
        << pid;
  EXPECT_EQ(testing::readFile(p.folder / "after.txt"), "done\n");
}

// A model line that did not run its model counts as a bad station whatever model it names (they
// all stand under DSID 0): with none allowed, the first one cancels the run, and the exit status
// says so. The batch line of each shell line gives the time since the run started, not since the
// run's data time ("START DATE" lies years back).
TEST(ModelsProgram, AnAbortedModelLineIsABadStationAndTheRunsStatusSaysSo) {
  ModelsProgram p;
  p.allowedBad = 0;
  const std::string fixtures = std::string(FLUMEWRIGHT_FIXTURES) + "/models/";
  for (const char* f : {"hms/Basin.hms", "hms/Storm.control", "hms/Basin.gage"})
    std::filesystem::copy_file(fixtures + f, p.folder / std::filesystem::path(f).filename());
  const std::string hms = p.script(
      "hec-hms.sh", "printf 'Computing\\nERROR 10000: Aborted run 1\\n' > \"$(dirname \"$2\")/Run_1.log\"");
  const std::string after = p.script("after.sh", "echo done > \"" + p.path("after.txt") + "\"");
  p.setup("HEC-HMS Program=" + hms + "\r\n",
          "SHELL-C:\\HEC\\HEC-HMS\\4.11\\HMS.CMD; 0; Model; Hms; 0; " + p.path("Basin.hms") +
              ",Storm.control,Run 1,1HOUR; \r\nSHELL-" + after + "; 0; Model; After; 0; ; \r\n");
  p.run();
  EXPECT_EQ(p.status, 1) << p.log;  // cancelled: more bad stations than allowed
  EXPECT_NE(p.log.find("HMS: Aborted run!"), std::string::npos) << p.log;
  EXPECT_NE(p.log.find("; 1 bad stations, 0 warnings."), std::string::npos) << p.log;
  EXPECT_FALSE(vb::fileExists(p.folder / "after.txt"));
  bool timed = false;
  for (const std::string& line : vb::splitLines(p.log))
    if (line.find(" Shell ") != std::string::npos) {
      timed = true;
      EXPECT_EQ(line.rfind("0:0", 0), 0u) << line;  // seconds since the run started
    }
  EXPECT_TRUE(timed) << p.log;
}

TEST(ModelsProgram, GetSwmmStoresTheValuesOfAResultsFile) {
  ModelsProgram p;
  testing::SwmmOutSpec spec;
  spec.startDate = kRunDay;
  testing::writeSwmmOut(p.folder / "run.out", spec);
  p.site(-4006, "run.out");
  p.setup("",
          "COMPUTE-GET-SWMM; -4006; Flow; Swmm; ; run.out; TYPE=NODE,INDEX=1,VAR=2\r\n"
          "COMPUTE-GET-SWMM; -4007; Flow; Swmm; ; run.out; TYPE=NODE,INDEX=2,VAR=2\r\n");
  p.site(-4007, "run.out");
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;
  const auto rows = p.stored(-4006);
  ASSERT_GE(rows.size(), 144u) << p.log << p.output;
  // The first row is one report step after the start: node 1, variable 2, period 1.
  EXPECT_NEAR(rows[0].first, kRunDay + 5 / 1440.0, 1e-6);
  EXPECT_NEAR(rows[0].second, 1102.001, 1e-3);
  EXPECT_NEAR(rows[143].first, kRunDay + 0.5, 1e-6);
  EXPECT_NEAR(rows[143].second, 1102.144, 1e-3);
  EXPECT_TRUE(p.stored(-4007).empty());
  EXPECT_NE(p.log.find("GetSWMM: index out of range: TYPE=NODE,INDEX=2,VAR=2"), std::string::npos) << p.log;
}

TEST(ModelsProgram, ASwmmLineRunsTheEngineWhoseResultsAGetSwmmLineStores) {
  ModelsProgram p;
  std::filesystem::copy_file(std::filesystem::path(FLUMEWRIGHT_FIXTURES) / "models" / "swmm" / "model.inp",
                             p.folder / "model.inp");
  p.site(-4006, "model.out");
  p.setup(std::string("SWMM Library=") + FW_FAKE_SWMM5 + "\r\n",
          "SHELL-SWMM5; 0; Model; Swmm run; 0; model.inp; \r\n"
          "COMPUTE-GET-SWMM; -4006; Flow; Swmm; ; model.out; T=LINK,E=0,V=0\r\n");
  p.run({{"FW_FAKE_SWMM_CALLS", p.path("calls.txt")}});
  EXPECT_EQ(p.status, 0) << p.log;
  EXPECT_NE(vb::readAllBytes(p.folder / "model.inp").find("START_DATE           06/05/2024"),
            std::string::npos);
  EXPECT_EQ(vb::readAllBytes(p.path("calls.txt")),
            "run " + p.path("model.inp") + "|" + p.path("model.rpt") + "|" + p.path("model.out") + "\n");
  const auto rows = p.stored(-4006);
  ASSERT_FALSE(rows.empty()) << p.log << p.output;
  EXPECT_NEAR(rows[0].first, kRunDay + 5 / 1440.0, 1e-6);  // the fixture's 5-minute report step
  EXPECT_NEAR(rows[0].second, 2000.001, 1e-3);
  // The engine's version on a line of its own, its progress after it.
  EXPECT_NE(p.output.find("\nSWMM 5.2.4\n o  Retrieving project data\n"), std::string::npos) << p.output;
  EXPECT_NE(p.log.find("; 0 bad stations, 0 warnings."), std::string::npos) << p.log;

  // A failing engine stops before it writes results: the last run's are gone before it starts, so
  // the GET-SWMM line stores nothing again. Both lines count, the engine's with its report's first
  // error line and where the report is.
  testing::execSql(p.hdb, "delete from runit;");
  p.run({{"FW_FAKE_SWMM_RESULT", "200"},
         {"FW_FAKE_SWMM_ERROR", "undefined object JX at line 40 of [CONDUIT] section:"}});
  EXPECT_NE(p.log.find("SWMM:  ... SWMM Error# 200. ERROR 200: undefined object JX at line 40 of [CONDUIT] "
                       "section (report " +
                       p.path("model.rpt") + ")"),
            std::string::npos)
      << p.log;
  EXPECT_NE(p.log.find("GetSWMM open error: " + p.path("model.out")), std::string::npos) << p.log;
  EXPECT_TRUE(p.stored(-4006).empty());
  EXPECT_EQ(p.status, kExitStoredNothing) << p.log;
  EXPECT_NE(p.log.find("Stored values for 0 of 2 station lines; 2 bad stations, 0 warnings."),
            std::string::npos)
      << p.log;

  // An engine library the system cannot load is said with the loader's reason.
  vb::writeAllBytes(p.folder / "libswmm5.so", std::string(256, '#'));
  p.setup("SWMM Library=" + p.path("libswmm5.so") + "\r\n",
          "SHELL-SWMM5; 0; Model; Swmm run; 0; model.inp; \r\n");
  p.run();
  EXPECT_NE(p.log.find("SWMM: SWMM library not found: " + p.path("libswmm5.so") + ": " +
                       p.path("libswmm5.so") + ": invalid ELF header"),
            std::string::npos)
      << p.log;
}

// A SWMM input whose option keys are in lower case (SWMM reads them in any case) runs on the
// run's dates, and its results at a 30-second step are stored at their own times, every one.
TEST(ModelsProgram, LowerCaseOptionsAndThirtySecondStepsKeepTheRunsDatesAndTimes) {
  ModelsProgram p;
  vb::writeAllBytes(
      p.folder / "chain.inp",
      "[TITLE]\r\nChain\r\n\r\n[OPTIONS]\r\nflow_units cfs\r\nstart_date 01/01/2020\r\nstart_time "
      "00:00:00\r\nreport_start_date 01/01/2020\r\nreport_start_time 00:00:00\r\nend_date "
      "01/02/2020\r\nend_time 00:00:00\r\nreport_step 00:00:30\r\n");
  testing::execSql(p.hdb,
                   "insert into rupdate values (0, 'Last error:', " + std::to_string(kRunDay - 1) + ", 0);");
  p.site(-4006, "chain.out");
  p.setup(std::string("SWMM Library=") + FW_FAKE_SWMM5 + "\r\n",
          "SHELL-SWMM5; 0; Model; Swmm run; 0; chain.inp; \r\n"
          "COMPUTE-GET-SWMM; -4006; Flow; Swmm; ; chain.out; T=NODE,E=1,V=2\r\n");
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;
  const std::string inp = vb::readAllBytes(p.folder / "chain.inp");
  EXPECT_NE(inp.find("START_DATE           06/04/2024"), std::string::npos) << inp;
  EXPECT_NE(inp.find("END_DATE             06/07/2024"), std::string::npos) << inp;
  const auto rows = p.stored(-4006);
  // Three days from 06/04 00:00 at 30 s: 8640 periods, each at its own time.
  ASSERT_EQ(rows.size(), 8640u) << p.log;
  EXPECT_NEAR(rows.front().first, kRunDay - 1 + 30 / 86400.0, 1e-7);
  for (size_t i = 1; i < rows.size(); ++i)
    ASSERT_NEAR(rows[i].first - rows[i - 1].first, 30 / 86400.0, 1e-7) << i;
  EXPECT_NEAR(rows.back().first, kRunDay + 2, 1e-7);
  EXPECT_NEAR(rows[0].second, 1102.001, 1e-3);
}

// Results are values however low: heads of nodes below datum, and values that services use as
// missing marks (-99, -999, -901), are stored as they are.
TEST(ModelsProgram, AHeadBelowDatumIsStored) {
  ModelsProgram p;
  testing::SwmmOutSpec spec;
  spec.startDate = kRunDay;
  spec.value = [](int32_t k, int32_t e, int32_t v, int32_t period) {
    if (k != 1 || v != 1) return testing::swmmTestValue(k, e, v, period);
    if (period == 5) return -99.0f;
    if (period == 6) return -999.0f;
    if (period == 7) return -901.0f;
    return -200.0f - static_cast<float>(period) / 1000.0f;
  };
  testing::writeSwmmOut(p.folder / "chain.out", spec);
  p.site(-4006, "chain.out");
  p.setup("", "COMPUTE-GET-SWMM; -4006; Head; Swmm; ; chain.out; T=NODE,E=0,V=1\r\n");
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;
  const auto rows = p.stored(-4006);
  ASSERT_EQ(rows.size(), 288u) << p.log;
  EXPECT_NEAR(rows[0].second, -200.001, 1e-3);
  EXPECT_NEAR(rows[4].second, -99, 1e-6);
  EXPECT_NEAR(rows[5].second, -999, 1e-6);
  EXPECT_NEAR(rows[6].second, -901, 1e-6);
  EXPECT_NEAR(rows[287].second, -200.288, 1e-3);
  EXPECT_NE(p.log.find("; 0 bad stations, 0 warnings."), std::string::npos) << p.log;
}

// A simulation of ten days gives the window the run asks for (its latest days), whatever the
// run's date; a file in cubic metres stored into a cfs site is said in the error log.
TEST(ModelsProgram, ALongResultsFileGivesTheRunsWindow) {
  ModelsProgram p;
  testing::SwmmOutSpec spec;
  spec.startDate = kRunDay - 4;  // 06/01/2024 00:00 to 06/11/2024 00:00
  spec.periods = 2880;
  spec.flowUnits = 3;  // CMS
  testing::writeSwmmOut(p.folder / "long.out", spec);
  p.site(-4006, "long.out");
  p.setup("", "COMPUTE-GET-SWMM; -4006; Flow; Swmm; ; long.out; T=LINK,E=0,V=1\r\n");
  for (const int32_t runDay : {kRunDay, kRunDay + 3}) {
    testing::execSql(
        p.hdb, "delete from runit; delete from rupdate; insert into rupdate values (0, 'Last error:', " +
                   std::to_string(runDay - 1) + ", 0);");
    std::string text = testing::readFile(p.folder / "Flumewright_setup.txt");
    const size_t at = text.find("START DATE=") + 11;
    text.replace(at, 10, vb::Format(static_cast<vb::VbDate>(runDay), "mm/dd/yyyy"));
    testing::writeFile(p.folder / "Flumewright_setup.txt", text);
    p.run();
    EXPECT_EQ(p.status, 0) << p.log;
    const auto rows = p.stored(-4006);
    ASSERT_FALSE(rows.empty()) << p.log;
    EXPECT_GE(rows.front().first, runDay - 1 - 1e-6) << runDay;   // the window's first day, not 06/01
    EXPECT_GE(rows.back().first, runDay + 0.5 - 1e-6) << runDay;  // up to the run's time and on
    EXPECT_NE(
        p.log.find("GetSWMM: " + p.path("long.out") +
                   " holds its results in CMS (metric) units, the site's unit is cfs: the values are stored "
                   "as the file gives them."),
        std::string::npos)
        << p.log;
  }
}

TEST(ModelsProgram, ComputeExportsAndImportsGoThroughTheHecDssLibrary) {
  ModelsProgram p;
  std::string sql;
  for (int k = 0; k <= 96; ++k)
    sql += "insert into runit values (-4005, " + std::to_string(kRunDay + k * 15 / 1440.0) + ", " +
           std::to_string(k * 0.5) + ", 2);";
  testing::execSql(p.hdb, sql);
  p.site(-4005, "-4005", 1, "NV");
  p.site(-4008, "dssreq.txt");
  testing::writeFile(p.folder / "dssreq.txt",
                     "Title: from dss\r\nTable: runit\r\nSource: flows.dss\r\nPath: /NV005/-4005 "
                     "Site/FLOW/01JUN2024/15MIN/MSA/\r\n");
  const std::string lines =
      "COMPUTE-PUT-15UNIT; -4005; Flow; Site; 0; flows.dss; \r\nCOMPUTE-GET-15UNIT; -4008; Flow; Imported; ; "
      "; \r\n";
  p.setup(std::string("HEC-DSS Library=") + FW_FAKE_HECDSS + "\r\n", lines);
  p.run({{"FW_FAKE_DSS_CALLS", p.path("calls.txt")}});
  EXPECT_EQ(p.status, 0) << p.log;
  const std::vector<std::string> calls = vb::readLines(p.path("calls.txt"));
  ASSERT_GE(calls.size(), 6u) << p.log;
  EXPECT_EQ(calls[0], "set mlvl 0");  // the library's own lines turned off first
  EXPECT_EQ(calls[2], "store /NV005/-4005 Site/FLOW//15MIN/MSA/|04 Jun 2024|2400|97|CFS|INST-VAL|1|0||0");
  const auto rows = p.stored(-4008);
  // The 97 values the export stored come back at their times; the slots after them, which the
  // file does not have, stay missing.
  ASSERT_EQ(rows.size(), 97u) << p.log << p.output;
  for (size_t k = 0; k < 97; ++k) {
    EXPECT_NEAR(rows[k].first, kRunDay + k * 15 / 1440.0, 1e-6) << k;
    EXPECT_NEAR(rows[k].second, k * 0.5, 1e-6) << k;
  }
  EXPECT_NE(p.output.find("Overwrite: flows.dss"), std::string::npos) << p.output;

  // Without the library both lines fail saying which file was looked for, and the run goes on.
  p.setup("HEC-DSS Library=/nowhere/libhecdss.so\r\n", lines);
  p.run();
  EXPECT_EQ(p.status, kExitStoredNothing) << p.log;
  EXPECT_EQ(vb::InStr(p.log, "HEC-DSS library not found: /nowhere/libhecdss.so") > 0, true) << p.log;
}

// A day's value stands at the day's 2400 in HEC-DSS: an export of daily values and an import of
// them give each value back on its own day (an import read from 0000 put each a day late).
TEST(ModelsProgram, DailyDssValuesLandOnTheirDays) {
  ModelsProgram p;
  std::string sql = "insert into rupdate values (0, 'Last error:', " + std::to_string(kRunDay - 3) + ", 0);";
  for (int k = 0; k <= 4; ++k)
    sql += "insert into rday values (-4005, " + std::to_string(kRunDay - 4 + k) + ", " +
           std::to_string(11 + k) + ", 2);";
  testing::execSql(p.hdb, sql);
  p.site(-4005, "-4005", 1, "NV");
  p.site(-4008, "dayreq.txt");
  testing::writeFile(
      p.folder / "dayreq.txt",
      "Title: days\r\nTable: rday\r\nSource: days.dss\r\nPath: /NV005/-4005 Site/FLOW//1DAY/MSA/\r\n");
  p.setup(std::string("HEC-DSS Library=") + FW_FAKE_HECDSS + "\r\nWrite Dailys= True\r\n",
          "COMPUTE-PUT-DAY; -4005; Flow; Site; 0; days.dss; \r\nCOMPUTE-GET-DAY; -4008; Flow; Imported; ; ; "
          "\r\n");
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;
  // The days before the run day (the run day itself is still open).
  const auto rows = p.stored(-4008, "rday");
  ASSERT_EQ(rows.size(), 3u) << p.log << p.output;
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_NEAR(rows[k].first, kRunDay - 3 + static_cast<double>(k), 1e-6) << k;
    EXPECT_NEAR(rows[k].second, 12 + static_cast<double>(k), 1e-6) << k;
  }
  // The library's own lines at each open and close are turned off.
  EXPECT_EQ(p.output.find("-----DSS---"), std::string::npos) << p.output;
}

// An import from a HEC-DSS file that is not there says "Could not open" and leaves no file; an
// export the library refuses names the step, the user's file and the library's code, and leaves
// no file either.
TEST(ModelsProgram, FailedHecDssCallsSayWhyAndLeaveNoFile) {
  ModelsProgram p;
  std::string sql;
  for (int k = 0; k <= 96; ++k)
    sql += "insert into runit values (-4005, " + std::to_string(kRunDay + k * 15 / 1440.0) + ", 1.5, 2);";
  testing::execSql(p.hdb, sql);
  p.site(-4005, "-4005", 1, "NV");
  p.site(-4008, "nonereq.txt");
  testing::writeFile(p.folder / "nonereq.txt",
                     "Title: none\r\nTable: runit\r\nSource: none.dss\r\nPath: "
                     "/NV005/-4005 Site/FLOW//15MIN/MSA/\r\n");
  p.setup(std::string("HEC-DSS Library=") + FW_FAKE_HECDSS + "\r\n",
          "COMPUTE-GET-15UNIT; -4008; Flow; Imported; ; ; \r\nCOMPUTE-PUT-7UNIT; -4005; Flow; Site; 0; "
          "seven.dss; "
          "\r\n");
  p.run();
  EXPECT_NE(p.log.find("Could not open " + p.path("none.dss") + ": no such file"), std::string::npos)
      << p.log;
  EXPECT_FALSE(vb::fileExists(p.folder / "none.dss"));
  EXPECT_NE(
      p.log.find("HEC-DSS could not store /NV005/-4005 Site/FLOW//7MIN/MSA/ in " + p.path("seven.dss") +
                 ": the time interval (the E part) is not one HEC-DSS knows (library code -200404899)."),
      std::string::npos)
      << p.log;
  for (const auto& entry : std::filesystem::directory_iterator(p.folder.path()))
    EXPECT_EQ(entry.path().extension() == ".dss", false) << entry.path();
  EXPECT_NE(p.log.find("; 2 bad stations, 0 warnings."), std::string::npos) << p.log;
}

// Hours the HEC-DSS file has no value for stay missing, whatever the run does with a service's
// values: a running value (data type 23) was held at its first value (1050) for every missing mark,
// far beyond the fill that "Percent Missing Allowed" gives.
TEST(ModelsProgram, MissingDssValuesStayMissing) {
  ModelsProgram p;
  const long first = (kRunDay - 25569L) * 1440;  // the fake's minutes of 06/05/2024 00:00
  std::string values = "1050";
  for (int h = 1; h <= 23; ++h) values += ",-3.40282347e+38";
  values += ",1100";
  vb::writeAllBytes(p.folder / "gaps.dss", "fake HEC-DSS 7 file\n/NV005/-4005 Site/FLOW//1HOUR/MSA/|" +
                                               std::to_string(first) + "|60|CFS|INST-VAL|" + values + "\n");
  p.site(-4008, "gapreq.txt", 23);
  testing::writeFile(p.folder / "gapreq.txt",
                     "Title: gaps\r\nTable: rhour\r\nSource: gaps.dss\r\nPath: "
                     "/NV005/-4005 Site/FLOW//1HOUR/MSA/\r\n");
  p.setup(std::string("HEC-DSS Library=") + FW_FAKE_HECDSS +
              "\r\nPercent Missing Allowed= 10\r\nWrite Hourly Avg= True\r\n",
          "COMPUTE-GET-HOUR; -4008; Flow; Imported; ; ; \r\n");
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;
  for (const char* table : {"runit", "rhour"}) {
    int last = 0;  // rows of the one real 1050, at 00:00
    for (const auto& row : p.stored(-4008, table)) last += row.second == 1050;
    EXPECT_LE(last, 1) << table << "\n" << p.log;
  }
  const auto units = p.stored(-4008);
  ASSERT_EQ(units.size(), 2u) << p.log;
  EXPECT_NEAR(units[0].second, 1050, 1e-6);
  EXPECT_NEAR(units[1].second, 1100, 1e-6);
}

TEST(ModelsProgram, HmsResSimAndRasLinesRunTheirModels) {
  ModelsProgram p;
  const std::string fixtures = std::string(FLUMEWRIGHT_FIXTURES) + "/models/";
  for (const char* f : {"hms/Basin.hms", "hms/Storm.control", "hms/Basin.gage", "ressim/storm.sim",
                        "ras/proj.prj", "ras/proj.p01", "ras/proj.u01"})
    std::filesystem::copy_file(fixtures + f, p.folder / std::filesystem::path(f).filename());
  const std::string hms =
      p.script("hec-hms.sh", "printf 'Run completed\\n' > \"$(dirname \"$2\")/Run_1.log\"");
  const std::string ressim = p.script("ResSim.exe", "echo ran > \"" + p.path("ressim.txt") + "\"");
  p.setup("HEC-HMS Program=" + hms + "\r\n",
          "SHELL-C:\\HEC\\HEC-HMS\\4.11\\HMS.CMD; 0; Model; Hms; 0; " + p.path("Basin.hms") +
              ",Storm.control,Run 1,1HOUR; \r\n"
              "SHELL-" +
              ressim +
              "; 0; Model; ResSim; 0; storm.sim; LOOKBACK=1\r\n"
              "SHELL-/opt/HEC-RAS/6.5/RAS.EXE; 0; Model; Ras; 0; proj.prj; \r\n");
  p.run();
  EXPECT_EQ(p.status, 0) << p.log;
  EXPECT_NE(vb::readAllBytes(p.folder / "Storm.control").find("     Start Date: 05 June 2024"),
            std::string::npos);
  EXPECT_NE(p.output.find("Finished..."), std::string::npos) << p.output;
  EXPECT_NE(vb::readAllBytes(p.folder / "storm.sim").find("  STR=05Jun2024,0000"), std::string::npos);
  EXPECT_EQ(vb::readAllBytes(p.folder / "ressim.txt"), "ran\n");
  EXPECT_NE(vb::readAllBytes(p.folder / "proj.p01").find("Simulation Date=05JUN2024,0005,06JUN2024,2400"),
            std::string::npos);
  EXPECT_NE(p.log.find("Ras: the HEC-RAS controller is not available on this system"), std::string::npos)
      << p.log;
}

}  // namespace
}  // namespace fw
