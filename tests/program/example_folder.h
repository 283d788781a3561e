#pragma once
// The example folder as the program tests run it: a copy of example/ whose setup file asks the
// tests' local servers, run on the clock the example's stations keep.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/loopback_services.h"
#include "support/test_session.h"

namespace fw::testing {

inline const std::filesystem::path kExampleFolder = std::filesystem::path(FLUMEWRIGHT_SOURCE_DIR) / "example";

// Every file under example/services at its request path; a folder's "index" file answers for the
// folder, asked with or without its closing "/" ("/nwis/iv/?sites=" and ".../items?f=json"), as
// the example's own server answers both.
void serveExampleServices(LoopbackHttpServer& http);

// The zone the example's stations keep, as the notes of its setup file name it ("TZ=<zone>");
// empty when they name none.
std::string exampleZone();

// The DSIDs of the example's station lines (not its comments and IF lines).
std::vector<int32_t> exampleLineDsids();

// A copy of the example folder (its setup file and companion files; no database) whose servers
// are the local ones.
struct ExampleCopy {
  TempFolder folder;
  const LoopbackHttpServer& http;

  ExampleCopy(const LoopbackHttpServer& http, const LoopbackFtpServer& ftp);
  // Replaces a text of the setup file (a setting's line); the text must be there.
  void replaceInSetup(const std::string& from, const std::string& to) const;
  // Names another database on the setup file's database line.
  void useConnection(const std::string& connString) const;
  // The example's sites as SQL, their servers the local one.
  std::string sites() const;
  // Makes the example's SQLite database in the folder with its sites.
  void makeDatabase() const;
  // A batch run, on the example's clock.
  ProgramResult run() const;
  std::string log() const;
};

}  // namespace fw::testing
