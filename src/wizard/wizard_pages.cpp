#include "wizard/wizard_pages.h"

#include "platform/vb/error.h"
#include "session/session.h"
#include "wizard/et_page.h"
#include "wizard/forecast_page.h"
#include "wizard/line_parse.h"
#include "wizard/radar_adjust_page.h"
#include "wizard/radar_page.h"
#include "wizard/runoff_page.h"
#include "wizard/snowmelt_page.h"
#include "wizard/solar_longwave_page.h"
#include "wizard/what_if_panel.h"

namespace fw {

namespace {

BoxModel& boxesOf(Session& s) {
  return s.wizard.frmWizard.boxes;
}
const std::string& stationOf(const Session& s) {
  return s.wizard.frmWizard.LoadedStationID;
}

std::vector<WizardPage> makePages() {
  return {
      {.frame = kFrameRunoff,
       .caption = "Runoff Setup Wizard",
       .height = 9000,
       .button = "cmdReplaceRunoff",
       .menu = "runoff",
       .menuCaption = "Runoff Setup Wizard",
       .metricCaption = kRunoffMetricCaption,
       // The What-If panel lies on the runoff page.
       .load =
           [](Session& s) {
             runoffPageLoad(s);
             whatIfPanelLoad(s);
           },
       .fill =
           [](Session& s, const LineFields& f, const std::string& dsid) {
             BoxModel& b = boxesOf(s);
             parseRunoffPage(b, f, dsid);
             // Only the rebuild: the site rule would turn the line's own DSID into the -30xxx default.
             steps({[&] { rebuildRunoffPage(s); },
                    [&] {
                      b.setText("ComboDimgraph", f[9].empty() ? std::string(kUnitGraphMethods[0]) : f[9]);
                    },
                    [&] { ComboDimgraph_Click(s); }});
           }},
      {.frame = kFrameRadar,
       .caption = "Radar Setup Wizard",
       .height = 6600,
       .button = "cmdReplaceRadar",
       .menu = "radar",
       .menuCaption = "Radar Setup",
       .load = radarPageLoad,
       .fill = [](Session& s, const LineFields& f,
                  const std::string& dsid) { parseRadarPage(boxesOf(s), f, dsid); },
       .shown = radarPageShown},
      {.frame = kFrameSnowmelt,
       .caption = "Snowmelt Setup Wizard",
       .height = 7200,
       .button = "cmdReplaceSnowmelt",
       .menu = "snowmelt",
       .menuCaption = "Snow Melt Setup",
       .load = snowmeltPageLoad,
       .fill =
           [](Session& s, const LineFields& f, const std::string&) {
             BoxModel& b = boxesOf(s);
             parseSnowmeltPage(b, f);
             b.at(kFrameRunoff).Visible = false;
             b.at(kFrameSnowmelt).Visible = true;
           }},
      {.frame = kFrameET,
       .caption = "Evapotranspiration Setup Wizard",
       .height = 6000,
       .button = "cmdReplaceET",
       .menu = "ET",
       .menuCaption = "Evapotranspiration Setup",
       .load = etPageLoad,
       .fill =
           [](Session& s, const LineFields& f, const std::string& dsid) {
             parseEtPage(boxesOf(s), f, dsid, stationOf(s), s.wizard.frmWizard.LoadedDatatypeName);
           }},
      // The solar and long-wave pages load together.
      {.frame = kFrameSolar,
       .caption = "Solar Radiation Setup Wizard",
       .height = 5400,
       .button = "cmdReplaceSolar",
       .menu = "solar",
       .menuCaption = "Solar Radiation Setup",
       .load = solarLongwavePagesLoad,
       .fill = [](Session& s, const LineFields& f,
                  const std::string& dsid) { parseSolarPage(boxesOf(s), f, dsid, stationOf(s)); }},
      {.frame = kFrameLong,
       .caption = "Long Radiation Setup Wizard",
       .height = 5400,
       .button = "cmdReplaceLong",
       .menu = "long",
       .menuCaption = "Long Radiation Setup",
       .fill = [](Session& s, const LineFields& f,
                  const std::string& dsid) { parseLongPage(boxesOf(s), f, dsid, stationOf(s)); }},
      {.frame = kFrameRatio,
       .caption = "Radar Adjust Setup Wizard",
       .height = 6000,
       .button = "",
       .menu = "ratio",
       .menuCaption = "Radar Adjust Setup",
       .load = radarAdjustPageLoad,
       .fill = [](Session& s, const LineFields& f,
                  const std::string& dsid) { parseRatioPage(boxesOf(s), f, dsid); }},
      {.frame = kFrameForecast,
       .caption = "NWS Forecast Setup and Values Edit Wizard",
       .height = 8400,
       .button = "cmdReplaceForecast",
       .menu = "forecast",
       .menuCaption = "NWS-Forecast Setup & Edit",
       .load = forecastPageLoad,
       .fill =
           [](Session& s, const LineFields& f, const std::string& dsid) {
             BoxModel& b = boxesOf(s);
             b.at("Picture1").Text.clear();
             parseForecastPage(b, f, dsid, stationOf(s));
             loadForecastHistory(s, dsid);
           }},
  };
}

}  // namespace

const std::vector<WizardPage>& wizardPages() {
  static const std::vector<WizardPage> pages = makePages();
  return pages;
}

const WizardPage& wizardPage(const std::string& frame) {
  for (const WizardPage& p : wizardPages())
    if (frame == p.frame) return p;
  throw vb::Error(vb::err::SubscriptOutOfRange, "no page " + frame);
}

}  // namespace fw
