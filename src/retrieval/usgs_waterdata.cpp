#include "retrieval/usgs_waterdata.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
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
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "retrieval/download_policy.h"
#include "retrieval/field_text.h"
#include "retrieval/get_url.h"
#include "retrieval/iso_instant.h"
#include "retrieval/service_servers.h"
#include "retrieval/service_steps.h"
#include "session/service_keys.h"
#include "session/source_call.h"

namespace fw {

namespace {

using nlohmann::json;

// The largest page asked for, so that a request takes as few pages as it can: 10,000 features,
// which every collection of the API serves.
constexpr int kPageSize = 10000;
constexpr const char* kDailyMean = "00003";  // the statistic of the day's mean
constexpr int kMostPages = 100;              // pages one request may take before it gives up
constexpr const char* kNoData = "Gage has no matching data";
constexpr const char* kWhere = "USGS Water Data: ";

// A fault of a request, with the kind the lines sharing it tell apart.
class WaterDataError : public vb::Error {
 public:
  WaterDataError(DownloadFailureKind kind, const std::string& why)
      : vb::Error(vb::err::InvalidProcedureCall, kWhere + why), kind_(kind), why_(why) {}
  DownloadFailureKind kind() const { return kind_; }
  // What is wrong, without the service's name.
  const std::string& why() const { return why_; }

 private:
  DownloadFailureKind kind_;
  std::string why_;
};

[[noreturn]] void fault(DownloadFailureKind kind, const std::string& what) {
  throw WaterDataError(kind, what);
}

// A reading that cannot be read.
[[noreturn]] void fault(const std::string& what) {
  fault(DownloadFailureKind::Reading, what);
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

// Why a value cannot go into the RDB text; empty when it can. A number of any size, and a text
// that names a number that is none ("NaN", "Infinity"), go on to the reading gate, which refuses
// them with the rest of the run's roads; anything else is not the reply's form.
std::string valueProblem(const std::string& text) {
  if (isDecimal(text) || !readingNumberProblem(text).empty()) return {};
  return "is not a number";
}

std::string lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// The word the RDB service writes in place of a reading the gauge could not make: "Ice", "Eqp", or
// the qualifier that says why there is none ("SSN" seasonal, "BKW" backwater, "DIS" discontinued),
// a text the value loop reads as missing. Empty when no qualifier says why.
std::string missingWord(const std::vector<std::string>& qualifiers) {
  for (const std::string& q : qualifiers) {
    const std::string l = lower(q);
    if (l == "ice") return "Ice";
    if (l == "eqp" || l == "equip" || l == "equipment") return "Eqp";
  }
  for (const std::string& q : qualifiers) {
    const std::string word = vb::Trim(fieldText(q));
    if (!word.empty() && !vb::IsNumeric(word)) return word;
  }
  return "";
}

std::string textOf(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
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
  if (!next)
    fault(DownloadFailureKind::Unreadable, "the next link \"" + vb::Left(href, 200) + "\" is no address");
  if (next->userInfo)
    fault(DownloadFailureKind::Unreadable, "the next link names a user or a password; it is not followed");
  const std::optional<net::UrlParts> server = net::resolveUrl(base, base);
  if (server && net::sameServer(*next, *server)) return next->url;
  return base + next->pathAndQuery;
}

net::RequestHeaders keyHeader(const std::string& key) {
  std::string clean;
  for (char ch : key)
    if (static_cast<unsigned char>(ch) > 32 && ch != 127) clean += ch;
  if (clean.empty()) return {};
  return {"X-Api-Key: " + clean};
}

// A daily value's date, "yyyy-mm-dd" and nothing else, as a day number; false for anything else.
bool readDay(const std::string& text, int64_t& day) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  const std::size_t from[3] = {0, 5, 8}, length[3] = {4, 2, 2};
  for (int k = 0; k < 3; ++k)
    for (std::size_t i = from[k]; i < from[k] + length[k]; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
      parts[k] = parts[k] * 10 + (text[i] - '0');
    }
  if (parts[0] < 100 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 ||
      parts[2] > vb::daysInMonth(parts[0], parts[1]))
    return false;
  day = static_cast<int64_t>(vb::fromCivil({parts[0], parts[1], parts[2], 0, 0, 0}));
  return true;
}

// Seconds since 1970 of a local day's start: the bound of a continuous request's window.
int64_t epochOfDay(int32_t day) {
  std::time_t t = 0;
  if (!localTimeToEpoch(static_cast<vb::VbDate>(day), t))
    t = static_cast<std::time_t>((day - kUnixEpochDay) * 86400);
  return static_cast<int64_t>(t);
}

std::string joined(const std::vector<std::string>& texts, const std::string& prefix) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + percentEncode(prefix + texts[i]);
  return out;
}

const char* collectionName(WaterDataCollection c) {
  return c == WaterDataCollection::Daily ? "daily" : "continuous";
}

// The RDB file's head: its comment, the sites line, and the column header and format lines of a
// value and a qualifier column per code.
std::string rdbHead(const std::string& comment, const std::string& site,
                    const std::vector<std::string>& codes, bool daily) {
  std::string out = comment + "#\n# Data for the following 1 site(s) are contained in this file\n#    USGS " +
                    site + "\n#\n#\nagency_cd\tsite_no\tdatetime";
  std::string format = "5s\t15s\t20d";
  if (!daily) {
    out += "\ttz_cd";
    format += "\t6s";
  }
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const std::string column =
        std::to_string(k + 1) + "_" + codes[k] + (daily ? std::string("_") + kDailyMean : "");
    out += "\t" + column + "\t" + column + "_cd";
    format += "\t14n\t10s";
  }
  return out + "\n" + format + "\n";
}

