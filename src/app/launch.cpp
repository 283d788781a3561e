#include "app/launch.h"

#include "app/startup.h"
#include "run/alerts/flood_alerts.h"
#include "session/session.h"

namespace fw {

std::string joinCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

bool displayAvailable(const std::function<const char*(const char*)>& env) {
  auto set = [&](const char* name) {
    const char* v = env(name);
    return v != nullptr && *v != '\0';
  };
  if (const char* platform = env("QT_QPA_PLATFORM");
      platform && std::string(platform).starts_with("offscreen"))
    return false;
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int exitStatus(const Session& s) {
  if (s.run.FolderBusy) return kExitFolderBusy;
  if (!s.run.SetupFault.empty()) return kExitSetupUnusable;
  if (!s.run.DatabaseFault.empty()) return kExitDatabaseUnopened;
  if (!s.run.AlertMailFailed.empty() || !s.run.AlertMailRefused.empty() || !s.run.AlertRecordFault.empty())
    return kExitAlertMailFailed;
  if (s.startup.LastRunStopped) return kExitStopped;
  if (s.run.LastRunOutcome == RunOutcome::Cancelled) return kExitCancelled;
  if (!s.run.ProgramFault.empty() || s.errlog.failed()) return kExitWriteFailed;
  if (s.run.LastRunStoredNothing) return kExitStoredNothing;
  if (!s.run.SetupErrors.empty()) return kExitSetupErrors;
  if (s.run.LastRunOutcome == RunOutcome::Finished && s.run.LastRunLinesWalked == 0) return kExitSetupErrors;
  return kExitFinished;
}

namespace {
std::string lines(int32_t n) {
  return std::to_string(n) + (n == 1 ? " station line" : " station lines");
}

// What failed the run's alert e-mail: a mail that reached nobody, addresses that refused one, the
// records of the mail periods that could not be kept; each in a clause of its own.
std::string alertMailText(const Session& s) {
  std::vector<std::string> clauses;
  if (!s.run.AlertMailFailed.empty())
    clauses.push_back("an alert e-mail was not sent (" + s.run.AlertMailFailed + "); the alert is in " +
                      kAlertLogName + " but reached nobody");
  if (!s.run.AlertMailRefused.empty()) {
    std::string who;
    for (const std::string& r : s.run.AlertMailRefused) who += (who.empty() ? "" : ", ") + r;
    clauses.push_back("an alert e-mail did not reach " + who +
                      "; it reached the other addresses, and waits for these until they take it or are taken "
                      "out of the alert addresses");
  }
  if (!s.run.AlertRecordFault.empty())
    clauses.push_back("the alert e-mail's record was not kept (" + s.run.AlertRecordFault + ")");
  std::string text;
  for (const std::string& c : clauses) text += (text.empty() ? "" : "; and ") + c;
  return text;
}
}  // namespace

std::string exitReasonText(const Session& s) {
  std::string why;
  switch (exitStatus(s)) {
    case kExitSetupUnusable:
      why = s.run.SetupFault;
      break;
    case kExitDatabaseUnopened:
      why = s.run.DatabaseFault;
      break;
    case kExitAlertMailFailed:
      why = alertMailText(s);
      break;
    case kExitStoredNothing:
      why = "the run stored values for none of its " + lines(s.run.LastRunLinesWalked) +
            ", and each failed: a total outage (every service down, or a database without the lines' "
            "sites); the error log " +
            kErrorLogName + " says why each failed";
      break;
    case kExitSetupErrors:
      if (s.run.SetupErrors.empty()) {
        why = std::string(kSetupFileName) +
              ": no station line ran (each line was a comment or was passed over by an IF line)";
      } else {
        why = std::string(kSetupFileName) + " has " + std::to_string(s.run.SetupErrors.size()) +
              (s.run.SetupErrors.size() == 1 ? " error" : " errors") + " (the lines it could read ran";
        why += s.run.SetupErrors.size() > 1 ? "; the error log lists them all): " : "): ";
        why += s.run.SetupErrors.front();
      }
      break;
    default:
      return {};
  }
  // One line, whatever line ends the cause's own text holds.
  std::string line;
  for (char c : why) {
    const bool end = c == '\r' || c == '\n';
    if (!end)
      line += c;
    else if (!line.empty() && line.back() != ' ')
      line += ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (!line.empty() && line.back() != '.') line += '.';
  if (s.run.LastRunOutcome == RunOutcome::None) line += " The run did not start.";
  return "Flumewright: " + line;
}

std::string allowanceText(const Session& s) {
  if (exitStatus(s) != kExitFinished || s.run.LastRunOutcome != RunOutcome::Finished ||
      s.run.LastRunLinesFailed == 0)
    return {};
  return "Status 0 because \"Bad/Missing Stations Allowed=" + std::to_string(s.run.LastRunAllowedBad) +
         "\" lets bad stations pass, not because every line stored values: " +
         std::to_string(s.run.LastRunLinesFailed) + " of " + lines(s.run.LastRunLinesWalked) +
         " failed. Set it to the number of failing lines this list may have.";
}

namespace {
bool isHelp(const std::string& a) {
  return a == "--help" || a == "-h" || a == "-?";
}
bool isVersion(const std::string& a) {
  return a == "--version" || a == "-V";
}
// The options Qt takes for every program with a window ("-style Fusion", "--platform=xcb").
bool isWindowOption(const std::string& a) {
  static const char* const kQtOptions[] = {
      "platform",     "platformpluginpath", "platformtheme", "plugin",  "display",     "geometry",
      "style",        "stylesheet",         "session",       "reverse", "widgetcount", "qwindowgeometry",
      "qwindowtitle", "qwindowicon",        "name",          "title"};
  std::string name = a.substr(a.starts_with("--") ? 2 : 1);
  name = name.substr(0, name.find('='));
  for (const char* o : kQtOptions)
    if (name == o) return true;
  return false;
}
}  // namespace

std::string unknownOption(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.starts_with("-") && !isHelp(a) && !isVersion(a) && !isWindowOption(a)) return a;
  }
  return {};
}

InfoRequest infoRequest(int argc, const char* const* argv) {
  // A misspelt option refuses to start whatever else the line asks: "--verison --help" must not
  // pass for a help request that then hides the typo.
  if (!unknownOption(argc, argv).empty()) return InfoRequest::UnknownOption;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (isHelp(a)) return InfoRequest::Help;
    if (isVersion(a)) return InfoRequest::Version;
  }
  return InfoRequest::None;
}

