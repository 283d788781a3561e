// libFuzzer targets for the service replies: any bytes a service sends, handed to its transform
// and to its retriever (through an internet session that answers every request with them), must
// give retrieval text or an error text; a crash, a sanitizer report, an exception that escapes, a
// hang or a huge allocation is a fault. The same program runs the targets of the files the program
// reads (file_targets.h). The environment variable FUZZ_TARGET names the target.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/program_parts.h"
#include "file_targets.h"
#include "platform/vb/error.h"
#include "platform/vb/textfile.h"
#include "retrieval/afws.h"
#include "retrieval/canada.h"
#include "retrieval/cdec.h"
#include "retrieval/cimis.h"
#include "retrieval/coe.h"
#include "retrieval/hydromet.h"
#include "retrieval/kiwis.h"
#include "retrieval/lower_colorado.h"
#include "retrieval/madis_history.h"
#include "retrieval/model_forecast.h"
#include "retrieval/point_forecast.h"
#include "retrieval/river_forecast.h"
#include "retrieval/session_host.h"
#include "retrieval/snotel.h"
#include "retrieval/snow_model.h"
#include "retrieval/usgs.h"
#include "retrieval/usgs_waterdata.h"
#include "retrieval/weather_columns.h"
#include "retrieval/weather_daily.h"
#include "retrieval/weather_station.h"
#include "session/services.h"
#include "session/session.h"

namespace fw {
namespace {

// 2024-06-05 13:15, the day the fixtures were recorded for.
constexpr double kNow = 45448.5520833333;
constexpr int32_t kRunDay = 45448;
// 2025-02-10 08:00, the forecast fixtures' time.
constexpr double kForecastNow = 45698 + 8.0 / 24;
constexpr int32_t kForecastDay = 45698;

// Every request is answered with the input, in pieces, as a server would send it.
class ReplyInternet : public InternetSession {
 public:
  explicit ReplyInternet(const std::string& body) : body_(body) {}
  std::unique_ptr<net::UrlHandle> openUrl(const std::string&, uint32_t) override {
    return std::make_unique<Handle>(body_);
  }