// The field of code k's value in the retrieval text the gauge retriever makes of the RDB text
// (its "USGS" made "Z"): after the agency, site, date (and zone) columns, a value and a qualifier
// column per code.
int16_t rdbValueField(bool daily, std::size_t k) {
  return static_cast<int16_t>((daily ? 3 : 4) + 2 * k);
}

// One row per time, the codes' readings side by side (the first reading of a code at a time).
std::map<int64_t, std::vector<const WaterDataReading*>> rowsByTime(
    std::size_t codes, const std::vector<std::vector<WaterDataReading>>& readings) {
  std::map<int64_t, std::vector<const WaterDataReading*>> rows;
  for (std::size_t k = 0; k < readings.size() && k < codes; ++k)
    for (const WaterDataReading& r : readings[k]) {
      auto& row = rows[r.epoch];
      row.resize(codes, nullptr);
      if (!row[k]) row[k] = &r;
    }
  return rows;
}

void appendValues(std::string& out, const std::vector<const WaterDataReading*>& row) {
  for (const WaterDataReading* r : row) {
    out += '\t';
    if (r) out += r->value;
    out += '\t';
    if (r) out += r->flags;
  }
  out += '\n';
}

// What a page's JSON holds for this reader, gathered in one pass without a document tree (a page
// of 10,000 features as a tree costs more to build and free than to read): the collection's type,
// whether its features came as a list, each feature's properties as texts, and the "next" link.
// Texts that are no strings are kept as empty, as a reader of the tree would take them; a key
// given twice keeps its last value.
struct RawFeature {
  bool isObject = false;
  bool hasProperties = false;  // a "properties" object
  std::string time, value, location, code, unit, approval, statistic;
  std::vector<std::string> qualifiers;
};

class PageReader : public nlohmann::json_sax<json> {
 public:
  std::string type;
  bool featuresIsArray = false;
  std::vector<RawFeature> features;
  std::string next;

