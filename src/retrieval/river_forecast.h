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
  std::string error;       // "Flow Forecast error" for a reply without an issued forecast
  bool anyRecord = false;  // at least one forecast point was read
  std::string unit;        // the unit of the series drawn, as the reply names it (flows in kcfs drawn as cfs)
};

// The reply read by its text rules: records cut at "},", each read from its own opening brace
// wherever it stands (the first of a list shares its piece with the object holding the list); the
// time after a record's first ":" (UTC, brought onto the program's clock by `fromUtc`, each point
// with the offset in force at its own time); field 2 the stage, field 3 the flow (in thousands when the reply
// says "kcfs"). dataType 1 takes the flow, any other the stage. The points are drawn in time order (the
// reply's list promises none). Segments ending before windowStart, or from or to a value of -10 or less (the
// service's missing mark), are not drawn;
// records more than kForecastEdgeDays before windowStart or after windowEnd (the end of the line's
// last forecast day) are dropped. Raises vb::Error for a record it cannot read.
NwpsText nwpsTransform(const std::string& reply, int16_t dataType, vb::VbDate windowStart,
                       vb::VbDate windowEnd, ToProgramClock& fromUtc);

// The retriever: StationId "FORECAST-NWS,<gauge>", DatatypeCode. Downloads into "stageflow.json"
// (a short reply asked again once), copies the result to "forcast.txt".
void GetNWPSForecast(ServiceContext& x, const SourceRequest& rq, SourceReply& rp);

// The registry entry of the river-gauge forecasts (the forecast lines call it themselves).
DataService nwpsService();

}  // namespace fw
