/*
 * Keeps the MADIS history file of the program folder and reads one station's table out of it.
 * Madis5DayHistInsert merges a block of new rows into the history by time. While MadisState's
 * BackupTaken is unset it first saves a backup, and it writes through a temporary file renamed
 * over the old one. MadisRead picks one station's rows for a day range and converts dump units to
 * the line's metric or imperial ones. It turns a precipitation rate into a running total, sorts
 * the rows by time, and both saves and returns the table.
 */
#include "retrieval/madis_history.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/service_clock.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "session/service_context.h"
#include "session/session.h"

namespace fw {

namespace {

using Fields = std::vector<std::string>;

// One label per output column, f[1] to f[26]. MadisRead swaps the two precipitation labels when
// the station reports accumulations.
constexpr const char* kHeader =
    "Date, gmt hr, OTHER - MTR, , dewptAvg, v, humidityAvg, v, pressureMax, Z, tempAvg, v, winddirAvg, v, "
    "windspeedAvg, v, precipTotal, Z, PCPTOTL, Z, solarRadiationHigh, Z, millibars, Z, STALOC, b";
constexpr std::size_t kDumpFields = 23;    // fewer: a row of the CGI path (precipitation only)
constexpr std::size_t kLayoutFields = 26;  // the dump's row layout
// Ten spaces: what convertUnits writes for a blanked precipitation amount, which blank() still
// reads as empty.
constexpr const char* kBlank = "          ";

bool blank(const std::string& field) {
  return vb::Trim(field).empty();
}

// Kelvin, pascal and m/s fields of a dump row, in the units of the line.
void convertUnits(bool metric, Fields& f, bool cgiRow) {
  // Each conversion is value * factor + add. For example 293.15 K gives 20.0 metric or 293.15 *
  // 1.8 - 459.67 = 68.0 imperial, 5 m/s gives 18.0 km/h or 11.2 mph, and 101300 Pa gives 1013.0 in
  // both.
  const auto convert = [&](std::size_t i, double factor, double add, const char* pattern) {
    if (blank(f[i])) return;
    f[i] = vb::FormatNumber(vb::CDbl(vb::Trim(f[i])) * factor + add, pattern);
  };
  // CGI rows carry only precipitation, so only the loop below touches them.
  if (!cgiRow) {
    if (metric) {
      convert(5, 1, -273.15, "0.0");
      convert(11, 1, -273.15, "0.0");
      convert(15, 3.6, 0, "0.0");
    } else {
      convert(5, 1.8, -459.67, "0.0");
      convert(11, 1.8, -459.67, "0.0");
      convert(15, 1 / 0.44704, 0, "0.0");
    }
    convert(9, 0.01, 0, "0.0");
    convert(23, 0.01, 0, "0.0");
  }
  // Precipitation in metres: implausible amounts are blanked rather than stored.
  const double toLength = metric ? 1000.0 : 39.37008;
  // Field 17 above 0.4 and field 19 above 10 are blanked. Others are scaled to millimetres or
  // inches, so 0.0254 gives 25.400000 or 1.000000.
  for (const auto& [i, limit] : {std::pair<std::size_t, double>{17, 0.4}, {19, 10.0}}) {
    if (blank(f[i])) continue;
    const double v = vb::CDbl(vb::Trim(f[i]));
    f[i] = v > limit ? std::string(kBlank) : vb::FormatNumber(v * toLength, "0.000000");
  }
}

}  // namespace

void Madis5DayHistInsert(Session& s, const std::string& newText, const std::filesystem::path& source,
                         bool replace) {
  const std::filesystem::path path = s.inProgramFolder(kMadisHistoryName);
  const std::filesystem::path tmp = s.inProgramFolder(std::string(kMadisHistoryName) + ".tmp");
  try {
    // With no history yet, the source file itself becomes the history, copied through the
    // temporary file; newText is not used then.
    if (!vb::fileExists(path)) {
      std::filesystem::copy_file(source, tmp, std::filesystem::copy_options::overwrite_existing);
      std::filesystem::rename(tmp, path);
      return;
    }
    const std::string old = vb::readAllBytes(path);
    // The backup is written only while BackupTaken is unset, so later inserts never overwrite it.
    if (!s.retrieval.own.of<MadisState>().BackupTaken) {
      vb::writeAllBytes(s.inProgramFolder(kMadisBackupName), old);
      s.retrieval.own.of<MadisState>().BackupTaken = true;
    }
    const auto rowTime = [](const Fields& f) { return vb::CDate(vb::Trim(f[1]) + " " + vb::Trim(f[2])); };
    const Fields block = vb::Split(newText, "\n");
    bool anyNew = false;
    vb::VbDate nf = 0, nl = 0;
    // nf and nl are the times of the block's first and last rows, not its minimum and maximum.
    // They come from lines with more than six fields, from the second line to the one before the
    // last line feed.
    for (std::size_t j = 1; j + 1 < block.size(); ++j) {
      const Fields f = vb::Split(block[j], ",");
      if (f.size() <= 6) continue;
      nl = rowTime(f);
      if (!anyNew) nf = nl;
      anyNew = true;
    }
    if (!anyNew) return;  // a block without rows changes nothing

    const Fields lines = vb::Split(old, "\n");
    std::string out;
    bool blockWritten = false, laterWritten = false, firstRow = true, front = false;
    // Only old lines from the second onward that are longer than 50 characters reach out. Lines of
    // eight fields or fewer are kept only until the block or a later row has been written.
    for (std::size_t j = 1; j + 1 < lines.size(); ++j) {
      const std::string& line = lines[j];
      if (line.size() <= 50) continue;
      const Fields f = vb::Split(line, ",");
      if (f.size() <= 8) {
        if (!blockWritten && !laterWritten) out += line + "\n";
        continue;
      }
      const vb::VbDate d = rowTime(f);
      // When the history's first row is already after the block, the block goes in front of the
      // whole old text.
      if (firstRow && d > nl) {
        front = true;
        break;
      }
      firstRow = false;
      // For example, with rows 01:00 to 05:00 and a block of 03:00 to 04:00, a merge keeps 01:00
      // and 02:00, adds the block, drops 03:00 and 04:00 and keeps 05:00. With replace, everything
      // from 03:00 on is dropped and the block follows 02:00.
      if (d < nf) {
        out += line + "\n";
        continue;
      }
      if (replace) break;
      if (!blockWritten) {
        out += newText + "\r\n";
        blockWritten = true;
      }
      if (d > nl) {
        out += line + "\n";
        laterWritten = true;
      }
    }
    // When every old row is before nf, the block was never written and is appended to the end.
    std::string merged;
    if (front)
      merged = newText + old;
    else if (replace || !blockWritten)
      merged = out + newText;
    else
      merged = out;
    vb::writeAllBytes(tmp, merged);
    std::filesystem::rename(tmp, path);
  } catch (const std::exception& e) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    s.errlog.writeLine(std::string("Madis5DayHistInsert: the history was left as it was: ") + e.what());
  }
}

