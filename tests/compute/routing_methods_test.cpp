#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <string>

#include "compute/channel_routing.h"
#include "compute/hdb_routing_records.h"
#include "compute/modified_puls.h"
#include "compute/routing_clock.h"
#include "compute/routing_footing.h"
#include "compute/routing_records.h"
#include "compute/table_position.h"
#include "platform/vb/error.h"
#include "support/test_session.h"

namespace fw::compute {
namespace {

using testing::writeFile;

constexpr vb::VbDate kStart = 45448;  // 06/05/2024 00:00

struct Hydrograph {
  testing::TestSession t;
  Session& s = t.s;
  // Elements 1..n hold the values, hourly from kStart unless a step is given; room for 40 more.
  void load(const std::vector<double>& values, double stepDays = 1.0 / 24) {
    s.store.UnitSeries.assign(values.size() + 40, SeriesPoint{});
    for (size_t i = 0; i < values.size(); ++i)
      s.store.UnitSeries[i + 1] = {kStart + i * stepDays, values[i], 0};
  }
  std::vector<double> values(size_t n) const {
    std::vector<double> v;
    for (size_t i = 1; i <= n; ++i) v.push_back(s.store.UnitSeries[i].value);
    return v;
  }
  int32_t n(const std::vector<double>& v) const { return static_cast<int32_t>(v.size()); }
  std::vector<SeriesPoint>& series() { return s.store.UnitSeries; }
};

std::vector<double> chowInflow() {
  std::vector<double> v{10, 10, 30, 70, 100, 80, 55, 35, 20, 12};
  v.resize(24, 10);
  return v;
}

TEST(TablePosition, FindsTheIntervalAndExtrapolatesAtBothEnds) {
  const std::vector<double> rising{0, 10, 20, 40, 80};
  struct Case {
    double x;
    int16_t p;
    double f;
  } cases[] = {{40, 2, 1}, {10, 1, 0}, {15, 1, 0.5}, {5, 1, -0.5}, {120, 3, 2}, {30, 2, 0.5}};
  for (const Case& c : cases) {
    double f = 9;
    int16_t p = 0;
    TablePosition(c.x, rising, 4, f, p);
    EXPECT_EQ(p, c.p) << c.x;
    EXPECT_DOUBLE_EQ(f, c.f) << c.x;
  }
  const std::vector<double> falling{0, 80, 40, 20};
  double f = 0;
  int16_t p = 1;
  TablePosition(30, falling, 3, f, p);
  EXPECT_EQ(p, 2);
  EXPECT_DOUBLE_EQ(f, 0.5);
}

TEST(TablePosition, EqualNeighboursAndShortTablesRaise) {
  double f = 0;
  int16_t p = 0;
  try {
    TablePosition(5, {0, 10, 10, 30}, 3, f, p);
    FAIL();
  } catch (const vb::Error& e) {
    EXPECT_EQ(e.description(), "Division by zero");
  }
  p = 0;
  EXPECT_THROW(TablePosition(5, {0, 10}, 1, f, p), vb::Error);  // one entry: no interval
  p = 0;
  EXPECT_THROW(TablePosition(5, {0, 10, 20}, 5, f, p), vb::Error);  // count beyond the array
}

TEST(Muskingum, ChowExampleCoefficientsAttenuationAndVolume) {
  const MuskingumCoefficients c = muskingumCoefficients(2.3, 0.15, 1);
  EXPECT_NEAR(c.c0, 0.0631, 5e-5);
  EXPECT_NEAR(c.c1, 0.3442, 5e-5);
  EXPECT_NEAR(c.c2, 0.5927, 5e-5);
  EXPECT_NEAR(c.c0 + c.c1 + c.c2, 1, 1e-12);

  Hydrograph h;
  const auto in = chowInflow();
  h.load(in);
  double K = 2.3;
  int16_t m = 1;
  RouteMuskingum(h.series(), K, 0.15, h.n(in), 1, m);
  const auto out = h.values(in.size());
  const double expected[] = {10, 10, 11.263, 21.420, 43.103, 65.016, 69.541, 62.355};
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(out[i], expected[i], 0.001) << "element " << i + 1;
  EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin() + 1, 7);
  const double vin = std::accumulate(in.begin(), in.end(), 0.0),
               vout = std::accumulate(out.begin(), out.end(), 0.0);
  EXPECT_NEAR(vout / vin, 1, 1e-4);
  EXPECT_EQ(h.s.store.UnitSeries[0].value, 0);  // element 0 is not touched
}

TEST(Muskingum, SubReachesAreACascadeOfShorterReaches) {
  const auto in = chowInflow();
  Hydrograph three, once, zero, single;
  three.load(in);
  once.load(in);
  zero.load(in);
  single.load(in);
  double K = 6.9;
  int16_t m = 3;
  RouteMuskingum(three.series(), K, 0.15, three.n(in), 1, m);
  EXPECT_DOUBLE_EQ(K, 2.3);
  EXPECT_EQ(m, 3);
  for (int r = 0; r < 3; ++r) {
    double k = 2.3;
    int16_t one = 1;
    RouteMuskingum(once.series(), k, 0.15, once.n(in), 1, one);
  }
  for (size_t i = 1; i <= in.size(); ++i)
    EXPECT_NEAR(three.s.store.UnitSeries[i].value, once.s.store.UnitSeries[i].value, 1e-12);

  double k0 = 2.3, k1 = 2.3;
  int16_t none = 0, one = 1;
  RouteMuskingum(zero.series(), k0, 0.15, zero.n(in), 1, none);
  RouteMuskingum(single.series(), k1, 0.15, single.n(in), 1, one);
  EXPECT_EQ(none, 1);
  EXPECT_EQ(zero.values(in.size()), single.values(in.size()));
}

TEST(Tatum, PassesFollowTravelTimeAndStep) {
  Hydrograph h;
  h.load({0, 10, 0});
  RouteTatum(h.series(), 0.5, 3, 1);  // one pass
  EXPECT_EQ(h.values(3), (std::vector<double>{0, 5, 5}));

  const std::vector<double> in{0, 10, 40, 90, 60, 30, 20, 10, 5, 0};
  struct Case {
    double stepHours;
    int passes;
  } cases[] = {{1, 5}, {5.0 / 60, 60}};
  for (const Case& c : cases) {
    Hydrograph a, b;
    a.load(in, c.stepHours / 24);
    b.load(in, c.stepHours / 24);
    RouteTatum(a.series(), 2.5, a.n(in), c.stepHours);
    for (int k = 0; k < c.passes; ++k) RouteTatum(b.series(), c.stepHours / 2, b.n(in), c.stepHours);
    EXPECT_EQ(a.values(in.size()), b.values(in.size())) << c.stepHours;
    EXPECT_NE(a.values(in.size()), in);
  }
  Hydrograph z;
  z.load(in);
  z.s.store.UnitSeries[0].value = 7;
  RouteTatum(z.series(), 0, z.n(in), 1);
  EXPECT_EQ(z.values(in.size()), in);
  EXPECT_EQ(z.s.store.UnitSeries[0].value, 0);
}

TEST(Tatum, ShortArraysGrowForThePasses) {
  Hydrograph h;
  h.load({0, 10, 0});
  h.s.store.UnitSeries.resize(4);    // elements 0..3 only
  RouteTatum(h.series(), 10, 3, 1);  // 20 passes reach element 24
  EXPECT_GE(h.s.store.UnitSeries.size(), 25u);
}

TEST(MuskingumCunge, TableIsPickedByThePeakAndExtrapolatedBelowIt) {
  Hydrograph h;
  writeFile(
      h.t.folder / "reach.txt",
      "Name\tFlow\tK\tX\tReaches\r\nlow\t100\t2\t0.2\t2\r\nmid\t200\t3\t0.3\t4\r\nhigh\t400\t4\t0.1\t6\r\n");
  struct Case {
    double peak, K, X;
    int16_t m;
  } cases[] = {{150, 2.5, 0.25, 3}, {300, 3.5, 0.2, 5}, {50, 1.5, 0.15, 1}, {0, 1, 0.1, 0}};
  for (const Case& c : cases) {
    h.load({c.peak / 2, c.peak, c.peak / 3, -5});
    double K = 0, X = 0;
    int16_t m = 9;
    MuskingumCungeSetup(h.series(), 4, h.t.folder / "reach.txt", K, X, m);
    EXPECT_DOUBLE_EQ(K, c.K) << c.peak;
    EXPECT_DOUBLE_EQ(X, c.X) << c.peak;
    EXPECT_EQ(m, c.m) << c.peak;
  }
  writeFile(h.t.folder / "flat.txt",
            "Name\tFlow\tK\tX\tReaches\r\na\t100\t2\t0.2\t2\r\nb\t100\t3\t0.3\t4\r\n");
  h.load({50, 80, 20});
  double K = 0, X = 0;
  int16_t m = 0;
  EXPECT_THROW(MuskingumCungeSetup(h.series(), 3, h.t.folder / "flat.txt", K, X, m), vb::Error);
  EXPECT_THROW(MuskingumCungeSetup(h.series(), 3, h.t.folder / "missing.txt", K, X, m), vb::Error);
}

// ---- Modified Puls --------------------------------------------------------------------------

const char* kRating =
    "Elev\tOutflow\tStorage\tCascades\r\n"
    "100\t0\t0\t1\r\n101\t50\t20\t1\r\n102\t150\t45\t2\r\n103\t300\t75\t3\r\n104\t500\t110\t4\r\n105\t750\t15"
    "0\t5\r\n";
const std::vector<double> kPulsInflow{50, 100, 250, 400, 300, 200, 120, 80, 60, 50, 50, 50};

struct Puls : Hydrograph {
  Puls(const std::string& rating = kRating) {
    writeFile(t.folder / "dam.rat", rating);
    load(kPulsInflow);
  }
  ModpulCall call(double mode = 1) {
    ModpulCall c;
    c.n = static_cast<int32_t>(kPulsInflow.size());
    c.stepHours = 1;
    c.ratingPath = t.folder / "dam.rat";
    c.mode = mode;
    c.beginDay = static_cast<int32_t>(kStart);
    c.endDay = c.beginDay + 1;
    c.metricUnits = s.setup.MetricUnits;
    c.runDateTime = s.run.RunDateTime;
    return c;
  }
  std::vector<double> route(ModpulCall c) {
    HdbRoutingRecords records(s, s.script, false, 0, 0);
    RouteModpul(series(), c, records);
    return values(kPulsInflow.size());
  }
};

// Storage indication by hand: element i holds the outflow at the time of element i, from the
// starting outflow at the first to the outflow at the last.
TEST(ModifiedPuls, StorageIndicationRoutingOfOneReservoir) {
  Puls p;
  const auto out = p.route(p.call());
  const double expected[] = {50,      57.092,  90.541,  158.516, 224.093, 232.965,
                             207.977, 170.999, 138.742, 114.986, 96.55,   83.344};
  ASSERT_EQ(out.size(), 12u);
  for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(out[i], expected[i], 0.001) << "element " << i + 1;
}

// No outflow leaves a reservoir before its inflow rises, for one reservoir, a storage factor or a
// cascade: the first N elements of N reservoirs hold the starting outflow, the rise comes after.
TEST(ModifiedPuls, TheOutflowRisesOnlyAfterTheInflow) {
  const std::vector<double> inflow{50, 50, 50, 400, 400, 300, 200, 100, 50, 50, 50, 50};
  for (double mode : {1.0, 0.5, 1.995, 3.0}) {
    Puls p;
    p.load(inflow);
    ModpulCall c = p.call(mode);
    const auto out = p.route(c);
    const size_t rise = 3;  // element 4, where the inflow rises
    for (size_t i = 0; i < rise; ++i) EXPECT_NEAR(out[i], 50, 1e-9) << mode << " element " << i + 1;
    EXPECT_GT(out[rise], 50.5) << mode;
  }
}

TEST(ModifiedPuls, StorageFactorsReleaseAndRatingRows) {
  // Half the storage is what a rating with half the storage gives; 1.995 divides it.
  const std::string halved =
      "Elev\tOutflow\tStorage\tCascades\r\n"
      "100\t0\t0\t1\r\n101\t50\t10\t1\r\n102\t150\t22.5\t2\r\n103\t300\t37."
      "5\t3\r\n104\t500\t55\t4\r\n105\t750\t75\t5\r\n";
  Puls half, halfRating(halved), divided;
  EXPECT_EQ(half.route(half.call(0.5)), halfRating.route(halfRating.call(1)));
  const auto d = divided.route(divided.call(1.995));
  Puls one;
  EXPECT_NE(d, one.route(one.call(1)));
  ModpulRating r = readModpulRating(one.t.folder / "dam.rat", 1.995);
  EXPECT_NEAR(r.S[2], 20 / 1.995, 1e-12);
  r = readModpulRating(one.t.folder / "dam.rat", 0.5);
  EXPECT_NEAR(r.S[3], 22.5, 1e-12);

  // A word row is left out like the header; a short row fails.
  Puls words(std::string(kRating) + "note\tnot a row\r\n");
  EXPECT_EQ(readModpulRating(words.t.folder / "dam.rat", 1).rows, 6);
  Puls shortRow("Elev\tOutflow\tStorage\r\n100\t0\t0\r\n101\t50\t20\r\n");
  EXPECT_THROW(shortRow.route(shortRow.call()), vb::Error);

  // RELEASE 120 lifts the outflows below 120 to 120 plus the row number in thousandths.
  Puls released,
      lifted(
          "Elev\tOutflow\tStorage\tCascades\r\n"
          "100\t0\t0\t1\r\n101\t120.002\t20\t1\r\n102\t150\t45\t2\r\n103\t300\t75\t3\r\n104\t500\t110\t4\r\n"
          "105\t750\t150\t5\r\n");
  ReleaseSetting rel;
  rel.value = 120;
  rel.set = true;
  ModpulCall c = released.call();
  c.release = &rel;
  const auto out = released.route(c);
  const auto expected = lifted.route(lifted.call());
  for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-9) << i;
  Puls plain;
  EXPECT_NE(out, plain.route(plain.call()));
}

