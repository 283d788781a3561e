#pragma once
// The setup wizard's window over the WizardForm model of a Session: one group box per page frame,
// each control a widget named as its box. Typing, ticks, choices and clicks go to the model's
// handlers; after each the widgets are set from the model again.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QCloseEvent;
class QImage;
class QGridLayout;
class QLabel;
class QLayout;
class QScrollArea;

namespace fw {

struct Session;

struct ForecastPicture;

namespace gui {

// The forecast graph drawn into an image of the picture's size (its units are pixels).
QImage renderForecastPicture(const ForecastPicture& p, int width, int height);

class WizardWindow : public QWidget {
  Q_OBJECT

 public:
  // `after` runs after every handler, so the windows beside this one follow the model too.
  WizardWindow(Session& s, QWidget* parent, std::function<void()> after);
  void refresh();
  // The size (pixels) the window needs to show its page whole, menu bar included.
  QSize pageSize() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* lineBox(const std::string& id, bool wide = false);
  QWidget* check(const std::string& id);
  QWidget* option(const std::string& id);
  QWidget* button(const std::string& id);
  QWidget* combo(const std::string& id, bool editable);
  QLabel* modelLabel(const std::string& labelId);
  QWidget* runoffFrame();
  QWidget* whatIfFrame();
  // A page of `count` boxes, `perColumn` to a column, each beside its label.
  QWidget* pageFrame(const char* frame, const char* array, int count, const char* labels, int perColumn);
  QWidget* ratioFrame();
  void pageExtras(const std::string& frame, QGridLayout* g, int firstRow);
  QWidget* forecastExtras();
  QLayout* forecastGraph();
  QWidget* textColumn(const std::string& id, bool editable);
  QWidget* helpFrame();
  void act(const std::function<void()>& handler);
  // Sizes the window to the page shown, when another page (or panel) is shown.
  void fitToPage();

  Session& s_;
  std::function<void()> after_;
  std::vector<std::function<void()>> refreshers_;
  bool refreshing_ = false;
  QWidget* content_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* parametersVisible_ = nullptr;  // the runoff page's boxes, hidden under the What-If panel
  std::string fittedFor_;                 // the frames shown when the window was last sized
};

}  // namespace gui
}  // namespace fw
