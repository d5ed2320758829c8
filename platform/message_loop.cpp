#include "platform/message_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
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

// The posted messages in arrival order. A vector with a read position
// instead of a deque: once it has grown to the traffic's size, posting and
// taking messages allocate nothing.
class MessageQueue {
 public:
  bool empty() const { return head_ == items_.size(); }
  std::size_t size() const { return items_.size() - head_; }
  void push_back(const Queued& q) {
    // Taken messages at the front are dropped once they outnumber the rest,
    // so a queue that never quite empties does not grow without end.
    if (head_ > 64 && head_ * 2 > items_.size()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    items_.push_back(q);
  }
  const Queued& front() const { return items_[head_]; }
  void pop_front() {
    if (++head_ == items_.size()) {
      items_.clear();
      head_ = 0;
    }
  }
  template <typename Pred>
  void erase_if(Pred pred) {
    items_.erase(std::remove_if(items_.begin() + static_cast<std::ptrdiff_t>(head_), items_.end(), pred),
                 items_.end());
    if (empty()) {
      items_.clear();
      head_ = 0;
    }
  }

 private:
  std::vector<Queued> items_;
  std::size_t head_ = 0;
};

// True on the loop thread while descriptor handlers run: see
// PostReadinessNotice.
thread_local bool inDescriptorHandlers = false;

struct DescriptorHandlers {
  bool saved = inDescriptorHandlers;
  DescriptorHandlers() { inDescriptorHandlers = true; }
  ~DescriptorHandlers() { inDescriptorHandlers = saved; }
  DescriptorHandlers(const DescriptorHandlers&) = delete;
  DescriptorHandlers& operator=(const DescriptorHandlers&) = delete;
};

struct Timer {
  UINT interval;
  std::uint64_t due;
};

// One watched descriptor. The generation goes into epoll's user data, so
// that readiness gathered for an earlier watch of the same descriptor
// number is recognised and dropped.
struct Watch {
  std::shared_ptr<FdHandler> handler;
  std::uint32_t events = 0;
  std::uint32_t generation = 0;
  bool inEpoll = false;
};

std::uint64_t EpollKey(int fd, std::uint32_t generation) {
  return (static_cast<std::uint64_t>(generation) << 32) | static_cast<std::uint32_t>(fd);
}

// Everything the loop keeps. Windows and the queue are shared with posting
// threads and guarded by `mutex`; timers and watches belong to the loop
// thread alone.
struct LoopState {
  std::mutex mutex;
  std::unordered_map<HWND, std::shared_ptr<WindowProc>> windows;
  HWND nextHandle = 1;
  MessageQueue queue;

  std::map<std::pair<HWND, UINT>, Timer> timers;
  std::unordered_map<int, Watch> watches;
  std::uint32_t nextGeneration = 1;
  std::unordered_map<std::string, UINT> registered;
  UINT nextRegistered = WM_REGISTERED_FIRST;

  int epollFd = -1;
  int wakeFd = -1;
  std::function<void()> hostPump;
  std::function<bool(int)> hostWait;
  std::function<void()> afterRun;
  std::function<void(std::exception_ptr)> exceptionHandler;

  LoopState() {
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = EpollKey(wakeFd, 0);
    epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &ev);
  }

  std::uint64_t polls = 0;         // loop thread only
  std::uint64_t epollChanges = 0;  // loop thread only
  std::atomic<std::uint64_t> wakeWrites{0};

  void Wake() {
    ++wakeWrites;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
  }
  void DrainWake() {
    std::uint64_t v;
    [[maybe_unused]] ssize_t n = read(wakeFd, &v, sizeof v);
  }
};

LoopState& State();

int EpollCtl(int epfd, int op, int fd, epoll_event* ev) {
  ++State().epollChanges;
  return epoll_ctl(epfd, op, fd, ev);
}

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

// Runs one handler; with an exception handler installed, what escapes it is
// reported there and the loop carries on.
template <typename F>
void Guarded(F&& f) {
  LoopState& s = State();
  if (!s.exceptionHandler) {
    f();
    return;
  }
  try {
    f();
  } catch (...) {
    auto handler = s.exceptionHandler;
    handler(std::current_exception());
  }
}

LRESULT Deliver(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto proc = FindWindow(wnd);
  if (!proc || !*proc) return 0;
  TMessage m{msg, wParam, lParam, 0};
  Guarded([&] { (*proc)(wnd, m); });
  return m.Result;
}

