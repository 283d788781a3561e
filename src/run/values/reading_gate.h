#pragma once
// The reading gate: every reading a data service hands back passes it on its way from the reply
// to the value loop, whatever road brought it. It holds the readings of one station line to the
// rules of session/reading_rules.h, once for all roads:
//   - order: the line's value lines are put in time order (a stable sort, so of two readings of one
//     time the first stays first and the value loop keeps it, as it always did); a reply sent
//     newest first, or with one row out of place, no longer loses the rows after that row;
//   - window: a reading dated before the line's window is dropped; an observation more than
//     kClockAheadSeconds after the run's instant, or a forecast reading after its forecast window
//     and kForecastEdgeDays, is refused. An observation's instant is its stamp on the clock it is
//     written on: its row's own (a zone code the reply gives each row, the RDB gauge's tz_cd),
//     else the reply's (the AFWS page's zone, with the offset in force at that instant), else the
//     program's; instants are compared in whole seconds. The value loop gets a day's slot for each
//     day after the run day that a kept observation falls on (a gauge east of the program's clock);
//   - zones: a row's zone code the reader does not know leaves its rows on the program's clock,
//     stored as they stand, and is said once;
//   - numbers: a value the line reads that is no finite number ("Inf", "NaN") or lies beyond
//     kLargestReading either side of 0 (1e308) is refused, with the rest of its row;
//   - units: where the reply names the unit of the line's value (SourceReply::Units), it is judged
//     against the line's by the table of units (session/unit_table.h): two spellings of one unit
//     pass, a unit of the same quantity is turned into the line's (rounded as the line's data type
//     rounds), a unit of another quantity fails the line naming both, and a unit the table does not
//     know is said once while the readings are stored as they come.
// A refused reading is said once per line in the error log, with the time and value of the first
// of each kind and their count; the other readings of the reply go on. A line whose every reading
// was refused fails with that text.
//
// The line's unit is the unit text of its site's row in rsite (column "unit", LineSource::UnitText):
// the unit its values are stored and shown in. A line whose row names no unit ("" or "-", as the
// site table's editor writes it) takes the reply's readings as they come; so does a line with formulas (its
// formulas make the stored value, in their own unit) and a wind direction in compass words; a wind
// direction in degrees is judged against degrees, whatever its row says (run/values/wind_direction.h).
//
// Computed rows (ReadingKind::Computed: routing, COMPUTE, text files, lookups, snowmelt, runoff
// input, and any outside model's results, ModelResults) do not pass: they keep their own rules.
// No value of any kind reaches a sum or a writer unless it is a finite number within
// kLargestReading: the value loop and the series writers hold every value to that.
#include <optional>

#include "run/core/run_context.h"
#include "run/core/walk.h"

namespace fw {

struct Session;

// The gate for the line's value lines (ValueLines, as the hand-over split them from the reply's
// text; the text itself, which a later line may reuse, is not changed). Leaves the lines in time
// order without the dropped and refused ones, and each line's time in LineTimes for the value
// loop. Returns a move when the line ends here: a unit it cannot convert, or nothing left.
std::optional<Move> readingGate(Session& s, const RunContext& ctx, LineState& line);

}  // namespace fw
