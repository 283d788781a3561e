#pragma once
// Weather stations of the California irrigation management network: the station's hourly or
// daily file from the network's SFTP area, with the account CIMIS gives (or from an FTP area at an
// "ftp://" address), the last 7 days only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/vb/date.h"
#include "retrieval/et_site_text.h"
#include "session/data_services.h"

namespace fw {

struct ServiceContext;
struct SourceRequest;
struct SourceReply;

inline constexpr const char* kCimisHeader = "CIMIS...";
inline constexpr const char* kCimisSevenDays =
    "Only last 7 days can be downloaded.  For more values download manually and use Tabpen.xls to load into "
    "DB.";
inline constexpr const char* kCimisNoHistory =
    "For historical CIMIS data, download manually and use Tabpen.xls to load into DB.";

// The value field of a daily parameter code (6, 8, ..., 24; "31"); 0 for a code the daily file
// does not hold.
int16_t cimisDailyField(const std::string& code, bool inList);

// True when the text after "CIMIS-" is a station number: digits only ("75", "075").
bool cimisStationNumber(const std::string& number);

// The station number as the network's file names write it: three digits ("2" is "002", "075"
// and "75" are "075"); a longer number as it is, without leading zeros.
std::string cimisFileNumber(const std::string& stationNumber);

// The file's path (after the server and its "/"): "pub2/hourly/hourly002.csv".
std::string cimisFilePath(const std::string& stationNumber, bool hourly);

struct CimisRows {
  bool hourly = true;
  int32_t windowStart = 0;  // rows dated before this whole day are left out
  int32_t runDay = 0;       // an hour "2400" that ends on a later day ends the file
  int16_t valueField = 0;   // result field of the line's value; its file field is two below
  bool metricUnits = false;
  bool canadaSite = false;
  // On ET lines: the hour's ET text for a row (field 0 already holding its date and hour on the
  // program's clock, which is the second argument), none when it cannot be had.
  std::function<std::optional<std::string>(const std::vector<std::string>&, vb::VbDate)> et;
};

struct CimisText {
  std::string text;
  int16_t lastField = -1;      // the last file field of the last row written
  bool etUnavailable = false;  // an ET line met no hourly ET: no value line was written
};

// The file turned into value lines: "Z", "C", the date (and hour), "C", then file fields 2 on
// (file field c in result field c + 2) and a final TAB. A daily row's file field 21 (degrees) is
// written in quarter-circle units; an hourly row's fields stand as written (its wind direction,
// file field 20, is in degrees, and field 21 is that direction's QC flag). Rows whose value field
// holds "--" or "M" are left out.
//
// An hourly row's "hhmm" ends its hour of Pacific standard time, which the network keeps all year
// ("2400" is the next day's midnight): it is written on the program's clock as "m/d/yyyy hh:mm"
// (midnight as the day alone), and the window's days are the program's. A daily row is its day as
// the file writes it.
CimisText cimisTransform(const std::string& file, const CimisRows& rows);

// The retriever; `et` computes hourly reference ET for the ET lines (types 27 and 29). An ET line
// that meets no hourly ET writes no value line and says so in the error log.
void GetCIMIS(ServiceContext& x, const SourceRequest& rq, SourceReply& rp, const EtOfRow& et);
// The same with the host's hourly reference ET.
void GetCIMIS(ServiceContext& x, const SourceRequest& rq, SourceReply& rp);

// The registry entry of the irrigation network.
DataService cimisService();

}  // namespace fw
