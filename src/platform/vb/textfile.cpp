#include "platform/vb/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/vb/error.h"

namespace vb {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void raiseForErrno(int e, const std::filesystem::path&) {
  int number = err::PathFileAccess;
  if (e == ENOENT) number = err::PathNotFound;
  if (e == ENOSPC) number = 61;                // "Disk full"
  if (e == EACCES || e == EPERM) number = 70;  // "Permission denied"
  raise(number);
}

void writeAll(std::FILE* f, const std::string& bytes, const std::filesystem::path& path) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    raiseForErrno(errno, path);
}

// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path.
// A rename needs only the folder's rights, so an existing file that may not be written is refused
// first; the new file keeps the old one's mode, and a symbolic link keeps pointing at the file.
void replaceFile(const std::filesystem::path& given, const std::string& bytes) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path path = given;
  std::error_code ec;
  if (std::filesystem::is_symlink(given, ec)) {
    const std::filesystem::path target = std::filesystem::weakly_canonical(given, ec);
    if (!ec) path = target;
  }
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (exists && ::access(path.c_str(), W_OK) != 0) raiseForErrno(errno, path);
  std::filesystem::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  {
    File f(std::fopen(tmp.c_str(), "wb"));
    if (!f) raiseForErrno(errno, path);
    try {
      writeAll(f.get(), bytes, path);
      if (exists && ::fchmod(::fileno(f.get()), old.st_mode & 07777) != 0) raiseForErrno(errno, path);
      if (std::fflush(f.get()) != 0 || ::fsync(::fileno(f.get())) != 0) raiseForErrno(errno, path);
    } catch (...) {
      f.reset();
      std::remove(tmp.c_str());
      throw;
    }
    if (std::fclose(f.release()) != 0) {
      int e = errno;
      std::remove(tmp.c_str());
      raiseForErrno(e, path);
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    std::remove(tmp.c_str());
    raiseForErrno(e, path);
  }
}

}  // namespace

std::string readAllBytes(const std::filesystem::path& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    if (errno == ENOENT || errno == ENOTDIR) raise(err::FileNotFound);
    raiseForErrno(errno, path);
  }
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, n);
  if (std::ferror(f.get())) raiseForErrno(errno, path);
  return bytes;
}

bool fileExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::vector<std::string> splitLines(const std::string& text, LineEnds ends) {
  std::vector<std::string> lines;
  const size_t n = text.size();
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    size_t endLen = 0;
    if (c == '\r') {
      if (ends == LineEnds::LfOnly) continue;
      endLen = (i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
    } else if (c == '\n') {
      if (ends == LineEnds::LineInput) continue;
      endLen = 1;
    } else {
      continue;
    }
    lines.emplace_back(text, start, i - start);
    i += endLen - 1;
    start = i + 1;
  }
  if (start < n) lines.emplace_back(text, start);
  return lines;
}

std::vector<std::string> readLines(const std::filesystem::path& path, LineEnds ends) {
  return splitLines(readAllBytes(path), ends);
}

void writeLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const auto& l : lines) total += l.size() + 2;
  std::string bytes;
  bytes.reserve(total);
  for (const auto& l : lines) {
    bytes += l;
    bytes += "\r\n";
  }
  replaceFile(path, bytes);
}

void writeAllBytes(const std::filesystem::path& path, const std::string& bytes) {
  replaceFile(path, bytes);
}

// A work file made again on every use is written over in place. A new file for every use cost the
// making and removing of an inode each time, and its data reached the disk whenever the kernel
// wrote out between two uses; written over, the file keeps its pages in memory until the kernel's
// next write-out, however often it is made again. Its length is cut after the writing, and only
// when it was longer: ext4 sends a file cut to nothing out to the disk as soon as it is closed. A
// program reading it at that moment may see part of the last text under the new one, which a file
// that only shows the last reply, or one this program reads back at once, can afford.
void writeScratchBytes(const std::filesystem::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) raiseForErrno(errno, path);
  int failure = 0;
  off_t at = 0;
  while (failure == 0 && static_cast<size_t>(at) < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + at, bytes.size() - static_cast<size_t>(at), at);
    if (n > 0)
      at += n;
    else if (n < 0 && errno != EINTR)
      failure = errno;
    else if (n == 0)
      failure = EIO;
  }
  struct stat st {};
  if (failure == 0 && ::fstat(fd, &st) != 0) failure = errno;
  if (failure == 0 && st.st_size > at && ::ftruncate(fd, at) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) raiseForErrno(failure, path);
}

void appendLine(const std::filesystem::path& path, const std::string& line) {
  File f(std::fopen(path.c_str(), "ab"));
  if (!f) raiseForErrno(errno, path);
  writeAll(f.get(), line + "\r\n", path);
  if (std::fclose(f.release()) != 0) raiseForErrno(errno, path);
}

}  // namespace vb
