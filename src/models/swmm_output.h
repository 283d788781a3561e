#pragma once
// The SWMM 5 binary results file (.out), read where it lies: the counts from its opening and
// closing records, then single values by period and object. GetSWMM turns one variable of one
// object into the staging rows of "computeIn.txt".
//
// Layout (little-endian 4-byte integers and floats, 8-byte date):
//   opening: magic, version, flow units, subcatchments, nodes, links, pollutants
//   IDs, then at input start the object properties: (subcatchments + 2) + (3 nodes + 4) +
//   (5 links + 6) words, then per kind its variable count and codes (subcatchment, node, link,
//   system), then the start date (days since 30 Dec 1899) and the report step (seconds)
//   just before output start
//   results from output start: per period its own date (8 bytes) and the values of every
//   subcatchment, node, link and the system, each object's variables in turn. The period's date
//   is the time its values stand for: the start date and step do not give it when the step is
//   not whole minutes or the report starts off the step's grid
//   closing: ID start, input start, output start, periods, error code, magic
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vb/date.h"

namespace fw::models {

inline constexpr int32_t kSwmmMagic = 516114522;

// The element kinds of a results file, in the engine's order and under the names its output API
// gives them (SMO_subcatch, SMO_node, SMO_link, SMO_sys).
enum class SwmmElementType : int32_t { subcatch = 0, node = 1, link = 2, sys = 3 };

class SwmmOutFile {
 public:
  SwmmOutFile() = default;
  ~SwmmOutFile();
  SwmmOutFile(const SwmmOutFile&) = delete;
  SwmmOutFile& operator=(const SwmmOutFile&) = delete;

  // OpenSwmmOutFile: 0 when the file is open and its counts read; 1 when it is not a usable
  // results file (shorter than 56 bytes, the two magic numbers differ, SWMM ended with an error,
  // no periods, a count or offset that does not fit in the file's length, a start date that is no
  // date); the file is then closed and openError() says why. Nothing is allocated by what the file
  // declares.
  int32_t open(const std::string& path);
  // Why the last open refused the file ("" after an open that succeeded): missing or unreadable,
  // too short or cut short, a run that ended with an error, a run with no periods, a damaged count.
  const std::string& openError() const { return openError_; }
  void close();
  bool isOpen() const { return fd_ >= 0; }

  // GetSwmmResult: the value of a variable of an object in a period (1 to periods). True when it
  // was read; false for a kind other than 0 to 3 (the value is then 0). A read past the file's
  // end raises "Input past end of file".
  bool value(int32_t kind, int32_t element, int32_t variable, int32_t period, float& out) const;
  // The same variable over every period, one value each, into out (resized); with dates, each
  // period's own date beside it.
  void series(int32_t kind, int32_t element, int32_t variable, std::vector<float>& out,
              std::vector<double>* dates = nullptr) const;
  // The element and variable exist in this file (the system has one element, 0).
  bool inRange(int32_t kind, int32_t element, int32_t variable) const;
  // Byte offset of a value (the kind and indexes are not checked here).
  int64_t offsetOf(int32_t kind, int32_t element, int32_t variable, int32_t period) const;

  int32_t periods = 0, flowUnits = 0, version = 0;
  int32_t subcatchments = 0, nodes = 0, links = 0, pollutants = 0;
  int32_t subcatchmentVars = 0, nodeVars = 0, linkVars = 0, systemVars = 0;
  int32_t inputStart = 0, outputStart = 0;
  double startDate = 0;    // day number of the simulation start
  int32_t reportStep = 0;  // seconds
  int64_t bytesPerPeriod = 0;

 private:
  int64_t valueIndex(int32_t kind, int32_t element, int32_t variable) const;
  int32_t refuse(std::string why);
  int fd_ = -1;
  int64_t length_ = 0;
  std::string openError_;
};

// A GET-SWMM request from the line: shift1 the results file, formula1 "kind=..,element=..,
// variable=..".
struct SwmmRequest {
  std::string file;
  int32_t kind = 0, element = 0, variable = 0;
};

// The flow units of a results file by their code (0 "CFS" to 5 "MLD"); "" for another code.
std::string swmmFlowUnitsName(int32_t code);

// GetSWMM over the line's window: the staging text of the request (the "SWMM:" line, the file's
// summary and one row per period dated from firstTime to lastTime, each at the period's own
// date), or an empty text with error set; also when no period lies in the window (a file of
// another run, or a damaged start date or report step). A file that could not be opened gives
// "GetSWMM open error: " and the file in error and the file's own trouble in reason.
struct SwmmRows {
  std::string text;
  std::string error;
  std::string reason;
  int32_t flowUnits = -1;  // the file's flow units code; -1 when the file was not read
};
SwmmRows getSwmmRows(const std::string& file, const std::string& formula1, vb::VbDate firstTime,
                     vb::VbDate lastTime);

}  // namespace fw::models
