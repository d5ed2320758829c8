#include "platform/message_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"

namespace plat {
namespace {

struct Queued {
  HWND wnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  std::uint64_t tag;
};

struct Timer {
  UINT interval;
  std::uint64_t due;
};

// Everything the loop keeps. Windows and the queue are shared with posting
// threads and guarded by `mutex`; timers and watches belong to the loop
// thread alone.
struct LoopState {
  std::mutex mutex;
  std::unordered_map<HWND, std::shared_ptr<WindowProc>> windows;
  HWND nextHandle = 1;
  std::deque<Queued> queue;

  std::map<std::pair<HWND, UINT>, Timer> timers;
  std::unordered_map<int, std::shared_ptr<FdHandler>> watches;
  std::unordered_map<std::string, UINT> registered;
  UINT nextRegistered = WM_REGISTERED_FIRST;

  int epollFd = -1;
  int wakeFd = -1;
  std::function<void()> hostPump;
  std::function<void(int)> hostWait;
  bool inHostPump = false;

  LoopState() {
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wakeFd;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &ev);
  }

  void Wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
  }
  void DrainWake() {
    std::uint64_t v;
    [[maybe_unused]] ssize_t n = read(wakeFd, &v, sizeof v);
  }
};

LoopState& State() {
  // Never destroyed: hidden windows of static objects may outlive main().
  static LoopState* state = new LoopState();
  return *state;
}

std::shared_ptr<WindowProc> FindWindow(HWND wnd) {
  LoopState& s = State();
  std::lock_guard lock(s.mutex);
  auto it = s.windows.find(wnd);
  return it == s.windows.end() ? nullptr : it->second;
}

LRESULT Deliver(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto proc = FindWindow(wnd);
  if (!proc || !*proc) return 0;
  TMessage m{msg, wParam, lParam, 0};
  (*proc)(wnd, m);
  return m.Result;
}

// Waits on the descriptors and runs the handlers of those that are ready.
// Returns the number of handlers run (the wake descriptor does not count).
int PollDescriptors(int timeoutMs) {
  LoopState& s = State();
  epoll_event events[64];
  int n = epoll_wait(s.epollFd, events, 64, timeoutMs);
  int ran = 0;
  for (int i = 0; i < n; ++i) {
    int fd = events[i].data.fd;
    if (fd == s.wakeFd) {
      s.DrainWake();
      continue;
    }
    auto it = s.watches.find(fd);
    if (it == s.watches.end()) continue;
    auto handler = it->second;  // keeps it alive if the handler unwatches
    if (*handler) (*handler)(events[i].events);
    ++ran;
  }
  return ran;
}

// Dispatches the messages queued when it starts. Returns how many.
int DispatchQueued() {
  LoopState& s = State();
  std::size_t count;
  {
    std::lock_guard lock(s.mutex);
    count = s.queue.size();
  }
  int dispatched = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Queued q;
    {
      std::lock_guard lock(s.mutex);
      if (s.queue.empty()) break;
      q = s.queue.front();
      s.queue.pop_front();
    }
    Deliver(q.wnd, q.msg, q.wParam, q.lParam);
    ++dispatched;
  }
  return dispatched;
}

bool QueueEmpty() {
  LoopState& s = State();
  std::lock_guard lock(s.mutex);
  return s.queue.empty();
}

// Fires due timers while the queue stays empty. Returns how many fired.
int DispatchTimers() {
  LoopState& s = State();
  int fired = 0;
  // Each timer fires at most once per call: a slow handler must not make a
  // timer catch up on the ticks it missed.
  std::vector<std::pair<HWND, UINT>> due;
  std::uint64_t now = CurrentClock().NowMs();
  for (auto& [key, t] : s.timers)
    if (t.due <= now) due.push_back(key);
  std::sort(due.begin(), due.end(), [&](auto& a, auto& b) { return s.timers[a].due < s.timers[b].due; });
  for (auto& key : due) {
    if (!QueueEmpty()) break;
    auto it = s.timers.find(key);
    if (it == s.timers.end()) continue;  // killed by an earlier handler
    if (it->second.due > CurrentClock().NowMs()) continue;
    it->second.due = CurrentClock().NowMs() + it->second.interval;
    Deliver(key.first, WM_TIMER, key.second, 0);
    ++fired;
  }
  return fired;
}

