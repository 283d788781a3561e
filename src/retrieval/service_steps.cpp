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

void sayRoadOnce(ServiceContext& x, const std::string& road, const std::string& text) {
  if (x.state.RoadsSaid.insert(road).second) x.host.log(text);
}

}  // namespace fw
