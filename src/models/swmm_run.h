#pragma once
// ShellSwmm: the simulation dates of a SWMM 5 input file are set to the run's window and the
// SWMM engine runs it whole, writing the report (.rpt) and the binary results (.out) beside it.
#include <memory>
#include <string>
#include <vector>

#include "models/model_host.h"
#include "models/shared_library.h"

namespace fw::models {

// The SWMM 5 engine.
class SwmmEngine {
 public:
  virtual ~SwmmEngine() = default;
  // Runs the input file from start to end: 0, or SWMM's error code. Raises when there is no
  // engine to run it. console gets what the engine wrote on standard output meanwhile, as lines.
  virtual int run(const std::string& input, const std::string& report, const std::string& output,
                  std::string& console) = 0;
  // The engine's version ("5.2.4").
  virtual std::string version() = 0;
};

// The EPA SWMM 5 engine library, opened the first time it is needed from the file "SWMM
// Library=" names (libswmm5.so where the system finds libraries, unless set). The engine writes
// its progress on standard output, with backspaces and without ending its last line: while it
// runs, its standard output is taken aside and handed back as lines.
class SwmmLibrary : public SwmmEngine {
 public:
  explicit SwmmLibrary(std::string name) : name_(std::move(name)) {}
  int run(const std::string& input, const std::string& report, const std::string& output,
          std::string& console) override;
  std::string version() override;
  const std::string& name() const { return name_; }

 private:
  void load();
  std::string name_;
  SharedLibrary library_;
  int (*run_)(const char*, const char*, const char*) = nullptr;
  int (*version_)() = nullptr;
};

inline constexpr const char* kDefaultSwmmLibrary = "libswmm5.so";
inline constexpr const char* kSwmmLibraryMissing = "SWMM library not found: ";

// The input file's lines with the [OPTIONS] dates set: the simulation and the report start at
// the begin day's midnight and end at the midnight that starts the end day. SWMM reads its
// keywords in any case: so are they found here ("start_date" too).
std::vector<std::string> rewriteSwmmInput(const std::vector<std::string>& lines, int32_t beginDay,
                                          int32_t endDay);

// Text written on a terminal as the lines it shows: a backspace takes back the character before
// it, a carriage return starts its line again; blank lines are left out. Each line ends in CR LF.
std::string consoleLines(const std::string& written);

// The first error line of a SWMM report ("ERROR 209: undefined object ..."), "" when it has none.
std::string firstReportError(const std::string& reportText);

// The run fails the line when it could not run the model: the engine's error code with the
// report's first error line and path, a results file of an earlier run that cannot be removed,
// no engine. The results file is removed before the engine runs, so that a failed run never
// leaves the last run's results to be stored again.
void ShellSwmm(ModelHost& host, ShellArgs& args, SwmmEngine& engine);

}  // namespace fw::models
