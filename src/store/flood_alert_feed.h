#pragma once
// Feeding the flood-alert tracker from the rows a writer adds.
#include <functional>

#include "platform/vb/date.h"
#include "session/run_state.h"
#include "session/store_state.h"

namespace fw {

// Adds one written value. With AlertSumCount above 0, AlertValue is the running sum over the last
// AlertSumCount values fed (kept in AlertSumWindow; the one that drops out is subtracted, so a
// value that was never fed is never subtracted); otherwise AlertValue is the value itself.
// AlertFedAt is `when`. Then the levels
// are tested against AlertValue, crossings dated `when`: the level list when AlertLastLevel is not 0, else
// the single AlertLevel, which ends the alert. Levels count as crossed only when AlertValue is strictly above
// them. Level arrays must cover the indexes used ("Subscript out of range" if not).
void feedAlertSum(FloodAlertTracker& t, double value, vb::VbDate when);

// The value as an alert says it: rounded as the alert line's data type rounds (AlertValueCode,
// AlertMetric); as it is while no code is set.
double alertRounded(const FloodAlertTracker& t, double value);

// The level-list test alone: for k from AlertNextLevel to AlertLastLevel whose level is below
// AlertValue, Str of AlertValue rounded (alertRounded) is appended to AlertTexts(k); a first crossing dates
// AlertCrossDates(k), moves AlertNextLevel to k + 1 and, at the last level, ends the alert.
void crossAlertLevelList(FloodAlertTracker& t, vb::VbDate when);

// The line's alert tests the series of writer kind `kind`: while it is on (AlertActive), and after it
// ended at its last level (AlertKind), when its values are still gone through.
inline bool alertFedBy(const FloodAlertTracker& t, int16_t kind) {
  return kind != 0 && (t.AlertActive == kind || t.AlertKind == kind);
}

// The instant of a value's time on the program's clock (a time shown twice: its first).
int64_t alertInstant(FloodAlertTracker& t, vb::VbDate date);

// The end of the period a value of the alert's series (writer kind `kind`) stands for, on the
// program's clock: a day's value (DAY, DAYMAX) its day's end, an hour of a sum the full hour that
// ends it; a reading, and an hour as it stands (an hour not yet whole is stamped at its last
// reading, and tested as such), its own time.
vb::VbDate alertPeriodEnd(const FloodAlertTracker& t, int16_t kind, vb::VbDate date);

// A value the writer of the alert's series (`kind`) adds, taken into the alert: first the readings
// held apart (AlertApart) whose instants come before it, then the value itself; `test` is called
// for each one the alert tests, while one it does not test only goes into a running sum. For a line
// whose readings are tested once (AlertNewOnly), a day's value or a sum that is not yet whole is
// left for the run that has it whole; one tested is new: its period ends after AlertTestedUntil, or
// it holds one of AlertNewReadings (a sum: in any of the values it adds), and it ended after
// AlertLateFrom. `windowed`: the writer tests a gauge without a record only after AlertFromTime
// (every writer but the daily one).
void feedAlertValue(FloodAlertTracker& t, const SeriesPoint& e, int16_t kind, bool windowed,
                    const std::function<void(const SeriesPoint&)>& test);

// The readings held apart that no value of the series came after (a reply that ends in the hour
// the clock repeats), taken into the alert as feedAlertValue takes them, once the writer has gone
// through the series; nothing when it went through none.
void feedAlertApartLeft(FloodAlertTracker& t, const std::function<void(const SeriesPoint&)>& test);

}  // namespace fw
