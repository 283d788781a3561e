#pragma once
// Steps several data services take alike over their context: a message the user must see, a
// download together with whether it failed, and the bounds every download is held to.
#include <string>

#include "platform/net/net.h"
#include "session/service_context.h"

namespace fw {

// A message the user must see: a box when interactive; in batch nobody can click, so the text
// goes to the error log instead.
void notify(ServiceContext& x, const std::string& text);

// A download and what became of it.
struct Download {
  UrlReply reply;
  bool failed = false;    // not opened, not received, or cut short: LastError says why
  bool cutShort = false;  // it began (an HTTP status came) but did not arrive whole
};
// Downloads the URL through the host. The host says why a download failed in LastError (and
// hands back an empty text), so a download that wrote LastError failed; one that did not leaves
// LastError as it was.
Download download(ServiceContext& x, const std::string& url, bool reload = false,
                  const net::RequestHeaders& headers = {});

// The bounds of every download: "Download Time Limit=" (seconds) and "Download Size Limit="
// (megabytes) of the setup file, else the download layer's defaults.
net::TransferLimits downloadLimits(const RetrievalState& state);

}  // namespace fw
