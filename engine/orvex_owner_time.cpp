// The owner's time: the inactivity watch stands still while the engine
// waits for one of its owner's handlers rather than for the server.
#include "engine/orvex.h"

TOrvex::TOwnerCall::TOwnerCall(TOrvex& Engine)
    : FEngine(Engine), FWatch(Engine.FWatchGeneration), FOuterWatch(Engine.FOwnerCallWatch) {
  ++FEngine.FOwnerCallDepth;
  FEngine.FOwnerCallWatch = FWatch;
}

TOrvex::TOwnerCall::~TOwnerCall() {
  --FEngine.FOwnerCallDepth;
  FEngine.FOwnerCallWatch = FOuterWatch;
  // The server has had nothing to do while the owner took its time: the
  // operation's silence is counted from now. A watch armed meanwhile (an
  // operation the handler began) counts on as it is.
  if (FEngine.FWatchGeneration == FWatch) FEngine.NoteActivity();
}

bool TOrvex::WatchPausedForOwner() const {
  return FOwnerCallDepth > 0 && FOwnerCallWatch == FWatchGeneration;
}
