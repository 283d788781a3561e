#include "run/fetch_ahead.h"

#include <algorithm>
#include <map>
#include <vector>

#include "common/text.h"
#include "platform/vb/convert.h"
#include "platform/vb/strings.h"
#include "retrieval/get_url.h"
#include "retrieval/session_host.h"
#include "run/box_numbers.h"
#include "run/catch_up.h"
#include "run/classify_source.h"
#include "run/line_kinds.h"
#include "run/station_options.h"
#include "run/station_road.h"
#include "run/station_setup.h"
#include "session/session.h"

namespace fw {

namespace {

// Lines looked at beyond the next "Parallel Downloads=" − 1: the replies fetched ahead are held
// until their line takes them.
constexpr int64_t kMostLinesAheadBeyond = 16;

// The request a plain line of a real-time run will make, as far as its first download goes: its
// window as the line's turn will make it (reaching back to its last stored reading when it catches
// up); false when its request cannot be foreseen from its text and site row.
bool plainRequest(Session& s, RunContext& ctx, const LineState& line, SourceType type, SourceRequest& r) {
  if (line.Dsid.empty() || line.Dsid == "0" || !line.DsidList.empty()) return false;
  const int32_t row = findSiteRow(s, line.Dsid);
  if (row == 0 || isCanadianState(vb::UCase(siteColumn(s, 5, row)))) return false;
  // Runoff series take their window from their last update.
  if (vb::CInt(vb::Val(siteColumn(s, 2, row))) == 30) return false;
  int32_t days = std::max(0, leadingLong(s.settings.daysToRetrieve));
  if (s.run.RealtimeMode) {
    days = realtimeDaysBack(days);
    r.OwnDayCount = ownWindowDays(ctx, days);
    const bool modelRun = holds(line.StationId, "RUN-") && !s.settings.mtablesOff;
    days = catchUpWindow(s, ctx, type, line.StationId, line.Dsid, modelRun, days).days;
  }
  if (s.settings.writeHourly && vb::Val(siteColumn(s, 6, row)) > 0) ++days;
  r.Type = type;
  r.StationId = line.StationId;
  r.ParameterCode = siteColumn(s, 4, row);
  r.DayCount = days;
  return true;
}

void fetchAheadFor(Session& s, RunContext& ctx, const LineState& line, SourceType type) {
  const DataService* service = s.services.data.dispatched(type);
  if (service == nullptr || !service->requestAddress) return;
  SourceRequest request;
  if (!plainRequest(s, ctx, line, type, request)) return;
  SessionServiceContext x(s, ctx.replies);
  const std::string url = service->requestAddress(*x, request);
  if (!url.empty()) fetchURLAhead(s, url, false);
}

}  // namespace

void planSharedRequests(Session& s, RunContext& ctx, int32_t first, int32_t last) {
  std::map<const DataService*, std::vector<SourceRequest>> requests;
  for (const DataService& service : s.services.data.entries())
    if (service.planShared) requests[&service];
  if (requests.empty()) return;
  SourceType previous = ctx.SourceType;
  for (int32_t k = first; k <= last; ++k) {
    LineState line = readStationLine(s, k);
    if (vb::InStr(vb::UCase(line.field(1)), "*") > 0) continue;  // a comment
    readLineHead(line);
    bool hms = false;
    previous = classifySource(s.services.data, line.StationId, previous, hms);
    const DataService* service = s.services.data.dispatched(previous);
    const auto wanted = requests.find(service);
    if (wanted == requests.end()) continue;
    SourceRequest request;
    if (!plainRequest(s, ctx, line, previous, request)) continue;
    request.History = {s.settings.historyBegin, s.settings.historyEnd};
    wanted->second.push_back(std::move(request));
  }
  SessionServiceContext x(s, ctx.replies);
  for (const auto& [service, foreseen] : requests) service->planShared(*x, foreseen);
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
    LineState line = readStationLine(s, index);
    bool hms = false;
    if (vb::InStr(vb::UCase(line.field(1)), "*") == 0) {
      readLineHead(line);
      previous = classifySource(s.services.data, line.StationId, previous, hms);
    }
  }
  for (int32_t k = from; k <= until; ++k) {
    LineState line = readStationLine(s, k);
    ctx.AheadNext = k + 1;
    if (vb::InStr(vb::UCase(line.field(1)), "*") > 0) continue;  // a comment
    readLineHead(line);
    bool hms = false;
    previous = classifySource(s.services.data, line.StationId, previous, hms);
    ctx.AheadType = previous;
    fetchAheadFor(s, ctx, line, previous);
  }
}

}  // namespace fw
