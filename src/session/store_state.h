#pragma once
// The store's state for the program's lifetime: the main connection, the shared recordsets and
// the six series arrays.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/ado.h"
#include "platform/db/dao.h"
#include "platform/vb/date.h"
#include "session/missing_marks.h"
#include "session/source_type.h"

namespace fw {

struct Session;

// -999999 marks a missing value; such points (and points dated 2.0 or earlier) are never written.
inline constexpr double MissingValue = kArrayMissingMark;

struct SeriesPoint {
  vb::VbDate date = 0;  // days since 1899-12-30; a daily value carries the day at 00:00
  double value = 0;
  int16_t source = 0;  // 5 = edited and protected, 14 = radar; 0 = use the writer's default
  // A daily extreme's day when it is not the day of its time: the value at 00:00 that closes a
  // day is that day's extreme. 0 = the day of `date`.
  int32_t day = 0;
};

// The source of the rows a "-GET" line stored (another database's, a HEC-DSS file's, a SWMM
// results file's): an outside model's every number is a value, however low.
inline constexpr int16_t kImportedSource = 17;

// The source of a computed value that is an estimate: one that rests on an input filled on a
// straight line across a gap, on an input's estimates or on an input's value carried over a gap.
inline constexpr int16_t kEstimatedSource = 40;

// The sources only the program's computations store: a routing's (10), a COMPUTE's over one input
// (11), the snowmelt model's (12), a FILE line's (13), an import of an outside model's results
// (17), a LOOKUP's (20) and estimates (40). A series whose rows hold one was written by a
// computation. (A COMPUTE over several inputs stores its inputs' sources.)
inline bool isComputedSource(int16_t source) {
  for (SourceType type : {SourceType::Routing, SourceType::Compute, SourceType::Snowmelt,
                          SourceType::TextFile, SourceType::Lookup})
    if (source == sourceCode(type)) return true;
  return source == kImportedSource || source == kEstimatedSource;
}

// The numbers a stored row may hold in place of a value, where it reaches a computation (a
// routing's inflow, a COMPUTE grid, a rating lookup): a stored row has no road to say its marks,
// so these are the program's own (the "-99" of its texts and grids, "-99.99", "-999", the -999999
// of its arrays) and the services' that earlier runs, or the tools beside the program, left in the
// tables (-9999; the data exchange's 99999 and Hydromet's 998877, which earlier runs stored as
// values). Any other number is a value, however low.
inline constexpr double kStoredMissingMarks[] = {kGridMissingMark,  -99.99, -999,  -9999,
                                                 kArrayMissingMark, 99999,  998877};

// A stored value that is a missing mark rather than a value: one of kStoredMissingMarks that no
// import stored.
inline bool isStoredMissingMark(const SeriesPoint& p) {
  return p.source != kImportedSource &&
         std::find(std::begin(kStoredMissingMarks), std::end(kStoredMissingMarks), p.value) !=
             std::end(kStoredMissingMarks);
}

// The day a daily extreme belongs to.
inline vb::VbDate extremeDay(const SeriesPoint& e) {
  return e.day != 0 ? static_cast<vb::VbDate>(e.day) : vb::DateValue(e.date);
}

// What a run's lines asked together of one series' stored rows (store/stored_ahead.h): the time of
// its last row and, when asked, its rows from a time on.
struct StoredAheadSeries {
  std::optional<vb::VbDate> last;  // none: the series has no row
  bool rowsAsked = false;
  // Every stored row of the series from knownFrom on is in `rows` (when rowsAsked), or every row
  // at all (allKnown).
  vb::VbDate knownFrom = 0;
  bool allKnown = false;
  std::vector<std::pair<vb::VbDate, std::optional<double>>> rows;  // by time; a value may be Null
  std::vector<vb::VbDate> byHand;  // the times of those a person protected (source 5), by time
};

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

  // The lines' questions about their series' stored rows, asked together before the walk, by table
  // and DSID (as the server's number writes it); a series a pass writes leaves it.
  std::map<std::pair<std::string, std::string>, StoredAheadSeries> StoredAhead;

  // The computations install the generator; the reader calls it when WhatIf.Stochastic is on.
};

}  // namespace fw
