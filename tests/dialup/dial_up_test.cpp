// The dial-up component against the scripted fake service: phone books,
// dials of both modes, hang-ups, connection status and the hand-over of
// asynchronous notifications from the service's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "dialup/dial_up.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/message_loop.h"
#include "tests/dialup/fake_ras_fixture.h"

namespace {

// Runs the loop until done() or two seconds have passed.
bool PumpUntil(const std::function<bool()>& done) {
  // The condition is tested before the clock, so one that already holds returns true without
  // running the loop. The limit is real time, not the platform clock that a test may replace with
  // a fake one.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    plat::MessageLoop::Instance().HandleMessageFor(5);
  }
  return true;
}

// Gives the text of a plat::Exception, or an empty string when the call returns normally.
// Comparing the result with a message therefore checks both that it was raised and what it says.
// Other exception types pass through and fail the test.
std::string Raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const plat::Exception& e) {
    return e.what();
  }
  return "";
}

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

// With the shape "absent" the fixture loads no fake, so none of its script or log methods may be
// called here. The constructor swallows the failed load and leaves an empty list, while each later
// operation raises it.
TEST(DialUpWithoutService, NothingInstalledAndNothingEscapesTheConstructor) {
  FakeRas ras("absent");
  TDialUp dialUp;
  EXPECT_FALSE(dialUp.Installed());
  EXPECT_TRUE(dialUp.Entries().empty());
  EXPECT_TRUE(dialUp.DUNA().empty());
  EXPECT_EQ(dialUp.DialMode(), dmAsync);
  EXPECT_EQ(dialUp.Language(), English);
  // Later operations report the missing service.
  EXPECT_EQ(Raised([&] { dialUp.IsConnected(); }), "Error opening rasapi.dll");
  EXPECT_EQ(Raised([&] { dialUp.Dial(); }), "Error opening rasapi.dll");
  EXPECT_EQ(Raised([&] { dialUp.HangUpAll(); }), "Error opening rasapi.dll");
}

struct PhoneBookCase {
  std::uint32_t entries;
  bool installed;
  std::size_t listed;
  std::int32_t result;
};

// Found by the test library through the parameter's namespace, so a failure names the case instead
// of dumping the struct's bytes.
void PrintTo(const PhoneBookCase& c, std::ostream* os) { *os << c.entries << " entries"; }

class PhoneBook : public ::testing::TestWithParam<PhoneBookCase> {};

// The component offers the service room for a fixed 100 records: 100 * 264 bytes = 26400. The
// buffer size is the same for each case, whatever number of entries the fake holds.
TEST_P(PhoneBook, EntriesAndInstalled) {
  const PhoneBookCase& c = GetParam();
  FakeRas ras;
  ras.SetEntryCount(c.entries);
  TDialUp dialUp;
  EXPECT_EQ(dialUp.Installed(), c.installed);
  ASSERT_EQ(dialUp.Entries().size(), c.listed);
  if (c.listed > 0) {
    EXPECT_EQ(dialUp.Entries().front(), "Entry 001");
    EXPECT_EQ(dialUp.Entries().back(), c.listed == 1 ? "Entry 001" : "Entry 100");
  }
  EXPECT_EQ(ras.LastSizeField("RasEnumEntriesA"), 264u);
  EXPECT_EQ(ras.LastBufferSize("RasEnumEntriesA"), 26400u);
  // One call is the whole log, even with 101 entries: a buffer that is too small is not followed
  // by a second try with a larger one.
  EXPECT_EQ(ras.CallLog(), "RasEnumEntriesA\n");  // the default phone book

  std::vector<std::string> fired;
  // The constructor has already read the phone book before a handler can be assigned, so the event
  // is seen only on the explicit GetEntries() below. That call fires once per entry and replaces
  // the list: with one entry, appending would leave two names against one fired.
  dialUp.OnEntryGet = [&](plat::TObject* sender, const char* name) {
    EXPECT_EQ(sender, static_cast<plat::TObject*>(&dialUp));
    fired.push_back(name);
  };
  EXPECT_EQ(dialUp.GetEntries(), c.result);
  EXPECT_EQ(fired, dialUp.Entries());
}

