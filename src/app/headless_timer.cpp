#include "app/headless_timer.h"

#include <algorithm>

#include "app/startup.h"
#include "session/session.h"

namespace fw {

void runHeadlessTimer(Session& s, int sliceMs) {
  sliceMs = std::max(sliceMs, 1);
  while (!s.run.StopRequested && !s.run.ExitRequested) {
    const int interval = std::max(s.form.Timer1.Interval, 1);
    for (int waited = 0; waited < interval && !s.run.StopRequested; waited += sliceMs)
      s.clock.sleepMs(std::min(sliceMs, interval - waited));
    if (s.run.StopRequested) break;
    if (s.display.batchTimerOn) Timer1_Timer(s);
    s.ui.doEvents();
  }
}

}  // namespace fw
