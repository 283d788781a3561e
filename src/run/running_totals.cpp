#include "run/running_totals.h"

#include <optional>
#include <string>
#include <vector>

#include "common/running_total.h"
#include "compute/runoff_input.h"
#include "platform/vb/strings.h"
#include "run/runoff_state.h"
#include "run/stored_answers.h"
#include "run/value_text.h"
#include "session/reading_rules.h"
#include "session/session.h"
#include "session/unit_table.h"
#include "store/series_reader.h"

namespace fw {

namespace {

// Inches make how many of a unit; 0 for a unit that is no length the program knows.
double perInchOf(const std::string& unit) {
  const KnownUnit* known = knownUnit(unit);
  if (known == nullptr || known->quantity != Quantity::Length) return 0;
  const std::optional<UnitConversion> c = unitConversion("in", unit);
  return c ? c->scale : 0;
}

// The unit the line's readings come in, as inches make it: the line's own where the reading gate
// turned them into it (a line without a formula whose unit is a length), else the reply's, else
// the line's; inches when none says.
double readingsPerInch(const RunContext& ctx, const LineState& line) {
  const double lineUnit = perInchOf(line.UnitText);
  if (line.FormulaCount == 0 && lineUnit > 0) return lineUnit;
  if (const std::string* reply = unitOf(line.Units, ctx.ValueFieldIndex))
    if (const double replyUnit = perInchOf(*reply); replyUnit > 0) return replyUnit;
  return lineUnit > 0 ? lineUnit : 1;
}

// The line's own unit values were stored by the runs before, in the tables this run writes.
bool storesUnitValues(const Session& s, const LineState& line) {
  return s.run.UnitValues && !line.DayLine && s.settings.writeUnitValues &&
         s.run.ModelRunWrite.modelRun == 0 && s.wizard.WhatIf.Coefficient == 0 && isDsid(line.Dsid);
}

// Where nothing is stored before the window: where its readings settle when its first reading is
// a drop below that, the first reading then counting no rain; else the first reading starts it.
double startWithoutStored(ValueLoopState& v) {
  const double start = settledStart(v.TotalReadings, v.Bands);
  v.TotalProvisional = start != kNoTotal;
  return start;
}

// The runoff line's rain from a stored total (a four-digit rain series), in inches as its input
// gives it.
void startRunoffRain(Session& s, const RunContext& ctx, LineState& line) {
  if (!line.Runoff || line.Runoff->savedPrecipKind < 3) return;
  RunoffState& r = *line.Runoff;
  ValueLoopState& v = line.ValueLoop;
  readTotalReadings(ctx, line, true);
  v.Bands = TotalBands{};
  r.previousGaugeTotal = kNoTotal;
  if (v.TotalReadings.empty()) return;
  const std::string& dsid = line.WhatIfRun.rainDsid;
  std::optional<double> stored;
  if (s.wizard.WhatIf.Coefficient == 0 && s.wizard.WhatIf.Stochastic == 0 && isDsid(dsid))
    stored = storedTotalBefore(s, vb::LCase(compute::runoffInputStep(line.StationId).table), dsid,
                               v.TotalTimes.front());
  if (stored && *stored >= 0) {
    r.previousGaugeTotal = s.setup.MetricUnits ? *stored * compute::kMillimetreInches : *stored;
    return;
  }
  r.previousGaugeTotal = startWithoutStored(v);
}

}  // namespace

void startRunningTotal(Session& s, const RunContext& ctx, LineState& line) {
  if (line.ValueClass == 30) {
    startRunoffRain(s, ctx, line);
    return;
  }
  const bool held = heldTotalLine(line);
  const bool increments = line.PrecipKind >= 3;
  if (!held && !increments) return;
  ValueLoopState& v = line.ValueLoop;
  readTotalReadings(ctx, line);
  v.Bands = totalBands(readingsPerInch(ctx, line));
  // A forecast's or a computation's values are no gauge's: they start from their first value.
  if (v.TotalReadings.empty() || line.Readings != ReadingKind::Observed || line.PrecipKind == 3 ||
      (increments && line.FormulaCount > 0))
    return;
  double start = kNoTotal;
  if (storesUnitValues(s, line)) {
    if (held) {
      const std::optional<double> stored = storedTotalBefore(s, "runit", line.Dsid, v.TotalTimes.front());
      if (stored && *stored >= 0) start = *stored;
    } else {
      start = totalBeforeStoredRain(v.TotalReadings, storedRainAt(s, line.Dsid, v.TotalTimes));
    }
  }
  if (start == kNoTotal) start = startWithoutStored(v);
  if (start == kNoTotal) return;
  if (held)
    v.RunningMax = start;
  else
    v.PreviousReading = v.PreviousTotal = start;
}

}  // namespace fw
