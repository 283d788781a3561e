#include "wizard/forecast_page.h"

#include <cmath>
#include <filesystem>
#include <iterator>

#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "retrieval/river_forecast.h"
#include "session/session.h"
#include "store/sql_guard.h"
#include "wizard/dsid_families.h"
#include "wizard/forecast_edit_save.h"
#include "wizard/forecast_graph.h"
#include "wizard/line_replace.h"
#include "wizard/page_rules.h"
#include "wizard/wizard_frame.h"

namespace fw {

namespace {

// The page's boxes, by the names the window gives them.
constexpr const char* kTxtSource = "txtSource";
constexpr const char* kTxttime = "txttime";
constexpr const char* kTxtForRain = "txtForRain";
constexpr const char* kTxtEditRain = "txtEditRain";
constexpr const char* kTxtHistoryForecast = "txtHistoryForecast";
constexpr const char* kComboForecast = "ComboForecast";
constexpr const char* kTxtDays = "txtDays";
constexpr const char* kLabelForecast16 = "LabelForecast(16)";
constexpr const char* kTxtFhours = "txtFhours";
constexpr const char* kCommand1 = "Command1";
constexpr const char* kLabelForecast13 = "LabelForecast(13)";
constexpr const char* kLabelForecast14 = "LabelForecast(14)";
constexpr const char* kLabelForecast17 = "LabelForecast(17)";
constexpr const char* kLabelForecast = "LabelForecast";
constexpr const char* kCmdActual = "cmdActual";
constexpr const char* kCmdRefreshForecast = "cmdRefreshForecast";
constexpr const char* kCmdSaveForecastFile = "cmdSaveForecastFile";
constexpr const char* kCmdEditForecast = "cmdEditForecast";
constexpr const char* kCmdReplaceForecast = "cmdReplaceForecast";

constexpr vb::Color kYellow = 65535;  // a history file's list
const char* const kStormTypes[] = {"0-Average",      "1-Denver 2-hour",     "2-Dallas 4-hour",
                                   "3-Vegas 5-hour", "4-California 6-hour", "5-User distribution"};

constexpr vb::Color kLightCyan = 16777152;  // (192, 255, 255)
const char* const kRsiteNote = "The rsite setup will probably be your adjusted radar.";
const char* const kListTime = "dd hh:mm AMPM";
const char* const kEditTime = "dd hh:mm ampm";
const char* const kEditColumns[] = {kTxtSource, kTxttime, kTxtForRain, kTxtEditRain};

std::string box(int i) {
  return boxId("txtForecast", i);
}

std::string sqlDate(double d) {
  return vb::Format(d, "mm/dd/yyyy hh:mm");
}

std::string periodQuery(const Session& s, const std::string& dsid, double from, double to) {
  std::string sql = "select * from rhour where datatype_site_id=" + dsid + " and date_time between #" +
                    sqlDate(from) + "# and #" + sqlDate(to) + "# order by date_time;";
  return s.store.Hdb2AposDates ? vb::Replace(sql, "#", "'") : sql;
}

// The page's DSID when it is a whole number (it goes into SQL and a file name); else it is said.
bool pageDsid(Session& s, std::string& dsid) {
  dsid = vb::Trim(s.wizard.frmWizard.boxes.text(box(1)));
  if (isIntegerDsid(dsid)) return true;
  notify(s, "Forecast: the DSID \"" + dsid + "\" is not a whole number.", MsgButtons::OK,
         MsgIcon::Exclamation);
  return false;
}

void selectAllHistory(Session& s) {
  Box& h = s.wizard.frmWizard.boxes.at(kTxtHistoryForecast);
  h.SelStart = 0;
  h.SelLength = vb::Len(h.Text);
  txtHistoryForecast_MouseUp(s);
  h.SelStart = 0;
  h.SelLength = 0;
}

void clearPicture(WizardForm& w) {
  w.Picture = ForecastPicture{};
}

double number(const std::string& text) {
  return vb::Val(text);
}

}  // namespace

std::string ForecastSetupLine(const WizardForm& w) {
  const BoxModel& b = w.boxes;
  return vb::Join(
      {vb::Trim(b.at("LabelForecast(3)").Caption), b.text(box(1)), "Forecast Rain", b.text(box(2)),
       b.text(box(3)), b.text(box(4)) + ", " + b.text(box(5)) + ", " + vb::Left(b.text(kComboForecast), 1)},
      "; ");
}

std::string forecastListLine(double value, double dateTime, const std::string& source) {
  return vb::Format(value, " 0.00000   ") + vb::Format(dateTime, kListTime) + "   " + source + "\r\n";
}

std::string actualForecastList(const std::string& fileText, double shiftHours, double limit) {
  std::vector<std::string> lines = vb::Split(vb::Replace(fileText, "\r\n", "\n"), "\n");
  std::string list;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = vb::Split(lines[i], "\t");
    if (f.size() < 2) continue;  // a blank line, or a header line that holds no value
    const std::optional<vb::VbDate> t = vb::parseDate(f[1]);
    if (!t) throw vb::Error(vb::err::TypeMismatch, "Type mismatch: \"" + f[1] + "\" is no date");
    if (vb::Minute(*t) != 0) continue;
    const double shifted = *t + shiftHours / 24.0;
    if (shifted > limit) break;
    list += forecastListLine(vb::Val(f.back()), shifted, "18");
  }
  return list;
}

