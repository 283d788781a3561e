// Hourly reference ET: the standardized equation against FAO-56 Example 19 (N'Diaye, Senegal,
// 1 October: a day hour 14-15 h and a night hour 02-03 h), and the row layer around it.
#include <gtest/gtest.h>

#include <cmath>

#include "compute/eto_hourly.h"
#include "platform/vb/convert.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

constexpr double kLatitudeDeg = 16.0 + 13.0 / 60;  // 16°13'N
constexpr double kLatitude = kLatitudeDeg * 3.14159 / 180;
constexpr double kOffset = (-16.25 - -15.0) / 15;  // 16°15'W against the 15°W meridian, hours

double seasonalCorrection(int J) {
  const double b = (J - 81) * 6.28318 / 364;
  return 0.1645 * std::sin(2 * b) - 0.1255 * std::cos(b) - 0.025 * std::sin(b);
}

EtoHourInput hour(double tempC, double rh, double u2, double rs, double clock) {
  EtoHourInput in;
  in.tempC = tempC;
  in.rh = rh;
  in.u2 = u2;
  in.rs = rs;
  in.latitude = kLatitude;
  in.elevation = 8;
  in.dayOfYear = 274;
  in.solarTime = clock + kOffset + seasonalCorrection(274);
  return in;
}

// Half a printed digit plus 0.1 % of the printed value.
void expectPrinted(double actual, double printed, double halfDigit, const char* what) {
  EXPECT_NEAR(actual, printed, halfDigit + 0.001 * std::fabs(printed)) << what;
}

TEST(EtoPhysics, TheDayHourOfFao56Example19) {
  const EtoHourTerms r = etoHourPhysics(hour(38, 52, 3.3, 2.450, 14.5));
  expectPrinted(r.es, 6.625, 0.0005, "es");
  expectPrinted(r.ea, 3.445, 0.0005, "ea");
  expectPrinted(r.delta, 0.358, 0.0005, "delta");
  expectPrinted(r.gamma, 0.0673, 0.00005, "gamma");
  expectPrinted(r.Rns, 1.887, 0.0005, "Rns");
  expectPrinted(r.Rnl, 0.137, 0.0005, "Rnl");
  expectPrinted(r.Rn, 1.749, 0.0005, "Rn");
  expectPrinted(r.G, 0.175, 0.0005, "G");
  // The declination differs from the paper's in its formula.
  EXPECT_NEAR(r.Ra, 3.543, 0.005 * 3.543);
  EXPECT_NEAR(r.Rso, 2.658, 0.005 * 2.658);
  // The paper's day Cd is 0.34; with the standardized 0.24 its printed terms give:
  const double expected =
      (0.408 * 0.358 * (1.749 - 0.175) + 0.0673 * 37 / (38 + 273) * 3.3 * (6.625 - 3.445)) /
      (0.358 + 0.0673 * (1 + 0.24 * 3.3));
  EXPECT_NEAR(r.ET, expected, 0.01 * expected);
}

TEST(EtoPhysics, TheNightHourOfFao56Example19) {
  const EtoHourTerms r = etoHourPhysics(hour(28, 90, 1.9, 0, 2.5));
  expectPrinted(r.es, 3.780, 0.0005, "es");
  expectPrinted(r.ea, 3.402, 0.0005, "ea");
  expectPrinted(r.delta, 0.220, 0.0005, "delta");
  EXPECT_EQ(r.Ra, 0);
  EXPECT_EQ(r.Rso, 0);
  EXPECT_EQ(r.Rns, 0);
  // The paper takes Rs/Rso 0.8 at night, the standardized hour 0.7: its Rnl scaled to that.
  expectPrinted(r.Rnl, 0.100 * (1.35 * 0.7 - 0.35) / (1.35 * 0.8 - 0.35), 0.0005, "Rnl");
  EXPECT_DOUBLE_EQ(r.G, 0.5 * r.Rn);
  EXPECT_NEAR(r.ET, 0.0, 0.05);
}

// A row of the weather table: marker, date, temperature, humidity, wind, solar.
std::vector<std::string> row(const std::string& when, const std::string& t, const std::string& rh,
                             const std::string& wind, const std::string& solar) {
  return {"Z", when, t, rh, wind, solar};
}
const std::vector<int16_t> kColumns = {2, 3, 4, 5};

EtoLine senegal() {
  EtoLine a;
  a.latitude = kLatitude;
  a.elevation = 26 * 0.3048;
  a.offset = kOffset;
  a.inputCount = 4;
  return a;
}

