#include "run/values/reading_gate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/round_value.h"
#include "common/service_clock.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "run/values/value_formulas.h"
#include "run/values/value_text.h"
#include "session/reading_rules.h"
#include "session/session.h"

namespace fw {

namespace {

constexpr vb::VbDate kNoTime = std::numeric_limits<double>::quiet_NaN();

// Why readings were refused, in the order the line's note names them.
enum Reason { kAfterRun, kAfterForecast, kNotFinite, kBeyond, kReasonCount };

struct Refusals {
  std::array<int32_t, kReasonCount> count{};
  std::array<std::string, kReasonCount> date, value;  // of the first of each kind
  std::array<std::string, kReasonCount> why;
  int32_t total = 0;

  void add(Reason r, std::string_view at, std::string_view value, std::string why) {
    if (count[r]++ == 0) {
      // The service's own texts, as far as a log line needs them.
      date[r] = std::string(at.substr(0, 40));
      this->value[r] = std::string(value.substr(0, 40));
      this->why[r] = std::move(why);
    }
    ++total;
  }
  // "Readings refused: 1 reading dated ..., the first at 9999-12-31 00:00 with 3.4; ..."
  std::string note() const {
    std::string text = "Readings refused: ";
    bool first = true;
    for (int r = 0; r < kReasonCount; ++r) {
      if (count[r] == 0) continue;
      if (!first) text += "; ";
      first = false;
      text += std::to_string(count[r]) + (count[r] == 1 ? " reading " : " readings ") + why[r] +
              (count[r] == 1 ? ", at " : ", the first at ") + date[r] + " with \"" + value[r] + "\"";
    }
    return text;
  }
};

// A value line's fields as views (a CR that ends the line dropped), split at TAB as the value loop
// splits them.
void splitViews(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return;
    start = tab + 1;
  }
}

void addField(std::vector<int16_t>& fields, int field) {
  if (field <= 0) return;
  for (int16_t f : fields)
    if (f == field) return;
  fields.push_back(static_cast<int16_t>(field));
}

bool dailyColumnsRead(const RunContext& ctx, const LineState& line, bool unitValues) {
  return !unitValues && (ctx.SourceType == SourceType::Weather || ctx.SourceType == SourceType::Snotel) &&
         line.FormulaCount == 0 &&
         (line.DailyColumns[0] != 0 || line.DailyColumns[1] != 0 || line.DailyColumns[2] != 0);
}

// The fields of a value line the value path reads as numbers: the value, the formulas'
// parameters, a wind direction's weight, a daily weather line's maximum and minimum.
std::vector<int16_t> fieldsRead(const RunContext& ctx, const LineState& line, bool unitValues) {
  std::vector<int16_t> fields;
  addField(fields, ctx.ValueFieldIndex);
  if (line.FormulaCount > 0)
    for (int k = 1; k <= line.ParameterCount + 1; ++k) addField(fields, parameterColumn(ctx, line, k));
  if (line.WindDirSeries) {
    const int second = line.ValueColumns.size() > 1 ? line.ValueColumns[1] : 0;
    if (!line.WindDegrees)
      addField(fields, second);
    else if (ctx.SourceType == SourceType::Cimis)
      addField(fields, 20);
    else if (ctx.SourceType == SourceType::Hydromet || ctx.SourceType == SourceType::NwsForecast)
      addField(fields, second);
  }
  if (dailyColumnsRead(ctx, line, unitValues))
    for (int16_t column : line.DailyColumns) addField(fields, column);
  return fields;
}

struct FieldConversion {
  int16_t field;
  UnitConversion convert;
};

// What the gate does with the units a reply names for the fields the line reads.
struct UnitPlan {
  std::vector<FieldConversion> conversions;  // fields whose readings are turned into the line's unit
  std::string failure;                       // the line's readings are of another quantity
  std::string uncompared;                    // a unit could not be judged: said once, stored as they are
  int16_t valueCode = 0;                     // the line's data type, which rounds a converted reading
  bool metric = false;
  const LineState* line = nullptr;  // whose marks stay as they came
};

std::string uncomparedText(const std::string& reply, const std::string& line, const UnitJudgement& j) {
  std::string why;
  if (j.reply == nullptr && j.line == nullptr)
    why = "neither is a unit the program knows";
  else
    why = "\"" + (j.reply == nullptr ? reply : line) + "\" is no unit the program knows";
  return "The reply's unit \"" + reply + "\" could not be compared with the line's \"" + line +
         "\" (its rsite row): " + why + "; the readings are stored as the reply gives them";
}

// Judges the unit the reply names for each field the line reads against the line's unit (the unit
// of its site's row in rsite). Each line is judged by the unit of its own series: a reply that
// serves several (a grid point, a stageflow) names each field's. A line unit of "" or "-" claims
// nothing; two spellings of one unit pass as they are; two units of one quantity are converted;
// two known units of different quantities fail the line, naming both; a unit the table does not
// know is said once and the readings are stored as they come.
UnitPlan unitPlan(const Session& s, const RunContext& ctx, const LineState& line, bool unitValues) {
  UnitPlan plan;
  // A wind direction in degrees is read in degrees whatever its rsite unit says (the value loop
  // keeps them, or turns them into quarter circles where the line is in quarter circles): a reply
  // in another angle ("10s deg") is turned into degrees. Compass words have no unit.
  const bool degrees = line.WindDirSeries && line.WindDegrees;
  if (line.Units.empty() || line.FormulaCount > 0 || (line.WindDirSeries && !degrees) ||
      (!degrees && unitMakesNoClaim(line.UnitText)))
    return plan;
  const std::string lineUnit = degrees ? std::string("deg") : vb::Trim(line.UnitText);
  plan.valueCode = line.ValueCode;
  plan.line = &line;
  // A Canadian site's series are metric where their unit is (the value loop's rule).
  const std::string lower = vb::LCase(lineUnit);
  plan.metric = s.setup.MetricUnits || (s.run.CanadaSite && (lower == "cms" || lower == "mm"));
  std::vector<int16_t> fields;
  addField(fields, ctx.ValueFieldIndex);
  if (dailyColumnsRead(ctx, line, unitValues))
    for (int16_t column : line.DailyColumns) addField(fields, column);
  for (int16_t field : fields) {
    const std::string* unit = unitOf(line.Units, field);
    if (unit == nullptr) continue;
    const UnitJudgement j = judgeUnits(*unit, lineUnit);
    switch (j.match) {
      case UnitMatch::NoClaim:
      case UnitMatch::Same:
        break;
      case UnitMatch::Converted:
        plan.conversions.push_back({field, j.convert});
        break;
      case UnitMatch::OtherQuantity:
        plan.failure = "The reply's readings are in \"" + *unit + "\", " + quantityName(j.reply->quantity) +
                       ", and the line's unit (its rsite row) is \"" + lineUnit + "\", " +
                       quantityName(j.line->quantity) +
                       ": the one cannot be stored as the other; nothing was stored";
        plan.conversions.clear();
        return plan;
      case UnitMatch::Unknown:
        if (plan.uncompared.empty()) plan.uncompared = uncomparedText(*unit, lineUnit, j);
        break;
    }
  }
  return plan;
}

// The line with its converted fields: a present number (one the value loop reads as a value: no
// missing mark of the line's road) in the reply's unit becomes its number in the line's, rounded
// as the line's data type rounds its values; any other text, and a mark, stays as it came.
void appendConverted(std::string& out, std::string_view line, const UnitPlan& plan,
                     std::vector<std::string_view>& fields) {
  splitViews(line, fields);
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) out += '\t';
    const FieldConversion* c = nullptr;
    for (const FieldConversion& fc : plan.conversions)
      if (static_cast<std::size_t>(fc.field) == k) c = &fc;
    const std::string text(fields[k]);
    if (c != nullptr && vb::IsNumeric(text) && !isMissingText(*plan.line, text)) {
      double converted = c->convert(vb::CDbl(text));
      RoundValue(converted, plan.valueCode, plan.metric, false);
      out += vb::CStr(converted);
      continue;
    }
    out += text;
  }
}

