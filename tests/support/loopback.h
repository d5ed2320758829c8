#pragma once
// Plain blocking sockets on 127.0.0.1 that play the far end in socket
// tests, and bounded waits that run the message loop meanwhile.
#include <cstdint>
#include <functional>
#include <string>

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

// Runs the message loop (real time) until pred holds or ms have passed.
bool PumpUntil(const std::function<bool()>& pred, int ms = 2000);
// Runs the message loop for ms of real time.
void PumpFor(int ms);

}  // namespace testsupport
