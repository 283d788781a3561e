/*
 * Turns the Lower Colorado server's replies into lines of "Z", TAB, date, TAB, value. UsbrLC
 * chooses the path from the station code. Without a "-", it fetches the hourly report only when
 * the station differs from the cached id, saves it in the program folder and reads it back for the
 * station's further lines. With a "-", it queries the database for the series after the dash over
 * the run's days. The parsed text goes into the shared cache, and RetrievalCacheId is set only
 * after success. The setup key keeps the report path in ServerSettings.
 */
#include "retrieval/lower_colorado.h"

#include <exception>
#include <filesystem>
#include <vector>

#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "retrieval/field_text.h"
#include "retrieval/service_servers.h"
#include "session/retrieval_state.h"
#include "session/service_context.h"

namespace fw {

namespace {

// Strips spaces, CR, LF and tabs from both ends; blank text gives "".
std::string trimmed(const std::string& text) {
  std::size_t a = 0;
  std::size_t b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\r' || text[a] == '\n' || text[a] == '\t')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\r' || text[b - 1] == '\n' || text[b - 1] == '\t'))
    --b;
  return text.substr(a, b - a);
}

}  // namespace

std::string lowerColoradoReport(const std::string& document, const std::string& siteText,
                                const std::string& parameterCode, int32_t beginDay, std::string* unit) {
  // Only the pieces after the first "]" are searched, so text before it can never match.
  const std::vector<std::string> records = vb::Split(document, "]");
  for (std::size_t r = 1; r < records.size(); ++r) {
    const std::string& record = records[r];
    // InStr is 1-based and gives 0 when absent; a record must hold both texts, and the first such
    // record wins.
    if (vb::InStr(record, siteText) == 0 || vb::InStr(record, parameterCode) == 0) continue;
    std::string out;
    const int name = vb::InStr(record, "SiteName");
    const int unitAt = vb::InStr(record, "DataTypeUnit");
    // "SiteName" is 8 characters, so name+10 lands on the quote before the value. With
    // `"SiteName":"Davis","DataTypeUnit"`, name is 2 and unitAt is 21. Mid(12, 7) gives `"Davis"`,
    // and removing the quotes leaves Davis.
    if (name > 0 && unitAt > name + 10)
      out = fieldText(trimmed(vb::Replace(vb::Mid(record, name + 10, unitAt - 2 - (name + 10)), "\"", "")));
    if (unit != nullptr && unitAt > 0) {
      // "DataTypeUnit":"Release (cfs)": the unit in the parentheses of the text after the key.
      const int open = vb::InStr(unitAt + 14, record, "\"");
      const int close = open > 0 ? vb::InStr(open + 1, record, "\"") : 0;
      *unit = close > open ? unitInParentheses(vb::Mid(record, open + 1, close - open - 1)) : std::string();
    }
    out += "\n";
    const std::vector<std::string> items = vb::Split(record, "}");
    // The first two "}" pieces are skipped; readings are read from the third on.
    for (std::size_t i = 2; i < items.size(); ++i) {
      const std::vector<std::string> parts = vb::Split(vb::Replace(items[i], "\"", ""), ",");
      if (parts.size() < 3) continue;
      // Quotes are already gone; the date is the second comma part without its first three
      // characters, the value the third part without its first two.
      const std::string date = vb::Mid(parts[1], 4);
      const std::string value = fieldText(trimmed(vb::Mid(parts[2], 3)));
      // A date text of 15 characters or fewer, or an empty value, is no reading.
      if (vb::Len(date) <= 15 || value.empty()) continue;
      const std::optional<vb::VbDate> when = vb::parseDate(trimmed(date));
      // beginDay is a whole day number, so a stamp at that day's midnight is dropped while one at
      // 01:00 that day is kept.
      if (!when || *when <= beginDay) continue;
      out += "Z\t" + vb::Format(*when, "yyyy/mm/dd hh:mm") + "\t" + value + "\n";
    }
    return out;
  }
  // With no matching record this line is the whole result, with no trailing newline.
  return siteText + ", " + parameterCode + " Not found";
}

// The getter uses at(), which throws when the setting is absent; the presence test lets callers
// check first.
ServiceKey lowerColoradoReportKey() {
  return {"Lower Colorado Report=",
          [](RetrievalState& r, const std::string& v) {
            r.ServerSettings[kLowerColoradoReportKey] = vb::Trim(v);
          },
          [](const RetrievalState& r) { return r.ServerSettings.at(kLowerColoradoReportKey); },
          [](const RetrievalState& r) { return r.ServerSettings.count(kLowerColoradoReportKey) > 0; },
          nullptr,
          ServiceKeyPlace::LowerColoradoReport};
}

