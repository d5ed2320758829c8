#pragma once
// Asynchronous host-name lookup (IPv4) on a worker thread. The result comes
// as a posted message to the caller's window: wParam the lookup handle,
// lParam MakeLParam(number of addresses, error), error 0 or one of 11001 to
// 11004. The addresses are written into the caller's HostEntry before the
// message is posted. A cancelled lookup never writes and never posts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace plat {

// What a finished lookup writes.
struct HostEntry {
  std::string Name;
  std::vector<std::uint32_t> Addresses;  // IPv4, network byte order
};

using LookupHandle = std::uint64_t;  // 0: none

// Starts the lookup; returns its handle (never 0). The error code of a
// lookup that cannot start is posted like any other result.
LookupHandle WSAAsyncGetHostByName(HWND wnd, UINT msg, const std::string& name, std::shared_ptr<HostEntry> result);
// 0 when the lookup was still pending (its result will never arrive),
// otherwise WSAEINVAL.
int WSACancelAsyncRequest(LookupHandle handle);

// Resolves name into IPv4 addresses; returns 0 or 11001 to 11004. Runs on
// the worker thread.
using HostResolver = std::function<int(const std::string& name, std::vector<std::uint32_t>& addresses)>;
// Tests install a fake; an empty resolver restores the system's.
void SetHostResolver(HostResolver resolver);
// The system's resolver (getaddrinfo).
int SystemResolve(const std::string& name, std::vector<std::uint32_t>& addresses);

// Lookups whose worker has not finished yet (cancelled ones included).
int RunningLookupCount();

}  // namespace plat
