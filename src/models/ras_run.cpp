#include "models/ras_run.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

#include "common/date_stamp.h"
#include "common/paths.h"
#include "common/text.h"
#include "models/model_files.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"

namespace fw::models {

namespace {

namespace fs = std::filesystem;

const char* const kNoRestartFile =
    "No 2400 rst file found.  Run Ras manually with run option output 24 hotstart first.";
// The start time of a plan run that takes no restart file: five minutes into the begin day.
const char* const kColdStartTime = "0005";
// Restart files older than this many days before the begin day are deleted on request.
constexpr int32_t kOldRestartDays = 7;

std::string upperFormat(vb::VbDate d, const char* pattern) {
  return vb::UCase(vb::Format(d, pattern));
}

// "03JAN2026 2400" as HEC-RAS writes it into a restart file's name.
bool readRestartStamp(const std::string& stamp, RestartFile& r) {
  if (stamp.size() != 14 || stamp[9] != ' ') return false;
  const std::optional<vb::VbDate> when = readDateStamp(stamp.substr(0, 9), stamp.substr(10, 4));
  if (!when) return false;
  r.when = *when;
  r.dateText = stamp.substr(0, 9);
  r.timeText = stamp.substr(10, 4);
  return true;
}

std::vector<std::string> folderNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

// Any file named "<plan>.*.rst", whatever stands between.
bool anyRestartName(const std::vector<std::string>& names, const std::string& plan) {
  const std::string head = vb::UCase(plan + ".");
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
    return n.size() > head.size() + 4 && vb::UCase(n.substr(0, head.size())) == head &&
           vb::UCase(vb::Right(n, 4)) == ".RST";
  });
}

// The version folder after "HEC-RAS" in the program's path ("6.5").
std::string rasVersion(const std::string& command) {
  const std::string upper = vb::UCase(command);
  for (const char* marker : {"\\HEC-RAS\\", "/HEC-RAS/"}) {
    const int at = vb::InStr(upper, marker);
    if (at == 0) continue;
    std::string rest = vb::Mid(command, at + 9);
    const size_t end = rest.find_first_of("\\/");
    return end == std::string::npos ? rest : rest.substr(0, end);
  }
  return std::string();
}

// From n hours before the peak to 3 n hours after it, but not past the end day.
void peakWindow(vb::VbDate peakTime, const RasOptions& o, SimulationWindow& w, int32_t endDay) {
  const double n = o.peakHours / 24.0;
  w.start = peakTime - n;
  w.end = std::min(peakTime + 3 * n, static_cast<vb::VbDate>(endDay));
}

// The hot start's window: around the peak and around now as the options ask, and the newest
// restart file at or before its start (else the oldest one).
void hotstartWindow(const RasOptions& o, const RasWindowInputs& in, RasWindowChoice& c) {
  SimulationWindow& w = c.window;
  if (o.peak) {
    if (in.peakFlowValue == 0) c.peakFlowTime = in.beginDay;
    peakWindow(c.peakFlowTime, o, w, in.endDay);
    if (in.peakFlowValue == 0) w.start = in.beginDay;
    c.beginDay = vb::CLng(w.start - 0.5);
    c.endDay = vb::CLng(w.end + 0.5);
  }
  if (o.now) {
    w.start = in.runTime - o.nowBack / 24.0;
    w.end = in.runTime + o.nowAhead / 24.0;
    w.endDay = static_cast<int32_t>(vb::Int(w.end));
    w.endTimeText = "," + vb::Format(w.end, "hh00");
  }
  for (size_t i = 0; i < in.restarts.size(); ++i) {
    const RestartFile& r = in.restarts[i];
    if (r.when > w.start) continue;
    c.restart = i;
    w.startDateText = r.dateText;
    w.startTimeText = r.timeText;
  }
  if (!c.restart && !in.restarts.empty()) c.restart = 0;
  if (o.deleteOldRestarts) {
    // The file the run starts from stays, however old.
    for (size_t i = 0; i < in.restarts.size(); ++i)
      if (c.restart != i && vb::Int(in.restarts[i].when) < c.beginDay - kOldRestartDays)
        c.oldRestarts.push_back(in.restarts[i].name);
  }
  if (!c.restart)
    c.log.push_back("Missing .RST: " + vb::Format(static_cast<vb::VbDate>(c.beginDay), "ddMMMyyyy"));
  else
    c.log.push_back("Hotstart: " + in.restarts[*c.restart].name);
}

// The project's current plan (without that line, the last line read names it); empty with the
// line's error when the project or the plan is missing.
fs::path findPlan(const std::string& project, std::string& stem, ShellArgs& a) {
  if (project.empty() || !vb::fileExists(project)) {
    a.Error = "Not found: " + project;
    return {};
  }
  std::string planLine;
  for (const std::string& line : readModelLines(project)) {
    planLine = line;
    if (holds(line, "Current Plan")) break;
  }
  stem = vb::Left(project, vb::InStr(vb::UCase(project), ".PRJ"));  // with its dot
  const std::string plan = stem + vb::Trim(vb::Mid(planLine, vb::InStr(planLine, "=") + 1));
  const fs::path planPath = findCaseBlind(plan);
  if (!vb::fileExists(planPath)) {
    a.Error = "Not found: " + plan;
    return {};
  }
  return planPath;
}

