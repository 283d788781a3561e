#include "models/swmm_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"

namespace fw::models {

namespace {

constexpr int64_t kSmallestFile = 56;
constexpr int64_t kClosingBytes = 24;        // the closing record: six 4-byte numbers
constexpr int64_t kBlockBytes = 256 * 1024;  // the most a series read asks for at once
// The day numbers a date can have: 1 January 100 to 31 December 9999.
constexpr double kFirstDay = -657434;
constexpr double kLastDay = 2958465;

// Reads exactly n bytes at the offset; false when the file ends first.
bool readAt(int fd, int64_t offset, void* into, size_t n) {
  char* p = static_cast<char*>(into);
  while (n > 0) {
    const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

template <typename T>
T readValue(int fd, int64_t offset) {
  T v{};
  if (!readAt(fd, offset, &v, sizeof v)) vb::raise(vb::err::InputPastEndOfFile);
  return v;
}

}  // namespace

SwmmOutFile::~SwmmOutFile() {
  close();
}

void SwmmOutFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int32_t SwmmOutFile::refuse(std::string why) {
  close();
  openError_ = std::move(why);
  return 1;
}

int32_t SwmmOutFile::open(const std::string& path) {
  close();
  openError_.clear();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    const int failed = errno;
    return refuse(failed == ENOENT
                      ? std::string("the results file is missing")
                      : "the results file cannot be read (" + std::string(std::strerror(failed)) + ")");
  }
  // A file cut short keeps its opening but loses its closing record, so its last numbers are no
  // closing record: the two magic numbers differ, or the counts do not fit the file's length.
  const char* const kCut = "the results file is cut short or damaged";
  try {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return refuse("the results file cannot be read");
    if (st.st_size < kSmallestFile)
      return refuse("the results file is cut short: " + std::to_string(st.st_size) + " bytes, fewer than " +
                    std::to_string(kSmallestFile));
    length_ = st.st_size;
    inputStart = readValue<int32_t>(fd_, length_ - 20);
    outputStart = readValue<int32_t>(fd_, length_ - 16);
    periods = readValue<int32_t>(fd_, length_ - 12);
    const int32_t errorCode = readValue<int32_t>(fd_, length_ - 8);
    const int32_t closingMagic = readValue<int32_t>(fd_, length_ - 4);
    const int32_t openingMagic = readValue<int32_t>(fd_, 0);
    if (openingMagic != closingMagic)
      return refuse(std::string(kCut) + ": its closing record is missing, or it is no SWMM results file");
    if (errorCode != 0) return refuse("the SWMM run failed with error " + std::to_string(errorCode));
    if (periods <= 0) return refuse("the SWMM run reported no periods");
    version = readValue<int32_t>(fd_, 4);
    flowUnits = readValue<int32_t>(fd_, 8);
    subcatchments = readValue<int32_t>(fd_, 12);
    nodes = readValue<int32_t>(fd_, 16);
    links = readValue<int32_t>(fd_, 20);
    pollutants = readValue<int32_t>(fd_, 24);
    // Every count and offset is checked against the file's length before it is used: a damaged
    // file may declare anything.
    if (subcatchments < 0 || nodes < 0 || links < 0 || pollutants < 0 || inputStart < 0 || outputStart < 12 ||
        inputStart > length_ || outputStart > length_ - kClosingBytes)
      return refuse(std::string(kCut) + ": its counts or offsets do not fit its length");
    int64_t at = int64_t{inputStart} +
                 4 * ((int64_t{subcatchments} + 2) + (3 * int64_t{nodes} + 4) + (5 * int64_t{links} + 6));
    int32_t* counts[3] = {&subcatchmentVars, &nodeVars, &linkVars};
    for (int32_t* count : counts) {
      *count = readValue<int32_t>(fd_, at);
      if (*count < 0 || 4 * int64_t{*count} > length_)
        return refuse(std::string(kCut) + ": a variable count does not fit its length");
      at += 4 + 4 * int64_t{*count};
    }
    systemVars = readValue<int32_t>(fd_, at);
    startDate = readValue<double>(fd_, int64_t{outputStart} - 12);
    reportStep = readValue<int32_t>(fd_, int64_t{outputStart} - 4);
    if (systemVars < 0 || 4 * int64_t{systemVars} > length_)
      return refuse(std::string(kCut) + ": a variable count does not fit its length");
    if (!(startDate >= kFirstDay && startDate <= kLastDay) || reportStep <= 0)
      return refuse(std::string(kCut) + ": its start date or report step is no date or step");
    // Each product of a count and its variables is at most the file's length before they are added.
    int64_t values = systemVars;
    for (const int64_t product :
         {int64_t{subcatchments} * subcatchmentVars, int64_t{nodes} * nodeVars, int64_t{links} * linkVars}) {
      if (product > length_) return refuse(std::string(kCut) + ": its counts do not fit its length");
      values += product;
    }
    bytesPerPeriod = 8 + 4 * values;
    // The periods must lie in the file between the results' start and the closing record.
    if (int64_t{periods} > (length_ - kClosingBytes - outputStart) / bytesPerPeriod)
      return refuse(std::string(kCut) + ": it holds fewer periods than it declares");
  } catch (const vb::Error&) {
    return refuse(std::string(kCut) + ": a count points past its end");
  }
  return 0;
}

int64_t SwmmOutFile::valueIndex(int32_t kind, int32_t element, int32_t variable) const {
  const int64_t subs = int64_t{subcatchments} * subcatchmentVars;
  const int64_t nds = int64_t{nodes} * nodeVars;
  const int64_t lks = int64_t{links} * linkVars;
  switch (static_cast<SwmmElementType>(kind)) {
    case SwmmElementType::subcatch:
      return int64_t{element} * subcatchmentVars + variable;
    case SwmmElementType::node:
      return subs + int64_t{element} * nodeVars + variable;
    case SwmmElementType::link:
      return subs + nds + int64_t{element} * linkVars + variable;
    default:
      return subs + nds + lks + variable;
  }
}

int64_t SwmmOutFile::offsetOf(int32_t kind, int32_t element, int32_t variable, int32_t period) const {
  return int64_t{outputStart} + int64_t{period - 1} * bytesPerPeriod + 8 +
         4 * valueIndex(kind, element, variable);
}

bool SwmmOutFile::inRange(int32_t kind, int32_t element, int32_t variable) const {
  switch (static_cast<SwmmElementType>(kind)) {
    case SwmmElementType::subcatch:
      return element >= 0 && element < subcatchments && variable >= 0 && variable < subcatchmentVars;
    case SwmmElementType::node:
      return element >= 0 && element < nodes && variable >= 0 && variable < nodeVars;
    case SwmmElementType::link:
      return element >= 0 && element < links && variable >= 0 && variable < linkVars;
    case SwmmElementType::sys:
      return element == 0 && variable >= 0 && variable < systemVars;
    default:
      return false;
  }
}

bool SwmmOutFile::value(int32_t kind, int32_t element, int32_t variable, int32_t period, float& out) const {
  out = 0;
  if (kind < static_cast<int32_t>(SwmmElementType::subcatch) ||
      kind > static_cast<int32_t>(SwmmElementType::sys))
    return false;
  out = readValue<float>(fd_, offsetOf(kind, element, variable, period));
  return true;
}

void SwmmOutFile::series(int32_t kind, int32_t element, int32_t variable, std::vector<float>& out,
                         std::vector<double>* dates) const {
  out.resize(static_cast<size_t>(periods));
  if (dates) dates->resize(static_cast<size_t>(periods));
  const int64_t valueAt = 8 + 4 * valueIndex(kind, element, variable);  // within a period
  if (bytesPerPeriod > kBlockBytes / 16) {
    // Periods too long to read several at once: one read a value (and one a date).
    int64_t at = outputStart;
    for (size_t p = 0; p < out.size(); ++p) {
      out[p] = readValue<float>(fd_, at + valueAt);
      if (dates) (*dates)[p] = readValue<double>(fd_, at);
      at += bytesPerPeriod;
    }
    return;
  }
  // Short periods: one read brings the value (and date) of many periods.
  const int64_t perRead = kBlockBytes / bytesPerPeriod;
  std::vector<char> block(static_cast<size_t>(perRead * bytesPerPeriod));
  for (int64_t p = 0; p < periods; p += perRead) {
    const int64_t n = std::min<int64_t>(perRead, periods - p);
    if (!readAt(fd_, outputStart + p * bytesPerPeriod, block.data(),
                static_cast<size_t>((n - 1) * bytesPerPeriod + valueAt + 4)))
      vb::raise(vb::err::InputPastEndOfFile);
    for (int64_t k = 0; k < n; ++k) {
      const char* period = block.data() + k * bytesPerPeriod;
      std::memcpy(&out[static_cast<size_t>(p + k)], period + valueAt, sizeof(float));
      if (dates) std::memcpy(&(*dates)[static_cast<size_t>(p + k)], period, sizeof(double));
    }
  }
}

namespace {

// The value after the first "=" of a request item (the whole item without one).
std::string itemValue(const std::string& item) {
  const int eq = vb::InStr(item, "=");
  return vb::Trim(eq > 0 ? vb::Mid(item, eq + 1) : item);
}

// The element kind a request names; a subcatchment unless it names another (a later name wins).
int32_t kindOf(const std::string& text) {
  const std::string t = vb::UCase(text);
  SwmmElementType kind = SwmmElementType::subcatch;
  if (vb::InStr(t, "NODE") > 0) kind = SwmmElementType::node;
  if (vb::InStr(t, "LINK") > 0) kind = SwmmElementType::link;
  if (vb::InStr(t, "SYSTEM") > 0) kind = SwmmElementType::sys;
  return static_cast<int32_t>(kind);
}

// What Print writes for a number between others: a blank before it when not negative, one after.
std::string printed(double v) {
  return vb::PrintNumber(v);
}
std::string printedSingle(float v) {
  return vb::StrSingle(v) + " ";
}

// A period's date as the messages give it; a date no calendar holds is said as a number.
std::string dateText(vb::VbDate d) {
  return d >= kFirstDay && d <= kLastDay ? vb::Format(d, "yyyy-mm-dd hh:mm") : vb::PrintNumber(d);
}

}  // namespace

std::string swmmFlowUnitsName(int32_t code) {
  static constexpr const char* kNames[] = {"CFS", "GPM", "MGD", "CMS", "LPS", "MLD"};
  return code >= 0 && code < 6 ? kNames[code] : "";
}

SwmmRows getSwmmRows(const std::string& file, const std::string& formula1, vb::VbDate firstTime,
                     vb::VbDate lastTime) {
  SwmmRows r;
  SwmmOutFile out;
  if (out.open(file) != 0) {
    r.error = "GetSWMM open error: " + file;
    r.reason = out.openError();
    return r;
  }
  r.flowUnits = out.flowUnits;
  const std::vector<std::string> items = vb::Split(formula1, ",");
  if (items.size() < 3) {
    r.error = "  " + formula1 + "  ...insufficient data.";
    return r;
  }
  const int32_t kind = kindOf(itemValue(items[0]));
  const int32_t element = static_cast<int32_t>(vb::Int(vb::Val(itemValue(items[1]))));
  const int32_t variable = static_cast<int32_t>(vb::Int(vb::Val(itemValue(items[2]))));
  // An index beyond the file's counts would read another object's values, or past the end.
  if (!out.inRange(kind, element, variable)) {
    r.error = "GetSWMM: index out of range: " + formula1;
    return r;
  }
  std::vector<float> values;
  std::vector<double> dates;
  out.series(kind, element, variable, values, &dates);
  // Each period at its own date, to the second. Periods outside the line's window are none of
  // its values: before it, the days of a longer simulation (or of an earlier run); far after it,
  // a damaged date.
  std::string rows;
  rows.reserve(values.size() * 32);
  size_t kept = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const vb::VbDate t = vb::roundToSecond(dates[i]);
    if (!(t >= firstTime && t <= lastTime)) continue;
    const bool seconds = std::fabs(t * 1440 - std::round(t * 1440)) * 60 >= 0.5;
    rows += "Z\t" + vb::Format(t, seconds ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd hh:mm") + "\t" +
            printedSingle(values[i]) + "\t0\n";
    ++kept;
  }
  if (kept == 0) {
    const vb::VbDate first = vb::roundToSecond(dates.front()), last = vb::roundToSecond(dates.back());
    if (!(first <= lastTime))
      r.error = "GetSWMM: the first period of " + file + " is dated " + dateText(first) +
                ", after the line's last time " + dateText(lastTime) +
                ": its start date or report step is damaged.";
    else if (last < firstTime)
      r.error = "GetSWMM: the last period of " + file + " is dated " + dateText(last) +
                ", before the line's first time " + dateText(firstTime) +
                ": the file holds the results of another run.";
    else
      r.error = "GetSWMM: no period of " + file + " lies between " + dateText(firstTime) + " and " +
                dateText(lastTime) + ": its dates are damaged.";
    return r;
  }
  r.text = "SWMM: " + formula1 + "\n";
  r.text += "Outfile: periods=" + printed(out.periods) + ", units=" + printed(out.flowUnits) +
            ", subcatches=" + printed(out.subcatchments) + ", nodes=" + printed(out.nodes) +
            ", links=" + printed(out.links) + ", polluts=" + printed(out.pollutants) +
            ", StartDate=" + printed(out.startDate) + ", ReportStep=" + printed(out.reportStep) + "\n";
  r.text += rows;
  return r;
}

}  // namespace fw::models
