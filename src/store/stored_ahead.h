#pragma once
// The station lines' questions about their own series' stored rows, asked together before the
// lines need them. A line asks when its series' last row was stored (its catch-up) and, for a
// running total of rain, the rows around its window's first reading (the total stored before it,
// the rain stored at its readings). On a server each such select of a line cost a round trip and
// waited for the passes the line before had sent: asked for every line of a run at once, they cost
// a select per thousand series before the walk. A line then takes its answer from here; one that
// finds none here (another engine, a series a pass of this program wrote since, rows the answer
// does not reach) asks alone, as it always did.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vb/date.h"

namespace fw {

struct Session;

// A series a line asks about: its table ("runit", "rday") and DSID.
struct StoredQuestion {
  std::string table;
  std::string dsid;
};

// A stored row: its time and value (none: Null).
using StoredRow = std::pair<vb::VbDate, std::optional<double>>;

// Asks, for every series at once, the time of its last stored row; and for each one `rowsFrom`
// gives a time (not 0), every stored row after that time and the last two at or before it.
// `rowsFrom` is called once a series' last time is known (nullopt: it has no row). Only where a
// select costs a trip to a server; the answers of an earlier call are dropped. Never throws: what
// cannot be asked is asked by each line.
void askStoredAhead(
    Session& s, const std::vector<StoredQuestion>& questions,
    const std::function<vb::VbDate(const StoredQuestion&, std::optional<vb::VbDate> last)>& rowsFrom);

// The time of the series' last stored row as asked ahead (the inner nullopt: it has none); nullopt
// when it was not asked, or a pass of this program has written the series since.
std::optional<std::optional<vb::VbDate>> lastStoredAhead(Session& s, const std::string& table,
                                                         const std::string& dsid);

// The time of the series' last stored row strictly between `after` and `before` (to the second, as a
// select's condition names them; the inner nullopt: none), when what was asked ahead says it for
// certain; nullopt when it cannot.
std::optional<std::optional<vb::VbDate>> lastStoredBetweenAhead(Session& s, const std::string& table,
                                                                const std::string& dsid, vb::VbDate after,
                                                                vb::VbDate before);

// Every stored row of the series strictly between `after` and `before` (to the second), by time,
// when the rows asked ahead hold all of them; nullopt when they cannot say.
std::optional<std::vector<StoredRow>> storedRowsAhead(Session& s, const std::string& table,
                                                      const std::string& dsid, vb::VbDate after,
                                                      vb::VbDate before);

// The times of the rows of those (storedRowsAhead) that a person protected (source 5), by time;
// nullopt where storedRowsAhead is.
std::optional<std::vector<vb::VbDate>> storedByHandAhead(Session& s, const std::string& table,
                                                         const std::string& dsid, vb::VbDate after,
                                                         vb::VbDate before);

// A pass of this program writes the series: what was asked of it is no longer known.
void forgetStoredAhead(Session& s, const std::string& table, const std::string& dsid);

// Drops every answer (the run is over).
void dropStoredAhead(Session& s);

}  // namespace fw