// Zero entries is a successful call (result 0) that still counts as not installed. 100 is the last
// size that fits; with 101 the call fails and the list stays empty rather than holding the first
// 100.
INSTANTIATE_TEST_SUITE_P(Sizes, PhoneBook,
                         ::testing::Values(PhoneBookCase{0, false, 0, 0}, PhoneBookCase{1, true, 1, 0},
                                           PhoneBookCase{100, true, 100, 0},
                                           PhoneBookCase{101, false, 0, static_cast<std::int32_t>(RasErrorBufferTooSmall)}),
                         [](const auto& info) { return "Entries" + std::to_string(info.param.entries); });

// A name of 300 bytes fills its field without a terminating zero. Reading must stop at the field's
// RasMaxEntryName + 1 bytes, or it would run on into the record that holds "Short".
TEST(DialUpEntries, UnterminatedNameIsReadNoFurtherThanItsField) {
  FakeRas ras;
  ras.SetEntries({std::string(300, 'x'), "Short"});
  TDialUp dialUp;
  ASSERT_EQ(dialUp.Entries().size(), 2u);
  EXPECT_EQ(dialUp.Entries()[0], std::string(RasMaxEntryName + 1, 'x'));
  EXPECT_EQ(dialUp.Entries()[1], "Short");
}

TEST(DialUpEntries, LongEntryIsCutToTheFieldAtAWholeCharacter) {
  FakeRas ras;
  // 255 bytes, then a two-byte letter that would straddle the limit.
  std::string longName = std::string(255, 'a') + "\xC3\xA9" + "tail";
  ras.SetEntries({std::string(255, 'a')});
  TDialUp dialUp;
  // With 256 bytes allowed, a plain cut would keep 255 letters and the first half of the two-byte
  // one, so the whole letter is dropped. The cut is made when the entry is set, so Entry() and the
  // dial show the same name.
  dialUp.SetEntry(longName);
  EXPECT_EQ(dialUp.Entry(), std::string(255, 'a'));
  dialUp.SetDialMode(dmSync);
  EXPECT_EQ(dialUp.Dial(), 0);
  EXPECT_STREQ(ras.LastDial().entry, std::string(255, 'a').c_str());
}

// Builds a component in synchronous mode whose handlers log each event and sample the password
// left in the fake's view of the record at that moment. The entries are scripted before the
// component is created, because its constructor reads the phone book.
class SyncDial : public ::testing::Test {
 protected:
  SyncDial() {
    ras.SetEntries({"Office", "Home"});
    // The stored values differ from those set on the component, so a test can tell which of the
    // two reached the dial.
    ras.SetStoredParams("Home", "stored-user", "stored-pw");
    dialUp = std::make_unique<TDialUp>();
    dialUp->SetDialMode(dmSync);
    dialUp->SetEntry("Home");
    dialUp->SetUsername("alice");
    dialUp->SetPassword("secret");
    dialUp->OnDialing = [this](plat::TObject*) { events.push_back("Dialing"); };
    dialUp->OnConnect = [this](plat::TObject*) {
      events.push_back("Connect");
      livePassword = ras.LiveDialPassword();
    };
    dialUp->OnNotConnected = [this](plat::TObject*, std::int32_t code, const std::string& text) {
      events.push_back("NotConnected " + std::to_string(code) + " " + text);
      livePassword = ras.LiveDialPassword();
    };
    dialUp->OnError = [this](plat::TObject*, std::int32_t code, const std::string& text) {
      events.push_back("Error " + std::to_string(code) + " " + text);
      // In a synchronous dial this event means the stored parameters could not be read. RasDialA
      // has not been called by then, so the parameter record is sampled instead of the dial
      // record.
      livePassword = ras.LiveParamsPassword();
    };
  }
  FakeRas ras;  // outlives the component
  std::unique_ptr<TDialUp> dialUp;
  std::vector<std::string> events;
  // Differs from the empty string of a wiped password, so a test in which no sampling event fired
  // cannot pass by accident.
  std::string livePassword = "unset";
};

