/*
 * Runs the main window's small handlers against one Session: viewers that open the program's logs
 * and the radar companion's files in the text editor, help, the menu picture, the History toggle
 * and the boxes that recolour or mirror one another. connect() is the entry point; it gives each
 * settings box a handler that first copies the box into the settings record and then runs that
 * box's rule, if the rule tables name one. The spinners go through step(), which clamps the box's
 * number and hands it to the spinner's change handler, which writes it back with a "%".
 */
#include "app/main_options.h"

#include <algorithm>
#include <filesystem>

#include "app/common_dialog.h"
#include "app/date_form.h"
#include "app/settings_window.h"
#include "app/startup.h"
#include "common/paths.h"
#include "platform/vb/convert.h"
#include "platform/vb/error.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "radar/winds_aloft.h"
#include "session/session.h"
#include "setup/setup_data.h"

namespace fw::main_options {

namespace {

// Background colours for a box whose option is ticked (kPicked) or not (kUnpicked); kPicked's
// value is also one of the menu text colours in cmdMenuPic_Click.
constexpr vb::Color kPicked = 5869787;
constexpr vb::Color kUnpicked = 3879240;
// CommandDate_Click sets these heights only while the window is in its Normal state, so a
// maximised or minimised window keeps its size.
constexpr int32_t kHistoryHeight = 8160;   // twips, room for the history dates
constexpr int32_t kRealtimeHeight = 7365;  // twips
// Common-dialog filter: description and pattern pairs, each part ended by "|", giving two choices.
constexpr const char* kMenuPicFilter = "Gif Jpg Png files (*.GIF;*.JPG)|*.GIF;*.JPG|All files (*.*)|*.*|";

// argv must hold at least one element, because its last element is passed on as the viewer's
// target.
void start(Session& s, const std::vector<std::string>& argv) {
  openViewer(s, argv, argv.back());
}

// The name is taken relative to the program folder, so each log viewer opens the copy beside the
// program.
void viewLog(Session& s, const std::string& name) {
  openInEditor(s, s.inProgramFolder(name).string());
}

// RRR and PPP are replaced only once a radar has run; e.g. site "KABC" with product "N0Q" gives
// "WindsAloft_KABC_N0Q.txt". With no current site, the name is checked with RRR_PPP left in it.
void editRadarFile(Session& s, const std::string& name) {
  std::string path = windsAloftFolder(s) + name;
  if (!s.run.CurrentRadarSite.empty()) {
    path = vb::Replace(path, "RRR", s.run.CurrentRadarSite);
    path = vb::Replace(path, "PPP", s.run.CurrentRadarProduct);
  }
  // The error_code overload makes a filesystem error count as "not found" instead of throwing out
  // of the handler.
  std::error_code ec;
  if (std::filesystem::exists(path, ec))
    openInEditor(s, path);
  else
    notify(s, path + " not found.  Run a radar first?");
}

// Drops every "%" before Val; "25%" gives 25, and the cast truncates, so "12.7%" gives 12.
int32_t boxNumber(const std::string& text) {
  return static_cast<int32_t>(vb::Val(vb::Replace(text, "%", "")));
}

// The boxes whose change has a rule of its own besides going into the settings record.
struct CheckRule {
  CheckBox MainForm::*box;
  void (*rule)(Session&);
};
struct TextRule {
  TextBox MainForm::*box;
  void (*rule)(Session&);
};
// connect runs each rule after the box's setting has been stored, so a rule sees the new value.
const CheckRule kCheckRules[] = {{&MainForm::Check1, Check1_Click},
                                 {&MainForm::CheckBatch, CheckBatch_Click},
                                 {&MainForm::Checkbadvalue, Checkbadvalue_Click},
                                 {&MainForm::chkMetric, chkMetric_Click}};
// Two boxes show the radar hours; each mirrors the other.
const TextRule kTextRules[] = {{&MainForm::Text2, Text2_Change},
                               {&MainForm::Text3, Text3_Change},
                               {&MainForm::Text9, Text9_Change},
                               {&MainForm::txtRadarMaxHrs, txtRadarMaxHrs_Change},
                               {&MainForm::txtRunoffPrecipAdj, txtRunoffPrecipAdj_Change}};

// Linear search; the first entry for the box wins, and nullptr means the box only updates its
// setting.
template <typename Rule, typename Box>
void (*ruleOf(const Rule& rules, Box box))(Session&) {
  for (const auto& r : rules)
    if (r.box == box) return r.rule;
  return nullptr;
}

// Steps from the box's text rather than spin.Value, so a typed number is honoured. E.g. "25%",
// Increment 5, up: 30; at Max 100 going up the clamp gives 100 again. If Value is already 100 and
// the box shows "100%", nothing is done. A box showing "97" still gets rewritten as "100%".
void step(Session& s, UpDown& spin, TextBox& box, int direction, void (*change)(Session&)) {
  const int32_t next = std::clamp(boxNumber(box.Text) + direction * spin.Increment, spin.Min, spin.Max);
  if (next == spin.Value && box.Text == vb::CStr(next) + "%") return;
  spin.Value = next;
  change(s);
}

}  // namespace

void openInEditor(Session& s, const std::string& file) {
  start(s, textEditorCommand(file));
}

// Each lambda captures the session by reference, so the session must outlive the form's handlers.
// The member pointers are copied into locals so that each lambda keeps its own box and field, not
// a loop variable. Calling connect again replaces the handlers rather than adding more.
void connect(Session& s) {
  MainForm& f = s.form;
  for (const CheckSetting& c : checkSettings()) {
    void (*rule)(Session&) = ruleOf(kCheckRules, c.box);
    CheckBox MainForm::*box = c.box;
    bool Settings::*field = c.field;
    (f.*box).Click = [&s, box, field, rule] {
      s.settings.*field = (s.form.*box).ticked();
      if (rule) rule(s);
    };
  }
  for (const TextSetting& t : textSettings()) {
    void (*rule)(Session&) = ruleOf(kTextRules, t.box);
    TextBox MainForm::*box = t.box;
    std::string Settings::*field = t.field;
    (f.*box).Change = [&s, box, field, rule] {
      s.settings.*field = (s.form.*box).Text;
      if (rule) rule(s);
    };
  }
  // The display's progress and repaint requests are passed to the painter and to the form's
  // repaint hook; with no hook set, a repaint does nothing.
  s.display.onProgress = [&s](ProgressSeries series, ProgressStep step) { paintProgress(s, series, step); };
  s.display.onRepaint = [&s] {
    if (s.form.onRepaint) s.form.onRepaint("Form1");
  };
}

void cmdShowNowcastCounts_Click(Session& s) {
  viewLog(s, "Flumewright_StormCount.txt");
}
void cmdViewAlert_Click(Session& s) {
  viewLog(s, "Flumewright_Alert.txt");
}
void Command3_Click(Session& s) {
  viewLog(s, "Flumewright_errlog.txt");
}
void cmdEditWindsAloft_Click(Session& s) {
  editRadarFile(s, "WindsAloft_RRR_PPP.txt");
}
void cmdNowcastExpires_Click(Session& s) {
  editRadarFile(s, "NowCast_RRR_PPP.txt");
}

// An empty track-file setting gets a note and opens nothing.
void cmdShowNowcast_Click(Session& s) {
  if (s.setup.NowcastTrackFile.empty()) {
    notify(s, "File not found:  ");
    return;
  }
  std::string path = s.setup.NowcastTrackFile;
  // When the file is missing, product codes are swapped along the chain N0B→A2M→N0Q→NCQ→NCR,
  // checking before each swap. E.g. a missing "_N0Q_" name passes the first two steps unchanged,
  // then tries "_NCQ_"; if that is missing too, the "_NCR_" name is opened without a check.
  const char* steps[][2] = {{"_N0B_", "_A2M_"}, {"_A2M_", "_N0Q_"}, {"_N0Q_", "_NCQ_"}, {"_NCQ_", "_NCR_"}};
  for (const auto& st : steps) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) break;
    path = vb::Replace(path, st[0], st[1]);
  }
  openInEditor(s, path);
}