void txtForecast_Change(Session& s, int index) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  steps({[&] {
           if (index != 0 || cutSiteBox(b, box(0))) return;
           b.setText(box(1), siteDsid(dsidPattern(DsidFamily::forecastRain, kComputed), 6, b.text(box(0))));
         },
         [&] { b.setText(box(6), ForecastSetupLine(s.wizard.frmWizard)); },
         [&] { b.setText(box(7), kRsiteNote); }});
}

void cmdActual_Click(Session& s) {
  WizardForm& w = s.wizard.frmWizard;
  BoxModel& b = w.boxes;
  const std::filesystem::path path = s.inProgramFolder(kForecastCopyName);
  try {
    // The time shift of the line the wizard was opened on.
    const double shift = vb::Val(vb::Trim(s.setup.Form2.MSFlexGrid1.TextMatrix(w.LoadedRow, 5)));
    const double limit = std::floor(s.clock.now()) + number(b.text(kTxtDays));
    const std::string list = actualForecastList(vb::readAllBytes(path), shift, limit);
    b.setText(kTxtHistoryForecast, "");
    clearPicture(w);
    b.at(kTxtHistoryForecast).BackColor = kLightCyan;
    b.at(kLabelForecast16).Caption.clear();
    b.setText(kTxtHistoryForecast, list);
    w.Forecast.HistoryCount = 0;
    w.Forecast.EditCount = 0;
    selectAllHistory(s);
  } catch (const std::exception& e) {
    s.ui.msgBox(path.string() + "--" + vb::describe(e));
  }
}

void cmdRefreshForecast_Click(Session& s) {
  WizardForm& w = s.wizard.frmWizard;
  BoxModel& b = w.boxes;
  try {
    std::string dsid;
    if (!pageDsid(s, dsid)) return;
    const double now = s.clock.now();
    double from = now - 7.0 / 24;
    const double hours = number(b.text(kTxtFhours));
    if (hours < 0) from += hours / 24;
    const double to = std::floor(now) + number(b.text(kTxtDays));
    b.setText(kTxtHistoryForecast, "");
    b.at(kLabelForecast16).Caption.clear();
    if (!openWizardDb(s)) return;
    db::AdoRecordset& rs = *w.WizardRs;
    if (rs.State() != db::adStateClosed) rs.Close();
    rs.Open(periodQuery(s, dsid, from, to), *w.WizardCnn);
    std::string list;
    while (!rs.Eof()) {
      list += forecastListLine(rs.Value(2).toDouble(), rs.Value(1).toDate(), vb::Format(rs.Value(3), "00"));
      rs.MoveNext();
    }
    rs.Close();
    b.setText(kTxtHistoryForecast, list);
    b.at(kTxtHistoryForecast).BackColor = Box::kWindowColor;
    clearPicture(w);
    w.Forecast.HistoryCount = 0;
    w.Forecast.EditCount = 0;
    b.at(kCommand1).Enabled = false;
    selectAllHistory(s);
  } catch (const std::exception&) {
    // The list shows what it read.
  }
}

void cmdSaveForecastFile_Click(Session& s) {
  try {
    std::string dsid;
    if (!pageDsid(s, dsid)) return;
    const std::filesystem::path path = s.inProgramFolder("forecast" + dsid + ".txt");
    vb::writeAllBytes(path, s.wizard.frmWizard.boxes.text(kTxtHistoryForecast) + "\r\n");
    s.ui.msgBox(path.string() + " saved");
  } catch (const std::exception&) {
    // Nothing is said when the file cannot be written.
  }
}

