/*
 * Translates errno values into WinSock codes, so that callers such as SetResetOnClose can pass on
 * a failed system call's errno through WSASetLastError. Several errno values share one code, so
 * the original can't be recovered from the result.
 */
#include "platform/winsock_codes.h"

#include <cerrno>

namespace plat {

int WinSockCodeFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    // On Linux EWOULDBLOCK equals EAGAIN, and a second case label with the same value would not
    // compile; hence the condition.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    // A non-blocking connect under way reports EINPROGRESS on POSIX but WSAEWOULDBLOCK in WinSock,
    // so code that waits on the latter works for both.
    case EINPROGRESS:
      return WSAEWOULDBLOCK;
    case EALREADY:
      return WSAEALREADY;
    case EBADF:
    case ENOTSOCK:
      return WSAENOTSOCK;
    case EINTR:
      return WSAEINTR;
    case EFAULT:
      return WSAEFAULT;
    case EDESTADDRREQ:
      return WSAEDESTADDRREQ;
    case EMSGSIZE:
      return WSAEMSGSIZE;
    case EPROTOTYPE:
      return WSAEPROTOTYPE;
    case ENOPROTOOPT:
      return WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
      return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
      return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP:
      return WSAEOPNOTSUPP;
    case EPFNOSUPPORT:
      return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT:
      return WSAEAFNOSUPPORT;
    case EADDRINUSE:
      return WSAEADDRINUSE;
    case EISCONN:
      return WSAEISCONN;
    case ENETRESET:
      return WSAENETRESET;
    case ECONNABORTED:
      return WSAECONNABORTED;
    case ECONNRESET:
    // Sending on a connection that is gone gives EPIPE here; it counts as a reset.
    case EPIPE:
      return WSAECONNRESET;
    case ENOTCONN:
      return WSAENOTCONN;
    case ESHUTDOWN:
      return WSAESHUTDOWN;
    case ETOOMANYREFS:
      return WSAETOOMANYREFS;
    case ETIMEDOUT:
      return WSAETIMEDOUT;
    case ECONNREFUSED:
      return WSAECONNREFUSED;
    case ELOOP:
      return WSAELOOP;
    case ENAMETOOLONG:
      return WSAENAMETOOLONG;
    case EHOSTDOWN:
      return WSAEHOSTDOWN;
    case EHOSTUNREACH:
      return WSAEHOSTUNREACH;
    case ENETUNREACH:
      return WSAENETUNREACH;
    case ENETDOWN:
    case ENONET:  // this machine is not on the network
      return WSAENETDOWN;
    case EUSERS:
      return WSAEUSERS;
    case EDQUOT:
      return WSAEDQUOT;
    case ESTALE:
      return WSAESTALE;
    case EREMOTE:
      return WSAEREMOTE;
    case EADDRNOTAVAIL:
      return WSAEADDRNOTAVAIL;
    case EACCES:
    case EPERM:
      return WSAEACCES;
    case EINVAL:
      return WSAEINVAL;
    // The limit of the process and that of the whole system give the same code.
    case EMFILE:
    case ENFILE:
      return WSAEMFILE;
    case ENOBUFS:
    case ENOMEM:
      return WSAENOBUFS;
    // Any errno not listed still gives an error code, never 0.
    default:
      return WSASYSCALLFAILURE;
  }
}

}  // namespace plat
