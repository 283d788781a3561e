#include "run/walk/classify_source.h"

#include <string_view>
#include <utility>

#include "platform/vb/convert.h"
#include "platform/vb/strings.h"
#include "session/session.h"

namespace fw {

namespace {

// The keywords of the kinds the run handles on roads of its own (radar images, outside models, the
// line kind without a service); the data services name theirs in their registry entries.
constexpr std::pair<std::string_view, SourceType> kRoadKeywords[] = {
    {"NEXRAD", SourceType::Nexrad}, {"SHEL", SourceType::Shell}, {"HCFCD", SourceType::Hcfcd},
    {"A2M", SourceType::A2m},       {"HRR", SourceType::Hrr},
};

// The type of the keyword that begins the id; false when none does. "FORECAST" lines are model
// forecasts, or NWS forecasts when the id holds "-NWS".
bool keywordType(const DataServices& services, const std::string& id, SourceType& type) {
  if (id.compare(0, 8, "FORECAST") == 0) {
    type = vb::InStr(id, "-NWS") > 0 ? SourceType::NwsForecast : SourceType::ModelForecast;
    return true;
  }
  for (const auto& [keyword, road] : kRoadKeywords) {
    if (id.compare(0, keyword.size(), keyword) != 0) continue;
    type = road;
    return true;
  }
  return services.typeOfKeyword(id, type);
}

}  // namespace

bool hasSourceKeyword(const DataServices& services, const std::string& id) {
  if (vb::Val(id) != 0 || vb::Len(id) < 4) return false;
  SourceType type = SourceType::Weather;
  return keywordType(services, id, type);
}

SourceType classifySource(const DataServices& services, const std::string& id, SourceType previous,
                          bool& shellHmsLine) {
  shellHmsLine = false;
  const double v = vb::Val(id);
  if (v == 0) {
    if (vb::Len(id) < 4) return SourceType::Cdec;
    SourceType type = SourceType::Weather;
    if (!keywordType(services, id, type)) return SourceType::Weather;
    if (type == SourceType::Shell) shellHmsLine = vb::UCase(vb::Right(id, 7)) == "HMS.CMD";
    return type;
  }
  if (v >= 3000) return SourceType::Usgs;
  if (vb::IsNumeric(id)) return SourceType::Snotel;
  return previous;
}

void classifyLine(Session& s, RunContext& ctx, LineState& line) {
  ctx.PreviousSourceType = ctx.SourceType;
  ctx.SourceType = classifySource(s.services.data, line.StationId, ctx.SourceType, line.ShellHmsLine);
  if (ctx.SourceType != ctx.PreviousSourceType) {
    s.run.InternetFailed = false;
    ctx.replies.HeldText.clear();
    if (s.services.radarWindow->isVisible()) s.services.radarWindow->hide();
  }
}

}  // namespace fw
