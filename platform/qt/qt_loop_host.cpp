#include "platform/qt/qt_loop_host.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <memory>

#include "platform/message_loop.h"

namespace plat {
namespace {

// The bridge's objects. While the message loop itself is waiting for the
// host (inside its pump or wait) the notifier and the timer only wake Qt:
// the message loop polls on its own as soon as control comes back to it.
struct Bridge {
  std::unique_ptr<QSocketNotifier> notifier;
  std::unique_ptr<QTimer> deadline;
  int hostDepth = 0;  // > 0 while the message loop is inside Qt's processEvents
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

void ServeFromQt() {
  // Also called inside a modal dialog's exec() opened from one of our own
  // handlers: then this runs the loop re-entrantly, as a nested Windows
  // message loop would, so sockets and timers keep being served.
  if (!bridge || bridge->hostDepth > 0) return;
  MessageLoop::Instance().ProcessMessages();
}

// Serves Qt's ready events without blocking.
void Pump() {
  if (!bridge) return;
  ++bridge->hostDepth;
  QCoreApplication::sendPostedEvents();
  if (auto* d = QAbstractEventDispatcher::instance(QThread::currentThread())) d->processEvents(QEventLoop::AllEvents);
  --bridge->hostDepth;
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
  ++bridge->hostDepth;
  bool handled = d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  --bridge->hostDepth;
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

void UnhostLoopFromQt() {
  if (!bridge) return;
  MessageLoop::Instance().SetHostPump({}, {}, {});
  delete bridge;
  bridge = nullptr;
}

}  // namespace plat
