#include "platform/message_loop.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"

namespace {

using namespace plat;

TEST(MessageLoop, PostedMessagesArriveInOrderAndNeverInsideTheCaller) {
  std::vector<UINT> seen;
  HWND wnd = AllocateHWnd([&](HWND, TMessage& m) { seen.push_back(m.Msg); });
  PostMessage(wnd, WM_USER + 1, 0, 0);
  PostMessage(wnd, WM_USER + 2, 0, 0);
  EXPECT_TRUE(seen.empty());
  ProcessMessages();
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  DeallocateHWnd(wnd);
}

}  // namespace
