#include "run/hand_over.h"

#include <cmath>

#include "platform/vb/convert.h"
#include "platform/vb/strings.h"
#include "run/reading_gate.h"
#include "run/runoff_start.h"
#include "run/station_handler.h"
#include "session/session.h"

namespace fw {

namespace {

// The narrowest graph window that still reads (screen units: 480 pixels).
constexpr int32_t kNarrowestGraph = 7200;

// The graph window beside the main window, as high as it and as wide as the rest of the screen.
// A screen with too little room beside the main window gives the graph the part of the screen
// left of the main window's run buttons and log pane, over its settings, so that the run's
// progress and the buttons stay in sight; a window too narrow for that too gets the room the
// screen has, at its left.
void placeGraphWindow(Session& s) {
  const MainForm& f = s.form;
  GraphModel::Placement& p = s.graph.FrmGraph.Place;
  p.Left = f.Left + f.Width;
  p.Top = f.Top;
  p.Height = f.Height;
  p.Width = std::max(0, f.ScreenWidth - f.Left - f.Width);
  if (p.Width >= kNarrowestGraph) return;
  const int32_t buttons = f.ButtonsLeft > 0 ? f.ButtonsLeft : f.Width / 2;
  p.Left = 0;
  p.Width = std::max(f.Left + buttons, std::min(kNarrowestGraph, f.ScreenWidth));
}

}  // namespace

void splitValueLines(std::string_view text, std::vector<std::string_view>& lines) {
  lines.clear();
  if (text.empty()) return;
  for (size_t start = 0;;) {
    const size_t lf = text.find('\n', start);
    lines.push_back(text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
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
  if (ctx.PreviousLineCount < 3) {
    line.ValueLoop.MissingCount = line.WindowDays;
    // Nothing is stored for the line: it fails with a text of its own, not in silence.
    if (line.StationError.empty()) line.StationError = noDataText(line.DownloadError);
    return Move::endStation();
  }
  if (auto move = readingGate(s, ctx, line)) return move;
  if (line.ValueClass == 30) return runoffOpening(s, ctx, line);
  return std::nullopt;
}

}  // namespace fw
