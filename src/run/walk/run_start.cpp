#include "run/walk/run_start.h"

#include <algorithm>

#include "common/text.h"
#include "common/time_zone.h"
#include "common/zone_file.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/core/links.h"
#include "run/walk/box_numbers.h"
#include "run/walk/classify_source.h"
#include "session/log_files.h"
#include "session/session.h"
#include "session/window_choices.h"
#include "store/connection.h"
#include "store/store_engine.h"

namespace fw {

namespace {

const char* const kAgent = "Mozilla/5.0 (Windows NT)";
inline constexpr int32_t kReceiveTimeoutMs = 60000;
const char* const kStartDateInvalidText =
    "The setup file's START DATE is not a date, so the run did not start. Mend the line the error log "
    "names (a date such as 06/05/2024 13:15), or take it out to run at the present time.";

// A batch start: the window goes to the tray, and the run waits for its start minute.
void batchStart(Session& s) {
  const int32_t minute = startMinute(s);
  if (minute != 0)
    s.display.caption = "Start " + s.setup.FolderTag + " at hh:" + vb::FormatNumber(minute, "00");
  minimizeMainWindow(s);
  s.ui.doEvents();
  if (s.setup.TrayState == 0) {
    if (s.services.tray->add(s.display.caption)) {
      s.setup.TrayState = 1;
      s.run.TrayHookWindow = 1;  // the tray now holds the window
      hideMainWindow(s);
    }
    s.ui.doEvents();
  }
  if (minute != 0) {
    while (vb::Minute(s.clock.now()) != minute && !s.run.StopRequested) {
      s.clock.sleepMs(500);
      s.ui.doEvents();
    }
    s.settings.minutesToStart = "now";
  }
}

// The last-update check of a real-time run: when rupdate row 0 is older than the window, offer to
// start the window at the last update (batch runs take it without asking).
void lastUpdateCheck(Session& s, RunContext& ctx) {
  UpdateRow row = lastUpdate(s, "0");
  ctx.LastUpdate = row.updated;
  ctx.DaysBack = leadingLong(s.settings.daysToRetrieve);
  if (s.run.BatchMode && s.run.BatchScheduled && vb::Hour(s.run.RunDateTime) < 4) {
    s.settings.daysToRetrieve = "1";
    ctx.DaysBack = 1;
  }
  ctx.CatchUp.OwnDaysBack = std::max(0, ctx.DaysBack);
  const int32_t runDay = static_cast<int32_t>(s.run.RunDay);
  const int32_t windowStartDay = runDay - ctx.DaysBack;
  const int32_t lastUpdateDay = static_cast<int32_t>(vb::Int(row.updated));
  if (windowStartDay <= lastUpdateDay) return;
  ctx.DaysBack = runDay - lastUpdateDay;
  if (ctx.DaysBack >= 100) return;
  const std::string days = vb::CStr(ctx.DaysBack);
  if (s.run.BatchMode) {
    s.settings.daysToRetrieve = days;
    return;
  }
  MsgResult answer = s.ui.msgBox(
      "Starting date is newer than last computation update.  Do you want to start on older last update?",
      MsgButtons::YesNo, MsgIcon::Question, "Last update: " + days + " days ago.");
  ctx.RunAnswer = static_cast<int16_t>(answer);
  if (answer == MsgResult::Yes) s.settings.daysToRetrieve = days;
}

// Whether the station list has a line that computes snowmelt.
bool listHasSnowmelt(const Session& s) {
  for (int32_t i = 1; i <= s.setup.StationCount; ++i) {
    const std::string id = vb::UCase(vb::Trim(s.setup.StationTable(1, i)));
    bool shellHms = false;
    if (vb::InStr(id, "*") == 0 &&
        classifySource(s.services.data, id, SourceType::Canada, shellHms) == SourceType::Snowmelt)
      return true;
  }
  return false;
}

// The same percentage / 100 is the snowmelt computation's gap limit in days: a hole in its inputs
// up to that long is bridged (the hole's melt comes in one step after it), a longer one stops it.
std::string snowmeltGapText(double days) {
  const std::string limit = "the snowmelt lines' gap limit: " + vb::CStr(days) +
                            (days == 1 ? " day" : " days") + " (the percentage / 100), so ";
  if (days <= 0) return limit + "each snowmelt line stops after its first step.";
  return limit + "snowmelt bridges a hole of up to " + vb::CStr(days) + (days == 1 ? " day" : " days") +
         " in its inputs (the hole's melt comes in one step after it) and stops at a longer one.";
}

// The bad-value check's percentage is a factor (percentage / 100): a reading after a last good one
// above 20 is a possible bad value when it is more than the last good one times the factor or less
// than it divided by the factor. A percentage at or under 100 takes every reading (every changed
// one at 100); one of 0 or less sets no limit. The same percentage / 100 is the snowmelt lines' gap
// limit in days. The rules stay; the run says once what the setting does and what was likely
// meant (50%, a change of a half, is 150%), and what it does to snowmelt where a line computes it.
void sayBadValuePercent(Session& s, const RunContext& ctx) {
  const double factor = ctx.settings.BadValuePercent;
  const std::string setting = "\"Possible Bad Value Change= " + s.settings.badValueChangePercent + "\"";
  std::string note;
  if (s.settings.badValueCheck && factor <= 0) {
    note = setting +
           " sets no limit: no reading after one above 20 is a possible bad value. 300% takes a "
           "reading more than 3 times or less than 1/3 of the last good one.";
  } else if (s.settings.badValueCheck && factor <= 1) {
    const std::string meant = vb::CStr(factor + 1);
    note = setting + " takes every reading after one above 20" + (factor < 1 ? "" : " that changes") +
           " as a possible bad value: the percentage is a factor (" + vb::CStr(factor) +
           "), and a reading is one when it is more than the last good one times the factor or "
           "less than it divided by the factor. " +
           vb::CStr(factor * 100 + 100) + "% was likely meant (a reading more than " + meant +
           " times or less than 1/" + meant + " of the last good one).";
  }
  if (listHasSnowmelt(s))
    note += (note.empty() ? setting + " is also " : std::string(" It is also ")) + snowmeltGapText(factor);
  if (!note.empty()) s.errlog.writeLine(note);
}

// A zone the system cannot use leaves the program's clock on UTC, as the C library does: said once
// a run, with why.
void sayClockFault(Session& s) {
  const std::string why = programClockFault();
  if (why.empty()) return;
  s.errlog.writeLine("The program's clock is UTC: " + why +
                     ", so the program runs on UTC, as the C library does: the times this run reads, stores "
                     "and compares are UTC times. Set TZ to a zone of " +
                     kZoneFolder.string() + " (TZ=America/Los_Angeles) to run on the stations' clock.");
}

// What the last run's alerts and their mail came to is not this run's.
void forgetLastRunsAlerts(Session& s) {
  s.run.AlertMailFailed.clear();
  s.run.AlertMailRefused.clear();
  s.run.AlertRecordFault.clear();
  s.run.Alert.AlertNextLevel = 0;
}

}  // namespace

int32_t startMinute(Session& s) {
  const int32_t minute = leadingLong(s.settings.minutesToStart);
  if (minute >= 0 && minute <= 59) return minute;
  // No clock minute would ever match: start now rather than wait for ever.
  s.errlog.writeLine("Start at minute " + vb::CStr(minute) + " is not a minute 0 to 59; the run starts now.");
  return 0;
}

StartResult startRun(Session& s, RunContext& ctx) {
  s.display.batchTimerOn = false;
  // A failed daily compaction left its text in LastError for the run's log.
  const std::string compactError = s.run.CompactStatus == -1 ? s.run.LastError : std::string();
  s.run.LastError.clear();
  s.retrieval.RoadsSaid.clear();
  s.graph.GraphWait = false;
  s.graph.GraphAdd = !s.graph.GraphNext;
  s.display.batchOptionsVisible = false;

  if (!s.run.BatchScheduled && (s.settings.scheduledBatch || s.run.BatchMode)) batchStart(s);

  ctx.StartedAt = s.clock.now();
  s.run.RunDateTime =
      s.setup.StartDateSetting && *s.setup.StartDateSetting != 0 ? *s.setup.StartDateSetting : ctx.StartedAt;
  s.run.LastRunStart = s.run.RunDateTime;
  s.run.RunDay = vb::Int(s.run.RunDateTime);
  ctx.settings.DeleteTempFiles = s.settings.deleteTempFiles;
  ctx.settings.FutureDays = leadingLong(s.settings.futureDays);

  // The first run with "Scheduled Batch" ticked sets the schedule, whether the program was started
  // with "BATCH" or the box was ticked by hand.
  if (!s.run.BatchScheduled && s.settings.scheduledBatch) {
    s.run.BatchMode = true;
    s.run.BatchInterval = leadingLong(s.settings.minutesBetweenRuns);
    s.run.BaseBatchInterval = s.run.BatchInterval;
    s.run.NextRunTime = vb::DateAdd("n", s.run.BatchInterval, s.run.LastRunStart);
  } else if (s.run.BatchScheduled && s.run.BatchMode && s.settings.readSetup) {
    s.settings.readSetup = false;
    reloadSetup(s);
  }

  const std::filesystem::path logPath = s.inProgramFolder(kErrorLogName);
  s.errlog.setPath(logPath);
  ShrinkLog(s, logPath, 32000);
  s.errlog.open();
  if (s.setup.SetupChanged) {
    reloadSetup(s);
    s.setup.SetupChanged = false;
  }
  // The run time the setup file asks for is unknown: running at another time would write another
  // period. The read has said which line it is; with the window the Start button says it again.
  if (s.run.StartDateInvalid) {
    if (!s.run.BatchMode) s.ui.msgBox(kStartDateInvalidText, MsgButtons::OK, MsgIcon::Exclamation);
    return StartResult::Cancel;
  }
  // A setup file not read whole (cut short, or stopped at a second connection line) is not the list
  // the user wrote: none of it runs.
  if (!s.run.SetupNotWhole.empty()) {
    if (!s.run.BatchMode)
      s.ui.msgBox(s.run.SetupNotWhole + " Mend the file, then reload it (Tools, \"Reload " + kSetupFileName +
                      "\") or start the program again.",
                  MsgButtons::OK, MsgIcon::Exclamation);
    return StartResult::Cancel;
  }

  s.display.startEnabled = false;
  s.display.pointer = Pointer::Hourglass;
  s.log.clear();
  s.log.append(std::string(" ") + kCrLf);
  for (int i = 0; i < 10; ++i) s.log.append(kCrLf);

  s.run.RealtimeMode = !s.settings.historyMode;
  if (!s.run.RealtimeMode && !s.settings.unitValuesRun) {  // "Dailys Only" in history mode
    s.settings.writeHourly = false;
    s.settings.writeUnitValues = false;
    s.settings.badValueCheck = false;
  }
  s.run.OverwriteSource5 = s.settings.overwriteSource5;
  ctx.settings.MissingAllowedPercent = leadingInteger(s.settings.missingAllowedPercent);
  ctx.settings.BadValuePercent = vb::Val(s.settings.badValueChangePercent) / 100;
  s.services.radar->clearImageList(s);
  s.run.PeakFlow = 0;
  forgetLastRunsAlerts(s);
  s.setup.MetricUnits = s.settings.metric;
  ctx.settings.AllowedBadStations = leadingInteger(s.settings.allowedBadStations);

  s.errlog.writeLine("B E G I N  " + vb::CStrDate(s.run.RunDateTime));
  logConnectionKind(s);
  sayClockFault(s);
  if (s.run.CompactStatus == 1) s.errlog.writeLine("HDB Compact & Repair.");
  if (s.run.CompactStatus == -1) s.errlog.writeLine(compactError);
  sayBadValuePercent(s, ctx);

  if (s.settings.oneStation) ctx.settings.OneStationSdid = s.settings.oneStationDsid;
  if (s.setup.StationRange.first == 0) s.setup.StationRange = {1, s.setup.StationCount, true};
  for (int32_t i = s.setup.StationRange.first; i <= s.setup.StationRange.last && i <= s.setup.StationCount;
       ++i)
    if (vb::InStr(s.setup.StationTable(3, i), ">") > 0) s.run.AlertIssueLine = static_cast<int16_t>(i);

  InternetSession& internet = *s.services.internet;
  if (!internet.isOpen()) internet.open(kAgent);
  if (internet.isOpen()) {
    internet.setReceiveTimeout(kReceiveTimeoutMs);
  } else {
    if (s.run.BatchMode) return StartResult::Cancel;
    if (s.ui.msgBox("No internet connection. Do you wish to work offline?", MsgButtons::YesNo,
                    MsgIcon::Question) == MsgResult::No)
      return StartResult::Cancel;
  }

  try {
    openRunDatabase(s);
  } catch (const vb::Error& e) {
    // No database, no run: the cause is said once and the exit status names it.
    databaseNotOpened(s, e);
    return StartResult::Cancel;
  }
  if (s.run.RealtimeMode) lastUpdateCheck(s, ctx);
  if (s.settings.noAsks) {
    s.run.NoAsks = true;
    // The run is no longer held for the user.
    s.services.graphWindow->Command2_Click(s);
  }
  s.display.progressVisible = true;
  s.run.InternetFailed = false;
  return StartResult::Walk;
}

}  // namespace fw
