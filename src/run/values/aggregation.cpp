#include "run/values/aggregation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "common/angles.h"
#include "common/round_value.h"
#include "common/service_clock.h"
#include "platform/vb/convert.h"
#include "platform/vb/math.h"
#include "run/alerts/alert_records.h"
#include "run/values/value_errors.h"
#include "run/values/value_text.h"
#include "run/values/wind_direction.h"
#include "session/session.h"

namespace fw {

namespace {

constexpr double kTwoPi = 6.283185307;

SeriesPoint& at(std::vector<SeriesPoint>& series, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= series.size()) throw SeriesFull{};
  return series[static_cast<size_t>(index)];
}

// A COMPUTE row's source: the field after its value fields, else 0. (The last field of a
// one-input row is its value, which must not be stored as a source.)
int16_t computeRowSource(const LineState& line) {
  const ValueLoopState& v = line.ValueLoop;
  int16_t last = 0;
  for (int16_t c : line.ValueColumns) last = std::max(last, c);
  const size_t at = static_cast<size_t>(last) + 1;
  if (last <= 0 || at >= v.Fields.size()) return 0;
  const double n = vb::Val(v.Fields[at]);
  if (!(n >= -32768.5 && n < 32767.5)) return 0;
  return vb::CInt(n);
}

// Quarter-circle units (north 4) of the vector sum.
double windDirection(double north, double east) {
  double d = Atan2(north, east) * 4 / kTwoPi;
  if (d <= 0) d += 4;
  return d;
}

void roundStored(Session& s, double& value, int16_t code) {
  if (value != MissingValue) RoundValue(value, code, s.setup.MetricUnits, s.run.CanadaSite);
}

void addToHour(ValueLoopState& v, int16_t valueClass, double value) {
  // The hour's values are stamped at the end of the hour its first one falls in.
  if (v.ValuesInHour == 0) {
    v.HourEndSeconds = v.LineHourEndSeconds;
    v.HourEnd = fullHourDate(v.HourEndSeconds);
  }
  if (valueClass == 10) {
    v.HourSum += value;
  } else if (valueClass == 9) {
    v.HourSum = value;
  } else {
    v.HourMinutes += v.StepMinutes;
    v.HourSum += value * v.StepMinutes;
  }
}

// A value above the day's maximum or below its minimum goes with its time into the day's entry.
void trackExtremes(Session& s, int32_t day, vb::VbDate when, double value, double& maximum, double& minimum) {
  if (value > maximum) {
    maximum = value;
    at(s.store.DayMaxSeries, day) = {when, value, at(s.store.DayMaxSeries, day).source};
  }
  if (value < minimum) {
    minimum = value;
    at(s.store.DayMinSeries, day) = {when, value, at(s.store.DayMinSeries, day).source};
  }
}

// The day the value in work belongs to: the value that closes a day (a new day begins with the
// next one) is the last of the closing day, in its mean, its maximum and its minimum alike.
int32_t dayInWork(const LineState& line) {
  return line.StationDayCount - (line.ValueLoop.NewDay && !line.DayLine ? 1 : 0);
}

void startDayValue(Session& s, int32_t day) {
  SeriesPoint& p = at(s.store.DaySeries, day);
  if (p.value == MissingValue) p.value = 0;
}

// The hour's value from its sums.
void hourValue(Session& s, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  if (line.ValueClass == 10 || line.ValueClass == 9)
    v.HourValue = v.HourSum;
  else
    v.HourValue = v.HourMinutes != 0 ? v.HourSum / v.HourMinutes : 0;
  if (line.WindDirSeries) {
    v.HourValue = inLineUnit(line, windDirection(v.WindNorth, v.WindEast));
    v.DayNorth += v.WindNorth;
    v.DayEast += v.WindEast;
    v.WindNorth = v.WindEast = 0;
  }
  RoundValue(v.HourValue, line.ValueCode, s.setup.MetricUnits, s.run.CanadaSite);
  if (line.WindDirSeries) v.HourValue = storedLineDirection(line, v.HourValue);
  if (line.ValueClass == 10)
    trackExtremes(s, dayInWork(line), v.ValueDate, v.HourValue, v.HourlyMax, v.HourlyMin);
}

// The time the open hour holds, in hours, on the program's clock: the instants of its end and of the
// full hour before it (the first of a time shown twice, the earlier of a time skipped). 1 for every
// hour but the one the clock repeats when daylight time ends (01:00 to 02:00 twice), which holds 2;
// the hour stamped 03:00 the night daylight time begins holds the one hour from 01:00 standard time.
double hoursHeld(ValueLoopState& v) {
  if (!v.ProgramClock) v.ProgramClock.emplace();
  const std::optional<int64_t> end = v.ProgramClock->instantOf(fullHourDate(v.HourEndSeconds));
  const std::optional<int64_t> start = v.ProgramClock->instantOf(fullHourDate(v.HourEndSeconds - 3600));
  if (!end || !start || *end <= *start) return 1;
  return std::min<double>(static_cast<double>(*end - *start) / 3600, 2);
}

// The closed hour goes into HourSeries and into its day: a day's mean weighs each hour by the time
// it holds.
void storeHour(Session& s, RunContext& ctx, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  v.DailyIndex = dayInWork(line);
  vb::VbDate hourTime;
  double held = 1;
  if (line.DayLine) {
    hourTime = vb::Int(v.ValueDate);
  } else {
    hourTime = v.HourEnd;
    if (line.ValueClass != 10 && line.ValueClass != 9 && !line.WindDirSeries) held = hoursHeld(v);
    v.DayHours += held;
  }
  SeriesPoint& h = at(s.store.HourSeries, v.HourIndex);
  h.date = hourTime;
  h.value = v.HourValue;
  if (ctx.SourceType == SourceType::Compute) h.source = computeRowSource(line);
  if (ctx.SourceType == SourceType::Snowmelt && static_cast<size_t>(v.UnitIndex) < s.store.UnitSeries.size())
    h.source = s.store.UnitSeries[static_cast<size_t>(v.UnitIndex)].source;
  if (v.HourReplaced) h.source = 5;
  v.HourReplaced = false;
  v.HourIndex += 1;
  SeriesPoint& day = at(s.store.DaySeries, v.DailyIndex);
  if (line.ValueClass == 9) {
    day.value = v.HourValue;
  } else {
    if (day.value == MissingValue) day.value = 0;
    day.value += v.HourValue * held;
  }
  v.HourSum = 0;
  v.HourMinutes = 0;
  v.ValuesInHour = 0;
}

// The instant of a day's end, the midnight after a reading (its time in whole seconds and its clock
// offset): a clock changes its offset in the small hours, after the midnight, so the reading before
// the midnight tells its offset.
int64_t dayEndInstant(int64_t seconds, int32_t offset) {
  return dayStartSeconds(seconds) + 86400 - offset;
}

// The readings of a series at a regular interval that were due since the reading before and did
// not come, added to the day in work's missing: each was due a spacing after the one before it, on
// the clock that passed (the hour daylight time skips was never due, the hour it repeats was), in
// the day its time falls in; those due up to the end of the day before were counted at its close.
// Before the line's first reading, those due since its day began; a first reading at 00:00 ends the
// day before, which the line does not hold.
void countMissingBefore(LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  if (v.Spacing == 0 || line.DayLine) return;
  const int64_t at = v.LineSeconds - v.Offset;
  // The midnight the reading's day, (00:00, 24:00], begins at.
  const int64_t dayStart = dayStartSeconds(v.LineSeconds);
  if (v.LastReading == 0) {
    if (v.LineSeconds - dayStart < 86400) {
      v.DueBeforeFirst = readingsDueBefore(dayStart - v.Offset, at, v.SpacingInForce);
      v.MissingCount += v.DueBeforeFirst;
    }
    return;
  }
  const int64_t last = v.LastReadingInstant;
  int32_t due = readingsMissed(last, at, v.SpacingInForce);
  const int64_t lastSeconds = last + v.LastReadingOffset;
  if (due > 0 && lastSeconds < dayStart) {
    // The midnight that ended the last reading's day, or after days without a reading this one's.
    const int64_t lastEnd = dayEndInstant(lastSeconds, v.LastReadingOffset);
    const int64_t start = lastEnd + v.LastReadingOffset == dayStart ? lastEnd : dayStart - v.Offset;
    due -= readingsMissed(last, at, v.SpacingInForce, start);
  }
  v.MissingCount += due;
}

// Closes the day in work. `dayOver`: a reading of a later day (or the 00:00 that ends it) closed
// it, so the readings due after its last reading up to its end that did not come are missing; a
// real-time total's last reading closes its day as far as it has come, and nothing after it is due
// yet.
void closeDay(Session& s, RunContext& ctx, LineState& line, bool dayOver) {
  ValueLoopState& v = line.ValueLoop;
  const int32_t di = v.DailyIndex;
  SeriesPoint& day = at(s.store.DaySeries, di);
  if (!line.DayLine) {
    // A day a later reading closed is the day of the reading before it; a real-time total's last
    // reading closes its own day, (00:00, 24:00], also after a pass that closed the day before.
    day.date = dayOver ? vb::Int(v.PreviousTime) : std::ceil(v.ValueDate - 0.5 / 86400) - 1;
  } else {
    day.date = vb::Int(v.ValueDate);
    day.value = v.CurrentValue;
  }
  if (line.WindDirSeries) {
    day.value = inLineUnit(line, windDirection(v.DayNorth, v.DayEast));
    int most = 0, least = 0;
    int16_t mostCount = -1, leastCount = 32767;
    for (int i = 1; i <= 16; ++i) {
      if (v.Sectors[static_cast<size_t>(i)] > mostCount) {
        mostCount = v.Sectors[static_cast<size_t>(i)];
        most = i;
      }
      if (v.Sectors[static_cast<size_t>(i)] <= leastCount) {
        leastCount = v.Sectors[static_cast<size_t>(i)];
        least = i;
      }
    }
    if (least > 1 && v.Sectors[static_cast<size_t>(least - 1)] == leastCount) least -= 1;
    at(s.store.DayMaxSeries, di) = {day.date, inLineUnit(line, most / 4.0),
                                    at(s.store.DayMaxSeries, di).source};
    at(s.store.DayMinSeries, di) = {day.date, inLineUnit(line, least / 4.0),
                                    at(s.store.DayMinSeries, di).source};
    v.Sectors.fill(0);
    v.DayNorth = v.DayEast = 0;
  } else if (line.ValueClass != 10 && line.ValueClass != 9 && v.DayHours > 0 && day.value != MissingValue) {
    day.value = day.value / v.DayHours;
  }
  if (line.ValueClass == 10 || (line.ValueClass == 9 && line.ValueCode != 4)) {
    if (day.value != MissingValue) day.value = vb::Round(day.value, 2);
  } else {
    roundStored(s, day.value, line.ValueCode);
    roundStored(s, at(s.store.DayMaxSeries, di).value, line.ValueCode);
    roundStored(s, at(s.store.DayMinSeries, di).value, line.ValueCode);
  }
  if (line.WindDirSeries && day.value != MissingValue) day.value = storedLineDirection(line, day.value);

  // Too few values: the day keeps no daily value. A series at a regular interval expects a reading
  // at each step of its spacing (MissingCount: those due that did not come, and those a service
  // marked missing, a filled or replaced one counted once among the readings it should hold);
  // readings at no regular interval expect none but those that came.
  int32_t allowed = v.DayValueCount;
  if (v.StepClass == 3) v.AllowedMissing = v.DayValueCount;
  if (v.Spacing > 0 && !line.DayLine) {
    if (dayOver && v.LastReading != 0) {
      // The reading that closed the day: the line in work, or after a gap the line the gap pass
      // put aside.
      const int64_t next =
          v.GapPass ? readingInstant(v.RealTime, v.RealOffset) : readingInstant(v.ValueDate, v.Offset);
      v.MissingCount +=
          readingsMissed(v.LastReadingInstant, next, v.SpacingInForce,
                         dayEndInstant(v.LastReadingInstant + v.LastReadingOffset, v.LastReadingOffset));
    }
    allowed = ValueLoopState::allowedMissing(ctx.settings.MissingAllowedPercent,
                                             v.DayValueCount + v.MissingCount - v.CountedTwice);
  }
  const bool tooFew =
      v.DayValueCount != 0 && ctx.settings.MissingAllowedPercent < 100 && v.MissingCount > allowed;
  if (tooFew) {
    // A day the reply begins within keeps no value (its mean or sum would be of part of the day,
    // written over what a run that saw the whole day stored), but it is no fault of the station
    // when the readings from its first one on are all there.
    const bool replyBeganWithin =
        v.DueBeforeFirst > 0 && v.MissingCount - v.DueBeforeFirst <=
                                    ValueLoopState::allowedMissing(
                                        ctx.settings.MissingAllowedPercent,
                                        v.DayValueCount + v.MissingCount - v.DueBeforeFirst - v.CountedTwice);
    if (!replyBeganWithin) line.LowCountDays += 1;
  }
  // A day without a reading (nor one filled from the last good reading) has no value either,
  // whatever is allowed to be missing: nothing of it is known.
  if (v.DayValueCount == 0 || tooFew) {
    day.value = MissingValue;
    at(s.store.DayMaxSeries, di).value = MissingValue;
    at(s.store.DayMinSeries, di).value = MissingValue;
  }
  // The extremes are the day's, also one at the 00:00 that closed it.
  at(s.store.DayMaxSeries, di).day = at(s.store.DayMinSeries, di).day =
      static_cast<int32_t>(vb::Int(day.date));
  v.OpenDay = false;
}

PlaceResult placeDaily(Session& s, RunContext& ctx, LineState& line, bool gapPass) {
  ValueLoopState& v = line.ValueLoop;
  const int32_t d = line.StationDayCount;
  if (d > line.DaySlots) return PlaceResult::Stop;
  // Daily values close no hour or day: the pass over a gap of days has nothing to place, and the
  // value before the gap must not be placed once more on the day after it.
  if (gapPass) return PlaceResult::Placed;
  const SourceType type = ctx.SourceType;
  const bool present = !v.Missing;
  const bool columns = (type == SourceType::Weather || type == SourceType::Snotel) &&
                       line.FormulaCount == 0 &&
                       (line.DailyColumns[0] != 0 || line.DailyColumns[1] != 0 || line.DailyColumns[2] != 0);
  if (type != SourceType::Weather && type != SourceType::Snotel) {
    SeriesPoint& p = at(s.store.DaySeries, d);
    p.date = v.ValueDate;
    if (present) {
      p.value = v.CurrentValue;
      v.LastValueTime = v.ValueDate;
    }
  } else if (present) {
    if (columns) {
      std::vector<SeriesPoint>* series[3] = {&s.store.DayMaxSeries, &s.store.DaySeries,
                                             &s.store.DayMinSeries};
      for (int c = 0; c < 3; ++c) {
        const int16_t column = line.DailyColumns[static_cast<size_t>(c)];
        if (column == 0 || column >= static_cast<int>(v.Fields.size())) continue;
        const std::string& text = v.Fields[static_cast<size_t>(column)];
        // A text that starts with a letter says there is no value that day.
        if (text.empty() || static_cast<unsigned char>(text[0]) > 57) continue;
        const double number = vb::Val(text);
        if (!isMissingReading(line, number))
          at(*series[c], d) = {v.ValueDate, number, at(*series[c], d).source};
      }
    } else {
      at(s.store.DaySeries, d) = {v.ValueDate, v.CurrentValue, at(s.store.DaySeries, d).source};
    }
    v.LastValueTime = v.ValueDate;
  }
  return PlaceResult::Placed;
}

}  // namespace

