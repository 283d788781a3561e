#include "platform/kill_point.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace fw {

void killPoint(const std::string& point) {
  const char* wanted = std::getenv(kKillAtVariable);
  if (wanted != nullptr && point == wanted) ::kill(::getpid(), SIGKILL);
}

}  // namespace fw
