// The SWMM line: the [OPTIONS] dates of the input file, and the run of the engine library (a
// fake built by the tests with SWMM's entry points).
#include "models/swmm_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "model_test_host.h"
#include "models/swmm_output.h"
#include "platform/vb/strings.h"

namespace fw::models {
namespace {

using testing::crlf;
using testing::kBeginDay;
using testing::TestHost;

TEST(SwmmRun, SetsTheOptionsDatesAndNothingElse) {
  TestHost t;
  const std::string inp = t.fixture("swmm/model.inp");
  std::vector<std::string> lines = vb::readLines(inp);
  const std::vector<std::string> out = rewriteSwmmInput(lines, kBeginDay, kBeginDay + 2);
  lines[9] = "START_DATE           01/05/2026";
  lines[10] = "START_TIME           00:00:00";
  lines[11] = "REPORT_START_DATE    01/05/2026";
  lines[12] = "REPORT_START_TIME    00:00:00";
  lines[13] = "END_DATE             01/07/2026";
  lines[14] = "END_TIME             00:00:00";
  // The time series named END_TIME_RAIN keeps its rows.
  EXPECT_EQ(crlf(out), crlf(lines));

  // SWMM reads its keywords in any case: so are they rewritten.
  EXPECT_EQ(crlf(rewriteSwmmInput({"[OPTIONS]", "start_date 01/01/2026", "Report_Start_Date 01/01/2026",
                                   "report_start_time 06:00:00", "end_date   01/02/2026", "end_time 06:00"},
                                  kBeginDay, kBeginDay + 2)),
            crlf({"[OPTIONS]", "START_DATE           01/05/2026", "REPORT_START_DATE    01/05/2026",
                  "REPORT_START_TIME    00:00:00", "END_DATE             01/07/2026",
                  "END_TIME             00:00:00"}));
}

struct SwmmFixture {
  TestHost t;
  std::string inp = t.fixture("swmm/model.inp");
  std::string calls = (t.folder / "swmm_calls.txt").string();
  SwmmLibrary engine{FW_FAKE_SWMM5};
  SwmmFixture() { ::setenv("FW_FAKE_SWMM_CALLS", calls.c_str(), 1); }
  ~SwmmFixture() {
    ::unsetenv("FW_FAKE_SWMM_CALLS");
    ::unsetenv("FW_FAKE_SWMM_RESULT");
  }
};

TEST(SwmmRun, RunsTheEngineOnTheRewrittenInputBesideItsReportAndResults) {
  SwmmFixture f;
  testing::TestHost& t = f.t;
  vb::writeAllBytes(t.folder / "tmp.txt", "the user's notes");
  const std::filesystem::path here = std::filesystem::current_path();
  ShellArgs a = t.args("SWMM", "", f.inp, "");
  a.EndDay = kBeginDay;
  ShellSwmm(t.host, a, f.engine);
  EXPECT_EQ(a.Error, "");
  EXPECT_EQ(t.lastError, "");
  EXPECT_EQ(a.EndDay, kBeginDay + 1);  // the simulation runs to the midnight after the end day
  const std::string folder = t.folder.path().string() + "/";
  EXPECT_EQ(vb::readAllBytes(f.calls), "run " + f.inp + "|" + folder + "model.rpt|" + folder + "model.out\n");
  const std::string report = t.file("model.rpt");
  EXPECT_NE(report.find("START_DATE           01/05/2026\n"), std::string::npos) << report;
  EXPECT_NE(report.find("END_DATE             01/06/2026\nEND_TIME             00:00:00\n"),
            std::string::npos);
  SwmmOutFile out;
  ASSERT_EQ(out.open(folder + "model.out"), 0);
  EXPECT_EQ(out.periods, 288);
  EXPECT_EQ(out.startDate, kBeginDay);
  // The version on a line of its own; what the engine wrote on standard output (its progress,
  // backspaces and an unended last line) follows as lines of the log.
  EXPECT_EQ(t.log,
            "Working... model\r\nSWMM 5.2.4\r\n o  Retrieving project data\r\n o  Simulation complete\r\n o  "
            "Writing output report\r\nFinished\r\n");
  EXPECT_EQ(t.captions, (std::vector<std::string>{"model.inp: model"}));
  EXPECT_EQ(t.file("tmp.txt"), "the user's notes");
  EXPECT_EQ(std::filesystem::current_path(), here);
}

TEST(SwmmRun, AnEngineErrorIsReportedWithItsCodeAndTheReportShown) {
  SwmmFixture f;
  testing::TestHost& t = f.t;
  // The results of an earlier run are not left to be read as this run's.
  vb::writeAllBytes(t.folder / "model.out", "the last run's results");
  ::setenv("FW_FAKE_SWMM_RESULT", "317", 1);
  ::setenv("FW_FAKE_SWMM_ERROR", "cannot open rainfall data file /data/rain.dat.", 1);
  ShellArgs a = t.args("SWMM", "", f.inp, "");
  ShellSwmm(t.host, a, f.engine);
  ::unsetenv("FW_FAKE_SWMM_ERROR");
  // The line failed, with the report's first error line and where the report is.
  const std::string report = t.folder.path().string() + "/model.rpt";
  EXPECT_EQ(a.Error,
            "SWMM:  ... SWMM Error# 317. ERROR 317: cannot open rainfall data file /data/rain.dat. (report " +
                report + ")");
  EXPECT_FALSE(vb::fileExists(t.folder / "model.out"));
  EXPECT_TRUE(t.recorded.started.empty());  // nobody to read the report in batch

  t.host.BatchMode = false;
  ShellSwmm(t.host, a, f.engine);
  ASSERT_EQ(t.recorded.started.size(), 1u);
  EXPECT_EQ(t.recorded.started[0], textEditorCommand(report));
  EXPECT_EQ(
      firstReportError("\n  EPA SWMM\n  ERROR 209: undefined object JX at line 40 of [CONDUIT] section:\n  "
                       "C2 JX O1\n  ERROR 211: invalid number\n"),
      "ERROR 209: undefined object JX at line 40 of [CONDUIT] section");
}

TEST(SwmmRun, AMissingInputOrEngineFailsSayingWhich) {
  SwmmFixture f;
  testing::TestHost& t = f.t;
  ShellArgs a = t.args("SWMM", "", (t.folder / "none.inp").string(), "");
  ShellSwmm(t.host, a, f.engine);
  EXPECT_EQ(a.Error, "Not found: " + (t.folder / "none.inp").string());

  // The line fails with the system loader's reason: no file, or a file that is no library.
  const std::string library = (t.folder / "libswmm5.so").string();
  SwmmLibrary missing(library);
  a = t.args("SWMM", "", f.inp, "");
  ShellSwmm(t.host, a, missing);
  EXPECT_EQ(a.Error, "SWMM: SWMM library not found: " + library + ": " + library +
                         ": cannot open shared object file: No such file or directory");
  vb::writeAllBytes(library, std::string(256, '#'));  // a text, no library
  SwmmLibrary text(library);
  ShellSwmm(t.host, a, text);
  EXPECT_EQ(a.Error.rfind("SWMM: SWMM library not found: " + library + ": " + library + ": ", 0), 0u)
      << a.Error;
  EXPECT_NE(a.Error.find("invalid ELF header"), std::string::npos) << a.Error;
}

}  // namespace
}  // namespace fw::models
