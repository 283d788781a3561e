#include "compute/estimated_spans.h"

#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "session/session.h"

namespace fw::compute {

namespace {

// Stretches the log names one by one.
constexpr size_t kSpansSaid = 3;

}  // namespace

std::string restsOnEstimates(const std::string& input) {
  return input + " stored as estimates (source " + vb::CStr(int32_t{kEstimatedSource}) + ")";
}

void EstimatedSpansBuilder::row(vb::VbDate t, const std::vector<std::string>& restsOn) {
  if (restsOn.empty() && open_.empty()) return;
  std::map<std::string, size_t> open;
  for (const std::string& why : restsOn) {
    if (open.count(why) != 0) continue;
    const auto it = open_.find(why);
    if (it != open_.end()) {
      spans_[it->second].last = t;
      open[why] = it->second;
    } else {
      spans_.push_back({t, t, why});
      open[why] = spans_.size() - 1;
    }
  }
  open_ = std::move(open);
}

void sayEstimates(Session& s, const std::string& dsid, const std::string& what, const EstimatedSpans& spans) {
  auto say = [&s](const std::string& text) {
    s.errlog.writeLine(text);
    logPaneLine(s, text);
  };
  auto when = [](vb::VbDate t) { return vb::Format(t, "mm/dd/yyyy hh:mm"); };
  for (size_t k = 0; k < spans.size() && k < kSpansSaid; ++k)
    say(dsid + ": the " + what + " values from " + when(spans[k].first) + " to " + when(spans[k].last) +
        " rest on " + spans[k].restsOn + ": they are estimates, stored with source " +
        vb::CStr(int32_t{kEstimatedSource}) + ".");
  if (spans.size() > kSpansSaid)
    say(dsid + ": " + vb::CStr(static_cast<int32_t>(spans.size() - kSpansSaid)) + " more stretches of " +
        what + " values are estimates like them.");
}

}  // namespace fw::compute
