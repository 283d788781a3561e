#include "retrieval/service_accounts.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/db/connection_string.h"
#include "platform/vb/strings.h"
#include "retrieval/percent_encode.h"

namespace fw {

namespace {

const ServiceAccount* accountOf(const RetrievalState& state, const std::string& service) {
  const auto it = state.Accounts.find(service);
  return it == state.Accounts.end() ? nullptr : &it->second;
}

std::string defaultKnownHosts() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return (std::filesystem::path(home) / ".ssh" / "known_hosts").string();
}

bool isFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string needsAccountText(const std::string& service) {
  return service + " needs an account: see the README's services table";
}

net::Login serviceLogin(const RetrievalState& state, const std::string& service) {
  net::Login login;
  const ServiceAccount* account = accountOf(state, service);
  if (account == nullptr || account->User.empty()) return login;
  login.user = account->User;
  login.password = account->Password;
  login.keyFile = account->KeyFile;
  login.knownHosts = account->KnownHosts.empty() ? defaultKnownHosts() : account->KnownHosts;
  return login;
}

std::string accountProblem(const RetrievalState& state, const std::string& service) {
  const net::Login login = serviceLogin(state, service);
  const std::string key = "\"" + service;
  if (login.user.empty()) return needsAccountText(service) + " (" + key + " User=\" is not given)";
  if (login.password.empty() && login.keyFile.empty())
    return needsAccountText(service) + " (neither " + key + " Password=\" nor " + key + " Key File=\" is given)";
  if (!login.keyFile.empty() && !isFile(login.keyFile))
    return needsAccountText(service) + " (" + key + " Key File=\" names " + login.keyFile + ", which is not a file)";
  if (!isFile(login.knownHosts))
    return service + "'s SFTP server cannot be checked: the known-hosts file " +
           (login.knownHosts.empty() ? std::string("(~/.ssh/known_hosts)") : login.knownHosts) +
           " is not there; see the README's services table";
  return {};
}

std::string sftpOpenFailureText(const RetrievalState& state, const std::string& service, net::OpenFailure why,
                                const std::string& openError, const std::string& file) {
  const std::string said = openError.empty() ? std::string() : " (" + maskServiceSecrets(state, openError) + ")";
  switch (why) {
    case net::OpenFailure::Login:
      return service + "'s SFTP server did not accept the account of \"" + service + " User=\"" + said + "; " +
             needsAccountText(service);
    case net::OpenFailure::HostKey:
      return service + "'s SFTP server did not show the host key of the known-hosts file " +
             serviceLogin(state, service).knownHosts + said +
             "; nothing was sent to it. See the README's services table";
    case net::OpenFailure::Missing:
      // The server answered and let the account in: it is there, the file is not.
      return noFileText(state, service, openError, file);
    default:
      return service + "'s SFTP server could not be reached" + said;
  }
}

std::string noFileText(const RetrievalState& state, const std::string& service, const std::string& openError,
                       const std::string& file) {
  const std::string said =
      openError.empty() ? std::string() : " (" + maskServiceSecrets(state, openError) + ")";
  return service + ": no file " + (file.empty() ? std::string("of that name") : file) + " on the server" +
         said;
}

std::string maskServiceSecrets(const RetrievalState& state, const std::string& text) {
  std::vector<std::string> secrets = state.own.secrets();
  for (const auto& [service, account] : state.Accounts) secrets.push_back(account.Password);
  // A key sent in a query is sent percent-encoded: that form is masked too.
  const std::size_t given = secrets.size();
  for (std::size_t i = 0; i < given; ++i) secrets.push_back(percentEncode(secrets[i]));
  return db::maskSecrets(text, std::move(secrets));
}

}  // namespace fw
