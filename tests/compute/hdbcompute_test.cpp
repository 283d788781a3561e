/*
 * Runs hdbcompute on requests built by ComputeFixture against a test HDB that store fills, and
 * checks what comes back: the reply's Error, ValueColumns and days, and the reply cache's
 * RetrievalText, which is a title line followed by one tab-split row per time starting with Z. It
 * also checks files left in the session folder and the session's logs and message boxes. A
 * request's station id picks the kind of run, such as COMPUTE-HOUR, COMPUTE-15UNIT, COMPUTE-GET or
 * COMPUTE-PUT; its parameter code lists the input DSIDs and option words, and Triples[1] carries
 * the formula or option text. Two recording classes stand in for the session's ET and HEC-DSS
 * services, so the tests can see what is handed to them and control what they answer.
 */
#include "compute/hdbcompute.h"

#include <gtest/gtest.h>

#include "platform/db/dialect.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/strings.h"
#include "session/session.h"
#include "support/service_call.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw::compute {
namespace {

// The serial day every request starts and ends on. store adds minutes to it as fractions of a day,
// so 22 * 60 minutes is 45448 + 1320/1440, 22:00 that day.
constexpr int32_t kDay = 45448;  // 06/05/2024

struct ComputeFixture {
  fw::testing::TestSession t;
  Session& s = t.s;
  std::filesystem::path hdb;

