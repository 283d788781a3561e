/*
 * Sorts every line the walk reaches before it is treated as a station line: comment lines end at
 * once, condition lines (IF, or an id beginning SET) are handled here in real-time runs, and the
 * one-station filter passes over other DSIDs. lineKinds reads the head with readLineHead. It sends
 * a SET line to setbatchinterval (batch mode only) and an IF line to ifskipcheck. ifskipcheck
 * reads a stored value with SQL built from a checked DSID and table, evaluates the condition in
 * the script control, and turns its result into a line count through skipCount. A PARAM result
 * goes into s.run.ParamSelector instead of skipping lines.
 */
#include "run/walk/line_kinds.h"

#include "common/text.h"
#include "platform/script/script_control.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/core/links.h"
#include "run/walk/box_numbers.h"
#include "session/session.h"
#include "store/sql_guard.h"

namespace fw {

namespace {

// Raised when a line's text may not go into SQL; the line fails with the description.
[[noreturn]] void refuse(const std::string& what) {
  throw vb::Error(vb::err::InvalidProcedureCall, what);
}

// The DSID and the table are pasted into SQL text, so each is checked before any query is built; a
// refusal raises and nothing is read.
void checkDsid(const std::string& dsid, const char* who) {
  if (!isIntegerDsid(dsid)) refuse(std::string(who) + ": DSID \"" + dsid + "\" is not a whole number.");
}

void checkTable(const std::string& table, const char* who) {
  if (!isSeriesTable(table))
    refuse(std::string(who) + ": table \"" + table + "\" is not an HDB series table.");
}

// A condition line is exactly "IF", or any id whose first three letters are "SET".
bool isConditionLine(const std::string& id) {
  return vb::Left(id, 3) == "SET" || id == "IF";
}

}  // namespace

// The DSID list is kept only when the DSID, its blanks removed, holds a comma ("1, 2" gives
// "1,2"). SiteNumber is Val of the DSID's last three characters: "10042" gives 42.
void readLineHead(LineState& line) {
  const std::string& raw = line.field(1);
  line.StationId = vb::UCase(raw);
  // Only the word is upper-cased: "shell run.bat" becomes "SHELL run.bat".
  if (vb::Left(line.StationId, 5) == "SHELL") line.StationId = "SHELL" + vb::Mid(raw, 6);
  line.Dsid = vb::Replace(line.field(2), " ", "");
  line.DsidList = vb::InStr(line.Dsid, ",") > 0 ? line.Dsid : std::string();
  line.Datatype_Name = line.field(3);
  line.Site_Name = line.field(4);
  line.SiteNumber = vb::CInt(vb::Val(vb::Right(line.Dsid, 3)));
}

std::optional<Move> lineKinds(Session& s, RunContext& ctx, LineState& line) {
  if (vb::InStr(vb::UCase(line.field(1)), "*") > 0) return Move::nextLine();  // a comment
  readLineHead(line);
  // Reset on every line, so any line that is not an evaluated IF leaves 0 here.
  ctx.ConditionResult = 0;

  if (isConditionLine(line.StationId)) {
    // While a PARAM result is held, every later condition line is passed over unevaluated.
    if (s.run.ParamSelector != 0) return Move::nextLine();
    if (s.run.RealtimeMode) {
      const std::string& table = line.field(5);
      const std::string& options = line.field(6);
      const std::string& condition = line.field(7);
      // The window runs from the leading number of "days to retrieve" before the run day to
      // FutureDays after it.
      int32_t startDay = static_cast<int32_t>(s.run.RunDay) - leadingLong(s.settings.daysToRetrieve);
      int32_t endDay = static_cast<int32_t>(s.run.RunDay) + ctx.settings.FutureDays;

      if (line.StationId != "IF") {  // a SET line
        // A SET line acts only in batch runs. Field 6 is interval A, field 7 condition 1, field 9
        // interval B and field 10 condition 2; field 8 is not read.
        if (s.run.BatchMode)
          setbatchinterval(s, line.Dsid, table, options, condition, line.field(9), line.field(10));
        return Move::nextLine();
      }

      int16_t skip = ifskipcheck(s, ctx, line.Dsid, table, startDay, endDay, options, condition);
      ctx.ConditionResult = skip;
      LogPane& pane = s.log;
      pane.append(line.Datatype_Name + "  " + line.StationId + "  " + line.Dsid + kCrLf + table + " " +
                  condition + " ");
      // Without PARAM, a zero count goes on to the next line and any other count skips that many
      // lines. The log shows SKIP-FALSE or the options.
      if (vb::InStr(options, "PARAM") == 0) {
        pane.append((skip == 0 ? std::string("SKIP-FALSE") : options) + kCrLf);
        return skip == 0 ? Move::nextLine() : Move::skipLines(skip);
      }
      s.run.ParamSelector = skip;
      pane.append((skip == 0 ? std::string("PARAM-FALSE") : options) + kCrLf);
      return Move::nextLine();
    }
    // In history mode a condition line goes on as a station line.
  }

  // A snow follow-up step (SnowFollowStep nonzero) passes the filter whatever its DSID.
  if (!ctx.settings.OneStationSdid.empty() && ctx.settings.OneStationSdid != line.Dsid &&
      ctx.SnowFollowStep == 0)
    return Move::nextLine();
  return std::nullopt;
}

// "NO" anywhere, in any case, adds 1: True (-1) becomes 0 and False (0) becomes 1. Any nonzero
// result with a dash gives the number after it. With options "NO-3", a false condition gives 3 and
// a true one gives 0.
int16_t skipCount(int16_t r, const std::string& options) {
  if (vb::InStr(vb::UCase(options), "NO") > 0) r = vb::addInteger(r, 1);
  int dash = vb::InStr(options, "-");
  if (r == 0 || dash == 0) return 0;
  int16_t n = vb::CInt(vb::Val(vb::Mid(options, dash + 1)));
  return n < 0 ? int16_t{0} : n;
}

// The lines a condition passes over when it holds, whatever "NO" asks; none for a PARAM line.
static int16_t guardedLines(const std::string& options) {
  // Used when the condition's value could not be read, so the guarded lines are skipped even when
  // "NO" would invert the result.
  if (vb::InStr(options, "PARAM") > 0) return 0;
  int dash = vb::InStr(options, "-");
  if (dash == 0) return 0;
  int16_t n = vb::CInt(vb::Val(vb::Mid(options, dash + 1)));
  return n < 0 ? int16_t{0} : n;
}

int16_t ifskipcheck(Session& s, RunContext& ctx, const std::string& dsid, const std::string& table,
                    int32_t& startDay, int32_t endDay, const std::string& options,
                    const std::string& condition) {
  int16_t r = 0;
  // A DSID holding "ALERT" reads nothing: the condition holds when this run has issued any alert.
  if (vb::InStr(vb::UCase(dsid), "ALERT") > 0) {
    r = ctx.IssuedAlerts.empty() ? vb::False : vb::True;
    return skipCount(r, options);
  }

  ScriptControl& script = scriptControl(s);
  // Reset first so that P1 and D from an earlier line cannot carry into this evaluation.
  script.Reset();
  // DSID "0" reads no row, so the condition sees no P1.
  if (dsid != "0") {
    checkDsid(dsid, "IF/SKIP check");
    checkTable(table, "IF/SKIP check");
    std::string sql;
    // An rdaymax table is asked for its largest value over the whole window.
    if (vb::LCase(table) == "rdaymax") {
      sql = "SELECT MAX(value) as maxrday FROM " + table + " where datatype_site_id=" + dsid +
            " and date_time between #" + vb::Format(static_cast<vb::VbDate>(startDay), "mm/dd/yyyy") +
            "# and #" + vb::Format(static_cast<vb::VbDate>(endDay), "mm/dd/yyyy") + "#;";
    } else {
      // The day asked for is the window's first, unless the station was updated since: then the
      // day its rupdate row names.
      UpdateRow row = lastUpdate(s, dsid);
      // For example, with startDay 45000 and an rupdate row updated on 45002 with value 45001, day
      // 45001 is read. A value of 0 falls back to startDay.
      int32_t day = startDay;
      if (static_cast<int32_t>(vb::Int(row.updated)) >= startDay) {
        day = static_cast<int32_t>(vb::Int(row.value));
        if (day == 0) day = startDay;
      }
      sql = "SELECT value FROM " + table + " where datatype_site_id=" + dsid + " and date_time= #" +
            vb::Format(static_cast<vb::VbDate>(day), "mm/dd/yyyy") + "#;";
    }
    QueryResult q = runSelect(s, sql);
    double value = 0;
    if (q.failed) {
      // A read that failed (a database locked past the busy timeout, say) tells nothing about
      // the row: the lines the condition guards are passed over rather than run on a value
      // nobody read, and the line counts as a bad station.
      closeSelect(s);
      s.run.LastError =
          dsid + " could not be read for IF/SKIP check, its lines are skipped: " + s.run.LastError;
      s.errlog.writeLine(s.run.LastError);
      s.log.append(s.run.LastError + kCrLf);
      ctx.BadStationCount = vb::addInteger(ctx.BadStationCount, 1);
      ctx.RunErrorText += kCrLf + s.run.LastError;
      return guardedLines(options);
    }
    // No row is logged and evaluated as zero; a null value also gives zero, but silently.
    if (q.eof) {
      s.run.LastError = dsid + " missing for IF/SKIP check, zero used.";
      s.errlog.writeLine(s.run.LastError);
      s.log.append(s.run.LastError + kCrLf);
    } else if (!q.first.isNull()) {
      value = q.first.toDouble();
    }
    script.AddCode("P1=" + vb::CStr(value));
    closeSelect(s);
  }
  // D is defined only when the condition text holds a capital "D".
  if (vb::InStr(condition, "D") > 0) script.AddCode("D=" + vb::CStr(s.run.RunDateTime));
  r = script.Eval(condition).toInteger();
  return skipCount(r, options);
}

// Val stops at the comma, so "-6,rhour" gives offset -6, unit "h", and a window from 6 hours
// before LastRunStart to LastRunStart. The unit tests run in order, so a table naming both "hour"
// and "unit" gets "n".
RuleWindow ruleWindow(const std::string& offsetAndTable, vb::VbDate lastRunStart, int32_t batchInterval) {
  RuleWindow w;
  double offset = vb::Val(offsetAndTable);
  int comma = vb::InStr(offsetAndTable, ",");
  w.table = comma > 0 ? vb::LCase(vb::Trim(vb::Mid(offsetAndTable, comma + 1))) : std::string();
  if (vb::InStr(w.table, "day") > 0) w.unit = "d";
  if (vb::InStr(w.table, "hour") > 0) w.unit = "h";
  if (vb::InStr(w.table, "unit") > 0) w.unit = "n";
  if (offset <= 0) {
    w.begin = vb::DateAdd(w.unit, vb::Round(offset), lastRunStart);
    w.end = lastRunStart;
  } else if (w.unit == "d") {
    w.begin = lastRunStart;
    w.end = vb::DateAdd("d", vb::Round(offset), lastRunStart);
  } else {
    // Any other positive offset starts one batch interval back and is lengthened by one interval.
    // For "1,rhour" with a 60-minute interval, the window runs from 60 minutes before LastRunStart
    // to 2 hours after it.
    w.begin = vb::DateAdd("n", -static_cast<double>(batchInterval), lastRunStart);
    offset += w.unit == "h" ? batchInterval / 60.0 : static_cast<double>(batchInterval);
    w.end = vb::DateAdd(w.unit, vb::Round(offset), lastRunStart);
  }
  return w;
}

void setbatchinterval(Session& s, const std::string& dsid, const std::string& offsetAndTable,
                      const std::string& intervalA, const std::string& condition1,
                      const std::string& intervalB, const std::string& condition2) {
  // A zero or non-numeric interval in either field turns the rule off before anything is read.
  if (vb::Val(intervalA) == 0 || vb::Val(intervalB) == 0) return;
  try {
    RuleWindow w = ruleWindow(offsetAndTable, s.run.LastRunStart, s.run.BatchInterval);
    checkDsid(dsid, "Batch interval rule");
    checkTable(w.table, "Batch interval rule");
    std::string sql = "SELECT value FROM " + w.table + " where datatype_site_id=" + dsid +
                      " and date_time between #" + vb::Format(w.begin, "mm/dd/yyyy hh:mm") + "# and #" +
                      vb::Format(w.end, "mm/dd/yyyy hh:mm") + "#;";
    QueryResult q = runSelect(s, sql, -99);
    if (q.largest < -9) {  // no rows, or only missing values
      closeSelect(s);
      return;
    }
    const std::string p1 = vb::CStr(q.largest);
    ScriptControl& script = scriptControl(s);
    script.Reset();
    script.AddCode("P1=" + p1);
    closeSelect(s);
    // Both intervals are read by their leading number, so "30 min" gives 30.
    int32_t interval = s.run.BaseBatchInterval;
    if (script.Eval(condition1).toInteger() != 0)
      interval = leadingLong(script.Eval(condition2).toInteger() != 0 ? intervalB : intervalA);
    // NextRunTime is counted from the last run's start, so the new interval applies to the very
    // next run.
    if (interval != s.run.BatchInterval) {
      s.settings.minutesBetweenRuns = vb::CStr(interval);
      s.run.BatchInterval = interval;
      s.run.NextRunTime = vb::DateAdd("n", interval, s.run.LastRunStart);
      s.errlog.writeLine(s.settings.minutesBetweenRuns + " minute batch interval max " + p1);
    }
    // Logged each time a value was found, even when the interval stays the same.
    s.log.append(std::string(kCrLf) + dsid + " Batch " + s.settings.minutesBetweenRuns + " minutes " + kCrLf +
                 condition1 + condition2 + " P1=" + p1 + kCrLf);
  } catch (const vb::Error& e) {
    s.run.LastError = e.description();
  }
}

}  // namespace fw