std::string lowerColoradoDatabase(const std::string& page) {
  std::string out;
  // The page's lines are split at "<BR>"; every line up to and including the one naming "DATETIME"
  // is skipped.
  const std::vector<std::string> lines = vb::Split(page, "<BR>");
  bool rows = false;
  for (const std::string& line : lines) {
    if (!rows) {
      rows = vb::InStr(line, "DATETIME") > 0;
      continue;
    }
    const std::vector<std::string> p = vb::Split(line, ",");
    // Rows of fewer than three parts, or with "Na" in the third, are dropped.
    if (p.size() < 3 || vb::InStr(p[2], "Na") > 0) continue;
    double value = vb::Val(p[2]);
    // "d,x,10,2,3" gives 15; "d,x,10,2" and six-part rows give 12. Format "0" writes the sum as a
    // whole number.
    if (p.size() == 5)
      value += vb::Val(p[3]) + vb::Val(p[4]);
    else if (p.size() >= 4)
      value += vb::Val(p[3]);
    out += "Z\t" + trimmed(p[0]) + "\t" + vb::FormatNumber(value, "0") + "\n";
  }
  return out;
}

void UsbrLC(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  // Its reports are no Hydromet report: they write no number of their own for a missing reading.
  rp.Marks = {};
  rp.Error.clear();
  // The previous line's text must never be stored under this line, also when this one fails.
  x.cache.RetrievalText.clear();
  // Taken before RetrievalCacheId is overwritten further down.
  const bool newStation = rq.StationId != x.cache.RetrievalCacheId;
  try {
    const int dash = vb::InStr(rq.StationId, "-");
    if (dash == 0) {
      const std::filesystem::path kept = x.inProgramFolder(kLowerColoradoCacheName);
      std::string document;
      if (newStation) {
        auto it = x.state.ServerSettings.find(kLowerColoradoReportKey);
        if (it == x.state.ServerSettings.end() || it->second.empty())
          throw vb::Error(vb::err::InvalidProcedureCall,
                          "no hourly report is named: set \"Lower Colorado Report=\" in the setup file");
        std::string path = it->second;
        // The emptiness check above guarantees a first character; a path without a leading slash
        // gets one so it joins the server base.
        if (path[0] != '/') path = "/" + path;
        document = x.fetchText(serverBase(x.state, kLowerColoradoService) + path);
        vb::writeAllBytes(kept, document);
      } else {
        // Same station as the last call: the report saved by its first line is reused rather than
        // fetched again.
        document = vb::readAllBytes(kept);
      }
      std::string unit;
      x.cache.RetrievalText =
          lowerColoradoReport(document, rq.SiteText, rq.ParameterCode, rq.FirstDay, &unit);
      nameUnit(rp.Units, 2, unit);
    } else {
      // The query spans the run day's date to DayCount days later; the series id after the dash is
      // percent-encoded.
      const vb::VbDate day = vb::Int(x.RunDay);
      const std::string url =
          serverBase(x.state, kLowerColoradoService) +
          "/pn-bin/hdb/hdb.pl?svr=lchdb&sdi=" + percentEncode(vb::Mid(rq.StationId, dash + 1)) +
          "&tstp=HR&t1=" + vb::Format(day, "yyyy-mm-dd") +
          "&t2=" + vb::Format(day + rq.DayCount, "yyyy-mm-dd") + "&table=M&mrid=2&format=1";
      x.cache.RetrievalText = lowerColoradoDatabase(x.fetchText(url));
    }
    // Skipped when anything above throws, so a failed station is fetched again next time.
    x.cache.RetrievalCacheId = rq.StationId;
    vb::writeScratchBytes(std::filesystem::current_path() / kLowerColoradoCopyName, x.cache.RetrievalText);
  } catch (const vb::Error& e) {
    rp.Error = e.description();
  } catch (const std::exception& e) {
    rp.Error = e.what();
  }
  // The logged error is prefixed with the station id.
  if (!rp.Error.empty()) {
    x.LastError = rq.StationId + " " + rp.Error;
    x.host.log(x.LastError);
  }
}

}  // namespace fw