void MadisRead(ServiceContext& x, const std::string& station, int32_t firstDay, int32_t lastDay,
               std::string& table, std::string& error) {
  error.clear();
  try {
    // A history-mode collection's hours, while there are any; else the history.
    std::filesystem::path path = x.inProgramFolder(kMadisHistoryName);
    const std::string& historyModePath = x.state.own.of<MadisState>().HistoryModePath;
    if (!historyModePath.empty() && vb::fileExists(historyModePath)) path = historyModePath;
    std::string history;
    if (vb::fileExists(path)) {
      history = vb::readAllBytes(path);
      if (history.size() > kMadisHistoryLimit) {
        // About the oldest fifth goes; the next read starts at a whole line again.
        history = history.substr(history.size() / 5 - 1);
        const std::filesystem::path tmp = path.string() + ".tmp";
        vb::writeAllBytes(tmp, history);
        std::filesystem::rename(tmp, path);
      }
    } else {
      // Without a file the read goes on with empty text and gives a table of just the station and
      // header lines.
      x.sayUnlessBatch(path.string() + " not found.  Run MADIS first");
    }

    // The scan stops at the first row later than lastDay + 1, so no row after it is read; rows
    // before firstDay are only skipped.
    const vb::VbDate end = lastDay + 1;
    ToProgramClock clock(ServiceClock::utc());
    std::string out = station + "\n" + kHeader + "\n";
    bool first = true, accumulated = false, rateMode = false;
    double total = 0;
    vb::VbDate previous = 0;
    // The lines from the second to the one before the last line feed; only the station's are split.
    std::size_t at = history.find('\n');
    for (std::size_t next = 0; at != std::string::npos; at = next) {
      ++at;
      next = history.find('\n', at);
      if (next == std::string::npos) break;
      std::string_view line(history.data() + at, next - at);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // A quick check on the first 19 characters skips other stations' lines without splitting
      // them; an empty station matches nothing.
      if (station.empty() || line.substr(0, 19).find(station) == std::string_view::npos) continue;
      Fields f = vb::Split(std::string(line), ",");
      // The id must stand alone: "KSLC" is not "KSLCX".
      if (f.size() < 8 || vb::Trim(f[0]) != station) continue;
      const bool cgiRow = f.size() < kDumpFields;
      // A CGI row's fields 5 to 8 move to 17 to 20, the precipitation rate and accumulation with
      // their flags, so the rest of the code sees one layout. A CGI row of exactly eight fields
      // raises SubscriptOutOfRange, which ends the read with an error.
      if (cgiRow) {
        Fields wide(kLayoutFields);
        for (std::size_t i = 0; i < 5; ++i) wide[i] = f[i];
        for (std::size_t i = 5; i < 9; ++i) {
          if (i >= f.size()) vb::raise(vb::err::SubscriptOutOfRange);
          wide[i + 12] = f[i];
        }
        f = std::move(wide);
      }
      if (f.size() < kLayoutFields) f.resize(kLayoutFields);
      const vb::VbDate t = clock.fromEpoch(epochOfDate(vb::CDate(vb::Trim(f[1]) + " " + vb::Trim(f[2]))));
      if (t > end) break;
      if (t < firstDay) continue;
      // The id is left out of the output, and field 1 becomes the row's date and time, which makes
      // the rows sort as text in time order.
      f[0].clear();
      f[1] = vb::Format(t, "yyyy-mm-dd hh:mm");
      convertUnits(x.MetricUnits, f, cgiRow);
      // For example, a rate of 2 half an hour after the previous row adds 2 * 3.6 * 0.5 = 3.6 to
      // the running total written into field 17. Gaps longer than an hour count as one hour.
      if (rateMode) {
        const double hours = std::min(1.0, (t - previous) * 24);
        if (!blank(f[17])) {
          total += vb::Val(f[17]) * 3.6 * hours;
          f[17] = vb::FormatNumber(total, "0.00000");
        }
      }
      out += vb::Join(Fields(f.begin() + 1, f.end()), ",") + "\n";
      previous = t;
      // The first kept row decides the mode: an accumulation in field 19 marks the station as
      // accumulating, otherwise rate mode starts with the next row.
      if (first) {
        first = false;
        if (!blank(f[19]))
          accumulated = true;
        else
          rateMode = true;
      }
    }
    // The labels are swapped so the accumulation column is headed precipTotal and the rate column
    // PCPRATE.
    if (accumulated) out = vb::Replace(vb::Replace(out, "precipTotal", "PCPRATE"), "PCPTOTL", "precipTotal");
    Fields pieces = vb::Split(out, "\n");
    // Only the rows after the station and header lines are sorted, as text. Pieces of two
    // characters or less, such as the empty one after the last line feed, are dropped.
    if (pieces.size() > 3) std::sort(pieces.begin() + 2, pieces.end());
    std::string sorted;
    for (const std::string& p : pieces)
      if (p.size() > 2) sorted += p + "\n";
    vb::writeAllBytes(x.inProgramFolder(kMadisStationSortName), sorted);
    table = std::move(sorted);
  } catch (const std::exception& e) {
    error = std::string("MadisRead ") + e.what();
  }
}

}  // namespace fw
