#include "platform/async_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>

#include "platform/message_loop.h"

namespace plat {
namespace {

thread_local int lastError = 0;

int Fail(int err) {
  lastError = WinSockCodeFromErrno(err);
  return SOCKET_ERROR;
}

int Succeed(int result = 0) {
  lastError = 0;
  return result;
}

enum class Phase { Fresh, Connecting, Connected, Listening, Failed };

// What the layer knows of one socket. The arming flags turn the loop's
// level-triggered readiness into WinSock's one-notice-per-event rules: a
// notice disarms its flag, and only the call WinSock names re-arms it.
struct Sock {
  std::uint64_t tag = 0;
  HWND wnd = 0;
  UINT msg = 0;
  long events = 0;
  Phase phase = Phase::Fresh;
  bool readArmed = true;    // the next data posts FD_READ
  bool writeArmed = false;  // the next room to send posts FD_WRITE
  bool acceptArmed = true;  // the next waiting connection posts FD_ACCEPT
  bool ended = false;       // the receive side has ended (FD_CLOSE is out)
  bool broken = false;      // the connection failed: nothing more to tell
  std::uint32_t watched = 0;
};

// Socket tags live in their own range so that they never meet other tags.
constexpr std::uint64_t kSocketTagBase = 1ull << 62;
std::uint64_t nextSerial = 1;

std::unordered_map<int, Sock>& Socks() {
  static auto* socks = new std::unordered_map<int, Sock>();
  return *socks;
}

bool IsSocket(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
}

Sock* Find(SOCKET s) {
  auto it = Socks().find(s);
  return it == Socks().end() ? nullptr : &it->second;
}

// The entry of s, made on first sight for a socket that came from elsewhere.
Sock* Track(SOCKET s, Phase phase) {
  if (Sock* k = Find(s)) return k;
  if (s < 0 || !IsSocket(s)) return nullptr;
  Sock k;
  k.tag = kSocketTagBase | nextSerial++;
  k.phase = phase;
  return &Socks().emplace(s, k).first->second;
}

void Post(SOCKET s, Sock& k, long event, int error) {
  if (k.wnd == 0) return;
  const LPARAM lParam = MakeLParam(static_cast<WORD>(event), static_cast<WORD>(error));
  // Data stays waiting, and its read interest stays in epoll (see Update),
  // until the handler receives: FD_READ needs no wake-up of the loop.
  if (event == FD_READ)
    PostReadinessNotice(k.wnd, k.msg, static_cast<WPARAM>(s), lParam, k.tag);
  else
    PostTaggedMessage(k.wnd, k.msg, static_cast<WPARAM>(s), lParam, k.tag);
}

void Evaluate(SOCKET s, std::uint32_t revents);

constexpr std::uint32_t kReadReadiness = EPOLLIN | EPOLLRDHUP;

// The readiness that would lead to a notice next.
std::uint32_t Wanted(const Sock& k) {
  std::uint32_t want = 0;
  switch (k.phase) {
    case Phase::Connecting:
      want = EPOLLOUT;
      break;
    case Phase::Connected:
      if (k.broken) break;
      if ((k.events & (FD_READ | FD_CLOSE)) && k.readArmed && !k.ended) want |= kReadReadiness;
      if ((k.events & FD_WRITE) && k.writeArmed) want |= EPOLLOUT;
      break;
    case Phase::Listening:
      if ((k.events & FD_ACCEPT) && k.acceptArmed) want = EPOLLIN;
      break;
    default:
      break;
  }
  return want;
}

// Asks the loop for the readiness that would lead to a notice next.
// Nothing wanted means no watch at all: errors and hang-ups are reported by
// epoll whatever one asks for, and would otherwise repeat without end.
// `keep` names readiness that stays asked for although it is not wanted
// now: after FD_READ the handler's receive re-arms at once as a rule, and
// keeping the descriptor's read interest spares taking it out of epoll and
// putting it back for every notice. Should the loop report it again before
// that receive, the next Update takes it out.
void Update(SOCKET s, std::uint32_t keep = 0) {
  Sock* k = Find(s);
  if (!k) return;
  const std::uint32_t want = Wanted(*k) | (k->watched & keep);
  if (want == k->watched) return;
  if (want == 0) {
    UnwatchFd(s);
  } else if (k->watched == 0) {
    std::uint64_t tag = k->tag;
    WatchFd(s, want, [s, tag](std::uint32_t revents) {
      Sock* cur = Find(s);
      if (cur && cur->tag == tag) Evaluate(s, revents);
    });
  } else {
    SetFdEvents(s, want);
  }
  k->watched = want;
}

int SocketError(SOCKET s) {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  return err;
}

void ConnectEnded(SOCKET s, Sock& k, int err) {
  if (err == 0) {
    k.phase = Phase::Connected;
    k.readArmed = true;
    k.writeArmed = true;
  } else {
    k.phase = Phase::Failed;
  }
  if (k.events & FD_CONNECT) Post(s, k, FD_CONNECT, WinSockCodeFromErrno(err));
}

// Turns readiness (epoll bits) into notices and disarms what it posted.
void Evaluate(SOCKET s, std::uint32_t revents) {
  Sock* k = Find(s);
  if (!k) return;
  const std::uint32_t trouble = EPOLLERR | EPOLLHUP;
  // Readiness asked for only because it was kept after a notice tells of
  // nothing new: that notice is still waiting for its receive.
  const bool asked = Wanted(*k) != 0;
  bool told = false;
  bool toldRead = false;
  if (k->phase == Phase::Connecting) {
    if (!(revents & (EPOLLOUT | trouble))) return;
    ConnectEnded(s, *k, SocketError(s));
    told = true;
    revents |= EPOLLOUT;  // a fresh connection may be written to
  }
  if (k->phase == Phase::Connected && !k->broken) {
    // The receive side first: a reset must not come out as FD_WRITE.
    if ((revents & (kReadReadiness | trouble)) && k->readArmed && !k->ended &&
        (k->events & (FD_READ | FD_CLOSE))) {
      // Readable with neither an end nor a fault in sight means data: only
      // then would a peek tell nothing new. Otherwise it tells the last
      // bytes (FD_READ first) from the end and from a fault.
      ssize_t n = 1;
      int err = 0;
      if (revents & (EPOLLRDHUP | trouble)) {
        char byte;
        n = recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        err = n < 0 ? errno : 0;
      }
      if (n > 0) {
        k->readArmed = false;
        if (k->events & FD_READ) {
          Post(s, *k, FD_READ, 0);
          toldRead = true;
        }
        told = true;
      } else if (n == 0) {
        k->ended = true;
        if (k->events & FD_CLOSE) Post(s, *k, FD_CLOSE, 0);
        told = true;
      } else if (err != EAGAIN && err != EWOULDBLOCK && err != EINTR) {
        k->ended = true;
        k->broken = true;
        k->writeArmed = false;
        if (k->events & FD_CLOSE) Post(s, *k, FD_CLOSE, WinSockCodeFromErrno(err));
        told = true;
      }
    }
    if ((revents & (EPOLLOUT | trouble)) && k->writeArmed && !k->broken && (k->events & FD_WRITE)) {
      k->writeArmed = false;
      Post(s, *k, FD_WRITE, 0);
      told = true;
    }
    if (!told && (revents & trouble) && asked) {
      // A hang-up or error that none of the above could name: tell it once
      // as a close rather than hear it again on every round.
      k->ended = true;
      k->broken = true;
      if (k->events & FD_CLOSE) Post(s, *k, FD_CLOSE, WinSockCodeFromErrno(SocketError(s)));
    }
  } else if (k->phase == Phase::Listening) {
    if ((revents & EPOLLIN) && k->acceptArmed && (k->events & FD_ACCEPT)) {
      k->acceptArmed = false;
      Post(s, *k, FD_ACCEPT, 0);
    } else if (revents & trouble) {
      // A listener that was shut down: quiet until the next accept call.
      k->acceptArmed = false;
    }
  }
  Update(s, toldRead ? kReadReadiness : 0);
}

// The readiness of s right now, in epoll bits.
std::uint32_t PollNow(SOCKET s) {
  pollfd p{};
  p.fd = s;
  p.events = POLLIN | POLLOUT | POLLRDHUP;
  if (poll(&p, 1, 0) <= 0) return 0;
  std::uint32_t r = 0;
  if (p.revents & POLLIN) r |= EPOLLIN;
  if (p.revents & POLLOUT) r |= EPOLLOUT;
  if (p.revents & POLLRDHUP) r |= EPOLLRDHUP;
  if (p.revents & POLLERR) r |= EPOLLERR;
  if (p.revents & POLLHUP) r |= EPOLLHUP;
  return r;
}

}  // namespace

int WSAGetLastError() { return lastError; }
void WSASetLastError(int code) { lastError = code; }

SOCKET OpenStreamSocket() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(errno);
  Track(fd, Phase::Fresh);
  return Succeed(fd);
}

