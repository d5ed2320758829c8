// A scripted stand-in for the Remote Access Service: a phone book, dial
// outcomes, connections that go away after a hang-up, error texts and the
// notifications of an asynchronous dial on a thread of its own. It checks
// the record sizes the caller puts into the size fields and logs each call
// so that the tests can see what the caller did.
//
// Built in three shapes: the full service, a library that has none of the
// service's entry points (FAKERAS_EMPTY), and one that has only
// RasEnumEntriesA (FAKERAS_ENUM_ONLY).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialup/ras_api.h"
#include "tests/fakeras/fake_ras_control.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::uint32_t kInvalidParameter = 87;
constexpr std::uint32_t kRogueErrorCode = 999;  // its text fills the whole buffer, no zero

struct Connection {
  HRASCONN handle;
  std::string entry;
  bool hangingUp = false;
  std::uint32_t pollsLeft = 0;
};

struct Stored {
  std::string user;
  std::string password;
};

struct State {
  std::mutex mutex;
  std::vector<std::string> entries;
  std::map<std::string, Stored> stored;
  std::uint32_t getParamsResult = 0;
  std::uint32_t dialResult = 0;
  bool leaveHandle = false;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> notifications;
  std::vector<Connection> connections;
  HRASCONN nextHandle = 0x100;
  std::uint32_t enumConnectionsResult = 0;
  std::uint32_t hangUpMode = FakeRasGoesAway;
  std::uint32_t hangUpPolls = 2;
  std::uint32_t hangUpCode = 0;
  std::vector<std::string> log;
  std::map<std::string, std::uint32_t> calls;
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> sizes;  // (size field, buffer size)
  FakeRasDialSeen lastDial{};
  TRasDialParamsA* liveDialRecord = nullptr;
  TRasDialParamsA* liveParamsRecord = nullptr;
  std::uint32_t delivered = 0;
  std::thread notifier;
  std::string textCopy;
};

State& S() {
  static State state;
  return state;
}

// Made after the state, so that it runs first at unload: the notifier
// thread must not outlive the code it runs.
struct Joiner {
  Joiner() { S(); }
  ~Joiner() {
    if (S().notifier.joinable()) S().notifier.join();
  }
} g_joiner;

[[maybe_unused]] void Note(const std::string& call) {
  S().log.push_back(call);
  ++S().calls[call.substr(0, call.find(' '))];
}

