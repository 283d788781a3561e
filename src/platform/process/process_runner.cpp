#include "platform/process/process_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace fw {

namespace {

// The argument vector as posix_spawn takes it; the strings must outlive it.
std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

// A thread of its own reaps the child when it ends, so no finished program lingers.
void reapLater(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

bool SpawnProcessRunner::startDetached(const std::vector<std::string>& argv, std::string& error) {
  error.clear();
  if (argv.empty() || argv[0].empty()) {
    error = "no program given";
    return false;
  }
  std::vector<char*> args = argvPointers(argv);

  // The program runs in its own session, so no terminal signal of ours reaches it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    error = std::strerror(rc);
    return false;
  }
  reapLater(pid);
  return true;
}

bool ProcessRunner::startViewer(const std::vector<std::string>& argv, std::string& error, int,
                                const std::function<void()>&) {
  return startDetached(argv, error);
}

bool SpawnProcessRunner::startViewer(const std::vector<std::string>& argv, std::string& error, int graceMs,
                                     const std::function<void()>& whileWaiting) {
  error.clear();
  if (argv.empty() || argv[0].empty()) {
    error = "no program given";
    return false;
  }
  std::vector<char*> args = argvPointers(argv);

  // Its standard error goes to a file of ours (unlinked at once), for the reason of a failure.
  char errorPath[] = "/tmp/flumewright-viewer-XXXXXX";
  const int errorFd = ::mkstemp(errorPath);
  if (errorFd >= 0) ::unlink(errorPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (errorFd >= 0) posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (errorFd >= 0) ::close(errorFd);
    error = std::strerror(rc);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      const bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
      if (failed) {
        std::string said;
        if (errorFd >= 0) {
          char buffer[512];
          const ssize_t n = ::pread(errorFd, buffer, sizeof buffer, 0);
          if (n > 0) said.assign(buffer, static_cast<size_t>(n));
          said = said.substr(0, said.find('\n'));
        }
        error = WIFEXITED(status) ? argv[0] + " ended with status " + std::to_string(WEXITSTATUS(status))
                                  : argv[0] + " was ended by signal " + std::to_string(WTERMSIG(status));
        if (!said.empty()) error += " (" + said + ")";
      }
      if (errorFd >= 0) ::close(errorFd);
      return !failed;
    }
    if (done < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    if (whileWaiting) whileWaiting();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still running: it shows the file.
  if (errorFd >= 0) ::close(errorFd);
  reapLater(pid);
  return true;
}

ProcessRunner::RunResult ProcessRunner::runToEnd(const Run&) {
  RunResult r;
  r.error = "this runner starts no waited programs";
  return r;
}

namespace {

// ---- the keeper of a program run to its end ----
//
// A program run to its end is started by a keeper: a child of ours that makes itself the
// subreaper of everything the program starts, so that a process the program leaves behind, even
// one in a session of its own (setsid), becomes the keeper's child instead of init's. At the time
// limit (or a stop, or the end of this program) the keeper kills the program's process group and
// then, until it has no child left, every child it has. The keeper is a fork of a program with
// threads: after the fork it makes nothing but plain system calls.

// What the keeper tells us, as two numbers a message.
enum KeeperWord : int { kNotStarted = 1, kEnded = 2, kAllKilled = 3 };

struct KeeperPlan {
  char* const* argv;         // the program's arguments
  const char* const* tries;  // the files argv[0] may be, in the order to try them
  size_t tryCount;
  const char* workFolder;  // nullptr: ours
  int input, output;       // its standard input, and output and error
  int control;             // read end: its closing (by us, or by our end) asks for the kill
  int report;              // write end: the keeper's words
};

void say(int fd, int word, int value) {
  const int message[2] = {word, value};
  ssize_t n;
  do {
    n = ::write(fd, message, sizeof message);
  } while (n < 0 && errno == EINTR);
}

// The number of a decimal name ("1234"), -1 when it is no number.
long numberOf(const char* name) {
  long n = 0;
  if (*name == '\0') return -1;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return -1;
    n = n * 10 + (*name - '0');
  }
  return n;
}

// The parent of a process from /proc/<pid>/stat (the field after the state, after the name in
// parentheses); -1 when it cannot be read.
long parentOf(long pid) {
  char path[48] = "/proc/";
  char digits[24];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + pid % 10);
    pid /= 10;
  } while (pid > 0);
  size_t at = 6;
  while (k > 0) path[at++] = digits[--k];
  const char tail[] = "/stat";
  for (const char c : tail) path[at++] = c;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[512];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  const char* close = nullptr;
  for (const char* c = text; *c != '\0'; ++c)
    if (*c == ')') close = c;
  if (close == nullptr) return -1;
  const char* c = close + 1;
  while (*c == ' ') ++c;
  while (*c != ' ' && *c != '\0') ++c;  // the state
  while (*c == ' ') ++c;
  long parent = 0;
  for (; *c >= '0' && *c <= '9'; ++c) parent = parent * 10 + (*c - '0');
  return parent;
}

