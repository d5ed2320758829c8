#include "platform/host_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/async_socket.h"
#include "platform/message_loop.h"
#include "platform/winsock_codes.h"

namespace plat {
namespace {

// Lookup results are tagged in their own range, apart from socket notices.
constexpr std::uint64_t kLookupTagBase = 2ull << 62;

struct Lookups {
  std::mutex mutex;
  std::unordered_set<LookupHandle> pending;  // started, not finished, not cancelled
  LookupHandle next = 1;
  HostResolver resolver;
  int running = 0;
};

Lookups& State() {
  // Never destroyed: a worker may still finish while the program ends.
  static auto* state = new Lookups();
  return *state;
}

std::uint64_t Tag(LookupHandle h) { return kLookupTagBase | h; }

// Hands the result over unless the lookup was cancelled meanwhile. Writing
// and posting happen under the lock that cancelling takes, so a cancelled
// lookup can do neither.
void Finish(LookupHandle h, HWND wnd, UINT msg, const std::string& name, const std::shared_ptr<HostEntry>& result,
            int error, std::vector<std::uint32_t> addresses) {
  Lookups& s = State();
  std::lock_guard lock(s.mutex);
  --s.running;
  if (!s.pending.erase(h)) return;
  if (error == 0 && addresses.empty()) error = WSANO_DATA;
  if (error != 0) addresses.clear();
  if (result) {
    result->Name = name;
    result->Addresses = addresses;
  }
  auto count = static_cast<WORD>(std::min<std::size_t>(addresses.size(), 0xFFFF));
  PostTaggedMessage(wnd, msg, h, MakeLParam(count, static_cast<WORD>(error)), Tag(h));
}

}  // namespace

int SystemResolve(const std::string& name, std::vector<std::uint32_t>& addresses) {
  addresses.clear();
  if (name.empty() || name.find('\0') != std::string::npos) return WSAHOST_NOT_FOUND;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(name.c_str(), nullptr, &hints, &list);
  switch (rc) {
    case 0:
      break;
    case EAI_NONAME:
      return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
      return WSATRY_AGAIN;
#ifdef EAI_NODATA
    case EAI_NODATA:
      return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
      return WSANO_DATA;
#endif
    default:
      return WSANO_RECOVERY;
  }
  for (addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_family != AF_INET || !a->ai_addr) continue;
    std::uint32_t addr = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    if (std::find(addresses.begin(), addresses.end(), addr) == addresses.end()) addresses.push_back(addr);
  }
  freeaddrinfo(list);
  return addresses.empty() ? WSANO_DATA : 0;
}

LookupHandle WSAAsyncGetHostByName(HWND wnd, UINT msg, const std::string& name, std::shared_ptr<HostEntry> result) {
  Lookups& s = State();
  LookupHandle h;
  HostResolver resolver;
  {
    std::lock_guard lock(s.mutex);
    h = s.next++;
    if (s.next == 0) s.next = 1;
    s.pending.insert(h);
    resolver = s.resolver;
    ++s.running;
  }
  auto work = [h, wnd, msg, name, result, resolver]() {
    std::vector<std::uint32_t> addresses;
    int error;
    try {
      error = resolver ? resolver(name, addresses) : SystemResolve(name, addresses);
    } catch (...) {
      error = WSANO_RECOVERY;
    }
    Finish(h, wnd, msg, name, result, error, std::move(addresses));
  };
  try {
    std::thread(work).detach();
  } catch (const std::exception&) {
    Finish(h, wnd, msg, name, result, WSANO_RECOVERY, {});
  }
  WSASetLastError(0);
  return h;
}

int WSACancelAsyncRequest(LookupHandle handle) {
  Lookups& s = State();
  bool wasPending;
  {
    std::lock_guard lock(s.mutex);
    wasPending = s.pending.erase(handle) > 0;
  }
  // A result already posted but not yet delivered is dropped as well.
  PurgeTaggedMessages(Tag(handle));
  return wasPending ? 0 : WSAEINVAL;
}

void SetHostResolver(HostResolver resolver) {
  Lookups& s = State();
  std::lock_guard lock(s.mutex);
  s.resolver = std::move(resolver);
}

int RunningLookupCount() {
  Lookups& s = State();
  std::lock_guard lock(s.mutex);
  return s.running;
}

}  // namespace plat
