// A line's questions about its own stored rows on a server: answered from the rows the run asked
// for all its lines before the walk, without a select of the line's own, they are what the line's
// own select answers; where those rows cannot say, the line's own select answers.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "run/catch_up/catch_up.h"
#include "run/values/stored_answers.h"
#include "store/stored_ahead.h"
#include "support/postgres_session.h"
#include "support/test_hdb.h"

namespace fw {
namespace {

const vb::VbDate kDay = 45447;  // 06/04/2024, the window's first day
constexpr double kMinute = 1.0 / 1440, kSecond = 1.0 / 86400;

vb::VbDate quarter(int k) {
  return kDay + k * 15 * kMinute;
}

// The series' shapes: what earlier runs left in runit.
enum Dsid : int {
  kQuarterHours = 2001,  // every quarter hour from three days before the window to its 12:00
  kNullBefore = 2002,    // the same, the quarter hour before the window without a value
  kCloseRows = 2003,     // 23:45:00 and 23:45:20 the night before, nothing after
  kOld = 2004,           // its last row 120 days before
  kEmpty = 2005,         // nothing
  kCaughtUp = 2006,      // quarter hours, ending five days before the window
  kGapBefore = 2007,     // quarter hours of the window's day only, and one row two days before
};

class StoredAnswers : public testing::PostgresSession {
 protected:
  void SetUp() override {
    PostgresSession::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string rows;
    const auto row = [&](int dsid, vb::VbDate t, const std::string& value) {
      rows += "insert into runit values (" + std::to_string(dsid) + ", " + testing::dateSql(t) + ", " +
              value + ", 2);";
    };
    for (int k = -288; k <= 48; ++k) {
      row(kQuarterHours, quarter(k), std::to_string(10 + 0.01 * (k + 288)));
      row(kNullBefore, quarter(k), k == -1 ? "null" : std::to_string(k));
      if (k >= 0) row(kGapBefore, quarter(k), std::to_string(k));
      row(kCaughtUp, quarter(k) - 8, std::to_string(k));
    }
    row(kGapBefore, kDay - 2, "4");
    row(kCloseRows, quarter(-1), "1.5");
    row(kCloseRows, quarter(-1) + 20 * kSecond, "1.75");
    row(kOld, kDay - 120, "3");
    testing::execSql(file, rows);
  }

  // Asks the series ahead as the run does for lines that may keep a running total: their last
  // times, and their rows from the day before the window.
  void askAhead() {
    std::vector<StoredQuestion> questions;
    for (int dsid = kQuarterHours; dsid <= kGapBefore; ++dsid)
      questions.push_back({"runit", std::to_string(dsid)});
    askStoredAhead(s, questions, [](const StoredQuestion&, std::optional<vb::VbDate>) { return kDay - 1; });
  }
};

bool same(const std::optional<StoredValue>& a, const std::optional<StoredValue>& b) {
  return a.has_value() == b.has_value() &&
         (!a || (a->value == b->value && std::fabs(a->time - b->time) < 1.0 / 86400));
}

std::string shown(const std::optional<StoredValue>& v) {
  return v ? std::to_string(v->value) + " at " + std::to_string(v->time) : "none";
}

bool same(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::isnan(a[i]) != std::isnan(b[i]) || (!std::isnan(a[i]) && a[i] != b[i])) return false;
  return true;
}

// Each question answered with the rows asked ahead, then by the line's own select alone: the same
// answer, and without a trip to the server where the rows asked ahead say it.
TEST_F(StoredAnswers, AnsweredAheadAsTheLinesOwnSelectAnswers) {
  struct Total {
    const char* name;
    int dsid;
    vb::VbDate before;
    bool ahead;  // the rows asked ahead say it
  } totals[] = {
      {"the window's first reading", kQuarterHours, kDay, true},
      {"a reading within the window", kQuarterHours, quarter(5), true},
      {"a reading between quarter hours", kQuarterHours, quarter(5) + 7 * kMinute, true},
      {"a reading within half a minute after a row", kQuarterHours, quarter(5) + 20 * kSecond, true},
      {"a reading after the series' last row", kQuarterHours, kDay + 3, true},
      {"a row without a value before the reading", kNullBefore, kDay, true},
      {"two rows within half a minute", kCloseRows, kDay, true},
      {"a last row more than 99 days before", kOld, kDay, true},
      {"a series with no row", kEmpty, kDay, true},
      {"a series that stopped before the window: its last row", kCaughtUp, kDay, true},
      {"a series that stopped, a reading among its rows not asked", kCaughtUp, kDay - 7.6, false},
      {"a gap before the window: its last row is among the two asked", kGapBefore, kDay, true},
  };
  for (const Total& c : totals) {
    SCOPED_TRACE(c.name);
    askAhead();
    const uint64_t trips = server->roundTrips();
    const std::optional<StoredValue> ahead = storedTotalBefore(s, "runit", std::to_string(c.dsid), c.before);
    EXPECT_EQ(server->roundTrips() == trips, c.ahead);
    dropStoredAhead(s);
    const std::optional<StoredValue> own = storedTotalBefore(s, "runit", std::to_string(c.dsid), c.before);
    EXPECT_TRUE(same(ahead, own)) << shown(ahead) << " ahead, " << shown(own) << " by its own select";
  }

  const auto quarters = [](int from, int to) {
    std::vector<vb::VbDate> times;
    for (int k = from; k <= to; ++k) times.push_back(quarter(k));
    return times;
  };
  struct Rain {
    const char* name;
    int dsid;
    std::vector<vb::VbDate> times;
    bool ahead;
  } rains[] = {
      {"the window's readings", kQuarterHours, quarters(0, 60), true},
      {"readings off the quarter hours",
       kQuarterHours,
       {quarter(1) + 20 * kSecond, quarter(2) + 40 * kSecond},
       true},
      {"a row without a value", kNullBefore, quarters(-4, 4), true},
      {"rows within half a minute of one reading", kCloseRows, {quarter(-1) + 10 * kSecond, kDay}, true},
      {"a series with no row", kEmpty, quarters(0, 8), true},
      {"readings before the rows asked", kQuarterHours, quarters(-150, 10), false},
      {"a series that stopped, readings after its last row", kCaughtUp, quarters(-600, -500), true},
      {"a series that stopped, its window reaching back to its rows", kCaughtUp, quarters(-1100, -1000),
       false},
  };
  for (const Rain& c : rains) {
    SCOPED_TRACE(c.name);
    askAhead();
    const uint64_t trips = server->roundTrips();
    const std::vector<double> ahead = storedValuesAt(s, std::to_string(c.dsid), c.times);
    EXPECT_EQ(server->roundTrips() == trips, c.ahead);
    dropStoredAhead(s);
    EXPECT_TRUE(same(ahead, storedValuesAt(s, std::to_string(c.dsid), c.times)));
  }

  for (int dsid = kQuarterHours; dsid <= kGapBefore; ++dsid) {
    SCOPED_TRACE(dsid);
    askAhead();
    const uint64_t trips = server->roundTrips();
    RunContext run, later;  // a run keeps its answers: each asks as a run's first question
    const std::optional<vb::VbDate> ahead = lastStoredReading(s, run, "runit", std::to_string(dsid));
    EXPECT_EQ(server->roundTrips(), trips);
    dropStoredAhead(s);
    const std::optional<vb::VbDate> own = lastStoredReading(s, later, "runit", std::to_string(dsid));
    ASSERT_EQ(ahead.has_value(), own.has_value());
    if (ahead) {
      EXPECT_EQ(*ahead, *own);
    }
  }
}

}  // namespace
}  // namespace fw
