#include "run/catch_up/catch_up.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/text.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/catch_up/folder_record.h"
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
const FolderRecord kSilentRecord{kSilentLinesName,
                                 kSilentHeadStart,
                                 kSilentHead,
                                 "a silent station",
                                 "their station lines catch up again",
                                 "its silent station lines catch up again in the next run"};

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
  int32_t unread = 0;
  for (const std::string& row : readRecordRows(s, kSilentRecord)) {
    std::string dsid;
    SilentStation station;
    if (readSilentRow(row, dsid, station))
      c.Silent[dsid] = station;
    else
      ++unread;
  }
  sayRowsNotRead(s, kSilentRecord, unread);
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

PassAnswer passOf(const LineState& line) {
  if (line.ValueLoop.ReadingsTaken > 0) return PassAnswer::Served;
  if (line.Answered && !line.StationError.empty()) return PassAnswer::Empty;
  if (line.FailedTooLong) return PassAnswer::Failed;
  return PassAnswer::NotAnswered;
}

// The line comes again in this run; this pass is not counted, and nothing of its ask is kept for
// the next one: it asks its service anew, whatever its download met.
void repeatLine(Session& s, RunContext& ctx, LineState& line) {
  line.StationError.clear();
  line.CloseDirectly = true;
  ctx.RepeatLine = true;
  ctx.replies.RetrievalText.clear();
  ctx.replies.RetrievalCacheId.clear();
  ctx.replies.RetrievalKey.clear();
  ctx.InternetFailedCopy = false;
  s.run.InternetFailed = false;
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
  repeatLine(s, ctx, line);
  return Move::endStation();
}

// The service failed a window of the search (not refused it): the days before the longest it
// answered may be served in a shorter window, which its lines ask later.
bool lackingAskedAgain(const Session& s, const RunContext& ctx) {
  const DataService* e = serviceOf(s, ctx);
  return ctx.CatchUp.SearchFailed && e != nullptr && e->asksEndDay;
}