struct SyncCase {
  const char* name;
  std::uint32_t getParamsResult;
  std::uint32_t dialResult;
  bool leaveHandle;
  std::int32_t returned;
  std::vector<std::string> events;
  std::uint32_t connectionsAfter;
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

// SyncDial already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SyncDialCases : public SyncDial, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SyncDialCases, ResultEventsAndConnections) {
  const SyncCase& c = GetParam();
  ras.SetGetParamsResult(c.getParamsResult);
  ras.SetDialOutcome(c.dialResult, c.leaveHandle);
  // The steps run in a fixed order: hang up the old handle, read the stored parameters, fire
  // OnDialing, dial, then report. Dial() returns the service's code from the step that ended it.
  EXPECT_EQ(dialUp->Dial(), c.returned);
  EXPECT_EQ(events, c.events);
  EXPECT_EQ(ras.ConnectionCount(), c.connectionsAfter);
  // The password in the record is gone by the time any event fires.
  EXPECT_EQ(livePassword, "");
  std::string log = ras.CallLog();
  // Every dial first hangs up what the component dialled before (nothing).
  EXPECT_EQ(log.rfind("RasEnumEntriesA\nRasHangUpA 0\nRasGetEntryDialParamsA Home\n", 0), 0u) << log;
  EXPECT_EQ(Count(log, "RasDialA"), c.getParamsResult ? 0u : 1u);
  // A line left open by a failed dial is hung up.
  EXPECT_EQ(Count(log, "RasHangUpA ") - Count(log, "RasHangUpA 0\n"), c.leaveHandle && c.dialResult ? 1u : 0u)
      << log;
  // When the parameters cannot be read no dial reaches the service, so there is no record to
  // inspect.
  if (c.getParamsResult == 0) {
    FakeRasDialSeen seen = ras.LastDial();
    EXPECT_STREQ(seen.entry, "Home");
    EXPECT_STREQ(seen.user, "alice");
    EXPECT_STREQ(seen.password, "secret");
    EXPECT_EQ(seen.sizeField, 1052u);
    EXPECT_EQ(seen.notifierKind, 0u);
    // A null notifier is what makes RasDial block until the connection is made or has failed.
    EXPECT_FALSE(seen.hadNotifier);
    EXPECT_TRUE(seen.phoneBookNull);
    EXPECT_TRUE(seen.extensionsNull);
  }
}

