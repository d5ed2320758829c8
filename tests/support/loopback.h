#pragma once
// Plain blocking sockets on 127.0.0.1 that play the far end in socket
// tests, and bounded waits that run the message loop meanwhile.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host_lookup.h"

namespace testsupport {

// A listening socket on 127.0.0.1 with a port of the system's choosing.
int ListenLoopback(std::uint16_t* port);
// A port on 127.0.0.1 that refuses connections: bound, never listening.
// Keep the returned socket open while the port is used.
int RefusingLoopbackPort(std::uint16_t* port);
// Blocking connect to 127.0.0.1:port; -1 on failure.
int ConnectLoopback(std::uint16_t port);
// Blocking accept with a time limit; -1 when nothing came.
int AcceptWithin(int listener, int ms);
// Shrinks the kernel buffers so that a few kilobytes fill them.
void SetSmallBuffers(int fd);
// Sends everything (blocking); false on failure.
bool SendAll(int fd, const std::string& data);
// Reads what arrives within ms (non-blocking reads, bounded).
std::string ReadFor(int fd, int ms);
// Closes with a reset instead of an orderly end.
void CloseWithReset(int fd);

// The IPv4 address of a dotted text, in network order.
std::uint32_t Ipv4(const char* text);

// Host lookups held back: the resolvers it makes (for plat::SetHostResolver)
// answer only once Release() was called, so that a test can act while a
// lookup is still running. Release before the object goes.
class HeldLookups {
 public:
  plat::HostResolver Answer(int error, std::vector<std::uint32_t> addresses);
  void Release();
  // How many lookups have reached the resolver.
  int Calls() const { return calls_; }

 private:
  std::mutex mutex_;
  std::condition_variable gate_;
  bool open_ = false;
  std::atomic<int> calls_{0};
};

// Runs the message loop (real time) until pred holds or ms have passed.
bool PumpUntil(const std::function<bool()>& pred, int ms = 2000);
// Runs the message loop for ms of real time.
void PumpFor(int ms);

}  // namespace testsupport
