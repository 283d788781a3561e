/*
 * Collects MADIS surface observations for a latitude/longitude box into history files. GetMadis
 * picks one of two paths. In batch with base 3, cgiCollection asks the CGI for the last 59 minutes
 * and appends its rows. Otherwise GetMadis walks UTC hours from a start to an end, fetching each
 * hour's ".gz" or reusing a large unpacked hour. MadisRun then unpacks it, rewrites the dump
 * parameter file, runs the dump program and appends the output as a block with a GMT/local header.
 * In real time, blocks collect in a new-hours file that is afterwards inserted into the history,
 * and the store's last update is moved. In history mode they go to the update file. MadisState
 * holds the insert answer, history-mode path and time limits between calls.
 */
#include "retrieval/madis_collect.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "common/time_zone.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "retrieval/get_url.h"
#include "retrieval/madis_dump.h"
#include "retrieval/madis_history.h"
#include "retrieval/service_servers.h"
#include "session/session.h"
#include "session/source_call.h"
#include "store/store_engine.h"

namespace fw {

namespace {

constexpr std::size_t kShortCgiReply = 500;  // a reply below this holds no observations
constexpr std::size_t kNewDataLength = 100;  // less new text than this does not count as a collection
// LATSW, LONSW, LATNE and LONNE are replaced by the box corners before the request is sent.
constexpr const char* kCgiQuery =
    "/madisPublic1/cgi-bin/madisXmlPublicDir?rdr=&time=0&minbck=-59&minfwd=0&recwin=3&dfltrsel=1&state=NV"
    "&latll=LATSW&lonll=LONSW&latur=LATNE&lonur=LONNE&stanam=&stasel=0&pvdrsel=0&varsel=1&qctype=0&qcsel=1"
    "&xml=3&csvmiss=1";
// Each is appended as an "&nvars=" item when the request has no parameter code; the two
// precipitation names are used when it has one.
const char* const kFullVariables[] = {"TD", "RH",      "ALTSE",   "T",      "DD",
                                      "FF", "PCPRATE", "PCPTOTL", "SOLRAD", "P"};
const char* const kPrecipitationVariables[] = {"PCPRATE", "PCPTOTL"};

}  // namespace

// Needs at least four comma parts (more are ignored); fewer raise SubscriptOutOfRange. Corners are
// swapped so 0 and 1 hold the smaller latitude and longitude. For example, "40,-119,39,-120" gives
// {39,-120,40,-119}.
std::array<double, 4> madisBox(const std::string& box) {
  const std::vector<std::string> parts = vb::Split(box, ",");
  if (parts.size() < 4) vb::raise(vb::err::SubscriptOutOfRange);
  std::array<double, 4> b{};
  for (std::size_t i = 0; i < 4; ++i) b[i] = vb::CDbl(vb::Trim(parts[i]));
  if (b[2] < b[0]) std::swap(b[0], b[2]);
  if (b[3] < b[1]) std::swap(b[1], b[3]);
  return b;
}

namespace {

constexpr std::size_t kShortGzReply = 1000;              // a shorter ".gz" reply holds no hour
constexpr std::uintmax_t kUnpackedHourKept = 400000000;  // an unpacked hour this large is not fetched again
constexpr const char* kHourPath = "/madisPublic1/data/LDAD/mesonet/netCDF/";
constexpr const char* kTitle = "MADIS stations";
constexpr const char* kNo7za =
    "Madis gz file requires 7za.exe from full download or copy to Flumewright folder from Skyvantor folder.";
// The dump lists add STALOC to the variables; the chosen list is written into the parameter file
// under its "sfc_variable" line.
const char* const kFullDumpList[] = {"TD",      "RH",      "ALTSE",  "T", "DD",    "FF",
                                     "PCPRATE", "PCPTOTL", "SOLRAD", "P", "STALOC"};
const char* const kPrecipitationDumpList[] = {"PCPRATE", "PCPTOTL"};

// 7za in the program folder first, else on the PATH; empty when there is none.
std::string findUnzipper(const Session& s) {
  std::error_code ec;
  const std::filesystem::path local = s.inProgramFolder("7za");
  // The local copy need only be a regular file; entries on PATH must be executable, and empty PATH
  // entries are skipped.
  if (std::filesystem::is_regular_file(local, ec)) return local.string();
  const char* pathVar = std::getenv("PATH");
  for (const std::string& dir : vb::Split(pathVar ? pathVar : "", ":")) {
    if (dir.empty()) continue;
    const std::filesystem::path p = std::filesystem::path(dir) / "7za";
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
}

// The dump program: one in the MADIS folder first, else the one beside this program.
std::string findDump(const std::filesystem::path& madisFolder) {
  std::error_code ec;
  const std::filesystem::path local = madisFolder / kMadisDumpProgram;
  if (std::filesystem::is_regular_file(local, ec)) return local.string();
  // Reading /proc/self/exe works only where that link exists; on failure, or with no copy beside
  // the program, the bare name is returned.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path beside = self.parent_path() / kMadisDumpProgram;
    if (std::filesystem::is_regular_file(beside, ec)) return beside.string();
  }
  return kMadisDumpProgram;
}

void appendBytes(const std::filesystem::path& path, const std::string& bytes) {
  // Opened for appending in binary, creating the file when missing; a failed write raises
  // PathFileAccess.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
  if (!out) vb::raise(vb::err::PathFileAccess);
}

void removeIfThere(const std::filesystem::path& path) {
  std::error_code ec;
  // A missing file is no error here; only a failed removal raises.
  std::filesystem::remove(path, ec);
  if (ec) vb::raise(vb::err::PathFileAccess);
}

// "sfcdump.par" with this hour's box, name and variables (the lines after the list are dropped).
void rewriteDumpPar(const std::filesystem::path& madisFolder, const std::array<double, 4>& box,
                    const std::string& hourName, const std::vector<std::string>& variables) {
  const std::filesystem::path par = madisFolder / kSfcDumpParName;
  // A missing parameter file is first created from the default text.
  if (!vb::fileExists(par)) vb::writeAllBytes(par, kDefaultSfcDumpPar);
  const std::vector<std::string> lines = vb::Split(vb::readAllBytes(par), "\n");
  const char* corners[4] = {"SW corner lat", "SW corner lon", "NE corner lat", "NE corner lon"};
  std::string out;
  // The last split piece, the text after the final newline, is not copied.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    std::string line = lines[i];
    bool corner = false;
    for (int k = 0; k < 4 && !corner; ++k) {
      if (vb::InStr(line, corners[k]) == 0) continue;
      // The corner value, padded with spaces to 14 characters, replaces the first 14 characters of
      // the line. With box[0] = 39, that is "39" and 12 spaces.
      std::string value = vb::CStr(box[k]);
      if (value.size() < 14) value.resize(14, ' ');
      line = value + (line.size() > 14 ? line.substr(14) : "");
      corner = true;
    }
    // The word starts within the first 19 characters (after an hour name it runs past them).
    if (const int at = vb::InStr(line, "Nominal"); !corner && at > 0 && at <= 19) {
      line = hourName + " Nominal time (in selected format)";
    } else if (!corner && vb::InStr(line, "sfc_variable") > 0) {
      // The variable list replaces every line after "sfc_variable".
      out += line + "\n" + vb::Join(variables, "\n") + "\n";
      break;
    }
    out += line + "\n";
  }
  // Written to a temporary file and renamed over the old one, so the file is replaced whole.
  const std::filesystem::path tmp = madisFolder / "sfcdump.tmp";
  vb::writeAllBytes(tmp, out);
  std::filesystem::rename(tmp, par);
}

// Deletes the hours (and their archives) of the netCDF folder older than three days before the run.
void cleanHourFolder(const Session& s, const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return;
  std::vector<std::filesystem::path> old;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // Only names with "_" whose first eight characters are digits forming a valid yyyymmdd date
    // count as hours; files dated strictly before RunDay - 3 are removed, and removal errors are
    // ignored.
    if (name.find('_') == std::string::npos || name.size() < 8) continue;
    const std::string day = name.substr(0, 8);
    if (day.find_first_not_of("0123456789") != std::string::npos) continue;
    const int y = std::stoi(day.substr(0, 4)), m = std::stoi(day.substr(4, 2)),
              d = std::stoi(day.substr(6, 2));
    if (m < 1 || m > 12 || d < 1 || d > vb::daysInMonth(y, m)) continue;  // not a dated hour
    if (vb::DateSerial(y, m, d) < s.run.RunDay - 3) old.push_back(entry.path());
  }
  for (const auto& p : old) std::filesystem::remove(p, ec);
}

