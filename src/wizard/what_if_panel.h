#pragma once
// The What-If panel of the runoff page ("Automated range of coefficients"): one runoff
// coefficient varied over traces by a step or by Monte Carlo samples, optionally with stochastic
// rain, from saved start conditions, into the model-run tables. "Go" copies the panel into
// WhatIfSettings and replaces the runoff line; "Cancel" sets no What-If run.
#include <array>
#include <string>

#include "run/runoff/what_if_coefficients.h"

namespace fw {

struct Session;

// The coefficients' option buttons, in their order, and the runoff box each one's Monte Carlo
// defaults come from; the captions are the coefficients' own (whatIfCaption).
struct WhatIfPanelRow {
  WhatIfCoefficient coefficient;
  int box;  // txtBox index
};
inline constexpr std::array<WhatIfPanelRow, kWhatIfCoefficients> kWhatIfPanelRows = {{
    {.coefficient = WhatIfCoefficient::cnOrLoss, .box = 5},
    {.coefficient = WhatIfCoefficient::constantLoss, .box = 6},
    {.coefficient = WhatIfCoefficient::impervious, .box = 7},
    {.coefficient = WhatIfCoefficient::soilRecovery, .box = 9},
    {.coefficient = WhatIfCoefficient::wetLimit, .box = 16},
    {.coefficient = WhatIfCoefficient::dryLimit, .box = 17},
    {.coefficient = WhatIfCoefficient::soilLoss, .box = 18},
    {.coefficient = WhatIfCoefficient::groundwaterRecovery, .box = 24},
    {.coefficient = WhatIfCoefficient::etFactor, .box = 21},
    {.coefficient = WhatIfCoefficient::rainAdjust, .box = 20},
    {.coefficient = WhatIfCoefficient::groundwaterLoss, .box = 23},
    {.coefficient = WhatIfCoefficient::shapeFactor, .box = 25},
    {.coefficient = WhatIfCoefficient::lag, .box = 4},
}};
inline constexpr std::array<const char*, 3> kMonteTypes = {"Random", "Random Normal", "Exact Normal"};

// The panel's first texts, captions and handlers.
void whatIfPanelLoad(Session& s);

void comWhatIf_Click(Session& s);
// True when the settings were taken and the runoff line replaced.
bool comGoSim_Click(Session& s);
void comCancelSim_Click(Session& s);

}  // namespace fw
