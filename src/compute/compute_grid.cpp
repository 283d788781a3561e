#include <algorithm>
#include <cmath>
#include <limits>

#include "common/text.h"
#include "compute/estimated_spans.h"
#include "compute/gauge_onoff.h"
#include "compute/hdbcompute.h"
#include "compute/staging_file.h"
#include "compute/work_arrays.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "session/session.h"
#include "session/window_choices.h"
#include "store/series_reader.h"
#include "store/sql_guard.h"

namespace fw::compute {

namespace {

constexpr float kMissing = -99.0f;
// The most slots an input's last value is carried over where it has none ("a thirteenth is
// missing").
constexpr int32_t kLongestCarry = 12;

[[noreturn]] void outsideGrid() {
  vb::raise(vb::err::SubscriptOutOfRange);
}

int64_t minutesOf(vb::VbDate d) {
  return std::llround(d * 1440);
}

// The time grid of the window: day × hour × slot, one value column per input.
class Grid {
 public:
  Grid(int32_t begin, int32_t end, int32_t hours, int32_t slots, int32_t stepMinutes, size_t inputs)
      : begin_(begin), days_(end - begin + 1), hours_(hours), slots_(slots), step_(stepMinutes) {
    if (days_ < 1) days_ = 1;
    const size_t n = cells();
    values.assign(inputs, std::vector<float>(n, kMissing));
    estimated.assign(inputs, std::vector<uint8_t>(n, 0));
    present.assign(n, 0);
    source.assign(n, 0);
  }
  size_t cells() const { return static_cast<size_t>(days_) * hours_ * slots_; }
  int32_t days() const { return days_; }
  int32_t hours() const { return hours_; }
  int32_t slots() const { return slots_; }
  size_t at(int32_t day, int32_t hour, int32_t slot) const {
    return (static_cast<size_t>(day) * hours_ + hour) * slots_ + slot;
  }
  vb::VbDate time(int32_t day, int32_t hour, int32_t slot) const {
    return vb::roundToSecond(begin_ + day + (hours_ == 1 ? 0 : hour / 24.0) + slot * step_ / 1440.0);
  }
  int32_t dayIndex(vb::VbDate t) const { return static_cast<int32_t>(vb::Int(t)) - begin_; }

  std::vector<std::vector<float>> values;
  std::vector<std::vector<uint8_t>> estimated;  // per input: the row placed was an estimate
  std::vector<int16_t> present, source;