enum class LineKind : uint8_t { Other, Kept, Dropped };

using LineTime = ValueLoopState::LineTime;

// What the gate holds every value line of the line to.
struct GateRules {
  std::vector<int16_t> numbers;  // the fields the value path reads as numbers
  bool otherNumbers = false;     // some of them are not the value's field
  int needed = 2;                // the last field a value line is read for
  vb::VbDate firstDay = 0;       // a reading before it is dropped
  vb::VbDate latest = 0;         // a forecast reading after it is refused
  bool forecast = false;
  std::string afterForecast;  // why a late forecast reading is refused
};

// The clocks an observation is judged on, by its instant against the run's, in whole seconds.
struct GateClocks {
  RowClocks rows;          // a row's own zone code, where the reply's rows name one
  ToProgramClock line;     // else the clock the reply names for its rows
  ToProgramClock program;  // else the program's
  vb::VbDate runTime = 0;  // the run's time on the program's clock
  int64_t runInstant = 0;
  double hourShift = 0;
  // A row's zone code the reader does not know: the first, and how many rows had one.
  std::string unknownCode;
  int32_t unknownRows = 0;

  GateClocks(const Session& s, const LineState& line)
      : rows(line.ReadingsRowClocks),
        line(line.ReadingsClock),
        runTime(s.run.RunDateTime),
        hourShift(line.HourShift) {
    // A run time the clock shows twice is taken at its later instant: a reading is refused only
    // when it is late whichever it is.
    runInstant = program.instantOf(runTime, true).value_or(epochOfDate(runTime));
  }

