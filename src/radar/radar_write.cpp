#include "radar/radar_write.h"

#include <algorithm>

#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "platform/vb/variant.h"
#include "radar/basin_stats.h"
#include "session/session.h"
#include "session/window_choices.h"
#include "store/series_reader.h"
#include "store/series_writer.h"
#include "store/store_engine.h"

namespace fw {

namespace {

constexpr double kOneMinute = 1.0 / 1440;
constexpr double kWindowStartOffset = 0.0007;  // just after midnight
constexpr int kWindowDays = 3;

vb::VbDate hourLabel(vb::VbDate t) {
  return vb::DateValue(t) + vb::TimeSerial(vb::Hour(t), 0, 0);
}

}  // namespace

RadarAggregates aggregateRadarUnits(const std::vector<SeriesPoint>& units, int16_t dataType,
                                    bool rainProduct) {
  RadarAggregates a;
  if (units.empty()) return a;
  a.hours.push_back({units[0].date, MissingValue, units[0].source, 0});
  a.days.assign(2, SeriesPoint{});
  a.dayMax.assign(2, SeriesPoint{});
  size_t d = 1;
  bool dayStarted = false;
  double hourValue = units[0].value;  // H
  int32_t hourCount = 0;              // c
  int32_t dayHours = 0;               // k
  double dayMaximum = 0;              // M
  auto startDay = [&](const SeriesPoint& u) {
    a.days[d] = {vb::DateValue(u.date), 0, u.source, 0};
    dayStarted = true;
  };
  auto closeHour = [&](vb::VbDate label, int16_t source) {
    // A lone value (no value after the first) is its own mean.
    if (dataType == kRadarMaximumType) hourValue = hourCount > 0 ? hourValue / hourCount : hourValue;
    if (!rainProduct) hourValue = vb::Round(hourValue);
    const double value = vb::Round(hourValue, 4);
    a.hours.push_back({label, value, source, 0});
    ++dayHours;
    a.days[d].value = dataType == kTotalPrecipType ? hourValue : a.days[d].value + value;
  };
  auto dayMean = [&] {
    if (dataType == kRadarMaximumType && dayHours > 0)
      a.days[d].value = vb::Round(a.days[d].value / dayHours);
  };
  if (vb::Int(units[0].date) > 2) startDay(units[0]);
  for (size_t i = 1; i < units.size(); ++i) {
    const SeriesPoint& u = units[i];
    const SeriesPoint& previous = units[i - 1];
    if (!dayStarted && vb::Int(u.date) > 2) startDay(u);
    if (u.value > dayMaximum) {
      dayMaximum = u.value;
      a.dayMax[d] = {u.date, u.value, u.source, 0};
    }
    hourValue = dataType == kTotalPrecipType ? u.value : hourValue + u.value;
    ++hourCount;
    const bool laterDay = vb::DateValue(u.date) > vb::DateValue(previous.date);
    if (!(laterDay || vb::Hour(u.date) > vb::Hour(previous.date))) continue;
    if (dayStarted && vb::DateValue(u.date) > a.days[d].date) {
      dayMean();
      a.days[d].value = vb::Round(a.days[d].value, 2);
      a.days[d].source = u.source;
      ++d;
      a.days.resize(d + 1);
      a.dayMax.resize(d + 1);
      a.days[d] = {vb::DateValue(u.date), 0, u.source, 0};
      dayMaximum = 0;
      dayHours = 0;
    }
    closeHour(hourLabel(u.date), u.source);
    hourValue = 0;
    hourCount = 0;
  }
  // The last hour when it is incomplete, at the last value's own time; a lone value closes its own
  // hour whatever its minute, so that a pass of one image has its hour and its day.
  const SeriesPoint& last = units.back();
  if (vb::Minute(last.date) != 0 || units.size() == 1) closeHour(last.date, last.source);
  dayMean();
  return a;
}

RadarWriteWindow radarWriteWindow(const RadarImageSeries& series, int32_t runDay, int32_t daysBack) {
  vb::VbDate firstTime = 0;
  for (const auto& basin : series.Basins)
    if (!basin.empty() && (firstTime == 0 || basin.front().Time < firstTime)) firstTime = basin.front().Time;
  RadarWriteWindow w;
  if (firstTime >= 1) {
    w.first = vb::DateValue(firstTime) + kWindowStartOffset;
    if (vb::Hour(firstTime) == 0) w.first -= 1;
  } else {
    w.first = runDay - daysBack + kWindowStartOffset;
  }
  w.last = w.first + kWindowDays;
  return w;
}

int32_t writeRadarSeries(Session& s, const std::vector<RadarLineRow>& rows, const RadarImageSeries& series,
                         const RadarWriteInputs& in) {
  RadarWriteWindow window = radarWriteWindow(series, static_cast<int32_t>(vb::Int(s.run.RunDateTime)), 1);
  if (!s.run.RealtimeMode && in.historyBegin > 0) {
    window.first = in.historyBegin + kOneMinute;
    window.last = window.first + 2;
  }
  const WindowChoices choices = windowChoices(s);
  int32_t basinsWritten = 0;
  const ModelRunFlags savedModelRun = s.run.ModelRunWrite;
  for (size_t j = 0; j < rows.size(); ++j) {
    const RadarLineRow& row = rows[j];
    const std::vector<RadarSample> none;
    const std::vector<RadarSample>& samples = j < series.Basins.size() ? series.Basins[j] : none;
    s.run.ModelRunWrite.modelRun = row.ModelRun ? 1 : 0;
    try {
      // The unit rows of the images, in place of the rows stored for their period.
      s.store.UnitSeries.clear();
      for (const RadarSample& v : samples) s.store.UnitSeries.push_back({v.Time, v.Value, kRadarSource, 0});
      int32_t last = static_cast<int32_t>(s.store.UnitSeries.size()) - 1;
      bool written = false;
      if (last >= 0) {
        const int32_t count = static_cast<int32_t>(samples.size());
        storeUnit(s, row.Dsid, count, kRadarSource, row.DataType, last, written, false);
        // A pass answered later is done only when its answer is in: the basin counts after that.
        if (written && !settleLaterPasses(s)) written = false;
      }
      if (written) ++basinsWritten;
      if (!in.fromFiles && s.run.RealtimeMode && written) {
        // The last update never goes back: a pass that read only images older than it keeps it.
        vb::VbDate stored = 0;
        double storedValue = 0;
        storeLastUpdate(s, row.Dsid, stored, storedValue);
        const vb::Variant when = vb::Variant::Date(std::max(in.updateTime, stored));
        const double count = static_cast<double>(samples.size());
        storeUpdate(s, row.Dsid, row.Label, when, count);
      }
      if (!written) continue;

      // The hours and days from the unit rows now stored for the window.
      int32_t count = 0;
      s.store.UnitSeries.assign(static_cast<size_t>(kWindowDays * 1440 / 4 + 16), SeriesPoint{});
      const bool modelRun = s.run.ModelRunWrite.modelRun != 0;
      GetHDB(s, row.Dsid, modelRun ? "munit" : "runit", window.first, window.last, count, modelRun ? 1 : 0,
             s.run.RunId, s.run.TraceNo, 0, 0);
      std::vector<SeriesPoint> units;
      for (int32_t i = 1; i <= count && i < static_cast<int32_t>(s.store.UnitSeries.size()); ++i)
        units.push_back(s.store.UnitSeries[static_cast<size_t>(i)]);
      RadarAggregates agg = aggregateRadarUnits(units, row.DataType, in.rainProduct);
      s.store.HourSeries = std::move(agg.hours);
      s.store.DaySeries = std::move(agg.days);
      s.store.DayMaxSeries = std::move(agg.dayMax);
      int32_t lastHour = static_cast<int32_t>(s.store.HourSeries.size()) - 1;
      const int32_t lastDay = static_cast<int32_t>(s.store.DaySeries.size()) - 1;
      if (lastHour >= 1 && choices.hourly) {
        storeHourly(s, row.Dsid, lastDay, kRadarSource, 0, lastHour, row.DataType, "", 1, s.run.RunDateTime);
      }
      if (lastDay >= 1 && choices.daily) storeDaily(s, row.Dsid, lastDay, kRadarSource, row.DataType);
      if (lastDay >= 1 && choices.dailyMaxima) storeDayMax(s, row.Dsid, lastDay, kRadarSource, row.DataType);
    } catch (const std::exception& e) {
      s.run.LastError = row.Dsid + " radar write: " + e.what();
      s.errlog.writeLine(s.run.LastError);
    }
  }
  s.run.ModelRunWrite = savedModelRun;
  return basinsWritten;
}

}  // namespace fw
