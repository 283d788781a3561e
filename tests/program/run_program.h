#pragma once
// Starts the flumewright executable as a user would, in a program folder, with the display
// variables removed from its environment, and waits for it to end.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fw::testing {

struct ProgramResult {
  int status = -1;        // exit status; -1 when it did not exit normally
  int signal = 0;         // the signal that ended it, if one did
  bool timedOut = false;  // killed after the time-out
  std::string output;     // what it wrote to standard output and standard error
  std::string errors;     // with `separateErrors`: standard error alone (`output` then holds standard output)
};

struct ProgramRun {
  std::string program;                     // empty: the flumewright executable
  std::vector<std::string> args;           // after the program name
  std::filesystem::path workingFolder;     // its current directory
  std::map<std::string, std::string> env;  // set on top of this process's environment
  std::chrono::milliseconds timeout{30000};
  // Called every few milliseconds while the program runs, with its process id; for sending a
  // signal once something has happened.
  std::function<void(int pid)> whileRunning;
  // Standard error kept apart from standard output, to see which of the two a text went to.
  bool separateErrors = false;
};

ProgramResult runProgram(const ProgramRun& run);

// The run ends by SIGKILL at the kill point named `point` ("committed mhour trace 3"): it runs the
// tests' build of the program, which alone has kill points (support/kill_at.h).
void killAt(ProgramRun& run, const std::string& point);
// The run waits at the kill point `point` ("point#n": its n-th passing) until `file`, which it
// writes there, is removed: the test acts meanwhile (whileRunning sees the file appear).
void pauseAt(ProgramRun& run, const std::string& point, const std::filesystem::path& file);

}  // namespace fw::testing
