// The main window's setting boxes as a view of the settings record: each box shows its field, an
// edit in a box goes into the record, and the store's progress is painted on the box of its series.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings_window.h"
#include "support/test_session.h"

namespace fw {
namespace {

class SettingsWindowTest : public ::testing::Test {
 protected:
  testing::TestSession t;
  Session& s = t.s;
};

TEST_F(SettingsWindowTest, EachBoxShowsItsFieldAndAnEditGoesIntoTheRecord) {
  for (const CheckSetting& c : checkSettings()) {
    CheckBox& box = s.form.*(c.box);
    s.settings.*(c.field) = true;
    showSettings(s);
    EXPECT_TRUE(box.ticked());
    box.setValue(0);  // the user's click
    EXPECT_FALSE(s.settings.*(c.field));
    box.setValue(2);  // a greyed box counts as ticked
    EXPECT_TRUE(s.settings.*(c.field));
  }
  for (const TextSetting& x : textSettings()) {
    TextBox& box = s.form.*(x.box);
    s.settings.*(x.field) = "12";
    showSettings(s);
    EXPECT_EQ(box.Text, "12");
    box.setText("7%");  // the user's typing
    EXPECT_EQ(s.settings.*(x.field), "7%");
  }
  s.settings.historyMode = true;
  s.settings.unitValuesRun = false;
  s.settings.radarListing = RadarListing::ShortListing;
  s.display.compactAvailable = false;
  showSettings(s);
  EXPECT_FALSE(s.form.Text2.Enabled);  // days to retrieve: not in history mode
  EXPECT_TRUE(s.form.Option1[0].Value);
  EXPECT_FALSE(s.form.Option1[1].Value);
  EXPECT_EQ(s.form.optLongDir, 1);
  EXPECT_FALSE(s.form.chkCompactRepair.Enabled);
}

TEST_F(SettingsWindowTest, AShownTextRaisesNoRuleButAShownTickDoes) {
  // The run sets the days back to retrieve; that is no user's edit, which would clear "No Asks".
  s.run.NoAsks = true;
  s.settings.daysToRetrieve = "5";
  showSettings(s);
  EXPECT_EQ(s.form.Text2.Text, "5");
  EXPECT_TRUE(s.run.NoAsks);
  // A scheduled batch set by the command line shows its options as a click would.
  s.settings.scheduledBatch = true;
  showSettings(s);
  EXPECT_TRUE(s.display.batchOptionsVisible);
}

TEST_F(SettingsWindowTest, TheStoresProgressIsPaintedOnTheBoxOfItsSeries) {
  std::vector<std::string> repaints;
  s.form.onRepaint = [&](const char* control) { repaints.emplace_back(control); };
  const struct {
    ProgressSeries series;
    CheckBox MainForm::*box;
    const char* name;
  } cases[] = {{ProgressSeries::Dailies, &MainForm::Check5, "Check5"},
               {ProgressSeries::Hourly, &MainForm::Check3, "Check3"},
               {ProgressSeries::UnitValues, &MainForm::Check6, "Check6"},
               {ProgressSeries::DailyExtremes, &MainForm::Check7, "Check7"},
               {ProgressSeries::UnitShifts, &MainForm::Check8, "Check8"},
               {ProgressSeries::SavedRadar, &MainForm::chkSaveRadar, "chkSaveRadar"}};
  for (const auto& c : cases) {
    repaints.clear();
    s.display.progress(c.series, ProgressStep::Busy);
    EXPECT_EQ((s.form.*(c.box)).BackColor, kBusyColor) << c.name;
    s.display.progress(c.series, ProgressStep::Done);
    EXPECT_EQ((s.form.*(c.box)).BackColor, kDoneColor) << c.name;
    EXPECT_EQ(repaints, (std::vector<std::string>{c.name, c.name}));
  }
  repaints.clear();
  s.display.repaint();
  EXPECT_EQ(repaints, (std::vector<std::string>{"Form1"}));
}

}  // namespace
}  // namespace fw
