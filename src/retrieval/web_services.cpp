#include "retrieval/web_services.h"

#include <memory>
#include <optional>
#include <string>

#include "compute/eto_hourly.h"
#include "retrieval/internet_session.h"
#include "retrieval/service_registry.h"
#include "session/session.h"

namespace fw {

std::optional<std::string> hourlyEtOfRow(Session& s, const EtHourRow& row) {
  EtoLine a;
  a.daylight = row.Daylight;
  a.latitude = row.site.LatitudeRadians;
  a.elevation = row.site.ElevationMetres;
  a.offset = row.site.Offset;
  a.windFactor = row.site.WindFactor;
  a.shortReference = row.site.ShortReference;
  a.SolarRegion = row.site.SolarRegion;
  a.datatype = row.DatatypeCode;
  a.columnBase = 1;
  a.longWave = row.site.LongWave;
  int16_t inputs = 0;
  while (static_cast<std::size_t>(inputs) < row.columns.size() &&
         row.columns[static_cast<std::size_t>(inputs)] > 0)
    ++inputs;
  a.inputCount = static_cast<int16_t>(inputs - 1);
  a.hourShift = row.HourShift;
  if (row.Marks != nullptr) a.marks = *row.Marks;
  return EToHourly(s, a, row.fields, row.columns);
}

void installWebServices(Session& s) {
  s.services.hourlyEt = std::make_shared<ComputedHourlyEt>();
  s.services.data.put(webDataServices());
  s.services.internet = std::make_shared<NetInternetSession>([&s] { s.ui.doEvents(); });
}

}  // namespace fw