std::string versionText() {
  return versionCaption();
}

std::string usageText() {
  return versionCaption() +
         " - real-time hydrology: retrieves, stores and graphs the series of a station list.\n"
         "\n"
         "Usage:\n"
         "  flumewright                    the main window (needs a display)\n"
         "  flumewright BATCH              one unattended run over the station list, then it ends\n"
         "  flumewright Scheduled Batch    runs now and then every \"Minutes between retrievals\"\n"
         "  flumewright --help | --version\n"
         "\n"
         "\"BATCH\" may stand anywhere in the command line, in any case. Without a display a batch\n"
         "program shows no window: its messages go to the error log Flumewright_errlog.txt and the\n"
         "run's log pane is printed on standard output. SIGINT or SIGTERM stops it before the next\n"
         "station line.\n"
         "\n"
         "The program folder (setup file Flumewright_setup.txt, database, logs) is the folder named\n"
         "by the environment variable FLUMEWRIGHT_HOME, else the current directory.\n"
         "\n"
         "Exit status:\n"
         "  0  the run finished; its station lines were handled (bad stations within\n"
         "     \"Bad/Missing Stations Allowed\" included)\n"
         "  1  the run was cancelled: more bad stations than \"Bad/Missing Stations Allowed\"\n"
         "  2  the run finished, but a write failed (database rows, rupdate row 0, the error log)\n"
         "  3  the setup file could not be used (missing, unreadable, not read whole, cut off, no\n"
         "     station line, a START DATE that is no date): no run starts\n"
         "  4  the database could not be opened: the run did not start\n"
         "  5  another run holds the program folder: the run did not start\n"
         "  6  the run was stopped by SIGINT or SIGTERM\n"
         "  7  started without BATCH and without a display to show the window on\n"
         "  8  the run finished, but stored values for none of the station lines it reached, and\n"
         "     at least one failed (a total outage: every service down, no sites in the database)\n"
         "  9  the run finished, but the setup file had errors (an unknown key, a station line it\n"
         "     could not read, a value its key cannot take), or no station line ran\n"
         " 10  an alert e-mail did not reach every address (not sent, or refused by one), or its\n"
         "     record (Flumewright_AlertMail.txt) could not be kept: the alert is in the alert log\n"
         " 64  an option the program does not know (the usage is printed on standard error)\n"
         "\n"
         "A run that does not start says why in one line on standard error, and so does a run that\n"
         "ends with status 8, 9 or 10; a run that starts ends with one summary line on standard output,\n"
         "and when failed lines within \"Bad/Missing Stations Allowed\" made the status 0, with a\n"
         "line that says so.\n";
}

}  // namespace fw
