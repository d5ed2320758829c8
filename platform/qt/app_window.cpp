#include "platform/qt/app_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace plat {
namespace {

struct AppWindowState {
  std::string title;
  QPointer<QWidget> mainWindow;
  bool showHint = true;
};

AppWindowState& State() {
  static AppWindowState state;
  return state;
}

// Swallows tooltip events while hints are off.
class HintFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ToolTip && !State().showHint) return true;
    return QObject::eventFilter(watched, event);
  }
};

void EnsureHintFilter() {
  static QPointer<HintFilter> filter;
  QCoreApplication* app = QCoreApplication::instance();
  if (filter || app == nullptr) return;
  filter = new HintFilter(app);  // the application owns and frees it
  app->installEventFilter(filter);
}

}  // namespace

void SetApplicationTitle(const std::string& Title) { State().title = Title; }

std::string ApplicationTitle() { return State().title; }

void SetApplicationMainWindow(QWidget* Window) { State().mainWindow = Window; }

QWidget* ApplicationMainWindow() { return State().mainWindow.data(); }

void SetShowHint(bool Show) {
  State().showHint = Show;
  if (!Show) EnsureHintFilter();
}

bool ShowHint() { return State().showHint; }

}  // namespace plat
