/*
 * Gives tests loopback TCP sockets, timed reads and message pumping, plus host lookups that block
 * until released. The socket helpers hand back raw descriptors that the caller must close, or -1
 * on failure. Waits given in milliseconds are measured on the steady clock or by poll, so a change
 * of the wall clock does not stretch them.
 */
#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/message_loop.h"

namespace testsupport {
namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Binding port 0 lets the system pick a free port, which getsockname then reads back; the socket
// is not listening yet.
int BoundSocket(std::uint16_t* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  if (port) *port = ntohs(a.sin_port);
  return fd;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int ListenLoopback(std::uint16_t* port) {
  int fd = BoundSocket(port);
  if (fd >= 0 && listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Bound but not listening, so connections are refused; keep the descriptor open, as it holds the
// port against reuse.
int RefusingLoopbackPort(std::uint16_t* port) { return BoundSocket(port); }

int ConnectLoopback(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a = Loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int AcceptWithin(int listener, int ms) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

void SetSmallBuffers(int fd) {
  int size = 4096;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

bool SendAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Returns what arrived before the time ran out, the peer closed or an error came; the result does
// not tell which.
std::string ReadFor(int fd, int ms) {
  std::string out;
  const std::int64_t end = NowMs() + ms;
  for (int rounds = 0; rounds < 100000; ++rounds) {
    std::int64_t left = end - NowMs();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[65536];
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

void CloseWithReset(int fd) {
  // Linger on with zero seconds makes close send a reset instead of an orderly end.
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
}

bool PumpUntil(const std::function<bool()>& pred, int ms) {
  const std::int64_t end = NowMs() + ms;
  for (int rounds = 0; rounds < 100000; ++rounds) {
    plat::ProcessMessages();
    // Tested before the clock, so even with ms = 0 messages are processed and pred runs once.
    if (pred()) return true;
    if (NowMs() >= end) return false;
    plat::MessageLoop::Instance().HandleMessageFor(5);
  }
  return pred();
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

// The result is in network byte order; text that does not parse gives 0.
std::uint32_t Ipv4(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

plat::HostResolver HeldLookups::Answer(int error, std::vector<std::uint32_t> addresses) {
  return [this, error, addresses](const std::string&, std::vector<std::uint32_t>& out) {
    // Counted before the wait, so a lookup still held already shows in the count.
    ++calls_;
    std::unique_lock lock(mutex_);
    gate_.wait(lock, [this] { return open_; });
    out = addresses;
    return error;
  };
}

void HeldLookups::Release() {
  std::lock_guard lock(mutex_);
  // The gate stays open, so later lookups do not wait.
  open_ = true;
  gate_.notify_all();
}

}  // namespace testsupport