// Copies a text into a fixed field; a text as long as the field or longer
// leaves it without a terminating zero, as a careless service might.
[[maybe_unused]] void Fill(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

std::string Field(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

void JoinNotifier() {
  if (S().notifier.joinable()) S().notifier.join();
}

[[maybe_unused]] Connection* FindConnection(HRASCONN handle) {
  for (auto& c : S().connections)
    if (c.handle == handle) return &c;
  return nullptr;
}

}  // namespace

// ---- the script interface ----

FAKE_EXPORT void FakeRasReset(void) {
  JoinNotifier();
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.entries.clear();
  s.stored.clear();
  s.getParamsResult = s.dialResult = 0;
  s.leaveHandle = false;
  s.notifications.clear();
  s.connections.clear();
  s.enumConnectionsResult = 0;
  s.hangUpMode = FakeRasGoesAway;
  s.hangUpPolls = 2;
  s.hangUpCode = 0;
  s.log.clear();
  s.calls.clear();
  s.sizes.clear();
  s.lastDial = {};
  s.liveDialRecord = s.liveParamsRecord = nullptr;
  s.delivered = 0;
}

FAKE_EXPORT void FakeRasSetEntries(const char* const* names, std::uint32_t count) {
  std::lock_guard lock(S().mutex);
  S().entries.assign(names, names + count);
}

FAKE_EXPORT void FakeRasSetEntryCount(std::uint32_t count) {
  std::lock_guard lock(S().mutex);
  S().entries.clear();
  for (std::uint32_t i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Entry %03u", i);
    S().entries.push_back(name);
  }
}

FAKE_EXPORT void FakeRasSetStoredParams(const char* entry, const char* user, const char* password) {
  std::lock_guard lock(S().mutex);
  S().stored[entry] = {user, password};
}

FAKE_EXPORT void FakeRasSetGetParamsResult(std::uint32_t code) {
  std::lock_guard lock(S().mutex);
  S().getParamsResult = code;
}

FAKE_EXPORT void FakeRasSetDialOutcome(std::uint32_t result, int leaveHandle) {
  std::lock_guard lock(S().mutex);
  S().dialResult = result;
  S().leaveHandle = leaveHandle != 0;
}

FAKE_EXPORT void FakeRasSetNotifications(const std::uint32_t* states, const std::uint32_t* errors,
                                         std::uint32_t count) {
  std::lock_guard lock(S().mutex);
  S().notifications.clear();
  for (std::uint32_t i = 0; i < count; ++i) S().notifications.emplace_back(states[i], errors[i]);
}

FAKE_EXPORT void FakeRasJoinNotifier(void) { JoinNotifier(); }

FAKE_EXPORT std::uint32_t FakeRasNotificationsDelivered(void) {
  std::lock_guard lock(S().mutex);
  return S().delivered;
}

FAKE_EXPORT std::uint32_t FakeRasAddConnection(const char* entry) {
  std::lock_guard lock(S().mutex);
  HRASCONN h = S().nextHandle++;
  S().connections.push_back({h, entry});
  return h;
}

FAKE_EXPORT std::uint32_t FakeRasConnectionCount(void) {
  std::lock_guard lock(S().mutex);
  return static_cast<std::uint32_t>(S().connections.size());
}

FAKE_EXPORT void FakeRasSetEnumConnectionsResult(std::uint32_t code) {
  std::lock_guard lock(S().mutex);
  S().enumConnectionsResult = code;
}

FAKE_EXPORT void FakeRasSetHangUpMode(std::uint32_t mode, std::uint32_t polls, std::uint32_t code) {
  std::lock_guard lock(S().mutex);
  S().hangUpMode = mode;
  S().hangUpPolls = polls;
  S().hangUpCode = code;
}

FAKE_EXPORT std::uint32_t FakeRasCallCount(const char* function) {
  std::lock_guard lock(S().mutex);
  auto it = S().calls.find(function);
  return it == S().calls.end() ? 0 : it->second;
}

// The calls in order, one a line.
FAKE_EXPORT const char* FakeRasCallLog(void) {
  std::lock_guard lock(S().mutex);
  S().textCopy.clear();
  for (const auto& line : S().log) S().textCopy += line + "\n";
  return S().textCopy.c_str();
}

FAKE_EXPORT void FakeRasGetLastDial(FakeRasDialSeen* out) {
  std::lock_guard lock(S().mutex);
  *out = S().lastDial;
}

// which 0: the first record's size field; 1: the buffer size passed in.
FAKE_EXPORT std::uint32_t FakeRasLastSize(const char* function, int which) {
  std::lock_guard lock(S().mutex);
  auto it = S().sizes.find(function);
  if (it == S().sizes.end()) return 0;
  return which == 0 ? it->second.first : it->second.second;
}

// The password field of the caller's dial-parameters record as it is now.
// Only meaningful while the caller's record is still alive, e.g. from
// inside an event the caller fires before its dial returns.
FAKE_EXPORT const char* FakeRasLiveDialPassword(void) {
  std::lock_guard lock(S().mutex);
  S().textCopy = S().liveDialRecord ? Field(S().liveDialRecord->Password, sizeof S().liveDialRecord->Password) : "";
  return S().textCopy.c_str();
}

FAKE_EXPORT const char* FakeRasLiveParamsPassword(void) {
  std::lock_guard lock(S().mutex);
  S().textCopy =
      S().liveParamsRecord ? Field(S().liveParamsRecord->Password, sizeof S().liveParamsRecord->Password) : "";
  return S().textCopy.c_str();
}

// ---- the service's entry points ----

#ifndef FAKERAS_EMPTY

FAKE_EXPORT std::uint32_t RasEnumEntriesA(const void* reserved, const char* phoneBook, TRasEntryNameA* entries,
                                          std::uint32_t* sizeInOut, std::uint32_t* count) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!entries || !sizeInOut || !count || reserved) return kInvalidParameter;
  Note("RasEnumEntriesA" + std::string(phoneBook ? " phonebook" : ""));
  s.sizes["RasEnumEntriesA"] = {entries->Size, *sizeInOut};
  if (entries->Size != sizeof(TRasEntryNameA)) return RasErrorInvalidSize;
  std::uint32_t n = static_cast<std::uint32_t>(s.entries.size());
  std::uint32_t needed = n * static_cast<std::uint32_t>(sizeof(TRasEntryNameA));
  if (*sizeInOut < needed) {
    *sizeInOut = needed;
    *count = n;
    return RasErrorBufferTooSmall;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    entries[i].Size = sizeof(TRasEntryNameA);
    Fill(entries[i].EntryName, sizeof entries[i].EntryName, s.entries[i]);
  }
  *count = n;
  return 0;
}

