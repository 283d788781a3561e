// Flood-warning gauges: the request, rows across New Year, the start row and the refusals; the
// gauge API's observed stage or flow, picked by the line's parameter with the unit its series
// names, read into the text the retired tabular page gave, in the page's zone; a precipitation line
// on the gauge API fails saying it gives none.
#include "retrieval/afws.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/math.h"
#include "platform/vb/strings.h"
#include "retrieval/retrieval_fixture.h"
#include "session/services.h"

namespace fw {
namespace {

const int32_t kRunDay = static_cast<int32_t>(vb::DateSerial(2025, 1, 2));

std::string page() {
  return testing::readFile(testing::fixturesFolder() / "afws/tabular.html");
}

TEST(AfwsRequest, GaugeZoneAndProductAreFilledInOnePass) {
  EXPECT_EQ(afwsRequest("ABCT2", "", "PRECIP"),
            "/ahps2/hydrograph_to_xml.php?gage=ABCT2&output=tabular&fcst_type=PRECIP&time_zone=EDT");
  EXPECT_EQ(afwsRequest("EDTX1", "CST", "PP"),
            "/ahps2/hydrograph_to_xml.php?gage=EDTX1&output=tabular&fcst_type=PP&time_zone=CST");
  EXPECT_EQ(afwsRequest("A B", "C&D", "P"),
            "/ahps2/hydrograph_to_xml.php?gage=A%20B&output=tabular&fcst_type=P&time_zone=C%26D");
}

TEST(AfwsTransform, RowsOldestFirstFromTheBeginDayInTheYearTheirMonthBelongsTo) {
  struct Case {
    int32_t begin;
    std::string lines;
  } cases[] = {
      // December into January: the January rows are in the next year.
      {kRunDay - 2,
       "Z\t2024-12-31 12:00\t0.25\nZ\t2025-01-01 00:00\t0\nZ\t2025-01-01 18:00\t0.4\nZ\t2025-01-02 "
       "06:00\t0.12\n"},
      // The begin day is not on the page: the oldest row after it starts.
      {kRunDay - 4,
       "Z\t2024-12-30 12:00\t0.05\nZ\t2024-12-31 12:00\t0.25\nZ\t2025-01-01 00:00\t0\nZ\t2025-01-01 "
       "18:00\t0.4\n"
       "Z\t2025-01-02 06:00\t0.12\n"},
      {kRunDay, "Z\t2025-01-02 06:00\t0.12\n"},
      {kRunDay + 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.begin);
    EXPECT_EQ(afwsTransform(page(), "AFWS-ABCT2", c.begin, kRunDay), "AFWS-ABCT2\n" + c.lines);
  }
  EXPECT_EQ(afwsTransform("", "AFWS-ABCT2", kRunDay, kRunDay), "AFWS-ABCT2\n");
  // A run in December: the page's December rows are in the run's year.
  EXPECT_EQ(afwsTransform("<td nowrap>12/31 12:00<td nowrap>0.5", "A-B", kRunDay - 2, kRunDay - 2),
            "A-B\nZ\t2024-12-31 12:00\t0.5\n");
}

std::string observed() {
  return testing::readFile(testing::fixturesFolder() / "afws/stageflow_observed.json");
}

// The fixture's observed readings in Eastern time (winter: UTC - 5), oldest first, by series.
const char* const kStageLines =
    "Z\t2024-12-30 12:00\t3.9\nZ\t2024-12-31 12:00\t4\nZ\t2025-01-01 00:00\t4.1\nZ\t2025-01-01 06:00\t4.3\n"
    "Z\t2025-01-01 18:00\t4.6\nZ\t2025-01-02 06:00\t4.4\n";
const char* const kFlowLines =
    "Z\t2024-12-30 12:00\t0.198\nZ\t2024-12-31 12:00\t0.215\nZ\t2025-01-01 00:00\t0.234\n"
    "Z\t2025-01-01 18:00\t0.312\nZ\t2025-01-02 06:00\t0.287\n";

// The lines of `all` dated on `begin` or later.
std::string fromDay(const std::string& all, int32_t begin) {
  std::string out;
  for (const std::string& line : vb::Split(all, "\n"))
    if (!line.empty() && vb::Int(vb::CDate(vb::Split(line, "\t")[1])) >= begin) out += line + "\n";
  return out;
}

TEST(AfwsNwpsTransform, TheLinesParameterPicksTheStageOrTheFlowByItsNameWithItsUnit) {
  // The API keeps its readings in UTC, out of order, with missing marks (the stage's or the flow's
  // alone) and a forecast the line does not read.
  const std::optional<AfwsZone> eastern = afwsZone("EDT");
  ASSERT_TRUE(eastern);
  struct Case {
    const char* parameter;
    const char* lines;
    const char* unit;
  } cases[] = {{"Stage", kStageLines, "ft"},
               {" stage ", kStageLines, "ft"},
               {"Flow", kFlowLines, "kcfs"},
               {"FLOW", kFlowLines, "kcfs"}};
  for (const Case& c : cases)
    for (const int32_t begin : {kRunDay - 4, kRunDay - 2, kRunDay, kRunDay + 1}) {
      SCOPED_TRACE(std::string(c.parameter) + " " + std::to_string(begin));
      const AfwsText t = afwsNwpsTransform(observed(), "AFWS-ABCT2", c.parameter, *eastern, begin);
      EXPECT_EQ(t.formError, "");
      EXPECT_EQ(t.text, "AFWS-ABCT2\n" + fromDay(c.lines, begin));
      EXPECT_EQ(t.unit, c.unit);
    }
}

// The gauge API's -999 is no reading; any other number is one, however low: a tidal flow of
// -7,000 cfs, a stage of -1,200 ft below its datum.
TEST(AfwsNwpsTransform, OnlyTheGaugeApisMarkIsNoReading) {
  const std::optional<AfwsZone> eastern = afwsZone("EST");
  ASSERT_TRUE(eastern);
  const std::string reply =
      "{\"observed\":{\"primaryName\":\"Stage\",\"primaryUnits\":\"ft\",\"secondaryName\":\"Flow\","
      "\"secondaryUnits\":\"cfs\",\"data\":["
      "{\"validTime\":\"2025-01-01T12:00:00Z\",\"primary\":-1200,\"secondary\":-7000},"
      "{\"validTime\":\"2025-01-01T13:00:00Z\",\"primary\":-999,\"secondary\":-999},"
      "{\"validTime\":\"2025-01-01T14:00:00Z\",\"primary\":-998.5,\"secondary\":-3400.5}]}}";
  EXPECT_EQ(afwsNwpsTransform(reply, "A-B", "Flow", *eastern, kRunDay - 2).text,
            "A-B\nZ\t2025-01-01 07:00\t-7000\nZ\t2025-01-01 09:00\t-3400.5\n");
  EXPECT_EQ(afwsNwpsTransform(reply, "A-B", "Stage", *eastern, kRunDay - 2).text,
            "A-B\nZ\t2025-01-01 07:00\t-1200\nZ\t2025-01-01 09:00\t-998.5\n");
}

TEST(AfwsNwpsTransform, APrecipitationLineFailsSayingTheGaugeApiGivesStageAndFlow) {
  const std::optional<AfwsZone> eastern = afwsZone("EDT");
  ASSERT_TRUE(eastern);
  for (const char* parameter : {"PP", "PRECIP", "Precipitation", "", "Stage,Flow"}) {
    SCOPED_TRACE(parameter);
    const AfwsText t = afwsNwpsTransform(observed(), "AFWS-ABCT2", parameter, *eastern, kRunDay - 4);
    EXPECT_EQ(t.text, "AFWS-ABCT2\n");
    EXPECT_EQ(t.formError,
              std::string(
                  "AFWS's gauge API (the NWPS stageflow reply) gives stage and flow, no precipitation: this "
                  "gauge's series are \"Stage\" (ft) and \"Flow\" (kcfs), and the line's parameter \"") +
                  parameter + "\" (its rsite parameter_code) names none of them; nothing was stored");
  }
  // A stage-only gauge names its one series; a name with a line break in it stays on the line.
  const std::string stageOnly =
      "{\"observed\":{\"primaryName\":\"Stage\",\"primaryUnits\":\"ft\",\"secondaryName\":\"\","
      "\"secondaryUnits\":\"\",\"data\":[]}}";
  EXPECT_NE(afwsNwpsTransform(stageOnly, "A-B", "Flow", *eastern, kRunDay)
                .formError.find("series are \"Stage\" (ft), and"),
            std::string::npos);
  const std::string broken = vb::Replace(stageOnly, "\"Stage\"", "\"Sta\\nge\"");
  EXPECT_NE(afwsNwpsTransform(broken, "A-B", "Flow", *eastern, kRunDay).formError.find("\"Sta ge\""),
            std::string::npos);
}

TEST(AfwsNwpsTransform, AnEmptyReplyIsAnEmptyRetrievalAndAnotherFormIsNamed) {
  const std::optional<AfwsZone> eastern = afwsZone("EDT");
  ASSERT_TRUE(eastern);
  // Nothing came: an empty retrieval, as the page's road gives.
  EXPECT_EQ(afwsNwpsTransform("", "A-B", "Stage", *eastern, kRunDay).text, "A-B\n");
  EXPECT_EQ(afwsNwpsTransform("", "A-B", "Stage", *eastern, kRunDay).formError, "");
  // Another form: the header alone and a text naming the form the road reads.
  for (const std::string& reply : {page(), std::string("{\"observed\":{\"data\":7}}"), std::string("[1,2]"),
                                   std::string("{\"code\":5,\"message\":\"gauge not found\"}")}) {
    const AfwsText t = afwsNwpsTransform(reply, "A-B", "Stage", *eastern, kRunDay);
    EXPECT_EQ(t.text, "A-B\n");
    EXPECT_NE(t.formError.find("not the NWPS stageflow JSON"), std::string::npos) << t.formError;
    EXPECT_NE(t.formError.find("nothing was stored"), std::string::npos);
  }
}

TEST(AfwsZone, ThePageZonesClockWithUsDaylightTime) {
  struct Case {
    const char* code;
    const char* utc;
    const char* local;
  } cases[] = {
      {"EDT", "2024-07-01 16:00", "2024-07-01 12:00"}, {"est", "2024-07-01 16:00", "2024-07-01 12:00"},
      {"EST", "2024-01-15 16:00", "2024-01-15 11:00"}, {"CST", "2024-07-01 16:00", "2024-07-01 11:00"},
      {"PDT", "2024-12-01 08:00", "2024-12-01 00:00"}, {"HST", "2024-07-01 16:00", "2024-07-01 06:00"},
      {"UTC", "2024-07-01 16:00", "2024-07-01 16:00"}, {"AKST", "2024-07-01 16:00", "2024-07-01 08:00"},
      // The switches: 02:00 standard time on 10 March 2024, 02:00 daylight time on 3 November.
      {"EST", "2024-03-10 06:59", "2024-03-10 01:59"}, {"EST", "2024-03-10 07:00", "2024-03-10 03:00"},
      {"EST", "2024-11-03 05:59", "2024-11-03 01:59"}, {"EST", "2024-11-03 06:00", "2024-11-03 01:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.utc);
    const std::optional<AfwsZone> zone = afwsZone(c.code);
    ASSERT_TRUE(zone);
    EXPECT_EQ(vb::Format(afwsZoneTime(*zone, vb::CDate(c.utc)), "yyyy-mm-dd hh:mm"), c.local);
    // The clock the reading gate is told keeps the same rule: the offset in force at each instant.
    const std::optional<vb::VbDate> onClock =
        serviceTimeOfEpoch(epochOfDate(vb::CDate(c.utc)), afwsClock(*zone));
    ASSERT_TRUE(onClock);
    EXPECT_EQ(vb::Format(*onClock, "yyyy-mm-dd hh:mm"), c.local);
  }
  EXPECT_FALSE(afwsZone("XYZ"));
  EXPECT_FALSE(afwsZone(""));
}

class AfwsRun : public testing::RetrievalFixture {
 protected:
  AfwsRun() {
    s.run.RunDay = kRunDay;
    s.run.RunDateTime = kRunDay + 0.5;
    s.run.RealtimeMode = true;
    c.rq.UnitValues = true;
    s.run.BatchMode = true;
    c.rq.ParameterCode = "PP";
    c.rq.DayCount = 2;
  }
  testing::ServiceCall c;
};

TEST_F(AfwsRun, AThreePartCodeAsksItsZoneAndVIs2) {
  s.retrieval.own.of<AfwsState>().AhpsRoad = true;
  http.route("/ahps2/hydrograph_to_xml.php", "afws/tabular.html");
  c.rq.StationId = "AFWS-ABCT2-CST";
  retrieve(GetAFWS, c);
  EXPECT_EQ(http.targets(), std::vector<std::string>{"/ahps2/hydrograph_to_xml.php?gage=ABCT2&output=tabular&"
                                                     "fcst_type=PP&time_zone=CST"});
  EXPECT_EQ(c.rp.ValueFieldIndex, 2);
  EXPECT_EQ(vb::Split(c.cache.RetrievalText, "\n").size(), 6u);
}

TEST_F(AfwsRun, TheGaugeApiRoadAsksTheGaugesStageflowAndSaysItsRoadOnceARun) {
  http.route("/nwps/v1/gauges/ABCT2/stageflow", "afws/stageflow_observed.json");
  c.rq.ParameterCode = "Flow";
  for (const char* station : {"AFWS-ABCT2", "AFWS-ABCT2-EST"}) {
    c.rq.StationId = station;
    retrieve(GetAFWS, c);
    EXPECT_EQ(c.rp.Error, "");
    EXPECT_EQ(c.rp.ValueFieldIndex, 2);
    EXPECT_EQ(c.cache.RetrievalText, std::string(station) + "\n" + fromDay(kFlowLines, kRunDay - 2));
    // The flow's unit, for the reading gate to turn into the line's.
    ASSERT_NE(unitOf(c.rp.Units, 2), nullptr);
    EXPECT_EQ(*unitOf(c.rp.Units, 2), "kcfs");
  }
  EXPECT_EQ(http.targets(), std::vector<std::string>(2, "/nwps/v1/gauges/ABCT2/stageflow"));
  int said = 0;
  for (const std::string& line : logged()) said += line.find("AFWS lines read the NWPS gauge API") != std::string::npos;
  EXPECT_EQ(said, 1);

  // The precipitation product of the page's lines: the API has none.
  c.rq.ParameterCode = "PP";
  retrieve(GetAFWS, c);
  EXPECT_EQ(c.rp.Error.rfind(
                "AFWS's gauge API (the NWPS stageflow reply) gives stage and flow, no precipitation", 0),
            0u)
      << c.rp.Error;
  EXPECT_EQ(c.cache.RetrievalText, "AFWS-ABCT2-EST\n");
  c.rq.ParameterCode = "Stage";

  // A zone the page never had, and the page itself where the API was asked: nothing is stored.
  c.rq.StationId = "AFWS-ABCT2-XYZ";
  retrieve(GetAFWS, c);
  EXPECT_EQ(c.rp.Error.rfind("AFWS time-zone code \"XYZ\" is none of", 0), 0u) << c.rp.Error;
  EXPECT_EQ(c.cache.RetrievalText, "AFWS-ABCT2-XYZ\n");
  http.route("/nwps/v1/gauges/ABCT2/stageflow", "afws/tabular.html");
  c.rq.StationId = "AFWS-ABCT2";
  retrieve(GetAFWS, c);
  EXPECT_NE(c.rp.Error.find("is not the NWPS stageflow JSON"), std::string::npos) << c.rp.Error;
  EXPECT_EQ(c.cache.RetrievalText, "AFWS-ABCT2\n");

  // The reverse: the API's reply where the page's road was asked.
  s.retrieval.own.of<AfwsState>().AhpsRoad = true;
  http.route("/ahps2/hydrograph_to_xml.php", "afws/stageflow_observed.json");
  retrieve(GetAFWS, c);
  EXPECT_NE(c.rp.Error.find("not the AHPS tabular page"), std::string::npos) << c.rp.Error;
  EXPECT_EQ(c.cache.RetrievalText, "AFWS-ABCT2\n");
}

TEST_F(AfwsRun, RefusalsGoToTheErrorLogAndACodeWithoutDashAsksNothing) {
  struct Case {
    bool realtime, unitValues;
    std::string station, logged;
  } cases[] = {
      {false, true, "AFWS-ABCT2", "AFWS does not support historical data"},
      {true, false, "AFWS-ABCT2", "AFWS does not support daily's"},
      {true, true, "AFWS", ""},
  };
  for (const Case& k : cases) {
    const std::size_t before = logged().size();
    s.run.RealtimeMode = k.realtime;
    c.rq.UnitValues = k.unitValues;
    c.rq.StationId = k.station;
    retrieve(GetAFWS, c);
    EXPECT_EQ(c.rp.ValueFieldIndex, 0);
    EXPECT_EQ(c.cache.RetrievalText, "");
    const std::vector<std::string> added(logged().begin() + static_cast<std::ptrdiff_t>(before),
                                         logged().end());
    EXPECT_EQ(added, k.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.logged});
  }
  EXPECT_TRUE(http.targets().empty());
}

}  // namespace
}  // namespace fw
