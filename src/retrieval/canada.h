#pragma once
// The Environment Canada datamart: hourly climate files for weather codes, hourly hydrometric
// files for stage and flow. One file holds every parameter of a station; the code picks the column.
#include <cstdint>
#include <optional>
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
// The file's path for the station and province in the folder of a day (UTC); a climate file is
// the one of the window's end day's year.
std::string canadaPath(const std::string& parameterCode, const std::string& station,
                       const std::string& province, int32_t folderDay, int32_t endDay);

// The datamart's day folders (days of UTC) a window of the program's days [beginDay, endDay]
// covers, up to the day of the run's time in UTC: a folder of a day not yet begun is not there.
struct CanadaFolders {
  int32_t newest = 0, oldest = 0;  // oldest <= newest
};
CanadaFolders canadaFolders(vb::VbDate runTime, int32_t beginDay, int32_t endDay);

// Splits a CSV row at commas outside double quotes; the quotes stay in the fields.
std::vector<std::string> splitCsvRow(const std::string& row);

// The file's rows dated from beginDay to endDay (whole days, on the program's clock), each as a
// line of retrieval text: "Z", date text, value (quotes removed). Climate rows carry their local
// standard date and time in column 4, written as they stand (the file names no zone); hydrometric
// rows an ISO stamp with its offset from UTC in column 1 ("2018-07-01T00:55:00-05:00"), which is
// that instant and is written on the program's clock as "yyyy-mm-dd hh:mm". `earliest` is the time
// of the file's first reading, in the window or not. Raises vb::Error for a row whose date cannot
// be read.
struct CanadaRow {
  vb::VbDate when;
  std::string line;
};
struct CanadaRows {
  std::vector<CanadaRow> rows;
  std::optional<vb::VbDate> earliest;
};
CanadaRows canadaRows(const std::string& file, bool climate, int column, int32_t beginDay, int32_t endDay);
// The same as retrieval text: the title, then the rows' lines.
std::string canadaTransform(const std::string& file, bool climate, int column, int32_t beginDay,
                            int32_t endDay);

// The unit the file's header line names for the column ("Discharge / Débit (cms)" gives "cms");
// empty when it names none.
std::string canadaColumnUnit(const std::string& file, int column);
// The retriever. No error text: an unserved code empties the result and says so in LastError and
// the error log; a failed download is a title alone. The day folders the window covers are asked
// newest first until a file reaches back to the window's start (a folder without the station's
// file is passed over), their rows merged in time order, a reading of two folders taken from the
// newer. The text of the last call is reused only for the same station, window, files and column.
// Writes the result to "GoCin.txt".
void GetCanada(ServiceContext& x, const SourceRequest& rq, SourceReply& rp);

// The registry entry of the Canadian data mart.
DataService canadaService();

}  // namespace fw
