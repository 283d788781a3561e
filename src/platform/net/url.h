#pragma once
// Addresses read by libcurl's URL API, never by their text: a link a reply hands over is resolved
// against the address of the reply it came in, and servers are compared by their parsed parts.
#include <optional>
#include <string>

namespace fw::net {

// The parts of an absolute address. Scheme and host in lower case; the port always given (the
// scheme's own when the address names none), so that "https://h" and "https://h:443" agree.
struct UrlParts {
  std::string url;  // the whole address as libcurl writes it
  std::string scheme, host, port;
  std::string pathAndQuery;  // "/path" and "?query" when there is one
  bool userInfo = false;     // the address names a user or a password
};

// The address `reference` names when read at `base` (RFC 3986): an absolute address stands as it
// is, a relative one ("?cursor=x", "next", "/items", "//host/items") takes what it leaves out from
// `base`. Nothing when `base` is no absolute address or `reference` cannot be read as one.
std::optional<UrlParts> resolveUrl(const std::string& base, const std::string& reference);

// The same scheme, host and port.
bool sameServer(const UrlParts& a, const UrlParts& b);

}  // namespace fw::net