// offset is the hours added to local time to reach UTC, so the local time is UTC minus offset.
// With offset 8, 20:00 GMT shows 12:00 local.
std::string blockHeader(vb::VbDate hourUtc, float offset) {
  return vb::Format(hourUtc, "mm-dd-yyyy hh:mm") + " GMT > " +
         vb::Format(hourUtc - offset / 24.0, "mm-dd-yyyy hh:mm") + " local\n";
}

// The CGI path: the last 59 minutes of the box in one request, appended to the history.
void cgiCollection(Session& s, const SourceRequest& rq, const std::array<double, 4>& box, float offset,
                   std::string& error) {
  // The hour the CGI's last 59 minutes belong to.
  const vb::VbDate now = s.run.RunDateTime;
  // An hour back from the run time, moved to UTC and cut to the hour. A run at 10:30 with offset 8
  // gives 17:00 UTC and the name ending "_1700".
  const vb::VbDate start = now - 1.0 / 24;
  const vb::VbDate startUtc = start + offset / 24.0;
  const vb::VbDate hourUtc = vb::CDate(vb::Format(startUtc, "yyyy/mm/dd hh:00"));
  const std::string hourName = vb::Format(hourUtc, "YYYYMMDD_HH00");
  const std::filesystem::path history = s.inProgramFolder(kMadisHistoryName);
  logPaneLine(s, "Working...");
  logPaneLine(s, hourName + "  local " + vb::Format(hourUtc - offset / 24.0, "Mmm d, hh:00") + " Madis Html");

  std::string url = kCgiQuery;
  url = vb::Replace(url, "LATSW", vb::CStr(box[0]));
  url = vb::Replace(url, "LONSW", vb::CStr(box[1]));
  url = vb::Replace(url, "LATNE", vb::CStr(box[2]));
  url = vb::Replace(url, "LONNE", vb::CStr(box[3]));
  if (rq.ParameterCode.empty())
    for (const char* v : kFullVariables) url += std::string("&nvars=") + v;
  else
    for (const char* v : kPrecipitationVariables) url += std::string("&nvars=") + v;
  const std::string reply = GetURL(s, serverBase(s, kMadisService) + url, false);
  // A short reply leaves the error set and appends nothing.
  if (reply.size() < kShortCgiReply) {
    error = rq.StationId + " No html batch data found or internet down.";
    return;
  }
  std::string rows = reply;
  // Mid skips the five characters of "<PRE>" and Left stops before "</PRE>"; a missing tag leaves
  // that side of the reply as it is.
  if (const int pre = vb::InStr(rows, "<PRE>"); pre > 0) rows = vb::Mid(rows, pre + 5);
  if (const int end = vb::InStr(rows, "</PRE>"); end > 0) rows = vb::Left(rows, end - 1);
  // Unlike blockHeader, this header starts with the hour name.
  const std::string header = hourName + vb::Format(hourUtc, " mm-dd-yyyy hh:mm") + " GMT > " +
                             vb::Format(hourUtc - offset / 24.0, "mm-dd-yyyy hh:mm") + " local\n";
  appendBytes(history, header + rows + "\r\n");
  s.errlog.writeLine("Madis " + hourName);
  // Only in real time, and only with more than kNewDataLength characters of rows, is source "30"'s
  // last update moved to the hour after the one collected.
  if (s.run.RealtimeMode && rows.size() > kNewDataLength)
    storeUpdate(s, "30", "MADIS", vb::Variant::Date(hourUtc + 1.0 / 24), 0);
}

}  // namespace

