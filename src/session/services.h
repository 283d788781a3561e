#pragma once
// What the subsystems ask of one another and of the platform, through the session: the hourly ET
// of weather rows and of COMPUTE tables, the radar batch, the outside models, the windows the run
// calls, the tray icon, the start-up links and the internet session.
// Each is an interface whose base class is the stand-in used until the program installs the real
// one: a service that is not there yet leaves a clear error text (so its station line fails and
// the run goes on), a window that does not exist is never shown.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/mail/smtp_mail.h"
#include "platform/net/net.h"
#include "platform/vb/date.h"
#include "session/data_services.h"
#include "session/radar_hooks.h"
#include "session/radar_pass.h"
#include "session/retrieval_state.h"
#include "session/source_call.h"

namespace fw {

struct Session;

// One hour's reference ET (or solar or long-wave radiation) of a weather row, for the services that
// read whole weather rows. The stand-in has none: the lines that need it end saying so.
class HourlyEt {
 public:
  virtual ~HourlyEt() = default;
  virtual bool available() const { return false; }
  virtual std::optional<std::string> hour(Session&, const EtHourRow&) { return std::nullopt; }
};

// A radar pass's connection status when no connection was found (the listing came back empty, or
// a download timed out): the run's later lines of another radar site then fail as the service down.
inline constexpr double kRadarNoConnection = -8;

// The radar batch over the radar station lines gathered by the run.
struct RadarCall {
  std::string SiteName, StationId, Product, Dsid, UnitText;
  double ConnectionStatus = 0;  // kRadarNoConnection when no connection was found
  float BatchValue = 5.0f;
  int32_t NewSite = 0;
  TripleTable Triples;
  int16_t ValueClass = 0;
  double HourShift = 0;
  int32_t HrrrHours = 0;
  // The radar lines of the pass, one per basin: the calling line first, then the lines gathered
  // after it.
  std::vector<RadarLineRow> Rows;
  // A history run's piece of the window (local); both 0 in real-time mode.
  vb::VbDate WindowBegin = 0;
  vb::VbDate WindowEnd = 0;
  int32_t ImagesRead = 0;  // out: images read in this call
  std::string Error;
};
class RadarRain {
 public:
  virtual ~RadarRain() = default;
  virtual void radarrainupdate(Session& s, RadarCall& c);
  // Forgets the image listing fetched last, so that the next radar line fetches a new one.
  virtual void clearImageList(Session&) {}
  // Starts the image layer afresh before a radar line; false when it cannot be started.
  virtual bool restartImages(Session& s);
};

// Outside models started from SHELL lines; they wait for the model to end.
struct ShellCall {
  std::string Command;  // the station id: the command line (in and out)
  std::string Parameter;
  int32_t BeginDay = 0;  // whole day numbers of the window (in and out)
  int32_t EndDay = 0;
  TripleTable Triples;
  std::string Error;  // empty on success
};
class OutsideModels {
 public:
  virtual ~OutsideModels() = default;
  virtual void ShellHms(Session& s, ShellCall& c);
  virtual void ShellResSim(Session& s, ShellCall& c);
  virtual void ShellSwmm(Session& s, ShellCall& c);
  virtual void ShellProgram(Session& s, ShellCall& c);
};

// HEC-DSS files: the calls a COMPUTE import and export make. The stand-in refuses every call
// (raising the not-available text) before it touches any file.
struct DssReadCall {
  std::string pathname;   // six parts, the date block empty
  std::string startDate;  // "dd MMM yyyy"
  std::string startTime;  // "0000" or "2400"
  int32_t count = 0;      // in: values asked for; out: values returned
  std::vector<float> values;
  int32_t status = 0;
  std::string error;  // why the read failed, naming the file (empty: status says it)
};
struct DssWriteCall {
  std::string target;  // the .dss file
  vb::VbDate start = 0;
  std::string key, table;
  std::vector<float> values;
  int32_t count = 0;
  int32_t stepMinutes = 0;
  bool newFile = false;  // replace the file and its catalogue, once the series is stored
  std::string error;     // a status text; empty on success
};
class DssStore {
 public:
  virtual ~DssStore() = default;
  // False when the file cannot be opened (it counts as open when the file table's first word is
  // not 0); openFailure() then says why. An import never creates the file it reads.
  virtual bool ZOPEN_(Session& s, const std::string& file);
  virtual std::string openFailure() const { return std::string(); }
  virtual void ZRRTS_(Session& s, DssReadCall& c);
  virtual void ZCLOSE_(Session& s);
  virtual void WriteDssSeries(Session& s, DssWriteCall& c);
  virtual std::string ZrrtsStatusText(int32_t status);
};

// Series out of SWMM results files (GET-SWMM COMPUTE lines): the file shift1 names, the series
// formula1 names; the rows go to cache.RetrievalText, or rp.Error says why there are none.
class SwmmResults {
 public:
  virtual ~SwmmResults() = default;
  virtual void GetSWMM(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp);
};

// The radar image window (Form3).
class RadarWindow {
 public:
  virtual ~RadarWindow() = default;
  virtual bool isVisible() const { return false; }
  virtual void hide() {}
  // Shows the last radar image the run made; false when there is no radar window to show it in.
  virtual bool showLastImage() { return false; }
};

// The graph window's handlers that the hourly writer and the run call: its first load, when the
// writer first fills the chart, and "Continue", when the run is no longer held for the user. The
// stand-ins do nothing; the program installs the window's own (app/graph_window.h).
class GraphWindowHandlers {
 public:
  virtual ~GraphWindowHandlers() = default;
  virtual void loadOnce(Session&) {}
  virtual void Command2_Click(Session&) {}
};

// The tray icon. Without a desktop there is no icon: add() refuses and the run goes on.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Shows the icon with the tip; true when it is shown.
  virtual bool add(const std::string& /*tip*/) { return false; }
  virtual void modify(const std::string& /*tip*/) {}
  // Takes the icon away (the program ends).
  virtual void remove() {}
};

