#pragma once
// The California data exchange center: hourly and daily values of one sensor of a station, from
// the exchange's CSV services.
#include <optional>
#include <string>
#include "session/data_services.h"

namespace fw {

struct ServiceContext;
struct SourceRequest;
struct SourceReply;

// What CDEC lines keep: "CDEC Road=": true for "CGI" (the exchange's cgi-progs CSV pages), false
// for "Servlet" (its CSVDataServlet, the default); RoadGiven when the setup file gave it.
struct CdecState : ServiceState {
  bool CgiRoad = false;
  bool RoadGiven = false;
};

inline constexpr const char* kCdecTitle = "California Data Exchange Center";

// Sensors whose values are wind directions in degrees (exact texts: "010" is not one).
bool cdecWindSensor(const std::string& sensor);

// The exchange's text downloads write their hours on California's clock, Pacific time with its
// daylight saving (as the public clients of the servlet read them): an hour's reading is written
// on the program's clock, with the offsets in force at that hour. A
// daily reading is a day, dated by the day as it stands.
//
// The reply (CR LF lines) turned into retrieval text: the title, then "Z", station, sensor,
// "yyyy-mm-dd hh:mm", value. Hourly rows (from line 4 to the third-last) are the station's own
// only, 24 values a day; daily rows run from line 4 to the last, value in the third field, and
// are written with the line's station and sensor.
// Empty values, letter flags and days or values that do not convert give no line. Values are
// handed on as received (a wind direction stays in degrees).
std::string cdecTransform(const std::string& reply, const std::string& station, const std::string& sensor,
                          bool hourly);

// What the servlet road hands back: the retrieval text, and why the reply cannot be read (empty
// when it can).
struct CdecText {
  std::string text;
  std::string formError;
  std::string unit;  // the unit the rows name (UNITS, "CFS"); empty when they name none
  // The servlet's reply is its header alone, or holds rows of other stations only: CDEC does not
  // know the station (or not the sensor at it).
  bool noStationRow = false;
  // The time of the latest row the text leaves out as the exchange's mark of no reading (-9999: an
  // iced gauge's hours), on the program's clock; 0: none.
  vb::VbDate newestMarkLeftOut = 0;
};

// The unit a getHourlyCSV or queryCSV page names in its title lines ("Units,CFS"); empty when none.
std::string cdecPageUnit(const std::string& reply);

// True when the reply's first line is the CSVDataServlet's header.
bool cdecServletReply(const std::string& reply);

// The CSVDataServlet's CSV (a header line, then one row a reading: station, duration, sensor
// number, sensor type, "yyyymmdd HHMM" of Pacific time, observation date, value, data
// flag, units)
// turned into the same retrieval text the getHourlyCSV (hourly) and queryCSV (daily) pages give
// for the same readings: rows of the line's station and of the duration asked (H or D) only; a
// day's reading at midnight with the line's station and sensor, an hour's with its row's. "---",
// 99999 (a bad read), -9999, letter flags and empty cells give no line. An empty reply is an empty
// retrieval; a reply of another form gives the title only and a formError naming the form.
CdecText cdecServletTransform(const std::string& reply, const std::string& station, const std::string& sensor,
                              bool hourly);

// The number text of a value text ("+7" is "7", ".50" is "0.5"); nothing for a text that
// does not start with a digit or a sign or is no number.
std::optional<std::string> cdecNumberText(const std::string& text);

// The retriever: station id, sensor number, the window from the run, over the road "CDEC Road="
// chooses: the CSVDataServlet (the default; the exchange moved its CSV there in 2018) or the
// cgi-progs pages. A failed download or an unserved station leaves the title alone, an empty
// retrieval; a reply in the other road's form fails the line with a text naming the form.
void GetCDEC(ServiceContext& x, const SourceRequest& rq, SourceReply& rp);

// The numbers the exchange writes for a reading it does not have, on both roads: -9999 (no data)
// and 99999 (a bad read, some sensors). Its "---", "m" and empty cells are texts, missing on every
// road.
const MissingMarks& cdecMarks();

// The registry entry of the California data exchange.
DataService cdecService();

}  // namespace fw
