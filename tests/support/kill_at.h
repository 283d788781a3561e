#pragma once
// The tests' build of the program, flumewright_kill_at beside flumewright, ends itself by SIGKILL
// when it passes the kill point this environment variable names exactly ("committed mhour trace 3");
// the program users run has no such variable.
namespace fw::testing {

inline constexpr const char* kKillAtVariable = "FLUMEWRIGHT_KILL_AT";

}  // namespace fw::testing
