#pragma once
// USBR Hydromet reports of a region: instantaneous and daily values of one or more parameters of
// a site in one request. Station codes "USBRLC..." go to the Lower Colorado reports.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vb/date.h"
#include "session/data_services.h"

namespace fw {

struct ServiceContext;
struct SourceRequest;
struct SourceReply;

inline constexpr const char* kHydrometTitle = "Hydromet USBR Pacific Northwest Region";
inline constexpr const char* kHydrometNoData = "No data found.";

// How the reply's rows are read.
struct HydrometRead {
  bool WindRows = false;    // the wind-direction line: direction (in degrees, as received) and speed
  bool WholeHours = false;  // a 60-minute interval keeps rows at whole hours only
  bool FiveMinute = false;  // rows rebuilt at a 5-minute step
  vb::VbDate StopAt = 0;    // not 0: reading stops after the first row dated exactly then
  // ET lines: the row's last field becomes this value (fields date first); its solar region 0
  // has the field of value column `DailyColumn` times 24.
  std::function<double(const std::vector<std::string>& fields)> EtValue;
  int16_t DailyColumn = 0;
};

struct HydrometText {
  std::string text;
  bool HasData = false;  // a row with a value came
};

// The reply (LF lines, TAB fields; data from line 3 to the fifth-last) turned into retrieval
// text: the title, then "Z" and the row's fields. A last field without a number reads "-99".
HydrometText hydrometTransform(const std::string& reply, const HydrometRead& read);

// The retriever: "USBRpn-SITE" (a "," asks for the 5-minute step) and "[minutes-]CODE" or a
// parameter list; "WD" brings the wind speed along and reads the direction. Fills RetrievalText,
// ValueColumns and Error ("No data found.  " when no row came). An ET line asks nothing while
// the services' state holds no hourly ET (the hook the host computes it with).
void GetHydromet(ServiceContext& x, const SourceRequest& rq, SourceReply& rp);

// The numbers Hydromet's reports write for a reading they do not have: 998877 (an instant row
// reads it where the station sent nothing; a report's blank or "MISSING" is a text, missing on
// every road). The Lower Colorado reports write no number of their own.
const MissingMarks& hydrometMarks();

// The registry entry of the Hydromet reports.
DataService hydrometService();

}  // namespace fw