// Kills every process whose parent is `self`.
void killChildrenOf(pid_t self) {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return;
  alignas(8) char entries[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, proc, entries, sizeof entries);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
      at += entry->d_reclen;
      const long pid = numberOf(entry->d_name);
      if (pid > 0 && parentOf(pid) == self) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
  }
  ::close(proc);
}

// Closes every descriptor from 3 up but the kept ones (ascending): the keeper holds none of
// ours (a pipe's other end, the database, a lock, a socket) for as long as the program runs.
void closeAllBut(const int (&kept)[4]) {
  unsigned from = 3;
  bool done = true;
  for (const int fd : kept) {
    if (fd < 0 || static_cast<unsigned>(fd) < from) continue;
    if (static_cast<unsigned>(fd) > from &&
        ::syscall(SYS_close_range, from, static_cast<unsigned>(fd) - 1, 0) != 0)
      done = false;
    from = static_cast<unsigned>(fd) + 1;
  }
  if (::syscall(SYS_close_range, from, ~0U, 0) != 0) done = false;
  if (done) return;
  // A kernel without close_range: the open descriptors as /proc lists them.
  const int list = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list < 0) return;
  alignas(8) char entries[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, list, entries, sizeof entries);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
      at += entry->d_reclen;
      const long fd = numberOf(entry->d_name);
      bool keep = fd < 3 || fd == list;
      for (const int k : kept) keep = keep || fd == k;
      if (!keep) ::close(static_cast<int>(fd));
    }
  }
  ::close(list);
}

// Reaps whatever has ended; true when `program` was among them (its status then in status).
bool reapEnded(pid_t program, int& status) {
  bool ended = false;
  for (;;) {
    int st = 0;
    const pid_t done = ::waitpid(-1, &st, WNOHANG);
    if (done <= 0) return ended;
    if (done == program) {
      status = st;
      ended = true;
    }
  }
}

[[noreturn]] void startProgram(const KeeperPlan& plan, const int (&quieted)[5]) {
  ::setpgid(0, 0);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (const int sig : quieted) ::sigaction(sig, &standard, nullptr);
  ::dup2(plan.input, 0);
  ::dup2(plan.output, 1);
  ::dup2(plan.output, 2);
  if (plan.workFolder != nullptr && ::chdir(plan.workFolder) != 0) {
    say(plan.report, kNotStarted, errno);
    ::_exit(127);
  }
  int why = ENOENT;
  for (size_t i = 0; i < plan.tryCount; ++i) {
    ::execve(plan.tries[i], plan.argv, environ);
    // As a PATH search does: a file that is not there, or not in a folder, lets the next one try.
    if (errno == EACCES) {
      why = EACCES;
    } else if (errno != ENOENT && errno != ENOTDIR) {
      why = errno;
      break;
    }
  }
  say(plan.report, kNotStarted, why);
  ::_exit(127);
}

[[noreturn]] void keep(const KeeperPlan& plan) {
  // Our terminal's and our own stop signals are for us: the keeper waits for our word.
  const int quieted[5] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int sig : quieted) ::sigaction(sig, &ignore, nullptr);
  int kept[4] = {plan.input, plan.output, plan.control, plan.report};
  for (int i = 1; i < 4; ++i)  // ascending, for closeAllBut
    for (int j = i; j > 0 && kept[j] < kept[j - 1]; --j) std::swap(kept[j], kept[j - 1]);
  closeAllBut(kept);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  const pid_t program = ::fork();
  if (program < 0) {
    say(plan.report, kNotStarted, errno);
    ::_exit(1);
  }
  if (program == 0) startProgram(plan, quieted);
  ::setpgid(program, program);
  ::close(plan.input);
  ::close(plan.output);

  int status = 0;
  for (;;) {
    if (reapEnded(program, status)) {
      say(plan.report, kEnded, status);
      ::_exit(0);
    }
    struct pollfd word = {plan.control, POLLIN, 0};
    if (::poll(&word, 1, 20) > 0) break;  // closed: the time is up, or we were stopped or ended
  }
  ::kill(-program, SIGKILL);
  const pid_t self = ::getpid();
  for (;;) {
    killChildrenOf(self);
    reapEnded(program, status);
    if (::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD) break;
    const struct timespec pause = {0, 2000000};
    ::nanosleep(&pause, nullptr);
  }
  say(plan.report, kAllKilled, 0);
  ::_exit(0);
}