// downloaded is either the ".gz" bytes or "-1" for an unpacked hour already on disk; base1 is
// unused. Failures come back in error, mostly with a leading space; exceptions are caught into it.
void MadisRun(Session& s, const std::string& hourName, const std::string& boxText,
              const std::vector<std::string>& variables, int16_t /*base1*/, const std::string& downloaded,
              vb::VbDate hourUtc, float offset, const std::string& historyPath, std::string& dumpText,
              std::string& error) {
  error.clear();
  dumpText.clear();
  try {
    const std::array<double, 4> box = madisBox(boxText);
    const std::filesystem::path madisFolder = s.inProgramFolder(kMadisFolderName);
    const std::filesystem::path hourFolder = madisNetcdfFolder(madisFolder);
    const bool kept = downloaded == "-1";
    // "-1" is only two characters long, so a kept hour must be excluded before the size test.
    if (!kept && downloaded.size() <= kShortGzReply) {
      error = " No gz zip data found or internet down.";
      return;
    }
    const std::filesystem::path gz = hourFolder / (hourName + ".gz");
    const std::filesystem::path unpacked = hourFolder / hourName;
    // An hour is bounded like a download: one that unpacks past the size limit is no hour.
    const auto maxBytes = static_cast<std::uintmax_t>(downloadLimits(s).maxBytes);
    // A missing unpacked file gives an error code and so counts as not too large.
    const auto tooLarge = [&] {
      std::error_code ec;
      const std::uintmax_t size = std::filesystem::file_size(unpacked, ec);
      return !ec && size > maxBytes;
    };
    const auto dropTooLarge = [&] {
      std::error_code ec;
      std::filesystem::remove(unpacked, ec);
      std::filesystem::remove(gz, ec);
      error = " Madis hour " + hourName + " unpacks to more than the download size limit of " +
              sizeLimitText(s) + "; the hour was removed.";
      s.errlog.writeLine("Madis" + error);
    };
    // A kept hour over the limit is removed before any dump is run on it.
    if (kept && tooLarge()) return dropTooLarge();
    if (!kept) {
      std::filesystem::create_directories(hourFolder);
      // Both leftovers are removed first, so the unpack cannot leave an older hour in place of
      // this one.
      removeIfThere(gz);
      vb::writeAllBytes(gz, downloaded);
      removeIfThere(unpacked);
      std::string unzipper = findUnzipper(s);
      if (unzipper.empty()) {
        notify(s, std::string(kNo7za) + "  I'll wait.", MsgButtons::OK, MsgIcon::None, kTitle);
        unzipper = findUnzipper(s);
        // If the user brought no unzipper, the bare name is tried; when it cannot start, the
        // NotStarted outcome reports it.
        if (unzipper.empty()) unzipper = "7za";
      }
      // Awaited to its end: the dump must not read a half-unpacked hour.
      ProcessRunner::Run run;
      run.argv = {unzipper, "e", "-y", gz.string()};
      run.workFolder = hourFolder;
      run.timeoutMs = s.retrieval.own.of<MadisState>().UnzipLimitMs;
      run.whileWaiting = [&s] { s.ui.doEvents(); };
      // The size check is polled during the unpack, so it stops once the file passes the limit.
      run.stopWhen = tooLarge;
      const ProcessRunner::RunResult r = s.processes->runToEnd(run);
      s.errlog.writeLine("Madis " + hourName + ".gz");
      // Checked again after the end, since the file may grow after the last poll.
      if (r.outcome == ProcessRunner::Outcome::Stopped || tooLarge()) return dropTooLarge();
      if (r.outcome != ProcessRunner::Outcome::Exited || r.exitCode != 0) {
        s.errlog.writeLine(
            "Madis " + unzipper + " " +
            (r.outcome == ProcessRunner::Outcome::NotStarted ? "did not start: " + r.error
             : r.outcome == ProcessRunner::Outcome::TimedOut ? std::string("was stopped after its time limit")
             : r.outcome == ProcessRunner::Outcome::Killed   ? std::string("was killed")
                                                             : "ended with " + std::to_string(r.exitCode)));
        error = " Unzipper 7za.exe failed.";
        if (!s.run.BatchMode) s.ui.msgBox(error, MsgButtons::OK, MsgIcon::None, kTitle);
        return;
      }
    }

    // Rewritten for every hour because the file carries the hour's name as well as the box.
    rewriteDumpPar(madisFolder, box, hourName, variables);
    const std::filesystem::path dumpOut = madisFolder / kSfcDumpOutName;
    // Any old output is removed, so a dump that writes nothing is caught by the missing file
    // below.
    removeIfThere(dumpOut);
    const std::string dump = findDump(madisFolder);
    ProcessRunner::Run run;
    run.argv = {dump, madisFolder.string()};
    run.workFolder = madisFolder;
    run.outputFile = madisFolder / "madis_dump.log";
    run.timeoutMs = s.retrieval.own.of<MadisState>().DumpLimitMs;
    run.whileWaiting = [&s] { s.ui.doEvents(); };
    const ProcessRunner::RunResult r = s.processes->runToEnd(run);
    if (r.outcome != ProcessRunner::Outcome::Exited || r.exitCode != 0 || !vb::fileExists(dumpOut)) {
      std::string why = r.outcome == ProcessRunner::Outcome::NotStarted ? "did not start: " + r.error
                        : r.outcome == ProcessRunner::Outcome::TimedOut
                            ? std::string("was stopped after its time limit")
                            : std::string();
      // When the outcome gives no reason, the dump's log output becomes the reason, with newlines
      // turned into spaces.
      if (why.empty() && vb::fileExists(run.outputFile))
        why = vb::Trim(vb::Replace(vb::readAllBytes(run.outputFile), "\n", " "));
      s.errlog.writeLine("Madis " + hourName + " " + dump + " " + why);
      error = dump + " something went wrong";
      if (!s.run.BatchMode) s.ui.msgBox(error, MsgButtons::OK, MsgIcon::None, kTitle);
      return;
    }
    // What the dump left out (a variable in units it does not know) is reported, not lost silently.
    if (vb::fileExists(run.outputFile))
      for (const std::string& line : vb::Split(vb::readAllBytes(run.outputFile), "\n"))
        if (!vb::Trim(line).empty()) s.errlog.writeLine("Madis " + hourName + " " + line);
    dumpText = vb::readAllBytes(dumpOut);
    std::string rows = dumpText;
    // The trailing newline is dropped so the block ends in exactly one CRLF.
    if (!rows.empty() && rows.back() == '\n') rows.pop_back();
    const std::string block = blockHeader(hourUtc, offset) + rows + "\r\n";
    // An empty history path means real time: the block goes to the new-hours file, marked "file "
    // for a kept hour or "gz " for a download.
    if (historyPath.empty()) {
      appendBytes(s.inProgramFolder(kMadisNewHoursName), (kept ? "file " : "gz ") + block);
    } else {
      appendBytes(historyPath, block);
      // The question is asked only while InsertAnswer is 0; later hours reuse the stored answer,
      // and only Yes inserts the block.
      if (s.retrieval.own.of<MadisState>().InsertAnswer == 0)
        s.retrieval.own.of<MadisState>().InsertAnswer =
            static_cast<int>(notify(s, "Do you want to insert this history hour into My5DayMadis.txt?",
                                    MsgButtons::YesNo, MsgIcon::Question, kTitle));
      if (s.retrieval.own.of<MadisState>().InsertAnswer == static_cast<int>(MsgResult::Yes))
        Madis5DayHistInsert(s, block, historyPath, false);
    }
  } catch (const std::exception& e) {
    error = std::string("Madis Run ") + e.what();
  }
}