  // The instant of a reading stamped `stamp` (`shifted` with the site's hour shift): on the clock
  // its row names, else on the clock the reply names, else on the program's clock (onto which the
  // hour shift brings it). `east` is the offset of its clock then, none for the program's. Readings
  // come in the order of their instants, `after` the latest before it: a time a clock shows twice
  // after the readings of its first instant is its second (the hour repeated when daylight time
  // ends).
  int64_t instantOf(vb::VbDate stamp, vb::VbDate shifted, std::string_view code, std::optional<int32_t>& east,
                    int64_t after) {
    east.reset();
    if (rows.field > 0 && rows.secondsEast != nullptr) {
      if (const std::optional<int32_t> known = rows.secondsEast(code)) {
        east = known;
        return epochOfDate(stamp) - *known;
      }
      if (unknownRows++ == 0) unknownCode = std::string(code.substr(0, 20));
    } else if (line.from().kind() != ServiceClock::Kind::AsItStands) {
      if (const std::optional<int64_t> at = line.instantAfter(stamp, after)) {
        east = static_cast<int32_t>(epochOfDate(stamp) - *at);
        return *at;
      }
    }
    return program.instantAfter(shifted, after).value_or(epochOfDate(shifted));
  }

  // Why an observation on a clock `east` of UTC (none: the program's) is refused as late: the
  // run's time on that clock.
  std::string afterRun(std::optional<int32_t> east) const {
    vb::VbDate shown = runTime;
    std::string onClock;
    if (east) {
      shown = vb::roundToSecond(dateOfEpoch(runInstant + *east) + hourShift / 24);
      onClock = " on the readings' clock, " + clockText(ServiceClock::fixedOffset(*east)) +
                (hourShift != 0 ? " and the site's hour shift" : "");
    }
    return "dated more than an hour after the run's time (" + vb::Format(shown, "mm/dd/yyyy hh:mm") +
           onClock + ")";
  }
};

