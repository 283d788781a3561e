/*
 * Writes the table to the path plus ".writing" and renames it over the path only at close, so the
 * path is replaced whole or not at all. A failed open, write, close or rename raises
 * PathFileAccess; a failed close or rename first removes the temporary file.
 */
#include "run/core/runoff_file.h"

#include <system_error>

#include "platform/vb/error.h"

namespace fw {

RunoffFile::~RunoffFile() {
  try {
    close();
  } catch (...) {
    // A destructor cannot report; the run's end closes the file itself before this.
  }
}

void RunoffFile::open(const std::filesystem::path& path) {
  // Closing first commits any table still open before the new one starts.
  close();
  path_ = path;
  temporary_ = path;
  temporary_ += ".writing";
  out_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!out_) vb::raise(vb::err::PathFileAccess);
}

void RunoffFile::line(const std::string& text) {
  out_ << text << "\r\n";
  if (!out_) vb::raise(vb::err::PathFileAccess);
}

void RunoffFile::close() {
  if (!out_.is_open()) return;
  out_.close();
  // Read after close(), so a failed final flush also counts as a failed write.
  const bool written = !out_.fail();
  std::error_code ec;
  if (written) std::filesystem::rename(temporary_, path_, ec);
  if (!written || ec) {
    std::filesystem::remove(temporary_, ec);
    vb::raise(vb::err::PathFileAccess);
  }
}

}  // namespace fw
