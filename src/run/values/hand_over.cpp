#include "run/values/hand_over.h"

#include <algorithm>
#include <cmath>

#include "platform/vb/convert.h"
#include "platform/vb/strings.h"
#include "run/runoff/runoff_start.h"
#include "run/values/reading_gate.h"
#include "run/values/wind_direction.h"
#include "session/session.h"
#include "session/window_choices.h"

namespace fw {

void splitValueLines(std::string_view text, std::vector<std::string_view>& lines) {
  lines.clear();
  if (text.empty()) return;
  // Room for a reply of value lines (a date and a value make some 24 characters) at once, so that
  // the list is not copied as it grows; room not filled is never touched.
  lines.reserve(text.size() / 24 + 16);
  for (size_t start = 0;;) {
    const size_t lf = text.find('\n', start);
    lines.push_back(text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
}

bool holdsValueLine(const std::vector<std::string_view>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](std::string_view text) { return text.substr(0, 2) == "Z\t"; });
}

std::optional<Move> handOver(Session& s, RunContext& ctx, LineState& line) {
  if (ctx.ValueFieldIndex == 0) {
    line.StationError = noValueColumnText(ctx.replies.RetrievalText);
    return Move::endStation();
  }
  // Total precipitation of a five-digit series is stored as rainfall.
  if (line.ValueCode == 9 && std::fabs(vb::Val(line.Dsid)) > 9999) {
    line.PrecipKind = 4;
    line.ValueClass = 10;
    line.DatatypeCode = 10;
  }
  if (!s.run.BatchMode) {
    if (!s.graph.GraphShown && !s.graph.GraphClosed && !line.HugeRun) {
      s.graph.FrmGraph.Loaded = true;
      placeGraphWindow(s);
      s.graph.GraphShown = true;
      if (s.store.HdbIsExcel)
        s.graph.GraphClosed = true;
      else
        s.graph.FrmGraph.Visible = true;
      s.ui.doEvents();
    }
    if (!s.graph.GraphClosed && s.graph.GraphShown && !line.HugeRun) s.graph.FrmGraph.Display = true;
  }

  std::vector<std::string_view>& lines = line.ValueLoop.ValueLines;
  splitValueLines(ctx.replies.RetrievalText, lines);
  ctx.PreviousLineCount = static_cast<int32_t>(lines.size()) - 1;
  ctx.PreviousTextHadValues = holdsValueLine(lines);
  // A short text is no data unless it holds a value line: one reading of a service, or the one
  // day a COMPUTE-DAY has over yesterday's values, is a value like any other.
  if (ctx.PreviousLineCount < 3 && !ctx.PreviousTextHadValues) {
    line.ValueLoop.MissingCount = line.WindowDays;
    // Nothing is stored for the line: it fails with a text of its own, not in silence.
    if (line.StationError.empty()) line.StationError = noDataText(line.DownloadError);
    return Move::endStation();
  }
  // Every road's line is a wind direction or not, and in one unit, before its readings are read.
  settleWindDirection(line);
  if (auto move = readingGate(s, ctx, line)) return move;
  if (line.ValueClass == 30) return runoffOpening(s, ctx, line);
  return std::nullopt;
}

std::string noDataText(const std::string& downloadError) {
  return downloadError.empty() ? std::string("No data retrieved.") : "No data: " + downloadError;
}

std::string noValueColumnText(const std::string& retrievalText) {
  if (retrievalText.empty()) return "Parameter Not Found";
  if (vb::InStr(retrievalText, "HTML") > 0) return "Site number or parameter not found.";
  return "Data not available.";
}

}  // namespace fw
