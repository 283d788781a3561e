#pragma once
// Stream gauges through the USGS Water Data API: the "continuous" collection's GeoJSON pages of
// instantaneous values and the "daily" collection's daily means, turned into the RDB text the
// instantaneous-values and daily-values services give, so the gauge retriever reads both alike.
// One request asks for any number of monitoring locations and parameter codes; its readings are
// kept per location and code, so that each gauge line takes its own out of a shared reply.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "session/reading_rules.h"
#include "session/service_context.h"

namespace fw {

struct SourceRequest;
struct SourceReply;

// What the gauge lines keep between lines and runs (the USGS entry's own state and keys).
struct UsgsState : ServiceState {
  // The gauge web service gave an unusable reply once: real-time gauge requests go to the
  // legacy unit-values page until the program ends.
  bool LegacyServer = false;
  // "USGS Service=": false for "Water Data" (the Water Data API's continuous and daily
  // collections, the default), true for "NWIS" (the RDB services; a line whose request fails
  // there tries the Water Data API once). "USGS API Key=" is sent as a request header only.
  bool NwisRoad = false;
  bool ServiceGiven = false;
  std::string ApiKey;
  // "USGS Group Size=": how many gauges (monitoring locations) one Water Data request asks for at
  // most; 1 asks for each line alone. 0 when the setup file gave none.
  int32_t GroupSizeSetting = 0;
  int32_t groupSize() const { return GroupSizeSetting > 0 ? GroupSizeSetting : 50; }
  std::vector<std::string> secrets() const override { return {ApiKey}; }
};

// The setup keys of the gauge lines: "USGS Service=", "USGS Group Size=", "USGS API Key=".
std::vector<ServiceKey> usgsKeys();

// The collections a gauge line reads: instantaneous values, or daily means (history runs that
// read daily values).
enum class WaterDataCollection : uint8_t { Continuous, Daily };

// One reading.
struct WaterDataReading {
  int64_t epoch = 0;  // continuous: seconds since 1970, UTC; daily: the day's number (its midnight)
  std::string value;  // as the reply wrote it; "Ice" or "Eqp" for a reading the gauge could not make
  std::string flags;  // the RDB qualifier column: "A" or "P", then the reply's qualifiers after ":"
  uint16_t unit = 0;  // index of its unit in its series' list of units
};

// One feature of a page: whose reading it is, and the reading.
struct WaterDataFeature {
  std::string location;  // "USGS-09380000"; empty when the feature names none
  std::string code;      // "00060"; empty when the feature names none
  std::string unit;      // as the reply wrote it; empty when none
  std::string time;      // as the reply wrote it
  WaterDataReading reading;
};

struct WaterDataItems {
  std::vector<WaterDataFeature> features;
  std::string next;  // the href of the "next" link; empty on the last page
};

// Reads one page of a collection. Raises vb::Error with a text naming what was wrong: a reply
// that is not a FeatureCollection, a feature without a time or a value, a time that is not one
// (an instant for continuous values, a date for daily ones), a value that is not a number (a
// number of any size, "NaN" and "Infinity" go on: the reading gate refuses them).
WaterDataItems readWaterDataItems(const std::string& reply, WaterDataCollection collection);

// One continuous page's readings, every one in `unit` (the line's; not checked when empty).
struct WaterDataPage {
  std::vector<WaterDataReading> readings;
  std::string next;
};
WaterDataPage readContinuousPage(const std::string& reply, const std::string& unit);

// The readings of one location's parameter, in the order of the reply, and the units they came
// in (each with the reply's time of the first reading in it).
struct WaterDataSeries {
  std::vector<WaterDataReading> readings;
  std::vector<std::pair<std::string, std::string>> units;  // unit, time of its first reading
};
// Series by location ("USGS-09380000") and parameter code.
using WaterDataSet = std::map<std::pair<std::string, std::string>, WaterDataSeries>;

// Adds a page's features to the set. A feature that names no location or code is the request's
// only one (`location`, `code`; empty when it asked for several, and the page is then faulty).
void addWaterDataItems(WaterDataItems&& items, const std::string& location, const std::string& code,
                       WaterDataSet& into);

// The readings of each parameter code (in the line's order) as an instantaneous-values RDB reply:
// one row per instant in the machine's local clock time with its zone's name, a value and a
// qualifier column per code.
std::string waterDataRdb(const std::string& site, const std::vector<std::string>& codes,
                         const std::vector<std::vector<WaterDataReading>>& readings);
// The same as a daily-values RDB reply: one row per day ("yyyy-mm-dd"), a value and a qualifier
// column per code.
std::string waterDataDailyRdb(const std::string& site, const std::vector<std::string>& codes,
                              const std::vector<std::vector<WaterDataReading>>& readings);

// The UTC instant of a local day's start ("yyyy-mm-ddThh:mm:ssZ"), as the request's window.
std::string utcInstantOfDay(int32_t day);

// What one request asks: locations (site numbers), padded parameter codes and the window of local
// days firstDay to lastDay.
struct WaterDataAsk {
  WaterDataCollection collection = WaterDataCollection::Continuous;
  std::vector<std::string> sites;
  std::vector<std::string> codes;
  int32_t firstDay = 0;
  int32_t lastDay = 0;
};

// The address of the request's first page on the configured server.
std::string waterDataAddress(const RetrievalState& state, const WaterDataAsk& ask);

// Whether a failure of a request for several gauges can belong to one of them, so that each gauge
// asking alone may get its readings: a request refused for what it asks, or a reading that cannot
// be read. Never a limit (pages, time, size, rate) nor a service that did not answer: asking
// again line by line would only multiply them.
bool waterDataFailureOfOneGauge(const DownloadFailure& why);

// Every page of the request, followed by its "next" links on the configured server.
struct WaterDataFetch {
  WaterDataSet series;
  std::string error;  // empty when every page came and read
  std::string why;    // the same without the service's name, where the text names it
  // Why not, as the gauge lines that share the request tell it apart: the download's failure
  // (HttpStatus 400 or 404: the service refused what the request asks, a location or a parameter
  // code it does not know or take), Unreadable (a page that is no FeatureCollection, a next link
  // that is not followed) or Reading (a reading of one location and code that cannot be read).
  DownloadFailure failure;
};
WaterDataFetch fetchWaterData(ServiceContext& x, const WaterDataAsk& ask);

// The gauge's share of a reply: its readings of each code within the window, as the collection's
// RDB text, and the unit the reply names for each code's readings on the reply (Units, by the
// field of the code's value; the reading gate turns them into the line's). On failure sets Error
// ("Gage has no matching data" when its first code has none; its first code's readings in two
// units) and gives "".
// `shared` names the reply in the texts when it answered several gauges.
std::string waterDataShare(const WaterDataSet& series, const WaterDataAsk& ask, const SourceRequest& rq,
                           SourceReply& rp, bool shared);

// A download of the gauge lines, counted among the requests the run's USGS lines made.
UrlReply countUsgsFetch(ServiceContext& x, const std::string& url, const net::RequestHeaders& headers);

// The line's own request to the Water Data API (all its codes at once) and its RDB text; on
// failure sets the reply's Error and gives "".
std::string waterDataReply(ServiceContext& x, const SourceRequest& rq, SourceReply& rp,
                           const WaterDataAsk& ask);

// A line's parameter codes ("60,65") padded to five digits ("00060", "00065"). Raises vb::Error for
// a code longer than five characters.
std::vector<std::string> paddedCodes(const std::string& parameterCode);

// A gauge line's site: its station code before any "," (the comma asks for the 5-minute step).
std::string usgsLineSite(const std::string& stationId);

// What a gauge line asks: its site (the station code before any ","), its parameter codes padded
// to five digits, and its window of local days: in real time the day count back from the run to
// the day after it, in history runs the date dialog's days; history runs that read daily values
// ask the daily collection. Raises vb::Error for a code longer than five characters.
WaterDataAsk usgsLineAsk(const ServiceContext& x, const SourceRequest& rq);

}  // namespace fw