// Waits on the descriptors and runs the handlers of those that are ready.
// Returns the number of handlers run (the wake descriptor does not count).
int PollDescriptors(int timeoutMs) {
  LoopState& s = State();
  epoll_event events[64];
  ++s.polls;
  int n = epoll_wait(s.epollFd, events, 64, timeoutMs);
  DescriptorHandlers handlers;
  int ran = 0;
  for (int i = 0; i < n; ++i) {
    int fd = static_cast<int>(events[i].data.u64 & 0xFFFFFFFFu);
    auto generation = static_cast<std::uint32_t>(events[i].data.u64 >> 32);
    if (fd == s.wakeFd && generation == 0) {
      s.DrainWake();
      continue;
    }
    // An earlier handler of this batch may have closed this descriptor and
    // a new watch may hold its number now: only the watch the readiness was
    // reported for may hear of it, and only while it still asks for it.
    auto it = s.watches.find(fd);
    if (it == s.watches.end() || it->second.generation != generation || !it->second.inEpoll) continue;
    auto handler = it->second.handler;  // keeps it alive if the handler unwatches
    if (*handler) Guarded([&] { (*handler)(events[i].events); });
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

// The host loop's share of a round. Also from a handler that the host
// runs (a nested wait inside one of its dialogs, at any depth): the host
// keeps its own windows alive there, and it never serves this loop straight
// from inside its pump or wait, so this cannot recurse without end.
void PumpHost() {
  LoopState& s = State();
  if (!s.hostPump) return;
  auto pump = s.hostPump;
  Guarded(pump);
}

// The queue, then timers.
int DispatchReady() {
  int work = DispatchQueued();
  if (QueueEmpty()) work += DispatchTimers();
  return work;
}

// One round: descriptors, the host loop, the queue, then timers.
int Round() {
  int work = PollDescriptors(0);
  PumpHost();
  return work + DispatchReady();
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
    s.queue.erase_if([&](const Queued& q) { return q.wnd == wnd; });
  }
  std::erase_if(s.timers, [&](const auto& kv) { return kv.first.first == wnd; });
}

bool IsWindow(HWND wnd) { return FindWindow(wnd) != nullptr; }

LRESULT DefWindowProc(HWND, TMessage& msg) {
  msg.Result = 0;
  return 0;
}

namespace {

bool Enqueue(const Queued& q, bool mayWake) {
  LoopState& s = State();
  bool wasEmpty;
  {
    std::lock_guard lock(s.mutex);
    if (!s.windows.count(q.wnd)) return false;
    wasEmpty = s.queue.empty();
    s.queue.push_back(q);
  }
  if (wasEmpty && mayWake) s.Wake();
  return true;
}

}  // namespace

bool PostTaggedMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, std::uint64_t tag) {
  return Enqueue({wnd, msg, wParam, lParam, tag}, true);
}

bool PostReadinessNotice(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, std::uint64_t tag) {
  return Enqueue({wnd, msg, wParam, lParam, tag}, !inDescriptorHandlers);
}

bool PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostTaggedMessage(wnd, msg, wParam, lParam, 0);
}

