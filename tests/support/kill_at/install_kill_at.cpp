// Linked into the tests' build of the program only (flumewright_kill_at): before main runs it
// installs the kill-point hook when FLUMEWRIGHT_KILL_AT or FLUMEWRIGHT_PAUSE_AT names a point, so a
// test can end the program as a kill there would, or do something to the world around it (end its
// server session, stop its server) while it waits there.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/kill_point.h"
#include "support/kill_at.h"

namespace {

struct Wanted {
  std::string point;
  int passing = 1;  // the point's n-th passing ("point#n"), the first one when not given
  int passed = 0;
};

Wanted& killWanted() {
  static Wanted w;
  return w;
}
Wanted& pauseWanted() {
  static Wanted w;
  return w;
}
std::string& pauseFile() {
  static std::string file;
  return file;
}

Wanted parse(const char* text) {
  Wanted w;
  w.point = text;
  if (const size_t hash = w.point.rfind('#'); hash != std::string::npos) {
    w.passing = std::atoi(w.point.c_str() + hash + 1);
    w.point.resize(hash);
  }
  return w;
}

bool reached(Wanted& w, const std::string& point) {
  return !w.point.empty() && point == w.point && ++w.passed == w.passing;
}

void atPoint(const std::string& point) {
  if (reached(killWanted(), point)) ::kill(::getpid(), SIGKILL);
  if (reached(pauseWanted(), point)) {
    // The test sees the file, does its work and removes it; a test that never does lets the
    // program go on after a minute.
    std::ofstream(pauseFile()) << point << "\n";
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::error_code ec;
    while (std::filesystem::exists(pauseFile(), ec) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

[[maybe_unused]] const bool installed = [] {
  const char* kill = std::getenv(fw::testing::kKillAtVariable);
  const char* pause = std::getenv(fw::testing::kPauseAtVariable);
  const char* file = std::getenv(fw::testing::kPauseFileVariable);
  if (kill != nullptr) killWanted() = parse(kill);
  if (pause != nullptr && file != nullptr) {
    pauseWanted() = parse(pause);
    pauseFile() = file;
  }
  if (kill == nullptr && (pause == nullptr || file == nullptr)) return false;
  fw::setKillPointHook(&atPoint);
  return true;
}();

}  // namespace
