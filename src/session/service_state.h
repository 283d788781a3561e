#pragma once
// What each data service keeps of its own between lines and runs (its roads, keys, caches) and the
// setup keys that fill it. A service declares both in its own files and its registry entry names
// its keys, so that adding a service touches no shared list of switches or keys.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace fw {

struct RetrievalState;

// The base of a service's own state: a service derives its state from it (with the defaults a new
// program starts with), and the session makes one of each on its first use.
struct ServiceState {
  virtual ~ServiceState() = default;
  // The texts of this state that never reach a log, "download.txt" or an error text (keys, tokens).
  virtual std::vector<std::string> secrets() const { return {}; }
};

// The services' own states, one of each type, as long as the program.
class ServiceStates {
 public:
  template <class State>
  State& of() {
    std::unique_ptr<ServiceState>& slot = states_[std::type_index(typeid(State))];
    if (!slot) slot = std::make_unique<State>();
    return static_cast<State&>(*slot);
  }
  // Read without making it: a state not made yet reads as a new one.
  template <class State>
  const State& of() const {
    const auto it = states_.find(std::type_index(typeid(State)));
    if (it != states_.end()) return static_cast<const State&>(*it->second);
    static const State fresh{};
    return fresh;
  }
  // Every state's secrets.
  std::vector<std::string> secrets() const {
    std::vector<std::string> all;
    for (const auto& [type, state] : states_)
      for (std::string& secret : state->secrets()) all.push_back(std::move(secret));
    return all;
  }

 private:
  std::map<std::type_index, std::unique_ptr<ServiceState>> states_;
};

// Where a service's own key stands among the services' keys a save writes, after their servers
// and accounts. Setup files have had these keys in this order since they were first written, and
// a save keeps it, so that a file kept under version control or compared by eye does not change
// its layout when saved. A key without a place (a new service's) follows these, in the registry's
// order.
enum class ServiceKeyPlace : int16_t {
  None = 0,
  UsgsService,
  UsgsGroupSize,
  CdecRoad,
  SnotelHistoryRoad,
  AfwsRoad,
  NwsRadarRoad,  // the radar's, not a data service's: it keeps its place among them
  NwsForecastRoad,
  WundergroundRoad,
  MesoWestRoad,
  UsgsApiKey,
  WundergroundApiKey,
  NwsApiContact,
  SynopticToken,
  LowerColoradoReport,
};

// A setup key a service owns: "<written><value>" in the setup file, read into and written from the
// services' kept state (its own state, or its server settings).
struct ServiceKey {
  std::string written;  // "USGS Service="
  std::function<void(RetrievalState&, const std::string& value)> read;
  std::function<std::string(const RetrievalState&)> write;
  // Written back only while this holds (the file gave the key).
  std::function<bool(const RetrievalState&)> given = nullptr;
  // Why a value is one the key cannot take (empty when it can), for the setup reader's report; the
  // value still goes to read, which keeps the setting as the key's own rule says.
  std::function<std::string(const std::string& value)> complaint = nullptr;
  // Its line among the services' keys a save writes.
  ServiceKeyPlace place = ServiceKeyPlace::None;
};

// The key, written in its place.
inline ServiceKey inPlace(ServiceKeyPlace place, ServiceKey key) {
  key.place = place;
  return key;
}

}  // namespace fw
