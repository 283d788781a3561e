/*
 * Prepares one station line before its values are read: it fills the line's codes and unit from
 * the site list, counts its formula triples, settles its day window, and sizes and blanks the six
 * series arrays in the store. stationOptions runs these steps in a fixed order. The value class
 * must be known before the window is chosen, and the window before the arrays are sized and marked
 * missing. Several fields outlive the line and shape the lines after it: ctx.RunAnswer, the runoff
 * window fields in ctx, s.run.UnitValues and the graph's shown datatype. emptyTraceSeries blanks
 * the same arrays again between traces.
 */
#include "run/walk/station_options.h"

#include <algorithm>
#include <limits>

#include "common/text.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/alerts/alert_setup.h"
#include "run/catch_up/catch_up.h"
#include "run/core/links.h"
#include "run/values/series_slots.h"
#include "session/session.h"
#include "session/store_state.h"

namespace fw {

// Gives an empty string for a row outside the site list and for a null cell, so callers never see
// a Variant.
std::string siteColumn(const Session& s, int column, int32_t row) {
  if (row < 0 || row >= s.setup.SiteList.rows()) return std::string();
  const vb::Variant& v = s.setup.SiteList(column, row);
  return v.isNull() ? std::string() : v.toString();
}

namespace {

// When a line needs more unit slots than this, the user is asked once per run before the arrays
// are sized.
constexpr int32_t kSlotLimit = 32700;  // unit values the arrays hold without asking

bool isComputedLine(SourceType type, const LineState& line) {
  switch (type) {
    case SourceType::Hydromet:
    case SourceType::Routing:
    case SourceType::Compute:
    case SourceType::Snowmelt:
    case SourceType::Shell:
    case SourceType::Lookup:
    case SourceType::ModelForecast:
    case SourceType::Snowcast:
      return true;
    default:
      // Any other source type still counts as computed when its Station_ID holds "-GET" or "-PUT",
      // or when it is an HMS shell line.
      return holds(line.StationId, "-GET") || holds(line.StationId, "-PUT") || line.ShellHmsLine;
  }
}

void countTriples(Session& s, LineState& line) {
  line.FormulaCount = 0;
  line.FormulaUsesD = false;
  line.FormulaUsesN = false;
  line.FormulaPCount = 0;
  line.ModelRunText = line.Site_Name;
  // Only triples 1 to 5 are read, and the first empty formula ends the count. With formulas in 1,
  // 2 and 4, FormulaCount is 2.
  for (int i = 1; i <= 5; ++i) {
    Triple& t = line.Triples[static_cast<size_t>(i)];
    if (t.formula.empty()) break;
    t.formula = vb::UCase(t.formula);
    line.FormulaCount = static_cast<int16_t>(i);
    if (holds(t.base, "D") || holds(t.shift, "D") || holds(t.formula, "D")) line.FormulaUsesD = true;
    if (holds(t.base, "N") || holds(t.shift, "N") || holds(t.formula, "N")) {
      line.FormulaUsesN = true;
      // Each triple that uses N overwrites this, so the P count comes from the last such triple.
      line.FormulaPCount = static_cast<int16_t>(std::count(t.formula.begin(), t.formula.end(), 'P'));
    }
    if (s.run.ModelRunWrite.modelRun != 0)
      line.ModelRunText += ";" + t.base + ";" + t.shift + ";" + t.formula;
  }
  if (holds(line.StationId, "GET-SWMM")) {
    // Its formula1 names the series of the results file: the values are stored as read.
    line.FormulaUsesN = false;
    line.FormulaCount = 0;
  }
}

void siteValues(Session& s, const RunContext& ctx, LineState& line) {
  if (ctx.SourceType == SourceType::Shell || ctx.SourceType == SourceType::Madis) {
    line.Dsid = "0";
    line.ParameterCode = "0";
    line.DatatypeCode = 0;
    line.ValueCode = 1;
    // The id keeps only the text after its first "-". With no "-", InStr gives 0, Mid starts at 1,
    // and the whole id is kept (trimmed).
    line.StationId = vb::Trim(vb::Mid(line.StationId, vb::InStr(line.StationId, "-") + 1));
    return;
  }
  line.ValueCode = line.DatatypeCode = vb::CInt(vb::Val(siteColumn(s, 2, line.SiteRow)));
  line.UnitText = siteColumn(s, 3, line.SiteRow);
  line.ParameterCode = siteColumn(s, 4, line.SiteRow);
  if (s.settings.writeHourly) line.HourShift = vb::Val(siteColumn(s, 6, line.SiteRow));
  // For an Hrr line the hour shift comes from triple 1's base and replaces any value read from
  // column 6.
  if (ctx.SourceType == SourceType::Hrr) line.HourShift = vb::Val(line.Triples[1].base);
}

// The review chart takes the new series beside the last only when their datatypes go together
// and their units are the same (one axis, one scale).
void graphHandOver(Session& s, LineState& line) {
  s.run.ExtraDay = false;
  line.DayLine = false;
  // Polls every 100 ms until the graph stops waiting. A stop request ends the wait early.
  while (s.graph.GraphWait && !s.run.StopRequested) {
    s.ui.doEvents();
    s.clock.sleepMs(100);
  }
  if (!s.graph.GraphNext) s.graph.GraphAdd = true;
  if (!s.graph.GraphAdd) return;
  const int16_t code = line.DatatypeCode;
  int16_t& shown = s.run.GraphDatatype;
  // The pairs 1 and 30, and 10 and 11, count as one datatype here. With shown 10 and code 11,
  // shown becomes 11 and the series can still be added.
  if (shown == 1 && code == 30)
    shown = 30;
  else if (shown == 30 && code == 1)
    shown = 1;
  else if (shown >= 10 && shown <= 11 && code >= 10 && code <= 11)
    shown = code;
  // A shown datatype of 0 means nothing is on the chart yet, so any code is accepted.
  if (shown != code && shown != 0) s.graph.GraphAdd = false;
  if (!s.run.GraphUnit.empty() && vb::LCase(s.run.GraphUnit) != vb::LCase(line.UnitText))
    s.graph.GraphAdd = false;
}

void logLines(Session& s, const RunContext& ctx, const LineState& line) {
  std::string id = line.StationId;
  if (ctx.SourceType == SourceType::Shell) {
    const int blank = vb::InStr(id, " ");
    // Keeps the text through the first blank and the two characters after it. For "RUN.EXE abc"
    // that is "RUN.EXE ab".
    if (blank > 0) id = vb::Left(id, blank + 2);
  }
  s.log.append(line.Site_Name + kCrLf + line.Datatype_Name + "  " + id + "  " + line.Dsid + kCrLf);
}

void ratioCheck(Session& s, RunContext& ctx, LineState& line) {
  const std::string name = vb::UCase(line.Datatype_Name);
  // "RATION" is excluded because it contains "RATIO". Datatype names that merely contain that word
  // are not ratio lines.
  if (!holds(name, "RATIO") || holds(name, "RATION")) return;
  line.DatatypeCode = 101;
  line.ValueClass = 9;
  const float r = static_cast<float>(vb::Val(line.Triples[1].shift));
  if (r > 0.05f) {
    const std::string warning = "Warning " + line.StationId + " " + line.Dsid + " RainGage ratio check" +
                                vb::StrSingle(r) + ">0.05 inch";
    ctx.WarningCount = vb::addInteger(ctx.WarningCount, 1);
    if (s.run.LastError.empty()) s.run.LastError = warning;
    s.errlog.writeLine(warning);
    s.log.append(warning + kCrLf);
  }
}

int32_t toSlots(int64_t n) {
  // Raises the Overflow error instead of truncating the slot count.
  if (n > std::numeric_limits<int32_t>::max()) vb::raise(vb::err::Overflow);
  return static_cast<int32_t>(n);
}

// Sizes the six arrays for the window; asks once when the unit arrays would be very large.
std::optional<Move> sizeArrays(Session& s, RunContext& ctx, LineState& line, SourceType type) {
  const int32_t days = line.WindowDays;
  line.LongRun =
      (s.wizard.WhatIf.Coefficient != 0 && int64_t{days} * s.wizard.WhatIf.Traces > 50) || days > 370;
  if (line.LongRun) s.log.append(std::string("For speed, only end of month displayed.") + kCrLf);
  sizeSeries(s.store.DaySeries, int64_t{days} + 6);
  sizeSeries(s.store.DayMaxSeries, int64_t{days} + 6);
  sizeSeries(s.store.DayMinSeries, int64_t{days} + 6);
  // A gauge-over-radar ratio line reads its days on an hourly grid; every other "-DAY" line has one
  // value a day, a line named a ratio whose shift gives no ratio settings among them (its COMPUTE
  // grid is an ordinary one, a row a day): taken as readings, each day's row at 00:00 would end the
  // day before and the last day would stay open.
  const bool hourlyRatio = line.DatatypeCode == 101 && vb::Len(line.Triples[1].shift) > 1;
  if (holds(line.StationId, "-DAY") && !hourlyRatio) {
    line.DayLine = true;
    s.run.UnitValues = false;
    sizeSeries(s.store.HourSeries, int64_t{days} + 6);
    sizeSeries(s.store.UnitSeries, int64_t{days} + 6);
    sizeSeries(s.store.ShiftSeries, int64_t{days} + 6);
  }
  if (s.run.UnitValues) {
    line.ValuesPerHour = type == SourceType::Weather ? 30 : 12;
    if (holds(line.StationId, "-HOUR")) line.ValuesPerHour = 1;
    // The four extra days pad the window. With 12 values an hour and 100 days this gives 12*24*104
    // = 29952 slots, which needs no question. With 110 days it gives 32832, which asks.
    line.ValueSlots = toSlots(int64_t{line.ValuesPerHour} * 24 * (int64_t{days} + 4));
    // A RunAnswer of 0 means nobody has answered yet. Any stored answer, or the -1 that batch mode
    // sets, skips the question for the rest of the run.
    if (line.ValueSlots > kSlotLimit && ctx.RunAnswer == 0) {
      // A huge run is one whose hour count alone (slots divided by values per hour) passes the
      // limit.
      if (line.ValueSlots / line.ValuesPerHour > kSlotLimit) {
        line.HugeRun = true;
        if (!s.store.HdbIsExcel) {
          s.graph.FrmGraph.Loaded = true;
          s.graph.FrmGraph.Visible = false;
        }
      }
      if (!s.run.NoAsks) {
        const MsgResult answer = s.ui.msgBox(vb::Format(line.ValueSlots, "#,###,##0") + "   values is alot." +
                                                 kCrLf + kCrLf + "Shall we proceed optimistically?",
                                             MsgButtons::OKCancel, MsgIcon::Question);
        ctx.RunAnswer = static_cast<int16_t>(answer);
        // Any answer other than OK cancels the run. The answer stays in ctx, so the question is
        // asked only once.
        if (answer != MsgResult::OK) return Move::cancel();
      }
    }
    sizeSeries(s.store.HourSeries, (int64_t{days} + 6) * 24);
    sizeSeries(s.store.UnitSeries, line.ValueSlots);
    sizeSeries(s.store.ShiftSeries, line.ValueSlots);
  }
  return std::nullopt;
}

void markMissing(std::vector<SeriesPoint>& series, size_t index) {
  // Indices past the end of a series are skipped, so a series sized smaller than the loop reaches
  // is left as it is.
  if (index < series.size()) series[index].value = MissingValue;
}

void initialiseArrays(Session& s, const LineState& line) {
  const size_t perHour = static_cast<size_t>(std::max<int16_t>(line.ValuesPerHour, 0));
  size_t hour = 0;
  size_t unit = 0;
  // Day indices start at 1 and run through WindowDays+2, while hour and unit indices count on from
  // 0 across all days. When unit values are off, only the three day series are marked.
  for (int64_t day = 1; day <= int64_t{line.WindowDays} + 2; ++day) {
    const size_t d = static_cast<size_t>(day);
    markMissing(s.store.DaySeries, d);
    markMissing(s.store.DayMaxSeries, d);
    markMissing(s.store.DayMinSeries, d);
    if (!s.run.UnitValues) continue;
    for (int h = 0; h < 24; ++h, ++hour) {
      markMissing(s.store.HourSeries, hour);
      for (size_t v = 0; v < perHour; ++v, ++unit) {
        markMissing(s.store.UnitSeries, unit);
        markMissing(s.store.ShiftSeries, unit);
      }
    }
  }
}

}  // namespace

void emptyTraceSeries(Session& s, const LineState& line) {
  for (std::vector<SeriesPoint>* series :
       {&s.store.UnitSeries, &s.store.HourSeries, &s.store.DaySeries, &s.store.DayMaxSeries,
        &s.store.DayMinSeries, &s.store.ShiftSeries})
    std::fill(series->begin(), series->end(), SeriesPoint{});
  initialiseArrays(s, line);
}

// Codes 3, 4 and 23 map to class 9, codes 11 and 27 to class 10. Every other code is its own
// class.
int16_t valueClassOf(int16_t valueCode) {
  switch (valueCode) {
    case 3:
    case 4:
    case 23:
      return 9;
    case 11:
    case 27:
      return 10;
    default:
      return valueCode;
  }
}

void windowDays(Session& s, RunContext& ctx, LineState& line) {
  const SourceType type = ctx.SourceType;
  const int32_t future = ctx.settings.FutureDays;
  const int32_t runDay = static_cast<int32_t>(s.run.RunDay);
  if (!s.run.RealtimeMode) {
    line.WindowDays = ctx.DaysBack;
    // Outside realtime mode, the window is simply DaysBack, plus one slot for the end day.
    line.DaySlots = line.WindowDays + 1;
  } else {
    // An outside model's line and an export keep the days they are given: a model's simulation
    // period (and the start and restart files made for it) and the period an export writes into
    // another program's file are the user's choice, and neither reads readings of its own.
    const bool given = type == SourceType::Shell || line.ShellHmsLine || holds(line.StationId, "-PUT");
    const int32_t back = given ? ctx.DaysBack : realtimeDaysBack(ctx.DaysBack);
    line.FirstDay = runDay - back;
    line.LastDay = runDay;
    if (line.ValueClass == 30 && s.wizard.WhatIf.Coefficient == 0) {
      const UpdateRow last = lastUpdate(s, line.Dsid);
      vb::VbDate u = last.updated;
      double v = last.value;
      const std::vector<std::string> runoff = vb::Split(line.Triples[1].shift, ",");
      // Settings field 20 pushes the last update later. A value of 12 moves it round(12/6+1) = 3
      // days.
      if (runoff.size() > 20 && vb::Val(runoff[20]) > 5) u += vb::Round(vb::Val(runoff[20]) / 6 + 1);
      // A nonzero start-date setting discards the last update, so the window falls back to the
      // default.
      if (s.setup.StartDateSetting && *s.setup.StartDateSetting != 0) u = v = 0;
      if (ctx.EarliestRunoffUpdate == 0 || u < ctx.EarliestRunoffUpdate) ctx.EarliestRunoffUpdate = u;
      if (ctx.EarliestRunoffStart == 0) ctx.EarliestRunoffStart = line.FirstDay;
      if (v < ctx.EarliestRunoffStart) ctx.EarliestRunoffStart = static_cast<int32_t>(vb::Int(v));
      int32_t window = 0;
      // The window reaches back to the last stored value only when the last update is recent and
      // limitDays is off. With back 10, a value 25 days old gives 25. One 80 days old, beyond
      // back+60, falls back to 10, and one 5 days old is raised to 10.
      if (vb::Int(u) >= runDay - back && !s.settings.limitDays) {
        if (v != 0) window = runDay - static_cast<int32_t>(vb::Int(v));
        if (window > back + 60) window = back;
        if (window < back) window = back;
      } else {
        window = back;
      }
      if (ctx.RunoffWindowDays == 0) ctx.RunoffWindowDays = window;
      line.FirstDay = runDay - window;
      // The first runoff line sets the run's runoff window, and later ones can only widen it.
      // Computed lines below reuse that window.
      ctx.RunoffWindowDays = std::max(ctx.RunoffWindowDays, window);
      line.WindowDays = window + future + 1;
      // Future days enter both WindowDays and DaySlots, so DaySlots counts them twice.
      line.DaySlots = line.WindowDays + future + 1;
      line.LastDay = runDay + future;
    } else if (isComputedLine(type, line)) {
      int32_t window = ctx.RunoffWindowDays != 0 ? ctx.RunoffWindowDays : back;
      // A computation over stored series computes the days its inputs were given late in this run
      // (days a line lacked) too; an import or an export keeps the days it is given.
      const bool overStored = type == SourceType::Lookup || type == SourceType::Routing ||
                              (type == SourceType::Compute && !holds(line.StationId, "-GET") && !given);
      // A computation over stored series widens its window to cover days an input lacked earlier
      // in this run.
      if (overStored) window = std::max(window, daysSinceLackingStored(s, ctx));
      line.FirstDay = runDay - window;
      line.WindowDays = window + future + 1;
      line.DaySlots = line.WindowDays + future + 1;
      line.LastDay = runDay + future;
    } else {
      if (given)
        line.WindowDays = back;
      else
        settleCatchUp(s, ctx, line, back, ownWindowDays(ctx, back));
      line.FirstDay = runDay - line.WindowDays;
      line.DaySlots = line.WindowDays + 1;
    }
  }
  if (type == SourceType::NwsForecast || type == SourceType::Snowcast) {
    // Forecast lines keep only the future days, replacing the window chosen above.
    line.WindowDays = future;
    line.DaySlots = future + 1;
  }
  if (line.HourShift > 0) ++line.WindowDays;
  if (s.run.BatchMode) {
    // Setting -1 here means sizeArrays never asks the slot question in batch mode.
    ctx.RunAnswer = -1;
    if (line.WindowDays == 0 && line.DatatypeCode == 30) {
      line.WindowDays = ctx.DaysBack;
      ctx.replies.RetrievalText.clear();
      line.DaySlots = line.WindowDays + 1;
    }
  }
}

std::optional<Move> stationOptions(Session& s, RunContext& ctx, LineState& line) {
  if (line.AlertLine) {
    // Both alert fields take the kind of the alert table word.
    s.run.Alert.AlertActive = s.run.Alert.AlertKind = alertTableKind(s.run.Alert.AlertTableWord);
    s.run.Alert.AlertSiteName = line.Site_Name;
  }
  line.StationError.clear();
  countTriples(s, line);
  line.WindDegrees = line.WindDirSeries = false;
  line.PrecipKind = 0;
  line.ShiftAside.clear();
  siteValues(s, ctx, line);
  if (line.AlertLine) {
    // This has to follow siteValues, which sets ValueCode.
    s.run.Alert.AlertValueCode = line.ValueCode;
    s.run.Alert.AlertMetric = s.setup.MetricUnits || s.run.CanadaSite;
  }
  graphHandOver(s, line);
  logLines(s, ctx, line);

  line.ValueClass = valueClassOf(line.ValueCode);
  const bool getOrPut = holds(line.StationId, "-GET") || holds(line.StationId, "-PUT");
  if (ctx.SourceType == SourceType::Compute && line.ValueClass == 30 && !getOrPut)
    ctx.SourceType = SourceType::Nexrad;
  if (line.ValueClass == 30 && getOrPut) line.ValueClass = 1;
  // For source codes above 8, a single formula shorter than 3 characters is dropped, except in
  // value class 10.
  if (sourceCode(ctx.SourceType) > 8 && line.FormulaCount == 1 && vb::Len(line.Triples[1].formula) < 3 &&
      line.ValueClass != 10)
    line.FormulaCount = 0;
  // Must follow the value class step, because a ratio line overrides the class with 9 and the
  // datatype code with 101.
  ratioCheck(s, ctx, line);
  scriptControl(s).Reset();

  windowDays(s, ctx, line);
  // sizeArrays can only return Cancel. The line then stops before its arrays are initialised.
  if (auto move = sizeArrays(s, ctx, line, ctx.SourceType)) return move;
  initialiseArrays(s, line);
  // sizeArrays turned unit values off for a "-DAY" line. They come back on here, after
  // initialiseArrays has skipped the unit arrays, so the next line starts with them on.
  if (holds(line.StationId, "-DAY")) s.run.UnitValues = true;

  if (line.ParameterCode.empty()) {
    // Every later line would fail alike: the run ends here.
    notify(s, line.StationId + " Table rsite parameter_code missing.");
    return Move::finish();
  }
  line.ParameterCodes.clear();
  for (const std::string& p : vb::Split(line.ParameterCode, ",")) line.ParameterCodes.push_back(vb::Trim(p));
  // ParameterCount is the last zero-based index. "00060, 00065" gives 2 codes, a count of 1, a
  // total of 2, and 3 slots in each per-parameter array.
  line.ParameterCount = static_cast<int16_t>(line.ParameterCodes.size()) - 1;
  line.ParameterTotal = static_cast<int16_t>(line.ParameterCount + 1);
  const size_t slots = static_cast<size_t>(line.ParameterCount) + 2;
  line.ParameterNumbers.assign(slots, 0);
  line.ParameterNumbers[1] = 1;
  line.ValueColumns.assign(slots, 0);
  line.ValueColumns[0] = 2;
  line.ParameterLastValues.assign(slots, 0);
  line.ParameterFillCounts.assign(slots, 0);

  if (line.DatatypeCode == 27 || line.DatatypeCode == 29) {
    line.PrecipKind = s.run.UnitValues && line.DatatypeCode == 27 ? -1 : 0;
    // Datatypes 27 and 29 set triple 1's shift aside and leave "0" in its place. A 27 line with
    // unit values is marked with PrecipKind -1.
    line.ShiftAside = line.Triples[1].shift;
    line.Triples[1].shift = "0";
  }
  return std::nullopt;
}

}  // namespace fw