int ConnectSocket(SOCKET s, const sockaddr_in& peer) {
  Sock* k = Track(s, Phase::Fresh);
  if (!k) return Fail(ENOTSOCK);
  if (k->phase == Phase::Connecting) return Fail(EALREADY);
  if (k->phase == Phase::Connected) return Fail(EISCONN);
  int r;
  do {
    r = ::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  } while (r != 0 && errno == EINTR);
  if (r == 0) {
    ConnectEnded(s, *k, 0);
    Evaluate(s, EPOLLOUT);
    return Succeed();
  }
  int err = errno;
  switch (err) {
    case EINPROGRESS:
      k->phase = Phase::Connecting;
      Update(s);
      return Fail(EINPROGRESS);
    case ECONNREFUSED:
    case ETIMEDOUT:
    case ECONNRESET:
    case EHOSTUNREACH:
      // The peer's answer, not a local fault: WinSock tells it as the
      // outcome of the connect, and so does this layer.
      ConnectEnded(s, *k, err);
      return Fail(EINPROGRESS);
    default:
      return Fail(err);
  }
}

int BindSocket(SOCKET s, const sockaddr_in& local) {
  if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return Fail(errno);
  return Succeed();
}

int ListenOnSocket(SOCKET s, int backlog) {
  Sock* k = Track(s, Phase::Fresh);
  if (!k) return Fail(ENOTSOCK);
  if (::listen(s, backlog) != 0) return Fail(errno);
  k->phase = Phase::Listening;
  k->acceptArmed = true;
  Evaluate(s, PollNow(s));
  return Succeed();
}

