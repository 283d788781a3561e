// The value path of one station: a year of 5-minute values, and three days of 1-minute values, in
// retrieval text through parsing and aggregation, each beside a plain hand-written loop in the same
// process that splits the same text at LF and TAB, converts date and number and forms hourly and
// daily means (goal: at most 2.5 times the loop); then a year of 15-minute values from retrieval
// text to its stored runit, rhour, rday, rdaymax and rdaymin rows on SQLite at the program's own
// settings (goal: under a second).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/program_parts.h"
#include "bench_support.h"
#include "platform/vb/format.h"
#include "run/values/aggregation.h"
#include "run/values/hand_over.h"
#include "run/values/series_save.h"
#include "run/values/series_slots.h"
#include "run/values/value_loop.h"
#include "run/walk/station_road.h"

namespace {

constexpr double kFirstDay = 45292;  // 01/01/2024
constexpr int kDays = 365;
constexpr int kFastDays = 3;  // the 1-minute gauge's window
// A station stored is timed over this many runs; the library names the benchmark for the count.
constexpr int kStoredRuns = 3;

std::string yearText(int stepMinutes, int days = kDays) {
  std::string text = "# USGS 09380000\n# a year\nagency\tsite\tdatetime\tvalue\n";
  const int steps = days * 1440 / stepMinutes;
  text.reserve(static_cast<size_t>(steps) * 32);
  for (int i = 1; i <= steps; ++i) {
    const double value = 1000 + (i % 97) * 3.5;
    char number[32];
    std::snprintf(number, sizeof number, "%.1f", value);
    text +=
        "Z\t" + vb::Format(kFirstDay + i * stepMinutes / 1440.0, "mm/dd/yyyy hh:mm") + "\t" + number + "\n";
  }
  return text;
}

const std::string& fiveMinuteYear() {
  static const std::string text = yearText(5);
  return text;
}

// A flash-flood gauge's reading a minute over a window of three days.
const std::string& oneMinuteDays() {
  static const std::string text = yearText(1, kFastDays);
  return text;
}

// A station line of a real-time run on the day after the `days`, its series sized as the station
// options size them (for 5-minute readings).
void prepare(fw::Session& s, fw::RunContext& ctx, fw::LineState& line, const std::string& text,
             int days = kDays) {
  s.run.UnitValues = true;
  s.run.RealtimeMode = true;
  s.run.BatchMode = true;
  s.run.RunDay = kFirstDay + days;
  s.run.RunDateTime = s.run.RunDay + 0.5;
  ctx = fw::RunContext{};
  ctx.ValueFieldIndex = 2;
  ctx.SourceType = fw::SourceType::Usgs;
  ctx.settings.MissingAllowedPercent = 10;
  ctx.replies.RetrievalText = text;
  line = fw::LineState{};
  line.StationId = "09380000";
  line.Dsid = "1101";
  line.Site_Name = "Colorado R";
  line.WindowDays = days + 1;
  line.DaySlots = line.WindowDays + 1;
  line.FirstDay = static_cast<int32_t>(kFirstDay);
  line.ValueCode = line.ValueClass = line.DatatypeCode = 1;
  line.UnitText = "cfs";
  // A gauge's observations: the reading gate holds them to its rules on their way to the loop.
  line.Readings = fw::ReadingKind::Observed;
  line.ValueSlots = 12 * 24 * (line.WindowDays + 4);
  for (auto* series : {&s.store.DaySeries, &s.store.DayMaxSeries, &s.store.DayMinSeries})
    fw::sizeSeries(*series, line.WindowDays + 6);
  fw::sizeSeries(s.store.HourSeries, (line.WindowDays + 6) * 24);
  fw::sizeSeries(s.store.UnitSeries, line.ValueSlots);
  fw::sizeSeries(s.store.ShiftSeries, line.ValueSlots);
  for (size_t d = 1; d < s.store.DaySeries.size(); ++d)
    s.store.DaySeries[d].value = s.store.DayMaxSeries[d].value = s.store.DayMinSeries[d].value =
        fw::MissingValue;
}

// The value path over `text` of `days` days of readings every `step` minutes.
void valuePath(benchmark::State& state, const std::string& text, int days, int step) {
  fw::HeadlessUi ui;
  fw::FixedClock clock{kFirstDay + days + 0.5};
  fw::Session s(ui, clock, std::filesystem::temp_directory_path());
  fw::joinProgramParts(s);
  fw::RunContext ctx;
  fw::LineState line;
  for (auto _ : state) {
    state.PauseTiming();
    prepare(s, ctx, line, text, days);
    s.log.Text.clear();
    state.ResumeTiming();
    if (fw::handOver(s, ctx, line)) state.SkipWithError("the text was refused");
    fw::valueLoopSetUp(s, ctx, line);
    fw::valueLoop(s, ctx, line);
    fw::closeAfterLastLine(s, line);
    benchmark::DoNotOptimize(s.store.HourSeries.data());
  }
  if (line.ValueLoop.UnitIndex != days * 1440 / step) state.SkipWithError("not every value was taken");
}

void BM_ValuePath(benchmark::State& state) {
  valuePath(state, fiveMinuteYear(), kDays, 5);
}

void BM_ValuePathOneMinute(benchmark::State& state) {
  valuePath(state, oneMinuteDays(), kFastDays, 1);
}

// Two digits at p as a number.
int two(const char* p) {
  return (p[0] - '0') * 10 + (p[1] - '0');
}

void plainLoop(benchmark::State& state, const std::string& text) {
  std::vector<double> hours, days;
  for (auto _ : state) {
    hours.clear();
    days.clear();
    double hourSum = 0, daySum = 0;
    int hourCount = 0, dayCount = 0, lastHour = -1, lastDay = -1;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const char* line = text.data() + start;
      const size_t length = end - start;
      start = end + 1;
      if (length < 3 || line[0] != 'Z' || line[1] != '\t') continue;
      const char* date = line + 2;
      const char* tab = static_cast<const char*>(std::memchr(date, '\t', length - 2));
      if (!tab || tab - date < 16) continue;
      const int month = two(date), day = two(date + 3), year = two(date + 6) * 100 + two(date + 8);
      const int hour = two(date + 11);
      const int dayKey = year * 10000 + month * 100 + day;
      const double value = std::strtod(tab + 1, nullptr);
      const int hourKey = dayKey * 100 + hour;
      if (lastHour != -1 && hourKey != lastHour) {
        hours.push_back(hourSum / hourCount);
        daySum += hours.back();
        dayCount += 1;
        hourSum = 0;
        hourCount = 0;
      }
      if (lastDay != -1 && dayKey != lastDay) {
        days.push_back(daySum / dayCount);
        daySum = 0;
        dayCount = 0;
      }
      lastHour = hourKey;
      lastDay = dayKey;
      hourSum += value;
      hourCount += 1;
    }
    benchmark::DoNotOptimize(hours.data());
    benchmark::DoNotOptimize(days.data());
  }
}

