/*
 * Exercises the message loop, with its windows, posted and sent messages, timers, watched
 * descriptors and termination flag. Handlers are lambdas that write into locals of the test body;
 * a test queues work, calls ProcessMessages or HandleMessageFor, and then looks at what the
 * handlers noted. The loop, the clock and the tick offset are shared by the whole process, so the
 * fixture puts them back after each test. On the fake clock time moves only when a test advances
 * it or when a wait or Sleep jumps ahead.
 */
#include "platform/message_loop.h"

#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace {

using namespace plat;

// Every test runs on a fake clock, so timers of seconds cost nothing.
class MessageLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { SetClock(&clock_); }
  // The order matters: the handlers refer to locals of a test body that has already ended, so the
  // windows go before the queue is drained. The clock is handed back before clock_ is destroyed
  // with the fixture.
  void TearDown() override {
    for (HWND w : windows_) DeallocateHWnd(w);
    ProcessMessages();
    SetClock(nullptr);
    SetTickCountOffset(0);
    MessageLoop::Instance().ResetTerminated();
  }
  // Remembers the handle so that TearDown destroys the window even when an assertion ends the test
  // early.
  HWND Window(WindowProc proc) {
    HWND w = AllocateHWnd(std::move(proc));
    windows_.push_back(w);
    return w;
  }
  FakeClock clock_{1000, 5};
  std::vector<HWND> windows_;
};

TEST_F(MessageLoopTest, PostedMessagesArriveInOrderAndNeverInsideTheCaller) {
  std::vector<UINT> seen;
  HWND wnd = Window([&](HWND, TMessage& m) { seen.push_back(m.Msg); });
  PostMessage(wnd, WM_USER + 1, 0, 0);
  PostMessage(wnd, WM_USER + 2, 0, 0);
  // Posting only queues the message; the handler must not have run yet.
  EXPECT_TRUE(seen.empty());
  ProcessMessages();
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
}

TEST_F(MessageLoopTest, ProcessMessagesAlsoDeliversWhatIsPostedWhileItRuns) {
  std::vector<WPARAM> seen;
  HWND wnd = 0;
  // The handler captures wnd by reference because the handle is assigned only after the lambda has
  // been built.
  wnd = Window([&](HWND, TMessage& m) {
    seen.push_back(m.WParam);
    if (m.WParam < 3) PostMessage(wnd, WM_USER, m.WParam + 1, 0);
  });
  PostMessage(wnd, WM_USER, 1, 0);
  ProcessMessages();
  EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2, 3}));
}

// The handler posts a new message for each one it receives, so the queue never runs empty.
// ProcessMessages therefore needs a limit of its own, and this test accepts up to 10000 deliveries
// in one call.
TEST_F(MessageLoopTest, SelfPostingHandlerCannotHoldProcessMessagesForever) {
  int count = 0;
  HWND wnd = 0;
  wnd = Window([&](HWND, TMessage&) {
    ++count;
    PostMessage(wnd, WM_USER, 0, 0);
  });
  PostMessage(wnd, WM_USER, 0, 0);
  ProcessMessages();
  EXPECT_GT(count, 0);
  EXPECT_LE(count, 10000);
  DeallocateHWnd(wnd);
}

// Destroying the window also drops what was already under way for it: the queued message and the
// timer, which would be due after 10 ms. Later calls with the dead handle fail quietly,
// PostMessage with false and SendMessage with 0.
TEST_F(MessageLoopTest, DestroyedWindowReceivesNothingMore) {
  int seen = 0;
  HWND wnd = AllocateHWnd([&](HWND, TMessage&) { ++seen; });
  PostMessage(wnd, WM_USER, 0, 0);
  SetTimer(wnd, 7, 10);
  DeallocateHWnd(wnd);
  EXPECT_FALSE(IsWindow(wnd));
  EXPECT_FALSE(PostMessage(wnd, WM_USER, 0, 0));
  EXPECT_EQ(SendMessage(wnd, WM_USER, 0, 0), 0);
  clock_.Advance(100);
  ProcessMessages();
  EXPECT_EQ(seen, 0);
}

TEST_F(MessageLoopTest, SendMessageCallsAtOnceAndReturnsTheResult) {
  HWND wnd = Window([&](HWND, TMessage& m) { m.Result = static_cast<LRESULT>(m.WParam * 2 + m.LParam); });
  EXPECT_EQ(SendMessage(wnd, WM_USER, 20, 2), 42);
}

