#include "run/values/running_totals.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/running_total.h"
#include "compute/runoff_input.h"
#include "platform/vb/strings.h"
#include "run/runoff/runoff_state.h"
#include "run/values/stored_answers.h"
#include "run/values/value_text.h"
#include "session/reading_rules.h"
#include "session/session.h"
#include "session/unit_table.h"
#include "store/series_reader.h"

namespace fw {

namespace {

constexpr double kUnknownTime = std::numeric_limits<double>::quiet_NaN();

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

// How many of the readings' unit make one of the line's: a formula turns the readings into the
// line's unit (millimetres into inches, say); 1 where a unit is no length or there is no formula.
double readingsPerValue(const RunContext& ctx, const LineState& line) {
  const double lineUnit = perInchOf(line.UnitText);
  return line.FormulaCount > 0 && lineUnit > 0 ? readingsPerInch(ctx, line) / lineUnit : 1;
}

// The storm's rain as the setup file sets it.
StormRain stormRainOf(const Session& s) {
  StormRain storm;
  if (s.setup.StormRainPerReading > 0) storm.perReading = s.setup.StormRainPerReading;
  if (s.setup.StormRainPerHour > 0) storm.perHour = s.setup.StormRainPerHour;
  return storm;
}

// The line's own unit values were stored by the runs before, in the tables this run writes.
bool storesUnitValues(const Session& s, const LineState& line) {
  return s.run.UnitValues && !line.DayLine && s.settings.writeUnitValues &&
         s.run.ModelRunWrite.modelRun == 0 && s.wizard.WhatIf.Coefficient == 0 && isDsid(line.Dsid);
}

TotalReadings readingsOf(const ValueLoopState& v) {
  return {v.TotalReadings, v.TotalTimes};
}

// The total a line's stored unit values tell before its window, in the readings' unit (a formula's
// values are in the line's), with the time of their last row before it: a held total's own value
// there; for increments the total their stored rain tells, which the line keeps at its readings.
TotalState storedStart(Session& s, const RunContext& ctx, LineState& line, bool held) {
  ValueLoopState& v = line.ValueLoop;
  const vb::VbDate first = v.TotalTimes.front();
  const double scale = readingsPerValue(ctx, line);
  if (held) {
    const std::optional<StoredValue> stored = storedTotalBefore(s, "runit", line.Dsid, first);
    if (!stored || stored->value < 0) return {};
    // Stored lower at the window's first reading, the total was falling there.
    const double at = storedValuesAt(s, line.Dsid, {first}).front() * scale;
    return {stored->value * scale, stored->time, storedFalling(stored->value * scale, at, v.Bands)};
  }
  v.TotalStoredRain = storedValuesAt(s, line.Dsid, v.TotalTimes);
  std::vector<double> rain = v.TotalStoredRain;
  for (double& r : rain) r *= scale;
  TotalState start = totalBeforeStoredRain(v.TotalReadings, rain, v.Bands);
  if (start.total == kNoTotal) return {};
  const std::optional<vb::VbDate> before = storedTimeBefore(s, "runit", line.Dsid, first);
  start.time = before ? *before : kUnknownTime;
  return start;
}

// The runoff line's rain from a stored total (a four-digit rain series), in inches as its input
// gives it.
void startRunoffRain(Session& s, const RunContext& ctx, LineState& line) {
  if (!line.Runoff || line.Runoff->savedPrecipKind < 3) return;
  RunoffState& r = *line.Runoff;
  ValueLoopState& v = line.ValueLoop;
  readTotalReadings(ctx, line, true);
  v.Bands = totalBands(1, stormRainOf(s));
  r.gauge = TotalState{};
  if (v.TotalReadings.empty()) return;
  const std::string& dsid = line.WhatIfRun.rainDsid;
  std::optional<StoredValue> stored;
  if (s.wizard.WhatIf.Coefficient == 0 && s.wizard.WhatIf.Stochastic == 0 && isDsid(dsid))
    stored = storedTotalBefore(s, vb::LCase(compute::runoffInputStep(line.StationId).table), dsid,
                               v.TotalTimes.front());
  if (stored && stored->value >= 0) {
    r.gauge = {s.setup.MetricUnits ? stored->value * compute::kMillimetreInches : stored->value, stored->time,
               false};
    return;
  }
  r.gauge.total = startWithoutStored(readingsOf(v), v.Bands);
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
  v.Bands = totalBands(readingsPerInch(ctx, line), stormRainOf(s));
  v.Total = TotalState{};
  v.TotalCarried = false;
  v.TotalStoredRain.clear();
  // A forecast's or a computation's values are no gauge's: they start from their first value, as
  // does an airport's hourly total.
  if (v.TotalReadings.empty() || line.Readings != ReadingKind::Observed || line.PrecipKind == 3) return;
  TotalState start;
  if (storesUnitValues(s, line)) start = storedStart(s, ctx, line, held);
  if (start.total == kNoTotal) start.total = startWithoutStored(readingsOf(v), v.Bands);
  if (start.total == kNoTotal) return;
  v.Total = start;
  v.TotalCarried = true;
  if (!held) v.PreviousTotal = start.total / readingsPerValue(ctx, line);
}

}  // namespace fw