namespace {

// The hours a real-time run collects, local time: from the last stored hour (the run's window at
// most, when a user runs it) or the last two hours, to the run's hour (the next hour after its
// sixth minute and always in batch). A user is asked between the full period, two hours and none;
// false when they skip.
bool realtimeHours(Session& s, const SourceRequest& rq, int16_t base1, vb::VbDate t0, vb::VbDate& start,
                   vb::VbDate& end) {
  const vb::VbDate now = s.run.RunDateTime;
  const vb::VbDate firstDay = s.run.RunDay - rq.DayCount;
  // In a user run, a last update more than two days before the window's first day is moved up to
  // that first day.
  if (!s.run.BatchMode && t0 < firstDay - 2) t0 = firstDay;
  // Base hours back are 2 when base1 is below 2, otherwise 1.
  double hoursBack = base1 < 2 ? 2 : 1;
  if (!s.run.BatchMode) {
    const int64_t past = vb::DateDiff("h", t0, now);
    const MsgResult answer =
        notify(s,
               "Base1 = " + std::to_string(base1) + " for past " + std::to_string(past) +
                   " hrs. Continue with full period, just 2 hours, or skip?\r\nYes=Full, No=2 hours, "
                   "Cancel=skip",
               MsgButtons::YesNoCancel, MsgIcon::None, kTitle);
    if (answer == MsgResult::Cancel) return false;
    if (answer == MsgResult::Yes)
      hoursBack += static_cast<double>(past);
    else
      hoursBack = 2;
  }
  start = now - hoursBack / 24.0;
  // The end is the current hour, or the next one in batch or after minute 6: 10:04 gives 10:00 and
  // 10:07 gives 11:00 in a user run. The start is not cut to the hour.
  end = vb::CDate(vb::Format(now, "yyyy/mm/dd hh:00"));
  if (s.run.BatchMode || vb::Minute(now) > 6) end += 1.0 / 24;
  return true;
}

}  // namespace

