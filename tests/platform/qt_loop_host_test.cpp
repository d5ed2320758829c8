#include "platform/qt/qt_loop_host.h"

#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <thread>

#include "platform/message_loop.h"

namespace {

using namespace plat;

QApplication& App() {
  static int argc = 1;
  static char name[] = "qt_loop_host_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class QtLoopHost : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    HostLoopInQt();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_), 0);
  }
  void TearDown() override {
    UnwatchFd(fds_[0]);
    close(fds_[0]);
    close(fds_[1]);
    UnhostLoopFromQt();
  }
  // Bounds every test: whatever happens, Qt's loop ends within 5 s.
  void RunQtBounded() {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
      if (auto* w = QApplication::activeModalWidget()) w->close();
      QCoreApplication::exit(1);
    });
    guard.start(5000);
    exitCode_ = App().exec();
  }
  int fds_[2] = {-1, -1};
  int exitCode_ = -1;
};

TEST_F(QtLoopHost, ModalDialogOpenedInASocketHandlerKeepsSocketsTimersAndPostsServed) {
  int reads = 0, ticks = 0, posted = 0;
  bool dialogEnded = false;
  QDialog* open = nullptr;
  HWND wnd = AllocateHWnd([&](HWND w, TMessage& m) {
    if (m.Msg == WM_TIMER) {
      ++ticks;
      if (ticks == 2) {
        ASSERT_EQ(write(fds_[1], "y", 1), 1);
      }
      if (ticks >= 3 && reads >= 2 && posted == 1 && open) open->done(0);
    } else if (m.Msg == WM_USER + 5) {
      ++posted;
    } else {
      DefWindowProc(w, m);
    }
  });
  WatchFd(fds_[0], EPOLLIN, [&](std::uint32_t) {
    char c;
    ASSERT_EQ(read(fds_[0], &c, 1), 1);
    if (++reads != 1) return;
    // The handler is still on the stack while the dialog runs.
    QDialog dialog;
    open = &dialog;
    PostMessage(wnd, WM_USER + 5, 0, 0);
    SetTimer(wnd, 1, 15);
    dialog.exec();
    open = nullptr;
    dialogEnded = true;
    KillTimer(wnd, 1);
    QCoreApplication::exit(0);
  });
  ASSERT_EQ(write(fds_[1], "x", 1), 1);
  RunQtBounded();
  EXPECT_EQ(exitCode_, 0);
  EXPECT_TRUE(dialogEnded);
  EXPECT_EQ(reads, 2);
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(posted, 1);
  DeallocateHWnd(wnd);
}

TEST_F(QtLoopHost, NestedWaitStartedFromAQtSlotServesBothLoops) {
  int platTicks = 0, qtTicks = 0, reads = 0;
  bool finished = false;
  HWND wnd = AllocateHWnd([&](HWND w, TMessage& m) {
    if (m.Msg == WM_TIMER) {
      if (++platTicks == 1) {
        ASSERT_EQ(write(fds_[1], "z", 1), 1);
      }
    } else {
      DefWindowProc(w, m);
    }
  });
  WatchFd(fds_[0], EPOLLIN, [&](std::uint32_t) {
    char c;
    if (read(fds_[0], &c, 1) == 1) ++reads;
  });
  QTimer qtTimer;
  QObject::connect(&qtTimer, &QTimer::timeout, [&] { ++qtTicks; });
  QTimer::singleShot(0, [&] {
    qtTimer.start(10);
    SetTimer(wnd, 1, 15);
    // A synchronous call waits like this: the loop's own wait must keep Qt
    // alive too, or the window would freeze.
    for (int i = 0; i < 500 && !(platTicks >= 3 && qtTicks >= 3 && reads == 1); ++i)
      MessageLoop::Instance().HandleMessageFor(50);
    finished = true;
    KillTimer(wnd, 1);
    qtTimer.stop();
    QCoreApplication::exit(0);
  });
  RunQtBounded();
  EXPECT_EQ(exitCode_, 0);
  EXPECT_TRUE(finished);
  EXPECT_GE(platTicks, 3);
  EXPECT_GE(qtTicks, 3);
  EXPECT_EQ(reads, 1);
  DeallocateHWnd(wnd);
}

TEST_F(QtLoopHost, PostFromAnotherThreadWakesQtsLoop) {
  int got = 0;
  HWND wnd = AllocateHWnd([&](HWND, TMessage& m) {
    if (m.Msg == WM_USER + 9) {
      ++got;
      QCoreApplication::exit(0);
    }
  });
  std::thread poster([wnd] {
    ::usleep(20000);
    PostMessage(wnd, WM_USER + 9, 0, 0);
  });
  RunQtBounded();
  poster.join();
  EXPECT_EQ(exitCode_, 0);
  EXPECT_EQ(got, 1);
  DeallocateHWnd(wnd);
}

}  // namespace
