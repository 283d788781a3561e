/*
 * Runs one station line through the data service that the run's current source type selects, and
 * takes the service's answer back into the line. getsourcedata looks up the registry entry and
 * calls the entry's optional hooks in a fixed order: before, then the reuse check, then the
 * run-wide down flag, then ready. Only after those does it build the request, show the caption,
 * call callDataService, and finish through settle or the errorFails check, then setValueField and
 * after. Because sourceRequest runs after the early hooks, whatever they write into the line goes
 * into the request. The shared state is ctx.replies (the kept text and its key), the download
 * flags in s.run, and ctx.InternetFailedCopy/Why, which one line hands to the next.
 */
#include "run/core/dispatch.h"

#include <exception>

#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/strings.h"
#include "retrieval/session_host.h"
#include "session/session.h"
#include "session/show_source.h"

namespace fw {

namespace {

// Any index outside the vector, negative included, reads as 0; with two columns, i = 2 gives 0.
int16_t columnAt(const std::vector<int16_t>& columns, int i) {
  return i >= 0 && static_cast<size_t>(i) < columns.size() ? columns[static_cast<size_t>(i)] : int16_t{0};
}

// The reply's values taken back into the line.
void applyReply(LineState& line, const SourceReply& r) {
  // Every field is overwritten from the reply, StationError included, so an empty reply error
  // clears an error the line had before.
  line.WindowDays = r.DayCount;
  line.HourShift = r.HourShift;
  line.ValueColumns = r.ValueColumns;
  line.FormulaUsesN = r.FormulaUsesN;
  line.FillFlag = r.FillFlag;
  line.DailyFlag = r.DailyFlag;
  line.ModelValues = r.ModelValues;
  line.Marks = r.Marks;
  line.WindDegrees = r.WindDegrees;
  line.WindDirSeries = r.WindDirSeries;
  line.Triples = r.Triples;
  line.DateFieldIndex = r.DateFieldIndex;
  line.DailyColumns = r.DailyColumns;
  line.Dsid = r.Dsid;
  line.FirstDay = r.FirstDay;
  line.LastDay = r.LastDay;
  line.StationError = r.Error;
  // A model's results are computed rows whatever service brought them.
  line.Readings = r.ModelValues != ModelResults::None ? ReadingKind::Computed : r.Readings;
  line.Units = r.Units;
  line.ReadingsClock = r.ReadingsClock;
  line.ReadingsRowClocks = r.ReadingsRowClocks;
  line.ForecastIssued = r.ForecastIssued;
  line.Estimates = r.Estimates;
  line.EstimatesKind = r.EstimatesKind;
  line.CarriedAlready = r.CarriedAlready;
  line.LackingFrom = r.LackingFrom;
  line.NewestMarkLeftOut = r.NewestMarkLeftOut;
}

// False when the last download, of the same station (and of what else the service's key names),
// had no data: the download is not repeated.
bool applyReuse(RunContext& ctx, LineState& line, const DataService& e) {
  const Reuse reuse = e.reuse;
  // Without reuse the kept text and its key are left exactly as they are.
  if (reuse == Reuse::None) return true;
  // Without a downloadKey hook the key is the station id alone.
  const std::string key = e.downloadKey != nullptr ? e.downloadKey(line) : line.StationId;
  // A new key drops the previous line's text, but only Full reuse records the key for the next
  // line to match.
  if (key != ctx.replies.RetrievalCacheId) {
    ctx.replies.RetrievalText.clear();
    if (reuse == Reuse::Full) ctx.replies.RetrievalCacheId = key;
    return true;
  }
  // Same key under Full reuse, and the last parsed text had fewer than 3 lines and no value line
  // (e.g. PreviousLineCount 2): the station is taken to have no data, so its whole window counts
  // as days and no download is made.
  if (reuse == Reuse::Full && ctx.PreviousLineCount < 3 && !ctx.PreviousTextHadValues) {
    line.StationDayCount = line.WindowDays;
    line.StationError = kSameStationNoDataText;
    return false;
  }
  return true;
}

// Where the entry's text has its value field.
void setValueField(RunContext& ctx, LineState& line, const DataService& e, const SourceReply& reply) {
  // A dateIndex of 0 keeps the DateFieldIndex that applyReply took from the reply.
  if (e.dateIndex != 0) line.DateFieldIndex = e.dateIndex;
  switch (e.value) {
    case ValueFrom::Retriever:
      ctx.ValueFieldIndex = reply.ValueFieldIndex;
      break;
    case ValueFrom::FirstColumn:
      ctx.ValueFieldIndex = columnAt(line.ValueColumns, 0);
      break;
    case ValueFrom::LastColumn:
      // The index is ParameterCount itself: with 2 parameters this reads ValueColumns[2], and 0
      // when the vector is shorter.
      ctx.ValueFieldIndex = columnAt(line.ValueColumns, line.ParameterCount);
      break;
    case ValueFrom::Fixed:
      ctx.ValueFieldIndex = e.fixedValue;
      break;
  }
}

// Without a shownAs hook the entry's own label and icon are shown; with one, a null label shows
// nothing at all.
void show(Session& s, const DataService& e, const LineState& line, const std::string& caption) {
  if (e.shownAs == nullptr) {
    showsource(s, e.label, e.icon, caption);
    return;
  }
  const auto [label, icon] = e.shownAs(line, caption);
  if (label != nullptr) showsource(s, label, icon, caption);
}

}  // namespace

SourceRequest sourceRequest(const Session& s, const RunContext& ctx, const LineState& line) {
  // A real-time window that ends before the run day asks days the line lacks: it has no own window
  // of the run to come back to.
  const int32_t endDay =
      s.run.RealtimeMode && line.LastDay < static_cast<int32_t>(s.run.RunDay) ? line.LastDay : 0;
  // The request is a snapshot taken at call time; DateValues holds the first and last day as dates
  // and then the run's date-time. Example: in real-time mode with LastDay 100 and RunDay 105,
  // EndDay is 100 and OwnDayCount is 0.
  return SourceRequest{
      .Type = ctx.SourceType,
      .StationId = line.StationId,
      .ParameterCode = line.ParameterCode,
      .ParameterCodes = line.ParameterCodes,
      .ParameterCount = line.ParameterCount,
      .DatatypeCode = line.DatatypeCode,
      .LineText = line.ShiftAside,
      .DayCount = line.WindowDays,
      .FirstDay = line.FirstDay,
      .LastDay = line.LastDay,
      .OwnDayCount = endDay != 0 ? 0 : line.OwnWindowDays,
      .EndDay = endDay,
      .DateValues = {static_cast<vb::VbDate>(line.FirstDay), static_cast<vb::VbDate>(line.LastDay),
                     s.run.RunDateTime},
      .History = {s.settings.historyBegin, s.settings.historyEnd},
      .Triples = line.Triples,
      .Dsid = line.Dsid,
      .DatatypeName = line.Datatype_Name,
      .SiteName = line.Site_Name,
      .SiteText = line.SiteText,
      .DateLayout = line.FileName,
      .UnitText = line.UnitText,
      .SiteState = s.run.SiteState,
      .UnitValues = s.run.UnitValues,
      .MrunLine = s.run.MrunLine,
      .RunId = s.run.RunId,
      .TraceNo = s.run.TraceNo,
      .DsidList = line.DsidList,
      .ShiftAside = line.ShiftAside,
      .GapLimitDays = ctx.settings.BadValuePercent,
      .HourShift = line.HourShift,
      .ValueColumns = line.ValueColumns,
      .FormulaUsesN = line.FormulaUsesN,
      .FillFlag = line.FillFlag,
      .WindDegrees = line.WindDegrees,
      .WindDirSeries = line.WindDirSeries,
  };
}

bool callDataService(Session& s, RunContext& ctx, LineState& line, const DataService& service,
                     const SourceRequest& request, SourceReply& reply, bool raise) {
  // The flags are reset before each call, so the checks after it see only what this call set.
  s.run.BrokenDownload.clear();
  s.run.DownloadTrouble = false;
  s.run.DownloadTooLong = false;
  // The reply starts from the entry's own readings kind and marks; the service may change them.
  reply.Readings = service.readings;
  reply.Marks = service.marks;
  bool answered = true;
  try {
    if (service.retrieve) {
      SessionServiceContext x(s, ctx.replies);
      service.retrieve(*x, request, reply);
    } else if (service.compute) {
      service.compute(s, ctx.replies, request, reply);
    } else {
      // With neither hook nothing is thrown: answered stays true and only this text reaches
      // StationError, for settle or errorFails to judge.
      reply.Error = std::string(service.routine) + " is not available in this version.";
    }
  } catch (const std::exception& e) {
    // With raise, the partly filled reply still reaches the line before the exception goes on. A
    // broken download swallows the exception even with raise.
    if (raise && s.run.BrokenDownload.empty()) {
      applyReply(line, reply);
      throw;
    }
    if (s.run.BrokenDownload.empty()) {
      // An error the service did not catch ends its line; it is never silent.
      if (reply.Error.empty()) reply.Error = e.what();
      answered = false;
    }
  }
  // A broken download overrides whatever the service returned or threw, and empties the whole
  // cache, key included.
  if (!s.run.BrokenDownload.empty()) {
    ctx.replies.RetrievalText.clear();
    // Nothing was kept of the station's download: the next line of it asks again.
    ctx.replies.RetrievalCacheId.clear();
    ctx.replies.RetrievalKey.clear();
    reply.Error = s.run.BrokenDownload;
  }
  applyReply(line, reply);
  // Answered needs all four conditions; FailedTooLong is set only on a line that was not answered.
  line.Answered = answered && s.run.BrokenDownload.empty() && !s.run.DownloadTrouble && !reply.NotAnswered;
  line.FailedTooLong = !line.Answered && (s.run.DownloadTooLong || reply.TooLong);
  return answered;
}

const DataService& routineService(const Session& s, const char* routine) {
  if (const DataService* e = s.services.data.routine(routine)) return *e;
  throw vb::Error(vb::err::InvalidProcedureCall, std::string(routine) + " is not available in this version.");
}

void getsourcedata(Session& s, RunContext& ctx, LineState& line, const std::string& caption) {
  // Cleared first, so that every early return below leaves only this line's outcome.
  line.RetrievalFailed = line.ComputeCanceled = line.NothingToParse = false;
  line.Answered = line.FailedTooLong = false;
  const DataService* e = s.services.data.dispatched(ctx.SourceType);
  if (e == nullptr) {
    // No service for this kind: the text the previous line left must not be stored under this
    // line's DSID.
    ctx.replies.RetrievalText.clear();
    line.StationError = line.StationId + ": no retriever exists for this kind of station line.";
    line.RetrievalFailed = true;
    return;
  }
  SessionServiceHost host(s);
  DispatchStep step{.type = ctx.SourceType,
                    .line = line,
                    .cache = ctx.replies,
                    .host = host,
                    .UnitValues = s.run.UnitValues};
  if (e->before != nullptr) e->before(step);
  // Reuse is checked before the down flag, so a no-data repeat is reported as such even after a
  // failed download.
  if (!applyReuse(ctx, line, *e)) {
    line.RetrievalFailed = true;
    return;
  }
  if (e->sharesDownFlag && ctx.InternetFailedCopy) {
    // The fixed text, then the failure that made it: this line asked nothing.
    line.StationError = e->downText;
    if (!ctx.InternetFailedWhy.empty())
      line.StationError += " (a download of " + ctx.InternetFailedWhy + "; this line was not asked)";
    line.RetrievalFailed = true;
    return;
  }
  // A ready hook can stop the line before any request is built.
  if (e->ready != nullptr && !e->ready(step)) {
    line.RetrievalFailed = true;
    return;
  }
  const SourceRequest request = sourceRequest(s, ctx, line);
  SourceReply reply(request);

  show(s, *e, line, caption);
  // Whether this line's own download fails: the flag the last download leaves, not an earlier
  // line's.
  s.run.InternetFailed = false;
  const bool answered = callDataService(s, ctx, line, *e, request, reply);
  line.DownloadError = s.run.InternetFailed ? s.run.InternetFailure : std::string();
  if (e->sharesDownFlag) {
    // Only entries that share the flag record it for the later lines that share it.
    ctx.InternetFailedCopy = s.run.InternetFailed;
    ctx.InternetFailedWhy =
        line.DownloadError.empty() ? std::string() : line.StationId + " failed: " + line.DownloadError;
  }
  // A broken download fails the line even when callDataService returned true.
  if (!answered || !s.run.BrokenDownload.empty()) {
    line.RetrievalFailed = true;
    return;
  }
  if (e->settle != nullptr) {
    // When settle returns false the line ends without a value field and without after, and
    // RetrievalFailed is not set here.
    if (!e->settle(step, reply)) return;
  } else if (e->errorFails && !line.StationError.empty()) {
    line.RetrievalFailed = true;
    return;
  }
  // The value field is set only on a line that got this far, and before after sees the reply.
  setValueField(ctx, line, *e, reply);
  if (e->after != nullptr) e->after(step, reply);
}

}  // namespace fw
