#include "wizard/runoff_page.h"

#include "compute/runoff_relations.h"
#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "session/session.h"
#include "wizard/dsid_families.h"
#include "wizard/line_replace.h"
#include "wizard/page_rules.h"
#include "wizard/rsite_row.h"
#include "wizard/wizard_frame.h"

namespace fw {

namespace {

// The page's boxes, by the names the window gives them.
constexpr const char* kText1 = "Text1";
constexpr const char* kComboDimgraph = "ComboDimgraph";
constexpr const char* kCheck1 = "Check1";
constexpr const char* kChkWriteSoil = "chkWriteSoil";
constexpr const char* kChkLagAdj = "chkLagAdj";
constexpr const char* kChkInterceptionWinter = "chkInterceptionWinter";
constexpr const char* kCheck2 = "Check2";
constexpr const char* kText2 = "Text2";
constexpr const char* kLabelIN21 = "LabelIN(21)";
constexpr const char* kText3 = "Text3";
constexpr const char* kText4 = "Text4";
constexpr const char* kText5 = "Text5";
constexpr const char* kCmdReplaceRunoff = "cmdReplaceRunoff";
constexpr const char* kCmdRunoffRsiteThis = "cmdRunoffRsiteThis";
constexpr const char* kCmdRunoffRsiteThese = "cmdRunoffRsiteThese";

constexpr int kRunoffBoxes = 31;

std::string box(int i) {
  return boxId("txtBox", i);
}

// The boxes the page's rules name, by their index in txtBox.
enum RunoffBoxIndex : int {
  kSiteBox = 0,
  kDsidBox = 1,
  kSiteNameBox = 2,
  kBaseFlowBox = 3,
  kLagBox = 4,
  kCnBox = 5,               // CN or initial loss
  kFirstGraphSizeBox = 10,  // the three unit graphs' relative sizes
  kSecondGraphSizeBox = 11,
  kThirdGraphSizeBox = 12,
  kCnWetBox = 16,
  kCnDryBox = 17,
  kEtDsidBox = 19,  // the optional ET record, beside Check2
  kRainAdjustBox = 20,
  kShapeFactorBox = 25,
  kInitialAbstractionBox = 29,
};

// Captions and first texts of txtBox(0) to txtBox(30).
struct RunoffBox {
  const char* caption;
  const char* first;
};
constexpr RunoffBox kBoxes[kRunoffBoxes] = {
    {.caption = "Site_ID", .first = ""},
    {.caption = "Datatype_Site_ID", .first = ""},
    {.caption = "RUNOFF  Site Name", .first = "My Creek, NV"},
    {.caption = "Base Flow cfs", .first = "0"},
    {.caption = "Lag hours", .first = "1"},
    {.caption = "CN or Initial Loss inches", .first = "60"},
    {.caption = "Constant Loss in/hr", .first = "0.10"},
    {.caption = "Percent Impervious", .first = "2"},
    {.caption = "Basin Area sqmi", .first = "10.4"},
    {.caption = "Soil Water Recovery Factor", .first = "0.2"},
    {.caption = "3 Unit Graph's  Relative Sizes", .first = "0.3"},
    {.caption = "", .first = "0.5"},
    {.caption = "", .first = "0.2"},
    {.caption = "3 UG's LagTime/Recession Ratios", .first = "0.4"},
    {.caption = "", .first = "1.5"},
    {.caption = "", .first = "3.0"},
    {.caption = "CN/IL Wet", .first = "79"},
    {.caption = "CN/IL Dry", .first = "39"},
    {.caption = "Soil Water Loss Factor", .first = "0.5"},
    {.caption = "", .first = ""},  // beside Check2, which names it
    {.caption = "Rainfall Adjust", .first = "1.0"},
    {.caption = "ET Factor", .first = "0.8"},
    {.caption = "Base Flow Riparian Factor", .first = "0.2"},
    {.caption = "Groundwater Loss Factor", .first = "1.0"},
    {.caption = "Groundwater Recovery Adj", .first = "1.0"},
    {.caption = "LinearRes Shape Factor", .first = ""},
    {.caption = "Interception Factor", .first = "0.03"},
    {.caption = "Directly Connected", .first = "1.00"},
    {.caption = "GW Lag", .first = "0"},
    {.caption = "Initial Abstraction", .first = "0.2"},
    {.caption = "Snowmelt Loss Factor", .first = "0.7"},
};

// The boxes of runoff parameters 0 to 21 and 23, in the order they are written.
constexpr int kParameterBoxes[] = {4,  5,  6,  7,  8,  13, 9,  11, 14, 12, 15,
                                   16, 17, 18, 23, 24, 22, 21, 26, 27, 28, 29};
constexpr int kSnowmeltLossBox = 30;

bool shapedMethod(const std::string& method) {
  return vb::InStr(method, "Linear") > 0 || method == "Clark UGF";
}

// The CN wet a curve number gives, at most 100.
std::string wetFromCn(double cn) {
  const double wet = std::min(100.0, static_cast<double>(vb::CInt(compute::wetCurveNumber(cn))));
  return vb::CStr(wet);
}

// The linear reservoir's shape factor for a lag in hours.
std::string shapeFromLag(double lag) {
  return vb::CStr(vb::Round(compute::lagCoefficient(lag), 3));
}

void replaceInText(BoxModel& b, const std::string& id, const std::string& find, const std::string& with) {
  b.setText(id, vb::Replace(b.text(id), find, with));
}

}  // namespace

void rebuildRunoffPage(Session& s) {
  WizardForm& w = s.wizard.frmWizard;
  w.boxes.setText(kText1, RunoffSetupLine(w));
  const std::array<std::string, 4> rows = runoffRsiteRows(w);
  for (int i = 0; i < 4; ++i)
    w.boxes.setText("Text" + std::to_string(i + 2), rows[static_cast<std::size_t>(i)]);
}

namespace {

void boxRule(Session& s, int index) {
  WizardForm& w = s.wizard.frmWizard;
  BoxModel& b = w.boxes;
  switch (index) {
    case kSiteBox: {
      const std::string site = b.text(box(kSiteBox));
      const int n = vb::Len(site);
      if (n >= 4) {
        b.setText(box(kSiteBox), vb::Left(site, 3));  // the cut arrives as a change of its own
        return;
      }
      b.setText(box(kDsidBox), siteDsid(dsidPattern(DsidFamily::runoff, kComputed), 6, site));
      b.setText(box(kEtDsidBox), siteDsid(dsidPattern(DsidFamily::evapotranspiration, kComputed), 6, site));
      return;
    }
    case kLagBox: {
      const double lag = vb::Val(b.text(box(kLagBox)));
      if (vb::InStr(b.text(kComboDimgraph), "Linear") > 0 && lag > 0)
        b.setText(box(kShapeFactorBox), shapeFromLag(lag));
      return;
    }
    case kCnBox: {
      w.CnDrivesDry = true;
      const double c = vb::Val(b.text(box(kCnBox)));
      if (c < 10) {
        b.setText(box(kCnWetBox), b.text(box(kCnBox)));
        b.setText(box(kCnDryBox), "0");
        b.at(box(kInitialAbstractionBox)).Enabled = false;
      } else {
        b.setText(box(kCnWetBox), wetFromCn(c));
        b.setText(box(kCnDryBox), vb::CStr(static_cast<int32_t>(vb::CInt(c - 1))));
        b.at(box(kInitialAbstractionBox)).Enabled = true;
      }
      // When CN dry already held that text no change ran to lower the flag.
      w.CnDrivesDry = false;
      return;
    }
    case kCnDryBox: {
      const float dry = static_cast<float>(vb::Val(b.text(box(kCnDryBox))));
      // While the line fills the page its own CN wet stands; only an edit of CN dry moves it.
      if (dry > 9.9999f && !w.CnDrivesDry && w.FillingPages == 0) b.setText(box(kCnWetBox), wetFromCn(dry));
      w.CnDrivesDry = false;
      return;
    }
    case kSecondGraphSizeBox:
    case kThirdGraphSizeBox:
      b.setText(box(kFirstGraphSizeBox), vb::CStr(1 - vb::Val(b.text(box(kSecondGraphSizeBox))) -
                                                  vb::Val(b.text(box(kThirdGraphSizeBox)))));
      return;
    default:
      return;
  }
}

// The in-place edits of Text1 the check boxes make.
void check1Click(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  if (b.ticked(kCheck1))
    replaceInText(b, kText1, "; P1", ", -1; P1");
  else
    replaceInText(b, kText1, ", -1; P1", "; P1");
}

void writeSoilClick(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  if (b.ticked(kChkWriteSoil)) {
    replaceInText(b, kText1, ", 0, Lag", ", -1, Lag");
  } else {
    replaceInText(b, kText1, ", -1, Lag", ", 0, Lag");
    replaceInText(b, kText1, ", 1, Lag", ", 0, Lag");
  }
}

void lagAdjClick(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  if (b.ticked(kChkLagAdj)) {
    if (vb::InStr(b.text(kText1), "Lag") == 0) replaceInText(b, kText1, "; P1", ", LagV; P1");
    replaceInText(b, kText1, ", Lag0", ", LagV");
  } else {
    replaceInText(b, kText1, ", LagV", ", Lag0");
  }
}

void winterClick(Session& s) {
  WizardForm& w = s.wizard.frmWizard;
  if (w.FillingPages != 0) return;
  std::vector<std::string> fields = vb::Split(w.boxes.text(kText1), ";");
  std::vector<std::string> elements = vb::Split(fields.at(5), ",");
  elements.at(22) = w.boxes.ticked(kChkInterceptionWinter) ? "1" : "0";
  fields.at(5) = vb::Join(elements, ",");
  w.boxes.setText(kText1, vb::Join(fields, ";"));
}

void check2Click(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  const std::string e = ", " + b.text(box(kEtDsidBox)) + "; COMPUTE";
  if (b.ticked(kCheck2))
    replaceInText(b, kText2, "; COMPUTE", e);
  else
    replaceInText(b, kText2, e, "; COMPUTE");
}

}  // namespace

std::string RunoffSetupLine(const WizardForm& w) {
  const BoxModel& b = w.boxes;
  std::vector<std::string> p;
  for (int i : kParameterBoxes) p.push_back(b.text(box(i)));
  p.push_back(b.ticked(kChkInterceptionWinter) ? "1" : "0");
  p.push_back(b.text(box(kSnowmeltLossBox)));
  p.push_back(b.ticked(kChkWriteSoil) ? "-1" : "0");
  p.push_back(b.ticked(kChkLagAdj) ? "LagV" : "Lag0");
  const std::string& method = b.text(kComboDimgraph);
  const std::string formula = static_cast<float>(vb::Val(b.text(box(kRainAdjustBox)))) == 1.0f
                                  ? std::string("P1")
                                  : b.text(box(kRainAdjustBox)) + "*P1";
  const std::vector<std::string> fields = {
      w.LoadedStationID.empty() ? std::string("COMPUTE-unit") : w.LoadedStationID,
      b.text(box(kDsidBox)),
      w.LoadedDatatypeName,
      b.text(box(kSiteNameBox)),
      b.text(box(kBaseFlowBox)),
      vb::Join(p, ", "),
      formula};
  return vb::Join(fields, "; ") + ";" +
         (shapedMethod(method) ? b.text(box(kShapeFactorBox)) : std::string("0")) + ";" + method;
}

std::array<std::string, 4> runoffRsiteRows(const WizardForm& w) {
  const BoxModel& b = w.boxes;
  const std::string& dsid = b.text(box(kDsidBox));
  const std::string s3 = vb::Right(dsid, 3);
  const std::string tail = rsiteRowTail(dsid, w.LoadedState);
  const std::string head = b.text(box(kSiteBox)) + "; ";
  const std::string name = "; " + b.text(box(kSiteNameBox));
  return {
      head + dsid + name + "; 30; runoff; cfs; cubic feet per second; -11" + s3 + "; COMPUTE" + tail,
      head + "4" + s3 + name + "; 4; storage; inches; end of day storage, inches; computed; COMPUTE" + tail,
      head + "-4" + s3 + name +
          "; 4; rainfall sum; inches; end of day rainfall sum, inches; computed; COMPUTE" + tail,
      head + "5" + s3 + name + "; 4; gw flow; cfs; end of day flow, cfs; computed; COMPUTE" + tail};
}

void txtBox_Change(Session& s, int index) {
  steps({[&] { boxRule(s, index); }, [&] { rebuildRunoffPage(s); }});
}

void ComboDimgraph_Click(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  const std::string method = b.text(kComboDimgraph);
  const std::string& line = b.text(kText1);
  const int p = vb::InStr(line, "P1");
  if (shapedMethod(method)) {
    b.at(box(kShapeFactorBox)).Enabled = true;
    if (b.text(box(kShapeFactorBox)).empty()) {
      const double lag = vb::Val(b.text(box(kLagBox)));
      if (method == "Clark UGF")
        b.setText(box(kShapeFactorBox), "0.75");
      else if (lag > 0)
        b.setText(box(kShapeFactorBox), shapeFromLag(lag));
    }
    b.at(kLabelIN21).Caption = method == "Clark UGF" ? "Clark Routing Factor" : "LinearRes Shape Factor";
    if (p > 0)
      b.setText(kText1, vb::Left(b.text(kText1), p + 1) + ";" + b.text(box(kShapeFactorBox)) + ";" + method);
  } else {
    b.at(box(kShapeFactorBox)).Enabled = false;
    if (p > 0) b.setText(kText1, vb::Left(b.text(kText1), p + 1) + ";0;" + method);
  }
}

void cmdReplaceRunoff_Click(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  const std::string line = b.text(kText1);
  b.setValue(kCheck1, 0);
  ReplaceSetupLine(s, line);
}

void cmdRunoffRsiteThis_Click(Session& s) {
  const BoxModel& b = s.wizard.frmWizard.boxes;
  ReplaceRsite(s, b.text(box(kDsidBox)), b.text(kText2));
}

void cmdRunoffRsiteThese_Click(Session& s) {
  const BoxModel& b = s.wizard.frmWizard.boxes;
  const std::string s3 = vb::Right(b.text(box(kDsidBox)), 3);
  const std::pair<std::string, const char*> rows[] = {
      {"4" + s3, kText3}, {"-4" + s3, kText4}, {"5" + s3, kText5}};
  for (const auto& [dsid, id] : rows) ReplaceRsite(s, dsid, b.text(id));
}

void runoffPageLoad(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  for (int i = 0; i < kRunoffBoxes; ++i) {
    b.add(box(i)).Text = kBoxes[i].first;
    b.add(boxId("LabelIN", i)).Caption = kBoxes[i].caption;
    b.onChange(box(i), [&s, i] { txtBox_Change(s, i); });
  }
  // The shape factor's label is LabelIN(21), which the unit-graph choice renames; the ET factor
  // takes LabelIN(25).
  std::swap(b.add(kLabelIN21).Caption, b.add("LabelIN(25)").Caption);
  b.add(box(kShapeFactorBox)).Enabled = false;
  b.add(kChkInterceptionWinter).Caption = "Winter";
  b.add(kChkWriteSoil).Caption = "Write unit CN P, S";
  b.add(kChkLagAdj).Caption = "Variable Lag";
  b.add(kCheck1).Caption = "Write  Runoff.txt calibration info";
  b.add(kCheck2).Caption = "Optional ET record datatype_site_id";
  b.add(kCmdReplaceRunoff).Caption = "Replace Current Setup and Exit";
  b.add(kCmdReplaceRunoff).Enabled = false;
  b.add(kCmdRunoffRsiteThis).Caption = "Rsite Update This";
  b.add(kCmdRunoffRsiteThese).Caption = "Rsite Update These";
  b.add("comWhatIf").Caption = "What If's";
  for (const char* id : {kText1, kText2, kText3, kText4, kText5}) b.add(id);
  b.onClick(kChkInterceptionWinter, [&s] { steps({[&] { winterClick(s); }}); });
  b.onClick(kChkWriteSoil, [&s] { writeSoilClick(s); });
  b.onClick(kChkLagAdj, [&s] { lagAdjClick(s); });
  b.onClick(kCheck1, [&s] { check1Click(s); });
  b.onClick(kCheck2, [&s] { check2Click(s); });
  b.onClick(kComboDimgraph, [&s] { steps({[&] { ComboDimgraph_Click(s); }}); });
  b.onChange(kComboDimgraph, [&s] { steps({[&] { ComboDimgraph_Click(s); }}); });
  b.onClick(kCmdReplaceRunoff, [&s] { cmdReplaceRunoff_Click(s); });
  b.onClick(kCmdRunoffRsiteThis, [&s] { cmdRunoffRsiteThis_Click(s); });
  b.onClick(kCmdRunoffRsiteThese, [&s] { cmdRunoffRsiteThese_Click(s); });
  b.add(kComboDimgraph).List.assign(kUnitGraphMethods.begin(), kUnitGraphMethods.end());
  b.add(kComboDimgraph).Text = kUnitGraphPrompt;
}

}  // namespace fw
