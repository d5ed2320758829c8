#include "platform/qt/qt_loop_host.h"

namespace plat {
void HostLoopInQt() {}
void UnhostLoopFromQt() {}
}  // namespace plat
