// Stand-in bodies of the session-upkeep handlers that the engine's constructor
// installs, so that the engine links before that concern is written. Whoever
// writes the session-upkeep deletes this file and gives these members their real bodies.
#include "engine/orvex.h"

void TOrvex::ControlDisconnected(plat::TObject*) {}

void TOrvex::KeepAliveTick() {}