  // Batch and realtime mode are on and unit values are written. FailuresEndInTheFrame turns batch
  // mode and writeUnitValues off to reach the Cancel answer. UnitSeries starts with ten points,
  // and the first test checks that a run leaves ten.
  explicit ComputeFixture(fw::testing::HdbEngine engine = fw::testing::HdbEngine::AdoSqlite) {
    hdb = fw::testing::openTestHdb(s, engine);
    s.run.RealtimeMode = true;
    s.run.BatchMode = true;
    s.settings.writeUnitValues = true;
    s.store.UnitSeries.assign(10, SeriesPoint{});
  }
  // Values at the given minutes after the day's start.
  void store(const std::string& table, int dsid, const std::vector<std::pair<int, double>>& at,
             int source = 2) {
    std::string sql;
    for (const auto& [minute, value] : at)
      sql += "insert into " + table + " values (" + std::to_string(dsid) + ", " +
             db::dayLiteral(vb::roundToSecond(kDay + minute / 1440.0)) + ", " + std::to_string(value) + ", " +
             std::to_string(source) + ");";
    fw::testing::execSql(hdb, sql);
  }
  // ParameterCode holds the input list, and Dsid -5000 is the series that COMPUTE-PUT exports. The
  // window is the single day kDay unless a test changes FirstDay or LastDay afterwards. t1 becomes
  // Triples[1], whose third text is the formula or an option word such as FILL or LOOKBACK=2.
  fw::testing::ServiceCall call(const std::string& id, const std::string& inputs, int16_t code = 0,
                                Triple t1 = {}) {
    fw::testing::ServiceCall c;
    c.rq.Type = SourceType::Compute;
    c.rq.StationId = id;
    c.rq.ParameterCode = inputs;
    c.rq.DatatypeCode = code;
    c.rq.Dsid = "-5000";
    c.rq.FirstDay = kDay;
    c.rq.LastDay = kDay;
    c.rq.Triples[1] = t1;
    return c;
  }
  // The rows after the title as fields.
  static std::vector<std::vector<std::string>> rows(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> lines = vb::Split(text, "\n");
    for (size_t i = 1; i < lines.size(); ++i)
      if (!lines[i].empty()) out.push_back(vb::Split(lines[i], "\t"));
    return out;
  }
};

TEST(HdbCompute, OneInputLaggedWithTheStagingFileByteForByte) {
  for (auto engine :
       {fw::testing::HdbEngine::AdoSqlite, fw::testing::HdbEngine::AdoJet, fw::testing::HdbEngine::Dao}) {
    // The same run on each of the three database engines must give the same bytes.
    ComputeFixture f(engine);
    f.store("rhour", 1001, {{22 * 60, 4.6}, {23 * 60, -1.5}});
    // LAG60 moves each value an hour later: 4.6 stored at 22:00 comes out at 23:00, and -1.5
    // stored at 23:00 comes out at 00:00 the next day, which is why LastDay grows by one. The P1*2
    // formula does not show in these rows.
    fw::testing::ServiceCall c = f.call("COMPUTE-HOUR", "1001LAG60", 0, {"", "", "P1*2"});
    c.run(hdbcompute, f.s);
    ASSERT_EQ(c.rp.Error, "") << fw::testing::engineName(engine);
    EXPECT_EQ(c.cache.RetrievalText,
              "Compute from HDB\nZ\t2024-06-05 23:00\t 4.6\nZ\t2024-06-06 00:00\t-1.5\n");
    // The staging file computeIn.txt holds exactly the text handed back.
    EXPECT_EQ(fw::testing::readFile(f.t.folder / "computeIn.txt"), c.cache.RetrievalText);
    EXPECT_EQ(c.rp.ValueColumns.at(0), 2);
    EXPECT_EQ(c.rp.LastDay, kDay + 1);
    EXPECT_EQ(f.s.store.UnitSeries.size(), 10u);
  }
}

TEST(HdbCompute, FillExtendsTheLastValueEveryFiveMinutesToTheEndDay) {
  ComputeFixture f;
  // Filled rows follow the three stored points, every five minutes from 14:50, holding 3, through
  // 00:05 the next day. 14:50 to 00:05 is 555 minutes, which is 112 rows counting both ends, the
  // (9 * 60 + 20) / 5 below.
  f.store("runit", 1001, {{14 * 60 + 15, 1}, {14 * 60 + 30, 2}, {14 * 60 + 45, 3}});
  fw::testing::ServiceCall c = f.call("COMPUTE-15UNIT", "1001", 0, {"", "", "P1+0*FILL"});
  c.rq.FirstDay = kDay;
  c.rq.LastDay = kDay;  // the run's window ends the next day at 00:00
  c.run(hdbcompute, f.s);
  ASSERT_EQ(c.rp.Error, "");
  const auto rows = ComputeFixture::rows(c.cache.RetrievalText);
  ASSERT_GT(rows.size(), 3u);
  EXPECT_EQ(rows[3][1], "2024-06-05 14:50");
  EXPECT_EQ(rows[3][2], " 3 ");
  EXPECT_EQ(rows.back()[1], "2024-06-06 00:05");
  EXPECT_EQ(rows.size(), 3u + (9 * 60 + 20) / 5);
}

TEST(HdbCompute, ThreeInputsOnAnHourlyGridCarryAGapOrLeaveItMissingOnARainLine) {
  for (int16_t code : {int16_t{0}, int16_t{10}}) {
    ComputeFixture f;
    f.store("rhour", 1001, {{8 * 60, 1}, {9 * 60, 2}, {10 * 60, 3}});
    // 1002 has no 10:00 value. Code 0 carries its 20 forward, while rain code 10 leaves -99. The
    // last field, 4, is the source that 1003 was stored with.
    f.store("rhour", 1002, {{8 * 60, 10}, {9 * 60, 20}});
    f.store("rhour", 1003, {{8 * 60, 5}, {9 * 60, 6}, {10 * 60, 7}}, 4);
    fw::testing::ServiceCall c = f.call("COMPUTE-HOUR", "1001,1002,1003", code, {"", "x", "P1+P2*P3"});
    c.run(hdbcompute, f.s);
    ASSERT_EQ(c.rp.Error, "");
    const auto rows = ComputeFixture::rows(c.cache.RetrievalText);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(vb::Join(rows[2], "|"),
              code == 0 ? "Z|2024-06-05 10:00| 3| 20| 7| 4 " : "Z|2024-06-05 10:00| 3|-99| 7| 4 ");
    EXPECT_EQ(c.rp.ValueColumns, (std::vector<int16_t>{2, 3, 4}));
  }
}

// A service's missing mark stored in an input is a gap, carried over like any other, or missing on
// a rain line; an input with nothing before it to carry stays missing (-99). An imported row keeps
// every number, however low.
TEST(HdbCompute, AStoredMissingMarkIsAGapNotANumber) {
  for (int16_t code : {int16_t{0}, int16_t{10}}) {
    ComputeFixture f;
    f.store("rhour", 1001, {{7 * 60, 0.5}, {8 * 60, 1}, {9 * 60, 2}, {10 * 60, 3}});
    // -9999 and -99 stored as values count as gaps. At 09:00 the carried line shows 10 and the
    // rain line shows -99.
    f.store("rhour", 1002, {{8 * 60, 10}, {9 * 60, -9999}, {10 * 60, -99}});
    // 1003 keeps -150 at 07:00, and its source 17 is the last field of every expected row.
    f.store("rhour", 1003, {{7 * 60, -150}, {8 * 60, 5}, {9 * 60, 6}, {10 * 60, 7}}, 17);
    fw::testing::ServiceCall c = f.call("COMPUTE-HOUR", "1001,1002,1003", code, {"", "x", "P1+P2+P3"});
    c.run(hdbcompute, f.s);
    ASSERT_EQ(c.rp.Error, "");
    std::vector<std::string> got;
    for (const auto& row : ComputeFixture::rows(c.cache.RetrievalText)) got.push_back(vb::Join(row, "|"));
    // At 07:00, 1002 has nothing earlier to carry, so both lines show -99 there.
    const std::vector<std::string> carried = {
        "Z|2024-06-05 07:00| .5|-99|-150| 17 ", "Z|2024-06-05 08:00| 1| 10| 5| 17 ",
        "Z|2024-06-05 09:00| 2| 10| 6| 17 ", "Z|2024-06-05 10:00| 3| 10| 7| 17 "};
    const std::vector<std::string> rain = {
        "Z|2024-06-05 07:00| .5|-99|-150| 17 ", "Z|2024-06-05 08:00| 1| 10| 5| 17 ",
        "Z|2024-06-05 09:00| 2|-99| 6| 17 ", "Z|2024-06-05 10:00| 3|-99| 7| 17 "};
    EXPECT_EQ(got, code == 0 ? carried : rain) << code;
  }
}

TEST(HdbCompute, RatioLineFallsBackAfterSixDryHoursAndLimitsTheRatio) {
  ComputeFixture f;
  // A wet first hour (0.8 over 0.5, ratio 1.6) is followed by seven dry gauge hours and then a
  // last hour of 0.5 over 0.1.
  std::vector<std::pair<int, double>> gauge{{0, 0.8}}, radar{{0, 0.5}};
  for (int h = 1; h <= 7; ++h) {
    gauge.push_back({h * 60, 0});
    radar.push_back({h * 60, 0.3});
  }
  gauge.push_back({8 * 60, 0.5});
  radar.push_back({8 * 60, 0.1});
  f.store("rhour", 1001, gauge);
  f.store("rhour", 1002, radar);
  // Code 101 makes this a ratio line. The last number of the second text, 3, is the cap the final
  // hour meets.
  fw::testing::ServiceCall c = f.call("COMPUTE-HOUR", "1001,1002", 101, {"1", "0.05,1,3", "P1/P2"});
  c.run(hdbcompute, f.s);
  ASSERT_EQ(c.rp.Error, "");
  // The reply's Triples[1] comes back with base and shift cleared.
  EXPECT_EQ(c.rp.Triples[1].base, "");
  EXPECT_EQ(c.rp.Triples[1].shift, "");
  const auto rows = ComputeFixture::rows(c.cache.RetrievalText);
  ASSERT_EQ(rows.size(), 9u);
  // Hours 1 to 6 keep the 1.6 pair. The seventh dry hour falls back to 1 over 1, and the last
  // hour's 0.5 / 0.1 = 5 is limited to 3.
  for (int h = 1; h <= 6; ++h) EXPECT_NEAR(vb::Val(rows[h][2]) / vb::Val(rows[h][3]), 1.6, 1e-6) << h;
  EXPECT_EQ(rows[7][2], " 1");
  EXPECT_EQ(rows[7][3], " 1");
  EXPECT_NEAR(vb::Val(rows[8][2]) / vb::Val(rows[8][3]), 3, 1e-5);
}

TEST(HdbCompute, RatioLineWithGaugeMinimumOfOneHundredthTrustsADryGaugeOfTheSameHour) {
  ComputeFixture f;
  // The radar starts an hour before the gauge: each radar hour pairs with the gauge of its hour.
  f.store("rhour", 1001, {{2 * 60, 0.8}, {3 * 60, 0.015}, {4 * 60, 0}, {6 * 60, 0.02}});
  f.store("rhour", 1002,
          {{60, 0.3}, {2 * 60, 0.4}, {3 * 60, 0.3}, {4 * 60, 0.3}, {5 * 60, 0.2}, {6 * 60, 0.02}});
  fw::testing::ServiceCall c = f.call("COMPUTE-HOUR", "1001,1002", 101, {"", "0.01,1,3", "P1/P2"});
  c.run(hdbcompute, f.s);
  ASSERT_EQ(c.rp.Error, "");
  const auto rows = ComputeFixture::rows(c.cache.RetrievalText);
  std::vector<std::string> joined;
  for (const auto& r : rows) joined.push_back(vb::Join(r, "|"));
  // Rows start at 01:00, the radar's first hour, and each ends with source 2.
  EXPECT_EQ(joined, (std::vector<std::string>{
                        "Z|2024-06-05 01:00| 1| 1| 2 ",      // no gauge reading: the default ratio, not 0
                        "Z|2024-06-05 02:00| .8| .4| 2 ",    // wet gauge: minimum 0.02, a good hour
                        "Z|2024-06-05 03:00| .8| .4| 2 ",    // wet but below 0.02: the carried pair
                        "Z|2024-06-05 04:00| 0| .4| 2 ",     // dry gauge: ratio 0
                        "Z|2024-06-05 05:00| 0| .4| 2 ",     // missing gauge: carried
                        "Z|2024-06-05 06:00| .02| .02| 2 ",  // exactly the minimum is not below it
                    }));
}

TEST(HdbCompute, RatioLineNowcastRows) {
  ComputeFixture f;
  // Two nowcast hours add rows at 11:00 and 12:00 after the last stored hour, 10:00. The first of
  // them holds the session's NowcastRatio and 1, with 14 as its last field.
  f.s.run.NowcastHours = 2;
  f.store("rhour", 1001, {{10 * 60, 0.9}});
  f.store("rhour", 1002, {{10 * 60, 0.6}});
  fw::testing::ServiceCall c = f.call("COMPUTE-HOUR", "1001,1002", 101, {"", "0.05,1,3", "P1/P2"});
  c.run(hdbcompute, f.s);
  ASSERT_EQ(c.rp.Error, "");
  // The expected 1.25 differs from the 10:00 quotient 0.9 / 0.6 = 1.5.
  EXPECT_NEAR(f.s.run.NowcastRatio, 1.25, 1e-6);
  const auto rows = ComputeFixture::rows(c.cache.RetrievalText);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(vb::Join(rows[1], "|"), "Z|2024-06-05 11:00| 1.25|1|14");
  EXPECT_EQ(rows[2][1], "2024-06-05 12:00");

  // A carried default row leaves the default ratio.
  ComputeFixture g;
  g.s.run.NowcastHours = 1;
  g.store("rhour", 1001, {{10 * 60, 0.9}});
  // call only fills a request and the run is what reads the database, so the 11:00 rows stored
  // after this line are seen. At 11:00 the gauge is 0 and the radar is 0.6.
  fw::testing::ServiceCall d = g.call("COMPUTE-HOUR", "1001,1002", 101, {"", "0.05,1,3", "P1/P2"});
  g.store("rhour", 1002, {{11 * 60, 0.6}});
  g.store("rhour", 1001, {{11 * 60, 0.0}});
  d.run(hdbcompute, g.s);
  ASSERT_EQ(d.rp.Error, "");
  EXPECT_NEAR(g.s.run.NowcastRatio, 1, 1e-9);
}

TEST(HdbCompute, RainAdjustCapsTheIncrementAndSpreadsTheHourlyRatio) {
  ComputeFixture f;
  // 1001 has values at 09:00 and 10:00, and 1002 at 09:30 and 10:00. The two rows come at 09:30
  // and 10:00, not at 09:00.
  f.store("runit", 1001, {{9 * 60, 3}, {10 * 60, 2}});
  f.store("runit", 1002, {{9 * 60 + 30, 0.3}, {10 * 60, 0.1}});
  fw::testing::ServiceCall c = f.call("COMPUTE", "1001,1002", 10, {"", "-1,1.5,0,0.5", "P1*P2"});
  c.run(hdbcompute, f.s);
  ASSERT_EQ(c.rp.Error, "");
  const auto rows = ComputeFixture::rows(c.cache.RetrievalText);
  ASSERT_EQ(rows.size(), 2u);
  // 09:30 lies in the hour the 10:00 ratio stands for.
  EXPECT_EQ(vb::Join(rows[0], "|"), "Z|2024-06-05 09:30| 2| .25| 2 ");
  EXPECT_EQ(vb::Join(rows[1], "|"), "Z|2024-06-05 10:00| 2| .1| 2 ");
  // The note goes into LastError beginning with the time and the inputs. The same text is written
  // to the error log file, and no box opens.
  EXPECT_EQ(f.s.run.LastError.find(" 06/05 09:30  1001,1002 Ratio 2 adjusts"), 0u) << f.s.run.LastError;
  EXPECT_NE(f.s.run.LastError.find(" Ratio 2 adjusts rain > rain cap: 0.60  Rain increment set to cap."),
            std::string::npos)
      << f.s.run.LastError;
  EXPECT_NE(fw::testing::readFile(f.s.errlog.path()).find("Rain increment set to cap."), std::string::npos);
  EXPECT_TRUE(f.t.ui.boxes.empty());
}

TEST(HdbCompute, AnInputOnTheOnOffListIsMissingInEveryRow) {
  ComputeFixture f;
  f.s.setup.GageAvgFolder = f.t.folder.path().string() + "/";
  // Each line's first field in the on/off file names a DSID, here 2101 and 1002. The file is read
  // from GageAvgFolder.
  fw::testing::writeFile(f.t.folder / "Plotwerks_OnOff.txt", "2101,a,b\r\n1002,c,d\r\n");
  f.store("rhour", 1001, {{60, 1}});
  f.store("rhour", 1002, {{60, 2}});
  f.store("rhour", 101, {{60, 3}});
  // Input 101 is not switched off by the listed 2101. 1002, the second input, shows -99 and is
  // logged as P2 OFF.
  fw::testing::ServiceCall c = f.call("COMPUTE-HOUR", "101,1002,1001", 10, {"", "1", "N"});
  c.run(hdbcompute, f.s);
  ASSERT_EQ(c.rp.Error, "");
  const auto rows = ComputeFixture::rows(c.cache.RetrievalText);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(vb::Join(rows[0], "|"), "Z|2024-06-05 01:00| 3|-99| 1| 2 ");
  EXPECT_NE(f.s.log.Text.find("P2  1002  OFF"), std::string::npos);
}

TEST(HdbCompute, FailuresEndInTheFrame) {
  ComputeFixture f;
  // A DSID with letters fails before any rows are made. These error texts keep their two trailing
  // spaces.
  fw::testing::ServiceCall c = f.call("COMPUTE-HOUR", "1001,10x2");
  c.run(hdbcompute, f.s);
  EXPECT_EQ(c.rp.Error, "Input DSID is not a whole number: 10x2  ");
  EXPECT_EQ(c.cache.RetrievalText, "");

  // ETO goes to the session's ET service. This fixture sets none, so the reply is the
  // not-available text.
  c = f.call("COMPUTE-HOUR", "1001,ETO");
  c.run(hdbcompute, f.s);
  EXPECT_EQ(c.rp.Error,
            "EToCompute: evapotranspiration from COMPUTE inputs is not available in this version.");

  c = f.call("COMPUTE-15UNIT", "1001", 0, {"", "", "P1+0*FILL"});
  c.run(hdbcompute, f.s);
  EXPECT_EQ(c.rp.Error, "Subscript out of range  ");  // FILL without a stored point
  EXPECT_EQ(c.cache.RetrievalText, "");

  c = f.call("COMPUTE-GET-HOUR", "missing.txt");
  c.run(hdbcompute, f.s);
  EXPECT_EQ(c.rp.Error, "File not found: missing.txt");
  c = f.call("GET-SWMM", "x");
  c.run(hdbcompute, f.s);
  EXPECT_EQ(c.rp.Error, "GetSWMM: SWMM results is not available in this version.");
  // Out of batch mode and without writing unit values, the run asks for an answer, and the queued
  // Cancel ends it with Canceled.
  f.s.run.BatchMode = false;
  f.s.settings.writeUnitValues = false;
  f.t.ui.answers.push_back(MsgResult::Cancel);
  c = f.call("COMPUTE", "1001");
  c.run(hdbcompute, f.s);
  EXPECT_EQ(c.rp.Error, "Canceled");
}

// Records what a line with an option word hands to the session's ET and answers with its own rows.
class RecordingEt : public ComputeEt {
 public:
  void EToCompute(Session&, ReplyCache& cache, const SourceRequest& rq, SourceReply& rp, bool cloudInput,
                  int16_t inputs) override {
    table = cache.RetrievalText;
    parameterCode = rq.ParameterCode;
    cloud = cloudInput;
    inputCount = inputs;
    cache.RetrievalText = "ET rows";
    rp.ValueColumns = {2, 3, 4, 5};
  }
  std::string table, parameterCode;
  bool cloud = false;
  int16_t inputCount = -1;
};

TEST(HdbCompute, ALineWithAnOptionWordHandsItsTableToTheSessionsEt) {
  ComputeFixture f;
  auto et = std::make_shared<RecordingEt>();
  f.s.services.computeEt = et;
  // Four DSIDs are stored and read, and the ET service is told 3 inputs, one fewer than the DSIDs.
  for (int dsid : {1001, 1002, 1003, 26001}) f.store("rhour", dsid, {{60, 1}});
  fw::testing::ServiceCall c = f.call("COMPUTE-HOUR", "1001,1002,1003,26001,ETO");
  c.run(hdbcompute, f.s);
  ASSERT_EQ(c.rp.Error, "");
  // The table handed over is the staging text that is also written to computeIn.txt.
  EXPECT_EQ(et->table, fw::testing::readFile(f.t.folder / "computeIn.txt"));
  EXPECT_EQ(et->parameterCode, "1001,1002,1003,26001,ETO");
  EXPECT_TRUE(et->cloud);
  EXPECT_EQ(et->inputCount, 3);
  EXPECT_EQ(c.cache.RetrievalText, "ET rows");
  EXPECT_EQ(c.rp.ValueColumns, (std::vector<int16_t>{2, 3, 4, 5}));
}

TEST(HdbCompute, RequestImportFromASecondDatabase) {
  ComputeFixture f;
  const std::filesystem::path other = fw::testing::makeHdb(f.t.folder.path(), "other.db");
  fw::testing::execSql(other,
                       "create table obs (t datetime, v double);"
                       "insert into obs values (#06/05/2024 01:00#, 1.5);"
                       "insert into obs values (#06/07/2024 01:00#, 9);");
  // #DAY1# and #DAY2# stand for the window's bounds, so the 06/07 row outside the one-day window
  // does not come back.
  const std::string query = "select t, v from obs where t between #DAY1# and #DAY2# order by t";
  // The same request runs through each connection string kind.
  for (const std::string& cs : {fw::testing::jetConnString(other), fw::testing::sqliteConnString(other)}) {
    fw::testing::writeFile(f.t.folder / "req.txt",
                           "Title: obs\r\nTable: RDAY\r\nSource: " + cs + "\r\nQuery: " + query + "\r\n");
    fw::testing::ServiceCall c = f.call("COMPUTE-GET-DAY", "req.txt");
    c.run(hdbcompute, f.s);
    ASSERT_EQ(c.rp.Error, "") << cs;
    // A GET-DAY import sets DailyFlag. The title line is the query itself, and each row carries
    // source 0 after the value.
    EXPECT_TRUE(c.rp.DailyFlag);
    EXPECT_EQ(c.cache.RetrievalText, query + "\r\nZ\t2024-06-05 01:00\t 1.5 \t 0 \t\n") << cs;
  }
}

TEST(HdbCompute, BadRequestsGiveTheirErrorTextAndNoRows) {
  const std::string obs = "select t, v from obs where t between #DAY1# and #DAY2# order by t";
  struct Case {
    const char* what;
    std::string lines;  // after "Title: x", "Table: RDAY" and "Source: "; "@" stands for the database
    bool batch;
    std::string error;  // "" = imported; a text ending "*" = its start
    std::string box;    // the box shown, "" = none
  };
  // A request of three lines, with no Query line, reads past the end of the file. These errors end
  // with two spaces and the request file's name.
  const std::vector<Case> cases{
      {"three lines", "@\r\n", true, "Input past end of file  req.txt", ""},
      {"connection does not open",
       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=nothere.mdb;Password=secret;\r\nQuery: " + obs + "\r\n",
       true, "Operation is not allowed in this context.  req.txt", ""},
      {"failing query", "@\r\nQuery: select t, v from nowhere where t > #DAY1#\r\n", true, "*", ""},
      {"no DAY1, interactive", "@\r\nQuery: select t, v from obs order by t\r\n", false, "",
       "No 'DAY1' in: select t, v from obs order by t"},
      {"no DAY1, batch", "@\r\nQuery: select t, v from obs order by t\r\n", true, "", ""},
  };
  for (const Case& k : cases) {
    // Each case opens a fresh fixture and database, so boxes, logs and files from one case do not
    // reach the next.
    ComputeFixture f;
    const std::filesystem::path other = fw::testing::makeHdb(f.t.folder.path(), "other.db");
    fw::testing::execSql(other,
                         "create table obs (t datetime, v double);"
                         "insert into obs values (#06/05/2024 01:00#, 1.5);"
                         "insert into obs values (#06/07/2024 01:00#, 9);");
    fw::testing::writeFile(f.t.folder / "req.txt",
                           "Title: x\r\nTable: RDAY\r\nSource: " +
                               vb::Replace(k.lines, "@", fw::testing::sqliteConnString(other)));
    f.s.run.BatchMode = k.batch;
    fw::testing::ServiceCall c = f.call("COMPUTE-GET-DAY", "req.txt");
    c.run(hdbcompute, f.s);
    // The failing query's error text comes from the database, so only the table name and the
    // appended file name are checked.
    if (k.error == "*") {
      EXPECT_NE(c.rp.Error.find("nowhere"), std::string::npos) << k.what << ": " << c.rp.Error;
      EXPECT_EQ(vb::Right(c.rp.Error, 9), "  req.txt") << k.what;
    } else {
      EXPECT_EQ(c.rp.Error, k.error) << k.what;
    }
    // Rows are imported exactly when no error is given, and the * case counts as an error.
    EXPECT_EQ(c.cache.RetrievalText.empty(), !k.error.empty()) << k.what;
    if (std::string(k.what) == "failing query") {
      // After the failed query, computeIn.txt holds the query text with #DAY1# as written.
      EXPECT_EQ(fw::testing::readFile(f.t.folder / "computeIn.txt"),
                "select t, v from nowhere where t > #DAY1#\r\n");
    }
    if (k.error.empty()) {
      // Without DAY1 the query runs as written: both rows, the one outside the window too.
      EXPECT_EQ(ComputeFixture::rows(c.cache.RetrievalText).size(), 2u) << k.what;
    }
    // Only the interactive no-DAY1 case shows a box. In batch mode the same request runs without
    // one.
    ASSERT_EQ(f.t.ui.boxes.size(), k.box.empty() ? 0u : 1u) << k.what;
    if (!k.box.empty()) {
      EXPECT_EQ(f.t.ui.boxes[0].text, k.box) << k.what;
    }
    // The connection string's password must not reach the reply's error. For the connection that
    // does not open, it must not reach LastError either, which starts with openHDB2.
    EXPECT_EQ(c.rp.Error.find("secret"), std::string::npos) << k.what;
    if (std::string(k.what) == "connection does not open") {
      EXPECT_EQ(f.s.run.LastError.find("openHDB2: "), 0u) << f.s.run.LastError;
      EXPECT_EQ(f.s.run.LastError.find("secret"), std::string::npos) << f.s.run.LastError;
    }
  }
}

TEST(HdbCompute, ExportToARainGaugeFile) {
  ComputeFixture f;
  // Two five-minute values are stored under DSID -5000, the series every request from call names.
  f.store("runit", -5000, {{5, 0.01}, {10, 0.02}});
  fw::testing::ServiceCall c = f.call("COMPUTE-PUT", "", 0, {"0", "RAIN1.txt", ""});
  c.rq.DatatypeName = "Rain INTENS";
  c.rq.UnitText = "in";
  c.rq.SiteName = "Town";
  c.run(hdbcompute, f.s);
  EXPECT_EQ(c.rp.Error, "OK");
  // For a Rain INTENS series each five-minute amount is printed twelve times larger, 0.01 as
  // 0.1200. A header naming the table, DSID, type, unit, site and window comes first.
  EXPECT_EQ(fw::testing::readFile(f.t.folder / "RAIN1.txt"),
            "; RUNIT; -5000; Rain INTENS;in;Town; 2024-06-05 00:00to 2024-06-06 00:00\r\n"
            "RAIN1 2024 06 05 00 05 0.1200\r\n"
            "RAIN1 2024 06 05 00 10 0.2400\r\n");
  struct Case {
    const char* name;
    bool canada;
    const char* values;
  };
  // A CanadaSite intensity prints six times the amount (0.01 as 0.0600). A cumulative type prints
  // running totals with five decimals (0.01, then 0.01 + 0.02 = 0.03), and plain Rain prints the
  // stored values.
  for (const Case& k : std::vector<Case>{{"Rain INTENS", false, "0.1200|0.2400"},
                                         {"Rain Intensity", true, "0.0600|0.1200"},
                                         {"Rain CUMU", false, "0.01000|0.03000"},
                                         {"Intens cumulative", false, "0.01000|0.03000"},
                                         {"Rain", false, "0.01|0.02"}}) {
    c = f.call("COMPUTE-PUT", "", 0, {"0", "RAIN1.txt", ""});
    c.rq.DatatypeName = k.name;
    f.s.run.CanadaSite = k.canada;
    c.run(hdbcompute, f.s);
    EXPECT_EQ(c.rp.Error, "OK") << k.name;
    std::vector<std::string> lines = vb::Split(fw::testing::readFile(f.t.folder / "RAIN1.txt"), "\r\n");
    // Four pieces: the header, two rows and the empty piece after the last CRLF.
    ASSERT_EQ(lines.size(), 4u) << k.name;
    std::vector<std::string> values;
    for (size_t i = 1; i <= 2; ++i)
      values.push_back(vb::Mid(lines[i], vb::Len("RAIN1 2024 06 05 00 05 ") + 1));
    EXPECT_EQ(vb::Join(values, "|"), k.values) << k.name;
  }
  f.s.run.CanadaSite = false;

  c = f.call("COMPUTE-PUT", "", 0, {"0", "out.dss", ""});
  fw::testing::writeFile(f.t.folder / "out.dss", "kept");
  c.run(hdbcompute, f.s);
  // With no DSS service set by the fixture, the export fails with the not-available text and
  // leaves the existing file untouched.
  EXPECT_EQ(c.rp.Error, "WriteDssSeries: HEC-DSS files is not available in this version.");
  EXPECT_EQ(fw::testing::readFile(f.t.folder / "out.dss"), "kept");
}

// Records the HEC-DSS calls and answers with the values and status it is given.
class RecordingDss : public DssStore {
 public:
  // Each read is recorded as handed in. The answer sets count to the number of answer values,
  // copies as many as the call's buffer holds and sets the given status. Writes are only recorded,
  // and opening succeeds while opens is true.
  std::vector<DssReadCall> reads;
  std::vector<DssWriteCall> writes;
  std::vector<float> answer;
  int32_t status = 0;
  bool opens = true;
  bool ZOPEN_(Session&, const std::string&) override { return opens; }
  void ZRRTS_(Session&, DssReadCall& c) override {
    reads.push_back(c);
    c.count = static_cast<int32_t>(answer.size());
    for (size_t i = 0; i < answer.size() && i < c.values.size(); ++i) c.values[i] = answer[i];
    c.status = status;
  }
  void ZCLOSE_(Session&) override {}
  void WriteDssSeries(Session&, DssWriteCall& c) override { writes.push_back(c); }
  std::string ZrrtsStatusText(int32_t st) override { return "status " + std::to_string(st); }
};

TEST(HdbCompute, RequestImportFromHecDss) {
  ComputeFixture f;
  auto dss = std::make_shared<RecordingDss>();
  f.s.services.dss = dss;
  dss->answer = {1.5f, 2.5f};
  fw::testing::writeFile(
      f.t.folder / "req.txt",
      "Title: x\r\nTable: runit\r\nSource: flows.dss\r\nPath: /A/B/FLOW/01JAN2024/15MIN/OBS/\r\n");
  fw::testing::ServiceCall c = f.call("COMPUTE-GET", "req.txt");
  c.rq.FirstDay = kDay - 2;  // the window becomes three days
  c.run(hdbcompute, f.s);
  ASSERT_EQ(c.rp.Error, "");
  ASSERT_EQ(dss->reads.size(), 1u);
  // 289 quarter hours: three days of 96, plus one.
  EXPECT_EQ(dss->reads[0].count, 289);
  // The D part of the path, the date, is emptied for the read, while the title line keeps the path
  // as written.
  EXPECT_EQ(dss->reads[0].pathname, "/A/B/FLOW//15MIN/OBS/");
  // The read starts at 24:00 on 2 June, which is 00:00 on 3 June, the window's first day. The two
  // values come back at that time and 15 minutes later, with source 16.
  EXPECT_EQ(dss->reads[0].startDate, "02 Jun 2024");
  EXPECT_EQ(dss->reads[0].startTime, "2400");
  EXPECT_EQ(c.cache.RetrievalText,
            "/A/B/FLOW/01JAN2024/15MIN/OBS/\r\nZ\t2024-06-03 00:00\t 1.5 \t 16 \t\nZ\t2024-06-03 00:15\t 2.5 "
            "\t 16 \t\n");

  // A daily request with a lowercase table name and an uppercase .DSS extension. An empty answer
  // is no error, only a log note.
  fw::testing::writeFile(f.t.folder / "req.txt",
                         "Title: x\r\nTable: rday\r\nSource: flows.DSS\r\nPath: /A/B/FLOW//1DAY/OBS/\r\n");
  dss->answer.clear();
  c = f.call("COMPUTE-GET-DAY", "req.txt");
  c.run(hdbcompute, f.s);
  EXPECT_EQ(c.rp.Error, "");
  EXPECT_EQ(dss->reads.back().startTime, "2400");
  EXPECT_EQ(dss->reads.back().startDate, "05 Jun 2024");
  EXPECT_NE(f.s.log.Text.find("No values returned."), std::string::npos);

  for (int32_t st : {4, 9}) {
    // Status 4 and status 9 each give the service's status text as the error and no rows.
    dss->status = st;
    c = f.call("COMPUTE-GET-DAY", "req.txt");
    c.run(hdbcompute, f.s);
    EXPECT_EQ(c.rp.Error, "status " + std::to_string(st));
    EXPECT_EQ(c.cache.RetrievalText, "");
  }
  dss->opens = false;
  c = f.call("COMPUTE-GET-DAY", "req.txt");
  c.run(hdbcompute, f.s);
  // The file that does not open is named with the session folder in front of the request's Source.
  EXPECT_EQ(c.rp.Error, "Could not open " + (f.t.folder / "flows.DSS").string());
}

TEST(HdbCompute, ExportToHecDssFillsGapsAndAppliesTheFormula) {
  ComputeFixture f;
  auto dss = std::make_shared<RecordingDss>();
  f.s.services.dss = dss;
  // Hours 01:00 and 03:00 are stored. The written hours 00:00 to 03:00 give 0*2+1 = 1, 1*2+1 = 3,
  // 0*2+1 = 1 and 3*2+1 = 7, so gaps count as 0 before the formula.
  f.store("rhour", -5000, {{60, 1}, {180, 3}});
  fw::testing::ServiceCall c = f.call("COMPUTE-PUT-HOUR", "", 0, {"1", "out.dss", "P1*2+1"});
  c.run(hdbcompute, f.s);
  EXPECT_EQ(c.rp.Error, "OK");
  ASSERT_EQ(dss->writes.size(), 1u);
  const DssWriteCall& w = dss->writes[0];
  EXPECT_FALSE(w.newFile);
  EXPECT_EQ(w.stepMinutes, 60);
  EXPECT_EQ(w.values, (std::vector<float>{1, 3, 1, 7}));

  // LOOKBACK reaches days further back; it is an option, not a formula.
  c = f.call("COMPUTE-PUT-HOUR", "", 0, {"1", "out.dss", "LOOKBACK=2"});
  c.run(hdbcompute, f.s);
  EXPECT_EQ(c.rp.Error, "OK");
  ASSERT_EQ(dss->writes.size(), 2u);
  // Two days back, the series starts at kDay - 2 and holds 2 * 24 + 4 = 52 hours. Only the stored
  // hours, 49 and 51 from its start, are nonzero, and their values are written unchanged.
  EXPECT_EQ(dss->writes[1].start, kDay - 2);
  std::vector<float> expected(2 * 24 + 4, 0.0f);
  expected[2 * 24 + 1] = 1;
  expected[2 * 24 + 3] = 3;
  EXPECT_EQ(dss->writes[1].values, expected);
}

}  // namespace
}  // namespace fw::compute
