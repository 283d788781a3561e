// Real readings below -98, run by the flumewright executable in batch: a lake below sea level, a
// groundwater elevation, tidal flows and a storage that fell are stored as the Water Data API, the
// RDB service and the data exchange serve them, with the hours and days made of them; only what a
// service writes for a reading it does not have is missing (Hydromet's 998877, said once). COMPUTE
// and LOOKUP lines over such series store their values, and a computed line that stores nothing is
// one of the run's failed lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/launch.h"
#include "common/round_value.h"
#include "platform/db/sqlite_backend.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "program_folder.h"
#include "stored_rows.h"
#include "support/loopback_services.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

using testing::ProgramFolder;

constexpr double kJune4 = 45447;  // 06/04/2024, the day before the run day
constexpr const char* kRunStart = "START DATE=2024-06-05 13:15";
constexpr int kLastHour = 36;  // the readings run to 12:00 of the run day

// One series of the table: its value in hour h of the window (h = 1 the hour that ends at 01:00 of
// 4 June; h = 0 the reading at its midnight), constant within the hour, so that each hour's value
// is the hour's readings.
struct TableSeries {
  const char* name;
  const char* code;  // the USGS parameter code or the data exchange's sensor
  int datatype;
  const char* unit;    // the line's (rsite)
  const char* served;  // the unit the service names
  std::function<double(int)> hour;
};

std::vector<TableSeries> gaugeSeries() {
  return {
      {"a lake below sea level", "62614", 3, "ft", "ft", [](int h) { return -236.4 + 0.01 * (h % 4); }},
      {"a groundwater elevation", "62610", 2, "ft", "ft", [](int h) { return -120.0 - 0.02 * (h % 5); }},
      {"a tidal flow far below 0", "00060", 1, "cfs", "ft^3/s",
       [](int h) { return -7000.0 + 150 * (h % 25); }},
      {"a tidal flow either side of 0", "00060", 1, "cfs", "ft^3/s",
       [](int h) { return -270.0 + 12 * (h % 26); }},
  };
}

std::string numberText(double value) {
  return vb::CStr(vb::Round(value, 4));
}

// The time of reading k of a 15-minute series from 00:00 of 4 June.
vb::VbDate readingTime(int k) {
  return vb::roundToSecond(kJune4 + k * 15 / 1440.0);
}

// The hour a reading of a 15-minute series falls in: (H - 1h, H] is hour H.
int hourOf(int k) {
  return (k + 3) / 4;
}

std::string rdbReply(const TableSeries& s) {
  std::string text = "# ---- WARNING ----\n#\n# Data provided for site 09380000\n#\n";
  for (int i = 0; i < 24; ++i) text += "#\n";
  text += std::string("agency_cd\tsite_no\tdatetime\ttz_cd\t69928_") + s.code + "\t69928_" + s.code + "_cd\n";
  text += "5s\t15s\t20d\t6s\t14n\t10s\n";
  for (int k = 0; k <= 4 * kLastHour; ++k)
    text += "USGS\t09380000\t" + vb::Format(readingTime(k), "yyyy-mm-dd hh:mm") + "\tMST\t" +
            numberText(s.hour(hourOf(k))) + "\tP\n";
  return text;
}

// The same readings as one page of the Water Data API's continuous collection (UTC, the gauge on
// Mountain standard time).
std::string waterDataPage(const TableSeries& s) {
  std::string text = R"({"type": "FeatureCollection", "numberReturned": 145, "features": [)";
  for (int k = 0; k <= 4 * kLastHour; ++k) {
    if (k > 0) text += ",";
    text +=
        R"({"type": "Feature", "geometry": null, "properties": {"monitoring_location_id": "USGS-09380000", )";
    text += std::string(R"("parameter_code": ")") + s.code + R"(", "statistic_id": "00011", "time": ")" +
            vb::Format(readingTime(k) + 7 / 24.0, "yyyy-mm-dd") + "T" +
            vb::Format(readingTime(k) + 7 / 24.0, "hh:nn") + R"(:00+00:00", "value": ")" +
            numberText(s.hour(hourOf(k))) + R"(", "unit_of_measure": ")" + s.served +
            R"(", "approval_status": "Provisional", "qualifier": null}})";
  }
  return text + R"(], "links": []})";
}

