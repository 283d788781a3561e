#include "run/catch_up/lacking_days.h"

#include <algorithm>
#include <vector>

#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/catch_up/folder_record.h"
#include "session/session.h"
#include "store/series_reader.h"

namespace fw {

namespace {

constexpr vb::VbDate kMinute = 1.0 / 1440;
// The head of the program folder's record; rows beginning so are no line's.
constexpr const char* kLackingHeadStart = "Station lines lacking readings";
constexpr const char* kLackingHead =
    "Station lines lacking readings: their service failed a longer window (or answered its last days "
    "only) and served the days after these. Each asks them again in windows that end where its stored "
    "readings begin. DSID=first day to last day, the days a window may hold, from the run time they "
    "are asked";
constexpr const char* kToWord = " to ";
constexpr const char* kDayWord = " day";
constexpr const char* kFromWord = " from ";
const FolderRecord kLackingRecord{kLackingLinesName,
                                  kLackingHeadStart,
                                  kLackingHead,
                                  "the days a station line lacks",
                                  "their days are not asked again",
                                  "the days its station lines lack are not asked again"};

int32_t runDayOf(const Session& s) {
  return static_cast<int32_t>(s.run.RunDay);
}

std::string dayText(int32_t day) {
  return vb::Format(static_cast<vb::VbDate>(day), "mm/dd/yyyy");
}

std::string daysText(int32_t first, int32_t end) {
  return dayText(first) + " to " + dayText(end - 1);
}

// "8 days", "1 day".
std::string spanText(int32_t span) {
  return vb::CStr(span) + kDayWord + (span == 1 ? "" : "s");
}

std::optional<int32_t> dayOf(const std::string& text) {
  const std::optional<vb::VbDate> day = vb::parseDate(text);
  if (!day) return std::nullopt;
  return static_cast<int32_t>(vb::Int(*day));
}

// One row of the record: "DSID=yyyy-mm-dd to yyyy-mm-dd, N days" and, for days asked from a later
// run, " from " and its time. False for a row that is not one.
bool readLackingRow(const std::string& row, std::string& dsid, LackingDays& days) {
  const int equals = vb::InStr(row, "=");
  if (equals <= 0) return false;
  dsid = vb::Left(row, equals - 1);
  std::string rest = vb::Mid(row, equals + 1);
  const int from = vb::InStr(rest, kFromWord);
  if (from > 0) {
    const std::optional<vb::VbDate> due = vb::parseDate(vb::Mid(rest, from + 6));
    if (!due) return false;
    days.due = *due;
    rest = vb::Left(rest, from - 1);
  }
  const int to = vb::InStr(rest, kToWord), comma = vb::InStr(rest, ",");
  if (to <= 0 || comma <= to) return false;
  const std::optional<int32_t> first = dayOf(vb::Left(rest, to - 1));
  const std::optional<int32_t> last = dayOf(vb::Mid(rest, to + 4, comma - to - 4));
  const std::string span = vb::Trim(vb::Mid(rest, comma + 1));
  if (!isDsid(dsid) || !first || !last || *last < *first || vb::InStr(" " + span, kDayWord) == 0)
    return false;
  days.first = *first;
  days.end = *last + 1;
  days.span = std::clamp(static_cast<int32_t>(vb::Val(span)), 1, kMostCatchUpDays);
  return true;
}

// The days the lines lack as the program folder keeps them; a file that cannot be read is said
// (its lines' days then stay unasked, as before they were noted).
void readLackingLines(Session& s, CatchUpState& c) {
  if (c.LackingRead) return;
  c.LackingRead = true;
  int32_t unread = 0;
  const int32_t oldest = runDayOf(s) - kMostCatchUpDays;
  for (const std::string& row : readRecordRows(s, kLackingRecord)) {
    std::string dsid;
    LackingDays days;
    if (!readLackingRow(row, dsid, days)) {
      ++unread;
      continue;
    }
    // Days further back than a line catches up are no longer asked.
    days.first = std::max(days.first, oldest);
    if (days.first < days.end)
      c.Lacking[dsid] = days;
    else
      c.LackingChanged = true;
  }
  sayRowsNotRead(s, kLackingRecord, unread);
}

const DataService* serviceOfLine(const Session& s, const RunContext& ctx) {
  return s.services.data.dispatched(ctx.SourceType);
}

// Once a run for each service, in the error log.
void sayOnceForService(Session& s, const RunContext& ctx, const std::string& text) {
  const DataService* e = serviceOfLine(s, ctx);
  if (text.empty() || !s.retrieval.RoadsSaid.insert(lackingSaidKey(e != nullptr ? e->routine : "")).second)
    return;
  s.errlog.writeLine(text);
}

// The line lacks none of its days any more; `text` says why, in the log pane, and in the error log
// too for days that could not be had.
void forget(Session& s, CatchUpState& c, const LineState& line, const std::string& text, bool lost) {
  c.Lacking.erase(line.Dsid);
  c.LackingChanged = true;
  logPaneLine(s, text);
  if (lost) s.errlog.writeLine(line.StationId + " " + line.Dsid + " " + text);
}

}  // namespace

std::optional<LackingWindow> lackingWindow(Session& s, RunContext& ctx, SourceType type,
                                           const std::string& dsid) {
  const DataService* e = s.services.data.dispatched(type);
  if (!s.run.RealtimeMode || e == nullptr || !e->asksEndDay) return std::nullopt;
  CatchUpState& c = ctx.CatchUp;
  readLackingLines(s, c);
  const auto at = c.Lacking.find(dsid);
  if (at == c.Lacking.end() || c.LackingAsked.count(dsid) > 0) return std::nullopt;
  const LackingDays& days = at->second;
  // A minute early counts: runs a timer starts drift by seconds.
  if (days.due != 0 && s.run.RunDateTime < days.due - kMinute) return std::nullopt;
  // The window takes in the first day stored too: its first reading closes the last day lacked,
  // and the hours before it of that day (a reply that began within it) are asked.
  const int32_t last = std::min(days.end, runDayOf(s) - 1);
  const int32_t first = std::max(days.first, last - days.span + 1);
  if (first > last) return std::nullopt;
  return LackingWindow{first, last};
}

void noteLackingDays(Session& s, RunContext& ctx, const LineState& line, int32_t first, int32_t end,
                     int32_t span, vb::VbDate due, const std::string& saidOnce) {
  first = std::max(first, runDayOf(s) - kMostCatchUpDays);
  if (first >= end) return;
  const DataService* e = serviceOfLine(s, ctx);
  if (e == nullptr || !e->asksEndDay) {
    logPaneLine(s, "Its readings of " + daysText(first, end) +
                       " could not be had: its service answered from " + dayText(end) + " only.");
    sayOnceForService(s, ctx, saidOnce);
    return;
  }
  CatchUpState& c = ctx.CatchUp;
  readLackingLines(s, c);
  LackingDays days{first, end, std::clamp(span, 1, kMostCatchUpDays), due};
  if (const auto at = c.Lacking.find(line.Dsid); at != c.Lacking.end()) {
    // Days it lacked before and these: asked together, as the shorter windows and the earlier
    // time say.
    days.first = std::min(days.first, at->second.first);
    days.end = std::max(days.end, at->second.end);
    days.span = std::min(days.span, at->second.span);
    if (at->second.due == 0 || (due != 0 && at->second.due < due)) days.due = at->second.due;
  }
  c.Lacking[line.Dsid] = days;
  c.LackingChanged = true;
  const std::string when = days.due == 0
                               ? "in the next run"
                               : "from the run at " + vb::Format(days.due, "mm/dd/yyyy hh:nn") + " on";
  logPaneLine(s, "Lacks its readings of " + daysText(first, end) + ": asked again " + when + ", " +
                     spanText(days.span) + " at a time.");
  sayOnceForService(s, ctx, saidOnce);
}

void lackingPassAnswered(Session& s, RunContext& ctx, const LineState& line, PassAnswer answer) {
  CatchUpState& c = ctx.CatchUp;
  c.LackingAsked.insert(line.Dsid);
  const auto at = c.Lacking.find(line.Dsid);
  if (at == c.Lacking.end()) return;
  LackingDays& days = at->second;
  const std::string asked = daysText(line.FirstDay, days.end);
  // Readings of the first day stored, which the window takes in, are none of the days lacked.
  if (answer == PassAnswer::Served && line.ValueLoop.OldestTaken >= days.end) answer = PassAnswer::Empty;
  switch (answer) {
    case PassAnswer::Served:
      if (c.LackingStoredFrom == 0 || line.FirstDay < c.LackingStoredFrom)
        c.LackingStoredFrom = line.FirstDay;
      days.end = std::min(days.end, line.FirstDay);
      days.due = 0;
      c.LackingChanged = true;
      if (days.end <= days.first)
        forget(s, c, line, "Stored its readings of " + asked + ", the last of the days it lacked.", false);
      else
        logPaneLine(s, "Stored its readings of " + asked + ", of the days it lacks; those of " +
                           daysText(days.first, days.end) + " are asked in the next run.");
      break;
    case PassAnswer::Empty:
      forget(s, c, line,
             "Its readings of " + daysText(days.first, days.end) + " could not be had: asked for those of " +
                 asked + ", its service answered " +
                 (line.StationError.empty() ? std::string("none of them") : "\"" + line.StationError + "\"") +
                 ".",
             true);
      break;
    case PassAnswer::Failed:
      c.LackingFailed.insert(line.Dsid);
      break;
    case PassAnswer::NotAnswered:
      break;
  }
}

void lackingAfterOwnPass(Session& s, RunContext& ctx, const LineState& line) {
  CatchUpState& c = ctx.CatchUp;
  if (c.LackingFailed.erase(line.Dsid) == 0 || !line.Answered) return;
  const auto at = c.Lacking.find(line.Dsid);
  if (at == c.Lacking.end()) return;
  LackingDays& days = at->second;
  if (days.span > 1) {
    days.span /= 2;
    c.LackingChanged = true;
    logPaneLine(s, "Its service failed a window of the days it lacks while it answered its own: those of " +
                       daysText(days.first, days.end) + " are asked in the next run, " + spanText(days.span) +
                       " at a time.");
    return;
  }
  forget(
      s, c, line,
      "Its readings of " + daysText(days.first, days.end) +
          " could not be had: its service fails a day of them alone while it answers the line's own window.",
      true);
}

int32_t daysSinceLackingStored(const Session& s, const RunContext& ctx) {
  const int32_t from = ctx.CatchUp.LackingStoredFrom;
  return from == 0 ? 0 : runDayOf(s) - from;
}

void keepLackingLines(Session& s, RunContext& ctx) {
  CatchUpState& c = ctx.CatchUp;
  if (!c.LackingChanged) return;
  c.LackingChanged = false;
  std::vector<std::string> rows;
  for (const auto& [dsid, days] : c.Lacking) {
    rows.push_back(dsid + "=" + vb::Format(static_cast<vb::VbDate>(days.first), "yyyy-mm-dd") + kToWord +
                   vb::Format(static_cast<vb::VbDate>(days.end - 1), "yyyy-mm-dd") + ", " +
                   spanText(days.span));
    if (days.due != 0) rows.back() += kFromWord + vb::Format(days.due, "yyyy-mm-dd hh:nn:ss");
  }
  writeRecord(s, kLackingRecord, rows);
}

}  // namespace fw