TEST(ModifiedPuls, EvaporationTakesADailyVolume) {
  Puls none, some, more;
  ModpulCall c0 = none.call(), c1 = some.call(), c2 = more.call();
  c0.evaporation = 0;
  c1.evaporation = 0.75;
  c2.evaporation = 1.5;
  const auto a = none.route(c0), b = some.route(c1), c = more.route(c2);
  Puls plain;
  EXPECT_EQ(a, plain.route(plain.call()));
  for (size_t i = 2; i < 12; ++i) {  // the first step's outflow is out before the day's volume is taken
    EXPECT_LT(b[i], a[i]) << i;
    EXPECT_LT(c[i], b[i]) << i;
  }
}

// Records held in memory: the router asks them for its rating and its starting elevation and
// hands them the elevations it stores, with no database or file behind them.
struct MemoryRecords : RoutingRecords {
  ModpulRating rating;
  std::optional<double> startElevation;
  std::vector<std::string> asked;
  std::vector<SeriesPoint> stored;
  std::string storedDsid;
  std::vector<std::string> warnings;

  std::optional<double> valueAt(const std::string& table, const std::string& dsid, vb::VbDate) override {
    asked.push_back(table + " " + dsid);
    return startElevation;
  }
  std::optional<SourcedValue> sourcedValueAt(const std::string&, const std::string&, vb::VbDate) override {
    return std::nullopt;
  }
  bool conditionHolds(const RoutingCondition&, vb::VbDate, vb::VbDate) override { return false; }
  ModpulRating reservoirRating(const std::filesystem::path&, double) override { return rating; }
  void storeSideSeries(const std::vector<SeriesPoint>& side, int32_t k, const std::string& dsid, int32_t,
                       int32_t, int16_t) override {
    stored.assign(side.begin() + 1, side.begin() + 1 + k);
    storedDsid = dsid;
  }
  void warn(const std::string& text) override { warnings.push_back(text); }
};

