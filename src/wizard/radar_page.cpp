#include "wizard/radar_page.h"

#include <filesystem>

#include "platform/process/process_runner.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/strings.h"
#include "radar/radar_io.h"
#include "radar/radar_sites.h"
#include "session/session.h"
#include "wizard/dsid_families.h"
#include "wizard/line_replace.h"
#include "wizard/page_rules.h"
#include "wizard/rsite_row.h"
#include "wizard/wizard_frame.h"

namespace fw {

namespace {

// The page's boxes, by the names the window gives them.
constexpr const char* kTxtsetupRadar = "txtsetupRadar";
constexpr const char* kTxtrsiteRadar = "txtrsiteRadar";
constexpr const char* kTxtBoundaryfile = "txtBoundaryfile";
constexpr const char* kTxtPointfile = "txtPointfile";
constexpr const char* kCmdReplaceRadar = "cmdReplaceRadar";
constexpr const char* kCmdRadarRtable = "cmdRadarRtable";
constexpr const char* kCmdWindsAloftEdit = "cmdWindsAloftEdit";

std::string box(int i) {
  return boxId("txtRadar", i);
}

const char* const kSiteList = "ComboSites(0)";
const char* const kProductList = "ComboSites(1)";
const char* const kZrList = "ComboSites(2)";
const char* const kSourceList = "ComboSites(3)";
const char* const kFirstSite = "NV  ESX  Las Vegas";
const char* const kRidge2 = "Iowa Ridge2 24hr";
const char* const kRidge1 = "Iowa Ridge1 24hr";

const char* const kProducts[] = {"N0B 1000x1000", "N0Q 1000x1000", "NCQ 600x550",   "A2M 600x550",
                                 "HRR 600x550",   "N0Z 1000x1000", "Old gov sites", "N0R 1000x1000",
                                 "N0R 600x550",   "NCR 600x550",   "N1P 600x550",   "N0U 1000x1000",
                                 "NVL 1000x1000", "NET 1000x1000", "C0R 480x480",   "C0S 480x480"};
const char* const kZrTypes[] = {"0-Convective", "1-Cool West", "2-Cool East", "3-Tropical", "4-SemiTropical"};
// The archive's copies of the Ridge images (the Ridge folders themselves were retired on
// 2020-12-16) and the Canadian images.
const char* const kSources[] = {kRidge2, kRidge1, "Canada  "};

// The radar site ID and state of the site list's text ("NV  ESX  Las Vegas").
struct SitePick {
  std::string state;
  std::string site;
};
SitePick sitePick(const std::string& text) {
  const std::vector<std::string> parts = vb::Split(vb::Trim(text), "  ");
  SitePick p;
  if (vb::Trim(text).empty()) return p;
  p.state = parts[0];
  if (parts.size() > 1) p.site = parts[1];
  return p;
}

std::string formula(const std::string& factor) {
  return static_cast<float>(vb::Val(factor)) == 1.0f ? std::string("P1") : factor + "*P1";
}

// The product code of the product list, with "-Ridge2" for the Ridge2 image source.
std::string product(const BoxModel& b) {
  std::string p = vb::Left(b.text(kProductList), 3);
  if (vb::InStr(b.text(kSourceList), "Ridge2") > 0) p += "-Ridge2";
  return p;
}

}  // namespace

RadarFileNames radarFileNames(const std::string& site, const std::string& dsid, const std::string& product,
                              const std::string& source) {
  std::string name = "NexradBoundary" + site + dsid;
  if (vb::InStr(source, "Ridge2") > 0) {
    name += vb::InStr(product, "N0B") > 0 ? "B.txt" : "R.txt";
    if (vb::InStr(product, "N0Q") > 0 || vb::InStr(product, "N0U") > 0)
      name = vb::Replace(name, "R.txt", "Q.txt");
  } else {
    name += ".txt";
  }
  return {name, vb::Replace(name, "Boundary", "Point")};
}

namespace {

// The radar site list from the site file. A file that is not there is said only when `sayMissing`:
// the wizard opened on another page has no use for it.
void loadSiteList(Session& s, bool sayMissing) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  b.at(kSiteList).List.clear();
  std::error_code ec;
  if (!sayMissing && !std::filesystem::exists(s.inProgramFolder(kRadarSitesFile), ec)) return;
  RadarSiteTable sites;
  if (!ReadRadarSitesMosaics(sites, s.programFolder, radarIo(s))) return;  // says a missing file itself
  b.at(kSiteList).Text = kFirstSite;
  for (const RadarSite& site : sites.sites)
    b.at(kSiteList).List.push_back(site.State + "  " + site.SiteId + "  " + site.Name);
}

}  // namespace

void radarPageShown(Session& s) {
  try {
    if (s.wizard.frmWizard.boxes.at(kSiteList).List.empty()) loadSiteList(s, true);
  } catch (const std::exception& e) {
    notify(s, vb::describe(e));
  }
}

void LoadRadarSites(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  try {
    loadSiteList(s, false);
    b.at(kProductList).Text = kProducts[0];
    b.at(kProductList).List.assign(std::begin(kProducts), std::end(kProducts));
    b.at(kZrList).Text = kZrTypes[0];
    b.at(kZrList).List.assign(std::begin(kZrTypes), std::end(kZrTypes));
    b.at(kSourceList).Text = kRidge2;
    b.at(kSourceList).List.assign(std::begin(kSources), std::end(kSources));
  } catch (const std::exception& e) {
    notify(s, vb::describe(e));
  }
}

