#pragma once
// Choosing how a connection ends when its socket is closed. An ordered end
// (FIN after the last byte) tells the peer that everything it got is the
// whole of it; a reset (RST) tells it that the data stopped short. A
// transfer that stops early must end with a reset, so that the peer does
// not keep what it got as complete.
#include "platform/async_socket.h"

namespace plat {

// True: the next CloseSocket of s resets the connection and drops what is
// still unsent. False: closing ends it in order again. Returns 0, or
// SOCKET_ERROR with the WinSock code in WSAGetLastError.
int SetResetOnClose(SOCKET s, bool reset);

// Ends the sending side in order (FIN after the last byte queued) while the
// socket stays open: the peer's own end, or its reset, still arrives as
// FD_CLOSE. Returns 0, or SOCKET_ERROR with the WinSock code.
int ShutdownSending(SOCKET s);

}  // namespace plat