TEST_F(MessageLoopTest, RegisteredMessagesIgnoreCase) {
  UINT a = RegisterWindowMessage("Loop_Test_Message");
  // Registered messages are numbered from 0xC000 upwards, clear of the WM_USER range, and 0
  // reports failure, as for the empty name below.
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("LOOP_test_MESSAGE"), a);
  EXPECT_NE(RegisterWindowMessage("Loop_Test_Other"), a);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(MessageLoopTest, TimerWaitsForAnEmptyQueueAndNeverPilesUp) {
  std::vector<std::string> seen;
  HWND wnd = Window([&](HWND, TMessage& m) { seen.push_back(m.Msg == WM_TIMER ? "timer" : "post"); });
  SetTimer(wnd, 1, 10);
  PostMessage(wnd, WM_USER, 0, 0);
  PostMessage(wnd, WM_USER, 0, 0);
  clock_.Advance(55);  // five periods pass, one timer message is due
  ProcessMessages();
  EXPECT_EQ(seen, (std::vector<std::string>{"post", "post", "timer"}));
  EXPECT_TRUE(KillTimer(wnd, 1));
  clock_.Advance(100);
  ProcessMessages();
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_FALSE(KillTimer(wnd, 1));
}

// SetTimer returns the timer's id on success and 0 on failure, so 0 cannot serve as an id.
TEST_F(MessageLoopTest, SetTimerFailsWithoutWindowOrId) {
  HWND wnd = Window([](HWND, TMessage&) {});
  EXPECT_EQ(SetTimer(wnd, 0, 10), 0u);
  EXPECT_EQ(SetTimer(0xFFFFFF, 1, 10), 0u);
  EXPECT_EQ(SetTimer(wnd, 3, 10), 3u);
}

TEST_F(MessageLoopTest, HandleMessageForJumpsTheFakeClockToTheNextTimer) {
  int ticks = 0;
  HWND wnd = Window([&](HWND, TMessage& m) {
    if (m.Msg == WM_TIMER) ++ticks;
  });
  SetTimer(wnd, 1, 5000);
  EXPECT_EQ(MessageLoop::Instance().NextDeadlineMs(), 5000);
  const std::uint64_t start = clock_.NowMs();
  // The wait may last 60000 ms, but the timer is due after 5000, so the fake clock moves by
  // exactly 5000 and not to the end of the wait.
  EXPECT_TRUE(MessageLoop::Instance().HandleMessageFor(60000));
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(clock_.NowMs() - start, 5000u);
  EXPECT_FALSE(MessageLoop::Instance().HandleMessageFor(100) && ticks == 1);
}

TEST_F(MessageLoopTest, TimerComponentWithIntervalZeroStaysIdle) {
  TTimer timer;
  int fired = 0;
  timer.OnTimer = [&] { ++fired; };
  // An interval of 0 means no timer at all, not one that fires as often as it can.
  timer.SetInterval(0);
  clock_.Advance(10000);
  ProcessMessages();
  EXPECT_EQ(fired, 0);
  timer.SetInterval(100);
  clock_.Advance(100);
  ProcessMessages();
  EXPECT_EQ(fired, 1);
  timer.SetEnabled(false);
  clock_.Advance(1000);
  ProcessMessages();
  EXPECT_EQ(fired, 1);
}

TEST_F(MessageLoopTest, TickCountWrapsAndSleepCostsNoRealTime) {
  // Chosen so that the tick count stands 10 short of its 32-bit maximum. Sleeping 30000 ms wraps
  // it to 29989, which is smaller than before, yet the unsigned difference is still 30000. Elapsed
  // time must be worked out by that subtraction, never by comparing two counts.
  SetTickCountOffset(0xFFFFFFFFu - static_cast<std::uint32_t>(clock_.NowMs()) - 10);
  std::uint32_t before = GetTickCount();
  EXPECT_EQ(before, 0xFFFFFFFFu - 10);
  Sleep(30000);
  std::uint32_t after = GetTickCount();
  EXPECT_LT(after, before);
  EXPECT_EQ(static_cast<std::uint32_t>(after - before), 30000u);
}

TEST_F(MessageLoopTest, NestedLoopsSeeTerminated) {
  HWND wnd = Window([&](HWND, TMessage&) { MessageLoop::Instance().Terminate(); });
  PostMessage(wnd, WM_USER, 0, 0);
  int rounds = 0;
  // The limit on rounds keeps a lost Terminate from hanging the test.
  while (!MessageLoop::Instance().Terminated() && rounds < 100) {
    MessageLoop::Instance().HandleMessageFor(1000);
    ++rounds;
  }
  EXPECT_TRUE(MessageLoop::Instance().Terminated());
  // Once the flag is set, a wait reports false, which lets an outer loop end as well.
  EXPECT_FALSE(MessageLoop::Instance().HandleMessageFor(1000));
}

TEST_F(MessageLoopTest, PostFromAnotherThreadWakesAWaitingLoop) {
  SetClock(nullptr);  // a real wait on the descriptors
  int got = 0;
  HWND wnd = Window([&](HWND, TMessage& m) {
    if (m.Msg == WM_USER + 3) ++got;
  });
  std::thread poster([wnd] { PostMessage(wnd, WM_USER + 3, 0, 0); });
  // At most 50 waits of 100 ms, so a lost wake-up fails the test after about five seconds.
  for (int i = 0; i < 50 && got == 0; ++i) MessageLoop::Instance().HandleMessageFor(100);
  poster.join();
  EXPECT_EQ(got, 1);
}

