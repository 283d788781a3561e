/*
 * Checks how getsourcedata and retrieve hand a station line to its retriever by source type. Fake
 * retrievers installed in the session's services record each call as its routine name and station
 * id, and answer with a reply set for that id or with a default one. Each test builds lines with
 * lineFor, dispatches them, and checks the calls made, the caption and icon shown, the line's
 * indexes and its failure flags. The RunContext lives for the whole test and carries the last
 * reply text, held text and stop flags from one dispatch to the next, so order matters. Tests set
 * PreviousLineCount between dispatches to give the count that parsing would have left.
 */
#include "run/core/dispatch.h"
#include "run/walk/station_handler.h"

#include <gtest/gtest.h>

#include "compute/compute_services.h"
#include "platform/vb/error.h"
#include "retrieval/service_registry.h"
#include "retrieval/weather_station.h"
#include "run/walk/station_road.h"
#include "session/forms/image_list.h"
#include "session/show_source.h"
#include "support/service_fakes.h"
#include "support/test_hdb.h"
#include "support/test_session.h"

namespace fw {
namespace {

// Each test gets a fresh session with the fakes already installed; the context starts empty.
class DispatchTest : public ::testing::Test {
 protected:
  // Builds a line with one parameter code, a seven-day window and value columns {2, 0}. It also
  // writes the type into ctx.SourceType, so a line must be built just before its own dispatch or
  // the context holds the wrong type.
  LineState lineFor(const std::string& id, int16_t type) {
    ctx.SourceType = static_cast<SourceType>(type);
    LineState line;
    line.StationId = id;
    line.Dsid = "1101";
    line.ParameterCode = "00060";
    line.ParameterCodes = {"00060"};
    line.ParameterCount = 0;
    line.ValueColumns = {2, 0};
    line.WindowDays = 7;
    return line;
  }
  // Passes the session's own caption, so tests read the shown source back from s.display.
  void dispatch(LineState& line) { getsourcedata(s, ctx, line, s.display.caption); }

