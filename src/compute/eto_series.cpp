/*
 * Builds one EtoLine from the station parameters and the call's fields, then runs EToHourly on
 * each data row of the tab-separated table. Each row that passes keeps its marker and date and
 * takes EToHourly's value, behind the header row. The result is written to the shared work file
 * and read back into c.table. Missing station fields read as 0.
 */
#include "compute/eto_series.h"

#include "common/time_zone.h"
#include "compute/eto_hourly.h"
#include "platform/vb/convert.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "session/session.h"

namespace fw::compute {

namespace {

double item(const std::vector<std::string>& items, std::size_t i) {
  return i < items.size() ? vb::Val(items[i]) : 0.0;
}

// Below 400 ft the region depends on longitude: east of -116.5 gives 1, west gives 2. Higher
// stations go by height alone, for example 2500 ft gives 3 and 5000 ft or more gives 5.
int16_t regionOf(int16_t feet, double longitude) {
  if (feet < 400) return longitude > -116.5 ? 1 : 2;
  if (feet < 3000) return 3;
  if (feet < 5000) return 4;
  return 5;
}

}  // namespace

void EToCompute(Session& s, EtoSeriesCall& c) {
  EtoLine a;
  TZOffset(s.clock, a.daylight);
  const std::vector<std::string> items = vb::Split(c.stationParameters, ",");
  a.latitude = item(items, 0) * 3.14159 / 180;
  // Fifteen degrees of longitude make one hour: a site at -117.5 with a meridian of -120 gives
  // (-117.5 + 120) / 15 = 0.1667.
  a.offset = (item(items, 1) - item(items, 2)) / 15;
  // InStr answers 0 when "TALL" is absent, so any code without it selects the short reference.
  a.shortReference = vb::InStr(vb::UCase(c.parameterCode), "TALL") == 0;
  const int16_t feet = vb::CInt(item(items, 3));
  const int16_t stationRegion = regionOf(feet, item(items, 1));
  a.windFactor = item(items, 4);
  c.inputCount = static_cast<int16_t>(c.inputCount + 1);
  // Uses the count after the increment: without cloud cover, only a caller passing 3 gets a
  // measured solar column.
  const bool measuredColumn = !c.cloud && c.inputCount == 4;
  a.elevation = feet * 0.3048;
  a.cloud = c.cloud;
  a.datatype = c.datatype;
  a.inputCount = c.inputCount;
  a.hourShift = c.hourShift;
  a.dsid = c.dsid;
  a.modelRun = c.modelRun;
  a.runId = c.runId;
  a.trace = c.trace;
  c.columns = {2, 3, 4, 5};
  if (c.datatype == 29) {
    if (vb::InStr(vb::UCase(c.parameterCode), "LONG") > 0) {
      // Val reads only the leading number, so on a long-wave line the offset is the first value of
      // stationParameters.
      a.offset = vb::Val(c.stationParameters);
      a.longWave = true;
    } else {
      // On a solar line that is not long-wave, the fourth column entry points at field 4 instead
      // of 5.
      c.columns[3] = 4;
    }
  }

  const std::vector<std::string> rows = vb::Split(c.table, "\n");
  std::string out = (rows.empty() ? std::string() : rows[0]) + "\n";
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string> f = vb::Split(rows[r], "\t");
    // Rows with three or fewer fields, or with -99 in field 2, are left out of the output
    // entirely.
    if (f.size() <= 3 || vb::Val(f[2]) == -99) continue;
    // The region is reset on every row, so one measured value changes only its own row.
    a.SolarRegion = stationRegion;
    if (measuredColumn && f.size() > 5 && vb::IsNumeric(f[5]) && vb::Val(f[5]) != -99) a.SolarRegion = 0;
    out += f[0] + "\t" + f[1] + "\t" + EToHourly(s, a, f, c.columns) + "\n\r\n";
  }
  c.columns[0] = 2;
  // Writing to the shared work file replaces whatever the weather retriever left there.
  const auto path = s.inProgramFolder(kWeatherWorkFile);
  vb::writeAllBytes(path, out);
  c.table = vb::readAllBytes(path);
}

}  // namespace fw::compute