TEST(EToHourly, RowsInBothUnitModesGiveTheEquationsValueAndPinnedTexts) {
  testing::TestSession t;
  const EtoLine a = senegal();
  // 2.450 MJ/m2 in the hour is 1404.7 langleys per day, 680.2 W/m2; 3.3 m/s is 7.3826 mph.
  const std::string inches =
      EToHourly(t.s, a, row("10/01/2023 14:30", "100.4", "52", "7.3826", "1404.73"), kColumns);
  const double mm = etoHourPhysics(hour(38, 52, 3.3, 2.450, 14.5)).ET;
  EXPECT_NEAR(vb::CDbl(inches) * 25.4, mm, 0.005 * mm) << inches;
  EXPECT_EQ(inches, "0.0258264");
  const std::string night = EToHourly(t.s, a, row("10/01/2023 02:30", "82.4", "90", "4.2506", "0"), kColumns);
  EXPECT_NEAR(vb::CDbl(night) * 25.4, 0.0, 0.05);

  t.s.setup.MetricUnits = true;
  const std::string metric =
      EToHourly(t.s, a, row("10/01/2023 14:30", "38", "52", "11.88", "680.24"), kColumns);
  EXPECT_NEAR(vb::CDbl(metric), mm, 0.005 * mm) << metric;
  EXPECT_EQ(metric, "0.6559694");

  // Tall reference, the same hour.
  t.s.setup.MetricUnits = false;
  EtoLine tall = a;
  tall.shortReference = false;
  EXPECT_EQ(EToHourly(t.s, tall, row("10/01/2023 14:30", "100.4", "52", "7.3826", "1404.73"), kColumns),
            "0.03235022");
}

TEST(EToHourly, MissingOrBrokenInputsGiveEmptyOrTheMissingMark) {
  testing::TestSession t;
  const EtoLine a = senegal();
  EXPECT_EQ(EToHourly(t.s, a, row("10/01/2023 14:30", "-99", "52", "7", "1400"), kColumns), "");
  EXPECT_EQ(EToHourly(t.s, a, row("10/01/2023 14:30", "90", "-99", "7", "1400"), kColumns), "");
  EXPECT_EQ(EToHourly(t.s, a, row("not a date", "90", "50", "7", "1400"), kColumns), "-99");
  EXPECT_EQ(EToHourly(t.s, a, {"Z", "10/01/2023 14:30", "90"}, kColumns), "-99");
  EXPECT_EQ(EToHourly(t.s, a, row("10/01/2023 14:30", "90", "", "7", "1400"), kColumns), "-99");
  // A number the row's service writes for an input it does not have (Hydromet's 998877) is no
  // temperature, humidity, wind or sun: the hour has no value.
  EtoLine hydromet = a;
  hydromet.marks = {998877};
  for (int k = 2; k <= 5; ++k) {
    std::vector<std::string> fields = row("10/01/2023 14:30", "100.4", "52", "7.3826", "1404.73");
    fields[static_cast<size_t>(k)] = "998877";
    EXPECT_EQ(EToHourly(t.s, hydromet, fields, kColumns), "-99") << k;
  }
  EXPECT_EQ(EToHourly(t.s, hydromet, row("10/01/2023 14:30", "100.4", "52", "7.3826", "1404.73"), kColumns),
            "0.0258264");
}

TEST(EToHourly, DaylightTimeMovesTheSunAnHourExceptInArizona) {
  testing::TestSession t;
  EtoLine a = senegal();
  a.daylight = true;
  const auto r = row("10/01/2023 14:30", "100.4", "52", "7.3826", "1404.73");
  t.s.run.SiteState = "CA";
  const std::string shifted = EToHourly(t.s, a, r, kColumns);
  t.s.run.SiteState = "AZ";
  const std::string kept = EToHourly(t.s, a, r, kColumns);
  a.daylight = false;
  EXPECT_EQ(kept, EToHourly(t.s, a, r, kColumns));
  EXPECT_NE(shifted, kept);
}

TEST(EToHourly, LongWaveUsesTheColdSetAtFortyAndTheOffsetAsATemperature) {
  testing::TestSession t;
  EtoLine a;
  a.longWave = true;
  a.inputCount = 2;  // no wind column: wind 0
  const auto at = [&](const char* temp) {
    return vb::CDbl(EToHourly(t.s, a, row("06/04/2024 12:00", temp, "50", "9", "0"), kColumns));
  };
  EXPECT_NEAR(at("40"), (2.750645 * 40 + 134.3487 + 0.7703124 * 50) * 2.065, 0.01);
  EXPECT_NEAR(at("41"), (2.551623 * 41 + 149.9996 + 0.6432865 * 50) * 2.065, 0.01);
  a.offset = 3;
  EXPECT_NEAR(at("38"), (2.551623 * 41 + 149.9996 + 0.6432865 * 50) * 2.065, 0.01);
  EXPECT_EQ(EToHourly(t.s, a, row("06/04/2024 12:00", "60", "50", "9", "0"), kColumns), "708.1219");
  a.offset = 0;
  a.inputCount = 3;  // wind read, at least 1 mph
  EXPECT_NEAR(vb::CDbl(EToHourly(t.s, a, row("06/04/2024 12:00", "41", "50", "0.2", "0"), kColumns)),
              (2.551623 * 41 + 149.9996 + 0.6432865 * 50 + 2.171697) * 2.065, 0.01);
}

