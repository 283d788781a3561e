#pragma once
// The kinds of setup key the services own, over a field of a service's own state.
#include <string>

#include "platform/vb/strings.h"
#include "session/retrieval_state.h"
#include "session/service_state.h"

namespace fw {

// A key that chooses between two roads of a service: `usual` (the default) or `other`, in any
// case. Written back only when the file gave it; another value keeps the usual road.
template <class State>
ServiceKey serviceRoadKey(const char* written, const char* usual, const char* other, bool State::*otherChosen,
                          bool State::*given) {
  return {written,
          [other, otherChosen, given](RetrievalState& r, const std::string& v) {
            State& state = r.own.of<State>();
            state.*otherChosen = vb::UCase(vb::Trim(v)) == vb::UCase(other);
            state.*given = true;
          },
          [usual, other, otherChosen](const RetrievalState& r) {
            return std::string(r.own.of<State>().*otherChosen ? other : usual);
          },
          [given](const RetrievalState& r) { return r.own.of<State>().*given; },
          [usual, other](const std::string& v) {
            const std::string u = vb::UCase(vb::Trim(v));
            if (u == vb::UCase(usual) || u == vb::UCase(other)) return std::string();
            return std::string("is neither ") + usual + " nor " + other + "; " + usual + " is used";
          }};
}

// A text the file gives a service (a key, a contact), trimmed; written back only when it is set.
template <class State>
ServiceKey serviceTextKey(const char* written, std::string State::*field) {
  return {written,
          [field](RetrievalState& r, const std::string& v) { r.own.of<State>().*field = vb::Trim(v); },
          [field](const RetrievalState& r) { return r.own.of<State>().*field; },
          [field](const RetrievalState& r) { return !(r.own.of<State>().*field).empty(); }};
}

}  // namespace fw
