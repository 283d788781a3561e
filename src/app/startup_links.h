#pragma once
// The program's own start-up links: the setup read, the run, the last run's time from the
// database, the compaction and the release of the main connection.
#include "session/startup_state.h"

namespace fw {

class ProgramLinks : public StartupLinks {
 public:
  void setupdata(Session& s) override;
  void runstations(Session& s) override;
  // Read over a second, read-only connection that is closed again; nothing when there is no such
  // row or the database cannot be opened.
  std::optional<vb::VbDate> lastRunTime(Session& s) override;
  void CompactRepair(Session& s) override;
  void releaseDatabase(Session& s) override;
};

}  // namespace fw
