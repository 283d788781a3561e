#pragma once
// The run's open "Runoff.txt", the calibration table a runoff line asks for: the run holds it from
// line to line and closes it at its end. Its header and rows are run/runoff/runoff_output.h's.
#include <filesystem>
#include <fstream>
#include <string>

namespace fw {

// The open "Runoff.txt" of a run: written beside the real file and put in its place at its close,
// so a reader never sees half a table and a failed run leaves the last whole one.
class RunoffFile {
 public:
  RunoffFile() = default;
  RunoffFile(const RunoffFile&) = delete;
  RunoffFile& operator=(const RunoffFile&) = delete;
  ~RunoffFile();
  // Closes the one open, then starts `path` afresh. A file that cannot be made raises error 75.
  void open(const std::filesystem::path& path);
  bool isOpen() const { return out_.is_open(); }
  // Writes the line and CR LF; a failed write raises error 75.
  void line(const std::string& text);
  // Puts the written file in place of `path`; nothing when none is open.
  void close();

 private:
  std::filesystem::path path_, temporary_;
  std::ofstream out_;
};

}  // namespace fw
