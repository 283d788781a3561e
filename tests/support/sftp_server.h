#pragma once
// A real SFTP server on 127.0.0.1 for the tests: Debian's OpenSSH sshd (openssh-server) started
// from an argument vector with a configuration of its own in a temporary folder (its own host
// key, a free port, the internal SFTP server, key login only) and stopped by its process id.
//
// The account is the user the tests run as, logging in with a key made for the server: sshd can
// only let in the user it runs as unless it runs as root, and it reads no password of a user when
// it does not run as root. Run as root (a fresh CI machine), sshd needs its privilege-separation
// folder /run/sshd, which the package's service would make: the server makes it when missing.
#include <filesystem>
#include <string>

namespace fw::testing {

class LoopbackSftpServer {
 public:
  LoopbackSftpServer();
  ~LoopbackSftpServer();
  LoopbackSftpServer(const LoopbackSftpServer&) = delete;
  LoopbackSftpServer& operator=(const LoopbackSftpServer&) = delete;

  // False when the server could not be started; whyNot() says why (sshd not installed, ...).
  bool running() const { return port_ > 0; }
  const std::string& whyNot() const { return whyNot_; }
  int port() const { return port_; }

  // The folder the server's files are in (empty at first; a test writes into it).
  const std::filesystem::path& files() const { return files_; }
  // "sftp://127.0.0.1:<port><files folder>": the address of the files folder.
  std::string base() const;
  // The account: the user the tests run as, its private key, and a known_hosts file holding the
  // server's host key.
  const std::string& user() const { return user_; }
  std::filesystem::path keyFile() const { return folder_ / "client_key"; }
  std::filesystem::path knownHosts() const { return folder_ / "known_hosts"; }
  // A known_hosts line for the server's address with another host key (an impostor's view).
  std::string otherHostKeyLine() const;

 private:
  bool start();
  std::filesystem::path folder_;
  std::filesystem::path files_;
  std::string user_;
  std::string whyNot_;
  int pid_ = -1;
  int port_ = 0;
};

// Skips the current test, with the reason, when no SFTP server can be started here.
#define FW_REQUIRE_SFTP(server)                     \
  do {                                              \
    if (!(server).running()) GTEST_SKIP() << (server).whyNot(); \
  } while (0)

}  // namespace fw::testing
