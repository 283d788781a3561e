// The weather-station retrievers against the loopback server: requests, tables, computed values.
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

#include "common/time_zone.h"
#include "compute/eto_hourly.h"
#include "platform/vb/convert.h"
#include "platform/vb/date.h"
#include "platform/vb/format.h"
#include "platform/vb/strings.h"
#include "retrieval/madis_collect.h"
#include "retrieval/retrieval_fixture.h"
#include "retrieval/weather_columns.h"
#include "retrieval/weather_daily.h"
#include "retrieval/weather_station.h"
#include "retrieval/web_services.h"
#include "retrieval/wunderground_api.h"
#include "session/services.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

using testing::readFile;

using testing::ZoneGuard;

const std::string kToken = "0123456789abcdef0123456789abcdef";
const std::string kWbbSite = "40.76623,-111.84755,-105,4806,1";
const std::string kEtParameters = "tempAvg,humidityAvg,windspeedAvg,solarRadiationHigh,ETo";

// The hourly ET seam with a test's own answer, seeing every row it is asked for.
class HourlyEtProbe : public HourlyEt {
 public:
  explicit HourlyEtProbe(std::function<std::optional<std::string>(const EtHourRow&)> answer)
      : answer_(std::move(answer)) {}
  bool available() const override { return true; }
  std::optional<std::string> hour(Session&, const EtHourRow& row) override { return answer_(row); }

 private:
  std::function<std::optional<std::string>(const EtHourRow&)> answer_;
};

class WxStation : public testing::RetrievalFixture {
 protected:
  WxStation() {
    s.run.RunDateTime = testing::kTestNow;  // 2024-06-05 13:15
    s.run.RunDay = 45448;
    s.run.RealtimeMode = true;
    s.run.UnitValues = true;
    s.retrieval.ServerSettings[kIowaMesonetService] = http.base();
    http.route("/cgi-bin/request/asos.py", "weather/asos_sfo.csv");
    http.route("/v2/stations/timeseries", "weather/synoptic_wbb.csv");
    http.route("/cgi-bin/droman/station_dl_output.cgi", "weather/mesowest_wbb.csv");
    // The program's hourly reference ET, as the web services install it.
    s.services.hourlyEt = std::make_shared<ComputedHourlyEt>();
    // The pages' roads, as the lines were first read; the tests of the roads after the move set
    // their own.
    s.retrieval.own.of<WundergroundState>().PagesRoad = true;
    s.retrieval.own.of<MesoWestState>().PagesRoad = true;
  }
  testing::ServiceCall call(int16_t type, const std::string& station, const std::string& parameters,
                            int16_t datatype = 1) {
    testing::ServiceCall c;
    c.rq.Type = static_cast<SourceType>(type);
    c.rq.StationId = station;
    c.rq.ParameterCode = parameters;
    c.rq.ParameterCodes = vb::Split(parameters, ",");
    c.rq.ParameterCount = static_cast<int16_t>(c.rq.ParameterCodes.size() - 1);
    c.rq.DatatypeCode = datatype;
    c.rq.DayCount = 1;
    c.rq.ValueColumns.assign(c.rq.ParameterCodes.size() + 1, 0);
    return c;
  }
  testing::ServiceCall etCall() {
    testing::ServiceCall c = call(29, "SY-WBB", kEtParameters, 27);
    c.rq.LineText = kWbbSite;
    c.rq.Triples[1].base = kToken;
    return c;
  }
  std::vector<std::string> lines(const std::string& text) { return vb::Split(text, "\n"); }
  ZoneGuard zone{"America/Los_Angeles"};
};

TEST_F(WxStation, StationCodesPickTheAirportOrThePersonalStationRequest) {
  struct Case {
    const char* station;
    const char* target;
  } cases[] = {
      {"KSFO",
       "/cgi-bin/request/asos.py?station=SFO&data=tmpf&data=dwpf&data=relh&data=drct&data=sped&data=mslp&"
       "data=p01i&data=vsby&year1=2024&month1=06&day1=04&year2=2024&month2=06&day2=06&tz=Etc%2FUTC&format="
       "onlycomma&"
       "latlon=no&direct=no&report_type=2"},
      {"KSFOXYZ", "/cgi-bin/request/asos.py?station=SFOXYZ&data=tmpf"},
      {"KCASANFR123", "/dashboard/pws/KCASANFR123/table/2024-06-04/2024-06-04/daily"},
  };
  for (const Case& k : cases) {
    http.clearRequests();
    testing::ServiceCall c = call(1, k.station, "tmpf");
    retrieve(GetWxStation, c);
    ASSERT_EQ(http.targets().size(), 1u) << k.station;
    EXPECT_EQ(http.targets()[0].substr(0, std::string(k.target).size()), k.target) << k.station;
  }
}