bool isPossibleBadValue(double value, double lastGood, int16_t valueClass, int16_t datatypeCode,
                        double factor) {
  const double difference = std::fabs(value - lastGood);
  if (valueClass == 10 || valueClass == 2 || valueClass == 7) return datatypeCode != 27 && difference > 0.5;
  if (lastGood <= 20.0) return difference > 100.0;
  if (factor <= 0) return false;
  return value <= lastGood ? value < lastGood / factor : value > lastGood * factor;
}

PlaceResult placeValue(Session& s, RunContext& ctx, LineState& line, bool gapPass) {
  ValueLoopState& v = line.ValueLoop;
  if (!s.run.UnitValues) return placeDaily(s, ctx, line, gapPass);
  const int32_t d = line.StationDayCount;

  if (!gapPass) {
    bool replaced = false;
    countMissingBefore(line);
    v.LastReading = v.ValueDate;
    v.LastReadingOffset = v.Offset;
    v.LastReadingInstant = v.LineSeconds - v.Offset;
    v.LastReadingLine = static_cast<size_t>(v.LineIndex);
    if (v.Missing) {
      // A computed value that is missing stays missing (an outside model's result included): the
      // computation has filled what it could (a routing's straight line, a COMPUTE input's bounded
      // carry) and left missing what is not known, which the value before it does not tell.
      if (v.LastGoodValue != MissingValue && line.Readings != ReadingKind::Computed) {
        if (v.MissingCount >= v.AllowedMissing) {
          v.LastGoodValue = MissingValue;
        } else {
          startDayValue(s, d);
          v.CurrentValue = v.LastGoodValue;
          addToHour(v, line.ValueClass, v.CurrentValue);
          v.DayValueCount = vb::addInteger(v.DayValueCount, 1);
          v.CountedTwice += 1;
          v.ValuesInHour = vb::addInteger(v.ValuesInHour, 1);
        }
      }
    } else {
      // A direction's change is no jump of a number: 355 and 5 degrees are 10 apart.
      if (ctx.BadValueCheckOn && line.ValueClass != 29 && !line.WindDirSeries &&
          v.LastGoodValue != MissingValue &&
          isPossibleBadValue(v.CurrentValue, v.LastGoodValue, line.ValueClass, line.DatatypeCode,
                             ctx.settings.BadValuePercent)) {
        replaced = valueError(s, ctx, line, kBadPunchText, v.CurrentValue, v.ValueDate);
      }
      v.OpenDay = true;
      v.DayValueCount = vb::addInteger(v.DayValueCount, 1);
      startDayValue(s, d);
      addToHour(v, line.ValueClass, v.CurrentValue);
      v.LastGoodValue = v.CurrentValue;
      v.ValuesInHour = vb::addInteger(v.ValuesInHour, 1);
    }

    if (replaced) {
      v.HourReplaced = true;
      v.CountedTwice += 1;
    }
    if (v.Repeated) {
      // The unit values keep one reading per clock time: the first of a time shown twice.
      if (v.RepeatsLeftOut++ == 0) v.RepeatDay = vb::Int(v.ValueDate);
      holdApartForAlert(s, line);
    } else {
      SeriesPoint& u = at(s.store.UnitSeries, v.UnitIndex);
      u.date = v.ValueDate;
      u.value = v.CurrentValue;
      if (ctx.SourceType == SourceType::Compute) u.source = computeRowSource(line);
      if (replaced) u.source = 5;
      v.LastValueTime = v.ValueDate;
    }

    if (!v.Restart) {
      if (v.FirstUnitTime == 0) v.FirstUnitTime = v.ValueDate;
      if (!v.Missing && !line.WindDirSeries) {
        trackExtremes(s, dayInWork(line), v.ValueDate, v.CurrentValue, v.DayMax, v.DayMin);
      } else if (!v.Missing) {
        const int sector = compassPoint(line, v.CurrentValue);
        if (sector >= 0) v.Sectors[static_cast<size_t>(sector)] += 1;
      }
    }
  }

  // The hour closes with its own values; a gap pass after an hour without values stores none.
  if (v.NewHour && v.ValuesInHour > 0) {
    hourValue(s, line);
    if (!v.Restart) storeHour(s, ctx, line);
  }

  bool lastLineClose = false;
  if (!gapPass) {
    if (!v.Repeated) v.UnitIndex += 1;
    if (v.Restart) {
      v.DayValueCount = 0;
      v.ValuesInHour = 0;
      v.HourMinutes = 0;
      v.HourSum = 0;
      v.Restart = false;
    }
    const int32_t highest = static_cast<int32_t>(v.ValueLines.size()) - 1;
    if (v.LineIndex == highest - 1 && (line.ValueClass == 10 || line.ValueClass == 31) &&
        s.run.RealtimeMode && line.DatatypeCode != 27) {
      // The last line of a real-time total closes the day with what it has: its own day, unless
      // the line itself closed the day before (then its hour went there already).
      if (!v.NewDay) {
        v.DailyIndex = line.StationDayCount;
        lastLineClose = true;
      }
      v.NewDay = true;
      SeriesPoint& day = at(s.store.DaySeries, v.DailyIndex);
      if (day.value == MissingValue) day.value = 0;
      day.value += v.HourSum;
    }
  }

  if (!v.NewDay) return PlaceResult::Placed;
  if (gapPass) {
    // The pass over a gap closes the day in work only when it took values since the last close:
    // after a value at 00:00 that closed its day (or a lone first value) there is none.
    if (v.DayValueCount == 0 && v.MissingCount == 0) return PlaceResult::Placed;
    v.DailyIndex = line.StationDayCount - 1;
  }
  closeDay(s, ctx, line, !lastLineClose);
  return PlaceResult::DayClosed;
}

