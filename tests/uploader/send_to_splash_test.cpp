#include "uploader/send_to_splash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

// --- Stacking on a real X display without a window manager ---
//
// The test starts Xvfb and runs its own program again on that display (the
// xcb platform) for the body, which reads the stacking order with xwininfo.

bool OnPath(const char* Program) {
  std::string command = std::string("command -v ") + Program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The root's children from bottom to top, as X keeps them; xwininfo lists
// them topmost first.
std::vector<unsigned long> StackingBottomToTop() {
  std::vector<unsigned long> order;
  FILE* out = ::popen("xwininfo -root -children", "r");
  if (out == nullptr) return order;
  char line[512];
  while (std::fgets(line, sizeof line, out)) {
    unsigned long id = 0;
    if (std::sscanf(line, " 0x%lx", &id) == 1) order.insert(order.begin(), id);
  }
  ::pclose(out);
  return order;
}

long PlaceOf(const std::vector<unsigned long>& Order, WId Window) {
  for (std::size_t i = 0; i < Order.size(); ++i)
    if (Order[i] == static_cast<unsigned long>(Window)) return static_cast<long>(i);
  return -1;
}

void ServeQtForMs(int Ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < Ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

// The body, on the X display: a main window shown and raised after the
// splash stays below it; after a prompt it is still below.
TEST(SplashOnX, StaysAboveTheMainWindowWithoutAWindowManager) {
  if (std::getenv("HARBOR_SPLASH_X_CHILD") == nullptr) {
    if (!OnPath("Xvfb") || !OnPath("xwininfo")) GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::string fdText = std::to_string(pipeFds[1]);
    std::vector<std::string> xvfbWords = {"Xvfb", "-displayfd", fdText, "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    std::vector<char*> xvfbArgs;
    for (auto& w : xvfbWords) xvfbArgs.push_back(w.data());
    xvfbArgs.push_back(nullptr);
    pid_t xvfb = -1;
    ASSERT_EQ(::posix_spawnp(&xvfb, "Xvfb", nullptr, nullptr, xvfbArgs.data(), environ), 0);
    ::close(pipeFds[1]);
    std::string display;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(pipeFds[0]);
    auto stopXvfb = [&] {
      ::kill(xvfb, SIGTERM);
      ::waitpid(xvfb, nullptr, 0);
    };
    if (display.empty()) {
      stopXvfb();
      FAIL() << "Xvfb gave no display";
    }
    std::vector<std::string> words = {"/proc/self/exe", "--gtest_filter=SplashOnX.*"};
    std::vector<char*> args;
    for (auto& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    std::vector<std::string> envWords = {"HARBOR_SPLASH_X_CHILD=1", "QT_QPA_PLATFORM=xcb", "DISPLAY=:" + display};
    for (char** e = environ; *e; ++e) {
      std::string word = *e;
      if (word.rfind("QT_QPA_PLATFORM=", 0) == 0 || word.rfind("DISPLAY=", 0) == 0) continue;
      envWords.push_back(word);
    }
    std::vector<char*> env;
    for (auto& w : envWords) env.push_back(w.data());
    env.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args.data(), env.data()), 0);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    stopXvfb();
    ASSERT_NE(done, 0) << "the run on the X display did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run on the X display failed (see its output)";
    return;
  }

  harbor_test::TestApp();
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ShowSplash();
  QPointer<TfrmSendToSplash> splash = SplashWindow();
  ASSERT_TRUE(splash);
  ServeQtForMs(200);
  // The main window: created after the splash, shown, raised and activated
  // as the uploader's start-up does.
  QWidget main;
  main.resize(451, 447);
  main.show();
  main.raise();
  main.activateWindow();
  ServeQtForMs(300);
  auto order = StackingBottomToTop();
  long splashAt = PlaceOf(order, splash->winId());
  long mainAt = PlaceOf(order, main.winId());
  ASSERT_GE(splashAt, 0);
  ASSERT_GE(mainAt, 0);
  EXPECT_GT(splashAt, mainAt) << "the splash is below the main window";

  // A prompt: the splash steps aside and comes back on top afterwards.
  bool hiddenDuring = false;
  harbor_test::ScriptedDialogs dialogs({[&](QDialog& prompt) {
    hiddenDuring = !splash->isVisible();
    prompt.reject();
  }});
  plat::TModalDialog prompt;
  prompt.ShowModal();
  EXPECT_TRUE(hiddenDuring);
  ServeQtForMs(300);
  order = StackingBottomToTop();
  EXPECT_GT(PlaceOf(order, splash->winId()), PlaceOf(order, main.winId())) << "below the main window after a prompt";
  CloseSplash();
  FreeClosedWindows();
}

}  // namespace