TEST_F(WxStation, AsosRowsAreDatedLocallyFromLineOneOnAndCopiedToTheWorkFile) {
  testing::ServiceCall c = call(1, "KSFO", "tmpf");
  retrieve(GetWxStation, c);
  EXPECT_EQ(c.rp.Error, "");
  // Line 1 of the reply, UTC 22:56 of 06/03, is 15:56 of the day before the window in California;
  // UTC 07:56 is 00:56 in June.
  EXPECT_EQ(
      c.cache.RetrievalText,
      "station,valid,tmpf,dwpf,relh,drct,sped,mslp,p01i,vsby\n"
      "Z\t2024/06/04 00:56\t2024-06-04 07:56\t57.00\t50.00\t77.43\t270.00\t10.00\t1013.40\t0.00\t10.00\n"
      "Z\t2024/06/04 01:56\t2024-06-04 08:56\t56.00\t50.00\t80.20\t270.00\t9.00\t1013.60\t0.00\t10.00\n"
      "Z\t2024/06/04 12:56\t2024-06-04 19:56\t63.00\t51.00\t65.21\t290.00\t16.00\t1012.90\t0.00\t10.00\n"
      "Z\t2024/06/05 12:56\t2024-06-05 19:56\t64.00\t51.00\t62.95\t290.00\t17.00\t1012.70\t0.00\t10.00\n");
  EXPECT_EQ(c.rp.ValueColumns[0], 3);
  EXPECT_EQ(readFile(t.folder / "wonderin.txt"), c.cache.RetrievalText);
  // A direction line also finds the speed column.
  testing::ServiceCall d = call(1, "KSFO", "drct");
  retrieve(GetWxStation, d);
  EXPECT_EQ(d.rp.ValueColumns[0], 6);
  EXPECT_EQ(d.rp.ValueColumns[1], 7);

  // The reply's first row is a reading like the others: within the window, it is kept.
  http.routeText("/cgi-bin/request/asos.py",
                 "station,valid,tmpf,dwpf,relh,drct,sped,mslp,p01i,vsby\n"
                 "SFO,2024-06-04 07:56,57.00,50.00,77.43,270.00,10.00,1013.40,0.00,10.00\n"
                 "SFO,2024-06-04 08:56,56.00,50.00,80.20,270.00,9.00,1013.60,0.00,10.00\n");
  testing::ServiceCall first = call(1, "KSFO", "tmpf");
  retrieve(GetWxStation, first);
  EXPECT_EQ(
      first.cache.RetrievalText,
      "station,valid,tmpf,dwpf,relh,drct,sped,mslp,p01i,vsby\n"
      "Z\t2024/06/04 00:56\t2024-06-04 07:56\t57.00\t50.00\t77.43\t270.00\t10.00\t1013.40\t0.00\t10.00\n"
      "Z\t2024/06/04 01:56\t2024-06-04 08:56\t56.00\t50.00\t80.20\t270.00\t9.00\t1013.60\t0.00\t10.00\n");
}

// The API takes the window's ends in UTC and is asked its times in UTC; on the station's own clock
// (Salt Lake City, six hours behind UTC in June) the window's days begin at 06:00 UTC.
TEST_F(WxStation, SynopticEtLinesComputeEachHourAndKeepTheTokenOutOfTheBase) {
  ZoneGuard utah("America/Denver");
  testing::ServiceCall c = etCall();
  retrieve(GetWxStation, c);
  EXPECT_EQ(c.rp.Error, "");
  ASSERT_EQ(http.targets().size(), 1u);
  EXPECT_EQ(http.targets()[0],
            "/v2/stations/timeseries?stid=WBB&start=202406040600&end=202406060600&obtimezone=UTC&output=csv&"
            "units=english&token=" +
                kToken);
  EXPECT_EQ(c.rp.Triples[1].base, "0");
  EXPECT_EQ(s.retrieval.own.of<SynopticState>().Token, kToken);
  // Columns: the four inputs by name, the ET in the last column (the dummy " b").
  EXPECT_EQ(c.rp.ValueColumns, (std::vector<int16_t>{2, 3, 4, 5, 9, 0}));
  const std::vector<std::string> l = lines(c.cache.RetrievalText);
  ASSERT_GE(l.size(), 7u) << c.cache.RetrievalText;
  EXPECT_EQ(
      l[0],
      "Date_Time,tempAvg,humidityAvg,windspeedAvg,solarRadiationHigh,precipTotal_one_hour,winddirAvg, a, b");
  // 01:03 is three minutes after 01:00: left out. 11:00 follows a gap of nine hours: no ET of its own.
  EXPECT_EQ(vb::Left(l[1], 19), "Z\t2024-06-04 00:00\t");
  EXPECT_EQ(vb::Left(l[3], 19), "Z\t2024-06-04 02:00\t");
  EXPECT_EQ(l[4], "Z\t2024-06-04 11:00\t80.0\t18.0\t7.0\t1611\t0.00\tNW\t \t0");

  // The 12:00 hour by hand: 850 W/m2 is 1755 langleys per day; solar time from the site's
  // longitude, the season and daylight time.
  bool daylight = false;
  TZOffset(s.clock, daylight);
  EtoHourInput in;
  in.tempC = (84 - 32) * 0.5556;
  in.rh = 15;
  in.u2 = 8 * 0.447;
  in.rs = 1755 / 23.89 / 24;
  in.latitude = 40.76623 * 3.14159 / 180;
  in.elevation = 4806 * 0.3048;
  in.dayOfYear = 156;
  const double b = (156 - 81) * 6.28318 / 364;
  in.solarTime = 12 + (-111.84755 + 105) / 15 + 0.1645 * std::sin(2 * b) - 0.1255 * std::cos(b) -
                 0.025 * std::sin(b) - (daylight ? 1 : 0);
  const float inches = static_cast<float>(etoHourPhysics(in).ET * 0.03937);
  EXPECT_EQ(l[5], "Z\t2024-06-04 12:00\t84.0\t15.0\t8.0\t1755\t0.00\tNW\t \t" + vb::CStrSingle(inches));
  EXPECT_GT(inches, 0.02f);
}

// A weather ET line reads its site text as every ET line does: the elevation and the wind factor
// by their leading numbers ("4806 ft" is 4806 feet). The weather road once took them whole and
// failed the line on a unit written after the number.
TEST_F(WxStation, AnEtLinesSiteTextIsReadByItsLeadingNumbers) {
  ZoneGuard utah("America/Denver");
  testing::ServiceCall plain = etCall();
  retrieve(GetWxStation, plain);
  ASSERT_EQ(plain.rp.Error, "");
  testing::ServiceCall written = etCall();
  written.rq.LineText = "40.76623, -111.84755, -105, 4806 ft, 1 (calm)";
  retrieve(GetWxStation, written);
  EXPECT_EQ(written.rp.Error, "");
  EXPECT_EQ(written.cache.RetrievalText, plain.cache.RetrievalText);
}

TEST_F(WxStation, AShortSynopticTokenAsksNothingAndGivesNothing) {
  testing::ServiceCall c = etCall();
  c.rq.Triples[1].base = "0123456789";
  s.run.BatchMode = true;
  retrieve(GetWxStation, c);
  EXPECT_TRUE(http.targets().empty());
  EXPECT_EQ(c.cache.RetrievalText, "");
  EXPECT_EQ(c.rp.Error, "");
  EXPECT_EQ(s.retrieval.own.of<SynopticState>().Token, "");
  EXPECT_EQ(logged().back(), "Synoptic token missing 0123456789");
}