GateRules gateRules(const Session& s, const RunContext& ctx, const LineState& line, bool unitValues) {
  GateRules g;
  g.numbers = fieldsRead(ctx, line, unitValues);
  g.forecast = line.Readings == ReadingKind::Forecast;
  g.latest = latestForecastTime(line.LastDay, line.WindowDays);
  g.afterForecast = "dated more than a day after the forecast window's end (" +
                    vb::Format(forecastWindowEnd(line.LastDay, line.WindowDays), "mm/dd/yyyy hh:mm") + ")";
  // The first day of the window the line's service was asked for: the line's first day, or as
  // many days back from the run day as the line's window has (a line with a forecast or a window
  // widened for its computations asks that far back), and a window of no days from the day before
  // (the gauge service is asked a day back then, and the value loop has a day's slot for it).
  g.firstDay =
      std::min(line.FirstDay, static_cast<int32_t>(s.run.RunDay) - std::max<int32_t>(line.WindowDays, 1));
  // The fields a value line is read for: its "Z", date and value, the numbers the value path reads
  // of it, and the zone code of its row.
  g.needed = std::max<int>({2, ctx.ValueFieldIndex, line.DateFieldIndex, line.ReadingsRowClocks.field});
  for (int16_t field : g.numbers) g.needed = std::max<int>(g.needed, field);
  // Whether the line reads numbers of other fields than its value's.
  g.otherNumbers =
      std::any_of(g.numbers.begin(), g.numbers.end(), [&ctx](int16_t n) { return n != ctx.ValueFieldIndex; });
  return g;
}

// What the gate found of the value lines, line by line.
struct GateScan {
  std::vector<LineKind> kinds;
  std::vector<LineTime> times;
  // Each kept line's place in time: an observation's instant, a forecast's time (in seconds).
  std::vector<int64_t> keys;
  int64_t latestKey = std::numeric_limits<int64_t>::min();
  Refusals refused;
  std::size_t keptCount = 0;
  bool dropped = false;  // a reading before the window, or one refused
  bool ordered = true;   // the kept readings are in time order
  vb::VbDate latestKept = -std::numeric_limits<double>::infinity();  // after the hour shift
};

// Whether a reading stamped `stamp` (`t` with the hour shift) is too late: a forecast after its
// window's edge, an observation more than an hour after the run's instant, on its own clock. Its
// place in time goes to `key`.
bool lateReading(vb::VbDate stamp, vb::VbDate t, std::string_view code, const GateRules& rules,
                 GateClocks& clocks, std::string_view dateText, std::string_view valueText, GateScan& scan,
                 int64_t& key) {
  if (rules.forecast) {
    key = epochOfDate(t);
    if (key <= epochOfDate(rules.latest)) return false;
    scan.refused.add(kAfterForecast, dateText, valueText, rules.afterForecast);
    return true;
  }
  std::optional<int32_t> east;
  key = clocks.instantOf(stamp, t, code, east, scan.latestKey);
  if (key <= clocks.runInstant + kClockAheadSeconds) return false;
  scan.refused.add(kAfterRun, dateText, valueText,
                   scan.refused.count[kAfterRun] == 0 ? clocks.afterRun(east) : std::string());
  return true;
}

