// The upload pump: time-sliced sends driven by the socket's write notices.
#include "engine/upload_pump.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/winsock_codes.h"

namespace {

// The continuation is a one-shot timer on the pump's window rather than a
// posted message: the loop serves timers only when its queue is empty, so
// a pump that kept a message of its own in the queue would starve every
// timer of the program for as long as the upload runs.
constexpr plat::UINT kContinueTimerId = 1;

}  // namespace

TUploadPump::TUploadPump() {
  FWindow = plat::AllocateHWnd([this](plat::HWND, plat::TMessage& Message) { WndProc(Message); });
}

TUploadPump::~TUploadPump() {
  CancelContinuation();
  plat::DeallocateHWnd(FWindow);
}

void TUploadPump::Begin(std::istream& Source, std::int64_t From, std::int64_t End, char* Buffer,
                        std::size_t BufferSize) {
  Stop();
  FSource = &Source;
  FBuffer = Buffer;
  FBufferSize = BufferSize;
  FPosition = From;
  FEnd = End;
  FPendingOffset = 0;
  FPendingLength = 0;
  FSendError = 0;
  FLastProgressMs = plat::CurrentClock().NowMs();
}

void TUploadPump::Stop() {
  CancelContinuation();
  FSource = nullptr;
  FPendingOffset = 0;
  FPendingLength = 0;
}

TUploadPump::TPumpStop TUploadPump::Run(TOrvexSocket& Socket, std::int64_t& Counter) {
  CancelContinuation();
  if (!FSource) return pumpEnd;
  plat::Clock& clock = plat::CurrentClock();
  const std::uint64_t start = clock.NowMs();
  TPumpStop stop = pumpEnd;
  for (;;) {
    if (FPendingLength == 0) {
      const std::int64_t remaining = FEnd - FPosition;
      if (remaining <= 0) {
        stop = pumpEnd;
        break;
      }
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, static_cast<std::int64_t>(FBufferSize)));
      FSource->read(FBuffer, static_cast<std::streamsize>(want));
      // The size was taken when the transfer began: a file that gives less
      // now was cut or failed, and what went out so far is not the file.
      if (static_cast<std::size_t>(FSource->gcount()) != want) return pumpReadFailed;
      FPosition += static_cast<std::int64_t>(want);
      FPendingOffset = 0;
      FPendingLength = want;
    }
    const bool reportWouldBlock = Socket.ReportWouldBlock;
    Socket.ReportWouldBlock = true;
    Socket.LastError = 0;
    const int taken = Socket.Send(FBuffer + FPendingOffset, static_cast<int>(FPendingLength));
    Socket.ReportWouldBlock = reportWouldBlock;
    if (taken > 0) {
      FPendingOffset += static_cast<std::size_t>(taken);
      FPendingLength -= static_cast<std::size_t>(taken);
      Counter += taken;
      if (clock.NowMs() - start >= SliceMs) {
        // Bytes still due here (or in the file) wait for the continuation.
        stop = (FPendingLength == 0 && FPosition >= FEnd) ? pumpEnd : pumpSliceUsed;
        break;
      }
      continue;
    }
    if (Socket.LastError == plat::WSAEWOULDBLOCK) {
      stop = pumpWouldBlock;
      break;
    }
    FSendError = Socket.LastError != 0 ? Socket.LastError : plat::WSAENOTCONN;
    return pumpSendFailed;
  }
  const std::uint64_t now = clock.NowMs();
  if (stop != pumpWouldBlock || now - FLastProgressMs >= ProgressIntervalMs) {
    FLastProgressMs = now;
    if (OnProgress) OnProgress();
  }
  if (stop == pumpSliceUsed && FSource) ArmContinuation();
  return stop;
}

void TUploadPump::ArmContinuation() {
  if (FContinuationArmed) return;
  FContinuationArmed = plat::SetTimer(FWindow, kContinueTimerId, 0) != 0;
}

void TUploadPump::CancelContinuation() {
  if (!FContinuationArmed) return;
  FContinuationArmed = false;
  plat::KillTimer(FWindow, kContinueTimerId);
}

void TUploadPump::WndProc(plat::TMessage& Message) {
  if (Message.Msg != plat::WM_TIMER || Message.WParam != kContinueTimerId) {
    plat::DefWindowProc(FWindow, Message);
    return;
  }
  CancelContinuation();
  if (FSource && OnContinue) OnContinue();
}
