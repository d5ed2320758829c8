#pragma once
// Dialogs that ask one question: created for it, shown modally, freed at
// once. Each button closes the dialog with its modal result; Escape and the
// frame's close box close it with Cancel. A test installs a hook that runs
// whenever such a dialog (or a message box) is up, and answers it there.
#include <QDialog>
#include <functional>
#include <string>

class QAbstractButton;
class QObject;
class QWidget;

namespace plat {

// The class library's modal results, with its ordinals.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
};

class TModalDialog : public QDialog {
 public:
  // Without a parent the dialog is centred on the application's main window
  // (see app_window.h) when there is one.
  explicit TModalDialog(QWidget* parent = nullptr);

  // Shows the dialog modally; the result says how it was closed.
  int ShowModal();
  // Closes a shown dialog with Result (mrNone does nothing).
  void SetModalResult(int Result);
  int ModalResult() const { return modalResult_; }

  // A click on Button closes the dialog with Result.
  void SetButtonResult(QAbstractButton* Button, int Result);

  // The window caption, from and to a UTF-8 text.
  void SetCaption(const std::string& Caption);
  std::string Caption() const;

 protected:
  void reject() override;  // Escape, the close box: Cancel

 private:
  int modalResult_ = mrNone;
};

// The window hints of a dialog frame: a title and a close box, no
// minimize, maximize or help button, and (once shown) its size fixed, so
// that window managers that follow the hints offer neither minimize nor
// maximize for it.
void SetDialogFrameHints(QWidget& Dialog);
// Fixes the dialog's size at what it is about to be shown with (the size
// set, or its layout's when it has none yet).
void FixDialogSize(QWidget& Dialog);

// Runs with the dialog once it is shown modally (TModalDialog, MessageDlg,
// ShowExceptionBox); empty: none. Tests answer dialogs from here.
using TModalShownHook = std::function<void(QDialog& Dialog)>;
void SetModalShownHook(TModalShownHook Hook);

// Arranges that Hook runs with Dialog once its modal loop has started.
void RunModalShownHookSoon(QDialog& Dialog);

// Told when the first of the program's modal dialogs and message boxes
// opens (true) and when the last of them has closed (false), so that a
// window that stays on top can step aside; empty: no one is told.
using TModalOpenListener = std::function<void(bool AnyOpen)>;
void SetModalOpenListener(TModalOpenListener Listener);
// How many modal dialogs and message boxes are up now.
int ModalDialogsOpen();
// Counts one modal dialog as up for its lifetime (around its exec()).
class TModalOpenScope {
 public:
  TModalOpenScope();
  ~TModalOpenScope();
  TModalOpenScope(const TModalOpenScope&) = delete;
  TModalOpenScope& operator=(const TModalOpenScope&) = delete;
};

// Widgets of the class library carry a free integer Tag.
int Tag(const QObject* Object);
void SetTag(QObject* Object, int Value);

// UTF-8 text to and from the widget boundary.
QString ToQt(const std::string& Text);
std::string FromQt(const QString& Text);
// A caption that shows Text as it stands: "&" is doubled so that it is not
// taken for a keyboard accelerator.
QString LiteralCaption(const std::string& Text);

}  // namespace plat
