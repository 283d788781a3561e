#pragma once
// Rating-table lookup: a stored series converted through a two-column rating file (x TAB y),
// linear or logarithmic in either column, handed back through "LookupIn.txt".
#include <cstdint>
#include <string>
#include <vector>

#include "session/source_call.h"

namespace fw {
struct Session;
}  // namespace fw

namespace fw::compute {

// Interpolation kinds: which columns are taken as natural logarithms.
enum class RatingKind : int16_t { Linear = 0, LinearLog = 1, LogLinear = 2, LogLog = 3 };

// A rating read from its file: x and y from entry 1 (entry 0 unused), logarithms already taken
// where the kind asks; the first row and the last x as the file writes them.
struct LookupRating {
  std::vector<double> x{0.0}, y{0.0};
  int32_t rows = 0;
  double firstX = 0, firstY = 0, lastX = 0;
};

// Table and kind of a LOOKUP station identifier (upper-cased by the run). The identifier comes
// back without blanks and with "," as "-".
struct LookupStation {
  std::string table = "RUNIT";
  RatingKind kind = RatingKind::Linear;
};
LookupStation parseLookupStation(std::string& stationId);

// Reads the rating file (header line skipped; rows "x TAB y"; any line end). Raises a vb::Error
// naming the file for a missing file, more than 2000 rows, fewer than two rows, or an x that
// does not rise.
LookupRating readLookupRating(const std::string& path, RatingKind kind);

// Where a value lies against the rating's rows.
enum class RatingSide { Inside, Below, Above };

// y for one value x (in the value's units: the logarithm is taken here for kinds 2 and 3). Below
// the first row y is the first row's (a stage below the table's start gives its lowest flow, never
// a flow extrapolated below it, which below a table that starts at no flow is negative); above the
// last row y is extrapolated along the last two rows. `side` says which.
double lookupValue(const LookupRating& r, RatingKind kind, double value, RatingSide* side = nullptr);

// The LOOKUP source: station id, parameter code "dsid, rating file", window (rq.History in a
// history run; the window read is rp.FirstDay and rp.LastDay), model flags; cache.RetrievalText,
// or rp.Error ("Lookup: " and the description).
void Lookup(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp);

}  // namespace fw::compute
