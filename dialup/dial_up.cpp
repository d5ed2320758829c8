#include "dialup/dial_up.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "dialup/secure_wipe.h"
#include "platform/clock.h"

namespace {

// The service's thread and the GUI thread meet here: the running dial's
// component and that component's pending notification are only touched
// under this lock.
std::mutex g_asyncMutex;
std::condition_variable g_asyncFree;
TDialUp* g_dialingComponent = nullptr;

// Sent from the service's thread to the component's window: a
// notification waits.
constexpr plat::UINT WM_RASNOTIFICATION = plat::WM_USER + 0x101;

extern "C" {
static void RasNotifier(std::uint32_t message, std::uint32_t state, std::uint32_t error) {
  TDialUp::RasDialCallback(message, state, error);
}
}

// Copies text into a zero-terminated record field, cut to what fits.
template <std::size_t N>
void PutField(char (&field)[N], const std::string& text) {
  std::string cut = CutToWholeCharacters(text, N - 1);
  std::memset(field, 0, N);
  std::memcpy(field, cut.data(), cut.size());
}

template <std::size_t N>
std::string GetField(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

TDialUp* DialingComponent() {
  std::lock_guard lock(g_asyncMutex);
  return g_dialingComponent;
}

TDialUp::TDialUp(plat::TComponent* Owner) : plat::TComponent(Owner) {
  asyncTimer_.SetEnabled(false);
  asyncTimer_.SetInterval(1);
  asyncTimer_.OnTimer = [this] { AsyncEventTimer(); };
  wnd_ = plat::AllocateHWnd([this](plat::HWND, plat::TMessage& msg) { HandleMessage(msg); });
  GetDUNA();
  entries_.clear();
  try {
    GetEntries();
  } catch (...) {
    // No service on this machine (or a broken one): no entries.
    entries_.clear();
  }
  installed_ = !entries_.empty();
}

TDialUp::~TDialUp() {
  *alive_ = false;
  {
    std::lock_guard lock(g_asyncMutex);
    if (g_dialingComponent == this) g_dialingComponent = nullptr;
    asyncPending_ = false;
  }
  // A notification that waits for this component now finds none and is
  // dropped.
  g_asyncFree.notify_all();
  plat::DeallocateHWnd(wnd_);
}

void TDialUp::SetEntry(const std::string& value) { entry_ = CutToWholeCharacters(value, RasMaxEntryName); }

std::int32_t TDialUp::GetEntries() {
  entries_.clear();
  std::vector<TRasEntryNameA> names(RasEntryRoom);
  std::memset(names.data(), 0, names.size() * sizeof(TRasEntryNameA));
  names[0].Size = sizeof(TRasEntryNameA);
  std::uint32_t size = static_cast<std::uint32_t>(names.size() * sizeof(TRasEntryNameA));
  std::uint32_t count = 0;
  std::uint32_t result = RasEnumEntriesA(nullptr, nullptr, names.data(), &size, &count);
  if (result != 0) return static_cast<std::int32_t>(result);
  // The count comes from outside: never read past the room given.
  count = std::min<std::uint32_t>(count, RasEntryRoom);
  for (std::uint32_t i = 0; i < count; ++i) {
    entries_.push_back(GetField(names[i].EntryName));
    if (OnEntryGet) OnEntryGet(this, entries_.back().c_str());
  }
  return 0;
}

bool TDialUp::GetDUNA() { return false; }

void TDialUp::EnumConnections(std::vector<HRASCONN>& handles, std::uint32_t& result) {
  handles.clear();
  std::vector<TRasConnA> connections(RasConnectionRoom);
  std::memset(connections.data(), 0, connections.size() * sizeof(TRasConnA));
  connections[0].Size = sizeof(TRasConnA);
  std::uint32_t size = static_cast<std::uint32_t>(connections.size() * sizeof(TRasConnA));
  std::uint32_t count = 0;
  result = RasEnumConnectionsA(connections.data(), &size, &count);
  if (result != 0) return;
  count = std::min<std::uint32_t>(count, RasConnectionRoom);
  for (std::uint32_t i = 0; i < count; ++i) handles.push_back(connections[i].Handle);
}

bool TDialUp::IsConnected() {
  std::vector<HRASCONN> handles;
  std::uint32_t result = 0;
  EnumConnections(handles, result);
  return result == 0 && !handles.empty();
}

std::int32_t TDialUp::HangUp() { return HangUpHandle(dialedHandle_); }

std::int32_t TDialUp::HangUpHandle(HRASCONN handle) {
  std::uint32_t result = RasHangUpA(handle);
  if (result != 0) return static_cast<std::int32_t>(result);
  // The connection takes a moment to go. Any answer but "still there"
  // ends the wait (6 says it is gone; anything else will not change by
  // asking again), and a connection that never goes does not hold the
  // program for longer than the limit.
  std::uint32_t start = plat::GetTickCount();
  for (;;) {
    TRasConnStatusA status;
    std::memset(&status, 0, sizeof status);
    status.Size = sizeof(TRasConnStatusA);
    if (RasGetConnectStatusA(handle, &status) != 0) break;
    if (plat::GetTickCount() - start >= HangUpWaitLimitMs) break;
    plat::Sleep(HangUpPollIntervalMs);
    plat::ProcessMessages();
  }
  return 0;
}

void TDialUp::HangUpAll() {
  std::vector<HRASCONN> handles;
  std::uint32_t result = 0;
  EnumConnections(handles, result);
  if (result != 0) return;
  for (HRASCONN handle : handles) HangUpHandle(handle);
}

std::int32_t TDialUp::Dial() {
  HangUp();

  TRasDialParamsA params;
  WipeOnExit<TRasDialParamsA> wipe(params);
  std::memset(&params, 0, sizeof params);
  params.Size = sizeof(TRasDialParamsA);
  PutField(params.EntryName, entry_);

  std::int32_t hasPassword = 0;
  std::uint32_t result = RasGetEntryDialParamsA(nullptr, &params, &hasPassword);
  if (result != 0) {
    SecureWipe(&params, sizeof params);
    if (OnError) OnError(this, static_cast<std::int32_t>(result), "GetEntryDialParams failed");
    return static_cast<std::int32_t>(result);
  }
  // The component's values replace what the phone book holds, also when
  // they are empty.
  PutField(params.UserName, username_);
  PutField(params.Password, password_);
  dialedHandle_ = 0;

  if (dialMode_ == dmSync) {
    if (OnDialing) OnDialing(this);
    result = RasDialA(nullptr, nullptr, &params, 0, nullptr, &dialedHandle_);
    SecureWipe(&params, sizeof params);
    if (result == 0) {
      if (OnConnect) OnConnect(this);
    } else {
      // A failed dial may still have opened the line.
      if (dialedHandle_ != 0) HangUpHandle(dialedHandle_);
      if (OnNotConnected) OnNotConnected(this, static_cast<std::int32_t>(result), RasErrorText(result));
    }
  } else {
    {
      std::lock_guard lock(g_asyncMutex);
      g_dialingComponent = this;
    }
    if (OnDialing) OnDialing(this);
    result = RasDialA(nullptr, nullptr, &params, 0, reinterpret_cast<void*>(&RasNotifier), &dialedHandle_);
    SecureWipe(&params, sizeof params);
    if (result != 0 && OnError) OnError(this, static_cast<std::int32_t>(result), RasErrorText(result));
  }
  return static_cast<std::int32_t>(result);
}

void TDialUp::RasDialCallback(std::uint32_t /*message*/, std::uint32_t state, std::uint32_t error) {
  plat::HWND wnd = 0;
  {
    std::unique_lock lock(g_asyncMutex);
    // One notification waits at a time: hold this thread until the GUI
    // thread has handed the previous one over, or the component is gone.
    g_asyncFree.wait(lock, [] { return !g_dialingComponent || !g_dialingComponent->asyncPending_; });
    TDialUp* component = g_dialingComponent;
    if (!component) return;
    component->asyncState_ = state;
    component->asyncError_ = error;
    component->asyncPending_ = true;
    wnd = component->wnd_;
  }
  plat::PostMessage(wnd, WM_RASNOTIFICATION, 0, 0);
}

void TDialUp::HandleMessage(plat::TMessage& msg) {
  if (msg.Msg == WM_RASNOTIFICATION) {
    asyncTimer_.SetEnabled(true);
    return;
  }
  msg.Result = plat::DefWindowProc(wnd_, msg);
}

void TDialUp::AsyncEventTimer() {
  asyncTimer_.SetEnabled(false);
  bool pending;
  std::uint32_t state, error;
  {
    std::lock_guard lock(g_asyncMutex);
    pending = asyncPending_;
    state = asyncState_;
    error = asyncError_;
  }
  if (!pending) return;

  // The waiting thread is released whatever the handler does, also when
  // it raises; a handler that frees the component has released it already.
  std::shared_ptr<bool> alive = alive_;
  struct Release {
    TDialUp* self;
    std::shared_ptr<bool>& alive;
    ~Release() {
      if (!*alive) return;
      {
        std::lock_guard lock(g_asyncMutex);
        self->asyncPending_ = false;
      }
      g_asyncFree.notify_all();
    }
  } release{this, alive};

  if (OnAsyncEvent) {
    std::string text = ConnectionStateText(language_, state, error);
    OnAsyncEvent(this, static_cast<std::int32_t>(state), static_cast<std::int32_t>(error), text);
  }
}
