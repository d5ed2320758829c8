#include "support/qt_dialog_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <utility>

#include "platform/qt/modal_dialog.h"

namespace harbor_test {

QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "harbor_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

QAbstractButton* FindButton(QDialog& Dialog, const QString& Caption) {
  for (QAbstractButton* button : Dialog.findChildren<QAbstractButton*>()) {
    if (button->text() == Caption) return button;
  }
  return nullptr;
}

ScriptedDialogs::ScriptedDialogs(std::vector<Step> steps) : steps_(std::move(steps)) {
  plat::SetModalShownHook([this](QDialog& dialog) {
    captions_.push_back(dialog.windowTitle().toUtf8().toStdString());
    // A step that leaves the dialog open must not hang the test.
    QPointer<QDialog> guarded(&dialog);
    QTimer::singleShot(3000, &dialog, [guarded] {
      if (guarded && guarded->isVisible()) guarded->reject();
    });
    std::size_t at = static_cast<std::size_t>(shown_++);
    if (at < steps_.size() && steps_[at]) {
      steps_[at](dialog);
    } else {
      dialog.close();
    }
  });
}

ScriptedDialogs::~ScriptedDialogs() { plat::SetModalShownHook({}); }

ScriptedDialogs::Step Click(const QString& Caption) {
  return [Caption](QDialog& dialog) {
    if (QAbstractButton* button = FindButton(dialog, Caption)) {
      button->click();
    } else {
      dialog.reject();
    }
  };
}

}  // namespace harbor_test

// Fontconfig, which Qt uses to find fonts, keeps its caches until the
// process ends; under LeakSanitizer that shows as a leak that is not ours.
// So does D-Bus, which the xcb platform (a test on a real X display) opens.
// Weak, so that a test program with suppressions of its own keeps them.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
