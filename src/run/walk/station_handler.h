#pragma once
// Where every station line ends: its error is reported and counted, the count line is written, the
// station closes and the run's limit of bad stations is applied. A runtime error raised in its work
// is reported on the way, and the work goes on (run/values/value_errors.h).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/vb/date.h"
#include "run/core/run_context.h"
#include "run/core/walk.h"
#include "session/data_services.h"

namespace fw {

struct Session;

// Reports and counts the station's error (a "Warning" as a warning, anything else as a bad
// station, a repeated site not again), writes the count line of a station without error, closes
// the station and applies the run's limit of bad stations. Gives Finish when the limit is passed,
// else nothing (the walk leaves the line).
std::optional<Move> stationHandler(Session& s, RunContext& ctx, LineState& line);

// Notes the line, and the lines its pass took as its own, among the run's failed lines.
void markLineFailed(RunContext& ctx, const LineState& line);

// A line its value loop canceled after ten errors stored nothing: it is one of the run's failed
// lines and bad stations (a line repeating the site of the line before not again), which the run's
// limit of bad stations then applies to, and one of the lines canceled so, which the summary says.
void countCanceledLine(RunContext& ctx, const LineState& line);

}  // namespace fw