// Once a run for each service: how far back it answered a line that reached back further, and what
// could not be had, or is asked again.
void sayHowFarBack(Session& s, const RunContext& ctx, const LineState& line) {
  const DataService* e = serviceOf(s, ctx);
  const std::string service = e != nullptr && *e->label != '\0' ? e->label : "The service";
  if (!s.retrieval.RoadsSaid.insert(catchUpSaidKey(routineOf(s, ctx))).second) return;
  const CatchUpState& c = ctx.CatchUp;
  const std::string from = dayText(c.Reach.answeredFrom), before = dayText(c.Reach.answeredFrom - 1);
  const std::string readings = "Its readings of " + dayText(c.AskedFrom) + " to " + before;
  s.errlog.writeLine(service + " answered " + line.StationId + " " + line.Dsid + " only from " + from +
                     ": asked from " + dayText(c.AskedFrom) + ", it answered \"" + c.FirstAnswer +
                     "\", and from " + before + " no better. " +
                     (lackingAskedAgain(s, ctx)
                          ? readings + " are asked again from the next run on, in windows that end where its "
                                       "stored readings begin"
                          : readings + " could not be had") +
                     "; its other lines that reach back further than it answers are asked from " + from +
                     " (said once a run).");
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
std::optional<Move> searchStep(Session& s, RunContext& ctx, LineState& line, PassAnswer pass) {
  CatchUpState& c = ctx.CatchUp;
  const int32_t from = line.FirstDay;
  const bool refused = pass == PassAnswer::Empty || pass == PassAnswer::Failed;
  if (pass == PassAnswer::NotAnswered ||
      (refused && c.Reach.answeredFrom != 0 && from >= c.Reach.answeredFrom)) {
    // Nothing is learnt of the window, or the service no longer answers what it answered in this
    // run: the next run asks it all again.
    c.Searching = false;
    return std::nullopt;
  }
  if (pass == PassAnswer::Served) {
    c.Reach.answered(from);
  } else {
    c.Reach.refused(from);
    if (c.FirstAnswer.empty()) c.FirstAnswer = line.StationError;
    if (pass == PassAnswer::Failed) c.SearchFailed = true;
  }
  if (c.Reach.answeredFrom == 0) {
    // Nothing answered yet: the run's own window tells a service that keeps less than was asked
    // from a station with nothing to serve, and one that fails long windows from one that is down.
    if (from < ownFrom(s, line)) return again(s, ctx, line, AskAgain::OwnWindow, ownFrom(s, line));
    if (pass == PassAnswer::Failed) c.ServiceDown.insert(routineOf(s, ctx));
    c.Searching = false;
    return std::nullopt;
  }
  if (!c.Reach.found()) return again(s, ctx, line, AskAgain::Longer, c.Reach.between());
  if (pass == PassAnswer::Served && from == c.Reach.answeredFrom) {
    c.Searching = false;
    if (c.Reach.answeredFrom > c.AskedFrom) {
      c.ServiceReach[routineOf(s, ctx)] = c.Reach;
      sayHowFarBack(s, ctx, line);
      // The days the service failed may be had in a window that ends before them.
      if (c.SearchFailed) line.LackingFrom = c.AskedFrom;
    }
    return std::nullopt;
  }
  // The last window asked was refused: the longest one answered is asked once more.
  return again(s, ctx, line, AskAgain::Longer, c.Reach.answeredFrom);
}

// A line whose window reached back beyond the run's own and that its service refused, answered
// empty or failed as a window too long for it: the search of the longest window it answers begins, from what
// the service answered other lines of this run, else from the run's own window.
Move startSearch(Session& s, RunContext& ctx, LineState& line) {
  CatchUpState& c = ctx.CatchUp;
  c.SearchLine = line.StationIndex;
  c.Searching = true;
  c.AskedFrom = line.FirstDay;
  c.FirstAnswer = line.StationError;
  c.SearchFailed = line.FailedTooLong;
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

// After a pass that stored readings: the days before them, after the line's last stored reading,
// that its service did not serve. It failed the window asked and served a shorter one; or it
// answered a window reaching back to that reading with readings that begin more than a day after
// it (a service that answers a long window with its last days only, or a station that sent
// nothing then: the days are asked six hours later, once).
void noteWhatItLacks(Session& s, RunContext& ctx, const LineState& line) {
  const ValueLoopState& v = line.ValueLoop;
  if (!line.StationError.empty() || v.ReadingsPresent == 0) return;
  const int32_t runDay = runDayOf(s);
  if (line.LackingFrom != 0 && line.LackingFrom < line.FirstDay) {
    noteLackingDays(s, ctx, line, std::max(line.LackingFrom, heldDay(line)), line.FirstDay,
                    runDay - line.FirstDay + 1, 0, "");
    return;
  }
  if (!heldBeforeOwnWindow(s, line) || line.FirstDay > heldDay(line) || v.OldestTaken <= line.HeldReading + 1)
    return;
  const int32_t end = static_cast<int32_t>(vb::Int(v.OldestTaken));
  const DataService* e = serviceOf(s, ctx);
  const std::string service = e != nullptr && *e->label != '\0' ? e->label : "The service";
  noteLackingDays(s, ctx, line, heldDay(line), end, runDay - end + 1,
                  s.run.RunDateTime + kSilentAskHours / 24.0,
                  service + " answered " + line.StationId + " " + line.Dsid + " from " +
                      dayText(line.FirstDay) + ", the day of its last stored reading, with readings from " +
                      vb::Format(v.OldestTaken, "mm/dd/yyyy hh:nn") +
                      " on only: the days before them are asked again " + std::to_string(kSilentAskHours) +
                      " hours later, in windows that end where its stored readings begin (said once a run).");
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
  const bool modelRun = s.run.ModelRunWrite.modelRun != 0;
  const CatchUpWindow w = catchUpWindow(s, ctx, ctx.SourceType, line.StationId, line.Dsid, modelRun, back);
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
    // Days the line lacks before its stored readings are asked first, in a pass of their own.
    if (const std::optional<LackingWindow> lacking =
            w.held != 0 ? lackingWindow(s, ctx, ctx.SourceType, line.Dsid) : std::nullopt) {
      line.AskedAgain = AskAgain::Lacking;
      line.WindowDays = runDayOf(s) - lacking->first;
      line.LastDay = lacking->last;
      c.LackingAsked.insert(line.Dsid);
    }
  }
  line.AskedFirstDay = runDayOf(s) - line.WindowDays;
}

std::optional<Move> askAgain(Session& s, RunContext& ctx, LineState& line) {
  if (!s.run.RealtimeMode || line.OwnWindowDays <= 0 || line.AskedAgain == AskAgain::Lacking)
    return std::nullopt;
  CatchUpState& c = ctx.CatchUp;
  const PassAnswer pass = passOf(line);
  // A service that failed the run's own window of a line after a longer one is down: its other
  // lines are not asked shorter windows of it.
  const bool shorter = pass == PassAnswer::Empty ||
                       (pass == PassAnswer::Failed && c.ServiceDown.count(routineOf(s, ctx)) == 0);
  // A reply its service cut to the longest window it answers (a Water Data group's search) answered
  // the run's own window already.
  const bool cut = line.FirstDay != line.AskedFirstDay;
  if (searching(c, line)) {
    if (auto move = searchStep(s, ctx, line, pass)) return move;
  } else if (line.AskedAgain == AskAgain::None && shorter && !cut && line.FirstDay < ownFrom(s, line)) {
    return startSearch(s, ctx, line);
  }
  // A line its service answered without a reading, whose series holds one, fails with the cause
  // that is known.
  if (line.HeldReading != 0 && pass == PassAnswer::Empty) line.StationError = noNewReadingText(s, ctx, line);
  return std::nullopt;
}

std::optional<Move> judgeNewReadings(Session& s, RunContext& ctx, LineState& line) {
  // Days a line lacks are older than its last stored reading: whatever they bring is stored.
  if (!s.run.RealtimeMode || line.AskedAgain == AskAgain::Lacking) return std::nullopt;
  CatchUpState& c = ctx.CatchUp;
  if (searching(c, line)) {
    if (auto move = searchStep(s, ctx, line, PassAnswer::Served)) return move;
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

void noteLineOutcome(Session& s, RunContext& ctx, LineState& line) {
  CatchUpState& c = ctx.CatchUp;
  if (!s.run.RealtimeMode || c.AgainLine == line.StationIndex) return;
  if (line.AskedAgain == AskAgain::Lacking) {
    // The line's own window comes next, as its first ask would have been.
    lackingPassAnswered(s, ctx, line, passOf(line));
    repeatLine(s, ctx, line);
    return;
  }
  const std::string service = routineOf(s, ctx);
  if (passOf(line) == PassAnswer::Served) c.ServiceDown.erase(service);
  lackingAfterOwnPass(s, ctx, line);
  if (line.Answered) ++c.LinesJudged[service];
  if (line.ValueLoop.ReadingsPresent > 0) ++c.LinesServed[service];
  if (line.HeldReading == 0) return;
  noteWhatItLacks(s, ctx, line);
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
  // It served the readings up to the last stored one and none since, not even as its mark of no
  // reading (an iced gauge's): the station may publish late, and the line asks from there in every
  // run, at the cost of that day's readings.
  const ValueLoopState& v = line.ValueLoop;
  if (v.ReadingsPresent > 0 && !afterHeld(line, std::max(v.NewestTaken, line.NewestMarkLeftOut))) {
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
  std::vector<std::string> rows;
  for (const auto& [dsid, station] : c.Silent) {
    rows.push_back(dsid + "=" + vb::Format(station.held, "yyyy-mm-dd hh:nn:ss"));
    if (station.asked != 0) rows.back() += kAskedWord + vb::Format(station.asked, "yyyy-mm-dd hh:nn:ss");
  }
  writeRecord(s, kSilentRecord, rows);
}

}  // namespace fw