void txtHistoryForecast_MouseUp(Session& s) {
  WizardForm& w = s.wizard.frmWizard;
  ForecastSeries& f = w.Forecast;
  try {
    f.HistoryCount = 0;
    f.EditCount = 0;
    const Box& h = w.boxes.at(kTxtHistoryForecast);
    if (h.SelLength <= 0) return;
    const std::string selected = vb::Mid(h.Text, h.SelStart + 1, h.SelLength);
    const std::vector<std::string> lines = vb::Split(selected, "\r\n");
    const int u = static_cast<int>(lines.size()) - 1;
    f.HistoryCum.assign(lines.size(), 0);
    f.HistoryTime.assign(lines.size(), "");
    f.HistoryColour.assign(lines.size(), kBlue);
    float total = 0;
    if (u > 0)
      for (int i = 0; i <= u; ++i) {
        const std::vector<std::string> e = vb::Split(lines[static_cast<std::size_t>(i)], "   ");
        if (!e.empty()) total += static_cast<float>(vb::Val(e[0]));
        if (e.size() >= 3) {
          const auto k = static_cast<std::size_t>(i);
          f.HistoryTime[k] = e[1];
          f.HistoryColour[k] = sourceColour(e[2]);
          f.HistoryCum[k] = total;
          f.HistoryCount = i;
        }
      }
    w.boxes.at(kLabelForecast16).Caption = vb::Format(static_cast<double>(total), "0.0000");
    drawForecastPicture(s);
  } catch (const std::exception&) {
    // The graph stays as it was.
  }
}

void cmdEditForecast_Click(Session& s) {
  WizardForm& w = s.wizard.frmWizard;
  BoxModel& b = w.boxes;
  try {
    std::string dsid;
    if (!pageDsid(s, dsid)) return;
    const double hours = number(b.text(kTxtFhours));
    w.EditStart = s.clock.now();
    w.EditEnd = w.EditStart + hours / 24;
    for (const char* id : kEditColumns) b.at(id).Text.clear();
    if (!openWizardDb(s)) return;
    db::AdoRecordset& rs = *w.WizardRs;
    if (rs.State() != db::adStateClosed) rs.Close();
    // A history edit has its window before now.
    rs.Open(periodQuery(s, dsid, std::min(w.EditStart, w.EditEnd), std::max(w.EditStart, w.EditEnd)),
            *w.WizardCnn);
    std::string sources, times, rain;
    float total = 0;
    while (!rs.Eof()) {
      sources += rs.Value(3).toString() + "\r\n";
      times += vb::Format(rs.Value(1).toDate(), kEditTime) + "\r\n";
      rain += rs.Value(2).toString() + "\r\n";
      total += rs.Value(2).toSingle();
      rs.MoveNext();
    }
    if (!rs.Bof() || !rs.Eof()) rs.MoveFirst();  // the rows stay open for "Save Edit"
    b.at(kTxtSource).Text = sources;
    b.at(kTxttime).Text = times;
    b.at(kTxtForRain).Text = rain;
    b.setText(kTxtEditRain, rain);
    b.at(kLabelForecast13).Caption = vb::Format(static_cast<double>(total), "0.0000");
    b.at(kLabelForecast14).Caption = b.at(kLabelForecast13).Caption;
    b.at(kCommand1).Enabled = true;
  } catch (const std::exception&) {
    // The columns show what was read.
  }
}

void txtEditRain_Change(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  float sum = 0;
  for (const std::string& line : vb::Split(b.text(kTxtEditRain), "\r\n"))
    sum += static_cast<float>(vb::Val(line));
  b.at(kLabelForecast14).Caption = vb::Format(static_cast<double>(sum), "0.0000");
  txtEditRain_MouseUp(s);
}

void txtEditRain_MouseUp(Session& s) {
  WizardForm& w = s.wizard.frmWizard;
  ForecastSeries& f = w.Forecast;
  try {
    const std::vector<std::string> edits = vb::Split(w.boxes.text(kTxtEditRain), "\r\n");
    const std::vector<std::string> times = vb::Split(w.boxes.text(kTxttime), "\r\n");
    f.EditCount = 0;
    const int u = static_cast<int>(edits.size()) - 1;
    if (u <= 0) return;
    f.EditCum.assign(edits.size(), 0);
    f.EditTime.assign(edits.size(), "");
    f.EditColour.assign(edits.size(), kGreen);
    float total = 0;
    for (int i = 0; i <= u; ++i) {
      const auto k = static_cast<std::size_t>(i);
      f.EditTime[k] = k < times.size() ? times[k] : std::string();
      if (f.EditTime[k].empty()) continue;
      f.EditColour[k] = kGreen;
      total += static_cast<float>(vb::Val(edits[k]));
      f.EditCum[k] = total;
      f.EditCount = i;
    }
    if (f.EditCount != 0) drawForecastPicture(s);
  } catch (const std::exception&) {
    // The graph stays as it was.
  }
}

