// Legitimate replies in the services' own forms, run by the flumewright executable in batch and
// judged from the rows stored: the reading gate keeps every right reading. A line whose rsite unit
// is "-" claims nothing; a unit spelled otherwise is the same unit; units of one quantity are
// converted and rounded as the line's data type rounds; a reply serving several series judges each
// line by its own series' unit; and a gauge total that starts a new water year is stored as the
// gauge gives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/launch.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "program_folder.h"
#include "stored_rows.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::countRows;
using testing::lastRunAt;
using testing::ProgramFolder;
using testing::rowsAt;
using testing::rowsOf;
using testing::runBatch;
using testing::Series;
using testing::seriesRows;
using testing::siteRows;

constexpr double kRunDay = 45448;  // 2024-06-05; the runs are at 13:15

std::string cdecServlet(const std::vector<Series>& series, double day = kRunDay) {
  return testing::cdecServlet(series, day);
}

std::string waterData(const std::vector<Series>& series) {
  return testing::waterData(series, kRunDay);
}
using testing::hours;
using testing::kSnotelPath;
using testing::snotelReport;

// An rsite unit of "-" is what the editor's "Copy to RSITE" writes where it does not know a
// line's unit: it claims nothing, and the line stores what a line of the reply's own unit stores.
TEST(ReadingUnitsProgram, AnRsiteUnitOfDashOrNoneClaimsNothing) {
  testing::LoopbackHttpServer http;
  http.route("/dynamicapp/req/CSVDataServlet", "cdec/servlet_hourly_flow.csv");  // in "CFS"
  const auto storedWith = [&](const std::string& unit) {
    ProgramFolder p({"CDEC Server=" + http.base(), "START DATE=2024-06-05 13:15", "Write Unit Values= True",
                     "Write Hourly Avg= True"},
                    {"ORO; 1101; Flow; Oroville; 0; 0; "});
    siteRows(p, "('101', 1101, 'Oroville', 1, '" + unit + "', '20', 'CA')");
    const testing::ProgramResult r = runBatch(p, "America/Los_Angeles");
    EXPECT_EQ(r.status, kExitFinished) << unit << "\n" << p.log();
    EXPECT_EQ(p.count("ORO 1101 The reply's"), 0) << p.log();
    return seriesRows(p);
  };
  const std::vector<std::string> cfs = storedWith("cfs");
  ASSERT_GE(cfs.size(), 24u);
  EXPECT_EQ(storedWith("-"), cfs);
  EXPECT_EQ(storedWith(""), cfs);
}

