#include "retrieval/usgs_groups.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "common/window_reach.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "retrieval/service_servers.h"
#include "retrieval/service_steps.h"
#include "session/source_call.h"

namespace fw {

namespace {

// The monitoring-location ids of one request, in bytes of its address: the service refuses an
// address of more than about 8 KB, and the rest of the request needs a few hundred bytes.
constexpr std::size_t kMostIdBytes = 6000;
constexpr const char* kWaterDataWhere = "USGS Water Data: ";

struct Group {
  WaterDataAsk ask;         // its locations, the union of its lines' codes and windows
  std::size_t idBytes = 0;  // bytes of its location ids in the request's address
  int lines = 0;            // lines that have not yet taken their share
  bool fetched = false;
  WaterDataFetch reply;
  // Its window reached back beyond what the service answers (it refused the window, answered it
  // without a reading of its gauges, or failed it as a window too long for it): the reply reaches
  // back to this day only (0: as asked).
  int32_t servedFrom = 0;
  // The service failed a window of it that reached back further (as one too long for it): each
  // line lacks the days from its own first day to servedFrom, and asks them again later.
  bool lacking = false;
};

// Lines share a request when their windows end on the same day and reach back within one band of
// days: the request asks from the earliest first day of its lines, and each line takes its own
// window out of the reply. The bands widen as they reach back (each about a third wider than
// the one before), so that lines catching up from many days make few requests while a band's
// longest window is at most about a third longer than its shortest.
int windowBand(const WaterDataAsk& a) {
  static constexpr int32_t kBandEnds[] = {2, 3, 4, 5, 7, 9, 12, 16, 21, 28, 37, 50, 66, 88};
  const int32_t days = a.lastDay - a.firstDay;
  int band = 0;
  for (int32_t end : kBandEnds) {
    if (days <= end) break;
    ++band;
  }
  return band;
}

// The groups being filled: one for each collection, last day and band.
using GroupKey = std::tuple<WaterDataCollection, int32_t, int>;

// The plan: the groups, and each foreseen line's group with the count of lines that ask the same.
struct UsgsGroups : SharedReplies {
  std::vector<Group> groups;
  std::map<std::string, std::pair<std::size_t, int>> members;
  // How far back the service answered a group of this run whose window reached back further: the
  // groups after it that reach back beyond what it refused are asked from there; and whether it
  // failed (not refused) the windows beyond, so that their days are asked again later.
  WindowReach reach;
  bool reachFailed = false;
  // The service failed the run's own window of a group after a longer one: it is down, and the
  // later groups are not asked shorter windows.
  bool down = false;
};

// What a line asks, as one text: lines that ask the same take the same share.
std::string memberKey(const WaterDataAsk& a) {
  std::string key = a.collection == WaterDataCollection::Daily ? "daily|" : "continuous|";
  key += a.sites.front() + "|";
  for (const std::string& code : a.codes) key += code + ",";
  return key + "|" + std::to_string(a.firstDay) + "|" + std::to_string(a.lastDay);
}

std::size_t idBytes(const std::string& site) {
  return percentEncode("USGS-" + site).size() + 1;
}

// The group a new line joins: the one of its collection, last day and band being filled while the
// line's location is in it or still fits; else a new one.
Group& groupFor(UsgsGroups& plan, std::map<GroupKey, std::size_t>& filling, const WaterDataAsk& a,
                std::size_t size) {
  const GroupKey key{a.collection, a.lastDay, windowBand(a)};
  const auto open = filling.find(key);
  if (open != filling.end()) {
    Group& g = plan.groups[open->second];
    const std::string& site = a.sites.front();
    const bool holds = std::find(g.ask.sites.begin(), g.ask.sites.end(), site) != g.ask.sites.end();
    if (holds || (g.ask.sites.size() < size && g.idBytes + idBytes(site) <= kMostIdBytes)) return g;
  }
  Group g;
  g.ask.collection = a.collection;
  g.ask.firstDay = a.firstDay;
  g.ask.lastDay = a.lastDay;
  plan.groups.push_back(std::move(g));
  filling[key] = plan.groups.size() - 1;
  return plan.groups.back();
}

void join(Group& g, const WaterDataAsk& a) {
  const std::string& site = a.sites.front();
  if (std::find(g.ask.sites.begin(), g.ask.sites.end(), site) == g.ask.sites.end()) {
    g.ask.sites.push_back(site);
    g.idBytes += idBytes(site);
  }
  for (const std::string& code : a.codes)
    if (std::find(g.ask.codes.begin(), g.ask.codes.end(), code) == g.ask.codes.end())
      g.ask.codes.push_back(code);
  g.ask.firstDay = std::min(g.ask.firstDay, a.firstDay);
  g.ask.lastDay = std::max(g.ask.lastDay, a.lastDay);
  ++g.lines;
}

bool sameAsk(const WaterDataAsk& a, const WaterDataAsk& b) {
  return a.collection == b.collection && a.sites == b.sites && a.codes == b.codes &&
         a.firstDay == b.firstDay && a.lastDay == b.lastDay;
}

// The line has taken its share: once every line of the group has, its readings are let go.
void release(UsgsGroups& plan, std::map<std::string, std::pair<std::size_t, int>>::iterator member) {
  Group& g = plan.groups[member->second.first];
  if (--member->second.second == 0) plan.members.erase(member);
  if (--g.lines == 0) g.reply.series.clear();
}

// The first day of the run's own window for the line (as usgsLineAsk counts a window's days); 0
// where the line's window is the run's own, or asks days it lacks (a window that ends before the
// run day).
int32_t ownFirstDay(const ServiceContext& x, const SourceRequest& rq) {
  if (!x.RealtimeMode || rq.OwnDayCount <= 0 || rq.EndDay != 0) return 0;
  const int32_t days = rq.OwnDayCount + (rq.HourShift > 0 ? 1 : 0);
  return static_cast<int32_t>(vb::Int(x.RunDateTime - days));
}

// The service refused what the request asks (HTTP 400 or 404) or answered it without a reading of
// its gauges, as a window reaching back beyond what it keeps may be answered; or failed it as a
// window too long for it (a server error, no reply in time, a reply past the download's bounds).
// A shorter window may be served.
bool shorterMayServe(const WaterDataFetch& r) {
  const DownloadFailure& f = r.failure;
  return (f.kind == DownloadFailureKind::HttpStatus && (f.status == 400 || f.status == 404)) ||
         (f.none() && r.series.empty()) || f.mayBeTooLong();
}

bool served(const WaterDataFetch& r) {
  return r.failure.none() && !r.series.empty();
}

// The group's reply. A group whose window reaches back beyond the run's own, which the service
// refused, answered without a reading of any of its gauges or failed as a window too long for it,
// keeps less than was asked, refuses an older start or fails a longer window: the same gauges are
// asked the run's own window, and when that is answered, the windows between, halving, until the
// longest the service answers is found; its reply is the group's, and the error log says once a
// run what could not be had, or, where the service failed the longer windows, that the lines ask
// those days again later. A group that reaches back beyond what the service refused another group
// of the run asks from where it answered that one.
void fetchGroup(ServiceContext& x, UsgsGroups& plan, Group& g, const SourceRequest& rq) {
  WaterDataAsk ask = g.ask;
  WindowReach reach{0, 0};
  if (plan.reach.found() && ask.firstDay <= plan.reach.refusedFrom && plan.reach.answeredFrom < ask.lastDay) {
    ask.firstDay = plan.reach.answeredFrom;
    reach.refusedFrom = plan.reach.refusedFrom;
    g.servedFrom = ask.firstDay;
    g.lacking = plan.reachFailed;
  }
  g.reply = fetchWaterData(x, ask);
  const int32_t own = ownFirstDay(x, rq);
  bool failed = g.reply.failure.mayBeTooLong();
  if (own == 0 || ask.firstDay >= own || !shorterMayServe(g.reply) || (failed && plan.down)) return;
  const std::string answer = g.reply.failure.none() ? "with no reading of its gauges" : g.reply.why;
  reach.refused(ask.firstDay);
  ask.firstDay = own;
  WaterDataFetch best = fetchWaterData(x, ask);
  g.servedFrom = own;
  if (!served(best)) {
    // A service that fails the run's own window too is down, not one that fails long windows.
    plan.down = plan.down || (failed && !best.failure.answered());
    g.reply = std::move(best);
    return;
  }
  reach.answered(own);
  while (!reach.found()) {
    ask.firstDay = reach.between();
    WaterDataFetch r = fetchWaterData(x, ask);
    if (served(r)) {
      reach.answered(ask.firstDay);
      best = std::move(r);
    } else if (shorterMayServe(r)) {
      reach.refused(ask.firstDay);
      failed = failed || r.failure.mayBeTooLong();
    } else {
      break;  // no answer: what it answered stands
    }
  }
  g.reply = std::move(best);
  g.servedFrom = reach.answeredFrom;
  g.lacking = failed;
  if (reach.found()) {
    plan.reach = reach;
    plan.reachFailed = failed;
  }
  const std::string asked = vb::Format(g.ask.firstDay, "mm/dd/yyyy");
  const std::string since = vb::Format(reach.answeredFrom, "mm/dd/yyyy");
  const std::string before = vb::Format(reach.answeredFrom - 1, "mm/dd/yyyy");
  const std::size_t gauges = g.ask.sites.size();
  const std::string which = gauges == 1 ? "of gauge " + g.ask.sites.front()
                                        : "shared by " + std::to_string(gauges) + " gauges (" +
                                              g.ask.sites.front() + " and others)";
  const std::string readings = "Readings of " + asked + " to " + before;
  sayRoadOnce(
      x, catchUpSaidKey("GetUSGS"),
      kWaterDataWhere + ("the request " + which) + " was answered only from " + since + ": asked from " +
          asked + ", the service answered " + answer + ", and from " + before + " no better. " +
          (failed ? readings + " are asked again by each of its lines from the next run on, in windows "
                               "that end where the stored readings begin"
                  : readings + " could not be had") +
          "; its other requests that reach back further than it answers are asked from " + since +
          " (said once a run).");
}

}  // namespace

void planUsgsGroups(ServiceContext& x, const std::vector<SourceRequest>& requests) {
  x.cache.Shared.erase(kUsgsService);
  const std::size_t size = static_cast<std::size_t>(std::max(1, x.state.own.of<UsgsState>().groupSize()));
  if (size <= 1) return;
  auto plan = std::make_shared<UsgsGroups>();
  std::map<GroupKey, std::size_t> filling;
  for (const SourceRequest& rq : requests) {
    WaterDataAsk a;
    try {
      a = usgsLineAsk(x, rq);
    } catch (const std::exception&) {
      continue;  // its own call says what is wrong with it
    }
    const std::string key = memberKey(a);
    if (const auto m = plan->members.find(key); m != plan->members.end()) {
      ++m->second.second;
      ++plan->groups[m->second.first].lines;
      continue;
    }
    Group& g = groupFor(*plan, filling, a, size);
    join(g, a);
    plan->members[key] = {static_cast<std::size_t>(&g - plan->groups.data()), 1};
  }
  if (!plan->groups.empty()) x.cache.Shared[kUsgsService] = std::move(plan);
}

std::optional<std::string> usgsGroupShare(ServiceContext& x, const SourceRequest& rq, SourceReply& rp,
                                          const WaterDataAsk& ask) {
  const auto held = x.cache.Shared.find(kUsgsService);
  if (held == x.cache.Shared.end()) return std::nullopt;
  auto* plan = dynamic_cast<UsgsGroups*>(held->second.get());
  if (plan == nullptr) return std::nullopt;
  const auto member = plan->members.find(memberKey(ask));
  if (member == plan->members.end()) return std::nullopt;
  Group& g = plan->groups[member->second.first];
  const std::size_t gauges = g.ask.sites.size();
  // Each line asks alone only when the group's failure may be one gauge's (a location or code the
  // service does not take, a reading that cannot be read). A limit (pages, time, size, rate) or a
  // service that does not answer would meet every line again, each as often as the group met it.
  // A window of days a line lacks that the service refuses is not kept: asked alone, every line
  // would meet the same.
  const auto eachAlone = [&] {
    return waterDataFailureOfOneGauge(g.reply.failure) && !sameAsk(g.ask, ask) && rq.EndDay == 0;
  };
  if (!g.fetched) {
    g.fetched = true;
    fetchGroup(x, *plan, g, rq);
    // The windows its search was failed or refused do not decide the line: the reply it kept does.
    if (g.reply.failure.none()) x.host.forgetFailedDownloads();
    if (!g.reply.failure.none() && !g.reply.failure.noAnswer() && !sameAsk(g.ask, ask)) {
      // A page broken or cut short was the group's download, not this line's own: the line fails
      // with the group's text, or asks alone.
      x.host.forgetFailedDownloads();
      x.host.log(kWaterDataWhere + ("the request shared by " + std::to_string(gauges) + " gauges (") +
                 g.ask.sites.front() + " and others) failed: " + g.reply.why +
                 (waterDataFailureOfOneGauge(g.reply.failure)
                      ? "; each of its lines asks alone."
                      : "; its lines are not asked again in this run."));
    }
  }
  std::optional<std::string> text;
  if (g.reply.failure.none()) {
    text = waterDataShare(g.reply.series, ask, rq, rp, gauges > 1);
  } else if (!eachAlone()) {
    rp.Error = g.reply.error;
    // A limit or a service that did not answer says nothing of the gauge or its window.
    rp.NotAnswered = !g.reply.failure.answered();
    rp.TooLong = g.reply.failure.mayBeTooLong();
    text = "";
  }
  // The day the reply reaches back to, as the line counts its window (a line whose readings the
  // hour shift moves asks a day more).
  const int32_t servedFirst = g.servedFrom + (rq.HourShift > 0 ? 1 : 0);
  if (text && g.servedFrom != 0 && rp.FirstDay < servedFirst) {
    // What the line got reaches back only so far: the run does not ask it again, and the days the
    // service failed are the line's to ask later.
    if (g.lacking) rp.LackingFrom = rp.FirstDay;
    rp.DayCount -= servedFirst - rp.FirstDay;
    rp.FirstDay = servedFirst;
  }
  release(*plan, member);
  return text;
}

}  // namespace fw