std::string RadarSetupLine(const WizardForm& w) {
  const BoxModel& b = w.boxes;
  const SitePick pick = sitePick(b.text(kSiteList));
  // Without a radar site chosen (no site list in the program folder) the line keeps its own
  // Station_ID: an empty one would be no station line at all.
  const std::string station = b.text(kSiteList).empty() ? w.LoadedStationID : "NEXRAD-" + pick.site;
  return vb::Join({station, b.text(box(1)), "rainfall", b.text(box(2)), vb::Left(b.text(kZrList), 1),
                   b.text(box(3)), formula(b.text(box(4)))},
                  "; ");
}

std::string radarRsiteRow(const Session& s) {
  const BoxModel& b = s.wizard.frmWizard.boxes;
  const SitePick pick = sitePick(b.text(kSiteList));
  const std::string station = b.text(kSiteList).empty() ? std::string() : "NEXRAD-" + pick.site;
  return b.text(box(0)) + "; " + b.text(box(1)) + "; " + b.text(box(2)) + "; 10; rainfall; inches; inches; " +
         product(b) + "; " + station + pageTail(s, b.text(box(1)));
}

std::string windsAloftFile(const Session& s) {
  const BoxModel& b = s.wizard.frmWizard.boxes;
  return s.setup.NowcastInfoFolder + "WindsAloft_" + vb::Mid(b.text(kSiteList), 5, 3) + "_" +
         vb::Left(b.text(kProductList), 3) + ".txt";
}

void rebuildRadarPage(Session& s) {
  WizardForm& w = s.wizard.frmWizard;
  BoxModel& b = w.boxes;
  SitePick pick;
  steps({
      [&] {
        pick = sitePick(b.text(kSiteList));
        // The radar site's state goes to the rows while the radar page is in use; the other
        // pages' lines keep the state their own line gave.
        if (!b.text(kSiteList).empty() && b.at(kFrameRadar).Visible) w.LoadedState = pick.state;
      },
      [&] { b.setText(kTxtsetupRadar, RadarSetupLine(w)); },
      [&] {
        // A mosaic entry has its own image size.
        if (vb::InStr(pick.site, "US") > 0)
          b.at(kProductList).Text = vb::InStr(pick.site, "USA") > 0 ? "N0Q 3400x1600" : "N0Q 840x800";
      },
      [&] { b.at(kSourceList).Text = vb::Left(b.text(kProductList), 3) == "N0Z" ? kRidge1 : kRidge2; },
      [&] { b.setText(kTxtrsiteRadar, radarRsiteRow(s)); },
      [&] {
        const RadarFileNames names =
            radarFileNames(pick.site, b.text(box(1)), product(b), b.text(kSourceList));
        b.setText(kTxtBoundaryfile, names.boundary);
        b.setText(kTxtPointfile, names.point);
      },
  });
}

void txtRadar_Change(Session& s, int index) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  steps({[&] {
           if (index != 0 || cutSiteBox(b, box(0))) return;
           b.setText(box(1), siteDsid(dsidPattern(DsidFamily::rain, kComputed), 6, b.text(box(0))));
         },
         [&] { rebuildRadarPage(s); }});
}

void cmdWindsAloftEdit_Click(Session& s) {
  const std::string path = windsAloftFile(s);
  openViewer(s, textEditorCommand(path), path);  // says its own failure
}

void radarPageLoad(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  const char* const captions[] = {"Site_ID", "Datatype_Site_ID", "RADAR  Site Name",
                                  "Inversion Layer Suppression", "Rainfall Adjust Factor"};
  for (int i = 0; i < 5; ++i) {
    b.add(box(i)).Text.clear();
    b.add(boxId("LabelRadar", i)).Caption = captions[i];
    b.onChange(box(i), [&s, i] { txtRadar_Change(s, i); });
  }
  b.add(box(3)).Text = "0.000";
  b.add(box(4)).Text = "1.0";
  for (const char* id : {kTxtsetupRadar, kTxtrsiteRadar, kTxtBoundaryfile, kTxtPointfile}) b.add(id);
  for (const char* list : {kSiteList, kProductList, kZrList, kSourceList}) {
    b.add(list);
    b.onClick(list, [&s] { steps({[&] { rebuildRadarPage(s); }}); });
  }
  b.add(kCmdReplaceRadar).Caption = "Replace Current Setup and Exit";
  b.add(kCmdRadarRtable).Caption = "Update Rsite";
  b.add(kCmdWindsAloftEdit).Caption = "Edit WindsAloft";
  b.onClick(kCmdReplaceRadar, [&s] { ReplaceSetupLine(s, s.wizard.frmWizard.boxes.text(kTxtsetupRadar)); });
  b.onClick(kCmdRadarRtable, [&s] {
    ReplaceRsite(s, s.wizard.frmWizard.boxes.text(box(1)), s.wizard.frmWizard.boxes.text(kTxtrsiteRadar));
  });
  b.onClick(kCmdWindsAloftEdit, [&s] { cmdWindsAloftEdit_Click(s); });
  LoadRadarSites(s);
}

}  // namespace fw
