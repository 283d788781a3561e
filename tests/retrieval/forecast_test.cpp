// The forecast retrievers: their text rules on small replies, and each against the loopback
// service with its real-format fixture.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#ifdef FW_HAVE_QT_CORE
#include <QXmlStreamReader>
#endif

#include "common/time_zone.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "retrieval/model_forecast.h"
#include "retrieval/point_forecast.h"
#include "retrieval/qpf_pattern.h"
#include "retrieval/river_forecast.h"
#include "retrieval/snow_model.h"
#include "retrieval_fixture.h"
#include "session/services.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

std::vector<std::string> valueRows(const std::string& text) {
  std::vector<std::string> rows;
  for (const std::string& l : vb::Split(text, "\n"))
    if (vb::Left(l, 2) == "Z\t") rows.push_back(l);
  return rows;
}
std::string field(const std::string& row, size_t k) {
  const auto f = vb::Split(row, "\t");
  return k < f.size() ? f[k] : std::string("<none>");
}

// A stage-and-flow reply of the service: an issued forecast whose section names the stage in feet
// and the flow in kcfs (or cfs), one point per (UTC time, stage, flow).
std::string stageflow(const std::vector<std::tuple<const char*, double, double>>& records, bool kcfs = true) {
  std::string t =
      "{\"observed\":{\"issuedTime\":null,\"primaryUnits\":\"ft\",\"secondaryUnits\":\"kcfs\",\"data\":[]},"
      "\"forecast\":{\"issuedTime\":\"2025-03-01T07:00:00Z\",\"primaryUnits\":\"ft\","
      "\"secondaryUnits\":\"" +
      std::string(kcfs ? "kcfs" : "cfs") + "\",\"data\":[";
  for (std::size_t k = 0; k < records.size(); ++k) {
    const auto& [time, stage, flow] = records[k];
    t += std::string(k > 0 ? "," : "") + "{\"validTime\": \"" + time +
         "Z\", \"generatedTime\":\"x\",\"primary\":" + vb::CStr(stage) + ",\"secondary\":" + vb::CStr(flow) +
         "}";
  }
  return t + "]}}";
}

TEST(RiverForecast, SegmentsFactorsAndCuts) {
  testing::ZoneGuard zone("Etc/GMT+8");  // Pacific standard time all year
  ToProgramClock utcToPacific(ServiceClock::utc());
  const vb::VbDate start = vb::CDate("2025-03-01 00:00");
  // Two points an hour apart: twelve rows from the first, rising by 0.1; the last point alone.
  NwpsText t = nwpsTransform(stageflow({{"2025-03-01T08:00:00", 1.0, 0}, {"2025-03-01T09:00:00", 2.2, 0}}), 2,
                             start, start + 2, utcToPacific);
  ASSERT_TRUE(t.error.empty());
  EXPECT_EQ(vb::Left(t.text, 24), "NWS forecast datatype 2\n");
  auto rows = valueRows(t.text);
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[0], "Z\t2025-03-01 00:00\t1\t");
  for (size_t k = 0; k < 12; ++k) EXPECT_NEAR(vb::Val(field(rows[k], 2)), 1.0 + 0.1 * k, 1e-9) << k;
  EXPECT_EQ(field(rows[11], 1), "2025-03-01 00:55");
  EXPECT_EQ(rows[12], "Z\t2025-03-01 01:00\t2.2\t");
  // The forecast section's issue time, on the program's clock (an alert on the forecast says it).
  EXPECT_EQ(vb::Format(t.issued, "yyyy-mm-dd hh:nn"), "2025-02-28 23:00");

  // "kcfs" scales the flow (data type 1), never the stage.
  t = nwpsTransform(stageflow({{"2025-03-01T08:00:00", 1, 1.5}, {"2025-03-01T08:05:00", 1, 1.5}}), 1, start,
                    start + 2, utcToPacific);
  EXPECT_EQ(field(valueRows(t.text)[0], 2), "1500");
  EXPECT_EQ(t.unit, "cfs");
  t = nwpsTransform(stageflow({{"2025-03-01T08:00:00", 1, 1.5}, {"2025-03-01T08:05:00", 1, 1.5}}), 2, start,
                    start + 2, utcToPacific);
  EXPECT_EQ(field(valueRows(t.text)[0], 2), "1");
  EXPECT_EQ(t.unit, "ft");
  t = nwpsTransform(stageflow({{"2025-03-01T08:00:00", 1, 1.5}, {"2025-03-01T08:05:00", 1, 1.5}}, false), 1,
                    start, start + 2, utcToPacific);
  EXPECT_EQ(field(valueRows(t.text)[0], 2), "1.5");

  // The service's missing mark (-999) ends no segment: the header and the final row only.
  t = nwpsTransform(stageflow({{"2025-03-01T08:00:00", -999, 0}, {"2025-03-01T09:00:00", -999, 0}}), 2, start,
                    start + 2, utcToPacific);
  EXPECT_EQ(valueRows(t.text).size(), 1u);
  t = nwpsTransform(stageflow({{"2025-03-01T08:00:00", 1, 0}, {"2025-03-01T09:00:00", -999, 0}}), 2, start,
                    start + 2, utcToPacific);
  EXPECT_EQ(valueRows(t.text).size(), 1u);
  // Any other value is one, however low: a stage below datum is drawn, a tidal flow of -15 kcfs is
  // -15,000 cfs.
  t = nwpsTransform(stageflow({{"2025-03-01T08:00:00", -10, 0}, {"2025-03-01T09:00:00", -12.4, 0}}), 2, start,
                    start + 2, utcToPacific);
  rows = valueRows(t.text);
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_NEAR(vb::Val(field(rows[6], 2)), -11.2, 1e-9);
  t = nwpsTransform(stageflow({{"2025-03-01T08:00:00", 1, -15}, {"2025-03-01T08:05:00", 1, -14}}), 1, start,
                    start + 2, utcToPacific);
  rows = valueRows(t.text);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(field(rows[0], 2), "-15000");
  EXPECT_EQ(field(rows[1], 2), "-14000");
  // A segment ending before the window start is not drawn.
  t = nwpsTransform(stageflow({{"2025-03-01T08:00:00", 1, 0}, {"2025-03-01T09:00:00", 2, 0}}), 2, start + 1,
                    start + 3, utcToPacific);
  EXPECT_EQ(valueRows(t.text).size(), 1u);
  // A repeated time draws nothing and loses nothing after it.
  t = nwpsTransform(
      stageflow(
          {{"2025-03-01T08:00:00", 1, 0}, {"2025-03-01T08:00:00", 1, 0}, {"2025-03-01T08:10:00", 3, 0}}),
      2, start, start + 2, utcToPacific);
  ASSERT_TRUE(t.error.empty());
  EXPECT_EQ(valueRows(t.text).size(), 3u);
  // A section without points has no record; without an issue time there is no forecast.
  t = nwpsTransform("{\"forecast\":{\"issuedTime\":\"2025-03-01T08:00:00Z\",\"a\":1,\"data\":[{}]}}", 2,
                    start, start + 2, utcToPacific);
  EXPECT_FALSE(t.anyRecord);
  EXPECT_EQ(t.error, "");
  t = nwpsTransform("{\"nothing\":1}", 2, start, start + 2, utcToPacific);
  EXPECT_EQ(t.error, "Flow Forecast error");
}

