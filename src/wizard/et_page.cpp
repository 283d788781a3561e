#include "wizard/et_page.h"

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
constexpr const char* kTxtsetupET = "txtsetupET";
constexpr const char* kTxtrsiteET = "txtrsiteET";
constexpr const char* kCmdReplaceET = "cmdReplaceET";
constexpr const char* kCmdEtRsite = "cmdEtRsite";

constexpr int kEtBoxes = 15;
constexpr const char* kSampleStation = "KLAS";

std::string box(int i) {
  return boxId("txtET", i);
}

struct EtBox {
  const char* caption;
  const char* first;
};
constexpr EtBox kBoxes[kEtBoxes] = {
    {.caption = "Site_ID", .first = ""},
    {.caption = "Datatype_Site_ID", .first = ""},
    {.caption = "EVAPOTRANSPIRATION  Site Name", .first = ""},
    {.caption = "base1", .first = "0"},
    {.caption = "Latitude", .first = "37.384"},
    {.caption = "Longitude", .first = "-118.422"},
    {.caption = "Std Time Meridian", .first = "-120"},
    {.caption = "Elevation ft", .first = "4183"},
    {.caption = "Windspeed Adjust Factor", .first = "0.75"},
    {.caption = "Temperature", .first = "TemperatureF"},
    {.caption = "Humidity", .first = "Humidity"},
    {.caption = "Wind Speed", .first = "WindSpeedMPH"},
    {.caption = "Solar Radiation or Cloud Cover (Optional)",
     .first = "SolarRadiationWatts/m^2 or cloud-amount 26xxx dsid"},
    {.caption = "short or tall", .first = "ETshort"},
    {.caption = "Station/COMPUTE", .first = kSampleStation},
};

bool solarUsed(const BoxModel& b) {
  return vb::Len(b.text(box(12))) > 3;
}

void boxRule(Session& s, int index) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  if (index == 0) {
    if (cutSiteBox(b, box(0))) return;
    b.setText(box(1), siteDsid(dsidPattern(DsidFamily::evapotranspiration, kComputed), 6, b.text(box(0))));
  } else if (index == 5) {
    b.setText(box(6), meridianFor(b.text(box(5))));
  } else if (index == 14) {
    if (fillComputeInputs(b, box(14), box(9), box(1), {{box(9), "17"}, {box(10), "18"}, {box(11), "28"}}))
      b.setText(box(12), "");
  }
}

}  // namespace

std::string EtSetupLine(const WizardForm& w) {
  const BoxModel& b = w.boxes;
  const std::string shift =
      vb::Join({b.text(box(4)), b.text(box(5)), b.text(box(6)), b.text(box(7)), b.text(box(8))}, ", ");
  return vb::Join({vb::Trim(b.text(box(14))), b.text(box(1)), b.text(box(13)), b.text(box(2)), b.text(box(3)),
                   shift, solarUsed(b) ? "P5" : "P4"},
                  "; ");
}

std::string etRsiteRow(const Session& s) {
  const BoxModel& b = s.wizard.frmWizard.boxes;
  std::vector<std::string> inputs = {b.text(box(9)), b.text(box(10)), b.text(box(11))};
  if (solarUsed(b)) inputs.push_back(b.text(box(12)));
  inputs.push_back(b.text(box(13)));
  return b.text(box(0)) + "; " + b.text(box(1)) + "; " + b.text(box(2)) +
         "; 27; ET; inches; evapotranspiration inches; " + vb::Join(inputs, ",") + "; " +
         sourceFor(b.text(box(14))) + pageTail(s, b.text(box(1)));
}

void rebuildEtPage(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  steps({
      [&] { b.setText(kTxtsetupET, EtSetupLine(s.wizard.frmWizard)); },
      [&] {
        const std::string station = vb::Trim(b.text(box(14)));
        if (vb::InStr(station, "COMPUTE") > 0) return;
        b.setText(box(11), windCodeFor(station, b.text(box(9))));
      },
      [&] { b.setText(kTxtrsiteET, etRsiteRow(s)); },
  });
}

void txtET_Change(Session& s, int index) {
  steps({[&] { boxRule(s, index); }, [&] { rebuildEtPage(s); }});
}

void cmdEtRsite_Click(Session& s) {
  const BoxModel& b = s.wizard.frmWizard.boxes;
  ReplaceRsite(s, b.text(box(1)), b.text(kTxtrsiteET));
}

void cmdReplaceET_Click(Session& s) {
  ReplaceSetupLine(s, s.wizard.frmWizard.boxes.text(kTxtsetupET));
}

void etPageLoad(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  for (int i = 0; i < kEtBoxes; ++i) {
    b.add(box(i)).Text = kBoxes[i].first;
    b.add(boxId("LabelET", i)).Caption = kBoxes[i].caption;
    b.onChange(box(i), [&s, i] { txtET_Change(s, i); });
  }
  b.add(kTxtsetupET);
  b.add(kTxtrsiteET);
  b.add(kCmdReplaceET).Caption = "Replace Current Setup and Exit";
  b.add(kCmdEtRsite).Caption = "Update Rsite";
  b.onClick(kCmdReplaceET, [&s] { cmdReplaceET_Click(s); });
  b.onClick(kCmdEtRsite, [&s] { cmdEtRsite_Click(s); });
}

}  // namespace fw
