#pragma once
// The station lines as the walk will see them, looked at before it: what the run asks or learns of
// its lines together (the shared downloads, the questions of their stored rows, the series its
// computations write).
#include <cstdint>

#include "platform/vb/strings.h"
#include "run/walk/classify_source.h"
#include "run/walk/line_kinds.h"
#include "run/walk/station_road.h"
#include "session/session.h"

namespace fw {

// Calls f(k, line, type) for each line k of first to last that is not a comment, its head read,
// with the source type the walk will give it (a line's type may follow from the one before, which
// is `previous` for the first). Gives the type of the last of them (`previous` when none).
template <class F>
SourceType eachLineAhead(Session& s, SourceType previous, int32_t first, int32_t last, F&& f) {
  for (int32_t k = first; k <= last; ++k) {
    LineState line = readStationLine(s, k);
    if (vb::InStr(vb::UCase(line.field(1)), "*") > 0) continue;  // a comment
    readLineHead(line);
    bool hms = false;
    previous = classifySource(s.services.data, line.StationId, previous, hms);
    f(k, line, previous);
  }
  return previous;
}

}  // namespace fw