// The rows of a table of one series: time (to the second) and value.
std::map<vb::VbDate, double> stored(const ProgramFolder& p, const char* table, int dsid) {
  db::SqliteBackend b(p.hdb, true);
  db::QueryResult q = b.run(std::string("select date_time, value from ") + table +
                            " where datatype_site_id=" + std::to_string(dsid) + " order by date_time");
  std::map<vb::VbDate, double> out;
  for (size_t i = 0; i < q.rowCount(); ++i)
    out[vb::roundToSecond(q.cells[i * 2].toDouble())] = q.cells[i * 2 + 1].toDouble();
  return out;
}

// The day's value as the program makes it from the hours that end in it: their mean, or for an
// elevation or a storage (a value of the moment) the last.
double dayValue(const TableSeries& s) {
  double day = 0;
  if (s.datatype == 3 || s.datatype == 4) {
    day = s.hour(24);
  } else {
    for (int h = 1; h <= 24; ++h) day += s.hour(h);
    day /= 24;
  }
  RoundValue(day, static_cast<int16_t>(s.datatype), false, false);  // as the data type stores it
  return day;
}

// Every reading stored as served, each hour its readings', and the whole day 4 June of them.
void expectAsServed(const ProgramFolder& p, const TableSeries& s, int dsid, int readingsPerHour) {
  const std::map<vb::VbDate, double> unit = stored(p, "runit", dsid);
  EXPECT_EQ(unit.size(), static_cast<size_t>(readingsPerHour * kLastHour + 1)) << p.log();
  for (int k = 0; k <= readingsPerHour * kLastHour; ++k) {
    const vb::VbDate at = vb::roundToSecond(kJune4 + k / (24.0 * readingsPerHour));
    const auto row = unit.find(at);
    ASSERT_NE(row, unit.end()) << vb::Format(at, "mm/dd/yyyy hh:nn") << "\n" << p.log();
    const int h = readingsPerHour == 1 ? k : hourOf(k);
    EXPECT_NEAR(row->second, s.hour(h), 1e-6) << vb::Format(at, "mm/dd/yyyy hh:nn");
  }
  const std::map<vb::VbDate, double> hours = stored(p, "rhour", dsid);
  for (int h = 1; h <= kLastHour; ++h) {
    const auto row = hours.find(vb::roundToSecond(kJune4 + h / 24.0));
    ASSERT_NE(row, hours.end()) << "hour " << h << "\n" << p.log();
    EXPECT_NEAR(row->second, s.hour(h), 1e-6) << "hour " << h;
  }
  const std::map<vb::VbDate, double> days = stored(p, "rday", dsid);
  const auto day = days.find(kJune4);
  ASSERT_NE(day, days.end()) << p.log();
  EXPECT_NEAR(day->second, dayValue(s), 0.006);
  EXPECT_EQ(p.count("missing"), 0) << p.log();  // no reading of the line was read as missing
}

// The line's site row (DSID 1101) for the series, in a state.
void seriesSite(const ProgramFolder& p, const TableSeries& s, const char* state) {
  testing::siteRows(p, "('101', 1101, 'Gauge', " + std::to_string(s.datatype) + ", '" + s.unit + "', '" +
                           s.code + "', '" + state + "')");
}

