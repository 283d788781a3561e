#include "setup/setup_keys.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <unordered_map>
#include <utility>

#include "platform/db/sqlite_backend.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "retrieval/service_registry.h"
#include "retrieval/service_servers.h"
#include "session/session.h"
#include "setup/what_if_keys.h"

namespace fw {

namespace {

std::string upperKeyOf(const std::string& written) {
  return vb::UCase(vb::Trim(written.substr(0, written.find('='))));
}

bool isTrue(const std::string& value) {
  return vb::UCase(value) == "TRUE";
}

const char* trueFalse(bool b) {
  return b ? "True" : "False";
}

// A yes/no key takes True or False in any case; what another value does is the key's own rule,
// which `taken` says ("the box is not ticked by it").
SetupKey yesNo(SetupKey key, const char* taken = "the box is not ticked by it") {
  key.complaint = [taken](const std::string& value) {
    const std::string v = vb::UCase(value);
    if (v == "TRUE" || v == "FALSE") return std::string();
    return std::string("is neither True nor False; ") + taken;
  };
  return key;
}

// A key whose value is a number. The program reads the leading number of the text (0 when there
// is none: "20%" is 20, "ten" is 0), as it always has; a value that is no number as a whole is
// said with what is used instead. `percent` allows one "%" after the number; `used` names what a
// leading number stands for where the key does not take it as it is.
SetupKey numberKey(SetupKey key, bool percent = false, std::function<std::string(double)> used = nullptr) {
  key.complaint = [percent, used](const std::string& value) {
    std::string v = vb::Trim(value);
    if (percent && !v.empty() && v.back() == '%') v.pop_back();
    if (v.empty() || vb::IsNumeric(v)) return std::string();
    const double leading = vb::Val(value);
    return "is not a number; " + (used ? used(leading) : vb::CStr(leading) + " is used");
  };
  return key;
}

// A limit whose 0 means its default.
std::string defaultUnlessPositive(double v, const char* defaultText) {
  return v > 0 ? vb::CStr(v) + " is used" : std::string("the default of ") + defaultText + " is used";
}

// A bound of every download (seconds, megabytes), written back only when the file gave it; 0 or
// a value that is no number leaves the bound's default.
SetupKey downloadLimitKey(const char* written, double RetrievalState::*limit, const char* defaultText) {
  return numberKey(
      {written, upperKeyOf(written),
       [limit](Session& s, const std::string& v) { s.retrieval.*limit = std::max(vb::Val(v), 0.0); },
       [limit](const Session& s) { return vb::CStr(s.retrieval.*limit); },
       [limit](const Session& s) { return s.retrieval.*limit > 0; }},
      false, [defaultText](double v) { return defaultUnlessPositive(v, defaultText); });
}

// The most rain a storm puts in a gauge (inches), written back only when the file gave it; 0, a
// negative value or one that is no number leaves the program's own.
SetupKey stormRainKey(const char* written, double SetupState::*field, const char* defaultText) {
  SetupKey key =
      numberKey({written, upperKeyOf(written),
                 [field](Session& s, const std::string& v) { s.setup.*field = std::max(vb::Val(v), 0.0); },
                 [field](const Session& s) { return vb::CStr(s.setup.*field); },
                 [field](const Session& s) { return s.setup.*field > 0; }},
                false, [defaultText](double v) { return defaultUnlessPositive(v, defaultText); });
  key.complaint = [number = key.complaint, defaultText](const std::string& v) {
    const std::string complaint = number(v);
    if (!complaint.empty() || vb::Val(v) >= 0) return complaint;
    return std::string("is below 0; the default of ") + defaultText + " is used";
  };
  return key;
}

// Typed-in settings: the value upper-cased.
SetupKey textKey(const char* written, std::string Settings::*field) {
  return {written, upperKeyOf(written),
          [field](Session& s, const std::string& v) { s.settings.*field = vb::UCase(v); },
          [field](const Session& s) { return s.settings.*field; }};
}

// Yes/no settings: "TRUE" in any case turns the setting on; any other value leaves it as it was.
SetupKey boxKey(const char* written, bool Settings::*field) {
  return yesNo({written, upperKeyOf(written),
                [field](Session& s, const std::string& v) {
                  if (isTrue(v)) s.settings.*field = true;
                },
                [field](const Session& s) { return std::string(trueFalse(s.settings.*field)); }});
}

// A key a data service owns, as the reader and the writer take it.
SetupKey serviceSetupKey(const ServiceKey& key) {
  return {key.written,
          upperKeyOf(key.written),
          [read = key.read](Session& s, const std::string& v) { read(s.retrieval, v); },
          [write = key.write](const Session& s) { return write(s.retrieval); },
          key.given ? std::function<bool(const Session&)>(
                          [given = key.given](const Session& s) { return given(s.retrieval); })
                    : nullptr,
          key.complaint};
}

// The "<Service> Server=" key of a server row, written back only when the file gave it, so that a
// default can follow its service when it moves.
SetupKey serverSetupKey(const ServiceServer& row) {
  const std::string service = row.service;
  return {serverKeyText(row), upperKeyOf(serverKeyText(row)),
          [row](Session& s, const std::string& v) { readServerSetting(s, row, v); },
          [service](const Session& s) { return s.retrieval.ServerSettings.at(service); },
          [service](const Session& s) { return s.retrieval.ServerSettings.count(service) > 0; }};
}

// A key that chooses between two roads of the radar images: `usual` (the default) or `other`, in
// any case. Written back only when the file gave it; another value keeps the usual road.
SetupKey roadKey(const char* written, const char* usual, const char* other, bool RadarState::*otherChosen,
                 bool RadarState::*given) {
  return {written,
          upperKeyOf(written),
          [other, otherChosen, given](Session& s, const std::string& v) {
            s.radar.*otherChosen = vb::UCase(vb::Trim(v)) == vb::UCase(other);
            s.radar.*given = true;
          },
          [usual, other, otherChosen](const Session& s) {
            return std::string(s.radar.*otherChosen ? other : usual);
          },
          [given](const Session& s) { return s.radar.*given; },
          [usual, other](const std::string& v) {
            const std::string u = vb::UCase(vb::Trim(v));
            if (u == vb::UCase(usual) || u == vb::UCase(other)) return std::string();
            return std::string("is neither ") + usual + " nor " + other + "; " + usual + " is used";
          }};
}

SetupKey optionKey(const char* written, RadarListing listing) {
  return yesNo(
      {written, upperKeyOf(written),
       [listing](Session& s, const std::string& v) {
         if (isTrue(v)) s.settings.radarListing = listing;
       },
       [listing](const Session& s) { return std::string(trueFalse(s.settings.radarListing == listing)); }},
      "the option is not chosen by it");
}

// Texts kept as written: folders and file paths (the file system is case-sensitive) and e-mail
// addresses.
SetupKey caseKey(const char* written, std::string SetupState::*field) {
  return {written, upperKeyOf(written), [field](Session& s, const std::string& v) { s.setup.*field = v; },
          [field](const Session& s) { return s.setup.*field; }};
}

// The same, written back only when the file gave it.
SetupKey givenCaseKey(const char* written, std::string SetupState::*field) {
  SetupKey key = caseKey(written, field);
  key.given = [field](const Session& s) { return !(s.setup.*field).empty(); };
  return key;
}

std::string columnWidthsText(const StationGrid& grid) {
  std::string text;
  for (int c = 1; c <= 7; ++c) {
    if (c > 1) text += ",";
    text += vb::CStr(grid.ColWidth(c));
  }
  return text;
}

void readColumnWidths(StationGrid& grid, const std::string& value) {
  std::vector<std::string> entries = vb::Split(value, ",");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    int32_t width = vb::CLng(vb::Val(entries[i]));
    if (width != 0) grid.setColWidth(static_cast<int>(i) + 1, width);
  }
}

// The settings of a run the main window shows: days, limits, what to write, radar.
void addRunKeys(std::vector<SetupKey>& k) {
  k.push_back(numberKey(textKey("Future Days=", &Settings::futureDays)));
  k.push_back(numberKey(textKey("Percent Missing Allowed= ", &Settings::missingAllowedPercent), true));
  k.push_back(boxKey("Write Dailys= ", &Settings::writeDailies));
  k.push_back(boxKey("Write Hourly Avg= ", &Settings::writeHourly));
  k.push_back(boxKey("Write Daily Max= ", &Settings::writeDailyExtremes));
  k.push_back(boxKey("Write Unit Values= ", &Settings::writeUnitValues));
  k.push_back(boxKey("Write Unit Shifts= ", &Settings::writeUnitShifts));
  k.push_back(boxKey("Overwrite Protected Source 5= ", &Settings::overwriteSource5));
  k.push_back(boxKey("Check for Possible Bad Values= ", &Settings::badValueCheck));
  k.push_back(numberKey(textKey("Possible Bad Value Change= ", &Settings::badValueChangePercent), true));
  k.push_back(boxKey("Last Runoff Run's Storage= ", &Settings::lastRunStorage));
  k.push_back(numberKey(textKey("Minutes between retrievals=", &Settings::minutesBetweenRuns)));
  k.push_back(numberKey(textKey("Max hours of radar=", &Settings::radarMaxHours)));
  k.push_back(boxKey("Save Radar greater than= ", &Settings::saveRadar));
  k.push_back(boxKey("Beep on Save= ", &Settings::beep));
  k.push_back(boxKey("Delete temporary internet files=", &Settings::deleteTempFiles));
  k.push_back(boxKey("Loop radar boundaries=", &Settings::loopRadarBoundaries));
  k.push_back(optionKey("Use Nexrad Ridge1 full web file listing=", RadarListing::FullListing));
  k.push_back(optionKey("Use Nexrad short web file listing=", RadarListing::ShortListing));
  k.push_back(optionKey("Use Nexrad Ridge2 Iowa State Mesonet=", RadarListing::Archive));
  k.push_back(boxKey("Use Nowcast 70R30 line=", &Settings::nowcast30R70));
  k.push_back(boxKey("Compact and Backup HDB at midnight= ", &Settings::compactAtMidnight));
  k.push_back(stormRainKey("Storm Rain Per Reading=", &SetupState::StormRainPerReading, "2.5 inches"));
  k.push_back(stormRainKey("Storm Rain Per Hour=", &SetupState::StormRainPerHour, "10 inches"));
}

// The program's own settings: its companion programs and folders, the window's looks, the alert
// addresses, questions, units, outside programs and libraries.
void addProgramKeys(std::vector<SetupKey>& k) {
  k.push_back(caseKey("Tablewise.exe folder=", &SetupState::TablewiseFolder));
  k.push_back(caseKey("Plotwerks.exe folder=", &SetupState::PlotwerksFolder));
  k.push_back(caseKey("Skyvantor.exe folder=", &SetupState::SkyvantorFolder));
  k.push_back(caseKey("NowCast Info folder=", &SetupState::NowcastInfoFolder));
  k.push_back(caseKey("Gage Avg OnOff folder=", &SetupState::GageAvgFolder));
  k.push_back(caseKey("Radar Boundary File folder=", &SetupState::RadarBoundaryFolder));
  k.push_back(caseKey("Menu Pic=", &SetupState::MenuPic));
  k.push_back({"Menu Text Color=", "MENU TEXT COLOR",
               [](Session& s, const std::string& v) { s.setup.MenuTextColor = vb::CLng(v); },
               [](const Session& s) { return vb::CStr(static_cast<int32_t>(s.setup.MenuTextColor)); }});
  k.push_back(yesNo({"Minimize to System Tray=", "MINIMIZE TO SYSTEM TRAY",
                     [](Session& s, const std::string& v) {
                       if (vb::UCase(v) == "FALSE") s.setup.TrayState = kTrayOff;
                     },
                     [](const Session& s) { return std::string(trueFalse(s.setup.TrayState != kTrayOff)); }},
                    "it is taken as True"));
  k.push_back({"Column Widths=", "COLUMN WIDTHS",
               [](Session& s, const std::string& v) { readColumnWidths(s.setup.Form2.MSFlexGrid1, v); },
               [](const Session& s) { return columnWidthsText(s.setup.Form2.MSFlexGrid1); }});
  k.push_back(caseKey("Alert Address=", &SetupState::AlertAddress));
  k.push_back(caseKey("Alert Address CC=", &SetupState::AlertAddressCC));
  k.push_back(caseKey("Alert Address BCC=", &SetupState::AlertAddressBCC));
  k.push_back(numberKey({"Alert Start Time=", "ALERT START TIME",
                         [](Session& s, const std::string& v) { s.setup.AlertStartTime = vb::Val(v); },
                         [](const Session& s) { return vb::CStr(s.setup.AlertStartTime); }}));
  k.push_back(boxKey("Don't Ask Questions=", &Settings::noAsks));
  k.push_back(boxKey("Create Winds Aloft graphic file=", &Settings::windsAloftGraphic));
  k.push_back(yesNo({"Metric Units=", "METRIC UNITS",
                     [](Session& s, const std::string& v) {
                       s.setup.MetricUnits = isTrue(v);
                       if (s.setup.MetricUnits) s.settings.metric = true;
                     },
                     [](const Session& s) { return std::string(trueFalse(s.settings.metric)); }},
                    "it is taken as False"));
  k.push_back(
      numberKey({"Shell Timed Out Minutes=", "SHELL TIMED OUT MINUTES",
                 [](Session& s, const std::string& v) { s.setup.ShellTimeoutMinutes = vb::Val(v); },
                 [](const Session& s) { return vb::FormatNumber(s.setup.ShellTimeoutMinutes, "0.0"); }}));
  k.push_back(numberKey(textKey("Bad/Missing Stations Allowed=", &Settings::allowedBadStations)));
  k.push_back(givenCaseKey("HEC-DSS Library=", &SetupState::HecDssLibrary));
  k.push_back(givenCaseKey("SWMM Library=", &SetupState::SwmmLibrary));
  k.push_back(givenCaseKey("HEC-HMS Program=", &SetupState::HecHmsProgram));
  k.push_back(givenCaseKey("HEC-ResSim Program=", &SetupState::HecResSimProgram));
}

// The services' servers, accounts, roads, keys and tokens.
void addServiceKeys(std::vector<SetupKey>& k) {
  // The services' servers: written back only when the file gave them, so that a default can
  // follow its service when it moves.
  for (const ServiceServer& row : serviceServers()) k.push_back(serverSetupKey(row));
  // The accounts of the services that take one: written back only when the file gave them.
  for (const ServiceServer& row : serviceServers()) {
    if (!row.account) continue;
    const std::string service = row.service;
    for (const auto& key : std::initializer_list<std::pair<const char*, std::string ServiceAccount::*>>{
             {" User=", &ServiceAccount::User},
             {" Password=", &ServiceAccount::Password},
             {" Key File=", &ServiceAccount::KeyFile},
             {" Known Hosts=", &ServiceAccount::KnownHosts}}) {
      std::string ServiceAccount::*const field = key.second;
      const std::string written = service + key.first;
      k.push_back({written, upperKeyOf(written),
                   [service, field](Session& s, const std::string& v) {
                     s.retrieval.Accounts[service].*field = vb::Trim(v);
                   },
                   [service, field](const Session& s) { return s.retrieval.Accounts.at(service).*field; },
                   [service, field](const Session& s) {
                     const auto it = s.retrieval.Accounts.find(service);
                     return it != s.retrieval.Accounts.end() && !(it->second.*field).empty();
                   }});
    }
  }
  // The keys each data service owns and the radar's road, each written back only when the file
  // gave it, in the places their lines have always had (ServiceKeyPlace); keys without a place
  // follow in the registry's order.
  std::vector<std::pair<ServiceKeyPlace, SetupKey>> owned;
  for (const DataService& service : webDataServices())
    for (const ServiceKey& key : service.keys) owned.emplace_back(key.place, serviceSetupKey(key));
  // Radar lines whose listing option names the Ridge folders: the archive or the Ridge folders.
  owned.emplace_back(ServiceKeyPlace::NwsRadarRoad,
                     roadKey("NWS Radar Road=", "Archive", "Ridge", &RadarState::NwsRadarRidgeRoad,
                             &RadarState::NwsRadarRoadGiven));
  const auto rank = [](ServiceKeyPlace place) {
    return place == ServiceKeyPlace::None ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(place);
  };
  std::stable_sort(owned.begin(), owned.end(),
                   [&rank](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
  for (auto& entry : owned) k.push_back(std::move(entry.second));
}

// How the program downloads and stores: the download bounds, the SQLite journal, downloads side by
// side.
void addEngineKeys(std::vector<SetupKey>& k) {
  // The bounds of every download; written back only when the file gave them.
  k.push_back(downloadLimitKey("Download Time Limit=", &RetrievalState::DownloadTimeLimitSeconds, "300 s"));
  k.push_back(downloadLimitKey("Download Size Limit=", &RetrievalState::DownloadSizeLimitMegabytes, "64 MB"));

  // The SQLite file's journal: the write-ahead log on a local disk, or the rollback journal
  // everywhere; written back only when the file gave it.
  k.push_back({"SQLite Journal=", "SQLITE JOURNAL",
               [](Session& s, const std::string& v) {
                 s.setup.SqliteJournal = vb::UCase(vb::Trim(v)) == "ROLLBACK" ? "Rollback" : "WAL";
                 db::setSqliteWriteAheadLog(s.setup.SqliteJournal == "WAL");
               },
               [](const Session& s) { return s.setup.SqliteJournal; },
               [](const Session& s) { return !s.setup.SqliteJournal.empty(); },
               [](const std::string& v) {
                 const std::string u = vb::UCase(vb::Trim(v));
                 if (u == "WAL" || u == "ROLLBACK") return std::string();
                 return std::string("is neither WAL nor Rollback; WAL is used");
               }});
  // Downloads side by side; written back only when the file gave it.
  k.push_back(numberKey(
      {"Parallel Downloads=", "PARALLEL DOWNLOADS",
       [](Session& s, const std::string& v) {
         s.retrieval.ParallelDownloadsSetting = static_cast<int32_t>(std::clamp(vb::Val(v), 1.0, 64.0));
       },
       [](const Session& s) { return std::to_string(s.retrieval.ParallelDownloadsSetting); },
       [](const Session& s) { return s.retrieval.ParallelDownloadsSetting > 0; }},
      false, [](double v) { return vb::CStr(std::clamp(v, 1.0, 64.0)) + " is used"; }));
}

std::vector<SetupKey> buildKeys() {
  std::vector<SetupKey> k;
  addRunKeys(k);
  addProgramKeys(k);
  addServiceKeys(k);
  addEngineKeys(k);
  addWhatIfKeys(k);

  // Read, never written.
  k.push_back({"", "START DATE",
               [](Session& s, const std::string& v) { s.setup.StartDateSetting = vb::CDate(v); }, nullptr});
  k.push_back({"", "RADAR VALUE",
               [](Session& s, const std::string& v) { s.settings.saveRadarInches = vb::UCase(v); }, nullptr});
  k.push_back({"", "STATION LIST FILENAME",
               [](Session& s, const std::string& v) { s.settings.stationText = vb::UCase(v); }, nullptr});
  return k;
}

const std::unordered_map<std::string, std::size_t>& keyIndex() {
  static const std::unordered_map<std::string, std::size_t> index = [] {
    std::unordered_map<std::string, std::size_t> m;
    const auto& keys = setupKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) m.emplace(keys[i].upper, i);
    return m;
  }();
  return index;
}

}  // namespace

const std::vector<SetupKey>& setupKeys() {
  static const std::vector<SetupKey> keys = buildKeys();
  return keys;
}

std::vector<SetupKey> addedServiceKeys(const Session& s) {
  std::vector<SetupKey> keys;
  for (const DataService& service : s.services.data.entries()) {
    for (const ServiceServer& row : service.servers)
      if (findServiceServer(row.service) == nullptr) keys.push_back(serverSetupKey(row));
    for (const ServiceKey& key : service.keys)
      if (findSetupKey(upperKeyOf(key.written)) == nullptr) keys.push_back(serviceSetupKey(key));
  }
  return keys;
}

std::optional<SetupKey> findSetupKey(const Session& s, const std::string& upperKey) {
  if (const SetupKey* key = findSetupKey(upperKey)) return *key;
  for (SetupKey& key : addedServiceKeys(s))
    if (key.upper == upperKey) return std::move(key);
  return std::nullopt;
}

const SetupKey* findSetupKey(const std::string& upperKey) {
  const auto& index = keyIndex();
  auto it = index.find(upperKey);
  return it == index.end() ? nullptr : &setupKeys()[it->second];
}

bool isKnownSetupKey(const std::string& upperKey) {
  return upperKey == kConnectionKey || findSetupKey(upperKey) != nullptr;
}

}  // namespace fw
