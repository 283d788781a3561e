#include "session/session.h"

#include <cstdlib>

#include "platform/image/image.h"
namespace fw {

Session::Session(Ui& u, Clock& c, std::filesystem::path folder)
    : ui(u), clock(c), programFolder(std::move(folder)), errlog(programFolder / kErrorLogName) {}

std::filesystem::path defaultProgramFolder() {
  if (const char* home = std::getenv("FLUMEWRIGHT_HOME"); home && *home) return home;
  return std::filesystem::current_path();
}

MsgResult notify(Session& s, const std::string& text, MsgButtons buttons, MsgIcon icon,
                 const std::string& title) {
  if (s.run.BatchMode) {
    s.errlog.writeLine(text);
    return defaultAnswer(buttons);
  }
  return s.ui.msgBox(text, buttons, icon, title);
}

void logPaneLine(Session& s, const std::string& text) {
  s.log.appendLine(text);
}

bool openViewer(Session& s, const std::vector<std::string>& argv, const std::string& target) {
  // xdg-open hands the file on within a moment; a failure to do so comes as its exit status.
  constexpr int kViewerGraceMs = 1500;
  std::string error = "nothing to start programs";
  if (s.processes && s.processes->startViewer(argv, error, kViewerGraceMs, [&s] { s.ui.doEvents(); }))
    return true;
  const std::string text = "Could not start " + (argv.empty() ? std::string("a viewer") : argv.front()) +
                           " on " + target + ": " + error;
  s.errlog.writeLine(text);
  if (!s.run.BatchMode) s.ui.msgBox(text, MsgButtons::OK, MsgIcon::Exclamation);
  return false;
}

// The two stand-ins of the services (session/services.h) that reach into the session's parts.

bool RadarRain::restartImages(Session& s) {
  const ImageError started = startImageLayer();
  // The caller says that the run ends; the log keeps what is missing on this machine.
  if (!started.ok()) s.errlog.writeLine(started.text);
  return started.ok();
}

void StochasticRainSource::StochasticRain(Session& s, const std::string&, vb::VbDate, vb::VbDate,
                                          int32_t& count, int16_t, int16_t, int16_t,
                                          std::vector<std::string>&) {
  count = 0;
  if (s.store.UnitSeries.empty()) vb::raise(vb::err::SubscriptOutOfRange);
  s.store.UnitSeries[0].value = MissingValue;
}

}  // namespace fw
