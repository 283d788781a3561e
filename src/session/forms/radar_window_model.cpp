#include "session/forms/radar_window_model.h"

namespace fw {

std::array<RadarLegendLabel, kRadarLegendLabels> designedRadarLegend() {
  std::array<RadarLegendLabel, kRadarLegendLabels> l{};
  for (int k = 0; k < kLegendEntries; ++k)
    l[static_cast<std::size_t>(k)] = {kLevel3LegendCaptions[static_cast<std::size_t>(k)],
                                      kLevel3LegendColours[static_cast<std::size_t>(k)]};
  // The 1-hour totals, as designed.
  const RadarLegendLabel totals[] = {
      {"1 in/hr", 0x008E00}, {"1.2 in/hr", 0x02F8FD}, {"1.5 in/hr", 0x00BCE5}, {"1.7 in/hr", 0x008BFD},
      {"2 in/hr", 0x0000FD}, {"2.5 in/hr", 0x0000D4}, {"3 in/hr", 0x0000BC},   {"4 in/hr", 0xFD00F8},
      {"6 in/hr", 0xC65498}, {"8 in/hr", 0xFDFDFD},   {".25 in/hr", 0xF40003}, {".1 in/hr", 0xF49F01},
      {"Trace", 0xE7E904},   {".5 in/hr", 0x02FD02},  {".75 in/hr", 0x01C501},
  };
  for (std::size_t i = 0; i < std::size(totals); ++i) l[kLegendEntries + i] = totals[i];
  return l;
}

void RadarForm::showAdjustType(const std::string& caption) {
  labelAdjustTypeCaption = caption;
  labelAdjustTypeVisible = true;
  AdjustTypeCaption = caption;
  changed();
}

}  // namespace fw
