#pragma once
// What the program installs of the retrieval floor: the web data services' registry entries, the
// hourly reference ET the weather rows are handed to, and the internet session over libcurl.
#include <optional>
#include <string>

#include "session/retrieval_state.h"
#include "session/services.h"

namespace fw {

// The program's hourly reference ET of a weather row (date first, the columns counted from 1):
// compute's EToHourly, with the inputs read up to the last of the leading columns given.
std::optional<std::string> hourlyEtOfRow(Session& s, const EtHourRow& row);

// The hourly reference ET service over hourlyEtOfRow.
class ComputedHourlyEt : public HourlyEt {
 public:
  bool available() const override { return true; }
  std::optional<std::string> hour(Session& s, const EtHourRow& row) override { return hourlyEtOfRow(s, row); }
};

// Installs the web data services, the hourly reference ET and the internet session (over libcurl,
// waits calling the window's DoEvents) into the session's services. Both program paths (window
// and headless) call it.
void installWebServices(Session& s);

}  // namespace fw
