#include "wizard/radar_adjust_page.h"

#include <algorithm>

#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "session/session.h"
#include "wizard/dsid_families.h"
#include "wizard/page_rules.h"
#include "wizard/rsite_row.h"
#include "wizard/wizard_frame.h"

namespace fw {

namespace {

// The page's boxes, by the names the window gives them.
constexpr const char* kTxtsetupRatio2 = "txtsetupRatio(2)";
constexpr const char* kTxtsetupRatio3 = "txtsetupRatio(3)";
constexpr const char* kCmdRatioRsiteThis = "cmdRatioRsiteThis";

constexpr int kRatioBoxes = 14;

std::string box(int i) {
  return boxId("txtratio", i);
}

const char* const kCaptions[kRatioBoxes] = {"Site_ID",
                                            "Datatype_Site_ID",
                                            "Site Name",
                                            "Wunderground Rain Gage Site_ID",
                                            "Datatype_Site_ID",
                                            "Radar Point Rainfall at Gage Site_ID",
                                            "Datatype_Site_ID",
                                            "Radar Basin Rainfall Record to Adjust Site_ID",
                                            "Datatype_Site_ID",
                                            "Gage Minimum for Hourly Ratios",
                                            "Default Ratio when Gage Missing",
                                            "Minimum Usable Ratio",
                                            "Maximum Usable Ratio",
                                            "Incremental Rain Cap"};

// The site boxes, the DSID box each seeds and its template.
struct SiteBox {
  int site;
  int dsid;
  DsidFamily family;
  const char* sign;
  bool trimmed;
};
constexpr SiteBox kSites[] = {
    {.site = 0, .dsid = 1, .family = DsidFamily::ratio, .sign = kNoSign, .trimmed = false},
    {.site = 3, .dsid = 4, .family = DsidFamily::rain, .sign = kBlankSign, .trimmed = true},
    {.site = 5, .dsid = 6, .family = DsidFamily::rain, .sign = kComputed, .trimmed = false},
    {.site = 7, .dsid = 8, .family = DsidFamily::rain, .sign = kComputed, .trimmed = true},
};

// The last n characters of the template replaced by the site.
std::string overEnd(const std::string& pattern, const std::string& site) {
  const int keep = vb::Len(pattern) - vb::Len(site);
  return (keep > 0 ? vb::Left(pattern, keep) : std::string()) + site;
}

void boxRule(BoxModel& b, int index) {
  for (const SiteBox& sb : kSites) {
    if (sb.site != index) continue;
    if (cutSiteBox(b, box(index))) return;
    const std::string site = b.text(box(index));
    const std::string dsid = overEnd(dsidPattern(sb.family, sb.sign), site);
    b.setText(box(sb.dsid), sb.trimmed ? vb::Trim(dsid) : dsid);
    // The basin takes the ratio's site, the radar point the gage's.
    if (index == 0) b.setText(box(7), site);
    if (index == 3) b.setText(box(5), site);
    return;
  }
  if (index == 10) b.setText(box(11), vb::CStr(vb::Round(vb::Val(b.text(box(10))) * 0.5, 2)));
}

}  // namespace

std::string adjustedRainDsid(const WizardForm& w) {
  const std::string site = w.boxes.text(box(7));
  return "11" + std::string(static_cast<std::size_t>(std::max(0, 3 - vb::Len(site))), '0') + site;
}

std::string RatioSetupLine(const WizardForm& w) {
  const BoxModel& b = w.boxes;
  return "COMPUTE-Hour; " + b.text(box(1)) + "; Ratio; " + b.text(box(2)) + "; 0; " + b.text(box(9)) + ", " +
         b.text(box(10)) + ", " + b.text(box(12)) + "; P1/P2";
}

std::string AdjustedRainSetupLine(const WizardForm& w) {
  const BoxModel& b = w.boxes;
  return "COMPUTE-Unit; " + adjustedRainDsid(w) + "; Rainfall; " + b.text(box(2)) + "; 0; -1, " +
         b.text(box(10)) + ", " + b.text(box(11)) + ", " + b.text(box(13)) + "; P1*P2";
}

std::string ratioRsiteRow(const Session& s) {
  const BoxModel& b = s.wizard.frmWizard.boxes;
  return b.text(box(5)) + "; " + b.text(box(1)) + "; " + b.text(box(2)) +
         "; 31; ratio; gage/radar; gage/radar ratio; " + b.text(box(4)) + "," + b.text(box(6)) + "; COMPUTE" +
         pageTail(s, b.text(box(1)));
}

std::string adjustedRainRsiteRow(const Session& s) {
  const BoxModel& b = s.wizard.frmWizard.boxes;
  return b.text(box(7)) + "; " + adjustedRainDsid(s.wizard.frmWizard) + "; " + b.text(box(2)) +
         "; 11; rainfall; inches; adjusted rainfall; " + b.text(box(1)) + "," + b.text(box(8)) + "; COMPUTE" +
         pageTail(s, b.text(box(1)));
}

void rebuildRatioPage(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  const WizardForm& w = s.wizard.frmWizard;
  steps({[&] { b.setText("txtsetupRatio(0)", RatioSetupLine(w)); },
         [&] { b.setText("txtsetupRatio(1)", AdjustedRainSetupLine(w)); },
         [&] { b.setText(kTxtsetupRatio2, ratioRsiteRow(s)); },
         [&] { b.setText(kTxtsetupRatio3, adjustedRainRsiteRow(s)); }});
}

void txtratio_Change(Session& s, int index) {
  steps({[&] { boxRule(s.wizard.frmWizard.boxes, index); }, [&] { rebuildRatioPage(s); }});
}

void cmdRatioRsiteThis_Click(Session& s) {
  const BoxModel& b = s.wizard.frmWizard.boxes;
  ReplaceRsite(s, b.text(box(1)), b.text(kTxtsetupRatio2));
  ReplaceRsite(s, adjustedRainDsid(s.wizard.frmWizard), b.text(kTxtsetupRatio3));
}

void radarAdjustPageLoad(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  for (int i = 0; i < kRatioBoxes; ++i) {
    b.add(box(i)).Text.clear();
    b.add(boxId("LabelRatio", i)).Caption = kCaptions[i];
    b.onChange(box(i), [&s, i] { txtratio_Change(s, i); });
  }
  for (int i = 0; i < 4; ++i) b.add(boxId("txtsetupRatio", i));
  b.add(kCmdRatioRsiteThis).Caption = "Rsite Update This";
  b.onClick(kCmdRatioRsiteThis, [&s] { cmdRatioRsiteThis_Click(s); });
}

}  // namespace fw
