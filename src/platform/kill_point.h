#pragma once
// A test of a kill ("kill -9", a power failure) needs the program to die at a known point, not at
// a random moment. A point the program passes names itself here. The program users run installs no
// hook, so passing a point does nothing; the tests' build of the program installs one at start-up
// that ends the process by SIGKILL at the point it was asked for (tests/support/kill_at/).
#include <string>

namespace fw {

// Called with each point's name as the program passes it; installed once, before the program
// starts its work, and never removed.
using KillPointHook = void (*)(const std::string& point);
void setKillPointHook(KillPointHook hook);

void killPoint(const std::string& point);

}  // namespace fw
