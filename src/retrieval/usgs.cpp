#include "retrieval/usgs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "common/service_clock.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "retrieval/field_text.h"
#include "retrieval/service_servers.h"
#include "retrieval/service_steps.h"
#include "retrieval/usgs_groups.h"
#include "retrieval/usgs_waterdata.h"

namespace fw {

namespace {

constexpr std::size_t kShortReply = 1500;  // a reply below this many bytes holds no data rows
constexpr int kMinLines = 8;               // comments, header and format line come first
constexpr int kMaxFillSteps = 13;          // 5-minute steps written for one row at most
constexpr const char* kNoData = "Gage has no matching data";
constexpr const char* kFiveMinuteTitle = "USGS data at 5-min step\n";

bool isValueLine(const std::vector<std::string_view>& f) {
  return f.size() >= 3 && f[0] == "Z";
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The header's value column of the parameter: "<series number>_<code>" (its qualifier column
// ends in "_cd"). 0 when the header names none.
std::size_t headerColumn(const std::vector<std::string>& header, const std::string& code) {
  if (code.empty()) return 0;
  const std::string tail = "_" + code;
  for (std::size_t k = 1; k < header.size(); ++k) {
    const std::string& name = header[k];
    if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
        allDigits(std::string_view(name).substr(0, name.size() - tail.size())))
      return k;
  }
  return 0;
}

// The columns of an RDB reply its header line names: the date ("datetime") and the time-zone code
// ("tz_cd"). A header without them (or none) leaves the date in its place, field 2.
struct RdbColumns {
  std::size_t date = 2;
  std::size_t zone = 0;  // 0: none named
};

RdbColumns rdbColumns(const std::vector<std::string>& header) {
  RdbColumns c;
  for (std::size_t k = 1; k < header.size(); ++k) {
    if (header[k] == "datetime") c.date = k;
    if (header[k] == "tz_cd") c.zone = k;
  }
  return c;
}

// The value column: the header's column of the line's parameter code, when the first row has it;
// else the first field after the time-zone column (the date column where the header names no zone
// column) that holds a reading. An empty field is passed over only when the header names it a code
// column ("..._cd"), so a first row without a reading still points at its value column rather than
// its qualifier. A reply without a header line finds the zone column as the first field from
// field 3 that holds a "T".
int16_t valueColumn(const std::vector<std::string_view>& f, const std::vector<std::string>& header,
                    const std::string& code) {
  std::size_t tz = 3;
  if (!header.empty()) {
    const RdbColumns c = rdbColumns(header);
    tz = c.zone > 0 ? c.zone : c.date;
  } else {
    while (tz < f.size() && f[tz].find('T') == std::string_view::npos) ++tz;
  }
  if (tz >= f.size()) return 0;
  if (const std::size_t named = headerColumn(header, code); named > tz && named < f.size())
    return static_cast<int16_t>(named);
  for (std::size_t k = tz + 1; k < f.size(); ++k) {
    if (!f[k].empty()) return static_cast<int16_t>(k);
    const bool codeColumn =
        k < header.size() && header[k].size() >= 3 && header[k].compare(header[k].size() - 3, 3, "_cd") == 0;
    if (!header.empty() && !codeColumn) return static_cast<int16_t>(k);
  }
  return 0;
}

// The first value row sets the text's value field, and its date and zone fields by the header.
void noteColumns(const std::vector<std::string_view>& f, const std::vector<std::string>& header,
                 const std::string& code, UsgsText& out) {
  if (out.ValueField != 0) return;
  out.ValueField = valueColumn(f, header, code);
  const RdbColumns c = rdbColumns(header);
  out.DateField = static_cast<int16_t>(c.date);
  out.ZoneField = static_cast<int16_t>(c.zone);
}

// The gauge's parameter codes, each trimmed and padded to five digits ("60" is "00060").
std::string joinEncoded(const std::vector<std::string>& codes) {
  std::string out;
  for (std::size_t i = 0; i < codes.size(); ++i) out += (i ? "," : "") + percentEncode(codes[i]);
  return out;
}

// A short reply that still holds a data row is a reply with data.
bool holdsDataRow(const std::string& reply) {
  return reply.compare(0, 5, "USGS\t") == 0 || reply.find("\nUSGS\t") != std::string::npos;
}

// The legacy page's error text: what follows "description</b>" up to the next "</".
std::string legacyDescription(const std::string& reply) {
  const int at = vb::InStr(reply, "description</b>");
  const int start = at + 15;
  const int end = vb::InStr(start, reply, "</");
  if (end == 0) return kNoData;
  std::string text = vb::Mid(reply, start, end - start);
  return text.empty() ? kNoData : text;
}

// The legacy service's own word that it is gone: 404 or 410, but not its 404 for a site it
// does not know ("No sites found matching all criteria").
bool serviceGone(const UrlReply& answer) {
  return (answer.status == 410 || answer.status == 404) &&
         answer.text.find("No sites found") == std::string::npos;
}

// Appends the text with every "USGS" made "Z": data rows become value lines.
void appendAgencyToZ(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find("USGS", from);
    if (at == std::string_view::npos) break;
    out.append(text, from, at - from);
    out += 'Z';
    from = at + 4;
  }
  out.append(text, from, std::string_view::npos);
}

std::string agencyToZ(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendAgencyToZ(out, text);
  return out;
}

// The header line ("agency_cd...") names the columns the value search reads.
void noteHeader(std::string_view line, std::vector<std::string>& header) {
  if (!header.empty() || line.compare(0, 9, "agency_cd") != 0) return;
  header = vb::Split(std::string(line), "\t");
  if (!header.empty() && !header.back().empty() && header.back().back() == '\r') header.back().pop_back();
}

// The water information system's time-zone codes (tz_cd) and their offsets from UTC in minutes:
// its standard and its daylight codes (NWIS Help System, "Time Zone Codes",
// help.waterdata.usgs.gov/code/tz_query).
struct NwisZone {
  const char* code;
  int minutesEast;
};
constexpr NwisZone kNwisZones[] = {
    {"UTC", 0},     {"EST", -300},  {"EDT", -240},   {"CST", -360},   {"CDT", -300},   {"MST", -420},
    {"MDT", -360},  {"PST", -480},  {"PDT", -420},   {"AKST", -540},  {"AKDT", -480},  {"HST", -600},
    {"HDT", -540},  {"AST", -240},  {"ADT", -180},   {"NST", -210},   {"NFT", -210},   {"NDT", -150},
    {"GST", 600},   {"IDLW", -720}, {"IDLE", 720},   {"ZP-11", -660}, {"ZP-2", -120},  {"ZP-3", -180},
    {"ZP11", 660},  {"ZP4", 240},   {"ZP5", 300},    {"ZP6", 360},    {"WAT", -60},    {"WET", 0},
    {"WETDST", 60}, {"CET", 60},    {"CETDST", 120}, {"MET", 60},     {"METDST", 120}, {"MEWT", 60},
    {"MEST", 120},  {"MEZ", 60},    {"DNT", 60},     {"DST", 60},     {"FST", 60},     {"FWT", 120},
    {"NOR", 60},    {"SET", 60},    {"SWT", 60},     {"SST", 120},    {"EET", 120},    {"EETDST", 180},
    {"IST", 120},   {"BT", 180},    {"IT", 210},     {"AFT", 270},    {"WAST", 420},   {"WADT", 480},
    {"CCT", 480},   {"AWST", 480},  {"AWSST", 540},  {"WST", 480},    {"WDT", 540},    {"JT", 450},
    {"MT", 510},    {"JST", 540},   {"KST", 540},    {"ACST", 570},   {"ACSST", 630},  {"CAST", 570},
    {"CADT", 630},  {"SAT", 570},   {"SADT", 630},   {"AEST", 600},   {"AESST", 660},  {"EAST", 600},
    {"EASST", 660}, {"LIGT", 600},  {"NZST", 720},   {"NZT", 720},    {"NZDT", 780},
};

}  // namespace