// The reply is read as the JSON it is: blanks where JSON allows them, and each section with its own
// unit. A flow observed in kcfs and forecast in cfs is drawn in cfs from both; a "kcfs" anywhere
// else in the reply changes nothing; a reply that is no JSON fails with a text that says so.
TEST(RiverForecast, TheReplyIsReadAsJsonEachSectionInItsOwnUnit) {
  testing::ZoneGuard zone("Etc/GMT+8");  // Pacific standard time all year
  ToProgramClock utcToPacific(ServiceClock::utc());
  const vb::VbDate start = vb::CDate("2025-03-01 00:00");
  const std::string spaced =
      "{\n  \"observed\": {\n    \"issuedTime\": null,\n    \"primaryName\": \"Stage\",\n    "
      "\"primaryUnits\": "
      "\"ft\",\n    \"secondaryName\": \"Flow\",\n    \"secondaryUnits\": \"kcfs\",\n    \"data\": [\n      "
      "{ \"validTime\": \"2025-03-01T08:00:00Z\", \"primary\": 4.1, \"secondary\": 1.5 }\n    ]\n  },\n  "
      "\"forecast\": {\n    \"issuedTime\": \"2025-03-01T08:30:00Z\",\n    \"primaryName\": \"Stage\",\n    "
      "\"primaryUnits\": \"ft\",\n    \"secondaryName\": \"Flow\",\n    \"secondaryUnits\": \"cfs\",\n    "
      "\"data\": [\n      { \"validTime\": \"2025-03-01T09:00:00Z\", \"primary\": 4.3, \"secondary\": 1620 "
      "}\n    "
      "]\n  },\n  \"note\": \"kcfs\"\n}\n";
  NwpsText t = nwpsTransform(spaced, 1, start, start + 2, utcToPacific);
  ASSERT_EQ(t.error, "");
  EXPECT_EQ(t.unit, "cfs");
  std::vector<std::string> rows = valueRows(t.text);
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[0], "Z\t2025-03-01 00:00\t1500\t");  // 1.5 kcfs observed
  EXPECT_EQ(rows[6], "Z\t2025-03-01 00:30\t1560\t");
  EXPECT_EQ(rows[12], "Z\t2025-03-01 01:00\t1620\t");  // 1620 cfs forecast, not 1620000
  t = nwpsTransform(spaced, 2, start, start + 2, utcToPacific);
  EXPECT_EQ(t.unit, "ft");
  EXPECT_EQ(valueRows(t.text).at(12), "Z\t2025-03-01 01:00\t4.3\t");

  // A section naming no unit is in the other's; two units of different quantities fail.
  t = nwpsTransform(vb::Replace(spaced, "\"secondaryUnits\": \"kcfs\",", ""), 1, start, start + 2,
                    utcToPacific);
  EXPECT_EQ(valueRows(t.text).at(0), "Z\t2025-03-01 00:00\t1.5\t");
  t = nwpsTransform(vb::Replace(spaced, "\"secondaryUnits\": \"kcfs\"", "\"secondaryUnits\": \"ft\""), 1,
                    start, start + 2, utcToPacific);
  EXPECT_NE(t.error.find("observed values are in \"ft\" and its forecast in \"cfs\""), std::string::npos)
      << t.error;
  EXPECT_TRUE(valueRows(t.text).empty());

  for (const std::string& notJson :
       {std::string("<html><body>Service Unavailable</body></html>"), vb::Left(spaced, spaced.size() / 2)}) {
    t = nwpsTransform(notJson, 1, start, start + 2, utcToPacific);
    EXPECT_EQ(t.error, kNwpsNotJson);
    EXPECT_TRUE(valueRows(t.text).empty());
  }
}

// The service's reply as it comes: the first record of each list shares its piece with the object
// that holds the list, and no preamble of ten pieces comes before the records.
// Each point and each row drawn between two points stands at its own instant on the program's
// clock: over the spring change (02:00 PST of 9 March 2025 is 03:00 PDT, 10:00 UTC) an hour's
// segment is twelve rows of the hour before 02:00, and the next point is 03:00.
TEST(RiverForecast, PointsAndRowsAcrossADaylightSavingChangeStandAtTheirOwnInstants) {
  testing::ZoneGuard zone("America/Los_Angeles");
  ToProgramClock fromUtc(ServiceClock::utc());
  const vb::VbDate start = vb::CDate("2025-03-08 00:00");
  const NwpsText t = nwpsTransform(stageflow({{"2025-03-08T20:00:00", 1.0, 0},
                                              {"2025-03-09T09:00:00", 2.0, 0},
                                              {"2025-03-09T10:00:00", 3.2, 0}}),
                                   2, start, start + 3, fromUtc);
  const std::vector<std::string> rows = valueRows(t.text);
  ASSERT_EQ(rows.size(), 13u * 12 + 12 + 1);
  EXPECT_EQ(rows[0], "Z\t2025-03-08 12:00\t1\t");        // 20:00 UTC, PST
  EXPECT_EQ(rows[13 * 12], "Z\t2025-03-09 01:00\t2\t");  // 09:00 UTC
  EXPECT_EQ(field(rows[13 * 12 + 11], 1), "2025-03-09 01:55");
  EXPECT_EQ(rows.back(), "Z\t2025-03-09 03:00\t3.2\t");  // 10:00 UTC, PDT
}

