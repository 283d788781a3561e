#include "app/settings_window.h"

#include <utility>

#include "session/session.h"

namespace fw {

namespace {

const CheckSetting kCheckSettings[] = {
    {&MainForm::Check1, &Settings::oneStation},
    {&MainForm::Check2, &Settings::lastRunStorage},
    {&MainForm::Check3, &Settings::writeHourly},
    {&MainForm::Check4, &Settings::overwriteSource5},
    {&MainForm::Check5, &Settings::writeDailies},
    {&MainForm::Check6, &Settings::writeUnitValues},
    {&MainForm::Check7, &Settings::writeDailyExtremes},
    {&MainForm::Check8, &Settings::writeUnitShifts},
    {&MainForm::CheckBatch, &Settings::scheduledBatch},
    {&MainForm::Checkbadvalue, &Settings::badValueCheck},
    {&MainForm::chkSaveRadar, &Settings::saveRadar},
    {&MainForm::chkBeep, &Settings::beep},
    {&MainForm::chkDeleteTMP, &Settings::deleteTempFiles},
    {&MainForm::chkLoopBoundarys, &Settings::loopRadarBoundaries},
    {&MainForm::chk30R70, &Settings::nowcast30R70},
    {&MainForm::chkNowcastOFF, &Settings::nowcastOff},
    {&MainForm::chkCompactRepair, &Settings::compactAtMidnight},
    {&MainForm::chkNoAsks, &Settings::noAsks},
    {&MainForm::chkWindsaloftgraphic, &Settings::windsAloftGraphic},
    {&MainForm::chkMetric, &Settings::metric},
    {&MainForm::chkReadSetup, &Settings::readSetup},
    {&MainForm::chkForecastOverwrite, &Settings::overwriteForecast},
    {&MainForm::chkRunoffPrecipAdj, &Settings::baseFlowAdjust},
    {&MainForm::chkLimitDays, &Settings::limitDays},
    {&MainForm::chkMtablesOff, &Settings::mtablesOff},
    {&MainForm::chkdownloadtxt, &Settings::writeDownloadCopy},
};

// Two boxes show the radar hours.
const TextSetting kTextSettings[] = {
    {&MainForm::Text2, &Settings::daysToRetrieve},
    {&MainForm::Text3, &Settings::oneStationDsid},
    {&MainForm::Text4, &Settings::badValueChangePercent},
    {&MainForm::Text5, &Settings::minutesBetweenRuns},
    {&MainForm::Text6, &Settings::stationText},
    {&MainForm::Text7, &Settings::futureDays},
    {&MainForm::Text8, &Settings::missingAllowedPercent},
    {&MainForm::Text9, &Settings::radarMaxHours},
    {&MainForm::TextBegindate, &Settings::historyBegin},
    {&MainForm::TextEnddate, &Settings::historyEnd},
    {&MainForm::txtRadarMaxHrs, &Settings::radarMaxHours},
    {&MainForm::txtAllowedBadStations, &Settings::allowedBadStations},
    {&MainForm::txtRadarInch, &Settings::saveRadarInches},
    {&MainForm::txtMinToStart, &Settings::minutesToStart},
    {&MainForm::txtRunoffPrecipAdj, &Settings::baseFlowAdjustInches},
};

}  // namespace

std::span<const CheckSetting> checkSettings() {
  return kCheckSettings;
}
std::span<const TextSetting> textSettings() {
  return kTextSettings;
}

void showSettings(Session& s) {
  MainForm& f = s.form;
  for (const CheckSetting& c : checkSettings()) {
    CheckBox& box = f.*(c.box);
    if (box.ticked() != s.settings.*(c.field)) box.setValue(s.settings.*(c.field) ? 1 : 0);
  }
  // A text shown is no edit: the boxes' change rules are not raised.
  for (const TextSetting& t : textSettings()) (f.*(t.box)).Text = s.settings.*(t.field);
  f.Text2.Enabled = !s.settings.historyMode;
  f.Option1[0].Value = !s.settings.unitValuesRun;
  f.Option1[1].Value = s.settings.unitValuesRun;
  f.optLongDir = static_cast<int16_t>(s.settings.radarListing);
  f.chkCompactRepair.Enabled = s.display.compactAvailable;
}

void paintProgress(Session& s, ProgressSeries series, ProgressStep step) {
  static constexpr std::pair<CheckBox MainForm::*, const char*> kBoxes[] = {
      {&MainForm::Check5, "Check5"}, {&MainForm::Check3, "Check3"},
      {&MainForm::Check6, "Check6"}, {&MainForm::Check7, "Check7"},
      {&MainForm::Check8, "Check8"}, {&MainForm::chkSaveRadar, "chkSaveRadar"}};
  const auto& [box, name] = kBoxes[static_cast<std::size_t>(series)];
  s.form.setBackColor(s.form.*box, step == ProgressStep::Busy ? kBusyColor : kDoneColor, name);
}

}  // namespace fw
