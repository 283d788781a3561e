// The gauge retriever: its requests, the legacy switch, its text and the 5-minute rebuild.
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/vb/error.h"
#include "platform/vb/strings.h"
#include "retrieval/retrieval_fixture.h"
#include "retrieval/usgs.h"
#include "session/services.h"

namespace fw {
namespace {

using testing::fixturesFolder;
using testing::readFile;

const std::string kHeader =
    "# "
    "comment\n#\n#\n#\nagency_cd\tsite_no\tdatetime\ttz_cd\t69928_00060\t69928_00060_cd\t69929_00065\t69929_"
    "00065_cd\n"
    "5s\t15s\t20d\t6s\t14n\t10s\t14n\t10s\n";

std::string row(const std::string& when, const std::string& q, const std::string& g = "10.1") {
  return "USGS\t09380000\t" + when + "\tMST\t" + q + "\tP\t" + g + "\tP\n";
}

// Lines after the 5-minute title, as "date value".
std::vector<std::string> steps(const std::string& text) {
  std::vector<std::string> out;
  std::vector<std::string> lines = vb::Split(text, "\n");
  EXPECT_EQ(lines.at(0), "USGS data at 5-min step");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::vector<std::string> f = vb::Split(lines[i], "\t");
    out.push_back(f.at(2) + " " + f.at(4));
  }
  return out;
}

TEST(UsgsTransform, FiveMinuteStepsFillEachRowsIntervalAndCatchUpAfterALongGap) {
  const int32_t day = 45447;  // 2024-06-04
  struct Case {
    std::string rows;
    std::vector<std::string> lines;
  } cases[] = {
      {row("2024-06-04 00:00", "1") + row("2024-06-04 00:15", "2") + row("2024-06-04 00:30", "3"),
       {"06-04-2024 00:05 2", "06-04-2024 00:10 2", "06-04-2024 00:15 2", "06-04-2024 00:20 3",
        "06-04-2024 00:25 3", "06-04-2024 00:30 3"}},
      // Two hours: 13 steps of the 02:00 value from 00:00, then the next row starts from 02:00.
      {row("2024-06-04 00:00", "1") + row("2024-06-04 02:00", "2") + row("2024-06-04 02:15", "3"),
       {"06-04-2024 00:05 2", "06-04-2024 00:10 2", "06-04-2024 00:15 2", "06-04-2024 00:20 2",
        "06-04-2024 00:25 2", "06-04-2024 00:30 2", "06-04-2024 00:35 2", "06-04-2024 00:40 2",
        "06-04-2024 00:45 2", "06-04-2024 00:50 2", "06-04-2024 00:55 2", "06-04-2024 01:00 2",
        "06-04-2024 01:05 2", "06-04-2024 02:05 3", "06-04-2024 02:10 3", "06-04-2024 02:15 3"}},
      // Rows before the begin day take no part.
      {row("2024-06-03 23:45", "9") + row("2024-06-04 00:00", "1") + row("2024-06-04 00:05", "2"),
       {"06-04-2024 00:05 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    UsgsText t = usgsTransform(kHeader + c.rows + "\n", day, false, true);
    EXPECT_EQ(steps(t.text), c.lines);
    EXPECT_EQ(t.ValueField, 4);
  }
}

TEST(UsgsTransform, UnitRowsBeforeTheBeginDayAreEmptiedAndTheValueColumnStaysOnTheReading) {
  struct Case {
    std::string rows;
    int16_t v;
  } cases[] = {
      {row("2024-06-03 23:45", "9") + row("2024-06-04 00:00", "1"), 4},
      {row("2024-06-04 00:00", "") + row("2024-06-04 00:15", "2"), 4},  // no first reading
  };
  for (const Case& c : cases) {
    UsgsText t = usgsTransform(kHeader + c.rows, 45447, false, false);
    EXPECT_EQ(t.ValueField, c.v);
  }
  UsgsText t = usgsTransform(kHeader + cases[0].rows, 45447, false, false);
  std::vector<std::string> lines = vb::Split(t.text, "\n");
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "Z\t09380000\t2024-06-04 00:00\tMST\t1\tP\t10.1\tP");

  UsgsText missing =
      usgsTransform(readFile(fixturesFolder() / "usgs/iv_missing_first_value.rdb"), 45447, false, false);
  EXPECT_EQ(missing.ValueField, 4);

  UsgsText daily = usgsTransform(readFile(fixturesFolder() / "usgs/dv_discharge.rdb"), 45447, true, false);
  EXPECT_EQ(daily.ValueField, 3);
  EXPECT_NE(daily.text.find("\nZ\t09380000\t2024-06-01\t12100\tP\n"), std::string::npos);
}

// The value column is the header's column of the line's parameter code, whatever the order of
// the series in the reply and whatever the first row holds.
TEST(UsgsTransform, TheValueColumnIsTheHeadersColumnOfTheParameter) {
  const std::string gaugeFirst =
      "# comment\n#\n#\n#\nagency_cd\tsite_no\tdatetime\ttz_cd\t69929_00065\t69929_00065_cd\t69928_00060\t"
      "69928_00060_cd\n5s\t15s\t20d\t6s\t14n\t10s\t14n\t10s\n";
  struct Case {
    const char* name;
    std::string reply;
    std::string code;
    int16_t v;
  } cases[] = {
      {"the flow's series comes second", gaugeFirst + row("2024-06-04 00:00", "10.1", "12400"), "00060", 6},
      {"the gauge height of the same reply", gaugeFirst + row("2024-06-04 00:00", "10.1", "12400"), "00065",
       4},
      {"a first row without the flow",
       gaugeFirst + row("2024-06-04 00:00", "10.1", "") + row("2024-06-04 00:15", "10.2"), "00060", 6},
      {"a first row without the first series", kHeader + row("2024-06-04 00:00", "", "10.1"), "00060", 4},
      {"a code the header does not name: the first reading", kHeader + row("2024-06-04 00:00", "1"), "00010",
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(usgsTransform(c.reply, 45447, false, false, c.code).ValueField, c.v);
    EXPECT_EQ(usgsTransform(c.reply, 45447, false, true, c.code).ValueField, c.v);
  }
}

// The night daylight time ends the reply gives 01:00 to 01:45 twice (EDT, then EST); the run keeps
// one reading per clock time, so the second four are counted, with their day.
std::string fallBackRows() {
  std::string rows;
  auto add = [&](const char* t, const char* zone, const char* q) {
    rows += std::string("USGS\t09380000\t2025-11-02 ") + t + "\t" + zone + "\t" + q + "\tP\t10.1\tP\n";
  };
  for (const char* t : {"00:45", "01:00", "01:15", "01:30", "01:45"}) add(t, "EDT", "100");
  for (const char* t : {"01:00", "01:15", "01:30", "01:45", "02:00"}) add(t, "EST", "200");
  return rows;
}

TEST(UsgsTransform, ReadingsOfTheRepeatedHourAreCountedWithTheirDay) {
  for (bool fiveMinute : {false, true}) {
    const UsgsText t = usgsTransform(kHeader + fallBackRows(), 45962, false, fiveMinute, "00060");
    EXPECT_EQ(t.RepeatedReadings, 4) << fiveMinute;
    EXPECT_EQ(t.RepeatedDay, "2025-11-02");
  }
  const UsgsText plain = usgsTransform(kHeader + row("2024-06-04 00:00", "1") + row("2024-06-04 00:15", "2"),
                                       45447, false, false, "00060");
  EXPECT_EQ(plain.RepeatedReadings, 0);
}

// A line of the 5-minute text: the row's fields with the step's date in field 2.
std::string stepLine(const std::string& when, const std::string& q, const std::string& zone = "MST",
                     const std::string& last = "P") {
  return "Z\t09380000\t" + when + "\t" + zone + "\t" + q + "\tP\t10.1\t" + last + "\n";
}

// The whole 5-minute text, byte for byte, where the step's date, the row's other fields and the
// line ends are taken from different places.
TEST(UsgsTransform, FiveMinuteTextIsEachRowWithTheStepsDate) {
  const std::string title = "USGS data at 5-min step\n";
  std::string fallBack = title;
  for (const char* t : {"00:50", "00:55", "01:00", "01:05", "01:10", "01:15", "01:20", "01:25", "01:30",
                        "01:35", "01:40", "01:45"})
    fallBack += stepLine(std::string("11-02-2025 ") + t, "100", "EDT");
  for (const char* t : {"01:50", "01:55", "02:00"})
    fallBack += stepLine(std::string("11-02-2025 ") + t, "200", "EST");
  std::string longGap = title;
  for (int m = 5; m <= 65; m += 5) {
    char when[24];
    std::snprintf(when, sizeof when, "06-04-2024 %02d:%02d", m / 60, m % 60);
    longGap += stepLine(when, "2");
  }
  longGap += stepLine("06-04-2024 01:35", "3") + stepLine("06-04-2024 01:40", "3");
  struct Case {
    const char* name;
    std::string rows;
    int32_t beginDay;
    std::string text;
  } cases[] = {
      {"steps cross midnight, the month and the year",
       row("2024-12-31 23:50", "1") + row("2025-01-01 00:05", "2"), 45657,
       title + stepLine("12-31-2024 23:55", "2") + stepLine("01-01-2025 00:00", "2") +
           stepLine("01-01-2025 00:05", "2")},
      {"after a gap longer than the fill the next row starts from this row",
       row("2024-06-04 00:00", "1") + row("2024-06-04 01:30", "2") + row("2024-06-04 01:40", "3"), 45447,
       longGap},
      {"the first row of the window only sets the start; earlier rows take no part",
       row("2024-06-03 23:55", "9") + row("2024-06-04 00:00", "1") + row("2024-06-04 00:10", "2"), 45447,
       title + stepLine("06-04-2024 00:05", "2") + stepLine("06-04-2024 00:10", "2")},
      {"the repeated hour writes nothing until the clock passes the last step", fallBackRows(), 45962,
       fallBack},
      {"dates in other forms go through the general reader, seconds included",
       row("06/04/2024 00:00", "1") + row("2024-06-04 00:12:30", "2") + row("2024-6-4 00:20", "3"), 45447,
       title + stepLine("06-04-2024 00:05", "2") + stepLine("06-04-2024 00:10", "2") +
           stepLine("06-04-2024 00:15", "2") + stepLine("06-04-2024 00:20", "3")},
      {"CR line ends stay on the last field, \"USGS\" in any field is \"Z\", a row without fields after "
       "its date only counts",
       "USGS\t09380000\t2024-06-04 00:00\tMST\t1\tP\t10.1\tP\r\n"
       "USGS\t09380000\t2024-06-04 00:05\n"
       "USGS\t09380000\t2024-06-04 00:10\tMST\t2\tP\t10.1\tUSGS-e\r\n",
       45447,
       title + stepLine("06-04-2024 00:05", "2", "MST", "Z-e\r") +
           stepLine("06-04-2024 00:10", "2", "MST", "Z-e\r")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(usgsTransform(kHeader + c.rows + "\n", c.beginDay, false, true).text, c.text);
  }
  // Fewer than eight lines: the title alone.
  EXPECT_EQ(usgsTransform(kHeader + row("2024-06-04 00:00", "1"), 45447, false, true).text, title);
  // A date neither form reads, before the window or in it, stops the transform.
  for (const char* when : {"2024-02-30 00:00", "2024-06-04 24:00", "yesterday"}) {
    SCOPED_TRACE(when);
    EXPECT_THROW(usgsTransform(kHeader + row(when, "1") + row("2024-06-04 00:00", "1"), 45447, false, true),
                 vb::Error);
  }
}

class Usgs : public testing::RetrievalFixture {
 protected:
  Usgs() {
    s.retrieval.own.of<UsgsState>().NwisRoad = true;
    s.run.RunDateTime = testing::kTestNow;  // 2024-06-05 13:15
    s.run.RunDay = 45448;
    s.run.RealtimeMode = true;
    call.rq.StationId = "09380000";
    call.rq.ParameterCode = "60,65";
    call.rq.DayCount = 1;
    call.cache.RetrievalText = "the previous line's text";
  }
  void history(bool unitValues) {
    s.run.RealtimeMode = false;
    call.rq.History = {"2024-06-01 00:00", "2024-06-05 23:00"};
    s.settings.unitValuesRun = unitValues;
    s.settings.unitValuesRun = unitValues;
  }
  void run() { retrieve(GetUSGS, call); }
  std::filesystem::path copy() const { return t.folder / "USGSin.txt"; }

  testing::ServiceCall call;
};

TEST_F(Usgs, ARealTimeLineAsksForInstantaneousValuesAndReturnsZLines) {
  http.route("/nwis/iv/", "usgs/iv_two_params.rdb");
  run();
  EXPECT_EQ(call.rp.Error, "");
  ASSERT_EQ(http.targets().size(), 1u);
  EXPECT_EQ(http.targets()[0],
            "/nwis/iv/"
            "?sites=09380000&parameterCd=00060,00065&startDT=2024-06-04&endDT=2024-06-06&siteStatus=all&"
            "format=rdb");
  EXPECT_EQ(call.rp.DateFieldIndex, 2);
  EXPECT_EQ(call.rp.ValueFieldIndex, 4);
  EXPECT_EQ(call.cache.RetrievalText.find("USGS\t"), std::string::npos);
  EXPECT_EQ(call.cache.RetrievalText.find("2024-06-03"), std::string::npos);  // emptied rows
  EXPECT_NE(call.cache.RetrievalText.find("\nZ\t09380000\t2024-06-04 00:00\tMST\t12400\tP\t10.14\tP\n"),
            std::string::npos);
  EXPECT_EQ(readFile(copy()), call.cache.RetrievalText);
}

// The RDB services keep a gauge's unit values on its local clock, and each row names its own in
// its tz_cd column, which the reader finds by the header's name whatever code a row holds: the line
// tells the reading gate that field and the offsets of the water information system's codes (in
// any case). A code the table lacks has none; a daily reply and the Water Data API's instants name
// no row clocks.
TEST_F(Usgs, TheRdbRoadHandsTheGateEachRowsZoneCode) {
  const std::string reply = readFile(fixturesFolder() / "usgs/iv_two_params.rdb");
  const struct {
    std::string code;
    std::optional<int32_t> secondsEast;
  } cases[] = {{"MST", -7 * 3600},   {"EDT", -4 * 3600}, {"NST", -(3 * 3600 + 1800)}, {"ZP-11", -11 * 3600},
               {"IDLW", -12 * 3600}, {"edt", -4 * 3600}, {"XYZ", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The last row's code; the earlier rows keep MST.
    const std::size_t last = reply.rfind("\tMST\t");
    http.routeText("/nwis/iv/", reply.substr(0, last) + "\t" + c.code + "\t" + reply.substr(last + 5));
    call.rp = SourceReply(call.rq);
    run();
    ASSERT_EQ(call.rp.Error, "");
    EXPECT_EQ(call.rp.ValueFieldIndex, 4);
    EXPECT_EQ(call.rp.DateFieldIndex, 2);
    EXPECT_EQ(call.rp.ReadingsClock.kind(), ServiceClock::Kind::AsItStands);
    ASSERT_EQ(call.rp.ReadingsRowClocks.field, 3);
    ASSERT_NE(call.rp.ReadingsRowClocks.secondsEast, nullptr);
    EXPECT_EQ(call.rp.ReadingsRowClocks.secondsEast(c.code), c.secondsEast);
    EXPECT_EQ(call.rp.ReadingsRowClocks.secondsEast("MST"), -7 * 3600);
  }
  history(false);
  http.route("/nwis/dv/", "usgs/dv_discharge.rdb");
  call.rp = SourceReply(call.rq);
  run();
  EXPECT_EQ(call.rp.ReadingsRowClocks.field, 0);
}

// Every column is found by its header's name: a zone code without a "T" in the first row, or none
// at all, still leaves the value column after the zone column; a reply without a header line finds
// the zone column by its "T" as it always did.
TEST(UsgsTransform, TheColumnsAreFoundByTheirHeadersNames) {
  const std::string head =
      "#\n#\n#\n#\nagency_cd\tsite_no\tdatetime\ttz_cd\t1_00060\t1_00060_cd\n5s\t15s\t20d\t6s\t14n\t10s\n";
  for (const char* code : {"ZP-11", "idlw", "", "EST"}) {
    SCOPED_TRACE(code);
    const std::string rows = std::string("USGS\t1\t2024-06-05 00:00\t") + code +
                             "\t10\tP\nUSGS\t1\t2024-06-05 00:15\t" + code + "\t11\tP\n";
    const UsgsText t = usgsTransform(head + rows, 45448, false, false, "00060");
    EXPECT_EQ(t.ValueField, 4);
    EXPECT_EQ(t.DateField, 2);
    EXPECT_EQ(t.ZoneField, 3);
  }
  // No header line: the first field from field 3 with a "T" is the zone column.
  const UsgsText bare = usgsTransform(
      "#\n#\n#\n#\n#\n#\nUSGS\t1\t2024-06-05 00:00\tPST\t10\tP\nUSGS\t1\t2024-06-05 00:15\tPST\t11\tP\n",
      45448, false, false, "00060");
  EXPECT_EQ(bare.ValueField, 4);
  EXPECT_EQ(bare.ZoneField, 0);
}

// The 5-minute rebuild leaves the repeated hour's rows out, and says so; a plain reply hands them
// all to the run, which keeps one reading per clock time and says itself which it left out.
TEST_F(Usgs, TheErrorLogNamesTheReadingsOfTheRepeatedHourThatAreNotStored) {
  std::string reply = readFile(fixturesFolder() / "usgs/iv_two_params.rdb");
  reply = reply.substr(0, reply.find("\nUSGS\t") + 1) + fallBackRows();
  http.routeText("/nwis/iv/", reply);
  s.run.RunDateTime = 45963.5;  // 11/02/2025 12:00, the day daylight time ended
  call.rq.Dsid = "1101";
  call.rq.StationId = "09380000,5MIN";
  run();
  EXPECT_EQ(call.rp.Error, "");
  EXPECT_EQ(call.rp.ValueFieldIndex, 4);
  EXPECT_EQ(logged(),
            (std::vector<std::string>{"09380000 1101 11/02/2025: 4 readings of the hour the clock repeats "
                                      "when daylight time ends were not stored (one reading is kept per "
                                      "clock time)."}));
  call.rq.StationId = "09380000";
  run();
  EXPECT_EQ(call.rp.Error, "");
  EXPECT_EQ(logged().size(), 1u);
  int rows = 0;
  for (const std::string& line : vb::Split(call.cache.RetrievalText, "\n")) rows += line.rfind("Z\t", 0) == 0;
  EXPECT_EQ(rows, 10);
}

TEST_F(Usgs, RequestsFollowTheModeTheChoiceAndTheCodes) {
  http.route("/nwis/iv/", "usgs/iv_two_params.rdb");
  http.route("/nwis/dv/", "usgs/dv_discharge.rdb");
  struct Case {
    const char* name;
    std::function<void()> set;
    std::string target;
    int16_t v;
  } cases[] = {
      {"no days counts as one", [&] { call.rq.DayCount = 0; },
       "/nwis/iv/"
       "?sites=09380000&parameterCd=00060,00065&startDT=2024-06-04&endDT=2024-06-06&siteStatus=all&format="
       "rdb",
       4},
      {"real time with dailys only",
       [&] {
         s.settings.unitValuesRun = false;
         s.settings.unitValuesRun = false;
       },
       "/nwis/iv/"
       "?sites=09380000&parameterCd=00060,00065&startDT=2024-06-04&endDT=2024-06-06&siteStatus=all&format="
       "rdb",
       4},
      {"history unit values", [&] { history(true); },
       "/nwis/iv/?sites=09380000&startDt=2024-06-01&endDT=2024-06-05&parameterCd=00060,00065&format=rdb", 4},
      {"history dailys", [&] { history(false); },
       "/nwis/dv/?sites=09380000&startDT=2024-06-01&endDT=2024-06-05&parameterCd=00060,00065&format=rdb", 3},
      {"a trimmed site, one code, the 5-minute mark",
       [&] {
         call.rq.StationId = " 09380000 ,5MIN";
         call.rq.ParameterCode = " 60 ";
       },
       "/nwis/iv/"
       "?sites=09380000&parameterCd=00060&startDT=2024-06-04&endDT=2024-06-06&siteStatus=all&format=rdb",
       4},
      {"codes and sites cannot change the query",
       [&] {
         call.rq.StationId = "0938&x=1";
         call.rq.ParameterCode = "6#";
       },
       "/nwis/iv/"
       "?sites=0938%26x%3D1&parameterCd=0006%23&startDT=2024-06-04&endDT=2024-06-06&siteStatus=all&format="
       "rdb",
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http.clearRequests();
    call = testing::ServiceCall{};
    call.rq.StationId = "09380000";
    call.rq.ParameterCode = "60,65";
    call.rq.DayCount = 1;
    s.run.RealtimeMode = true;
    s.settings.unitValuesRun = true;
    s.settings.unitValuesRun = true;
    c.set();
    run();
    EXPECT_EQ(call.rp.Error, "");
    ASSERT_EQ(http.targets().size(), 1u);
    EXPECT_EQ(http.targets()[0], c.target);
    EXPECT_EQ(call.rp.ValueFieldIndex, c.v);
  }
}

TEST_F(Usgs, TheLongWindowNoticeNeedsUnitValuesAndTheRetrievalGoesOn) {
  http.route("/nwis/iv/", "usgs/iv_two_params.rdb");
  call.rq.DayCount = 120;
  run();
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text, "Number of days exceeds 119 days USGS realtime limit, wait and see.");
  EXPECT_EQ(call.rp.Error, "");
  EXPECT_EQ(http.targets().size(), 1u);

  s.settings.unitValuesRun = false;
  s.settings.unitValuesRun = false;
  run();
  EXPECT_EQ(t.ui.boxes.size(), 1u);
  // In batch nobody can click: the notice goes to the error log.
  s.run.BatchMode = true;
  s.settings.unitValuesRun = true;
  run();
  EXPECT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(logged().back(), "Number of days exceeds 119 days USGS realtime limit, wait and see.");
}

TEST_F(Usgs, ALongCodeFailsWithTheErrorsDescriptionAndNoCopy) {
  call.rq.ParameterCode = "000060";
  run();
  EXPECT_EQ(call.rp.Error, "Invalid procedure call or argument");
  EXPECT_TRUE(http.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(copy()));
}

TEST_F(Usgs, AnUnusableReplySwitchesToTheLegacyPageForGood) {
  http.route("/nwis/iv/", "usgs/iv_no_sites.txt");
  http.route("/nwis/uv", "usgs/uv_legacy.rdb");
  run();
  EXPECT_EQ(call.rp.Error, "");
  EXPECT_TRUE(s.retrieval.own.of<UsgsState>().LegacyServer);
  EXPECT_EQ(logged().back(), "09380000 USGS switched to slower waterdata server.");
  ASSERT_EQ(http.targets().size(), 2u);
  EXPECT_EQ(http.targets()[1],
            "/nwis/"
            "uv?cb_00060,00065=on&format=rdb&site_no=09380000&legacy=1&period=&begin_date=2024-06-04&end_"
            "date=2024-06-06");
  EXPECT_NE(call.cache.RetrievalText.find("\nZ\t09380000\t2024-06-04 00:15\tMST\t11015\tP"),
            std::string::npos);

  // Later lines go straight to the legacy page; its error page gives the description.
  http.clearRequests();
  http.route("/nwis/uv", "usgs/uv_legacy_error.html");
  call.rq.ParameterCode = "60";
  run();
  ASSERT_EQ(http.targets().size(), 1u);
  EXPECT_EQ(http.targets()[0].substr(0, 19), "/nwis/uv?cb_00060=o");
  EXPECT_EQ(call.rp.Error, "No sites/data found using the selection criteria specified ");
  EXPECT_EQ(readFile(copy()), readFile(fixturesFolder() / "usgs/uv_legacy_error.html"));
}

// History runs never ask the legacy page: the same request is made once more, and when that is no
// RDB either the line tries the Water Data API.
TEST_F(Usgs, HistoryModeRepeatsItsOwnRequestAfterTheSwitch) {
  history(true);
  http.route("/nwis/iv/", "usgs/iv_no_sites.txt");
  http.route("/ogcapi/v1/collections/continuous/items", "usgs/waterdata/continuous_empty.json");
  run();
  ASSERT_EQ(http.targets().size(), 3u);
  EXPECT_EQ(http.targets()[0], http.targets()[1]);
  EXPECT_EQ(
      http.targets()[2].find("/ogcapi/v1/collections/continuous/items?monitoring_location_id=USGS-09380000&"
                             "parameter_code=00060,00065&"),
      0u);
  EXPECT_TRUE(s.retrieval.own.of<UsgsState>().LegacyServer);
  EXPECT_EQ(call.rp.Error, "Gage has no matching data");
}

TEST_F(Usgs, ShortRepliesWithoutRowsFailWithoutACopyAndWithRowsAreRead) {
  http.route("/nwis/iv/", "usgs/iv_header_only.rdb");
  run();
  EXPECT_EQ(call.rp.Error, "Gage has no matching data");
  EXPECT_EQ(call.cache.RetrievalText, "");
  EXPECT_FALSE(s.retrieval.own.of<UsgsState>().LegacyServer);
  EXPECT_FALSE(std::filesystem::exists(copy()));

  http.routeText("/nwis/iv/", kHeader + "#\n#\n#\n" + row("2024-06-04 00:00", "5"));
  run();
  EXPECT_EQ(call.rp.Error, "");
  EXPECT_EQ(call.rp.ValueFieldIndex, 4);
  EXPECT_NE(call.cache.RetrievalText.find("Z\t09380000\t2024-06-04 00:00\tMST\t5"), std::string::npos);
}

// A download that fails switches nothing for later lines: the line tries the Water Data API, whose
// failure is then its error.
TEST_F(Usgs, AFailedDownloadIsTheLinesErrorAndSwitchesNothing) {
  s.retrieval.ServerSettings[kUsgsService] = "http://127.0.0.1:1";
  s.retrieval.ServerSettings[kUsgsWaterDataService] = "http://127.0.0.1:1";
  run();
  EXPECT_EQ(call.rp.Error.rfind(
                "Internet open fail, service provider down: http://127.0.0.1:1/o (Failed to connect "
                "to 127.0.0.1 port 1 ",
                0),
            0u)
      << call.rp.Error;
  EXPECT_FALSE(s.retrieval.own.of<UsgsState>().LegacyServer);
  EXPECT_FALSE(std::filesystem::exists(copy()));
}

}  // namespace
}  // namespace fw
