#include "session/window_choices.h"

#include "platform/vb/convert.h"
#include "session/session.h"

namespace fw {

WindowChoices windowChoices(const Session& s) {
  const MainForm& f = s.form;
  WindowChoices w;
  w.unitValues = f.Check6.ticked();
  w.hourly = f.Check3.ticked();
  w.daily = f.Check5.ticked();
  w.dailyMaxima = f.Check7.ticked();
  w.unitValuesRun = f.Option1[1].Value != 0;
  w.metric = f.chkMetric.ticked();
  w.beep = f.chkBeep.ticked();
  w.beginDate = f.TextBegindate.Text;
  w.endDate = f.TextEnddate.Text;
  w.minutesBetweenRuns = f.Text5.Text;
  w.radarListing = static_cast<RadarListing>(f.optLongDir);
  w.radarMaxHours = vb::Val(f.txtRadarMaxHrs.Text);
  w.saveRadar = f.chkSaveRadar.ticked();
  w.saveRadarInches = vb::Val(f.txtRadarInch.Text);
  w.nowcast30R70 = f.chk30R70.ticked();
  w.windsAloftGraphic = f.chkWindsaloftgraphic.ticked();
  return w;
}

void chooseUnitValues(Session& s) {
  s.form.Check6.Value = 1;
}

void logPaneText(Session& s, const std::string& text) {
  s.form.Text1.append(text);
}

void showProgress(Session& s, const std::string& text) {
  s.form.Label11.Caption = text;
}

void showCaption(Session& s, const std::string& text) {
  s.form.Caption = text;
}

bool downloadCopyAsked(const Session& s) {
  return s.form.chkdownloadtxt.ticked();
}

void downloadCopyTaken(Session& s) {
  s.form.chkdownloadtxt.Value = 0;
}

ScriptControl& lineScript(Session& s) {
  return s.form.ScriptControl1;
}

}  // namespace fw
