#include "platform/host_lookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/message_loop.h"
#include "platform/winsock_codes.h"
#include "support/loopback.h"

namespace {

using namespace plat;
using testsupport::Ipv4;
using testsupport::PumpFor;
using testsupport::PumpUntil;

constexpr UINT kLookupDone = WM_USER + 1100;

struct Result {
  WPARAM handle;
  int count;
  int error;
};

class HostLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wnd_ = AllocateHWnd([this](HWND, TMessage& m) {
      if (m.Msg == kLookupDone) {
        auto lp = static_cast<std::uint64_t>(m.LParam);
        results_.push_back({m.WParam, LoWord(lp), HiWord(lp)});
      }
    });
  }
  void TearDown() override {
    lookups_.Release();
    PumpUntil([] { return RunningLookupCount() == 0; });
    SetHostResolver({});
    DeallocateHWnd(wnd_);
    ProcessMessages();
  }

  HWND wnd_ = 0;
  std::vector<Result> results_;
  testsupport::HeldLookups lookups_;
};

TEST_F(HostLookupTest, ResultsAndErrorCodesArriveAsPostedMessages) {
  struct Case {
    const char* name;
    int error;
    std::vector<std::uint32_t> addresses;
    int expectError;
  } cases[] = {
      {"ftp.example", 0, {Ipv4("192.0.2.7"), Ipv4("192.0.2.8")}, 0},
      {"nohost.example", WSAHOST_NOT_FOUND, {}, 11001},
      {"later.example", WSATRY_AGAIN, {}, 11002},
      {"broken.example", WSANO_RECOVERY, {}, 11003},
      {"nodata.example", WSANO_DATA, {}, 11004},
      {"empty.example", 0, {}, 11004},  // success without an address is none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    results_.clear();
    std::thread::id worker;
    SetHostResolver([&](const std::string& name, std::vector<std::uint32_t>& out) {
      EXPECT_EQ(name, c.name);
      worker = std::this_thread::get_id();
      out = c.addresses;
      return c.error;
    });
    auto entry = std::make_shared<HostEntry>();
    LookupHandle h = WSAAsyncGetHostByName(wnd_, kLookupDone, c.name, entry);
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(results_.empty());
    ASSERT_TRUE(PumpUntil([&] { return !results_.empty(); }));
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0].handle, h);
    EXPECT_EQ(results_[0].error, c.expectError);
    EXPECT_NE(worker, std::this_thread::get_id()) << "the lookup runs on a worker thread";
    if (c.expectError == 0) {
      EXPECT_EQ(entry->Addresses, c.addresses);
      EXPECT_EQ(results_[0].count, 2);
    } else {
      EXPECT_TRUE(entry->Addresses.empty());
    }
  }
}

TEST_F(HostLookupTest, ACancelledLookupNeverWritesNorDelivers) {
  SetHostResolver(lookups_.Answer(0, {Ipv4("192.0.2.1")}));
  auto entry = std::make_shared<HostEntry>();
  LookupHandle h = WSAAsyncGetHostByName(wnd_, kLookupDone, "slow.example", entry);
  EXPECT_EQ(WSACancelAsyncRequest(h), 0);
  lookups_.Release();
  ASSERT_TRUE(PumpUntil([] { return RunningLookupCount() == 0; }));
  PumpFor(50);
  EXPECT_TRUE(results_.empty());
  EXPECT_TRUE(entry->Addresses.empty());
}

TEST_F(HostLookupTest, CancellingAfterTheResultWasPostedStillDropsIt) {
  SetHostResolver([](const std::string&, std::vector<std::uint32_t>& out) {
    out = {Ipv4("192.0.2.2")};
    return 0;
  });
  LookupHandle h = WSAAsyncGetHostByName(wnd_, kLookupDone, "quick.example", std::make_shared<HostEntry>());
  // Wait for the worker without running the loop, so the result stays queued.
  for (int i = 0; i < 2000 && RunningLookupCount() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(RunningLookupCount(), 0);
  WSACancelAsyncRequest(h);
  PumpFor(50);
  EXPECT_TRUE(results_.empty());
}

TEST_F(HostLookupTest, CancellingOneLookupLeavesTheOthers) {
  SetHostResolver(lookups_.Answer(0, {Ipv4("192.0.2.3")}));
  LookupHandle a = WSAAsyncGetHostByName(wnd_, kLookupDone, "a.example", std::make_shared<HostEntry>());
  LookupHandle b = WSAAsyncGetHostByName(wnd_, kLookupDone, "b.example", std::make_shared<HostEntry>());
  EXPECT_NE(a, b);
  WSACancelAsyncRequest(a);
  lookups_.Release();
  ASSERT_TRUE(PumpUntil([&] { return !results_.empty() && RunningLookupCount() == 0; }));
  PumpFor(20);
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0].handle, b);
}

TEST_F(HostLookupTest, SystemResolverFindsLocalhost) {
  SetHostResolver({});
  auto entry = std::make_shared<HostEntry>();
  WSAAsyncGetHostByName(wnd_, kLookupDone, "localhost", entry);
  ASSERT_TRUE(PumpUntil([&] { return !results_.empty(); }, 5000));
  ASSERT_EQ(results_[0].error, 0);
  ASSERT_FALSE(entry->Addresses.empty());
  // 127.0.0.0/8, first byte in network order.
  EXPECT_EQ(entry->Addresses[0] & 0xFF, 127u);
}

TEST(SystemResolve, NamesThatCannotBeLookedUp) {
  std::vector<std::uint32_t> out;
  EXPECT_EQ(SystemResolve("", out), WSAHOST_NOT_FOUND);
  EXPECT_EQ(SystemResolve(std::string("local\0host", 10), out), WSAHOST_NOT_FOUND);
  EXPECT_EQ(SystemResolve("127.0.0.1", out), 0);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{Ipv4("127.0.0.1")}));
}

}  // namespace