std::int64_t MsToNextTimer() {
  LoopState& s = State();
  if (s.timers.empty()) return -1;
  std::uint64_t now = CurrentClock().NowMs();
  std::uint64_t best = UINT64_MAX;
  for (auto& [key, t] : s.timers) best = std::min(best, t.due);
  return best <= now ? 0 : static_cast<std::int64_t>(best - now);
}

// One round: descriptors, the host loop, the queue, then timers.
int Round(int pollTimeoutMs) {
  LoopState& s = State();
  int work = PollDescriptors(pollTimeoutMs);
  if (s.hostPump && !s.inHostPump) {
    s.inHostPump = true;
    s.hostPump();
    s.inHostPump = false;
  }
  work += DispatchQueued();
  if (QueueEmpty()) work += DispatchTimers();
  return work;
}

}  // namespace

HWND AllocateHWnd(WindowProc proc) {
  LoopState& s = State();
  std::lock_guard lock(s.mutex);
  HWND wnd = s.nextHandle++;
  if (s.nextHandle == 0) s.nextHandle = 1;
  s.windows[wnd] = std::make_shared<WindowProc>(std::move(proc));
  return wnd;
}

void DeallocateHWnd(HWND wnd) {
  LoopState& s = State();
  {
    std::lock_guard lock(s.mutex);
    s.windows.erase(wnd);
    std::erase_if(s.queue, [&](const Queued& q) { return q.wnd == wnd; });
  }
  std::erase_if(s.timers, [&](const auto& kv) { return kv.first.first == wnd; });
}

bool IsWindow(HWND wnd) { return FindWindow(wnd) != nullptr; }

LRESULT DefWindowProc(HWND, TMessage& msg) {
  msg.Result = 0;
  return 0;
}

bool PostTaggedMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, std::uint64_t tag) {
  LoopState& s = State();
  bool wasEmpty;
  {
    std::lock_guard lock(s.mutex);
    if (!s.windows.count(wnd)) return false;
    wasEmpty = s.queue.empty();
    s.queue.push_back({wnd, msg, wParam, lParam, tag});
  }
  if (wasEmpty) s.Wake();
  return true;
}

bool PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostTaggedMessage(wnd, msg, wParam, lParam, 0);
}

void PurgeTaggedMessages(std::uint64_t tag) {
  if (tag == 0) return;
  LoopState& s = State();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.queue, [&](const Queued& q) { return q.tag == tag; });
}

LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) { return Deliver(wnd, msg, wParam, lParam); }

UINT RegisterWindowMessage(std::string_view name) {
  if (name.empty()) return 0;
  LoopState& s = State();
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::lock_guard lock(s.mutex);
  auto it = s.registered.find(key);
  if (it != s.registered.end()) return it->second;
  if (s.nextRegistered == 0) return 0;  // all 16384 numbers used
  UINT id = s.nextRegistered++;
  if (s.nextRegistered > 0xFFFF) s.nextRegistered = 0;
  s.registered[key] = id;
  return id;
}

UINT SetTimer(HWND wnd, UINT id, UINT elapseMs) {
  if (id == 0 || !IsWindow(wnd)) return 0;
  if (elapseMs == 0) elapseMs = 1;
  State().timers[{wnd, id}] = Timer{elapseMs, CurrentClock().NowMs() + elapseMs};
  State().Wake();  // a host loop must learn the new deadline
  return id;
}

bool KillTimer(HWND wnd, UINT id) { return State().timers.erase({wnd, id}) > 0; }