// Each service's spelling of a unit against the line's spelling of the same unit: the program's
// data types' units (Copy to RSITE writes them), a wizard's, a user's. Every line stores the
// reply's readings as they are.
TEST(ReadingUnitsProgram, AUnitSpelledOtherwiseIsTheSameUnit) {
  testing::LoopbackHttpServer http;
  http.routeText("/ogcapi/v1/collections/continuous/items",
                 waterData({{"00095", "uS/cm @25C", 8, {"512", "515", "520", "518"}},
                            {"00301", "% saturatn", 8, {"98.5", "99.1", "101.2", "100.4"}},
                            {"00036", "deg", 8, {"270", "265", "280", "275"}},
                            {"63680", "_FNU", 8, {"3.2", "3.4", "3.1", "2.9"}}}));
  http.routeText("/dynamicapp/req/CSVDataServlet",
                 cdecServlet({{"15", "AF", 8, {"3350000", "3350500", "3351000"}},
                              {"4", "DEG F", 8, {"71", "73", "75"}},
                              {"17", "INCHES", 8, {"29.92", "29.95", "29.97"}}}));
  http.routeText(std::string(kSnotelPath) + "WDIRV::value",
                 snotelReport("Wind Direction Average (degree)", hours(kRunDay, 8, {"180", "185", "190"})));
  http.routeText(std::string(kSnotelPath) + "SRADV::value",
                 snotelReport("Solar Radiation Average (langley)", hours(kRunDay, 8, {"410", "420", "430"})));
  ProgramFolder p(
      {"USGS Server=" + http.base(), "CDEC Server=" + http.base(), "SNOTEL Server=" + http.base(),
       "START DATE=2024-06-05 13:15", "Write Unit Values= True", "Percent Missing Allowed= 100"},
      {"09380000; 6101; Conductance; Colorado R; 0; 0; ", "09380000; 6102; Conductance; Colorado R; 0; 0; ",
       "09380000; 13101; Oxygen; Colorado R; 0; 0; ", "09380000; 19101; Wind Dir; Colorado R; 0; 0; ",
       "09380000; 12101; Turbidity; Colorado R; 0; 0; ", "ORO; 4102; Storage; Oroville; 0; 0; ",
       "ORO; 17102; Air Temp; Oroville; 0; 0; ", "ORO; 15102; Pressure; Oroville; 0; 0; ",
       "927; 19103; Wind Dir; Snowslide Canyon; 0; 0; ", "927; 29103; Solar; Snowslide Canyon; 0; 0; "});
  lastRunAt(p, vb::CDate("2024-06-04 00:03"));
  siteRows(p,
           "('101', 6101, 'Colorado R', 6, 'umhos', '95', 'AZ'), "  // the data types' unit
           "('101', 6102, 'Colorado R', 6, 'uS/cm', '95', 'AZ'), "
           "('101', 13101, 'Colorado R', 13, '%', '301', 'AZ'), "
           "('101', 19101, 'Colorado R', 19, '-', '36', 'AZ'), "  // Copy to RSITE's
           "('101', 12101, 'Colorado R', 12, 'fnu', '63680', 'AZ'), "
           "('102', 4102, 'Oroville', 4, 'acre ft', '15', 'CA'), "
           "('102', 17102, 'Oroville', 17, '\xB0"
           "f', '4', 'CA'), "  // the data types' "°f", in the setup file's code page
           "('102', 15102, 'Oroville', 15, 'in hg', '17', 'CA'), "
           "('103', 19103, 'Snowslide Canyon', 19, 'direction', 'WDIRV', 'AZ'), "
           "('103', 29103, 'Snowslide Canyon', 29, 'langleys/day', 'SRADV', 'AZ')");  // the solar wizard's
  const testing::ProgramResult r = runBatch(p, "America/Phoenix");
  EXPECT_EQ(r.status, kExitFinished) << p.log();
  const struct {
    int dsid;
    std::size_t readings;
    double hour;  // of the run day
    double value;
  } lines[] = {
      {6101, 4, 10, 520},  {6102, 4, 10, 520},    {13101, 4, 10, 101.2}, {19101, 4, 10, 280},
      {12101, 4, 10, 3.1}, {4102, 3, 9, 3350500}, {17102, 3, 10, 75},    {15102, 3, 9, 29.95},
      {19103, 3, 9, 185},  {29103, 3, 10, 430},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.dsid);
    EXPECT_EQ(rowsOf(p, "runit", l.dsid), static_cast<int>(l.readings)) << p.log();
    EXPECT_EQ(rowsAt(p, "runit", l.dsid, kRunDay + l.hour / 24, l.value), 1) << p.log();
  }
  EXPECT_EQ(p.count("could not be compared"), 0) << p.log();
  EXPECT_EQ(p.count("The reply's readings are in "), 0) << p.log();
}