TEST(RiverForecast, EveryRecordOfTheRepliesListsIsReadTheFirstForecastPointToo) {
  testing::ZoneGuard zone("Etc/GMT+8");  // Pacific standard time all year
  ToProgramClock utcToPacific(ServiceClock::utc());
  const std::string reply = testing::readFile(testing::fixturesFolder() / "forecasts" / "stageflow.json");
  // Run at 07:30 Pacific (15:30 UTC): the last observation is 11:00 UTC, the forecast begins at
  // 15:00 UTC (07:00) with 15.0 ft and reaches 15.3 at 16:00 UTC.
  const vb::VbDate start = vb::CDate("2025-02-10 07:30");
  NwpsText t = nwpsTransform(reply, 2, start, start + 2, utcToPacific);
  std::vector<std::string> rows = valueRows(t.text);
  ASSERT_GE(rows.size(), 13u);
  EXPECT_EQ(rows[0], "Z\t2025-02-10 07:00\t15\t");
  EXPECT_EQ(rows[12], "Z\t2025-02-10 08:00\t15.3\t");
  // The flow in kcfs, drawn in cfs, from the same first point.
  t = nwpsTransform(reply, 1, start, start + 2, utcToPacific);
  EXPECT_EQ(valueRows(t.text).at(0), "Z\t2025-02-10 07:00\t24000\t");

  // A gauge without observations: its forecast list's records are all read.
  const std::string forecastOnly =
      "{\"observed\":{\"pedts\":\"HGIRG\",\"issuedTime\":null,\"primaryName\":\"Stage\",\"primaryUnits\":"
      "\"ft\",\"secondaryName\":\"Flow\",\"secondaryUnits\":\"kcfs\",\"data\":[]},\"forecast\":{\"pedts\":"
      "\"HGIFF\",\"issuedTime\":\"2025-02-10T14:02:11Z\",\"primaryName\":\"Stage\",\"primaryUnits\":\"ft\","
      "\"secondaryName\":\"Flow\",\"secondaryUnits\":\"kcfs\",\"data\":["
      "{\"validTime\":\"2025-02-10T16:00:00Z\",\"generatedTime\":\"2025-02-10T14:02:11Z\","
      "\"primary\":15.0,\"secondary\":24.0},"
      "{\"validTime\":\"2025-02-10T17:00:00Z\",\"generatedTime\":\"2025-02-10T14:02:11Z\","
      "\"primary\":16.2,\"secondary\":25.2}]}}";
  t = nwpsTransform(forecastOnly, 2, start, start + 2, utcToPacific);
  rows = valueRows(t.text);
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[0], "Z\t2025-02-10 08:00\t15\t");
  EXPECT_EQ(rows[12], "Z\t2025-02-10 09:00\t16.2\t");
}

// The service's missing mark starts no segment either: nothing is made up between it and a value.
TEST(RiverForecast, NoRowsAreDrawnFromTheMissingMark) {
  testing::ZoneGuard zone("Etc/GMT+8");  // Pacific standard time all year
  ToProgramClock utcToPacific(ServiceClock::utc());
  const vb::VbDate start = vb::CDate("2025-03-01 00:00");
  const NwpsText t = nwpsTransform(stageflow({{"2025-03-01T08:00:00", 15.0, 0},
                                              {"2025-03-01T09:00:00", -999, 0},
                                              {"2025-03-01T10:00:00", 16.0, 0},
                                              {"2025-03-01T11:00:00", 16.6, 0}}),
                                   2, start, start + 2, utcToPacific);
  const std::vector<std::string> rows = valueRows(t.text);
  ASSERT_EQ(rows.size(), 13u);  // 02:00 to 02:55 from 16.0 to 16.6, and the last point
  EXPECT_EQ(rows[0], "Z\t2025-03-01 02:00\t16\t");
  for (const std::string& row : rows) EXPECT_GE(vb::Val(field(row, 2)), 16.0) << row;
}

TEST(RiverForecast, PointsFarOutsideTheWindowAreDroppedBeforeAnySegmentIsDrawn) {
  testing::ZoneGuard zone("Etc/GMT+8");  // Pacific standard time all year
  ToProgramClock utcToPacific(ServiceClock::utc());
  const vb::VbDate start = vb::CDate("2025-03-01 00:00");
  const std::vector<std::tuple<const char*, double, double>> honest = {
      {"2025-03-01T08:00:00", 1.0, 0}, {"2025-03-01T09:00:00", 2.2, 0}, {"2025-03-01T10:00:00", 2.0, 0}};
  const std::string expected = nwpsTransform(stageflow(honest), 2, start, start + 2, utcToPacific).text;
  // A point dated 4050 (or 1950) among them: without the drop it is a segment of millions of rows.
  for (const char* stray : {"4050-03-01T09:30:00", "1950-03-01T09:30:00"}) {
    SCOPED_TRACE(stray);
    auto records = honest;
    records.insert(records.begin() + 2, {stray, 9.0, 0});
    EXPECT_EQ(nwpsTransform(stageflow(records), 2, start, start + 2, utcToPacific).text, expected);
    records.push_back({stray, 9.0, 0});
    EXPECT_EQ(nwpsTransform(stageflow(records), 2, start, start + 2, utcToPacific).text, expected);
  }
}

TEST(QpfPattern, FrontLoadTableCapsAndStart) {
  EXPECT_EQ(qpfStartPosition(7), 24);
  EXPECT_EQ(qpfStartPosition(5), 0);
  // Storm type 1 at 0.06 in an hour: 5/12 of it per step, then 1/12, then nothing.
  QpfSpreader q(1, false, nullptr, 0);
  bool capped = false;
  const double expected[] = {0.025, 0.005, 0, 0, 0};
  for (double e : expected) {
    const std::string h = q.hour(0.06);
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(vb::Val(q.step(h, capped)), e, 1e-12);
  }
  // Even spreading: a twelfth per step, never capped.
  QpfSpreader even(0, false, nullptr, 0);
  const std::string h = even.hour(12);
  EXPECT_EQ(even.step(h, capped), "1.00000");
  EXPECT_FALSE(capped);
  // After five hours the table spreads the 6-hour amount; shares are capped at 0.5 in (12.7 mm).
  const QpfTable table = parseQpfTable("title\nstep\t1\t2\n" + [] {
    std::string rows;
    for (int k = 2; k <= 72; ++k) rows += "s\t0.01\t0.2\n";
    return rows;
  }());
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[2][1], 2);  // the first data line is step 1
  for (bool metric : {false, true}) {
    QpfSpreader t(2, metric, &table, 0);
    for (int k = 0; k < 5; ++k) t.hour(0);
    const std::string h6 = t.hour(metric ? 20 : 0.6);
    capped = false;
    const std::string first = t.step(h6, capped);  // P 1: share 1 of 6 × amount
    EXPECT_TRUE(capped);
    EXPECT_EQ(first, metric ? "12.70000" : "0.50000");
  }
  EXPECT_THROW(parseQpfTable("t\na\t1\t1\nb\t1\n"), vb::Error);
}