SOCKET AcceptSocket(SOCKET s, sockaddr_in* peer) {
  Sock* k = Find(s);
  if (k) {
    k->acceptArmed = true;
    Update(s);
  }
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  int fd;
  do {
    fd = ::accept4(s, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(errno);
  if (peer) *peer = addr;
  Sock* n = Track(fd, Phase::Connected);
  if (n) {
    n->phase = Phase::Connected;
    n->readArmed = true;
    n->writeArmed = true;
  }
  return Succeed(fd);
}

int SendSocket(SOCKET s, const void* buffer, int count, int flags) {
  if (count < 0) return Fail(EINVAL);
  if (!buffer && count > 0) return Fail(EFAULT);
  ssize_t n;
  do {
    n = ::send(s, buffer, static_cast<size_t>(count), flags | MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int err = errno;
    if (err == EAGAIN || err == EWOULDBLOCK) {
      if (Sock* k = Find(s)) {
        k->writeArmed = true;
        Update(s);
      }
    }
    return Fail(err);
  }
  return Succeed(static_cast<int>(n));
}

int RecvSocket(SOCKET s, void* buffer, int count, int flags) {
  if (count < 0) return Fail(EINVAL);
  if (!buffer && count > 0) return Fail(EFAULT);
  ssize_t n;
  do {
    n = ::recv(s, buffer, static_cast<size_t>(count), flags | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  int err = n < 0 ? errno : 0;
  if (Sock* k = Find(s)) {
    // Any receive re-arms: the loop then tells of data that remains, or of
    // the end once nothing remains.
    k->readArmed = true;
    Update(s);
  }
  if (n < 0) return Fail(err);
  return Succeed(static_cast<int>(n));
}

int CloseSocket(SOCKET s) {
  auto it = Socks().find(s);
  if (it != Socks().end()) {
    if (it->second.watched) UnwatchFd(s);
    PurgeTaggedMessages(it->second.tag);
    Socks().erase(it);
  }
  if (s < 0) return Fail(ENOTSOCK);
  if (::close(s) != 0 && errno != EINTR) return Fail(errno);
  return Succeed();
}

int GetSockName(SOCKET s, sockaddr_in* local) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return Fail(errno);
  if (addr.sin_family != AF_INET) return Fail(EAFNOSUPPORT);
  if (local) *local = addr;
  return Succeed();
}

int WSAAsyncSelect(SOCKET s, HWND wnd, UINT msg, long events) {
  Sock* k = Track(s, Phase::Fresh);
  if (!k) return Fail(ENOTSOCK);
  k->wnd = events ? wnd : 0;
  k->msg = msg;
  k->events = events;
  // A new selection tells again of what holds now.
  k->readArmed = true;
  k->acceptArmed = true;
  if (k->phase == Phase::Connected && (events & FD_WRITE)) k->writeArmed = true;
  if (events) Evaluate(s, PollNow(s));
  Update(s);
  return Succeed();
}

int TrackedSocketCount() { return static_cast<int>(Socks().size()); }

}  // namespace plat