 private:
  int32_t begin_, days_, hours_, slots_, step_;
};

struct Cell {
  int32_t day, hour, slot;
};

// Hour and minute of a time rounded to the second, without the calendar work of a full date.
struct Clock {
  int hour, minute;
};
Clock clockOf(vb::VbDate t) {
  if (t < 0) {
    const vb::CivilDateTime c = vb::toCivil(t);
    return {c.hour, c.minute};
  }
  const int64_t second = std::llround(t * 86400) % 86400;
  return {static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60)};
}

// "hh:mm" of a slot.
void appendClock(std::string& text, int hour, int minute) {
  text += static_cast<char>('0' + hour / 10);
  text += static_cast<char>('0' + hour % 10);
  text += ':';
  text += static_cast<char>('0' + minute / 10);
  text += static_cast<char>('0' + minute % 10);
}

// An input a computation wrote (a routing's result, a COMPUTE's, a LOOKUP's, an outside model's):
// a DSID written with a leading "-", one a computed line of the station list writes (whatever its
// sign: a routing puts its result under a positive DSID as a rule), or one whose rows hold a source
// only computations store. Its missing values are its own gaps (a routing's stretch not known),
// never filled with its last value.
bool isComputedInput(const Session& s, const std::string& dsid, const std::vector<SeriesPoint>& rows) {
  if (vb::Left(dsid, 1) == "-" || s.run.ComputedSeries.count(std::llround(vb::Val(dsid))) != 0) return true;
  return std::any_of(rows.begin(), rows.end(),
                     [](const SeriesPoint& p) { return isComputedSource(p.source); });
}

// What a several-input line asks of the grid, from its value code and its first triple.
struct GridPlan {
  ComputeStation st;  // the table a ratio line reads is RHOUR
  ComputeSettings set;
  int16_t code = 0;    // the value code; 0 for a ratio code whose shift gives no settings
  bool ratio = false;  // gauge over radar ratios, hour by hour
  bool rainAdjust = false;
  bool daily = false;      // RDAY
  bool unit = false;       // RUNIT, slots of the unit step
  int32_t slots = 1;       // slots an hour
  std::string queryTable;  // the table read for a plain input
  std::string modelTable;  // the model-run twin a model line reads
  std::string offList;     // the gauges switched off ("id,id,"), for code 10 with "N"
};

// The plan of the line: its settings, the unit-value question of a ratio line and the gauge on/off
// list. False when the user cancelled the question.
bool planGrid(Session& s, const SourceRequest& rq, SourceReply& rp, const ComputeStation& station,
              std::string& onOffPath, GridPlan& p) {
  p.st = station;
  const int16_t valueCode = rq.DatatypeCode;
  p.set = parseComputeSettings(valueCode, rp.Triples[1]);
  // A ratio code whose shift gives no settings is an ordinary line for this call.
  p.code = valueCode == 101 && !p.set.ratio ? int16_t{0} : valueCode;
  p.ratio = p.set.ratio;
  p.rainAdjust = p.set.rainAdjust;
  p.queryTable = p.st.table;
  p.daily = p.st.table == "RDAY";
  if (p.ratio) {
    if (p.set.maxBelowOne)
      s.errlog.writeLine(rq.Dsid + " Warning max ratio limit" + vb::Str(p.set.ratioLimit) +
                         " is <1 so try 3 or more.");
    if (p.st.table == "RUNIT") p.queryTable = p.st.table = "RHOUR";
    p.daily = false;
    if (!windowChoices(s).unitValues && !askUnitValues(s, "Radar adjustments need unit values")) return false;
  }
  if (p.ratio || p.rainAdjust) {
    rp.Triples[1].base.clear();
    rp.Triples[1].shift.clear();
  }
  if (p.code == 10 && p.set.onOff && !rp.Triples[1].shift.empty()) {
    const GaugeOnOff list = readGaugeOnOff(s);
    onOffPath = list.path;
    p.offList = list.joined;
    logPaneLine(s, list.logText);
  }
  p.unit = p.st.table == "RUNIT" && !p.ratio;
  p.slots = p.unit ? std::max<int32_t>(1, static_cast<int32_t>(std::nearbyint(60.0 / p.st.stepMinutes))) : 1;
  p.modelTable = rq.MrunLine ? "m" + vb::Mid(p.queryTable, 2) : p.queryTable;
  return true;
}

// Where a row read goes.
enum class RowFate { Place, Skip, EndInput };

// What one input's rows carry from row to row.
struct InputCarry {
  double prevRaw = 0;  // the last raw value of an accumulated series
  bool havePrevRatioHour = false;
  Cell prevRatio{0, 0, 0};  // the last hour of a rain-adjust line's ratios
};

// Fills the grid from the inputs, one after the other; a ratio line pairs its second input (radar)
// with its first (the gauge) hour by hour.
class GridFill {
 public:
  GridFill(Session& s, const SourceRequest& rq, SourceReply& rp, const ComputeInputs& in, const GridPlan& p)
      : g(rp.FirstDay, rp.LastDay, p.daily ? 1 : 24, p.slots, p.st.stepMinutes, in.inputs.size()),
        s_(s),
        rq_(rq),
        rp_(rp),
        in_(in),
        p_(p),
        keptSize_(s.store.UnitSeries.size()),
        gc_(p.set.defaultRatio),
        lowMode_(p.ratio && p.set.gaugeMinimum == 0.01),
        gaugeMinimum_(p.set.gaugeMinimum),
        wetGaugeTime_(lowMode_ ? g.cells() : 0, 0.0) {}

  // Reads input k and places its rows, unless the on/off list has switched it off.
  void placeInput(size_t k);

  Grid g;
  // The time of the last partial hour of an hourly line (its last row not on the hour), or 0.
  double latestPartial = 0;
  // Per input, its own step in slots: the interval most of its rows are apart (a coarser input's
  // value holds over the slots between them).
  std::vector<int32_t> ownSlots;
  // Per input, whether a computation wrote it: its missing values are its own, never carried.
  std::vector<bool> computed;

