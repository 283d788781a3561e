#include "session/radar_state.h"

namespace fw {

const std::array<vb::Color, kLegendEntries> kLevel3LegendColours = {
    16031489, 15990787, 195842, 115969, 36352,    194813,   48357,
    35837,    253,      212,    188,    16580856, 12997784, 16645629};

const std::array<const char*, kLegendEntries> kLevel3LegendCaptions = {
    "10z=.00 in/hr",  "15z=.00 in/hr",  "20z=.02 in/hr",  "25z=.04 in/hr",  "30z=.09 in/hr",
    "35z=.21 in/hr",  "40z=.48 in/hr",  "45z=1.1 in/hr",  "50z=2.49 in/hr", "55z=5.68 in/hr",
    "60z=5.78 in/hr", "65z=5.88 in/hr", "70z=5.98 in/hr", "75+=6.08 in/hr"};

}  // namespace fw
