#pragma once
// The registry of the wizard's pages: one row per page, whose steps its own file gives. A new page
// is its pair of files, its frame in kPageFrames and its row here.
#include <string>
#include <vector>

#include "wizard/wizard_frame.h"

namespace fw {

// Every page, in the order the window's first load loads them.
const std::vector<WizardPage>& wizardPages();
// The page of a frame; raises vb::Error 9 for a frame that is no page.
const WizardPage& wizardPage(const std::string& frame);

}  // namespace fw
