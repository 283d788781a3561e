#include "store/stored_ahead.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "platform/db/backend.h"
#include "platform/db/dialect.h"
#include "session/session.h"
#include "store/series_reader.h"

namespace fw {
namespace {

// Series asked in one select of their last times: the select's text stays a few kilobytes.
constexpr size_t kSeriesPerSelect = 1000;
// Series asked in one select of their rows: a few days of quarter hours each, a few tens of
// thousands of rows an answer.
constexpr size_t kRowSeriesPerSelect = 100;

// A time as a select's condition names it: to the nearest second.
int64_t secondsOf(vb::VbDate d) {
  return std::llround(d * 86400.0);
}

// The DSID as the server's integer, when it is one.
std::optional<int32_t> dsidNumber(const std::string& dsid) {
  if (!isDsid(dsid)) return std::nullopt;
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(dsid.data(), dsid.data() + dsid.size(), n);
  if (ec != std::errc() || end != dsid.data() + dsid.size() || n < INT32_MIN || n > INT32_MAX)
    return std::nullopt;
  return static_cast<int32_t>(n);
}

using Key = std::pair<std::string, std::string>;

std::optional<Key> keyOf(const std::string& table, const std::string& dsid) {
  const std::optional<int32_t> n = dsidNumber(dsid);
  if (!n) return std::nullopt;
  return Key{table, std::to_string(*n)};
}

const StoredAheadSeries* askedAhead(const Session& s, const std::string& table, const std::string& dsid) {
  if (s.store.StoredAhead.empty()) return nullptr;
  const std::optional<Key> key = keyOf(table, dsid);
  if (!key) return nullptr;
  const auto it = s.store.StoredAhead.find(*key);
  return it == s.store.StoredAhead.end() ? nullptr : &it->second;
}

// The backend the store's selects go to, when a select there costs a trip to a server.
db::Backend* serverOf(Session& s) {
  if (s.store.HdbUseDAO || s.store.HdbIsExcel) return nullptr;
  const auto& b = s.store.HdbCnn.backend();
  if (!b || !b->isOpen() || b->sqlTarget() != db::SqlTarget::Postgres) return nullptr;
  return b.get();
}

// Each series' last stored time, one select per kSeriesPerSelect series of a table.
void askLastTimes(db::Backend& b, const std::string& table, const std::vector<int32_t>& dsids,
                  std::map<Key, StoredAheadSeries>& into) {
  for (size_t from = 0; from < dsids.size(); from += kSeriesPerSelect) {
    std::string list;
    for (size_t k = from; k < std::min(dsids.size(), from + kSeriesPerSelect); ++k)
      list += (list.empty() ? "" : ",") + std::to_string(dsids[k]);
    // One index probe per series, as the line's own select of max(date_time) makes it.
    const db::QueryResult r =
        b.run("select k.d, (select max(date_time) from " + db::quoteName(table) +
                  " where datatype_site_id = k.d) from unnest('{" + list + "}'::integer[]) as k(d)",
              db::RowUse::ReadOnly);
    for (size_t row = 0; row < r.rowCount(); ++row) {
      StoredAheadSeries& series = into[{table, std::to_string(r.cells[2 * row].toLong())}];
      const vb::Variant& last = r.cells[2 * row + 1];
      if (!last.isNull() && !last.isEmpty()) series.last = last.toDate();
    }
  }
}

// Each series' stored rows after its time and the last two at or before it, one select per
// kRowSeriesPerSelect series: every row from the earlier of those two on is then known.
void askRowsFrom(db::Backend& b, const std::string& table,
                 const std::vector<std::pair<int32_t, vb::VbDate>>& from,
                 std::map<Key, StoredAheadSeries>& into) {
  std::map<int32_t, int> atOrBefore;  // how many rows at or before its time a series has
  for (size_t first = 0; first < from.size(); first += kRowSeriesPerSelect) {
    std::string dsids, times;
    for (size_t k = first; k < std::min(from.size(), first + kRowSeriesPerSelect); ++k) {
      dsids += (dsids.empty() ? "" : ",") + std::to_string(from[k].first);
      times += std::string(times.empty() ? "" : ",") + "\"" + db::timestampText(from[k].second) + "\"";
      StoredAheadSeries& series = into[{table, std::to_string(from[k].first)}];
      series.rows.clear();
      series.rowsAsked = true;
    }
    const std::string t = db::quoteName(table);
    const db::QueryResult r = b.run(
        "select k.d, r.date_time, r.value, r.b, r.source from unnest('{" + dsids + "}'::integer[], '{" +
            times +
            "}'::timestamp[]) as k(d, t) cross join lateral ((select date_time, value, 1 as b, source from " +
            t +
            " where datatype_site_id = k.d and date_time <= k.t order by date_time desc limit 2) union all "
            "(select date_time, value, 0, source from " +
            t + " where datatype_site_id = k.d and date_time > k.t)) as r",
        db::RowUse::ReadOnly);
    constexpr size_t kColumns = 5;
    for (size_t row = 0; row < r.rowCount(); ++row) {
      const int32_t dsid = static_cast<int32_t>(r.cells[kColumns * row].toLong());
      const vb::Variant& value = r.cells[kColumns * row + 2];
      StoredAheadSeries& series = into[{table, std::to_string(dsid)}];
      series.rows.emplace_back(
          r.cells[kColumns * row + 1].toDate(),
          value.isNull() || value.isEmpty() ? std::nullopt : std::optional<double>(value.toDouble()));
      const vb::Variant& source = r.cells[kColumns * row + 4];
      if (!source.isNull() && !source.isEmpty() && source.toDouble() == 5)
        series.byHand.push_back(series.rows.back().first);
      if (r.cells[kColumns * row + 3].toLong() != 0) ++atOrBefore[dsid];
    }
  }
  for (const auto& [dsid, time] : from) {
    StoredAheadSeries& series = into[{table, std::to_string(dsid)}];
    std::sort(series.rows.begin(), series.rows.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    std::sort(series.byHand.begin(), series.byHand.end());
    // Fewer than two rows at or before the time: the series has no other.
    series.allKnown = atOrBefore[dsid] < 2;
    series.knownFrom = series.allKnown || series.rows.empty() ? 0 : series.rows.front().first;
  }
}

}  // namespace

void askStoredAhead(
    Session& s, const std::vector<StoredQuestion>& questions,
    const std::function<vb::VbDate(const StoredQuestion&, std::optional<vb::VbDate> last)>& rowsFrom) {
  s.store.StoredAhead.clear();
  db::Backend* b = serverOf(s);
  if (b == nullptr) return;
  std::map<std::string, std::vector<int32_t>> byTable;
  for (const StoredQuestion& q : questions) {
    const std::optional<int32_t> n = dsidNumber(q.dsid);
    if (!n) continue;
    std::vector<int32_t>& dsids = byTable[q.table];
    if (std::find(dsids.begin(), dsids.end(), *n) == dsids.end()) dsids.push_back(*n);
  }
  std::map<Key, StoredAheadSeries> answers;
  try {
    for (const auto& [table, dsids] : byTable) {
      askLastTimes(*b, table, dsids, answers);
      std::vector<std::pair<int32_t, vb::VbDate>> from;
      for (const int32_t dsid : dsids) {
        const auto known = answers.find({table, std::to_string(dsid)});
        if (known == answers.end()) continue;
        const vb::VbDate time = rowsFrom ? rowsFrom({table, std::to_string(dsid)}, known->second.last) : 0;
        if (time != 0) from.emplace_back(dsid, time);
      }
      askRowsFrom(*b, table, from, answers);
    }
  } catch (const vb::Error&) {
    // Each line asks alone, and says what fails.
    return;
  }
  s.store.StoredAhead = std::move(answers);
}

std::optional<std::optional<vb::VbDate>> lastStoredAhead(Session& s, const std::string& table,
                                                         const std::string& dsid) {
  const StoredAheadSeries* series = askedAhead(s, table, dsid);
  if (series == nullptr) return std::nullopt;
  return series->last;
}

std::optional<std::optional<vb::VbDate>> lastStoredBetweenAhead(Session& s, const std::string& table,
                                                                const std::string& dsid, vb::VbDate after,
                                                                vb::VbDate before) {
  const StoredAheadSeries* series = askedAhead(s, table, dsid);
  if (series == nullptr) return std::nullopt;
  const int64_t lo = secondsOf(after), hi = secondsOf(before);
  const auto within = [&](vb::VbDate t) { return secondsOf(t) > lo && secondsOf(t) < hi; };
  // Its last row lies before `before`: no other can lie between it and `before`.
  if (!series->last || secondsOf(*series->last) < hi)
    return series->last && within(*series->last) ? series->last : std::optional<vb::VbDate>();
  if (!series->rowsAsked) return std::nullopt;
  // Each row from knownFrom on is known: the last of them between is the last of all.
  for (auto it = series->rows.rbegin(); it != series->rows.rend(); ++it)
    if (within(it->first)) return std::optional<vb::VbDate>(it->first);
  if (series->allKnown || lo + 1 >= secondsOf(series->knownFrom)) return std::optional<vb::VbDate>();
  return std::nullopt;
}

std::optional<std::vector<vb::VbDate>> storedByHandAhead(Session& s, const std::string& table,
                                                         const std::string& dsid, vb::VbDate after,
                                                         vb::VbDate before) {
  if (!storedRowsAhead(s, table, dsid, after, before)) return std::nullopt;
  const StoredAheadSeries* series = askedAhead(s, table, dsid);
  std::vector<vb::VbDate> times;
  if (series != nullptr)
    for (const vb::VbDate t : series->byHand)
      if (secondsOf(t) > secondsOf(after) && secondsOf(t) < secondsOf(before)) times.push_back(t);
  return times;
}

std::optional<std::vector<StoredRow>> storedRowsAhead(Session& s, const std::string& table,
                                                      const std::string& dsid, vb::VbDate after,
                                                      vb::VbDate before) {
  const StoredAheadSeries* series = askedAhead(s, table, dsid);
  if (series == nullptr) return std::nullopt;
  const int64_t lo = secondsOf(after), hi = secondsOf(before);
  // Nothing stored after `after`.
  if (!series->last || secondsOf(*series->last) <= lo) return std::vector<StoredRow>{};
  if (!series->rowsAsked || (!series->allKnown && lo + 1 < secondsOf(series->knownFrom))) return std::nullopt;
  std::vector<StoredRow> rows;
  for (const StoredRow& row : series->rows)
    if (secondsOf(row.first) > lo && secondsOf(row.first) < hi) rows.push_back(row);
  return rows;
}

void forgetStoredAhead(Session& s, const std::string& table, const std::string& dsid) {
  if (s.store.StoredAhead.empty()) return;
  if (const std::optional<Key> key = keyOf(table, dsid)) s.store.StoredAhead.erase(*key);
}

void dropStoredAhead(Session& s) {
  s.store.StoredAhead.clear();
}

}  // namespace fw
