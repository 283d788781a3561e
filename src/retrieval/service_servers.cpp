#include "retrieval/service_servers.h"

#include <algorithm>
#include <cctype>

#include "platform/vb/error.h"
#include "platform/vb/strings.h"
#include "retrieval/service_accounts.h"
#include "session/session.h"

namespace fw {

namespace {

// A folder of an SFTP address: "/" and then letters, digits and "/._-~" (no "//", no "..").
bool isFolderPath(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.find("//") != std::string::npos ||
      path.find("..") != std::string::npos)
    return false;
  for (const char ch : path) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (!std::isalnum(c) && c != '/' && c != '.' && c != '_' && c != '-' && c != '~') return false;
  }
  return true;
}

// Scheme, "://" and a host with an optional port: nothing the request path could be confused with.
// A service reached with an account may also be "sftp://", with the folder its files are in.
bool isServerBase(std::string value, bool account) {
  const std::size_t sep = value.find("://");
  if (sep == std::string::npos) return false;
  const std::string scheme = vb::LCase(value.substr(0, sep));
  if (account && scheme == "sftp") {
    const std::size_t folder = value.find('/', sep + 3);
    if (folder != std::string::npos) {
      if (!isFolderPath(value.substr(folder))) return false;
      value.erase(folder);
    }
  } else if (scheme != "http" && scheme != "https" && scheme != "ftp") {
    return false;
  }
  const std::string hostPort = value.substr(sep + 3);
  if (hostPort.empty()) return false;
  std::size_t hostEnd = hostPort.size();
  if (hostPort[0] == '[') {  // an IPv6 address
    hostEnd = hostPort.find(']');
    if (hostEnd == std::string::npos || hostEnd < 2) return false;
    ++hostEnd;
  } else {
    hostEnd = std::min(hostEnd, hostPort.find(':'));
    if (hostEnd == 0) return false;
    for (std::size_t i = 0; i < hostEnd; ++i) {
      const unsigned char c = static_cast<unsigned char>(hostPort[i]);
      if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
    }
  }
  if (hostEnd == hostPort.size()) return true;
  if (hostPort[hostEnd] != ':' || hostEnd + 1 == hostPort.size()) return false;
  for (std::size_t i = hostEnd + 1; i < hostPort.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(hostPort[i]))) return false;
  return true;
}

}  // namespace

const ServiceServer* findServiceServer(const std::string& service) {
  for (const ServiceServer& row : serviceServers())
    if (service == row.service) return &row;
  return nullptr;
}

std::string serverBase(const Session& s, const std::string& service) {
  return serverBase(s.retrieval, service);
}

std::string serverBase(const RetrievalState& state, const std::string& service) {
  // A service the program's registry does not list (one a test adds) has the setting its key read.
  if (auto it = state.ServerSettings.find(service); it != state.ServerSettings.end()) return it->second;
  const ServiceServer* row = findServiceServer(service);
  if (!row) throw vb::Error(vb::err::InvalidProcedureCall, "no server is known for the service " + service);
  return row->defaultBase;
}

std::string serverKeyText(const ServiceServer& row) {
  return std::string(row.service) + " Server=";
}

void readServerSetting(Session& s, const ServiceServer& row, const std::string& value) {
  std::string base = vb::Trim(value);
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!isServerBase(base, row.account)) {
    // The value may hold an account ("user:password@host"): it is shown masked.
    notify(s, serverKeyText(row) + maskServiceSecrets(s.retrieval, value) + " is not a server address (" +
                  (row.account ? "http://, https://, ftp:// or sftp://" : "http://, https:// or ftp://") +
                  " and a host); " + row.service + " requests go to " + row.defaultBase + ".");
    s.retrieval.ServerSettings.erase(row.service);
    return;
  }
  s.retrieval.ServerSettings[row.service] = base;
}

bool downloadCopyExempt(const Session& s, const std::string& url) {
  const std::string lowerUrl = vb::LCase(url);
  for (const ServiceServer& row : serviceServers()) {
    if (!row.noDownloadCopy) continue;
    const std::string base = vb::LCase(serverBase(s, row.service));
    if (lowerUrl.compare(0, base.size(), base) == 0) return true;
  }
  return false;
}

bool overSftp(const RetrievalState& state, const std::string& service) {
  return vb::LCase(vb::Left(serverBase(state, service), 7)) == "sftp://";
}

}  // namespace fw
