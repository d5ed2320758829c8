#pragma once
// Non-blocking TCP/IPv4 sockets whose readiness arrives as window messages,
// with WinSock's notification rules on top of the loop's level-triggered
// descriptor watches:
//
//   FD_CONNECT  exactly once per connect, error in the high word (also when
//               the connect succeeded or was refused at once); on success
//               FD_WRITE follows.
//   FD_WRITE    once after a connect or an accept (or selecting a connected
//               socket), then again only after a send that would have blocked.
//   FD_READ     once; the next receive re-arms it while data remains. A
//               handler that leaves data unread gets no further notices.
//   FD_CLOSE    once, and only when the receive queue has been drained, so
//               the last bytes are never lost; a reset gives 10054.
//   FD_ACCEPT   once; the next accept re-arms it.
//
// Notices are posted (never delivered inside the call), tagged with the
// socket, and dropped when the socket is closed, so a later socket that gets
// the same descriptor number never sees an old socket's notice.
//
// Every call sets the calling thread's last error (WSAGetLastError) to a
// WinSock code, 0 on success. Loop thread only.
#include <netinet/in.h>

#include <cstdint>

#include "platform/win_types.h"
#include "platform/winsock_codes.h"

namespace plat {

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

int WSAGetLastError();
void WSASetLastError(int code);

// Nothing to start or clean up here; kept so callers read like WinSock code.
inline int WSAStartup() { return 0; }
inline void WSACleanup() {}

// A non-blocking, close-on-exec IPv4 stream socket, or INVALID_SOCKET.
SOCKET OpenStreamSocket();
// Starts a connect. 0 when it is up at once; SOCKET_ERROR with
// WSAEWOULDBLOCK while it goes on, or with the code of a failure that is
// known before anything went on the network. A refusal counts as going on:
// it arrives as FD_CONNECT.
int ConnectSocket(SOCKET s, const sockaddr_in& peer);
int BindSocket(SOCKET s, const sockaddr_in& local);
int ListenOnSocket(SOCKET s, int backlog);
// The accepted connection (non-blocking, close-on-exec) or INVALID_SOCKET;
// peer receives its address when given. Re-arms FD_ACCEPT of s.
SOCKET AcceptSocket(SOCKET s, sockaddr_in* peer);
// Bytes taken, or SOCKET_ERROR (WSAEWOULDBLOCK when the send buffer is
// full, which arms the next FD_WRITE). flags may hold MSG_OOB; a send never
// raises SIGPIPE.
int SendSocket(SOCKET s, const void* buffer, int count, int flags);
// Bytes read, 0 at the orderly end, or SOCKET_ERROR (WSAEWOULDBLOCK when
// nothing waits). Re-arms FD_READ (and the FD_CLOSE check) of s.
int RecvSocket(SOCKET s, void* buffer, int count, int flags);
// Closes s, drops its selections and every notice still queued for it.
int CloseSocket(SOCKET s);
int GetSockName(SOCKET s, sockaddr_in* local);

// Selects the notices (FD_... bits) that s posts to wnd as message msg:
// wParam the socket, lParam MakeLParam(event, error). Events 0 drops the
// selection. A notice whose condition already holds is posted at once.
int WSAAsyncSelect(SOCKET s, HWND wnd, UINT msg, long events);

// Testing aid: how many sockets the layer is following.
int TrackedSocketCount();

}  // namespace plat
