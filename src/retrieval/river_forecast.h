#pragma once
// River-gauge forecasts of the national water prediction service: the stage and flow forecast of
// one gauge, drawn as straight lines between its points at a 5-minute step.
#include <cstdint>
#include <string>

#include "common/service_clock.h"
#include "platform/vb/date.h"
#include "session/data_services.h"
#include "session/source_call.h"

namespace fw {

struct ServiceContext;
struct SourceRequest;
struct SourceReply;

inline constexpr const char* kStageflowName = "stageflow.json";  // in the current folder
inline constexpr const char* kForecastCopyName = "forcast.txt";  // in the program folder

struct NwpsText {
  std::string text;        // header line and value rows
  std::string error;       // "Flow Forecast error" for a reply without an issued forecast, kNwpsNotJson, ...
  bool anyRecord = false;  // at least one forecast point was read
  std::string unit;        // the unit of the series drawn, as the reply names it (flows in kcfs drawn as cfs)
  vb::VbDate issued = 0;   // the forecast section's "issuedTime" on the program's clock; 0 when it names none
};

// The text of a reply that is no JSON: the line fails with it.
inline constexpr const char* kNwpsNotJson =
    "The river forecast's reply is not JSON (the NWPS stageflow document of \"observed\" and \"forecast\" "
    "sections); nothing was stored";

// The mark the water prediction service's gauge API (the river forecasts' stageflow, and the AFWS
// gauges' observations) writes for a value it does not have, as its payloads give it; any other
// number is a value, however low.
inline constexpr double kNwpsMissing = -999;

// The reply read as the service's JSON document: its "observed" and "forecast" sections, each with
// a "data" list of points (validTime, primary, secondary) and its own units ("primaryUnits",
// "secondaryUnits"). An empty reply, or one without an issue time ("issuedTime") in either section,
// is no forecast: "Flow Forecast error". dataType 1 takes the flow (secondary), any other the stage
// (primary). The points are drawn in one unit, the forecast section's (kcfs drawn as cfs), each section's
// values brought into it; a section naming none is in the other's, and two units that cannot be brought to
// one fail the reply. Times are UTC, brought onto the program's clock by `fromUtc`, each point with
// the offset in force at its own time. The points are drawn in time order (the lists promise none);
// segments ending before windowStart, or from or to the service's missing mark (kNwpsMissing,
// kept as it is, as is a value a point does not have), are not drawn; points more than
// kForecastEdgeDays before windowStart or after windowEnd (the end of the line's last forecast day)
// are dropped. The forecast section's "issuedTime" comes back as `issued`, on the program's clock.
NwpsText nwpsTransform(const std::string& reply, int16_t dataType, vb::VbDate windowStart,
                       vb::VbDate windowEnd, ToProgramClock& fromUtc);

// The retriever: StationId "FORECAST-NWS,<gauge>", DatatypeCode. Downloads into "stageflow.json"
// (a short reply asked again once), copies the result to "forcast.txt".
void GetNWPSForecast(ServiceContext& x, const SourceRequest& rq, SourceReply& rp);

// The registry entry of the river-gauge forecasts (the forecast lines call it themselves).
DataService nwpsService();

}  // namespace fw
