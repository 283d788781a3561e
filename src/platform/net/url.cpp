#include "platform/net/url.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace fw::net {

namespace {

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

// A part of the address; empty when it has none.
std::string part(CURLU* u, CURLUPart which, unsigned int flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, which, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string out = text;
  curl_free(text);
  return out;
}

bool has(CURLU* u, CURLUPart which) {
  char* text = nullptr;
  const CURLUcode rc = curl_url_get(u, which, &text, 0);
  if (text) curl_free(text);
  return rc == CURLUE_OK;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::optional<UrlParts> resolveUrl(const std::string& base, const std::string& reference) {
  UrlHandle u(curl_url());
  if (!u) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // With an address in the handle, a relative one is resolved against it.
  if (curl_url_set(u.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) return std::nullopt;
  UrlParts p;
  p.url = part(u.get(), CURLUPART_URL);
  p.scheme = lower(part(u.get(), CURLUPART_SCHEME));
  p.host = lower(part(u.get(), CURLUPART_HOST));
  p.port = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  p.pathAndQuery = part(u.get(), CURLUPART_PATH);
  if (const std::string query = part(u.get(), CURLUPART_QUERY); !query.empty()) p.pathAndQuery += "?" + query;
  p.userInfo = has(u.get(), CURLUPART_USER) || has(u.get(), CURLUPART_PASSWORD);
  if (p.url.empty() || p.scheme.empty() || p.host.empty()) return std::nullopt;
  return p;
}

bool sameServer(const UrlParts& a, const UrlParts& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace fw::net
