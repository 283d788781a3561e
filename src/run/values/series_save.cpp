#include "run/values/series_save.h"

#include <algorithm>
#include <optional>

#include "compute/db_lookup.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "session/session.h"
#include "store/connection.h"
#include "store/daily_writer.h"
#include "store/series_reader.h"
#include "store/series_writer.h"
#include "store/store_engine.h"

namespace fw {

namespace {

// The store's writers as the save calls them.
struct Writers {
  Session& s;
  void daily(const std::string& dsid, int32_t last, int16_t source, int16_t code) {
    storeDaily(s, dsid, last, source, code);
  }
  void update(const std::string& dsid, const std::string& note, vb::VbDate when, double value) {
    storeUpdate(s, dsid, note, vb::Variant::Date(when), value);
  }
  void dmax(const std::string& dsid, int32_t last, int16_t source, int16_t code) {
    storeDayMax(s, dsid, last, source, code);
  }
  void dmin(const std::string& dsid, int32_t last, int16_t source) { storeDayMin(s, dsid, last, source); }
  void hourly(const std::string& dsid, int32_t lastDaily, int16_t source, int16_t code, int32_t& lastHourly,
              int16_t valueClass, const std::string& note, int16_t graphOff) {
    storeHourly(s, dsid, lastDaily, source, code, lastHourly, valueClass, note, graphOff, 0);
  }
  void unit(const std::string& dsid, int32_t lastDaily, int16_t source, int16_t valueClass, int32_t& lastUnit,
            bool& written, bool unitWriteFlag) {
    storeUnit(s, dsid, lastDaily, source, valueClass, lastUnit, written, unitWriteFlag);
  }
  void unitShift(const std::string& dsid, int32_t lastUnit, vb::VbDate lastTime) {
    storeUnitShift(s, dsid, 0, lastUnit, lastTime);
  }
};

int32_t clampIndex(int32_t index, const std::vector<SeriesPoint>& series) {
  return std::min(index, static_cast<int32_t>(series.size()) - 1);
}

// Element i of a storage array into the series' values (dates stay).
void copyValues(std::vector<SeriesPoint>& series, const std::vector<double>& values, int32_t from,
                int32_t to) {
  for (int32_t i = from; i <= to; ++i) {
    if (static_cast<size_t>(i) >= series.size()) break;
    series[static_cast<size_t>(i)].value =
        static_cast<size_t>(i) < values.size() ? values[static_cast<size_t>(i)] : MissingValue;
  }
}

// The hourly series of a storage series from its unit values: the value at each full hour, or for
// the third series the mean of the hour.
int32_t storageHours(Session& s, int32_t lastUnit, bool mean) {
  int32_t h = 0;
  double sum = 0;
  int32_t count = 0;
  for (int32_t i = 0; i <= lastUnit && static_cast<size_t>(i) < s.store.UnitSeries.size(); ++i) {
    const SeriesPoint& u = s.store.UnitSeries[static_cast<size_t>(i)];
    if (mean) {
      sum += u.value;
      count += 1;
    }
    if (vb::Minute(u.date) != 0) continue;
    if (static_cast<size_t>(h) >= s.store.HourSeries.size()) break;
    SeriesPoint& e = s.store.HourSeries[static_cast<size_t>(h)];
    e.date = u.date;
    e.value = mean ? (count > 0 ? vb::Round(sum / count, 4) : 0) : u.value;
    sum = 0;
    count = 0;
    h += 1;
  }
  return h - 1;
}

// Leaves out of a write every value dated before `until` (0: none): the stored rows there stay.
void leaveBefore(std::vector<SeriesPoint>& series, vb::VbDate until) {
  if (until == 0) return;
  for (SeriesPoint& e : series)
    if (e.date < until) e.value = MissingValue;
}

// A real-time runoff line starts from conditions it assumes at its first value (the set-up
// storage, or the storage stored for that day) with no excess on its way: the day of its first
// value is its warm-up, computed from a shorter window than the day's values an earlier run stored,
// whose window reached further back. Where that day has stored flows, they stay: the line writes
// from the day after (the end of the warm-up, returned; 0 when the line writes all it computed).
vb::VbDate warmUpKept(Session& s, const LineState& line) {
  if (line.ValueClass != 30 || !s.run.RealtimeMode || s.wizard.WhatIf.Coefficient != 0 ||
      s.run.ModelRunWrite.modelRun != 0 || !isDsid(line.Dsid))
    return 0;
  const auto& units = s.store.UnitSeries;
  const auto firstValue = std::find_if(units.begin(), units.end(), [](const SeriesPoint& e) {
    return e.value != MissingValue && e.date > 2.0;
  });
  if (firstValue == units.end()) return 0;
  const vb::VbDate first = vb::Int(firstValue->date), next = first + 1;
  for (const char* table : {"runit", "rhour"}) {
    const compute::LookupRow row = compute::lookupRow(
        s, "select value from " + selectTableName(s, table) + " where datatype_site_id=" + line.Dsid +
               " and date_time >= #" + vb::Format(first, "mm/dd/yyyy hh:mm") + "# and date_time < #" +
               vb::Format(next, "mm/dd/yyyy hh:mm") + "#;");
    if (compute::hasValue(row)) return next;
  }
  return 0;
}

// The line's series without the warm-up whose stored flows stay; the end of the warm-up, or 0.
vb::VbDate leaveStoredWarmUp(Session& s, const LineState& line) {
  const vb::VbDate keptUntil = warmUpKept(s, line);
  if (keptUntil == 0) return 0;
  for (std::vector<SeriesPoint>* series :
       {&s.store.UnitSeries, &s.store.HourSeries, &s.store.DaySeries, &s.store.DayMaxSeries,
        &s.store.DayMinSeries, &s.store.ShiftSeries})
    leaveBefore(*series, keptUntil);
  logPaneLine(s, line.Dsid + " keeps the stored flows of " + vb::Format(keptUntil - 1, "mm/dd/yyyy") +
                     ", the first day of its window (its warm-up).");
  return keptUntil;
}

// A runoff line's daily storage series (soil, rain, groundwater: DSIDs 4, -4 and 5 before the
// site's three digits), from the end of its warm-up when that is kept.
void writeDailyStorage(Session& s, Writers& w, const LineState& line, int32_t lastDaily, int16_t source,
                       vb::VbDate keptUntil) {
  const std::string site = vb::Right(line.Dsid, 3);
  const std::pair<std::string, const std::vector<double>*> days[] = {
      {"4" + site, &line.Storage.DaySoil},
      {"-4" + site, &line.Storage.DayPrecip},
      {"5" + site, &line.Storage.DayGroundwater}};
  for (const auto& [storageDsid, values] : days) {
    copyValues(s.store.DaySeries, *values, 1, lastDaily);
    leaveBefore(s.store.DaySeries, keptUntil);
    w.daily(storageDsid, lastDaily, source, 6);
  }
}

// A runoff line's storage series of every step (soil, rain and the hour's mean excess: DSIDs 4,
// -4 and 3 before the site's three digits), as unit values and as hours.
void writeStepStorage(Session& s, Writers& w, const LineState& line, int32_t lastDaily, int16_t source,
                      int32_t lastUnit, vb::VbDate keptUntil) {
  const std::string site = vb::Right(line.Dsid, 3);
  const std::tuple<std::string, const std::vector<double>*, bool> steps[] = {
      {"4" + site, &line.Storage.StepSoil, false},
      {"-4" + site, &line.Storage.StepPrecip, false},
      {"3" + site, &line.Storage.StepThird, true}};
  for (const auto& [storageDsid, values, mean] : steps) {
    copyValues(s.store.UnitSeries, *values, 0, lastUnit);
    leaveBefore(s.store.UnitSeries, keptUntil);
    int32_t storageHourly = storageHours(s, lastUnit, mean);
    w.hourly(storageDsid, lastDaily, source, 6, storageHourly, 6, line.WhatIfNote, 1);
    bool storageWritten = false;
    int32_t storageUnit = lastUnit;
    w.unit(storageDsid, lastDaily, source, 6, storageUnit, storageWritten, false);
  }
}

// The run's rows name the trace last written: they are written after all of the trace's rows (the
// notes the trace made before them, its storm's, first), so a trace is counted and described only
// when it is stored whole (a run killed in the middle of a trace leaves it uncounted and
// undescribed). A What-If trace's rows wait until every pass of it is known stored and on the
// database's disk (whatIfClosing).
void modelRunRows(Session& s, const LineState& line, const std::string& kind, double coefficient,
                  const std::string& timeText, vb::VbDate firstTime) {
  const std::string& dsid = line.Dsid;
  if (s.wizard.WhatIf.Coefficient == 0) {
    writePendingRunNotes(s);
    storeModelRun(s, dsid, firstTime, line.WhatIfNote, kind);
    storeModelRunDsid(s, dsid, coefficient, timeText, line.ModelRunText, line.StartConditionNote);
    return;
  }
  s.run.PendingRunNotes.push_back(PendingRunNote{.runId = s.run.RunId,
                                                 .trace = s.run.TraceNo,
                                                 .dsid = dsid,
                                                 .number = coefficient,
                                                 .text1 = timeText,
                                                 .note = line.ModelRunText,
                                                 .text2 = line.StartConditionNote});
  s.run.PendingRunNotes.push_back(PendingRunNote{.runId = s.run.RunId,
                                                 .trace = s.run.TraceNo,
                                                 .dsid = dsid,
                                                 .number = 0,
                                                 .text1 = kind,
                                                 .note = line.WhatIfNote,
                                                 .text2 = "",
                                                 .runRow = true,
                                                 .when = firstTime});
}

}  // namespace

void writePendingRunNotes(Session& s) {
  std::vector<PendingRunNote> notes;
  notes.swap(s.run.PendingRunNotes);
  for (const PendingRunNote& n : notes) {
    if (n.runId != s.run.RunId || n.trace != s.run.TraceNo) continue;
    storeModelRunDsid(s, n.dsid, n.number, n.text1, n.note, n.text2);
  }
}

int16_t shiftIndex(const LineState& line) {
  for (int n = 1; n <= line.FormulaCount && n <= 5; ++n)
    if (vb::InStr(vb::UCase(line.Triples[static_cast<size_t>(n)].formula), "SH") > 0)
      return static_cast<int16_t>(n);
  return 0;
}

void seriesSave(Session& s, RunContext& ctx, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  Writers w{s};
  const std::string& dsid = line.Dsid;

  if (s.wizard.WhatIf.Coefficient != 0 && s.wizard.WhatIf.WriteMTables == 0 && line.StationDayCount > 369) {
    s.graph.FrmGraph.Visible = false;
    return;
  }
  int32_t lastDaily = clampIndex(line.StationDayCount, s.store.DaySeries);
  int16_t source = sourceCode(ctx.SourceType);

  if (s.run.UnitValues && lastDaily != 0) {
    int32_t lastUnit = clampIndex(v.UnitIndex - 1, s.store.UnitSeries);
    int32_t lastHourly = clampIndex(v.HourIndex - 1, s.store.HourSeries);

    const bool modelRun = s.run.ModelRunWrite.modelRun != 0;
    std::string kind = s.run.MrunLine ? "Mrun" : "Run";
    std::string timeText = s.run.ModelRunTime;
    double coefficient = 0;
    if (modelRun && s.wizard.WhatIf.Coefficient != 0) {
      kind = "What If";
      coefficient = vb::Val(vb::Mid(line.WhatIfNote, vb::Len(s.wizard.WhatIf.CoefficientCaption) + 2));
      timeText = s.wizard.WhatIf.CoefficientCaption;
      s.run.TraceNo = static_cast<int16_t>(line.WhatIfPass);
    }
    if (vb::InStr(line.StationId, "-GET") > 0) source = 17;
    const vb::VbDate keptUntil = leaveStoredWarmUp(s, line);

    // Today's daily value is computed again from its unit values once the line's rows are written
    // (RedoCurrentday), when the next day already has its daily row.
    const bool redoToday = s.settings.writeDailies && s.run.RealtimeMode &&
                           s.wizard.WhatIf.Coefficient == 0 && lastUnit >= 0 &&
                           vb::Int(s.store.UnitSeries[static_cast<size_t>(lastUnit)].date) == s.run.RunDay;
    // On a server whose passes are answered later, whether the next day has its row is asked before
    // the line's passes when none of them can write that row, and its answer read after them: the
    // program waits for the server only for the line before's passes, which it has run while this
    // line read its values and sent its passes, and the line's own passes are answered while the
    // next line runs.
    NextDayQuestion nextDay;
    if (redoToday && !modelRun && line.ValueClass != 30 && passesAnsweredLater(s) &&
        std::all_of(
            s.store.DaySeries.begin(),
            s.store.DaySeries.begin() + std::min<ptrdiff_t>(lastDaily + 1, std::ssize(s.store.DaySeries)),
            [&](const SeriesPoint& e) { return e.date < s.run.RunDay + 1; }))
      nextDay = askNextDay(s, dsid, static_cast<int32_t>(s.run.RunDay));

    if (s.settings.writeDailies) {
      w.daily(dsid, lastDaily, source, line.ValueClass);
      if (line.ValueClass == 30) writeDailyStorage(s, w, line, lastDaily, source, keptUntil);
    }
    // The runoff line's latest event, whatever is written: a later run reaches back to its start
    // and computes it whole (without it, a run after midnight would start a storm again from dry
    // soil).
    if (line.ValueClass == 30 && s.run.RealtimeMode && s.wizard.WhatIf.Coefficient == 0)
      w.update(line.Dsid, line.Site_Name, line.Storage.UpdateDate, line.Storage.UpdateValue);
    if (s.settings.writeDailies) {
      if (line.ValueClass == 1 && v.LargestTime != 0)
        w.update(dsid, line.Site_Name, v.LargestTime, v.LargestValue);
      if (line.ValueClass == 10) lastDaily -= 1;
    }
    if (line.ValueClass == 9 && ctx.SourceType != SourceType::NwsForecast) {
      const size_t d = static_cast<size_t>(line.StationDayCount);
      w.update(dsid, line.Site_Name, s.run.RunDateTime,
               d < s.store.DayMaxSeries.size() ? s.store.DayMaxSeries[d].value : 0);
    }
    if (s.settings.writeDailyExtremes) {
      w.dmax(dsid, lastDaily, source, line.ValueClass);
      w.dmin(dsid, lastDaily, source);
    }
    const bool graphShown = s.graph.FrmGraph.Visible && s.graph.FrmGraph.Display;
    GraphModel& g = s.graph.FrmGraph;
    // What the chart says now, for a series the writer then does not draw (no value to show):
    // the titles must go on describing the series that are drawn.
    const std::string caption = g.Caption, title = g.ChartTitle, axis = g.YAxisTitle, unit = s.run.GraphUnit;
    const int16_t datatype = s.run.GraphDatatype;
    const int32_t fills = g.Fills;
    if (graphShown) {
      g.Caption = line.Site_Name;
      g.ChartTitle = line.Site_Name;
      g.YAxisTitle = std::string(vb::InStr(line.StationId, "-DAY") > 0 ? "Daily " : "Hourly ") +
                     line.Datatype_Name + ", " + line.UnitText;
      s.run.GraphDatatype = line.ValueCode;
      s.run.GraphUnit = line.UnitText;
    }
    if (s.settings.writeHourly || graphShown)
      w.hourly(dsid, lastDaily, source, line.ValueCode, lastHourly, line.ValueClass, line.WhatIfNote, 0);
    if (graphShown && g.Fills == fills) {
      g.Caption = caption;
      g.ChartTitle = title;
      g.YAxisTitle = axis;
      s.run.GraphDatatype = datatype;
      s.run.GraphUnit = unit;
      if (g.onRedraw) g.onRedraw();
    }
    if (s.settings.writeUnitValues) {
      bool written = false;
      w.unit(dsid, lastDaily, source, line.ValueClass, lastUnit, written, ctx.UnitWriteFlag);
      if (line.Storage.WriteUnits) writeStepStorage(s, w, line, lastDaily, source, lastUnit, keptUntil);
    }
    // A What-If trace is no day of the real series: today's value stays as the real run left it.
    if (redoToday && nextDayAnswer(s, nextDay).value_or(true))
      RedoCurrentday(s, dsid, static_cast<int32_t>(s.run.RunDay), source, line.ValueClass);
    if (s.settings.writeUnitShifts && shiftIndex(line) != 0) w.unitShift(dsid, lastUnit, v.LastValueTime);
    if (modelRun) modelRunRows(s, line, kind, coefficient, timeText, v.FirstUnitTime);
  } else {
    lastDaily = clampIndex(line.StationDayCount + 1, s.store.DaySeries);
    if (s.settings.writeDailies) w.daily(dsid, lastDaily, source, line.ValueClass);
    if (s.settings.writeDailyExtremes) {
      w.dmax(dsid, lastDaily, source, line.ValueClass);
      w.dmin(dsid, lastDaily, source);
    }
    logPaneLine(s, vb::CStr(line.StationDayCount) + " dailys retrieved");
  }
  s.display.progress(ProgressSeries::SavedRadar, ProgressStep::Done);
}

}  // namespace fw
