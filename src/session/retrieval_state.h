#pragma once
// Retriever state that lives as long as the program (the session's `retrieval` part).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
  // The gauge web service gave an unusable reply once: real-time gauge requests go to the
  // legacy unit-values page until the program ends.
  bool UsgsLegacyServer = false;
  // "USGS Service=": false for "Water Data" (the Water Data API's continuous and daily
  // collections, the default), true for "NWIS" (the RDB services; a line whose request fails
  // there tries the Water Data API once). "USGS API Key=" is sent as a request header only.
  bool UsgsNwisRoad = false;
  bool UsgsServiceGiven = false;
  std::string UsgsApiKey;
  // "USGS Group Size=": how many gauges (monitoring locations) one Water Data request asks for at
  // most; 1 asks for each line alone. 0 when the setup file gave none.
  int32_t UsgsGroupSizeSetting = 0;
  int32_t usgsGroupSize() const { return UsgsGroupSizeSetting > 0 ? UsgsGroupSizeSetting : 50; }
  // The "<Service> Server=" values the setup file gave, by service name (src/retrieval/
  // service_servers.h); a service without one uses its public host.
  std::map<std::string, std::string> ServerSettings;
  // The accounts the setup file gave, by service name (only services that take one).
  std::map<std::string, ServiceAccount> Accounts;
  // "CDEC Road=": true for "CGI" (the exchange's cgi-progs CSV pages), false for "Servlet" (its
  // CSVDataServlet, the default); CdecRoadGiven when the setup file gave it.
  bool CdecCgiRoad = false;
  bool CdecRoadGiven = false;
  // "SNOTEL History Road=": true for "Pages" (the data-report pages of "SNOTEL Pages Server="),
  // false for "Report Generator" (the default); SnotelHistoryRoadGiven when the file gave it.
  bool SnotelPagesRoad = false;
  bool SnotelHistoryRoadGiven = false;
  // "AFWS Road=": true for "AHPS" (the river forecast service's retired tabular pages), false for
  // "NWPS" (the water prediction service's gauge API, the default).
  bool AfwsAhpsRoad = false;
  bool AfwsRoadGiven = false;
  // "NWS Radar Road=": true for "Ridge" (the retired Ridge image folders of "NWS Radar Server="),
  // false for "Archive" (the same site and product from the archive of "IEM Server=", the default).
  bool NwsRadarRidgeRoad = false;
  bool NwsRadarRoadGiven = false;
  // "NWS Forecast Road=": true for "API" (api.weather.gov's grid only), false for "DWML" (the
  // point-forecast page, the default, with the API's grid when the page fails).
  bool NwsForecastApiRoad = false;
  bool NwsForecastRoadGiven = false;
  // "NWS API Contact=": an e-mail address or site the weather service's API may reach the user
  // at, sent in the User-Agent it asks for.
  std::string NwsApiContact;
  // "Wunderground Road=": true for "Pages" (the dashboard table and the format=1 histories, gone),
  // false for "API" (the keyed PWS API, the default). "Wunderground API Key=" goes in the query
  // the API asks it in, and never reaches a log, "download.txt" or an error text.
  bool WundergroundPagesRoad = false;
  bool WundergroundRoadGiven = false;
  std::string WundergroundApiKey;
  // "MesoWest Road=": true for "Pages" (MesoWest's station download page), false for "Synoptic"
  // (the same stations through the Synoptic API with the user's token, the default).
  bool MesoWestPagesRoad = false;
  bool MesoWestRoadGiven = false;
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
  // The Synoptic service's token: "Synoptic Token=" (SynopticTokenGiven), else taken from the
  // first Synoptic line's base1; only a token too short to be one clears it.
  std::string SynopticToken;
  bool SynopticTokenGiven = false;
  // The temperature-range reduction of estimated solar radiation, for one station's day: the
  // hourly ET asks the database for a day's 06:00 and 15:00 temperatures once.
  struct EtDay {
    std::string dsid;
    int32_t day = 0;  // whole day number; 0 = nothing held
    float reduction = 0;
  } EtDayCache;
  // The MADIS history has been copied aside once in this program's life, before its first merge.
  bool MadisBackupTaken = false;
  // A history-mode MADIS collection keeps its hours in this work file ("MyUpdateMadis.txt"), which
  // the MADIS station lines then read; empty in real-time mode.
  std::string MadisHistoryModePath;
  // The answer to "insert this history hour into the history?": asked once in the program's life
  // (0 not asked yet, else MsgResult::Yes or No).
  int MadisInsertAnswer = 0;
  // How long the unpacker and the surface dump may run before they are stopped.
  int MadisUnzipLimitMs = 2 * 60 * 1000;
  int MadisDumpLimitMs = 10 * 60 * 1000;
  // The storm distribution of 6-hour forecast rain: QpfTable[type][step], storm types 1..N,
  // 5-minute steps 1..80; loaded once, on the first call that needs it.
  bool QpfTableLoaded = false;
  std::vector<std::vector<double>> QpfTable;
  // The weather-model forecasts are not fetched again before their next cycle: A for the
  // half-hourly models, B for the others.
  double NextCycleA = 0;
  double NextCycleB = 0;
  // A snow-model page was fetched successfully: scheduled runs fetch again only at set hours.
  bool SnowModelFetched = false;
};

}  // namespace fw
