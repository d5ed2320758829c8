#pragma once
// Runs the program's message loop inside Qt's event loop: one
// QSocketNotifier on the loop's descriptor and one single-shot QTimer for its
// next deadline; ProcessMessages and nested waits also serve Qt's events.
namespace plat {

// Installs the bridge; call once after the QApplication exists.
void HostLoopInQt();
// Removes it (before the QApplication goes away).
void UnhostLoopFromQt();

}  // namespace plat