void WatchFd(int fd, std::uint32_t events, FdHandler handler) {
  LoopState& s = State();
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  if (s.watches.count(fd)) {
    epoll_ctl(s.epollFd, EPOLL_CTL_MOD, fd, &ev);
  } else {
    epoll_ctl(s.epollFd, EPOLL_CTL_ADD, fd, &ev);
  }
  s.watches[fd] = std::make_shared<FdHandler>(std::move(handler));
}

void SetFdEvents(int fd, std::uint32_t events) {
  LoopState& s = State();
  if (!s.watches.count(fd)) return;
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  epoll_ctl(s.epollFd, EPOLL_CTL_MOD, fd, &ev);
}

void UnwatchFd(int fd) {
  LoopState& s = State();
  if (s.watches.erase(fd)) epoll_ctl(s.epollFd, EPOLL_CTL_DEL, fd, nullptr);
}

MessageLoop::MessageLoop() { State(); }
MessageLoop::~MessageLoop() = default;

MessageLoop& MessageLoop::Instance() {
  static MessageLoop* loop = new MessageLoop();
  return *loop;
}

void MessageLoop::ProcessMessages() {
  // A handler that keeps posting itself must not hold this call forever.
  for (int rounds = 0; rounds < 10000; ++rounds) {
    if (Round(0) == 0) break;
  }
}

bool MessageLoop::HandleMessageFor(std::uint32_t timeoutMs) {
  LoopState& s = State();
  Clock& clock = CurrentClock();
  const std::uint64_t start = clock.NowMs();
  const std::uint64_t end = timeoutMs == UINT32_MAX ? UINT64_MAX : start + timeoutMs;
  for (;;) {
    if (Round(0) > 0) return true;
    if (terminated_) return false;
    std::uint64_t now = clock.NowMs();
    if (now >= end) return false;
    std::int64_t wait = MsToNextTimer();
    if (end != UINT64_MAX) {
      std::int64_t left = static_cast<std::int64_t>(end - now);
      wait = wait < 0 ? left : std::min(wait, left);
    }
    if (clock.IsFake()) {
      int grace = static_cast<int>(clock.RealGraceMs());
      int realWait = wait < 0 ? -1 : grace;
      if (s.hostWait && !s.inHostPump) {
        s.inHostPump = true;
        s.hostWait(realWait);
        s.inHostPump = false;
        if (Round(0) > 0) return true;
      } else if (PollDescriptors(realWait) > 0) {
        if (Round(0) >= 0) return true;
      }
      if (wait >= 0 && QueueEmpty()) clock.AdvanceTo(clock.NowMs() + static_cast<std::uint64_t>(wait));
    } else if (s.hostWait && !s.inHostPump) {
      s.inHostPump = true;
      s.hostWait(wait < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(wait, INT32_MAX)));
      s.inHostPump = false;
    } else {
      if (PollDescriptors(wait < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(wait, INT32_MAX))) > 0) {
        DispatchQueued();
        return true;
      }
    }
  }
}

void MessageLoop::HandleMessage() { HandleMessageFor(UINT32_MAX); }

void MessageLoop::Run() {
  while (!terminated_) HandleMessage();
}

int MessageLoop::PollDescriptor() const { return State().epollFd; }

std::int64_t MessageLoop::NextDeadlineMs() {
  if (!QueueEmpty()) return 0;
  return MsToNextTimer();
}

void MessageLoop::SetHostPump(std::function<void()> pump, std::function<void(int)> hostWait) {
  State().hostPump = std::move(pump);
  State().hostWait = std::move(hostWait);
}

// --- TTimer ---

TTimer::TTimer() {
  wnd_ = AllocateHWnd([this](HWND, TMessage& m) {
    if (m.Msg == WM_TIMER) {
      if (OnTimer) OnTimer();
    } else {
      DefWindowProc(wnd_, m);
    }
  });
  Update();
}

TTimer::~TTimer() { DeallocateHWnd(wnd_); }

void TTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Update();
}

void TTimer::SetInterval(UINT ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Update();
}

void TTimer::Update() {
  KillTimer(wnd_, 1);
  if (enabled_ && interval_ > 0) SetTimer(wnd_, 1, interval_);
}

}  // namespace plat
