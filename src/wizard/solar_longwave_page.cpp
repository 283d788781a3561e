#include "wizard/solar_longwave_page.h"

#include "platform/vb/strings.h"
#include "session/session.h"
#include "wizard/dsid_families.h"
#include "wizard/line_replace.h"
#include "wizard/page_rules.h"
#include "wizard/rsite_row.h"
#include "wizard/wizard_frame.h"

namespace fw {

namespace {

// The pages' boxes, by the names the window gives them.
constexpr const char* kTxtSolar = "txtSolar";
constexpr const char* kTxtLong = "txtLong";
constexpr const char* kTxtsetupSolar = "txtsetupSolar";
constexpr const char* kTxtrsiteSolar = "txtrsiteSolar";
constexpr const char* kTxtsetupLong = "txtsetupLong";
constexpr const char* kTxtrsiteLong = "txtrsiteLong";
constexpr const char* kCmdReplaceSolar = "cmdReplaceSolar";
constexpr const char* kCmdReplaceLong = "cmdReplaceLong";
constexpr const char* kCmdSolarRsite = "cmdSolarRsite";
constexpr const char* kCmdLongRsite = "cmdLongRsite";

constexpr const char* kSampleStation = "KLAS";

std::string solar(int i) {
  return boxId(kTxtSolar, i);
}
std::string lw(int i) {
  return boxId(kTxtLong, i);
}

struct PageBox {
  const char* caption;
  const char* first;
};
constexpr PageBox kSolarBoxes[] = {
    {.caption = "Site_ID", .first = ""},
    {.caption = "Datatype_Site_ID", .first = ""},
    {.caption = "SOLAR RADIATION  Site Name", .first = ""},
    {.caption = "base1", .first = ""},
    {.caption = "Latitude", .first = "37.384"},
    {.caption = "Longitude", .first = "-118.422"},
    {.caption = "Std Time Meridian", .first = "-120"},
    {.caption = "Elevation ft", .first = "4183"},
    {.caption = "Temperature", .first = "TemperatureF"},
    {.caption = "Humidity", .first = "Humidity"},
    {.caption = "Station/COMPUTE", .first = kSampleStation},
    {.caption = "Cloud Cover (optional)", .first = "cloud-amount"},
};
constexpr PageBox kLongBoxes[] = {
    {.caption = "Site_ID", .first = ""},
    {.caption = "Datatype_Site_ID", .first = ""},
    {.caption = "LONG RADIATION  Site Name", .first = ""},
    {.caption = "Temperature", .first = "TemperatureF"},
    {.caption = "Humidity", .first = "Humidity"},
    {.caption = "Wind Speed", .first = "WindSpeedMPH"},
    {.caption = "Station/COMPUTE", .first = kSampleStation},
    {.caption = "Cloud Cover (optional)", .first = "cloud-amount"},
};

void solarRule(BoxModel& b, int index) {
  if (index == 0) {
    if (cutSiteBox(b, solar(0))) return;
    // The leading blank stays in the box; the line and row writers trim it away.
    b.setText(solar(1), siteDsid(dsidPattern(DsidFamily::radiation, kBlankSign), 6, b.text(solar(0))));
  } else if (index == 5) {
    b.setText(solar(6), meridianFor(b.text(solar(5))));
  } else if (index == 10) {
    fillComputeInputs(b, solar(10), solar(8), solar(1),
                      {{solar(8), "17"}, {solar(9), "18"}, {solar(11), "26"}});
  }
}

void longRule(BoxModel& b, int index) {
  if (index == 0) {
    if (cutSiteBox(b, lw(0))) return;
    b.setText(lw(1), siteDsid(dsidPattern(DsidFamily::radiation, kComputed), 6, b.text(lw(0))));
  } else if (index == 6) {
    fillComputeInputs(b, lw(6), lw(3), lw(1), {{lw(3), "17"}, {lw(4), "18"}, {lw(5), "28"}, {lw(7), "26"}});
  }
}

template <std::size_t N>
void loadBoxes(Session& s, const char* array, const char* labels, const PageBox (&boxes)[N],
               void (*change)(Session&, int)) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  for (int i = 0; i < static_cast<int>(N); ++i) {
    b.add(boxId(array, i)).Text = boxes[i].first;
    b.add(boxId(labels, i)).Caption = boxes[i].caption;
    b.onChange(boxId(array, i), [&s, i, change] { change(s, i); });
  }
}

}  // namespace

