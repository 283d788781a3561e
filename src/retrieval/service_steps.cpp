#include "retrieval/service_steps.h"

#include <algorithm>
#include <utility>

#include "retrieval/get_url.h"

namespace fw {

void notify(ServiceContext& x, const std::string& text) {
  if (x.BatchMode)
    x.host.log(text);
  else
    x.ui.msgBox(text);
}

net::TransferLimits downloadLimits(const RetrievalState& state) {
  constexpr double kLongestSeconds = 86400;
  constexpr double kLargestMegabytes = 1048576;
  net::TransferLimits limits;
  if (state.DownloadTimeLimitSeconds > 0)
    limits.totalMs = static_cast<int32_t>(std::min(state.DownloadTimeLimitSeconds, kLongestSeconds) * 1000);
  if (state.DownloadSizeLimitMegabytes > 0)
    limits.maxBytes = static_cast<int64_t>(std::min(state.DownloadSizeLimitMegabytes, kLargestMegabytes) *
                                           kBytesPerMegabyte);
  return limits;
}

}  // namespace fw