 private:
  std::vector<SeriesPoint> readInput(size_t k, const ComputeInput& input);
  int32_t ownStepSlots(const std::vector<SeriesPoint>& rows) const;
  RowFate cellOf(size_t k, vb::VbDate t, bool last, Cell& cell);
  void placeRatioRow(const Cell& cell, size_t i, float v, int16_t src, bool last, InputCarry& carry);
  float capRain(vb::VbDate t, size_t i, float v, int16_t src);
  float pairGaugeAndRadar(vb::VbDate t, const Cell& cell, size_t i, float v);

  Session& s_;
  const SourceRequest& rq_;
  SourceReply& rp_;
  const ComputeInputs& in_;
  const GridPlan& p_;
  const size_t keptSize_;
  double cutoff_ = 0;
  int refMinute_ = -1;
  int32_t firstCount_ = 0;
  // Carried gauge and radar values of a ratio line and the last good hour (minutes).
  double gc_, rc_ = 1.0;
  int64_t lastGood_ = std::numeric_limits<int64_t>::min() / 2;
  // A gauge minimum of exactly 0.01 trusts a dry gauge: the minimum then moves between 0.01 (the
  // gauge of the hour read 0) and 0.02 (it read rain), paired by the hour, not by row number.
  const bool lowMode_;
  double gaugeMinimum_;
  std::vector<vb::VbDate> wetGaugeTime_;
};

void GridFill::placeInput(size_t k) {
  const ComputeInput& input = in_.inputs[k];
  if (rp_.ValueColumns.size() <= k) rp_.ValueColumns.resize(k + 1, 0);
  rp_.ValueColumns[k] = static_cast<int16_t>(k + 2);
  std::string bare = input.dsid;
  if (vb::Left(bare, 1) == "-") bare = vb::Mid(bare, 2);
  if (!p_.offList.empty() && vb::InStr("," + p_.offList, "," + bare + ",") > 0) {
    logPaneText(s_, "P" + vb::CStr(static_cast<int32_t>(k + 1)) + "  " + input.text + "  OFF" + kCrLf);
    return;
  }
  std::vector<SeriesPoint> rows = readInput(k, input);
  if (ownSlots.size() <= k) ownSlots.resize(k + 1, 1);
  ownSlots[k] = ownStepSlots(rows);
  if (computed.size() <= k) computed.resize(k + 1, false);
  computed[k] = isComputedInput(s_, input.dsid, rows);
  // A service's missing mark stored in the input is no value: its slot stays missing (an ordinary
  // line carries the value before it over the slot, as over any gap, as far as it may).
  std::erase_if(rows, isStoredMissingMark);
  InputCarry carry;
  for (size_t r = 0; r < rows.size(); ++r) {
    const vb::VbDate t = vb::roundToSecond(rows[r].date + input.lagMinutes / 1440);
    const bool last = r + 1 == rows.size();
    Cell cell{0, 0, 0};
    const RowFate fate = cellOf(k, t, last, cell);
    if (fate == RowFate::EndInput) break;
    if (fate == RowFate::Skip) continue;
    const size_t i = g.at(cell.day, cell.hour, cell.slot);
    float v = static_cast<float>(rows[r].value);
    if (p_.st.accumulate && !p_.unit) {
      const float raw = v;
      v = static_cast<float>(raw + carry.prevRaw);
      carry.prevRaw = raw;
    }
    const int16_t src = rows[r].source;
    if (p_.rainAdjust && k == 0) {
      placeRatioRow(cell, i, v, src, last, carry);
      continue;
    }
    if (p_.rainAdjust && k == 1) v = capRain(t, i, v, src);
    if (lowMode_ && k == 0) wetGaugeTime_[i] = v > 0 ? t - 0.0417 : 0.0;
    if (p_.ratio && k == 1) v = pairGaugeAndRadar(t, cell, i, v);
    g.values[k][i] = v;
    g.estimated[k][i] = src == kEstimatedSource ? 1 : 0;
    g.source[i] = src;
    if (!p_.rainAdjust || k == 1) g.present[i] = 1;
  }
}

// The interval most of the rows are apart, in slots of the grid; 1 with fewer than two rows. Rows
// that are missing marks count: they were due.
int32_t GridFill::ownStepSlots(const std::vector<SeriesPoint>& rows) const {
  const double slotMinutes = p_.daily ? 1440.0 : p_.unit ? static_cast<double>(p_.st.stepMinutes) : 60.0;
  const auto spacing = static_cast<double>(commonSpacingMinutes(rows));
  return std::max<int32_t>(1, static_cast<int32_t>(std::llround(spacing / slotMinutes)));
}

// The stored rows of input k in the window; the series array keeps its size for the caller.
std::vector<SeriesPoint> GridFill::readInput(size_t k, const ComputeInput& input) {
  if (!isIntegerDsid(input.dsid))
    throw vb::Error(vb::err::TypeMismatch, "Input DSID is not a whole number: " + input.dsid);
  const bool model = rq_.MrunLine && (!p_.rainAdjust || k == 0);
  s_.store.UnitSeries.assign(std::max(keptSize_, seriesRowsFor(p_.queryTable, rp_.FirstDay, rp_.LastDay)),
                             SeriesPoint{});
  int32_t count = 0;
  GetHDB(s_, input.dsid, model ? p_.modelTable : p_.queryTable, rp_.FirstDay, rp_.LastDay, count,
         model ? 1 : 0, rq_.RunId, rq_.TraceNo, 0, 0);
  if (count < 0) count = 0;
  std::vector<SeriesPoint> rows(s_.store.UnitSeries.begin() + 1, s_.store.UnitSeries.begin() + 1 + count);
  s_.store.UnitSeries.assign(keptSize_, SeriesPoint{});
  if (k == 0) firstCount_ = count;
  if (k == 1 && firstCount_ / 6 > count) rp_.FillFlag = true;
  return rows;
}

// The cell of a row at time t: a unit row in its nearest slot, an hourly row not on the hour in
// the next hour. A row rounded past the window's last day is skipped; a ratio line's radar whose
// last partial hour does not match the gauge's ends the input at that hour.
RowFate GridFill::cellOf(size_t k, vb::VbDate t, bool last, Cell& cell) {
  const Clock clock = clockOf(t);
  cell = Cell{g.dayIndex(t), clock.hour, 0};
  const int minute = clock.minute;
  bool dropped = false;
  if (p_.unit) {
    cell.slot = static_cast<int32_t>(std::nearbyint(static_cast<double>(minute) / p_.st.stepMinutes));
    if (cell.slot >= p_.slots) {
      // Rounded past the hour's last slot: the next hour's first slot.
      cell.slot = 0;
      if (++cell.hour == 24) {
        cell.hour = 0;
        ++cell.day;
        dropped = cell.day >= g.days();
      }
    }
  } else if (p_.daily) {
    if (minutesOf(t) % 1440 != 0) outsideGrid();
  } else if (minute != 0) {
    if (last) {
      if (p_.ratio && k == 0) refMinute_ = minute;
      if (p_.ratio && k == 1 && refMinute_ >= 0 && (std::abs(minute - refMinute_) > 10 || minute < 30)) {
        cutoff_ = vb::Int(t) + vb::Hour(t) / 24.0 + 1.0 / 1440;
        return RowFate::EndInput;
      }
      latestPartial = t;
    }
    if (++cell.hour == 24) {
      cell.hour = 0;
      ++cell.day;
      dropped = cell.day >= g.days();
    }
  }
  if (dropped) return RowFate::Skip;
  if (cell.day < 0 || cell.day >= g.days()) outsideGrid();
  return RowFate::Place;
}

// A rain-adjust line's first input holds the ratios: at least the minimum ratio when wet, spread
// over the slots of the hour before, the default ratio in the last hour's later slots.
void GridFill::placeRatioRow(const Cell& cell, size_t i, float v, int16_t src, bool last, InputCarry& carry) {
  if (v > 0.001f && v < p_.set.ratioLimit) v = static_cast<float>(p_.set.ratioLimit);
  g.values[0][i] = v;
  if (carry.havePrevRatioHour)
    for (int32_t sl = 1; sl < p_.slots; ++sl)
      g.values[0][g.at(carry.prevRatio.day, carry.prevRatio.hour, sl)] = v;
  carry.prevRatio = cell;
  carry.havePrevRatioHour = true;
  if (last)
    for (int32_t sl = 1; sl < p_.slots; ++sl)
      g.values[0][g.at(cell.day, cell.hour, sl)] = static_cast<float>(p_.set.defaultRatio);
  g.source[i] = src;
}

// A rain-adjust line's rain: an increment the ratio would lift over the rain cap is set to the cap,
// and said.
float GridFill::capRain(vb::VbDate t, size_t i, float v, int16_t src) {
  const bool radarOnly = src == 15 || src == 18;
  if (g.values[0][i] == kMissing) g.values[0][i] = radarOnly ? 1.0f : static_cast<float>(p_.set.defaultRatio);
  const double ratioHere = radarOnly ? 1.0 : g.values[0][i];
  if (v * ratioHere > p_.set.rainCap) {
    s_.run.LastError = vb::Format(t, " mm/dd hh:mm  ") + rq_.ParameterCode + " Ratio " +
                       vb::CStr(static_cast<float>(ratioHere)) +
                       " adjusts rain > rain cap: " + vb::FormatNumber(v * ratioHere, "0.00") +
                       "  Rain increment set to cap.";
    if (!s_.run.BatchMode && s_.run.RealtimeMode) s_.ui.msgBox(s_.run.LastError);
    s_.errlog.writeLine(s_.run.LastError);
    v = static_cast<float>(p_.set.rainCap / ratioHere);
  }
  return v;
}

// A ratio line's hour: the gauge and radar values kept in the grid, or the carried ones where
// the gauge is below its minimum, the radar dry or the hour past the cutoff; a ratio above the
// limit lifts the radar. Returns the radar value to store.
float GridFill::pairGaugeAndRadar(vb::VbDate t, const Cell& cell, size_t i, float v) {
  double gauge = g.values[0][i];
  double radar = v;
  const int64_t now = minutesOf(g.time(cell.day, cell.hour, 0));
  if (lowMode_) {
    if (wetGaugeTime_[i] == 0 && gauge == 0)
      gaugeMinimum_ = 0.01;
    else if (wetGaugeTime_[i] != 0 && t > wetGaugeTime_[i])
      gaugeMinimum_ = 0.02;
  }
  // The grid holds single-precision values: a gauge reading equal to the minimum is not below it.
  auto below = [](double x, double minimum) { return static_cast<float>(x) < static_cast<float>(minimum); };
  if (below(gauge, gaugeMinimum_)) {
    // A missing gauge hour is no dry reading: it takes the carried ratio like any other.
    if (gaugeMinimum_ == 0.01 && gauge != kMissing) {
      gauge = 0;
      radar = rc_;
    } else {
      if (gc_ != p_.set.defaultRatio && now - lastGood_ > 360) {
        gc_ = p_.set.defaultRatio;
        rc_ = 1.0;
        lastGood_ = now;
      }
      gauge = gc_;
      radar = rc_;
    }
  } else {
    lastGood_ = now;
    const double read = gauge;
    if (gaugeMinimum_ == 0.01 && radar > 0) gaugeMinimum_ = 0.02;
    const double minimum = gaugeMinimum_;
    if (radar <= 0.001 || (cutoff_ != 0 && t > cutoff_) || below(gauge, minimum) || below(radar, minimum)) {
      gauge = gc_;
      radar = rc_;
    } else if (read / radar > p_.set.ratioLimit) {
      radar = read / p_.set.ratioLimit;
    }
    if (read <= 0.2) lastGood_ = std::numeric_limits<int64_t>::min() / 2;
  }
  gc_ = gauge;
  rc_ = radar;
  g.values[0][i] = static_cast<float>(gauge);
  return static_cast<float>(radar);
}

// The last row written, for a ratio line's nowcast.
struct LastRow {
  bool any = false;
  vb::VbDate time = 0;
  double gauge = 0, radar = 0;
};

// How far one input's last value is carried into the slots it has none in: over its own step (the
// slots between the rows of a coarser input), and an observed series' for at most kLongestCarry
// slots more; a computed series' missing values are its own (a routing's gap), never filled with
// its last value. What was carried and what was left missing is counted for the log; what the
// value taken rests on (carried over a gap, read as an estimate) marks the row.
struct SlotCarry {
  float last = kMissing;
  int64_t lastSlot = 0;
  vb::VbDate lastTime = 0;  // of the slot the last value was read in
  bool lastEstimated = false;
  int32_t own = 1;
  bool computed = false;
  int32_t carried = 0, left = 0;
  vb::VbDate firstCarried = 0, firstLeft = 0;
  // The value taken last: carried over a gap (beyond the input's own step); read as an estimate.
  bool tookCarried = false, tookEstimate = false;