TEST(ModelForecast, FieldsRowsAndExpansion) {
  EXPECT_EQ(spotwxValueField("GFS", 16), 0);
  EXPECT_EQ(spotwxValueField("HRRR", 10), 8);
  EXPECT_EQ(spotwxValueField("GFS", 10), 7);
  EXPECT_EQ(spotwxValueField("SREF", 15), 8);
  EXPECT_EQ(spotwxValueField("NAM", 26), 9);
  EXPECT_EQ(spotwxValueField("HRRR", 26), 15);
  EXPECT_EQ(spotwxValueField("RDPS", 20), 0);
  EXPECT_STREQ(spotwxModel("HRR").fileKey, "hrrr_wrfprsf");
  EXPECT_EQ(spotwxModel("GDPS").cycleMinutes, 30);

  const vb::VbDate run = vb::CDate("2025-03-01 12:30");
  ToProgramClock asItStands;  // the page asked in the program's own offset
  const int32_t kEndDay = static_cast<int32_t>(vb::CDate("2025-03-02"));
  // The 12:00 row is before the run: it is not written, but its running rain total is carried.
  const std::string reply =
      "data: [['2025/03/01 12:00','2025/03/01','12:00',9.0,1,70,10,200,15,5.0,1015],"
      "['2025/03/01 13:00','2025/03/01','13:00',10.0,0,71,12,250,18,5.8,1015],"
      "['2025/03/01 14:00','2025/03/01','14:00',11.0,1,72,12,250,18,6.6,1015]]";
  const std::string rows = spotwxRows(reply, "HRRR", 15, run, kEndDay, false, asItStands);
  auto r = valueRows(rows);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(field(r[0], 1), "2025-03-01 13:00");
  EXPECT_EQ(field(r[0], 2), "50");       // 10 °C
  EXPECT_EQ(field(r[0], 3), "32");       // dew point 0 °C
  EXPECT_EQ(field(r[0], 8), "0.00787");  // 0.8 mm an hour, a quarter of it in inches
  EXPECT_EQ(field(vb::Split(spotwxRows(reply, "HRRR", 15, run, kEndDay, true, asItStands), "\n")[0], 2),
            "10");

  const std::string expanded =
      spotwxExpand(rows, "head", 15, run, static_cast<int32_t>(vb::CDate("2025-03-02")));
  auto e = valueRows(expanded);
  ASSERT_EQ(e.size(), 6u);  // 12:45, 13:00 from the first row; 13:15 to 14:00 from the second
  EXPECT_EQ(field(e[0], 1), "3/1/2025 12:45:00 PM");
  EXPECT_EQ(field(e[2], 1), "3/1/2025 1:15:00 PM");
  EXPECT_EQ(field(e[2], 2), "51.8");
  EXPECT_EQ(field(e[5], 1), "3/1/2025 2:00:00 PM");

  // A row dated 4050, first or among the others, is dropped before it is expanded.
  const int32_t endDay = static_cast<int32_t>(vb::CDate("2025-03-02"));
  const std::string stray = "['4050/03/01 13:30','4050/03/01','13:30',30.0,1,72,12,250,18,6.6,1015],";
  for (size_t at : {reply.find("['2025/03/01 13:00"), reply.find("['2025/03/01 14:00")}) {
    std::string hostile = reply;
    hostile.insert(at, stray);
    EXPECT_EQ(spotwxExpand(spotwxRows(hostile, "HRRR", 15, run, endDay, false, asItStands), "head", 15, run,
                           endDay),
              spotwxExpand(rows, "head", 15, run, endDay));
  }
}

// The page gives its times in the one offset it was asked in (the run's): each row stands at its own
// instant on the program's clock, those after a daylight-saving change an hour on.
TEST(ModelForecast, RowsAfterADaylightSavingChangeStandAtTheirOwnHours) {
  testing::ZoneGuard zone("America/Los_Angeles");
  ToProgramClock fromPage(ServiceClock::fixedOffset(-8 * 3600));  // asked as tz=-8 before the change
  const std::string reply =
      "data: [['2025/03/09 01:00','2025/03/09','01:00',9.0,1,70,10,200,15,5.0,1015],"
      "['2025/03/09 02:00','2025/03/09','02:00',10.0,0,71,12,250,18,5.8,1015],"
      "['2025/03/09 03:00','2025/03/09','03:00',11.0,1,72,12,250,18,6.6,1015]]";
  const std::vector<std::string> r =
      valueRows(spotwxRows(reply, "HRRR", 60, vb::CDate("2025-03-09 00:30"),
                           static_cast<int32_t>(vb::CDate("2025-03-10")), true, fromPage));
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(field(r[0], 1), "2025-03-09 01:00");
  EXPECT_EQ(field(r[1], 1), "2025-03-09 03:00");  // 10:00 UTC, 03:00 PDT
  EXPECT_EQ(field(r[2], 1), "2025-03-09 04:00");
}

TEST(PointForecast, HoursPastTheWindowAreNotExpanded) {
  testing::ZoneGuard zone(
      "America/Los_Angeles");  // Sacramento's own clock: the forecast's hours stand as written
  std::string reply = testing::readFile(testing::fixturesFolder() / "forecasts/digital_dwml.xml");
  const vb::VbDate end = vb::CDate("2025-02-12");
  const size_t honest = valueRows(dwmlTransform(reply, 0, false, nullptr, 0, end).text).size();
  // The first parameter line with five thousand hours: only those up to a day past the window's
  // end are made (from 08:00 on 10 February to the 13th, 64 hours of twelve rows).
  const size_t first = reply.find("<temperature");
  const size_t firstEnd = reply.find('\n', first);
  std::string line = reply.substr(first, reply.find("<value>", first) - first);
  for (int k = 0; k < 5000; ++k) line += "<value>40</value>";
  reply.replace(first, firstEnd - first, line + "</temperature>");
  const DwmlText t = dwmlTransform(reply, 0, false, nullptr, 0, end);
  EXPECT_EQ(valueRows(t.text).size(), 64u * 12);
  EXPECT_GT(valueRows(t.text).size(), honest);
}