// The one internet session all downloads share: opened at run start, closed at its end.
class InternetSession {
 public:
  virtual ~InternetSession() = default;
  // Opens the session with the agent text; false when no session can be had.
  virtual bool open(const std::string& agent) {
    agent_ = agent;
    open_ = true;
    return true;
  }
  virtual void setReceiveTimeout(int32_t milliseconds) { timeoutMs_ = milliseconds; }
  // The bounds of every transfer opened from now on.
  virtual void setTransferLimits(const net::TransferLimits& limits) { limits_ = limits; }
  const net::TransferLimits& transferLimits() const { return limits_; }
  virtual void close() { open_ = false; }
  // Opens a URL on the open session (flags as net::kOpen...); nullptr when it cannot be opened.
  // The stand-in reaches nothing.
  virtual std::unique_ptr<net::UrlHandle> openUrl(const std::string& /*url*/, uint32_t /*flags*/) {
    return nullptr;
  }
  // The same with header lines and an account sent with this URL alone; the stand-in sends none.
  virtual std::unique_ptr<net::UrlHandle> openUrlWith(const std::string& url, uint32_t flags,
                                                      const net::RequestHeaders& /*headers*/,
                                                      const net::Login& /*login*/) {
    return openUrl(url, flags);
  }
  // Downloads side by side (net::Session::setParallel, fetchAhead, dropFetchedAhead); the stand-in
  // fetches nothing ahead.
  virtual void setParallel(int /*downloads*/) {}
  virtual void fetchAhead(const std::string& /*url*/, uint32_t /*flags*/) {}
  virtual void dropFetchedAhead() {}
  // Why the last openUrl failed.
  virtual std::string lastOpenError() const { return "no internet session in this program"; }
  virtual net::OpenFailure lastOpenFailure() const { return net::OpenFailure::Other; }
  bool isOpen() const { return open_; }
  const std::string& agent() const { return agent_; }
  int32_t receiveTimeoutMs() const { return timeoutMs_; }

