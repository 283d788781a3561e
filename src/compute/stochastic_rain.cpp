#include "compute/stochastic_rain.h"

#include <algorithm>
#include <cmath>

#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "session/session.h"
#include "store/series_reader.h"
#include "store/store_engine.h"

namespace fw::compute {

namespace {

constexpr double kStepDays = 1.0 / 288;  // five minutes
constexpr double kCapInches = 0.8;       // the largest five-minute value after the rain factor
constexpr int16_t kRainSource = 11;
constexpr int16_t kRainCode = 10;
constexpr int kErrorLimit = 5;

int32_t roundEven(double x) {
  return static_cast<int32_t>(vb::Round(x));
}

// Runs the routine's statements: a failing one is logged with its number and the next one runs;
// after five failures the rest is left out.
class StepErrors {
 public:
  StepErrors(Session& s, const std::string& dsid) : s_(s), dsid_(dsid) {}
  bool canceled() const { return canceled_; }
  template <class Fn>
  void step(int number, Fn&& fn) {
    if (canceled_) return;
    try {
      fn();
    } catch (const std::exception& e) {
      const std::string text = vb::Format(s_.clock.now(), "mm-dd-yyyy hh:mm") + " StohcRain Line " +
                               vb::CStr(int32_t{number}) + "  " + vb::describe(e);
      logPaneLine(s_, text);
      s_.errlog.writeLine(text);
      if (++errors_ > kErrorLimit) {
        notify(s_, dsid_ + " StohcRain " + "read canceled after 5 errors.");
        canceled_ = true;
      }
    }
  }

 private:
  Session& s_;
  std::string dsid_;
  int errors_ = 0;
  bool canceled_ = false;
};

void emptySeries(std::vector<SeriesPoint>& series) {
  std::fill(series.begin(), series.end(), SeriesPoint{});
}

SeriesPoint& at(std::vector<SeriesPoint>& series, int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= series.size()) vb::raise(vb::err::SubscriptOutOfRange);
  return series[static_cast<size_t>(i)];
}

// Field 2 of a value line; a title or an empty line has none and stays.
void setField2(std::string& line, const std::string& text) {
  std::vector<std::string> fields = vb::Split(line, "\t");
  if (fields.size() < 3) return;
  fields[2] = text;
  line = vb::Join(fields, "\t");
}

}  // namespace

StormShapes stormShapes(const StormSettings& st, const std::function<double()>& rnd) {
  StormShapes sh;
  sh.L = roundEven(st.durationHours * 12);
  int32_t E = 0;
  if (st.stormCount <= 1) {
    sh.N = roundEven(st.durationHours * 12 + 1);
    sh.S = 1;
    E = sh.N;
  } else {
    sh.N = roundEven(st.periodHours * 12 + 1);
    sh.S = st.stormCount;
    if (st.randomCount) sh.S = roundEven((rnd() - 0.5) * st.stormCount + st.stormCount);
    sh.S = std::max(sh.S, 1);
    E = sh.L;
  }
  sh.N = std::max(sh.N, 1);
  sh.P = roundEven(static_cast<double>(sh.N) / sh.S);
  sh.R.assign(static_cast<size_t>(sh.N) + 1, 0.0);
  sh.D.assign(static_cast<size_t>(sh.S), 0.0);
  sh.X.assign(static_cast<size_t>(sh.S), 0.0);
  sh.B.assign(static_cast<size_t>(sh.S), 0);

  int32_t k = 0;
  sh.D[0] = rnd() + 0.001;
  double Dmax = sh.D[0];
  sh.K = sh.L - std::min(roundEven(sh.L / 18.0), 12);
  int32_t K = sh.K;
  double I = 0.01;
  for (int32_t i = 2; i <= sh.N; ++i) {
    double x = (rnd() - 0.5) * st.flashiness;
    if (i > K) x = -std::fabs(x);
    if (i > E) {
      // The next storm starts at a random step of the next period, early enough to end inside it.
      I = 0.01;
      sh.B[static_cast<size_t>(k)] = i;
      const int32_t b = i;
      i = roundEven(rnd() * (sh.P - sh.L) + (k + 1) * sh.P);
      if (i < b) i = b + 2;
      E = i + sh.L;
      K = roundEven(E - sh.L / 18.0);
      k += 1;
      if (k > sh.S - 1) {
        k = sh.S - 1;
        break;
      }
      sh.D[static_cast<size_t>(k)] = rnd() + 0.001;
      Dmax = std::max(Dmax, sh.D[static_cast<size_t>(k)]);
      // A storm that would start past the series' end is not made.
      if (i > sh.N) break;
    }
    I *= std::exp(x);
    sh.R[static_cast<size_t>(i)] = I;
    sh.X[static_cast<size_t>(k)] += I;
  }
  sh.B[static_cast<size_t>(k)] = sh.N + 3;
  sh.storms = k + 1;
  if (sh.S > 1) {
    for (int32_t j = 0; j <= k; ++j) sh.D[static_cast<size_t>(j)] /= Dmax;
  } else {
    sh.D[0] = 1;
  }
  return sh;
}