// The files the options name for deletion (a HEC-DSS file with its catalogue).
void deleteNamedFiles(const std::string& folder, const RasOptions& o) {
  for (const std::string& name : o.deletes) {
    const std::string file = folder + name;
    removeCaseBlind(file);
    if (vb::UCase(vb::Right(file, 4)) == ".DSS") removeCaseBlind(vb::Left(file, vb::Len(file) - 4) + ".DSC");
  }
}

// The plan's date line rewritten, and its flow file pointed at the restart file.
void rewritePlanFiles(ModelHost& host, const fs::path& planPath, const std::string& stem, const RasOptions& o,
                      const SimulationWindow& w, const RestartFile* restart) {
  std::string flowName;
  writeModelLines(planPath, rewritePlan(readModelLines(planPath), simulationDateLine(o, w), flowName));
  if (restart == nullptr) return;
  const std::string flow = stem + flowName;
  const fs::path flowPath = findCaseBlind(flow);
  if (vb::fileExists(flowPath))
    writeModelLines(flowPath, rewriteFlow(readModelLines(flowPath), restart->name));
  else
    host.log("Missing: " + flow + kCrLf);
}

// RAS Mapper brought up and its window kept as a picture in the program folder.
void mapperPicture(ModelHost& host, RasController& controller, const RasSystem& ras) {
  controller.openRasMapper();
  host.doEvents();
  controller.showRasMapper();
  host.doEvents();
  host.sleepMs(1000);
  const fs::path picture = host.programFolder / "RasMapperPic.png";
  std::string why = kNoWindowCapture;
  if (ras.capture && ras.capture(picture.string(), "RAS Mapper", why)) {
    fs::copy_file(picture,
                  host.programFolder / ("RasMapperPic" + vb::Format(host.now(), "yyyymmdd_hhmm") + ".png"),
                  fs::copy_options::overwrite_existing);
  } else {
    host.log(why + kCrLf);
    host.errorLine("Ras: " + why);
  }
}

// The computation, through HEC-RAS's controller of the command's version.
void computePlan(ModelHost& host, const ShellArgs& a, const RasSystem& ras, const std::string& project,
                 const RasOptions& o) {
  const std::string version = rasVersion(a.Command);
  std::unique_ptr<RasController> controller = ras.controller ? ras.controller(version) : nullptr;
  if (!controller) throw vb::Error(vb::err::InvalidProcedureCall, kNoRasController);
  controller->openProject(project);
  host.caption("Shell Ras " + version + " " + controller->description());
  if (vb::Val(a.base1) != 0 && !host.BatchMode)
    controller->show();
  else
    controller->hide();
  host.log("Working... ");
  const vb::VbDate started = host.now();
  std::vector<std::string> messages;
  controller->computeCurrentPlan(messages);
  const int64_t seconds = std::llround((host.now() - started) * 86400.0);
  host.log((messages.empty() ? std::string() : messages.back()) +
           vb::Str(static_cast<int32_t>(seconds / 60)) + ":" + vb::CStr(static_cast<int32_t>(seconds % 60)) +
           kCrLf);
  if (o.mapperPicture) mapperPicture(host, *controller, ras);
  controller->closeProject();
  controller->quit();
}

}  // namespace

RasOptions parseRasOptions(const std::string& formula1) {
  RasOptions o;
  for (const std::string& item : optionItems(formula1)) {
    if (holds(item, "DELETE.")) {
      if (holds(item, ".RST"))
        o.deleteOldRestarts = true;
      else
        o.deletes.push_back(vb::Mid(item, vb::InStr(item, ".") + 1));
    } else if (item == "HOTSTART") {
      o.hotstart = true;
    } else if (vb::Left(item, 4) == "PEAK") {
      o.peak = true;
      o.peakHours = vb::Int(std::fabs(vb::Val(vb::Mid(item, 5))));
    } else if (vb::Left(item, 3) == "NOW") {
      o.now = true;
      const std::string hours = vb::Mid(item, 4);
      const int dash = vb::InStr(hours, "-");
      o.nowBack = vb::Val(dash > 0 ? vb::Left(hours, dash - 1) : hours);
      o.nowAhead = dash > 0 ? vb::Val(vb::Mid(hours, dash + 1)) : 0;
    } else if (item == "RASMAPPERPIC") {
      o.mapperPicture = true;
    } else if (item == "SHOWRAS") {
      o.showRas = true;
    }
  }
  return o;
}

