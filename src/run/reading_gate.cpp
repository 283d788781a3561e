#include "run/reading_gate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "run/value_formulas.h"
#include "run/value_text.h"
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
      date[r] = std::string(at);
      this->value[r] = std::string(value);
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

// The conversions of the fields whose unit the reply names into the line's unit; a text naming
// both units when one of them cannot be converted.
std::optional<std::string> unitConversions(const RunContext& ctx, const LineState& line, bool unitValues,
                                           std::vector<FieldConversion>& out) {
  if (line.Units.empty() || line.UnitText.empty() || line.FormulaCount > 0 || line.WindDirSeries)
    return std::nullopt;
  std::vector<int16_t> fields;
  addField(fields, ctx.ValueFieldIndex);
  if (dailyColumnsRead(ctx, line, unitValues))
    for (int16_t column : line.DailyColumns) addField(fields, column);
  for (int16_t field : fields) {
    const std::string* unit = unitOf(line.Units, field);
    if (unit == nullptr) continue;
    const std::optional<UnitConversion> c = unitConversion(*unit, line.UnitText);
    if (!c)
      return "The reply's readings are in \"" + *unit + "\", the line's unit (its rsite row) is \"" +
             line.UnitText + "\", and the one cannot be converted into the other; nothing was stored";
    if (c->scale != 1 || c->offset != 0) out.push_back({field, *c});
  }
  return std::nullopt;
}

// The line with its converted fields: a present number (one the value loop reads as a value:
// not below -98, the services' missing marks) in the reply's unit becomes its number in the
// line's; any other text stays as it came.
void appendConverted(std::string& out, std::string_view line, const std::vector<FieldConversion>& conversions,
                     std::vector<std::string_view>& fields) {
  splitViews(line, fields);
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) out += '\t';
    const FieldConversion* c = nullptr;
    for (const FieldConversion& fc : conversions)
      if (static_cast<std::size_t>(fc.field) == k) c = &fc;
    const std::string text(fields[k]);
    if (c != nullptr && vb::IsNumeric(text)) {
      const double value = vb::CDbl(text);
      if (value >= -98) {
        out += vb::CStr(c->convert(value));
        continue;
      }
    }
    out += text;
  }
}

enum class LineKind : uint8_t { Other, Kept, Dropped };

}  // namespace

