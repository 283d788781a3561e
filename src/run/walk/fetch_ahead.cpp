#include "run/walk/fetch_ahead.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/vb/convert.h"
#include "platform/vb/strings.h"
#include "retrieval/get_url.h"
#include "retrieval/session_host.h"
#include "run/catch_up/catch_up.h"
#include "run/walk/box_numbers.h"
#include "run/walk/classify_source.h"
#include "run/walk/line_kinds.h"
#include "run/walk/lines_ahead.h"
#include "run/walk/station_options.h"
#include "run/walk/station_road.h"
#include "run/walk/station_setup.h"
#include "session/session.h"
#include "store/stored_ahead.h"

namespace fw {

namespace {

// Lines looked at beyond the next "Parallel Downloads=" − 1: the replies fetched ahead are held
// until their line takes them.
constexpr int64_t kMostLinesAheadBeyond = 16;

// The requests a plain line of a real-time run will make, as far as their first downloads go, in
// the order it makes them: the days it lacks, when a pass of the run asks them, then its window as
// the line's turn will make it (reaching back to its last stored reading when it catches up); none
// when its requests cannot be foreseen from its text and site row.
std::vector<SourceRequest> plainRequests(Session& s, RunContext& ctx, const LineState& line,
                                         SourceType type) {
  if (line.Dsid.empty() || line.Dsid == "0" || !line.DsidList.empty()) return {};
  const int32_t row = findSiteRow(s, line.Dsid);
  if (row == 0 || isCanadianState(vb::UCase(siteColumn(s, 5, row)))) return {};
  // Runoff series take their window from their last update.
  if (vb::CInt(vb::Val(siteColumn(s, 2, row))) == 30) return {};
  // A line whose hours are shifted asks a day more.
  const int32_t shifted = s.settings.writeHourly && vb::Val(siteColumn(s, 6, row)) > 0 ? 1 : 0;
  SourceRequest r;
  r.Type = type;
  r.StationId = line.StationId;
  r.ParameterCode = siteColumn(s, 4, row);
  std::vector<SourceRequest> requests;
  int32_t days = std::max(0, leadingLong(s.settings.daysToRetrieve));
  if (s.run.RealtimeMode) {
    days = realtimeDaysBack(days);
    const bool modelRun = holds(line.StationId, "RUN-") && !s.settings.mtablesOff;
    r.OwnDayCount = ownWindowDays(ctx, days);
    const CatchUpWindow w = catchUpWindow(s, ctx, type, line.StationId, line.Dsid, modelRun, days);
    days = w.days;
    if (const std::optional<LackingWindow> lacking =
            w.held != 0 ? lackingWindow(s, ctx, type, line.Dsid) : std::nullopt) {
      SourceRequest ask = r;
      ask.OwnDayCount = 0;
      ask.DayCount = static_cast<int32_t>(s.run.RunDay) - lacking->first + shifted;
      ask.EndDay = lacking->last;
      requests.push_back(std::move(ask));
    }
  }
  r.DayCount = days + shifted;
  requests.push_back(std::move(r));
  return requests;
}

void fetchAheadFor(Session& s, RunContext& ctx, const LineState& line, SourceType type) {
  const DataService* service = s.services.data.dispatched(type);
  if (service == nullptr || !service->requestAddress) return;
  const std::vector<SourceRequest> requests = plainRequests(s, ctx, line, type);
  if (requests.empty()) return;
  SessionServiceContext x(s, ctx.replies);
  const std::string url = service->requestAddress(*x, requests.front());
  if (!url.empty()) fetchURLAhead(s, url, false);
}

// Whether the line's series may keep a running total of rain whose start it asks of its stored unit
// values: a total precipitation (datatype 9), kept as held or as its increments, or the Canadian
// service's precipitation (parameter 18 of a rainfall, datatype 10). A line guessed wrongly only
// asks its rows alone, or has rows asked that it does not use.
bool mayKeepRunningTotal(const Session& s, const LineState& line) {
  const int32_t row = findSiteRow(s, line.Dsid);
  if (row == 0) return false;
  const int datatype = vb::CInt(vb::Val(siteColumn(s, 2, row)));
  return datatype == 9 || (datatype == 10 && vb::Trim(siteColumn(s, 4, row)) == "18");
}

}  // namespace

void planSharedRequests(Session& s, RunContext& ctx, int32_t first, int32_t last) {
  std::map<const DataService*, std::vector<SourceRequest>> requests;
  for (const DataService& service : s.services.data.entries())
    if (service.planShared) requests[&service];
  if (requests.empty()) return;
  eachLineAhead(s, ctx.SourceType, first, last, [&](int32_t, const LineState& line, SourceType type) {
    const auto wanted = requests.find(s.services.data.dispatched(type));
    if (wanted == requests.end()) return;
    for (SourceRequest& request : plainRequests(s, ctx, line, type)) {
      request.History = {s.settings.historyBegin, s.settings.historyEnd};
      wanted->second.push_back(std::move(request));
    }
  });
  SessionServiceContext x(s, ctx.replies);
  for (const auto& [service, foreseen] : requests) service->planShared(*x, foreseen);
}

void askStoredRowsAhead(Session& s, RunContext& ctx, int32_t first, int32_t last) {
  dropStoredAhead(s);
  if (!s.run.RealtimeMode) return;
  std::vector<StoredQuestion> questions;
  std::set<std::string> withRows;
  eachLineAhead(s, ctx.SourceType, first, last, [&](int32_t, const LineState& line, SourceType type) {
    const bool modelRun = holds(line.StationId, "RUN-") && !s.settings.mtablesOff;
    std::string table = catchUpTable(s, type, line.StationId, line.Dsid, modelRun);
    if (table.empty()) return;
    // A running total starts from the rows before its window; an alert line's readings that an
    // earlier run tested are compared with what the rows hold of them.
    if (table == "runit" && (mayKeepRunningTotal(s, line) || holds(line.field(3), ">")))
      withRows.insert(line.Dsid);
    questions.push_back({std::move(table), line.Dsid});
  });
  // A window's first reading lies on its first day or after (a day more for a line whose hours are
  // shifted): the rows from the day before answer a running total whose series stored anything
  // since then. A line whose window reaches further back (it catches up) asks alone.
  const vb::VbDate from =
      static_cast<vb::VbDate>(static_cast<int32_t>(s.run.RunDay) - realtimeDaysBack(ctx.DaysBack) - 1);
  askStoredAhead(s, questions, [&](const StoredQuestion& q, std::optional<vb::VbDate>) {
    return q.table == "runit" && withRows.count(q.dsid) > 0 ? from : vb::VbDate{0};
  });
}

void fetchAheadOf(Session& s, RunContext& ctx, int32_t index, int32_t last) {
  const int downloads = s.retrieval.parallelDownloads();
  if (downloads <= 1 || !s.run.RealtimeMode) return;
  // The lines after this one are looked at in batches: while the next `beside` lines have been
  // looked at, nothing is added; then up to `beside` more at once. The download thread, which runs
  // `beside` transfers at most, always has that many to do, and is woken once a batch instead of
  // once a line.
  const int64_t beside = downloads - 1;
  if (ctx.AheadNext > index + beside) return;
  const int32_t until = static_cast<int32_t>(
      std::min<int64_t>(last, index + beside + std::min<int64_t>(beside, kMostLinesAheadBeyond)));
  int32_t from = index + 1;
  SourceType previous = ctx.SourceType;
  if (ctx.AheadNext > from) {
    from = ctx.AheadNext;
    previous = ctx.AheadType;
  } else {
    previous = eachLineAhead(s, previous, index, index, [](int32_t, const LineState&, SourceType) {});
  }
  eachLineAhead(s, previous, from, until, [&](int32_t k, const LineState& line, SourceType type) {
    ctx.AheadNext = k + 1;  // a line whose download cannot start is not looked at again
    ctx.AheadType = type;
    fetchAheadFor(s, ctx, line, type);
  });
  if (from <= until) ctx.AheadNext = until + 1;  // comments at the end included
}

}  // namespace fw
