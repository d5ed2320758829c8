#include "uploader/send_to_splash.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPointer>

#include "platform/qt/message_box.h"
#include "platform/qt/modal_dialog.h"
#include "platform/qt/wait_panel.h"
#include "support/qt_dialog_script.h"

namespace {

// Lets Qt free what asked to be freed (the closed splash).
void FreeClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class Splash : public ::testing::Test {
 protected:
  void SetUp() override { harbor_test::TestApp(); }
  void TearDown() override {
    CloseSplash();
    FreeClosedWindows();
  }
};

TEST_F(Splash, ShowSplashPutsTheWindowUpOnTopWithItsTextAndARunningBar) {
  ASSERT_FALSE(SplashShown);
  ShowSplash();
  EXPECT_TRUE(SplashShown);
  TfrmSendToSplash* window = SplashWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->objectName(), QStringLiteral("frmSendToSplash"));
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindow());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // 191 by 62 pixels, larger only as far as the real font needs for the
  // whole text, with the same margins around the label.
  QLabel* label = window->LMDLabelFill1;
  EXPECT_EQ(label->text(), QStringLiteral("Opening FTP location..."));
  EXPECT_EQ(label->font().family(), QStringLiteral("Arial"));
  EXPECT_TRUE(label->font().bold());
  EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
  EXPECT_GE(label->contentsRect().height(), label->fontMetrics().height());
  EXPECT_GE(label->width(), 181);
  EXPECT_GE(label->height(), 23);
  EXPECT_EQ(window->width(), label->width() + 10);
  EXPECT_EQ(window->Bevel1->height(), label->height() + 27);
  EXPECT_EQ(window->height(), window->Bevel1->height() + 12);
  EXPECT_EQ(window->rwBusy->height(), 12);
  EXPECT_EQ(window->rwBusy->width(), window->width());
  EXPECT_TRUE(window->rwBusy->Active());
  // It never keeps the program alive once the main window has closed.
  EXPECT_FALSE(window->testAttribute(Qt::WA_QuitOnClose));
}

// A question or message box of the program is never covered: the splash
// is hidden while any is up (also nested ones) and comes back afterwards.
TEST_F(Splash, StepsAsideWhileAPromptOrAMessageBoxIsUp) {
  ShowSplash();
  QPointer<TfrmSendToSplash> window = SplashWindow();
  ASSERT_TRUE(window);
  std::vector<bool> visibleDuring;
  harbor_test::ScriptedDialogs dialogs({
      [&](QDialog& outer) {
        visibleDuring.push_back(window->isVisible());
        plat::MessageDlg("A message over the prompt", plat::mtWarning, {plat::mbOK});
        visibleDuring.push_back(window->isVisible());  // the prompt is still up
        outer.reject();
      },
      [&](QDialog& box) {
        visibleDuring.push_back(window->isVisible());
        box.reject();
      },
  });
  plat::TModalDialog prompt;
  prompt.ShowModal();
  EXPECT_EQ(dialogs.Shown(), 2);
  EXPECT_EQ(visibleDuring, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(plat::ModalDialogsOpen(), 0);
  // Once closed, prompts no longer bring it back.
  CloseSplash();
  prompt.ShowModal();
  EXPECT_TRUE(!window || !window->isVisible());
}

TEST_F(Splash, OnlyTheFirstCloseAfterShowingClosesAndFreesIt) {
  ShowSplash();
  QPointer<TfrmSendToSplash> window = SplashWindow();
  ASSERT_TRUE(window);
  plat::TRAWaitPanel* bar = window->rwBusy;

  CloseSplash();  // the first listing
  EXPECT_FALSE(SplashShown);
  EXPECT_EQ(SplashWindow(), nullptr);
  ASSERT_TRUE(window);  // freed once its pending events are handled
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(bar->Active());
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  FreeClosedWindows();
  EXPECT_FALSE(window);

  // Later listings (a folder change, a double-click) do nothing.
  CloseSplash();
  CloseSplash();
  EXPECT_FALSE(SplashShown);
  EXPECT_EQ(SplashWindow(), nullptr);
}

TEST_F(Splash, CloseWithoutShowDoesNothingAndASecondRunShowsAgain) {
  CloseSplash();
  EXPECT_FALSE(SplashShown);
  EXPECT_EQ(SplashWindow(), nullptr);

  ShowSplash();
  ASSERT_NE(SplashWindow(), nullptr);
  EXPECT_TRUE(SplashWindow()->isVisible());
  CloseSplash();
  EXPECT_EQ(SplashWindow(), nullptr);
}

TEST_F(Splash, AWindowClosedOtherwiseIsForgottenSafely) {
  ShowSplash();
  QPointer<TfrmSendToSplash> window = SplashWindow();
  window->close();
  FreeClosedWindows();
  EXPECT_FALSE(window);
  EXPECT_EQ(SplashWindow(), nullptr);
  CloseSplash();  // still shown by the flag; nothing left to close
  EXPECT_FALSE(SplashShown);
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

void ServeQtFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

TEST(WaitPanel, TheBlockRunsOnlyWhileActiveAndShownAndAnIdleBarIsNeverRepainted) {
  harbor_test::TestApp();
  plat::TRAWaitPanel bar;
  bar.resize(162, 14);
  PaintCounter counter;
  bar.installEventFilter(&counter);
  bar.show();
  EXPECT_FALSE(bar.Active());
  EXPECT_FALSE(bar.Running());

  bar.SetActive(true);
  EXPECT_TRUE(bar.Active());
  EXPECT_TRUE(bar.Running());
  ServeQtFor(10 * plat::TRAWaitPanel::kStepMs);
  EXPECT_GT(bar.Step(), 0);
  bar.hide();
  EXPECT_FALSE(bar.Running()) << "nothing to animate while hidden";
  bar.show();
  EXPECT_TRUE(bar.Running());

  bar.SetActive(false);
  EXPECT_FALSE(bar.Running());
  ServeQtFor(50);  // the repaint that shows it idle
  counter.paints = 0;
  ServeQtFor(300);
  EXPECT_EQ(counter.paints, 0) << "a bar that was once busy costs nothing once idle";
}

}  // namespace
