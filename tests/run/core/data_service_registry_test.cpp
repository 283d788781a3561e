// A data service the program does not know, added through the registry alone: its keyword selects
// it, the setup file's keys fill its server and its own state, the dispatch calls it, and a batch
// run stores its values.
#include <gtest/gtest.h>

#include "platform/vb/format.h"
#include "retrieval/internet_session.h"
#include "retrieval/service_servers.h"
#include "retrieval/session_host.h"
#include "run/run_fixture.h"
#include "run/walk/classify_source.h"
#include "session/service_keys.h"
#include "setup/setup_writer.h"
#include "support/loopback_services.h"

namespace fw {
namespace {

constexpr double kDay1 = 45447;  // 06/04/2024; the run is on 06/05/2024 at 13:15
constexpr auto kTideGauge = static_cast<SourceType>(40);

// A tide gauge service: one reading an hour, as "yyyy-mm-dd hh:mm,feet" lines.
std::string tideReply() {
  std::string text;
  for (int h = 1; h <= 36; ++h)
    text += vb::Format(kDay1 + h / 24.0, "yyyy-mm-dd hh:mm") + "," + std::to_string(h) + "\n";
  return text;
}

// What the stand-in keeps: the datum its levels are asked in ("Tides Datum="), and its requests.
struct TideState : ServiceState {
  std::string Datum;
  int requests = 0;
};

// The stand-in's answer: its readings as retrieval text, date in field 1 and value in field 2.
void GetTides(ServiceContext& x, const SourceRequest& request, SourceReply& reply) {
  TideState& state = x.state.own.of<TideState>();
  ++state.requests;
  const std::string body = x.fetchText(serverBase(x.state, "Tides") + "/levels?station=" + request.StationId +
                                       "&datum=" + state.Datum);
  std::string text;
  for (const std::string& row : vb::Split(body, "\n")) {
    const std::vector<std::string> f = vb::Split(row, ",");
    if (f.size() == 2) text += "Z\t" + f[0] + "\t" + f[1] + "\n";
  }
  if (text.empty()) reply.Error = "No tides.";
  x.cache.RetrievalText = text;
}

DataService tideService() {
  return DataService{.type = kTideGauge,
                     .routine = "GetTides",
                     .keywords = {"TIDE-"},
                     .label = "Tides",
                     .icon = "File",
                     .dateIndex = 1,
                     .value = ValueFrom::Fixed,
                     .fixedValue = 2,
                     .errorFails = true,
                     .servers = {{"Tides", "https://tidesandcurrents.noaa.gov"}},
                     .keys = {serviceTextKey("Tides Datum=", &TideState::Datum)},
                     .retrieve = GetTides};
}

class DataServiceRegistry : public testing::RunFixture {
 protected:
  testing::LoopbackHttpServer http;
};

TEST_F(DataServiceRegistry, ANewServiceIsOneEntryAndABatchRunStoresItsValues) {
  // The registry line: everything else the service needs comes with its entry.
  s.services.data.put(tideService());
  setUp({"Write Dailys= True", "Write Hourly Avg= True", "Tides Server=" + http.base() + "/",
         "Tides Datum=MLLW"},
        {"TIDE-9414290; 1101; Stage; San Francisco; 0; 0; ", "09380000; 1102; Flow; Colorado R; 0; 0; "},
        {{"1101", 1, "ft", "stage"}, {"1102"}});
  s.services.internet = std::make_shared<NetInternetSession>([this] { t.ui.doEvents(); }, 10000);
  http.routeText("/levels", tideReply());
  s.settings.daysToRetrieve = "2";
  s.run.BatchMode = true;

  bool hms = false;
  EXPECT_EQ(classifySource(s.services.data, "TIDE-9414290", SourceType::Usgs, hms), kTideGauge);
  runstations(s);

  EXPECT_EQ(http.targets(), (std::vector<std::string>{"/levels?station=TIDE-9414290&datum=MLLW"}));
  EXPECT_EQ(s.retrieval.own.of<TideState>().requests, 1);
  EXPECT_GT(testing::countRows(hdb, "select * from rhour where datatype_site_id=1101"), 24);
  EXPECT_EQ(testing::countRows(hdb, "select * from rhour where datatype_site_id=1101 and value=36"), 1);
  EXPECT_GT(testing::countRows(hdb, "select * from rday where datatype_site_id=1101"), 0);
  // The gauge line after it goes to its own service as before.
  EXPECT_EQ(sources->calls, (std::vector<std::string>{"GetUSGS 09380000"}));
  EXPECT_TRUE(logHas("F I N I S H E D  0:00")) << testing::readFile(t.folder / "Flumewright_errlog.txt");
  // The setup file is written back with the service's keys, after the program's own.
  const std::string text = setupFileText(s, "");
  EXPECT_NE(text.find("\r\nTides Server=" + http.base() + "\r\nTides Datum=MLLW\r\n"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace fw