std::optional<int32_t> nwisZoneSeconds(std::string_view code) {
  while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
  while (!code.empty() && code.front() == ' ') code.remove_prefix(1);
  for (const NwisZone& z : kNwisZones) {
    const std::string_view known(z.code);
    if (known.size() == code.size() &&
        std::equal(known.begin(), known.end(), code.begin(),
                   [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); }))
      return z.minutesEast * 60;
  }
  return std::nullopt;
}

namespace {

// Field `index` of a data row ("USGS" in field 0), or nothing for any other line or index.
std::string_view rowField(std::string_view line, int index) {
  if (index <= 0 || line.compare(0, 5, "USGS\t") != 0) return {};
  std::size_t from = 0;
  for (int k = 0; k < index; ++k) {
    from = line.find('\t', from);
    if (from == std::string_view::npos) return {};
    ++from;
  }
  const std::size_t to = line.find('\t', from);
  return line.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
}

// The latest clock time read, and its row's zone code.
struct LatestRow {
  std::string stamp, zone;
};

// Rows stamped at or before a clock time already read, in another zone code than that time's row
// (the hour the reply repeats when daylight time ends: EST after EDT), are counted, with the day of
// the first. A time a row gives again in the same zone is no repeated hour.
void noteRepeat(std::string_view stamp, std::string_view zone, LatestRow& latest, UsgsText& out) {
  if (stamp.empty()) return;
  if (!latest.stamp.empty() && stamp <= std::string_view(latest.stamp)) {
    if (zone != std::string_view(latest.zone) && out.RepeatedReadings++ == 0)
      out.RepeatedDay = std::string(stamp.substr(0, 10));
    return;
  }
  latest.stamp.assign(stamp);
  latest.zone.assign(zone);
}

void countRepeats(std::string_view rows, UsgsText& out) {
  LatestRow latest;
  for (std::size_t start = 0; start < rows.size();) {
    std::size_t end = rows.find('\n', start);
    if (end == std::string_view::npos) end = rows.size();
    const std::string_view row = rows.substr(start, end - start);
    noteRepeat(rowField(row, out.DateField), rowField(row, out.ZoneField), latest, out);
    start = end + 1;
  }
}

// Splits a line at TAB into fields that view it.
void splitFields(std::string_view line, std::vector<std::string_view>& f) {
  f.clear();
  std::size_t from = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', from);
    f.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
    if (tab == std::string_view::npos) return;
    from = tab + 1;
  }
}

