#include "session/data_services.h"

#include <algorithm>

namespace fw {

const DataService* DataServices::dispatched(SourceType type) const {
  for (const DataService& e : entries_)
    if (e.type == type && e.dispatched) return &e;
  return nullptr;
}

const DataService* DataServices::routine(const std::string& name) const {
  for (const DataService& e : entries_)
    if (name == e.routine) return &e;
  return nullptr;
}

bool DataServices::typeOfKeyword(const std::string& id, SourceType& type) const {
  std::size_t longest = 0;
  for (const DataService& e : entries_) {
    for (const std::string& k : e.keywords) {
      if (k.size() <= longest || id.compare(0, k.size(), k) != 0) continue;
      longest = k.size();
      type = e.type;
    }
  }
  return longest > 0;
}

void DataServices::put(DataService entry) {
  auto same = std::find_if(entries_.begin(), entries_.end(), [&](const DataService& e) {
    return e.type == entry.type && std::string(e.routine) == entry.routine;
  });
  if (same != entries_.end())
    *same = std::move(entry);
  else
    entries_.push_back(std::move(entry));
}

}  // namespace fw
