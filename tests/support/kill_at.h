#pragma once
// The tests' build of the program, flumewright_kill_at beside flumewright, ends itself by SIGKILL
// when it passes the kill point FLUMEWRIGHT_KILL_AT names exactly ("committed mhour trace 3"), or
// the n-th time it passes it ("committed mhour trace 3#2"). With FLUMEWRIGHT_PAUSE_AT (same form)
// and FLUMEWRIGHT_PAUSE_FILE it instead writes that file at the point and waits there until the
// file is gone. The program users run has no such variable.
namespace fw::testing {

inline constexpr const char* kKillAtVariable = "FLUMEWRIGHT_KILL_AT";
inline constexpr const char* kPauseAtVariable = "FLUMEWRIGHT_PAUSE_AT";
inline constexpr const char* kPauseFileVariable = "FLUMEWRIGHT_PAUSE_FILE";

}  // namespace fw::testing