 protected:
  bool open_ = false;
  std::string agent_;
  int32_t timeoutMs_ = 0;
  net::TransferLimits limits_;
};

// What start-up, the timer and shutdown call elsewhere. These stand-ins do nothing (no setup is
// read, no run made, no last run known); the program installs its own (app/startup_links.h), and
// a test replaces them (s.services.links = std::make_shared<...>()) to count runs or to make a compaction
// fail without a database.
class StartupLinks {
 public:
  virtual ~StartupLinks() = default;
  // Built-in tables, the setup file and the site table.
  virtual void setupdata(Session&) {}
  // One run over the station list.
  virtual void runstations(Session&) {}
  // The `updated` value of the rupdate row of DSID 0; nothing when it is not known.
  virtual std::optional<vb::VbDate> lastRunTime(Session&) { return std::nullopt; }
  // Compacts and backs up the database; the outcome is LastError (empty on success).
  virtual void CompactRepair(Session&) {}
  // Closes the main connection's recordsets and database and lets them go.
  virtual void releaseDatabase(Session&) {}
};

// The Monte Carlo samples of a What-If run's parameter. The stand-in has none.
class MonteCarlo {
 public:
  virtual ~MonteCarlo() = default;
  // The next sample of the what-if parameter for the trace.
  virtual double getMonte(Session& s, int32_t trace, int32_t traces);
};

// The stochastic rain generator as the series reader and the What-If traces call it: DSID, begin,
// end, count (out), run_id, trace, a flag (the reader passes 0) and a text list. It fills
// UnitSeries from element 1 and sets count to the index of the last element filled. The stand-in
// generates nothing: count 0 and element 0 marked missing.
class StochasticRainSource {
 public:
  virtual ~StochasticRainSource() = default;
  virtual void StochasticRain(Session& s, const std::string& dsid, vb::VbDate begin, vb::VbDate end,
                              int32_t& count, int16_t runId, int16_t trace, int16_t flag,
                              std::vector<std::string>& texts);
};

// The hourly reference ET (or solar or long-wave radiation) of a COMPUTE line whose input list ends
// with an option word, worked out from the table its inputs gave (cache.RetrievalText): it
// replaces that text and sets rp.ValueColumns, or sets rp.Error. `cloud`: the last input is a
// cloud-cover series; `inputCount`: the upper index of the line's inputs. The stand-in empties the
// text and says that the computation is not available.
class ComputeEt {
 public:
  virtual ~ComputeEt() = default;
  virtual void EToCompute(Session& s, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp, bool cloud,
                          int16_t inputCount);
};

// The session's services. Every member is always set; the program (app/program_parts.h) or a test
// replaces the stand-ins by assigning its own.
struct Services {
  Services();
  // The data services and computations station lines are handed to; empty until installed.
  DataServices data;
  std::shared_ptr<RadarRain> radar;
  std::shared_ptr<OutsideModels> models;
  std::shared_ptr<DssStore> dss;
  std::shared_ptr<SwmmResults> swmm;
  std::shared_ptr<RadarWindow> radarWindow;
  std::shared_ptr<GraphWindowHandlers> graphWindow;
  // The radar window and the nowcast, as the radar pass calls them.
  std::shared_ptr<RadarWindowHooks> radarHooks;
  // What start-up, the timer and shutdown call: the setup read, the run, the compaction.
  std::shared_ptr<StartupLinks> links;
  std::shared_ptr<HourlyEt> hourlyEt;
  std::shared_ptr<MonteCarlo> monteCarlo;
  std::shared_ptr<StochasticRainSource> stochasticRain;
  // The ET of COMPUTE lines with an option word.
  std::shared_ptr<ComputeEt> computeEt;
  std::shared_ptr<TrayIcon> tray;
  std::shared_ptr<InternetSession> internet;
  // Alert e-mail: the SMTP client itself (there is no stand-in; tests point it at a local server).
  std::shared_ptr<mail::SmtpClient> mail;
};

}  // namespace fw
