#pragma once
// A station line's questions about its own series' stored rows where a running total starts: the
// total stored before its window and the values stored at its readings (its last stored reading, where
// its catch-up reaches back to, is run/catch_up/catch_up.h's). Each is answered from what the run asked for all its
// lines before the walk (store/stored_ahead.h) when that says it for certain, else by the line's own select,
// which on a server waits for the passes of the line before.
#include <optional>
#include <string>
#include <vector>

#include "platform/vb/date.h"

namespace fw {

struct Session;

// A value a table stores for a series, and its time.
struct StoredValue {
  vb::VbDate time = 0;
  double value = 0;
};

// The time of the table's last row for the series before `before` (by more than half a minute),
// within as many days as a line catches up; none when it stores none there.
std::optional<vb::VbDate> storedTimeBefore(Session& s, const std::string& table, const std::string& dsid,
                                           vb::VbDate before);

// The value the table stores for the series at that time; none when it stores none there.
std::optional<StoredValue> storedTotalBefore(Session& s, const std::string& table, const std::string& dsid,
                                             vb::VbDate before);

// The value the series' unit values store at each of `times` (in order; within half a minute of
// it: the total held, the rain of increments), a NaN where they store none.
std::vector<double> storedValuesAt(Session& s, const std::string& dsid, const std::vector<vb::VbDate>& times);

}  // namespace fw