#ifndef FAKERAS_ENUM_ONLY

FAKE_EXPORT std::uint32_t RasGetEntryDialParamsA(const char* phoneBook, TRasDialParamsA* params,
                                                 std::int32_t* hasPassword) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!params || !hasPassword) return kInvalidParameter;
  std::string entry = Field(params->EntryName, sizeof params->EntryName);
  Note("RasGetEntryDialParamsA " + entry + (phoneBook ? " phonebook" : ""));
  s.sizes["RasGetEntryDialParamsA"] = {params->Size, params->Size};
  s.liveParamsRecord = params;
  if (params->Size != sizeof(TRasDialParamsA)) return RasErrorInvalidSize;
  // What the phone book stores goes in first, even when the call then
  // fails, so that a caller has to wipe the record either way.
  auto it = s.stored.find(entry);
  Stored stored = it == s.stored.end() ? Stored{} : it->second;
  Fill(params->UserName, sizeof params->UserName, stored.user);
  Fill(params->Password, sizeof params->Password, stored.password);
  Fill(params->PhoneNumber, sizeof params->PhoneNumber, "5551234");
  *hasPassword = stored.password.empty() ? 0 : 1;
  if (s.getParamsResult) return s.getParamsResult;
  if (std::find(s.entries.begin(), s.entries.end(), entry) == s.entries.end()) return RasErrorCannotFindEntry;
  return 0;
}

FAKE_EXPORT std::uint32_t RasDialA(const void* dialExtensions, const char* phoneBook, TRasDialParamsA* params,
                                   std::uint32_t notifierKind, void* notifier, HRASCONN* handle) {
  State& s = S();
  std::unique_lock lock(s.mutex);
  if (!params || !handle) return kInvalidParameter;
  s.lastDial = {};
  Fill(s.lastDial.entry, sizeof s.lastDial.entry - 1, Field(params->EntryName, sizeof params->EntryName));
  Fill(s.lastDial.user, sizeof s.lastDial.user - 1, Field(params->UserName, sizeof params->UserName));
  Fill(s.lastDial.password, sizeof s.lastDial.password - 1, Field(params->Password, sizeof params->Password));
  s.lastDial.sizeField = params->Size;
  s.lastDial.notifierKind = notifierKind;
  s.lastDial.hadNotifier = notifier != nullptr;
  s.lastDial.phoneBookNull = phoneBook == nullptr;
  s.lastDial.extensionsNull = dialExtensions == nullptr;
  s.liveDialRecord = params;
  Note(std::string("RasDialA ") + s.lastDial.entry + (notifier ? " async" : " sync"));
  if (params->Size != sizeof(TRasDialParamsA)) return RasErrorInvalidSize;
  if (s.dialResult == 0 || s.leaveHandle) {
    *handle = s.nextHandle++;
    s.connections.push_back({*handle, s.lastDial.entry});
  }
  std::uint32_t result = s.dialResult;
  if (notifier && result == 0) {
    auto notify = reinterpret_cast<TRasDialFunc>(notifier);
    auto script = s.notifications;
    lock.unlock();
    JoinNotifier();
    S().notifier = std::thread([notify, script] {
      for (const auto& [state, error] : script) {
        notify(RasDialEventMessage, state, error);
        std::lock_guard inner(S().mutex);
        ++S().delivered;
      }
    });
  }
  return result;
}

