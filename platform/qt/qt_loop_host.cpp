#include "platform/qt/qt_loop_host.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/message_loop.h"

namespace plat {
namespace {

// The bridge's objects. While the message loop is inside Qt's
// processEvents (its pump or its wait), the notifier and the timer firing in
// that same Qt loop only wake Qt: the message loop polls on its own as soon
// as processEvents returns. Fired in a Qt loop nested deeper (a dialog's or a
// message box's exec() opened inside it, at any depth), they serve the loop
// there and then, so that sockets and timers go on while the dialog is up
// and the notifier is never left ready (which would make Qt spin).
struct Bridge {
  std::unique_ptr<QSocketNotifier> notifier;
  std::unique_ptr<QTimer> deadline;
  // Qt's event-loop level at each entry of the message loop into
  // processEvents that is still on the stack, innermost last.
  std::vector<int> hostLevels;
  std::uint64_t serves = 0;
};

Bridge* bridge = nullptr;

void RearmDeadline() {
  if (!bridge) return;
  std::int64_t ms = MessageLoop::Instance().NextDeadlineMs();
  if (ms < 0) {
    bridge->deadline->stop();
    return;
  }
  // The deadline counts on the loop's clock; a fake clock jumps in tests, so
  // the real wait is capped to keep timers of a few seconds cheap.
  int wait = static_cast<int>(std::min<std::int64_t>(ms, 1 << 30));
  bridge->deadline->start(wait);
}

int QtLoopLevel() { return QThread::currentThread()->loopLevel(); }

// Marks the message loop as inside Qt's processEvents for its lifetime.
struct InsideQt {
  InsideQt() { bridge->hostLevels.push_back(QtLoopLevel()); }
  ~InsideQt() { bridge->hostLevels.pop_back(); }
  InsideQt(const InsideQt&) = delete;
  InsideQt& operator=(const InsideQt&) = delete;
};

void ServeFromQt() {
  if (!bridge) return;
  // Called straight from the message loop's own processEvents: it polls
  // itself once Qt returns to it.
  if (!bridge->hostLevels.empty() && bridge->hostLevels.back() == QtLoopLevel()) return;
  // Qt's own loop, or a modal loop opened inside one of the message loop's
  // handlers or waits: the loop is served here, re-entrantly, as a nested
  // Windows message loop would serve it.
  ++bridge->serves;
  MessageLoop::Instance().ProcessMessages();
}

// Serves Qt's ready events without blocking.
void Pump() {
  if (!bridge) return;
  InsideQt inside;
  QCoreApplication::sendPostedEvents();
  if (auto* d = QAbstractEventDispatcher::instance(QThread::currentThread())) d->processEvents(QEventLoop::AllEvents);
}

// Blocks in Qt until it has handled an event or the loop's descriptor is
// readable (the notifier is one of Qt's sources), at most timeoutMs.
bool Wait(int timeoutMs) {
  if (!bridge) return false;
  auto* d = QAbstractEventDispatcher::instance(QThread::currentThread());
  if (!d) return false;
  QTimer limit;
  limit.setSingleShot(true);
  if (timeoutMs >= 0) limit.start(timeoutMs);
  bool handled;
  {
    InsideQt inside;
    handled = d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return handled && !(timeoutMs >= 0 && !limit.isActive());
}

}  // namespace

void HostLoopInQt() {
  if (bridge) return;
  bridge = new Bridge;
  MessageLoop& loop = MessageLoop::Instance();
  bridge->notifier = std::make_unique<QSocketNotifier>(loop.PollDescriptor(), QSocketNotifier::Read);
  QObject::connect(bridge->notifier.get(), &QSocketNotifier::activated, [] { ServeFromQt(); });
  bridge->deadline = std::make_unique<QTimer>();
  bridge->deadline->setSingleShot(true);
  QObject::connect(bridge->deadline.get(), &QTimer::timeout, [] { ServeFromQt(); });
  loop.SetHostPump(Pump, Wait, RearmDeadline);
  RearmDeadline();
}

std::uint64_t QtLoopHostServes() { return bridge ? bridge->serves : 0; }

void UnhostLoopFromQt() {
  if (!bridge) return;
  MessageLoop::Instance().SetHostPump({}, {}, {});
  delete bridge;
  bridge = nullptr;
}

}  // namespace plat
