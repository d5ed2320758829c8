// Stand-in bodies of the command-channel handlers that the engine's constructor
// installs, so that the engine links before that concern is written. Whoever
// writes the command-channel deletes this file and gives these members their real bodies.
#include "engine/orvex.h"

void TOrvex::ControlReadable(plat::TObject*) {}
