/*
 * Fills a session with the program's own parts. joinProgramParts wires the main window's handlers
 * and stores the start-up links, the radar batch and the graph window in the session's services.
 * installProgramServices adds the compute, model and web services and the radar hooks built on the
 * session. Each call replaces whatever those service pointers held before.
 */
#include "app/program_parts.h"

#include <memory>

#include "app/graph_window.h"
#include "app/main_options.h"
#include "app/radar_form_hooks.h"
#include "app/startup_links.h"
#include "compute/compute_services.h"
#include "models/model_services.h"
#include "radar/radar_batch.h"
#include "retrieval/web_services.h"
#include "session/session.h"

namespace fw {

void joinProgramParts(Session& s) {
  main_options::connect(s);
  s.services.links = std::make_shared<ProgramLinks>();
  s.services.radar = std::make_shared<RadarBatch>();
  s.services.graphWindow = std::make_shared<ProgramGraphWindow>();
}

void installProgramServices(Session& s) {
  installComputeServices(s);
  installModelServices(s);
  installWebServices(s);
  s.services.radarHooks = std::make_shared<RadarFormHooks>(s);  // the radar window and the nowcast
}

}  // namespace fw
