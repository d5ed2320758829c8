#pragma once
// TUploadPump: writes a stretch of a local file to a data socket without
// holding the loop. Each Run sends from a fixed buffer until the socket
// would block (its next FD_WRITE notice brings the next Run), the end of
// the stretch, a failure, or a time slice has passed. After a slice the
// socket may still have room, so no FD_WRITE would ever come: the pump then
// arms a continuation of its own that calls OnContinue from the loop, after
// the loop has served what else is waiting (notices, posted messages and
// timers alike). Nothing is allocated per chunk, and no call sleeps.
//
// Bytes the socket did not take stay in the buffer and go first at the
// next Run, so each byte is read once and counted once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>

#include "engine/orvex_socket.h"
#include "platform/win_types.h"

class TUploadPump {
 public:
  enum TPumpStop {
    pumpWouldBlock,  // the socket is full: wait for its FD_WRITE
    pumpSliceUsed,   // time is up: the continuation is armed
    pumpEnd,         // the whole stretch went out
    pumpReadFailed,  // the file gave fewer bytes than it should
    pumpSendFailed,  // the socket refused the data (SendError)
  };

  static constexpr std::uint32_t DefaultSliceMs = 20;

  TUploadPump();
  ~TUploadPump();
  TUploadPump(const TUploadPump&) = delete;
  TUploadPump& operator=(const TUploadPump&) = delete;

  // Starts a stretch: the bytes of Source from From (where Source must
  // stand) up to End, sent through Buffer (BufferSize bytes, kept by the
  // caller for the pump's whole use). A stretch already running is dropped.
  void Begin(std::istream& Source, std::int64_t From, std::int64_t End, char* Buffer, std::size_t BufferSize);
  // Forgets the stretch and the armed continuation.
  void Stop();
  bool Active() const { return FSource != nullptr; }

  // One run (see above). Counter grows by every byte the socket takes.
  // OnProgress is called at most once per run: when the run ends the
  // stretch or its slice, or when ProgressIntervalMs have passed since the
  // last call; never after a failure.
  TPumpStop Run(TOrvexSocket& Socket, std::int64_t& Counter);

  int SendError() const { return FSendError; }        // WinSock code of pumpSendFailed
  std::int64_t Position() const { return FPosition; }  // next byte to read from the file
  std::int64_t Unsent() const { return static_cast<std::int64_t>(FPendingLength); }
  bool ContinuationArmed() const { return FContinuationArmed; }

  std::uint32_t SliceMs = DefaultSliceMs;
  std::uint32_t ProgressIntervalMs = DefaultSliceMs;
  std::function<void()> OnContinue;
  std::function<void()> OnProgress;

 private:
  void ArmContinuation();
  void CancelContinuation();
  void WndProc(plat::TMessage& Message);

  plat::HWND FWindow = 0;
  bool FContinuationArmed = false;
  std::istream* FSource = nullptr;
  char* FBuffer = nullptr;
  std::size_t FBufferSize = 0;
  std::size_t FPendingOffset = 0;
  std::size_t FPendingLength = 0;
  std::int64_t FPosition = 0;
  std::int64_t FEnd = 0;
  std::uint64_t FLastProgressMs = 0;
  int FSendError = 0;
};