// The files a program name may be: itself when it holds a "/", else the name in each folder of
// PATH, as posix_spawnp looks for it.
std::vector<std::string> programFiles(const std::string& name) {
  if (name.find('/') != std::string::npos) return {name};
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr && *path != '\0' ? path : "/bin:/usr/bin";
  std::vector<std::string> files;
  size_t from = 0;
  for (;;) {
    const size_t colon = folders.find(':', from);
    std::string folder = folders.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    if (folder.empty()) folder = ".";
    files.push_back(folder + "/" + name);
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return files;
}

}  // namespace

ProcessRunner::RunResult SpawnProcessRunner::runToEnd(const Run& run) {
  RunResult result;
  if (run.argv.empty() || run.argv[0].empty()) {
    result.error = "no program given";
    return result;
  }
  // All the keeper needs is made before the fork.
  std::vector<char*> args = argvPointers(run.argv);
  const std::vector<std::string> files = programFiles(run.argv[0]);
  std::vector<const char*> tries;
  for (const std::string& f : files) tries.push_back(f.c_str());
  const std::string out = run.outputFile.empty() ? std::string("/dev/null") : run.outputFile.string();
  const std::string folder = run.workFolder.string();

  const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int control[2] = {-1, -1}, report[2] = {-1, -1};
  const bool piped = ::pipe2(control, O_CLOEXEC) == 0 && ::pipe2(report, O_CLOEXEC) == 0;
  auto closeAll = [&] {
    for (const int fd : {input, output, control[0], control[1], report[0], report[1]})
      if (fd >= 0) ::close(fd);
  };
  if (input < 0 || output < 0 || !piped) {
    result.error = std::strerror(errno);
    closeAll();
    return result;
  }
  const KeeperPlan plan{args.data(), tries.data(), tries.size(), folder.empty() ? nullptr : folder.c_str(),
                        input,       output,       control[0],   report[1]};
  const pid_t keeper = ::fork();
  if (keeper < 0) {
    result.error = std::strerror(errno);
    closeAll();
    return result;
  }
  if (keeper == 0) keep(plan);
  for (int* fd : {&control[0], &report[1]}) {
    ::close(*fd);
    *fd = -1;
  }
  ::close(input);
  ::close(output);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run.timeoutMs);
  Outcome cut = Outcome::Exited;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(keeper, &status, WNOHANG);
    if (done == keeper) break;
    if (done < 0 && errno != EINTR) break;
    const bool late = std::chrono::steady_clock::now() >= deadline;
    if (late || (run.stopWhen && run.stopWhen())) {
      cut = late ? Outcome::TimedOut : Outcome::Stopped;
      ::close(control[1]);  // the keeper kills the program and all it started, then ends
      control[1] = -1;
      while (::waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    if (run.whileWaiting) run.whileWaiting();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (control[1] >= 0) ::close(control[1]);

  // The keeper's words, up to its end (no program of the run holds the pipe: it closes on exec).
  int word[2] = {0, 0};
  bool notStarted = false, ended = false;
  int why = 0, programStatus = 0;
  for (;;) {
    const ssize_t n = ::read(report[0], word, sizeof word);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof word)) break;
    if (word[0] == kNotStarted) {
      notStarted = true;
      why = word[1];
    } else if (word[0] == kEnded) {
      ended = true;
      programStatus = word[1];
    }
  }
  ::close(report[0]);

  if (notStarted) {
    result.outcome = Outcome::NotStarted;
    result.error = std::strerror(why);
  } else if (cut != Outcome::Exited) {
    result.outcome = cut;
  } else if (ended && WIFEXITED(programStatus)) {
    result.outcome = Outcome::Exited;
    result.exitCode = WEXITSTATUS(programStatus);
  } else {
    result.outcome = Outcome::Killed;
  }
  return result;
}

ProcessRunner::RunResult RecordingProcessRunner::runToEnd(const Run& run) {
  started.push_back(run.argv);
  RunResult r;
  if (!run.argv.empty() && std::find(failing.begin(), failing.end(), run.argv[0]) != failing.end()) {
    r.error = "No such file or directory";
    return r;
  }
  r.outcome = Outcome::Exited;
  r.exitCode = 0;
  return r;
}

bool RecordingProcessRunner::startDetached(const std::vector<std::string>& argv, std::string& error) {
  started.push_back(argv);
  if (!argv.empty() && std::find(failing.begin(), failing.end(), argv[0]) != failing.end()) {
    error = "No such file or directory";
    return false;
  }
  error.clear();
  return true;
}

std::shared_ptr<ProcessRunner> defaultProcessRunner() { return std::make_shared<SpawnProcessRunner>(); }

namespace {
std::vector<std::string> splitAtBlanks(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}
}  // namespace

std::vector<std::string> textEditorCommand(const std::string& file) {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    std::vector<std::string> argv = splitAtBlanks(value);
    if (argv.empty()) continue;
    argv.push_back(file);
    return argv;
  }
  return {"xdg-open", file};
}

std::vector<std::string> openCommand(const std::string& target) { return {"xdg-open", target}; }

std::vector<std::string> splitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace fw
