#include "uploader/closing_session.h"

#include <algorithm>
#include <functional>

#include "engine/orvex.h"
#include "platform/clock.h"
#include "platform/message_loop.h"

namespace {

constexpr std::uint32_t kBeyondTheAbortMs = 500;
constexpr std::uint32_t kQuitAnswerMs = 1000;

// Serves the loop until Done holds or Ms of loop time have passed.
void ServeUntil(const std::function<bool()>& Done, std::uint32_t Ms) {
  plat::MessageLoop& loop = plat::MessageLoop::Instance();
  const std::uint32_t start = plat::GetTickCount();
  for (int rounds = 0; rounds < 1000000 && !Done(); ++rounds) {
    const std::uint32_t elapsed = plat::GetTickCount() - start;
    if (elapsed >= Ms) return;
    // Also while the program ends: this wait is bounded by itself.
    loop.ServeFor(Ms - elapsed);
  }
}

}  // namespace

TClosingBounds ClosingBoundsFor(const TOrvex& Ftp) {
  TClosingBounds b;
  b.OperationEndMs = static_cast<std::uint32_t>(std::max(1, Ftp.AbortSecondReplyWaitMs)) + kBeyondTheAbortMs;
  b.QuitAnswerMs = kQuitAnswerMs;
  return b;
}

void EndSessionForClosing(TOrvex& Ftp, const TClosingBounds& Bounds) {
  auto gone = [&Ftp] { return !Ftp.Connected; };
  if (gone()) return;
  // A QUIT already on its way (the run's last step) is the operation.
  if (Ftp.Busy && !Ftp.Quitting) ServeUntil([&] { return !Ftp.Busy || gone(); }, Bounds.OperationEndMs);
  // A busy engine would refuse the QUIT: then there is nothing to wait for.
  if (!gone() && !Ftp.Busy && !Ftp.Quitting && Ftp.ServerConnected) {
    Ftp.SetAsynchronous(true);
    Ftp.Quit();
  }
  if (Ftp.Quitting) ServeUntil(gone, Bounds.QuitAnswerMs);
  if (Ftp.SocketHandle == plat::INVALID_SOCKET) return;
  // Closed from this side, as a quit: no lost connection to report, and no
  // reconnection.
  Ftp.Quitting = true;
  Ftp.Close();
}