  bool null() override { return scalar(nullptr); }
  bool boolean(bool) override { return scalar(nullptr); }
  bool number_integer(number_integer_t v) override { return number(json(v).dump()); }
  bool number_unsigned(number_unsigned_t v) override { return number(json(v).dump()); }
  bool number_float(number_float_t v, const string_t&) override { return number(json(v).dump()); }
  bool string(string_t& v) override { return scalar(&v); }
  bool binary(binary_t&) override { return scalar(nullptr); }
  bool start_object(std::size_t) override {
    open('{');
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    open('[');
    return true;
  }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    key_ = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    failed = true;
    return false;
  }
  bool failed = false;
  bool rootIsObject = false;

 private:
  // Where the reader is: the kind of each open container and the key it was opened under.
  enum class At { Root, Features, Feature, Properties, Qualifiers, Links, Link, Other };
  struct Level {
    At at;
    char kind;
  };
  std::vector<Level> stack_;
  std::string key_;
  std::string rel_, href_;

  At here() const { return stack_.empty() ? At::Other : stack_.back().at; }

  void open(char kind) {
    At at = At::Other;
    const At parent = stack_.empty() ? At::Root : here();
    if (stack_.empty()) {
      at = At::Root;
      rootIsObject = kind == '{';
      if (!rootIsObject) at = At::Other;
    } else if (parent == At::Root && key_ == "features") {
      featuresIsArray = kind == '[';
      features.clear();
      at = kind == '[' ? At::Features : At::Other;
    } else if (parent == At::Root && key_ == "links") {
      next.clear();
      at = kind == '[' ? At::Links : At::Other;
    } else if (parent == At::Features) {
      features.emplace_back();
      features.back().isObject = kind == '{';
      at = kind == '{' ? At::Feature : At::Other;
    } else if (parent == At::Feature && key_ == "properties") {
      features.back().hasProperties = kind == '{';
      clearProperties(features.back());
      at = kind == '{' ? At::Properties : At::Other;
    } else if (parent == At::Properties && key_ == "qualifier") {
      features.back().qualifiers.clear();
      at = kind == '[' ? At::Qualifiers : At::Other;
    } else if (parent == At::Properties) {
      text(nullptr);  // an object or a list where a text belongs: no text
    } else if (parent == At::Links && kind == '{') {
      at = At::Link;
      rel_.clear();
      href_.clear();
    } else if (parent == At::Root && key_ == "type") {
      type.clear();
    }
    stack_.push_back({at, kind});
  }

  bool close() {
    if (here() == At::Link && rel_ == "next") next = href_;
    if (!stack_.empty()) stack_.pop_back();
    return true;
  }

  static void clearProperties(RawFeature& f) {
    f.time.clear();
    f.value.clear();
    f.location.clear();
    f.code.clear();
    f.unit.clear();
    f.approval.clear();
    f.statistic.clear();
    f.qualifiers.clear();
  }

  // A property's text (null for a value that is no string).
  void text(const std::string* v) {
    static const std::pair<const char*, std::string RawFeature::*> kTexts[] = {
        {"time", &RawFeature::time},
        {"value", &RawFeature::value},
        {"monitoring_location_id", &RawFeature::location},
        {"parameter_code", &RawFeature::code},
        {"unit_of_measure", &RawFeature::unit},
        {"approval_status", &RawFeature::approval},
        {"statistic_id", &RawFeature::statistic}};
    RawFeature& f = features.back();
    for (const auto& [name, field] : kTexts)
      if (key_ == name) f.*field = v ? *v : std::string();
    if (key_ == "qualifier") {
      f.qualifiers.clear();
      if (v) f.qualifiers.push_back(*v);
    }
  }

  bool number(const std::string& v) {
    if (here() == At::Properties && key_ == "value") {
      features.back().value = v;
      return true;
    }
    return scalar(nullptr);
  }

  bool scalar(const std::string* v) {
    switch (here()) {
      case At::Root:
        if (key_ == "type") type = v ? *v : std::string();
        if (key_ == "features") {
          featuresIsArray = false;
          features.clear();
        }
        if (key_ == "links") next.clear();
        break;
      case At::Feature:
        if (key_ == "properties") features.back().hasProperties = false;
        break;
      case At::Properties:
        text(v);
        break;
      case At::Qualifiers:
        if (v) features.back().qualifiers.push_back(*v);
        break;
      case At::Link:
        if (key_ == "rel") rel_ = v ? *v : std::string();
        if (key_ == "href") href_ = v ? *v : std::string();
        break;
      case At::Features:
        features.emplace_back();  // a feature that is no object
        break;
      default:
        break;
    }
    return true;
  }
};

}  // namespace