TEST_F(MessageLoopTest, TaggedMessagesCanBePurged) {
  std::vector<WPARAM> seen;
  HWND wnd = Window([&](HWND, TMessage& m) { seen.push_back(m.WParam); });
  // The last argument is the tag. Purging 77 removes the first message only; the one tagged 78 and
  // the untagged one still arrive, in their order.
  PostTaggedMessage(wnd, WM_USER, 1, 0, 77);
  PostTaggedMessage(wnd, WM_USER, 2, 0, 78);
  PostMessage(wnd, WM_USER, 3, 0);
  PurgeTaggedMessages(77);
  PurgeTaggedMessages(0);  // untagged messages are never purged
  ProcessMessages();
  EXPECT_EQ(seen, (std::vector<WPARAM>{2, 3}));
}

TEST_F(MessageLoopTest, ReadinessOfAClosedDescriptorNeverReachesItsSuccessor) {
  int a[2], b[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, a), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, b), 0);
  // Both sockets are readable before the loop looks, so that one poll can gather the two together.
  ASSERT_EQ(write(a[1], "x", 1), 1);
  ASSERT_EQ(write(b[1], "y", 1), 1);
  int oldCalls = 0, newCalls = 0, otherCalls = 0;
  int reused = -1;
  // Whichever of the two runs first closes the other one's descriptor and
  // watches a new descriptor of the same number: the readiness gathered for
  // the old one in the same batch must be dropped.
  auto closeAndReuse = [&](int victim) {
    UnwatchFd(victim);
    close(victim);
    int fresh = eventfd(0, EFD_NONBLOCK);  // lowest free number: the one just closed
    ASSERT_EQ(fresh, victim);
    reused = fresh;
    WatchFd(fresh, EPOLLIN, [&](std::uint32_t) { ++newCalls; });
  };
  char c;
  ASSERT_TRUE(WatchFd(a[0], EPOLLIN, [&](std::uint32_t) {
    ++oldCalls;
    ASSERT_EQ(read(a[0], &c, 1), 1);
    if (reused < 0) closeAndReuse(b[0]);
  }));
  ASSERT_TRUE(WatchFd(b[0], EPOLLIN, [&](std::uint32_t) {
    ++otherCalls;
    ASSERT_EQ(read(b[0], &c, 1), 1);
    if (reused < 0) closeAndReuse(a[0]);
  }));
  ProcessMessages();
  // Just one of the two old handlers ran; the other's readiness was dropped along with its watch.
  EXPECT_EQ(oldCalls + otherCalls, 1);
  EXPECT_EQ(newCalls, 0);  // an eventfd at 0 is not readable
  UnwatchFd(reused);
  // The reused number still stands in a or b, so it is skipped here and closed once below.
  for (int fd : {a[0], a[1], b[0], b[1]})
    if (fd != reused) close(fd);
  close(reused);
}

// epoll reports a hang-up even for an empty event mask, so events 0 has to silence the watch by
// more than passing on the mask. The hang-up is not lost: it is reported once EPOLLIN is asked for
// again.
TEST_F(MessageLoopTest, EventsZeroMutesEvenAHangUp) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, s), 0);
  int calls = 0;
  WatchFd(s[0], EPOLLIN, [&](std::uint32_t) {
    ++calls;
    SetFdEvents(s[0], 0);  // heard it: no more news until asked again
  });
  SetFdEvents(s[0], 0);
  close(s[1]);
  ProcessMessages();
  EXPECT_EQ(calls, 0);
  SetFdEvents(s[0], EPOLLIN);
  ProcessMessages();
  EXPECT_EQ(calls, 1);
  UnwatchFd(s[0]);
  close(s[0]);
}

// With a handler installed, a throwing window procedure is reported and the next message is still
// delivered. Without one, the exception leaves ProcessMessages and reaches its caller.
TEST_F(MessageLoopTest, ExceptionHandlerKeepsTheLoopGoing) {
  std::vector<std::string> reports;
  SetMessageExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      reports.push_back(ex.what());
    }
  });
  int after = 0;
  HWND wnd = Window([&](HWND, TMessage& m) {
    if (m.WParam == 1) throw std::runtime_error("boom");
    ++after;
  });
  PostMessage(wnd, WM_USER, 1, 0);
  PostMessage(wnd, WM_USER, 2, 0);
  ProcessMessages();
  // Removed before the test ends, because the handler refers to the local reports.
  SetMessageExceptionHandler({});
  EXPECT_EQ(reports, (std::vector<std::string>{"boom"}));
  EXPECT_EQ(after, 1);
  PostMessage(wnd, WM_USER, 1, 0);
  EXPECT_THROW(ProcessMessages(), std::runtime_error);
}

}  // namespace