// A parameter's opening cut off right after `units="` names no unit: the reply is read as any other
// (it ended the program before).
TEST(PointForecast, AnOpeningCutOffAtItsUnitNamesNone) {
  testing::ZoneGuard zone("America/Los_Angeles");
  std::string reply = testing::readFile(testing::fixturesFolder() / "forecasts/digital_dwml.xml");
  const vb::VbDate end = vb::CDate("2025-02-12");
  const size_t honest = valueRows(dwmlTransform(reply, 0, false, nullptr, 0, end).text).size();
  const size_t first = reply.find("<temperature");
  const size_t units = reply.find("units=\"", first) + 7;
  reply.erase(units, reply.find("<value>", first) - units);
  const DwmlText t = dwmlTransform(reply, 0, false, nullptr, 0, end);
  EXPECT_EQ(t.error, "");
  EXPECT_EQ(valueRows(t.text).size(), honest);
}

// The rows step through real time: a forecast across the change to daylight time has no 02:00
// on 9 March 2025 in California, and every hour after it keeps its place, whatever the season the
// machine's clock is in.
TEST(PointForecast, AForecastAcrossTheChangeToDaylightTimeKeepsEachHourWhereItFalls) {
  testing::ZoneGuard zone("America/Los_Angeles");
  std::string reply = testing::readFile(testing::fixturesFolder() / "forecasts/digital_dwml.xml");
  const std::string first = "2025-02-10T08:00:00-08:00";
  reply.replace(reply.find(first), first.size(), "2025-03-09T00:00:00-08:00");
  const std::vector<std::string> rows =
      valueRows(dwmlTransform(reply, 0, false, nullptr, 0, vb::CDate("2025-03-10")).text);
  ASSERT_GT(rows.size(), 36u);
  EXPECT_EQ(field(rows[0], 1), "2025-03-09 00:05");
  EXPECT_EQ(field(rows[22], 1), "2025-03-09 01:55");
  EXPECT_EQ(field(rows[23], 1), "2025-03-09 03:00");  // the hour 01:00-02:00 PST ends at 03:00 PDT
  EXPECT_EQ(field(rows[24], 1), "2025-03-09 03:05");
  EXPECT_EQ(field(rows[35], 1), "2025-03-09 04:00");
  for (const std::string& row : rows) EXPECT_NE(field(row, 1).substr(11, 2), "02") << row;
}

std::string gridFixture() {
  return testing::readFile(testing::fixturesFolder() / "forecasts/gridpoints_sto.json");
}

// The grid's hours from 16:00 UTC on 10 February 2025, in Pacific standard time.
std::optional<PointForecast> sacramentoGrid(const std::string& json, bool metric, std::string& error) {
  return gridForecast(
      json, metric, vb::CDate("2025-02-10 15:40"), [](int64_t) { return -8 * 3600; }, error);
}

// The page's text as the grid gives the same hours. The grid's gusts end at 21:00 on 10 February;
// the page writes nil for the later hours, and its nil repeats the last gust to the end. An
// interval of the grid holds over its own hours only: the grid has no gust forecast there ("-99").
std::string withGridGusts(const std::string& pageText) {
  std::vector<std::string> lines = vb::Split(pageText, "\r\n");
  for (std::string& line : lines) {
    std::vector<std::string> f = vb::Split(line, "\t");
    if (f.size() > 7 && f[0] == "Z" && f[1] > "2025-02-10 21:00") {
      f[7] = "-99";
      line = vb::Join(f, "\t");
    }
  }
  return vb::Join(lines, "\r\n");
}

TEST(PointForecast, TheGridOfTheSameHoursGivesThePagesText) {
  testing::ZoneGuard zone(
      "America/Los_Angeles");  // Sacramento's own clock: the forecast's hours stand as written
  // The grid holds the readings of the DWML fixture in SI units, in runs of hours, with nulls and
  // hours it does not cover: the text is the page's byte for byte, with every storm pattern, but
  // for the hours after the grid's last gust.
  const std::string dwml = testing::readFile(testing::fixturesFolder() / "forecasts/digital_dwml.xml");
  std::string error;
  const std::optional<PointForecast> grid = sacramentoGrid(gridFixture(), false, error);
  ASSERT_TRUE(grid) << error;
  EXPECT_EQ(grid->stamps, "2025-02-10T07:12");
  EXPECT_EQ(vb::Format(grid->firstHour, "yyyy-mm-dd hh:mm"), "2025-02-10 08:00");
  const vb::VbDate end = vb::CDate("2025-02-12");
  QpfTable table(3, std::vector<double>(81, 1.0 / 72));
  for (const int storm : {0, 2}) {
    for (const int start : {0, 24}) {
      SCOPED_TRACE(std::to_string(storm) + " " + std::to_string(start));
      const DwmlText page = dwmlTransform(dwml, storm, false, storm ? &table : nullptr, start, end);
      const DwmlText api = pointForecastText(*grid, storm, false, storm ? &table : nullptr, start, end);
      ASSERT_EQ(page.error, "");
      EXPECT_EQ(api.text, withGridGusts(page.text));
      EXPECT_EQ(api.capped, page.capped);
    }
  }
  // Metric: Celsius and km an hour as whole numbers, rain in centimetres that the reader makes mm.
  const std::optional<PointForecast> metric = sacramentoGrid(gridFixture(), true, error);
  ASSERT_TRUE(metric);
  EXPECT_EQ(metric->parameters[0].values[0], 4.0);     // 40 F dew point
  EXPECT_EQ(metric->parameters[2].values[0], 8.0);     // 5 mph
  EXPECT_EQ(metric->parameters[9].values[0], 0.1524);  // 0.06 in
  const auto rows =
      valueRows(vb::Replace(pointForecastText(*metric, 0, true, nullptr, 0, end).text, "\r\n", "\n"));
  EXPECT_EQ(field(rows[0], 11), "0.12700");  // 1.524 mm over the hour's twelve steps

  // Not a grid: no forecast, and the form named.
  for (const std::string& reply :
       {std::string("<html>notice</html>"), std::string("{\"properties\":{}}"),
        std::string("{\"properties\":{\"temperature\":{\"values\":[{\"validTime\":\"soon\"}]}}}")}) {
    error.clear();
    EXPECT_FALSE(sacramentoGrid(reply, false, error));
    EXPECT_NE(error.find("is not the grid JSON of api.weather.gov"), std::string::npos) << error;
  }
  // A location whose zone the system does not hold.
  error.clear();
  EXPECT_FALSE(gridForecast(
      gridFixture(), false, vb::CDate("2025-02-10 15:40"), [](int64_t) { return std::optional<int32_t>(); },
      error));
  EXPECT_NE(error.find("time zone"), std::string::npos) << error;
}

