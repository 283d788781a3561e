#pragma once
// Snow-telemetry stations: the report generator's hourly CSV report (real time, and history with
// its window) and the older data-report pages (history, "SNOTEL History Road=Pages").
#include <cstdint>
#include <string>
#include "session/data_services.h"

namespace fw {

struct ServiceContext;
struct SourceRequest;
struct SourceReply;

// What SNOTEL lines keep: "SNOTEL History Road=": true for "Pages" (the data-report pages of
// "SNOTEL Pages Server="), false for "Report Generator" (the default); HistoryRoadGiven when the
// file gave it.
struct SnotelState : ServiceState {
  bool PagesRoad = false;
  bool HistoryRoadGiven = false;
};

inline constexpr const char* kSnotelHeader = "Equivalent Depth Precipitation Temp";

// The request path (after the server) for the station in the window. `state` is the upper-cased
// state of the station triplet; `beginDay` the window's first whole day.
std::string snotelRequest(bool realtime, bool unitValues, const std::string& station,
                          const std::string& state, const std::string& element, int32_t dayCount,
                          int32_t beginDay, int32_t runDay);

// The report generator's path for a history window of whole days (from beginDay to endDay):
// the hourly report for unit values, the daily report (start-of-day values) for dailys.
std::string snotelHistoryRequest(bool unitValues, const std::string& station, const std::string& state,
                                 const std::string& element, int32_t beginDay, int32_t endDay);

// What a history reply gives: the retrieval text, whether it held a report, and why it cannot be
// read (empty when it can).
struct SnotelText {
  std::string text;
  bool report = false;
  std::string formError;
  std::string unit;  // the unit the column line names for the values ("(in)"); empty when none
};

// The report generator's CSV for a history window turned into the same text the data-report
// pages gave for the same readings: "Z", TAB, the date as received, TAB, the value, for the rows
// after its column line dated from beginDay to endDay. An empty reply holds no report; a reply
// of another form (no comment lines and "Date,..." column line: an HTML page, the pages' form)
// gives no text and a formError naming the form expected.
SnotelText snotelHistoryTransform(const std::string& reply, int32_t beginDay, int32_t endDay);

// The reply turned into value lines ("Z", TAB, the date as received, TAB, the value); rows dated
// before `beginDay` are left out. `report` comes back false when the reply holds no report (no
// "#" within its first three characters, or no "GMT" header line): the text is then empty.
// Raises vb::Error for a data row whose date cannot be read. `unit`, when given, gets the unit the
// header line names for the values ("Snow Water Equivalent (in)"; empty when it names none).
std::string snotelTransform(const std::string& reply, int32_t beginDay, bool& report,
                            std::string* unit = nullptr);

// The retriever. Columns[0] becomes 2 (the value field). A reply without a report gives an empty
// retrieval of its own line; the run's no-data flag SnotelStop is set only when the download
// itself failed, so the later snow-telemetry lines of the run ask nothing of a service that is
// down. A row that cannot be read ends the line with LastError, the error log and (interactive
// only) a box.
void GetSNOTEL(ServiceContext& x, const SourceRequest& rq, SourceReply& rp);

// The registry entry of the snow-telemetry service.
DataService snotelService();

}  // namespace fw
