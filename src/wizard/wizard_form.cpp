// The setup wizard's handlers: its load, the page chosen for the editor's current line, sizing,
// the routing help page, the notes file and the routing and rating files. The pages are reached
// through their registry (wizard/wizard_pages.h) only.
#include "wizard/wizard_form.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/process/process_runner.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "session/session.h"
#include "wizard/dsid_families.h"
#include "wizard/line_parse.h"
#include "wizard/wizard_pages.h"

namespace fw {

namespace {

constexpr int kFormMargin = 900;       // twips the form is taller than its page frame
constexpr int kHelpFormMargin = 1100;  // the routing help page's margin

constexpr int kHelpFrameHeight = 7800;

// The window's caption when a station line shows the page.
const char* pageCaption(const WizardPage& p, bool metric) {
  return metric && p.metricCaption != nullptr ? p.metricCaption : p.caption;
}

const char* const kRoutingHelp =
    "Routing Methods\r\n"
    "\r\n"
    "A ROUTE station line names the routing file in table rsite:\r\n"
    "ROUTE-unit; 1806; Flow; My Routed Flow\r\n"
    "\r\n"
    "and its rsite row holds the routing file's name as its inputs, with source ROUTE:\r\n"
    "806; 1806; My Routed Flow; 1; flow; cfs; cfs; Route_myflow.txt; ROUTE; 8; TN\r\n"
    "\r\n"
    "A routing file, one command a line:\r\n"
    "Your single Title Line Here is a must.\r\n"
    "GET 4 30752 Upper sub Praire Cr\r\n"
    "     4 unit values, 3 hour, 2 day, but the Flumewright_setup file overrides\r\n"
    "COMBINE\r\n"
    "SUBTRACT  0 or 1\r\n"
    "     subtracts the current two hydrographs, 1 reverses the order\r\n"
    "ADD -2.5\r\n"
    "     reduce the current hydrograph by 2.5 cfs\r\n"
    "RELEASE 120\r\n"
    "     a scheduled 120 cfs release added to the next Modpul rating\r\n"
    "ROUTE Modpul Steephill.RAT 3\r\n"
    "     2 or more for cascading Modpul, -1 for optimized cascades rating, or 0.01 to 1.99 for an easy "
    "storage adjust\r\n"
    "ROUTE Modpul 3777 LakeMead.Rat\r\n"
    "     an optional DSID for writing elevations\r\n"
    "ROUTE Modpul LakeMead.Rat -2 0.75\r\n"
    "     include a daily evaporation series times 0.75\r\n"
    "ROUTE Tatum 2.5\r\n"
    "     travel time in hours\r\n"
    "ROUTE Muskingum 2 0.25 3\r\n"
    "     lag K in hours, X = 0.25, 3 cascades\r\n"
    "DIVERSION 1888 CulvertDiversionAt56thSt.RAT\r\n"
    "     DSID 0 does not save the diversion\r\n"
    "PUT -1402\r\n"
    "     change the output DSID\r\n"
    "END\r\n"
    "     (Any notes after the END command will be ignored)\r\n";

bool contains(const std::string& text, const char* what) {
  return vb::InStr(text, what) > 0;
}

// The DSID's absolute value as the page ranges test it: 0 when it is no 16-bit number.
int16_t rangeNumber(const std::string& dsid) {
  try {
    return static_cast<int16_t>(std::abs(vb::CInt(vb::Val(dsid))));
  } catch (const vb::Error&) {
    return 0;
  }
}

std::string shortDate(vb::VbDate d) {
  return vb::Format(d, "m/d/yyyy");
}

void startConditionsDate(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  const double today = std::floor(s.clock.now());
  if (s.run.RealtimeMode) {
    const double days = vb::Round(vb::Val(s.settings.daysToRetrieve) + 1);
    b.at("txtCondtionsDate").Text = shortDate(today - days);
  } else {
    // Normally the day before the history run starts.
    const std::optional<vb::VbDate> begin = vb::parseDate(s.settings.historyBegin);
    b.at("txtCondtionsDate").Text = shortDate(std::floor(begin ? *begin : today) - 1);
  }
}

void registerFrame(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  b.beep = [&s] { s.ui.beep(); };
  for (const WizardPage& p : wizardPages()) {
    b.add(p.frame).Height = p.height;
    b.add(p.frame).Visible = false;
    b.add(p.frame).Caption = p.caption;
    if (*p.button != '\0') b.add(p.button).Enabled = false;
    b.onClick(p.menu, [&s, &p] {
      const bool metric = p.metricCaption != nullptr && s.setup.MetricUnits != 0;
      showPage(s, p.frame, metric ? p.metricCaption : p.menuCaption);
    });
  }
  b.add(kFrameListMethods).Height = kHelpFrameHeight;
  b.add(kFrameListMethods).Visible = false;
  b.add("txtListMethods").Text = kRoutingHelp;
  b.onClick("listMehtods", [&s] { listMehtods_Click(s); });
  b.onClick("comCloseRouteMethods", [&s] { comCloseRouteMethods_Click(s); });
  b.onClick("notes", [&s] { notes_Click(s); });
  b.onClick("openRoutingfile", [&s] { OpenRouteFile(s, 1); });
  b.onClick("openModpul", [&s] { OpenRouteFile(s, 0); });
  b.onClick("openDiversion", [&s] { OpenRouteFile(s, 0); });
}

// The editor row's cells, index i for field i; empty when the row is not in the grid.
LineFields rowFields(const StationGrid& grid, int row) {
  LineFields f(kGridColumns);
  if (row < 1 || row >= grid.Rows()) return f;
  for (int c = 1; c < kGridColumns; ++c) f[static_cast<std::size_t>(c)] = grid.TextMatrix(row, c);
  return f;
}

}  // namespace

PageChoice choosePage(const std::string& stationId, const std::string& dsid, const std::string& datatypeUpper,
                      bool metric) {
  PageChoice c;
  c.n = rangeNumber(dsid);
  const int n = c.n;
  const std::string upper = vb::UCase(stationId);
  const bool snowmelt = contains(upper, "SNOWMELT");
  auto match = [&](const char* frame, const std::string& caption) {
    const WizardPage& p = wizardPage(frame);
    c.blocks.push_back(frame);
    c.frames.push_back(frame);
    if (*p.button != '\0') c.buttons.push_back(p.button);
    c.caption = caption;
    c.heightFrame = frame;
  };
  if (inDsidFamily(n, DsidFamily::rain) && !snowmelt)
    match(kFrameRadar, pageCaption(wizardPage(kFrameRadar), metric));
  if (inDsidFamily(n, DsidFamily::runoff)) match(kFrameRunoff, pageCaption(wizardPage(kFrameRunoff), metric));
  if (snowmelt) {
    match(kFrameSnowmelt, pageCaption(wizardPage(kFrameSnowmelt), metric));
    std::erase(c.frames, std::string(kFrameRunoff));
  }
  if (inDsidFamily(n, DsidFamily::evapotranspiration))
    match(kFrameET, pageCaption(wizardPage(kFrameET), metric));
  if (inDsidFamily(n, DsidFamily::radiation)) {
    if (contains(datatypeUpper, "LONG"))
      match(kFrameLong, pageCaption(wizardPage(kFrameLong), metric));
    else
      match(kFrameSolar, pageCaption(wizardPage(kFrameSolar), metric));
  }
  if (inDsidFamily(n, DsidFamily::ratio) && !snowmelt)
    match(kFrameRatio, pageCaption(wizardPage(kFrameRatio), metric));
  if ((inDsidFamily(n, DsidFamily::rain) || inDsidFamily(n, DsidFamily::forecastRain)) &&
      contains(stationId, "FORECAST"))
    match(kFrameForecast, pageCaption(wizardPage(kFrameForecast), metric));
  c.routeHelp = contains(upper, "ROUTE");
  return c;
}

std::string stationCode(const std::string& stationId, const std::string& siteName, std::string& state) {
  const int comma = vb::InStr(siteName, ", ");
  if (comma > 0) state = vb::UCase(vb::Mid(siteName, comma + 2, 2));
  std::string w = vb::UCase(stationId);
  if (!contains(w, "NEXRAD")) {
    if (vb::Left(w, 1) == "K") state = vb::Mid(w, 2, 2);
    if (!state.empty()) w = "-" + state;
  }
  const int dash = vb::InStr(w, "-");
  return dash > 0 ? vb::Mid(w, dash + 1, 3) : vb::Left(w, 3);
}

void wizardFormLoad(Session& s) {
  try {
    registerFrame(s);
    for (const WizardPage& p : wizardPages())
      if (p.load) p.load(s);
    startConditionsDate(s);
    setupframes(s);
  } catch (const std::exception& e) {
    notify(s, "Wizard load: " + vb::describe(e));
  }
}

void setupframes(Session& s) {
  WizardForm& w = s.wizard.frmWizard;
  BoxModel& b = w.boxes;
  StationGrid& grid = s.setup.Form2.MSFlexGrid1;
  LineFields f(kGridColumns);
  std::string dsid, siteName;
  steps({
      [&] {
        b.at(kFrameWhatIf).Visible = false;
        s.wizard.WizardLoaded = true;
        w.FillingPages = -1;
      },
      [&] {
        for (const char* frame : kPageFrames) b.at(frame).Visible = false;
      },
      [&] {
        if (s.setup.CurrentStationRow == 0) s.setup.CurrentStationRow = 1;
        grid.Row = s.setup.CurrentStationRow;
      },
      [&] {
        f = rowFields(grid, grid.Row);
        w.LoadedStationID = vb::Trim(f[1]);
        w.LoadedRow = grid.Row;
        dsid = pageDsid(f);
        w.LoadedDsid = dsid;
        w.LoadedDatatypeName = vb::UCase(vb::Trim(f[3]));
        w.LoadedFormula = vb::Trim(f[7]);
        siteName = vb::Trim(f[4]);
      },
      [&] { siteNameFills(b, siteName); },
  });
  // Put and get lines have no page; the boxes keep what they show.
  if (contains(vb::LCase(w.LoadedStationID), "-put") || contains(vb::LCase(w.LoadedStationID), "-get")) {
    w.FillingPages = 0;
    return;
  }
  PageChoice choice;
  steps({
      [&] { choice = choosePage(w.LoadedStationID, dsid, w.LoadedDatatypeName, s.setup.MetricUnits != 0); },
      [&] {
        for (const std::string& frame : choice.frames)
          if (const WizardPage& p = wizardPage(frame); p.shown) p.shown(s);
      },
      [&] {
        const std::string code = stationCode(w.LoadedStationID, siteName, w.LoadedState);
        const std::vector<std::string>& sites = b.at("ComboSites(0)").List;
        for (std::size_t i = 0; i < sites.size(); ++i)
          if (contains(sites[i], code.c_str())) {
            b.setListIndex("ComboSites(0)", static_cast<int>(i));
            break;
          }
      },
      [&] { commonFills(b, dsid); },
      [&] { w.Height = b.at(kFrameRadar).Height + kFormMargin; },
  });
  for (const std::string& frame : choice.blocks) {
    steps({
        [&] {
          const WizardPage& p = wizardPage(frame);
          w.Caption = pageCaption(p, s.setup.MetricUnits != 0);
          w.Height = b.at(frame).Height + kFormMargin;
          b.at(frame).Visible = true;
          if (*p.button != '\0') b.at(p.button).Enabled = true;
        },
        [&] { wizardPage(frame).fill(s, f, dsid); },
    });
  }
  // The snowmelt page shows alone over a runoff range.
  for (const char* frame : kPageFrames)
    b.at(frame).Visible = std::find(choice.frames.begin(), choice.frames.end(), frame) != choice.frames.end();
  if (choice.routeHelp) steps({[&] { listMehtods_Click(s); }});
  w.FillingPages = 0;
}

void showWizard(Session& s) {
  WizardForm& w = s.wizard.frmWizard;
  if (!w.Loaded) {
    w.Loaded = true;
    wizardFormLoad(s);
  }
  w.Visible = true;
}

void unloadWizard(Session& s) {
  if (!s.wizard.frmWizard.Loaded) return;
  if (wizardQueryUnload(s, 1)) s.wizard.frmWizard = WizardForm{};
}

void showPage(Session& s, const std::string& frame, const std::string& caption) {
  WizardForm& w = s.wizard.frmWizard;
  BoxModel& b = w.boxes;
  if (const WizardPage& p = wizardPage(frame); p.shown) p.shown(s);
  w.Caption = caption;
  if (!w.Minimized) w.Height = b.at(frame).Height + kFormMargin;
  for (const char* other : kPageFrames) b.at(other).Visible = frame == other;
}

void listMehtods_Click(Session& s) {
  WizardForm& w = s.wizard.frmWizard;
  BoxModel& b = w.boxes;
  for (const char* frame : kPageFrames) b.at(frame).Visible = false;
  w.Height = b.at(kFrameListMethods).Height + kHelpFormMargin;
  b.at(kFrameListMethods).Visible = true;
}

void comCloseRouteMethods_Click(Session& s) {
  s.wizard.frmWizard.boxes.at(kFrameListMethods).Visible = false;
}

void notes_Click(Session& s) {
  const std::string file = s.inProgramFolder("Flumewright_notes.txt").string();
  openViewer(s, textEditorCommand(file), file);  // says its own failure
}

void OpenRouteFile(Session& s, int16_t isRouting) {
  WizardForm& w = s.wizard.frmWizard;
  if (w.RouteFileFolder.empty()) w.RouteFileFolder = s.programFolder.string();
  FileDialogRequest request;
  request.initialFolder = w.RouteFileFolder;
  request.filters =
      parseFileFilter(isRouting == 1 ? "Routing files (*rout*.txt)|*rout*.txt|All files (*.*)|*.*|"
                                     : "Modpul Rat files (*.rat)|*.rat|All files (*.*)|*.*|");
  const std::optional<std::string> file = s.ui.fileDialog(request);
  if (!file || file->empty()) return;
  w.RouteFileFolder = std::filesystem::path(*file).parent_path().string() + "/";
  openViewer(s, textEditorCommand(*file), *file);
}

}  // namespace fw