std::optional<Move> readingGate(Session& s, const RunContext& ctx, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  v.LineTimes.clear();
  v.GateText.reset();
  if (line.Readings == ReadingKind::Computed || line.ModelValues != ModelResults::None) return std::nullopt;
  const bool unitValues = s.run.UnitValues;

  std::vector<FieldConversion> conversions;
  if (std::optional<std::string> failed = unitConversions(ctx, line, unitValues, conversions)) {
    line.StationError = *failed;
    return Move::endStation();
  }
  const std::vector<int16_t> numbers = fieldsRead(ctx, line, unitValues);
  const bool forecast = line.Readings == ReadingKind::Forecast;
  const vb::VbDate latest =
      forecast ? latestForecastTime(line.LastDay, line.WindowDays) : s.run.RunDateTime + kClockAheadDays;
  const std::string afterRun = "dated more than an hour after the run's time (" +
                               vb::Format(s.run.RunDateTime, "mm/dd/yyyy hh:mm") + ")";
  const std::string afterForecast =
      "dated more than a day after the forecast window's end (" +
      vb::Format(forecastWindowEnd(line.LastDay, line.WindowDays), "mm/dd/yyyy hh:mm") + ")";

  // The first day of the window the line's service was asked for: the line's first day, or as
  // many days back from the run day as the line's window has (a line with a forecast or a window
  // widened for its computations asks that far back), and a window of no days from the day before
  // (the gauge service is asked a day back then, and the value loop has a day's slot for it).
  const int32_t firstDay =
      std::min(line.FirstDay, static_cast<int32_t>(s.run.RunDay) - std::max<int32_t>(line.WindowDays, 1));

  const std::vector<std::string_view>& lines = v.ValueLines;
  const std::size_t n = lines.size();
  std::vector<LineKind> kinds(n, LineKind::Other);
  std::vector<vb::VbDate> raw(n, kNoTime);
  // The kept value lines: the time they are ordered by (after the hour shift) and their index.
  struct Kept {
    vb::VbDate time;
    std::size_t index;
  };
  std::vector<Kept> kept;
  kept.reserve(n);
  Refusals refused;
  bool dropped = false;
  vb::VbDate previous = -std::numeric_limits<double>::infinity();
  std::vector<std::string_view> f;
  for (std::size_t i = 0; i < n; ++i) {
    splitViews(lines[i], f);
    const int highest = static_cast<int>(f.size()) - 1;
    if (highest < 2 || ctx.ValueFieldIndex > highest || line.DateFieldIndex > highest || f[0] != "Z")
      continue;
    const std::string_view dateText = f[static_cast<std::size_t>(line.DateFieldIndex)];
    const std::string_view valueText = f[static_cast<std::size_t>(ctx.ValueFieldIndex)];
    vb::VbDate t = kNoTime;
    try {
      int16_t hour = 0, minute = 0;
      raw[i] = readLineDate(dateText, hour, minute);
      t = line.HourShift != 0 ? vb::roundToSecond(raw[i] + line.HourShift / 24) : raw[i];
    } catch (const vb::Error&) {
      // The value loop reads the date again and answers its fault as it always did; the line
      // stays after the line before it.
    }
    kinds[i] = LineKind::Dropped;
    if (!std::isnan(t)) {
      if (t < firstDay) {
        dropped = true;
        continue;
      }
      if (t > latest) {
        refused.add(forecast ? kAfterForecast : kAfterRun, dateText, valueText,
                    forecast ? afterForecast : afterRun);
        continue;
      }
    }
    bool refusedNumber = false;
    for (int16_t field : numbers) {
      if (field > highest) continue;
      const std::string_view text = f[static_cast<std::size_t>(field)];
      std::string problem = readingNumberProblem(text);
      if (problem.empty()) continue;
      refused.add(problem.rfind("is no finite", 0) == 0 ? kNotFinite : kBeyond, dateText, text,
                  "that " + problem);
      refusedNumber = true;
      break;
    }
    if (refusedNumber) continue;
    kinds[i] = LineKind::Kept;
    if (!std::isnan(t)) previous = t;
    kept.push_back({previous, i});
  }
  dropped = dropped || refused.total > 0;

  const bool moved = putInTimeOrder(kept, [](const Kept& k) { return k.time; });
  if (!moved && !dropped && conversions.empty()) {
    v.LineTimes = std::move(raw);
  } else {
    // The kept value lines fill the places of the value lines in time order; every other line
    // keeps its place, so that the text's last line is still its last.
    std::vector<std::string_view> out;
    std::vector<vb::VbDate> times;
    out.reserve(n);
    times.reserve(n);
    std::vector<std::size_t> rewritten;  // starts of the converted lines in the gate's own text
    auto text = std::make_shared<std::string>();
    if (!conversions.empty()) {
      rewritten.reserve(kept.size() + 1);
      for (const Kept& k : kept) {
        rewritten.push_back(text->size());
        appendConverted(*text, lines[k.index], conversions, f);
      }
      rewritten.push_back(text->size());
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (kinds[i] == LineKind::Other) {
        out.push_back(lines[i]);
        times.push_back(kNoTime);
        continue;
      }
      if (kinds[i] == LineKind::Dropped) continue;
      const std::size_t from = kept[next].index;
      if (conversions.empty())
        out.push_back(lines[from]);
      else
        out.push_back(std::string_view(*text).substr(rewritten[next], rewritten[next + 1] - rewritten[next]));
      times.push_back(raw[from]);
      ++next;
    }
    v.ValueLines = std::move(out);
    v.LineTimes = std::move(times);
    if (!conversions.empty()) v.GateText = std::move(text);
  }

  if (refused.total == 0) return std::nullopt;
  const std::string note = refused.note();
  if (kept.empty()) {
    // Nothing of the reply is left: the line fails with what was refused.
    line.StationError = note;
    return Move::endStation();
  }
  s.errlog.writeLine(line.StationId + " " + line.Dsid + " " + note);
  logPaneLine(s, note);
  return std::nullopt;
}

}  // namespace fw
