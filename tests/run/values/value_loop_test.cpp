// The value loop on one station line at a time: parsing, formulas, precipitation kinds, the
// bad-value test, hours and days, and the edge cases where a plain reading would go wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "run/runoff/runoff_state.h"
#include "run/values/aggregation.h"
#include "run/values/hand_over.h"
#include "run/values/series_slots.h"
#include "run/values/value_formulas.h"
#include "run/values/value_loop.h"
#include "run/values/value_text.h"
#include "support/test_session.h"

namespace fw {
namespace {

constexpr double kDay1 = 45446;  // 06/03/2024

std::string at(double day, int minutes) {
  return vb::Format(day + minutes / 1440.0, "mm/dd/yyyy hh:mm");
}

const char* const kHeader = "# title\n# retrieved\nagency\tdatetime\tvalue\n";

// One station line in a real-time run on 06/05/2024 with a window from 06/03, sized as the
// station options size a 15-minute gauge.
struct LoopCase {
  testing::TestSession t;
  Session& s = t.s;
  RunContext ctx;
  LineState line;

  LoopCase() {
    s.run.UnitValues = true;
    s.run.RealtimeMode = true;
    s.run.BatchMode = true;
    s.run.RunDay = kDay1 + 2;
    ctx.ValueFieldIndex = 2;
    ctx.SourceType = SourceType::Usgs;
    ctx.settings.MissingAllowedPercent = 10;
    ctx.settings.BadValuePercent = 3;
    line.StationId = "09380000";
    line.Dsid = "1101";
    line.Site_Name = "Colorado R";
    line.WindowDays = 2;
    line.DaySlots = 3;
    line.FirstDay = static_cast<int32_t>(kDay1);
    line.ValueCode = line.ValueClass = line.DatatypeCode = 1;
    line.UnitText = "cfs";
    size();
  }
  void size() {
    const int64_t days = line.WindowDays + 6;
    for (auto* series : {&s.store.DaySeries, &s.store.DayMaxSeries, &s.store.DayMinSeries})
      sizeSeries(*series, days);
    sizeSeries(s.store.HourSeries, days * 24);
    line.ValueSlots = line.ValuesPerHour * 24 * (line.WindowDays + 4);
    sizeSeries(s.store.UnitSeries, line.ValueSlots);
    sizeSeries(s.store.ShiftSeries, line.ValueSlots);
    for (size_t d = 1; d < s.store.DaySeries.size(); ++d)
      s.store.DaySeries[d].value = s.store.DayMaxSeries[d].value = s.store.DayMinSeries[d].value =
          MissingValue;
    for (auto& p : s.store.HourSeries) p.value = MissingValue;
    for (auto& p : s.store.UnitSeries) p.value = MissingValue;
  }
  // Runs the text through the hand-over, the loop and the close of the last hour and day.
  LoopEnd run(const std::string& text) {
    ctx.replies.RetrievalText = text;
    if (handOver(s, ctx, line)) return LoopEnd::Save;
    valueLoopSetUp(s, ctx, line);
    LoopEnd end = valueLoop(s, ctx, line);
    if (end == LoopEnd::Save) closeAfterLastLine(s, line);
    return end;
  }
  // Lines "Z", date, value at the minutes after 06/03 00:00.
  static std::string lines(const std::vector<std::pair<int, std::string>>& values) {
    std::string text = kHeader;
    for (const auto& [minutes, value] : values) text += "Z\t" + at(kDay1, minutes) + "\t" + value + "\n";
    return text;
  }
  // The fields of the line in work, as the loop split them (its value in field 2).
  void fields(std::vector<std::string> f) {
    line.ValueLoop.Fields = std::move(f);
    line.ValueLoop.ValueField = line.ValueLoop.Fields[2];
  }
  const ValueLoopState& v() const { return line.ValueLoop; }
  int32_t units() const { return line.ValueLoop.UnitIndex; }
  const SeriesPoint& unit(int i) const { return s.store.UnitSeries[static_cast<size_t>(i)]; }
  const SeriesPoint& hour(int i) const { return s.store.HourSeries[static_cast<size_t>(i)]; }
};

TEST(ValueText, ShortTextsParseNothingAndCountTheWindowMissing) {
  LoopCase c;
  c.run("a\nb\nc");
  EXPECT_EQ(c.ctx.PreviousLineCount, 2);
  EXPECT_EQ(c.v().MissingCount, 2);
  EXPECT_EQ(c.units(), 0);

  LoopCase four;  // three line feeds: four lines, parsed
  four.run(std::string("x\ny\nZ\t") + at(kDay1, 15) + "\t5\n");
  EXPECT_EQ(four.units(), 1);
}

// A short text that holds a value line is read like any other: a COMPUTE-DAY's one day after
// midnight (its title and one row), a service's one reading.
TEST(ValueText, AShortTextWithAValueLineIsRead) {
  for (const std::string& text : {std::string("Compute from HDB\nZ\t") + at(kDay1, 15) + "\t5\n",
                                  std::string("Z\t") + at(kDay1, 15) + "\t5"}) {
    LoopCase c;
    EXPECT_EQ(c.run(text), LoopEnd::Save);
    EXPECT_TRUE(c.ctx.PreviousTextHadValues);
    EXPECT_EQ(c.line.StationError, "");
    ASSERT_EQ(c.units(), 1);
    EXPECT_EQ(c.unit(0).value, 5);
  }
  LoopCase none;  // no value line: no data
  none.run("Compute from HDB\n");
  EXPECT_FALSE(none.ctx.PreviousTextHadValues);
  EXPECT_EQ(none.line.StationError, "No data retrieved.");
}

TEST(ValueText, LinesThatAreNotValueLinesOrComeAgainAreSkipped) {
  LoopCase c;
  std::string text = LoopCase::lines({{15, "5"}, {30, "6"}, {30, "7"}});
  text += "z\t" + at(kDay1, 45) + "\t8\n";    // lower-case marker
  text += "Z\t" + at(kDay1, 60) + "\r\n";     // a CR LF line with no value field
  text += "Z\t" + at(kDay1, 75) + "\t9\r\n";  // CR LF: the value keeps its last field
  text += "Z\t9\t" + at(kDay1, 90) + "\n";    // a date field that is no date
  c.line.DateFieldIndex = 1;
  c.run(text);
  EXPECT_EQ(c.units(), 3);
  EXPECT_EQ(c.unit(1).value, 6);  // the repeated 00:30 is dropped
  EXPECT_EQ(c.unit(2).value, 9);
  EXPECT_EQ(c.line.StationErrorCount, 1);  // the date "9" is refused: a counted error
}

TEST(ValueText, AnHourShiftDropsLinesBeforeTheWindowOnlyWhenGiven) {
  const std::string text = LoopCase::lines({{-60, "5"}, {7 * 60, "6"}, {8 * 60, "7"}});
  LoopCase shifted;
  shifted.line.HourShift = -8;
  shifted.run(text);
  EXPECT_EQ(shifted.units(), 1);  // 07:00 - 8 h is before 06/03; 08:00 - 8 h is 00:00
  EXPECT_DOUBLE_EQ(shifted.unit(0).date, kDay1);

  LoopCase plain;
  plain.run(text);
  EXPECT_EQ(plain.units(), 3);  // 06/02 23:00 is taken although it lies before the window
}

TEST(ValueText, AirportRainLateInTheHourBelongsToTheNextHour) {
  LoopCase c;
  c.line.PrecipKind = 3;
  c.run(LoopCase::lines({{10 * 60 + 51, "0.01"}, {10 * 60 + 52, "0.02"}}));
  EXPECT_NEAR(c.unit(0).date, kDay1 + (10 * 60 + 51) / 1440.0, 1e-9);
  EXPECT_NEAR(c.unit(1).date, kDay1 + 11 / 24.0, 1e-9);
}

struct TextCase {
  std::string text;
  int16_t formulas;
  bool missing;
  double value;  // for a present value; for a missing one whether the formulas still see it
};

// The program's own texts are missing on every road, and so are the numbers the line's road
// declares; any other number is a reading, however low (a lake below sea level, a tidal flow), except
// that a quantity that cannot be negative (rain, snow) has no reading below -98.
TEST(ValueText, SpecialTextsBecomeZeroOrMissing) {
  const TextCase cases[] = {
      {"T", 0, false, 0},         {"N/A", 0, false, 0},
      {"Calm", 0, false, 0},      {"-99", 0, true, 0},
      {"-99", 1, true, 1},        {"-999", 1, true, 0},
      {"-99.99", 0, true, 0},     {"-98.5", 0, false, -98.5},
      {"-98", 0, false, -98},     {"M", 0, true, 0},
      {" 12.5 ", 0, false, 12.5}, {"-236.4", 0, false, -236.4},
      {"-7000", 0, false, -7000}, {"-9999", 0, true, 1},
      {"99999.0", 0, true, 1},    {"998877", 0, false, 998877},
      {"-999999", 0, true, 1},    {"-9999.5", 0, false, -9999.5},
  };
  for (const TextCase& tc : cases) {
    LoopCase c;
    c.line.FormulaCount = tc.formulas;
    c.line.Marks = {-9999, 99999};  // the data exchange's
    c.fields({"Z", "06/03/2024 00:15", tc.text});
    const bool forFormulas = readValueText(c.ctx, c.line);
    EXPECT_EQ(c.v().Missing, tc.missing) << tc.text;
    if (!tc.missing)
      EXPECT_EQ(c.v().CurrentValue, tc.value) << tc.text;
    else
      EXPECT_EQ(forFormulas, tc.value != 0) << tc.text;  // "-99" of a formula line goes to its formula
  }
  // Rain has no reading below -98, whatever its road; -5 is a reading the day's rules judge.
  for (const auto& [text, missing] : {std::pair{"-98.5", true}, std::pair{"-5", false}}) {
    LoopCase rain;
    rain.line.ValueCode = 10;
    rain.fields({"Z", "06/03/2024 00:15", text});
    readValueText(rain.ctx, rain.line);
    EXPECT_EQ(rain.v().Missing, missing) << text;
  }
}

TEST(ValueText, PlainNumbersReadAsTheGeneralConversionReadsThem) {
  // The nearest double to each text, to the last bit, however many digits and decimals it has.
  for (const std::string text :
       {"0.1", "0.3", "2.675", "1003.5", "-3.5", ".5", "5.", "-.25", "0.000000000000001", "123456789012345",
        "999999999999999", "12345678.9012345", "1.23456789012345", "-98.000000000001", "0009.990"}) {
    LoopCase c;
    c.fields({"Z", "06/03/2024 00:15", text});
    EXPECT_TRUE(readValueText(c.ctx, c.line)) << text;
    EXPECT_EQ(c.v().CurrentValue, vb::CDbl(text)) << text;
    EXPECT_EQ(c.v().ValueText, text);
  }
}

TEST(ValueText, LineDatesReadTheSameWhateverLineCameBefore) {
  // A date is read alone (after a line of another day) and after a line of its own day: the same
  // time, hour and minute, or the same refusal.
  auto read = [](const std::string& before, const std::string& text) {
    int16_t hour = -1, minute = -1;
    (void)readLineDate(before, hour, minute);
    try {
      const vb::VbDate t = readLineDate(text, hour, minute);
      return vb::Format(t, "yyyy-mm-dd hh:nn:ss") + " " + std::to_string(hour) + ":" + std::to_string(minute);
    } catch (const vb::Error&) {
      return std::string("refused");
    }
  };
  const std::string day = "06/03/2024 00:15";
  for (const std::string text :
       {"06/03/2024 23:45", "06/03/2024 24:00", "06/03/2024 12:60", "06/03/2024 1x:00", "06/03/2024T00:15",
        "06/03/2024 00:15:30", "06/03/20245 00:15", "2024-06-03 07:05", "06-03-2024 07:05",
        "06/04/2024 00:00"}) {
    EXPECT_EQ(read(day, text), read("01/01/2000 00:00", text)) << text;
  }
  EXPECT_EQ(read(day, "06/03/2024 23:45"), "2024-06-03 23:45:00 23:45");
}

TEST(ValueText, WindDirectionsInQuarterCircles) {
  EXPECT_EQ(degreesValue(100), 1.0);  // 100 x 4 / 360 x 4 = 4.44, to 4, / 4
  // North is 4 from either side of 0, as the compass word "North" is.
  for (const double north : {0.0, 360.0, 5.0, 355.0, -3.0, 11.0})
    EXPECT_EQ(degreesValue(north), 4.0) << north;
  EXPECT_EQ(degreesValue(12), 0.25);
  EXPECT_EQ(degreesValue(340), 3.75);
  EXPECT_EQ(compassValue("NNE"), 0.25);
  EXPECT_EQ(compassValue("South"), 2);
  EXPECT_EQ(compassValue("North"), 4);
  EXPECT_DOUBLE_EQ(compassValue("Northish"), -1.0 / 24);

  LoopCase words;
  words.line.WindDirSeries = true;
  words.fields({"Z", "06/03/2024 00:15", "NEE"});
  readValueText(words.ctx, words.line);
  EXPECT_EQ(words.v().CurrentValue, 0.75);  // read as ENE

  LoopCase degrees;  // a word in a degrees series is missing
  degrees.line.WindDirSeries = degrees.line.WindDegrees = true;
  degrees.fields({"Z", "06/03/2024 00:15", "North"});
  readValueText(degrees.ctx, degrees.line);
  EXPECT_TRUE(degrees.v().Missing);
}

TEST(Aggregation, WindFrom350And10DegreesIsNorth) {
  LoopCase c;
  c.line.WindDirSeries = c.line.WindDegrees = true;
  c.line.ValueCode = c.line.ValueClass = c.line.DatatypeCode = 19;
  c.run(LoopCase::lines({{60, "10"}, {90, "350"}, {120, "10"}}));
  ASSERT_GE(c.v().HourIndex, 1);
  EXPECT_EQ(c.hour(0).value, 4);  // not south (2), as a plain mean of 350 and 10 would give
}

TEST(Aggregation, ANorthWindIsFourInItsUnitValuesHoursAndDay) {
  LoopCase c;
  c.line.WindDirSeries = c.line.WindDegrees = true;
  c.line.ValueCode = c.line.ValueClass = c.line.DatatypeCode = 19;
  // A shade east of north every hour of 06/03 and into 06/04: each hour's mean rounds to north.
  std::vector<std::pair<int, std::string>> values;
  for (int h = 0; h <= 25; ++h) values.push_back({h * 60, h % 2 == 0 ? "3" : "0"});
  c.run(LoopCase::lines(values));
  ASSERT_EQ(c.units(), 26);
  for (int i = 0; i < c.units(); ++i) EXPECT_EQ(c.unit(i).value, 4) << i;
  ASSERT_GE(c.v().HourIndex, 24);
  for (int i = 0; i < c.v().HourIndex; ++i) EXPECT_EQ(c.hour(i).value, 4) << i;
  EXPECT_EQ(c.s.store.DaySeries[1].value, 4);
  EXPECT_EQ(c.s.store.DayMaxSeries[1].value, 4);  // the day's most frequent point
}

// A line of data type 19 that its road did not mark a direction (a gauge's degrees, a model's
// results) is a direction in degrees: its hours are vector means in degrees, its readings stay as
// given, and a reading that is no direction (above 360, below 0) is missing, not averaged.
TEST(Aggregation, ALineOfDataType19IsADirectionInDegreesWhateverItsRoad) {
  for (const ModelResults kind : {ModelResults::None, ModelResults::HecDss}) {
    SCOPED_TRACE(static_cast<int>(kind));
    LoopCase c;
    c.line.ValueCode = c.line.ValueClass = c.line.DatatypeCode = 19;
    c.line.ModelValues = kind;
    c.run(LoopCase::lines({{45, "350"}, {60, "10"}, {75, "400"}, {90, "355"}, {105, "-9999"}, {120, "5"}}));
    EXPECT_TRUE(c.line.WindDirSeries);
    EXPECT_TRUE(c.line.DirectionDegrees);
    EXPECT_EQ(c.unit(0).value, 350);
    ASSERT_GE(c.v().HourIndex, 2);
    EXPECT_EQ(c.hour(0).value, 360);  // 350 and 10: north, not 180
    EXPECT_EQ(c.hour(1).value, 360);  // 355 and 5, without 400 and -9999
  }
}

// Values of the class of elevations, contents, total precipitation and snow water: only a running
// total is held at its first value of the run (and a total precipitation at its highest); a snow
// water content that melts, a rate and an amount of a few minutes are stored as they come.
TEST(ValueText, OnlyARunningTotalIsHeldAtItsFirstAndHighestValue) {
  struct Case {
    const char* what;
    SourceType source;
    int16_t code, precipKind;
    std::vector<std::string> values;
    std::vector<double> stored;
  } cases[] = {
      {"SNOTEL snow water in melt",
       SourceType::Snotel,
       23,
       0,
       {"2.5", "2.4", "2.3", "1.2"},
       {2.5, 2.4, 2.3, 1.2}},
      {"CDEC snow water in melt", SourceType::Cdec, 23, 0, {"12.0", "7.5", "2.9"}, {12.0, 7.5, 2.9}},
      {"a forecast's running sum",
       SourceType::NwsForecast,
       23,
       0,
       {"0.1", "-0.3", "0.2", "0.4"},
       {0.1, 0.1, 0.1, 0.4}},
      {"a total precipitation", SourceType::Usgs, 9, 0, {"1.2", "1.1", "1.3", "1.25"}, {1.2, 1.2, 1.3, 1.3}},
      // An hourly rate in 15-minute steps: 0.6 and 0.12 an hour (the first step counts the 15
      // minutes since its hour began: two readings keep no interval yet).
      {"a rate of total precipitation", SourceType::Weather, 9, -1, {"0.6", "0.12"}, {0.15, 0.03}},
      {"a reservoir's elevation", SourceType::Usgs, 3, 0, {"650.2", "649.8"}, {650.2, 649.8}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    LoopCase c;
    c.ctx.SourceType = k.source;
    c.line.ValueCode = c.line.DatatypeCode = k.code;
    c.line.ValueClass = 9;
    c.line.PrecipKind = k.precipKind;
    c.line.UnitText = "in";
    std::vector<std::pair<int, std::string>> values;
    for (std::size_t i = 0; i < k.values.size(); ++i)
      values.push_back({15 * static_cast<int>(i + 1), k.values[i]});
    c.run(LoopCase::lines(values));
    ASSERT_EQ(c.units(), static_cast<int>(k.stored.size()));
    for (int i = 0; i < c.units(); ++i)
      EXPECT_NEAR(c.unit(i).value, k.stored[static_cast<std::size_t>(i)], 1e-9) << i;
  }
}

TEST(ValueText, AGapOfDaysClosesTheOldHourAndDayFirst) {
  LoopCase c;
  c.run(LoopCase::lines({{15, "10"}, {30, "10"}, {45, "20"}, {2 * 1440 + 30, "30"}}));
  // The pass five minutes after 00:45 closes the hour (00:15, 00:30 and 00:45, 15 minutes each:
  // the first reading weighs the minutes since its hour began) at 01:00 and the day of 06/03; the
  // day after the gap is the station's second day.
  EXPECT_EQ(c.hour(0).value, 13.3);
  EXPECT_DOUBLE_EQ(c.hour(0).date, kDay1 + 1 / 24.0);
  EXPECT_DOUBLE_EQ(c.s.store.DaySeries[1].date, kDay1);
  EXPECT_EQ(c.line.StationDayCount, 2);
  EXPECT_EQ(c.units(), 4);
  EXPECT_NEAR(c.unit(3).date, kDay1 + 2 + 30 / 1440.0, 1e-9);
}

TEST(Aggregation, TheGapPassStoresNoHourWhenTheHourIsEmpty) {
  LoopCase c;
  // The value at 01:00 closes its hour; the gap pass then finds the new hour empty.
  c.run(LoopCase::lines({{15, "10"}, {30, "10"}, {60, "10"}, {2 * 1440 + 60, "30"}}));
  EXPECT_EQ(c.v().HourIndex, 2);  // 01:00 of 06/03 and the open last hour, nothing repeated
  EXPECT_NE(c.hour(1).value, c.hour(0).value);
}

// Each hour's value stands at the full hour that ends the hour its readings fall in: hourly
// readings at :45 are the hours ending on the next full hour, and the one at 00:45 is the next
// day's, in its hours and its day alike.
TEST(Aggregation, HourlyReadingsOffTheHourStandInTheirOwnHoursAndDays) {
  LoopCase c;
  c.ctx.settings.MissingAllowedPercent = 100;
  c.run(LoopCase::lines(
      {{22 * 60 + 45, "10"}, {23 * 60 + 45, "20"}, {24 * 60 + 45, "30"}, {25 * 60 + 45, "40"}}));
  ASSERT_EQ(c.v().HourIndex, 4);  // the first reading is its hour's like every other
  const double hours[] = {23, 24, 25, 26};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(c.hour(i).date, kDay1 + hours[i] / 24.0) << i;
    EXPECT_EQ(c.hour(i).value, 10 + 10 * i) << i;
  }
  EXPECT_DOUBLE_EQ(c.s.store.DaySeries[1].date, kDay1);
  EXPECT_EQ(c.s.store.DaySeries[1].value, 15);
}

// Quarter hours with the hour from 11:00 to 12:00 missing: the reading at 12:15 opens its own hour
// and waits for the rest of it; no hour is stamped twice and none takes a reading of another.
TEST(Aggregation, AMissingHourOfQuarterHoursStampsEachHourOnce) {
  LoopCase c;
  c.ctx.settings.MissingAllowedPercent = 100;
  c.run(LoopCase::lines(
      {{615, "5"}, {630, "5"}, {645, "5"}, {660, "5"}, {735, "7"}, {750, "7"}, {765, "7"}, {780, "7"}}));
  ASSERT_EQ(c.v().HourIndex, 2);
  EXPECT_DOUBLE_EQ(c.hour(0).date, kDay1 + 11 / 24.0);
  EXPECT_EQ(c.hour(0).value, 5);
  EXPECT_DOUBLE_EQ(c.hour(1).date, kDay1 + 13 / 24.0);
  EXPECT_EQ(c.hour(1).value, 7);
}

TEST(Aggregation, ToleranceTablesRoundHalvesToEven) {
  for (const auto& [percent, allowed] :
       std::vector<std::pair<int16_t, std::array<int16_t, 3>>>{{10, {2, 5, 10}}, {25, {6, 12, 24}}}) {
    const int32_t readings[] = {24, 48, 96};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(ValueLoopState::allowedMissing(percent, readings[i]), allowed[static_cast<size_t>(i)])
          << percent << "% of " << readings[i];
  }
}

struct BadCase {
  double value, lastGood;
  int16_t valueClass, datatype;
  double factor;
  bool raises;
};

TEST(Aggregation, PossibleBadValues) {
  const BadCase cases[] = {
      {25.0, 24.0, 1, 1, 3, false}, {80.0, 24.0, 1, 1, 3, true}, {7.9, 24.0, 1, 1, 3, true},
      {8.0, 24.0, 1, 1, 3, false},  {110, 12, 1, 1, 3, false},   {113, 12, 1, 1, 3, true},
      {1.2, 0.8, 10, 11, 3, false}, {1.4, 0.8, 10, 11, 3, true}, {1.4, 0.8, 10, 27, 3, false},
      {80.0, 24.0, 1, 1, 0, false},  // an empty or 0% box leaves the relative test out
  };
  for (const BadCase& b : cases)
    EXPECT_EQ(isPossibleBadValue(b.value, b.lastGood, b.valueClass, b.datatype, b.factor), b.raises)
        << b.value << " after " << b.lastGood;
}

std::string quarterHourDay(int present) {
  std::vector<std::pair<int, std::string>> values;
  for (int m = 15, n = 0; m <= 1440 && n < present; m += 15, ++n) values.push_back({m, "100"});
  values.push_back({1440 + 15, "100"});
  return LoopCase::lines(values);
}

TEST(Aggregation, ADayWithTooFewValuesLosesItsDailyValue) {
  // The first value only starts the record: 85 lines leave 84 counted values (12 short of 96).
  LoopCase low;
  low.run(quarterHourDay(85));
  EXPECT_EQ(low.line.LowCountDays, 1);
  EXPECT_EQ(low.s.store.DaySeries[1].value, MissingValue);

  LoopCase kept;
  kept.run(quarterHourDay(87));
  EXPECT_EQ(kept.line.LowCountDays, 0);
  EXPECT_EQ(kept.s.store.DaySeries[1].value, 100);

  LoopCase all;  // 100% allowed: no day is ever emptied
  all.ctx.settings.MissingAllowedPercent = 100;
  all.run(quarterHourDay(20));
  EXPECT_EQ(all.line.LowCountDays, 0);
  EXPECT_EQ(all.s.store.DaySeries[1].value, 100);
}

// The readings a day should hold come from the spacing its readings keep, not from the first
// reading's minute: quarter hours on the hour with too many missing lose their day (10% allowed),
// and a gauge that changes from 15 to 5 minutes at noon keeps its whole day.
TEST(Aggregation, TheReadingsADayShouldHoldComeFromTheSpacingOfItsReadings) {
  const struct {
    const char* what;
    std::vector<int> minutes;  // of 06/03, each a reading of 5 cfs
    bool kept;
  } cases[] = {
      {"quarter hours on the hour, 00:00 to 24:00, 20 missing", {}, false},
      {"quarter hours on the hour, every one there", {}, true},
      {"quarter hours to noon, then every 5 minutes", {}, true},
  };
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(cases[k].what);
    std::vector<std::pair<int, std::string>> values;
    if (k < 2) {
      for (int m = 0; m <= 1440 + 15; m += 15)
        if (k == 1 || m < 600 || m >= 900) values.push_back({m, "5"});
    } else {
      for (int m = 0; m < 720; m += 15) values.push_back({m, "5"});
      for (int m = 720; m <= 1440 + 15; m += 5) values.push_back({m, "5"});
    }
    LoopCase c;
    c.line.ValuesPerHour = 12;
    c.size();
    c.run(LoopCase::lines(values));
    EXPECT_EQ(c.line.LowCountDays, cases[k].kept ? 0 : 1);
    EXPECT_EQ(c.s.store.DaySeries[1].value, cases[k].kept ? 5 : MissingValue);
  }
}

// A reading the service marks missing and the run fills from the last good one is one reading of
// the day, not two: quarter hours with 20% allowed (19 of 96), of which 18 marked ones are filled,
// keep a day with 19 marked and lose one with 20.
TEST(Aggregation, AFilledReadingCountsOnceAmongTheReadingsADayShouldHold) {
  for (const int marked : {19, 20}) {
    SCOPED_TRACE(marked);
    LoopCase c;
    c.ctx.settings.MissingAllowedPercent = 20;
    std::vector<std::pair<int, std::string>> values;
    for (int m = 15; m <= 2 * 1440 + 60; m += 15) {
      const int onDay2 = (m - 1440 - 195) / 15;  // 0 for 03:15 of day 2
      values.push_back({m, m >= 1440 + 195 && onDay2 < marked ? "-999" : "5"});
    }
    c.run(LoopCase::lines(values));
    EXPECT_EQ(c.s.store.DaySeries[1].value, 5);
    EXPECT_EQ(c.s.store.DaySeries[2].value, marked == 19 ? 5 : MissingValue);
    EXPECT_EQ(c.line.LowCountDays, marked == 19 ? 0 : 1);
  }
}

// A reply that begins within a day (a service asked for its last 24 hours): that day keeps no value,
// since its mean would be of part of the day, but it is no low-count day of the station unless the
// readings from its first one on miss too many. Hourly readings of 5 from day 1's 13:00 to day 2's
// end, at 10% allowed.
TEST(Aggregation, ADayTheReplyBeginsWithinKeepsNoValueAndIsNoFaultOfTheStation) {
  const struct {
    const char* what;
    int missingAfterFirst;  // hours of day 1 after 13:00 without a reading
    int lowCountDays;
  } cases[] = {
      {"every reading from 13:00 on", 0, 0},
      {"two missing after 13:00 (2 of 12 hours, more than 10%)", 2, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<std::pair<int, std::string>> values;
    for (int m = 13 * 60; m <= 2 * 1440; m += 60)
      if (m < 15 * 60 || m >= (15 + k.missingAfterFirst) * 60) values.push_back({m, "5"});
    LoopCase c;
    c.run(LoopCase::lines(values));
    EXPECT_EQ(c.s.store.DaySeries[1].value, MissingValue);
    EXPECT_EQ(c.s.store.DaySeries[2].value, 5);
    EXPECT_EQ(c.line.LowCountDays, k.lowCountDays);
  }
}

// Quarter hours with the reading of 11:00 missing: 11:15 opens the hour ending 12:00, it does not
// join the hour ending 11:00.
TEST(Aggregation, AReadingAfterAMissingFullHourIsInItsOwnHour) {
  LoopCase c;
  c.ctx.settings.MissingAllowedPercent = 100;
  c.run(LoopCase::lines(
      {{600, "5"}, {615, "5"}, {630, "5"}, {645, "5"}, {675, "7"}, {690, "7"}, {705, "7"}, {720, "7"}}));
  ASSERT_EQ(c.v().HourIndex, 3);  // the first reading, at 10:00, is the hour ending 10:00
  EXPECT_DOUBLE_EQ(c.hour(0).date, kDay1 + 10 / 24.0);
  EXPECT_DOUBLE_EQ(c.hour(1).date, kDay1 + 11 / 24.0);
  EXPECT_EQ(c.hour(1).value, 5);
  EXPECT_DOUBLE_EQ(c.hour(2).date, kDay1 + 12 / 24.0);
  EXPECT_EQ(c.hour(2).value, 7);
}

// A reading at 12:00:40 is no full hour: it opens the hour ending 13:00 with the readings after it,
// and the reading of 12:00:00 closes the hour ending 12:00.
TEST(Aggregation, AReadingSecondsAfterTheHourIsInTheNextHour) {
  LoopCase c;
  c.ctx.settings.MissingAllowedPercent = 100;
  c.line.ValueCode = c.line.ValueClass = 10;  // a rain total: each reading counts
  std::string text = kHeader;
  for (const char* t : {"11:15:00", "11:30:00", "11:45:00", "12:00:00", "12:00:40", "12:15:00", "12:30:00",
                        "12:45:00", "13:00:00"})
    text += std::string("Z\t06/03/2024 ") + t + "\t0.01\n";
  c.run(text);
  ASSERT_EQ(c.v().HourIndex, 2);
  EXPECT_DOUBLE_EQ(c.hour(0).date, kDay1 + 12 / 24.0);
  EXPECT_NEAR(c.hour(0).value, 0.04, 1e-9);  // the first reading of a total is rain too
  EXPECT_DOUBLE_EQ(c.hour(1).date, kDay1 + 13 / 24.0);
  EXPECT_NEAR(c.hour(1).value, 0.05, 1e-9);
  EXPECT_EQ(c.units(), 9);
}

// Daily-only runs read no minute: a day line's reading in the hour after midnight starts its days
// as one at 00:00 does, so each day's value stands in its own day's slot.
TEST(Aggregation, ADailyOnlyDayLinesReadingsAfterMidnightFillTheirOwnDays) {
  for (const char* clock : {"00:00", "00:30", "00:00:40"}) {
    SCOPED_TRACE(clock);
    LoopCase c;
    c.s.run.UnitValues = false;
    c.line.StationId = "09380000-DAY";
    c.line.DayLine = true;
    std::string text = kHeader;
    for (int d = 0; d < 3; ++d)
      text += "Z\t" + vb::Format(kDay1 + d, "mm/dd/yyyy") + " " + clock + "\t" + std::to_string(5 + d) + "\n";
    c.run(text);
    for (int d = 0; d < 3; ++d) {
      EXPECT_EQ(std::floor(c.s.store.DaySeries[static_cast<size_t>(d + 1)].date), kDay1 + d) << d;
      EXPECT_EQ(c.s.store.DaySeries[static_cast<size_t>(d + 1)].value, 5 + d) << d;
    }
  }
}

TEST(Aggregation, HourlyDataOfAnyOtherStepIsNeverDrivenNegative) {
  LoopCase c;
  std::vector<std::pair<int, std::string>> values;
  for (int h = 1; h <= 30; ++h) values.push_back({h * 60, "5"});
  c.run(LoopCase::lines(values));
  EXPECT_EQ(c.v().StepClass, 3);
  EXPECT_EQ(c.v().Spacing, 60);
  EXPECT_EQ(c.line.LowCountDays, 0);
  EXPECT_GE(c.v().MissingCount, 0);
  EXPECT_EQ(c.s.store.DaySeries[1].value, 5);
}

// Unit arrays sized for fewer values than the reply holds (1-minute data in arrays for 5-minute
// data): every value has its place, the newest too.
TEST(Aggregation, UnitArraysHoldEveryValueOfTheReply) {
  LoopCase c;
  sizeSeries(c.s.store.UnitSeries, 3);
  sizeSeries(c.s.store.ShiftSeries, 3);
  std::vector<std::pair<int, std::string>> values;
  for (int m = 1; m <= 20; ++m) values.push_back({m, std::to_string(m)});  // 1-minute data
  EXPECT_EQ(c.run(LoopCase::lines(values)), LoopEnd::Save);
  EXPECT_FALSE(c.v().ArrayFull);
  ASSERT_EQ(c.units(), 20);
  EXPECT_EQ(c.unit(19).value, 20);
  EXPECT_EQ(c.line.StationError, "");
}

// Where the series still hold no more (days beyond those the arrays were sized for), what was
// gathered is kept, and the values left out are said: the line fails, not stored whole.
TEST(Aggregation, ValuesBeyondTheSeriesAreSaidAndTheLineFails) {
  LoopCase c;
  sizeSeries(c.s.store.DaySeries, 1);
  std::vector<std::pair<int, std::string>> values;
  for (int h = 1; h <= 30; ++h) values.push_back({h * 60, "5"});
  EXPECT_EQ(c.run(LoopCase::lines(values)), LoopEnd::Save);
  EXPECT_TRUE(c.v().ArrayFull);
  EXPECT_EQ(c.line.StationError,
            "7 values from 06/04/2024 00:00 on were not stored: the line's series have no room for them.");
  EXPECT_EQ(c.line.StationErrorCount, 0);
}

TEST(ValueLoop, NineErrorsSaveTheTenthCancels) {
  auto badDates = [](int n) {
    std::string text = LoopCase::lines({{15, "5"}, {30, "6"}});
    for (int i = 0; i < n; ++i) text += "Z\t13/45/2024 00:00\t7\n";
    return text;
  };
  LoopCase nine;
  EXPECT_EQ(nine.run(badDates(9)), LoopEnd::Save);
  EXPECT_EQ(nine.line.StationErrorCount, 9);

  LoopCase ten;
  EXPECT_EQ(ten.run(badDates(10)), LoopEnd::Cancelled);
  EXPECT_NE(ten.s.log.Text.find("10 compute errors... station canceled.\r\n"), std::string::npos);
  EXPECT_EQ(ten.s.run.LastError, "Colorado R\r\n1101--09380000--10 errors... station canceled.");
  EXPECT_EQ(ten.line.StationErrorCount, 0);
}

TEST(ValueLoop, OnlyMonthEndsAreReportedForALongWindow) {
  LoopCase c;
  c.line.LongRun = true;
  c.line.WindowDays = 40;
  c.line.DaySlots = 41;
  c.size();
  std::vector<std::pair<int, std::string>> values;
  for (int d = 0; d < 35; ++d) values.push_back({d * 1440 + 60, "5"});  // 06/03 to 07/07
  c.run(LoopCase::lines(values));
  EXPECT_EQ(c.s.log.Text.find("06/03/2024"), std::string::npos);
  EXPECT_NE(c.s.log.Text.find("06/30/2024  5 cfs"), std::string::npos);
}

TEST(ValueLoop, JulianGivesTheDayOfTheYear) {
  LoopCase c;
  c.line.FormulaUsesD = true;
  valueLoopSetUp(c.s, c.ctx, c.line);
  EXPECT_EQ(c.s.script.Eval("julian(CDate(\"2024-02-01\"))").toDouble(), 32);
}

TEST(ValueLoop, ACanadianSiteKeepsItsUnitsOnlyInCmsOrMm) {
  for (const auto& [unit, kept] : {std::pair{"CMS", true}, {"mm", true}, {"cfs", false}}) {
    LoopCase c;
    c.s.run.CanadaSite = true;
    c.line.UnitText = unit;
    valueLoopSetUp(c.s, c.ctx, c.line);
    EXPECT_EQ(c.s.run.CanadaSite, kept) << unit;
  }
}

// ---- formulas ------------------------------------------------------------------------------

struct FormulaCase : LoopCase {
  FormulaCase(std::vector<Triple> triples, int16_t parameters = 0) {
    ctx.SourceType = SourceType::TextFile;
    for (size_t n = 0; n < triples.size(); ++n) line.Triples[n + 1] = triples[n];
    line.FormulaCount = static_cast<int16_t>(triples.size());
    line.ParameterCount = parameters;
    line.ParameterCodes.assign(static_cast<size_t>(parameters + 1), "p");
    for (int k = 0; k <= parameters; ++k) line.ValueColumns.push_back(static_cast<int16_t>(k + 2));
  }
  double value(const std::vector<std::string>& fields) {
    valueLoopSetUp(s, ctx, line);
    line.ValueLoop.Fields = fields;
    line.ValueLoop.ValueText = fields.size() > 2 ? fields[2] : "";
    valueFormulas(s, ctx, line);
    precipitationKinds(s, line);
    return line.ValueLoop.CurrentValue;
  }
};

TEST(Formulas, TheHighestTripleWhoseBaseHoldsIsChosen) {
  const std::vector<Triple> triples = {{"0", "0", "P1*1"}, {"5", "0", "P1*2"}, {"10", "0", "P1*3"}};
  const std::pair<std::string, double> cases[] = {{"7", 14}, {"10", 30}, {"-1", 0}};
  for (const auto& [p1, expected] : cases) {
    FormulaCase c(triples);
    EXPECT_EQ(c.value({"Z", "06/03/2024 00:15", p1}), expected) << p1;
  }
  // A triple without a base sets no lower bound: a level below datum is converted, not made 0; a
  // base of 0 still leaves it 0.
  for (const auto& [base, expected] : {std::pair{"", -36.58}, std::pair{" ", -36.58}, std::pair{"0", 0.0}}) {
    FormulaCase c({{base, "", "P1*0.3048"}});
    // (rounded as the line's data type stores it)
    EXPECT_NEAR(c.value({"Z", "06/03/2024 00:15", "-120"}), expected, 0.05) << "base \"" << base << "\"";
  }
  FormulaCase script({{"0", "0", "P1"}, {"P2>1", "0", "P1+P2"}}, 1);
  EXPECT_EQ(script.value({"Z", "06/03/2024 00:15", "100", "2"}), 102);
}

TEST(Formulas, AMissingSecondParameterIsMissingUnlessTheFormulaCountsThem) {
  // Every missing mark is no value: the program's texts, the numbers the line's road declares and
  // the program's array mark. The sum is missing, never the first alone.
  for (const char* mark : {"-999", "-99", "-99.99", "-9999", "-999999"}) {
    FormulaCase plain({{"0", "0", "P1+P2"}}, 1);
    plain.line.Marks = {-9999};
    plain.value({"Z", "06/03/2024 00:15", "4", mark});
    EXPECT_TRUE(plain.v().Missing) << mark;
    EXPECT_EQ(plain.v().CurrentValue, MissingValue) << mark;
  }
  // Any other number is a value, however low.
  for (const auto& [reading, sum] :
       {std::pair{"-97.5", -93.5}, std::pair{"-98", -94.0}, std::pair{"-236", -232.0}}) {
    FormulaCase low({{"0", "0", "P1+P2"}}, 1);
    low.line.Marks = {-9999};
    EXPECT_EQ(low.value({"Z", "06/03/2024 00:15", "4", reading}), sum) << reading;
  }

  FormulaCase counted({{"0", "0", "(P1+P2)/N"}}, 1);
  counted.line.FormulaUsesN = true;
  EXPECT_EQ(counted.value({"Z", "06/03/2024 00:15", "4", "-999"}), 4);  // N=1
}

TEST(Formulas, AFailingFormulaIsLoggedAndLeavesTheValueMissing) {
  FormulaCase c({{"0", "0", "P1*"}});
  c.value({"Z", "06/03/2024 00:15", "12"});
  EXPECT_TRUE(c.v().Missing);
  EXPECT_EQ(c.v().CurrentValue, MissingValue);
  EXPECT_EQ(c.v().MissingCount, 1);
  EXPECT_FALSE(c.s.run.LastError.empty());
  EXPECT_NE(c.s.log.Text.find(c.s.run.LastError), std::string::npos);
}

TEST(Formulas, TheFillFlagRepeatsALastValueTwelveTimes) {
  FormulaCase c({{"0", "0", "P2"}}, 1);
  c.line.FillFlag = true;
  c.line.ValuesPerHour = 12;
  // No value yet to carry: missing, not 0.
  c.value({"Z", "06/03/2024 00:10", "1", "-99"});
  EXPECT_TRUE(c.v().Missing);
  c.value({"Z", "06/03/2024 00:15", "1", "3.5"});
  for (int i = 1; i <= 12; ++i) {
    c.line.ValueLoop.Fields = {"Z", "06/03/2024 00:15", "1", "-99"};
    valueFormulas(c.s, c.ctx, c.line);
    // The count starts at 1 with the value; past the carried ones the value is missing, not 0.
    EXPECT_EQ(c.v().Missing, i == 12) << i;
    if (i < 12) {
      EXPECT_EQ(c.v().CurrentValue, 3.5) << i;
    }
  }
  // A COMPUTE grid that carried its inputs already: a mark it left is not filled again.
  FormulaCase carried({{"0", "0", "P2"}}, 1);
  carried.line.FillFlag = true;
  carried.line.CarriedAlready = true;
  carried.line.ValuesPerHour = 12;
  carried.value({"Z", "06/03/2024 00:15", "1", "3.5"});
  carried.value({"Z", "06/03/2024 00:20", "1", "-99"});
  EXPECT_TRUE(carried.v().Missing);
}

TEST(Formulas, TheShiftIsEvaluatedAndRecorded) {
  FormulaCase c({{"0", "0.12", "(P1+SHIFT)*10"}});
  EXPECT_NEAR(c.value({"Z", "06/03/2024 00:15", "2"}), 21.2, 1e-9);
  EXPECT_EQ(c.s.store.ShiftSeries[0].value, 0.12);
  EXPECT_EQ(c.s.store.ShiftSeries[0].source, 1);
}

TEST(PrecipitationKinds, RatesAndRunningTotalsBecomeAmounts) {
  LoopCase rate;
  rate.line.PrecipKind = -1;
  rate.line.ValueLoop.StepMinutes = 15;
  rate.line.ValueLoop.CurrentValue = 0.6;
  precipitationKinds(rate.s, rate.line);
  EXPECT_DOUBLE_EQ(rate.v().CurrentValue, 0.15);

  struct Step {
    int minutes;
    double total, amount;
  };
  const Step daily[] = {{0, 1.20, 0}, {30, 0.05, 0}, {45, 0.70, 0.65}, {14 * 60, 0.10, 0}};
  LoopCase c;
  c.line.PrecipKind = 2;
  for (const Step& step : daily) {
    c.line.ValueLoop.ValueDate = kDay1 + step.minutes / 1440.0;
    c.line.ValueLoop.CurrentValue = step.total;
    c.line.ValueLoop.Missing = false;
    precipitationKinds(c.s, c.line);
    EXPECT_NEAR(c.v().CurrentValue, step.amount, 1e-9) << step.minutes;
  }
  LoopCase fresh;  // early in the day a new total of 0.70 is the day's first amount
  fresh.line.PrecipKind = 2;
  fresh.line.ValueLoop.PreviousTotal = 1.20;
  fresh.line.ValueLoop.ValueDate = kDay1 + 30 / 1440.0;
  fresh.line.ValueLoop.CurrentValue = 0.70;
  precipitationKinds(fresh.s, fresh.line);
  EXPECT_NEAR(fresh.v().CurrentValue, 0.70, 1e-9);
}

// The increments of a running total start again only where the readings after a drop show it:
// an airport's hourly total (kind 3) with a lone 0 inside the hour, and a gauge's season total
// stored as rain in millimetres through a formula, judged on the readings as the reply gives them.
TEST(PrecipitationKinds, ALoneLowReadingOfARunningTotalInventsNoRain) {
  LoopCase airport;
  airport.line.ValueCode = airport.line.DatatypeCode = 10;
  airport.line.ValueClass = 10;
  airport.line.PrecipKind = 3;
  airport.line.UnitText = "in";
  airport.run(LoopCase::lines({{15, "0.10"}, {30, "0"}, {45, "0.12"}, {60, "0.15"}, {75, "0.01"}}));
  ASSERT_EQ(airport.units(), 5);
  const double hourly[] = {0, 0, 0.02, 0.03, 0.01};  // the total starts again after 01:00
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(airport.unit(i).value, hourly[i], 1e-9) << i;

  FormulaCase millimetres({{"0", "0", "P1*25.4"}});
  millimetres.ctx.SourceType = SourceType::Cdec;
  millimetres.line.Dsid = "10101";
  millimetres.line.ValueCode = millimetres.line.DatatypeCode = 9;
  millimetres.line.UnitText = "mm";
  millimetres.run(
      LoopCase::lines({{15, "40.00"}, {30, "0"}, {45, "40.05"}, {60, "0.00"}, {75, "0.02"}, {90, "0.03"}}));
  ASSERT_EQ(millimetres.units(), 6);
  // 01:00 starts a new total: the two readings after it stay at its level.
  const double rain[] = {0, 0, 1.27, 0, 0.508, 0.254};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(millimetres.unit(i).value, rain[i], 1e-9) << i;
}

// A day line of a gauge's season total stored as rain, its first reading at midnight: the season
// before the window is no rain of its first day.
TEST(PrecipitationKinds, ADayLinesSeasonTotalCountsNoRainAtItsFirstMidnight) {
  LoopCase c;
  c.ctx.SourceType = SourceType::Cdec;
  c.line.StationId = "ORO-DAY";
  c.line.DayLine = true;
  c.line.Dsid = "10101";
  c.line.ValueCode = c.line.DatatypeCode = 9;
  c.line.UnitText = "in";
  std::string text = kHeader;
  const char* totals[] = {"40.00", "40.10", "40.30"};
  for (int d = 0; d < 3; ++d) text += "Z\t" + at(kDay1 + d, 0) + "\t" + totals[d] + "\n";
  c.run(text);
  const double rain[] = {0, 0.10, 0.20};
  for (int d = 0; d < 3; ++d) {
    EXPECT_EQ(std::floor(c.s.store.DaySeries[static_cast<size_t>(d + 1)].date), kDay1 + d) << d;
    EXPECT_NEAR(c.s.store.DaySeries[static_cast<size_t>(d + 1)].value, rain[d], 1e-9) << d;
  }
}

TEST(HandOver, TotalPrecipitationOfAFiveDigitSeriesIsRainfall) {
  for (const auto& [dsid, rain] : {std::pair{"9999", false}, {"10999", true}}) {
    LoopCase c;
    c.line.Dsid = dsid;
    c.line.ValueCode = c.line.ValueClass = c.line.DatatypeCode = 9;
    c.run(LoopCase::lines({{15, "1"}}));
    EXPECT_EQ(c.line.ValueClass, rain ? 10 : 9) << dsid;
    EXPECT_EQ(c.line.PrecipKind, rain ? 4 : 0) << dsid;
  }
}

TEST(HandOver, TheGraphWindowIsShownOnlyOutsideBatch) {
  LoopCase batch;
  batch.run(LoopCase::lines({{15, "1"}}));
  EXPECT_FALSE(batch.s.graph.FrmGraph.Visible);
  EXPECT_FALSE(batch.s.graph.GraphShown);

  LoopCase shown;
  shown.s.run.BatchMode = false;
  shown.run(LoopCase::lines({{15, "1"}}));
  EXPECT_TRUE(shown.s.graph.FrmGraph.Visible);
  EXPECT_TRUE(shown.s.graph.GraphShown);
  EXPECT_EQ(shown.s.graph.FrmGraph.Place.Left, shown.s.form.Left + shown.s.form.Width);
}

// On a 1600-pixel screen the graph opens beside the main window; on a 1280-pixel one, where too
// little is left beside it, it lies over the main window's settings, from the screen's left edge up
// to the run buttons and log, which stay in sight.
TEST(HandOver, TheGraphWindowLeavesTheMainWindowsButtonsAndLogFree) {
  struct Case {
    int32_t screen;       // pixels
    int32_t left, width;  // the graph window's, pixels
  };
  for (const Case& c : {Case{1600, 973, 627}, Case{1280, 0, 546}}) {
    SCOPED_TRACE(c.screen);
    LoopCase shown;
    shown.s.run.BatchMode = false;
    MainForm& f = shown.s.form;
    f.ScreenWidth = c.screen * 15;
    f.Left = 13 * 15;
    f.Width = 960 * 15;
    f.ButtonsLeft = 533 * 15;
    shown.run(LoopCase::lines({{15, "1"}}));
    const GraphModel::Placement& p = shown.s.graph.FrmGraph.Place;
    EXPECT_EQ(p.Left, c.left * 15);
    EXPECT_EQ(p.Width, c.width * 15);
    // Never over the buttons and the log.
    EXPECT_TRUE(p.Left >= f.Left + f.Width || p.Left + p.Width <= f.Left + f.ButtonsLeft);
  }
}

TEST(HandOver, ARunoffLineWithTooFewParametersStopsTheRun) {
  LoopCase c;
  c.line.ValueClass = 30;
  c.line.Triples[1].shift = "2,75,0";
  c.run(LoopCase::lines({{15, "1"}}));
  EXPECT_TRUE(c.line.Runoff != nullptr);
  EXPECT_TRUE(c.line.Runoff->params.tooFew);
}

}  // namespace
}  // namespace fw
