/*
 * Binds P1 and D in the script control, evaluates the condition, and turns a true result into the
 * count written in the action text.
 */
#include "compute/if_check.h"

#include "platform/script/script_control.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"

namespace fw::compute {

int32_t IfCheck(ScriptControl& script, const std::optional<double>& seriesValue, vb::VbDate day,
                const std::string& action, const std::string& expression) {
  if (seriesValue) script.ExecuteStatement("P1=" + vb::CStr(*seriesValue));
  // Any letter D in the expression, in either case, binds D.
  if (vb::InStr(vb::UCase(expression), "D") > 0)
    script.ExecuteStatement("D=" + vb::CStr(static_cast<int32_t>(vb::Int(day))));
  const int32_t result = vb::CInt(script.Eval(expression).toDouble());
  if (result == 0) return 0;
  const int dash = vb::InStr(action, "-");
  // For "SKIP-", Val reads an empty string, so a true condition answers 0.
  if (dash > 0) return vb::CInt(vb::Val(vb::Mid(action, dash + 1)));
  return result;
}

}  // namespace fw::compute
