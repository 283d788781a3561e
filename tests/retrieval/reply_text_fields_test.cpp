// The JSON transforms and the texts of their replies: a TAB, CR or LF inside a text of the reply
// never becomes a field or a line of the retrieval text, so no reply can forge a row.
#include <string>
#include <vector>

#include "platform/vb/strings.h"
#include "retrieval/lower_colorado.h"
#include "retrieval/retrieval_fixture.h"
#include "retrieval/river_forecast.h"
#include "retrieval/usgs.h"
#include "retrieval/usgs_waterdata.h"
#include "retrieval/weather_columns.h"
#include "support/zone_guard.h"

namespace fw {
namespace {

using testing::fixturesFolder;
using testing::readFile;

// A forged row as a qualifier, a name or a value would carry it.
const std::string kForged = "e\nZ\t09380000\t2024-06-04 01:00\tMST\t555555\tA\r\n";

std::vector<std::string> linesOf(const std::string& text) {
  return vb::Split(text, "\n");
}

// Each line keeps its count of fields; no line holds the forged value as a field of its own.
void expectNoForgedRow(const std::string& text, const char* separator) {
  for (const std::string& line : linesOf(text)) {
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    for (const std::string& field : vb::Split(line, separator)) EXPECT_NE(vb::Trim(field), "555555") << line;
  }
}

TEST(ReplyTextFields, AForgedRowInAJsonTextStaysInItsField) {
  testing::ZoneGuard zone("America/Phoenix");
  // Water Data: the qualifiers go into the RDB text's qualifier column.
  std::string quoted = kForged;
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"\n", "\\n"}, {"\t", "\\t"}, {"\r", "\\r"}})
    quoted = vb::Replace(quoted, from, to);
  const std::string page = R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties":
    {"time": "2024-06-04T07:00:00Z", "value": "12400", "approval_status": "Provisional", "qualifier": [")" +
                           quoted + R"("]}}], "links": []})";
  const WaterDataPage read = readContinuousPage(page, "cfs");
  const std::string rdb = waterDataRdb("09380000", {"00060"}, {read.readings});
  const UsgsText t = usgsTransform(rdb, 45447, false, false, "00060");
  std::vector<std::string> rows;
  for (const std::string& line : linesOf(t.text))
    if (line.rfind("Z\t", 0) == 0) rows.push_back(line);
  ASSERT_EQ(rows.size(), 1u) << t.text;
  EXPECT_EQ(rows[0].substr(0, 42), "Z\t09380000\t2024-06-04 00:00\tMST\t12400\tP:e ");
  expectNoForgedRow(t.text, "\t");

  // Lower Colorado: the site's name heads the text, the values follow.
  std::string doc = readFile(fixturesFolder() / "lower_colorado/hourly_report.json");
  doc = vb::Replace(doc, "\"SiteName\":\"Davis Dam\"", "\"SiteName\":\"Davis Dam" + kForged + "\"");
  doc = vb::Replace(doc, "\"v\":\"3\"", "\"v\":\"3" + kForged + "\"");
  const std::string report = lowerColoradoReport(doc, "Davis Dam", "Release", 45447);
  EXPECT_EQ(linesOf(report).size(), 4u) << report;
  expectNoForgedRow(report, "\t");

  // The personal weather station's observations: a comma-separated table, a row a line.
  std::string pws = readFile(fixturesFolder() / "weather/pws_json.html"), error;
  pws = vb::Replace(pws, "\"obsTimeLocal\":\"2024-06-04 00:04:00\"",
                    "\"obsTimeLocal\":\"2024-06-04 00:04:00" + kForged + "\"");
  pws = vb::Replace(pws, "\"tempAvg\":55", "\"tempAvg\":55" + kForged);
  wunderScrape(1, "KCASANFR123", pws, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(linesOf(pws).size(), 5u) << pws;
  expectNoForgedRow(pws, ",");

  // River forecasts: only numbers and times reach the text, whatever the texts around them hold.
  std::string flow = readFile(fixturesFolder() / "forecasts/stageflow.json");
  flow = vb::Replace(flow, "\"issuedTime\"", "\"note\": \"" + kForged + "\", \"issuedTime\"");
  ToProgramClock fromUtc(ServiceClock::utc());
  const NwpsText nwps = nwpsTransform(flow, 1, 45698, 45702, fromUtc);
  expectNoForgedRow(nwps.text, "\t");
}

}  // namespace
}  // namespace fw
