#pragma once
// What a run shows while it works, as data: its caption, its icon, the busy pointer, whether a run
// may be started, the scheduled-batch tick, its progress, and the store's progress per series. The
// run, the store and the radar write here; the main window paints from it (app/, gui/), so that no
// floor below the app names a control of the window.
#include <cstdint>
#include <functional>
#include <string>

namespace fw {

// The mouse pointer over the window, as VB numbers them.
enum class Pointer : int16_t { Default = 0, Hourglass = 11 };

// The series a writer or a run reports on; the window shows each beside its own setting.
enum class ProgressSeries : int16_t { Dailies, Hourly, UnitValues, DailyExtremes, UnitShifts, SavedRadar };
// Busy while a writer works on its series; Done when it has finished.
enum class ProgressStep : int16_t { Busy, Done };

struct RunDisplay {
  std::string caption;           // the window's caption (and the tray's tip)
  std::string icon = "Flumewr";  // key of the window's icon in the image list
  Pointer pointer = Pointer::Default;
  bool startEnabled = true;          // "Start Retrievals" may be pressed
  bool batchTimerOn = false;         // the scheduled-batch tick runs
  bool batchOptionsVisible = false;  // the scheduled-batch options are shown
  bool compactAvailable = true;      // the store can be compacted at midnight (over DAO only)
  // The progress of a run's station lines or a What-If run's traces.
  bool progressVisible = false;
  double progressDone = 0;   // fraction of the work done, 0 to 1
  std::string progressText;  // "3 of 12"

  // The store's progress; the window paints it. Without a window nothing is shown.
  std::function<void(ProgressSeries, ProgressStep)> onProgress;
  // The whole window is repainted (a long write lets it catch up).
  std::function<void()> onRepaint;

  void progress(ProgressSeries series, ProgressStep step) const {
    if (onProgress) onProgress(series, step);
  }
  void repaint() const {
    if (onRepaint) onRepaint();
  }
};

}  // namespace fw
