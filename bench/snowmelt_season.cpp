// A snow season of 6,552 hourly steps (October to June) through the snowpack energy balance as
// Snowcalc steps it (row texts left out), beside a plain inline loop of the same formulas; and a
// whole Snowcalc of the season over a SQLite HDB, without a goal. Prints the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_support.h"
#include "compute/snowcalc.h"
#include "compute/snowmelt_inputs.h"
#include "compute/snowpack_energy_balance.h"
#include "platform/db/dialect.h"
#include "platform/vb/date.h"

namespace {

// 273 days × 24 = 6552. The step loops start at k = 1 and do 6551 steps, though items are counted
// as kSteps.
constexpr int kSteps = 6552;  // 273 days of hours
// Dates are day numbers, so one hour is 1/24 of a day.
constexpr double kHour = 1.0 / 24;

struct Weather {
  double t, rh, wind, solar, lw, p;
};

std::vector<Weather> season() {
  std::vector<Weather> w(kSteps);
  for (int k = 0; k < kSteps; ++k) {
    const double day = k / 24.0;
    // s follows a cosine over the 273 days that reaches 1 at day 120. There the temperature base
    // is 40 - 22 = 18 and solar is 200. At day 0, s ≈ -0.93, giving a base of about 60.4. The
    // daily sine adds 0 at hour 9 and +8 at hour 15. Precipitation is 0.05 for the first 12 hours
    // of every ninth day.
    const double s = std::cos((day - 120) / 273 * 2 * 3.14159265);
    w[static_cast<size_t>(k)] = {40 - 22 * s + 8 * std::sin((k % 24 - 9) / 24.0 * 2 * 3.14159265),
                                 70,
                                 4,
                                 450 - 250 * s,
                                 560,
                                 (k / 24) % 9 == 0 && k % 24 < 12 ? 0.05 : 0.0};
  }
  return w;
}

void BM_SnowpackSteps(benchmark::State& state) {
  const std::vector<Weather> w = season();
  // The plain loop uses the last field, 35.6, as its threshold temperature and 0.127 as the floor
  // for the pack.
  const fw::compute::SnowParameters p = fw::compute::parseSnowParameters("0,1,1,1,1,1,1,35.6");
  const fw::compute::SnowSettings set = fw::compute::snowSettings(p, false, 0.127);
  for (auto _ : state) {
    // The same start as the plain loop: pack 254, age 3, albedo 0.75.
    fw::compute::SnowpackState st{254, 3, 0.75, 0, 0};
    double out = 0;
    for (int k = 1; k < kSteps; ++k) {
      const Weather& x = w[static_cast<size_t>(k)];
      fw::compute::SnowStepInputs in{x.t, x.rh, x.wind, x.solar, x.lw};
      // The last argument is true at each day's first hour, the step where the plain loop clears
      // its fresh-snow sum.
      const auto r = fw::compute::snowpackStep(st, in, kHour, 1, x.p, p, set, k % 24 == 0);
      out += r.waterOut;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_SnowpackSteps)->Unit(benchmark::kMicrosecond);

// The same balance written out inline over plain doubles.
void BM_PlainSnowLoop(benchmark::State& state) {
  const std::vector<Weather> w = season();
  // (35.6 - 32) × 5/9 = 2, so tthr = 275.17 K. Precipitation colder than this falls as snow.
  const double tthr = (35.6 - 32) * 5 / 9 + 273.16 + 0.01;
  for (auto _ : state) {
    double swe = 254, age = 3, albedo = 0.75, fresh = 0, out = 0;
    for (int k = 1; k < kSteps; ++k) {
      const Weather& x = w[static_cast<size_t>(k)];
      // Every test in the step uses the pack as it was at the start of the step, not the updated
      // swe.
      const double S0 = swe;
      const double Ta = (x.t - 32) * 5 / 9 + 273.16;
      double rain = 0, snow = 0;
      if (Ta < tthr) {
        snow = x.p;
        fresh += snow;
        snow *= 25.4;
      } else {
        rain = x.p * 25.4;
      }
      // More than 0.02 of fresh snow since the day began resets age and sets albedo to 0.9.
      // Otherwise age grows by an hour while a pack exists, and albedo decays toward 0.5, faster
      // above 273.16.
      if (fresh > 0.02) {
        age = 0;
        albedo = 0.9;
      } else {
        age = S0 == 0 ? 0 : age + kHour;
        if (age <= 0)
          albedo = 0;
        else if (age < 1)
          albedo = 0.9;
        else
          albedo = (albedo - 0.5) * std::exp((Ta <= 273.16 ? -0.05 : -0.12) * kHour) + 0.5;
      }
      if (k % 24 == 0) fresh = 0;
      const double Ts = std::min(Ta, 273.16);
      const double ea = 6.1078 * std::exp(17.08085 * (Ta - 273.16) / (Ta - 273.16 + 234.175)) * x.rh / 100;
      const double es = S0 > 0 ? 6.1078 * std::exp(17.08085 * (Ts - 273.16) / (Ts - 273.16 + 234.175)) : 0;
      const double f = 0.098 * x.wind * 0.44704 + 0.18;
      // The terms are: solar less albedo, longwave in, minus a fourth-power term in Ts,
      // wind-weighted temperature and vapour differences, heat brought by rain and by snow, and a
      // constant 2.
      const double Q = (1 - albedo) * x.solar / 2.065 + x.lw / 2.065 - 5.6133e-8 * Ts * Ts * Ts * Ts +
                       f * 18.85 * (Ta - Ts) + f * 32.82 * (ea - es) +
                       (rain > 0 ? (Ta - 273.16) * 4180 * rain / 3600 : 0) +
                       (snow > 0 ? (Ta - 273.16) * 2100 * snow / 3600 : 0) + 2;
      // V may be negative when ea < es; it is capped above at the pack.
      const double V = S0 > 0 ? std::min(f * 32.82 * (ea - es) * 3600 / 2.8355e6, S0) : 0;
      double M = 0;
      if (S0 > 0 && Q > 0) {
        // Melt needs a pack and positive Q. Below 273.2 it is scaled: Ta = 270.7 gives (270.7 -
        // 263.2) / 5 = 1.5, and 268.2 or colder gives 0.01. It is then capped at the pack.
        M = Q * 3600 / 337500;
        if (Ta < 273.2) M *= Ta > 268.2 ? (Ta - 263.2) / 5 : 0.01;
        M = std::min(M, S0);
      }
      // With no pack at the start, rain is not added to the pack.
      swe = S0 <= 0 ? V + snow - M : S0 + rain + snow + V - M;
      if (swe < 0.127) swe = 0;
      // Output is in inches. A pack that ends at zero releases melt plus rain, or only rain if
      // there was no pack; otherwise only the melt leaves.
      out += (swe <= 0 ? (S0 > 0 ? M + rain : rain) : M) / 25.4;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_PlainSnowLoop)->Unit(benchmark::kMicrosecond);

// The whole computation: six hourly input series read from SQLite, the loop, both files.
void BM_SnowcalcSeason(benchmark::State& state) {
  // The inner block writes the six hourly series in one transaction, plus one value for -23012 on
  // the first day. It closes its handle before the writer session opens.
  fw::bench::TempDatabase d("snowmelt");
  const double start = vb::DateSerial(2023, 10, 1);
  {
    fw::bench::Sqlite db(d.file);
    db.exec("begin;");
    const std::vector<Weather> w = season();
    for (int k = 0; k < kSteps; ++k) {
      // Rounding to the second keeps the float error of k × kHour from moving a date off its hour.
      const std::string date = fw::db::dayLiteral(vb::roundToSecond(start + k * kHour));
      const Weather& x = w[static_cast<size_t>(k)];
      const std::pair<const char*, double> rows[] = {{"17033", x.t},     {"18033", x.rh},  {"28033", x.wind},
                                                     {"29033", x.solar}, {"-29033", x.lw}, {"10033", x.p}};
      for (const auto& [dsid, v] : rows) {
        const std::string sql = "insert into rhour values (" + std::string(dsid) + ", " + date + ", " +
                                std::to_string(v) + ", 1);";
        db.exec(sql.c_str());
      }
    }
    const std::string swe = "insert into rhour values (-23012, " + fw::db::dayLiteral(start) + ", 10, 1);";
    db.exec(swe.c_str());
    db.exec("commit;");
  }
  fw::bench::WriterSession w(d, false);
  w.s.run.RealtimeMode = true;
  for (auto _ : state) {
    fw::compute::SnowcalcCall c;
    c.parameters = "0,1,1,1,1,1,1,35.6";
    c.dsidField = "-10012,-23012";
    c.stationId = "SNOWMELT-HOUR";
    c.inputList = "17033,18033,28033,29033,-29033,10033,-23012,-25012,-31012";
    c.beginDay = static_cast<int32_t>(start);
    // The end day is start + 272, so the range covers the 273 days inclusive.
    c.endDay = static_cast<int32_t>(start) + kSteps / 24 - 1;
    c.gapLimitDays = 0.5;
    fw::compute::Snowcalc(w.s, c);
    // An error reported by the call marks the benchmark as skipped.
    if (!c.error.empty()) state.SkipWithError(c.error.c_str());
    benchmark::DoNotOptimize(c.result.size());
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_SnowcalcSeason)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // BM_SnowpackSteps is compared against BM_PlainSnowLoop as the baseline; BM_SnowcalcSeason is
  // not in the comparison.
  return fw::bench::runWithRatios(argc, argv, "BM_PlainSnowLoop", {"BM_SnowpackSteps"}, "plain loop", 1.5, 9);
}
