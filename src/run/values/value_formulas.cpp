#include "run/values/value_formulas.h"

#include <algorithm>
#include <cmath>

#include "common/round_value.h"
#include "common/running_total.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/values/value_text.h"
#include "session/session.h"

namespace fw {

int parameterColumn(const RunContext& ctx, const LineState& line, int k) {
  if (ctx.SourceType == SourceType::Usgs)
    return ctx.ValueFieldIndex - 2 + 2 * k;  // values and qualifiers alternate
  const size_t i = static_cast<size_t>(k - 1);
  if (i < line.ValueColumns.size()) return line.ValueColumns[i];
  return k == 1 ? ctx.ValueFieldIndex : 0;
}

namespace {

// Parameter k's text as the formulas read it.
std::string parameterText(const RunContext& ctx, LineState& line, int k) {
  ValueLoopState& v = line.ValueLoop;
  const int column = parameterColumn(ctx, line, k);
  if (column <= 0 || column >= static_cast<int>(v.Fields.size())) return std::string();
  std::string text = vb::Trim(v.Fields[static_cast<size_t>(column)]);
  const size_t p = static_cast<size_t>(k - 1);
  const bool fill = line.FillFlag && line.ValuesPerHour == 12 && k >= 2;
  if (line.ModelValues != ModelResults::None) {
    // A model's result is a value as it stands, however low; only its file's mark is none.
    if (!vb::IsNumeric(text) || line.Marks.holds(vb::Val(text))) text.clear();
  } else if (!vb::IsNumeric(text)) {
    if (text == "N/A" || text == "T" || text == "Calm") text = "0";
  } else if (isMissingText(line, text)) {
    // A missing mark (the program's "-99", a mark of the line's road) is no value: the parameter
    // is missing, never a 0 that would leave the formula to the other parameters; any other
    // number is a value, however low. A sparse COMPUTE input carries its last value over twelve
    // marks, when it has had one, unless its computation carried it already as far as it may.
    text.clear();
    if (!line.FormulaUsesN && fill && !line.CarriedAlready && line.ParameterFillCounts[p] > 0) {
      line.ParameterFillCounts[p] += 1;
      if (line.ParameterFillCounts[p] < 13) text = vb::CStr(line.ParameterLastValues[p]);
    }
  } else if (fill) {
    // A present value is taken from the line an hour on, when that one has it.
    const int32_t highest = static_cast<int32_t>(v.ValueLines.size()) - 1;
    if (v.LineIndex < highest - 12)
      v.LookAhead = splitValueLine(v.ValueLines[static_cast<size_t>(v.LineIndex + 12)]);
    if (column < static_cast<int>(v.LookAhead.size())) {
      std::string ahead = vb::Trim(v.LookAhead[static_cast<size_t>(column)]);
      if (ahead != "-99") text = ahead;
    }
    line.ParameterLastValues[p] = vb::Val(text);
    line.ParameterFillCounts[p] = 1;
  }
  if (text == "-999" && line.ModelValues == ModelResults::None) text.clear();
  if (v.TwoParamPrecip) {
    if (text.empty()) text = "0";
    if (k == 1) v.RawFirstValue = vb::Val(text);
  }
  return text;
}

void addStatement(Session& s, const std::string& name, const std::string& number) {
  s.script.AddCode(name + "=" + number);
}

// The formula failed: its description goes to the log, and the value is missing rather than a
// raw parameter stored as the series' value.
void formulaError(Session& s, LineState& line, const vb::Error& e) {
  s.run.LastError = e.description();
  s.errlog.writeLine(e.description());
  logPaneLine(s, e.description());
  s.script.Error.Clear();
  line.ValueLoop.Missing = true;
}

}  // namespace

void valueFormulas(Session& s, RunContext& ctx, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  ScriptControl& sc = s.script;
  v.GivenCount = 0;
  v.Missing = true;
  if (!line.FormulaUsesD) sc.Reset();

  const int count = line.ParameterCount + 1;
  double value = v.CurrentValue;
  for (int k = 1; k <= count; ++k) {
    std::string text = parameterText(ctx, line, k);
    if (text.empty()) continue;
    v.Missing = false;
    v.GivenCount = vb::addInteger(v.GivenCount, 1);
    value = vb::Val(text);
    if (line.ValueClass == 25 && value < 0) value = 0;
    const int16_t number = line.ParameterNumbers[static_cast<size_t>(k)];
    if (number == 1) v.P1Value = value;
    if (!v.TwoParamPrecip || k == 2) addStatement(s, "P" + vb::CStr(int32_t{number}), vb::CStr(value));
  }
  // A value text that is a missing mark gives the formula no P1 (a model's text is a value).
  if (line.ParameterCount == -1 && !v.ValueText.empty() &&
      (line.ModelValues != ModelResults::None || !isMissingText(line, v.ValueText))) {
    v.Missing = false;
    v.GivenCount = 1;
    value = vb::Val(v.ValueText);
    v.P1Value = value;
    addStatement(s, "P1", vb::CStr(value));
  }
  if (!line.FormulaUsesN) {
    if (v.GivenCount < count) v.Missing = true;
  } else if (v.GivenCount > 0) {
    addStatement(s, "N", vb::CStr(int32_t{v.GivenCount}));
  } else {
    v.Missing = true;
  }
  v.CurrentValue = value;
  if (v.Missing) return;

  if (line.FormulaUsesD) addStatement(s, "D", vb::CStr(v.ValueDate));
  v.ChosenTriple = 0;
  for (int n = line.FormulaCount; n >= 1; --n) {
    const std::string& base = line.Triples[static_cast<size_t>(n)].base;
    // A triple without a base sets no lower bound: it applies to a P1 below 0 too (a tidal flow, a
    // level below datum), where a base of 0 would leave the value 0.
    bool applies = true;
    if (!vb::Trim(base).empty())
      applies = vb::InStr(base, "P") == 0 && vb::InStr(base, "D") == 0 ? vb::Val(base) <= v.P1Value
                                                                       : sc.Eval(base).toDouble() != 0;
    if (applies) {
      v.ChosenTriple = static_cast<int16_t>(n);
      break;
    }
  }
  const Triple* chosen = v.ChosenTriple > 0 ? &line.Triples[static_cast<size_t>(v.ChosenTriple)] : nullptr;
  if (chosen && vb::InStr(vb::UCase(chosen->formula), "SH") > 0) {
    v.Shift = vb::CDbl(vb::FormatNumber(sc.Eval(chosen->shift).toDouble(), "#0.####"));
    addStatement(s, "SHIFT", vb::Str(v.Shift));
  }
  if (s.run.UnitValues && v.UnitIndex >= 0 && static_cast<size_t>(v.UnitIndex) < s.store.ShiftSeries.size()) {
    SeriesPoint& p = s.store.ShiftSeries[static_cast<size_t>(v.UnitIndex)];
    p.date = v.ValueDate;
    p.value = v.Shift;
    p.source = v.ChosenTriple;
  }

  if (chosen) {
    try {
      value = v.TwoParamPrecip ? v.RawFirstValue : sc.Eval(chosen->formula).toDouble();
    } catch (const vb::Error& e) {
      formulaError(s, line, e);
      return;
    }
    if (line.ValueClass == 10 && value < 0 && line.DatatypeCode != 27) value = 0;
    RoundValue(value, line.ValueCode, s.setup.MetricUnits, s.run.CanadaSite);
  } else {
    value = 0;
    if (line.ValueClass == 2) v.Missing = true;
  }
  v.CurrentValue = value;
}

namespace {

// The increment of a running daily total (the value of the day so far): a drop early in the day
// is the day's new total, whose first amount is rain unless it is below half an inch; a drop
// later in the day gives nothing.
double dailyTotalIncrement(LineState& line, double value) {
  ValueLoopState& v = line.ValueLoop;
  if (v.PreviousTotal == kNoTotal) v.PreviousTotal = value;
  double increment = value - v.PreviousTotal;
  if (increment >= 0) {
    v.PreviousTotal = value;
    return increment;
  }
  const double hour = vb::Round(vb::Hour(v.ValueDate) - line.HourShift);
  if (hour < 2 || hour == 24) {
    // Early in the day the total was reset: the new total is the day's first amount.
    increment = value < 0.5 ? 0 : value;
    v.PreviousTotal = value;
    return increment;
  }
  return 0;
}

// The rain of a rise from the total carried from before the window through the line's formula:
// what an earlier run stored for the reading, else the rise through the formula's own ratio of
// value to reading (the total before the window was never a value of this run's formula).
double carriedFormulaRain(const LineState& line, double rise, double reading, double value) {
  const ValueLoopState& v = line.ValueLoop;
  const auto at = std::lower_bound(v.TotalLines.begin(), v.TotalLines.end(), v.LineIndex);
  if (at != v.TotalLines.end() && *at == v.LineIndex) {
    const auto i = static_cast<size_t>(at - v.TotalLines.begin());
    if (i < v.TotalStoredRain.size() && !std::isnan(v.TotalStoredRain[i])) return v.TotalStoredRain[i];
  }
  return reading > 0 ? rise * value / reading : rise;
}

// The increment of a running total (a gauge's season total stored as rain, an airport's hourly
// total): the rain the rule finds in the rise since the total so far (common/running_total.h).
// The rule judges the readings as the reply gives them, and the rain is the line's own values'
// (after its formulas) rise. The loop's set-up starts the total from the one before the window
// (run/values/running_totals.h). An airport's total starts again at each full hour.
double totalIncrement(LineState& line, double value) {
  ValueLoopState& v = line.ValueLoop;
  const double reading = line.FormulaCount > 0 ? vb::Val(v.ValueText) : value;
  // A two-parameter precipitation line's value here is its raw reading: its formula comes after.
  const bool throughFormula = line.FormulaCount > 0 && !v.TwoParamPrecip;
  const bool carried = v.TotalCarried;
  const TotalStep step = stepLineTotal(line, reading);
  double increment = 0;
  switch (step.move) {
    case TotalMove::First:
      if (step.total != kNoTotal) v.PreviousTotal = value;
      break;
    case TotalMove::Rise:
      increment = carried && throughFormula ? carriedFormulaRain(line, step.rain, reading, value)
                                            : value - v.PreviousTotal;
      v.PreviousTotal = value;
      break;
    case TotalMove::Held:
      break;
    case TotalMove::NewTotal:
      increment = step.rain > 0 ? value : 0;
      v.PreviousTotal = value;
      break;
  }
  if (line.PrecipKind == 3 && v.Minute == 0) {
    v.PreviousTotal = 0;
    v.Total = TotalState{0, v.Total.time, false};
  }
  return increment;
}

}  // namespace

void precipitationKinds(Session& s, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  const int16_t kind = line.PrecipKind;
  if (!v.Missing && kind != 0) {
    double value = v.CurrentValue;
    if (kind == -1) {
      int32_t step = v.StepMinutes;
      if (s.run.UnitValues && line.DatatypeCode == 27 && step > 70) step = 60;
      v.HourMinutes += step;
      value = value * step / 60;
    }
    if (kind == 2) {
      value = dailyTotalIncrement(line, value);
    } else if (kind >= 3) {
      value = totalIncrement(line, value);
    }
    if (v.TwoParamPrecip && value > 0 && v.ChosenTriple > 0) {
      s.script.AddCode("P1=" + vb::CStr(value));
      value = s.script.Eval(line.Triples[static_cast<size_t>(v.ChosenTriple)].formula).toDouble();
    }
    v.CurrentValue = vb::CDbl(vb::FormatNumber(value, "#0.#####"));
  }
  if (!v.Missing) {
    if (s.run.ModelRunWrite.saveHour && v.CurrentValue > v.LargestValue) {
      v.LargestValue = v.CurrentValue;
      v.LargestTime = v.ValueDate;
    }
  } else {
    v.CurrentValue = MissingValue;
    v.MissingCount += 1;
  }
}

}  // namespace fw