TEST(SnowModel, PagesColumnsRepeatsAndTheBeginDay) {
  struct {
    const char* dsids;
    int16_t type;
    int data, first, second;
    const char* header;
  } pages[] = {{"-10045,-23045", 21, 1, 4, 6, "x   date  depth  %density"},
               {"-10045,-23045", 22, 1, 8, 2, "x   date  melt  swe"},
               {"-10045,17045", 17, 5, 4, 2, "x   date  AirTemp  SurfaceTemp"},
               {"-10045", 10, 2, 3, 2, "x   date  rainfall  snowfall"}};
  for (const auto& p : pages) {
    const SnowcastPage c = snowcastPage(p.dsids, p.type);
    EXPECT_EQ(c.data, p.data) << p.dsids << p.type;
    EXPECT_EQ(c.firstColumn, p.first);
    EXPECT_EQ(c.secondColumn, p.second);
    EXPECT_STREQ(c.header, p.header);
  }
  // Rows at 00:00 local (08 UTC) of the begin day's eve and on; the second value empty five times.
  std::string page = "Cover</th>\n<tbody>\n";
  const char* seconds[] = {"9.9", "5.1", "", "", "", "", "4.9"};
  const int hours[] = {6, 7, 8, 9, 10, 11, 12};  // UTC on 2025-03-01
  for (int k = 0; k < 7; ++k)
    page += "<tr><td>2025-03-01 " + vb::Format(static_cast<int32_t>(hours[k]), "00") + "</td><td>" +
            seconds[k] + "</td><td>0.5</td><td>1</td><td>2</td><td>3</td><td>4</td></tr>\n";
  for (int k = 0; k < 40; ++k) page += "<p>trailer</p>\n";
  const SnowcastPage rain = snowcastPage("-10045", 10);
  // Begin day 2025-03-01: local times 2025-02-28 22:00 .. 03:00; 22:59 is the earliest kept.
  const int32_t begin = static_cast<int32_t>(vb::CDate("2025-03-01"));
  testing::ZoneGuard zone("America/Los_Angeles");  // eight hours behind UTC on 1 March
  const auto rows = valueRows(snowcastTransform(page, rain, "CAB34", false, begin));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(field(rows[0], 1), "2025-02-28 23:00");
  EXPECT_EQ(field(rows[0], 2), "0.5");
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(field(rows[k], 3), "5.1") << k;
  EXPECT_EQ(field(rows[4], 3), "");  // a fourth empty one in a row stays empty
  EXPECT_EQ(field(rows[5], 3), "4.9");
}

// The retrievers against the loopback service. stageflow.json lands in the current folder, so
// each test works in its own.
class Forecasts : public testing::RetrievalFixture {
 protected:
  Forecasts() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(t.folder.path());
    s.run.RealtimeMode = true;
    s.run.BatchMode = true;
    s.run.RunDateTime = vb::CDate("2025-02-10 08:00");
  }
  ~Forecasts() override { std::filesystem::current_path(previous_); }
  // A point forecast line of hourly temperature at Sacramento; the run's window is the run day
  // and two forecast days.
  testing::ServiceCall sacramentoTemperature() const {
    testing::ServiceCall c;
    c.rq.ShiftAside = "38.58,-121.49";
    c.rq.LastDay = static_cast<int32_t>(vb::Int(s.run.RunDateTime));
    c.rq.DayCount = 2;
    c.rq.DatatypeCode = 17;
    return c;
  }
  std::filesystem::path previous_;
};

TEST_F(Forecasts, FixturesAreWellFormedDocuments) {
  const std::string json = testing::readFile(testing::fixturesFolder() / "forecasts" / "stageflow.json");
  EXPECT_GT(json.size(), 250u);
  EXPECT_TRUE(nlohmann::json::accept(json));
  const std::string xml = testing::readFile(testing::fixturesFolder() / "forecasts" / "digital_dwml.xml");
  EXPECT_GT(xml.size(), 2500u);
#ifdef FW_HAVE_QT_CORE
  QXmlStreamReader reader(QByteArray::fromStdString(xml));
  while (!reader.atEnd()) reader.readNext();
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
#endif
}

TEST_F(Forecasts, RiverForecastDownloadsCopiesAndRetriesAShortReply) {
  http.route("/nwps/v1/gauges/SACC1/stageflow", "forecasts/stageflow.json");
  testing::ServiceCall c;
  c.rq.StationId = "FORECAST-NWS,SACC1";
  c.rq.DatatypeCode = 1;
  // The run's window: the run day and two forecast days.
  c.rq.LastDay = static_cast<int32_t>(vb::Int(s.run.RunDateTime));
  c.rq.DayCount = 2;
  retrieve(GetNWPSForecast, c);
  EXPECT_EQ(c.rp.Error, "");
  EXPECT_GT(valueRows(c.cache.RetrievalText).size(), 100u);
  EXPECT_EQ(testing::readFile(s.inProgramFolder("forcast.txt")), c.cache.RetrievalText);
  EXPECT_EQ(testing::readFile(t.folder / "stageflow.json"),
            testing::readFile(testing::fixturesFolder() / "forecasts" / "stageflow.json"));

  // A short reply: fifteen seconds later the second try; without a forecast the line fails.
  http.routeText("/nwps/v1/gauges/X Y/stageflow", "{}");
  http.clearRequests();
  const double before = t.clock.now();
  c.rq.StationId = "FORECAST-NWS,X Y";
  retrieve(GetNWPSForecast, c);
  EXPECT_NEAR((t.clock.now() - before) * 86400, 15, 0.01);
  EXPECT_EQ(http.targets(),
            (std::vector<std::string>{"/nwps/v1/gauges/X%20Y/stageflow", "/nwps/v1/gauges/X%20Y/stageflow"}));
  EXPECT_EQ(c.rp.Error, "Flow Forecast error");
  EXPECT_NE(s.log.Text.find("No forecast issued.\r\n"), std::string::npos);
  EXPECT_EQ(testing::readFile(t.folder / "stageflow.json"), "{}");
}

