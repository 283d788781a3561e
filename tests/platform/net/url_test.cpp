// Addresses read by the URL API: a reference resolved at the address it was found at, and the
// parts servers are compared by.
#include "platform/net/url.h"

#include <gtest/gtest.h>

#include <string>

namespace fw::net {
namespace {

TEST(Url, AReferenceIsResolvedAtItsPageAndServersAreComparedByTheirParts) {
  const std::string page = "https://api.example.gov/ogcapi/items?limit=10";
  struct Case {
    std::string reference, url, host, port;
    bool userInfo = false;
  } cases[] = {
      {"?cursor=x", "https://api.example.gov/ogcapi/items?cursor=x", "api.example.gov", "443"},
      {"next?cursor=x", "https://api.example.gov/ogcapi/next?cursor=x", "api.example.gov", "443"},
      {"/root", "https://api.example.gov/root", "api.example.gov", "443"},
      {"//Other.Example:8080/a", "https://Other.Example:8080/a", "other.example", "8080"},
      {"@localhost:99/x", "https://api.example.gov/ogcapi/@localhost:99/x", "api.example.gov", "443"},
      {".evil.example/x", "https://api.example.gov/ogcapi/.evil.example/x", "api.example.gov", "443"},
      {"http://u:p@api.example.gov/x", "http://u:p@api.example.gov/x", "api.example.gov", "80", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    const std::optional<UrlParts> p = resolveUrl(page, c.reference);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->url, c.url);
    EXPECT_EQ(p->host, c.host);
    EXPECT_EQ(p->port, c.port);
    EXPECT_EQ(p->userInfo, c.userInfo);
  }
  // The scheme's own port is the port an address names without one.
  EXPECT_TRUE(sameServer(*resolveUrl(page, "https://API.example.gov:443/x"), *resolveUrl(page, page)));
  EXPECT_FALSE(sameServer(*resolveUrl(page, "http://api.example.gov/x"), *resolveUrl(page, page)));
  EXPECT_FALSE(resolveUrl("not an address", "?x"));
  EXPECT_FALSE(resolveUrl(page, "http://exa mple.gov/"));
}

}  // namespace
}  // namespace fw::net