// Reads one line of the reply: Other when it is no value line, Dropped when its reading is before
// the window or refused (the refusal counted in `scan`), else Kept with its time (after the hour
// shift; NaN when its date cannot be read) in `t`.
LineKind scanLine(std::string_view text, const RunContext& ctx, const LineState& line, const GateRules& rules,
                  GateClocks& clocks, std::vector<std::string_view>& f, LineTime& at, vb::VbDate& t,
                  int64_t& key, GateScan& scan) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // Field 0 is exactly "Z", and more fields follow.
  if (text.size() < 2 || text[0] != 'Z' || text[1] != '\t') return LineKind::Other;
  // The date, the value and the row's zone code are kept as they are found.
  std::string_view dateText, valueText, zoneText;
  int count = 1;
  const char* const end = text.data() + text.size();
  for (const char* from = text.data() + 2;;) {
    const char* const c = nextTab(text.data(), from, end);
    const std::string_view field(from, static_cast<std::size_t>(c - from));
    if (count == line.DateFieldIndex) dateText = field;
    if (count == ctx.ValueFieldIndex) valueText = field;
    if (count == clocks.rows.field) zoneText = field;
    if (rules.otherNumbers) f[static_cast<std::size_t>(count)] = field;
    ++count;
    if (c == end || count > rules.needed) break;
    from = c + 1;
  }
  const int highest = count - 1;  // of the fields read: those past `needed` do not count
  if (highest < 2 || ctx.ValueFieldIndex > highest || line.DateFieldIndex > highest) return LineKind::Other;
  t = kNoTime;
  try {
    at.time = readLineDate(dateText, at.hour, at.minute);
    t = line.HourShift != 0 ? vb::roundToSecond(at.time + line.HourShift / 24) : at.time;
    const auto valueAt = static_cast<std::size_t>(valueText.data() - text.data());
    if (valueAt < ValueLoopState::kNoValueField && valueText.size() <= 0xFFFF) {
      at.valueAt = static_cast<uint16_t>(valueAt);
      at.valueSize = static_cast<uint16_t>(valueText.size());
    }
  } catch (const vb::Error&) {
    // The value loop reads the date again and answers its fault as it always did.
    at = LineTime{};
  }
  if (!std::isnan(t)) {
    if (t < rules.firstDay) {
      scan.dropped = true;
      return LineKind::Dropped;
    }
    if (lateReading(at.time, t, zoneText, rules, clocks, dateText, valueText, scan, key))
      return LineKind::Dropped;
    // The value loop counts the time that passed between readings by their instants: a forecast's
    // time is on the program's clock.
    const int64_t instant = rules.forecast ? clocks.program.instantOf(t).value_or(key) : key;
    at.clockOffset =
        static_cast<int32_t>(std::clamp<int64_t>(epochOfDate(t) - instant, -2 * 86400, 2 * 86400));
  }
  for (int16_t field : rules.numbers) {
    if (field > highest) continue;
    const std::string_view number =
        field == ctx.ValueFieldIndex ? valueText : f[static_cast<std::size_t>(field)];
    if (shortDecimal(number)) continue;
    const NumberProblem kind = readingNumberKind(number);
    if (kind == NumberProblem::None) continue;
    scan.refused.add(kind == NumberProblem::NotFinite ? kNotFinite : kBeyond, dateText, number,
                     "that " + readingNumberProblem(number));
    return LineKind::Dropped;
  }
  return LineKind::Kept;
}

// Marks the later readings of clock times shown twice (`times` in the order of their instants,
// `keys`): a reading stamped at or before one before it at a later instant (the hour repeated when
// daylight time ends, a row of EST after those of EDT). A reading at the same instant as the one
// before is no such reading. True when the readings' clock moves forward between two of them
// (daylight time begins).
bool markRepeats(std::vector<LineTime>& times, const std::vector<int64_t>& keys) {
  vb::VbDate latestStamp = -std::numeric_limits<double>::infinity();
  int64_t previousKey = std::numeric_limits<int64_t>::min();
  int32_t previousOffset = std::numeric_limits<int32_t>::max();
  bool forward = false;
  for (std::size_t i = 0; i < times.size(); ++i) {
    LineTime& at = times[i];
    if (at.hour < 0) continue;
    if (at.time <= latestStamp && keys[i] > previousKey) at.repeated = true;
    latestStamp = std::max(latestStamp, at.time);
    previousKey = keys[i];
    forward |= at.clockOffset > previousOffset;
    previousOffset = at.clockOffset;
  }
  return forward;
}