TEST_F(Forecasts, ARefusedPortFailsTheLineWithNothingOlderRead) {
  // An older reply on disk is never read as this gauge's.
  testing::writeFile(t.folder / "stageflow.json",
                     testing::readFile(testing::fixturesFolder() / "forecasts" / "stageflow.json"));
  int port = 0;
  {
    testing::LoopbackHttpServer gone;
    port = gone.port();
  }
  for (const ServiceServer& row : serviceServers())
    s.retrieval.ServerSettings[row.service] = "http://127.0.0.1:" + std::to_string(port);
  testing::ServiceCall c;
  c.rq.StationId = "FORECAST-NWS,SACC1";
  c.rq.DatatypeCode = 1;
  retrieve(GetNWPSForecast, c);
  EXPECT_EQ(c.rp.Error, "Flow Forecast error");
  EXPECT_EQ(valueRows(c.cache.RetrievalText).size(), 0u);
}

TEST_F(Forecasts, PointForecastColumnsReuseAndFailures) {
  testing::ZoneGuard zone(
      "America/Los_Angeles");  // Sacramento's own clock: the forecast's hours stand as written
  http.route("/MapClick.php", "forecasts/digital_dwml.xml");
  testing::ServiceCall c = sacramentoTemperature();
  retrieve(GetNWSForecast, c);
  ASSERT_EQ(c.rp.Error, "");
  const std::string header = vb::Left(c.cache.RetrievalText, vb::InStr(c.cache.RetrievalText, "\r\n") - 1);
  EXPECT_EQ(vb::Left(header, 29), "NWSForecasts 2025-02-10T07:12");
  auto rows = valueRows(vb::Replace(c.cache.RetrievalText, "\r\n", "\n"));
  ASSERT_EQ(rows.size(), 24u * 12);
  EXPECT_EQ(field(rows[0], 1), "2025-02-10 08:05");
  EXPECT_EQ(field(rows[0], c.rp.ValueFieldIndex), "45");
  EXPECT_EQ(field(rows[0], 3), "-99");  // a heat index that is nil from its first value
  EXPECT_EQ(field(rows[0], 7), "-99");  // a gust nil at first: nothing of the line before
  EXPECT_EQ(field(rows[24], 7), "14");
  EXPECT_EQ(field(rows[12 * 13], 7), "24");  // a nil after a value repeats it
  EXPECT_EQ(testing::readFile(s.inProgramFolder("forcast.txt")), c.cache.RetrievalText);

  // Rain from the kept text: no second download; the nil hour keeps its last share.
  http.clearRequests();
  c.rq.DatatypeCode = 10;
  retrieve(GetNWSForecast, c);
  EXPECT_TRUE(http.targets().empty());
  rows = valueRows(vb::Replace(c.cache.RetrievalText, "\r\n", "\n"));
  EXPECT_EQ(field(rows[0], c.rp.ValueFieldIndex), "0.00500");

  c.rq.DatatypeCode = 12;
  retrieve(GetNWSForecast, c);
  EXPECT_EQ(c.rp.Error, "Data_type column not found for datatype 12");
  c.rq.ShiftAside = "38.58";
  retrieve(GetNWSForecast, c);
  EXPECT_EQ(c.rp.Error, "Missing 'Lat,Long' in setup shift1");

  // Storm type 1 without the distribution file: even spreading, after a new download.
  c.rq.ShiftAside = "38.58,-121.49,1";
  c.rq.DatatypeCode = 10;
  retrieve(GetNWSForecast, c);
  EXPECT_EQ(http.targets().size(), 1u);
  EXPECT_FALSE(s.retrieval.own.of<NwsForecastState>().QpfTableLoaded);

  // A document without a forecast, a page that is no document, and a short one twice: each then
  // asks api.weather.gov, which here does not answer either; the line fails saying both.
  const std::string noForecast = "<?xml version=\"1.0\"?>\n<dwml version=\"1.0\">\n" +
                                 std::string(3000, ' ') + "\n\n\n\n<p>no point</p>\n</dwml>\n";
  for (const auto& [page, said] : std::vector<std::pair<std::string, std::string>>{
           {noForecast, "Point forecast is unavailable for the requested location."},
           {std::string(3000, ' ') + "\n\n<p>no point</p>\n",
            "The point-forecast page's reply is not DWML"}}) {
    http.routeText("/MapClick.php", page);
    c.cache.RetrievalText.clear();
    retrieve(GetNWSForecast, c);
    EXPECT_EQ(c.rp.Error.rfind(said, 0), 0u) << c.rp.Error;
    EXPECT_NE(c.rp.Error.find("api.weather.gov's /points reply is not the JSON of a point"),
              std::string::npos)
        << c.rp.Error;
    EXPECT_EQ(c.cache.RetrievalText, "");
  }
  http.routeText("/MapClick.php", "down");
  const double before = t.clock.now();
  retrieve(GetNWSForecast, c);
  EXPECT_EQ(c.rp.Error.rfind("NWS forecasters not responsive. api.weather.gov", 0), 0u) << c.rp.Error;
  EXPECT_EQ(c.cache.RetrievalText, "NWS forecasters are down.");
  EXPECT_NEAR((t.clock.now() - before) * 86400, 15, 0.01);
}