// Units of one quantity are converted into the line's, each reading rounded as the line's data
// type rounds its values. A reply serving several series (the exchange's servlet) judges each line
// by its own series: a line whose rsite unit is of another quantity than its series fails alone,
// its own message naming both units.
TEST(ReadingUnitsProgram, UnitsOfOneQuantityAreConvertedAndRoundedAndEachLineIsJudgedByItsOwnSeries) {
  testing::LoopbackHttpServer http;
  http.routeText("/ogcapi/v1/collections/continuous/items",
                 waterData({{"00060", "ft^3/s", 8, {"12400", "12540", "12610"}},
                            {"75969", "mbar", 8, {"1013.2", "1012.8", "1012.1"}}}));
  http.routeText("/dynamicapp/req/CSVDataServlet", cdecServlet({{"15", "AF", 8, {"3351230", "3352000"}},
                                                                {"6", "FEET", 8, {"900.5", "900.62"}},
                                                                {"4", "DEG F", 8, {"0", "51"}},
                                                                {"20", "CFS", 8, {"1200", "1210"}}}));
  ProgramFolder p(
      {"USGS Server=" + http.base(), "CDEC Server=" + http.base(), "START DATE=2024-06-05 13:15",
       "Write Unit Values= True", "Percent Missing Allowed= 100"},
      {"09380000; 1101; Flow; Colorado R; 0; 0; ", "09380000; 15101; Pressure; Colorado R; 0; 0; ",
       "ORO; 4102; Storage; Oroville; 0; 0; ", "ORO; 3102; Elevation; Oroville; 0; 0; ",
       "ORO; 17102; Air Temp; Oroville; 0; 0; ", "ORO; 2102; Stage; Oroville; 0; 0; "});
  lastRunAt(p, vb::CDate("2024-06-04 00:03"));
  siteRows(p,
           "('101', 1101, 'Colorado R', 1, 'cms', '60', 'AZ'), "
           "('101', 15101, 'Colorado R', 15, 'in hg', '75969', 'AZ'), "
           "('102', 4102, 'Oroville', 4, 'KAF', '15', 'CA'), "
           "('102', 3102, 'Oroville', 3, 'm', '6', 'CA'), "
           "('102', 17102, 'Oroville', 17, 'C', '4', 'CA'), "
           "('102', 2102, 'Oroville', 2, 'ft', '20', 'CA')");  // a stage line asking the flow sensor
  const testing::ProgramResult r = runBatch(p, "America/Phoenix");
  EXPECT_EQ(r.status, kExitFinished) << p.log();
  const struct {
    int dsid;
    double hour;
    double value;  // in the line's unit, rounded as its data type rounds
  } readings[] = {
      {1101, 8, 351},     // 12400 cfs: 351.129 cms, three significant digits
      {1101, 9, 355},     // 12540 cfs: 355.093 cms
      {15101, 8, 29.92},  // 1013.2 mbar: 29.9198 in Hg, two decimals
      {4102, 8, 3350},    // 3351230 AF: 3351.23 KAF, whole tens from 999.5
      {3102, 8, 274.47},  // 900.5 ft: 274.4724 m
      {17102, 8, -17.8},  // 0 °F: -17.777... °C, one decimal
      {17102, 9, 10.6},   // 51 °F: 10.555... °C
  };
  for (const auto& x : readings) {
    SCOPED_TRACE(std::to_string(x.dsid) + " at " + std::to_string(x.hour));
    EXPECT_EQ(rowsAt(p, "runit", x.dsid, kRunDay + x.hour / 24, x.value), 1) << p.log();
  }
  // Nothing unrounded is stored in any table.
  EXPECT_EQ(rowsOf(p, "runit", 17102), 2);
  EXPECT_EQ(countRows(p.hdb,
                      "select * from runit where datatype_site_id=17102 and abs(value * 10 - "
                      "round(value * 10)) > 0.000001"),
            0);
  EXPECT_EQ(rowsOf(p, "runit", 2102), 0);
  EXPECT_EQ(
      p.count("ORO 2102 The reply's readings are in \"CFS\", a flow, and the line's unit (its rsite row) is "
              "\"ft\", a length: the one cannot be stored as the other; nothing was stored"),
      1)
      << p.log();
  EXPECT_EQ(p.count(" The reply's readings are in "), 1) << p.log();
}

// The weather service's grid serves every element of a point in its own unit. An element in a unit
// the program does not know fails no other line, and its own line stores its readings as they come
// and says once that its unit could not be compared.
TEST(ReadingUnitsProgram, AGridElementInAnUnknownUnitTouchesOnlyItsOwnLine) {
  testing::LoopbackHttpServer http;
  http.route("/points/38.58,-121.49", "forecasts/points_sacramento.json");
  const std::string grid = testing::readFile(testing::fixturesFolder() / "forecasts/gridpoints_sto.json");
  const auto storedWith = [&](const std::string& gridReply) {
    http.routeText("/gridpoints/STO/41,68", gridReply);
    ProgramFolder p({"NWS Forecast Server=" + http.base(), "NWS API Server=" + http.base(),
                     "NWS Forecast Road=API", "START DATE=02/10/2025 08:00", "Future Days=2",
                     "Percent Missing Allowed= 100", "Write Unit Values= True", "Write Hourly Avg= True"},
                    {"FORECAST-NWS; 2502; Temp; Sacramento; 0; 38.58,-121.49; ",
                     "FORECAST-NWS; 2503; Rain; Sacramento; 0; 38.58,-121.49; "});
    siteRows(
        p,
        "('1', 2502, 'Sacramento', 17, 'F', 'temp', 'CA'), ('1', 2503, 'Sacramento', 10, 'in', 'qpf', 'CA')");
    const testing::ProgramResult r = runBatch(p, "America/Los_Angeles");
    EXPECT_EQ(r.status, kExitFinished) << p.log();
    return std::make_pair(p.log(), std::make_pair(seriesRows(p, 2502), seriesRows(p, 2503)));
  };
  const auto [honestLog, honest] = storedWith(grid);
  ASSERT_GE(honest.first.size(), 24u) << honestLog;
  ASSERT_GE(honest.second.size(), 24u) << honestLog;
  const std::string furlongs = vb::Replace(grid, "\"uom\": \"wmoUnit:mm\"", "\"uom\": \"wmoUnit:furlong\"");
  ASSERT_NE(furlongs, grid);
  const auto [log, stored] = storedWith(furlongs);
  EXPECT_EQ(stored.first, honest.first) << log;
  EXPECT_EQ(stored.second.size(), honest.second.size()) << log;
  EXPECT_EQ(log.find("FORECAST-NWS 2502 "), std::string::npos) << log;
  EXPECT_EQ(log.find("Data_type column not found"), std::string::npos) << log;
  std::size_t said = 0;
  for (std::size_t at =
           log.find("FORECAST-NWS 2503 The reply's unit \"wmoUnit:furlong\" could not be compared with "
                    "the line's \"in\" (its rsite row)");
       at != std::string::npos; at = log.find("FORECAST-NWS 2503 The reply's unit", at + 1))
    ++said;
  EXPECT_EQ(said, 1u) << log;
}

