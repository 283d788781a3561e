#include "wizard/wizard_frame.h"

#include <memory>

#include "session/session.h"
#include "store/connection.h"

namespace fw {

bool openWizardDb(Session& s) {
  WizardForm& w = s.wizard.frmWizard;
  if (w.WizardDbOpen) return true;
  auto cnn = std::make_unique<db::AdoConnection>();
  auto rs = std::make_unique<db::AdoRecordset>();
  std::string connString = s.store.HdbConnString;
  openHDB2(s, connString, *cnn, *rs, 1);  // says its own failure
  if (cnn->State() == db::adStateClosed) return false;
  w.WizardCnn = std::move(cnn);
  w.WizardRs = std::move(rs);
  w.WizardDbOpen = true;
  return true;
}

bool wizardQueryUnload(Session& s, int unloadMode) {
  WizardForm& w = s.wizard.frmWizard;
  if (unloadMode != 0 && unloadMode != 1) return true;
  w.Visible = false;
  s.wizard.WizardLoaded = true;
  for (const char* id : {"txtSource", "txttime", "txtForRain", "txtEditRain"}) w.boxes.at(id).Text.clear();
  return s.setup.GridStale;
}

}  // namespace fw
