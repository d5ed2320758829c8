#include "platform/qt/qt_loop_host.h"

#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <chrono>
#include <functional>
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

// The thread's CPU time (user and system) in milliseconds.
long ThreadCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
}

// A synchronous call's wait, as the engine does it: served turn by turn
// until Done holds; bounded in real time.
void WaitSynchronously(const std::function<bool()>& Done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (!Done() && std::chrono::steady_clock::now() < end) MessageLoop::Instance().ServeFor(100);
}

// Opens a dialog from a Qt timer that fires inside the running wait, as a
// key press (Escape: the close question) would reach it.
void OpenDialogSoon(const std::function<void(QDialog&)>& WhileOpen, bool& Closed) {
  QTimer::singleShot(20, [WhileOpen, &Closed] {
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] { WhileOpen(dialog); });
    dialog.exec();
    Closed = true;
  });
}

// Two levels deep: a wait, a dialog in it, a second wait in the dialog and
// a second dialog in that. Inside the inner dialog a socket and a timer go
// on being served, each time they are due.
TEST_F(QtLoopHost, SocketAndTimerAreServedInADialogOpenedInsideAWaitTwoLevelsDeep) {
  int ticks = 0, reads = 0;
  int ticksAtInner = -1, readsAtInner = -1;
  QDialog* inner = nullptr;
  bool innerClosed = false, outerClosed = false, finished = false;
  HWND wnd = AllocateHWnd([&](HWND w, TMessage& m) {
    if (m.Msg != WM_TIMER) {
      DefWindowProc(w, m);
      return;
    }
    ++ticks;
    ASSERT_EQ(write(fds_[1], "t", 1), 1);
    if (inner && ticks - ticksAtInner >= 5 && reads - readsAtInner >= 5) {
      inner->done(0);
      inner = nullptr;
    }
  });
  WatchFd(fds_[0], EPOLLIN, [&](std::uint32_t) {
    char c;
    if (read(fds_[0], &c, 1) == 1) ++reads;
  });
  QTimer::singleShot(0, [&] {
    SetTimer(wnd, 1, 10);
    OpenDialogSoon(
        [&](QDialog& outer) {
          OpenDialogSoon(
              [&](QDialog& dialog) {
                ticksAtInner = ticks;
                readsAtInner = reads;
                inner = &dialog;
              },
              innerClosed);
          WaitSynchronously([&] { return innerClosed; });
          outer.done(0);
        },
        outerClosed);
    WaitSynchronously([&] { return outerClosed; });
    finished = true;
    KillTimer(wnd, 1);
    QCoreApplication::exit(0);
  });
  RunQtBounded();
  EXPECT_EQ(exitCode_, 0);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(innerClosed) << "the inner dialog was closed by the loop's own timer";
  EXPECT_GE(ticksAtInner, 0);
  EXPECT_GE(ticks - ticksAtInner, 5);
  EXPECT_GE(reads - readsAtInner, 5);
  EXPECT_GT(QtLoopHostServes(), 0u);
  DeallocateHWnd(wnd);
}

// A dialog held open for a second inside a wait, with nothing due but a
// byte that arrives as it opens: the byte is read once, and then the loop
// sleeps: a handful of polls at most, and next to no CPU.
TEST_F(QtLoopHost, AnIdleDialogInsideAWaitMakesNoWakeUpsForASecond) {
  int reads = 0;
  bool closed = false, finished = false;
  LoopCallCounts before{}, after{};
  long cpuBefore = 0, cpuAfter = 0;
  HWND wnd = AllocateHWnd([](HWND w, TMessage& m) { DefWindowProc(w, m); });
  WatchFd(fds_[0], EPOLLIN, [&](std::uint32_t) {
    char c;
    while (read(fds_[0], &c, 1) == 1) ++reads;
  });
  QTimer::singleShot(0, [&] {
    SetTimer(wnd, 1, 60000);  // a deadline, far off
    OpenDialogSoon(
        [&](QDialog& dialog) {
          ASSERT_EQ(write(fds_[1], "x", 1), 1);
          before = CurrentLoopCallCounts();
          cpuBefore = ThreadCpuMs();
          QTimer::singleShot(1000, &dialog, [&] {
            after = CurrentLoopCallCounts();
            cpuAfter = ThreadCpuMs();
            dialog.done(0);
          });
        },
        closed);
    WaitSynchronously([&] { return closed; });
    finished = true;
    KillTimer(wnd, 1);
    QCoreApplication::exit(0);
  });
  RunQtBounded();
  EXPECT_EQ(exitCode_, 0);
  EXPECT_TRUE(finished);
  EXPECT_EQ(reads, 1);
  EXPECT_LE(after.polls - before.polls, 10u) << "wake-ups while nothing was due";
  EXPECT_LT(cpuAfter - cpuBefore, 150) << "CPU ms used in one idle second";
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
