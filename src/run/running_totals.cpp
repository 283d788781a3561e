#include "run/running_totals.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/running_total.h"
#include "compute/runoff_input.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "run/links.h"
#include "run/runoff_state.h"
#include "run/value_text.h"
#include "session/reading_rules.h"
#include "session/session.h"
#include "session/unit_table.h"
#include "store/connection.h"
#include "store/series_reader.h"
#include "store/store_engine.h"

namespace fw {

namespace {

// A stored time need not be a reading's to the last bit.
constexpr vb::VbDate kHalfMinute = 30.0 / 86400.0;
// A stored total is carried from as far back as a line catches up, no further: a total older
// than that is no total before this window.
constexpr double kMostCarryDays = 99;

std::string sqlTime(vb::VbDate t) {
  return "#" + vb::Format(t, "mm/dd/yyyy hh:mm:ss") + "#";
}

// The value the table stores for the series at its last time before `before`, within
// kMostCarryDays; none when it stores none.
std::optional<double> storedTotalBefore(Session& s, const std::string& table, const std::string& dsid,
                                        vb::VbDate before) {
  const std::string from = " from " + selectTableName(s, table) + " where datatype_site_id=" + dsid;
  const QueryResult last =
      runSelect(s, "select max(date_time)" + from + " and date_time < " + sqlTime(before - kHalfMinute) +
                       " and date_time > " + sqlTime(before - kMostCarryDays) + ";");
  closeSelect(s);
  if (last.failed || last.eof || last.first.isNull() || last.first.isEmpty()) return std::nullopt;
  const vb::VbDate t = last.first.toDate();
  const QueryResult row =
      runSelect(s, "select value" + from + " and date_time > " + sqlTime(t - kHalfMinute) +
                       " and date_time < " + sqlTime(t + kHalfMinute) + ";");
  closeSelect(s);
  if (row.failed || row.eof || row.first.isNull() || row.first.isEmpty()) return std::nullopt;
  return row.first.toDouble();
}

// The rain the line's unit values store at each of its readings' times (a NaN where they store
// none), from one select of the window.
std::vector<double> storedRainAtReadings(Session& s, const LineState& line) {
  const ValueLoopState& v = line.ValueLoop;
  std::vector<double> rain(v.TotalTimes.size(), std::numeric_limits<double>::quiet_NaN());
  const QueryResult rows =
      runSelect(s, "select date_time, value from " + selectTableName(s, "runit") +
                       " where datatype_site_id=" + line.Dsid + " and date_time > " +
                       sqlTime(v.TotalTimes.front() - kHalfMinute) + " and date_time < " +
                       sqlTime(v.TotalTimes.back() + kHalfMinute) + " order by date_time;");
  if (!rows.failed && !rows.eof) {
    withSharedRecordset(s, [&](auto& rs) {
      size_t i = 0;
      for (; !rs.Eof() && i < rain.size(); rs.MoveNext()) {
        const vb::VbDate t = rs.Fields(0).Value().toDate();
        while (i < rain.size() && v.TotalTimes[i] < t - kHalfMinute) ++i;
        const vb::Variant& value = rs.Fields(1).Value();
        if (i < rain.size() && v.TotalTimes[i] < t + kHalfMinute && !value.isNull() && !value.isEmpty())
          rain[i] = value.toDouble();
      }
    });
  }
  closeSelect(s);
  return rain;
}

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
      start = totalBeforeStoredRain(v.TotalReadings, storedRainAtReadings(s, line));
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
