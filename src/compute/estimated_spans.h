#pragma once
// The stretches of a computation's values that are estimates, gathered row by row, and the error
// log's lines about them. A value keeps the weakest mark of what it rests on: a routed, summed or
// rated value over an input filled across a gap, over an input's estimates (stored with
// kEstimatedSource) or over an input's value carried over a gap is an estimate itself.
#include <map>
#include <string>
#include <vector>

#include "platform/vb/date.h"
#include "session/source_call.h"

namespace fw {
struct Session;
}  // namespace fw

namespace fw::compute {

// What a value rests on when its input was filled on a straight line across a gap, and when its
// input was stored as estimates (`input` names it: "an inflow", "P1 1901").
inline constexpr const char* kRestsOnFilledGap = "an input filled on a straight line across a gap";
std::string restsOnEstimates(const std::string& input);

// The rows of a result in time order, each with what it rests on (nothing for a value that is no
// estimate): a row that rests on what the row before rested on extends that stretch; a row without
// it ends the stretch. A row resting on two things is in two stretches.
class EstimatedSpansBuilder {
 public:
  void row(vb::VbDate t, const std::vector<std::string>& restsOn);
  const EstimatedSpans& spans() const { return spans_; }
  EstimatedSpans take() { return std::move(spans_); }

 private:
  EstimatedSpans spans_;
  std::map<std::string, size_t> open_;  // what the last row rested on: its stretch
};

// Says the stretches in the error log and the log pane ("-1902: the routed values from ... to ...
// rest on an input filled on a straight line across a gap: they are estimates, stored with source
// 40."), the first three of them and how many more. `what` is "routed", "computed" or "rated".
void sayEstimates(Session& s, const std::string& dsid, const std::string& what, const EstimatedSpans& spans);

}  // namespace fw::compute
