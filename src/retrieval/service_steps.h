#pragma once
// Steps several data services take alike over their context: a message the user must see.
#include <string>

#include "platform/net/net.h"
#include "session/service_context.h"

namespace fw {

// A message the user must see: a box when interactive; in batch nobody can click, so the text
// goes to the error log instead.
void notify(ServiceContext& x, const std::string& text);

// Says in the error log that a service's line took another road than the one it names, once a
// run for each `road` (never once a line).
void sayRoadOnce(ServiceContext& x, const std::string& road, const std::string& text);

}  // namespace fw
