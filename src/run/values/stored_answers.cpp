#include "run/values/stored_answers.h"

#include <limits>

#include "platform/vb/format.h"
#include "run/core/links.h"
#include "session/session.h"
#include "store/connection.h"
#include "store/store_engine.h"
#include "store/stored_ahead.h"

namespace fw {

namespace {

// A stored time need not be a reading's to the last bit.
constexpr vb::VbDate kHalfMinute = 30.0 / 86400.0;
// A stored total is carried from as far back as a line catches up, no further: a total older
// than that is no total before this window.
constexpr double kMostCarryDays = 99;

std::string sqlTime(vb::VbDate t) {
  return "#" + vb::Format(t, "mm/dd/yyyy hh:mm:ss") + "#";
}

bool holdsValue(const QueryResult& q) {
  return !q.failed && !q.eof && !q.first.isNull() && !q.first.isEmpty();
}

// The row at a time asked before the walk (the first the index gives within half a minute of
// it): the inner nullopt when none stored there, nullopt when the rows asked cannot say it.
std::optional<std::optional<double>> storedValueAhead(Session& s, const std::string& table,
                                                      const std::string& dsid, vb::VbDate at) {
  const auto rows = storedRowsAhead(s, table, dsid, at - kHalfMinute, at + kHalfMinute);
  if (!rows) return std::nullopt;
  return rows->empty() ? std::optional<double>() : rows->front().second;
}

// The value at each of `times` of the rows (by time) within half a minute of it; a NaN where none.
std::vector<double> valuesAt(const std::vector<vb::VbDate>& times, const std::vector<StoredRow>& rows) {
  std::vector<double> values(times.size(), std::numeric_limits<double>::quiet_NaN());
  size_t i = 0;
  for (const auto& [t, value] : rows) {
    if (i >= values.size()) break;
    while (i < values.size() && times[i] < t - kHalfMinute) ++i;
    if (i < values.size() && times[i] < t + kHalfMinute && value) values[i] = *value;
  }
  return values;
}

}  // namespace

std::optional<vb::VbDate> storedTimeBefore(Session& s, const std::string& table, const std::string& dsid,
                                           vb::VbDate before) {
  if (const auto known =
          lastStoredBetweenAhead(s, table, dsid, before - kMostCarryDays, before - kHalfMinute))
    return *known;
  const QueryResult last = runSelect(s, "select max(date_time) from " + selectTableName(s, table) +
                                            " where datatype_site_id=" + dsid + " and date_time < " +
                                            sqlTime(before - kHalfMinute) + " and date_time > " +
                                            sqlTime(before - kMostCarryDays) + ";");
  closeSelect(s);
  if (!holdsValue(last)) return std::nullopt;
  return last.first.toDate();
}

std::optional<StoredValue> storedTotalBefore(Session& s, const std::string& table, const std::string& dsid,
                                             vb::VbDate before) {
  const std::optional<vb::VbDate> t = storedTimeBefore(s, table, dsid, before);
  if (!t) return std::nullopt;
  std::optional<double> value;
  if (const auto known = storedValueAhead(s, table, dsid, *t)) {
    value = *known;
  } else {
    const QueryResult row =
        runSelect(s, "select value from " + selectTableName(s, table) + " where datatype_site_id=" + dsid +
                         " and date_time > " + sqlTime(*t - kHalfMinute) + " and date_time < " +
                         sqlTime(*t + kHalfMinute) + ";");
    closeSelect(s);
    if (holdsValue(row)) value = row.first.toDouble();
  }
  if (!value) return std::nullopt;
  return StoredValue{*t, *value};
}

std::vector<double> storedValuesAt(Session& s, const std::string& dsid,
                                   const std::vector<vb::VbDate>& times) {
  if (times.empty()) return {};
  const vb::VbDate after = times.front() - kHalfMinute, before = times.back() + kHalfMinute;
  if (const std::optional<std::vector<StoredRow>> known = storedRowsAhead(s, "runit", dsid, after, before))
    return valuesAt(times, *known);
  std::vector<StoredRow> rows;
  const QueryResult q =
      runSelect(s, "select date_time, value from " + selectTableName(s, "runit") +
                       " where datatype_site_id=" + dsid + " and date_time > " + sqlTime(after) +
                       " and date_time < " + sqlTime(before) + " order by date_time;");
  if (!q.failed && !q.eof) {
    withSharedRecordset(s, [&](auto& rs) {
      for (; !rs.Eof(); rs.MoveNext()) {
        const vb::Variant& value = rs.Fields(1).Value();
        rows.emplace_back(rs.Fields(0).Value().toDate(), value.isNull() || value.isEmpty()
                                                             ? std::nullopt
                                                             : std::optional<double>(value.toDouble()));
      }
    });
  }
  closeSelect(s);
  return valuesAt(times, rows);
}

}  // namespace fw
