// A history run of a radar line with "Nowcast at end of history radar images" ticked, as a user
// runs one: "History", the event's hours and the tick, OK, "Start Retrievals". The archive is a
// loopback server; the program folder, the start-up and the run are the program's own.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>

#include "app/radar_form_hooks.h"
#include "gui/date_dialog.h"
#include "gui/gui_driver.h"
#include "gui/window_fixtures.h"
#include "retrieval/internet_session.h"
#include "support/loopback_services.h"
#include "support/radar_fixtures.h"
#include "support/zone_guard.h"

namespace fw::gui {
namespace {

// A 40 by 40 palette PNG with 50 dBZ (N0Q ramp index 165, RGB 248,0,0) in columns 2 to 13 of rows
// 10 to 12: the basin box (10,10)-(13,12) lies in the east end of the storm.
std::string stormPng() {
  return fw::testing::palettePngWith(
      40, 40, [](int x, int y) { return x >= 2 && x <= 13 && y >= 10 && y <= 12 ? 248u : 0u; });
}

// The rows of a table for a DSID as "hh:mm value".
std::vector<std::string> unitRows(const std::filesystem::path& hdb, int dsid) {
  fw::testing::TestConnection c(hdb);
  const db::QueryResult r =
      c.run("select date_time, value from runit where datatype_site_id=" + std::to_string(dsid) +
            " order by date_time");
  std::vector<std::string> out;
  for (size_t i = 0; i < r.rowCount(); ++i) {
    const double t = r.cells[2 * i].toDouble();
    const int minutes = static_cast<int>(std::lround((t - std::floor(t)) * 1440));
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d %.5f", minutes / 60, minutes % 60,
                  r.cells[2 * i + 1].toDouble());
    out.emplace_back(text);
  }
  return out;
}

// The event of 20 May 2024, 12:00 to 13:07, replayed on 5 June: its two images, then the hour of
// nowcast the last of them gives with the storm motion kept in the NowCast file (one pixel east
// every 5 minutes), damped as a run at 13:05 that day would have damped it; the storm-count log
// dates the nowcast at the event.
TEST(RadarHistoryRun, AHistoryRunWithItsNowcastReplaysTheEvent) {
  fw::testing::ZoneGuard zone("America/Phoenix");
  fw::testing::LoopbackHttpServer http;
  http.routeText("/json/radar",
                 "{\"scans\": [{\"ts\": \"2024-05-20T20:00Z\"}, {\"ts\": \"2024-05-20T20:05Z\"}]}");
  for (const char* stamp : {"202405202000", "202405202005"})
    http.routeText(std::string("/archive/data/2024/05/20/GIS/ridge/ESX/N0Q/ESX_N0Q_") + stamp + ".png",
                   stormPng());

  testing::GaugeRunFixture f({"NEXRAD-ESX; -10012; Radar rain; Wash A; ; NOWCAST T1 E3 LAS; "});
  const auto folder = f.program.folder.path();
  const auto sky = folder / "Skyvantor";
  std::filesystem::create_directories(sky);
  const auto setup = folder / "Flumewright_setup.txt";
  fw::testing::writeFile(setup, "IEM Server=" + http.base() + "\r\nSkyvantor.exe folder=" + sky.string() +
                                    "/\r\n" + fw::testing::readFile(setup));
  fw::testing::writeFile(folder / "NexradPointESX-10012Q.txt",
                         "10,10,13,12\r\n1 1 1 1\r\n1 1 1 1\r\n1 1 1 1\r\n");
  fw::testing::writeFile(folder / "NexradBoundaryESX-10012Q.txt",
                         "10,10\r\n13,10\r\n13,12\r\n10,12\r\n\r\n\r\n");
  fw::testing::writeFile(
      sky / "NowCast_ESX_N0Q.txt",
      "2024-06-05 13:00 :Date\r\n2024-06-05 13:28 :Expires\r\n0.2 :X pixels per minute east\r\n"
      "0 :Y pixels per minute south\r\n12 MPH East 90\xB0 ALT 18000', 18000', \r\n");
  fw::testing::execSql(
      f.program.hdb,
      "insert into rsite (site_id, datatype_site_id, site_name, datatype_id, unit, parameter_code, "
      "state) values ('012', -10012, 'Wash A', 10, 'inches', 'N0Q-RIDGE', 'NV');");
  f.s.setup.SetupChanged = true;  // the run reads the setup file again, with the servers and folders
  // The program's downloads and its radar window and nowcast (the gauge keeps its stand-in).
  f.s.services.internet = std::make_shared<NetInternetSession>([&f] { f.s.ui.doEvents(); });
  f.s.services.radarHooks = std::make_shared<RadarFormHooks>(f.s);

  testing::Driver d;
  d.onModal<DateDialogView>([](DateDialogView* dialog) {
    const char* texts[][2] = {{"Combo1", "20"}, {"Combo2", "May"}, {"Combo3", "2024"}, {"Combo7", "12:00"},
                              {"Combo4", "20"}, {"Combo5", "May"}, {"Combo6", "2024"}, {"Combo8", "13:07"}};
    for (const auto& t : texts) dialog->findChild<QComboBox*>(t[0])->setEditText(t[1]);
    QTest::mouseClick(dialog->findChild<QCheckBox*>("chknowcastHistory"), Qt::LeftButton, {}, QPoint(5, 5));
    QTimer::singleShot(0, dialog, [dialog] {
      QTest::mouseClick(dialog->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    });
  });
  QTest::mouseClick(f.window.findChild<QPushButton*>("CommandDate"), Qt::LeftButton);
  ASSERT_TRUE(d.finish());
  ASSERT_FALSE(f.s.run.RealtimeMode);
  ASSERT_EQ(f.s.form.TextBegindate.Text, "2024-05-20 12:00");
  ASSERT_EQ(f.s.form.TextEnddate.Text, "2024-05-20 13:07");

  QTest::mouseClick(f.window.findChild<QPushButton*>("Command1"), Qt::LeftButton);

  // Observed: twelve 50 dBZ pixels, 2.4959 in/hr / 12. Eleven nowcast images, 13:10 to 14:00:
  // image k reads the box k pixels west, in the storm for k <= 8, then 9, 6 and 3 of its 12
  // pixels; the last third (k 8 to 11, 4 values of 0.05 and more) is damped by 0.6 within two
  // hours of the event's run time.
  EXPECT_EQ(unitRows(f.program.hdb, -10012),
            (std::vector<std::string>{"13:00 0.20799", "13:05 0.20799", "13:10 0.20799", "13:15 0.20799",
                                      "13:20 0.20799", "13:25 0.20799", "13:30 0.20799", "13:35 0.20799",
                                      "13:40 0.20799", "13:45 0.12479", "13:50 0.09359", "13:55 0.06240",
                                      "14:00 0.03120"}))
      << f.s.log.Text << fw::testing::readFile(folder / "Flumewright_errlog.txt");
  EXPECT_NE(f.s.log.Text.find("-----NOWCASTS-----"), std::string::npos);
  EXPECT_EQ(fw::testing::readFile(folder / "Flumewright_StormCount.txt"),
            "4 3 4 NNY Diff: 4, 3 2024/05/20 13:05 ESX -10012 DIFF check = -4 batch interval= 0 min Storm "
            "Count>0.05\r\n");
}

}  // namespace
}  // namespace fw::gui
