#pragma once
// The What-If panel of the runoff page ("Automated range of coefficients"): one runoff
// coefficient varied over traces by a step or by Monte Carlo samples, optionally with stochastic
// rain, from saved start conditions, into the model-run tables. "Go" copies the panel into
// WhatIfSettings and replaces the runoff line; "Cancel" sets no What-If run.
#include <array>
#include <string>

namespace fw {

struct Session;

// The coefficients' captions and the runoff box each one's Monte Carlo defaults come from.
struct WhatIfCoefficient {
  const char* caption;
  int box;  // txtBox index
};
inline constexpr std::array<WhatIfCoefficient, 13> kWhatIfCoefficients = {{
    {.caption = "CN/IL start space", .box = 5},
    {.caption = "Constant Loss", .box = 6},
    {.caption = "% Impervious", .box = 7},
    {.caption = "Recovery Factor", .box = 9},
    {.caption = "CN/IL Wet", .box = 16},
    {.caption = "CN/IL Dry", .box = 17},
    {.caption = "Soil Loss Factor", .box = 18},
    {.caption = "GW Recovery Adj", .box = 24},
    {.caption = "ET Factor", .box = 21},
    {.caption = "Rainfall Adjust Factor", .box = 20},
    {.caption = "Groundwater Loss", .box = 23},
    {.caption = "Linear Res Shape Factor", .box = 25},
    {.caption = "Lag hours", .box = 4},
}};
inline constexpr std::array<const char*, 3> kMonteTypes = {"Random", "Random Normal", "Exact Normal"};

// The panel's first texts, captions and handlers.
void whatIfPanelLoad(Session& s);

void comWhatIf_Click(Session& s);
// True when the settings were taken and the runoff line replaced.
bool comGoSim_Click(Session& s);
void comCancelSim_Click(Session& s);

}  // namespace fw
