// A stand-in for the EPA SWMM 5 engine library, with the entry points the program calls, for the
// tests. It behaves as the engine does where the program depends on it:
// - it reads the [OPTIONS] keywords in any case (the dates, the report start, the report step,
//   the flow units);
// - it writes its progress on standard output, with backspaces and without ending its last line;
// - it reports at the report steps counted from the simulation start, from the first at or after
//   the report start, each period with its own date, and writes as the start date one step before
//   the first period (or the simulation start, when the report starts within the first step);
// - a run that fails (FW_FAKE_SWMM_RESULT names its code) writes its error line into the report
//   ("ERROR <code>: " and FW_FAKE_SWMM_ERROR, or a text of its own) and no results file, leaving
//   any file of that name as it was.
// The results hold 1 subcatchment, 2 nodes and 1 link, their values those of the tests' results
// writer (FW_FAKE_SWMM_HEAD, when set, is added to every node value: a chain below datum). Each
// call is written to the file FW_FAKE_SWMM_CALLS names.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fakes/civil_days.h"

#include "support/swmm_out_writer.h"

namespace {

using fw::testing::daysFromCivil;

void record(const std::string& line) {
  const char* log = std::getenv("FW_FAKE_SWMM_CALLS");
  if (log == nullptr || *log == 0) return;
  std::ofstream out(log, std::ios::app);
  out << line << "\n";
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "mm/dd/yyyy" as a day number (days since 30 December 1899).
double dayOf(const std::string& date) {
  unsigned m = 0, d = 0;
  long y = 0;
  if (std::sscanf(date.c_str(), "%u/%u/%ld", &m, &d, &y) != 3) return 0;
  return static_cast<double>(daysFromCivil(y, m, d) + 25569);
}

// "hh:mm:ss" (or "hh:mm") as seconds.
long secondsOf(const std::string& time) {
  int h = 0, m = 0, s = 0;
  std::sscanf(time.c_str(), "%d:%d:%d", &h, &m, &s);
  return h * 3600L + m * 60L + s;
}

int32_t flowUnitsOf(const std::string& name) {
  static const char* const kNames[] = {"CFS", "GPM", "MGD", "CMS", "LPS", "MLD"};
  for (int32_t k = 0; k < 6; ++k)
    if (upper(name) == kNames[k]) return k;
  return 0;
}

void console(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

extern "C" {

int swmm_getVersion() {
  return 52004;
}

int swmm_run(const char* input, const char* report, const char* output) {
  record(std::string("run ") + input + "|" + report + "|" + output);
  console("\n o  Retrieving project data");
  std::ifstream in(input);
  if (!in) return 303;  // SWMM's "cannot open input file"
  std::ofstream rpt(report, std::ios::binary);
  rpt << "\n  Fake SWMM 5 engine\n";
  std::string line, section;
  std::string startDate, startTime = "00:00:00", endDate, endTime = "00:00:00", step = "00:15:00";
  std::string reportDate, reportTime, units = "CFS";
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') section = upper(line);
    if (section != "[OPTIONS]" || line.empty() || line[0] == '[' || line[0] == ';') continue;
    rpt << line << "\n";
    std::istringstream words(line);
    std::string key, value;
    words >> key >> value;
    key = upper(key);
    if (key == "START_DATE") startDate = value;
    if (key == "START_TIME") startTime = value;
    if (key == "END_DATE") endDate = value;
    if (key == "END_TIME") endTime = value;
    if (key == "REPORT_START_DATE") reportDate = value;
    if (key == "REPORT_START_TIME") reportTime = value;
    if (key == "REPORT_STEP") step = value;
    if (key == "FLOW_UNITS") units = value;
  }
  const char* configured = std::getenv("FW_FAKE_SWMM_RESULT");
  const int code = configured != nullptr && *configured != 0 ? std::atoi(configured) : 0;
  if (code != 0) {
    const char* said = std::getenv("FW_FAKE_SWMM_ERROR");
    rpt << "\n  ERROR " << code << ": "
        << (said != nullptr && *said != 0 ? said : "the fake engine was told to fail") << "\n";
    return code;
  }
  console("\n o  Simulating day: 0     hour:  0");
  console("\b\b\b\b\b\b\b\b\b\b\b\b\b\b1     hour: 0 ");
  console("\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\bSimulation complete           ");
  const double start = dayOf(startDate) + secondsOf(startTime) / 86400.0;
  const double end = dayOf(endDate) + secondsOf(endTime) / 86400.0;
  const double reportStart =
      reportDate.empty()
          ? start
          : dayOf(reportDate) + secondsOf(reportTime.empty() ? "00:00:00" : reportTime) / 86400.0;
  const long stepSeconds = secondsOf(step);
  if (stepSeconds <= 0) return 0;
  // The reported periods: the steps from the start at or after the report start, to the end.
  const long total = std::lround((end - start) * 86400.0);
  const long skipped = std::lround((std::max(reportStart, start) - start) * 86400.0);
  const long first = (skipped + stepSeconds - 1) / stepSeconds;
  const long last = total / stepSeconds;
  if (first < 1 && last < 1) return 0;
  const long from = std::max(first, 1L);
  fw::testing::SwmmOutSpec spec;
  spec.flowUnits = flowUnitsOf(units);
  spec.reportStep = static_cast<int32_t>(stepSeconds);
  spec.periods = static_cast<int32_t>(last - from + 1);
  // The start date written: the simulation start when the report starts within the first step,
  // else one step before the step the report start lies in (which is not always the step before
  // the first period).
  const double stepDays = stepSeconds / 86400.0;
  spec.startDate = start + stepDays > reportStart
                       ? start
                       : start + (std::floor((reportStart - start) / stepDays) - 1) * stepDays;
  spec.periodDate = [=](int32_t p) {
    return start + static_cast<double>((from + p - 1) * stepSeconds) / 86400.0;
  };
  const char* head = std::getenv("FW_FAKE_SWMM_HEAD");
  const float below = head != nullptr && *head != 0 ? static_cast<float>(std::atof(head)) : 0.0f;
  spec.value = [below](int32_t k, int32_t e, int32_t v, int32_t p) {
    return fw::testing::swmmTestValue(k, e, v, p) + (k == 1 ? below : 0.0f);
  };
  if (spec.periods > 0) fw::testing::writeSwmmOut(output, spec);
  console("\n o  Writing output report");
  return 0;
}

}  // extern "C"