std::string SolarSetupLine(const WizardForm& w) {
  const BoxModel& b = w.boxes;
  return vb::Join(
      {vb::Trim(b.text(solar(10))), b.text(solar(1)), "Solar", b.text(solar(2)), b.text(solar(3)),
       vb::Join({b.text(solar(4)), b.text(solar(5)), b.text(solar(6)), b.text(solar(7))}, ", "), "P3"},
      "; ");
}

std::string solarRsiteRow(const Session& s) {
  const BoxModel& b = s.wizard.frmWizard.boxes;
  return b.text(solar(0)) + "; " + b.text(solar(1)) + "; " + b.text(solar(2)) +
         "; 29; solar radiation; langleys/day; langleys per day; " +
         vb::Join({b.text(solar(8)), b.text(solar(9)), b.text(solar(11))}, ",") + ",Solar; " +
         sourceFor(b.text(solar(10))) + pageTail(s, b.text(solar(1)));
}

std::string LongwaveSetupLine(const WizardForm& w) {
  const BoxModel& b = w.boxes;
  return vb::Join({vb::Trim(b.text(lw(6))), b.text(lw(1)), "Long Radiation", b.text(lw(2))}, "; ");
}

std::string longwaveRsiteRow(const Session& s) {
  const BoxModel& b = s.wizard.frmWizard.boxes;
  return b.text(lw(0)) + "; " + b.text(lw(1)) + "; " + b.text(lw(2)) +
         "; 29; long radiation; langleys/day; langleys per day; " +
         vb::Join({b.text(lw(3)), b.text(lw(4)), b.text(lw(5)), b.text(lw(7))}, ",") + ",Solar long; " +
         sourceFor(b.text(lw(6))) + pageTail(s, b.text(lw(1)));
}

void rebuildSolarPage(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  steps({[&] { b.setText(kTxtsetupSolar, SolarSetupLine(s.wizard.frmWizard)); },
         [&] { b.setText(kTxtrsiteSolar, solarRsiteRow(s)); }});
}

void rebuildLongPage(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  steps({
      [&] { b.setText(kTxtsetupLong, LongwaveSetupLine(s.wizard.frmWizard)); },
      [&] {
        const std::string station = vb::Trim(b.text(lw(6)));
        if (vb::InStr(station, "COMPUTE") > 0) return;
        b.setText(lw(5), windCodeFor(station, b.text(lw(3))));
      },
      [&] { b.setText(kTxtrsiteLong, longwaveRsiteRow(s)); },
  });
}

void txtSolar_Change(Session& s, int index) {
  steps({[&] { solarRule(s.wizard.frmWizard.boxes, index); }, [&] { rebuildSolarPage(s); }});
}

void txtLong_Change(Session& s, int index) {
  steps({[&] { longRule(s.wizard.frmWizard.boxes, index); }, [&] { rebuildLongPage(s); }});
}

void solarLongwavePagesLoad(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  loadBoxes(s, kTxtSolar, "LabelSolar", kSolarBoxes, txtSolar_Change);
  loadBoxes(s, kTxtLong, "LabelLong", kLongBoxes, txtLong_Change);
  for (const char* id : {kTxtsetupSolar, kTxtrsiteSolar, kTxtsetupLong, kTxtrsiteLong}) b.add(id);
  b.add(kCmdReplaceSolar).Caption = "Replace Current Setup and Exit";
  b.add(kCmdReplaceLong).Caption = "Replace Current Setup and Exit";
  b.add(kCmdSolarRsite).Caption = "Update Rsite";
  b.add(kCmdLongRsite).Caption = "Updat Rsite";
  b.onClick(kCmdReplaceSolar, [&s] { ReplaceSetupLine(s, s.wizard.frmWizard.boxes.text(kTxtsetupSolar)); });
  b.onClick(kCmdReplaceLong, [&s] { ReplaceSetupLine(s, s.wizard.frmWizard.boxes.text(kTxtsetupLong)); });
  b.onClick(kCmdSolarRsite, [&s] {
    ReplaceRsite(s, s.wizard.frmWizard.boxes.text(solar(1)), s.wizard.frmWizard.boxes.text(kTxtrsiteSolar));
  });
  b.onClick(kCmdLongRsite, [&s] {
    ReplaceRsite(s, s.wizard.frmWizard.boxes.text(lw(1)), s.wizard.frmWizard.boxes.text(kTxtrsiteLong));
  });
}

}  // namespace fw