void closeAfterLastLine(Session& s, LineState& line) {
  ValueLoopState& v = line.ValueLoop;
  // The open last hour is stored at its last value's time; the next run replaces it, on a
  // workbook as on every other database.
  if (!v.NewHour && v.ValuesInHour != 0 && s.run.UnitValues && s.run.RealtimeMode) {
    double value = v.HourSum;
    if (line.ValueClass != 10 && line.ValueClass != 31 && line.ValueClass != 9 && v.HourMinutes != 0)
      value = v.HourSum / v.HourMinutes;
    if (line.WindDirSeries) value = inLineUnit(line, windDirection(v.WindNorth, v.WindEast));
    RoundValue(value, line.ValueCode, s.setup.MetricUnits, s.run.CanadaSite);
    if (line.WindDirSeries) value = storedLineDirection(line, value);
    if (v.HourIndex >= 0 && static_cast<size_t>(v.HourIndex) < s.store.HourSeries.size()) {
      s.store.HourSeries[static_cast<size_t>(v.HourIndex)] = {
          v.LastValueTime, value, s.store.HourSeries[static_cast<size_t>(v.HourIndex)].source};
      v.HourIndex += 1;
    }
  }
  // An open last day has no daily value yet: a mean, a total or a last value of part of the day is
  // not the day's value, whatever index the day has.
  if (v.OpenDay && line.StationDayCount >= 0 &&
      static_cast<size_t>(line.StationDayCount) < s.store.DaySeries.size())
    s.store.DaySeries[static_cast<size_t>(line.StationDayCount)].value = MissingValue;
}

}  // namespace fw
