#include "wizard/what_if_panel.h"

#include <cmath>

#include "platform/vb/convert.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "session/session.h"
#include "setup/what_if_keys.h"
#include "store/model_run_tables.h"
#include "store/sql_guard.h"
#include "wizard/runoff_page.h"
#include "wizard/wizard_frame.h"

namespace fw {

namespace {

// The panel's boxes, by the names the window gives them.
constexpr const char* kTxtMCmax = "txtMCmax";
constexpr const char* kTxtMCmin = "txtMCmin";
constexpr const char* kTxtMCmean = "txtMCmean";
constexpr const char* kTxtMCstdev = "txtMCstdev";
constexpr const char* kTxtMCskew = "txtMCskew";
constexpr const char* kTxtDuration = "txtDuration";
constexpr const char* kTxtFlashyFactor = "txtFlashyFactor";
constexpr const char* kTxtMultiNumber = "txtMultiNumber";
constexpr const char* kTxtMultiDuration = "txtMultiDuration";
constexpr const char* kChkRandomMulti = "chkRandomMulti";
constexpr const char* kTxtCondtionsDate = "txtCondtionsDate";
constexpr const char* kTxtStartConditionsRunID = "txtStartConditionsRunID";
constexpr const char* kTxtStartConditionsTraceID = "txtStartConditionsTraceID";
constexpr const char* kChkMonteCarlo = "chkMonteCarlo";
constexpr const char* kTxtIncrement = "txtIncrement";
constexpr const char* kChkReverseExact = "chkReverseExact";
constexpr const char* kOptionMonteType = "optionMonteType";
constexpr const char* kChkStochastic = "chkStochastic";
constexpr const char* kOptCoeff = "optCoeff";
constexpr const char* kTxtRunID = "txtRunID";
constexpr const char* kDSIDcompare = "DSIDcompare";
constexpr const char* kChkWriteWhatIf = "chkWriteWhatIf";
constexpr const char* kChkStartConditionsDate = "chkStartConditionsDate";
constexpr const char* kTxtWhatIfTraces = "txtWhatIfTraces";
constexpr const char* kChkMClognormal = "chkMClognormal";
constexpr const char* kComGoSim = "comGoSim";
constexpr const char* kComCancelSim = "comCancelSim";

constexpr int kCoefficients = kWhatIfCoefficients;
constexpr int kMonteTypeCount = static_cast<int>(kMonteTypes.size());
// The option buttons of two coefficients (0-based, one before the coefficient's number).
constexpr int kCnStartSpace = static_cast<int>(WhatIfCoefficient::cnOrLoss) - 1;
constexpr int kRainfallAdjust = static_cast<int>(WhatIfCoefficient::rainAdjust) - 1;
constexpr int kExactNormal = 2;

const char* const kMonteBoxes[] = {kTxtMCmax, kTxtMCmin, kTxtMCmean, kTxtMCstdev, kTxtMCskew};
const char* const kStormBoxes[] = {kTxtDuration, kTxtFlashyFactor, kTxtMultiNumber, kTxtMultiDuration,
                                   kChkRandomMulti};
const char* const kStartBoxes[] = {kTxtCondtionsDate, kTxtStartConditionsRunID, kTxtStartConditionsTraceID};

template <std::size_t N>
void enable(BoxModel& b, const char* const (&ids)[N], bool on) {
  for (const char* id : ids) b.at(id).Enabled = on;
}

double val(const BoxModel& b, const char* id) {
  return vb::Val(b.text(id));
}

void optCoeffClick(Session& s, int index) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  b.setText(kTxtMCmean, b.text(boxId("txtBox", kWhatIfPanelRows[static_cast<std::size_t>(index)].box)));
  const double m = static_cast<float>(val(b, kTxtMCmean));
  b.setText(kTxtMCstdev, vb::CStr(vb::Round(m / 3, 3)));
  b.setText(kTxtMCmin, vb::CStr(vb::Round(m / 2, 3)));
  b.setText(kTxtMCmax, vb::CStr(vb::Round(m * 1.5, 3)));
}

void monteCarloClick(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  const bool on = b.ticked(kChkMonteCarlo);
  b.at(kTxtIncrement).Enabled = !on;
  enable(b, kMonteBoxes, on);
}

void reverseClick(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  const bool on = b.ticked(kChkReverseExact);
  s.wizard.WhatIf.ReverseExact = on ? int16_t{-1} : int16_t{0};
  if (on) b.select(boxId(kOptionMonteType, kExactNormal));
}

void stochasticClick(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  const bool on = b.ticked(kChkStochastic);
  enable(b, kStormBoxes, on);
  if (on) b.select(boxId(kOptCoeff, kRainfallAdjust));
}

// A run id or DSID that goes into the model-run query must be a whole number.
bool wholeNumbers(Session& s, const std::string& run, const std::string& dsid) {
  for (const auto& [what, text] :
       {std::pair<const char*, const std::string&>{"Run_ID", run}, {"DSID", dsid}}) {
    if (isIntegerDsid(vb::Trim(text))) continue;
    notify(s,
           std::string("What If: the ") + what + " \"" + text + "\" is not a whole number; nothing was set.",
           MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }
  return true;
}

}  // namespace

void comWhatIf_Click(Session& s) {
  Box& frame = s.wizard.frmWizard.boxes.at(kFrameWhatIf);
  frame.Visible = !frame.Visible;
}

bool comGoSim_Click(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  WhatIfSettings& w = s.wizard.WhatIf;
  const std::string run = b.text(kTxtRunID);
  const std::string dsid = b.text("txtBox(1)");
  w.CompareDSID = b.text(kDSIDcompare);
  const bool writeTables = b.ticked(kChkWriteWhatIf);
  bool overwrite = false;
  if (writeTables) {
    if (!wholeNumbers(s, run, dsid)) return false;
    if (MrundsidExists(s, vb::Trim(run), vb::Trim(dsid))) {
      if (s.ui.msgBox("Run_ID " + run + " and DSID " + dsid + " already exist.\n\nDo you wish to continue???",
                      MsgButtons::YesNo, MsgIcon::Question, "Run and DSID check") != MsgResult::Yes)
        return false;
      overwrite = true;  // the user chose to write over the stored traces
    }
  }
  const bool fromStart = b.ticked(kChkStartConditionsDate);
  std::optional<vb::VbDate> startDate;
  if (fromStart) {
    startDate = vb::parseDate(vb::Trim(b.text(kTxtCondtionsDate)));
    if (!startDate) {
      notify(s,
             "What If: the start-conditions date \"" + b.text(kTxtCondtionsDate) +
                 "\" is not a date; nothing was set.",
             MsgButtons::OK, MsgIcon::Exclamation);
      return false;
    }
  }

  b.at(kFrameWhatIf).Visible = false;
  w.AutomateCN = 0;
  w.StepFactor = 1 + val(b, kTxtIncrement) / 100;
  const int coefficient = b.selected(kOptCoeff, kCoefficients);
  if (coefficient >= 0) {
    w.Coefficient = static_cast<int16_t>(coefficient + 1);
    w.CoefficientCaption = b.at(boxId(kOptCoeff, coefficient)).Caption;
    if (coefficient == kCnStartSpace && val(b, "txtBox(5)") > 9.999) {
      if (s.ui.msgBox("Automate Dry and Wet CN to match?", MsgButtons::YesNo, MsgIcon::Question,
                      "Last Run's Storage is now OFF!") == MsgResult::Yes)
        w.AutomateCN = -1;
      s.settings.lastRunStorage = false;
    }
  }
  w.Traces = vb::toLong(val(b, kTxtWhatIfTraces));
  w.WriteMTables = writeTables ? int16_t{-1} : int16_t{0};
  w.RunID = writeTables ? vb::toInteger(val(b, kTxtRunID)) : int16_t{0};
  w.Overwrite = overwrite ? int16_t{-1} : int16_t{0};
  w.CompareOn = w.CompareDSID.empty() ? int16_t{0} : int16_t{-1};
  w.MonteType = 0;
  w.MonteLogNormal = 0;
  w.Stochastic = 0;
  // A new seed from the clock when the run starts.
  w.SeedGiven = false;
  if (b.ticked(kChkMonteCarlo)) {
    w.MonteMax = val(b, kTxtMCmax);
    w.MonteMin = val(b, kTxtMCmin);
    w.MonteMean = val(b, kTxtMCmean);
    w.MonteStdev = val(b, kTxtMCstdev);
    w.MonteSkew = val(b, kTxtMCskew);
    if (b.ticked(kChkMClognormal)) {
      w.MonteLogNormal = -1;
      w.MonteMean = std::log(w.MonteMean);
      w.MonteStdev = std::log(w.MonteStdev);
    }
    w.MonteType = static_cast<int16_t>(b.selected(kOptionMonteType, kMonteTypeCount) + 1);
  }
  if (b.ticked(kChkStochastic)) {
    w.Stochastic = -1;
    w.StormDuration = val(b, kTxtDuration);
    w.FlashyFactor = val(b, kTxtFlashyFactor);
    w.MultiDuration = val(b, kTxtMultiDuration);
    w.StormCount = vb::toInteger(val(b, kTxtMultiNumber));
    w.RandomMulti = static_cast<int16_t>(b.value(kChkRandomMulti));
  }
  if (fromStart) {
    w.StartDate = *startDate;
    w.StartRunID = vb::toInteger(val(b, kTxtStartConditionsRunID));
    w.StartTrace = vb::toInteger(val(b, kTxtStartConditionsTraceID));
  } else {
    w.StartDate = 0;
    w.StartRunID = 0;
    w.StartTrace = 0;
  }
  // The setup file carries the settings to the next run, a batch run included.
  writeWhatIfTexts(w);
  cmdReplaceRunoff_Click(s);
  return true;
}

void comCancelSim_Click(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  b.at(kFrameWhatIf).Visible = false;
  s.wizard.WhatIf.Coefficient = 0;
  s.wizard.WhatIf.CompareDSID = b.text(kDSIDcompare);
  s.wizard.WhatIf.CompareOn = s.wizard.WhatIf.CompareDSID.empty() ? int16_t{0} : int16_t{-1};
  // The next save of the setup file then holds no What-If run.
  s.wizard.WhatIf.SetupTexts.clear();
}

void whatIfPanelLoad(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  b.add(kFrameWhatIf).Caption = "Automated range of coefficients";
  b.add(kFrameWhatIf).Visible = false;
  const std::pair<const char*, const char*> firstTexts[] = {{kTxtIncrement, "10"},
                                                            {kTxtWhatIfTraces, "10"},
                                                            {kTxtRunID, "1"},
                                                            {kTxtMCskew, "0"},
                                                            {kTxtDuration, "6"},
                                                            {kTxtFlashyFactor, "1"},
                                                            {kTxtMCmax, ""},
                                                            {kTxtMCmin, ""},
                                                            {kTxtMCmean, ""},
                                                            {kTxtMCstdev, ""},
                                                            {kDSIDcompare, ""},
                                                            {kTxtMultiDuration, ""},
                                                            {kTxtMultiNumber, ""},
                                                            {kTxtStartConditionsRunID, ""},
                                                            {kTxtStartConditionsTraceID, ""},
                                                            {kTxtCondtionsDate, ""}};
  for (const auto& [id, text] : firstTexts) b.add(id).Text = text;
  const std::pair<const char*, const char*> captions[] = {{kChkWriteWhatIf, "Save to M_Tables"},
                                                          {kChkMonteCarlo, "Monte Carlo Selection"},
                                                          {kChkMClognormal, "Log Normal Distribution"},
                                                          {kChkReverseExact, "Reverse"},
                                                          {kChkStochastic, "Stochastic Rain"},
                                                          {kChkRandomMulti, "random multi"},
                                                          {kChkStartConditionsDate, "Start conditions"},
                                                          {kComGoSim, "Go"},
                                                          {kComCancelSim, "Cancel"}};
  for (const auto& [id, caption] : captions) b.add(id).Caption = caption;
  for (int i = 0; i < kCoefficients; ++i) {
    b.add(boxId(kOptCoeff, i)).Caption =
        whatIfCaption(static_cast<int16_t>(kWhatIfPanelRows[static_cast<std::size_t>(i)].coefficient));
    b.onClick(boxId(kOptCoeff, i), [&s, i] { steps({[&] { optCoeffClick(s, i); }}); });
  }
  for (int i = 0; i < kMonteTypeCount; ++i) {
    b.add(boxId(kOptionMonteType, i)).Caption = kMonteTypes[static_cast<std::size_t>(i)];
    b.onClick(boxId(kOptionMonteType, i), [&s] { s.wizard.frmWizard.boxes.setValue(kChkMonteCarlo, 1); });
  }
  // The interlocks start as an unticked panel has them.
  b.add(kTxtIncrement).Enabled = true;
  enable(b, kMonteBoxes, false);
  enable(b, kStormBoxes, false);
  enable(b, kStartBoxes, false);
  b.add(kTxtRunID).Enabled = false;
  b.onClick(kChkMonteCarlo, [&s] { monteCarloClick(s); });
  b.onClick(kChkReverseExact, [&s] { reverseClick(s); });
  b.onClick(kChkStochastic, [&s] { stochasticClick(s); });
  b.onClick(kChkStartConditionsDate, [&s] {
    enable(s.wizard.frmWizard.boxes, kStartBoxes, s.wizard.frmWizard.boxes.ticked(kChkStartConditionsDate));
  });
  b.onClick(kChkWriteWhatIf, [&s] {
    s.wizard.frmWizard.boxes.at(kTxtRunID).Enabled = s.wizard.frmWizard.boxes.ticked(kChkWriteWhatIf);
  });
  b.onClick("comWhatIf", [&s] { comWhatIf_Click(s); });
  b.onClick(kComGoSim, [&s] { comGoSim_Click(s); });
  b.onClick(kComCancelSim, [&s] { comCancelSim_Click(s); });
}

}  // namespace fw
