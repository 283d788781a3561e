/*
 * Fetches one station's page from the snow model's service and turns its HTML table into
 * tab-separated value lines. Snowcast picks the page and its two columns through snowcastPage,
 * downloads it and cuts the reply at its table marker; snowcastTransform then reads the rows into
 * a header and "Z" lines on the program's clock. The Fetched flag in SnowcastState is shared by
 * every line of the run: it is set before the download and cleared on any error, and in scheduled
 * runs it holds fetching to a few hours.
 */
#include "retrieval/snow_model.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <vector>

#include "common/service_clock.h"
#include "common/time_zone.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "retrieval/download_policy.h"
#include "retrieval/service_servers.h"
#include "retrieval/service_steps.h"

namespace fw {

namespace {

constexpr int kRetryWaitMs = 3000;
constexpr int kRepeatLimit = 3;  // an empty second value repeats the last one at most this often

// Raises SubscriptOutOfRange when the row has no such cell, so a row shorter than the chosen
// column ends the retrieval through Snowcast's catch; a piece ">1.2</td>" comes back as "1.2".
std::string cellText(const std::vector<std::string>& pieces, int k) {
  if (k < 0 || static_cast<size_t>(k) >= pieces.size()) vb::raise(vb::err::SubscriptOutOfRange);
  return vb::Replace(vb::Replace(pieces[static_cast<size_t>(k)], "</td>", ""), ">", "");
}

bool hasMarker(const std::string& text) {
  return vb::InStr(text, "Cover</th>") > 0 || vb::InStr(text, "Forest Density") > 0;
}

}  // namespace

SnowcastPage snowcastPage(const std::string& dsidField, int16_t dataType) {
  SnowcastPage p;
  // Data type 21 alone picks page 1, whatever the DSID field holds; a DSID field matching neither
  // test keeps the defaults (page 2, rainfall and snowfall).
  if (vb::InStr(dsidField, ",-23") > 0 || vb::InStr(dsidField, ",23") > 0 || dataType == 21) {
    p.data = 1;
    p.firstColumn = dataType == 21 ? 4 : 8;
    p.secondColumn = dataType == 21 ? 6 : 2;
    p.header = dataType == 21 ? "x   date  depth  %density" : "x   date  melt  swe";
  } else if (vb::InStr(dsidField, ",-17") > 0 || vb::InStr(dsidField, ",17") > 0) {
    p.data = 5;
    p.firstColumn = 4;
    p.secondColumn = 2;
    p.header = "x   date  AirTemp  SurfaceTemp";
    p.temperature = true;
  }
  return p;
}

std::string snowcastTransform(const std::string& page, const SnowcastPage& choice, const std::string& code,
                              bool metric, int32_t beginDay) {
  std::string out = "SNOWCAST " + code + (metric ? " metric" : "") + "\n" + choice.header + "\n";
  const std::vector<std::string> lines = vb::Split(page, "\n");
  const int last = static_cast<int>(lines.size()) - 1;
  int start = -1;
  // The table start is searched only from the second line to 30 lines before the end; a page
  // without "<tbody>" there gives only the two header lines.
  for (int k = 1; k <= last - 30; ++k) {
    if (vb::InStr(lines[static_cast<size_t>(k)], "<tbody>") > 0) {
      start = k;
      break;
    }
  }
  if (start < 0) return out;
  // 61 minutes before midnight of beginDay: for day D, rows from 23:00 of D-1 are kept and 22:00
  // is dropped.
  const vb::VbDate earliest = beginDay - 61.0 / 1440;
  // The page's hours are UTC: each on the program's clock with the offset in force then.
  ToProgramClock clock(ServiceClock::utc());
  std::string lastSecond;
  int repeats = 0;
  for (int k = start + 1; k <= last - 10; ++k) {
    const std::string line = vb::Replace(lines[static_cast<size_t>(k)], "class=\"forecast\"", "");
    const std::vector<std::string> pieces = vb::Split(line, "<td");
    // Rows cut into six or fewer pieces are not table rows and are skipped.
    if (pieces.size() <= 6) continue;
    // The time cell's "</td>" becomes ":00", so CDate reads the hour text with minutes added.
    const std::string stamp = vb::Trim(vb::Replace(vb::Replace(pieces[1], "</td>", ":00"), ">", ""));
    const vb::VbDate local = clock.fromEpoch(epochOfDate(vb::CDate(stamp)));
    if (!(local > earliest)) continue;
    std::string first = cellText(pieces, choice.firstColumn);
    std::string second = cellText(pieces, choice.secondColumn);
    // On temperature pages empty cells stay empty. On other pages an empty first cell reads "0.0",
    // and an empty second cell repeats the last value at most three times in a row. For example,
    // 5, "", "", "", "", 6 gives 5, 5, 5, 5, "", 6, because repeats resets only on a filled cell.
    if (!choice.temperature) {
      if (first.empty()) first = "0.0";
      if (second.empty()) {
        if (repeats < kRepeatLimit && !lastSecond.empty()) {
          second = lastSecond;
          ++repeats;
        } else {
          ++repeats;
        }
      } else {
        lastSecond = second;
        repeats = 0;
      }
    }
    out += "Z\t" + vb::Format(local, "yyyy-mm-dd hh:mm") + "\t" + first + "\t" + second + "\n";
  }
  return out;
}

void Snowcast(ServiceContext& x, const SourceRequest& rq, SourceReply& rp) {
  rp.Error.clear();
  x.cache.RetrievalText.clear();
  const int comma = vb::InStr(rq.StationId, ",");
  const std::string code = comma > 0 ? vb::Mid(rq.StationId, comma + 1) : std::string();
  try {
    bool daylight = false;
    const double tz = TZOffset(x.clock, daylight);
    // After a successful fetch, a scheduled run goes on only at hours trunc(tz + 0, 1, 4, 8 or
    // 10); with tz 7 those are 7, 8, 11, 15 and 17.
    if (x.BatchScheduled && x.state.own.of<SnowcastState>().Fetched) {
      const int h = vb::Hour(x.RunDateTime);
      bool allowed = false;
      for (double add : {0.0, 1.0, 4.0, 8.0, 10.0})
        if (h == static_cast<int>(std::trunc(tz + add))) allowed = true;
      if (!allowed) {
        rp.Error = "Skip";
        x.host.log("Snowcast skipped.");
        return;
      }
    }
    // Set before the download; the error block below clears it, so a failed fetch does not hold
    // the next scheduled run to the set hours.
    x.state.own.of<SnowcastState>().Fetched = true;
    const SnowcastPage choice = snowcastPage(rq.DsidList, rq.DatatypeCode);
    const std::string url = serverBase(x.state, kSnowcastService) +
                            "/interactive/html/graph.html?data=" + std::to_string(choice.data) +
                            "&region=us&units=" + (x.MetricUnits ? "1" : "0") +
                            "&station=" + percentEncode(code);
    // A page without the table is asked again once, three seconds later.
    Download download(x, {.retries = 1, .retryWaitMs = kRetryWaitMs, .usable = [](const UrlReply& r) {
                            return hasMarker(r.text);
                          }});
    const std::string reply = download.get(url).text;
    if (!hasMarker(reply)) {
      rp.Error = code + " snowcast not found.";
    } else {
      // InStr is 1-based, and Mid from that position keeps the marker itself at the start of the
      // page text.
      int at = vb::InStr(reply, "Cover</th>");
      if (at == 0) at = vb::InStr(reply, "Forest Density");
      std::string text = snowcastTransform(vb::Mid(reply, at), choice, code, x.MetricUnits, rq.FirstDay);
      vb::writeScratchBytes(std::filesystem::current_path() / kSnowcastCopyName, text + "\r\n");
      x.cache.RetrievalText = std::move(text);
    }
  } catch (const vb::Error& e) {
    rp.Error = "SNOWCAST " + e.description();
  } catch (const std::exception& e) {
    rp.Error = "SNOWCAST " + std::string(e.what());
  }
  // "Skip" returns before this block, so a skipped run keeps Fetched set. "Not found" and caught
  // errors clear it along with the retrieval text.
  if (!rp.Error.empty()) {
    x.state.own.of<SnowcastState>().Fetched = false;
    x.LastError = rp.Error;
    x.host.log(rp.Error);
    x.cache.RetrievalText.clear();
  }
}

DataService snowcastService() {
  return DataService{.type = SourceType::Snowcast,
                     .routine = "Snowcast",
                     .keywords = {"SNOWCAST"},
                     .dispatched = false,
                     .readings = ReadingKind::Forecast,
                     .servers = {{kSnowcastService, "https://www.nohrsc.noaa.gov"}},
                     .retrieve = Snowcast};
}

}  // namespace fw