TEST_F(Forecasts, APointForecastWhosePageIsANoticeReadsTheSameHoursFromTheApi) {
  testing::ZoneGuard zone(
      "America/Los_Angeles");  // Sacramento's own clock: the forecast's hours stand as written
  // The text the DWML page gives, for comparison.
  http.route("/MapClick.php", "forecasts/digital_dwml.xml");
  testing::ServiceCall page = sacramentoTemperature();
  retrieve(GetNWSForecast, page);
  ASSERT_EQ(page.rp.Error, "");

  // The page now answers a notice; the API's point and grid answer.
  http.routeText("/MapClick.php", "<html><head><title>Service notice</title></head><body>" +
                                      std::string(3000, '.') +
                                      "The digital forecast is no longer offered here.</body></html>");
  http.route("/points/38.58,-121.49", "forecasts/points_sacramento.json");
  http.route("/gridpoints/STO/41,68", "forecasts/gridpoints_sto.json");
  s.retrieval.own.of<NwsForecastState>().ApiContact = "hydro@example.org";
  http.clearRequests();
  for (int k = 0; k < 2; ++k) {
    testing::ServiceCall c;
    c.rq = page.rq;
    retrieve(GetNWSForecast, c);
    ASSERT_EQ(c.rp.Error, "");
    EXPECT_EQ(c.cache.RetrievalText, withGridGusts(page.cache.RetrievalText));
    EXPECT_EQ(c.rp.ValueFieldIndex, page.rp.ValueFieldIndex);
  }
  const std::vector<testing::RecordedRequest> asked = http.requests();
  ASSERT_EQ(asked.size(), 6u);
  EXPECT_EQ(asked[1].target, "/points/38.58,-121.49");
  EXPECT_EQ(asked[2].target, "/gridpoints/STO/41,68");
  for (std::size_t k : {1u, 2u}) {
    EXPECT_EQ(asked[k].headers.at("User-Agent"), "Flumewright point forecasts (hydro@example.org)");
    EXPECT_EQ(asked[k].headers.at("Accept"), "application/geo+json");
  }
  int said = 0;
  for (const std::string& line : logged()) said += line.rfind("Point forecasts: ", 0) == 0;
  EXPECT_EQ(said, 1);

  // "NWS Forecast Road=API" asks the API alone.
  s.retrieval.own.of<NwsForecastState>().ApiRoad = true;
  http.clearRequests();
  testing::ServiceCall c;
  c.rq = page.rq;
  retrieve(GetNWSForecast, c);
  EXPECT_EQ(c.cache.RetrievalText, withGridGusts(page.cache.RetrievalText));
  EXPECT_EQ(http.targets(), (std::vector<std::string>{"/points/38.58,-121.49", "/gridpoints/STO/41,68"}));
}

TEST_F(Forecasts, ModelForecastRequestGuardAndCopy) {
  http.route("/products/grib_index.php", "forecasts/spotwx_hrrr.html");
  testing::ServiceCall c;
  c.rq.StationId = "FORECAST-HRRR-15";
  c.rq.DatatypeCode = 17;
  c.rq.Triples[1].shift = "38.58, -121.49";
  c.rq.LastDay = static_cast<int32_t>(vb::CDate("2025-02-12"));
  retrieve(Spotwx, c);
  ASSERT_FALSE(c.cache.RetrievalText.empty()) << s.run.LastError;
  EXPECT_EQ(c.rp.ValueFieldIndex, 2);
  ASSERT_EQ(http.targets().size(), 1u);
  EXPECT_EQ(vb::Left(http.targets()[0], 65),
            "/products/grib_index.php?model=hrrr_wrfprsf&lat=38.58&lon=-121.49");
  EXPECT_EQ(testing::readFile(s.inProgramFolder("Spotwx.txt")), c.cache.RetrievalText);
  auto rows = valueRows(c.cache.RetrievalText);
  EXPECT_EQ(field(rows[0], 1), "2/10/2025 8:15:00 AM");

  // The next cycle: a run 10 minutes later gets nothing, one 1 or 31 minutes later downloads.
  const vb::VbDate first = s.run.RunDateTime;
  for (auto [minutes, downloads] : {std::pair{10, false}, std::pair{1, true}, std::pair{31, true}}) {
    s.retrieval.own.of<ModelForecastState>().NextCycleA = vb::DateAdd("n", 30, first);
    s.run.RunDateTime = vb::DateAdd("n", minutes, first);
    http.clearRequests();
    c.cache.RetrievalText.clear();
    retrieve(Spotwx, c);
    EXPECT_EQ(http.targets().size(), downloads ? 1u : 0u) << minutes;
    EXPECT_EQ(c.cache.RetrievalText.empty(), !downloads) << minutes;
  }
  // A data type the model does not give: logged, nothing downloaded.
  http.clearRequests();
  c.rq.StationId = "FORECAST-GFS";
  c.rq.DatatypeCode = 16;
  c.cache.RetrievalText.clear();
  retrieve(Spotwx, c);
  EXPECT_TRUE(http.targets().empty());
  EXPECT_EQ(logged().back(), "16 datatype not found.");
}

TEST_F(Forecasts, SnowModelPageRetryAndHourGate) {
  http.route("/interactive/html/graph.html", "forecasts/snowcast_station.html");
  testing::ServiceCall c;
  c.rq.StationId = "SNOWCAST,CAB34";
  c.rq.DsidList = "-10045,-23045";
  c.rq.DatatypeCode = 10;
  c.rq.FirstDay = static_cast<int32_t>(vb::CDate("2025-02-10"));
  retrieve(Snowcast, c);
  ASSERT_EQ(c.rp.Error, "");
  EXPECT_EQ(http.targets(),
            std::vector<std::string>{"/interactive/html/graph.html?data=1&region=us&units=0&station=CAB34"});
  EXPECT_EQ(testing::readFile(t.folder / "snowcast.txt"), c.cache.RetrievalText + "\r\n");
  EXPECT_FALSE(valueRows(c.cache.RetrievalText).empty());

  // A scheduled run outside the page's hours skips quietly once a page has been read.
  s.run.BatchScheduled = true;
  bool daylight = false;
  const int tz = static_cast<int>(TZOffset(s.clock, daylight));
  s.run.RunDateTime =
      vb::CDate("2025-02-10") + ((tz + 2) % 24 + 24) % 24 / 24.0;  // not tz + 0, 1, 4, 8 or 10
  retrieve(Snowcast, c);
  EXPECT_EQ(c.rp.Error, "Skip");
  EXPECT_EQ(logged().back(), "Snowcast skipped.");
  s.run.BatchScheduled = false;

  // A page without the table: one retry three seconds later, then the line fails.
  http.routeText("/interactive/html/graph.html", "<html>no station</html>");
  http.clearRequests();
  const double before = t.clock.now();
  retrieve(Snowcast, c);
  EXPECT_EQ(c.rp.Error, "CAB34 snowcast not found.");
  EXPECT_EQ(http.targets().size(), 2u);
  EXPECT_NEAR((t.clock.now() - before) * 86400, 3, 0.01);
  EXPECT_FALSE(s.retrieval.own.of<SnowcastState>().Fetched);
  EXPECT_EQ(s.run.LastError, "CAB34 snowcast not found.");
}

}  // namespace
}  // namespace fw
