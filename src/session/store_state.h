#pragma once
// The store's state for the program's lifetime: the main connection, the shared recordsets and
// the six series arrays.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/ado.h"
#include "platform/db/dao.h"
#include "platform/vb/date.h"

namespace fw {

struct Session;

// -999999 marks a missing value; such points (and points dated 2.0 or earlier) are never written.
inline constexpr double MissingValue = -999999.0;

struct SeriesPoint {
  vb::VbDate date = 0;  // days since 1899-12-30; a daily value carries the day at 00:00
  double value = 0;
  int16_t source = 0;  // 5 = edited and protected, 14 = radar; 0 = use the writer's default
  // A daily extreme's day when it is not the day of its time: the value at 00:00 that closes a
  // day is that day's extreme. 0 = the day of `date`.
  int32_t day = 0;
};

// The services mark a reading they do not have with a number of -98 or less (-99, -999, -9999,
// -999999): such a number is no value wherever it reaches a computation (a routing's inflow, a
// COMPUTE grid, a line's formula).
inline constexpr double kMissingMarkAtOrBelow = -98.0;
inline bool isMissingMark(double value) {
  return value <= kMissingMarkAtOrBelow;
}

// The source of the rows a "-GET" line stored (another database's, a HEC-DSS file's, a SWMM
// results file's): an outside model's every number is a value, however low.
inline constexpr int16_t kImportedSource = 17;

// A stored value that is a service's missing mark rather than a value: one of -98 or less that no
// import stored.
inline bool isStoredMissingMark(const SeriesPoint& p) {
  return isMissingMark(p.value) && p.source != kImportedSource;
}

// The day a daily extreme belongs to.
inline vb::VbDate extremeDay(const SeriesPoint& e) {
  return e.day != 0 ? static_cast<vb::VbDate>(e.day) : vb::DateValue(e.date);
}

struct StoreState {
  // The main connection and how its SQL is written (set by openHDB from the connection string).
  std::string HdbConnString;
  bool HdbUseDAO = false;
  bool HdbIsExcel = false;
  bool HdbAposDates = false;
  bool Hdb2AposDates = false;
  std::string HdbFile;  // the database file of a Jet string (DAO), as found on this machine

  // The one connection and recordset shared by every ADO routine, and the DAO pair. Each routine
  // closes the shared recordset when it is open and opens its own query on it.
  db::AdoConnection HdbCnn;
  db::AdoRecordset HdbRs;
  db::DaoDatabase HdbDb;
  db::DaoRecordset HdbDaoRs;
  bool HdbDaoRsOpen = false;
  std::optional<db::DaoEngine> DaoEngine;  // created on first use, kept for the program's life

  std::vector<SeriesPoint> UnitSeries;
  std::vector<SeriesPoint> HourSeries;
  std::vector<SeriesPoint> DaySeries;
  std::vector<SeriesPoint> DayMaxSeries;
  std::vector<SeriesPoint> DayMinSeries;
  std::vector<SeriesPoint> ShiftSeries;

  // The computations install the generator; the reader calls it when WhatIf.Stochastic is on.
};

}  // namespace fw
