#include "uploader/send_to_splash.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include "platform/qt/modal_dialog.h"
#include "platform/qt/wait_panel.h"

bool SplashShown = false;

namespace {

QPointer<TfrmSendToSplash> splash;

void CentreOnScreen(QWidget& window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect area = screen->availableGeometry();
  window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

// The splash stays on top of every window: while a question or a message
// of the program is up it steps aside, so that it never covers one, and it
// comes back once the last of them has gone.
void StepAsideForPrompts(bool AnyOpen) {
  TfrmSendToSplash* window = splash.data();
  if (!SplashShown || window == nullptr) return;
  if (AnyOpen) {
    window->hide();
  } else {
    window->show();
    window->raise();
  }
}

// Keeping on top is a request to the window manager; without one (or with
// one that ignores it) a window mapped later covers the splash. So whenever
// another window of the program is shown or activated while the splash is
// up, the splash puts itself back on top, once that window has been mapped.
// Prompts are left alone: the splash steps aside for them.
class KeepOnTop : public QObject {
 public:
  explicit KeepOnTop(TfrmSendToSplash* window) : QObject(window), window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show && event->type() != QEvent::WindowActivate) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget == window_ || !widget->isWindow() || qobject_cast<QDialog*>(widget) != nullptr)
      return false;
    QTimer::singleShot(0, window_, [window = window_] {
      if (SplashShown && window->isVisible() && plat::ModalDialogsOpen() == 0) window->raise();
    });
    return false;
  }

 private:
  TfrmSendToSplash* window_;
};

}  // namespace

TfrmSendToSplash::TfrmSendToSplash()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmSendToSplash"));
  setAttribute(Qt::WA_DeleteOnClose);
  // The splash never keeps the program running once its main window is gone.
  setAttribute(Qt::WA_QuitOnClose, false);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);

  LMDLabelFill1 = new QLabel(QStringLiteral("Opening FTP location..."), this);
  LMDLabelFill1->setObjectName(QStringLiteral("LMDLabelFill1"));
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(16);
  font.setBold(true);
  LMDLabelFill1->setFont(font);
  QPalette red = LMDLabelFill1->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  LMDLabelFill1->setPalette(red);
  LMDLabelFill1->setFrameShape(QFrame::Panel);
  LMDLabelFill1->setFrameShadow(QFrame::Sunken);

  // 181 by 23 pixels in a 191 by 62 window, or larger where the font that
  // stands in for Arial needs more for the whole text: the margins stay.
  const QFontMetrics metrics(font);
  const int frame = 2 * LMDLabelFill1->frameWidth();
  const int labelWidth = std::max(181, metrics.horizontalAdvance(LMDLabelFill1->text()) + frame + 4);
  const int labelHeight = std::max(23, metrics.height() + frame);
  const int width = labelWidth + 10;
  const int bevelHeight = labelHeight + 27;
  setFixedSize(width, bevelHeight + 12);

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::Box);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(0, 0, width, bevelHeight);
  Bevel1->lower();
  LMDLabelFill1->setGeometry(5, 13, labelWidth, labelHeight);

  rwBusy = new plat::TRAWaitPanel(this);
  rwBusy->setObjectName(QStringLiteral("rwBusy"));
  rwBusy->setGeometry(0, bevelHeight, width, 12);
}

void TfrmSendToSplash::showEvent(QShowEvent* event) {
  rwBusy->SetActive(true);
  QWidget::showEvent(event);
}

void TfrmSendToSplash::closeEvent(QCloseEvent* event) {
  rwBusy->SetActive(false);
  event->accept();  // WA_DeleteOnClose frees it once its pending events are handled
}

TfrmSendToSplash* SplashWindow() { return splash.data(); }

void ShowSplash() {
  SplashShown = true;
  auto* window = new TfrmSendToSplash;
  splash = window;
  // It goes with the application: freed when the application quits.
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, window, [window] { delete window; });
  CentreOnScreen(*window);
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(new KeepOnTop(window));
  plat::SetModalOpenListener(StepAsideForPrompts);
  if (plat::ModalDialogsOpen() == 0) window->show();
  window->repaint();
  QCoreApplication::processEvents();
}

void CloseSplash() {
  if (!SplashShown) return;
  SplashShown = false;
  plat::SetModalOpenListener(nullptr);
  TfrmSendToSplash* window = splash.data();
  splash = nullptr;
  if (window == nullptr) return;
  window->rwBusy->SetActive(false);
  window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  window->hide();
  window->close();
}
