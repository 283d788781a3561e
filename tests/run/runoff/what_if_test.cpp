// The checks a What-If run passes before its first trace.
#include "run/runoff/what_if.h"

#include <gtest/gtest.h>

#include "session/session.h"
#include "support/test_session.h"

namespace fw {
namespace {

// A count of traces no trace number of the model-run tables can reach is refused at the start,
// naming the largest count taken, instead of numbering traces past 32767.
TEST(WhatIfStart, TracesPastTheLargestTraceNumberAreRefused) {
  struct Case {
    int32_t traces;
    std::string error;
  } cases[] = {
      {2000000000,
       "What-If Traces must be 1 to 32767, the largest count the model-run tables number; 2000000000 is "
       "not."},
      {32768,
       "What-If Traces must be 1 to 32767, the largest count the model-run tables number; 32768 is not."},
      {0, "What-If Traces must be 1 to 32767, the largest count the model-run tables number; 0 is not."},
      {32767, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.traces);
    testing::TestSession t;
    t.s.wizard.WhatIf.Coefficient = 3;
    t.s.wizard.WhatIf.StepFactor = 1.1;
    t.s.wizard.WhatIf.Traces = c.traces;
    RunContext ctx;
    LineState line;
    const std::optional<Move> move = whatIfStart(t.s, ctx, line);
    EXPECT_EQ(line.StationError, c.error);
    EXPECT_EQ(move.has_value(), !c.error.empty());
    EXPECT_EQ(t.s.wizard.WhatIf.Coefficient != 0, c.error.empty());
  }
}

}  // namespace
}  // namespace fw
