/*
 * Runs dialogs through QDialog::exec() and keeps three pieces of program-wide state beside them:
 * the shown hook, the open listener and the count of open dialogs. ShowModal fixes the size,
 * queues the hook and enters a counting scope before it blocks in exec(); button clicks, Escape
 * and the close box all end that call through SetModalResult. The shared state has no lock, so it
 * belongs to the GUI thread.
 */
#include "platform/qt/modal_dialog.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <utility>

#include "platform/qt/app_window.h"

namespace plat {
namespace {

TModalShownHook& ShownHook() {
  static TModalShownHook hook;
  return hook;
}

TModalOpenListener& OpenListener() {
  static TModalOpenListener listener;
  return listener;
}

int& OpenCount() {
  static int count = 0;
  return count;
}

void TellOpenListener(bool AnyOpen) {
  if (!OpenListener()) return;
  TModalOpenListener listener = OpenListener();  // it may replace itself
  listener(AnyOpen);
}

}  // namespace

void SetDialogFrameHints(QWidget& Dialog) {
  // Without CustomizeWindowHint the window system adds the buttons a
  // window of its kind has by default.
  Dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
}

void FixDialogSize(QWidget& Dialog) {
  if (Dialog.minimumSize() == Dialog.maximumSize()) return;
  Dialog.ensurePolished();
  // A size set explicitly wins over the layout's hint, but neither may fall below the minimum
  // hint: 300x80 set with a minimum hint of 320x60 is fixed at 320x80.
  QSize size = Dialog.testAttribute(Qt::WA_Resized) ? Dialog.size() : Dialog.sizeHint();
  size = size.expandedTo(Dialog.minimumSizeHint());
  Dialog.setFixedSize(size);
}

TModalDialog::TModalDialog(QWidget* parent) : QDialog(parent ? parent : ApplicationMainWindow()) {
  // A dialog of the class library keeps the size its resource gives it.
  setSizeGripEnabled(false);
  SetDialogFrameHints(*this);
}

int TModalDialog::ShowModal() {
  modalResult_ = mrNone;
  FixDialogSize(*this);
  // Must be queued before exec(), which returns only after the dialog has closed.
  RunModalShownHookSoon(*this);
  TModalOpenScope open;
  int result = exec();
  modalResult_ = result;
  return result;
}

void TModalDialog::SetModalResult(int Result) {
  if (Result == mrNone) return;
  modalResult_ = Result;
  done(Result);
}

void TModalDialog::SetButtonResult(QAbstractButton* Button, int Result) {
  QObject::connect(Button, &QAbstractButton::clicked, this, [this, Result] { SetModalResult(Result); });
}

void TModalDialog::SetCaption(const std::string& Caption) { setWindowTitle(ToQt(Caption)); }

std::string TModalDialog::Caption() const { return FromQt(windowTitle()); }

// QDialog's own reject() would end exec() with 0, which is mrNone here; this way the caller gets
// mrCancel.
void TModalDialog::reject() { SetModalResult(mrCancel); }

void SetModalShownHook(TModalShownHook Hook) { ShownHook() = std::move(Hook); }

void SetModalOpenListener(TModalOpenListener Listener) { OpenListener() = std::move(Listener); }

int ModalDialogsOpen() { return OpenCount(); }

TModalOpenScope::TModalOpenScope() {
  // The count changes before the listener runs, so ModalDialogsOpen() is already up to date inside
  // it. A dialog opened within another takes the count from 1 to 2 and tells no one.
  if (++OpenCount() == 1) TellOpenListener(true);
}

TModalOpenScope::~TModalOpenScope() {
  if (--OpenCount() == 0) TellOpenListener(false);
}

void RunModalShownHookSoon(QDialog& Dialog) {
  if (!ShownHook()) return;
  QPointer<QDialog> dialog(&Dialog);
  // A zero timer fires inside the dialog's own modal loop, once it is up.
  QTimer::singleShot(0, &Dialog, [dialog] {
    if (!dialog || !ShownHook()) return;
    TModalShownHook hook = ShownHook();  // the hook may replace itself
    hook(*dialog);
  });
}

int Tag(const QObject* Object) { return Object ? Object->property("Tag").toInt() : 0; }

void SetTag(QObject* Object, int Value) {
  if (Object) Object->setProperty("Tag", Value);
}

QString ToQt(const std::string& Text) {
  // The length is passed along, so a NUL byte inside the text does not cut it short.
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

std::string FromQt(const QString& Text) { return Text.toUtf8().toStdString(); }

QString LiteralCaption(const std::string& Text) {
  QString caption = ToQt(Text);
  caption.replace(QLatin1Char('&'), QLatin1String("&&"));
  return caption;
}

}  // namespace plat
