#pragma once
// Runs the program's message loop inside Qt's event loop: one
// QSocketNotifier on the loop's descriptor and one single-shot QTimer for its
// next deadline; ProcessMessages and nested waits also serve Qt's events,
// and Qt's nested loops (a dialog's exec(), at any depth, also one opened
// inside a nested wait) serve the program's loop.
#include <cstdint>

namespace plat {

// Installs the bridge; call once after the QApplication exists.
void HostLoopInQt();
// Testing aid: how often Qt's loop (or a nested one) has served the
// program's loop since the bridge was installed.
std::uint64_t QtLoopHostServes();
// Removes it (before the QApplication goes away).
void UnhostLoopFromQt();

}  // namespace plat
