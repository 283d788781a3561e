#include "run/runoff/what_if.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include "compute/db_lookup.h"
#include "compute/monte_carlo.h"
#include "compute/runoff_relations.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/runoff/runoff_state.h"
#include "session/session.h"
#include "store/model_run_tables.h"
#include "store/series_writer.h"

namespace fw {

namespace {

constexpr double kNoLimit = std::numeric_limits<double>::infinity();
// A lag of 0 hours has no unit graph: the smallest lag a trace is given.
constexpr double kShortestLag = 0.01;
// The model-run tables keep a trace's number in 16 bits.
constexpr int32_t kMostTraces = 32767;

double clip(double v, double low, double high) {
  return std::min(std::max(v, low), high);
}

// The places a coefficient's value is rounded to and the limits it is kept within.
struct Limits {
  int digits;
  double low, high;
};

// One coefficient a What-If run can vary: its caption, its digits and limits (other ones in
// curve-number mode, other digits for a Monte Carlo sample), where the trace just run keeps its
// value, and what setting it for the next trace changes.
struct CoefficientRow {
  WhatIfCoefficient id;
  const char* caption;
  Limits limits;
  std::optional<Limits> curveNumberLimits = std::nullopt;
  std::optional<int> sampledDigits = std::nullopt;
  // The model's working value in the trace just run (`last` the trace's state, when one ran).
  double (*get)(const Session& s, const RunoffState* last, const RunoffState& opened);
  // Puts the bounded value into the line's values for the next trace, with what follows from it.
  void (*set)(Session& s, RunoffState& r, double value, bool curveNumber);
};

const CoefficientRow kRows[] = {
    {.id = WhatIfCoefficient::cnOrLoss,
     .caption = "CN/IL start space",
     .limits = {2, 0, kNoLimit},
     .curveNumberLimits = Limits{1, 10, 100},
     .sampledDigits = 3,
     .get = [](const Session&, const RunoffState*, const RunoffState& o) { return o.params.cnOrLoss; },
     .set = [](Session&, RunoffState& r, double v, bool) { r.params.cnOrLoss = v; }},
    {.id = WhatIfCoefficient::constantLoss,
     .caption = "Constant Loss",
     .limits = {6, 0, kNoLimit},
     .get = [](const Session&, const RunoffState*, const RunoffState& o) { return o.params.constantLoss; },
     .set = [](Session&, RunoffState& r, double v, bool) { r.params.constantLoss = v; }},
    {.id = WhatIfCoefficient::impervious,
     .caption = "% Impervious",
     .limits = {3, 0, 1},
     .get = [](const Session&, const RunoffState*,
               const RunoffState& o) { return o.params.imperviousPercent / 100; },
     .set = [](Session&, RunoffState& r, double v, bool) { r.params.imperviousPercent = v * 100; }},
    {.id = WhatIfCoefficient::soilRecovery,
     .caption = "Recovery Factor",
     .limits = {6, 0, kNoLimit},
     .get = [](const Session&, const RunoffState*, const RunoffState& o) { return o.params.soilRecovery; },
     .set = [](Session&, RunoffState& r, double v, bool) { r.params.soilRecovery = v; }},
    // The wet and dry limits: the set-up's derived limits once a trace ran; in curve-number mode
    // each moves the other.
    {.id = WhatIfCoefficient::wetLimit,
     .caption = "CN/IL Wet",
     .limits = {2, 0, kNoLimit},
     .curveNumberLimits = Limits{1, 12, 100},
     .get =
         [](const Session&, const RunoffState* last, const RunoffState& o) {
           return last ? (o.curveNumber ? last->CNwet : last->soil.ILwet) : o.params.wetLimit;
         },
     .set =
         [](Session&, RunoffState& r, double v, bool cn) {
           r.params.wetLimit = v;
           if (cn) r.params.dryLimit = clip(vb::Round(compute::dryCurveNumber(v), 1), 10, 100);
         }},
    {.id = WhatIfCoefficient::dryLimit,
     .caption = "CN/IL Dry",
     .limits = {2, 0, kNoLimit},
     .curveNumberLimits = Limits{1, 10, 98},
     .get =
         [](const Session&, const RunoffState* last, const RunoffState& o) {
           return last ? (o.curveNumber ? last->CNdry : last->soil.ILdry) : o.params.dryLimit;
         },
     .set =
         [](Session&, RunoffState& r, double v, bool cn) {
           r.params.dryLimit = v;
           if (cn) r.params.wetLimit = std::min(vb::Round(compute::wetCurveNumber(v), 1), 98.0);
         }},
    {.id = WhatIfCoefficient::soilLoss,
     .caption = "Soil Loss Factor",
     .limits = {2, 0, 1},
     .get = [](const Session&, const RunoffState*, const RunoffState& o) { return o.params.soilLoss; },
     .set = [](Session&, RunoffState& r, double v, bool) { r.params.soilLoss = v; }},
    {.id = WhatIfCoefficient::groundwaterRecovery,
     .caption = "GW Recovery Adj",
     .limits = {2, 0, kNoLimit},
     .get = [](const Session&, const RunoffState*,
               const RunoffState& o) { return o.params.groundwaterRecoveryAdjustment; },
     .set = [](Session&, RunoffState& r, double v, bool) { r.params.groundwaterRecoveryAdjustment = v; }},
    {.id = WhatIfCoefficient::etFactor,
     .caption = "ET Factor",
     .limits = {2, 0, kNoLimit},
     .get = [](const Session&, const RunoffState*, const RunoffState& o) { return o.params.etFactor; },
     .set = [](Session&, RunoffState& r, double v, bool) { r.params.etFactor = v; }},
    // The rain factor is the run's setting, not the model's: a factor of 0 rains as 1.
    {.id = WhatIfCoefficient::rainAdjust,
     .caption = "Rainfall Adjust Factor",
     .limits = {2, 0, kNoLimit},
     .get = [](const Session& s, const RunoffState*,
               const RunoffState&) { return s.wizard.WhatIf.RainAdjustFactor; },
     .set =
         [](Session& s, RunoffState& r, double v, bool) {
           s.wizard.WhatIf.RainAdjustFactor = v;
           r.rainMultiplier = v == 0 ? 1 : v;
           s.run.RunoffRainFactor = r.rainMultiplier;
         }},
    {.id = WhatIfCoefficient::groundwaterLoss,
     .caption = "Groundwater Loss",
     .limits = {2, 0, kNoLimit},
     .get = [](const Session&, const RunoffState*, const RunoffState& o) { return o.params.groundwaterLoss; },
     .set = [](Session&, RunoffState& r, double v, bool) { r.params.groundwaterLoss = v; }},
    // A linear reservoir keeps its shape factor negative.
    {.id = WhatIfCoefficient::shapeFactor,
     .caption = "Linear Res Shape Factor",
     .limits = {4, 0, kNoLimit},
     .get = [](const Session&, const RunoffState*, const RunoffState& o) { return o.enteredShapeFactor; },
     .set =
         [](Session&, RunoffState& r, double v, bool) {
           r.enteredShapeFactor = v;
           r.shapeFactor = r.linear ? -v : v;
         }},
    // A new lag gives a linear reservoir the shape factor of that lag.
    {.id = WhatIfCoefficient::lag,
     .caption = "Lag hours",
     .limits = {2, kShortestLag, kNoLimit},
     .get = [](const Session&, const RunoffState*, const RunoffState& o) { return o.params.lag; },
     .set =
         [](Session&, RunoffState& r, double v, bool) {
           r.params.lag = v;
           if (r.linear) {
             r.shapeFactor = -vb::Round(compute::lagCoefficient(v), 3);
             r.enteredShapeFactor = -r.shapeFactor;
           }
         }},
};
static_assert(std::size(kRows) == kWhatIfCoefficients);

// The row of a coefficient number, none for a number of no coefficient.
const CoefficientRow* rowOf(int16_t coefficient) {
  for (const CoefficientRow& row : kRows)
    if (static_cast<int16_t>(row.id) == coefficient) return &row;
  return nullptr;
}

bool varies(const Session& s, WhatIfCoefficient c) {
  return s.wizard.WhatIf.Coefficient == static_cast<int16_t>(c);
}

void endWhatIf(Session& s) {
  s.wizard.WhatIf.Coefficient = s.wizard.WhatIf.WriteMTables = s.wizard.WhatIf.MonteType =
      s.wizard.WhatIf.Stochastic = 0;
  s.run.TraceNo = 0;
  s.run.TraceTag = 0;
}

// Counts and describes the whole traces whose passes are all answered and on the disk, in their
// order: each trace's mrundsid rows, then the run's mrun row, whose trace column says how many
// traces the run holds whole. At the run's `last` trace every write is made durable first; a trace
// one of whose passes fails on the way (run again after a lost connection, and failed) is dropped.
void describeWholeTraces(Session& s, WhatIfTraces& t, bool last) {
  if (t.whole.empty()) return;
  if (last) makeWritesDurable(s);
  const int16_t runId = s.run.RunId, traceNo = s.run.TraceNo;
  size_t done = 0;
  for (; done < t.whole.size(); ++done) {
    const WholeTrace& w = t.whole[done];
    if (s.run.UndoneTraces.count(w.tag) > 0) continue;
    if (traceUnsettled(s, w.tag)) {
      if (last) continue;  // not known to be on the disk when the run ends: not counted
      break;               // the traces after it are later still
    }
    s.run.RunId = w.runId;
    s.run.TraceNo = w.trace;
    bool described = true;
    for (const PendingRunNote& n : w.notes)
      if (!n.runRow)
        described = writeModelRunDsid(s, n.dsid, n.number, n.text1, n.note, n.text2) && described;
    if (!described) continue;
    t.stored += 1;
    for (const PendingRunNote& n : w.notes)
      if (n.runRow) writeModelRun(s, n.dsid, n.when, n.note, n.text1, static_cast<int16_t>(t.stored));
  }
  t.whole.erase(t.whole.begin(), t.whole.begin() + static_cast<ptrdiff_t>(done));
  s.run.RunId = runId;
  s.run.TraceNo = traceNo;
}

std::string runText(const Session& s) {
  return "What-If run" +
         (s.wizard.WhatIf.WriteMTables != 0 ? " " + vb::CStr(int32_t{s.wizard.WhatIf.RunID}) : std::string());
}

// The model's working value of the coefficient in the trace just run.
double currentValue(const Session& s, const LineState& line, const RunoffState& opened) {
  const CoefficientRow* row = rowOf(s.wizard.WhatIf.Coefficient);
  return row ? row->get(s, line.Runoff.get(), opened) : 0;
}

void logClipped(Session& s, int32_t trace, double asked, double used) {
  s.errlog.writeLine(runText(s) + " trace " + vb::CStr(trace) + ": " + s.wizard.WhatIf.CoefficientCaption +
                     " " + vb::CStr(asked) + " is outside the runoff model's limits; " + vb::CStr(used) +
                     " is used.");
}

// Puts `value` into the line's values for the next trace, with what follows from it.
void applyCoefficient(Session& s, LineState& line, RunoffState& r, double value, bool sampled,
                      int32_t trace) {
  const int16_t c = s.wizard.WhatIf.Coefficient;
  const bool cn = r.params.curveNumberMode();
  const CoefficientValue v = boundCoefficient(c, cn, sampled, value, currentValue(s, line, r));
  if (v.clipped) logClipped(s, trace, value, v.value);
  if (const CoefficientRow* row = rowOf(c)) row->set(s, r, v.value, cn);
}

// Why the stochastic storm settings cannot make a storm (empty when they can).
std::string stormProblem(const WhatIfSettings& w) {
  if (w.Stochastic == 0) return {};
  if (!(w.StormDuration > 0) || !std::isfinite(w.StormDuration))
    return "What-If Storm Duration must be a number of hours above 0.";
  if (!(w.FlashyFactor >= 0) || !std::isfinite(w.FlashyFactor))
    return "What-If Flashy Factor must be a number, 0 or more.";
  if (w.StormCount > 1 && !(w.MultiDuration >= w.StormDuration))
    return "What-If Multi-Storm Period must be at least the storm duration for several storms.";
  return {};
}

std::string startProblem(const WhatIfSettings& w) {
  if (!rowOf(w.Coefficient))
    return "What-If Coefficient " + vb::CStr(int32_t{w.Coefficient}) + " is none of 1 to " +
           std::to_string(kWhatIfCoefficients) + ".";
  if (w.Traces < 1 || w.Traces > kMostTraces)
    return "What-If Traces must be 1 to " + std::to_string(kMostTraces) +
           ", the largest count the model-run tables number; " + vb::CStr(w.Traces) + " is not.";
  if (w.MonteType == 0 && !std::isfinite(w.StepFactor)) return "What-If Step Multiplier must be a number.";
  if (std::string why = compute::monteSettingsProblem(w); !why.empty()) return why;
  return stormProblem(w);
}

// A run_id already in mrun is written over only when the settings (or the user) say so.
bool runIdFree(Session& s, std::string& why) {
  if (s.wizard.WhatIf.WriteMTables == 0) return true;
  const std::string id = vb::CStr(int32_t{s.wizard.WhatIf.RunID});
  const compute::LookupRow row = compute::lookupRow(s, "select run_id from mrun where run_id=" + id + ";");
  if (!row.found) return true;
  bool overwrite = s.wizard.WhatIf.Overwrite != 0;
  const std::string question = "Run_id " + id + " is already in table mrun. Write this What-If run over it?";
  if (!overwrite && !s.run.BatchMode)
    overwrite =
        s.ui.msgBox(question, MsgButtons::YesNo, MsgIcon::Question, "Run and DSID check") == MsgResult::Yes;
  if (overwrite) {
    // The old run goes whole before the first trace is written: no reader ever finds traces of
    // two runs under one run_id.
    if (const std::string failed = removeModelRun(s, s.wizard.WhatIf.RunID); !failed.empty()) {
      why = "What-If run_id " + id + " is already in table mrun and its rows could not be removed (" +
            failed + "); the What-If run did not start.";
      return false;
    }
    s.errlog.writeLine("What-If run " + id + ": run_id " + id +
                       " is already in table mrun; its traces are written over.");
    return true;
  }
  why =
      "What-If run_id " + id +
      " is already in table mrun; the What-If run did not start (\"What-If Overwrite=True\" writes over it).";
  return false;
}

uint64_t clockSeed() {
  return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace

std::string whatIfCaption(int16_t coefficient) {
  const CoefficientRow* row = rowOf(coefficient);
  return row ? row->caption : "";
}

CoefficientValue boundCoefficient(int16_t coefficient, bool curveNumber, bool sampled, double value,
                                  double current) {
  const CoefficientRow* row = rowOf(coefficient);
  if (!row) return {value, false};
  Limits l = row->limits;
  if (curveNumber && row->curveNumberLimits)
    l = *row->curveNumberLimits;
  else if (sampled && row->sampledDigits)
    l.digits = *row->sampledDigits;
  if (!std::isfinite(value)) return {current, true};
  // The limits hold before the rounding as well, so a value far outside ends at the limit itself.
  double v = clip(value, l.low, l.high);
  v = clip(vb::Round(v, l.digits), l.low, l.high);
  return {v, v != vb::Round(value, l.digits)};
}

double traceRainFactor(const Session& s, const LineState& line) {
  double m = vb::Val(line.Triples[1].formula);
  if (varies(s, WhatIfCoefficient::rainAdjust)) m = s.wizard.WhatIf.RainAdjustFactor;
  m = vb::Round(m, 2);
  return m == 0 ? 1 : m;
}

std::optional<Move> whatIfStart(Session& s, RunContext&, LineState& line) {
  WhatIfSettings& w = s.wizard.WhatIf;
  if (w.CoefficientCaption.empty()) w.CoefficientCaption = whatIfCaption(w.Coefficient);
  std::string why = startProblem(w);
  if (why.empty()) runIdFree(s, why);
  if (!why.empty()) {
    endWhatIf(s);
    line.StationError = why;
    return Move::endStation();
  }
  const uint64_t seed = w.SeedGiven ? w.Seed : clockSeed();
  s.wizard.WhatIfRng.seed(seed);
  s.errlog.writeLine(runText(s) + " of " + vb::CStr(w.Traces) + " traces on " + w.CoefficientCaption +
                     ": seed " + std::to_string(seed) + " (\"What-If Seed=" + std::to_string(seed) +
                     "\" repeats this run).");
  WhatIfTraces& t = line.WhatIfRun;
  t = WhatIfTraces{};
  t.active = true;
  s.run.TraceNo = 1;
  s.run.TraceTag = ++s.run.LastTraceTag;
  if (w.MonteType != 0) {
    t.pendingSample = s.services.monteCarlo->getMonte(s, 0, w.Traces);
    t.samplePending = true;
    if (varies(s, WhatIfCoefficient::rainAdjust)) {
      RunoffState rain;
      applyCoefficient(s, line, rain, t.pendingSample, true, 1);
      t.samplePending = false;
    }
  }
  return std::nullopt;
}

void whatIfOpening(Session& s, LineState& line, RunoffState& r) {
  WhatIfTraces& t = line.WhatIfRun;
  RunoffState& opened = *t.opened;
  if (t.samplePending) {
    applyCoefficient(s, line, opened, t.pendingSample, true, 1);
    t.samplePending = false;
  }
  if (varies(s, WhatIfCoefficient::rainAdjust)) opened.rainMultiplier = traceRainFactor(s, line);
  r = opened;
  if (varies(s, WhatIfCoefficient::cnOrLoss) && s.wizard.WhatIf.AutomateCN != 0) r.params.wetLimit = 0;
  if (s.wizard.WhatIf.WriteMTables != 0) {
    s.run.RunId = s.wizard.WhatIf.RunID;
    s.run.ModelRunWrite.modelRun = 1;
    s.run.MrunLine = false;
  }
  t.counter += 1;
  t.rowsBefore = s.run.RowsStored - rowsRunAgainForOtherLines(s);
  s.run.RunoffRainFactor = r.rainMultiplier;
  s.display.progressDone = static_cast<double>(t.counter) / std::max(s.wizard.WhatIf.Traces, 1);
  s.display.progressText = "R" + vb::CStr(int32_t{s.wizard.WhatIf.RunID}) + " T" + vb::CStr(t.counter) +
                           " of " + vb::CStr(s.wizard.WhatIf.Traces);
}

std::optional<Move> whatIfClosing(Session& s, RunContext& ctx, LineState& line) {
  WhatIfTraces& t = line.WhatIfRun;
  settleLaterPasses(s);  // the trace counts when its passes are answered
  const bool storedRows = s.run.RowsStored - rowsRunAgainForOtherLines(s) > t.rowsBefore;
  // A trace that stored nothing, or one of whose passes failed, is neither counted nor described;
  // a whole one waits until its rows are known to be on the disk.
  const uint64_t tag = s.run.TraceTag;
  std::vector<PendingRunNote> notes;
  notes.swap(s.run.PendingRunNotes);
  if (storedRows && s.run.UndoneTraces.count(tag) == 0) {
    WholeTrace& w = t.whole.emplace_back(WholeTrace{tag, s.run.RunId, s.run.TraceNo, {}});
    for (PendingRunNote& n : notes)
      if (n.runId == w.runId && n.trace == w.trace) w.notes.push_back(std::move(n));
  }
  const int32_t traces = s.wizard.WhatIf.Traces;
  const bool last = s.wizard.WhatIf.Coefficient == 0 || t.counter >= traces;
  describeWholeTraces(s, t, last);
  if (s.wizard.WhatIf.Coefficient == 0) {
    // An error of the trace ended the What-If run: what the earlier traces stored stays.
    t.active = false;
    s.run.TraceNo = 0;
    s.run.TraceTag = 0;
    const std::string text = "What-If run ended at trace " + vb::CStr(t.counter) + " of " + vb::CStr(traces) +
                             ": " + vb::CStr(t.stored) + " traces stored.";
    s.errlog.writeLine(text);
    logPaneLine(s, text);
    return std::nullopt;
  }
  while (!s.run.BatchMode && s.graph.FrmGraph.Visible && s.graph.GraphWait && !s.run.StopRequested) {
    s.ui.doEvents();
    s.clock.sleepMs(100);
  }
  if (t.counter >= traces) {
    const std::string text =
        runText(s) + ": " + vb::CStr(t.stored) + " of " + vb::CStr(traces) + " traces stored.";
    s.errlog.writeLine(text);
    logPaneLine(s, text);
    t.active = false;
    endWhatIf(s);
    return Move::finish();
  }
  RunoffState& opened = *t.opened;
  const bool sampled = s.wizard.WhatIf.MonteType != 0;
  const double next = sampled ? s.services.monteCarlo->getMonte(s, t.counter, traces)
                              : s.wizard.WhatIf.StepFactor * currentValue(s, line, opened);
  applyCoefficient(s, line, opened, next, sampled, t.counter + 1);

  // The passes from here on (the next trace's storm first) are the next trace's.
  s.run.TraceTag = ++s.run.LastTraceTag;
  if (s.wizard.WhatIf.Stochastic != 0) {
    // A new storm for the next trace, in place of the last one's in the runoff input.
    s.run.TraceNo = static_cast<int16_t>(t.counter + 1);
    std::vector<std::string> lines = vb::Split(ctx.replies.RetrievalText, "\n");
    // The storm runs from the first value line's date to the last one's.
    std::vector<std::string> dates;
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> fields = vb::Split(lines[i], "\t");
      if (fields.size() > 2) dates.push_back(fields[1]);
    }
    if (!dates.empty()) {
      int32_t count = 0;
      s.services.stochasticRain->StochasticRain(s, t.rainDsid, vb::CDate(dates.front()),
                                                vb::CDate(dates.back()), count, s.run.RunId, s.run.TraceNo, 1,
                                                lines);
      ctx.replies.RetrievalText = vb::Join(lines, "\n");
    }
  }
  return Move::nextTrace();
}

}  // namespace fw
