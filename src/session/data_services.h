#pragma once
// The registry of data services: one entry per service or computation a station line can be
// handed to. An entry says which station ids select it, what the window shows while it works, how
// it reuses the download of the line before, where the date and the value are in the text it hands
// back, where its servers are, the steps its lines need before and after the call, and the
// function that answers. The run's dispatch is generic over the entries; a new service is its own
// files and one entry (retrieval/service_registry.cpp lists them).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "session/missing_marks.h"
#include "session/service_context.h"
#include "session/source_call.h"
#include "session/source_type.h"

namespace fw {

struct Session;

// A line that is not retrieved because the same service failed for the line before it.
inline constexpr const char* kServiceDownText =
    "Not retrieved: the service did not answer for the line before this one.";
// A line that is not retrieved because the same station's download had no data.
inline constexpr const char* kSameStationNoDataText =
    "No data: the download for the line before, of the same station, had none.";

// How a service reuses the download the last line left in the reply cache.
enum class Reuse : uint8_t {
  None,   // the service gets the text as the last line left it
  Short,  // a new station id empties the text
  Full,   // as Short, and the same id again after a download without data is not repeated
};
// (Where a download holds less than the station, the entry's downloadKey stands for the id.)

// Where the value field of the returned text is found.
enum class ValueFrom : uint8_t {
  Retriever,    // the service's own value index
  FirstColumn,  // ValueColumns(0)
  LastColumn,   // ValueColumns(ParameterCount)
  Fixed,        // the entry's fixed index
};

// Where a web or FTP service lives: read from the setup file as "<service> Server=" (for
// instance "USGS Server=http://127.0.0.1:8080"), with the real public host as its default.
struct ServiceServer {
  const char* service;      // the key is this name followed by " Server="
  const char* defaultBase;  // scheme and host (and port), no trailing "/"
  // Its downloads are never copied to "download.txt" (they are too many to be of use).
  bool noDownloadCopy = false;
  // It may be reached over SFTP with an account ("<service> User=", "<service> Password=",
  // "<service> Key File=", "<service> Known Hosts="); its "sftp://" address may name the folder
  // the account's files are in.
  bool account = false;
};

// What the steps around a call see and may change.
struct DispatchStep {
  SourceType type;  // the line's
  LineSource& line;
  ReplyCache& cache;
  ServiceHost& host;  // the log pane
  bool UnitValues;    // the run reads unit values
};

struct DataService {
  SourceType type;
  // The routine's name, as the program's messages and the test doubles' call records give it.
  const char* routine;
  // The routine that answers when the run reads daily values, where that is another one.
  const char* dailyRoutine = nullptr;
  // Station-id prefixes that select this type ("USBR", "COE-"); none for a type found otherwise.
  std::vector<std::string> keywords = {};
  const char* label = "";  // shown in the caption and tray tip while the service works
  const char* icon = "";   // key of the window icon
  // The run's dispatch calls it for its type; false for a service a road of the run calls itself
  // (the snowmelt model, the forecasts, the runoff input).
  bool dispatched = true;
  // What its rows are: a web service's are observations (or a forecast) and pass the reading gate;
  // a computation's are its own results and keep their own rules.
  ReadingKind readings = ReadingKind::Observed;
  Reuse reuse = Reuse::None;
  // What one download of a line holds, where that is less than its station (a download of one
  // sensor): a later line reuses the download, or is refused after one without data, only when its
  // own key is the same. Null: the station id.
  std::string (*downloadKey)(const LineSource& line) = nullptr;
  int16_t dateIndex = 0;  // field of the date; 0: the service reports it
  ValueFrom value = ValueFrom::Retriever;
  int16_t fixedValue = 0;
  // The numbers its replies hold for a reading it does not have, as the service documents them (a
  // text that is no number is missing on every road); every other number is a reading.
  MissingMarks marks = {};
  bool errorFails = false;  // an error text ends the line before its values are read
  // The words its lines fail with when it has no reading for their window ("Gage has no matching
  // data"), where the service has words of its own; null: the run's "No data retrieved".
  const char* noData = nullptr;
  // Its retriever asks a real-time window that ends before the run day when the request names its
  // last day (SourceRequest::EndDay): a line of it that lacks days before its stored readings (its
  // service failed a longer window) asks them again so.
  bool asksEndDay = false;
  // A failed download keeps every later line of the services that share this flag from being
  // tried in the run ("<downText>").
  bool sharesDownFlag = false;
  const char* downText = "";
  // The servers its requests go to.
  std::vector<ServiceServer> servers = {};
  // Its own setup keys ("CDEC Road=", "USGS API Key="), which fill its own state
  // (`RetrievalState::own`, session/service_state.h); its server and account keys come from
  // `servers`.
  std::vector<ServiceKey> keys = {};

  // Before the reuse of the last download: the line's flags for this service.
  void (*before)(DispatchStep&) = nullptr;
  // After the reuse: false ends the line without a call (StationError says why).
  bool (*ready)(DispatchStep&) = nullptr;
  // The caption and icon while it works, where the line decides them; a null label leaves the
  // caption as it is.
  std::pair<const char*, const char*> (*shownAs)(const LineSource& line,
                                                 const std::string& caption) = nullptr;
  // In place of the errorFails rule, once the reply is back: false ends the line.
  bool (*settle)(DispatchStep&, const SourceReply&) = nullptr;
  // After the date and value fields are set: what the reply means for the line's columns.
  void (*after)(DispatchStep&, const SourceReply&) = nullptr;

  // The function that answers: a retriever works only through its context; a computation reads
  // and writes the database through the session. Exactly one is set.
  std::function<void(ServiceContext&, const SourceRequest&, SourceReply&)> retrieve = nullptr;
  std::function<void(Session&, ReplyCache&, const SourceRequest&, SourceReply&)> compute = nullptr;
  // The address the call's first download will have, known before the call, so that the run can
  // fetch it ahead while earlier lines are worked on; empty when the service cannot say it. The
  // request holds the type, the station id, the parameter code and the day count.
  std::function<std::string(const ServiceContext&, const SourceRequest&)> requestAddress = nullptr;
  // Lines answered from one shared download: as the walk begins, the run hands the service the
  // requests of all its lines as far as they can be foreseen (each as requestAddress gets it, in
  // the walk's order), and the service notes in the reply cache what it will ask for them
  // together. Each line's call then takes its share; a line the plan does not hold asks alone.
  std::function<void(ServiceContext&, const std::vector<SourceRequest>&)> planShared = nullptr;
};

// The session's registry. Empty until the program (or a test) installs its entries.
class DataServices {
 public:
  DataServices() = default;
  explicit DataServices(std::vector<DataService> entries) : entries_(std::move(entries)) {}

  // The entry the dispatch calls for a type; nullptr when there is none.
  const DataService* dispatched(SourceType type) const;
  // The entry of a routine ("GetNWSForecast"); nullptr when there is none.
  const DataService* routine(const std::string& name) const;
  // The type whose keyword begins the id; false when none does (the longest keyword wins).
  bool typeOfKeyword(const std::string& id, SourceType& type) const;

  // Adds an entry, or replaces the one of the same type and routine.
  void put(DataService entry);
  void put(std::vector<DataService> entries) {
    for (DataService& entry : entries) put(std::move(entry));
  }
  std::vector<DataService>& entries() { return entries_; }
  const std::vector<DataService>& entries() const { return entries_; }

 private:
  std::vector<DataService> entries_;
};

}  // namespace fw
