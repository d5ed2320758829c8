#pragma once
// A table of 16 listener slots, numbered 1 to 16, as the engine keeps them
// for components that follow it besides its owner's event handlers.
#include <array>
#include <cstddef>
#include <memory>
#include <utility>

template <typename Handler>
class TOrvexListenerTable {
 public:
  static constexpr int SlotCount = 16;

  // Puts Handler into the lowest empty slot and returns its number (1 to
  // 16); -1 when Handler is empty or every slot is taken. The same handler
  // may be added twice and then takes two slots.
  int Add(Handler handler) {
    if (!handler) return -1;
    for (std::size_t i = 0; i < FSlots.size(); ++i) {
      if (!FSlots[i]) {
        FSlots[i] = std::make_shared<const Handler>(std::move(handler));
        return static_cast<int>(i) + 1;
      }
    }
    return -1;
  }

  // Empties slot Slot; a number outside 1 to 16 changes nothing.
  void Remove(int Slot) {
    if (ValidSlot(Slot)) FSlots[Slot - 1].reset();
  }

  // The handler in slot Slot, or an empty one.
  Handler Get(int Slot) const { return ValidSlot(Slot) && FSlots[Slot - 1] ? *FSlots[Slot - 1] : Handler(); }

  // Calls every assigned slot in rising order with Args. Each slot is read
  // when its turn comes, so a listener that empties a later slot keeps it
  // from being called and one added to a later slot is called in the same
  // round. The handler is held before the call: a listener may remove or
  // replace itself while it runs. Holding it shares it, so a report fired
  // per listing line costs no copy of a handler.
  template <typename... Args>
  void Fire(Args&&... args) const {
    for (std::size_t i = 0; i < FSlots.size(); ++i) {
      if (!FSlots[i]) continue;
      std::shared_ptr<const Handler> handler = FSlots[i];
      (*handler)(args...);
    }
  }

  // Number of assigned slots.
  int Count() const {
    int count = 0;
    for (const auto& slot : FSlots)
      if (slot) ++count;
    return count;
  }

  static bool ValidSlot(int Slot) { return Slot >= 1 && Slot <= SlotCount; }

 private:
  std::array<std::shared_ptr<const Handler>, SlotCount> FSlots{};
};
