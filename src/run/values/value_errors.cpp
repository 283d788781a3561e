/*
 * Routes a station's value errors and runtime errors to one handler and carries its answers back.
 * valueError loads the value, its date and the day index and limit into the line's ValueLoop.
 * stationRuntimeError then counts the error, gathers line, run-context and what-if state through
 * badValueArgs, calls badvaluecheck and copies the in-and-out fields back. The handler's answers
 * thus persist in ctx.BadValueCheckOn, the session's what-if switches and the loop's MissingCount.
 */
#include "run/values/value_errors.h"

#include "common/text.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "session/session.h"

namespace fw {

namespace {

// Source 5 marks a day entry as edited; an index outside the array is skipped here, where seriesAt
// would raise.
void markEdited(std::vector<SeriesPoint>& series, int32_t index) {
  if (index >= 0 && static_cast<size_t>(index) < series.size()) series[static_cast<size_t>(index)].source = 5;
}

}  // namespace

bool badvaluecheck(Session& s, BadValueCheckArgs& a) {
  // The kind of error is read from the message text, which badValueArgs starts with the
  // description.
  const bool badPunch = vb::InStr(a.Message, "bad punch") > 0;
  const std::string header = a.SiteName + kCrLf + a.Dsid + "--" + a.StationId + "--";
  const std::string valueText = vb::CStr(a.Value);
  if (badPunch) {
    a.Message = header + "Possible Bad Value " + valueText + " " + a.UnitText + " at " +
                vb::CStrDate(a.ValueDate) + " used as is.";
  }
  if (!s.run.BatchMode && vb::InStr(a.Message, "Permission denied") > 0)
    s.ui.msgBox(a.Message + "Try closing your Excel workbood open to this output", MsgButtons::OK);

  // Asked only with checking on and outside batch mode. Cancel clears CheckOn, which
  // stationRuntimeError copies into ctx.BadValueCheckOn, so the run's later possible bad values
  // are kept without a prompt.
  if (badPunch && a.CheckOn && !s.run.BatchMode) {
    const std::string prompt = " Value= " + vb::Str(a.Value) + " " + a.UnitText + "\r" +
                               "last good value= " + vb::Str(a.LastGoodValue) + "\r\r" +
                               "Possible bad punch, use it anyway???" + kCrLf + kCrLf +
                               "(No=last good value will be used)" + kCrLf +
                               "(Cancel=Don't ask again, just use them)";
    switch (s.ui.msgBox(prompt, MsgButtons::YesNoCancel, MsgIcon::Question, a.SiteName + " unit values")) {
      case MsgResult::No:
        // No overwrites the "used as is" message set above with the replacement text.
        a.Message = header + "Value " + valueText + " " + a.UnitText + " replaced by " +
                    vb::CStr(a.LastGoodValue) + " at " + vb::CStrDate(a.ValueDate);
        a.Value = a.LastGoodValue;
        // valueError sets DayIndex from StationDayCount and DayLimit from DaySlots, so only a day
        // within the slots is marked.
        if (a.DayIndex <= a.DayLimit) {
          markEdited(s.store.DaySeries, a.DayIndex);
          markEdited(s.store.DayMaxSeries, a.DayIndex);
          markEdited(s.store.DayMinSeries, a.DayIndex);
        }
        // valueError detects the replacement by this count's change.
        ++a.MissingCount;
        break;
      case MsgResult::Cancel:
        a.CheckOn = false;
        break;
      default:
        break;
    }
  }

  // A possible bad value returns here and leaves the what-if switches as they were.
  if (badPunch) {
    s.errlog.writeLine(a.Message);
    s.run.LastError = a.Message;
    return true;
  }
  std::string text = " **NoData, server down.**";
  if (a.ValueClass == 30) text += std::string(kCrLf) + "or bad runoff coefficents.";
  logPaneLine(s, text);
  a.Message += text;
  if (s.services.radarWindow->isVisible()) s.services.radarWindow->hide();
  // Zeroing the switches ends a what-if run once stationRuntimeError writes them back to the
  // session.
  a.Coefficient = a.WriteMTables = a.MonteType = a.Stochastic = 0;
  logPaneLine(s, a.Message);
  s.run.LastError = header + a.Message;
  s.errlog.writeLine(s.run.LastError);
  s.ui.doEvents();
  a.Message.clear();
  return true;
}

BadValueCheckArgs badValueArgs(const Session& s, const RunContext& ctx, const LineState& line,
                               const std::string& description) {
  BadValueCheckArgs a;
  a.Message = description + kCrLf;
  a.SiteName = line.Site_Name;
  a.Dsid = line.Dsid;
  a.StationId = line.StationId;
  a.Value = line.ValueLoop.CurrentValue;
  a.UnitText = line.UnitText;
  a.ValueDate = line.ValueLoop.ValueDate;
  a.CheckOn = ctx.BadValueCheckOn;
  a.LastGoodValue = line.ValueLoop.LastGoodValue;
  a.DayIndex = line.ValueLoop.DayIndex;
  a.DayLimit = line.ValueLoop.DayLimit;
  a.MissingCount = line.ValueLoop.MissingCount;
  a.ValueClass = line.ValueClass;
  a.Coefficient = s.wizard.WhatIf.Coefficient;
  a.WriteMTables = s.wizard.WhatIf.WriteMTables;
  a.MonteType = s.wizard.WhatIf.MonteType;
  a.Stochastic = s.wizard.WhatIf.Stochastic;
  return a;
}

void stationRuntimeError(Session& s, RunContext& ctx, LineState& line, const std::string& description) {
  line.StationErrorCount = vb::addInteger(line.StationErrorCount, 1);
  if (vb::InStr(description, "bad punch") > 0)
    line.PossibleBadValues = vb::addInteger(line.PossibleBadValues, 1);
  BadValueCheckArgs a = badValueArgs(s, ctx, line, description);
  // The value before the handler tells whether it was kept. With value 12.5 and last good value 3,
  // No gives a.Value 3 and no flag; Yes, Cancel or no prompt leave 12.5, which is recorded in
  // FlaggedReadings.
  const double value = a.Value;
  badvaluecheck(s, a);
  if (vb::InStr(description, "bad punch") > 0 && a.Value == value)
    line.FlaggedReadings.push_back({a.ValueDate, value});
  line.ValueLoop.CurrentValue = a.Value;
  line.ValueLoop.MissingCount = a.MissingCount;
  ctx.BadValueCheckOn = a.CheckOn;
  s.wizard.WhatIf.Coefficient = a.Coefficient;
  s.wizard.WhatIf.WriteMTables = a.WriteMTables;
  s.wizard.WhatIf.MonteType = a.MonteType;
  s.wizard.WhatIf.Stochastic = a.Stochastic;
}

bool valueError(Session& s, RunContext& ctx, LineState& line, const std::string& description, double& value,
                vb::VbDate valueDate) {
  ValueLoopState& v = line.ValueLoop;
  v.CurrentValue = value;
  v.ValueDate = valueDate;
  v.DayIndex = line.StationDayCount;
  v.DayLimit = line.DaySlots;
  // Compared after the call: only the No answer raises MissingCount.
  const int32_t missingBefore = v.MissingCount;
  stationRuntimeError(s, ctx, line, description);
  value = v.CurrentValue;
  // Answer No replaces a possible bad value by the last good one and counts it as missing.
  return description == kBadPunchText && v.MissingCount != missingBefore;
}

}  // namespace fw
