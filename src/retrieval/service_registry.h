#pragma once
// The registry's list of the program's web and FTP data services: one line per service, whose
// entry its own file declares. A new service is its pair of files, its line here and its tests.
#include <vector>

#include "session/data_services.h"

namespace fw {

// Every web data service, in the order their server keys are written to the setup file.
std::vector<DataService> webDataServices();
// The program's whole registry: the web data services, then the computations.
std::vector<DataService> programDataServices();

}  // namespace fw
