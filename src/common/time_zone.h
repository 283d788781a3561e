#pragma once
// Calendar and time-zone helpers: the daylight-rule dates and the offset of local time from UTC.
#include <string>

#include "platform/clock.h"
#include "platform/vb/date.h"

namespace fw {

// The n-th given weekday (1 Sunday ... 7 Saturday) of a month, at midnight: NthWeekday(2025, 3, 2, 1)
// is the second Sunday of March 2025. A day past the month's end rolls over into the next month.
vb::VbDate NthWeekday(int year, int month, int n, int weekday);

// Hours to add to local time to get UTC (7 for a place seven hours behind UTC in standard time),
// from the system zone at the clock's "now"; daylight is set when daylight saving time is in
// force then. A failing system call yields 0 hours and no daylight flag.
float TZOffset(Clock& clock, bool& daylight);
// The same at a given local date and time.
float TZOffsetAt(vb::VbDate localTime, bool& daylight);

// The local date and time of a UTC date and time, by the system zone's rule at that instant (so
// a time after a daylight-saving change gets the offset then in force, not the one of today or of
// another time). Whole seconds; the UTC time itself when the system cannot tell.
vb::VbDate utcToLocal(vb::VbDate utc);
// The UTC date and time of a local date and time, by the offset in force then.
vb::VbDate localToUtc(vb::VbDate localTime);

// Why the program's clock is UTC against what was asked for: a TZ that names no zone file and is
// no zone rule, or a zone file (TZ's, or the system's own) that is no zone file, which the C
// library answers with UTC all year. Empty when the clock is the one asked for (an empty TZ asks
// for UTC; a system without a zone file of its own is on UTC).
std::string programClockFault();

}  // namespace fw
