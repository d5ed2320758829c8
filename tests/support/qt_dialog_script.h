#pragma once
// Running windows in tests: one QApplication for the test program (under
// QT_QPA_PLATFORM=offscreen), and scripted answers for modal dialogs.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QApplication;

namespace harbor_test {

// The test program's QApplication, made at the first call.
QApplication& TestApp();

// The button of Dialog whose caption is Caption (as set, "&" included).
QAbstractButton* FindButton(QDialog& Dialog, const QString& Caption);

// While one lives, each modal dialog that comes up runs the next step of
// the script; when the script is used up the dialog is closed with its
// close box. Every dialog seen is counted; the hook goes when it ends.
class ScriptedDialogs {
 public:
  using Step = std::function<void(QDialog&)>;
  explicit ScriptedDialogs(std::vector<Step> steps);
  ~ScriptedDialogs();
  int Shown() const { return shown_; }
  // Window captions of the dialogs seen, in order.
  const std::vector<std::string>& Captions() const { return captions_; }

 private:
  std::vector<Step> steps_;
  int shown_ = 0;
  std::vector<std::string> captions_;
};

// A step that clicks the button with Caption (the dialog is rejected when
// there is none, so a wrong caption fails the test rather than hanging it).
ScriptedDialogs::Step Click(const QString& Caption);

}  // namespace harbor_test