void BM_PlainLoop(benchmark::State& state) {
  plainLoop(state, fiveMinuteYear());
}

void BM_PlainLoopOneMinute(benchmark::State& state) {
  plainLoop(state, oneMinuteDays());
}

// A year of 15-minute values from retrieval text to the five series tables.
void BM_StationStored(benchmark::State& state) {
  static const std::string text = yearText(15);
  fw::bench::TempDatabase d("value_path");
  fw::bench::WriterSession w(d, false);
  fw::Session& s = w.s;
  s.settings.writeHourly = s.settings.writeDailies = s.settings.writeUnitValues =
      s.settings.writeDailyExtremes = true;
  fw::RunContext ctx;
  fw::LineState line;
  for (auto _ : state) {
    state.PauseTiming();
    prepare(s, ctx, line, text);
    state.ResumeTiming();
    fw::valuePath(s, ctx, line);
  }
  fw::bench::Sqlite check(d.file);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(check.db, "select count(*) from runit", -1, &st, nullptr);
  sqlite3_step(st);
  if (sqlite3_column_int(st, 0) != kDays * 96) state.SkipWithError("not every unit value was stored");
  sqlite3_finalize(st);
}

}  // namespace

BENCHMARK(BM_ValuePath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValuePathOneMinute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoopOneMinute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StationStored)->Unit(benchmark::kMillisecond)->Iterations(kStoredRuns);

// Five interleaved repetitions: the ratio is of medians over the same stretch of the machine's load.
int main(int argc, char** argv) {
  if (!fw::bench::initializeRepeated(argc, argv, 5)) return 1;
  fw::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios("BM_PlainLoop", {"BM_ValuePath"}, "plain loop", 2.5);
  reporter.printRatios("BM_PlainLoopOneMinute", {"BM_ValuePathOneMinute"}, "plain loop (1-minute gauge)",
                       2.5);
  const double stored = reporter.realOf("BM_StationStored/iterations:" + std::to_string(kStoredRuns));
  if (stored > 0) std::printf("BM_StationStored: %.3f s per station (goal: under 1 s)\n", stored);
  {
    fw::bench::TempDatabase d("value_path_sides");
    std::printf(
        "sides: the value path and the plain loop in memory, one thread each; the stored station into "
        "SQLite at the program's own settings (%s)\n",
        fw::bench::programSqliteSettings(d.file).c_str());
  }
  benchmark::Shutdown();
  return 0;
}