// Two to four digits at text[at..at+n) as a number, or -1.
int digitsAt(std::string_view text, std::size_t at, std::size_t n) {
  int value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// A row's date: the "yyyy-mm-dd hh:mm" the service writes is read directly; any other form goes
// through the general date reader.
vb::VbDate rowDate(std::string_view text) {
  if (text.size() == 16 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':') {
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2);
    if (year >= 100 && month >= 1 && month <= 12 && day >= 1 && day <= vb::daysInMonth(year, month) &&
        hour >= 0 && hour < 24 && minute >= 0 && minute < 60)
      return vb::fromCivil({year, month, day, hour, minute, 0});
  }
  return replyDate(std::string(text), "a row of the reply");
}

// The unit-value text, "USGS" made "Z": value rows dated before beginDay emptied (their line
// stays, empty), the rest as it came. Only the lines up to the first row of the window are read;
// the value column is found on the first value row.
std::string unitRows(const std::string& reply, int32_t beginDay, const std::string& code, UsgsText& out) {
  std::string result;
  result.reserve(reply.size());
  std::vector<std::string> header;
  std::vector<std::string_view> f;
  std::string line;  // one buffer for every line read
  const std::string_view text(reply);
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    line.clear();
    appendAgencyToZ(line, text.substr(start, end - start));
    splitFields(line, f);
    noteHeader(line, header);
    if (isValueLine(f)) {
      noteColumns(f, header, code, out);
      if (static_cast<std::size_t>(out.DateField) >= f.size()) {
        result += line;  // a row without the date column: no value line
      } else if (vb::Int(rowDate(f[static_cast<std::size_t>(out.DateField)])) >= beginDay) {
        appendAgencyToZ(result, text.substr(start));
        countRepeats(text.substr(start), out);
        return result;
      }
    } else {
      result += line;
    }
    if (end == text.size()) return result;
    result += '\n';
    start = end + 1;
  }
}

