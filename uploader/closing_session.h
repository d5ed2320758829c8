#pragma once
// The end of the session when the window closes while the engine is busy
// and the user has confirmed the abort: the program must be gone within a
// few seconds whatever the server does - go on sending a listing, stop
// reading an upload, never answer the ABOR or the QUIT, keep the control
// connection open. The aborted operation gets a bounded time to end, QUIT
// goes out and is awaited briefly, and then the connection is closed,
// answered or not.
#include <cstdint>

class TOrvex;

struct TClosingBounds {
  // How long the running operation may take to end. The engine ends an
  // aborted transfer within its own abort time; an operation that no abort
  // stops (a folder change) gets a little longer than that, no more.
  std::uint32_t OperationEndMs = 0;
  // How long the server's answer to QUIT (its close) is awaited.
  std::uint32_t QuitAnswerMs = 0;
};

// The bounds for this engine: its abort time and half a second, and one
// second for the QUIT.
TClosingBounds ClosingBoundsFor(const TOrvex& Ftp);

// Serves the message loop (times on the loop's clock) until the session
// has ended, at most for the two bounds in turn: the running operation's
// end, then - when QUIT has not gone out yet and can - QUIT and the
// server's close. What is still open then is closed from this side.
void EndSessionForClosing(TOrvex& Ftp, const TClosingBounds& Bounds);