void GetMadis(Session& s, ReplyCache&, const SourceRequest& rq, SourceReply& rp) {
  rp.Error.clear();
  std::string& error = rp.Error;
  const std::filesystem::path madisFolder = s.inProgramFolder(kMadisFolderName);
  try {
    // base1 is the number in Triples[1].base; the CGI path is taken only in batch with base 3.
    const int16_t base1 = vb::CInt(vb::Val(rq.Triples[1].base));
    const bool cgi = s.run.BatchMode && base1 == 3;
    const vb::VbDate now = s.run.RunDateTime;
    bool daylight = false;
    // The daylight flag set by TZOffset is not used afterwards.
    const float offset = TZOffset(s.clock, daylight);
    // Only the hour path needs the unzipper; Cancel ends the call with no error set.
    if (!cgi && findUnzipper(s).empty() &&
        notify(s, std::string(kNo7za) + "  Hit OK when you got it copied.", MsgButtons::OKCancel) ==
            MsgResult::Cancel)
      return;
    const std::string& boxText = rq.Triples[1].shift;
    // The notice does not stop the run; madisBox still raises when there are fewer than four
    // parts.
    if (vb::InStr(boxText, ",") == 0)
      notify(s, "Shif1 should have 4 laglong box values.", MsgButtons::OK, MsgIcon::None, kTitle);
    const std::array<double, 4> box = madisBox(boxText);
    std::vector<std::string> variables;
    if (rq.ParameterCode.empty())
      variables.assign(std::begin(kFullDumpList), std::end(kFullDumpList));
    else
      variables.assign(std::begin(kPrecipitationDumpList), std::end(kPrecipitationDumpList));
    vb::VbDate t0 = 0;
    double ignored = 0;
    // t0 becomes source "30"'s last stored update; the second output is discarded.
    storeLastUpdate(s, "30", t0, ignored);
    const std::filesystem::path history = s.inProgramFolder(kMadisHistoryName);
    // In real time with no history file, collection starts at the run day's midnight.
    if (!vb::fileExists(history) && s.run.RealtimeMode) {
      notify(s, "No My5DayMadis.txt found, begin Today 00:00");
      t0 = s.run.RunDay;
    }
    if (s.run.RealtimeMode) {
      s.retrieval.own.of<MadisState>().HistoryModePath.clear();
    } else {
      // In history mode each call starts a fresh update file; real time clears the path, so
      // MadisRun writes to the new-hours file.
      s.retrieval.own.of<MadisState>().HistoryModePath = s.inProgramFolder(kMadisUpdateName).string();
      removeIfThere(s.retrieval.own.of<MadisState>().HistoryModePath);
    }
    const std::filesystem::path hourFolder = madisNetcdfFolder(madisFolder);
    if (s.run.RealtimeMode) cleanHourFolder(s, hourFolder);

    if (cgi) {
      cgiCollection(s, rq, box, offset, error);
    } else {
      vb::VbDate start = 0, end = 0;
      if (s.run.RealtimeMode) {
        if (!realtimeHours(s, rq, base1, t0, start, end)) return;
      } else {
        start = vb::CDate(rq.History.Begin);
        end = vb::CDate(rq.History.End);
      }
      const vb::VbDate startUtc = start + offset / 24.0;
      const vb::VbDate endUtc = end + offset / 24.0;
      const std::filesystem::path newHours = s.inProgramFolder(kMadisNewHoursName);
      // Removed so that only this run's hours are inserted afterwards.
      removeIfThere(newHours);
      logPaneLine(s, "Working...");
      std::filesystem::create_directories(hourFolder);

      vb::VbDate lastMerged = -1;  // the UTC hour of the last hour dumped
      std::string lastDump;
      // Hours step from startUtc; the 1e-9 tolerance keeps rounding of k/24 from dropping the end
      // hour. h keeps the start's minutes, and the formats cut them off.
      for (int64_t k = 0;; ++k) {
        const vb::VbDate h = startUtc + k / 24.0;
        if (h > endUtc + 1e-9) break;
        const std::string hourName = vb::Format(h, "YYYYMMDD_HH00");
        const vb::VbDate hourUtc = vb::CDate(vb::Format(h, "yyyy/mm/dd hh:00"));
        logPaneLine(s, hourName + "  local " + vb::Format(hourUtc - offset / 24.0, "Mmm d, hh:00"));
        std::string downloaded;
        std::error_code ec;
        const std::filesystem::path unpacked = hourFolder / hourName;
        // An unpacked hour larger than kUnpackedHourKept is reused as "-1" instead of fetching
        // again.
        if (std::filesystem::is_regular_file(unpacked, ec) &&
            std::filesystem::file_size(unpacked, ec) > kUnpackedHourKept) {
          downloaded = "-1";
        } else {
          downloaded = GetURL(s, serverBase(s, kMadisService) + kHourPath + hourName + ".gz", false);
          // A missing hour ends the loop; the hours before it stay in the new-hours file.
          if (downloaded.size() < kShortGzReply) {
            error = rq.StationId + " No gz zip data available for " + hourName + ".gz";
            break;
          }
        }
        std::string dumpText;
        MadisRun(s, hourName, boxText, variables, base1, downloaded, hourUtc, offset,
                 s.retrieval.own.of<MadisState>().HistoryModePath, dumpText, error);
        if (!error.empty()) break;
        lastMerged = hourUtc;
        lastDump = std::move(dumpText);
      }

      if (s.run.RealtimeMode) {
        // When the last hour dumped is 01:00 local, the history is first copied over a ".big"
        // file.
        if (lastMerged >= 0 && vb::Hour(lastMerged - offset / 24.0) == 1 && vb::fileExists(history))
          std::filesystem::copy_file(history, s.inProgramFolder(std::string(kMadisHistoryName) + ".big"),
                                     std::filesystem::copy_options::overwrite_existing);
        // The hours fetched before a failure are kept as well.
        if (vb::fileExists(newHours)) Madis5DayHistInsert(s, vb::readAllBytes(newHours), newHours, true);
        // Source "30"'s last update moves to the hour after the last hour dumped, only when that
        // dump has more than kNewDataLength characters.
        if (lastMerged >= 0 && lastDump.size() > kNewDataLength)
          storeUpdate(s, "30", "MADIS", vb::Variant::Date(lastMerged + 1.0 / 24), 0);
        vb::writeAllBytes(s.inProgramFolder("madisFortranUpdate.txt"), vb::CStrDate(now));
      }
    }
    logPaneLine(s, "Finished Madis");
  } catch (const std::exception& e) {
    error = std::string("MADIS ") + e.what();
  }
  // LastError gets the station id directly followed by the error text.
  if (!error.empty()) s.run.LastError = rq.StationId + error;
}

namespace {

// The collection stores its rows itself: the line has nothing to read.
void madisAfter(DispatchStep& d, const SourceReply&) {
  d.line.NothingToParse = true;
}

}  // namespace

DataService madisService() {
  // Registers GetMadis under the keyword "MADIS" with its default server; the after step marks the
  // line as having nothing to parse.
  return DataService{.type = SourceType::Madis,
                     .routine = "GetMadis",
                     .keywords = {"MADIS"},
                     .label = "MADIS",
                     .icon = "noaa2",
                     .dateIndex = 1,
                     .servers = {{kMadisService, "https://madis-data.ncep.noaa.gov"}},
                     .after = madisAfter,
                     .compute = GetMadis};
}

}  // namespace fw