TEST(ModifiedPuls, RoutesFromRecordsInMemoryAsFromTheFileAndTheDatabase) {
  Puls fromFile;
  const auto expected = fromFile.route(fromFile.call());

  Puls p;
  MemoryRecords records;
  records.rating = readModpulRating(p.t.folder / "dam.rat", 1);
  std::vector<SeriesPoint> hydrograph = p.series();
  ModpulCall c = p.call();
  RouteModpul(hydrograph, c, records);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(hydrograph[i + 1].value, expected[i]) << i;
  EXPECT_TRUE(records.asked.empty());
  EXPECT_TRUE(records.stored.empty());

  // An observed starting elevation of 102 ft starts the reservoir from the rating's 150 cfs, and
  // the elevations go back to the records under the elevation DSID.
  records.startElevation = 102;
  hydrograph = p.series();
  c = p.call();
  c.elevationDsid = 3001;
  RouteModpul(hydrograph, c, records);
  EXPECT_EQ(records.asked, std::vector<std::string>{"rhour 3001"});
  EXPECT_DOUBLE_EQ(hydrograph[1].value, 150);
  EXPECT_EQ(records.storedDsid, "3001");
  ASSERT_FALSE(records.stored.empty());
  EXPECT_DOUBLE_EQ(records.stored[0].value, 102);
  EXPECT_TRUE(records.warnings.empty());
}

