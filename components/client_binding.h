#pragma once
// The slots a component holds in one engine's listener tables.
//
// The engine does not tell its listeners when it goes away, yet a component
// must withdraw its slots when it follows another engine or is destroyed,
// and must then not touch an engine that no longer exists. So every handler
// registered here carries a shared token: the engine's tables hold the only
// owners, and when the engine is destroyed its tables go and the token with
// them, which tells the binding that its engine is gone.
#include <memory>
#include <utility>
#include <vector>

#include "engine/orvex.h"

class TClientBinding {
 public:
  TClientBinding() = default;
  TClientBinding(const TClientBinding&) = delete;
  TClientBinding& operator=(const TClientBinding&) = delete;
  // Withdraws every slot from the engine when it still exists.
  ~TClientBinding();

  // The engine followed; empty once it has been destroyed.
  TOrvex* Engine() const { return FEngine; }

  // Withdraws from the current engine (when it still exists), then follows
  // Engine (which may be empty). Nothing is registered yet.
  void Follow(TOrvex* Engine);
  // Withdraws every slot registered through this binding.
  void Withdraw();

  // Register in the followed engine's tables; the slot number, or -1 (no
  // engine, a full table). The slots are remembered for Withdraw.
  int AddInfoListener(TOrvexInfoEvent Handler);
  int AddErrorListener(TOrvexErrorEvent Handler);
  int AddNotifyListener(int Group, plat::TNotifyEvent Handler);

  // Told (once) when the followed engine has been destroyed.
  std::function<void()> OnEngineGone;

 private:
  struct Token;
  std::shared_ptr<Token> TokenForHandler();
  template <typename AddToTable>
  int Register(AddToTable Add);
  void EngineDestroyed();

  TOrvex* FEngine = nullptr;
  std::weak_ptr<Token> FToken;
  std::vector<int> FInfoSlots;
  std::vector<int> FErrorSlots;
  std::vector<std::pair<int, int>> FNotifySlots;  // group, slot
};