WaterDataItems readWaterDataItems(const std::string& reply, WaterDataCollection collection) {
  const bool daily = collection == WaterDataCollection::Daily;
  PageReader j;
  const bool read = json::sax_parse(reply, &j) && !j.failed;
  if (!read || !j.rootIsObject || j.type != "FeatureCollection" || !j.featuresIsArray)
    fault(DownloadFailureKind::Unreadable, "the reply is not a FeatureCollection");
  WaterDataItems page;
  page.features.reserve(j.features.size());
  for (RawFeature& f : j.features) {
    if (!f.isObject || !f.hasProperties) fault("a feature has no properties");
    // A daily feature of another statistic than the day's mean is no value the line asked for.
    if (daily && !f.statistic.empty() && f.statistic != kDailyMean) continue;
    WaterDataFeature one;
    one.time = std::move(f.time);
    if (one.time.empty()) fault("a feature has no time");
    WaterDataReading& r = one.reading;
    if (daily ? !readDay(one.time, r.epoch) : !readIsoInstant(one.time, r.epoch))
      fault("the time \"" + vb::Left(one.time, 60) + "\" is not " + (daily ? "a date" : "a date and time"));
    r.value = std::move(f.value);
    if (r.value.empty()) {
      r.value = missingWord(f.qualifiers);
      if (r.value.empty()) fault("the reading of " + one.time + " has no value");
    } else if (const std::string why = valueProblem(r.value); !why.empty()) {
      fault("the value \"" + vb::Left(r.value, 60) + "\" of " + one.time + " " + why);
    }
    one.location = std::move(f.location);
    one.code = std::move(f.code);
    one.unit = std::move(f.unit);
    const std::string approval = lower(f.approval);
    r.flags = approval.rfind("approved", 0) == 0 ? "A" : approval.empty() ? "" : "P";
    for (const std::string& q : f.qualifiers) r.flags += (r.flags.empty() ? "" : ":") + fieldText(q);
    page.features.push_back(std::move(one));
  }
  page.next = std::move(j.next);
  return page;
}

WaterDataPage readContinuousPage(const std::string& reply, const std::string& unit) {
  WaterDataItems items = readWaterDataItems(reply, WaterDataCollection::Continuous);
  WaterDataPage page;
  page.readings.reserve(items.features.size());
  for (WaterDataFeature& f : items.features) {
    if (!unit.empty() && !f.unit.empty() && !sameUnit(f.unit, unit))
      fault("the unit \"" + f.unit + "\" of " + f.time + " is not the line's unit \"" + unit + "\"");
    page.readings.push_back(std::move(f.reading));
  }
  page.next = std::move(items.next);
  return page;
}

void addWaterDataItems(WaterDataItems&& items, const std::string& location, const std::string& code,
                       WaterDataSet& into) {
  for (WaterDataFeature& f : items.features) {
    const std::string& at = f.location.empty() ? location : f.location;
    const std::string& of = f.code.empty() ? code : f.code;
    if (at.empty()) fault("the reading of " + f.time + " names no monitoring location");
    if (of.empty()) fault("the reading of " + f.time + " names no parameter code");
    WaterDataSeries& series = into[{at, of}];
    std::size_t unit = 0;
    while (unit < series.units.size() && series.units[unit].first != f.unit) ++unit;
    if (unit == series.units.size()) {
      // Units of one series are few; a reply naming a new one with every reading is not served.
      if (unit > 1000) fault("the readings of " + at + " " + of + " come in more than 1000 units");
      series.units.emplace_back(f.unit, f.time);
    }
    f.reading.unit = static_cast<uint16_t>(unit);
    series.readings.push_back(std::move(f.reading));
  }
}