void cmdHelp_Click(Session& s) {
  // Strips the "Flumewright " prefix from the caption to leave the bare version for the title.
  const std::string version = versionCaption().substr(std::string("Flumewright ").size());
  const std::string title = std::string(kWebSite) + " " + version;
  // The help page opens only on Yes and only outside batch mode; in batch mode the question is
  // asked but nothing is started.
  if (notify(s, helpQuestion(s), MsgButtons::YesNo, MsgIcon::Question, title) == MsgResult::Yes &&
      !s.run.BatchMode)
    start(s, openCommand(helpTarget(s, kHelpPage)));
  s.ui.doEvents();
}

// The dialog opens in the program folder; a vb::Error raised here or while setting the picture is
// shown to the user instead of being passed on.
void cmdMenuPic_Click(Session& s) {
  MainForm& f = s.form;
  try {
    CommonDialog& d = f.CommonDialog1;
    d.InitDir = s.programFolder.string();
    d.Filter = kMenuPicFilter;
    showFileDialog(s.ui, d, false);
    s.setup.MenuPic = d.FileName;
    s.log.clear();
    // An empty file name keeps the shown picture, but MenuPic has already been set to that empty
    // name.
    if (!s.setup.MenuPic.empty()) f.Image1.Picture = s.setup.MenuPic;
    // Each call moves the text colour one step round a cycle of four, index 0→1→2→3→0. The colour
    // changes whether or not a picture was chosen. Any index outside 0–2 takes the default branch
    // and restarts the cycle at 0.
    switch (f.MenuColorIndex) {
      case 0:
        s.setup.MenuTextColor = 14085615;
        f.MenuColorIndex = 1;
        break;
      case 1:
        s.setup.MenuTextColor = 5869787;
        f.MenuColorIndex = 2;
        break;
      case 2:
        s.setup.MenuTextColor = 0;
        f.MenuColorIndex = 3;
        break;
      default:
        s.setup.MenuTextColor = 16777215;
        f.MenuColorIndex = 0;
        break;
    }
    s.log.append(
        "\r\nText color swaps with each pic change.\r\nSave setup to keep pic.\r\nOr edit "
        "Flumewright_setup.txt "
        "'Menu Pic='\r\n",
        s.setup.MenuTextColor);
    f.State = WindowState::Normal;
  } catch (const vb::Error& e) {
    notify(s, e.description());
  }
}