void drawForecastPicture(Session& s) {
  WizardForm& w = s.wizard.frmWizard;
  w.boxes.at(kLabelForecast17).Caption.clear();
  w.Picture = DrawForecast(w.Forecast, w.PictureWidth, w.PictureHeight);
}

void Picture1_MouseDown(Session& s, double x) {
  WizardForm& w = s.wizard.frmWizard;
  if (w.Forecast.HistoryCount == 0 && w.Forecast.EditCount == 0) return;
  w.boxes.at(kLabelForecast17).Caption = forecastReadout(w.Forecast, x, w.PictureWidth);
}

void forecastPageLoad(Session& s) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  const char* const boxCaptions[] = {"Site_ID",    "Datatype_Site_ID", "Site Name",
                                     "Time-Shift", "Latitude",         "Longitude"};
  for (int i = 0; i < 6; ++i) b.add(boxId("LabelForecastBox", i)).Caption = boxCaptions[i];
  for (int i = 0; i <= 7; ++i) {
    b.add(box(i));
    b.onChange(box(i), [&s, i] { txtForecast_Change(s, i); });
  }
  b.onChange(kComboForecast, [&s] { txtForecast_Change(s, 1); });
  b.onClick(kComboForecast, [&s] { txtForecast_Change(s, 1); });
  const std::pair<int, const char*> captions[] = {
      {0, "Forecast End Hour"}, {3, "Site Name"}, {10, "Rain Inches"}, {11, "Edit Inches"},
      {12, "Total:"},           {15, "Total:"},   {19, "Days"}};
  for (const auto& [i, caption] : captions) b.add(boxId(kLabelForecast, i)).Caption = caption;
  for (int i : {13, 14, 16, 17}) b.add(boxId(kLabelForecast, i));
  b.add(kTxtDays).Text = "2";
  b.add(kTxtFhours).Text = "6";
  for (const char* id : kEditColumns) b.add(id);
  b.add(kTxtHistoryForecast);
  b.add("Picture1");
  const std::pair<const char*, const char*> buttons[] = {
      {kCmdActual, "Actual NWS"},
      {kCmdRefreshForecast, "Refresh Forecast"},
      {kCmdSaveForecastFile, "Save File"},
      {kCmdEditForecast, "Edit 6-Hour Forecast"},
      {kCommand1, "Save Edit"},
      {kCmdReplaceForecast, "Replace Current Setup and Exit"}};
  for (const auto& [id, caption] : buttons) b.add(id).Caption = caption;
  b.add(kCommand1).Enabled = false;
  b.add("chkWriteAllForecasts").Caption = "Write to all forecasts";
  b.onClick(kCmdActual, [&s] { cmdActual_Click(s); });
  b.onClick(kCmdRefreshForecast, [&s] { cmdRefreshForecast_Click(s); });
  b.onClick(kCmdSaveForecastFile, [&s] { cmdSaveForecastFile_Click(s); });
  b.onClick(kCmdEditForecast, [&s] { cmdEditForecast_Click(s); });
  b.onClick(kTxtHistoryForecast, [&s] { txtHistoryForecast_MouseUp(s); });
  b.onChange(kTxtEditRain, [&s] { txtEditRain_Change(s); });
  b.onClick(kTxtEditRain, [&s] { txtEditRain_MouseUp(s); });
  b.onClick(kCommand1, [&s] { saveForecastEdit(s); });
  b.onClick(kCmdReplaceForecast, [&s] { ReplaceSetupLine(s, s.wizard.frmWizard.boxes.text(box(6))); });
  b.add(kComboForecast).List.assign(std::begin(kStormTypes), std::end(kStormTypes));
  b.add(kComboForecast).Text = "Select Storm Type";
}

void loadForecastHistory(Session& s, const std::string& dsid) {
  BoxModel& b = s.wizard.frmWizard.boxes;
  b.at(kTxtHistoryForecast).BackColor = Box::kWindowColor;
  b.setText(kTxtHistoryForecast, "");
  b.at(kLabelForecast17).Caption.clear();
  // The DSID names a file in the program folder: only a whole number may.
  if (!isIntegerDsid(dsid)) return;
  const auto path = s.inProgramFolder("forecast" + dsid + ".txt");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  b.setText(kTxtHistoryForecast, vb::readAllBytes(path));
  b.at(kTxtHistoryForecast).BackColor = kYellow;
}

}  // namespace fw