// Environment Canada's climate file gives the wind direction in tens of degrees ("Wind Dir (10s
// deg)"): 27 is 270 degrees, west, stored as 3 quarter circles; 9 is east (1), 18 south, 36 north.
TEST(ReadingUnitsProgram, ACanadianWindDirectionInTensOfDegreesIsReadInDegrees) {
  testing::LoopbackHttpServer http;
  const std::string file =
      testing::readFile(testing::fixturesFolder() / "canada/climate_hourly_BC_1108395_2024_P1H.csv");
  std::string climate = file.substr(0, file.find('\n') + 1);
  const char* const directions[] = {"27", "9", "18", "36"};
  for (int h = 0; h < 4; ++h)
    climate += "\"-123.18\",\"49.19\",\"VANCOUVER INT'L, BC\",\"1108395\",\"2024-06-05 " +
               vb::Format(8 + h, "00") + ":00\",\"2024\",\"06\",\"05\",\"" + vb::Format(8 + h, "00") +
               ":00\",\"\",\"13.9\",\"\",\"8.1\",\"\",\"71\",\"\",\"" + directions[h] +
               "\",\"\",\"11\",\"\",\"32.2\",\"\",\"101.02\",\"\",\"\",\"\",\"\",\"\",\"NA\"\n";
  http.routeText("/20240605/WXO-DD/climate/observations/hourly/csv/BC/climate_hourly_BC_1108395_2024_P1H.csv",
                 climate);
  ProgramFolder p({"Canada Datamart Server=" + http.base(), "START DATE=2024-06-05 13:15",
                   "Write Unit Values= True", "Percent Missing Allowed= 100"},
                  {"1108395; 19101; Wind Dir; Vancouver; 0; 0; "});
  lastRunAt(p, vb::CDate("2024-06-04 00:03"));
  siteRows(p, "('101', 19101, 'Vancouver', 19, 'direction', '19', 'BC')");
  const testing::ProgramResult r = runBatch(p, "America/Vancouver");
  EXPECT_EQ(r.status, kExitFinished) << p.log();
  const double quarters[] = {3, 1, 2, 4};
  for (int h = 0; h < 4; ++h)
    EXPECT_EQ(rowsAt(p, "runit", 19101, kRunDay + (8 + h) / 24.0, quarters[h]), 1) << h << "\n" << p.log();
  EXPECT_EQ(p.count("could not be compared"), 0) << p.log();
}

// A barometer's reading in inches is the height of its mercury, and a pressure line stores it; a
// rain or a stage line fed a pressure, in mercury or not, fails naming both units.
TEST(ReadingUnitsProgram, ABarometersMercuryIsAPressureLinesOnly) {
  testing::LoopbackHttpServer http;
  http.routeText("/dynamicapp/req/CSVDataServlet", cdecServlet({{"17", "INCHES", 8, {"29.92", "29.95"}},
                                                                {"16", "mm Hg", 8, {"760", "761"}},
                                                                {"1", "inch_Hg", 8, {"29.92", "29.95"}}}));
  ProgramFolder p({"CDEC Server=" + http.base(), "START DATE=2024-06-05 13:15", "Write Unit Values= True",
                   "Percent Missing Allowed= 100"},
                  {"ORO; 15102; Pressure; Oroville; 0; 0; ", "ORO; 10102; Rain; Oroville; 0; 0; ",
                   "ORO; 2102; Stage; Oroville; 0; 0; "});
  lastRunAt(p, vb::CDate("2024-06-04 00:03"));
  siteRows(
      p,
      "('102', 15102, 'Oroville', 15, 'in hg', '17', 'CA'), ('102', 10102, 'Oroville', 10, 'inches', '16', "
      "'CA'), ('102', 2102, 'Oroville', 2, 'ft', '1', 'CA')");
  runBatch(p, "America/Los_Angeles");
  EXPECT_EQ(rowsAt(p, "runit", 15102, kRunDay + 8 / 24.0, 29.92), 1) << p.log();
  EXPECT_EQ(rowsOf(p, "runit", 10102), 0) << p.log();
  EXPECT_EQ(rowsOf(p, "runit", 2102), 0) << p.log();
  EXPECT_EQ(p.count("ORO 10102 The reply's readings are in \"mm Hg\", a pressure, and the line's unit (its "
                    "rsite row) is \"inches\", a length: the one cannot be stored as the other; nothing was "
                    "stored"),
            1)
      << p.log();
  EXPECT_EQ(p.count("ORO 2102 The reply's readings are in \"inch_Hg\", a pressure, and the line's unit (its "
                    "rsite row) is \"ft\", a length"),
            1)
      << p.log();
}