// ---- On the clock ----------------------------------------------------------------------------

constexpr double kHour = 1.0 / 24;

// Rows (minutes after kStart, value, source) as the series reader leaves them in elements 1..n.
std::vector<SeriesPoint> rowsAt(const std::vector<std::tuple<int, double, int16_t>>& rows) {
  std::vector<SeriesPoint> v(rows.size() + 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& [minute, value, source] = rows[i];
    v[i + 1] = {vb::roundToSecond(kStart + minute / 1440.0), value, source};
  }
  return v;
}

std::vector<double> gridValues(const std::vector<SeriesPoint>& v, int32_t n) {
  std::vector<double> out;
  for (int32_t i = 1; i <= n; ++i) out.push_back(v[static_cast<size_t>(i)].value);
  return out;
}

// Every stretch between two values is filled on a straight line; one longer than the series' own
// step is a gap, which the reach then judges (compute/routing_footing.h).
TEST(StepGrid, ValuesStandOnTheStepAndStretchesAreFilled) {
  const double M = MissingValue;
  struct Case {
    const char* what;
    std::vector<std::tuple<int, double, int16_t>> rows;
    double stepDays;
    std::vector<double> grid;
    int32_t filled;
    size_t gaps;
  } cases[] = {
      {"whole", {{0, 10, 2}, {60, 20, 2}, {120, 30, 2}}, kHour, {10, 20, 30}, 0, 0},
      {"one hour missing", {{0, 10, 2}, {120, 30, 2}, {180, 40, 2}}, kHour, {10, 20, 30, 40}, 0, 1},
      {"a -9999 row", {{0, 10, 2}, {60, -9999, 2}, {120, 30, 2}}, kHour, {10, 20, 30}, 0, 1},
      {"three hours missing",
       {{0, 10, 2}, {240, 50, 2}, {300, 60, 2}},
       kHour,
       {10, 20, 30, 40, 50, 60},
       0,
       1},
      {"a late start", {{120, 30, 2}, {180, 40, 2}, {240, 50, 2}}, kHour, {M, M, 30, 40, 50}, 0, 0},
      {"off the step",
       {{7, 10, 2}, {22, 25, 2}, {37, 40, 2}, {52, 55, 2}},
       15.0 / 1440,
       {M, 18, 33, 48},
       0,
       0},
      {"a coarser series",
       {{0, 0, 2}, {15, 30, 2}, {30, 60, 2}},
       5.0 / 1440,
       {0, 10, 20, 30, 40, 50, 60},
       4,
       0},
      {"a coarser series missing a value",
       {{0, 0, 2}, {15, 30, 2}, {45, 90, 2}, {60, 120, 2}},
       5.0 / 1440,
       {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120},
       4,
       1},
      {"a day missing", {{0, 1, 2}, {2880, 3, 2}, {4320, 4, 2}}, 1, {1, 2, 3, 4}, 0, 1},
      {"an import keeps a low value",
       {{0, -150, 17}, {60, -140, 17}, {120, -130, 17}},
       kHour,
       {-150, -140, -130},
       0,
       0},
  };
  for (const Case& c : cases) {
    std::vector<SeriesPoint> v = rowsAt(c.rows);
    const StepGrid g = layOnStepGrid(v, static_cast<int32_t>(c.rows.size()), kStart, c.stepDays);
    EXPECT_EQ(g.last, static_cast<int32_t>(c.grid.size())) << c.what;
    ASSERT_GE(v.size(), c.grid.size() + 1) << c.what;
    const std::vector<double> got = gridValues(v, static_cast<int32_t>(c.grid.size()));
    for (size_t i = 0; i < c.grid.size(); ++i) EXPECT_NEAR(got[i], c.grid[i], 1e-9) << c.what << " " << i + 1;
    EXPECT_EQ(g.filled, c.filled) << c.what;
    EXPECT_EQ(g.gaps.size(), c.gaps) << c.what;
    // Every element stands on the step, after the grid too.
    for (size_t i = 1; i < v.size(); ++i)
      EXPECT_NEAR(v[i].date, kStart + (i - 1) * c.stepDays, 1e-7) << c.what << " " << i;
  }
  std::vector<SeriesPoint> v = rowsAt({{0, 10, 2}, {240, 50, 2}, {300, 60, 2}});
  const StepGrid g = layOnStepGrid(v, 3, kStart, kHour);
  ASSERT_EQ(g.gaps.size(), 1u);
  EXPECT_NEAR(g.gaps[0].from, kStart + kHour, 1e-7);
  EXPECT_NEAR(g.gaps[0].to, kStart + 3 * kHour, 1e-7);
  EXPECT_NEAR(g.gaps[0].restart, kStart + 4 * kHour, 1e-7);
  EXPECT_EQ(g.gaps[0].first, 2);
  EXPECT_EQ(g.gaps[0].last, 4);
  EXPECT_NEAR(g.gaps[0].hours, 3, 1e-9);  // three hourly values lost
  std::vector<SeriesPoint> coarse = rowsAt({{0, 0, 2}, {15, 30, 2}, {45, 90, 2}, {60, 120, 2}});
  const StepGrid c = layOnStepGrid(coarse, 4, kStart, 5.0 / 1440);
  ASSERT_EQ(c.gaps.size(), 1u);
  EXPECT_NEAR(c.gaps[0].hours, 0.25, 1e-9);  // one quarter-hour value lost
  EXPECT_EQ(c.gaps[0].first, 5);
  EXPECT_EQ(c.gaps[0].last, 9);
  EXPECT_EQ(stepText(kHour), "1-hour");
  EXPECT_EQ(stepText(5.0 / 1440), "5-minute");
  EXPECT_EQ(stepText(1), "1-day");
}

