#include "models/model_services.h"

#include "common/time_zone.h"
#include "compute/staging_file.h"
#include "models/dss_store.h"
#include "models/hms_run.h"
#include "models/model_host.h"
#include "models/ressim_run.h"
#include "models/shell_program.h"
#include "models/swmm_output.h"
#include "platform/vb/strings.h"
#include "session/session.h"
#include "session/source_call.h"
#include "session/window_choices.h"

namespace fw {

namespace models {

namespace {

ShellArgs argsOf(const ShellCall& c) {
  ShellArgs a;
  a.Command = c.Command;
  a.Parameter = c.Parameter;
  a.BeginDay = c.BeginDay;
  a.EndDay = c.EndDay;
  a.base1 = c.Triples[1].base;
  a.shift1 = c.Triples[1].shift;
  a.formula1 = c.Triples[1].formula;
  return a;
}

// What the runner changed goes back to the line and the session.
void takeBack(Session& s, const ModelHost& host, const ShellArgs& a, ShellCall& c) {
  c.Command = a.Command;
  c.BeginDay = a.BeginDay;
  c.EndDay = a.EndDay;
  c.Error = a.Error;
  s.setup.ShellTimeoutMinutes = host.ShellTimeoutMinutes;
  s.run.PeakFlowTime = host.PeakFlowTime;
}

template <typename Runner>
void runWithHost(Session& s, ShellCall& c, Runner run) {
  ModelHost host = modelHost(s);
  ShellArgs a = argsOf(c);
  run(host, a);
  takeBack(s, host, a, c);
}

}  // namespace

ModelHost modelHost(Session& s) {
  ModelHost h;
  h.processes = s.processes.get();
  h.programFolder = s.programFolder;
  h.BatchMode = s.run.BatchMode;
  h.RealtimeMode = s.run.RealtimeMode;
  const WindowChoices w = windowChoices(s);
  h.historyBegin = w.beginDate;
  h.historyEnd = w.endDate;
  h.RunDateTime = s.run.RunDateTime;
  h.now = [&s] { return s.clock.now(); };
  h.sleepMs = [&s](int ms) { s.clock.sleepMs(ms); };
  h.TZHours = TZOffset(s.clock, h.TZDaylight);
  h.ShellTimeoutMinutes = s.setup.ShellTimeoutMinutes;
  h.HmsProgram = s.setup.HecHmsProgram;
  h.ResSimProgram = s.setup.HecResSimProgram;
  h.PeakFlowValue = s.run.PeakFlow;
  h.PeakFlowTime = s.run.PeakFlowTime;
  h.log = [&s](const std::string& text) { logPaneText(s, text); };
  h.errorLine = [&s](const std::string& text) { s.errlog.writeLine(text); };
  h.setLastError = [&s](const std::string& text) { s.run.LastError = text; };
  h.caption = [&s](const std::string& text) { showCaption(s, text); };
  h.messageBox = [&s](const std::string& text) { s.ui.msgBox(text); };
  h.doEvents = [&s] { s.ui.doEvents(); };
  h.stopRequested = [&s] { return s.run.StopRequested.load(); };
  // The next download opens a session of its own.
  h.closeInternet = [&s] { s.services.internet->close(); };
  return h;
}

void ModelRunners::ShellHms(Session& s, ShellCall& c) {
  runWithHost(s, c, [](ModelHost& h, ShellArgs& a) { models::ShellHms(h, a); });
}

void ModelRunners::ShellResSim(Session& s, ShellCall& c) {
  runWithHost(s, c, [](ModelHost& h, ShellArgs& a) { models::ShellResSim(h, a); });
}

void ModelRunners::ShellSwmm(Session& s, ShellCall& c) {
  SwmmEngine& e = engine(s);
  runWithHost(s, c, [&e](ModelHost& h, ShellArgs& a) { models::ShellSwmm(h, a, e); });
}

void ModelRunners::ShellProgram(Session& s, ShellCall& c) {
  runWithHost(s, c, [this](ModelHost& h, ShellArgs& a) { models::ShellProgram(h, a, ras); });
}

SwmmEngine& ModelRunners::engine(Session& s) {
  if (swmm) return *swmm;
  const std::string name =
      s.setup.SwmmLibrary.empty() ? std::string(kDefaultSwmmLibrary) : s.setup.SwmmLibrary;
  if (!library_ || library_->name() != name) library_ = std::make_unique<SwmmLibrary>(name);
  return *library_;
}

namespace {

// The flow units code a site's unit names (-1 for none), and whether it is a length of the US
// (feet) or the metric (metres) system: a SWMM file reports depths and heads in the system of
// its flow units.
struct SiteUnit {
  int32_t flowUnits = -1;
  int metric = -1;  // 0 US, 1 metric, -1 neither
};
SiteUnit siteUnitOf(const std::string& unitText) {
  const std::string u = vb::LCase(vb::Trim(unitText));
  static constexpr const char* kFlows[] = {"cfs", "gpm", "mgd", "cms", "lps", "mld"};
  for (int32_t k = 0; k < 6; ++k)
    if (u == kFlows[k]) return {k, k >= 3 ? 1 : 0};
  if (u == "m3/s") return {3, 1};
  if (u == "l/s") return {4, 1};
  if (u == "ft" || u == "feet") return {-1, 0};
  if (u == "m" || u == "meters" || u == "metres") return {-1, 1};
  return {};
}

// A file whose units are not the site's: the values are stored as the file gives them, and the
// user is told which units they are in.
std::string unitsMismatch(const std::string& file, int32_t flowUnits, const std::string& unitText) {
  const std::string name = swmmFlowUnitsName(flowUnits);
  const SiteUnit site = siteUnitOf(unitText);
  if (name.empty()) return std::string();
  const int fileMetric = flowUnits >= 3 ? 1 : 0;
  const bool differs =
      site.flowUnits >= 0 ? site.flowUnits != flowUnits : site.metric >= 0 && site.metric != fileMetric;
  if (!differs) return std::string();
  return "GetSWMM: " + file + " holds its results in " + name + (fileMetric ? " (metric)" : " (US)") +
         " units, the site's unit is " + vb::Trim(unitText) +
         ": the values are stored as the file gives them.";
}

}  // namespace

void SwmmOutputResults::GetSWMM(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp) {
  std::string file = vb::Trim(rq.Triples[1].shift);
  if (!file.empty() && !std::filesystem::path(file).is_absolute()) file = s.inProgramFolder(file).string();
  // The line's window; a period far past it is a damaged start date or report step, as a
  // forecast's stray date is.
  const vb::VbDate lastTime = rq.LastDay + 1 + kForecastEdgeDays;
  const SwmmRows rows = getSwmmRows(file, rq.Triples[1].formula, rq.FirstDay, lastTime);
  rp.Error = rows.reason.empty() ? rows.error : rows.error + ": " + rows.reason + ".";
  // An unusable request writes no staging file.
  if (!rp.Error.empty()) return;
  const std::string mismatch = unitsMismatch(file, rows.flowUnits, rq.UnitText);
  if (!mismatch.empty()) {
    s.errlog.writeLine(mismatch);
    logPaneLine(s, mismatch);
  }
  cache.RetrievalText = compute::writeStagingBytes(s, compute::StagingKind::Compute, rows.text);
  s.ui.doEvents();
  if (rp.ValueColumns.empty()) rp.ValueColumns.resize(1);
  rp.ValueColumns[0] = 2;
  rp.ModelValues = ModelResults::Swmm;
  rp.Marks = {};  // a SWMM results file has no mark: every number is a result
}

}  // namespace models

void installModelServices(Session& s) {
  s.services.models = std::make_shared<models::ModelRunners>();
  s.services.swmm = std::make_shared<models::SwmmOutputResults>();
  s.services.dss = std::make_shared<models::HecDssStore>([&s] { return s.setup.HecDssLibrary; },
                                                         [&s](const std::string& text) { notify(s, text); });
}

}  // namespace fw
