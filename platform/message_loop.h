#pragma once
// The program's message loop: hidden windows with window procedures, one
// FIFO queue for posted messages and socket notices, per-window timers, and
// descriptor watches for the socket layer. Single-threaded: everything is
// dispatched on the thread that runs the loop. Only PostMessage,
// PostTaggedMessage, PurgeTaggedMessages, IsWindow, RegisterWindowMessage and
// MessageLoop::Terminate may be called from another thread (host lookups and
// dial-up callbacks hand their results over that way); a post wakes the loop
// through an eventfd.
//
// A host event loop (Qt) can drive this loop: watch PollDescriptor() for
// readability, call ProcessMessages() when it fires or when NextDeadlineMs()
// has passed, and install SetHostPump so that nested waits serve it too.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>

#include "platform/win_types.h"

namespace plat {

// A window procedure gets the handle and the message; it may set Result.
using WindowProc = std::function<void(HWND, TMessage&)>;

// Hidden windows. A destroyed window never receives another message: queued
// messages for it are dropped and its timers are killed. Loop thread only.
HWND AllocateHWnd(WindowProc proc);
void DeallocateHWnd(HWND wnd);
bool IsWindow(HWND wnd);
// What a window procedure does with a message it does not handle.
LRESULT DefWindowProc(HWND wnd, TMessage& msg);

// Queues the message; never delivers it inside the caller. Thread-safe.
// False when the window does not exist.
bool PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// As PostMessage, with a tag that PurgeTaggedMessages can later find. The
// socket layer tags its notices with the socket so that a closed socket's
// stale notices are dropped before a reused descriptor could get them.
// Tag 0 means "untagged".
bool PostTaggedMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, std::uint64_t tag);
void PurgeTaggedMessages(std::uint64_t tag);
// As PostTaggedMessage, for a descriptor handler that tells of readiness
// which stays ready, and asked for, until the message has been handled
// (data waiting to be received). Posted from inside the handler it needs no
// wake-up: the loop dispatches it in the same round, and a nested loop that
// runs first (a modal dialog's) finds the descriptor ready again. Anywhere
// else it is PostTaggedMessage.
bool PostReadinessNotice(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, std::uint64_t tag);
// Calls the window procedure at once on the calling thread (which must be
// the loop thread); 0 for no window.
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The same number (0xC000 or above) for the same name, letter case ignored;
// 0 for an empty name.
UINT RegisterWindowMessage(std::string_view name);

// Timers per (window, id). WM_TIMER (wParam = id) is generated only when the
// queue is empty, at most one is pending per timer, and none after KillTimer
// or after the window is destroyed. Setting an existing timer again restarts
// it. Returns id, or 0 on failure (no such window, id 0).
UINT SetTimer(HWND wnd, UINT id, UINT elapseMs);
bool KillTimer(HWND wnd, UINT id);

// Descriptor watches, for the socket layer. The handler gets the ready
// epoll events; the watch is level-triggered, so the owner narrows the
// events it asks for to those it wants to hear about next. Events 0 mutes
// the descriptor completely (also its hang-up and error reports) until
// SetFdEvents asks for events again. Watching a descriptor anew replaces the
// old watch: readiness reported for the old one is never handed to the new
// handler, so a reused descriptor number never hears an old socket's news.
// WatchFd is false when epoll refuses the descriptor. Loop thread only.
using FdHandler = std::function<void(std::uint32_t events)>;
bool WatchFd(int fd, std::uint32_t events, FdHandler handler);
void SetFdEvents(int fd, std::uint32_t events);
void UnwatchFd(int fd);

// Testing aid: how many times the loop has asked epoll for readiness,
// changed epoll's list of watched descriptors and written its wake-up
// eventfd since it started.
struct LoopCallCounts {
  std::uint64_t polls = 0;
  std::uint64_t epollChanges = 0;
  std::uint64_t wakeWrites = 0;
};
LoopCallCounts CurrentLoopCallCounts();

// Exceptions that escape a window procedure, a descriptor handler or a timer
// go to this handler when one is installed (the application's exception
// report), and the loop carries on; without one they propagate to the caller
// of the loop function. An empty function removes it.
void SetMessageExceptionHandler(std::function<void(std::exception_ptr)> handler);

class MessageLoop {
 public:
  static MessageLoop& Instance();

  // Dispatches everything that is ready: descriptor notices, queued
  // messages (also those posted while it runs) and due timers; returns when
  // nothing more is ready. A handler that keeps posting itself cannot hold
  // it forever: it gives up after a fixed number of rounds.
  void ProcessMessages();
  // Blocks until at least one message, notice or timer has been dispatched
  // (or the loop was terminated), then returns.
  void HandleMessage();
  // As HandleMessage, but gives up after timeoutMs of loop time.
  // True when something was dispatched (here or in the host loop).
  bool HandleMessageFor(std::uint32_t timeoutMs);
  // As HandleMessageFor, also once the loop has been terminated: for a
  // wait that must see its operation to the end while the program ends.
  bool ServeFor(std::uint32_t timeoutMs);
  // HandleMessage until Terminated.
  void Run();

  // The application is ending; nested loops check this and return.
  bool Terminated() const { return terminated_.load(); }
  // Thread-safe; wakes a loop that is waiting.
  void Terminate();
  void ResetTerminated() { terminated_ = false; }

  // Readable whenever something may be ready for this loop.
  int PollDescriptor() const;
  // Milliseconds until the loop next has work of its own to do: 0 when
  // messages are queued or a timer is due, -1 when only descriptors can
  // bring work. Measured on the loop's clock.
  std::int64_t NextDeadlineMs();

  // A host event loop can ask to be served while this loop runs:
  // `pump` handles the host's ready events without blocking and is called
  // in every round; `hostWait` blocks for up to timeoutMs (-1: no limit)
  // until the host has an event or PollDescriptor() is readable, and returns
  // true when the host handled events of its own; `afterRun` is called
  // whenever ProcessMessages or HandleMessageFor returns, so that the host
  // can re-arm its timer for NextDeadlineMs(). A nested wait in a handler
  // that runs inside them calls them again, at any depth: the host must not
  // serve this loop straight from inside its own pump or wait (the loop
  // polls once they return), only from its own loops, nested or not.
  // Empty functions remove them.
  void SetHostPump(std::function<void()> pump, std::function<bool(int timeoutMs)> hostWait,
                   std::function<void()> afterRun = {});

  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

 private:
  MessageLoop();
  ~MessageLoop();
  bool Serve(std::uint32_t timeoutMs, bool untilTerminated);
  std::atomic<bool> terminated_{false};
};

// Shorthands for the module-wide loop.
inline void ProcessMessages() { MessageLoop::Instance().ProcessMessages(); }
inline void HandleMessage() { MessageLoop::Instance().HandleMessage(); }

// A timer component: fires OnTimer every Interval ms while Enabled. An
// Interval of 0 keeps it idle. Changing Enabled or Interval restarts the
// period from now.
class TTimer {
 public:
  TTimer();
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  UINT Interval() const { return interval_; }
  void SetInterval(UINT ms);
  std::function<void()> OnTimer;

 private:
  void Update();
  HWND wnd_;
  bool enabled_ = true;
  UINT interval_ = 1000;
};

}  // namespace plat
