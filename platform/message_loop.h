#pragma once
// The program's message loop: hidden windows with window procedures, one
// FIFO queue for posted messages and socket notices, per-window timers, and
// descriptor watches for the socket layer. Single-threaded: everything is
// dispatched on the thread that runs the loop. Only PostMessage may be called
// from another thread (host lookups and dial-up callbacks hand their results
// over that way); it wakes the loop through an eventfd.
//
// A host event loop (Qt) can drive this loop: watch PollDescriptor() for
// readability and call ProcessMessages() when it fires or when
// NextDeadlineMs() has passed.
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/win_types.h"

namespace plat {

// A window procedure gets the handle and the message; it may set Result.
using WindowProc = std::function<void(HWND, TMessage&)>;

// Hidden windows. A destroyed window never receives another message: queued
// messages for it are dropped and its timers are killed.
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
bool PostTaggedMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, std::uint64_t tag);
void PurgeTaggedMessages(std::uint64_t tag);
// Calls the window procedure at once on this thread; 0 for no window.
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The same number (0xC000 or above) for the same name, letter case ignored.
UINT RegisterWindowMessage(std::string_view name);

// Timers per (window, id). WM_TIMER is generated only when the queue is
// empty, at most one is pending per timer, and none after KillTimer.
// Returns id (or 0 on failure: no window, id 0).
UINT SetTimer(HWND wnd, UINT id, UINT elapseMs);
bool KillTimer(HWND wnd, UINT id);

// Descriptor watches, for the socket layer. The handler gets the ready
// epoll events; the watch is level-triggered, so the owner narrows the
// events it asks for to those it wants to hear about next.
using FdHandler = std::function<void(std::uint32_t events)>;
void WatchFd(int fd, std::uint32_t events, FdHandler handler);
void SetFdEvents(int fd, std::uint32_t events);
void UnwatchFd(int fd);

class MessageLoop {
 public:
  static MessageLoop& Instance();

  // Dispatches everything that is ready: descriptor notices, queued
  // messages (also those posted while it runs) and due timers; returns when
  // nothing more is ready.
  void ProcessMessages();
  // Blocks until at least one message, notice or timer has been dispatched
  // (or the loop was terminated), then returns.
  void HandleMessage();
  // As HandleMessage, but gives up after timeoutMs of loop time.
  // True when something was dispatched.
  bool HandleMessageFor(std::uint32_t timeoutMs);
  // HandleMessage until Terminated.
  void Run();

  bool Terminated() const { return terminated_; }
  void Terminate() { terminated_ = true; }
  void ResetTerminated() { terminated_ = false; }

  // Readable whenever something is ready for this loop.
  int PollDescriptor() const;
  // Milliseconds until the loop next has work of its own to do: 0 when
  // messages are queued, -1 when only descriptors can bring work.
  std::int64_t NextDeadlineMs();

  // A host event loop can ask to be served at every round of
  // ProcessMessages and while HandleMessage waits, so that nested waits
  // keep both loops alive.
  void SetHostPump(std::function<void()> pump, std::function<void(int timeoutMs)> hostWait);

  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

 private:
  MessageLoop();
  ~MessageLoop();
  bool terminated_ = false;
};

// Shorthands for the module-wide loop.
inline void ProcessMessages() { MessageLoop::Instance().ProcessMessages(); }
inline void HandleMessage() { MessageLoop::Instance().HandleMessage(); }

// A timer component: fires OnTimer every Interval ms while Enabled. An
// Interval of 0 keeps it idle.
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
