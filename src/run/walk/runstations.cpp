#include "run/walk/runstations.h"

#include <exception>
#include <iostream>
#include <optional>

#include "platform/db/connection_string.h"
#include "platform/file_lock.h"
#include "platform/kill_point.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "run/core/walk.h"
#include "run/runoff/what_if.h"
#include "run/values/value_errors.h"
#include "run/walk/computed_series.h"
#include "run/walk/fetch_ahead.h"
#include "run/walk/run_end.h"
#include "run/walk/run_start.h"
#include "run/walk/station_end.h"
#include "run/walk/station_handler.h"
#include "run/walk/station_road.h"
#include "session/session.h"
#include "store/series_writer.h"
#include "store/stored_ahead.h"

namespace fw {

namespace {

void showProgress(Session& s, const StationWalk& walk) {
  const double total = static_cast<float>(walk.total());
  s.display.progressDone = total > 0 ? static_cast<double>(walk.done()) / total : 0;
  s.display.progressText = vb::CStr(walk.done()) + " of " + vb::CStr(walk.total());
}

// One pass of a line's steps (its road, or a What-If trace of it).
template <class Steps>
Move guardedSteps(Session& s, RunContext& ctx, LineState& line, Steps&& steps) {
  try {
    return steps();
  } catch (const std::exception& e) {
    // An error the station's steps did not catch: reported as its runtime error, then the
    // station closes and counts once as bad.
    stationRuntimeError(s, ctx, line, vb::describe(e));
    ctx.BadStationCount = vb::addInteger(ctx.BadStationCount, 1);
    markLineFailed(ctx, line);
    line.StationError.clear();
    line.CloseDirectly = true;
    return Move::endStation();
  }
}

// One line from its first step to the move that ends it; a What-If run's traces run the line's
// runoff again from its set-up until the last one. `settleEarlier` settles the line before, so
// that its outcome is said before this line's.
template <class Settle>
Move walkLine(Session& s, RunContext& ctx, LineState& line, Settle&& settleEarlier) {
  Move move = guardedSteps(s, ctx, line, [&] { return stationRoad(s, ctx, line); });
  for (;;) {
    if (move.kind != MoveKind::EndStation) return move;
    settleEarlier();
    try {
      move = endOfStation(s, ctx, line);
    } catch (const std::exception& e) {
      s.run.LastError = vb::describe(e);
      s.errlog.writeLine(s.run.LastError);
      return Move::nextLine();
    }
    // A radar line's pass took the lines after it as its basins: the walk passes over them.
    if (move.kind == MoveKind::NextLine && line.GatheredLines > 0) return Move::skipLines(line.GatheredLines);
    if (move.kind != MoveKind::NextTrace) return move;
    move = guardedSteps(s, ctx, line, [&] { return runoffTrace(s, ctx, line); });
  }
}

void walkStations(Session& s, RunContext& ctx) {
  StationWalk walk(s.setup.StationRange.first, s.setup.StationRange.last, s.setup.StationCount);
  // On a server a line's passes may still be unanswered while the next line runs: the line counts
  // as stored when they are answered, at the next line's end at the latest, before that line's
  // outcome, and before the run's.
  // A line whose pass was undone (at its rows' error limit, or by the database) is not stored
  // whole: it is counted as failed, not as stored.
  struct Unsettled {
    int32_t index;
    uint64_t passes;
    int64_t rows;  // what its passes stored as first sent
    bool undone;   // a pass committed at once was undone
  };
  auto count = [&](const Unsettled& u) {
    if (u.undone || lineUndone(s, u.passes))
      ctx.StationLinesFailed.insert(u.index);
    else if (u.rows + rowsRunAgain(s, u.passes) > 0)
      ctx.StationLinesStored.insert(u.index);
  };
  std::optional<Unsettled> unsettled;
  auto settle = [&] {
    if (!unsettled) return;
    const Unsettled u = *unsettled;
    unsettled.reset();
    settleLinePasses(s, u.passes);
    count(u);
  };
  outerPassHead(ctx);
  s.run.WalkStopped = false;
  ctx.Walked = true;
  try {
    noteComputedSeries(s, ctx);
  } catch (const std::exception&) {
    // A computed input is still known by the sign of its DSID and the sources of its rows.
  }
  // Asked first: the shared requests' plan takes each line's catch-up window from its last stored
  // reading, which these answers hold.
  try {
    askStoredRowsAhead(s, ctx, walk.first(), walk.last());
  } catch (const std::exception&) {
    // Asking together only saves round trips: a line without its answer asks alone.
  }
  try {
    planSharedRequests(s, ctx, walk.first(), walk.last());
  } catch (const std::exception&) {
    // Sharing downloads only saves requests: a line the plan does not hold asks alone.
  }
  for (;;) {
    if (s.run.StopRequested) {
      s.run.WalkStopped = true;
      settle();
      s.run.LastError = "Run stopped before line " + vb::CStr(walk.index() + 1) + ".";
      s.errlog.writeLine(s.run.LastError);
      finishRun(s, ctx);
      return;
    }
    if (!walk.nextLine()) {
      settle();
      finishRun(s, ctx);
      return;
    }
    showProgress(s, walk);
    killPoint("station line");
    try {
      fetchAheadOf(s, ctx, walk.index(), walk.last());
    } catch (const std::exception&) {
      // Fetching ahead only saves time: a line it cannot foresee fetches its own download.
    }
    ctx.BadValueCheckOn = s.settings.badValueCheck;
    LineState line;
    Move move;
    const int64_t storedBefore = s.run.RowsStored;
    const int64_t runAgainBefore = rowsRunAgain(s);
    const int64_t undoneBefore = s.run.PassesUndone;
    const uint64_t passes = beginLinePasses(s);
    if (passes != 0) ctx.LinePasses[passes] = walk.index();
    try {
      line = readStationLine(s, walk.index());
      move = walkLine(s, ctx, line, settle);
    } catch (const std::exception& e) {
      s.run.LastError = vb::describe(e);
      s.errlog.writeLine(s.run.LastError);
      move = Move::nextLine();
    }
    const bool unanswered = endLinePasses(s);
    settle();
    // The rows of this line's passes as first sent; passes of earlier lines that ran again meanwhile
    // count for their own lines.
    const int64_t rows = s.run.RowsStored - storedBefore - (rowsRunAgain(s) - runAgainBefore);
    const Unsettled done{walk.index(), passes, rows, s.run.PassesUndone != undoneBefore};
    if (unanswered)
      unsettled = done;
    else
      count(done);
    switch (move.kind) {
      case MoveKind::NextLine:
      case MoveKind::EndStation:
      case MoveKind::NextTrace:
        break;
      case MoveKind::SameLine:
        walk.sameLine();
        break;
      case MoveKind::SkipLines:
        walk.skipLines(move.count);
        break;
      case MoveKind::Finish:
        settle();
        finishRun(s, ctx);
        return;
      case MoveKind::Cancel:
        settle();
        cancelPath(s, ctx);
        return;
    }
  }
}

}  // namespace

// Takes the program folder's run lock. Two programs on one folder would shorten and append to
// one error log at the same time and lose each other's lines; the second one does not start.
bool lockProgramFolder(Session& s, FileLock& lock) {
  if (lock.tryAcquire(s.inProgramFolder(kRunLockName))) return true;
  std::string text = kAnotherRunText;
  if (!lock.error().empty())
    text = "The run lock " + s.inProgramFolder(kRunLockName).string() + " cannot be taken (" + lock.error() +
           "); this run did not start.";
  if (s.run.BatchMode) {
    std::cerr << text << std::endl;
    s.errlog.writeLine(text);
  } else {
    s.ui.msgBox(text, MsgButtons::OK, MsgIcon::Exclamation);
  }
  s.run.LastError = text;
  return false;
}

void runstations(Session& s) {
  if (s.run.RunActive) return;
  FileLock lock;
  if (!lockProgramFolder(s, lock)) {
    s.run.LastRunOutcome = RunOutcome::Cancelled;
    s.run.FolderBusy = true;
    if (s.run.BatchMode && !s.run.BatchScheduled && !s.settings.scheduledBatch) s.run.ExitRequested = true;
    return;
  }
  s.run.RunActive = true;
  s.run.LastRunOutcome = RunOutcome::None;
  s.run.LastRunStoredNothing = false;
  s.run.PassesUndone = 0;
  s.run.PassesLostToDatabase = 0;
  s.run.PendingRunNotes.clear();
  s.run.TraceTag = 0;
  s.run.UndoneTraces.clear();
  RunContext ctx;
  StartResult start = StartResult::Cancel;
  try {
    start = startRun(s, ctx);
  } catch (const std::exception& e) {
    s.run.LastError = "runstations: " + db::maskConnectionSecrets(vb::describe(e), s.store.HdbConnString);
    s.errlog.writeLine(s.run.LastError);
  }
  if (start == StartResult::Walk)
    walkStations(s, ctx);
  else
    cancelPath(s, ctx);
  s.services.internet->dropFetchedAhead();
  dropStoredAhead(s);
  s.run.RunActive = false;
}

}  // namespace fw
