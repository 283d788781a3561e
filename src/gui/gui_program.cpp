#include "gui/gui_program.h"

#include <QApplication>
#include <iostream>

#include "app/launch.h"
#include "app/program_parts.h"
#include "app/startup.h"
#include "gui/main_window.h"
#include "gui/qt_tray_icon.h"
#include "gui/qt_ui.h"
#include "gui/radar_window.h"
#include "session/session.h"

namespace fw::gui {

int runWithWindow(int& argc, char** argv, const std::string& commandLine,
                  const std::filesystem::path& programFolder,
                  const std::function<void(Session*)>& onSession) {
  QApplication app(argc, argv);
  QtUi ui;
  SystemClock clock;
  Session s(ui, clock, programFolder);
  joinProgramParts(s);
  onSession(&s);
  installProgramServices(s);
  MainWindow window(s);
  ui.attach(s, &window, [&window] { window.refresh(); });
  s.services.radarWindow = std::make_shared<QtRadarWindow>(s, *window.radarWindow());
  s.services.tray = std::make_shared<QtTrayIcon>(s, [&window] { window.refresh(); });
  s.onRunSummary = [](const std::string& line) { std::cout << line << std::endl; };

  Form_Load(s, commandLine);
  window.refresh();  // shows the window when start-up (or the batch start) made it visible
  if (!s.run.ExitRequested && !s.run.StopRequested) {
    window.startTimers();
    app.exec();
  }
  Form_QueryUnload(s);
  onSession(nullptr);
  if (s.run.BatchMode) {
    if (const std::string why = exitReasonText(s); !why.empty()) std::cerr << why << std::endl;
    if (const std::string note = allowanceText(s); !note.empty()) std::cout << note << std::endl;
  }
  return exitStatus(s);
}

}  // namespace fw::gui
