#include "run/walk/station_handler.h"

#include <algorithm>

#include "common/round_value.h"
#include "common/text.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/runoff/what_if.h"
#include "run/walk/run_end.h"
#include "session/session.h"

namespace fw {

namespace {

// Whether a failed line counts as a station of its own: a line that repeats the site of the station
// before it is reported but not counted again (the first line of a run repeats none). Model lines
// all stand under DSID 0: each one that did not run its model counts.
bool countsAsStation(const RunContext& ctx, const LineState& line) {
  return line.SiteNumber != ctx.PreviousSiteNumber || ctx.SourceType == SourceType::Shell;
}

void countStationError(RunContext& ctx, const std::string& error) {
  if (vb::InStr(error, "Warning") > 0)
    ctx.WarningCount = vb::addInteger(ctx.WarningCount, 1);
  else
    ctx.BadStationCount = vb::addInteger(ctx.BadStationCount, 1);
}

// The line failed (a warning is no failure), with the lines its pass took as its own.
void noteFailedLine(RunContext& ctx, const LineState& line, const std::string& error) {
  if (vb::InStr(error, "Warning") > 0) return;
  markLineFailed(ctx, line);
}

// The station-end count line: the last value, its unit, the day's count and missing values.
void countLine(Session& s, const LineState& line) {
  const ValueLoopState& v = line.ValueLoop;
  if (v.DayValueCount == 0 || line.StationDayCount == 0) return;
  double value = v.CurrentValue;
  const std::string rounded =
      vb::CStr(RoundValue(value, line.ValueClass, s.setup.MetricUnits, s.run.CanadaSite));
  logPaneLine(s, vb::Format(v.LastValueTime, "mm/dd/yyyy ") + rounded + " " + line.UnitText + "   Count " +
                     vb::Str(int32_t{v.DayValueCount}) + "  Missing " + vb::Str(v.MissingCount));
}

}  // namespace

void markLineFailed(RunContext& ctx, const LineState& line) {
  ctx.StationLinesFailed.insert(line.StationIndex);
  ctx.StationLinesFailed.insert(line.TakenLines.begin(), line.TakenLines.end());
}

void countCanceledLine(RunContext& ctx, const LineState& line) {
  if (countsAsStation(ctx, line)) ctx.BadStationCount = vb::addInteger(ctx.BadStationCount, 1);
  markLineFailed(ctx, line);
  if (line.PossibleBadValues >= 10)
    ++ctx.LinesCanceledForBadValues;
  else
    ++ctx.LinesCanceledForErrors;
}

std::optional<Move> stationHandler(Session& s, RunContext& ctx, LineState& line) {
  if (!line.CloseDirectly) {
    ctx.MaxUpdatedDays = std::max(ctx.MaxUpdatedDays, line.StationDayCount);
    if (!line.StationError.empty() || line.LowCountDays != 0) {
      if (line.LowCountDays != 0) line.StationError += "...Low count days" + vb::Str(line.LowCountDays);
      if (countsAsStation(ctx, line)) countStationError(ctx, line.StationError);
      noteFailedLine(ctx, line, line.StationError);
      s.run.LastError = line.StationId + " " + line.Dsid + " " + line.StationError;
      ctx.RunErrorText += kCrLf + s.run.LastError;
      s.errlog.writeLine(s.run.LastError);
      logPaneLine(s, line.StationError);
      if (!s.run.BatchMode) {
        s.ui.doEvents();
        s.ui.msgBox(s.run.LastError, MsgButtons::OK, MsgIcon::Question, "Error!");
      }
      line.StationError.clear();
    } else {
      countLine(s, line);
    }
  }

  // The station close.
  logPaneLine(s, " ");
  s.ui.doEvents();
  if (!line.StationError.empty()) {
    countStationError(ctx, line.StationError);
    noteFailedLine(ctx, line, line.StationError);
    s.errlog.writeLine(line.StationError);
  }
  if (ctx.BadStationCount > ctx.settings.AllowedBadStations) {
    runLevelCancel(s, ctx);
    return Move::finish();
  }
  if (line.WhatIfRun.active)
    if (auto move = whatIfClosing(s, ctx, line)) return move;
  s.ui.doEvents();
  return std::nullopt;
}

}  // namespace fw