// Acts as a toggle: outside history mode it unticks BATCH, makes room for the dates and shows the
// date form. In history mode it switches back to realtime, enables Text2 and shrinks the window.
void CommandDate_Click(Session& s) {
  MainForm& f = s.form;
  s.run.RealtimeMode = !s.settings.historyMode;
  if (s.run.RealtimeMode) {
    f.CheckBatch.setValue(0);
    if (f.State == WindowState::Normal) f.Height = kHistoryHeight;
    date_form::ensureLoaded(s);
    s.DateForm.Visible = true;
    if (s.onShowDateForm) s.onShowDateForm();
  } else {
    s.settings.historyMode = false;
    f.Text2.Enabled = true;
    s.run.RealtimeMode = true;
    if (f.State == WindowState::Normal) f.Height = kRealtimeHeight;
  }
}

void CheckBatch_Click(Session& s) {
  s.display.batchOptionsVisible = s.form.CheckBatch.Value != 0;
}
void chkMetric_Click(Session& s) {
  s.setup.MetricUnits = s.form.chkMetric.Value > 0;
}
// Editing Text2 clears NoAsks.
void Text2_Change(Session& s) {
  s.run.NoAsks = false;
}
void Text3_Change(Session& s) {
  s.form.Check1.setValue(1);
}
// Text9 and txtRadarMaxHrs copy each other's text on every change.
void Text9_Change(Session& s) {
  s.form.txtRadarMaxHrs.setText(s.form.Text9.Text);
}
void txtRadarMaxHrs_Change(Session& s) {
  s.form.Text9.setText(s.form.txtRadarMaxHrs.Text);
}
void txtRunoffPrecipAdj_Change(Session& s) {
  s.form.chkRunoffPrecipAdj.setValue(1);
}
// The spinner value is written back with a trailing "%", which boxNumber strips again on the next
// step.
void UpDown2_Change(Session& s) {
  s.form.Text8.setText(vb::CStr(s.form.UpDown2.Value) + "%");
}
void UpDown3_Change(Session& s) {
  s.form.Text4.setText(vb::CStr(s.form.UpDown3.Value) + "%");
}
void UpDown2_Step(Session& s, int direction) {
  step(s, s.form.UpDown2, s.form.Text8, direction, UpDown2_Change);
}
void UpDown3_Step(Session& s, int direction) {
  step(s, s.form.UpDown3, s.form.Text4, direction, UpDown3_Change);
}

// When unticked, Text6 stays coloured while its text contains "Selected"; InStr is 1-based and
// returns 0 only when the text is absent.
void Check1_Click(Session& s) {
  MainForm& f = s.form;
  if (f.Check1.Value != 0) {
    f.Text3.BackColor = kPicked;
    f.Text6.BackColor = kPicked;
  } else {
    f.Text3.BackColor = kUnpicked;
    if (vb::InStr(f.Text6.Text, "Selected") == 0) f.Text6.BackColor = kUnpicked;
  }
}

// Only a value of exactly 1 restores the default colour; 0 or any other value paints the box with
// kPicked.
void Checkbadvalue_Click(Session& s) {
  s.form.Text4.BackColor = s.form.Checkbadvalue.Value == 1 ? TextBox::kDefaultBackColor : kPicked;
}

}  // namespace fw::main_options