// Marks the observations whose hour would end at a full hour the program's clock skips (the night
// daylight time begins, 02:00 never shows after 01:59 standard time): their hour ends that much
// later on the clock, at the full hour the skip leads to, the 60 minutes up to it (01:00 standard
// to 03:00 daylight time). Looked for where the readings' clock moves forward between two of them
// (`times` in the order of their instants, `keys`), among the readings of the hour before.
void markSkippedHourEnds(std::vector<LineTime>& times, const std::vector<int64_t>& keys, GateClocks& clocks) {
  std::size_t previous = times.size();
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (times[i].hour < 0) continue;
    if (previous < times.size() && times[i].clockOffset > times[previous].clockOffset) {
      for (std::size_t q = previous + 1; q-- > 0;) {
        LineTime& at = times[q];
        if (at.hour < 0) continue;
        if (keys[q] <= keys[previous] - 3600) break;
        const vb::VbDate t =
            clocks.hourShift != 0 ? vb::roundToSecond(at.time + clocks.hourShift / 24) : at.time;
        at.hourEndLater = static_cast<int16_t>(clocks.program.skippedAtHourEnd(keys[q], epochOfDate(t)) / 60);
      }
    }
    previous = i;
  }
}

// The kept value lines in time order (an observation's instant, a forecast's time after the hour
// shift), converted into the line's units where asked; a line without a readable date stays after
// the line before it; the later readings of a clock time shown twice are marked. They fill the places of
// the value lines in time order; every other line keeps its place, so that the text's last line is
// still its last.
void putKeptInOrder(ValueLoopState& v, const GateScan& scan, const UnitPlan& units, GateClocks* clocks) {
  const std::vector<FieldConversion>& conversions = units.conversions;
  const std::vector<std::string_view>& lines = v.ValueLines;
  const std::size_t n = lines.size();
  struct Kept {
    int64_t key;
    std::size_t index;
  };
  std::vector<Kept> kept;
  kept.reserve(scan.keptCount);
  int64_t before = std::numeric_limits<int64_t>::min();
  for (std::size_t i = 0; i < n; ++i) {
    if (scan.kinds[i] != LineKind::Kept) continue;
    if (scan.times[i].hour >= 0) before = scan.keys[i];
    kept.push_back({before, i});
  }
  putInTimeOrder(kept, [](const Kept& k) { return k.key; });
  std::vector<std::string_view> out;
  std::vector<LineTime> outTimes;
  std::vector<int64_t> outKeys;
  out.reserve(n);
  outTimes.reserve(n);
  outKeys.reserve(n);
  std::vector<std::size_t> rewritten;  // starts of the converted lines in the gate's own text
  auto own = std::make_shared<std::string>();
  if (!conversions.empty()) {
    rewritten.reserve(kept.size() + 1);
    std::vector<std::string_view> fields;
    for (const Kept& k : kept) {
      rewritten.push_back(own->size());
      appendConverted(*own, lines[k.index], units, fields);
    }
    rewritten.push_back(own->size());
  }
  std::size_t next = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (scan.kinds[i] == LineKind::Other) {
      out.push_back(lines[i]);
      outTimes.push_back(LineTime{});
      outKeys.push_back(0);
      continue;
    }
    if (scan.kinds[i] == LineKind::Dropped) continue;
    const std::size_t from = kept[next].index;
    outTimes.push_back(scan.times[from]);
    if (conversions.empty()) {
      out.push_back(lines[from]);
    } else {
      out.push_back(std::string_view(*own).substr(rewritten[next], rewritten[next + 1] - rewritten[next]));
      outTimes.back().valueAt = ValueLoopState::kNoValueField;  // the rewritten line has its own fields
    }
    outKeys.push_back(scan.keys[from]);
    ++next;
  }
  if (markRepeats(outTimes, outKeys) && clocks != nullptr) markSkippedHourEnds(outTimes, outKeys, *clocks);
  v.ValueLines = std::move(out);
  v.LineTimes = std::move(outTimes);
  if (!conversions.empty()) v.GateText = std::move(own);
}

