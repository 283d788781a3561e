#include "retrieval/usgs_groups.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "retrieval/service_servers.h"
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
};

// The plan: the groups, and each foreseen line's group with the count of lines that ask the same.
struct UsgsGroups : SharedReplies {
  std::vector<Group> groups;
  std::map<std::string, std::pair<std::size_t, int>> members;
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

// The group a new line of the collection joins: the one being filled while the line's location is
// in it or still fits; else a new one.
Group& groupFor(UsgsGroups& plan, std::map<WaterDataCollection, std::size_t>& filling, const WaterDataAsk& a,
                std::size_t size) {
  const auto open = filling.find(a.collection);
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
  filling[a.collection] = plan.groups.size() - 1;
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

}  // namespace

void planUsgsGroups(ServiceContext& x, const std::vector<SourceRequest>& requests) {
  x.cache.Shared.erase(kUsgsService);
  const std::size_t size = static_cast<std::size_t>(std::max(1, x.state.own.of<UsgsState>().groupSize()));
  if (size <= 1) return;
  auto plan = std::make_shared<UsgsGroups>();
  std::map<WaterDataCollection, std::size_t> filling;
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
  const auto eachAlone = [&] { return waterDataFailureOfOneGauge(g.reply.failure) && !sameAsk(g.ask, ask); };
  if (!g.fetched) {
    g.fetched = true;
    g.reply = fetchWaterData(x, g.ask);
    if (!g.reply.failure.none() && !g.reply.failure.noAnswer() && !sameAsk(g.ask, ask)) {
      // A page broken or cut short was the group's download, not this line's own: the line fails
      // with the group's text, or asks alone.
      x.host.forgetBrokenDownload();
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
    text = "";
  }
  release(*plan, member);
  return text;
}

}  // namespace fw
