#pragma once
// The gauges' alert records in a run (run/alerts/alert_mail_period.h): read from the program folder at the
// run's first need, told to each alert line's test (which readings it takes), and kept again after
// a mail and at the finish.
//
// A service's observations are tested for alerts once, in the run they are new in, however late
// they come: a reading is new when it is later than the latest reading of the gauge an earlier
// run's test had, or when the store did not hold it as it is (a gap filled behind newer readings, a
// value revised); a day's value, and a sum, once whole, in the first run whose readings reach its
// end. A level reached while the station was silent is alerted when its readings arrive, up to
// kLateAlertDays (or the alert window, when it reaches further back) before the run; an alert says
// its readings came late when they came later than a run that should have had them, as the
// station publishes them. Forecasts and computations are made anew by every run, and their values
// are tested in the window each time.
#include <string>

#include "run/alerts/alert_mail_period.h"
#include "run/core/run_context.h"

namespace fw {

struct Session;

// How long before the run a level may have been reached, in readings that arrive only now, and
// still be alerted: a day.
inline constexpr double kLateAlertDays = 1.0;

// The gauge an alert line is: its DSID and its station.
GaugeKey gaugeOf(const LineState& line);

// The run's records, read at the first call.
GaugeMails& alertRecords(Session& s, RunContext& ctx);

// Sets the alert's test for the line's values, before its value loop: for a service's observations
// the gauge's latest reading tested (none without a record: the window's values are tested, as a
// first run's are), the last run that tested it and the run's own instant, and the earliest time a
// late level may have been reached. A record the earlier version kept by the DSID alone becomes the
// line's; one the line's levels make untrue is said and dropped (the gauge begins anew).
void armAlertTest(Session& s, RunContext& ctx, const LineState& line);

// Once the line's value loop has read its readings, before they are stored: how far they reach and
// at what step (whether a day's value or a sum is whole), and which of those an earlier run's test
// passed the store does not hold as they are (a gap filled behind newer readings, a value revised;
// a row a person protected counts as held). Only where the unit values are written, each reading
// at its time; else a reading is new only when it is later than the latest tested.
void noteReadingsForAlert(Session& s, const RunContext& ctx, const LineState& line);

// The reading in work of the line's value loop is the later of a clock time shown twice, which the
// unit values leave out: a unit alert of observations tests it all the same, between the unit
// values, in the order of the instants.
void holdApartForAlert(Session& s, const LineState& line);

// What the alert message says after the crossings when the readings of the highest came late:
// "Its readings came late: reached 5 hours before this run."; "" otherwise. They came late when they
// lie behind a reading an earlier run had, or when the last run that tested the gauge was after
// them by more than the line's readings lag behind this run, and a step of them: that run should
// have had them as the station publishes them.
std::string lateReadingsLine(Session& s, vb::VbDate crossed);

// The run's latest readings noted in the records, which are written when anything changed.
void keepAlertRecords(Session& s, RunContext& ctx);

}  // namespace fw