// The failing step decides the event. Unreadable parameters stop the dial before OnDialing and go
// to OnError with a fixed text, while a failed dial goes to OnNotConnected with the service's own
// text for the code.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SyncDialCases,
    ::testing::Values(SyncCase{"Succeeds", 0, 0, false, 0, {"Dialing", "Connect"}, 1},
                      SyncCase{"FailsWithoutHandle",
                               0,
                               678,
                               false,
                               678,
                               {"Dialing", "NotConnected 678 The remote computer did not respond."},
                               0},
                      SyncCase{"FailsWithHandle",
                               0,
                               691,
                               true,
                               691,
                               {"Dialing", "NotConnected 691 Access was denied because the user name or password is not valid."},
                               0},
                      SyncCase{"ParamsUnreadable", 623, 0, false, 623, {"Error 623 GetEntryDialParams failed"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Empty values are written over the stored ones like any others. Treating empty as "not set" would
// send stored-user and stored-pw here.
TEST_F(SyncDial, EmptyUserNameReplacesTheStoredOne) {
  dialUp->SetUsername("");
  dialUp->SetPassword("");
  EXPECT_EQ(dialUp->Dial(), 0);
  EXPECT_STREQ(ras.LastDial().user, "");
  EXPECT_STREQ(ras.LastDial().password, "");
}

// The 400 characters are cut to the field's maximum and still end in a zero, since the comparison
// reads each field as a C string.
TEST_F(SyncDial, OverlongUserAndPasswordAreCut) {
  dialUp->SetUsername(std::string(400, 'u'));
  dialUp->SetPassword(std::string(400, 'p'));
  EXPECT_EQ(dialUp->Dial(), 0);
  EXPECT_EQ(std::string(ras.LastDial().user), std::string(RasMaxUserName, 'u'));
  EXPECT_EQ(std::string(ras.LastDial().password), std::string(RasMaxPassword, 'p'));
}

// Handle 0 is still passed to the service, whose error comes back as the result. After a refused
// hang-up no status is polled, as the log shows.
TEST_F(SyncDial, HangUpBeforeAnyDialWaitsForNothing) {
  EXPECT_EQ(dialUp->DialedHandle(), 0u);
  EXPECT_EQ(dialUp->HangUp(), static_cast<std::int32_t>(RasErrorInvalidHandle));
  EXPECT_EQ(ras.CallLog(), "RasEnumEntriesA\nRasHangUpA 0\n");
}

TEST_F(SyncDial, HangUpWaitsUntilTheConnectionIsGoneAndKeepsTheHandle) {
  ASSERT_EQ(dialUp->Dial(), 0);
  HRASCONN handle = dialUp->DialedHandle();
  ASSERT_NE(handle, 0u);
  EXPECT_TRUE(dialUp->IsConnected());
  EXPECT_EQ(dialUp->HangUp(), 0);
  EXPECT_EQ(ras.ConnectionCount(), 0u);
  EXPECT_FALSE(dialUp->IsConnected());
  // The number is kept after the line is gone, so a nonzero DialedHandle() does not prove a live
  // connection; IsConnected() has to be asked for that.
  EXPECT_EQ(dialUp->DialedHandle(), handle);
  // Two polls see it still there, the third sees it gone.
  EXPECT_EQ(ras.Calls("RasGetConnectStatusA"), 3u);
  EXPECT_EQ(ras.LastSizeField("RasGetConnectStatusA"), 160u);
}

// The bounds cover the status polls and the time spent in one hang-up. They are ranges because the
// case that gives up may end a poll or an interval later than the exact limit.
struct HangUpWaitCase {
  const char* name;
  FakeRasHangUpMode mode;
  std::uint32_t code;
  std::uint32_t minPolls, maxPolls;
  std::uint64_t minElapsed, maxElapsed;  // fake milliseconds
};

void PrintTo(const HangUpWaitCase& c, std::ostream* os) { *os << c.name; }

class HangUpWait : public ::testing::TestWithParam<HangUpWaitCase> {};

TEST_P(HangUpWait, StopsOnAnyAnswerButStillThereAndGivesUp) {
  const HangUpWaitCase& c = GetParam();
  plat::FakeClock clock;
  // Installed before the component exists, so its waiting advances fake time and the test need not
  // sit through the full limit. The inner block destroys the component and the fake before the
  // real clock comes back.
  plat::SetClock(&clock);
  {
    FakeRas ras;
    ras.SetEntries({"Home"});
    HRASCONN handle = ras.AddConnection("Home");
    ras.SetHangUpMode(c.mode, 0, c.code);
    TDialUp dialUp;
    std::uint64_t start = clock.NowMs();
    // The result is that of the hang-up call alone: it is 0 even when the connection never goes
    // away and the wait gives up.
    EXPECT_EQ(dialUp.HangUpHandle(handle), 0);
    std::uint64_t elapsed = clock.NowMs() - start;
    EXPECT_GE(ras.Calls("RasGetConnectStatusA"), c.minPolls);
    EXPECT_LE(ras.Calls("RasGetConnectStatusA"), c.maxPolls);
    EXPECT_GE(elapsed, c.minElapsed);
    EXPECT_LE(elapsed, c.maxElapsed);
  }
  plat::SetClock(nullptr);
}

// One poll with no time elapsed shows that the status is asked before the first sleep. An
// unrelated error such as 668 ends the wait just as a vanished connection does. NeverGoes polls
// once per interval until the limit is reached.
INSTANTIATE_TEST_SUITE_P(
    Answers, HangUpWait,
    ::testing::Values(HangUpWaitCase{"Gone", FakeRasGoesAway, 0, 1, 1, 0, 0},
                      HangUpWaitCase{"OtherError", FakeRasOtherError, 668, 1, 1, 0, 0},
                      HangUpWaitCase{"NeverGoes", FakeRasNeverGoes, 0, HangUpWaitLimitMs / HangUpPollIntervalMs,
                                     HangUpWaitLimitMs / HangUpPollIntervalMs + 2, HangUpWaitLimitMs,
                                     HangUpWaitLimitMs + HangUpPollIntervalMs}),
    [](const auto& info) { return std::string(info.param.name); });

// The buffer holds 100 connection records of 412 bytes, 41200 in all. A connection counts whoever
// dialled it, and a failed enumeration reads as not connected instead of raising.
TEST(DialUpConnections, IsConnectedByEnumeration) {
  FakeRas ras;
  ras.SetEntries({"Home"});
  TDialUp dialUp;
  EXPECT_FALSE(dialUp.IsConnected());
  EXPECT_EQ(ras.LastSizeField("RasEnumConnectionsA"), 412u);
  EXPECT_EQ(ras.LastBufferSize("RasEnumConnectionsA"), 41200u);
  ras.AddConnection("Other program's");
  EXPECT_TRUE(dialUp.IsConnected());
  ras.SetEnumConnectionsResult(610);
  EXPECT_FALSE(dialUp.IsConnected());
}

TEST(DialUpConnections, HangUpAllInTheOrderListed) {
  FakeRas ras;
  ras.SetEntries({"Home"});
  HRASCONN a = ras.AddConnection("A");
  HRASCONN b = ras.AddConnection("B");
  TDialUp dialUp;
  // With zero polls each connection is gone at the first status check, so the two hang-ups need no
  // waiting. Neither was dialled by this component, yet both are taken.
  ras.SetHangUpMode(FakeRasGoesAway, 0);
  dialUp.HangUpAll();
  EXPECT_EQ(ras.ConnectionCount(), 0u);
  std::string log = ras.CallLog();
  std::size_t first = log.find("RasHangUpA " + std::to_string(a));
  std::size_t second = log.find("RasHangUpA " + std::to_string(b));
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
}

TEST(DialUpConnections, FailedEnumerationHangsNothingUp) {
  FakeRas ras;
  ras.SetEntries({"Home"});
  ras.AddConnection("A");
  TDialUp dialUp;
  ras.SetEnumConnectionsResult(610);
  // A failed enumeration is treated like an empty list: nothing is raised and the connection stays
  // up.
  dialUp.HangUpAll();
  EXPECT_EQ(ras.Calls("RasHangUpA"), 0u);
  EXPECT_EQ(ras.ConnectionCount(), 1u);
}

// ---- asynchronous dials ----

struct Notice {
  // With error 0 the text names the state in the component's language; otherwise it is the
  // service's message for the error.
  std::int32_t state, error;
  std::string text;
  bool operator==(const Notice&) const = default;
};

// No mode is set because dmAsync is the default. Notifications reach the handlers only while the
// loop runs, so tests must pump after Dial(). The 99 in dialingSawCalls tells "OnDialing never
// fired" from "no dial yet".
class AsyncDial : public ::testing::Test {
 protected:
  AsyncDial() {
    ras.SetEntries({"Home"});
    dialUp = std::make_unique<TDialUp>();
    dialUp->SetEntry("Home");
    dialUp->SetPassword("secret");
    dialUp->OnDialing = [this](plat::TObject*) { dialingSawCalls = ras.Calls("RasDialA"); };
  }
  void RecordNotices() {
    dialUp->OnAsyncEvent = [this](plat::TObject* sender, std::int32_t state, std::int32_t error, const std::string& text) {
      EXPECT_EQ(sender, static_cast<plat::TObject*>(dialUp.get()));
      notices.push_back({state, error, text});
    };
  }
  FakeRas ras;  // outlives the component
  std::unique_ptr<TDialUp> dialUp;
  std::vector<Notice> notices;
  std::uint32_t dialingSawCalls = 99;
};

TEST_F(AsyncDial, NotificationsArriveInOrderOnTheLoopThread) {
  RecordNotices();
  std::thread::id loopThread = std::this_thread::get_id();
  // The capture copies the recording handler before the assignment replaces it, so the new handler
  // can check the thread and then pass the notice on.
  dialUp->OnAsyncEvent = [&, inner = dialUp->OnAsyncEvent](plat::TObject* s, std::int32_t st, std::int32_t er,
                                                           const std::string& t) {
    EXPECT_EQ(std::this_thread::get_id(), loopThread);
    inner(s, st, er, t);
  };
  ras.SetNotifications({{0, 0}, {1, 0}, {14, 0}, {8192, 0}});
  EXPECT_EQ(dialUp->Dial(), 0);
  EXPECT_EQ(dialingSawCalls, 0u);  // OnDialing fires before the dial starts
  // The component that dialled last is the one the notifications are handed to.
  EXPECT_EQ(DialingComponent(), dialUp.get());
  FakeRasDialSeen seen = ras.LastDial();
  EXPECT_TRUE(seen.hadNotifier);
  EXPECT_EQ(seen.notifierKind, 0u);
  EXPECT_STREQ(seen.password, "secret");
  ASSERT_TRUE(PumpUntil([&] { return notices.size() == 4; }));
  EXPECT_EQ(notices, (std::vector<Notice>{{0, 0, "Opening port"},
                                          {1, 0, "Port opened"},
                                          {14, 0, "Authenticated"},
                                          {8192, 0, "Connected"}}));
}

// The language affects only the state names. The message for 678 comes from the service and stays
// as it gives it, even with Czech set.
TEST_F(AsyncDial, TextsFollowTheLanguageAndErrorsGiveTheServiceText) {
  RecordNotices();
  dialUp->SetLanguage(Czech);
  ras.SetNotifications({{0, 0}, {8192, 0}, {3, 678}});
  ASSERT_EQ(dialUp->Dial(), 0);
  ASSERT_TRUE(PumpUntil([&] { return notices.size() == 3; }));
  EXPECT_EQ(notices, (std::vector<Notice>{{0, 0, "Otev\xC3\xADr\xC3\xA1 se port"},
                                          {8192, 0, "Spojeno"},
                                          {3, 678, "The remote computer did not respond."}}));
}

TEST_F(AsyncDial, SecondNotificationWaitsUntilTheFirstHandlerHasReturned) {
  std::vector<std::uint32_t> deliveredDuringHandler;
  dialUp->OnAsyncEvent = [&](plat::TObject*, std::int32_t, std::int32_t, const std::string&) {
    // Give the service's thread time to push the next one in, wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The value 1 means the service's thread got no further during the 30 ms sleep. Without a
    // hand-over that waits for the handler it could have reached 2.
    deliveredDuringHandler.push_back(ras.Delivered());
  };
  ras.SetNotifications({{0, 0}, {1, 0}});
  ASSERT_EQ(dialUp->Dial(), 0);
  ASSERT_TRUE(PumpUntil([&] { return deliveredDuringHandler.size() == 2; }));
  // During the first handler only the first notification had been taken.
  EXPECT_EQ(deliveredDuringHandler[0], 1u);
  ASSERT_TRUE(PumpUntil([&] { return ras.Delivered() == 2; }));
}

// The loop has to release the service's thread even when there is nobody to tell; otherwise the
// count would never reach 4.
TEST_F(AsyncDial, UnassignedEventStillTakesEveryNotification) {
  ras.SetNotifications({{0, 0}, {1, 0}, {2, 0}, {8192, 0}});
  ASSERT_EQ(dialUp->Dial(), 0);
  EXPECT_TRUE(PumpUntil([&] { return ras.Delivered() == 4; }));
}

TEST_F(AsyncDial, ImmediateFailureReportsThroughOnError) {
  std::vector<std::string> errors;
  dialUp->OnError = [&](plat::TObject*, std::int32_t code, const std::string& text) {
    errors.push_back(std::to_string(code) + " " + text);
    EXPECT_EQ(ras.LiveDialPassword(), "");
  };
  // A dial that fails to start is reported through OnError here, not OnNotConnected as in
  // synchronous mode, and the handle left behind is not cleared.
  ras.SetDialOutcome(678, true);
  ras.SetNotifications({{0, 0}});
  EXPECT_EQ(dialUp->Dial(), 678);
  EXPECT_EQ(errors, (std::vector<std::string>{"678 The remote computer did not respond."}));
  // The handle stays as the service set it; no notification comes.
  EXPECT_NE(dialUp->DialedHandle(), 0u);
  EXPECT_EQ(ras.Delivered(), 0u);
}

TEST_F(AsyncDial, FreedComponentReleasesTheServiceThread) {
  RecordNotices();
  ras.SetNotifications({{0, 0}, {1, 0}, {2, 0}});
  ASSERT_EQ(dialUp->Dial(), 0);
  // Let the first notification wait for hand-over, the second wait behind it.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Waits by sleeping instead of pumping on purpose: running the loop would deliver the first
  // notification before the component is freed.
  while (ras.Delivered() < 1 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Destruction has to wake a service thread that waits for the hand-over. The fixture joins that
  // thread when it goes, so one left waiting would hang the test there.
  dialUp.reset();
  EXPECT_EQ(DialingComponent(), nullptr);
  // The remaining notifications are dropped, none blocks.
  EXPECT_TRUE(PumpUntil([&] { return ras.Delivered() == 3; }));
  EXPECT_TRUE(notices.empty());
}

TEST_F(AsyncDial, ComponentFreedByItsOwnHandler) {
  int fired = 0;
  dialUp->OnAsyncEvent = [&](plat::TObject*, std::int32_t, std::int32_t, const std::string&) {
    // Counted before the reset, since freeing the component may destroy the handler object that
    // holds these captured references. The second notification finds no component and is dropped,
    // so fired stays 1.
    ++fired;
    dialUp.reset();
  };
  ras.SetNotifications({{0, 0}, {1, 0}});
  ASSERT_EQ(dialUp->Dial(), 0);
  EXPECT_TRUE(PumpUntil([&] { return ras.Delivered() == 2; }));
  EXPECT_EQ(fired, 1);
}

TEST_F(AsyncDial, LaterDialOfAnotherComponentTakesTheNotificationsOver) {
  TDialUp other;
  other.SetEntry("Home");
  std::vector<std::string> got;
  dialUp->OnAsyncEvent = [&](plat::TObject*, std::int32_t s, std::int32_t, const std::string&) {
    got.push_back("first " + std::to_string(s));
  };
  other.OnAsyncEvent = [&](plat::TObject*, std::int32_t s, std::int32_t, const std::string&) {
    got.push_back("other " + std::to_string(s));
  };
  ras.SetNotifications({{0, 0}});
  ASSERT_EQ(dialUp->Dial(), 0);
  // The first dial's notice is awaited before the second dial, because from then on notifications
  // go to the other component even though the first still exists.
  ASSERT_TRUE(PumpUntil([&] { return got.size() == 1; }));
  ASSERT_EQ(other.Dial(), 0);
  EXPECT_EQ(DialingComponent(), &other);
  ASSERT_TRUE(PumpUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got, (std::vector<std::string>{"first 0", "other 0"}));
}

}  // namespace
