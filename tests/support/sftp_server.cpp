#include "support/sftp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/loopback_services.h"

extern char** environ;

namespace fw::testing {

namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kKeygen = "/usr/bin/ssh-keygen";

// Runs a program from an argument vector and waits for it; its output goes to /dev/null.
bool runQuietly(std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A port on 127.0.0.1 that nothing listens on now.
int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

bool accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

std::string firstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// "ssh-ed25519 AAAA..." of a public key file (its comment left out).
std::string keyOf(const std::filesystem::path& publicKey) {
  std::istringstream in(firstLine(publicKey));
  std::string type, key;
  in >> type >> key;
  return type + " " + key;
}

}  // namespace

LoopbackSftpServer::LoopbackSftpServer() {
  keepLoopbackOffProxies();
  if (access(kSshd, X_OK) != 0 || access(kKeygen, X_OK) != 0) {
    whyNot_ = std::string("no SFTP server here: ") + kSshd + " or " + kKeygen +
              " is missing (scripts/setup.sh installs openssh-server)";
    return;
  }
  if (const passwd* pw = getpwuid(geteuid())) user_ = pw->pw_name;
  if (user_.empty()) {
    whyNot_ = "no SFTP server here: the user the tests run as has no name";
    return;
  }
  // Run as root, sshd wants the folder its unprivileged child is shut into.
  if (geteuid() == 0 && mkdir("/run/sshd", 0755) != 0 && errno != EEXIST) {
    whyNot_ = "no SFTP server here: /run/sshd cannot be made";
    return;
  }
  std::string templ = (std::filesystem::temp_directory_path() / "fw_sftp_XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) {
    whyNot_ = "no SFTP server here: no temporary folder";
    return;
  }
  folder_ = templ;
  files_ = folder_ / "files";
  std::filesystem::create_directories(files_);
  for (const char* key : {"host_key", "client_key", "other_host_key"})
    if (!runQuietly({kKeygen, "-q", "-t", "ed25519", "-N", "", "-f", (folder_ / key).string()})) {
      whyNot_ = "no SFTP server here: ssh-keygen could not make its keys";
      return;
    }
  std::filesystem::copy_file(folder_ / "client_key.pub", folder_ / "authorized_keys");
  for (int attempt = 0; attempt < 5 && !running(); ++attempt)
    if (!start()) break;
}

bool LoopbackSftpServer::start() {
  const int port = freePort();
  if (port <= 0) {
    whyNot_ = "no SFTP server here: no free port";
    return false;
  }
  {
    std::ofstream config(folder_ / "sshd_config");
    config << "Port " << port << "\n"
           << "ListenAddress 127.0.0.1\n"
           << "HostKey " << (folder_ / "host_key").string() << "\n"
           << "PidFile " << (folder_ / "sshd.pid").string() << "\n"
           << "AuthorizedKeysFile " << (folder_ / "authorized_keys").string() << "\n"
           << "AllowUsers " << user_ << "\n"
           << "PubkeyAuthentication yes\n"
           << "PasswordAuthentication no\n"
           << "KbdInteractiveAuthentication no\n"
           << "UsePAM no\n"
           << "StrictModes no\n"
           << "PermitRootLogin prohibit-password\n"
           << "UseDNS no\n"
           << "PrintMotd no\n"
           << "Subsystem sftp internal-sftp\n"
           << "LogLevel ERROR\n";
  }
  {
    std::ofstream known(folder_ / "known_hosts");
    known << "[127.0.0.1]:" << port << " " << keyOf(folder_ / "host_key.pub") << "\n";
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string log = (folder_ / "sshd.log").string();
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // sshd must be started by its absolute path; -D keeps it in the foreground (its process id is
  // the one stopped), -e sends its complaints to the log file.
  std::vector<std::string> args = {kSshd, "-D", "-e", "-f", (folder_ / "sshd_config").string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, kSshd, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    whyNot_ = "no SFTP server here: sshd could not be started";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // It ended: another program may have taken the port; the caller tries another one.
      whyNot_ = "no SFTP server here: sshd ended at once (" + firstLine(log) + ")";
      return true;
    }
    if (accepts(port)) {
      pid_ = pid;
      port_ = port;
      whyNot_.clear();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  whyNot_ = "no SFTP server here: sshd did not listen within 10 s";
  return false;
}

LoopbackSftpServer::~LoopbackSftpServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::string LoopbackSftpServer::base() const {
  return "sftp://127.0.0.1:" + std::to_string(port_) + files_.string();
}

std::string LoopbackSftpServer::otherHostKeyLine() const {
  return "[127.0.0.1]:" + std::to_string(port_) + " " + keyOf(folder_ / "other_host_key.pub");
}

}  // namespace fw::testing
