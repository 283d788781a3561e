#pragma once
// A test of a kill ("kill -9", a power failure) needs the program to die at a known point, not at
// a random moment. A point the program passes names itself here; when the environment variable
// FLUMEWRIGHT_KILL_AT holds exactly that name, the process ends at once by SIGKILL, as a kill
// there would end it. Without the variable (always, outside such tests) nothing happens.
#include <string>

namespace fw {

inline constexpr const char* kKillAtVariable = "FLUMEWRIGHT_KILL_AT";

void killPoint(const std::string& point);

}  // namespace fw
