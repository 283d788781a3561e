// A service that is down or does not serve the station: every retriever of the snow-telemetry,
// Corps of Engineers, KiWIS, flood-warning and irrigation-network services hands back a text
// without value lines, and the run goes on.
#include "platform/vb/date.h"
#include "platform/vb/strings.h"
#include "retrieval/afws.h"
#include "retrieval/cimis.h"
#include "retrieval/coe.h"
#include "retrieval/kiwis.h"
#include "retrieval/retrieval_fixture.h"
#include "retrieval/snotel.h"
#include "session/services.h"

namespace fw {
namespace {

const int32_t kRunDay = static_cast<int32_t>(vb::DateSerial(2024, 6, 5));

class DataServiceFailures : public testing::RetrievalFixture {
 protected:
  DataServiceFailures() {
    s.run.RunDay = kRunDay;
    s.run.RunDateTime = kRunDay + 0.5;
    s.run.RealtimeMode = true;
    s.run.BatchMode = true;
  }
  // Each retriever once, with what it hands back.
  struct Outcome {
    std::string service, text, error;
    int16_t v;
  };
  std::vector<Outcome> callAll(const std::string& kiwisServer) {
    std::vector<Outcome> out;
    testing::ServiceCall c = call("927", "WTEQ");
    retrieve(GetSNOTEL, c);
    out.push_back({"SNOTEL", c.cache.RetrievalText, c.rp.Error, c.rp.ValueFieldIndex});
    c = call("COE-MKLK2", "Stage");
    retrieve(GetCOE, c);
    out.push_back({"COE", c.cache.RetrievalText, c.rp.Error, c.rp.ValueFieldIndex});
    c = call("KISTERS", "1,fw,secret");
    c.rq.ParameterCodes = {"1", "fw", "secret"};
    c.rq.SiteText = kiwisServer;
    retrieve(GetKiWIS, c);
    out.push_back({"KiWIS", c.cache.RetrievalText, c.rp.Error, c.rp.ValueFieldIndex});
    c = call("AFWS-ABCT2", "Flow");
    retrieve(GetAFWS, c);
    out.push_back({"AFWS", c.cache.RetrievalText, c.rp.Error, c.rp.ValueFieldIndex});
    c = call("CIMIS-999", "16");
    retrieve(GetCIMIS, c);
    out.push_back({"CIMIS", c.cache.RetrievalText, c.rp.Error, c.rp.ValueFieldIndex});
    return out;
  }
  // A real-time line of unit values at a site in Arizona.
  testing::ServiceCall call(const std::string& station, const std::string& parameter) {
    testing::ServiceCall c;
    c.rq.UnitValues = true;
    c.rq.SiteState = "AZ";
    c.rq.StationId = station;
    c.rq.ParameterCode = parameter;
    c.rq.ParameterCodes = {parameter};
    c.rq.ParameterCount = 0;
    c.rq.DayCount = 1;
    c.rq.FirstDay = kRunDay - 1;
    c.rq.LastDay = kRunDay;
    c.rq.ValueColumns = {0};
    return c;
  }
  // `snotelSays`: SNOTEL's error text (a 404 for the station says the service does not know it);
  // `cimisSays`: the start of CIMIS's (a file area without the station's file says which file).
  void expectNoValueLines(const std::vector<Outcome>& outcomes, const std::string& snotelSays = "",
                          const std::string& cimisSays = "") {
    const std::vector<Outcome> expected = {{"SNOTEL", "", snotelSays, 0},
                                           {"COE", "COE \t\n", "", 0},
                                           {"KiWIS", "1\n", "", 0},
                                           {"AFWS", "AFWS-ABCT2\n", "", 2},
                                           {"CIMIS", cimisSays.empty() ? "CIMIS...\n" : "", cimisSays, 0}};
    ASSERT_EQ(outcomes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].service);
      EXPECT_EQ(outcomes[i].text, expected[i].text);
      if (expected[i].service == std::string("CIMIS") && !cimisSays.empty())
        EXPECT_EQ(outcomes[i].error.rfind(cimisSays, 0), 0u) << outcomes[i].error;
      else
        EXPECT_EQ(outcomes[i].error, expected[i].error);
      EXPECT_EQ(outcomes[i].v, expected[i].v);
    }
    for (const std::string& line : logged()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
};

TEST_F(DataServiceFailures, AServiceThatIsDownGivesHeaderOnlyTextsAndLogsTheDownload) {
  int port = 0;
  {
    testing::LoopbackHttpServer gone;
    port = gone.port();
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  for (const ServiceServer& row : serviceServers()) s.retrieval.ServerSettings[row.service] = base;
  s.retrieval.ServerSettings[kCimisService] = "ftp://127.0.0.1:" + std::to_string(port);
  expectNoValueLines(callAll(base));
  // One line for each download that failed, and the flood-warning gauges' road, said once.
  EXPECT_EQ(logged().size(), 6u);
  for (const std::string& line : logged()) {
    if (line.rfind("AFWS lines read the NWPS gauge API", 0) == 0) continue;
    EXPECT_EQ(line.find("Internet open fail, service provider down: "), 0u) << line;
  }
}

TEST_F(DataServiceFailures, AStationTheServiceDoesNotServeGivesHeaderOnlyTexts) {
  // The HTTP server answers 404 pages; the FTP server has no such file.
  testing::LoopbackFtpServer ftp;
  if (!ftp.running()) GTEST_SKIP() << "python3 with pyftpdlib is needed for the FTP tests";
  s.retrieval.ServerSettings[kCimisService] = ftp.base();
  expectNoValueLines(
      callAll(http.base()),
      "No data retrieved. SNOTEL does not know station 927:AZ:SNTL (its report service answered 404 "
      "Not Found): check the line's station number and the state of its rsite row.",
      "CIMIS: no file pub2/hourly/hourly999.csv on the server");
  EXPECT_EQ(http.targets().size(), 4u);
  // The file area answered: it is not taken for down.
  EXPECT_FALSE(s.run.InternetFailed);
}

}  // namespace
}  // namespace fw