// A reach judges each stretch a GET filled: one it fills (2 h, one step, or an eighth of its K)
// makes estimates, a longer one values not known; either reaches the outflow elements that rest on
// it, through the reach's memory (6 K, or a lag-and-average reach's passes) and its lead.
TEST(Footing, AReachJudgesEachFilledStretchAndRemembersIt) {
  EXPECT_DOUBLE_EQ(fillLimitHours(1, 0), 2);
  EXPECT_DOUBLE_EQ(fillLimitHours(24, 2), 24);  // one step of a daily routing
  EXPECT_DOUBLE_EQ(fillLimitHours(1, 24), 3);
  EXPECT_EQ(memoryElements({2.3, 2.3, 0, -1, 0}, 1), 15);  // 6 K = 13.8 h, and the previous inflow
  EXPECT_EQ(memoryElements({2.3, 2.3, 2, -1, 0}, 1), 17);  // a cascade's shift
  EXPECT_EQ(memoryElements({1, 1, 0, 5, 0}, 1), 5);        // lag-and-average passes
  auto gapAt = [](int32_t first, int32_t last, double hours) {
    GridGap g;
    g.first = first;
    g.last = last;
    g.hours = hours;
    return g;
  };
  struct Case {
    const char* what;
    ReachMemory reach;
    std::vector<int> estimate, unknown;  // the elements of each, in 1..19
  } cases[] = {
      // Fills 2 h: elements 5-6 are estimates, 12-13 (3 h) not known; remembered 1 + 6 elements.
      {"a reach", {1, 1, 0, -1, 0}, {5, 6, 7, 8, 9, 10, 11, 12, 13}, {12, 13, 14, 15, 16, 17, 18, 19}},
      // Fills 3 h: both stretches estimates; the outflow of element 4 rests on the inflow of 5.
      {"a reservoir", {24, 0.5, 0, -1, 1}, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, {}},
  };
  for (const Case& c : cases) {
    RoutingGaps gaps;
    const std::vector<GridGap> grid{gapAt(5, 6, 2), gapAt(12, 13, 3)};
    for (const GridGap& g : grid) gaps.push_back({"1001", g});
    Footing footing;
    footing.lay(20, grid, 0);
    footing.throughReach(gaps, c.reach, 1);
    for (size_t k = 1; k < 20; ++k) {
      const bool estimate = std::find(c.estimate.begin(), c.estimate.end(), int(k)) != c.estimate.end();
      const bool unknown = std::find(c.unknown.begin(), c.unknown.end(), int(k)) != c.unknown.end();
      EXPECT_EQ(footing.estimate(k), estimate) << c.what << " " << k;
      EXPECT_EQ(footing.unknown(k), unknown) << c.what << " " << k;
    }
  }
  // A sum rests on both hydrographs: a stretch the other one has is judged with the sum's.
  RoutingGaps gaps{{"1001", gapAt(3, 3, 1)}, {"1002", gapAt(8, 10, 3)}};
  Footing a, b;
  a.lay(12, {gaps[0].gap}, 0);
  b.lay(12, {gaps[1].gap}, 1);
  a.merge(b);
  a.judge(gaps, 2);
  EXPECT_TRUE(a.estimate(3));
  EXPECT_TRUE(a.unknown(9));
  EXPECT_FALSE(a.unknown(11));
  EXPECT_EQ(gaps[1].verdict, RoutingGap::Verdict::Unknown);
  EXPECT_DOUBLE_EQ(gaps[1].limitHours, 2);
}