// A zone code of the rows the reader does not know: its rows were judged on the program's clock
// and are stored as they stand; said once for the line.
void sayUnknownZone(Session& s, const LineState& line, const GateClocks& clocks) {
  if (clocks.unknownRows == 0) return;
  const std::string text = "The readings' time-zone code \"" + clocks.unknownCode +
                           "\" (tz_cd) is none the program knows: " + std::to_string(clocks.unknownRows) +
                           (clocks.unknownRows == 1 ? " reading" : " readings") +
                           " with it were judged on the program's clock and stored as they stand.";
  s.errlog.writeLine(line.StationId + " " + line.Dsid + " " + text);
  logPaneLine(s, text);
}

// Observations the gate keeps may lie on days after the run day, on the clock they are stamped on
// (a gauge east of the program's clock, after our midnight; a clock an hour ahead): the value loop
// gets a day's slot for each such day (two at most: no clock is further ahead of another), as far
// as the line's daily series have room (the day after its last slot included).
void dayForEveryDayKept(const Session& s, LineState& line, const GateScan& scan) {
  if (scan.keptCount == 0 || std::isinf(scan.latestKept)) return;
  const double after = std::min(vb::Int(scan.latestKept) - s.run.RunDay, 2.0);
  if (after <= 0) return;
  const auto room = static_cast<int32_t>(s.store.DaySeries.size()) - 2;
  line.DaySlots = std::max(line.DaySlots, std::min(line.DaySlots + static_cast<int32_t>(after), room));
}

}  // namespace

std::optional<Move> readingGate(Session& s, const RunContext& ctx, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  v.LineTimes.clear();
  v.GateText.reset();
  if (line.Readings == ReadingKind::Computed || line.ModelValues != ModelResults::None) return std::nullopt;
  const bool unitValues = s.run.UnitValues;

  const UnitPlan units = unitPlan(s, ctx, line, unitValues);
  if (!units.failure.empty()) {
    line.StationError = units.failure;
    return Move::endStation();
  }
  if (!units.uncompared.empty()) {
    s.errlog.writeLine(line.StationId + " " + line.Dsid + " " + units.uncompared);
    logPaneLine(s, units.uncompared);
  }
  const GateRules rules = gateRules(s, ctx, line, unitValues);
  GateClocks clocks(s, line);

  const std::vector<std::string_view>& lines = v.ValueLines;
  const std::size_t n = lines.size();
  GateScan scan;
  scan.kinds.reserve(n);
  scan.times.reserve(n);
  scan.keys.reserve(n);
  std::vector<std::string_view> f(static_cast<std::size_t>(rules.needed) + 1);
  for (std::size_t i = 0; i < n; ++i) {
    vb::VbDate t = kNoTime;
    LineTime& at = scan.times.emplace_back();
    int64_t& key = scan.keys.emplace_back(0);
    const LineKind kind =
        scan.kinds.emplace_back(scanLine(lines[i], ctx, line, rules, clocks, f, at, t, key, scan));
    if (kind != LineKind::Kept) continue;
    ++scan.keptCount;
    if (!std::isnan(t)) {
      if (key < scan.latestKey) scan.ordered = false;
      scan.latestKey = std::max(scan.latestKey, key);
      scan.latestKept = std::max(scan.latestKept, t);
    }
  }
  scan.dropped = scan.dropped || scan.refused.total > 0;
  sayUnknownZone(s, line, clocks);
  if (!rules.forecast) dayForEveryDayKept(s, line, scan);

  if (scan.ordered && !scan.dropped && units.conversions.empty()) {
    if (markRepeats(scan.times, scan.keys) && !rules.forecast)
      markSkippedHourEnds(scan.times, scan.keys, clocks);
    v.LineTimes = std::move(scan.times);
  } else {
    putKeptInOrder(v, scan, units, rules.forecast ? nullptr : &clocks);
  }

  if (scan.refused.total == 0) return std::nullopt;
  const std::string note = scan.refused.note();
  if (scan.keptCount == 0) {
    // Nothing of the reply is left: the line fails with what was refused.
    line.StationError = note;
    return Move::endStation();
  }
  s.errlog.writeLine(line.StationId + " " + line.Dsid + " " + note);
  logPaneLine(s, note);
  return std::nullopt;
}

}  // namespace fw