TEST(MissingMarksProgram, SeriesBelowMinus98AreStoredAsTheGaugeRoadsServeThem) {
  for (const TableSeries& s : gaugeSeries()) {
    for (const bool waterData : {true, false}) {
      SCOPED_TRACE(std::string(s.name) + (waterData ? " (Water Data)" : " (RDB)"));
      testing::LoopbackHttpServer http;
      if (waterData)
        http.routeText("/ogcapi/v1/collections/continuous/items", waterDataPage(s));
      else
        http.routeText("/nwis/iv/", rdbReply(s));
      ProgramFolder p(
          {"USGS Server=" + http.base(), waterData ? "USGS Service=Water Data" : "USGS Service=NWIS",
           kRunStart, "Write Unit Values= True", "Write Hourly Avg= True"},
          {"09380000; 1101; Gauge; Gauge; 0; 0; "});
      seriesSite(p, s, "AZ");
      // On the gauge's zone: its clock times stand as written.
      EXPECT_EQ(testing::runBatch(p, "America/Phoenix").status, kExitFinished) << p.log();
      expectAsServed(p, s, 1101, 4);
    }
  }
}

// A tidal flow served in ft^3/s for a line kept in cms is converted as any reading; the gauge
// service's -999999 is no reading, never a flow of -28,317 cms.
TEST(MissingMarksProgram, ATidalFlowIsConvertedIntoTheLinesUnitAndTheServicesMarkIsNot) {
  testing::LoopbackHttpServer http;
  http.routeText(
      "/ogcapi/v1/collections/continuous/items",
      testing::waterData({{"00060", "ft^3/s", 8, {"-7000", "-999999", "-3400", "1200"}}}, kJune4 + 1));
  ProgramFolder p(
      {"USGS Server=" + http.base(), kRunStart, "Write Unit Values= True", "Percent Missing Allowed= 100"},
      {"09380000; 1101; Flow; Tidal R; 0; 0; "});
  testing::siteRows(p, "('101', 1101, 'Tidal R', 1, 'cms', '60', 'AZ')");
  const testing::ProgramResult r = testing::runBatch(p, "America/Phoenix");
  EXPECT_EQ(r.status, kExitFinished) << p.log();
  const std::map<vb::VbDate, double> unit = stored(p, "runit", 1101);
  EXPECT_NEAR(unit.at(vb::roundToSecond(kJune4 + 1 + 8 / 24.0)), -198, 1e-6) << p.log();  // 198.22 cms
  EXPECT_NEAR(unit.at(vb::roundToSecond(kJune4 + 1 + 10 / 24.0)), -96.3, 1e-6);           // 96.277 cms
  EXPECT_NEAR(unit.at(vb::roundToSecond(kJune4 + 1 + 11 / 24.0)), 34, 1e-6);              // 33.98 cms
  for (const auto& [when, value] : unit) EXPECT_GT(value, -1000) << vb::Format(when, "hh:nn");
  EXPECT_EQ(p.count("1 reading was the service's missing mark -999999 (the first at 06/05/2024 09:00)"), 1)
      << p.log();
}

// The data exchange's servlet gives one reading an hour, on California's clock.
std::string servletReply(const TableSeries& s) {
  std::string text =
      "STATION_ID,DURATION,SENSOR_NUMBER,SENSOR_TYPE,DATE TIME,OBS DATE,VALUE,DATA_FLAG,UNITS\r\n";
  for (int h = 0; h <= kLastHour; ++h) {
    const std::string when = vb::Format(vb::roundToSecond(kJune4 + h / 24.0), "yyyymmdd hhnn");
    text += std::string("RVB,H,") + s.code + ",FLOW," + when + "," + when + "," + numberText(s.hour(h)) +
            ", ," + s.served + "\r\n";
  }
  return text;
}

