#include "platform/socket_reset.h"

#include <sys/socket.h>

#include <cerrno>

namespace plat {

int SetResetOnClose(SOCKET s, bool reset) {
  // A zero linger time makes close() send RST at once instead of FIN.
  linger value{};
  value.l_onoff = reset ? 1 : 0;
  value.l_linger = 0;
  if (::setsockopt(s, SOL_SOCKET, SO_LINGER, &value, sizeof value) != 0) {
    WSASetLastError(WinSockCodeFromErrno(errno));
    return SOCKET_ERROR;
  }
  WSASetLastError(0);
  return 0;
}

int ShutdownSending(SOCKET s) {
  if (::shutdown(s, SHUT_WR) != 0) {
    WSASetLastError(WinSockCodeFromErrno(errno));
    return SOCKET_ERROR;
  }
  WSASetLastError(0);
  return 0;
}

}  // namespace plat
