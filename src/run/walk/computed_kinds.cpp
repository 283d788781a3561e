/*
 * Prepares the station kinds the run computes or downloads itself: computedKind sends a snowmelt
 * line to snowmelt and every other kind to forecast, which goes three ways, a point forecast (no
 * comma in the station id), an NWS river forecast, or the snow model. Each path calls a named road
 * routine through callRoadService and then sets the value and date field indexes that the value
 * loop reads from ctx.replies.RetrievalText. Snowmelt and the snow model keep ctx.SnowFollowStep
 * across passes over the same line, with ctx.RepeatLine asking for another pass, and the step goes
 * back to 0 when their series are done.
 */
#include "run/walk/computed_kinds.h"

#include <exception>

#include "platform/vb/convert.h"
#include "platform/vb/strings.h"
#include "platform/vb/variant.h"
#include "retrieval/line_steps.h"
#include "run/core/dispatch.h"
#include "session/session.h"
#include "session/show_source.h"
#include "store/connection.h"
#include "store/sql_guard.h"

namespace fw {

namespace {

// Calls a routine of a road of the run on the line and takes its reply back.
SourceReply callRoadService(Session& s, RunContext& ctx, LineState& line, const char* routine,
                            const SourceRequest& request) {
  SourceReply reply(request);
  callDataService(s, ctx, line, routineService(s, routine), request, reply);
  return reply;
}

// Four passes over one snowmelt line: the first computes and reads the melt (field 2); the later
// ones read SWE, snow age and albedo (fields 3, 4, 5) from the same text under their own DSIDs.
std::optional<Move> snowmelt(Session& s, RunContext& ctx, LineState& line, const std::string& caption) {
  showsource(s, "HDB Snowmelt", "Snow", caption);
  if (ctx.SnowFollowStep == 0) {
    callRoadService(s, ctx, line, "Snowcalc", sourceRequest(s, ctx, line));
    if (!line.StationError.empty()) {
      ctx.replies.RetrievalText.clear();
      return Move::endStation();
    }
    // The parameter code is kept in ctx.SnowmeltParameters and then cleared, so the three later
    // passes run without it.
    ctx.SnowmeltParameters = line.ParameterCode;
    ctx.SnowFollowStep = 1;
    ctx.RepeatLine = true;
    ctx.ValueFieldIndex = 2;
    line.ParameterCode.clear();
  } else {
    // Passes two to four find the step at 1, 2 and 3 and read fields 3, 4 and 5; on the fourth the
    // step wraps from 4 to 0, which also makes RepeatLine false and ends the repeats.
    ctx.ValueFieldIndex = static_cast<int16_t>(ctx.ValueFieldIndex + 1);
    line.ValueClass = 9;
    ctx.SnowFollowStep = static_cast<int16_t>(ctx.SnowFollowStep + 1);
    if (ctx.SnowFollowStep == 4) ctx.SnowFollowStep = 0;
    ctx.RepeatLine = ctx.SnowFollowStep != 0;
  }
  line.Triples[1].shift.clear();
  line.DateFieldIndex = 1;
  return std::nullopt;
}

// The stored value of a total-precipitation forecast, which the new forecast values add onto.
double storedForecastBase(Session& s, const std::string& dsid) {
  // A dsid that is not an integer is never put into the SQL text; its base is then 0.
  if (!isIntegerDsid(dsid)) return 0;
  std::string sql = "select value from rupdate where datatype_site_id=" + dsid + ";";
  bool atEnd = true;
  vb::Variant first, second;
  double largest = 0;
  GetCurrentCNNsql(s, sql, atEnd, first, largest, second);
  // No row, or a null value, gives a base of 0.
  const double base = atEnd || first.isNull() ? 0 : first.toDouble();
  CloseCNNrs(s);
  return base;
}

// A point forecast for the line's "Lat,Long": lines for one place share one download.
std::optional<Move> pointForecast(Session& s, RunContext& ctx, LineState& line) {
  if (s.run.RealtimeMode && line.ValueClass == 9) line.ForecastBase = storedForecastBase(s, line.Dsid);
  // Before ForecastHoldUntil the station ends without a new forecast, unless the overwriteForecast
  // setting is on.
  if (s.run.RunDateTime < s.run.ForecastHoldUntil && !s.settings.overwriteForecast) {
    s.log.append("No new forecast\r\n");
    return Move::endStation();
  }
  // The shift field holds the "Lat,Long" and is set aside; the old base becomes the hour shift
  // only when no shift is set yet.
  line.ShiftAside = line.Triples[1].shift;
  if (line.HourShift == 0) line.HourShift = vb::Val(line.Triples[1].base);
  line.Triples[1].base = "-100";
  line.Triples[1].shift = "0";
  line.ParameterTotal = 1;
  // The key is the trimmed latitude and longitude joined, e.g. " 29.7, -95.4" gives "29.7-95.4"; a
  // key that differs from the cache id empties the held text, while lines with the same key keep
  // it.
  if (vb::InStr(line.ShiftAside, ",") > 0) {
    const std::vector<std::string> parts = vb::Split(line.ShiftAside, ",");
    ctx.RequestKey = vb::Trim(parts[0]) + vb::Trim(parts[1]);
  }
  if (ctx.RequestKey != ctx.replies.RetrievalCacheId) ctx.replies.RetrievalText.clear();
  ctx.replies.RetrievalCacheId = ctx.RequestKey;
  const SourceReply reply = callRoadService(s, ctx, line, "GetNWSForecast", sourceRequest(s, ctx, line));
  ctx.ValueFieldIndex = reply.ValueFieldIndex;
  return std::nullopt;
}

std::optional<Move> forecast(Session& s, RunContext& ctx, LineState& line, const std::string& caption) {
  line.ForecastBase = 0;
  if (ctx.SourceType == SourceType::NwsForecast) showsource(s, "FORECAST", "NWS", caption);
  if (vb::InStr(line.StationId, ",") == 0) {
    if (auto move = pointForecast(s, ctx, line)) return move;
  } else if (ctx.SourceType == SourceType::NwsForecast) {
    // The cache id and text are emptied every time, so no river forecast text is shared between
    // lines.
    ctx.replies.RetrievalCacheId.clear();
    ctx.replies.RetrievalText.clear();
    callRoadService(s, ctx, line, "GetNWPSForecast", sourceRequest(s, ctx, line));
    ctx.ValueFieldIndex = 2;
  } else {
    showsource(s, "SNOWCAST", "nohrsc2", caption);
    if (ctx.SnowFollowStep == 0) {
      SourceRequest request = sourceRequest(s, ctx, line);
      request.DsidList = line.DsidList.empty() ? line.Dsid : line.DsidList;
      callRoadService(s, ctx, line, "Snowcast", request);
      // A "Skip" reply ends the station quietly: the error is emptied and CloseDirectly is set.
      if (line.StationError == "Skip") {
        line.StationError.clear();
        line.CloseDirectly = true;
        return Move::endStation();
      }
      if (!line.StationError.empty()) return Move::endStation();
      ctx.ValueFieldIndex = 2;
      setColumn(line.ValueColumns, 1, 3);
      // Only when the second triple has no formula does a second pass follow, reading field 3.
      if (line.Triples[1].formula.empty()) {
        ctx.SnowFollowStep = 1;
        ctx.RepeatLine = true;
        line.ParameterCode.clear();
      }
    } else {
      ctx.ValueFieldIndex = 3;
      ctx.SnowFollowStep = 0;
    }
  }
  // An error left by the point or river forecast path ends the station here.
  if (!line.StationError.empty()) return Move::endStation();
  line.DateFieldIndex = 1;
  setColumn(line.ValueColumns, 0, ctx.ValueFieldIndex);
  // A wind direction series reads its second column from field 6.
  if (line.WindDirSeries) setColumn(line.ValueColumns, 1, 6);
  return std::nullopt;
}

}  // namespace

bool isComputedKind(SourceType type) {
  return type == SourceType::Snowmelt || type == SourceType::NwsForecast || type == SourceType::Snowcast;
}

std::optional<Move> computedKind(Session& s, RunContext& ctx, LineState& line, const std::string& caption) {
  if (ctx.SourceType == SourceType::Snowmelt) return snowmelt(s, ctx, line, caption);
  return forecast(s, ctx, line, caption);
}

}  // namespace fw