TEST_F(WxStation, RepeatedRowsWithinFourMinutesAndStrayDatesAreLeftOut) {
  http.routeText("/v2/stations/timeseries",
                 "Station_ID,Date_Time,air_temp_set_1\n,,Fahrenheit\n"
                 "WBB,2024-06-04T10:00:00-0700,70.0\nWBB,2024-06-04T10:03:00-0700,71.0\n"
                 "WBB,2024-06-04T10:08:00-0700,72.0\nWBB,2024-06-05T09:08:00-0700,73.0\n"
                 "WBB,2024-06-06T10:09:00-0700,74.0\n");
  testing::ServiceCall c = call(29, "SY-WBB", "tempAvg");
  c.rq.Triples[1].base = kToken;
  retrieve(GetWxStation, c);
  EXPECT_EQ(c.cache.RetrievalText,
            "Date_Time,tempAvg, a, b\nZ\t2024-06-04 10:00\t70.0\t \t \nZ\t2024-06-04 10:08\t72.0\t \t \n"
            "Z\t2024-06-05 09:08\t73.0\t \t \n");
  EXPECT_EQ(logged().back(),
            "SY-WBB rows from 2024-06-06 10:09 on are more than 23 hours after the last kept row and were "
            "left out.");
}

TEST_F(WxStation, ARefusedSynopticServiceGivesNoDataFound) {
  int port = 0;
  {
    testing::LoopbackHttpServer gone;
    port = gone.port();
  }
  s.retrieval.ServerSettings["Synoptic"] = "http://127.0.0.1:" + std::to_string(port);
  testing::ServiceCall c = etCall();
  retrieve(GetWxStation, c);
  EXPECT_EQ(c.rp.Error, "No data found");
  EXPECT_TRUE(s.run.InternetFailed);
}

TEST_F(WxStation, MesoWestAsksEachDayAndKeepsEachRowOnce) {
  testing::ServiceCall c = call(27, "MW-WBB", "tempAvg");
  retrieve(GetWxStation, c);
  EXPECT_EQ(c.rp.Error, "");
  EXPECT_EQ(http.targets(),
            (std::vector<std::string>{
                "/cgi-bin/droman/station_dl_output.cgi?stn=WBB&unit=0&time=LOCAL&day1=04&month1=06&"
                "year1=2024&hour1=24&output=csv",
                "/cgi-bin/droman/station_dl_output.cgi?stn=WBB&unit=0&time=LOCAL&day1=05&month1=06&"
                "year1=2024&hour1=24&output=csv"}));
  // Both days got the same fixture: its rows once, oldest first.
  const std::vector<std::string> l = lines(c.cache.RetrievalText);
  EXPECT_EQ(
      l[0],
      "DATE,TMZN,tempAvg,humidityAvg,windspeedAvg,winddirAvg,precipTotal_PREC,solarRadiationHigh, a, b");
  EXPECT_EQ(l[1], "Z\t06-04-2024 01:00\tMDT\t66.0\t33\t3.5\t10\t0.00\t0\t \t \t \t ");
  EXPECT_EQ(l.size(), 5u);
  EXPECT_EQ(c.rp.ValueColumns[0], 3);

  // No day has rows.
  http.routeText("/cgi-bin/droman/station_dl_output.cgi", "");
  testing::ServiceCall empty = call(27, "MW-WBB", "tempAvg");
  retrieve(GetWxStation, empty);
  EXPECT_EQ(empty.rp.Error, "No data found");
}

TEST_F(WxStation, ReuseMatchesExactNamesAndReprocessesEtFromTheFirstValueLine) {
  testing::ServiceCall first = call(29, "SY-WBB", "precipTotal");
  first.rq.Triples[1].base = kToken;
  retrieve(GetWxStation, first);
  EXPECT_EQ(first.rp.ValueColumns[0], 6);  // containment: precipTotal_one_hour

  testing::ServiceCall again = call(29, "SY-WBB", "precipTotal");
  again.cache.RetrievalText = first.cache.RetrievalText;
  http.clearRequests();
  retrieve(GetWxStation, again);
  EXPECT_EQ(again.rp.ValueColumns[0], 0);  // equality in reuse
  EXPECT_EQ(again.cache.RetrievalText, first.cache.RetrievalText);
  EXPECT_TRUE(http.targets().empty());

  testing::ServiceCall et = etCall();
  et.cache.RetrievalText = first.cache.RetrievalText;
  retrieve(GetWxStation, et);
  EXPECT_TRUE(http.targets().empty());
  const std::vector<std::string> l = lines(et.cache.RetrievalText);
  EXPECT_EQ(l[0], lines(first.cache.RetrievalText)[0]);
  // The earlier text's value lines are carried over from the first (00:00) on.
  const std::vector<std::string> earlier = lines(first.cache.RetrievalText);
  EXPECT_EQ(vb::Left(earlier[1], 19), "Z\t2024-06-04 00:00\t");
  EXPECT_EQ(vb::Left(l[1], 19), "Z\t2024-06-04 00:00\t");
  EXPECT_EQ(l.size(), earlier.size());
  EXPECT_EQ(et.rp.ValueColumns[4], 9);
}

