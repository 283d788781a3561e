#include "models/swmm_run.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "common/paths.h"
#include "common/text.h"
#include "models/model_files.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"

namespace fw::models {

namespace {

std::string sectionOf(const std::string& line) {
  const std::string t = vb::Trim(line);
  return !t.empty() && t.front() == '[' ? vb::UCase(t) : std::string();
}

}  // namespace

void SwmmLibrary::load() {
  if (run_ != nullptr) return;
  if (!library_.open(name_))
    throw vb::Error(vb::err::FileNotFound, kSwmmLibraryMissing + name_ + ": " + library_.why());
  run_ = library_.function<int (*)(const char*, const char*, const char*)>("swmm_run");
  version_ = library_.function<int (*)()>("swmm_getVersion");
  if (run_ == nullptr || version_ == nullptr) {
    run_ = nullptr;
    library_.close();
    throw vb::Error(vb::err::FileNotFound,
                    name_ + " is not a SWMM 5 engine library (no swmm_run or swmm_getVersion)");
  }
}

int SwmmLibrary::run(const std::string& input, const std::string& report, const std::string& output,
                     std::string& console) {
  load();
  console.clear();
  std::cout.flush();
  std::fflush(stdout);
  std::FILE* aside = std::tmpfile();
  const int shown = aside != nullptr ? ::dup(STDOUT_FILENO) : -1;
  if (shown >= 0 && ::dup2(::fileno(aside), STDOUT_FILENO) < 0) {
    ::close(shown);
    std::fclose(aside);
    aside = nullptr;
  }
  const int code = run_(input.c_str(), report.c_str(), output.c_str());
  if (shown >= 0 && aside != nullptr) {
    std::fflush(stdout);
    ::dup2(shown, STDOUT_FILENO);
    ::close(shown);
    std::string written;
    std::rewind(aside);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, aside)) > 0;) written.append(buffer, n);
    console = consoleLines(written);
  }
  if (aside != nullptr) std::fclose(aside);
  return code;
}

std::string SwmmLibrary::version() {
  load();
  // 52004 is 5.2.4: major, minor, then three digits of the build.
  const int v = version_();
  return vb::CStr(v / 10000) + "." + vb::CStr(v / 1000 % 10) + "." + vb::CStr(v % 1000);
}

std::string consoleLines(const std::string& written) {
  std::string lines, line;
  auto endLine = [&] {
    const std::string shown = vb::RTrim(line);
    if (!vb::Trim(shown).empty()) lines += shown + kCrLf;
    line.clear();
  };
  for (const char c : written) {
    if (c == '\b') {
      if (!line.empty()) line.pop_back();
    } else if (c == '\r') {
      line.clear();
    } else if (c == '\n') {
      endLine();
    } else {
      line += c;
    }
  }
  endLine();
  return lines;
}

std::string firstReportError(const std::string& reportText) {
  for (const std::string& line : vb::Split(vb::Replace(reportText, "\r", ""), "\n")) {
    std::string t = vb::Trim(line);
    if (vb::Left(t, 5) != "ERROR") continue;
    while (!t.empty() && t.back() == ':') t.pop_back();  // its next line shows the input line
    return t;
  }
  return std::string();
}

std::vector<std::string> rewriteSwmmInput(const std::vector<std::string>& lines, int32_t beginDay,
                                          int32_t endDay) {
  const vb::VbDate begin = beginDay, end = endDay;
  // Only the [OPTIONS] section holds the dates; a name elsewhere that looks like a key (a time
  // series "END_TIME_RAIN") stays as it is. A file without sections is taken whole.
  bool sections = false;
  for (const std::string& line : lines) sections = sections || sectionOf(line) == "[OPTIONS]";
  std::vector<std::string> out;
  out.reserve(lines.size());
  std::string section;
  for (std::string line : lines) {
    const std::string head = sectionOf(line);
    if (!head.empty()) section = head;
    if (head.empty() && (!sections || section == "[OPTIONS]")) {
      const std::string key = vb::UCase(line);
      if (holds(key, "REPORT")) {
        if (holds(key, "REPORT_START_DATE"))
          line = "REPORT_START_DATE    " + vb::Format(begin, "mm/dd/yyyy");
        else if (holds(key, "REPORT_START_TIME"))
          line = "REPORT_START_TIME    " + vb::Format(begin, "hh:mm:ss");
      } else if (holds(key, "START_DATE")) {
        line = "START_DATE           " + vb::Format(begin, "mm/dd/yyyy");
      } else if (holds(key, "START_TIME")) {
        line = "START_TIME           " + vb::Format(begin, "hh:mm:ss");
      }
      if (holds(vb::UCase(line), "END_DATE")) line = "END_DATE             " + vb::Format(end, "mm/dd/yyyy");
      if (holds(vb::UCase(line), "END_TIME")) line = "END_TIME             00:00:00";
    }
    out.push_back(line);
  }
  return out;
}

void ShellSwmm(ModelHost& host, ShellArgs& a, SwmmEngine& engine) {
  try {
    shellEntry(host, a);
    ++a.EndDay;  // the simulation runs to the midnight after the end day
    const std::string input = modelPath(host, a.shift1);
    if (input.empty() || !vb::fileExists(input)) {
      a.Error = "Not found: " + input;
      return;
    }
    const std::string folder = ParentFolder(input);
    std::string base = FileNameOnly(input);
    if (vb::InStr(base, ".") > 0) base = vb::Left(base, vb::InStr(base, ".") - 1);
    writeModelLines(input, rewriteSwmmInput(readModelLines(input), a.BeginDay, a.EndDay));
    const std::string report = folder + base + ".rpt";
    const std::string output = folder + base + ".out";
    // An engine that fails stops before it writes its results: the last run's file would be read
    // as this run's.
    std::error_code kept;
    std::filesystem::remove(output, kept);
    if (kept) {
      a.Error = "SWMM: the results of the last run, " + output + ", cannot be removed: " + kept.message();
      return;
    }
    host.log("Working... " + base + kCrLf);
    host.log("SWMM " + engine.version() + kCrLf);
    host.doEvents();
    std::string console;
    const int code = engine.run(input, report, output, console);
    host.log(console);
    if (code != 0 && !host.BatchMode) {
      std::string why;
      host.processes->startDetached(textEditorCommand(report), why);
    }
    host.caption(FileNameOnly(input) + ": " + base);
    host.log(std::string("Finished") + kCrLf);
    if (code != 0) {
      const std::string said =
          vb::fileExists(report) ? firstReportError(vb::readAllBytes(report)) : std::string();
      a.Error = "SWMM:  ... SWMM Error# " + vb::CStr(code) + (said.empty() ? std::string() : ". " + said) +
                (vb::fileExists(report) ? " (report " : " (no report written: ") + report + ")";
    }
  } catch (const std::exception& e) {
    a.Error = "SWMM: " + vb::describe(e);
  }
}

}  // namespace fw::models
