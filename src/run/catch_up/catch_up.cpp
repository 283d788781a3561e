#include "run/catch_up/catch_up.h"

#include <algorithm>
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
#include "run/core/links.h"
#include "session/session.h"
#include "store/connection.h"
#include "store/series_reader.h"
#include "store/stored_ahead.h"

namespace fw {

namespace {

constexpr vb::VbDate kSecond = 1.0 / 86400;
constexpr vb::VbDate kMinute = 1.0 / 1440;
// The head of the program folder's record of silent stations; rows beginning so (an earlier
// head too) are no station's.
constexpr const char* kSilentHeadStart = "Station lines found silent";
constexpr const char* kSilentHead =
    "Station lines found silent: their service served none of their readings from the last one "
    "their series held on. Each asks the run's own window, and from that reading again every 6 "
    "hours. DSID=that reading asked the run that last asked from it";
constexpr const char* kAskedWord = " asked ";

int32_t runDayOf(const Session& s) {
  return static_cast<int32_t>(s.run.RunDay);
}

int32_t heldDay(const LineState& line) {
  return static_cast<int32_t>(vb::Int(line.HeldReading));
}

// The first day of the run's own window for the line.
int32_t ownFrom(const Session& s, const LineState& line) {
  return runDayOf(s) - line.OwnWindowDays;
}

// One row of the record: "DSID=held" with " asked " and the run's time after it once a run asked
// from there. False for a row that is not one.
bool readSilentRow(const std::string& row, std::string& dsid, SilentStation& station) {
  const int equals = vb::InStr(row, "=");
  if (equals <= 0) return false;
  dsid = vb::Left(row, equals - 1);
  const std::string rest = vb::Mid(row, equals + 1);
  const int asked = vb::InStr(rest, kAskedWord);
  const std::optional<vb::VbDate> held = vb::parseDate(asked > 0 ? vb::Left(rest, asked - 1) : rest);
  if (!isDsid(dsid) || !held) return false;
  station.held = *held;
  if (asked > 0) {
    const std::optional<vb::VbDate> when =
        vb::parseDate(vb::Mid(rest, asked + static_cast<int>(std::string(kAskedWord).size())));
    if (!when) return false;
    station.asked = *when;
  }
  return true;
}

// The silent stations as the program folder keeps them; a file that cannot be read is said, and
// its stations catch up again (which only costs requests).
void readSilentLines(Session& s, CatchUpState& c) {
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
  for (std::string row : vb::Split(text, "\n")) {
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (row.empty() || row.rfind(kSilentHeadStart, 0) == 0) continue;
    std::string dsid;
    SilentStation station;
    if (readSilentRow(row, dsid, station))
      c.Silent[dsid] = station;
    else
      ++unread;
  }
  if (unread > 0)
    s.errlog.writeLine(path.string() + ": " + std::to_string(unread) +
                       (unread == 1 ? " line is" : " lines are") +
                       " not the program's record of a silent station; their station lines catch up again.");
}

bool sameReading(vb::VbDate a, vb::VbDate b) {
  return std::fabs(a - b) < kSecond / 2;
}

// The record of the series' station when it was found silent at `held`; nullptr when it was not.
const SilentStation* silentAt(Session& s, CatchUpState& c, const std::string& dsid, vb::VbDate held) {
  readSilentLines(s, c);
  const auto at = c.Silent.find(dsid);
  return at != c.Silent.end() && sameReading(at->second.held, held) ? &at->second : nullptr;
}

// A silent station asks from its last stored reading again when the run comes kSilentAskHours
// after the run that last did (a minute early counts: runs a timer starts drift by seconds).
bool askDue(const Session& s, const SilentStation& station) {
  return station.asked == 0 || s.run.RunDateTime - station.asked >= kSilentAskHours / 24.0 - kMinute;
}

// A reading's time lies after the series' last stored one: a later time, or for a series judged
// by its days a later day.
bool afterHeld(const LineState& line, vb::VbDate time) {
  if (time == 0) return false;
  if (line.HeldDaily) return vb::Int(time) > vb::Int(line.HeldReading);
  return time > line.HeldReading + kSecond / 2;
}

// The line brought a reading newer than its series held.
bool newerThanHeld(const LineState& line) {
  return afterHeld(line, line.ValueLoop.NewestPresent);
}

// The series' last stored reading lies before the run's own window: the window reached back to it.
bool heldBeforeOwnWindow(const Session& s, const LineState& line) {
  return line.HeldReading != 0 && line.OwnWindowDays > 0 && heldDay(line) < ownFrom(s, line);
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

std::string routineOf(const Session& s, const RunContext& ctx) {
  const DataService* e = serviceOf(s, ctx);
  return e != nullptr ? e->routine : "";
}

// What a pass of the line got of the window it asked: readings (missing ones too), a refusal or
// an answer without readings, or no answer at all (a limit, a server error, no reply), which says
// nothing of the window.
enum class Pass : uint8_t { Served, Empty, NotAnswered };

Pass passOf(const LineState& line) {
  if (line.ValueLoop.ReadingsTaken > 0) return Pass::Served;
  if (line.Answered && !line.StationError.empty()) return Pass::Empty;
  return Pass::NotAnswered;
}

// The line is asked again in this run from the day `from`: this pass stores nothing and counts
// nothing.
Move again(Session& s, RunContext& ctx, LineState& line, AskAgain why, int32_t from) {
  CatchUpState& c = ctx.CatchUp;
  c.AgainLine = line.StationIndex;
  c.AgainWhy = why;
  c.AgainDays = runDayOf(s) - from;
  const std::string day = dayText(from);
  switch (why) {
    case AskAgain::OwnWindow:
      logPaneLine(s, "Asked from " + dayText(line.FirstDay) + ", the service answered: " + line.StationError +
                         ". Asked again for the run's own window, from " + day + ".");
      break;
    case AskAgain::Reported:
      logPaneLine(s, "Its station reports again after " + heldText(line) +
                         ", the last stored reading: asked again from " + day + ".");
      break;
    default:
      logPaneLine(s, "The service answers from " + dayText(c.Reach.answeredFrom) + ", not from " +
                         dayText(c.Reach.refusedFrom) + ": asked again from " + day + ".");
      break;
  }
  line.StationError.clear();
  line.CloseDirectly = true;
  ctx.RepeatLine = true;
  // Nothing of this ask is kept for the next one: it asks its service anew.
  ctx.replies.RetrievalText.clear();
  ctx.replies.RetrievalCacheId.clear();
  ctx.replies.RetrievalKey.clear();
  return Move::endStation();
}

// Once a run for each service: how far back it answered a line that reached back further, and what
// could not be had.
void sayHowFarBack(Session& s, const RunContext& ctx, const LineState& line) {
  const DataService* e = serviceOf(s, ctx);
  const std::string service = e != nullptr && *e->label != '\0' ? e->label : "The service";
  if (!s.retrieval.RoadsSaid.insert(catchUpSaidKey(routineOf(s, ctx))).second) return;
  const CatchUpState& c = ctx.CatchUp;
  const std::string from = dayText(c.Reach.answeredFrom), before = dayText(c.Reach.answeredFrom - 1);
  s.errlog.writeLine(service + " answered " + line.StationId + " " + line.Dsid + " only from " + from +
                     ": asked from " + dayText(c.AskedFrom) + ", it answered \"" + c.FirstAnswer +
                     "\", and from " + before + " no better. Its readings of " + dayText(c.AskedFrom) +
                     " to " + before +
                     " could not be had; its other lines that reach back further than it answers are "
                     "asked from " +
                     from + " (said once a run).");
}

// The first day the line's window reached back to in this run, over the asks of its search.
int32_t firstAskedFrom(const CatchUpState& c, const LineState& line) {
  return c.SearchLine == line.StationIndex ? std::min(c.AskedFrom, line.AskedFirstDay) : line.AskedFirstDay;
}

// The cause a line's failure is given when its service answered it without a reading newer than
// its series held: the station may publish late (or no longer reports). Not the service's words
// for a station it does not know: its series holds the station's readings.
std::string noNewReadingText(const Session& s, const RunContext& ctx, const LineState& line) {
  const DataService* e = serviceOf(s, ctx);
  const std::string words = e != nullptr && e->noData != nullptr ? e->noData : "No data retrieved";
  return words + ": no reading newer than " + heldText(line) + ", the line's last stored reading, in what " +
         "its service answered from " + dayText(std::min(line.FirstDay, firstAskedFrom(ctx.CatchUp, line))) +
         " (the station may publish late); nothing was stored.";
}

// The next window of a line whose window is searched, after a pass that got `pass`; nothing when
// the search ends with this pass (stored when it is the longest window answered).
std::optional<Move> searchStep(Session& s, RunContext& ctx, LineState& line, Pass pass) {
  CatchUpState& c = ctx.CatchUp;
  const int32_t from = line.FirstDay;
  if (pass == Pass::NotAnswered ||
      (pass == Pass::Empty && c.Reach.answeredFrom != 0 && from >= c.Reach.answeredFrom)) {
    // Nothing is learnt of the window, or the service no longer answers what it answered in this
    // run: the next run asks it all again.
    c.Searching = false;
    return std::nullopt;
  }
  if (pass == Pass::Served) {
    c.Reach.answered(from);
  } else {
    c.Reach.refused(from);
    if (c.FirstAnswer.empty()) c.FirstAnswer = line.StationError;
  }
  if (c.Reach.answeredFrom == 0) {
    // Nothing answered yet: the run's own window tells a service that keeps less than was asked
    // from a station with nothing to serve.
    if (from < ownFrom(s, line)) return again(s, ctx, line, AskAgain::OwnWindow, ownFrom(s, line));
    c.Searching = false;
    return std::nullopt;
  }
  if (!c.Reach.found()) return again(s, ctx, line, AskAgain::Longer, c.Reach.between());
  if (pass == Pass::Served && from == c.Reach.answeredFrom) {
    c.Searching = false;
    if (c.Reach.answeredFrom > c.AskedFrom) {
      c.ServiceReach[routineOf(s, ctx)] = c.Reach;
      sayHowFarBack(s, ctx, line);
    }
    return std::nullopt;
  }
  // The last window asked was refused: the longest one answered is asked once more.
  return again(s, ctx, line, AskAgain::Longer, c.Reach.answeredFrom);
}

// A line whose window reached back beyond the run's own and that its service refused or answered
// empty: the search of the longest window it answers begins, from what the service answered
// other lines of this run, else from the run's own window.
Move startSearch(Session& s, RunContext& ctx, LineState& line) {
  CatchUpState& c = ctx.CatchUp;
  c.SearchLine = line.StationIndex;
  c.Searching = true;
  c.AskedFrom = line.FirstDay;
  c.FirstAnswer = line.StationError;
  c.Reach = WindowReach{0, line.FirstDay};
  const auto known = c.ServiceReach.find(routineOf(s, ctx));
  if (known != c.ServiceReach.end() && known->second.refusedFrom >= line.FirstDay &&
      known->second.answeredFrom < ownFrom(s, line)) {
    c.Reach.refusedFrom = known->second.refusedFrom;
    return again(s, ctx, line, AskAgain::Longer, known->second.answeredFrom);
  }
  return again(s, ctx, line, AskAgain::OwnWindow, ownFrom(s, line));
}

bool searching(const CatchUpState& c, const LineState& line) {
  return c.Searching && c.SearchLine == line.StationIndex && line.AskedAgain != AskAgain::None;
}

}  // namespace

std::string readingsTable(const Session& s, const std::string& stationId) {
  if (s.settings.writeUnitValues && !holds(stationId, "-DAY")) return "runit";
  if (s.settings.writeDailies) return "rday";
  return "";
}

std::optional<vb::VbDate> lastStoredReading(Session& s, RunContext& ctx, const std::string& table,
                                            const std::string& dsid) {
  const std::string key = storedSeriesKey(table, dsid);
  auto& known = ctx.CatchUp.LastStored;
  if (const auto at = known.find(key); at != known.end()) return at->second;
  if (const std::optional<std::optional<vb::VbDate>> ahead = lastStoredAhead(s, table, dsid)) {
    known[key] = *ahead;
    return *ahead;
  }
  const QueryResult last = runSelect(
      s, "select max(date_time) from " + selectTableName(s, table) + " where datatype_site_id=" + dsid + ";");
  closeSelect(s);
  std::optional<vb::VbDate> answer;
  if (!last.failed && !last.eof && !last.first.isNull() && !last.first.isEmpty())
    answer = last.first.toDate();
  known[key] = answer;
  return answer;
}

std::string catchUpTable(const Session& s, SourceType type, const std::string& stationId,
                         const std::string& dsid, bool modelRun) {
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
  const SilentStation* silent = silentAt(s, ctx.CatchUp, dsid, w.held);
  w.silent = silent != nullptr && !askDue(s, *silent);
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
  line.OwnWindowDays = own;
  line.WindowDays = w.days;
  line.AskedAgain = AskAgain::None;
  CatchUpState& c = ctx.CatchUp;
  if (c.AgainLine == line.StationIndex && c.AgainWhy != AskAgain::None) {
    line.AskedAgain = c.AgainWhy;
    line.WindowDays = c.AgainDays;
    c.AgainLine = -1;
  } else {
    c.SearchLine = -1;
    c.Searching = false;
  }
  line.AskedFirstDay = runDayOf(s) - line.WindowDays;
}

std::optional<Move> askAgain(Session& s, RunContext& ctx, LineState& line) {
  if (!s.run.RealtimeMode || line.OwnWindowDays <= 0) return std::nullopt;
  CatchUpState& c = ctx.CatchUp;
  const Pass pass = passOf(line);
  if (searching(c, line)) {
    if (auto move = searchStep(s, ctx, line, pass)) return move;
  } else if (line.AskedAgain == AskAgain::None && pass == Pass::Empty && line.FirstDay < ownFrom(s, line)) {
    return startSearch(s, ctx, line);
  }
  // A line its service answered without a reading it could read, whose series holds one, fails
  // with the cause that is known (a lone reading of a window from that reading's day, too short a
  // text to be read, is that reading).
  if (line.HeldReading != 0 && line.ValueLoop.ReadingsTaken == 0 &&
      (pass == Pass::Empty || (pass == Pass::Served && line.AskedFirstDay <= heldDay(line))))
    line.StationError = noNewReadingText(s, ctx, line);
  return std::nullopt;
}

std::optional<Move> judgeNewReadings(Session& s, RunContext& ctx, LineState& line) {
  if (!s.run.RealtimeMode) return std::nullopt;
  CatchUpState& c = ctx.CatchUp;
  if (searching(c, line)) {
    if (auto move = searchStep(s, ctx, line, Pass::Served)) return move;
  }
  if (line.HeldReading == 0) return std::nullopt;
  const bool newer = newerThanHeld(line);
  if (!newer && heldBeforeOwnWindow(s, line)) {
    // Readings it held, stored again, are no news of its station.
    line.StationError = noNewReadingText(s, ctx, line);
    return Move::endStation();
  }
  if (newer && line.HeldSilent && line.AskedAgain == AskAgain::None && heldDay(line) < line.FirstDay &&
      runDayOf(s) - heldDay(line) <= kMostCatchUpDays) {
    // What it published since its last stored reading is asked; the run's own window, which it
    // answered, is where a search for the longest window it answers would end.
    c.SearchLine = line.StationIndex;
    c.Searching = true;
    c.AskedFrom = heldDay(line);
    c.FirstAnswer.clear();
    c.Reach = WindowReach{line.FirstDay, heldDay(line) - 1};
    return again(s, ctx, line, AskAgain::Reported, heldDay(line));
  }
  return std::nullopt;
}

void noteLineOutcome(Session& s, RunContext& ctx, const LineState& line) {
  CatchUpState& c = ctx.CatchUp;
  if (!s.run.RealtimeMode || c.AgainLine == line.StationIndex) return;
  const std::string service = routineOf(s, ctx);
  if (line.Answered) ++c.LinesJudged[service];
  if (line.ValueLoop.ReadingsPresent > 0) ++c.LinesServed[service];
  if (line.HeldReading == 0) return;
  readSilentLines(s, c);
  const auto at = c.Silent.find(line.Dsid);
  const auto forget = [&] {
    if (at == c.Silent.end()) return;
    c.Silent.erase(at);
    c.SilentChanged = true;
  };
  if (newerThanHeld(line) || (at != c.Silent.end() && !sameReading(at->second.held, line.HeldReading))) {
    // It reports (or its series moved on since it was found silent).
    forget();
    return;
  }
  // Only a service that answered a window reaching back to the last stored reading tells whether
  // it still serves the station's readings from there; only where that reading lies before the
  // run's own window does that change what the line asks.
  if (!line.Answered || !heldBeforeOwnWindow(s, line) || firstAskedFrom(c, line) > heldDay(line)) return;
  // It served the readings up to the last stored one and none since: the station may publish
  // late, and the line asks from there in every run, at the cost of that day's readings.
  const ValueLoopState& v = line.ValueLoop;
  if (v.ReadingsPresent > 0 && !afterHeld(line, v.NewestTaken)) {
    forget();
    return;
  }
  c.FoundSilent[service][line.Dsid] = SilentStation{line.HeldReading, s.run.RunDateTime};
}

void keepSilentLines(Session& s, RunContext& ctx) {
  CatchUpState& c = ctx.CatchUp;
  for (const auto& [service, found] : c.FoundSilent) {
    if (c.LinesServed[service] == 0 && c.LinesJudged[service] > 1) continue;
    for (const auto& [dsid, station] : found) c.Silent[dsid] = station;
    c.SilentChanged = true;
  }
  c.FoundSilent.clear();
  if (!c.SilentChanged) return;
  c.SilentChanged = false;
  const std::filesystem::path path = s.inProgramFolder(kSilentLinesName);
  try {
    if (c.Silent.empty()) {
      if (std::filesystem::symlink_status(path).type() == std::filesystem::file_type::regular)
        std::filesystem::remove(path);
      return;
    }
    std::string text = std::string(kSilentHead) + kCrLf;
    for (const auto& [dsid, station] : c.Silent) {
      text += dsid + "=" + vb::Format(station.held, "yyyy-mm-dd hh:nn:ss");
      if (station.asked != 0) text += kAskedWord + vb::Format(station.asked, "yyyy-mm-dd hh:nn:ss");
      text += kCrLf;
    }
    vb::writeAllBytes(path, text);
  } catch (const std::exception& e) {
    s.errlog.writeLine(path.string() + " was not written (" + vb::describe(e) +
                       "); its silent station lines catch up again in the next run.");
  }
}

}  // namespace fw
