#pragma once
// Retriever state that lives as long as the program (the session's `retrieval` part).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "session/missing_marks.h"
#include "session/service_state.h"

namespace fw {

struct Session;

// ---- the seam through which a retriever asks for one hour's reference ET ----

// The site of a reference-ET or solar-radiation line (retrieval/et_site_text.h reads its text).
struct EtSite {
  double LatitudeRadians = 0;
  double Offset = 0;  // longitude correction, hours; a temperature offset (°F) on long-wave lines
  double ElevationMetres = 0;
  bool ShortReference = true;  // grass; "TALL" in the parameter code asks for alfalfa
  int16_t SolarRegion = 0;     // 0: solar radiation is measured; 1 to 5: estimated for that region
  bool LongWave = false;       // the line asks for incoming long-wave radiation
  double WindFactor = 0;       // multiplies the wind speed; 0 = none
};

// One hour of weather handed to hourly reference ET: the row's fields with the date and hour in
// field 0, the columns of temperature, humidity, wind and solar radiation (counted from 1).
struct EtHourRow {
  const EtSite& site;
  int16_t DatatypeCode;  // 29: solar radiation instead of ET
  bool Daylight;
  const std::vector<std::string>& fields;
  const std::vector<int16_t>& columns;
  double HourShift;
  // The numbers the row's service writes for a reading it does not have (none: only the texts
  // that are no number): an hour with one among its inputs has no value.
  const MissingMarks* Marks = nullptr;
};

inline constexpr const char* kEtHourlyMissing = "hourly reference ET is not available in this version";
inline constexpr const char* kEtNotAvailable = kEtHourlyMissing;

// The account a service asks for ("<Service> User=", "<Service> Password=", "<Service> Key
// File=", "<Service> Known Hosts=" in the setup file). Its password never reaches a log,
// "download.txt" or an error text.
struct ServiceAccount {
  std::string User;
  std::string Password;
  std::string KeyFile;
  std::string KnownHosts;  // empty: the user's ~/.ssh/known_hosts
};

struct RetrievalState {
  // The "<Service> Server=" values the setup file gave, by service name (src/retrieval/
  // service_servers.h); a service without one uses its public host.
  std::map<std::string, std::string> ServerSettings;
  // The accounts the setup file gave, by service name (only services that take one).
  std::map<std::string, ServiceAccount> Accounts;
  // The roads switched this run, each said once in the run's error log (emptied when a run
  // starts).
  std::set<std::string> RoadsSaid;
  // "Download Time Limit=" (seconds) and "Download Size Limit=" (megabytes) as the setup file gave
  // them; 0 when it gave none (the defaults of downloadLimits then hold).
  double DownloadTimeLimitSeconds = 0;
  double DownloadSizeLimitMegabytes = 0;
  // "Parallel Downloads=": how many downloads go side by side (the line's own and those fetched
  // ahead for the lines after it); 1 fetches one after another. 0 when the file gave none.
  int32_t ParallelDownloadsSetting = 0;
  int parallelDownloads() const { return ParallelDownloadsSetting > 0 ? ParallelDownloadsSetting : 8; }
  // The temperature-range reduction of estimated solar radiation, for one station's day: the
  // hourly ET asks the database for a day's 06:00 and 15:00 temperatures once.
  struct EtDay {
    std::string dsid;
    int32_t day = 0;  // whole day number; 0 = nothing held
    float reduction = 0;
  } EtDayCache;
  // Each data service's own state (its roads, keys and caches), declared in its own files and
  // made on its first use.
  ServiceStates own;
};

// The key of RoadsSaid under which a service's lines say once a run how far back it answered a
// window that reached back further (`routine`: its entry's routine).
inline std::string catchUpSaidKey(const std::string& routine) {
  return "catch-up " + routine;
}
// The key under which a service's lines say once a run which days they lack and ask again.
inline std::string lackingSaidKey(const std::string& routine) {
  return "lacking " + routine;
}

}  // namespace fw
