#pragma once
// What most tests need: a fresh temporary program folder and a Session over it, with a scripted
// Ui and a fixed clock.
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/program_parts.h"
#include "session/session.h"

namespace fw::testing {

// A folder under the system temp folder, removed again at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "fw";
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() /
            ("fw_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// 2024-06-05 13:15, a Wednesday.
inline constexpr double kTestNow = 45448.5520833333;

// A Session with the program's own parts joined to it, as the program makes one.
struct ProgramSession : Session {
  ProgramSession(Ui& ui, Clock& clock, std::filesystem::path folder) : Session(ui, clock, std::move(folder)) {
    joinProgramParts(*this);
  }
};

struct TestSession {
  TempFolder folder;
  ScriptedUi ui;
  FixedClock clock{kTestNow};
  ProgramSession s{ui, clock, folder.path()};
};

}  // namespace fw::testing
