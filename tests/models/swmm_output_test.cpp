// The SWMM results reader over files written in SWMM's layout: counts, values at chosen periods,
// the files it refuses and the GET-SWMM staging rows.
#include "models/swmm_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "support/swmm_out_writer.h"
#include "support/test_session.h"

namespace fw::models {
namespace {

using testing::SwmmOutSpec;

// The line's window: from the day before the start of the files the tests write to three days
// after it.
constexpr vb::VbDate kFirstTime = 46027 - 1;
constexpr vb::VbDate kLastTime = 46027 + 3;

// The staging text of a request over the window; error gets its error.
std::string rowsOf(const std::string& file, const std::string& formula, std::string& error,
                   vb::VbDate firstTime = kFirstTime) {
  const SwmmRows r = getSwmmRows(file, formula, firstTime, kLastTime);
  error = r.error;
  return r.text;
}

struct OutFixture {
  testing::TempFolder t;
  std::string write(const SwmmOutSpec& spec, const std::string& name = "run.out") {
    const std::filesystem::path p = t / name;
    testing::writeSwmmOut(p, spec);
    return p.string();
  }
};

TEST(SwmmOutput, ReadsTheCountsAndTheValueOfEachKindAtAnyPeriod) {
  OutFixture f;
  SwmmOutFile out;
  ASSERT_EQ(out.open(f.write({})), 0);
  EXPECT_EQ(out.periods, 288);
  EXPECT_EQ(out.reportStep, 300);
  EXPECT_EQ(out.startDate, 46027);
  EXPECT_EQ(out.subcatchments, 1);
  EXPECT_EQ(out.nodes, 2);
  EXPECT_EQ(out.links, 1);
  EXPECT_EQ(out.subcatchmentVars, 8);
  EXPECT_EQ(out.nodeVars, 6);
  EXPECT_EQ(out.linkVars, 5);
  EXPECT_EQ(out.systemVars, 15);
  EXPECT_EQ(out.bytesPerPeriod, 8 + 4 * (8 + 12 + 5 + 15));

  // Worked out by hand: 1000 kind + 100 element + variable + period / 1000.
  struct Case {
    int32_t kind, element, variable, period;
    float value;
  };
  for (const Case& c :
       {Case{0, 0, 0, 1, 0.001f}, Case{0, 0, 7, 288, 7.288f}, Case{1, 1, 5, 144, 1105.144f},
        Case{1, 0, 2, 12, 1002.012f}, Case{2, 0, 4, 200, 2004.2f}, Case{3, 0, 14, 288, 3014.288f}}) {
    float v = -1;
    ASSERT_TRUE(out.value(c.kind, c.element, c.variable, c.period, v));
    EXPECT_FLOAT_EQ(v, c.value) << c.kind << " " << c.element << " " << c.variable << " " << c.period;
  }
  float v = -1;
  EXPECT_FALSE(out.value(4, 0, 0, 1, v));
  EXPECT_EQ(v, 0);
}

TEST(SwmmOutput, ASeriesHoldsTheValueOfEveryPeriodWhateverThePeriodsLength) {
  OutFixture f;
  SwmmOutSpec longPeriods;  // 120 kB a period: one read a value
  longPeriods.nodes = 5000;
  longPeriods.periods = 3;
  SwmmOutSpec manyPeriods;  // 168 bytes a period: many periods a read
  manyPeriods.periods = 5000;
  for (const SwmmOutSpec& spec : {longPeriods, manyPeriods}) {
    SwmmOutFile out;
    ASSERT_EQ(out.open(f.write(spec)), 0);
    std::vector<float> series;
    out.series(1, 1, 3, series);
    ASSERT_EQ(series.size(), static_cast<size_t>(spec.periods));
    for (int32_t p = 1; p <= spec.periods; ++p)
      ASSERT_EQ(series[static_cast<size_t>(p - 1)], testing::swmmTestValue(1, 1, 3, p)) << p;
  }
}

TEST(SwmmOutput, RefusesFilesThatAreNotUsableResults) {
  OutFixture f;
  SwmmOutSpec badMagic;
  badMagic.badClosingMagic = true;
  SwmmOutSpec failed;
  failed.errorCode = 303;
  SwmmOutSpec empty;
  empty.periods = 0;
  SwmmOutFile out;
  EXPECT_EQ(out.open(f.write(badMagic, "magic.out")), 1);
  EXPECT_FALSE(out.isOpen());
  EXPECT_EQ(out.open(f.write(failed, "failed.out")), 1);
  EXPECT_EQ(out.open(f.write(empty, "empty.out")), 1);
  vb::writeAllBytes(f.t / "short.out", std::string(55, '\0'));
  EXPECT_EQ(out.open((f.t / "short.out").string()), 1);
  EXPECT_EQ(out.open((f.t / "missing.out").string()), 1);
  // A file cut short after its counts: the trailer it reads is garbage, and nothing is read past
  // the end.
  const std::string whole = vb::readAllBytes(f.write({}, "whole.out"));
  vb::writeAllBytes(f.t / "cut.out", whole.substr(0, whole.size() / 2));
  EXPECT_EQ(out.open((f.t / "cut.out").string()), 1);
}

// A refused file says why: a missing file, a failed run and a file cut short read apart.
TEST(SwmmOutput, ARefusedFileSaysWhy) {
  OutFixture f;
  SwmmOutSpec failed;
  failed.errorCode = 303;
  SwmmOutSpec empty;
  empty.periods = 0;
  vb::writeAllBytes(f.t / "short.out", std::string(55, '\0'));
  const std::string whole = vb::readAllBytes(f.write({}, "whole.out"));
  vb::writeAllBytes(f.t / "cut.out", whole.substr(0, whole.size() / 2));
  struct Case {
    std::string file, reason;
  };
  for (const Case& c : {
           Case{(f.t / "missing.out").string(), "the results file is missing"},
           Case{f.write(failed, "failed.out"), "the SWMM run failed with error 303"},
           Case{f.write(empty, "empty.out"), "the SWMM run reported no periods"},
           Case{(f.t / "short.out").string(), "the results file is cut short: 55 bytes, fewer than 56"},
           Case{(f.t / "cut.out").string(), "the results file is cut short or damaged: "},
       }) {
    SwmmOutFile out;
    EXPECT_EQ(out.open(c.file), 1) << c.file;
    EXPECT_EQ(out.openError().rfind(c.reason, 0), 0u) << out.openError();
    const SwmmRows rows = getSwmmRows(c.file, "T=NODE,E=0,V=0", kFirstTime, kLastTime);
    EXPECT_EQ(rows.error, "GetSWMM open error: " + c.file);
    EXPECT_EQ(rows.reason, out.openError());
  }
  SwmmOutFile out;
  ASSERT_EQ(out.open(f.write({}, "good.out")), 0);
  EXPECT_EQ(out.openError(), "");
}

TEST(SwmmOutput, GetSwmmWritesOneRowPerPeriodFromOneStepAfterTheStart) {
  OutFixture f;
  const std::string file = f.write({});
  std::string error;
  const std::string text = rowsOf(file, "TYPE=NODE,INDEX=1,VAR=0", error);
  ASSERT_EQ(error, "");
  const std::vector<std::string> lines = vb::splitLines(text);
  ASSERT_EQ(lines.size(), 2u + 288u);
  EXPECT_EQ(lines[0], "SWMM: TYPE=NODE,INDEX=1,VAR=0");
  EXPECT_EQ(lines[1],
            "Outfile: periods= 288 , units= 0 , subcatches= 1 , nodes= 2 , links= 1 , polluts= 0 , "
            "StartDate= 46027 , ReportStep= 300 ");
  EXPECT_EQ(lines[2], "Z\t2026-01-05 00:05\t 1100.001 \t0");
  EXPECT_EQ(lines[289], "Z\t2026-01-06 00:00\t 1100.288 \t0");  // 288 steps of 300 s: one day

  // Without NODE, LINK or SYSTEM the subcatchments are read; the last word found wins.
  EXPECT_NE(rowsOf(file, "T=RAIN,E=0,V=3", error).find("\t 3.001 \t"), std::string::npos);
  EXPECT_NE(rowsOf(file, "T=LINK SYSTEM,E=0,V=1", error).find("\t 3001.001 \t"), std::string::npos);
}

// A damaged file may declare any count: each is checked against the file's length before it is
// used, so that 2,147,483,647 periods in a file of a few kilobytes are refused at once instead of
// taking gigabytes. A start date that is no date is refused too.
TEST(SwmmOutput, CountsThatDoNotFitTheFileAreRefusedBeforeAnythingIsMade) {
  OutFixture f;
  const std::string whole = vb::readAllBytes(f.write({}));
  auto int32At = [&](int64_t at) {
    int32_t v = 0;
    std::memcpy(&v, whole.data() + at, sizeof v);
    return v;
  };
  const int64_t end = static_cast<int64_t>(whole.size());
  const int64_t inputStart = int32At(end - 20), outputStart = int32At(end - 16);
  const int64_t subcatchmentVarsAt = inputStart + 4 * ((1 + 2) + (3 * 2 + 4) + (5 * 1 + 6));
  struct Case {
    const char* name;
    int64_t at;
    int32_t int32;
    double startDate = 0;
  } cases[] = {
      {"periods no file holds", end - 12, std::numeric_limits<int32_t>::max()},
      {"one period more than the file holds", end - 12, 289},
      {"an output start past the end", end - 16, static_cast<int32_t>(end)},
      {"an input start past the end", end - 20, static_cast<int32_t>(end + 4)},
      {"subcatchments no file holds", 12, std::numeric_limits<int32_t>::max()},
      {"variables no file holds", subcatchmentVarsAt, std::numeric_limits<int32_t>::max() / 4},
      {"a start date that is no date", outputStart - 12, 0, 1e300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = whole;
    if (c.startDate != 0)
      std::memcpy(damaged.data() + c.at, &c.startDate, sizeof c.startDate);
    else
      std::memcpy(damaged.data() + c.at, &c.int32, sizeof c.int32);
    vb::writeAllBytes(f.t / "damaged.out", damaged);
    SwmmOutFile out;
    EXPECT_EQ(out.open((f.t / "damaged.out").string()), 1);
    EXPECT_FALSE(out.isOpen());
  }
}

// Periods are dated from the start date by the report step; those after the line's last time are
// no values of its window (a damaged step of 2,147,483,647 s once stored rows dated 2160 to
// 2296). Rows up to the last time are written; a file whose first period is already after it
// fails the line, naming the date.
TEST(SwmmOutput, PeriodsAfterTheLinesLastTimeAreNotWritten) {
  OutFixture f;
  SwmmOutSpec hourly;
  hourly.reportStep = 3600;  // 288 hours: twelve days from the start
  std::string error;
  const std::vector<std::string> lines =
      vb::splitLines(rowsOf(f.write(hourly, "hourly.out"), "T=NODE,E=0,V=0", error));
  EXPECT_EQ(error, "");
  ASSERT_EQ(lines.size(), 2u + 72u);
  EXPECT_EQ(lines.back(), "Z\t2026-01-08 00:00\t 1000.072 \t0");

  SwmmOutSpec damaged;
  damaged.reportStep = std::numeric_limits<int32_t>::max();
  damaged.periods = 3;
  const std::string file = f.write(damaged, "damaged.out");
  EXPECT_EQ(rowsOf(file, "T=NODE,E=0,V=0", error), "");
  EXPECT_EQ(error,
            "GetSWMM: the first period of " + file +
                " is dated 2094-01-23 03:14, after the line's last time 2026-01-08 00:00: its start date "
                "or report step is damaged.");
}

// Each row stands at its period's own date: the start date and a step of whole minutes do not
// give it when the step has seconds (30 s once gave rows 60 s apart) or when the report starts
// off the step's grid (SWMM then writes a start date that puts every row a step early). The
// engine's dates carry a millisecond of rounding; the rows are to the second.
TEST(SwmmOutput, EachRowStandsAtItsPeriodsOwnDate) {
  OutFixture f;
  std::string error;
  SwmmOutSpec halfMinutes;
  halfMinutes.reportStep = 30;
  halfMinutes.periods = 2880;
  halfMinutes.periodDate = [](int32_t p) { return 46027 + p * 30 / 86400.0 + 1.2e-8; };
  const std::vector<std::string> rows =
      vb::splitLines(rowsOf(f.write(halfMinutes, "half.out"), "T=NODE,E=0,V=0", error));
  ASSERT_EQ(error, "");
  ASSERT_EQ(rows.size(), 2u + 2880u);
  EXPECT_EQ(rows[2], "Z\t2026-01-05 00:00:30\t 1000.001 \t0");
  EXPECT_EQ(rows[3], "Z\t2026-01-05 00:01\t 1000.002 \t0");
  EXPECT_EQ(rows[4], "Z\t2026-01-05 00:01:30\t 1000.003 \t0");
  EXPECT_EQ(rows.back(), "Z\t2026-01-06 00:00\t 1002.88 \t0");

  // Simulation from 00:00, report from 00:12 every 5 minutes: SWMM writes 00:05 as the start, and
  // its first period is 00:15.
  SwmmOutSpec offGrid;
  offGrid.startDate = 46027 + 5 / 1440.0;
  offGrid.periodDate = [](int32_t p) { return 46027 + (10 + 5 * p) / 1440.0; };
  const std::vector<std::string> late =
      vb::splitLines(rowsOf(f.write(offGrid, "offgrid.out"), "T=NODE,E=0,V=0", error));
  ASSERT_EQ(error, "");
  EXPECT_EQ(late[2], "Z\t2026-01-05 00:15\t 1000.001 \t0");
}

// A simulation longer than the line's window gives the window's periods (the latest days in real
// time), not the file's first days; a file that ends before the window holds another run's
// results and fails the line.
TEST(SwmmOutput, OnlyThePeriodsOfTheLinesWindowAreWritten) {
  OutFixture f;
  SwmmOutSpec tenDays;
  tenDays.reportStep = 3600;
  tenDays.periods = 240;  // 2026-01-05 01:00 to 2026-01-15 00:00
  const std::string file = f.write(tenDays, "ten.out");
  const SwmmRows window = getSwmmRows(file, "T=NODE,E=0,V=0", 46032, 46037);
  ASSERT_EQ(window.error, "");
  const std::vector<std::string> rows = vb::splitLines(window.text);
  ASSERT_EQ(rows.size(), 2u + 121u);
  EXPECT_EQ(rows[2], "Z\t2026-01-10 00:00\t 1000.12 \t0");
  EXPECT_EQ(rows.back(), "Z\t2026-01-15 00:00\t 1000.24 \t0");
  EXPECT_EQ(window.flowUnits, 0);

  const SwmmRows after = getSwmmRows(file, "T=NODE,E=0,V=0", 46040, 46042);
  EXPECT_EQ(after.text, "");
  EXPECT_EQ(after.error, "GetSWMM: the last period of " + file +
                             " is dated 2026-01-15 00:00, before the line's first time 2026-01-18 00:00: the "
                             "file holds the results of another run.");
}

TEST(SwmmOutput, GetSwmmRefusesUnusableRequests) {
  OutFixture f;
  const std::string file = f.write({});
  struct Case {
    std::string file, formula, error;
  };
  for (const Case& c : {
           Case{(f.t / "none.out").string(), "T=NODE,E=0,V=0",
                "GetSWMM open error: " + (f.t / "none.out").string()},
           Case{file, "T=NODE,E=0", "  T=NODE,E=0  ...insufficient data."},
           Case{file, "T=NODE,E=2,V=0", "GetSWMM: index out of range: T=NODE,E=2,V=0"},
           Case{file, "T=NODE,E=0,V=6", "GetSWMM: index out of range: T=NODE,E=0,V=6"},
           Case{file, "T=LINK,E=-1,V=0", "GetSWMM: index out of range: T=LINK,E=-1,V=0"},
           Case{file, "T=SYSTEM,E=0,V=15", "GetSWMM: index out of range: T=SYSTEM,E=0,V=15"},
           Case{file, "T=SUB,E=1,V=0", "GetSWMM: index out of range: T=SUB,E=1,V=0"},
       }) {
    std::string error;
    EXPECT_EQ(rowsOf(c.file, c.formula, error), "") << c.formula;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace fw::models
