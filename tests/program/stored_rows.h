#pragma once
// What the program tests judge a run by: the rows it stored, the site rows and last run a folder
// starts with, and the data exchange's servlet reply the gauges' tests serve.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "program_folder.h"
#include "run_program.h"
#include "support/test_hdb.h"

namespace fw::testing {

// Rows of a table of one series at a time (a day number with its time) holding a value.
inline int rowsAt(const ProgramFolder& p, const char* table, int dsid, vb::VbDate when, double value) {
  return countRows(p.hdb, std::string("select * from ") + table + " where datatype_site_id=" +
                              std::to_string(dsid) + " and abs(date_time - " + vb::CStr(when) +
                              ") < 0.0001 and abs(value - " + vb::CStr(value) + ") < 0.00001");
}
// Rows of a table of one series meeting a condition.
inline int rowsOf(const ProgramFolder& p, const char* table, int dsid, const std::string& where = "1=1") {
  return countRows(p.hdb, std::string("select * from ") + table +
                              " where datatype_site_id=" + std::to_string(dsid) + " and " + where);
}

// Every stored row of the series tables, one text per row, for one series or all.
inline std::vector<std::string> seriesRows(const ProgramFolder& p, int dsid = 0) {
  TestConnection c(p.hdb);
  std::vector<std::string> rows;
  for (const char* table : {"runit", "rhour", "rday", "rdaymax", "rdaymin"}) {
    const db::QueryResult q =
        c.run(std::string("select datatype_site_id, date_time, value from ") + table +
              (dsid != 0 ? " where datatype_site_id=" + std::to_string(dsid) : std::string()) +
              " order by datatype_site_id, date_time");
    for (std::size_t i = 0; i < q.rowCount(); ++i)
      rows.push_back(std::string(table) + " " + q.cells[3 * i].toString() + " " +
                     q.cells[3 * i + 1].toString() + " " + q.cells[3 * i + 2].toString());
  }
  return rows;
}

// A batch run of the folder on the clock of a zone.
inline ProgramResult runBatch(const ProgramFolder& p, const char* zone) {
  ProgramRun run = p.run({"BATCH"});
  run.env["TZ"] = zone;
  const ProgramResult r = runProgram(run);
  EXPECT_FALSE(r.timedOut);
  return r;
}

// Runs the folder's setup again at another time ("yyyy-mm-dd hh:mm"), as a timer's next run.
inline ProgramResult runBatchAt(const ProgramFolder& p, const std::string& when, const char* zone) {
  const auto setup = p.folder / "Flumewright_setup.txt";
  std::string text = readFile(setup);
  const std::string key = "START DATE=";
  const std::size_t at = text.find(key) + key.size();
  text.replace(at, text.find("\r\n", at) - at, when);
  writeFile(setup, text);
  return runBatch(p, zone);
}

// The rsite rows of the lines: site_id, DSID, name, data type, unit, parameter code, state.
inline void siteRows(const ProgramFolder& p, const std::string& values) {
  execSql(p.hdb,
          "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
          "state) values " +
              values);
}

// The folder's last run: its lines' windows start that day.
inline void lastRunAt(const ProgramFolder& p, vb::VbDate lastRun) {
  execSql(p.hdb, "insert into rupdate (datatype_site_id, note, updated, value) values (0, 'run', " +
                     dateSql(lastRun) + ", 0)");
}

// One series of a reply: its code (a CDEC sensor, a USGS parameter code, a SNOTEL element), the
// unit the reply names and its readings, hourly from `firstHour` of the reply's day (or every
// `stepMinutes` from `firstMinute` past that hour).
struct Series {
  std::string code, unit;
  int firstHour = 8;
  std::vector<std::string> values;
  int stepMinutes = 60;
  int firstMinute = 0;

  // The time of reading k on the reply's day.
  vb::VbDate at(double day, std::size_t k) const {
    return day + (firstHour * 60 + firstMinute + static_cast<int>(k) * stepMinutes) / 1440.0;
  }
};

// The data exchange's servlet: every series of the station in one reply, each row naming its unit.
// A reading of "" is a row the reply does not hold.
inline std::string cdecServlet(const std::vector<Series>& series, double day) {
  std::string out =
      "STATION_ID,DURATION,SENSOR_NUMBER,SENSOR_TYPE,DATE TIME,OBS DATE,VALUE,DATA_FLAG,UNITS\r\n";
  for (const Series& s : series)
    for (std::size_t h = 0; h < s.values.size(); ++h) {
      if (s.values[h].empty()) continue;
      const std::string when = vb::Format(s.at(day, h), "yyyymmdd hhnn");
      out += "ORO,H," + s.code + ",SENSOR," + when + "," + when + "," + s.values[h] + ", ," + s.unit + "\r\n";
    }
  return out;
}

// The Water Data API's continuous items of one location: times in UTC, seven hours ahead of the
// gauge's clock (Phoenix).
inline std::string waterData(const std::vector<Series>& series, double day) {
  std::string features;
  for (const Series& s : series)
    for (std::size_t h = 0; h < s.values.size(); ++h) {
      if (!features.empty()) features += ",\n";
      features +=
          "{\"type\":\"Feature\",\"geometry\":null,\"properties\":{\"monitoring_location_id\":\"USGS-"
          "09380000\","
          "\"parameter_code\":\"" +
          s.code + "\",\"statistic_id\":\"00011\",\"time\":\"" +
          vb::Format(s.at(day, h) + 7 / 24.0, "yyyy-mm-ddThh:nn:ss") + "+00:00\",\"value\":\"" + s.values[h] +
          "\",\"unit_of_measure\":\"" + s.unit +
          "\",\"approval_status\":\"Provisional\",\"qualifier\":null}}";
    }
  return "{\"type\":\"FeatureCollection\",\"features\":[\n" + features + "\n],\"numberReturned\":1}";
}

// The SNOTEL report generator's hourly report of one element of station 927, its unit in its
// column heading.
inline std::string snotelReport(const std::string& heading,
                                const std::vector<std::pair<vb::VbDate, std::string>>& rows) {
  std::string report =
      "#------------------------------------------------- WARNING "
      "--------------------------------------------\n"
      "#\n"
      "# The data you have obtained from this automated Natural Resources Conservation Service\n"
      "# database are subject to revision regardless of indicated Quality Assurance level.\n"
      "#\n"
      "# Hourly Start of Hour Values\n"
      "#\n"
      "#\tSNOTEL 927: Snowslide Canyon, AZ, Sntl\n"
      "#\n"
      "Date (GMT-07:00),Snowslide Canyon (927) " +
      heading + " Start of Hour Values\n";
  for (const auto& [when, value] : rows) report += vb::Format(when, "yyyy-mm-dd hh:nn") + "," + value + "\n";
  return report;
}
// Hourly rows of a report from `firstHour` of `day`.
inline std::vector<std::pair<vb::VbDate, std::string>> hours(double day, int firstHour,
                                                             const std::vector<std::string>& v) {
  std::vector<std::pair<vb::VbDate, std::string>> rows;
  for (std::size_t h = 0; h < v.size(); ++h)
    rows.push_back({day + (firstHour + static_cast<int>(h)) / 24.0, v[h]});
  return rows;
}
// The hourly report's path for a window of one day back.
inline const char* const kSnotelPath =
    "/reportGenerator/view_csv/customSingleStationReport/hourly/927:AZ:SNTL/-48,0/";

}  // namespace fw::testing
