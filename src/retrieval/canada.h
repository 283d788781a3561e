#pragma once
// The Environment Canada datamart: hourly climate files for weather codes, hourly hydrometric
// files for stage and flow. One file holds every parameter of a station; the code picks the column.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vb/date.h"
#include "session/data_services.h"

namespace fw {

struct ServiceContext;
struct SourceRequest;
struct SourceReply;

inline constexpr const char* kCanadaCopyName = "GoCin.txt";
inline constexpr const char* kCanadaTitle = "Date and Data";
inline constexpr const char* kCanadaUnserved =
    "New Canada Water Office supports stage (46) and flow (47) and some weather codes (see Help)";

// The file column of a parameter code; -1 for a code that is not served.
int canadaColumn(const std::string& parameterCode);
// Codes up to 45 are weather codes, read from the climate file.
bool canadaClimateCode(const std::string& parameterCode);
// The file's path for the station, province and the window's end day.
std::string canadaPath(const std::string& parameterCode, const std::string& station,
                       const std::string& province, int32_t endDay);

// True when a folder of this day may not be made yet at the run's time (local): the day is
// today in UTC and the run is within the first hour after 00:00 UTC.
bool canadaFolderNotYetMade(vb::VbDate runTime, int32_t folderDay);

// Splits a CSV row at commas outside double quotes; the quotes stay in the fields.
std::vector<std::string> splitCsvRow(const std::string& row);

// The file turned into retrieval text: the title, then "Z", date text, value (quotes removed),
// for rows dated from beginDay to endDay (whole days, on the program's clock). Climate rows carry
// their local standard date and time in column 4, written as they stand (the file names no zone);
// hydrometric rows an ISO stamp with its offset from UTC in column 1
// ("2018-07-01T00:55:00-05:00"), which is that instant and is written on the program's clock as
// "yyyy-mm-dd hh:mm". Raises vb::Error for a row whose date cannot be read.
std::string canadaTransform(const std::string& file, bool climate, int column, int32_t beginDay,
                            int32_t endDay);

// The unit the file's header line names for the column ("Discharge / Débit (cms)" gives "cms");
// empty when it names none.
std::string canadaColumnUnit(const std::string& file, int column);
// The retriever. No error text: an unserved code empties the result and says so in LastError and
// the error log; a failed download is a title alone. A 404 on today's folder (UTC) within the
// first hour after 00:00 UTC asks yesterday's folder once. The text of the last call is reused only
// for the same station, file and column. Writes the result to "GoCin.txt".
void GetCanada(ServiceContext& x, const SourceRequest& rq, SourceReply& rp);

// The registry entry of the Canadian data mart.
DataService canadaService();

}  // namespace fw
