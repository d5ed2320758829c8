#pragma once
// The root of the component classes: an object with an owner. The owner
// holds its components as members, so ownership here is only a pointer.
#include <functional>

namespace plat {

class TObject {
 public:
  virtual ~TObject() = default;
};

// An event that tells only who sent it.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner = nullptr) : owner_(owner) {}
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  TComponent* Owner() const { return owner_; }

 private:
  TComponent* owner_;
};

}  // namespace plat
