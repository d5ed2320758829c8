// Stand-in bodies of the operation-lifecycle handlers that the engine's constructor
// installs, so that the engine links before that concern is written. Whoever
// writes the operation-lifecycle deletes this file and gives these members their real bodies.
#include "engine/orvex.h"

void TOrvex::HandleEngineMessage(plat::TMessage&) {}
