#include "retrieval/usgs_waterdata.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>

#include "platform/clock.h"
#include "platform/net/url.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "retrieval/field_text.h"
#include "retrieval/get_url.h"
#include "retrieval/iso_instant.h"
#include "retrieval/service_servers.h"
#include "retrieval/service_steps.h"

namespace fw {

namespace {

using nlohmann::json;

constexpr const char* kItemsPath = "/ogcapi/v0/collections/continuous/items";
constexpr int kPageSize = 10000;      // features a page asks for (the service's largest page)
constexpr int kMostPages = 100;       // pages one code may take before the line gives up
constexpr int kMostRetryAfterS = 60;  // the longest wait a rate limit is given
constexpr const char* kNoData = "Gage has no matching data";
constexpr const char* kWhere = "USGS Water Data: ";
// The largest reading taken: beyond 2^53 a double no longer holds every whole number, and far
// beyond anything a gauge measures; sums of such readings stay finite.
constexpr double kLargestReading = 9007199254740992.0;

[[noreturn]] void fault(const std::string& what) {
  throw vb::Error(vb::err::InvalidProcedureCall, kWhere + what);
}

// A decimal number as the RDB road writes one: a sign, digits with or without a point, and an
// exponent. Hexadecimal, "inf" and "nan", which strtod would take, are none.
bool isDecimal(const std::string& text) {
  std::size_t i = 0;
  const auto digitsFrom = [&] {
    const std::size_t from = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  std::size_t mantissa = digitsFrom();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digitsFrom();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (digitsFrom() == 0) return false;
  }
  return i == text.size();
}

// Why a value is no reading; empty when it is one.
std::string valueProblem(const std::string& text) {
  if (!isDecimal(text)) return "is not a number";
  const double v = std::strtod(text.c_str(), nullptr);
  if (!(std::fabs(v) <= kLargestReading))
    return "is out of the range of a reading (at most " +
           std::to_string(static_cast<int64_t>(kLargestReading)) + " either side of 0)";
  return {};
}

std::string lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// The reply's qualifiers: null, one text, or a list of texts.
std::vector<std::string> qualifiersOf(const json& q) {
  std::vector<std::string> out;
  if (q.is_string()) {
    out.push_back(q.get<std::string>());
  } else if (q.is_array()) {
    for (const json& one : q)
      if (one.is_string()) out.push_back(one.get<std::string>());
  }
  return out;
}

// The word the RDB service writes in place of a reading the gauge could not make.
std::string missingWord(const std::vector<std::string>& qualifiers) {
  for (const std::string& q : qualifiers) {
    const std::string l = lower(q);
    if (l == "ice") return "Ice";
    if (l == "eqp" || l == "equip" || l == "equipment") return "Eqp";
  }
  return "";
}

std::string textOf(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The canonical spelling of a unit text, so that the service's and the site table's agree.
std::string canonicalUnit(const std::string& unit) {
  std::string u;
  for (char ch : lower(unit))
    if (ch != ' ' && ch != '^' && ch != '.') u += ch;
  static const std::map<std::string, std::string> alias = {
      {"cfs", "ft3/s"},    {"cubicfeetpersecond", "ft3/s"},
      {"feet", "ft"},      {"foot", "ft"},
      {"cms", "m3/s"},     {"meters", "m"},
      {"metres", "m"},     {"inches", "in"},
      {"inch", "in"},      {"c", "degc"},
      {"°c", "degc"},      {"f", "degf"},
      {"°f", "degf"},      {"percent", "%"},
      {"pct", "%"},        {"mgd", "mgal/d"},
      {"acre-ft", "acft"}, {"acre-feet", "acft"},
      {"af", "acft"},      {"millimeters", "mm"},
  };
  const auto it = alias.find(u);
  return it == alias.end() ? u : it->second;
}

// The description of an OGC error reply ({"code": ..., "description": ...}), else its first words.
std::string errorText(const std::string& reply) {
  const json j = json::parse(reply, nullptr, false);
  if (j.is_object()) {
    const std::string d = textOf(j, "description");
    if (!d.empty()) return d;
  }
  return vb::Trim(vb::Left(reply, 120));
}

// The address of the next page: the "next" link read at the page's own address. The request goes
// to the configured server whatever server the link names (the service names itself by its public
// host behind any other address it is reached at): a link on another server keeps its path and
// query on the configured one, so the key goes nowhere else. A link naming a user or a password,
// or one that is no address, is refused.
std::string nextPage(const std::string& page, const std::string& href, const std::string& base) {
  const std::optional<net::UrlParts> next = net::resolveUrl(page, href);
  if (!next) fault("the next link \"" + vb::Left(href, 200) + "\" is no address");
  if (next->userInfo) fault("the next link names a user or a password; it is not followed");
  const std::optional<net::UrlParts> server = net::resolveUrl(base, base);
  if (server && net::sameServer(*next, *server)) return next->url;
  return base + next->pathAndQuery;
}

// Whole seconds of a Retry-After header, at most a minute (an HTTP date or nothing: a minute).
int retryAfterSeconds(const std::string& header) {
  const bool seconds = !header.empty() && std::all_of(header.begin(), header.end(), [](char ch) {
    return std::isdigit(static_cast<unsigned char>(ch));
  });
  // More digits than a minute needs are a long wait too (and no int could hold them all).
  if (!seconds || header.size() > 6) return kMostRetryAfterS;
  return std::min(std::atoi(header.c_str()), kMostRetryAfterS);
}

net::RequestHeaders keyHeader(const std::string& key) {
  std::string clean;
  for (char ch : key)
    if (static_cast<unsigned char>(ch) > 32 && ch != 127) clean += ch;
  if (clean.empty()) return {};
  return {"X-Api-Key: " + clean};
}

}  // namespace

bool sameUnit(const std::string& a, const std::string& b) {
  return canonicalUnit(a) == canonicalUnit(b);
}

WaterDataPage readContinuousPage(const std::string& reply, const std::string& unit) {
  const json j = json::parse(reply, nullptr, false);
  if (!j.is_object() || textOf(j, "type") != "FeatureCollection" || !j.contains("features") ||
      !j["features"].is_array())
    fault("the reply is not a FeatureCollection");
  WaterDataPage page;
  const json& features = j["features"];
  page.readings.reserve(features.size());
  for (const json& f : features) {
    const auto props = f.is_object() ? f.find("properties") : f.end();
    if (!f.is_object() || props == f.end() || !props->is_object()) fault("a feature has no properties");
    const std::string time = textOf(*props, "time");
    if (time.empty()) fault("a feature has no time");
    WaterDataReading r;
    if (!readIsoInstant(time, r.epoch)) fault("the time \"" + time + "\" is not a date and time");
    const std::vector<std::string> qualifiers = qualifiersOf(props->value("qualifier", json()));
    const auto value = props->find("value");
    if (value != props->end() && value->is_string()) {
      r.value = value->get<std::string>();
    } else if (value != props->end() && value->is_number()) {
      r.value = value->dump();
    }
    if (r.value.empty()) {
      r.value = missingWord(qualifiers);
      if (r.value.empty()) fault("the reading of " + time + " has no value");
    } else if (const std::string why = valueProblem(r.value); !why.empty()) {
      fault("the value \"" + vb::Left(r.value, 60) + "\" of " + time + " " + why);
    }
    if (!unit.empty()) {
      const std::string given = textOf(*props, "unit_of_measure");
      if (!given.empty() && !sameUnit(given, unit))
        fault("the unit \"" + given + "\" of " + time + " is not the line's unit \"" + unit + "\"");
    }
    const std::string approval = lower(textOf(*props, "approval_status"));
    r.flags = approval.rfind("approved", 0) == 0 ? "A" : approval.empty() ? "" : "P";
    for (const std::string& q : qualifiers) r.flags += (r.flags.empty() ? "" : ":") + fieldText(q);
    page.readings.push_back(std::move(r));
  }
  if (const auto links = j.find("links"); links != j.end() && links->is_array())
    for (const json& link : *links)
      if (link.is_object() && textOf(link, "rel") == "next") page.next = textOf(link, "href");
  return page;
}

std::string waterDataRdb(const std::string& site, const std::vector<std::string>& codes,
                         const std::vector<std::vector<WaterDataReading>>& readings) {
  std::string out =
      "# Instantaneous values of the USGS Water Data API (continuous collection), in the local\n"
      "# clock time of this machine's time zone.\n#\n"
      "# Data for the following 1 site(s) are contained in this file\n#    USGS " +
      site + "\n#\n#\nagency_cd\tsite_no\tdatetime\ttz_cd";
  std::string format = "5s\t15s\t20d\t6s";
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const std::string column = std::to_string(k + 1) + "_" + codes[k];
    out += "\t" + column + "\t" + column + "_cd";
    format += "\t14n\t10s";
  }
  out += "\n" + format + "\n";
  // One row per instant, the codes' readings side by side.
  std::map<int64_t, std::vector<const WaterDataReading*>> rows;
  for (std::size_t k = 0; k < readings.size() && k < codes.size(); ++k)
    for (const WaterDataReading& r : readings[k]) {
      auto& row = rows[r.epoch];
      row.resize(codes.size(), nullptr);
      if (!row[k]) row[k] = &r;
    }
  out.reserve(out.size() + rows.size() * (40 + 16 * codes.size()));
  const std::string lead = "USGS\t" + site + "\t";
  for (const auto& [epoch, row] : rows) {
    const std::time_t t = static_cast<std::time_t>(epoch);
    std::tm local{};
    if (!localtime_r(&t, &local)) continue;
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d\t", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    out += lead;
    out += stamp;
    // The zone's name; one without a "T" (a bare offset) is named by its offset from UTC, so
    // the zone column can still be told from the values.
    std::string zone = local.tm_zone ? local.tm_zone : "";
    if (zone.find('T') == std::string::npos) {
      char named[48];
      const long minutes = local.tm_gmtoff / 60;
      std::snprintf(named, sizeof named, "UTC%+03ld:%02ld", minutes / 60, std::labs(minutes % 60));
      zone = named;
    }
    out += zone;
    for (const WaterDataReading* r : row) {
      out += '\t';
      if (r) out += r->value;
      out += '\t';
      if (r) out += r->flags;
    }
    out += '\n';
  }
  return out;
}

std::string utcInstantOfDay(int32_t day) {
  std::time_t t = 0;
  if (!localTimeToEpoch(static_cast<vb::VbDate>(day), t))
    t = static_cast<std::time_t>((day - kUnixEpochDay) * 86400);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string waterDataReply(ServiceContext& x, const SourceRequest& rq, SourceReply& rp,
                           const std::string& site, const std::vector<std::string>& codes, int32_t firstDay,
                           int32_t lastDay) {
  const std::string base = serverBase(x.state, kUsgsWaterDataService);
  const net::RequestHeaders headers = keyHeader(x.state.UsgsApiKey);
  const auto started = std::chrono::steady_clock::now();
  const int32_t limitMs = downloadLimits(x.state).totalMs;
  const auto timeLimit = std::chrono::milliseconds(limitMs);
  // The size limit bounds what the line keeps of all its pages, not each page alone.
  const int64_t sizeLimit = downloadLimits(x.state).maxBytes;
  int64_t downloaded = 0;
  const std::string window = utcInstantOfDay(firstDay) + "/" + utcInstantOfDay(lastDay + 1);
  std::vector<std::vector<WaterDataReading>> readings(codes.size());
  bool any = false;
  bool waited = false;  // a rate limit is waited out once a line
  try {
    for (std::size_t k = 0; k < codes.size(); ++k) {
      std::string url = base + kItemsPath + "?monitoring_location_id=USGS-" + percentEncode(site) +
                        "&parameter_code=" + percentEncode(codes[k]) + "&time=" + window +
                        "&f=json&skipGeometry=true&limit=" + std::to_string(kPageSize);
      for (int pages = 0; !url.empty();) {
        if (pages == kMostPages) fault("the reply went on past " + std::to_string(kMostPages) + " pages");
        if (std::chrono::steady_clock::now() - started > timeLimit)
          fault("the pages took longer than the download time limit of " + vb::CStr(limitMs / 1000.0) + " s");
        const UrlReply reply = x.host.fetch(url, false, headers);
        if (reply.failed || reply.cutShort) {
          rp.Error = x.LastError;
          return "";
        }
        downloaded += static_cast<int64_t>(reply.text.size());
        if (downloaded > sizeLimit)
          fault("the pages came to more than the download size limit of " + sizeLimitText(x.state) +
                " (\"Download Size Limit=\" bounds a line's pages in all)");
        if (reply.status == 429) {
          if (waited)
            fault(
                "the service limits requests (HTTP 429) and still did after a wait; \"USGS API Key=\" "
                "lifts the limit");
          waited = true;
          // The wait is part of the line's download: at most what is left of its time limit.
          const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
              std::chrono::steady_clock::now() - started);
          const int64_t left = std::max<int64_t>(0, limitMs - elapsed.count());
          x.clock.sleepMs(
              static_cast<int>(std::min<int64_t>(retryAfterSeconds(reply.retryAfter) * 1000, left)));
          continue;
        }
        if (reply.status >= 400) fault("HTTP " + std::to_string(reply.status) + ": " + errorText(reply.text));
        if (reply.status >= 300)
          fault("HTTP " + std::to_string(reply.status) +
                ": the service sends the request on to another address, where the key is not sent");
        WaterDataPage read = readContinuousPage(reply.text, k == 0 ? rq.UnitText : std::string());
        ++pages;
        any = any || !read.readings.empty();
        auto& into = readings[k];
        into.insert(into.end(), std::make_move_iterator(read.readings.begin()),
                    std::make_move_iterator(read.readings.end()));
        url = read.next.empty() ? std::string() : nextPage(url, read.next, base);
      }
    }
  } catch (const vb::Error& e) {
    rp.Error = e.description();
    return "";
  }
  if (!any) {
    rp.Error = kNoData;
    return "";
  }
  return waterDataRdb(site, codes, readings);
}

}  // namespace fw
