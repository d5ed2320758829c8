#include "components/client_binding.h"

// Lives as long as some handler of this binding stays in an engine's table.
struct TClientBinding::Token {
  TClientBinding* Binding = nullptr;
  ~Token() {
    if (Binding) Binding->EngineDestroyed();
  }
};

TClientBinding::~TClientBinding() {
  OnEngineGone = nullptr;
  Withdraw();
}

std::shared_ptr<TClientBinding::Token> TClientBinding::TokenForHandler() {
  std::shared_ptr<Token> token = FToken.lock();
  if (!token) {
    token = std::make_shared<Token>();
    token->Binding = this;
    FToken = token;
  }
  return token;
}

void TClientBinding::EngineDestroyed() {
  // Only the engine's tables own the token, and this binding lets go of it
  // before it withdraws slots itself: the token going means the tables went.
  FEngine = nullptr;
  FInfoSlots.clear();
  FErrorSlots.clear();
  FNotifySlots.clear();
  if (OnEngineGone) {
    std::function<void()> handler = OnEngineGone;
    handler();
  }
}

void TClientBinding::Withdraw() {
  // Detach the token first: removing our own slots drops it, and that is
  // no sign of the engine's end.
  if (std::shared_ptr<Token> token = FToken.lock()) token->Binding = nullptr;
  FToken.reset();
  if (FEngine) {
    for (int slot : FInfoSlots) FEngine->RemoveInfoListener(slot);
    for (int slot : FErrorSlots) FEngine->RemoveErrorListener(slot);
    for (const auto& [group, slot] : FNotifySlots) FEngine->RemoveNotifyListener(group, slot);
  }
  FInfoSlots.clear();
  FErrorSlots.clear();
  FNotifySlots.clear();
}

void TClientBinding::Follow(TOrvex* Engine) {
  Withdraw();
  FEngine = Engine;
}

template <typename AddToTable>
int TClientBinding::Register(AddToTable Add) {
  if (!FEngine) return -1;
  // Held here until the table has taken its copy, so that a refused handler
  // taking its token along is no sign of the engine's end.
  std::shared_ptr<Token> hold = TokenForHandler();
  int slot = Add(hold);
  if (slot <= 0 && FInfoSlots.empty() && FErrorSlots.empty() && FNotifySlots.empty()) {
    hold->Binding = nullptr;
    FToken.reset();
  }
  return slot;
}

int TClientBinding::AddInfoListener(TOrvexInfoEvent Handler) {
  if (!Handler) return -1;
  return Register([&](const std::shared_ptr<Token>& token) {
    int slot = FEngine->AddInfoListener(
        [token, Handler](plat::TObject* Sender, FtpInfo Info, const std::string& Text) { Handler(Sender, Info, Text); });
    if (slot > 0) FInfoSlots.push_back(slot);
    return slot;
  });
}

int TClientBinding::AddErrorListener(TOrvexErrorEvent Handler) {
  if (!Handler) return -1;
  return Register([&](const std::shared_ptr<Token>& token) {
    int slot = FEngine->AddErrorListener([token, Handler](plat::TObject* Sender, FtpError Error,
                                                          const std::string& Text) { Handler(Sender, Error, Text); });
    if (slot > 0) FErrorSlots.push_back(slot);
    return slot;
  });
}

int TClientBinding::AddNotifyListener(int Group, plat::TNotifyEvent Handler) {
  if (!Handler) return -1;
  return Register([&](const std::shared_ptr<Token>& token) {
    int slot = FEngine->AddNotifyListener(Group, [token, Handler](plat::TObject* Sender) { Handler(Sender); });
    if (slot > 0) FNotifySlots.push_back({Group, slot});
    return slot;
  });
}
