#pragma once
// How far back a service answers a window, found by halving: a window reaching back beyond what a
// service keeps may be refused (HTTP 400) or answered empty, while a shorter one is answered. The
// earliest first day a window was answered from with readings and the latest one it was refused or
// answered empty from bound the search; the window between them is asked next, until they are one
// day apart. Day numbers are whole days of the program's clock.
#include <cstdint>

namespace fw {

struct WindowReach {
  int32_t answeredFrom = 0;  // 0: no window answered yet
  int32_t refusedFrom = 0;

  // The longest window the service answers is known: it is the one from answeredFrom.
  bool found() const { return answeredFrom != 0 && answeredFrom - refusedFrom <= 1; }
  // The first day of the window to ask next, halfway between the two.
  int32_t between() const { return refusedFrom + (answeredFrom - refusedFrom) / 2; }
  void answered(int32_t from) {
    if (answeredFrom == 0 || from < answeredFrom) answeredFrom = from;
  }
  void refused(int32_t from) {
    if (from > refusedFrom) refusedFrom = from;
  }
};

}  // namespace fw
