/*
 * Lets a test steer and inspect a fake dial-up service through functions that the fake library
 * exports by name. The constructor loads the library and clears its script, each wrapper looks up
 * its function through Get and calls it, and the destructor undoes the setup in reverse. The
 * script lives in the library and not in the object, so the component under test, which calls the
 * same loaded library, sees what was set here. Entries must be set before a component is created,
 * since its constructor reads them.
 */
#pragma once
// Puts one shape of the fake Remote Access Service on the library search
// path, starts the dial-up layer afresh, and offers the fake's script
// interface. The layer and the fake are reset again when it goes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dialup/ras_functions.h"
#include "platform/dynamic_library.h"
#include "tests/fakeras/fake_ras_control.h"

// Joins the names without checking that the folder exists, which is what lets "absent" stand for a
// missing service.
inline std::string FakeRasFolder(const std::string& shape) { return std::string(HARBOR_FAKERAS_DIR) + "/" + shape; }

class FakeRas {
 public:
  // shape: "full", "second", "nosecond", "partial" or "absent" (a folder
  // that does not exist). library: the name whose script is wanted.
  explicit FakeRas(const std::string& shape = "full", const char* library = RasFirstLibraryName) {
    // Libraries the layer already holds are let go first, so its next use searches the new path
    // instead of keeping the earlier shape.
    ResetRasLibraries();
    plat::SetLibrarySearchPath(FakeRasFolder(shape));
    if (shape != "absent") {
      module_ = plat::LoadLibrary(library);
      EXPECT_NE(module_, nullptr) << "fake service missing in " << FakeRasFolder(shape);
    }
    if (module_) Get<FakeRasResetProc>("FakeRasReset")();
  }
  ~FakeRas() {
    if (module_) {
      // The notifier thread runs code inside the library and uses its script, so it must end
      // before the script is cleared and the library freed.
      JoinNotifier();
      Get<FakeRasResetProc>("FakeRasReset")();
    }
    ResetRasLibraries();
    if (module_) plat::FreeLibrary(module_);
    plat::SetLibrarySearchPath("");
  }
  // Two copies would free the same module twice.
  FakeRas(const FakeRas&) = delete;
  FakeRas& operator=(const FakeRas&) = delete;

  template <typename Proc>
  Proc Get(const char* name) {
    // The cast is unchecked, so Proc must match the signature of the named function.
    void* proc = plat::GetProcAddress(module_, name);
    if (!proc) ADD_FAILURE() << "fake service lacks " << name;
    return reinterpret_cast<Proc>(proc);
  }

  void SetEntries(const std::vector<std::string>& names) {
    std::vector<const char*> raw;
    for (const auto& n : names) raw.push_back(n.c_str());
    Get<FakeRasSetEntriesProc>("FakeRasSetEntries")(raw.data(), static_cast<std::uint32_t>(raw.size()));
  }
  void SetEntryCount(std::uint32_t n) { Get<FakeRasSetEntryCountProc>("FakeRasSetEntryCount")(n); }
  void SetStoredParams(const std::string& entry, const std::string& user, const std::string& password) {
    Get<FakeRasSetStoredParamsProc>("FakeRasSetStoredParams")(entry.c_str(), user.c_str(), password.c_str());
  }
  void SetGetParamsResult(std::uint32_t code) { Get<FakeRasSetResultProc>("FakeRasSetGetParamsResult")(code); }
  void SetDialOutcome(std::uint32_t result, bool leaveHandle) {
    Get<FakeRasSetDialOutcomeProc>("FakeRasSetDialOutcome")(result, leaveHandle ? 1 : 0);
  }
  void SetNotifications(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& list) {
    // The pairs become two parallel arrays: {{0, 0}, {3, 678}} gives states 0, 3 and errors 0,
    // 678.
    std::vector<std::uint32_t> states, errors;
    for (auto [s, e] : list) {
      states.push_back(s);
      errors.push_back(e);
    }
    Get<FakeRasSetNotificationsProc>("FakeRasSetNotifications")(states.data(), errors.data(),
                                                                static_cast<std::uint32_t>(list.size()));
  }
  void JoinNotifier() { Get<FakeRasVoidProc>("FakeRasJoinNotifier")(); }
  std::uint32_t Delivered() { return Get<FakeRasCountProc>("FakeRasNotificationsDelivered")(); }
  std::uint32_t AddConnection(const std::string& entry) {
    return Get<FakeRasAddConnectionProc>("FakeRasAddConnection")(entry.c_str());
  }
  std::uint32_t ConnectionCount() { return Get<FakeRasCountProc>("FakeRasConnectionCount")(); }
  void SetEnumConnectionsResult(std::uint32_t code) {
    Get<FakeRasSetResultProc>("FakeRasSetEnumConnectionsResult")(code);
  }
  // polls is how many status checks still find the connection, so 2 means the third sees it gone.
  void SetHangUpMode(FakeRasHangUpMode mode, std::uint32_t polls = 2, std::uint32_t code = 0) {
    Get<FakeRasSetHangUpModeProc>("FakeRasSetHangUpMode")(mode, polls, code);
  }
  std::uint32_t Calls(const char* function) { return Get<FakeRasCallCountProc>("FakeRasCallCount")(function); }
  std::string CallLog() { return Get<FakeRasTextProc>("FakeRasCallLog")(); }
  FakeRasDialSeen LastDial() {
    FakeRasDialSeen seen{};
    Get<FakeRasGetLastDialProc>("FakeRasGetLastDial")(&seen);
    return seen;
  }
  // The last argument picks the figure: 0 for the record's size field, 1 for the whole buffer,
  // such as 264 and 26400 for the entries.
  std::uint32_t LastSizeField(const char* function) { return Get<FakeRasLastSizeProc>("FakeRasLastSize")(function, 0); }
  std::uint32_t LastBufferSize(const char* function) {
    return Get<FakeRasLastSizeProc>("FakeRasLastSize")(function, 1);
  }
  // Shows the field as it is at the moment of the call, so it must be read inside an event handler
  // to prove the password was wiped by then.
  std::string LiveDialPassword() { return Get<FakeRasTextProc>("FakeRasLiveDialPassword")(); }
  std::string LiveParamsPassword() { return Get<FakeRasTextProc>("FakeRasLiveParamsPassword")(); }

 private:
  plat::HMODULE module_ = nullptr;
};