// Whether the text holds at least `count` lines.
bool hasLines(std::string_view text, int count) {
  std::size_t at = 0;
  for (int lines = 1; lines < count; ++lines) {
    at = text.find('\n', at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

// The 5-minute text: its title, then the value rows of the window rebuilt at a 5-minute step
// ("USGS" made "Z"). The reply is read a line at a time into one reused buffer; each row is
// written as its text before and after the date around each step's date.
std::string fiveMinuteRows(std::string_view reply, int32_t beginDay, const std::string& code, UsgsText& out) {
  std::string result = kFiveMinuteTitle;
  result.reserve(reply.size() * 3);
  std::vector<std::string> header;
  std::vector<std::string_view> f;
  std::string line;
  LatestRow latest;
  FiveMinuteSteps steps;
  for (std::size_t start = 0; start <= reply.size();) {
    std::size_t end = reply.find('\n', start);
    if (end == std::string_view::npos) end = reply.size();
    line.clear();
    appendAgencyToZ(line, reply.substr(start, end - start));
    start = end + 1;
    splitFields(line, f);
    noteHeader(line, header);
    if (!isValueLine(f)) continue;
    noteColumns(f, header, code, out);
    if (static_cast<std::size_t>(out.DateField) >= f.size()) continue;
    const std::string_view date = f[static_cast<std::size_t>(out.DateField)];
    const vb::VbDate when = rowDate(date);
    if (vb::Int(when) < beginDay) continue;
    const std::size_t zoneAt = static_cast<std::size_t>(out.ZoneField);
    noteRepeat(date, zoneAt > 0 && zoneAt < f.size() ? f[zoneAt] : std::string_view(), latest, out);
    if (f.size() <= 3) continue;
    const std::string_view row(line);
    const std::size_t dateAt = static_cast<std::size_t>(date.data() - line.data());
    steps.add(row.substr(0, dateAt), row.substr(dateAt + date.size()), when, result);
  }
  return result;
}

// The real-time request of a gauge line: the instantaneous-values service, or the older page once
// the run has switched to it.
std::string realtimeAddress(const ServiceContext& x, const std::string& siteText, const std::string& codes,
                            int32_t days, int32_t endDay) {
  const std::string begin = vb::Format(x.RunDateTime - days, "yyyy-mm-dd");
  // The day after the run day, or after the last day of a window that ends before it.
  const std::string end = vb::Format(endDay != 0 ? endDay + 1 : x.RunDateTime + 1, "yyyy-mm-dd");
  if (!x.state.own.of<UsgsState>().LegacyServer)
    return serverBase(x.state, kUsgsService) + "/nwis/iv/?sites=" + siteText + "&parameterCd=" + codes +
           "&startDT=" + begin + "&endDT=" + end + "&siteStatus=all&format=rdb";
  return serverBase(x.state, kUsgsLegacyService) + "/nwis/uv?cb_" + codes +
         "=on&format=rdb&site_no=" + siteText + "&legacy=1&period=&begin_date=" + begin + "&end_date=" + end;
}

// What the RDB services made of a line's request: a reply to read, the line's own error (the
// service answered about the gauge), or a failure of the service itself (`text` says which and
// how), after which the line tries the Water Data road.
struct NwisAnswer {
  enum Kind { Usable, Final, Failed } kind = Usable;
  std::string text;
  // A failure as a request too long for the service fails (DownloadFailure::mayBeTooLong).
  bool tooLong = false;
};

// The line asks more days than the run's own window, or days it lacks before it: a service that
// fails such a request may serve a shorter one.
bool longerThanOwnWindow(const SourceRequest& rq) {
  return rq.EndDay != 0 || (rq.OwnDayCount > 0 && rq.DayCount > rq.OwnDayCount + (rq.HourShift > 0 ? 1 : 0));
}

// A data row, or a reply long enough to be one with the RDB header line: a reply to read.
bool readableRdb(const std::string& reply) {
  return holdsDataRow(reply) ||
         (reply.size() >= kShortReply &&
          (reply.compare(0, 9, "agency_cd") == 0 || reply.find("\nagency_cd") != std::string::npos));
}

// Asks the RDB services for the line: in real time the instantaneous-values service, or the legacy
// unit-values page once the run has switched to it; in history runs the instantaneous- or
// daily-values service. A reply that is neither RDB nor a failure of the service switches to the
// legacy page once (history runs ask the same again).
NwisAnswer askNwis(ServiceContext& x, const SourceRequest& rq, const WaterDataAsk& ask) {
  const bool daily = ask.collection == WaterDataCollection::Daily;
  const std::string siteText = percentEncode(ask.sites.front());
  const std::string codes = joinEncoded(ask.codes);
  for (int attempt = 0;; ++attempt) {
    const bool legacyPage = x.RealtimeMode && x.state.own.of<UsgsState>().LegacyServer;
    std::string url;
    if (x.RealtimeMode) {
      url = realtimeAddress(x, siteText, codes, rq.DayCount == 0 ? 1 : rq.DayCount, rq.EndDay);
    } else {
      const std::string begin = vb::Left(rq.History.Begin, 10);
      const std::string end = vb::Left(rq.History.End, 10);
      url = serverBase(x.state, kUsgsService) + (daily ? "/nwis/dv/?sites=" : "/nwis/iv/?sites=") + siteText +
            (daily ? "&startDT=" : "&startDt=") + percentEncode(begin) + "&endDT=" + percentEncode(end) +
            "&parameterCd=" + codes + "&format=rdb";
    }
    const UrlReply answer = countUsgsFetch(x, url, {});
    const std::string& reply = answer.text;
    const std::string service = legacyPage ? "legacy unit-values page"
                                : daily    ? "daily-values service"
                                           : "instantaneous-values service";
    const std::string status = std::to_string(answer.status);
    const bool tooLong = answer.failure.mayBeTooLong();
    if (answer.failed || answer.cutShort)
      return {NwisAnswer::Failed, service + " gave no answer (" + x.LastError + ")", tooLong};
    if (answer.status >= 500) return {NwisAnswer::Failed, service + " answered HTTP " + status, tooLong};
    if (serviceGone(answer)) return {NwisAnswer::Failed, service + " answered HTTP " + status + " (gone)"};
    if (readableRdb(reply)) return {NwisAnswer::Usable, reply};
    if (!x.state.own.of<UsgsState>().LegacyServer && vb::InStr(reply, "agency_cd") > 0)
      return {NwisAnswer::Final, kNoData};
    // The legacy page's own answer about the gauge: its description.
    if (x.state.own.of<UsgsState>().LegacyServer &&
        (vb::InStr(reply, "description</b>") > 0 || vb::InStr(reply, "agency_cd") > 0)) {
      vb::writeScratchBytes(x.inProgramFolder(kUsgsCopyName), reply);
      return {NwisAnswer::Final, legacyDescription(reply)};
    }
    if (!x.state.own.of<UsgsState>().LegacyServer && attempt == 0) {
      x.host.log(ask.sites.front() + " USGS switched to slower waterdata server.");
      x.state.own.of<UsgsState>().LegacyServer = true;
      continue;
    }
    return {NwisAnswer::Failed, service + " answered a page that is not RDB (HTTP " + status + ")"};
  }
}

}  // namespace

void FiveMinuteSteps::add(const std::vector<std::string>& f, std::size_t dateField, std::string& out) {
  const vb::VbDate when = replyDate(f.at(dateField), "a row of the reply");
  std::string before;
  std::string after;
  for (std::size_t k = 0; k < dateField; ++k) (before += f[k]) += '\t';
  for (std::size_t k = dateField + 1; k < f.size(); ++k) (after += '\t') += f[k];
  add(before, after, when, out);
}

void FiveMinuteSteps::add(std::string_view before, std::string_view after, vb::VbDate when,
                          std::string& out) {
  const int64_t at = std::llround(when * 86400.0);
  if (!started_) {
    expected_ = at;
    started_ = true;
    return;
  }
  int steps = 0;
  while (at - expected_ > 60 && steps < kMaxFillSteps) {
    expected_ += 300;
    out += before;
    appendStepDate(out);
    out += after;
    out += '\n';
    ++steps;
  }
  // After a gap longer than the fill, the next row's steps start from this row's time.
  if (at - expected_ > 60) expected_ = at;
}

// The step's date, "mm-dd-yyyy hh:mm", of expected_; the calendar part is formed once a day.
void FiveMinuteSteps::appendStepDate(std::string& out) {
  int64_t days = expected_ / 86400;
  int64_t rest = expected_ % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  if (days != textDay_) {
    const vb::CivilDateTime c = vb::toCivil(static_cast<vb::VbDate>(days));
    char text[24];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d ", c.month, c.day, c.year);
    dayText_ = text;
    textDay_ = days;
  }
  const int minutes = static_cast<int>(rest / 60);
  const int hour = minutes / 60;
  const int minute = minutes % 60;
  const char clock[] = {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10), ':',
                        static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10)};
  out += dayText_;
  out.append(clock, sizeof clock);
}

