#pragma once
// The condition of an IF line, evaluated in a script control.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/vb/date.h"

namespace fw {
class ScriptControl;
}

namespace fw::compute {

// Evaluates expression in script (reset by the caller) with P1 bound to seriesValue when the
// condition reads a series (nothing: it names none) and D to the day number when the expression
// names D. A true condition answers the count after the first "-" of action ("SKIP-3" gives 3),
// else the condition's own whole value (True is -1); a false one answers 0.
int32_t IfCheck(ScriptControl& script, const std::optional<double>& seriesValue, vb::VbDate day,
                const std::string& action, const std::string& expression);

}  // namespace fw::compute