  float take(float v, bool estimated, int64_t slot, vb::VbDate t) {
    tookCarried = tookEstimate = false;
    if (v != kMissing) {
      last = v;
      lastSlot = slot;
      lastTime = t;
      lastEstimated = tookEstimate = estimated;
      return v;
    }
    if (last == kMissing) return kMissing;  // no value before it to carry
    const int64_t after = slot - lastSlot;
    if (after < own) {
      tookEstimate = lastEstimated;
      return last;
    }
    if (!computed && after < own + kLongestCarry) {
      if (carried++ == 0) firstCarried = t;
      tookCarried = true;
      tookEstimate = lastEstimated;
      return last;
    }
    if (left++ == 0) firstLeft = t;
    return kMissing;
  }
};

// A plain several-input line (not a ratio, rain or option-word line) carries its inputs' values.
bool carriesInputs(const GridPlan& p, const ComputeInputs& in) {
  return !p.ratio && p.code != 10 && p.code != 11 && !in.optionWord;
}

// Says for each input of a plain line the values it carried over and those it left missing.
void sayCarries(Session& s, const std::string& dsid, const ComputeInputs& in,
                const std::vector<SlotCarry>& carries) {
  auto when = [](vb::VbDate t) { return vb::Format(t, "mm/dd/yyyy hh:mm"); };
  for (size_t k = 0; k < carries.size(); ++k) {
    const SlotCarry& c = carries[k];
    const std::string head =
        dsid + " COMPUTE P" + vb::CStr(static_cast<int32_t>(k + 1)) + " " + in.inputs[k].dsid + ": ";
    if (c.carried > 0)
      s.errlog.writeLine(head + vb::CStr(c.carried) +
                         (c.carried == 1 ? " missing value" : " missing values") +
                         " carried from the value before (the first at " + when(c.firstCarried) +
                         "; at most " + vb::CStr(kLongestCarry) + " in a row).");
    if (c.left > 0)
      s.errlog.writeLine(head + vb::CStr(c.left) + (c.left == 1 ? " value" : " values") +
                         " missing and not carried (the first at " + when(c.firstLeft) + "): " +
                         (c.computed
                              ? "a computed series is not carried over its own gaps."
                              : "no value is carried more than " + vb::CStr(kLongestCarry) + " in a row."));
  }
}

// What the row's values rest on, where that makes them estimates: an input carried over a gap
// ("P2 2002 carried from its value at 06/05/2024 06:00"), an input read as an estimate.
void rowRestsOn(const GridFill& fill, const ComputeInputs& in, const std::vector<float>& v, size_t i,
                const std::vector<SlotCarry>& carries, bool ordinary, std::vector<std::string>& restsOn) {
  restsOn.clear();
  for (size_t k = 0; k < v.size(); ++k) {
    const bool carried = ordinary && carries[k].tookCarried;
    const bool estimate = ordinary ? carries[k].tookEstimate : fill.g.estimated[k][i] != 0;
    if (v[k] == kMissing || (!carried && !estimate)) continue;
    const std::string name = "P" + vb::CStr(static_cast<int32_t>(k + 1)) + " " + in.inputs[k].dsid;
    if (carried)
      restsOn.push_back(name + " carried from its value at " +
                        vb::Format(carries[k].lastTime, "mm/dd/yyyy hh:mm"));
    if (estimate) restsOn.push_back(restsOnEstimates(name));
  }
}

// The table's rows, slot by slot: "Z", the time, a value per input and the source. A plain line
// carries each input's last value into its missing slots as far as SlotCarry allows; an hourly
// line of codes 10 and 11 ends at its last partial hour. The rows that rest on a carried input or
// an input's estimates go to `estimates`.
std::string gridRows(const GridFill& fill, const GridPlan& p, const ComputeInputs& in, int32_t firstDay,
                     LastRow& lastRow, std::vector<SlotCarry>& carries, EstimatedSpansBuilder& estimates) {
  const Grid& g = fill.g;
  const bool ordinary = carriesInputs(p, in);
  carries.assign(in.inputs.size(), SlotCarry{});
  for (size_t k = 0; k < carries.size(); ++k) {
    carries[k].own = k < fill.ownSlots.size() ? fill.ownSlots[k] : 1;
    carries[k].computed = k < fill.computed.size() && fill.computed[k];
  }
  std::string out;
  bool stop = false;
  std::vector<float> v(in.inputs.size());
  std::vector<std::string> restsOn;
  std::string row;
  for (int32_t d = 0; d < g.days() && !stop; ++d) {
    // A slot's time text is its day's date and the clock its hour and slot stand for.
    const std::string dayText = vb::Format(static_cast<vb::VbDate>(firstDay + d), "yyyy-mm-dd ");
    for (int32_t h = 0; h < g.hours() && !stop; ++h)
      for (int32_t sl = 0; sl < g.slots() && !stop; ++sl) {
        const size_t i = g.at(d, h, sl);
        if (!g.present[i]) continue;
        for (size_t k = 0; k < v.size(); ++k) v[k] = g.values[k][i];
        if (p.rainAdjust && v.size() > 1 && v[1] == kMissing) v[0] = kMissing;
        if (ordinary)
          for (size_t k = 0; k < v.size(); ++k)
            v[k] = carries[k].take(v[k], g.estimated[k][i] != 0, static_cast<int64_t>(i), g.time(d, h, sl));
        rowRestsOn(fill, in, v, i, carries, ordinary, restsOn);
        if (p.ratio && (v[0] == kMissing || v[1] == kMissing)) {
          v[0] = static_cast<float>(p.set.defaultRatio);
          v[1] = 1.0f;
          restsOn.clear();  // the default ratio, not the inputs
        }
        vb::VbDate t = g.time(d, h, sl);
        row = "Z\t";
        if ((p.code == 10 || p.code == 11) && !p.unit && fill.latestPartial != 0 && t > fill.latestPartial) {
          t = fill.latestPartial;
          stop = true;
          row += vb::Format(t, "yyyy-mm-dd hh:mm");
        } else {
          row += dayText;
          appendClock(row, g.hours() == 1 ? 0 : h, sl * p.st.stepMinutes);
        }
        row += '\t';
        for (float x : v) {
          row += vb::StrSingle(x);
          row += '\t';
        }
        if (in.optionWord) row += '\t';
        row += vb::Str(static_cast<int32_t>(g.source[i]));  // printed as a number: " 2 "
        row += " \n";
        out += row;
        estimates.row(t, restsOn);
        lastRow.any = true;
        lastRow.time = t;
        if (p.ratio) {
          lastRow.gauge = v[0];
          lastRow.radar = v[1];
        }
      }
  }
  return out;
}

// A ratio line's nowcast hours after its last row, at the ratio the last hour and the default
// ratio give together; the ratio is kept for the radar nowcast.
void appendNowcast(Session& s, const GridPlan& p, const LastRow& lastRow, std::string& out) {
  if (!p.ratio || s.run.NowcastHours == 0 || !lastRow.any) return;
  const double nowcast = lastRow.gauge <= 0.2 || lastRow.radar == 1.0
                             ? p.set.defaultRatio
                             : (lastRow.gauge / lastRow.radar + p.set.defaultRatio) / 2;
  s.run.NowcastRatio = nowcast;
  for (int32_t i = 1; i <= s.run.NowcastHours; ++i) {
    const vb::VbDate t = vb::roundToSecond(lastRow.time + i / 24.0);
    out += "Z\t" + vb::Format(t, "yyyy-mm-dd hh:mm") + "\t" + vb::StrSingle(static_cast<float>(nowcast)) +
           "\t1\t14\n";
  }
}

}  // namespace

void computeGrid(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp,
                 const ComputeStation& station, const ComputeInputs& in, std::string& onOffPath) {
  GridPlan plan;
  if (!planGrid(s, rq, rp, station, onOffPath, plan)) {
    rp.Error = "Canceled";
    return;
  }
  GridFill fill(s, rq, rp, in, plan);
  for (size_t k = 0; k < in.inputs.size(); ++k) fill.placeInput(k);
  LastRow lastRow;
  std::vector<SlotCarry> carries;
  EstimatedSpansBuilder estimates;
  std::string out = gridRows(fill, plan, in, rp.FirstDay, lastRow, carries, estimates);
  sayCarries(s, rq.Dsid, in, carries);
  rp.Estimates = estimates.take();
  rp.EstimatesKind = "computed";
  // A plain line's inputs are carried here, as far as they may be: a mark left is not filled again.
  rp.CarriedAlready = carriesInputs(plan, in);
  appendNowcast(s, plan, lastRow, out);
  cache.RetrievalText = writeStagingFile(s, StagingKind::Compute, "\n", out);
  if (in.optionWord) EToComputeHandOff(s, cache, rq, rp, in);
}

}  // namespace fw::compute