std::string waterDataRdb(const std::string& site, const std::vector<std::string>& codes,
                         const std::vector<std::vector<WaterDataReading>>& readings) {
  std::string out = rdbHead(
      "# Instantaneous values of the USGS Water Data API (continuous collection), in the local\n"
      "# clock time of this machine's time zone.\n",
      site, codes, false);
  const auto rows = rowsByTime(codes.size(), readings);
  out.reserve(out.size() + rows.size() * (40 + 16 * codes.size()));
  const std::string lead = "USGS\t" + site + "\t";
  for (const auto& [epoch, row] : rows) {
    const std::time_t t = static_cast<std::time_t>(epoch);
    std::tm local{};
    if (!localtime_r(&t, &local)) continue;
    // The time to the second: two readings of one minute (a rain gauge's tips) are two rows.
    char stamp[80];
    if (local.tm_sec == 0)
      std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d\t", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min);
    else
      std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d\t", local.tm_year + 1900,
                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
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
    appendValues(out, row);
  }
  return out;
}

std::string waterDataDailyRdb(const std::string& site, const std::vector<std::string>& codes,
                              const std::vector<std::vector<WaterDataReading>>& readings) {
  std::string out = rdbHead(
      "# Daily values of the USGS Water Data API (daily collection): the day's mean, statistic 00003.\n",
      site, codes, true);
  const auto rows = rowsByTime(codes.size(), readings);
  out.reserve(out.size() + rows.size() * (32 + 16 * codes.size()));
  const std::string lead = "USGS\t" + site + "\t";
  for (const auto& [day, row] : rows) {
    const vb::CivilDateTime c = vb::toCivil(static_cast<vb::VbDate>(day));
    char date[48];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", c.year, c.month, c.day);
    out += lead;
    out += date;
    appendValues(out, row);
  }
  return out;
}

