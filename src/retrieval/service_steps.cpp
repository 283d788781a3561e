#include "retrieval/service_steps.h"

#include <algorithm>
#include <utility>

namespace fw {

void notify(ServiceContext& x, const std::string& text) {
  if (x.BatchMode)
    x.host.log(text);
  else
    x.ui.msgBox(text);
}

}  // namespace fw
