/*
 * A Triples[1] formula shorter than two characters clears FormulaUsesN; a line still using N gets
 * zero parameter counters and shift "0".
 */
#include "retrieval/line_steps.h"

#include "platform/vb/strings.h"

namespace fw {

void formulaRule(LineSource& line) {
  if (vb::Len(line.Triples[1].formula) < 2) line.FormulaUsesN = false;
  if (line.FormulaUsesN) {
    line.ParameterTotal = 0;
    line.ParameterCount = 0;
    line.Triples[1].shift.assign(1, '0');
  }
}

}  // namespace fw