class EstimatedSolar : public ::testing::Test {
 protected:
  EstimatedSolar() { hdb = testing::openTestHdb(s, testing::HdbEngine::AdoSqlite); }
  // Solar radiation of a sunny hour at a Californian valley station (region 1).
  std::string solarAt(const std::string& dsid, const std::string& when, const std::string& rh = "60") {
    EtoLine a;
    a.latitude = 38.5 * 3.14159 / 180;
    a.offset = (-121.5 - -120) / 15;
    a.SolarRegion = 1;
    a.datatype = 29;
    a.inputCount = 3;
    a.dsid = dsid;
    return EToHourly(s, a, row(when, "75", rh, "5", ""), kColumns);
  }
  void temperatures(const std::string& day, double at6, double at15) {
    testing::execSql(
        hdb,
        "delete from rhour; insert into rhour (datatype_site_id, date_time, value, source) values "
        "(17101, #" +
            day + " 06:00#, " + std::to_string(at6) + ", 0), (17101, #" + day + " 15:00#, " +
            std::to_string(at15) + ", 0)");
  }
  testing::TestSession t;
  Session& s = t.s;
  std::filesystem::path hdb;
};

TEST_F(EstimatedSolar, TheTemperatureRangeReducesTheDayOncePerStationAndDay) {
  const double clear = vb::CDbl(solarAt("", "06/04/2024 12:30"));
  EXPECT_GT(clear, 500);
  struct Case {
    const char* day;
    double at6, at15, reduction;
  } cases[] = {
      {"06/05/2024", 60, 55, 0.7},                   // 15:00 no warmer than 06:00
      {"06/06/2024", 60, 60 + 4 * 9.0 / 5, 0.4},     // a range of 4 °C
      {"06/07/2024", 40, 40 + 11.2 * 9.0 / 5, 0.0},  // beyond 11.11 °C
  };
  for (const Case& c : cases) {
    temperatures(c.day, c.at6, c.at15);
    const std::string when = std::string(c.day) + " 12:30";
    const double same = vb::CDbl(solarAt("", when));
    EXPECT_NEAR(vb::CDbl(solarAt("27101", when)), same * (1 - c.reduction), 0.01 * same) << c.day;
    // The day is asked once: without its rows the station's next hour keeps the reduction.
    testing::execSql(hdb, "delete from rhour");
    const std::string later = std::string(c.day) + " 13:30";
    EXPECT_NEAR(vb::CDbl(solarAt("27101", later)), vb::CDbl(solarAt("", later)) * (1 - c.reduction), 1)
        << c.day;
  }
  // Another station is asked for itself; a DSID that is no number is never put into a statement.
  temperatures("06/07/2024", 60, 55);
  EXPECT_NEAR(vb::CDbl(solarAt("27101", "06/07/2024 14:30")), vb::CDbl(solarAt("", "06/07/2024 14:30")), 1);
  EXPECT_NEAR(vb::CDbl(solarAt("28101", "06/07/2024 14:30")), vb::CDbl(solarAt("", "06/07/2024 14:30")) * 0.3,
              1);
  EXPECT_EQ(solarAt("1;drop table rhour", "06/07/2024 14:30"), solarAt("", "06/07/2024 14:30"));
  EXPECT_EQ(testing::countRows(hdb, "select * from rhour"), 2);
  // Pinned: an estimated hour of the regression (humid air) and the night.
  EXPECT_EQ(solarAt("", "06/04/2024 12:30", "80"), "1443.813");
  EXPECT_EQ(solarAt("", "06/04/2024 23:30"), "0");
}

TEST_F(EstimatedSolar, PolarDayAndNightGiveValues) {
  EtoLine a;
  a.latitude = 78.0 * 3.14159 / 180;  // Svalbard
  a.SolarRegion = 5;
  a.datatype = 29;
  a.inputCount = 3;
  EXPECT_GT(vb::CDbl(EToHourly(s, a, row("06/21/2024 23:30", "40", "30", "5", ""), kColumns)), 0);
  EXPECT_EQ(EToHourly(s, a, row("12/21/2024 12:30", "10", "30", "5", ""), kColumns), "0");
}

}  // namespace
}  // namespace fw
