// Stand-in bodies of the login handlers that the engine's constructor
// installs, so that the engine links before that concern is written. Whoever
// writes the login deletes this file and gives these members their real bodies.
#include "engine/orvex.h"

void TOrvex::ControlConnected(plat::TObject*) {}

void TOrvex::ControlTimedOut(plat::TObject*) {}