std::string utcInstantOfDay(int32_t day) {
  const std::time_t t = static_cast<std::time_t>(epochOfDay(day));
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string waterDataAddress(const RetrievalState& state, const WaterDataAsk& ask) {
  const bool daily = ask.collection == WaterDataCollection::Daily;
  std::string url = serverBase(state, kUsgsWaterDataService) + kUsgsWaterDataApi + "/collections/" +
                    collectionName(ask.collection) +
                    "/items?monitoring_location_id=" + joined(ask.sites, "USGS-") +
                    "&parameter_code=" + joined(ask.codes, "");
  if (daily) {
    url += std::string("&statistic_id=") + kDailyMean + "&time=" + vb::Format(ask.firstDay, "yyyy-mm-dd") +
           "/" + vb::Format(ask.lastDay, "yyyy-mm-dd");
  } else {
    url += "&time=" + utcInstantOfDay(ask.firstDay) + "/" + utcInstantOfDay(ask.lastDay + 1);
  }
  return url + "&f=json&skipGeometry=true&limit=" + std::to_string(kPageSize);
}

std::vector<ServiceKey> usgsKeys() {
  return {
      // Which USGS service gauge lines ask: the Water Data API or the RDB services.
      inPlace(ServiceKeyPlace::UsgsService, serviceRoadKey("USGS Service=", "Water Data", "NWIS",
                                                           &UsgsState::NwisRoad, &UsgsState::ServiceGiven)),
      // How many gauges one Water Data request asks for; written back only when the file gave it.
      {"USGS Group Size=",
       [](RetrievalState& r, const std::string& v) {
         r.own.of<UsgsState>().GroupSizeSetting = static_cast<int32_t>(std::clamp(vb::Val(v), 1.0, 300.0));
       },
       [](const RetrievalState& r) { return std::to_string(r.own.of<UsgsState>().GroupSizeSetting); },
       [](const RetrievalState& r) { return r.own.of<UsgsState>().GroupSizeSetting > 0; }, nullptr,
       ServiceKeyPlace::UsgsGroupSize},
      // The Water Data API's key, a request header, never logged.
      inPlace(ServiceKeyPlace::UsgsApiKey, serviceTextKey("USGS API Key=", &UsgsState::ApiKey)),
  };
}

UrlReply countUsgsFetch(ServiceContext& x, const std::string& url, const net::RequestHeaders& headers) {
  ++x.cache.RequestsMade[kUsgsService];
  return x.host.fetch(url, false, headers);
}

bool waterDataFailureOfOneGauge(const DownloadFailure& why) {
  return (why.kind == DownloadFailureKind::HttpStatus && (why.status == 400 || why.status == 404)) ||
         why.kind == DownloadFailureKind::Reading;
}

namespace {

// What went wrong with the request's download, without the service's name (the line's text adds
// it).
std::string waterDataFailureText(ServiceContext& x, const UrlReply& reply, const std::string& limitText) {
  const DownloadFailure& f = reply.failure;
  const std::string status = "HTTP " + std::to_string(f.status);
  switch (f.kind) {
    case DownloadFailureKind::TooManyPages:
      return "the reply went on past " + std::to_string(kMostPages) + " pages";
    case DownloadFailureKind::TooSlow:
      return "the pages took longer than the download time limit of " + limitText;
    case DownloadFailureKind::TooLarge:
      return "the pages came to more than the download size limit of " + sizeLimitText(x.state) +
             " (\"Download Size Limit=\" bounds a request's pages in all)";
    case DownloadFailureKind::RateLimited:
      if (f.afterWait)
        return "the service limits requests (HTTP 429) and still did after a wait; \"USGS API Key=\" lifts "
               "the "
               "limit";
      return "the service limits requests (HTTP 429) and asks to wait " + std::to_string(f.waitSeconds) +
             " s, longer than is left of the download time limit of " + limitText +
             "; \"USGS API Key=\" lifts the limit";
    default:
      if (f.status < 400)
        return status + ": the service sends the request on to another address, where the key is not sent";
      return status + ": " + errorText(reply.text);
  }
}

}  // namespace

WaterDataFetch fetchWaterData(ServiceContext& x, const WaterDataAsk& ask) {
  WaterDataFetch out;
  const std::string base = serverBase(x.state, kUsgsWaterDataService);
  Download download(x, {.headers = keyHeader(x.state.own.of<UsgsState>().ApiKey),
                        .rateLimitWaits = 1,
                        .mostPages = kMostPages,
                        .onRequest = [&x] { ++x.cache.RequestsMade[kUsgsService]; }});
  const std::string limitText = vb::CStr(download.timeLimitMs() / 1000.0) + " s";
  // A feature that names no location or code belongs to the request's only one.
  const std::string onlyLocation = ask.sites.size() == 1 ? "USGS-" + ask.sites.front() : std::string();
  const std::string onlyCode = ask.codes.size() == 1 ? ask.codes.front() : std::string();
  try {
    const UrlReply last =
        download.pages(waterDataAddress(x.state, ask), [&](const UrlReply& page, const std::string& url) {
          WaterDataItems read = readWaterDataItems(page.text, ask.collection);
          std::string next = read.next.empty() ? std::string() : nextPage(url, read.next, base);
          addWaterDataItems(std::move(read), onlyLocation, onlyCode, out.series);
          return next;
        });
    out.failure = last.failure;
    if (!out.failure.ofWhole && (out.failure.noAnswer() || out.failure.broken())) {
      // A transfer that failed: the download layer said why.
      out.why = out.error = x.LastError;
    } else if (!out.failure.none()) {
      out.why = waterDataFailureText(x, last, limitText);
      out.error = kWhere + out.why;
    }
  } catch (const WaterDataError& e) {
    out.why = e.why();
    out.error = e.description();
    out.failure = {.kind = e.kind()};
  } catch (const vb::Error& e) {
    out.why = out.error = e.description();
    out.failure = {.kind = DownloadFailureKind::Reading};
  }
  if (!out.failure.none()) out.series.clear();
  return out;
}

std::string waterDataShare(const WaterDataSet& series, const WaterDataAsk& ask, const SourceRequest& /*rq*/,
                           SourceReply& rp, bool shared) {
  const bool daily = ask.collection == WaterDataCollection::Daily;
  const std::string& site = ask.sites.front();
  const std::string location = "USGS-" + site;
  // The line's window, as its own request would have asked it (both ends included).
  const int64_t from = daily ? ask.firstDay : epochOfDay(ask.firstDay);
  const int64_t to = daily ? ask.lastDay : epochOfDay(ask.lastDay + 1);
  const std::string missing =
      std::string(kNoData) + ": the USGS Water Data reply shared with other gauges holds no ";
  const auto first = series.lower_bound({location, ""});
  if (shared && (first == series.end() || first->first.first != location)) {
    rp.Error = missing + "readings of " + location;
    return "";
  }
  std::vector<std::vector<WaterDataReading>> readings(ask.codes.size());
  // The unit each code's readings come in, and the time of the first reading in it.
  std::vector<std::pair<std::string, std::string>> units(ask.codes.size());
  try {
    for (std::size_t k = 0; k < ask.codes.size(); ++k) {
      const auto it = series.find({location, ask.codes[k]});
      if (it == series.end()) continue;
      for (const WaterDataReading& r : it->second.readings) {
        if (r.epoch < from || r.epoch > to) continue;
        const auto& [unit, time] = it->second.units.at(r.unit);
        if (!unit.empty() && units[k].first.empty()) {
          units[k] = {unit, time};
        } else if (k == 0 && !unit.empty() && !sameUnit(unit, units[k].first)) {
          // The gate turns the line's readings from the one unit the reply names into the line's;
          // readings in two units cannot be told apart in the text.
          fault("the readings of " + location + " parameter " + ask.codes[k] + " come in two units, \"" +
                units[k].first + "\" (from " + units[k].second + ") and \"" + unit + "\" (from " + time +
                ")");
        }
        readings[k].push_back(r);
      }
    }
  } catch (const vb::Error& e) {
    rp.Error = e.description();
    return "";
  }
  if (readings.empty() || readings.front().empty()) {
    rp.Error = shared && !ask.codes.empty()
                   ? missing + "readings of " + location + " parameter " + ask.codes.front()
                   : kNoData;
    return "";
  }
  for (std::size_t k = 0; k < ask.codes.size(); ++k)
    nameUnit(rp.Units, rdbValueField(daily, k), units[k].first);
  return daily ? waterDataDailyRdb(site, ask.codes, readings) : waterDataRdb(site, ask.codes, readings);
}

std::string waterDataReply(ServiceContext& x, const SourceRequest& rq, SourceReply& rp,
                           const WaterDataAsk& ask) {
  WaterDataFetch fetched = fetchWaterData(x, ask);
  if (!fetched.error.empty()) {
    rp.Error = fetched.error;
    // A limit of its pages, or a reply not in the API's form, says nothing of the gauge.
    rp.NotAnswered = !fetched.failure.answered();
    rp.TooLong = fetched.failure.mayBeTooLong();
    return "";
  }
  return waterDataShare(fetched.series, ask, rq, rp, false);
}

std::vector<std::string> paddedCodes(const std::string& parameterCode) {
  std::vector<std::string> codes;
  for (const std::string& raw : vb::Split(parameterCode, ",")) {
    std::string code = vb::Trim(raw);
    if (code.size() > 5) vb::raise(vb::err::InvalidProcedureCall);
    codes.push_back(std::string(5 - code.size(), '0') + code);
  }
  return codes;
}

std::string usgsLineSite(const std::string& stationId) {
  const int comma = vb::InStr(stationId, ",");
  return comma > 0 ? vb::Trim(vb::Left(stationId, comma - 1)) : stationId;
}

WaterDataAsk usgsLineAsk(const ServiceContext& x, const SourceRequest& rq) {
  WaterDataAsk ask;
  ask.sites = {usgsLineSite(rq.StationId)};
  ask.codes = paddedCodes(rq.ParameterCode);
  if (x.RealtimeMode) {
    const int32_t days = rq.DayCount == 0 ? 1 : rq.DayCount;
    ask.firstDay = static_cast<int32_t>(vb::Int(x.RunDateTime - days));
    ask.lastDay = rq.EndDay != 0 ? rq.EndDay : static_cast<int32_t>(vb::Int(x.RunDateTime + 1));
  } else {
    ask.firstDay = static_cast<int32_t>(vb::Int(vb::CDate(vb::Left(rq.History.Begin, 10))));
    ask.lastDay = static_cast<int32_t>(vb::Int(vb::CDate(vb::Left(rq.History.End, 10))));
    if (!x.UnitValuesChosen) ask.collection = WaterDataCollection::Daily;
  }
  return ask;
}

}  // namespace fw
