/*
 * Tests the per-line radar helpers alone, then radarLine walking a small station table.
 * radarLineSetup turns a line's type, id, parameter and options into a product, an image mode and
 * a label. applyRadarLegend and applyRadarLineSetup write choices into the session's radar state.
 * radarHistoryPieces splits a history window into pieces. The RadarLineRun fixture replaces the
 * session's radar service with RecordingRadar, so each batch call radarLine makes is kept and its
 * rows, windows and errors can be checked without reading an image.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "radar/colour_tables.h"
#include "run/walk/radar_lines.h"
#include "session/services.h"
#include "support/test_session.h"

namespace fw {
namespace {

// Each case goes through radarLineSetup alone. The suffix does not decide the image mode:
// N0Q-RIDGE gives mode 2, but N0R-RIDGE gives mode 0, the same as plain N0R.
TEST(RadarLines, ProductAndImageKind) {
  struct Case {
    SourceType type;
    const char* id;
    const char* parameter;
    const char* options;
    const char* product;
    int16_t mode;
    const char* label;
  };
  const Case cases[] = {
      {SourceType::Nexrad, "NEXRAD-ESX", "N0Q-RIDGE", "", "N0Q", 2, "NEXRAD"},
      {SourceType::Nexrad, "NEXRAD-ESX", "N0R-RIDGE", "", "N0R", 0, "NEXRAD"},
      {SourceType::Nexrad, "NEXRAD-ESX", "N0R", "", "N0R", 0, "NEXRAD"},
      {SourceType::A2m, "A2M-ESX", "A2M-RIDGE", "", "A2M", 1, "MRMS-A2M"},
      {SourceType::Hrr, "HRR-ESX", "N0Q", "6", "HRR", 2, "MRMS-HRRR"},  // an HRR id always runs as HRR-Ridge
      {SourceType::Nexrad, "NEXRAD-WKR", "C0S", "", "C0S", 0, "NEXRAD"},
  };
  for (const Case& c : cases) {
    const RadarLineSetup r = radarLineSetup(c.type, c.id, c.parameter, c.options);
    EXPECT_EQ(r.product, c.product) << c.id << " " << c.parameter;
    EXPECT_EQ(r.imageMode, c.mode) << c.id << " " << c.parameter;
    EXPECT_EQ(r.label, c.label) << c.id;
  }
  // The options text of an HRR line is read as its hour count, so "6" gives hrrrHours 6.
  EXPECT_EQ(radarLineSetup(SourceType::Hrr, "HRR-ESX", "N0Q", "6").hrrrHours, 6);
  // A WKR C0S line is flagged canada with column 1 and batch value 0, while an ESX N0Q line gets
  // batch value 5.
  EXPECT_TRUE(radarLineSetup(SourceType::Nexrad, "NEXRAD-WKR", "C0S", "").canada);
  EXPECT_EQ(radarLineSetup(SourceType::Nexrad, "NEXRAD-WKR", "C0S", "").canadaColumn, 1);
  EXPECT_EQ(radarLineSetup(SourceType::Nexrad, "NEXRAD-WKR", "C0S", "").batchValue, 0);
  EXPECT_EQ(radarLineSetup(SourceType::Nexrad, "NEXRAD-ESX", "N0Q", "").batchValue, 5.0f);
}

TEST(RadarLines, LegendFromTheOptions) {
  testing::TestSession t;
  Session& s = t.s;
  s.radar.Level3Legend = builtinLevel3Legend();
  // Items fill RateInUse by their position in the list, so "0,20,30" sets indexes 1 and 2 to 20
  // and 30. Index 3 lies beyond the list and is not written.
  applyRadarLegend(s, "0,20,30", false, 0);
  EXPECT_EQ(s.radar.Level3Legend.RateInUse[1], 20);
  EXPECT_EQ(s.radar.Level3Legend.RateInUse[2], 30);
  EXPECT_EQ(s.radar.Level3Legend.RateInUse[3], 0);  // left as it was
  // A named list restores RateInUse from the built-in Rate column, checked here at indexes 1 and
  // 13.
  applyRadarLegend(s, "NOWCAST,T2,E1", false, 0);
  EXPECT_EQ(s.radar.Level3Legend.RateInUse[1], s.radar.Level3Legend.Rate[1]);
  EXPECT_EQ(s.radar.Level3Legend.RateInUse[13], s.radar.Level3Legend.Rate[13]);
}

// base1 holds the line's Z-R digit (the wizard writes it): it picks the level-2 rate column.
TEST(RadarLines, TheZrDigitOfBase1PicksTheRelation) {
  testing::TestSession t;
  Session& s = t.s;
  s.radar.Level3Legend = builtinLevel3Legend();
  const RadarLineSetup setup = radarLineSetup(SourceType::Nexrad, "NEXRAD-ESX", "N0Q-RIDGE", "");
  struct Case {
    const char* base1;
    int16_t relation;
  } cases[] = {{"3", 3}, {"4", 4}, {"", 0}, {"0", 0}, {"7", 0}, {"-1", 0}};
  for (const Case& c : cases) {
    // ZRRelation is set to 2 before each call. A 0 result therefore shows the relation was reset,
    // not left alone. Only "3" and "4" are kept here; "7", "-1", "0" and empty text all give 0.
    s.radar.ZRRelation = 2;
    applyRadarLineSetup(s, setup, "", c.base1);
    EXPECT_EQ(s.radar.ZRRelation, c.relation) << c.base1;
    // The image mode comes from the setup's N0Q-RIDGE parameter, whatever base1 holds.
    EXPECT_EQ(s.radar.RadarImageMode, 2);
  }
}

TEST(RadarLines, HistoryWindowInPieces) {
  const vb::VbDate begin = vb::DateSerial(2024, 6, 1);
  auto pieces = radarHistoryPieces(begin, begin + 1);
  ASSERT_EQ(pieces.size(), 1u);
  // Exactly one day stays a single piece. 25 hours splits at the day boundary: the first piece
  // runs 10 minutes past that boundary, so the pieces overlap, and the last piece ends at the
  // window's end.
  pieces = radarHistoryPieces(begin, begin + 25 / 24.0);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_NEAR(pieces[0].end, begin + 1 + 10 / 1440.0, 1e-6);
  EXPECT_EQ(pieces[1].begin, begin + 1);
  EXPECT_EQ(pieces[1].end, begin + 25 / 24.0);
}

// The radar batch as the run calls it: each call recorded.
class RecordingRadar : public RadarRain {
 public:
  // Keeps a copy of each call instead of reading images. restartImages reports success so the walk
  // goes on.
  void radarrainupdate(Session&, RadarCall& c) override { calls.push_back(c); }
  bool restartImages(Session&) override { return true; }
  std::vector<RadarCall> calls;
};

class RadarLineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    radar = std::make_shared<RecordingRadar>();
    s.services.radar = radar;
    // Five of the six rows are filled. Index 0 of each lines entry is never copied, because table
    // columns count from 1.
    s.setup.StationTable.redim(kStationTableColumns, 6);
    // Columns 1 Station_ID, 2 DSID, 3 Datatype_Name, 4 Site_Name, 5 base1, 6 shift1, 7 formula1.
    const char* lines[][8] = {{"", "NEXRAD-ESX", "-10012", "Radar rain", "Wash A", "", "", ""},
                              {"", "NEXRAD-ESX", "-10014", "Radar rain", "Wash B", "", "", "P1*2.0"},
                              {"", "*NEXRAD-ESX", "-10016", "Radar rain", "comment", "", "", ""},
                              {"", "NEXRAD-ESX", "-10018", "Radar rain", "Wash C", "", "0.05", ""},
                              {"", "USGS-09419700", "1001", "Flow", "Las Vegas Wash", "", "", ""}};
    for (int i = 0; i < 5; ++i)
      for (int k = 1; k <= 7; ++k) s.setup.StationTable(k, i + 1) = lines[i][k];
    s.setup.StationCount = 5;
    s.setup.StationRange.first = 1;
    s.setup.StationRange.last = 5;
    // The line starts as table row 1 would have been read: an ESX radar line with the N0Q-RIDGE
    // parameter.
    line.StationIndex = 1;
    line.StationId = "NEXRAD-ESX";
    line.Dsid = "-10012";
    line.Site_Name = "Wash A";
    line.ParameterCode = "N0Q-RIDGE";
    line.DatatypeCode = 10;
    line.ValueClass = 10;
    ctx.SourceType = SourceType::Nexrad;
  }
  testing::TestSession t;
  Session& s = t.s;
  std::shared_ptr<RecordingRadar> radar;
  RunContext ctx;
  LineState line;
};

TEST_F(RadarLineRun, FollowingLinesOfTheSameRadarRunAreGathered) {
  // One batch call covers this line and each following row with the same station id. The starred
  // comment row is skipped, and the USGS row ends the gathering. The formula column is passed as
  // Adjustment and shift1 as Inversion.
  EXPECT_EQ(radarLine(s, ctx, line, ""), Move::endStation());
  ASSERT_EQ(radar->calls.size(), 1u);
  const RadarCall& c = radar->calls[0];
  EXPECT_EQ(c.Product, "N0Q");
  ASSERT_EQ(c.Rows.size(), 3u);
  EXPECT_EQ(c.Rows[1].Dsid, "-10014");
  EXPECT_EQ(c.Rows[1].Adjustment, "P1*2.0");
  EXPECT_EQ(c.Rows[2].Dsid, "-10018");  // the comment line is stepped over
  EXPECT_EQ(c.Rows[2].Inversion, "0.05");
  EXPECT_EQ(line.GatheredLines, 3);  // the walk goes on at the USGS line
  EXPECT_EQ(s.radar.RadarImageMode, 2);
  EXPECT_EQ(s.run.CurrentRadarSite, "ESX");
  EXPECT_EQ(s.run.CurrentRadarProduct, "N0Q");
}

TEST_F(RadarLineRun, AHistoryRunCallsTheBatchOncePerDay) {
  // With realtime mode off, the history boxes give a two-day window. It is split into one call per
  // day, and the first call ends 10 minutes into the second day.
  s.run.RealtimeMode = false;
  s.settings.historyBegin = "2024-06-01 00:00";
  s.settings.historyEnd = "2024-06-03 00:00";
  radarLine(s, ctx, line, "");
  ASSERT_EQ(radar->calls.size(), 2u);
  EXPECT_EQ(radar->calls[0].WindowBegin, vb::DateSerial(2024, 6, 1));
  EXPECT_NEAR(radar->calls[0].WindowEnd, vb::DateSerial(2024, 6, 2) + 10 / 1440.0, 1e-6);
  EXPECT_EQ(radar->calls[1].WindowBegin, vb::DateSerial(2024, 6, 2));
  EXPECT_EQ(radar->calls[1].WindowEnd, vb::DateSerial(2024, 6, 3));
  // The boxes keep the whole window.
  EXPECT_EQ(s.settings.historyBegin, "2024-06-01 00:00");
  EXPECT_EQ(s.settings.historyEnd, "2024-06-03 00:00");
}

TEST_F(RadarLineRun, AFailedBatchFailsTheStationAndNoConnectionSkipsTheNextSite) {
  class Failing : public RecordingRadar {
   public:
    void radarrainupdate(Session& s, RadarCall& c) override {
      RecordingRadar::radarrainupdate(s, c);
      // The call is recorded first, then given a connection status and error text. radarLine
      // copies that text into the line's StationError.
      c.ConnectionStatus = -8;
      c.Error = "ESX N0Q -10012 ... no connection";
    }
  };
  auto failing = std::make_shared<Failing>();
  s.services.radar = failing;
  radarLine(s, ctx, line, "");
  EXPECT_EQ(line.StationError, "ESX N0Q -10012 ... no connection");
  EXPECT_FALSE(line.CloseDirectly);
  // A later line at another site (FSX, index 5) shows that the connection failure carries over in
  // the session to lines that follow.
  LineState next;
  next.StationIndex = 5;
  next.StationId = "NEXRAD-FSX";
  next.Dsid = "-10030";
  next.ParameterCode = "N0Q-RIDGE";
  next.DatatypeCode = 10;
  radarLine(s, ctx, next, "");
  EXPECT_EQ(failing->calls.size(), 1u);  // another site is not asked again
  EXPECT_FALSE(next.StationError.empty());
}

}  // namespace
}  // namespace fw