UsgsText usgsTransform(const std::string& reply, int32_t beginDay, bool daily, bool fiveMinute,
                       const std::string& parameterCode) {
  UsgsText out;
  if (daily) {
    out.text = agencyToZ(reply);
    out.ValueField = 3;
    return out;
  }
  // A reply is read for its rows when it holds one, however short its header: a reply of a
  // reading or two comes with the column and format lines alone.
  const bool rows = hasLines(reply, kMinLines) || holdsDataRow(reply);
  if (!fiveMinute)
    out.text = rows ? unitRows(reply, beginDay, parameterCode, out) : agencyToZ(reply);
  else
    out.text = rows ? fiveMinuteRows(reply, beginDay, parameterCode, out) : kFiveMinuteTitle;
  return out;
}

std::string usgsRequestAddress(const ServiceContext& x, const SourceRequest& rq) {
  if (!x.RealtimeMode || !x.state.own.of<UsgsState>().NwisRoad) return {};
  return realtimeAddress(x, percentEncode(usgsLineSite(rq.StationId)),
                         joinEncoded(paddedCodes(rq.ParameterCode)), rq.DayCount == 0 ? 1 : rq.DayCount,
                         rq.EndDay);
}

void GetUSGS(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  std::string& text = x.cache.RetrievalText;
  text.clear();
  rp.Error.clear();
  rp.DateFieldIndex = 2;
  rp.ValueFieldIndex = 0;
  try {
    const bool fiveMinute = vb::InStr(rq.StationId, ",") > 0;
    if (rq.DayCount > 119 && x.UnitValuesChosen)
      notify(x, "Number of days exceeds 119 days USGS realtime limit, wait and see.");
    const WaterDataAsk ask = usgsLineAsk(x, rq);
    const std::string& site = ask.sites.front();
    const bool daily = ask.collection == WaterDataCollection::Daily;

    std::string reply;
    bool waterData = !x.state.own.of<UsgsState>().NwisRoad;
    if (!waterData) {
      NwisAnswer answer = askNwis(x, rq, ask);
      if (answer.kind == NwisAnswer::Final) {
        rp.Error = answer.text;
        return;
      }
      if (answer.kind == NwisAnswer::Failed && answer.tooLong && longerThanOwnWindow(rq)) {
        // A window longer than the run's own that the service fails is the window's failure, not
        // the service's: the line asks a shorter one of it (a failure of the run's own window
        // turns to the Water Data API).
        rp.Error =
            "No data: the USGS " + answer.text + " for the " + std::to_string(rq.DayCount) + " days asked";
        rp.NotAnswered = rp.TooLong = true;
        return;
      }
      if (answer.kind == NwisAnswer::Usable) {
        reply = std::move(answer.text);
      } else {
        sayRoadOnce(x, kUsgsWaterDataService,
                    site + " the USGS " + answer.text +
                        "; gauge lines try the USGS Water Data API (\"USGS Service=Water Data\").");
        // The failed request does not decide the line: the Water Data road's downloads do.
        x.host.forgetFailedDownloads();
        waterData = true;
      }
    }
    if (waterData) {
      std::optional<std::string> shared = usgsGroupShare(x, rq, rp, ask);
      reply = shared ? std::move(*shared) : waterDataReply(x, rq, rp, ask);
      if (!rp.Error.empty()) return;
    }
    UsgsText t =
        usgsTransform(reply, ask.firstDay, daily, fiveMinute, ask.codes.empty() ? "" : ask.codes.front());
    text = std::move(t.text);
    rp.ValueFieldIndex = t.ValueField;
    rp.DateFieldIndex = t.DateField;
    // The RDB services keep a gauge's unit values on its local clock, as stored, and each row names
    // its own (its tz_cd: EDT, then EST, across the night daylight time ends): the reading gate
    // judges each row on it. The Water Data API's instants come onto the program's clock.
    if (!waterData && !daily && t.ZoneField > 0) rp.ReadingsRowClocks = {t.ZoneField, nwisZoneSeconds};
    // The 5-minute rebuild leaves the repeated hour's rows out; the run says which rows of a plain
    // reply it keeps out of the unit values.
    if (fiveMinute && t.RepeatedReadings > 0)
      x.host.log(site + " " + rq.Dsid + " " + vb::Format(vb::CDate(t.RepeatedDay), "mm/dd/yyyy") + ": " +
                 vb::CStr(t.RepeatedReadings) +
                 " readings of the hour the clock repeats when daylight time ends were not stored "
                 "(one reading is kept per clock time).");
    vb::writeScratchBytes(x.inProgramFolder(kUsgsCopyName), text);
  } catch (const vb::Error& e) {
    rp.Error = e.description();
  } catch (const std::exception& e) {
    rp.Error = e.what();
  }
}

const MissingMarks& usgsMarks() {
  // -999999 is the water information system's "no data" value (WaterML's noDataValue), which older
  // output wrote in the value column; tidal and backwater gauges serve real readings far below 0.
  static const MissingMarks marks{-999999};
  return marks;
}

DataService usgsService() {
  return DataService{.type = SourceType::Usgs,
                     .routine = "GetUSGS",
                     .label = "USGS",
                     .icon = "USGS",
                     .marks = usgsMarks(),
                     .errorFails = true,
                     .noData = kNoData,
                     .asksEndDay = true,
                     .servers = {{kUsgsService, "https://waterservices.usgs.gov"},
                                 {kUsgsLegacyService, "https://waterdata.usgs.gov"},
                                 {kUsgsWaterDataService, "https://api.waterdata.usgs.gov"}},
                     .keys = usgsKeys(),
                     .retrieve = GetUSGS,
                     .requestAddress = usgsRequestAddress,
                     .planShared = planUsgsGroups};
}

}  // namespace fw
