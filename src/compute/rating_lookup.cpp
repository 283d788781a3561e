#include "compute/rating_lookup.h"

#include <algorithm>
#include <cmath>

#include "compute/estimated_spans.h"
#include "compute/staging_file.h"
#include "compute/table_position.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "session/session.h"
#include "store/series_reader.h"
#include "store/sql_guard.h"

namespace fw::compute {

namespace {

constexpr int32_t kMaxRatingRows = 2000;
const double kLogOfNothing = std::log(1e-5);

[[noreturn]] void fail(const std::string& text) {
  throw vb::Error(vb::err::InvalidProcedureCall, text);
}

double logOf(double v) {
  return v > 0 ? std::log(v) : kLogOfNothing;
}

bool logX(RatingKind k) {
  return k == RatingKind::LogLinear || k == RatingKind::LogLog;
}
bool logY(RatingKind k) {
  return k == RatingKind::LinearLog || k == RatingKind::LogLog;
}

// Room in UnitSeries for every row the table can hold in the window (1-minute unit values).
size_t rowsFor(const std::string& table, int32_t begin, int32_t end) {
  const double days = std::max(1.0, static_cast<double>(end) - begin + 1);
  const std::string t = vb::UCase(table);
  const double perDay = vb::Right(t, 3) == "DAY" ? 1 : vb::Right(t, 4) == "HOUR" ? 24 : 1440;
  return static_cast<size_t>(days * perDay) + 2;
}

// The values that lie outside the rating on one side, said once for the line: how many, the first
// and the farthest out.
struct OutsideRating {
  RatingSide side;
  int32_t count = 0;
  vb::VbDate first = 0;
  double farthest = 0;
  void note(const SeriesPoint& p) {
    if (count++ == 0) {
      first = p.date;
      farthest = p.value;
    }
    farthest = side == RatingSide::Below ? std::min(farthest, p.value) : std::max(farthest, p.value);
  }
  void say(Session& s, const std::string& head, const std::string& where, const std::string& given) const {
    if (count == 0) return;
    const std::string text = head + vb::CStr(count) + (count == 1 ? " value " : " values ") + where +
                             (side == RatingSide::Below ? ", the lowest " : ", the highest ") +
                             vb::CStr(farthest) + " (the first at " + vb::Format(first, "mm/dd/yyyy hh:mm") +
                             "): " + given + ".";
    s.errlog.writeLine(text);
    logPaneLine(s, text);
  }
};

}  // namespace

LookupStation parseLookupStation(std::string& stationId) {
  const bool dash = vb::InStr(stationId, "-") > 0;
  stationId = vb::Replace(vb::Replace(stationId, " ", ""), ",", "-");
  LookupStation st;
  if (vb::InStr(stationId, "-HOUR") > 0) st.table = "RHOUR";
  if (vb::InStr(stationId, "-DAY") > 0) st.table = "RDAY";
  if (dash) {
    if (vb::InStr(stationId, "LINEAR-LOG") > 0) st.kind = RatingKind::LinearLog;
    if (vb::InStr(stationId, "LOG-LINEAR") > 0) st.kind = RatingKind::LogLinear;
    if (vb::InStr(stationId, "LOG-LOG") > 0) st.kind = RatingKind::LogLog;
  }
  return st;
}

LookupRating readLookupRating(const std::string& path, RatingKind kind) {
  if (!vb::fileExists(path)) fail("Rating file not found: " + path);
  const std::vector<std::string> lines = vb::readLines(path);
  LookupRating r;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = vb::Split(lines[i], "\t");
    if (f.size() < 2 || !vb::IsNumeric(f[0])) continue;
    if (r.rows >= kMaxRatingRows) fail("More than 2000 rows in rating " + path);
    double x = vb::Val(f[0]);
    double y = vb::Val(f[1]);
    if (r.rows == 0) {
      r.firstX = x;
      r.firstY = y;
    }
    r.lastX = x;
    if (logX(kind)) x = logOf(x);
    if (logY(kind)) y = logOf(y);
    ++r.rows;
    if (r.rows > 1 && !(x > r.x.back()))
      fail("Rating x does not rise at row " + vb::CStr(r.rows) + " (line " +
           vb::CStr(static_cast<int32_t>(i + 1)) + ") of " + path);
    r.x.push_back(x);
    r.y.push_back(y);
  }
  if (r.rows < 2) fail("Rating needs at least two rows: " + path);
  return r;
}