std::vector<RestartFile> restartFiles(const std::vector<std::string>& names,
                                      const std::string& planFileName) {
  std::vector<RestartFile> files;
  const std::string head = vb::UCase(planFileName + ".");
  for (const std::string& name : names) {
    if (name.size() <= head.size() + 4 || vb::UCase(name.substr(0, head.size())) != head) continue;
    if (vb::UCase(vb::Right(name, 4)) != ".RST") continue;
    RestartFile r;
    r.name = name;
    if (readRestartStamp(name.substr(head.size(), name.size() - head.size() - 4), r)) files.push_back(r);
  }
  std::stable_sort(files.begin(), files.end(),
                   [](const RestartFile& a, const RestartFile& b) { return a.when < b.when; });
  return files;
}

std::string simulationDateLine(const RasOptions& o, const SimulationWindow& w) {
  const std::string line = "Simulation Date=";
  if (!o.peak)
    return line + w.startDateText + "," + w.startTimeText + "," + upperFormat(w.endDay, "ddMMMyyyy") +
           w.endTimeText;
  if (o.hotstart)
    return line + w.startDateText + "," + w.startTimeText + "," + upperFormat(w.end, "ddMMMyyyy,hh00");
  return line + upperFormat(w.start, "ddMMMyyyy,hhmm") + "," + upperFormat(w.end, "ddMMMyyyy,hh00");
}

std::vector<std::string> rewritePlan(const std::vector<std::string>& lines, const std::string& dateLine,
                                     std::string& flowFile) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string& line : lines) {
    if (holds(line, "Flow File=")) flowFile = vb::Trim(vb::Mid(line, vb::InStr(line, "=") + 1));
    out.push_back(holds(line, "Simulation Date=") ? dateLine : line);
  }
  return out;
}

std::vector<std::string> rewriteFlow(const std::vector<std::string>& lines, const std::string& restartName) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string& line : lines) {
    if (holds(line, "Use Restart="))
      out.push_back("Use Restart= -1");
    else if (holds(line, "Restart Filename="))
      out.push_back("Restart Filename=" + restartName);
    else
      out.push_back(line);
  }
  return out;
}

bool isRasCommand(const std::string& command) {
  const std::string upper = vb::UCase(command);
  return holds(upper, "\\RAS.EXE") || holds(upper, "/RAS.EXE");
}

RasWindowChoice chooseRasWindow(const RasOptions& o, const RasWindowInputs& in) {
  RasWindowChoice c;
  c.beginDay = in.beginDay;
  c.endDay = in.endDay;
  c.peakFlowTime = in.peakFlowTime;
  c.window.start = in.beginDay;
  c.window.endDay = in.endDay;
  if (o.hotstart) {
    hotstartWindow(o, in, c);
  } else if (o.peak) {
    if (in.peakFlowValue == 0) {
      c.log.push_back("Missing peak flow date.");
      c.peakFlowTime = in.beginDay;
    }
    peakWindow(c.peakFlowTime, o, c.window, in.endDay);
    c.window.start = std::max(c.window.start, static_cast<vb::VbDate>(in.beginDay));
  }
  if (c.window.startDateText.empty()) {
    // No restart file set the start: the plan starts on the begin day.
    c.window.startDateText = upperFormat(c.beginDay, "ddMMMyyyy");
    c.window.startTimeText = kColdStartTime;
  }
  return c;
}

void rasRun(ModelHost& host, ShellArgs& a, const RasSystem& ras) {
  const std::string project = modelPath(host, a.shift1);
  std::string stem;
  const fs::path planPath = findPlan(project, stem, a);
  if (planPath.empty()) return;
  const std::string folder = ParentFolder(project);
  const RasOptions o = parseRasOptions(a.formula1);
  deleteNamedFiles(folder, o);

  RasWindowInputs in;
  in.beginDay = a.BeginDay;
  in.endDay = a.EndDay;
  in.peakFlowValue = host.PeakFlowValue;
  in.peakFlowTime = host.PeakFlowTime;
  in.runTime = host.RunDateTime;
  if (o.hotstart) {
    const std::vector<std::string> names = folderNames(planPath.parent_path());
    if (!anyRestartName(names, planPath.filename().string())) {
      host.tell(kNoRestartFile);
      return;
    }
    in.restarts = restartFiles(names, planPath.filename().string());
  }
  const RasWindowChoice c = chooseRasWindow(o, in);
  a.BeginDay = c.beginDay;
  a.EndDay = c.endDay;
  host.PeakFlowTime = c.peakFlowTime;
  for (const std::string& name : c.oldRestarts) removeCaseBlind(folder + name);
  for (const std::string& line : c.log) host.log(line + kCrLf);

  rewritePlanFiles(host, planPath, stem, o, c.window, c.restart ? &in.restarts[*c.restart] : nullptr);
  computePlan(host, a, ras, project, o);
  if (o.showRas) {
    std::vector<std::string> argv = splitCommandLine(a.Command);
    argv.push_back(project);
    std::string why;
    if (!host.processes->startDetached(argv, why))
      throw vb::Error(vb::err::FileNotFound, (argv.empty() ? std::string() : argv[0]) + ": " + why);
  }
}

}  // namespace fw::models