// Each UTC row with the offset in force at its own time, not the one of the machine's "now": the
// same June rows read while the clock stands in January (and an ET line's daylight flag, hour by
// hour, in a window across the change to daylight time).
TEST_F(WxStation, AsosRowsAndEtHoursTakeTheOffsetOfTheirOwnTime) {
  t.clock.set(vb::DateSerial(2025, 1, 15) + 0.5);
  testing::ServiceCall c = call(1, "KSFO", "tmpf");
  retrieve(GetWxStation, c);
  EXPECT_EQ(c.rp.Error, "");
  const std::vector<std::string> l = lines(c.cache.RetrievalText);
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(vb::Left(l[1], 19), "Z\t2024/06/04 00:56\t");

  // An ET line over a reply of UTC rows across 10 March 2024: the hours before 02:00 PST are
  // standard time, those after it daylight time.
  std::vector<std::pair<std::string, bool>> seen;
  s.services.hourlyEt = std::make_shared<HourlyEtProbe>([&](const EtHourRow& row) {
    seen.emplace_back(row.fields.empty() ? std::string() : row.fields[0], row.Daylight);
    return std::optional<std::string>("0.01");
  });
  http.routeText(
      "/v2/stations/timeseries",
      "Station_ID,Date_Time,air_temp_set_1,relative_humidity_set_1,wind_speed_set_1,solar_radiation_set_1\n"
      ",,Fahrenheit,%,Miles/hour,W/m**2\n"
      "WBB,2024-03-10T08:00:00Z,40.0,80,3.0,0.0\n"
      "WBB,2024-03-10T09:00:00Z,39.0,81,3.0,0.0\n"
      "WBB,2024-03-10T10:00:00Z,38.0,82,3.0,0.0\n"
      "WBB,2024-03-10T11:00:00Z,37.0,83,3.0,0.0\n");
  s.run.RunDateTime = vb::DateSerial(2024, 3, 10) + 0.5;
  s.run.RunDay = static_cast<int32_t>(vb::DateSerial(2024, 3, 10));
  testing::ServiceCall et = etCall();
  et.rq.DayCount = 0;
  retrieve(GetWxStation, et);
  EXPECT_EQ(et.rp.Error, "");
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"2024-03-10 00:00", false},
                                                             {"2024-03-10 01:00", false},
                                                             {"2024-03-10 03:00", true},
                                                             {"2024-03-10 04:00", true}}));
}

// A Synoptic row is an instant: UTC as the API is asked ("Z"), or with the station's offset; on
// the program's clock it is the same moment. The unit line names the units of its columns: those
// the program converts go to the gate with the value line's field (the table's column and 1).
TEST_F(WxStation, SynopticRowsAreInstantsAndTheUnitLineNamesTheColumnsUnits) {
  s.retrieval.own.of<SynopticState>().Token = kToken;
  const std::string reply =
      "# STATION: WBB\n"
      "Station_ID,Date_Time,air_temp_set_1,relative_humidity_set_1,wind_speed_set_1,precip_accum_one_hour_"
      "set_1\n"
      ",,Celsius,%,m/s,Millimeters\n"
      "WBB,2024-06-04T07:00:00Z,20.0,30.0,2.0,0.0\n"
      "WBB,2024-06-04T02:00:00-0600,21.0,29.0,2.5,0.0\n";
  http.routeText("/v2/stations/timeseries", reply);
  testing::ServiceCall c = call(29, "SY-WBB", "tempAvg");
  retrieve(GetWxStation, c);
  ASSERT_EQ(c.rp.Error, "");
  // On a California clock: 07:00 UTC is 00:00 PDT, 02:00 MDT is 01:00 PDT.
  const std::vector<std::string> l = lines(c.cache.RetrievalText);
  ASSERT_GE(l.size(), 3u) << c.cache.RetrievalText;
  EXPECT_EQ(vb::Left(l[1], 19), "Z\t2024-06-04 00:00\t");
  EXPECT_EQ(vb::Left(l[2], 19), "Z\t2024-06-04 01:00\t");
  EXPECT_EQ(c.rp.ValueColumns[0], 2);
  ASSERT_NE(unitOf(c.rp.Units, 2), nullptr);
  EXPECT_EQ(*unitOf(c.rp.Units, 2), "Celsius");
  EXPECT_EQ(*unitOf(c.rp.Units, 4), "m/s");
  EXPECT_EQ(*unitOf(c.rp.Units, 5), "Millimeters");
  ASSERT_NE(unitOf(c.rp.Units, 3), nullptr);  // every unit the reply names, for the gate to judge
  EXPECT_EQ(*unitOf(c.rp.Units, 3), "%");
  // Another line of the station reuses the text and its units.
  testing::ServiceCall wind = call(29, "SY-WBB", "windspeedAvg");
  wind.cache = c.cache;
  retrieve(GetWxStation, wind);
  EXPECT_EQ(http.targets().size(), 1u);
  EXPECT_EQ(wind.rp.ValueColumns[0], 4);
  ASSERT_NE(unitOf(wind.rp.Units, 4), nullptr);
  EXPECT_EQ(*unitOf(wind.rp.Units, 4), "m/s");
}

TEST(WxDailyColumns, HeadersGiveTheColumnAndItsMaximumMeanAndMinimum) {
  struct Case {
    const char* header;
    const char* parameter;
    int16_t column;
    std::array<int16_t, 3> daily;
  } cases[] = {
      {"Date,Max TemperatureF,Mean TemperatureF,Min TemperatureF", "TemperatureF", 2, {2, 3, 4}},
      {"Date,TemperatureHighF,TemperatureAvgF,TemperatureLowF", "TemperatureF", 2, {2, 3, 4}},
      {"Date,Humidity,Max TemperatureF", "TemperatureF", 3, {3, 0, 0}},
      {"Date,Wind,PrecipitationSumIn", "PrecipitationSumIn", 3, {0, 0, 0}},
      {"Date,Wind,dailyrain", "PrecipTotal", 0, {0, 0, 0}},
  };
  for (const Case& k : cases) {
    std::vector<int16_t> columns(2, 0);
    std::array<int16_t, 3> daily{};
    wxDailyColumns(k.header, k.parameter, {k.parameter}, 0, columns, daily);
    EXPECT_EQ(columns[0], k.column) << k.header;
    EXPECT_EQ(daily, k.daily) << k.header;
  }
}

