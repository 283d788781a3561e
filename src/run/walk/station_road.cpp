#include "run/walk/station_road.h"

#include <algorithm>

#include "platform/vb/strings.h"
#include "run/alerts/alert_records.h"
#include "run/alerts/alert_setup.h"
#include "run/catch_up/catch_up.h"
#include "run/core/dispatch.h"
#include "run/runoff/runoff_start.h"
#include "run/runoff/runoff_step.h"
#include "run/runoff/what_if.h"
#include "run/values/aggregation.h"
#include "run/values/estimates.h"
#include "run/values/hand_over.h"
#include "run/values/series_save.h"
#include "run/values/value_loop.h"
#include "run/walk/classify_source.h"
#include "run/walk/computed_kinds.h"
#include "run/walk/line_kinds.h"
#include "run/walk/model_run.h"
#include "run/walk/radar_lines.h"
#include "run/walk/shell_lines.h"
#include "run/walk/station_handler.h"
#include "run/walk/station_options.h"
#include "run/walk/station_setup.h"
#include "session/session.h"

namespace fw {

namespace {

bool isRadar(SourceType type) {
  return type == SourceType::Nexrad || type == SourceType::A2m || type == SourceType::Hrr;
}

const char* const kImageLayerFailed = "Error loading GDI+! (gdiplus.dll)";

}  // namespace

LineState readStationLine(const Session& s, int32_t index) {
  LineState line;
  line.StationIndex = index;
  const int columns = s.setup.StationTable.columns();
  line.fields.resize(static_cast<size_t>(std::max(columns, 1)));
  for (int k = 0; k < columns; ++k) line.fields[static_cast<size_t>(k)] = s.setup.StationTable(k, index);
  for (int n = 1; n <= 5; ++n) {
    line.Triples[static_cast<size_t>(n)] = {line.field(3 * n + 2), line.field(3 * n + 3),
                                            line.field(3 * n + 4)};
  }
  return line;
}

std::optional<Move> retrieve(Session& s, RunContext& ctx, LineState& line) {
  const std::string caption = s.display.caption;
  s.ui.doEvents();
  if (line.ParameterCode == "C0R" || line.ParameterCode == "C0S") ctx.SourceType = SourceType::Nexrad;
  if (isRadar(ctx.SourceType) && line.DatatypeCode != 30 && !s.services.radar->restartImages(s)) {
    // Without the image layer no radar line can run: the run ends, and with it the program.
    if (s.run.BatchMode) {
      s.run.LastError = kImageLayerFailed;
      s.errlog.writeLine(kImageLayerFailed);
    } else {
      s.ui.msgBox(kImageLayerFailed, MsgButtons::OK, MsgIcon::Critical);
    }
    s.run.ExitRequested = true;
    return Move::cancel();
  }
  if (isRunoffInputLine(ctx.SourceType, line)) {
    if (auto move = runoffInput(s, ctx, line, caption)) return move;
    return std::nullopt;
  }
  if (isComputedKind(ctx.SourceType)) return computedKind(s, ctx, line, caption);
  if (ctx.SourceType == SourceType::Shell) return shellModelLine(s, ctx, line, caption);
  if (isRadar(ctx.SourceType)) return radarLine(s, ctx, line, caption);
  if (s.run.InternetFailed) {
    // The same service failed for the line before: this one is not retrieved, and fails with a
    // text of its own.
    line.StationError = kServiceDownText;
    return Move::endStation();
  }
  getsourcedata(s, ctx, line, caption);
  if (line.RetrievalFailed) return Move::endStation();
  if (line.ComputeCanceled) return Move::cancel();
  if (line.NothingToParse) return Move::endStation();
  return std::nullopt;
}

// A station line the setup reader could not take as it stands (too few or too many fields): it
// fails with the reader's text, which names its line in the file, and is counted as bad.
std::optional<Move> faultyLine(Session& s, RunContext& ctx, LineState& line) {
  const auto fault = s.setup.StationLineFaults.find(line.StationIndex);
  if (fault == s.setup.StationLineFaults.end() || vb::InStr(line.field(1), "*") > 0) return std::nullopt;
  readLineHead(line);
  ctx.StationLinesWalked.insert(line.StationIndex);
  line.StationError = fault->second;
  line.CloseDirectly = true;
  logPaneLine(s, line.StationError);
  return Move::endStation();
}

namespace {

// The line's retrieval and its value path. A line whose window reached back beyond the run's own
// and that its service refused or answered without readings is asked again (run/catch_up/catch_up.h).
Move retrievedLine(Session& s, RunContext& ctx, LineState& line) {
  const auto ended = [&](Move move) {
    if (move.kind != MoveKind::EndStation) return move;
    return askAgain(s, ctx, line).value_or(move);
  };
  if (auto move = retrieve(s, ctx, line)) return ended(*move);
  // A retriever that left an error text with its values ends the line with it.
  if (!line.StationError.empty()) return ended(Move::endStation());
  return ended(valuePath(s, ctx, line));
}

}  // namespace

Move stationRoad(Session& s, RunContext& ctx, LineState& line) {
  if (auto move = faultyLine(s, ctx, line)) return *move;
  if (auto move = lineKinds(s, ctx, line)) return *move;
  ctx.StationLinesWalked.insert(line.StationIndex);
  modelRunDestination(s, line);
  classifyLine(s, ctx, line);
  if (auto move = stationSetUp(s, ctx, line)) return *move;
  line.AlertLine =
      alertSetUp(s.run.Alert, ctx.AlertEmail, line.field(3), s.run.LastRunStart, s.setup.AlertStartTime);
  if (auto move = stationOptions(s, ctx, line)) return *move;
  const Move move = retrievedLine(s, ctx, line);
  noteLineOutcome(s, ctx, line);
  return move;
}

Move valuePath(Session& s, RunContext& ctx, LineState& line) {
  if (auto move = handOver(s, ctx, line)) return *move;
  return valueRoad(s, ctx, line);
}

Move valueRoad(Session& s, RunContext& ctx, LineState& line) {
  armAlertTest(s, ctx, line);
  valueLoopSetUp(s, ctx, line);
  if (valueLoop(s, ctx, line) == LoopEnd::Cancelled) {
    // Nothing is saved, and the station is not reported again; canceled after ten errors (its
    // error text is empty then) it is still one of the run's failed lines.
    if (line.StationError.empty()) countCanceledLine(ctx, line);
    line.CloseDirectly = true;
    return Move::endStation();
  }
  const ValueLoopState& v = line.ValueLoop;
  if (v.ReadingsTaken > 0 && v.ReadingsPresent == 0 && line.StationError.empty()) {
    // A reply whose every reading was missing, or a computation whose every value was, stores
    // nothing: the line failed.
    line.StationError =
        line.Readings == ReadingKind::Computed
            ? "Every value the line computed was missing (" + std::to_string(v.ReadingsTaken) +
                  (v.ReadingsTaken == 1 ? " value" : " values") + "): nothing was stored."
            : "Every reading of the line was missing (" + std::to_string(v.ReadingsTaken) +
                  (v.ReadingsTaken == 1 ? " reading" : " readings") + "): nothing was stored.";
    return Move::endStation();
  }
  if (auto move = judgeNewReadings(s, ctx, line)) return *move;
  closeAfterLastLine(s, line);
  runoffTraceEnd(s, line);
  markEstimates(s, line);
  noteReadingsForAlert(s, ctx, line);
  seriesSave(s, ctx, line);
  sayStoredEstimates(s, line);
  return Move::endStation();
}

Move runoffTrace(Session& s, RunContext& ctx, LineState& line) {
  line.StationError.clear();
  line.StationErrorCount = 0;
  line.PossibleBadValues = 0;
  line.LowCountDays = 0;
  line.StationDayCount = 0;
  line.CloseDirectly = false;
  line.WhatIfNote.clear();
  // The value lines are views of the runoff input, which the storm of the trace may have changed.
  splitValueLines(ctx.replies.RetrievalText, line.ValueLoop.ValueLines);
  line.ValueLoop.LineTimes.clear();
  emptyTraceSeries(s, line);
  auto state = std::make_shared<RunoffState>();
  line.Runoff = state;
  whatIfOpening(s, line, *state);
  runoffSetUp(s, ctx, line, *state, line.WindowDays + 2);
  if (auto move = runoffStartConditions(s, ctx, line, *state)) return *move;
  return valueRoad(s, ctx, line);
}

}  // namespace fw
