#include "run/walk/run_end.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "common/text.h"
#include "platform/kill_point.h"
#include "platform/script/script_control.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/alerts/flood_alerts.h"
#include "run/catch_up/catch_up.h"
#include "run/catch_up/lacking_days.h"
#include "run/core/links.h"
#include "session/session.h"
#include "store/series_writer.h"

namespace fw {

namespace {

inline constexpr vb::Color kRed = 255;

// The steps that close the run. Any error here ends them; cancelPath then restores the rest.
void closeRun(Session& s, RunContext& ctx) {
  s.errlog.close();
  s.services.internet->close();
  closeRunDatabase(s);

  s.log.append("Updated " + vb::CStr(ctx.MaxUpdatedDays) + " days" + s.run.HdbSizeText + kCrLf +
               ctx.RunErrorText + kCrLf);
  s.ui.doEvents();
  for (ProgressSeries series :
       {ProgressSeries::Dailies, ProgressSeries::Hourly, ProgressSeries::DailyExtremes,
        ProgressSeries::UnitValues, ProgressSeries::UnitShifts, ProgressSeries::SavedRadar})
    s.display.progress(series, ProgressStep::Done);
  s.display.startEnabled = true;
  s.display.pointer = Pointer::Default;
  s.display.icon = "Flumewr";
  s.run.RunLastError = s.run.LastError;

  if (s.run.BatchMode) {
    if (!s.run.LastError.empty() && s.settings.beep) s.ui.beep();
    s.settings.overwriteForecast = false;
    if (s.run.RunDateTime > s.run.ForecastHoldUntil)
      s.run.ForecastHoldUntil = vb::DateAdd("n", 28, s.run.RunDateTime);
    if (s.settings.scheduledBatch) s.run.BatchScheduled = true;
    if (s.run.BatchScheduled) {
      ctx.replies.RetrievalText.clear();
      s.store.UnitSeries.resize(1);
      s.store.ShiftSeries.resize(1);
      s.settings.daysToRetrieve = "0";
      s.display.caption = s.setup.FolderTag + vb::Format(s.run.RunDateTime, " hh:mm AMPM ");
      s.ui.doEvents();
      if (s.setup.TrayState == 1) s.services.tray->modify(s.display.caption);
      s.services.radar->clearImageList(s);
      scriptControl(s).Reset();
      s.ui.doEvents();
    } else {
      s.run.ExitRequested = true;  // an unscheduled batch run: the program ends after this run
    }
  } else {
    if (ctx.BadStationCount != 0 || ctx.WarningCount != 0)
      s.display.caption = "Bad Stations" + vb::Str(int32_t{ctx.BadStationCount}) + "  Warnings" +
                          vb::Str(int32_t{ctx.WarningCount});
    else
      s.display.caption = ctx.FinishLine;
    if (ctx.StationsRun != 0) {
      s.log.append("F I N I S H E D");
      if (!ctx.RunErrorText.empty()) {
        size_t at = s.log.Text.find(vb::Left(ctx.RunErrorText, 20));
        if (at != std::string::npos && at > 0) s.log.colourRange(at, ctx.RunErrorText.size(), kRed);
      }
    } else if (ctx.ConditionResult == 0) {
      s.ui.msgBox("Station number not on list");
    }
  }
  s.ui.doEvents();
  // Clearing the browser's temporary internet files has no counterpart here.
}

}  // namespace

std::string runSummaryText(const RunContext& ctx) {
  std::string text = "Stored values for " + std::to_string(ctx.StationLinesStored.size()) + " of " +
                     std::to_string(ctx.StationLinesWalked.size()) + " station lines; " +
                     std::to_string(ctx.BadStationCount) + " bad stations, " +
                     std::to_string(ctx.WarningCount) + " warnings";
  // Lines canceled after ten errors stored nothing: the bad stations count them, and why is said.
  for (const auto& [count, why] : {std::pair{ctx.LinesCanceledForBadValues, "ten possible bad values"},
                                   std::pair{ctx.LinesCanceledForErrors, "ten errors"}})
    if (count > 0)
      text += "; " + std::to_string(count) + (count == 1 ? " station line" : " station lines") +
              " canceled after " + why;
  // An alert whose mail did not go out warned nobody: the run did not do its work.
  if (ctx.AlertMailsNotSent > 0)
    text += "; " + std::to_string(ctx.AlertMailsNotSent) +
            (ctx.AlertMailsNotSent == 1 ? " alert e-mail" : " alert e-mails") + " not sent";
  // One an address refused did not warn whoever reads that address.
  if (ctx.AlertMailsRefused > 0)
    text += "; " + std::to_string(ctx.AlertMailsRefused) +
            (ctx.AlertMailsRefused == 1 ? " alert e-mail" : " alert e-mails") + " refused by an address";
  return text + ".";
}

std::string requestsSummaryText(const RunContext& ctx) {
  std::string text;
  for (const auto& [service, count] : ctx.replies.RequestsMade)
    if (count > 0)
      text += (text.empty() ? "" : " ") + service + " lines made " + std::to_string(count) +
              (count == 1 ? " request" : " requests") + " of their services (pages included).";
  return text;
}

void writeRunSummary(Session& s, RunContext& ctx) {
  if (!ctx.Walked || ctx.SummaryWritten) return;
  ctx.SummaryWritten = true;
  // What the summary counts as stored is where a crash of the server cannot take it back; a line
  // whose pass could not be stored, or known stored, after its line was said is not counted.
  killPoint("run summary");
  makeWritesDurable(s);
  for (const auto& [passes, index] : ctx.LinePasses)
    if (lineUndone(s, passes) && ctx.StationLinesStored.erase(index) > 0)
      ctx.StationLinesFailed.insert(index);
  // A total outage: no line stored rows and every line walked failed, counted by lines (the
  // bad-station count takes a site once, so lines sharing a site would hide an outage). A model or
  // shell line that ran stores nothing of its own, so one that ran keeps a run with another failed
  // line from reading as an outage.
  s.run.LastRunStoredNothing = !ctx.StationLinesWalked.empty() && ctx.StationLinesStored.empty() &&
                               std::includes(ctx.StationLinesFailed.begin(), ctx.StationLinesFailed.end(),
                                             ctx.StationLinesWalked.begin(), ctx.StationLinesWalked.end());
  s.run.LastRunLinesWalked = static_cast<int32_t>(ctx.StationLinesWalked.size());
  s.run.LastRunLinesFailed = static_cast<int32_t>(ctx.StationLinesFailed.size());
  s.run.LastRunAllowedBad = ctx.settings.AllowedBadStations;
  const std::string text = runSummaryText(ctx);
  s.errlog.writeLine(text);
  logPaneLine(s, text);
  if (s.onRunSummary) s.onRunSummary(text);
  if (const std::string requests = requestsSummaryText(ctx); !requests.empty()) {
    s.errlog.writeLine(requests);
    logPaneLine(s, requests);
  }
}

std::string elapsedText(vb::VbDate start, vb::VbDate end) {
  // A run time set by "START DATE" may lie after the clock; the run then took no time.
  return vb::Format(std::max(0.0, end - start), "n:ss");
}

void finishRun(Session& s, RunContext& ctx) {
  try {
    issuePendingAlerts(s, ctx);
    if (s.services.radarWindow->isVisible()) s.services.radarWindow->hide();
    writeRunSummary(s, ctx);
    // Measured on the clock: a run time pinned by "START DATE" says nothing of how long it took.
    ctx.FinishLine = "F I N I S H E D  " + elapsedText(ctx.StartedAt, s.clock.now());
    s.errlog.writeLine(ctx.FinishLine);
    s.errlog.writeLine("");
    if (s.settings.writeDailies && s.run.RealtimeMode) {
      if (s.run.LastRunStoredNothing) {
        // Every line failed (a service down): the next run's window reaches back to the last run
        // that stored, so what this one missed is asked again once the service answers.
        const std::string text =
            "rupdate 0 was not moved to this run: no station line stored values, and the next run "
            "retrieves from the last run that did.";
        s.errlog.writeLine(text);
        logPaneLine(s, text);
      } else if (s.run.PassesLostToDatabase > 0) {
        // Rows the database did not keep: the next run asks their days again from the last update.
        const std::string text = "rupdate 0 was not moved to this run: the rows of " +
                                 std::to_string(s.run.PassesLostToDatabase) +
                                 (s.run.PassesLostToDatabase == 1 ? " write" : " writes") +
                                 " did not reach the database, and the next run retrieves their days again.";
        s.errlog.writeLine(text);
        logPaneLine(s, text);
      } else {
        std::string note = "Last error: " + s.run.LastError;
        if (vb::InStr(note, "not available.") > 0) note = "Last error:";
        // As durable as the lines it counts, before the run says it is done: a crash of the server
        // right after the run must not take it back.
        if (!writeDurably(s, [&] { writeUpdate(s, "0", note, s.run.RunDateTime, 0); })) {
          const std::string text =
              "rupdate 0 was moved to this run, but the database could not show that the move is on its "
              "disk; a crash of the server may take it back, and the next run then retrieves this run's "
              "days again.";
          s.errlog.writeLine(text);
          logPaneLine(s, text);
          s.run.noteProgramFault(text);
        }
      }
    }
  } catch (const std::exception& e) {
    s.run.LastError = vb::describe(e);
    s.errlog.writeLine(s.run.LastError);
  }
  if (s.run.LastRunOutcome != RunOutcome::Cancelled) s.run.LastRunOutcome = RunOutcome::Finished;
  cancelPath(s, ctx);
}

void cancelPath(Session& s, RunContext& ctx) {
  if (s.run.LastRunOutcome == RunOutcome::None) s.run.LastRunOutcome = RunOutcome::Cancelled;
  try {
    writeRunSummary(s, ctx);
  } catch (const std::exception& e) {
    s.errlog.writeLine(vb::describe(e));
  }
  if (ctx.Walked) {
    keepSilentLines(s, ctx);
    keepLackingLines(s, ctx);
  }
  try {
    ctx.RunoffOut->close();
  } catch (const std::exception& e) {
    s.run.LastError = "Runoff.txt: " + vb::describe(e);
    s.errlog.writeLine(s.run.LastError);
  }
  s.settings.baseFlowAdjust = false;
  s.graph.GraphWait = false;
  try {
    closeRun(s, ctx);
  } catch (const std::exception& e) {
    // Whatever failed, the window, the timer and an unscheduled batch program's end must not be
    // left hanging.
    s.run.LastError = vb::describe(e);
    s.errlog.writeLine("Run end: " + s.run.LastError);
    s.errlog.close();
    s.display.startEnabled = true;
    s.display.pointer = Pointer::Default;
    s.run.RunLastError = s.run.LastError;
    if (s.run.BatchMode && !s.run.BatchScheduled && !s.settings.scheduledBatch) s.run.ExitRequested = true;
    if (s.run.BatchMode && s.settings.scheduledBatch) s.run.BatchScheduled = true;
  }
  s.display.progressVisible = false;
  s.ui.doEvents();
  if (s.run.BatchScheduled) s.display.batchTimerOn = true;
}

void runLevelCancel(Session& s, RunContext& ctx) {
  const std::string count = vb::CStr(int32_t{ctx.BadStationCount});
  s.log.append(count + " station errors... Run canceled." + kCrLf + "Run canceled!" + kCrLf);
  s.run.LastError = count + " station errors... Run canceled.";
  ctx.RunErrorText += kCrLf + s.run.LastError;
  s.errlog.writeLine(s.run.LastError);
  s.run.LastRunOutcome = RunOutcome::Cancelled;
}

}  // namespace fw
