// The ET series of a station: rows of hourly weather into hourly ET, solar or long-wave values.
#include <gtest/gtest.h>

#include "compute/eto_hourly.h"
#include "compute/eto_series.h"
#include "platform/vb/convert.h"
#include "platform/vb/strings.h"
#include "support/test_session.h"

namespace fw {
namespace {

using compute::EToCompute;
using compute::EtoSeriesCall;

// The first line of every table, kept as the first line of what EToCompute returns. Its five
// titles stand over rows that also begin with a marker field.
const std::string kHeader = "Date\tT\tRH\tW\tRs";

// The station list holds latitude, longitude, standard meridian and elevation in feet, as the
// first test rebuilds them into an EtoLine. The columns start as placeholder 7s that EToCompute
// replaces, and inputsLessOne comes back one higher, 3 as 4.
EtoSeriesCall senegalCall(const std::string& rows, int16_t inputsLessOne) {
  EtoSeriesCall c;
  c.parameterCode = "ETo";
  c.inputCount = inputsLessOne;
  c.datatype = 27;
  c.stationParameters = "16.2167,-16.25,-15,26,0";
  c.columns = {7, 7, 7, 7};
  c.table = kHeader + "\n" + rows;
  return c;
}

TEST(EToCompute, RowsBecomeValueRowsAndMissingSolarHoursAreEstimated) {
  testing::TestSession t;
  EtoSeriesCall c = senegalCall(
      "Z\t10/01/2023 14:30\t100.4\t52\t7.3826\t1404.73\n"
      "Z\t10/01/2023 15:30\t100.4\t52\t7.3826\t-99\n"
      "Z\t10/01/2023 16:30\t-99\t52\t7.3826\t1404.73\n"
      "Z\t10/01/2023 17:30\t99\n",
      3);
  EToCompute(t.s, c);
  EXPECT_EQ(c.inputCount, 4);
  EXPECT_EQ(c.columns, (std::vector<int16_t>{2, 3, 4, 5}));
  const std::vector<std::string> lines = vb::Split(c.table, "\n");
  ASSERT_EQ(lines.size(), 6u) << c.table;
  EXPECT_EQ(lines[0], kHeader);
  // The measured hour is the same as the row layer's own value.
  EtoLine a;
  a.latitude = 16.2167 * 3.14159 / 180;
  a.elevation = 26 * 0.3048;
  a.offset = (-16.25 - -15) / 15;
  a.inputCount = 4;
  EXPECT_EQ(lines[1],
            "Z\t10/01/2023 14:30\t" +
                EToHourly(t.s, a, vb::Split("Z\t10/01/2023 14:30\t100.4\t52\t7.3826\t1404.73", "\t"),
                          {2, 3, 4, 5}));
  // A row whose temperature is -99 gives no value and leaves a line holding only a carriage
  // return.
  EXPECT_EQ(lines[2], "\r");
  // The hour without a solar value is estimated (region 1: low and east of -116.5).
  a.SolarRegion = 1;
  EXPECT_EQ(lines[3], "Z\t10/01/2023 15:30\t" +
                          EToHourly(t.s, a, vb::Split("Z\t10/01/2023 15:30\t100.4\t52\t7.3826\t-99", "\t"),
                                    {2, 3, 4, 5}));
  // The finished table is also left, byte for byte, in wonderin.txt in the session's folder.
  EXPECT_EQ(testing::readFile(t.folder / "wonderin.txt"), c.table);
}

TEST(EToCompute, AHeaderAloneGivesTheHeaderLine) {
  testing::TestSession t;
  EtoSeriesCall c = senegalCall("", 2);
  c.table = kHeader;
  EToCompute(t.s, c);
  // With no rows the table gains only its newline, and the columns are still rewritten, starting
  // at field 2.
  EXPECT_EQ(c.table, kHeader + "\n");
  EXPECT_EQ(c.columns[0], 2);
}

TEST(EToCompute, LongWaveLinesTakeTheWholeListAsATemperatureOffset) {
  testing::TestSession t;
  EtoSeriesCall c = senegalCall("Z\t06/04/2024 12:00\t57\t50\t9\n", 2);
  c.datatype = 29;
  c.parameterCode = "long";
  // The whole list is one temperature offset: the 57 read plus 3 gives the 60 in the expected sum.
  // The wind of 9 is read because 2 here means three inputs.
  c.stationParameters = "3";
  EToCompute(t.s, c);
  const double expected = (2.551623 * 60 + 149.9996 + 0.6432865 * 50 + 2.171697 * 9) * 2.065;
  const std::vector<std::string> lines = vb::Split(c.table, "\n");
  EXPECT_NEAR(vb::CDbl(vb::Split(lines.at(1), "\t").at(2)), expected, 0.01);
  // A solar line without LONG reads its third input from field 4.
  EtoSeriesCall solar = senegalCall("Z\t10/01/2023 12:30\t90\t30\t0\n", 2);
  solar.datatype = 29;
  EToCompute(t.s, solar);
  // No fifth field is read: the last column repeats field 4.
  EXPECT_EQ(solar.columns, (std::vector<int16_t>{2, 3, 4, 4}));
  EXPECT_GT(vb::CDbl(vb::Split(vb::Split(solar.table, "\n").at(1), "\t").at(2)), 1000);
}

}  // namespace
}  // namespace fw