TEST(MissingMarksProgram, SeriesBelowMinus98AreStoredAsTheDataExchangeServesThem) {
  const std::vector<TableSeries> series = {
      {"a tidal flow far below 0", "20", 1, "cfs", "CFS", [](int h) { return -7000.0 + 150 * (h % 25); }},
      {"a tidal flow either side of 0", "20", 1, "cfs", "CFS", [](int h) { return -270.0 + 12 * (h % 26); }},
      {"a storage that fell", "94", 4, "af", "AF", [](int h) { return -150.0 - 10 * (h % 3); }},
  };
  for (const TableSeries& s : series) {
    SCOPED_TRACE(s.name);
    testing::LoopbackHttpServer http;
    http.routeText("/dynamicapp/req/CSVDataServlet", servletReply(s));
    ProgramFolder p(
        {"CDEC Server=" + http.base(), kRunStart, "Write Unit Values= True", "Write Hourly Avg= True"},
        {"RVB; 1101; Gauge; Rio Vista; 0; 0; "});
    seriesSite(p, s, "CA");
    // On the exchange's clock: its hours stand as written.
    EXPECT_EQ(testing::runBatch(p, "America/Los_Angeles").status, kExitFinished) << p.log();
    expectAsServed(p, s, 1101, 1);
  }
}

// A Hydromet instant report of a flow near 2,500 cfs every 15 minutes, whose station sent nothing
// at 02:15 and 02:30 of 4 June: the report reads 998877 there.
std::string hydrometReport() {
  std::string text =
      "<html><head><title>Hydromet instant data</title></head><body><pre>\nBEGIN DATA\nDATE       TIME\tFALN "
      "OB\n";
  for (int k = 0; k <= 4 * kLastHour; ++k) {
    const std::string value = k == 9 || k == 10 ? "998877.00" : numberText(2500 + 10 * hourOf(k));
    text += vb::Format(readingTime(k), "mm/dd/yyyy hh:nn") + "\t" + value + "\n";
  }
  return text + "END DATA\n</pre>\n</body>\n</html>\n";
}

TEST(MissingMarksProgram, HydrometsMarkIsMissingNeverAFlowAndSaidOnce) {
  testing::LoopbackHttpServer http;
  http.routeText("/pn-bin/instant.pl", hydrometReport());
  ProgramFolder p({"Hydromet Server=" + http.base(), kRunStart, "Write Unit Values= True",
                   "Write Hourly Avg= True", "Percent Missing Allowed= 10"},
                  {"USBRPN-FALN; 1201; Flow; Falls R; 0; 0; "});
  testing::siteRows(p, "('201', 1201, 'Falls R', 1, 'cfs', 'OB', 'ID')");
  const testing::ProgramResult r = testing::runBatch(p, "America/Boise");
  EXPECT_EQ(r.status, kExitFinished) << p.log();
  for (const char* table : {"runit", "rhour", "rday"}) {
    SCOPED_TRACE(table);
    const std::map<vb::VbDate, double> rows = stored(p, table, 1201);
    EXPECT_FALSE(rows.empty()) << p.log();
    for (const auto& [when, value] : rows) EXPECT_LT(value, 3000) << vb::Format(when, "mm/dd/yyyy hh:nn");
  }
  // The hour the marks fall in is its readings' (the marks filled from the reading before them).
  const std::map<vb::VbDate, double> hours = stored(p, "rhour", 1201);
  ASSERT_EQ(hours.count(vb::roundToSecond(kJune4 + 3 / 24.0)), 1u) << p.log();
  EXPECT_NEAR(hours.at(vb::roundToSecond(kJune4 + 3 / 24.0)), 2530, 10);
  EXPECT_EQ(p.count("2 readings were the service's missing mark 998877 (the first at 06/04/2024 02:15)"), 1)
      << p.log();
}