// A gauge's total precipitation is held at its top while a lower reading is the gauge's noise; a
// total that starts again (the data exchange's and SNOTEL's water year on 1 October, a gauge
// emptied) is stored as the gauge gives it, in the unit values and the hours.
TEST(ReadingUnitsProgram, AGaugeTotalThatStartsANewWaterYearIsStoredAsTheGaugeGivesIt) {
  const vb::VbDate september30 = vb::DateSerial(2024, 9, 30), october1 = september30 + 1;
  const auto check = [&](const ProgramFolder& p, int dsid, double top, double noise,
                         const std::vector<double>& october) {
    // The noise of 22:00 is held at the top; the new water year's readings are the gauge's.
    EXPECT_EQ(rowsAt(p, "runit", dsid, september30 + 22 / 24.0, top), 1) << p.log();
    EXPECT_EQ(rowsAt(p, "runit", dsid, september30 + 22 / 24.0, noise), 0) << p.log();
    for (std::size_t h = 0; h < october.size(); ++h)
      EXPECT_EQ(rowsAt(p, "runit", dsid, october1 + static_cast<double>(h) / 24, october[h]), 1) << h << "\n"
                                                                                                 << p.log();
    for (const char* table : {"runit", "rhour"})
      EXPECT_EQ(rowsOf(p, table, dsid, "date_time >= " + vb::CStr(october1) + " and value > 1"), 0)
          << table << "\n"
          << p.log();
    EXPECT_GE(rowsOf(p, "rhour", dsid, "date_time > " + vb::CStr(october1)), 2) << p.log();
  };
  {
    testing::LoopbackHttpServer http;
    http.routeText(
        "/dynamicapp/req/CSVDataServlet",
        cdecServlet(
            {{"2", "INCHES", 20, {"45.20", "45.28", "45.26", "45.28", "0.00", "0.04", "0.10", "0.12"}}},
            september30));
    ProgramFolder p({"CDEC Server=" + http.base(), "START DATE=2024-10-01 03:15", "Write Unit Values= True",
                     "Write Hourly Avg= True", "Percent Missing Allowed= 100"},
                    {"ORO; 9102; Precip; Oroville; 0; 0; "});
    lastRunAt(p, vb::CDate("2024-09-30 00:03"));
    siteRows(p, "('102', 9102, 'Oroville', 9, 'inches', '2', 'CA')");
    const testing::ProgramResult r = runBatch(p, "America/Los_Angeles");
    EXPECT_EQ(r.status, kExitFinished) << p.log();
    SCOPED_TRACE("CDEC accumulated precipitation");
    check(p, 9102, 45.28, 45.26, {0, 0.04, 0.1, 0.12});
  }
  {
    testing::LoopbackHttpServer http;
    http.routeText(
        std::string(kSnotelPath) + "PREC::value",
        snotelReport("Precipitation Accumulation (in)",
                     hours(september30, 20, {"30.2", "30.2", "30.1", "30.2", "0.0", "0.0", "0.1", "0.1"})));
    ProgramFolder p({"SNOTEL Server=" + http.base(), "START DATE=2024-10-01 03:15", "Write Unit Values= True",
                     "Write Hourly Avg= True", "Percent Missing Allowed= 100"},
                    {"927; 9103; Precip; Snowslide Canyon; 0; 0; "});
    lastRunAt(p, vb::CDate("2024-09-30 00:03"));
    siteRows(p, "('103', 9103, 'Snowslide Canyon', 9, 'in', 'PREC', 'AZ')");
    const testing::ProgramResult r = runBatch(p, "America/Phoenix");
    EXPECT_EQ(r.status, kExitFinished) << p.log();
    SCOPED_TRACE("SNOTEL PREC");
    check(p, 9103, 30.2, 30.1, {0, 0, 0.1, 0.1});
  }
}

}  // namespace
}  // namespace fw
