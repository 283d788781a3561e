#pragma once
// Automated flood-warning gauges (real-time unit values only), over one of two roads that give the
// same text: the water prediction service's gauge API (NWPS, the default), whose observed series
// are the gauge's stage and flow, or the river forecast service's tabular hydrograph page of a
// product, the precipitation among them (AHPS, retired on 2024-05-28; "AFWS Road=AHPS").
#include <cstdint>
#include <optional>
#include <string>

#include "common/service_clock.h"
#include "platform/vb/date.h"
#include "session/data_services.h"

namespace fw {

struct ServiceContext;
struct SourceRequest;
struct SourceReply;

// What AFWS lines keep: "AFWS Road=": true for "AHPS" (the river forecast service's retired
// tabular pages), false for "NWPS" (the water prediction service's gauge API, the default).
struct AfwsState : ServiceState {
  bool AhpsRoad = false;
  bool RoadGiven = false;
};

// The request path (after the server): `gauge` and the page's time-zone code (empty: the
// template's own), `product` the precipitation product.
std::string afwsRequest(const std::string& gauge, const std::string& timeZone, const std::string& product);

// The page's rows from the begin day (a whole day) on, oldest first: "Z", TAB,
// "yyyy-mm-dd hh:mm", TAB, the amount, after the station code as header line. The page shows
// "mm/dd hh:mm" without a year: a row takes the year that puts it on or before the run day, so
// in a window from December into January the January rows are a year after the December ones.
// The first row written is the oldest one on or after the begin day.
std::string afwsTransform(const std::string& page, const std::string& stationCode, int32_t beginDay,
                          int32_t runDay);

// A time-zone code of the AHPS page ("EDT", "CST", "UTC" ...): the zone's standard offset from
// UTC in hours, and whether it keeps the US daylight-saving time (the page showed the zone's
// clock, "EST" in winter and "EDT" in summer whichever of the two was asked). None for a code it
// does not know.
struct AfwsZone {
  double standardHours = 0;
  bool daylight = false;
};
std::optional<AfwsZone> afwsZone(const std::string& code);

// The zone's clock as the reading gate is told it: the zone's standard time with the US daylight
// rule of afwsZoneTime, so that each reading is judged with the offset in force at its own instant
// (a page in Central time across the spring change: 01:30 CST, then 03:00 CDT), or its standard
// offset all year.
ServiceClock afwsClock(const AfwsZone& zone);

// The clock time of a zone at a UTC time.
vb::VbDate afwsZoneTime(const AfwsZone& zone, vb::VbDate utc);

// What the NWPS road hands back: the retrieval text, and why the reply cannot be read (empty when
// it can).
struct AfwsText {
  std::string text;
  std::string formError;
  std::string unit;  // the unit the reply names for the series read ("ft", "kcfs"); empty when none
};

// The gauge API's stageflow reply (an "observed" object naming its series, "primaryName" and
// "secondaryName" with their "primaryUnits" and "secondaryUnits", and a "data" list of validTime
// (UTC), primary and secondary) turned into the text the tabular page gave: the station code, then
// the readings of the begin day (a whole day, in the zone's clock) and later, oldest first, at the
// zone's clock time. `parameter` (the line's parameter code) picks the series by its name, in any
// case ("Stage", "Flow"); the unit is that series' own. The service's missing mark (-999 and
// below) and readings without a time give no line. An empty reply is an empty retrieval; a reply
// of another form gives the header alone and a formError naming the form; a parameter that names
// no series of the reply (a precipitation product: the gauge API gives none) gives the header
// alone and a formError saying what the reply gives.
AfwsText afwsNwpsTransform(const std::string& reply, const std::string& stationCode,
                           const std::string& parameter, const AfwsZone& zone, int32_t beginDay);

// The retriever: station code "<first>-<gauge>[-<zone>]", parameter code the series of the gauge
// API ("Stage" or "Flow"; the product on the page's road). V is 2 after a request, 0 without one.
// The gauge API's readings carry the unit their series names, which the reading gate turns into
// the line's (a flow in kcfs into cfs). History mode and daily values are refused with a notice (in
// batch, to the error log).
void GetAFWS(ServiceContext& x, const SourceRequest& rq, SourceReply& rp);

// The registry entry of the flood-warning pages.
DataService afwsService();

}  // namespace fw