FAKE_EXPORT std::uint32_t RasEnumConnectionsA(TRasConnA* connections, std::uint32_t* sizeInOut,
                                              std::uint32_t* count) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!connections || !sizeInOut || !count) return kInvalidParameter;
  Note("RasEnumConnectionsA");
  s.sizes["RasEnumConnectionsA"] = {connections->Size, *sizeInOut};
  if (connections->Size != sizeof(TRasConnA)) return RasErrorInvalidSize;
  if (s.enumConnectionsResult) return s.enumConnectionsResult;
  std::uint32_t n = static_cast<std::uint32_t>(s.connections.size());
  std::uint32_t needed = n * static_cast<std::uint32_t>(sizeof(TRasConnA));
  if (*sizeInOut < needed) {
    *sizeInOut = needed;
    *count = n;
    return RasErrorBufferTooSmall;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    connections[i].Size = sizeof(TRasConnA);
    connections[i].Handle = s.connections[i].handle;
    Fill(connections[i].EntryName, sizeof connections[i].EntryName, s.connections[i].entry);
    Fill(connections[i].DeviceType, sizeof connections[i].DeviceType, "modem");
    Fill(connections[i].DeviceName, sizeof connections[i].DeviceName, "Fake Modem");
  }
  *count = n;
  return 0;
}

FAKE_EXPORT std::uint32_t RasHangUpA(HRASCONN handle) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Note("RasHangUpA " + std::to_string(handle));
  Connection* c = FindConnection(handle);
  if (!c) return RasErrorInvalidHandle;
  c->hangingUp = true;
  c->pollsLeft = s.hangUpPolls;
  return 0;
}

FAKE_EXPORT std::uint32_t RasGetConnectStatusA(HRASCONN handle, TRasConnStatusA* status) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!status) return kInvalidParameter;
  Note("RasGetConnectStatusA " + std::to_string(handle));
  s.sizes["RasGetConnectStatusA"] = {status->Size, status->Size};
  if (status->Size != sizeof(TRasConnStatusA)) return RasErrorInvalidSize;
  Connection* c = FindConnection(handle);
  if (!c) return RasErrorInvalidHandle;
  status->State = RasStateConnected;
  status->Error = 0;
  if (!c->hangingUp) return 0;
  if (s.hangUpMode == FakeRasNeverGoes) return 0;
  if (s.hangUpMode == FakeRasOtherError) return s.hangUpCode;
  if (c->pollsLeft > 0) {
    --c->pollsLeft;
    return 0;
  }
  s.connections.erase(s.connections.begin() + (c - s.connections.data()));
  return RasErrorInvalidHandle;
}

FAKE_EXPORT std::uint32_t RasGetErrorStringA(std::uint32_t code, char* buffer, std::uint32_t bufferSize) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!buffer) return kInvalidParameter;
  Note("RasGetErrorStringA " + std::to_string(code) + " " + std::to_string(bufferSize));
  if (code == kRogueErrorCode) {
    std::memset(buffer, 'E', bufferSize);
    return 0;
  }
  std::string text;
  switch (code) {
    case 603: text = "The buffer is too small."; break;
    case 623: text = "The phone book entry could not be found."; break;
    case 678: text = "The remote computer did not respond."; break;
    case 691: text = "Access was denied because the user name or password is not valid."; break;
    default: text = "RAS error " + std::to_string(code); break;
  }
  if (bufferSize == 0) return kInvalidParameter;
  std::size_t n = std::min<std::size_t>(text.size(), bufferSize - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 0;
}

#endif  // FAKERAS_ENUM_ONLY
#endif  // FAKERAS_EMPTY