void PurgeTaggedMessages(std::uint64_t tag) {
  if (tag == 0) return;
  LoopState& s = State();
  std::lock_guard lock(s.mutex);
  s.queue.erase_if([&](const Queued& q) { return q.tag == tag; });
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

namespace {

// Brings epoll in line with what the watch asks for. Events 0 takes the
// descriptor out of epoll, as epoll would report hang-ups and errors anyway.
bool SyncEpoll(int fd, Watch& w) {
  LoopState& s = State();
  if (w.events == 0) {
    if (w.inEpoll) EpollCtl(s.epollFd, EPOLL_CTL_DEL, fd, nullptr);
    w.inEpoll = false;
    return true;
  }
  epoll_event ev{};
  ev.events = w.events;
  ev.data.u64 = EpollKey(fd, w.generation);
  if (EpollCtl(s.epollFd, w.inEpoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) != 0) {
    // The descriptor may have been closed and reopened behind our back:
    // epoll then no longer knows it, and adding it anew is right.
    if (!w.inEpoll || EpollCtl(s.epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
      w.inEpoll = false;
      return false;
    }
  }
  w.inEpoll = true;
  return true;
}

}  // namespace

bool WatchFd(int fd, std::uint32_t events, FdHandler handler) {
  LoopState& s = State();
  if (fd < 0) return false;
  auto it = s.watches.find(fd);
  if (it != s.watches.end()) {
    if (it->second.inEpoll) EpollCtl(s.epollFd, EPOLL_CTL_DEL, fd, nullptr);
    s.watches.erase(it);
  }
  Watch w;
  w.handler = std::make_shared<FdHandler>(std::move(handler));
  w.events = events;
  w.generation = s.nextGeneration++;
  if (s.nextGeneration == 0) s.nextGeneration = 1;  // 0 belongs to the wake descriptor
  if (!SyncEpoll(fd, w)) return false;
  s.watches[fd] = std::move(w);
  return true;
}

void SetFdEvents(int fd, std::uint32_t events) {
  LoopState& s = State();
  auto it = s.watches.find(fd);
  if (it == s.watches.end()) return;
  if (it->second.events == events && (it->second.inEpoll || events == 0)) return;
  it->second.events = events;
  SyncEpoll(fd, it->second);
}

void UnwatchFd(int fd) {
  LoopState& s = State();
  auto it = s.watches.find(fd);
  if (it == s.watches.end()) return;
  if (it->second.inEpoll) EpollCtl(s.epollFd, EPOLL_CTL_DEL, fd, nullptr);
  s.watches.erase(it);
}

LoopCallCounts CurrentLoopCallCounts() {
  LoopState& s = State();
  return {s.polls, s.epollChanges, s.wakeWrites.load()};
}

void SetMessageExceptionHandler(std::function<void(std::exception_ptr)> handler) {
  State().exceptionHandler = std::move(handler);
}

MessageLoop::MessageLoop() { State(); }
MessageLoop::~MessageLoop() = default;

MessageLoop& MessageLoop::Instance() {
  static MessageLoop* loop = new MessageLoop();
  return *loop;
}

namespace {

// Tells the host loop, when one is installed, that this loop's next
// deadline may have changed.
struct AfterRun {
  ~AfterRun() {
    LoopState& s = State();
    if (s.afterRun) s.afterRun();
  }
};

// Lets the host loop wait (or waits on the descriptors) for up to timeoutMs
// real milliseconds, -1 without limit. True when something was handled.
// What the wait woke for has been dispatched when it returns: a second poll
// would only meet again the readiness that the queued notices are about.
bool WaitOnce(int timeoutMs) {
  LoopState& s = State();
  if (s.hostWait) {
    bool hostWork = false;
    auto wait = s.hostWait;
    Guarded([&] { hostWork = wait(timeoutMs); });
    return Round() > 0 || hostWork;
  }
  int ran = PollDescriptors(timeoutMs);
  return ran + DispatchReady() > 0;
}

}  // namespace

void MessageLoop::ProcessMessages() {
  AfterRun after;
  // A handler that keeps posting itself must not hold this call forever.
  for (int rounds = 0; rounds < 10000; ++rounds) {
    if (Round() == 0) break;
  }
}

bool MessageLoop::HandleMessageFor(std::uint32_t timeoutMs) { return Serve(timeoutMs, true); }

bool MessageLoop::ServeFor(std::uint32_t timeoutMs) { return Serve(timeoutMs, false); }

bool MessageLoop::Serve(std::uint32_t timeoutMs, bool untilTerminated) {
  AfterRun after;
  Clock& clock = CurrentClock();
  const std::uint64_t start = clock.NowMs();
  const std::uint64_t end = timeoutMs == UINT32_MAX ? UINT64_MAX : start + timeoutMs;
  for (;;) {
    if (Round() > 0) return true;
    if (untilTerminated && terminated_) return false;
    std::uint64_t now = clock.NowMs();
    if (now >= end) return false;
    std::int64_t wait = MsToNextTimer();
    if (end != UINT64_MAX) {
      std::int64_t left = static_cast<std::int64_t>(end - now);
      wait = wait < 0 ? left : std::min(wait, left);
    }
    if (clock.IsFake()) {
      // Sockets still need real time; when none answers within the grace,
      // time jumps to the next deadline.
      int grace = static_cast<int>(clock.RealGraceMs());
      if (WaitOnce(wait < 0 ? -1 : grace)) return true;
      if (wait >= 0 && QueueEmpty()) clock.AdvanceTo(clock.NowMs() + static_cast<std::uint64_t>(wait));
    } else {
      int ms = wait < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(wait, INT_MAX));
      if (WaitOnce(ms)) return true;
    }
  }
}

void MessageLoop::HandleMessage() { HandleMessageFor(UINT32_MAX); }

void MessageLoop::Run() {
  while (!terminated_) HandleMessage();
}

void MessageLoop::Terminate() {
  terminated_ = true;
  State().Wake();
}

int MessageLoop::PollDescriptor() const { return State().epollFd; }

std::int64_t MessageLoop::NextDeadlineMs() {
  if (!QueueEmpty()) return 0;
  return MsToNextTimer();
}

void MessageLoop::SetHostPump(std::function<void()> pump, std::function<bool(int)> hostWait,
                              std::function<void()> afterRun) {
  State().hostPump = std::move(pump);
  State().hostWait = std::move(hostWait);
  State().afterRun = std::move(afterRun);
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