StormSettings stormSettings(const Session& s) {
  StormSettings st;
  st.durationHours = s.wizard.WhatIf.StormDuration;
  st.flashiness = s.wizard.WhatIf.FlashyFactor;
  st.stormCount = s.wizard.WhatIf.StormCount;
  st.periodHours = s.wizard.WhatIf.MultiDuration;
  st.randomCount = s.wizard.WhatIf.RandomMulti != 0;
  return st;
}

namespace {

// The storms laid on the unit series from element 1 at five-minute steps from `from` to `to`, each
// scaled to its size and capped at kCapInches after the rain factor; with `replace` field 2 of
// value line n too. Past the storms zero rain runs to the end of their last day (or stops at once
// when `stopAfterStorms`). `count` and `n` follow the last element filled.
void layStorms(Session& s, StormShapes& sh, vb::VbDate from, vb::VbDate to, double factor, int16_t replace,
               bool stopAfterStorms, std::vector<std::string>& lines, int32_t& count, int32_t& n) {
  std::vector<SeriesPoint>& units = s.store.UnitSeries;
  at(units, 0).value = MissingValue;
  const int32_t upper = static_cast<int32_t>(units.size()) - 1;
  int32_t k = 0;
  for (int32_t step = 0;; ++step) {
    const vb::VbDate t = vb::roundToSecond(from + step * kStepDays);
    if (t > to + 0.0001) break;
    n = count + 1;
    count = n;
    const bool inStorms = n <= sh.N;
    double r = 0;
    if (inStorms) {
      if (n > sh.B[static_cast<size_t>(k)] && k + 1 < sh.storms) k += 1;
      double& shaped = sh.R[static_cast<size_t>(n)];
      const double sum = sh.X[static_cast<size_t>(k)];
      shaped = sum > 0 ? vb::Round(sh.D[static_cast<size_t>(k)] * shaped / sum, 5) : 0;
      if (factor * shaped > kCapInches) {
        logPaneLine(s, "Stochastic rain " + vb::CStr(vb::Round(factor * shaped, 2)) + " limited to 0.8");
        shaped = kCapInches / factor;
      }
      r = shaped;
    }
    at(units, n) = SeriesPoint{t, r, at(units, n).source};
    if (replace != 0 && static_cast<size_t>(n) < lines.size())
      setField2(lines[static_cast<size_t>(n)], inStorms ? vb::CStr(r) : std::string("0"));
    // Zero rain to the end of the day in which the storms ran out.
    if (!inStorms && (vb::roundToSecond(t - vb::Int(t)) == 0 || stopAfterStorms)) break;
    if (n >= upper) break;
  }
}

// The rain's hourly sums (at each full hour), daily sums and daily maxima of unit elements 2 ..
// count into the store's hour, day and day-maximum arrays from element 1; `hours` and `days` follow
// the last filled. Each unit element of the storms goes back to its unscaled value as it is passed.
void sumRain(StoreState& store, int32_t count, const StormShapes& sh, int32_t& hours, int32_t& days) {
  double h = 0, d = 0, m = -1;
  vb::VbDate mTime = 0;
  for (int32_t i = 2; i <= count; ++i) {
    SeriesPoint& p = at(store.UnitSeries, i);
    h += p.value;
    if (vb::Minute(p.date) == 0) {
      at(store.HourSeries, ++hours) = SeriesPoint{p.date, vb::Round(h, 5), 0};
      d += h;
      h = 0;
      const vb::VbDate previous = at(store.UnitSeries, i - 1).date;
      if (vb::Hour(previous) == 23) {
        ++days;
        at(store.DaySeries, days) = SeriesPoint{vb::Int(previous), vb::Round(d, 4), 0};
        at(store.DayMaxSeries, days) = SeriesPoint{mTime, m, 0};
        d = 0;
        m = -1;
      }
    }
    if (p.value > m) {
      m = p.value;
      mTime = p.date;
    }
    if (i <= sh.N) p.value = sh.R[static_cast<size_t>(i)];
  }
}

// The run's earlier rows of the DSID in the model-run tables, removed before its first trace.
void removeEarlierRun(Session& s, StepErrors& errors, const std::string& dsid, int16_t runId) {
  for (const char* table : {"munit", "mhour", "mday", "mdaymax"}) {
    errors.step(9, [&] {
      if (!isDsid(dsid)) vb::raise(vb::err::TypeMismatch);
      storeExecute(s, std::string("delete from ") + table + " where run_id=" + vb::CStr(int32_t{runId}) +
                          " and datatype_site_id=" + dsid + ";");
    });
    s.ui.doEvents();
  }
}

// The scaled rain into the model-run tables as `writes` chooses: the unit values, then the sums.
void writeRain(Session& s, StepErrors& errors, const std::string& dsid, int32_t count, double factor,
               const StormShapes& sh, const RainWrites& writes) {
  emptySeries(s.store.HourSeries);
  emptySeries(s.store.DaySeries);
  emptySeries(s.store.DayMaxSeries);
  errors.step(11, [&] {
    const std::string note =
        vb::CStr(s.wizard.WhatIf.StormDuration) + " hrs, F " + vb::CStr(s.wizard.WhatIf.FlashyFactor);
    // In a What-If run the note describes the trace: the trace's save writes it after all of the
    // trace's rows (the runoff's come after this rain's).
    if (s.wizard.WhatIf.Coefficient != 0)
      s.run.PendingRunNotes.push_back(PendingRunNote{.runId = s.run.RunId,
                                                     .trace = s.run.TraceNo,
                                                     .dsid = dsid,
                                                     .number = factor,
                                                     .text1 = "Stochastic Rainfall",
                                                     .note = note,
                                                     .text2 = ""});
    else
      storeModelRunDsid(s, dsid, factor, "Stochastic Rainfall", note, "");
  });
  errors.step(12, [&] {
    for (int32_t i = 1; i <= count; ++i)
      at(s.store.UnitSeries, i).value = vb::Round(at(s.store.UnitSeries, i).value * factor, 6);
    if (writes.unitValues) {
      int32_t last = count;
      bool written = false;
      storeUnit(s, dsid, 0, kRainSource, kRainCode, last, written, false);
    }
  });
  int32_t hours = 0, days = 0;
  errors.step(13, [&] { sumRain(s.store, count, sh, hours, days); });
  errors.step(14, [&] {
    if (writes.hourly) {
      int32_t last = hours;
      storeHourly(s, dsid, 0, kRainSource, kRainCode, last, kRainCode, "stochastic", -1, 0);
    }
    if (writes.daily) storeDaily(s, dsid, days, kRainSource, kRainCode);
    if (writes.dailyMaxima) storeDayMax(s, dsid, days, kRainSource, kRainCode);
  });
  emptySeries(s.store.HourSeries);
  emptySeries(s.store.DaySeries);
}

}  // namespace

