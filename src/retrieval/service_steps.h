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

// The bounds of every download: "Download Time Limit=" (seconds) and "Download Size Limit="
// (megabytes) of the setup file, else the download layer's defaults.
net::TransferLimits downloadLimits(const RetrievalState& state);

}  // namespace fw