// Each method gives no outflow where it has no inflow, and after a gap starts again as it starts
// at the first element: the stretch after the gap is routed as if it were a hydrograph of its own.
TEST(OnTheClock, AfterAGapEachMethodStartsAgainAsAtTheFirstElement) {
  const double M = MissingValue;
  const std::vector<double> before{50, 80, 200, 320}, after{300, 220, 150, 100, 70, 60, 55, 52};
  std::vector<double> whole = before;
  whole.insert(whole.end(), {M, M, M});
  whole.insert(whole.end(), after.begin(), after.end());
  const size_t gap = before.size(), resume = before.size() + 3;

  auto muskingum = [](Hydrograph& h, int32_t n) {
    double K = 2.3;
    int16_t m = 2;
    RouteMuskingum(h.series(), K, 0.15, n, 1, m);
  };
  auto tatum = [](Hydrograph& h, int32_t n) { RouteTatum(h.series(), 1, n, 1); };
  auto puls = [](Hydrograph& h, int32_t n) {
    writeFile(h.t.folder / "dam.rat", kRating);
    ModpulCall c;
    c.n = n;
    c.stepHours = 1;
    c.ratingPath = h.t.folder / "dam.rat";
    c.beginDay = static_cast<int32_t>(kStart);
    c.endDay = c.beginDay + 1;
    HdbRoutingRecords records(h.s, h.s.script, false, 0, 0);
    RouteModpul(h.series(), c, records);
  };
  struct Method {
    const char* name;
    std::function<void(Hydrograph&, int32_t)> route;
    size_t missingAfter;  // outflows after the gap that still need inflow from it
  } methods[] = {{"Muskingum", muskingum, 0}, {"Modified Puls", puls, 0}, {"Tatum", tatum, 2}};
  for (const Method& m : methods) {
    Hydrograph all, first, second;
    all.load(whole);
    first.load(before);
    second.load(after);
    m.route(all, all.n(whole));
    m.route(first, first.n(before));
    m.route(second, second.n(after));
    const auto out = all.values(whole.size()), a = first.values(before.size()),
               b = second.values(after.size());
    // The last element before a gap keeps nothing the method could not route.
    for (size_t i = 0; i + 1 < gap; ++i) EXPECT_NEAR(out[i], a[i], 1e-9) << m.name << " " << i + 1;
    for (size_t i = gap; i < resume + m.missingAfter; ++i) EXPECT_EQ(out[i], M) << m.name << " " << i + 1;
    for (size_t i = resume + m.missingAfter; i < whole.size(); ++i)
      EXPECT_NEAR(out[i], b[i - resume], 1e-9) << m.name << " " << i + 1;
  }
}

}  // namespace
}  // namespace fw::compute