void makeStochasticRain(Session& s, const std::string& dsid, vb::VbDate from, vb::VbDate to, int32_t& count,
                        int16_t runId, int16_t trace, int16_t replace, std::vector<std::string>& lines,
                        const RainWrites& writes) {
  StepErrors errors(s, dsid);
  const bool write = s.wizard.WhatIf.WriteMTables != 0;
  const double factor = s.run.RunoffRainFactor == 0 ? 1 : s.run.RunoffRainFactor;
  StormShapes sh;
  errors.step(1, [&] { sh = stormShapes(stormSettings(s), [&s] { return s.wizard.WhatIfRng.next(); }); });
  if (errors.canceled()) return;

  count = 0;
  int32_t n = 0;
  errors.step(2,
              [&] { layStorms(s, sh, from, to, factor, replace, replace != 0 && !write, lines, count, n); });
  if (n < sh.N)
    logPaneLine(s, "Period ran was less than stochastic rain storm length by " +
                       vb::CStr(vb::Round((sh.N - n) / 12.0, 2)) + " hours");
  if (!write || errors.canceled()) return;

  // Stored in the model-run tables under the run and trace (the caller made them the run's).
  if (trace == 0) trace = 1;
  if (trace == 1) removeEarlierRun(s, errors, dsid, runId);
  writeRain(s, errors, dsid, count, factor, sh, writes);
}

}  // namespace fw::compute