  testing::TestSession t;
  Session& s = t.s;
  RunContext ctx;
  // Installed before any test body runs, so the retrievals in these tests are recorded in
  // sources->calls and answered from its replies.
  std::shared_ptr<FakeSources> sources = installFakeSources(s.services);
};

TEST_F(DispatchTest, EachBlockCallsItsRoutineShowsItsSourceAndSetsItsIndexes) {
  struct Case {
    int16_t type;
    const char* id;
    bool unitValues;
    const char* call;
    const char* caption;
    const char* icon;
    int16_t dateIndex;
    int16_t valueIndex;  // the fake reports 5 as its own value index; ValueColumns is {2, 0}
  };
  // One row per source block. The weather types 1, 27, 29 and 31 call GetWxStation, except the
  // "KSAC" line without unit values, which goes to GetWxDaily under the Iowa caption. Types 10, 20
  // and 21 share the "HDB Routing" caption.
  const Case cases[] = {
      {0, "08MF005", true, "GetCanada", "GoC", "Canada", 1, 2},
      {1, "KSACRAMENTO", true, "GetWxStation", "Wunderground", "Wunderg", 1, 2},
      {1, "KSAC", false, "GetWxDaily", "Iowa Mesonet", "Iowa", 1, 2},
      {27, "MW-KSAC", true, "GetWxStation", "MesoWest", "PWS", 1, 2},
      {29, "SY-KSAC", true, "GetWxStation", "Synoptic", "synoptic", 1, 2},
      {31, "MA-KSAC", true, "GetWxStation", "NWS-Madis", "noaa2", 1, 2},
      {2, "09380000", true, "GetUSGS", "USGS", "USGS", 3, 5},
      {3, "ORO", true, "GetCDEC", "CalDEC", "CWRD", 3, 4},
      {4, "1050", true, "GetSNOTEL", "USCS", "USCS", 1, 2},
      {6, "USBR-GCD", true, "GetHydromet", "USBR", "USBR", 1, 2},
      {7, "COE-SAC", true, "GetCOE", "COE", "COE", 1, 5},
      {8, "CIMIS-6", true, "GetCIMIS", "CIMIS", "CWRD", 2, 2},
      {10, "ROUTE-A", true, "hdbrouting", "HDB Routing", "Route", 1, 2},
      {11, "COMPUTE-A", true, "hdbcompute", "HDB Compute", "File", 1, 2},
      {13, "FILE-A", true, "computefromtextfile", "HDB File", "File", 1, 2},
      {19, "AFWS-1", true, "GetAFWS", "AFWS", "NWS", 1, 5},
      {20, "LOOKUP-A", true, "Lookup", "HDB Routing", "File", 1, 2},
      {21, "KISTERS-A", true, "GetKiWIS", "HDB Routing", "File", 1, 2},
  };
  // This is the default reply for every id without its own entry: one tab-separated value line,
  // plus field indexes 3 and 5 that only some blocks adopt, as the expected indexes show.
  sources->otherwise.RetrievalText = "Z\t06/05/2024 13:00\t5";
  sources->otherwise.DateFieldIndex = 3;
  sources->otherwise.ValueFieldIndex = 5;
  for (const Case& c : cases) {
    // Cleared for each case, so the equality below proves that exactly one routine was called for
    // the line.
    sources->calls.clear();
    // Reset each time, so every case must set its own caption and icon rather than inherit the
    // previous case's.
    s.display.caption = "Flumewright";
    s.run.UnitValues = c.unitValues;
    LineState line = lineFor(c.id, c.type);
    dispatch(line);
    EXPECT_EQ(sources->calls, (std::vector<std::string>{std::string(c.call) + " " + c.id})) << c.id;
    EXPECT_EQ(s.display.caption, c.caption) << c.id;
    EXPECT_EQ(s.display.icon, c.icon) << c.id;
    EXPECT_EQ(line.DateFieldIndex, c.dateIndex) << c.id;
    EXPECT_EQ(ctx.ValueFieldIndex, c.valueIndex) << c.id;
    // A reply with text and no error must leave the line neither failed nor empty.
    EXPECT_FALSE(line.RetrievalFailed) << c.id;
    EXPECT_FALSE(line.NothingToParse) << c.id;
    // Only the routing block (type 10) sets interval code 4; every other block leaves it at 0.
    EXPECT_EQ(line.IntervalCode, c.type == 10 ? 4 : 0) << c.id;
  }
}

// While the caption already reads the line's source, showing it again is skipped, so an icon set
// beforehand survives.
TEST_F(DispatchTest, TheCaptionIsLeftAloneWhileItAlreadyShowsTheSource) {
  s.display.caption = "USGS";
  s.display.icon = "Flumewr";
  LineState line = lineFor("09380000", 2);
  dispatch(line);
  EXPECT_EQ(s.display.icon, "Flumewr");
}

// In batch mode with the tray shown, the source caption is also sent as the tray's tip; one USGS
// line gives exactly one tip.
TEST_F(DispatchTest, InBatchTheTrayTipFollowsTheSource) {
  auto tray = std::make_shared<FakeTray>();
  s.services.tray = tray;
  s.run.BatchMode = true;
  s.setup.TrayState = kTrayShown;
  LineState line = lineFor("09380000", 2);
  dispatch(line);
  EXPECT_EQ(tray->tips, (std::vector<std::string>{"USGS"}));
}

// Every block gets the same error text and every line keeps it as StationError. Only the listed
// types also mark the line failed; type 0, for example, keeps the text with RetrievalFailed false.
TEST_F(DispatchTest, ErrorTextsFailTheLineOnlyWhereTheBlockSaysSo) {
  sources->otherwise.Error = "Data not available.";
  for (int16_t type : {1, 27, 29, 31, 2, 10, 11, 13, 20, 21, 0, 3, 4, 6, 7, 8, 19, 25, 30}) {
    LineState line = lineFor(type == 1 ? "KSACRAMENTO" : "X" + std::to_string(type), type);
    // Both are cleared per type because a failed weather download refuses later weather lines;
    // without this, one type's outcome would decide the next type's.
    ctx.replies.RetrievalCacheId.clear();
    ctx.InternetFailedCopy = false;
    dispatch(line);
    const bool fails = type == 1 || type == 27 || type == 29 || type == 31 || type == 2 || type == 10 ||
                       type == 11 || type == 13 || type == 20 || type == 21;
    EXPECT_EQ(line.RetrievalFailed, fails) << type;
    EXPECT_EQ(line.StationError, "Data not available.") << type;
  }
}

// Covers the precipitation kind chosen per source and parameter name, and the wind flags set for
// datatype 19.
TEST_F(DispatchTest, PrecipitationKindsAndWindFlags) {
  struct Case {
    int16_t type;
    const char* id;
    const char* parameter;
    int16_t datatype;
    bool unitValues;
    int16_t precipKind;
    bool windDegrees, windDirSeries;
  };
  // With unit values the airport parameters give kind -1, and without them 0. Datatype 9 gives 0
  // for the same Canada code that gives 4 under datatype 10. Every datatype 19 line sets
  // WindDirSeries, but only some sources set WindDegrees.
  const Case cases[] = {
      {1, "KSACRAMENTO", "HourlyPrecip", 10, true, -1, false, false},
      {1, "KSACRAMENTO", "HourlyPrecip", 10, false, 0, false, false},
      {1, "KSACRAMENTO", "p01i", 10, true, -1, false, false},
      {27, "MW-KSAC", "precipTotal", 10, true, 2, false, false},
      {29, "SY-KSAC", "precip_accum_five", 10, true, -2, false, false},
      {31, "MA-KSAC", "Precipitation", 10, true, 3, false, false},
      {0, "08MF005", "18", 10, true, 4, false, false},
      {0, "08MF005", "18", 9, true, 0, false, false},
      {0, "08MF005", "wd", 19, true, 0, true, true},
      {1, "KSACRAMENTO", "wd", 19, true, 0, false, true},
      {1, "KSAC", "wd", 19, true, 0, true, true},  // the Iowa source gives degrees
      {27, "MW-KSAC", "wd", 19, true, 0, true, true},
      {31, "MA-KSAC", "wd", 19, true, 0, false, true},
  };
  for (const Case& c : cases) {
    LineState line = lineFor(c.id, c.type);
    line.ParameterCode = c.parameter;
    line.DatatypeCode = c.datatype;
    s.run.UnitValues = c.unitValues;
    // Cleared so that each case downloads anew instead of reusing the previous case's text for the
    // same station.
    ctx.replies.RetrievalCacheId.clear();
    dispatch(line);
    EXPECT_EQ(line.PrecipKind, c.precipKind) << c.id << " " << c.parameter;
    EXPECT_EQ(line.WindDegrees, c.windDegrees) << c.id << " " << c.parameter;
    EXPECT_EQ(line.WindDirSeries, c.windDirSeries) << c.id << " " << c.parameter;
  }
  // At least one of the airport cases writes this warning to the run log.
  EXPECT_NE(s.log.Text.find("Airport rainfall is RISKY business\r\n"), std::string::npos);
}

TEST_F(DispatchTest, TwoLinesOfOneWeatherStationReuseItsDownload) {
  // Only this station's reply carries a header line, so the test can see the cached text passed on
  // to the second line.
  sources->replies["KSACRAMENTO"].RetrievalText = "header\nZ\t06/05/2024 13:00\t5";
  LineState first = lineFor("KSACRAMENTO", 1);
  s.run.UnitValues = true;
  dispatch(first);
  ctx.PreviousLineCount = 20;  // the parsing found lines in it
  LineState second = lineFor("KSACRAMENTO", 1);
  dispatch(second);
  // The first request carries no cached text; the second carries the first line's download because
  // parsing found 20 lines in it.
  ASSERT_EQ(sources->received.size(), 2u);
  EXPECT_EQ(sources->received[0].RetrievalText, "");
  EXPECT_EQ(sources->received[1].RetrievalText, "header\nZ\t06/05/2024 13:00\t5");

  // A download without data is not repeated; the line fails, saying why in its own words.
  ctx.PreviousLineCount = 2;
  LineState third = lineFor("KSACRAMENTO", 1);
  dispatch(third);
  // Still two calls: with only 2 lines found and no value line, the third line is refused without
  // asking, and its day count comes from the seven-day window.
  EXPECT_EQ(sources->calls.size(), 2u);
  EXPECT_TRUE(third.RetrievalFailed);
  EXPECT_EQ(third.StationError, kSameStationNoDataText);
  EXPECT_EQ(third.StationDayCount, 7);

  // A short download that held a value line had data: the next line of the station is asked.
  ctx.PreviousLineCount = 1;
  ctx.PreviousTextHadValues = true;
  LineState fourth = lineFor("KSACRAMENTO", 1);
  dispatch(fourth);
  // One line found, but holding values, still counts as data, so the fourth line calls the
  // retriever again.
  EXPECT_EQ(sources->calls.size(), 3u);
  EXPECT_FALSE(fourth.RetrievalFailed);
}

// A CDEC download holds one sensor of its station: after one without data, a line of another
// sensor of the station asks for its own; only a line of the same sensor is refused.
TEST_F(DispatchTest, ACdecLineOfAnotherSensorAsksForItsOwnAfterADownloadWithoutData) {
  // Sensor 1 is asked first; its download's count of 0 then applies to the next line.
  LineState stage = lineFor("STG", 3);
  stage.ParameterCode = "1";
  dispatch(stage);
  ctx.PreviousLineCount = 0;  // the stage's download had no data
  LineState flow = lineFor("STG", 3);
  flow.ParameterCode = "20";
  dispatch(flow);
  EXPECT_FALSE(flow.RetrievalFailed);
  // Two calls: the sensor-20 line was asked even though the stage's download had no data.
  EXPECT_EQ(sources->calls.size(), 2u);
  ctx.PreviousLineCount = 0;  // nor had the flow's
  LineState sameSensor = lineFor("STG", 3);
  sameSensor.ParameterCode = "20";
  dispatch(sameSensor);
  EXPECT_TRUE(sameSensor.RetrievalFailed);
  EXPECT_EQ(sameSensor.StationError, kSameStationNoDataText);
  // A second line for sensor 20 is refused with no new call.
  EXPECT_EQ(sources->calls.size(), 2u);
}

TEST_F(DispatchTest, AfterOneFailedWeatherDownloadLaterWeatherLinesAreNotTried) {
  // The hook runs inside the fake call. It marks the internet failed and leaves a service-level
  // LastError that must not reach the later line's message.
  sources->onCall = [](Session& session, const SourceRequest&, SourceReply&, ReplyCache&) {
    session.run.InternetFailed = true;
    session.run.InternetFailure =
        "Internet open fail, service provider down: https://www.wundergr (Connection refused)";
    session.run.LastError = "No data found";  // the service's own text after the download's
  };
  sources->otherwise.Error = "Could not open the page.";
  LineState first = lineFor("KSACRAMENTO", 1);
  dispatch(first);
  EXPECT_EQ(first.StationError, "Could not open the page.");
  s.run.InternetFailed = false;  // a change of source type clears the flag, never the run's copy
  LineState later = lineFor("MW-KSAC", 27);
  dispatch(later);
  // The fixed text, then the failure that made it (the download's text, not the service's).
  EXPECT_EQ(
      later.StationError,
      "Wunderground down. (a download of KSACRAMENTO failed: Internet open fail, service provider down: "
      "https://www.wundergr (Connection refused); this line was not asked)");
  EXPECT_TRUE(later.RetrievalFailed);
  // Only the first line reached a retriever.
  EXPECT_EQ(sources->calls.size(), 1u);
}

// A reply that broke off fails its line with the download's text whatever the retriever made of
// it; the service is not taken for down, and the next line of the station downloads afresh.
TEST_F(DispatchTest, ABrokenReplyFailsItsLineOnlyAndIsNotKept) {
  // Counts calls so that only the first download of each pass is marked broken.
  int calls = 0;
  sources->onCall = [&calls](Session& session, const SourceRequest&, SourceReply&, ReplyCache&) {
    if (++calls == 1) session.run.BrokenDownload = "Internet reply was cut short: http://127.0.0.1:";
  };
  sources->otherwise.RetrievalText = "header\nZ\t06/05/2024 13:00\t5\nZ\t06/05/2024 13:05\t6\n";
  s.run.UnitValues = true;
  // Runs once for a weather line (type 1) and once for a USGS line (type 2), each with a fresh
  // context.
  for (int16_t type : {int16_t{1}, int16_t{2}}) {
    SCOPED_TRACE(type);
    calls = 0;
    sources->calls.clear();
    ctx = RunContext{};
    LineState first = lineFor("KSACRAMENTO", type);
    dispatch(first);
    EXPECT_TRUE(first.RetrievalFailed);
    EXPECT_EQ(first.StationError, "Internet reply was cut short: http://127.0.0.1:");
    // The broken text is not kept as the reply, and the internet is not marked down.
    EXPECT_EQ(ctx.replies.RetrievalText, "");
    EXPECT_FALSE(ctx.InternetFailedCopy);
    ctx.PreviousLineCount = 0;  // nothing was parsed
    LineState second = lineFor("KSACRAMENTO", type);
    dispatch(second);
    // The second line called again, and the context now holds its full reply.
    EXPECT_EQ(sources->calls.size(), 2u);
    EXPECT_FALSE(second.RetrievalFailed);
    EXPECT_EQ(second.StationError, "");
    EXPECT_EQ(ctx.replies.RetrievalText, sources->otherwise.RetrievalText);
  }
}

TEST_F(DispatchTest, FormulaRulesOfWeatherAndComputeLines) {
  // A weather line whose formula uses N keeps the flag, and its parameter counts are reset to 0
  // with the shift untouched.
  LineState wx = lineFor("KSACRAMENTO", 1);
  wx.FormulaUsesN = true;
  wx.Triples[1] = {"0", "3", "P1*N"};
  wx.ParameterCount = 2;
  wx.ParameterTotal = 3;
  dispatch(wx);
  EXPECT_TRUE(wx.FormulaUsesN);
  EXPECT_EQ(wx.ParameterCount, 0);
  EXPECT_EQ(wx.ParameterTotal, 0);
  EXPECT_EQ(wx.Triples[1].shift, "0");

  // A formula of just "N" clears the flag.
  LineState shortFormula = lineFor("KSACRAMENTO2", 1);
  shortFormula.FormulaUsesN = true;
  shortFormula.Triples[1] = {"0", "3", "N"};
  dispatch(shortFormula);
  EXPECT_FALSE(shortFormula.FormulaUsesN);

  // For a compute line of datatype 27, both counts become 1.
  LineState et = lineFor("COMPUTE-ET", 11);
  et.FormulaUsesN = true;
  et.DatatypeCode = 27;
  et.Triples[1] = {"0", "2", "P1+N"};
  dispatch(et);
  EXPECT_EQ(et.ParameterCount, 1);
  EXPECT_EQ(et.ParameterTotal, 1);
  EXPECT_EQ(et.Triples[1].shift, "0");

  // This compute line (base out.rpt) clears the flag and shows the Get-SWMM caption with the EPA
  // icon.
  LineState swmm = lineFor("COMPUTE-GET-SWMM", 11);
  swmm.FormulaUsesN = true;
  swmm.Triples[1] = {"0", "out.rpt", "P1+N"};
  s.display.caption = "Flumewright";
  dispatch(swmm);
  EXPECT_FALSE(swmm.FormulaUsesN);
  EXPECT_EQ(s.display.caption, "Get-SWMM");
  EXPECT_EQ(s.display.icon, "EPA");
}

TEST_F(DispatchTest, ComputeLinesShowTheirFileKindAndReportTheirResult) {
  s.display.caption = "Flumewright";
  // A compute line whose base names a .DSS file shows the DSS icon and clears the held text left
  // by an earlier line.
  LineState dss = lineFor("COMPUTE-DSS", 11);
  dss.Triples[1] = {"0", "C:\\A.DSS", ""};
  ctx.replies.HeldText = "GFS";
  dispatch(dss);
  EXPECT_EQ(s.display.caption, "HDB Compute");
  EXPECT_EQ(s.display.icon, "DSS");
  EXPECT_EQ(ctx.replies.HeldText, "");

  s.display.icon = "none";
  // The caption already reads HDB Compute, so the icon set just before stays.
  LineState again = lineFor("COMPUTE-B", 11);
  dispatch(again);  // the caption already shows a computation
  EXPECT_EQ(s.display.icon, "none");

  // A retriever error of "OK" leaves the line with nothing to parse. The line is not failed, and
  // the text is not kept as its error.
  sources->replies["COMPUTE-OK"].Error = "OK";
  LineState ok = lineFor("COMPUTE-OK", 11);
  ok.Triples[1] = {"1", "RAIN1.txt", "P1"};
  dispatch(ok);
  EXPECT_TRUE(ok.NothingToParse);
  EXPECT_FALSE(ok.RetrievalFailed);
  EXPECT_EQ(ok.StationError, "");
  LineState overwrite = lineFor("COMPUTE-OK", 11);
  overwrite.Triples[1] = {"0", "RAIN1.txt", "P1"};
  dispatch(overwrite);
  // Shift "1" logs "Add to:" and shift "0" logs "Overwrite:", each naming the base file.
  EXPECT_NE(s.log.Text.find("Add to: RAIN1.txt\r\nOverwrite: RAIN1.txt\r\n"), std::string::npos)
      << s.log.Text;

  // "Canceled" marks ComputeCanceled without failing the line.
  sources->replies["COMPUTE-STOP"].Error = "Canceled";
  LineState canceled = lineFor("COMPUTE-STOP", 11);
  dispatch(canceled);
  EXPECT_TRUE(canceled.ComputeCanceled);
  EXPECT_FALSE(canceled.RetrievalFailed);
}

TEST_F(DispatchTest, FileLinesTakeTheirFileNameFromALongBase) {
  // A long base is passed on as the request's DateLayout and cleared from the triple.
  LineState longBase = lineFor("FILE-A", 13);
  longBase.Triples[1].base = "C:\\data\\flows.txt";
  dispatch(longBase);
  ASSERT_EQ(sources->received.size(), 1u);
  EXPECT_EQ(sources->received[0].DateLayout, "C:\\data\\flows.txt");
  EXPECT_EQ(longBase.Triples[1].base, "");

  // A short base such as "12.5" stays in the triple and the request's DateLayout stays empty.
  // Datatype 19 sends WindDirSeries with the request.
  LineState shortBase = lineFor("FILE-B", 13);
  shortBase.Triples[1].base = "12.5";
  shortBase.DatatypeCode = 19;
  dispatch(shortBase);
  EXPECT_EQ(sources->received[1].DateLayout, "");
  EXPECT_EQ(shortBase.Triples[1].base, "12.5");
  EXPECT_TRUE(sources->received[1].WindDirSeries);
}

TEST_F(DispatchTest, PointForecastsKeepTheModelKeyAndMadisOnlyCollects) {
  // The first forecast line keeps its model key "GFS-0.25" as held text and clears its formula.
  // The formula text "temp" reaches the retriever as LineText.
  LineState first = lineFor("FORECAST-SAC", 25);
  first.Triples[1] = {"0", "GFS-0.25", "temp"};
  sources->replies["FORECAST-SAC"].RetrievalText = "Z\t06/05/2024 13:00\t5";
  dispatch(first);
  EXPECT_EQ(ctx.replies.HeldText, "GFS-0.25");
  EXPECT_EQ(first.Triples[1].formula, "");
  EXPECT_EQ(sources->received[0].LineText, "temp");  // the forecast model text
  EXPECT_FALSE(first.NothingToParse);

  // Text left over from the earlier line must not reach a line that asks for another model.
  ctx.replies.RetrievalText = "left over";
  LineState other = lineFor("FORECAST-SAC", 25);
  other.Triples[1] = {"0", "HRDPS", ""};
  sources->replies["FORECAST-SAC"].RetrievalText.clear();
  dispatch(other);
  EXPECT_EQ(sources->received[1].RetrievalText, "");  // another model: the text is not reused
  EXPECT_TRUE(other.NothingToParse);

  // A type 30 line ends with nothing to parse.
  LineState madis = lineFor("KSAC", 30);
  dispatch(madis);
  EXPECT_TRUE(madis.NothingToParse);
}

TEST_F(DispatchTest, SnowTelemetryStopsForTheRestOfTheRunOnceTheRetrieverSaysSo) {
  // The hook sets the stop flag during the first call, so the second station makes no call.
  sources->onCall = [](Session&, const SourceRequest&, SourceReply&, ReplyCache& cache) {
    cache.SnotelStop = true;
  };
  LineState first = lineFor("1050", 4);
  dispatch(first);
  LineState second = lineFor("1051", 4);
  dispatch(second);
  EXPECT_EQ(sources->calls, (std::vector<std::string>{"GetSNOTEL 1050"}));
  EXPECT_TRUE(ctx.replies.SnotelStop);
}

TEST_F(DispatchTest, HcfcdLinesFailCleanlyWithoutTheLastLinesText) {
  // Leftover text is cleared, so the type 22 line cannot parse the previous line's download; no
  // retriever is called.
  ctx.replies.RetrievalText = "Z\t06/05/2024 13:00\t5";
  LineState line = lineFor("HCFCD1234", 22);
  dispatch(line);
  EXPECT_TRUE(line.RetrievalFailed);
  EXPECT_EQ(ctx.replies.RetrievalText, "");
  EXPECT_EQ(line.StationError, "HCFCD1234: no retriever exists for this kind of station line.");
  EXPECT_TRUE(sources->calls.empty());
}

TEST_F(DispatchTest, AnErrorEscapingARetrieverGivesTheLineItsDescription) {
  // A vb::Error thrown by the retriever is caught, and the line fails with the error's description
  // as its text.
  sources->onCall = [](Session&, const SourceRequest&, SourceReply&, ReplyCache&) {
    throw vb::Error(vb::err::Overflow, "Overflow");
  };
  LineState line = lineFor("09380000", 2);
  dispatch(line);
  EXPECT_TRUE(line.RetrievalFailed);
  EXPECT_EQ(line.StationError, "Overflow");
}

// A radar service whose image restart always fails, counting each attempt so tests can check
// whether a line tried it.
class FailingImages : public RadarRain {
 public:
  int restarts = 0;
  bool restartImages(Session&) override {
    ++restarts;
    return false;
  }
};

TEST_F(DispatchTest, RadarParametersTakeTheRadarRoadWhateverTheId) {
  // With parameter C0R or C0S, a USGS-typed line is switched to the Nexrad type and the station
  // ends, with no retriever call recorded.
  for (const char* parameter : {"C0R", "C0S"}) {
    LineState line = lineFor("09380000", 2);
    line.ParameterCode = parameter;
    EXPECT_EQ(retrieve(s, ctx, line), Move::endStation()) << parameter;
    EXPECT_EQ(ctx.SourceType, SourceType::Nexrad) << parameter;
    // The radar batch takes it (and fails it here: the basin has no point file).
    EXPECT_EQ(line.StationError.find(std::string("09380000 ") + parameter + " 1101 File not found: "), 0u)
        << line.StationError;
  }
  EXPECT_TRUE(sources->calls.empty());
}

TEST_F(DispatchTest, AnImageLayerThatCannotStartEndsTheRunAndTheProgram) {
  auto images = std::make_shared<FailingImages>();
  s.services.radar = images;
  LineState runoff = lineFor("NEXRAD-KDAX", 9);
  runoff.DatatypeCode = 30;  // radar runoff lines need no images: they read the stored rain
  EXPECT_NE(retrieve(s, ctx, runoff), Move::cancel());
  EXPECT_EQ(images->restarts, 0);
  EXPECT_EQ(sources->calls, (std::vector<std::string>{"getrunoffinput NEXRAD-KDAX"}));

  // A type 9 line without datatype 30 needs the images. The failed restart shows one critical
  // message, asks the program to exit and cancels the run.
  LineState line = lineFor("NEXRAD-KDAX", 9);
  EXPECT_EQ(retrieve(s, ctx, line), Move::cancel());
  ASSERT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(t.ui.boxes[0].text, "Error loading GDI+! (gdiplus.dll)");
  EXPECT_EQ(t.ui.boxes[0].icon, MsgIcon::Critical);
  EXPECT_TRUE(s.run.ExitRequested);

  // In batch mode no box is shown: the message goes to LastError and the exit is still requested.
  s.run.BatchMode = true;
  s.run.ExitRequested = false;
  LineState unattended = lineFor("A2M-KDAX", 23);
  EXPECT_EQ(retrieve(s, ctx, unattended), Move::cancel());
  EXPECT_EQ(t.ui.boxes.size(), 1u);
  EXPECT_EQ(s.run.LastError, "Error loading GDI+! (gdiplus.dll)");
  EXPECT_TRUE(s.run.ExitRequested);
}

TEST_F(DispatchTest, AComputeImportTellsTheLineWhetherItsSeriesIsDaily) {
  installComputeServices(s);
  s.run.RealtimeMode = true;
  const std::filesystem::path other = testing::makeHdb(t.folder.path(), "other.db");
  testing::execSql(other,
                   "create table obs (t datetime, v double); insert into obs values (#06/05/2024#, 2);");
  // Table names are compared without regard to case: "rday" and "RDAY" mark the line daily, and
  // "RHOUR" does not.
  for (const char* table : {"rday", "RHOUR", "RDAY"}) {
    testing::writeFile(t.folder / "req.txt",
                       std::string("Title: obs\r\nTable: ") + table +
                           "\r\nSource: " + testing::sqliteConnString(other) +
                           "\r\nQuery: select t, v from obs where t between #DAY1# and #DAY2#\r\n");
    LineState line = lineFor("COMPUTE-GET", 11);
    line.ParameterCode = "req.txt";
    // Day 45448 is the 06/05/2024 of the inserted row, so the query's #DAY1#..#DAY2# range takes
    // that one row.
    line.FirstDay = 45448;
    line.LastDay = 45448;
    dispatch(line);
    EXPECT_EQ(line.StationError, "") << table;
    EXPECT_EQ(line.DailyFlag, std::string(table) != "RHOUR") << table;
    EXPECT_NE(ctx.replies.RetrievalText.find("Z\t2024-06-05 00:00\t 2 \t 0 \t\n"), std::string::npos)
        << table;
  }
}

// Through retrieve, a canceled computation cancels the whole run, not just the line.
TEST_F(DispatchTest, ACanceledComputationCancelsTheRun) {
  sources->replies["COMPUTE-STOP"].Error = "Canceled";
  LineState line = lineFor("COMPUTE-STOP", 11);
  EXPECT_EQ(retrieve(s, ctx, line), Move::cancel());
}

TEST(WeatherPrecipKind, LaterRulesWin) {
  // A name that matches two rules takes the kind of the later rule, 2 here. The accumulation name
  // gives -2 even without unit values.
  EXPECT_EQ(weatherPrecipKind("tempf", true), 0);
  EXPECT_EQ(weatherPrecipKind("precipRate,dailyrain", true), 2);
  EXPECT_EQ(weatherPrecipKind("precip_accum_one_hour", false), -2);
}

// Every icon a block or a computed kind shows is one the window holds; another key fails the
// caller and leaves the caption as it was.
TEST(ShowSource, EveryKeyTheRunShowsIsInTheImageList) {
  // Only the services marked dispatched are checked, and each one's icon must be in the image
  // list.
  std::vector<DataService> entries = webDataServices();
  for (DataService& e : computeDataServices()) entries.push_back(std::move(e));
  for (const DataService& e : entries) {
    if (e.dispatched) {
      EXPECT_TRUE(imageListHolds(e.icon)) << e.label << " " << e.icon;
    }
  }
  // These keys are shown by the code directly rather than through a service entry.
  for (const char* key : {"Iowa", "DSS", "EPA", "File", "Runoff", "Snow", "NWS", "nohrsc2", "Flumewr"})
    EXPECT_TRUE(imageListHolds(key)) << key;

  testing::TestSession t;
  showsource(t.s, "USGS", "USGS", "");
  EXPECT_EQ(t.s.display.icon, "USGS");
  // An unknown key throws vb::Error 35601 and leaves both the caption and the icon as they were.
  try {
    showsource(t.s, "Somewhere", "NoSuchKey", "");
    ADD_FAILURE() << "an unknown key must fail";
  } catch (const vb::Error& e) {
    EXPECT_EQ(e.number(), 35601);
  }
  EXPECT_EQ(t.s.display.caption, "USGS");
  EXPECT_EQ(t.s.display.icon, "USGS");
}

}  // namespace
}  // namespace fw
