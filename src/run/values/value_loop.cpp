#include "run/values/value_loop.h"

#include <algorithm>
#include <exception>

#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/runoff/runoff_step.h"
#include "run/values/aggregation.h"
#include "run/values/running_totals.h"
#include "run/values/series_slots.h"
#include "run/values/value_errors.h"
#include "run/values/value_formulas.h"
#include "run/values/value_text.h"
#include "session/session.h"
#include "store/connection.h"
#include "store/sql_guard.h"
#include "store/store_engine.h"

namespace fw {

const char* const kJulianFunction =
    "Function julian(d)\r\n"
    "d1 = CDbl(CDate(Year(d) & \"-01-01\"))-1\r\n"
    "julian = int(d - d1)\r\n"
    "End Function";

int16_t ValueLoopState::allowedMissing(int16_t missingAllowedPercent, int32_t readings) {
  const double allowed = vb::Round(static_cast<double>(missingAllowedPercent) * readings / 100.0);
  return allowed > 32767 ? int16_t{32767} : vb::toInteger(allowed);
}

namespace {

constexpr double kCompareStep = 1.0 / 24 + 0.00001;

template <class Recordset>
std::vector<SeriesPoint> compareRows(Recordset& rs) {
  std::vector<SeriesPoint> rows;
  while (!rs.Eof()) {
    const vb::Variant& value = rs.Fields(2).Value();
    rows.push_back(SeriesPoint{rs.Fields(1).Value().toDate(), value.isNull() ? 0.0 : value.toDouble()});
    rs.MoveNext();
  }
  return rows;
}

}  // namespace

CompareHours compareHours(std::vector<SeriesPoint>& hours, const std::vector<SeriesPoint>& rows,
                          int32_t firstDay) {
  CompareHours c;
  vb::VbDate previous = 0;
  vb::VbDate next = firstDay + 1 + kCompareStep;
  auto entry = [&](int32_t i) -> SeriesPoint& {
    // Rows beyond the window the series was sized for get room rather than being lost.
    if (static_cast<size_t>(i) >= hours.size()) hours.resize(static_cast<size_t>(i) + 1);
    return hours[static_cast<size_t>(i)];
  };
  for (const SeriesPoint& row : rows) {
    c.last += 1;
    if (vb::DateDiff("h", previous, row.date) == 0)
      c.last -= 1;
    else
      previous = row.date;
    while (next < previous) {
      entry(c.last) = SeriesPoint{next, row.value};
      c.last += 1;
      next += kCompareStep;
    }
    if (row.value > c.maximum) {
      c.maximum = row.value;
      c.maximumTime = previous;
    }
    if (row.value < c.minimum) c.minimum = row.value;
    entry(c.last) = SeriesPoint{previous, row.value};
    next = previous + kCompareStep;
  }
  return c;
}

bool compareSeries(Session& s, const LineState& line) {
  if (s.wizard.WhatIf.CompareOn == 0 || !s.graph.FrmGraph.Visible || s.wizard.WhatIf.CompareDSID.empty())
    return false;
  const std::string dsid = vb::Trim(s.wizard.WhatIf.CompareDSID);
  // Only a whole number goes into the statement: no row can belong to any other text.
  if (!isIntegerDsid(dsid)) {
    s.ui.msgBox("No hourly values found for " + s.wizard.WhatIf.CompareDSID);
    return false;
  }
  const std::string begin = vb::Format(line.FirstDay + 1.02, "mm/dd/yyyy hh:mm");
  const std::string end = vb::Format(line.LastDay, "mm/dd/yyyy hh:mm");
  const std::string window = " and date_time between #" + begin + "# and #" + end + "#";
  std::string sql =
      "select datatype_site_id, date_time, value  from rhour where datatype_site_id=" + dsid + window;
  if (line.DatatypeCode == 30)
    sql += " union select datatype_site_id, date_time, value from rdaymax where datatype_site_id=" + dsid +
           window;
  sql += " order by date_time;";

  bool atEnd = true;
  vb::Variant firstValue, second;
  double largest = 0;
  const std::string lastError = s.run.LastError;
  s.run.LastError.clear();
  GetCurrentCNNsql(s, sql, atEnd, firstValue, largest, second);
  const bool failed = !s.run.LastError.empty();
  if (!failed) s.run.LastError = lastError;
  if (failed) {
    CloseCNNrs(s);
    return false;
  }
  if (atEnd) {
    CloseCNNrs(s);
    s.ui.msgBox("No hourly values found for " + s.wizard.WhatIf.CompareDSID);
    return false;
  }
  const std::vector<SeriesPoint> rows = withSharedRecordset(s, [](auto& rs) { return compareRows(rs); });
  CloseCNNrs(s);
  const CompareHours c = compareHours(s.store.HourSeries, rows, line.FirstDay);
  if (s.store.DayMaxSeries.size() < 2) s.store.DayMaxSeries.resize(2);
  if (s.store.DayMinSeries.size() < 2) s.store.DayMinSeries.resize(2);
  s.store.DayMaxSeries[1] = SeriesPoint{c.maximumTime, c.maximum};
  s.store.DayMinSeries[1].value = c.minimum;
  int32_t count = c.last;
  const auto hourlyBox = s.settings.writeHourly;
  s.settings.writeHourly = false;  // drawn only: the compare series is stored already
  s.graph.GraphAdd = false;
  storeHourly(s, "", 1, 11, 30, count, 0, "", 0, 0.0);
  s.settings.writeHourly = hourlyBox;

  s.store.DayMaxSeries[1].value = MissingValue;
  s.store.DayMinSeries[1].value = MissingValue;
  sizeSeries(s.store.HourSeries, static_cast<int64_t>(line.WindowDays + 6) * 24);
  s.graph.FrmGraph.Caption = "Compare DSID=" + s.wizard.WhatIf.CompareDSID + " (red) to";
  s.graph.GraphAdd = true;
  s.graph.GraphWait = false;
  s.graph.GraphNext = false;
  s.wizard.WhatIf.CompareOn = 0;
  return true;
}

void valueLoopSetUp(Session& s, RunContext& ctx, LineState& line) {
  compareSeries(s, line);
  if (line.FormulaUsesD) s.script.AddCode(kJulianFunction);
  if (s.run.CanadaSite) {
    const std::string unit = vb::LCase(line.UnitText);
    if (unit != "cms" && unit != "mm") s.run.CanadaSite = false;
  }
  std::vector<std::string_view> lines = std::move(line.ValueLoop.ValueLines);
  std::vector<ValueLoopState::LineTime> times = std::move(line.ValueLoop.LineTimes);
  std::shared_ptr<const std::string> gateText = std::move(line.ValueLoop.GateText);
  if (s.run.UnitValues) {
    // Every reading of the reply has a place in the unit values, however often its gauge reads (a
    // reading a minute, a model's 30-second step) and however many the window's days would give a
    // 5-minute gauge: the series hold the reply, which the reading gate bounds. Only a formula
    // writes a reading's shift.
    const size_t rows = lines.size() + 1;
    if (s.store.UnitSeries.size() < rows) s.store.UnitSeries.resize(rows, SeriesPoint{0, MissingValue});
    if (line.FormulaCount > 0 && s.store.ShiftSeries.size() < rows)
      s.store.ShiftSeries.resize(rows, SeriesPoint{0, MissingValue});
  }
  line.ValueLoop = ValueLoopState{};
  ValueLoopState& v = line.ValueLoop;
  v.ValueLines = std::move(lines);
  v.LineTimes = std::move(times);
  v.GateText = std::move(gateText);
  v.ForecastSum = line.ForecastBase;
  v.MissingAllowedPercent = ctx.settings.MissingAllowedPercent;
  // Parameter k is P<k>: the value-column index table of a line with several parameters.
  const size_t count = static_cast<size_t>(std::max(0, line.ParameterCount + 1));
  if (line.ParameterNumbers.size() < count + 1) line.ParameterNumbers.resize(count + 1, 0);
  if (line.ParameterLastValues.size() < count + 1) line.ParameterLastValues.resize(count + 1, 0);
  if (line.ParameterFillCounts.size() < count + 1) line.ParameterFillCounts.resize(count + 1, 0);
  if (ctx.SourceType != SourceType::Snowmelt)
    for (size_t k = 1; k <= count; ++k) line.ParameterNumbers[k] = static_cast<int16_t>(k);
  v.TwoParamPrecip = line.ParameterCount == 1 && line.PrecipKind != 0;
  v.ValueOnly = s.run.UnitValues && line.FormulaCount == 0 && !line.WindDirSeries && line.ValueClass != 30 &&
                line.ModelValues == ModelResults::None && ctx.SourceType != SourceType::Compute;
  startRunningTotal(s, ctx, line);
  s.ui.doEvents();
}

void dayReport(Session& s, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  const size_t i = static_cast<size_t>(v.DailyIndex);
  const SeriesPoint day = i < s.store.DaySeries.size() ? s.store.DaySeries[i] : SeriesPoint{};
  // A long window reports the last day of each month only: the day closed, whichever reading
  // closed it (the next day's, or a pass after a missing hour or days).
  if (!line.LongRun || vb::Day(vb::Int(day.date) + 1) == 1) {
    logPaneLine(s, vb::Format(day.date, "mm/dd/yyyy") + " " + vb::Str(day.value) + " " + line.UnitText +
                       "   Count " + vb::Str(int32_t{v.DayValueCount}) + "  Missing " +
                       vb::Str(v.MissingCount));
  }
  v.DayValueCount = 0;
  v.MissingCount = 0;
  v.CountedTwice = 0;
  v.DueBeforeFirst = 0;
  v.DayHours = 0;
  v.DayMax = v.HourlyMax = MissingValue;
  v.DayMin = v.HourlyMin = 999999;
}

namespace {

// A value that is no finite number within kLargestReading (a formula's division by zero, an
// overflow, a model's blown-up result) is missing: no hour's or day's sum, and no writer, ever
// sees it. Said once for the line in the error log.
void keepSumsFinite(Session& s, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  if (v.Missing || isReadingNumber(v.CurrentValue)) return;
  if (!v.OutOfRangeSaid) {
    v.OutOfRangeSaid = true;
    s.errlog.writeLine(line.StationId + " " + line.Dsid + " The value " + vb::CStr(v.CurrentValue) + " at " +
                       vb::Format(v.ValueDate, "mm/dd/yyyy hh:mm") +
                       " is no finite number within the range of a reading; it and any other such value of "
                       "the line are missing.");
  }
  v.Missing = true;
}

// A service's observations that lie past the days the line's series hold are not stored: said
// once, with how many and from when.
void sayPastLastDay(Session& s, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  if (line.Readings != ReadingKind::Observed || v.PastLastDaySaid) return;
  v.PastLastDaySaid = true;
  // The line in work closed the last day and is stored with it; the lines after it are not.
  int32_t left = 0;
  vb::VbDate from = 0;
  for (std::size_t i = static_cast<std::size_t>(v.LineIndex) + 1; i < v.LineTimes.size(); ++i) {
    if (v.LineTimes[i].hour < 0) continue;
    if (left++ == 0) from = v.LineTimes[i].time;
  }
  if (left == 0) return;
  const std::string text = std::to_string(left) + (left == 1 ? " reading" : " readings") + " from " +
                           vb::Format(from, "mm/dd/yyyy hh:mm") + " on were not stored: they lie past the " +
                           std::to_string(line.DaySlots) + " days the line's series hold.";
  s.errlog.writeLine(line.StationId + " " + line.Dsid + " " + text);
  logPaneLine(s, text);
}

// The series hold no more of the line's values (days beyond the window the arrays were sized for):
// what was gathered is stored, and the readings left out are said, with how many and from when;
// the line is not stored whole, so it fails.
void sayLeftOut(Session& s, LineState& line) {
  const ValueLoopState& v = line.ValueLoop;
  int32_t left = 0;
  vb::VbDate from = v.ValueDate;
  const bool gateRead = v.LineTimes.size() == v.ValueLines.size();
  for (std::size_t i = static_cast<std::size_t>(v.LineIndex); i < v.ValueLines.size(); ++i) {
    if (gateRead ? v.LineTimes[i].hour < 0 : v.ValueLines[i].substr(0, 2) != "Z\t") continue;
    if (left++ == 0 && gateRead) from = v.LineTimes[i].time;
  }
  const std::string text = std::to_string(left) + (left == 1 ? " value" : " values") + " from " +
                           vb::Format(from, "mm/dd/yyyy hh:mm") +
                           " on were not stored: the line's series have no room for them.";
  logPaneLine(s, text);
  line.StationError = line.StationError.empty() ? text : text + " " + line.StationError;
}

// The readings of the hour the clock repeats when daylight time ends that the unit values left out
// (they keep one reading per clock time), said once for the line: the hour's and the day's values
// count them.
void sayRepeatsLeftOut(Session& s, const LineState& line) {
  const ValueLoopState& v = line.ValueLoop;
  if (v.RepeatsLeftOut == 0) return;
  const std::string text =
      vb::Format(v.RepeatDay, "mm/dd/yyyy") + ": " + std::to_string(v.RepeatsLeftOut) +
      (v.RepeatsLeftOut == 1 ? " reading" : " readings") +
      " of the hour the clock repeats when daylight time ends were not stored as unit "
      "values (one reading is kept per clock time); the hour's and the day's values count "
      "them.";
  s.errlog.writeLine(line.StationId + " " + line.Dsid + " " + text);
  logPaneLine(s, text);
}

// Readings that were a missing mark the line's service declared (Hydromet's 998877, the data
// exchange's -9999), said once for the line: they are missing, never stored as values.
void sayServiceMarks(Session& s, const LineState& line) {
  const ValueLoopState& v = line.ValueLoop;
  if (v.ServiceMarksRead == 0) return;
  const std::string text =
      std::to_string(v.ServiceMarksRead) + (v.ServiceMarksRead == 1 ? " reading was" : " readings were") +
      " the service's missing mark " + vb::CStr(v.FirstServiceMark) + " (the first at " +
      vb::Format(v.FirstServiceMarkTime, "mm/dd/yyyy hh:mm") + "): missing, not stored as values.";
  s.errlog.writeLine(line.StationId + " " + line.Dsid + " " + text);
  logPaneLine(s, text);
}

// One pass over the line in work; true when the loop is to stop after it.
bool linePass(Session& s, RunContext& ctx, LineState& line, bool& tookValue) {
  const LinePass pass = readValueLine(s, ctx, line);
  if (pass == LinePass::Skip) return false;
  tookValue = true;
  const bool gap = pass == LinePass::GapClose;
  if (!gap) {
    const bool known = readValueText(ctx, line);
    if (known && line.ValueClass == 30) runoffStep(s, ctx, line, readingsAfter(line));
    if (known && line.FormulaCount > 0) valueFormulas(s, ctx, line);
    keepSumsFinite(s, line);
    ++line.ValueLoop.ReadingsTaken;
    line.ValueLoop.NewestTaken = std::max(line.ValueLoop.NewestTaken, line.ValueLoop.ValueDate);
    if (line.ValueLoop.OldestTaken == 0 || line.ValueLoop.ValueDate < line.ValueLoop.OldestTaken)
      line.ValueLoop.OldestTaken = line.ValueLoop.ValueDate;
    if (!line.ValueLoop.Missing) {
      ++line.ValueLoop.ReadingsPresent;
      line.ValueLoop.NewestPresent = std::max(line.ValueLoop.NewestPresent, line.ValueLoop.ValueDate);
    }
    precipitationKinds(s, line);
  }
  const PlaceResult placed = placeValue(s, ctx, line, gap);
  if (placed == PlaceResult::Stop) return true;
  if (placed == PlaceResult::DayClosed) {
    dayReport(s, line);
    if (line.StationDayCount > line.DaySlots) {
      sayPastLastDay(s, line);
      return true;
    }
  }
  return false;
}

}  // namespace

LoopEnd valueLoop(Session& s, RunContext& ctx, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  const int32_t highest = static_cast<int32_t>(v.ValueLines.size()) - 1;
  v.LineIndex = 0;
  while (v.LineIndex <= highest) {
    bool tookValue = false;
    bool stop = false;
    try {
      stop = linePass(s, ctx, line, tookValue);
    } catch (const RunoffStepFailed& e) {
      // The model's state is spoilt from here on: nothing of the station is stored.
      line.StationError = line.Dsid + " runoff step: " + e.what();
      return LoopEnd::Cancelled;
    } catch (const SeriesFull&) {
      sayLeftOut(s, line);
      v.ArrayFull = true;
      stop = true;
    } catch (const std::exception& e) {
      // The rest of this pass is dropped; the loop goes on with the next line.
      v.GapPass = v.HoleClose = false;
      tookValue = false;
      double value = v.CurrentValue;
      valueError(s, ctx, line, vb::describe(e), value, v.ValueDate);
    }
    const bool again = v.GapPass || v.RepeatLine;
    v.RepeatLine = false;
    if (tookValue) {
      v.PreviousTime = v.ValueDate;
      v.PreviousOffset = v.Offset;
    }
    s.ui.doEvents();
    if (line.StationErrorCount > 9) {
      logPaneLine(s, "10 compute errors... station canceled.");
      s.run.LastError = line.Site_Name + "\r\n" + line.Dsid + "--" + line.StationId + "--" +
                        "10 errors... station canceled.";
      s.errlog.writeLine(s.run.LastError);
      line.StationErrorCount = 0;
      return LoopEnd::Cancelled;
    }
    if (stop) break;
    if (!again) v.LineIndex += 1;
  }
  sayRepeatsLeftOut(s, line);
  sayServiceMarks(s, line);
  return LoopEnd::Save;
}

}  // namespace fw
