#pragma once
// The setup wizard's state for the program's lifetime (the session's `wizard` part): its window
// and the What-If record its panel fills.
#include "session/forms/wizard_window_model.h"
#include "session/what_if_settings.h"

namespace fw {

struct WizardState {
  WizardForm frmWizard;       // the setup wizard's window
  bool WizardLoaded = false;  // the wizard holds a station line
  WhatIfSettings WhatIf;
  WhatIfRandom WhatIfRng;  // seeded when a What-If run starts
};

}  // namespace fw
