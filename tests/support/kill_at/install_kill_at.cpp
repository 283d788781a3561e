// Linked into the tests' build of the program only (flumewright_kill_at): before main runs it
// installs the kill-point hook when FLUMEWRIGHT_KILL_AT names a point, so a test can end the
// program as a kill there would.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/kill_point.h"
#include "support/kill_at.h"

namespace {

std::string& wantedPoint() {
  static std::string wanted;
  return wanted;
}

void killAtWantedPoint(const std::string& point) {
  if (point == wantedPoint()) ::kill(::getpid(), SIGKILL);
}

[[maybe_unused]] const bool installed = [] {
  const char* wanted = std::getenv(fw::testing::kKillAtVariable);
  if (wanted == nullptr) return false;
  wantedPoint() = wanted;
  fw::setKillPointHook(&killAtWantedPoint);
  return true;
}();

}  // namespace
