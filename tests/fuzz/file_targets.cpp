#include "file_targets.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "models/swmm_output.h"
#include "platform/vb/error.h"
#include "platform/vb/strings.h"
#include "platform/vb/textfile.h"
#include "radar/basin_stats.h"
#include "radar/colour_tables.h"
#include "radar/radar_sites.h"
#include "run/runoff/what_if.h"
#include "session/services.h"
#include "session/session.h"
#include "setup/setup_keys.h"
#include "setup/what_if_keys.h"

namespace fw {
namespace {

// A 40 by 40 radar image: transparent, with a block of level-3 legend colours in its middle.
struct Image40 {
  std::vector<Argb> pixels = std::vector<Argb>(40 * 40, 0);
  Image40() {
    for (int y = 10; y < 20; ++y)
      for (int x = 10; x < 20; ++x)
        pixels[static_cast<size_t>(y * 40 + x)] = OleColorToArgb(
            kLevel3LegendColours[static_cast<size_t>(x + y) % kLevel3LegendColours.size()], 255);
  }
  ArgbPixels view() const { return {pixels.data(), 40, 40, 40}; }
};

// The point file as a basin's mask, scanned over an image by every product kind, also moved as a
// nowcast moves it.
void radarPoint(const std::string& text) {
  std::string error;
  const std::optional<PointMask> mask = parsePointFile(text, error);
  if (!mask) return;
  static const Image40 image;
  ColourTables tables;
  tables.Level3Legend = builtinLevel3Legend();
  tables.Level3Legend.RateInUse = tables.Level3Legend.Rate;
  RainImage rain;
  rain.Product = "N0Q";
  const RainClassifier classifier(tables, rain);
  for (int shift : {0, 7, -40}) {
    rainBasinStats(image.view(), *mask, classifier, 0, shift, -shift);
    echoBasinStats(image.view(), *mask, "N0V", shift, shift);
    echoBasinStats(image.view(), *mask, "NET", -shift, shift);
  }
}

void radarBoundary(const std::string& text) {
  parseBoundary(text);
}

// The site table, and the map box of each of its sites.
void radarSites(const std::string& text) {
  std::vector<std::string> skipped;
  const RadarSiteTable table = parseRadarSites(text, &skipped);
  for (const RadarSite& site : table.sites) {
    double miles = 150;
    try {
      RadarSiteBox(table, miles, site.SiteId);
    } catch (const vb::Error&) {
    }
  }
}

// The results file read for a node, a link, the system and a subcatchment, over a window
// around the test files' start and over the widest window a date allows.
void swmmResults(const std::string& bytes) {
  const std::string file = "fuzz.out";
  vb::writeAllBytes(file, bytes);
  struct Window {
    vb::VbDate first, last;
  };
  for (const char* formula : {"T=NODE,E=0,V=0", "T=LINK,E=1,V=2", "T=SYSTEM,E=0,V=3", "T=SUB,E=0,V=1"})
    for (const Window w : {Window{46026.0, 46030.0}, Window{-657434.0, 2958465.0}}) {
      try {
        models::getSwmmRows(file, formula, w.first, w.last);
      } catch (const vb::Error&) {
      }
    }
}

// The What-If keys as the setup file gives them (a key the reader cannot take is said and left),
// then the checks and the first draws of a What-If run made from them. The run writes no model
// run here: there is no database.
void whatIfKeys(Session& s, const std::string& text) {
  for (const std::string& line : vb::Split(text, "\n")) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const SetupKey* key = findSetupKey(vb::UCase(vb::Trim(line.substr(0, eq))));
    if (!key || key->upper.rfind("WHAT-IF", 0) != 0) continue;
    try {
      key->read(s, vb::Trim(line.substr(eq + 1)));
    } catch (const std::exception&) {
    }
  }
  WhatIfSettings& w = s.wizard.WhatIf;
  w.WriteMTables = 0;
  WhatIfSettings copy = w;
  writeWhatIfTexts(copy);
  RunContext ctx;
  LineState line;
  try {
    if (whatIfStart(s, ctx, line)) return;
    const int32_t traces = w.Traces;
    for (int32_t i = 1; i < traces && i < 20; ++i) {
      const double v = w.MonteType != 0 ? s.services.monteCarlo->getMonte(s, i, traces) : w.StepFactor * i;
      boundCoefficient(w.Coefficient, i % 2 == 0, w.MonteType != 0, v, 1);
    }
  } catch (const vb::Error&) {
  }
}

}  // namespace

const std::map<std::string, std::function<void(const std::string&)>>& fileTargets(
    const std::function<void(const std::function<void(Session&)>&)>& inSession) {
  static const std::map<std::string, std::function<void(const std::string&)>> all = {
      {"radar_point", radarPoint},
      {"radar_boundary", radarBoundary},
      {"radar_sites", radarSites},
      {"swmm_results", swmmResults},
      {"what_if_keys",
       [inSession](const std::string& text) { inSession([&](Session& s) { whatIfKeys(s, text); }); }},
  };
  return all;
}

}  // namespace fw