TEST_F(WxStation, DailyHistoryKeepsTheRowsOfTheDateWindow) {
  http.route("/history/airport/KSFO/2024/05/01/CustomHistory.html", "weather/daily_airport.csv");
  // Lines of the station in a history run from 2024-05-01 to 2024-05-03.
  const auto daily = [&](const std::string& station, const std::string& parameter) {
    testing::ServiceCall line = call(1, station, parameter);
    line.rq.History = {"2024-05-01 00:00", "2024-05-03 00:00"};
    return line;
  };
  testing::ServiceCall c = daily("KSFO", "TemperatureF");
  retrieve(GetWxDaily, c);
  EXPECT_EQ(c.rp.Error, "");
  EXPECT_EQ(http.targets(),
            std::vector<std::string>{
                "/history/airport/KSFO/2024/05/01/CustomHistory.html?dayend=3&monthend=5&yearend=2024&"
                "format=1"});
  EXPECT_EQ(
      c.cache.RetrievalText,
      "Date,Max TemperatureF,Mean TemperatureF,Min TemperatureF,PrecipitationSumIn,WindDirectionDegrees\n"
      "Z\t2024-05-01\t71\t60\t49\t0.00\t270\nZ\t2024-05-02\t68\t59\t50\t0.12\t250\n"
      "Z\t2024-05-03\t66\t58\t50\t0.40\t240\n");
  EXPECT_EQ(c.rp.DailyColumns, (std::array<int16_t, 3>{2, 3, 4}));

  // The next line of the station reuses the text: no request, its own column.
  http.clearRequests();
  testing::ServiceCall again = daily("KSFO", "PrecipitationSumIn");
  again.cache.RetrievalText = c.cache.RetrievalText;
  retrieve(GetWxDaily, again);
  EXPECT_TRUE(http.targets().empty());
  EXPECT_EQ(again.cache.RetrievalText, c.cache.RetrievalText);
  EXPECT_EQ(again.rp.ValueColumns[0], 5);
  EXPECT_EQ(again.rp.DailyColumns, (std::array<int16_t, 3>{0, 0, 0}));

  // A personal station, metric; a reply without a header; a direction line asks nothing.
  s.setup.MetricUnits = true;
  http.clearRequests();
  testing::ServiceCall pws = daily("KCASANFR123", "TemperatureF");
  retrieve(GetWxDaily, pws);
  EXPECT_EQ(http.targets(),
            std::vector<std::string>{
                "/weatherstation/WXDailyHistory.asp?ID=KCASANFR123&graphspan=custom&month=5&day=1&"
                "year=2024&monthend=5&dayend=3&yearend=2024&format=1&units=metric"});
  EXPECT_EQ(pws.rp.Error, "WU dailys not found.");
  http.clearRequests();
  testing::ServiceCall dir = daily("KSFO", "WindDirectionDegrees");
  retrieve(GetWxDaily, dir);
  EXPECT_TRUE(http.targets().empty());
  EXPECT_EQ(dir.rp.Error, "");
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST_F(WxStation, MadisHistoryLinesReadTheStationFromTheLocalHistory) {
  testing::writeFile(
      t.folder / "My5DayMadis.txt",
      "gz 06-04-2024 14:00 GMT > 06-04-2024 07:00 local\n"
      "KSLC      ,2024/06/04,14:00,OTHER - MTR, ,270.15,V,55.0,V,101800,Z,280.15,V,270,V,3.1,V,0,Z, ,Z,"
      "350,Z,86000,Z,KSLC,b\r\n\n");
  testing::ServiceCall c = call(31, "MA-KSLC", "tempAvg");
  retrieve(GetWxStation, c);
  EXPECT_EQ(c.rp.Error, "");
  EXPECT_TRUE(http.targets().empty());
  EXPECT_EQ(c.rp.ValueColumns[0], 11);
  const std::vector<std::string> l = lines(c.cache.RetrievalText);
  ASSERT_EQ(l.size(), 3u) << c.cache.RetrievalText;
  EXPECT_EQ(vb::Split(l[1], "\t").at(11), "44.6");
  EXPECT_EQ(vb::Split(l[1], "\t").at(1), "2024-06-04 07:00");
}

TEST_F(WxStation, PersonalStationPagesOfEitherFormGiveTheirRows) {
  for (const auto& [page, temperature] : std::vector<std::pair<std::string, std::string>>{
           {"weather/pws_json.html", "66"}, {"weather/pws_table.html", "66.0"}}) {
    http.route("/dashboard/pws/KCASANFR123/table/2024-06-04/2024-06-04/daily", page);
    testing::ServiceCall c = call(1, "KCASANFR123", "tempAvg");
    retrieve(GetWxStation, c);
    EXPECT_EQ(c.rp.Error, "") << page;
    const std::vector<std::string> l = lines(c.cache.RetrievalText);
    ASSERT_EQ(l.size(), 4u) << c.cache.RetrievalText;
    const std::vector<std::string> row = vb::Split(l[2], "\t");
    EXPECT_EQ(row.at(static_cast<std::size_t>(c.rp.ValueColumns[0])), temperature) << page;
  }
}

TEST_F(WxStation, MeasuredSolarIsTurnedToLangleysOnlyInImperialUnits) {
  ZoneGuard utah("America/Denver");  // the station's own clock
  for (const bool metric : {false, true}) {
    s.setup.MetricUnits = metric;
    testing::ServiceCall c = etCall();
    retrieve(GetWxStation, c);
    const std::vector<std::string> l = lines(c.cache.RetrievalText);
    ASSERT_GE(l.size(), 6u);
    EXPECT_EQ(vb::Split(l[5], "\t").at(5), metric ? "850.0" : "1755") << metric;
  }
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST(MadisBox, TheCornersComeOutSouthWestFirstWhateverTheOrder) {
  using Box = std::array<double, 4>;
  EXPECT_EQ(madisBox("40, -110, 38, -112"), (Box{38, -112, 40, -110}));
  EXPECT_EQ(madisBox(" 38,-112,40,-110"), (Box{38, -112, 40, -110}));
  EXPECT_THROW(madisBox("38,-112,40"), vb::Error);
  EXPECT_THROW(madisBox("38,-112,40,-110&x=1"), vb::Error);
}

TEST_F(WxStation, MadisLinesAskTheCgiOnlyInBatchWithBaseThreeAndNeedAFullReply) {
  s.retrieval.ServerSettings[kMadisService] = http.base();
  http.routeText("/madisPublic1/cgi-bin/madisXmlPublicDir", "<PRE>\nshort</PRE>");
  testing::ServiceCall c = call(30, "MADIS", "PCPTOTL");
  c.rq.Triples[1].base = "2";
  c.rq.Triples[1].shift = "40,-110,38,-112";
  s.run.BatchMode = true;
  retrieve(GetMadis, c);
  // Other bases fetch the hourly files (13:15 PDT is 20:15 UTC; one hour back with base1 2).
  EXPECT_EQ(c.rp.Error, "MADIS No gz zip data available for 20240605_1900.gz");
  ASSERT_EQ(http.targets().size(), 1u);
  EXPECT_EQ(http.targets()[0], "/madisPublic1/data/LDAD/mesonet/netCDF/20240605_1900.gz");
  http.clearRequests();
  c.rq.Triples[1].base = "3";
  retrieve(GetMadis, c);
  EXPECT_EQ(c.rp.Error, "MADIS No html batch data found or internet down.");
  EXPECT_EQ(http.targets().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(t.folder / "My5DayMadis.txt"));
  c.rq.Triples[1].shift = "40,-110";
  retrieve(GetMadis, c);
  EXPECT_EQ(c.rp.Error, "MADIS Subscript out of range");
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

const std::string kWuKey = "e1f10a1e78da46f5b10a1e78da96f525";

// The weather table's rows as numbers (a value that is no number as its text), field by field.
std::vector<std::vector<std::string>> tableFields(const std::string& table, std::size_t skipField) {
  std::vector<std::vector<std::string>> rows;
  const std::vector<std::string> lines = vb::Split(table, "\n");
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::vector<std::string> out;
    const std::vector<std::string> f = vb::Split(lines[i], ",");
    for (std::size_t k = 0; k < f.size(); ++k) {
      if (k == skipField) continue;
      const std::string t = vb::Trim(f[k]);
      out.push_back(k == 0 || t.empty() || !std::isdigit(static_cast<unsigned char>(t.back()))
                        ? t
                        : vb::CStr(vb::Val(t)));
    }
    rows.push_back(out);
  }
  return rows;
}

TEST(PwsApi, TheObservationsGiveTheDashboardTablesColumnsAndReadings) {
  ZoneGuard california("America/Los_Angeles");  // the station's own clock: its times as the table gave them
  // The same two readings as the dashboard table fixture, newest first as a reply may list them.
  const std::string api = readFile(testing::fixturesFolder() / "weather/pws_api_1day.json");
  const WxPageText t = pwsObservationsTable(api);
  ASSERT_EQ(t.formError, "");
  std::string page = readFile(testing::fixturesFolder() / "weather/pws_table.html"), error;
  wunderScrape20250325("KCASANFR123", page, error);
  ASSERT_EQ(error, "");
  // The same header; the same readings but the wind's direction, which the table gave as a compass
  // point and the API gives in degrees.
  EXPECT_EQ(vb::Split(t.text, "\n").at(1), vb::Split(page, "\n").at(1));
  EXPECT_EQ(tableFields(t.text, 4), tableFields(page, 4));
  EXPECT_EQ(vb::Split(vb::Split(t.text, "\n").at(2), ",").at(4), "248");

  EXPECT_EQ(pwsObservationsTable("").text, "");
  EXPECT_EQ(pwsObservationsTable("").formError, "");
  for (const std::string& reply : {page, std::string("{\"errors\":[{\"error\":{\"code\":\"CDN-0001\"}}]}")}) {
    const WxPageText bad = pwsObservationsTable(reply);
    EXPECT_EQ(bad.text, "");
    EXPECT_NE(bad.formError.find("is not the PWS API's JSON"), std::string::npos) << bad.formError;
  }
}

// An observation's time is its "obsTimeUtc": "obsTimeLocal" is the station's wall clock, which a
// machine in another zone would store hours off. The unit block's key names the units of the
// temperatures, speeds and precipitation.
TEST(PwsApi, ObservationsAreDatedByTheirUtcTimeAndTheBlockNamesTheUnits) {
  const std::string api = readFile(testing::fixturesFolder() / "weather/pws_api_1day.json");
  {
    ZoneGuard denver("America/Denver");
    const WxPageText t = pwsObservationsTable(api);
    ASSERT_EQ(t.formError, "");
    // 07:04:57Z and 20:09:41Z: 01:04 and 14:09 in Denver (00:04 and 13:09 in San Francisco).
    EXPECT_EQ(vb::Left(vb::Split(t.text, "\n").at(2), 17), "2024/06/04 01:04,");
    EXPECT_EQ(vb::Left(vb::Split(t.text, "\n").at(3), 17), "2024/06/04 14:09,");
    EXPECT_EQ(t.units,
              (std::vector<std::pair<int, std::string>>{
                  {1, "degF"}, {2, "degF"}, {5, "mph"}, {6, "mph"}, {7, "inHg"}, {8, "in/h"}, {9, "in"}}));
  }
  {
    // Without "obsTimeUtc" the local time is read in the station's zone ("tz").
    ZoneGuard utc("UTC");
    const std::string local =
        "{\"observations\":[{\"tz\":\"America/Los_Angeles\",\"obsTimeLocal\":\"2024-06-04 13:09:41\","
        "\"humidityAvg\":56,\"metric\":{\"tempAvg\":18.9}}]}";
    const WxPageText t = pwsObservationsTable(local);
    EXPECT_EQ(vb::Left(vb::Split(t.text, "\n").at(2), 22), "2024/06/04 20:09,18.9,");
    EXPECT_EQ(t.units.front(), (std::pair<int, std::string>{1, "degC"}));
  }
}

TEST_F(WxStation, PersonalStationsReadTheKeyedApiWhichTheKeyNeverLeaves) {
  s.retrieval.own.of<WundergroundState>().PagesRoad = false;
  // Without a key: no request, and the line says where to get one.
  testing::ServiceCall none = call(1, "KCASANFR123", "tempAvg");
  retrieve(GetWxStation, none);
  EXPECT_EQ(none.rp.Error,
            "Wunderground needs an account: see the README's services table (\"Wunderground API Key=\" is "
            "not given)");
  EXPECT_TRUE(http.targets().empty());

  s.retrieval.own.of<WundergroundState>().ApiKey = kWuKey;
  http.route("/v2/pws/history/hourly", "weather/pws_api_1day.json");
  http.route("/v2/pws/observations/all/1day", "weather/pws_api_1day.json");
  http.route("/dashboard/pws/KCASANFR123/table/2024-06-04/2024-06-04/daily", "weather/pws_table.html");
  // The user asks for a copy of the next download (the airports' service, whose downloads are
  // never copied, is elsewhere here).
  s.settings.writeDownloadCopy = true;
  s.retrieval.ServerSettings[kIowaMesonetService] = "http://localhost:1";
  testing::ServiceCall c = call(1, "KCASANFR123", "tempAvg");
  retrieve(GetWxStation, c);
  ASSERT_EQ(c.rp.Error, "");
  const std::string copy = readFile(t.folder / "download.txt");
  EXPECT_NE(copy.find("&apiKey=***&date=20240604"), std::string::npos) << vb::Left(copy, 300);
  EXPECT_EQ(copy.find(kWuKey), std::string::npos);
  // The window's first day is before the run's: its hourly history.
  EXPECT_EQ(http.targets(),
            std::vector<std::string>{"/v2/pws/history/hourly?stationId=KCASANFR123&format=json&units=e&"
                                     "numericPrecision=decimal&apiKey=" +
                                     kWuKey + "&date=20240604"});
  // The rows the table road gives for the same readings.
  s.retrieval.own.of<WundergroundState>().PagesRoad = true;
  testing::ServiceCall pages = call(1, "KCASANFR123", "tempAvg");
  retrieve(GetWxStation, pages);
  ASSERT_EQ(pages.rp.Error, "");
  EXPECT_EQ(c.rp.ValueColumns, pages.rp.ValueColumns);
  const auto temperatures = [](const testing::ServiceCall& k) {
    std::vector<std::string> out;
    for (const std::string& l : vb::Split(k.cache.RetrievalText, "\n"))
      if (vb::Left(l, 2) == "Z\t")
        out.push_back(
            vb::Split(l, "\t").at(1) + " " +
            vb::CStr(vb::Val(vb::Split(l, "\t").at(static_cast<std::size_t>(k.rp.ValueColumns[0])))));
    return out;
  };
  EXPECT_EQ(temperatures(c), temperatures(pages));
  EXPECT_EQ(temperatures(c).size(), 2u);

  // The run's own day: its observations. A refused key and a reply of another form fail the line.
  s.retrieval.own.of<WundergroundState>().PagesRoad = false;
  http.clearRequests();
  testing::ServiceCall today = call(1, "KCASANFR123", "tempAvg");
  today.rq.DayCount = 0;
  retrieve(GetWxStation, today);
  EXPECT_EQ(http.targets().at(0).rfind("/v2/pws/observations/all/1day?stationId=KCASANFR123&", 0), 0u);
  http.routeText("/v2/pws/history/hourly", "{\"errors\":[{\"error\":{\"code\":\"CDN-0001\"}}]}", 401);
  testing::ServiceCall refused = call(1, "KCASANFR123", "tempAvg");
  retrieve(GetWxStation, refused);
  EXPECT_EQ(refused.rp.Error.rfind("Wunderground did not accept \"Wunderground API Key=\" (HTTP 401)", 0), 0u)
      << refused.rp.Error;
  http.route("/v2/pws/history/hourly", "weather/pws_table.html");
  testing::ServiceCall other = call(1, "KCASANFR123", "tempAvg");
  retrieve(GetWxStation, other);
  EXPECT_NE(other.rp.Error.find("is not the PWS API's JSON"), std::string::npos) << other.rp.Error;
  EXPECT_EQ(other.cache.RetrievalText, "");
  // The road is said once; the key is in no logged line.
  int said = 0;
  for (const std::string& line : logged()) {
    said += line.rfind("Personal weather station lines read the keyed PWS API", 0) == 0;
    EXPECT_EQ(line.find(kWuKey), std::string::npos) << line;
  }
  EXPECT_EQ(said, 1);
}

TEST_F(WxStation, DailyValuesOfPersonalStationsAndAirportsAfterTheirPagesWent) {
  s.retrieval.own.of<WundergroundState>().PagesRoad = false;
  s.retrieval.own.of<WundergroundState>().ApiKey = kWuKey;
  const auto daily = [&](const std::string& station, const std::string& parameter, const char* end) {
    testing::ServiceCall line = call(1, station, parameter);
    line.rq.History = {"2024-05-01 00:00", end};
    return line;
  };
  // A personal station: one daily summary a day of the window, read as the daily history's rows.
  http.route("/v2/pws/history/daily", "weather/pws_api_daily.json");
  testing::ServiceCall pws = daily("KCASANFR123", "TemperatureF", "2024-05-01 00:00");
  retrieve(GetWxDaily, pws);
  ASSERT_EQ(pws.rp.Error, "");
  EXPECT_EQ(http.targets(),
            std::vector<std::string>{"/v2/pws/history/daily?stationId=KCASANFR123&format=json&"
                                     "units=e&numericPrecision=decimal&apiKey=" +
                                     kWuKey + "&date=20240501"});
  // The page's own header and the row of the same readings give the same columns and values.
  const std::string page =
      "\nDate,TemperatureHighF,TemperatureAvgF,TemperatureLowF,DewpointHighF,DewpointAvgF,DewpointLowF,"
      "HumidityHigh,HumidityAvg,HumidityLow,PressureMaxIn,PressureMinIn,WindSpeedMaxMPH,WindSpeedAvgMPH,"
      "GustSpeedMaxMPH,PrecipitationSumIn\n2024-05-01,71.2,60.4,49.1,53.0,50.1,46.2,93,72,51,30.02,29.95,14."
      "0,"
      "4.2,21.0,0.12\n";
  s.retrieval.own.of<WundergroundState>().PagesRoad = true;
  http.routeText("/weatherstation/WXDailyHistory.asp", page);
  testing::ServiceCall old = daily("KCASANFR123", "TemperatureF", "2024-05-01 00:00");
  retrieve(GetWxDaily, old);
  ASSERT_EQ(old.rp.Error, "");
  EXPECT_EQ(pws.rp.ValueColumns, old.rp.ValueColumns);
  EXPECT_EQ(pws.rp.DailyColumns, old.rp.DailyColumns);
  EXPECT_EQ(pws.rp.DailyColumns, (std::array<int16_t, 3>{2, 3, 4}));
  EXPECT_EQ(tableFields("\n" + vb::Replace(pws.cache.RetrievalText, "\t", ","), 99),
            tableFields("\n" + vb::Replace(old.cache.RetrievalText, "\t", ","), 99));

  // An airport: the Iowa Mesonet's observations summed up by local day (UTC less seven hours).
  s.retrieval.own.of<WundergroundState>().PagesRoad = false;
  http.clearRequests();
  testing::ServiceCall airport = daily("KSFO", "TemperatureF", "2024-06-05 00:00");
  airport.rq.History = {"2024-06-04 00:00", "2024-06-05 00:00"};
  retrieve(GetWxDaily, airport);
  ASSERT_EQ(airport.rp.Error, "");
  EXPECT_EQ(http.targets().at(0).rfind("/cgi-bin/request/asos.py?station=SFO&data=tmpf&", 0), 0u);
  EXPECT_NE(http.targets().at(0).find("&year1=2024&month1=06&day1=04&year2=2024&month2=06&day2=07&"),
            std::string::npos)
      << http.targets().at(0);
  const std::vector<std::string> rows = vb::Split(airport.cache.RetrievalText, "\n");
  ASSERT_EQ(rows.size(), 4u) << airport.cache.RetrievalText;
  // 4 June: 57, 56 and 63 F; dew points 50, 50, 51; humidity 77.43, 80.2, 65.21; 1013.4, 1013.6
  // and 1012.9 hPa; 10, 9 and 16 mph from 270, 270 and 290 degrees; no rain.
  EXPECT_EQ(rows[1],
            "Z\t2024-06-04\t63\t59\t56\t51\t50\t50\t80\t74\t65\t29.93\t29.92\t29.91\t10\t10\t10\t16\t12\t\t0"
            "\t\t\t277");
  EXPECT_EQ(vb::Split(rows[2], "\t").at(1), "2024-06-05");
  EXPECT_EQ(airport.rp.DailyColumns, (std::array<int16_t, 3>{2, 3, 4}));
  int said = 0;
  for (const std::string& line : logged()) said += line.rfind("Wunderground airport lines read", 0) == 0;
  EXPECT_EQ(said, 1);
}

// The API's wind directions are degrees; the table's were compass points. A wind-direction line
// read as compass words would turn 320 into no direction.
TEST_F(WxStation, PersonalStationWindDirectionsOfTheApiAreReadAsDegrees) {
  s.retrieval.own.of<WundergroundState>().ApiKey = kWuKey;
  http.route("/v2/pws/history/hourly", "weather/pws_api_1day.json");
  http.route("/dashboard/pws/KCASANFR123/table/2024-06-04/2024-06-04/daily", "weather/pws_table.html");
  for (const bool pagesRoad : {false, true}) {
    s.retrieval.own.of<WundergroundState>().PagesRoad = pagesRoad;
    testing::ServiceCall c = call(1, "KCASANFR123", "winddirAvg", 19);
    c.rq.WindDirSeries = c.rp.WindDirSeries = true;
    retrieve(GetWxStation, c);
    ASSERT_EQ(c.rp.Error, "");
    EXPECT_EQ(c.rp.WindDegrees, !pagesRoad) << "pages road " << pagesRoad;
    // A later line of the station reuses the download and reads it the same way.
    testing::ServiceCall again = call(1, "KCASANFR123", "winddirAvg", 19);
    again.rq.WindDirSeries = again.rp.WindDirSeries = true;
    again.cache = c.cache;
    retrieve(GetWxStation, again);
    EXPECT_EQ(again.rp.WindDegrees, !pagesRoad) << "pages road " << pagesRoad;
  }
}

TEST_F(WxStation, MesoWestLinesReadTheSynopticApiWithTheUsersToken) {
  ZoneGuard utah("America/Denver");  // the station's own clock
  s.retrieval.own.of<MesoWestState>().PagesRoad = false;
  // No token: nothing asked, and the line says a token is needed.
  testing::ServiceCall none = call(27, "MW-WBB", "tempAvg");
  none.rq.Triples[1].base = "12.5";
  retrieve(GetWxStation, none);
  EXPECT_EQ(none.rp.Error.rfind("\"MW-\" lines read the Synoptic API, which needs a token: see the README's "
                                "services table",
                                0),
            0u)
      << none.rp.Error;
  EXPECT_TRUE(http.targets().empty());

  s.retrieval.own.of<SynopticState>().Token = kToken;
  testing::ServiceCall c = call(27, "MW-WBB", "tempAvg");
  c.rq.Triples[1].base = "12.5";
  retrieve(GetWxStation, c);
  ASSERT_EQ(c.rp.Error, "");
  EXPECT_EQ(http.targets(),
            std::vector<std::string>{"/v2/stations/timeseries?stid=WBB&start=202406040600&"
                                     "end=202406060600&obtimezone=UTC&output=csv&units=english,"
                                     "speed%7Ckts&token=" +
                                     kToken});
  // The line's base1 is its own base value, not a token.
  EXPECT_EQ(c.rp.Triples[1].base, "12.5");
  // The rows an "SY-" line of the station gives.
  testing::ServiceCall sy = call(29, "SY-WBB", "tempAvg");
  retrieve(GetWxStation, sy);
  EXPECT_EQ(c.cache.RetrievalText, sy.cache.RetrievalText);
  EXPECT_EQ(c.rp.ValueColumns, sy.rp.ValueColumns);
  int said = 0;
  for (const std::string& line : logged()) said += line.rfind("\"MW-\" lines read the same stations", 0) == 0;
  EXPECT_EQ(said, 1);
}

}  // namespace
}  // namespace fw