 private:
  struct Handle : net::UrlHandle {
    explicit Handle(const std::string& b) : body(b) {}
    net::ReadResult read(char* buffer, std::size_t size) override {
      const std::size_t n = std::min({size, body.size() - at, std::size_t{977}});
      std::memcpy(buffer, body.data() + at, n);
      at += n;
      return {true, n};
    }
    bool close() override { return true; }
    const std::string& body;
    std::size_t at = 0;
  };
  const std::string& body_;
};

std::filesystem::path& programFolder() {
  static std::filesystem::path folder;
  return folder;
}

// A batch session of a real-time run at kNow whose downloads all bring the reply.
struct ReplySession {
  explicit ReplySession(const std::string& reply) {
    joinProgramParts(s);
    s.services.internet = std::make_shared<ReplyInternet>(reply);
    s.errlog.setFallback(nullptr);
    s.errlog.setPath("/dev/null");
    s.run.BatchMode = true;
    s.run.RealtimeMode = true;
    s.run.RunDateTime = kNow;
    s.run.RunDay = kRunDay;
    s.run.UnitValues = true;
  }
  ScriptedUi ui;
  FixedClock clock{kNow};
  Session s{ui, clock, programFolder()};
};

// The request of a real-time line of unit values, as the run makes it.
SourceRequest lineRequest(const std::string& station, const std::string& parameter) {
  SourceRequest rq;
  rq.StationId = station;
  rq.ParameterCode = parameter;
  rq.ParameterCodes = {parameter};
  rq.ParameterCount = 0;
  rq.DayCount = 2;
  rq.FirstDay = kRunDay - 2;
  rq.LastDay = kRunDay;
  rq.UnitValues = true;
  rq.ValueColumns.assign(2, 0);
  return rq;
}

// Calls the service for the request over the session, as the run does.
void serve(Session& s, void (*service)(ServiceContext&, const SourceRequest&, SourceReply&),
           const SourceRequest& rq) {
  ReplyCache cache;
  SourceReply reply(rq);
  SessionServiceContext x(s, cache);
  service(*x, rq, reply);
}

// A transform's own errors (a row it cannot read) are answers too.
template <typename F>
void tolerated(F&& f) {
  try {
    f();
  } catch (const vb::Error&) {
  }
}

// A retriever must catch what it meets: nothing may escape it but what the run would report.
template <typename F>
void retrieve(const std::string& reply, F&& f) {
  ReplySession r(reply);
  try {
    f(r.s);
  } catch (const vb::Error&) {
  }
}

void usgs(const std::string& r) {
  tolerated([&] { usgsTransform(r, kRunDay - 1, false, false); });
  tolerated([&] { usgsTransform(r, kRunDay - 1, false, true); });
  tolerated([&] { usgsTransform(r, kRunDay - 1, true, false); });
  retrieve(r, [](Session& s) {
    s.retrieval.own.of<UsgsState>().NwisRoad = true;
    serve(s, GetUSGS, lineRequest("09380000", "60,65"));
  });
}

// The Water Data API's pages: the page read and turned into RDB text, and the retriever following
// the page's "next" links (each answered with the same page) with a key.
void waterData(const std::string& r) {
  tolerated([&] {
    const WaterDataPage page = readContinuousPage(r, "cfs");
    waterDataRdb("09380000", {"00060", "00065"}, {page.readings, page.readings});
  });
  tolerated([&] {
    WaterDataSet set;
    addWaterDataItems(readWaterDataItems(r, WaterDataCollection::Daily), "", "", set);
    std::vector<std::vector<WaterDataReading>> readings;
    for (const auto& [key, series] : set) readings.push_back(series.readings);
    waterDataDailyRdb("09380000", std::vector<std::string>(readings.size(), "00060"), readings);
  });
  retrieve(r, [](Session& s) {
    s.retrieval.own.of<UsgsState>().NwisRoad = false;
    s.retrieval.own.of<UsgsState>().ApiKey = "k3y";
    serve(s, GetUSGS, lineRequest("09380000", "60"));
  });
}

void cdec(const std::string& r) {
  tolerated([&] { cdecTransform(r, "ORO", "20", true); });
  tolerated([&] { cdecTransform(r, "ORO", "15", false); });
  retrieve(r, [](Session& s) { serve(s, GetCDEC, lineRequest("ORO", "20")); });
}

void hydromet(const std::string& r) {
  HydrometRead read;
  tolerated([&] { hydrometTransform(r, read); });
  read.WindRows = true;
  tolerated([&] { hydrometTransform(r, read); });
  read = HydrometRead{};
  read.WholeHours = true;
  read.FiveMinute = true;
  read.StopAt = kRunDay;
  tolerated([&] { hydrometTransform(r, read); });
  retrieve(r, [](Session& s) {
    SourceRequest rq = lineRequest("USBRGP-BOII", "OB,WS");
    rq.ParameterCodes = {"OB", "WS"};
    rq.ParameterCount = 1;
    serve(s, GetHydromet, rq);
  });
  retrieve(r, [](Session& s) { serve(s, GetHydromet, lineRequest("USBRPN-FALN,5", "wd")); });
}

void lowerColorado(const std::string& r) {
  tolerated([&] { lowerColoradoReport(r, "Davis Dam", "Release", kRunDay - 1); });
  tolerated([&] { lowerColoradoDatabase(r); });
  retrieve(r, [](Session& s) {
    s.retrieval.ServerSettings[kLowerColoradoReportKey] = "/lc/hourly.json";
    SourceRequest rq = lineRequest("USBRLC", "Release");
    rq.SiteText = "Davis Dam";
    serve(s, UsbrLC, rq);
    serve(s, UsbrLC, lineRequest("USBRLC-2100", "Elevation"));
  });
}

void canada(const std::string& r) {
  tolerated([&] { canadaTransform(r, true, canadaColumn("1"), kRunDay - 1, kRunDay); });
  tolerated([&] { canadaTransform(r, false, canadaColumn("46"), kRunDay - 1, kRunDay); });
  retrieve(r, [](Session& s) {
    SourceRequest rq = lineRequest("08MF005", "46");
    rq.SiteState = "BC";
    serve(s, GetCanada, rq);
  });
}

void snotel(const std::string& r) {
  bool report = false;
  tolerated([&] { snotelTransform(r, kRunDay - 1, report); });
  retrieve(r, [](Session& s) {
    SourceRequest rq = lineRequest("927", "WTEQ");
    rq.SiteState = "AZ";
    serve(s, GetSNOTEL, rq);
  });
}

void coe(const std::string& r) {
  tolerated([&] { coeTransform(r, "Stage", kRunDay - 1); });
  retrieve(r, [](Session& s) { serve(s, GetCOE, lineRequest("COE-MKLK2", "Wind Direction")); });
}

void kiwis(const std::string& r) {
  tolerated([&] { kiwisTransform(r, "12345042", kRunDay - 1, kRunDay); });
  retrieve(r, [](Session& s) {
    SourceRequest rq = lineRequest("KISTERS", "12345042,fw,secret");
    rq.ParameterCodes = {"12345042", "fw", "secret"};
    rq.SiteText = "http://127.0.0.1:1";
    serve(s, GetKiWIS, rq);
  });
}

void afws(const std::string& r) {
  tolerated([&] { afwsTransform(r, "AFWS-ABCT2", kRunDay - 3, kRunDay); });
  for (const char* parameter : {"Stage", "Flow", "PP"})
    tolerated([&] { afwsNwpsTransform(r, "AFWS-ABCT2", parameter, AfwsZone{-6, true}, kRunDay - 3); });
  retrieve(r, [](Session& s) { serve(s, GetAFWS, lineRequest("AFWS-ABCT2-CST", "Flow")); });
}

void cimis(const std::string& r) {
  CimisRows rows;
  rows.windowStart = kRunDay - 2;
  rows.runDay = kRunDay;
  rows.valueField = 6;
  tolerated([&] { cimisTransform(r, rows); });
  rows.hourly = false;
  rows.valueField = 8;
  tolerated([&] { cimisTransform(r, rows); });
  retrieve(r, [](Session& s) { serve(s, GetCIMIS, lineRequest("CIMIS-2", "16")); });
}

void nwps(const std::string& r) {
  ToProgramClock fromUtc(ServiceClock::utc());
  tolerated([&] { nwpsTransform(r, 1, kForecastNow, kForecastDay + 3, fromUtc); });
  tolerated([&] { nwpsTransform(r, 2, kForecastNow, kForecastDay + 3, fromUtc); });
}

void dwml(const std::string& r) {
  tolerated([&] {
    DwmlText t = dwmlTransform(r, 0, false, nullptr, 0, kForecastDay + 3);
    dwmlValueField(t.text.substr(0, t.text.find("\r\n")), 17, true);
  });
  retrieve(r, [](Session& s) {
    s.setup.MetricUnits = true;
    s.run.RunDateTime = kForecastNow;
    SourceRequest rq = lineRequest("FORECAST", "");
    rq.LastDay = kForecastDay;
    rq.ShiftAside = "38.5,-121.5,2";
    rq.DatatypeCode = 10;
    serve(s, GetNWSForecast, rq);
  });
}

void spotwx(const std::string& r) {
  for (const char* model : {"HRRR", "GFS", "RDPS"}) {
    tolerated([&] {
      ToProgramClock fromPage(ServiceClock::fixedOffset(-8 * 3600));
      const std::string rows = spotwxRows(r, model, 15, kForecastNow, kForecastDay, false, fromPage);
      spotwxExpand(rows, spotwxModel(model).header, 15, kForecastNow, kForecastDay);
    });
  }
  retrieve(r, [](Session& s) {
    s.run.RunDateTime = kForecastNow;
    SourceRequest rq = lineRequest("FORECAST-HRRR-15", "");
    rq.LastDay = kForecastDay;
    rq.DatatypeCode = 17;
    rq.Triples[1].shift = "38.5, -121.5";
    serve(s, Spotwx, rq);
  });
}

void snowcast(const std::string& r) {
  for (const char* dsid : {"1", "1,-23", "1,-17"}) {
    const SnowcastPage page = snowcastPage(dsid, 10);
    tolerated([&] { snowcastTransform(r, page, "CAB34", false, kRunDay - 1); });
  }
  retrieve(r, [](Session& s) {
    SourceRequest rq = lineRequest("SNOWCAST,CAB34", "");
    rq.DsidList = "10101,-23";
    rq.DatatypeCode = 10;
    serve(s, Snowcast, rq);
  });
}

void weatherStation(const std::string& r, SourceType type, const std::string& station,
                    const std::string& parameter) {
  retrieve(r, [&](Session& s) {
    SourceRequest rq = lineRequest(station, parameter);
    rq.Type = type;
    rq.Triples[1].base = "0123456789abcdef0123";
    serve(s, GetWxStation, rq);
  });
}

// Calls fn with a service context over the session.
template <typename F>
void inContext(Session& s, F&& fn) {
  ReplyCache cache;
  SessionServiceContext x(s, cache);
  fn(*x);
}

void synoptic(const std::string& r) {
  retrieve(r, [&](Session& s) {
    std::string text = r;
    inContext(s, [&](ServiceContext& x) { SynopticCols(x, text); });
  });
  weatherStation(r, SourceType::Synoptic, "SY-WBB", "air_temp");
}

void mesowest(const std::string& r) {
  retrieve(r, [&](Session& s) {
    std::string text = r;
    inContext(s, [&](ServiceContext& x) { MesoWestCols(x, text); });
  });
  weatherStation(r, SourceType::MesoWest, "MW-WBB", "precipTotal");
}

void wunderground(const std::string& r) {
  std::string text = r, error;
  tolerated([&] { wunderScrape20250325("KCASANFR123", text, error); });
  text = r;
  tolerated([&] { wunderScrape(1, "KCASANFR123", text, error); });
  weatherStation(r, SourceType::Weather, "KCASANFR123", "tempAvg");
  weatherStation(r, SourceType::Weather, "KSFO", "tmpf");
}

void weatherDaily(const std::string& r) {
  retrieve(r, [](Session& s) {
    SourceRequest rq = lineRequest("KSFO", "Mean TemperatureF");
    rq.History = {"2024-06-01", "2024-06-05"};
    rq.UnitValues = false;
    serve(s, GetWxDaily, rq);
  });
}

void madisHistory(const std::string& r) {
  retrieve(r, [&](Session& s) {
    vb::writeAllBytes(s.inProgramFolder(kMadisHistoryName), r);
    std::string table, error;
    inContext(s, [&](ServiceContext& x) { MadisRead(x, "KSLC", kRunDay - 1, kRunDay, table, error); });
  });
}

const std::map<std::string, std::function<void(const std::string&)>>& targets() {
  static std::map<std::string, std::function<void(const std::string&)>> all = {
      {"usgs", usgs},
      {"waterdata", waterData},
      {"cdec", cdec},
      {"hydromet", hydromet},
      {"lower_colorado", lowerColorado},
      {"canada", canada},
      {"snotel", snotel},
      {"coe", coe},
      {"kiwis", kiwis},
      {"afws", afws},
      {"cimis", cimis},
      {"nwps", nwps},
      {"dwml", dwml},
      {"spotwx", spotwx},
      {"snowcast", snowcast},
      {"synoptic", synoptic},
      {"mesowest", mesowest},
      {"wunderground", wunderground},
      {"weather_daily", weatherDaily},
      {"madis_history", madisHistory},
  };
  static const bool joined = [] {
    const auto& files = fileTargets([](const std::function<void(Session&)>& fn) {
      static const std::string noReply;  // the session keeps the reply it answers with
      ReplySession r(noReply);
      fn(r.s);
    });
    all.insert(files.begin(), files.end());
    return true;
  }();
  (void)joined;
  return all;
}

const std::function<void(const std::string&)>* chosen = nullptr;

}  // namespace
}  // namespace fw