double lookupValue(const LookupRating& r, RatingKind kind, double value, RatingSide* side) {
  const double x = logX(kind) ? logOf(value) : value;
  const RatingSide where = x < r.x[1]       ? RatingSide::Below
                           : x > r.x.back() ? RatingSide::Above
                                            : RatingSide::Inside;
  if (side != nullptr) *side = where;
  if (where == RatingSide::Below) return r.firstY;
  double fraction = 0;
  int16_t p = 0;
  TablePosition(x, r.x, r.rows, fraction, p);
  const size_t i = static_cast<size_t>(p);
  double y = r.y[i] + fraction * (r.y[i + 1] - r.y[i]);
  if (logY(kind)) y = std::exp(y);
  if (!std::isfinite(y)) throw vb::Error(vb::err::Overflow, "Overflow");
  return y;
}

void Lookup(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp) {
  rp.Error.clear();
  cache.RetrievalText.clear();
  const size_t keptSize = s.store.UnitSeries.size();
  try {
    if (s.run.RealtimeMode) {
      rp.LastDay += 1;
    } else {
      rp.FirstDay = vb::CLng(vb::CDate(rq.History.Begin));
      rp.LastDay = vb::CLng(vb::CDate(rq.History.End) + 1);
    }
    std::string stationId = rq.StationId;
    const LookupStation st = parseLookupStation(stationId);
    const std::vector<std::string> parts = vb::Split(rq.ParameterCode, ",");
    if (parts.size() != 2) fail("Wrong parmater_codes for 'dsid, rating.txt': " + rq.ParameterCode);
    const std::string dsid = vb::Trim(parts[0]);
    const std::string ratingName = vb::Trim(parts[1]);
    const LookupRating rating = readLookupRating(s.inProgramFolder(ratingName).string(), st.kind);
    if (!isIntegerDsid(dsid)) fail("The DSID is not a whole number: " + dsid);

    const std::string table = rq.MrunLine ? "m" + vb::Mid(st.table, 2) : st.table;
    s.store.UnitSeries.assign(std::max(keptSize, rowsFor(st.table, rp.FirstDay, rp.LastDay)), SeriesPoint{});
    int32_t count = 0;
    GetHDB(s, dsid, table, rp.FirstDay, rp.LastDay, count, rq.MrunLine ? 1 : 0, rq.RunId, rq.TraceNo, 0, 0);
    if (count < 3) fail("No values for " + dsid);

    std::string rows;
    OutsideRating below{RatingSide::Below}, above{RatingSide::Above};
    EstimatedSpansBuilder estimates;
    const std::string onEstimates = restsOnEstimates("its input " + dsid);
    for (int32_t i = 1; i <= count; ++i) {
      const SeriesPoint& pt = s.store.UnitSeries[static_cast<size_t>(i)];
      // A service's missing mark is no stage: the row stays missing rather than rated.
      const bool missing = isStoredMissingMark(pt);
      std::string value = "-99";
      if (!missing) {
        RatingSide side = RatingSide::Inside;
        value = vb::Str(lookupValue(rating, st.kind, pt.value, &side));
        if (side == RatingSide::Below) below.note(pt);
        if (side == RatingSide::Above) above.note(pt);
      }
      estimates.row(pt.date, !missing && pt.source == kEstimatedSource ? std::vector<std::string>{onEstimates}
                                                                       : std::vector<std::string>{});
      rows += "Z\t" + vb::Format(pt.date, "yyyy-mm-dd hh:mm") + "\t" + value + "\t\r\n";
    }
    const std::string head = rq.Dsid + " LOOKUP " + dsid + ": ";
    below.say(s, head, "below the first row of " + ratingName + " (" + vb::CStr(rating.firstX) + ")",
              "given that row's " + vb::CStr(rating.firstY) + ", not a value extrapolated below it");
    above.say(s, head, "above the last row of " + ratingName + " (" + vb::CStr(rating.lastX) + ")",
              "extrapolated along its last two rows");
    rp.Estimates = estimates.take();
    rp.EstimatesKind = "rated";
    cache.RetrievalText = writeStagingFile(s, StagingKind::Lookup, rows);
  } catch (const vb::Error& e) {
    cache.RetrievalText.clear();
    rp.Error = "Lookup: " + e.description();
  } catch (const std::exception& e) {
    cache.RetrievalText.clear();
    rp.Error = "Lookup: " + std::string(e.what());
  }
  s.store.UnitSeries.assign(keptSize, SeriesPoint{});
}

}  // namespace fw::compute
