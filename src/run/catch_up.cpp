/*
 * Widens a station line's asking window back to its series' last stored reading, and keeps a
 * program-folder record of stations whose service answered with nothing newer. settleCatchUp runs
 * before the ask: catchUpWindow finds the held reading and, unless the station is recorded silent,
 * widens the window to reach it. After the answer, askOwnWindow and judgeNewReadings may end the
 * line or ask it again through again(). again() leaves AgainLine, AgainWhy and AgainDays in
 * ctx.CatchUp, and settleCatchUp on the repeat pass uses them once. noteLineOutcome gathers silent
 * findings per service and keepSilentLines writes them at the end.
 */
#include "run/catch_up.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <vector>

#include "common/text.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "run/links.h"
#include "session/session.h"
#include "store/connection.h"
#include "store/series_reader.h"
#include "store/stored_ahead.h"

namespace fw {

namespace {

// One second as a fraction of a day; sameReading and newerThanHeld allow half of it.
constexpr vb::VbDate kSecond = 1.0 / 86400;
// Written as the file's first row and skipped when read, so it must stay identical in both places.
constexpr const char* kSilentHead =
    "Station lines found silent: their service answered without a reading newer than the last one "
    "their series held. Each asks the run's own window until its station reports again. "
    "DSID=that reading";

int32_t runDayOf(const Session& s) {
  return static_cast<int32_t>(s.run.RunDay);
}

// The silent stations as the program folder keeps them; a file that cannot be read is said, and
// its stations catch up again (which only costs requests).
void readSilentLines(Session& s, CatchUpState& c) {
  // Read at most once per run context; with no file the silent set stays empty and every station
  // may catch up.
  if (c.SilentRead) return;
  c.SilentRead = true;
  const std::filesystem::path path = s.inProgramFolder(kSilentLinesName);
  if (!vb::fileExists(path)) return;
  std::string text;
  try {
    text = vb::readAllBytes(path);
  } catch (const std::exception& e) {
    s.errlog.writeLine(path.string() + " cannot be read (" + vb::describe(e) +
                       "); its station lines catch up again.");
    return;
  }
  int32_t unread = 0;
  // Rows written with CRLF or LF both parse, since a trailing '\r' is dropped. A row without "="
  // gives an empty DSID and is counted as unread.
  for (std::string row : vb::Split(text, "\n")) {
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (row.empty() || row == kSilentHead) continue;
    const int equals = vb::InStr(row, "=");
    const std::string dsid = equals > 0 ? vb::Left(row, equals - 1) : std::string();
    const std::optional<vb::VbDate> held = vb::parseDate(vb::Mid(row, equals + 1));
    if (isDsid(dsid) && held)
      c.Silent[dsid] = *held;
    else
      ++unread;
  }
  // Bad rows are reported as one count, not row by row.
  if (unread > 0)
    s.errlog.writeLine(path.string() + ": " + std::to_string(unread) +
                       (unread == 1 ? " line is" : " lines are") +
                       " not the program's record of a silent station; their station lines catch up again.");
}

bool sameReading(vb::VbDate a, vb::VbDate b) {
  return std::fabs(a - b) < kSecond / 2;
}

// A station counts as silent only while its series still holds the very reading it was recorded
// with; once the series moves on, it catches up again.
bool foundSilent(Session& s, CatchUpState& c, const std::string& dsid, vb::VbDate held) {
  readSilentLines(s, c);
  const auto at = c.Silent.find(dsid);
  return at != c.Silent.end() && sameReading(at->second, held);
}

// The line brought a reading newer than its series held: a later time, or for a series judged by
// its days a later day.
bool newerThanHeld(const LineState& line) {
  const vb::VbDate newest = line.ValueLoop.NewestPresent;
  if (newest == 0) return false;
  // For daily series only the day counts: held 03/05 00:00 and newest 03/05 18:00 is not newer.
  if (line.HeldDaily) return vb::Int(newest) > vb::Int(line.HeldReading);
  return newest > line.HeldReading + kSecond / 2;
}

// The series' last stored reading lies before the run's own window: the window reached back to it.
bool heldBeforeOwnWindow(const Session& s, const LineState& line) {
  // Example: run day 45000 with a 7-day own window is true only for a held reading dated before
  // day 44993.
  return line.HeldReading != 0 && line.OwnWindowDays > 0 &&
         vb::Int(line.HeldReading) < runDayOf(s) - line.OwnWindowDays;
}

std::string heldText(const LineState& line) {
  return vb::Format(line.HeldReading, line.HeldDaily ? "mm/dd/yyyy" : "mm/dd/yyyy hh:nn");
}

std::string dayText(int32_t day) {
  return vb::Format(static_cast<vb::VbDate>(day), "mm/dd/yyyy");
}

const DataService* serviceOf(const Session& s, const RunContext& ctx) {
  return s.services.data.dispatched(ctx.SourceType);
}

// The line is asked again in this run, `days` back: this pass stores nothing and counts nothing.
Move again(Session& s, RunContext& ctx, LineState& line, AskAgain why, int32_t days) {
  CatchUpState& c = ctx.CatchUp;
  c.AgainLine = line.StationIndex;
  c.AgainWhy = why;
  c.AgainDays = days;
  c.FirstAskedFrom = line.FirstDay;
  c.FirstAnswer = line.StationError;
  const std::string from = dayText(runDayOf(s) - days);
  logPaneLine(s, why == AskAgain::OwnWindow
                     ? "Asked from " + dayText(line.FirstDay) + ", the service answered: " +
                           line.StationError + ". Asked again for the run's own window, from " + from + "."
                     : "Its station reports again after " + heldText(line) +
                           ", the last stored reading: asked again from " + from + ".");
  // Cleared so the repeat pass does not start with the first ask's error.
  line.StationError.clear();
  line.CloseDirectly = true;
  ctx.RepeatLine = true;
  // Nothing of this ask is kept for the next one: it asks its service anew.
  ctx.replies.RetrievalText.clear();
  ctx.replies.RetrievalCacheId.clear();
  ctx.replies.RetrievalKey.clear();
  return Move::endStation();
}

// Once a run for each service: how far back it answered a line that reached back further.
void sayHowFarBack(Session& s, const RunContext& ctx, const LineState& line) {
  const DataService* e = serviceOf(s, ctx);
  const std::string service = e != nullptr && *e->label != '\0' ? e->label : "The service";
  // insert fails when the key is already there, so each service routine is reported only once per
  // run.
  if (!s.retrieval.RoadsSaid.insert(catchUpSaidKey(e != nullptr ? e->routine : "")).second) return;
  s.errlog.writeLine(service + " answered " + line.StationId + " " + line.Dsid + " only from " +
                     dayText(line.FirstDay) + ", the run's own window: asked from " +
                     dayText(ctx.CatchUp.FirstAskedFrom) + ", it answered \"" + ctx.CatchUp.FirstAnswer +
                     "\". Its readings before " + dayText(line.FirstDay) +
                     " were not retrieved; its other lines that reach back further than it answers do the "
                     "same (said once a run).");
}

std::string noNewReadingText(const Session& s, const RunContext& ctx, const LineState& line) {
  const DataService* e = serviceOf(s, ctx);
  const std::string words = e != nullptr && e->noData != nullptr ? e->noData : "No data retrieved";
  return words + ": nothing newer than " + heldText(line) +
         ", the line's last stored reading, in the readings asked from " + dayText(line.FirstDay) +
         " (its station has not reported since); nothing was stored.";
}

}  // namespace

// Unit values go to "runit" unless unit writes are off or the station id holds "-DAY". Empty when
// neither unit values nor dailies are written, which disables catch-up.
std::string readingsTable(const Session& s, const std::string& stationId) {
  if (s.settings.writeUnitValues && !holds(stationId, "-DAY")) return "runit";
  if (s.settings.writeDailies) return "rday";
  return "";
}

std::optional<vb::VbDate> lastStoredReading(Session& s, RunContext& ctx, const std::string& table,
                                            const std::string& dsid) {
  // Answers are cached per table and DSID, including the empty answer, so a series with nothing
  // stored is not queried twice.
  const std::string key = storedSeriesKey(table, dsid);
  auto& known = ctx.CatchUp.LastStored;
  if (const auto at = known.find(key); at != known.end()) return at->second;
  // The outer optional says whether the stored-ahead data knew this series; when it didn't, the
  // database is asked.
  if (const std::optional<std::optional<vb::VbDate>> ahead = lastStoredAhead(s, table, dsid)) {
    known[key] = *ahead;
    return *ahead;
  }
  const QueryResult last = runSelect(
      s, "select max(date_time) from " + selectTableName(s, table) + " where datatype_site_id=" + dsid + ";");
  closeSelect(s);
  std::optional<vb::VbDate> answer;
  // A failed query, no row, or a null or empty max all mean no held reading, so the window stays
  // at `back`.
  if (!last.failed && !last.eof && !last.first.isNull() && !last.first.isEmpty())
    answer = last.first.toDate();
  known[key] = answer;
  return answer;
}

std::string catchUpTable(const Session& s, SourceType type, const std::string& stationId,
                         const std::string& dsid, bool modelRun) {
  // Catch-up applies only to a dispatched service, a positive DSID, a non-model run and no what-if
  // coefficient.
  if (s.services.data.dispatched(type) == nullptr || !isDsid(dsid) || vb::Val(dsid) <= 0 || modelRun ||
      s.wizard.WhatIf.Coefficient != 0)
    return "";
  return readingsTable(s, stationId);
}

CatchUpWindow catchUpWindow(Session& s, RunContext& ctx, SourceType type, const std::string& stationId,
                            const std::string& dsid, bool modelRun, int32_t back) {
  CatchUpWindow w;
  w.days = back;
  const std::string table = catchUpTable(s, type, stationId, dsid, modelRun);
  if (table.empty()) return w;
  const std::optional<vb::VbDate> held = lastStoredReading(s, ctx, table, dsid);
  if (!held) return w;
  w.held = *held;
  w.daily = table == "rday";
  w.silent = foundSilent(s, ctx.CatchUp, dsid, w.held);
  // Example: run day 45010 and held 45000.6 give 10 days. With back 7, the window becomes 10 days.
  // Past kMostCatchUpDays it stays at back, and so does a silent station.
  const int32_t days = runDayOf(s) - static_cast<int32_t>(vb::Int(w.held));
  if (!w.silent && days > back && days <= kMostCatchUpDays) {
    w.days = days;
    w.catchingUp = true;
  }
  return w;
}

void settleCatchUp(Session& s, RunContext& ctx, LineState& line, int32_t back, int32_t own) {
  const CatchUpWindow w = catchUpWindow(s, ctx, ctx.SourceType, line.StationId, line.Dsid,
                                        s.run.ModelRunWrite.modelRun != 0, back);
  line.HeldReading = w.held;
  line.HeldDaily = w.daily;
  line.HeldSilent = w.silent;
  line.CatchingUp = w.catchingUp;
  line.OwnWindowDays = own;
  line.WindowDays = w.days;
  line.AskedAgain = AskAgain::None;
  CatchUpState& c = ctx.CatchUp;
  // On the pass after again() the re-ask's window replaces the computed one. Resetting AgainLine
  // to -1 limits it to that one pass; only a Reported re-ask counts as catching up.
  if (c.AgainLine == line.StationIndex && c.AgainWhy != AskAgain::None) {
    line.AskedAgain = c.AgainWhy;
    line.WindowDays = c.AgainDays;
    line.CatchingUp = c.AgainWhy == AskAgain::Reported;
    c.AgainLine = -1;
  }
}

std::optional<Move> askOwnWindow(Session& s, RunContext& ctx, LineState& line) {
  // Asks again only when a realtime service answered with an error and no readings, the first ask
  // reached earlier than the own window, and this is not already the own-window re-ask, so it
  // cannot loop.
  if (!s.run.RealtimeMode || !line.Answered || line.StationError.empty() ||
      line.ValueLoop.ReadingsTaken > 0 || line.AskedAgain == AskAgain::OwnWindow || line.OwnWindowDays <= 0 ||
      line.FirstDay >= runDayOf(s) - line.OwnWindowDays)
    return std::nullopt;
  return again(s, ctx, line, AskAgain::OwnWindow, line.OwnWindowDays);
}

std::optional<Move> judgeNewReadings(Session& s, RunContext& ctx, LineState& line) {
  if (line.HeldReading == 0 || !s.run.RealtimeMode) return std::nullopt;
  const bool newer = newerThanHeld(line);
  // Nothing newer from a line whose held reading predates the own window ends the line, so its old
  // readings are not stored again.
  if (!newer && heldBeforeOwnWindow(s, line)) {
    // Readings it held, stored again, are no news of its station.
    line.StationError = noNewReadingText(s, ctx, line);
    return Move::endStation();
  }
  if (!newer) return std::nullopt;
  // A station recorded silent that reports again, asked from after its held reading, is asked
  // again from the held day so the gap is filled. Past kMostCatchUpDays it keeps what it got.
  if (line.HeldSilent && line.AskedAgain == AskAgain::None && vb::Int(line.HeldReading) < line.FirstDay) {
    const int32_t days = runDayOf(s) - static_cast<int32_t>(vb::Int(line.HeldReading));
    if (days <= kMostCatchUpDays) return again(s, ctx, line, AskAgain::Reported, days);
  }
  if (line.AskedAgain == AskAgain::OwnWindow) sayHowFarBack(s, ctx, line);
  return std::nullopt;
}

void noteLineOutcome(Session& s, RunContext& ctx, const LineState& line) {
  CatchUpState& c = ctx.CatchUp;
  // A line being asked again is judged on its repeat pass, not on this one.
  if (!s.run.RealtimeMode || c.AgainLine == line.StationIndex) return;
  const DataService* e = serviceOf(s, ctx);
  const std::string service = e != nullptr ? e->routine : "";
  // Per-service counts of lines answered and lines that brought readings; keepSilentLines weighs
  // findings with them.
  if (line.Answered) ++c.LinesJudged[service];
  if (line.ValueLoop.ReadingsPresent > 0) ++c.LinesServed[service];
  if (line.HeldReading == 0) return;
  readSilentLines(s, c);
  const auto at = c.Silent.find(line.Dsid);
  if (newerThanHeld(line) || (at != c.Silent.end() && !sameReading(at->second, line.HeldReading))) {
    // It reports (or its series moved on since it was found silent).
    if (at != c.Silent.end()) {
      c.Silent.erase(at);
      c.SilentChanged = true;
    }
    return;
  }
  // Only a service that answered tells that the station has nothing newer; and only where its last
  // reading lies before the run's own window does that change what the line asks.
  if (line.Answered && heldBeforeOwnWindow(s, line) && at == c.Silent.end())
    c.FoundSilent[service][line.Dsid] = line.HeldReading;
}

void keepSilentLines(Session& s, RunContext& ctx) {
  CatchUpState& c = ctx.CatchUp;
  for (const auto& [service, found] : c.FoundSilent) {
    // A service that answered more than one line yet gave none any reading is not believed: its
    // findings are dropped. Example: 5 lines judged, 0 served.
    if (c.LinesServed[service] == 0 && c.LinesJudged[service] > 1) continue;
    for (const auto& [dsid, held] : found) c.Silent[dsid] = held;
    c.SilentChanged = true;
  }
  c.FoundSilent.clear();
  if (!c.SilentChanged) return;
  c.SilentChanged = false;
  const std::filesystem::path path = s.inProgramFolder(kSilentLinesName);
  try {
    // An empty set removes the file, but only when it is a regular file.
    if (c.Silent.empty()) {
      if (std::filesystem::symlink_status(path).type() == std::filesystem::file_type::regular)
        std::filesystem::remove(path);
      return;
    }
    // Dates use the same "DSID=date" form that readSilentLines parses back.
    std::string text = std::string(kSilentHead) + kCrLf;
    for (const auto& [dsid, held] : c.Silent)
      text += dsid + "=" + vb::Format(held, "yyyy-mm-dd hh:nn:ss") + kCrLf;
    vb::writeAllBytes(path, text);
  } catch (const std::exception& e) {
    s.errlog.writeLine(path.string() + " was not written (" + vb::describe(e) +
                       "); its silent station lines catch up again in the next run.");
  }
}

}  // namespace fw