namespace {

// The fuzzer's own paths made absolute, so that the process can work in its own folder: some
// retrievers write their copies into the current folder.
void absolutePaths(int* argc, char*** argv) {
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  for (int i = 0; i < *argc; ++i) {
    std::string a = (*argv)[i];
    for (const char* option : {"-artifact_prefix=", "-dict="}) {
      const std::string o = option;
      if (a.rfind(o, 0) == 0 && a.size() > o.size())
        a = o + std::filesystem::absolute(a.substr(o.size())).string() + (a.back() == '/' ? "/" : "");
    }
    if (i > 0 && !a.empty() && a[0] != '-') a = std::filesystem::absolute(a).string();
    args.push_back(a);
  }
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argv = pointers.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* name = std::getenv("FUZZ_TARGET");
  const auto& all = fw::targets();
  auto it = name ? all.find(name) : all.end();
  if (it == all.end()) {
    std::fprintf(stderr, "FUZZ_TARGET must name one of:");
    for (const auto& [n, f] : all) std::fprintf(stderr, " %s", n.c_str());
    std::fprintf(stderr, "\n");
    std::exit(2);
  }
  fw::chosen = &it->second;
  // The retrievers' copies and work files go to a folder of this process, removed at its end.
  // In memory where there is such a folder: the retrievers write their copies durably.
  std::string folder = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  folder += "/fw_reply_fuzz_XXXXXX";
  if (!::mkdtemp(folder.data())) std::exit(2);
  fw::programFolder() = folder;
  absolutePaths(argc, argv);
  if (::chdir(folder.c_str()) != 0) std::exit(2);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(fw::programFolder(), ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  (*fw::chosen)(reply);
  return 0;
}