struct ComputeFolder {
  ProgramFolder p;
  explicit ComputeFolder(const std::vector<std::string>& lines)
      : p({kRunStart, "Write Unit Values= True"}, lines) {}
  void site(int dsid, const std::string& name, const std::string& parameterCode, int datatype,
            const char* unit) {
    testing::execSql(
        p.hdb,
        "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
        "state) values ('" +
            std::to_string(dsid) + "', " + std::to_string(dsid) + ", '" + name + "', " +
            std::to_string(datatype) + ", '" + unit + "', '" + parameterCode + "', 'AZ')");
  }
  // Hourly values k = 0.. at the run day's hour k + 1.
  void storeHours(int dsid, const std::vector<double>& values) {
    std::string sql;
    for (size_t k = 0; k < values.size(); ++k)
      sql += "insert into rhour values (" + std::to_string(dsid) + ", " +
             testing::dateSql(vb::roundToSecond(kJune4 + 1 + (static_cast<int>(k) + 1) / 24.0)) + ", " +
             numberText(values[k]) + ", 2);";
    testing::execSql(p.hdb, sql);
  }
  std::vector<double> unitValues(int dsid) {
    std::vector<double> out;
    for (const auto& [when, value] : stored(p, "runit", dsid)) out.push_back(value);
    return out;
  }
};

TEST(MissingMarksProgram, ComputeAndLookupLinesOverSeriesBelowMinus98StoreTheirValues) {
  ComputeFolder f({"COMPUTE-HOUR; -4301; Level; Well in m; ; ; P1*0.3048",
                   "LOOKUP-HOUR; -4302; Storage; Lake; ; ; ",
                   "COMPUTE-HOUR; -4303; Flow; Tide Plus; ; ; P1+10000"});
  f.site(-4301, "Well in m", "1301", 2, "m");
  f.site(-4302, "Lake", "1302, lake.rat", 4, "af");
  f.site(-4303, "Tide Plus", "1303", 1, "cfs");
  f.storeHours(1301, {-120, -120.5, -121});
  f.storeHours(1302, {-236, -235, -234});
  f.storeHours(1303, {-7000, -5200, -3400});
  testing::writeFile(f.p.folder / "lake.rat", "Elevation\tStorage\n-240\t1000\n-230\t3000\n");
  const testing::ProgramResult r = testing::runProgram(f.p.run({"BATCH"}));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, kExitFinished) << f.p.log();
  const std::vector<double> well = f.unitValues(-4301), lake = f.unitValues(-4302),
                            tide = f.unitValues(-4303);
  ASSERT_EQ(well.size(), 3u) << f.p.log();
  EXPECT_NEAR(well[0], -36.58, 0.01);
  EXPECT_NEAR(well[2], -36.88, 0.01);
  ASSERT_EQ(lake.size(), 3u) << f.p.log();
  EXPECT_NEAR(lake[0], 1800, 1e-6);
  EXPECT_NEAR(lake[2], 2200, 1e-6);
  EXPECT_EQ(tide, (std::vector<double>{3000, 4800, 6600})) << f.p.log();
  EXPECT_EQ(f.p.count("Stored values for 3 of 3 station lines; 0 bad stations"), 1) << f.p.log();
}

TEST(MissingMarksProgram, AComputedLineThatStoresNothingIsAFailedLine) {
  // Every stored value of the input is the program's missing mark: the line computes no value.
  ComputeFolder f({"COMPUTE-HOUR; -4401; Flow; Nothing; ; ; P1*2"});
  f.site(-4401, "Nothing", "1401", 1, "cfs");
  f.storeHours(1401, {-99, -99, -99});
  const testing::ProgramResult r = testing::runProgram(f.p.run({"BATCH"}));
  ASSERT_FALSE(r.timedOut);
  // Its only line failed: the run stored nothing, as a run whose one retrieval line failed.
  EXPECT_EQ(r.status, kExitStoredNothing) << f.p.log();
  EXPECT_TRUE(f.unitValues(-4401).empty());
  EXPECT_EQ(f.p.count("Every value the line computed was missing (3 values): nothing was stored."), 1)
      << f.p.log();
  EXPECT_EQ(f.p.count("Stored values for 0 of 1 station lines; 1 bad stations"), 1) << f.p.log();
}

}  // namespace
}  // namespace fw
