// The shared settings: firewall settings reaching an engine, the automatic
// dial before a connection and the hang-up at the end (against the fake
// dial-up service), the registered messages, remote path helpers and the
// case adjustment of remote names.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "engine/shared_settings.h"
#include "platform/exception.h"
#include "platform/message_loop.h"
#include "tests/dialup/fake_ras_fixture.h"

namespace {

// The settings are globals shared by all tests in the process, so each test that changes them has
// to end here. The shut-down call also drops the dial-up component and empties the dial entry and
// the firewall password.
void ResetSharedValues() {
  SharedSettingsShutDown();
  GlobalAutoDial = false;
  GlobalDialedByUs = false;
  GlobalUseProxy = false;
  GlobalProxyAuth = false;
  GlobalProxyPort = 0;
  GlobalProxyType = 0;
  GlobalLowerCase1 = GlobalLowerCase2 = GlobalUpperCase1 = GlobalUpperCase2 = false;
  // The AutoDial tests store a callback that captures the fixture; left in place, it would point
  // to a destroyed object.
  GlobalConfirmQuestion = nullptr;
}

// ---- firewall settings ----

struct ProxyCase {
  const char* name;
  bool useProxy;
  // The values 0 to 4 stand for open, site, host, user-site and host-user in that order; larger
  // ones give proxyNone.
  std::uint8_t type;
  bool auth;
  TOrvexProxyType expectedType;
};

void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

class ApplyProxy : public ::testing::TestWithParam<ProxyCase> {
 protected:
  // Runs even when the test body returns early or an assertion fails, so the globals do not leak
  // into the next case.
  void TearDown() override { ResetSharedValues(); }
};

TEST_P(ApplyProxy, CopiesTheFirewallSettings) {
  const ProxyCase& c = GetParam();
  GlobalUseProxy = c.useProxy;
  GlobalProxyType = c.type;
  GlobalProxyAuth = c.auth;
  GlobalProxyHost = "fw.example.net";
  GlobalProxyPort = 2121;
  GlobalProxyUser = "fwuser";
  GlobalProxyPass = "fwpass";
  TOrvex engine;
  // The engine starts with values that differ from the global ones in each field, so a copied
  // value and an untouched one can be told apart.
  engine.ProxyType = proxyGateway;
  engine.ProxyServer = "earlier.example.net";
  engine.ProxyPort = 99;
  engine.ProxyUsername = "earlier-user";
  engine.ProxyPassword = "earlier-pass";
  ApplyProxySettings(&engine);
  EXPECT_EQ(engine.ProxyType, c.expectedType);
  if (!c.useProxy) {
    // Without a firewall the rest stays as the engine had it.
    EXPECT_EQ(engine.ProxyServer, "earlier.example.net");
    EXPECT_EQ(engine.ProxyPort, 99);
    EXPECT_EQ(engine.ProxyUsername, "earlier-user");
    EXPECT_EQ(engine.ProxyPassword, "earlier-pass");
    return;
  }
  EXPECT_EQ(engine.ProxyServer, "fw.example.net");
  EXPECT_EQ(engine.ProxyPort, 2121);
  // Without authentication the name and password are emptied, not left at their earlier values, so
  // old credentials cannot reach the new firewall.
  EXPECT_EQ(engine.ProxyUsername, c.auth ? "fwuser" : "");
  EXPECT_EQ(engine.ProxyPassword, c.auth ? "fwpass" : "");
}

// "Off" carries a valid type to show that the switch outweighs it. "Five" and "Large" have the
// firewall switched on with an unknown type: the type becomes proxyNone, yet host and port are
// still copied.
INSTANTIATE_TEST_SUITE_P(Settings, ApplyProxy,
                         ::testing::Values(ProxyCase{"Off", false, 2, true, proxyNone},
                                           ProxyCase{"Open", true, 0, true, proxyOpen},
                                           ProxyCase{"Site", true, 1, true, proxySite},
                                           ProxyCase{"Host", true, 2, false, proxyHost},
                                           ProxyCase{"UserSite", true, 3, true, proxyUserSite},
                                           ProxyCase{"HostUser", true, 4, false, proxyHostUser},
                                           ProxyCase{"Five", true, 5, true, proxyNone},
                                           ProxyCase{"Large", true, 255, false, proxyNone}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- start-up ----

TEST(SharedSettingsStartUp, RegistersTheFourMessagesAndMakesTheDialUp) {
  FakeRas ras("absent");
  // Filled beforehand so that the start-up can be seen to empty it.
  AsciiFileTypes = {"txt|htm"};
  SharedSettingsStartUp();
  std::vector<plat::UINT> numbers = {DialingStartsMessage, DialingEndsMessage, ShowProgressMessage,
                                     HideProgressMessage};
  // Registering the same text again returns the same number, so this compares the stored number
  // with its name without knowing the value.
  EXPECT_EQ(numbers[0], plat::RegisterWindowMessage("Vell4_DialingStarts"));
  EXPECT_EQ(numbers[1], plat::RegisterWindowMessage("Vell4_DialingEnds"));
  EXPECT_EQ(numbers[2], plat::RegisterWindowMessage("Vell4_ShowProgress"));
  EXPECT_EQ(numbers[3], plat::RegisterWindowMessage("Vell4_HideProgress"));
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_GE(numbers[i], plat::WM_REGISTERED_FIRST);
    // Compares each number with those before it, so every pair is checked once.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(numbers[i], numbers[j]);
  }
  EXPECT_TRUE(AsciiFileTypes.empty());
  ASSERT_NE(GlobalDialUp, nullptr);
  EXPECT_FALSE(GlobalDialUp->Installed());
  EXPECT_EQ(GlobalDialUp->Language(), English);
  // Given values only to show that the shut-down clears them.
  GlobalDialEntry = "Home";
  GlobalProxyPass = "pw";
  SharedSettingsShutDown();
  EXPECT_EQ(GlobalDialUp, nullptr);
  EXPECT_EQ(GlobalDialEntry, "");
  EXPECT_EQ(GlobalProxyPass, "");
  ResetSharedValues();
}

// ---- automatic dial ----

// An owner window that notes each message with how many dials the
// service had seen by then.
class WindowedOwner : public plat::TComponent, public TWindowedControl {
 public:
  explicit WindowedOwner(FakeRas& ras) : ras_(ras) {}
  ~WindowedOwner() override {
    // The window's procedure captures this object, so the window must be gone before the object
    // is. It exists only if Handle was called.
    if (wnd_) plat::DeallocateHWnd(wnd_);
  }
  plat::HWND Handle() override {
    // The window is made on the first request, and later calls return the same handle.
    if (!wnd_) {
      wnd_ = plat::AllocateHWnd([this](plat::HWND, plat::TMessage& msg) {
        std::string name = msg.Msg == DialingStartsMessage ? "Starts"
                           : msg.Msg == DialingEndsMessage ? "Ends"
                                                            : "other";
        // Putting the number of RasDialA calls into the text records the order of messages and
        // dial: "Starts after 0 dials" and "Ends after 1 dials" can only arise if the dial
        // happened between them.
        received.push_back(name + " after " + std::to_string(ras_.Calls("RasDialA")) + " dials" +
                           (msg.WParam == 0 && msg.LParam == 0 ? "" : " with parameters"));
      });
    }
    return wnd_;
  }
  std::vector<std::string> received;

 private:
  FakeRas& ras_;
  plat::HWND wnd_ = 0;
};

class AutoDial : public ::testing::Test {
 protected:
  AutoDial() {
    // The phone book is filled before SharedSettingsStartUp makes the dial-up component. The empty
    // phone book case below makes a new component after its change for the same reason.
    ras.SetEntries({"Office", "Home"});
    // The stored name and password differ from the global ones, so the dial shows which pair was
    // used.
    ras.SetStoredParams("Home", "stored", "stored-pw");
    GlobalAutoDial = true;
    GlobalDialEntry = "Home";
    GlobalDialUser = "alice";
    GlobalDialPassword = "secret";
    SharedSettingsStartUp();
    // Records the text and returns the member "answer" as it is at that moment, so a test can
    // change its reply between two calls.
    GlobalConfirmQuestion = [this](const std::string& text) {
      questions.push_back(text);
      return answer;
    };
  }
  // The body runs before the members are destroyed, so the dial-up component goes while the fake
  // service is still there.
  ~AutoDial() override { ResetSharedValues(); }

  // Turns a raised plat::Exception into its message and gives "" when nothing was raised.
  // Exceptions of other types pass through and fail the test.
  std::string Raised(const std::function<void()>& call) {
    try {
      call();
    } catch (const plat::Exception& e) {
      return e.what();
    }
    return "";
  }

  FakeRas ras;  // outlives the dial-up component
  // Keeps a reference to ras, so it has to be declared after it.
  WindowedOwner owner{ras};
  std::vector<std::string> questions;
  bool answer = true;
};

const char* const kDialQuestion = "You are not connected to the Internet.\r\rDo you want to connect to \"Home\" ?";
const char* const kHangUpQuestion = "Do you want to close the connection to \"Home\" ?";

TEST_F(AutoDial, AnsweredYesDialsBetweenTheTwoMessages) {
  EXPECT_EQ(Raised([&] { DialIfNeeded(&owner, false); }), "");
  EXPECT_EQ(questions, (std::vector<std::string>{kDialQuestion}));
  EXPECT_EQ(owner.received, (std::vector<std::string>{"Starts after 0 dials", "Ends after 1 dials"}));
  EXPECT_TRUE(GlobalDialedByUs);
  EXPECT_EQ(GlobalDialUp->DialMode(), dmSync);
  FakeRasDialSeen seen = ras.LastDial();
  EXPECT_STREQ(seen.entry, "Home");
  EXPECT_STREQ(seen.user, "alice");
  EXPECT_STREQ(seen.password, "secret");
  // RasDial works synchronously when it is given no notifier, which fits dmSync: the call returns
  // when the dial is over, and only then is "Ends" sent.
  EXPECT_FALSE(seen.hadNotifier);
}

// An owner that reacted to "Starts" also gets its "Ends" when the dial fails; the exception leaves
// DialIfNeeded after that. The failed dial does not count as ours, so GlobalDialedByUs stays
// false.
TEST_F(AutoDial, FailedDialRaisesAfterBothMessages) {
  ras.SetDialOutcome(678, true);
  EXPECT_EQ(Raised([&] { DialIfNeeded(&owner, false); }), "Unable to connect to \"Home\".");
  EXPECT_EQ(owner.received, (std::vector<std::string>{"Starts after 0 dials", "Ends after 1 dials"}));
  EXPECT_FALSE(GlobalDialedByUs);
  EXPECT_EQ(ras.ConnectionCount(), 0u);  // the half-open line was hung up
}

TEST_F(AutoDial, NothingIsDialledWhen) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"auto-dial is off", [] { GlobalAutoDial = false; }},
      {"another program's connection is active", [&] { ras.AddConnection("Office"); }},
      {"the phone book is empty",
       [&] {
         ras.SetEntries({});
         GlobalDialUp = std::make_unique<TDialUp>();
       }},
      {"the dial-up component is gone", [] { GlobalDialUp.reset(); }},
  };
  for (const auto& [name, arrange] : cases) {
    SCOPED_TRACE(name);
    // Puts the fake service back to its starting state, so that the "Office" connection of the
    // second case is not still there for the third.
    ras.Get<FakeRasResetProc>("FakeRasReset")();
    ras.SetEntries({"Home"});
    // Also clears the switch, the entry and the question, which is why they are set again below.
    ResetSharedValues();
    GlobalAutoDial = true;
    GlobalDialEntry = "Home";
    SharedSettingsStartUp();
    // Answers Yes, so only the arranged condition can be what prevents the dial.
    GlobalConfirmQuestion = [this](const std::string& text) {
      questions.push_back(text);
      return true;
    };
    questions.clear();
    owner.received.clear();
    // Runs last, since it changes one thing in a setup that would otherwise lead to a dial.
    arrange();
    EXPECT_EQ(Raised([&] { DialIfNeeded(&owner, false); }), "");
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(owner.received.empty());
    EXPECT_EQ(ras.Calls("RasDialA"), 0u);
    EXPECT_FALSE(GlobalDialedByUs);
  }
}

TEST_F(AutoDial, AnsweredNoDialsNothingAndRaisesNothing) {
  answer = false;
  EXPECT_EQ(Raised([&] { DialIfNeeded(&owner, false); }), "");
  EXPECT_EQ(questions, (std::vector<std::string>{kDialQuestion}));
  EXPECT_TRUE(owner.received.empty());
  EXPECT_EQ(ras.Calls("RasDialA"), 0u);
}

// A missing callback has to be tested for before it is called: an empty std::function throws
// std::bad_function_call, which Raised does not catch.
TEST_F(AutoDial, WithoutAQuestionInterfaceTheAnswerIsNo) {
  GlobalConfirmQuestion = nullptr;
  EXPECT_EQ(Raised([&] { DialIfNeeded(&owner, false); }), "");
  EXPECT_EQ(ras.Calls("RasDialA"), 0u);
}

// The second argument leaves out the question but not the dial.
TEST_F(AutoDial, SilentDialAsksNothing) {
  DialIfNeeded(&owner, true);
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(ras.Calls("RasDialA"), 1u);
  EXPECT_TRUE(GlobalDialedByUs);
}

TEST_F(AutoDial, OwnerWithoutWindowGetsNoMessages) {
  // This component has no TWindowedControl part, so it has no window to send to; the null owner is
  // the other way to have none.
  plat::TComponent plain;
  DialIfNeeded(&plain, false);
  DialIfNeeded(nullptr, false);
  EXPECT_EQ(ras.Calls("RasDialA"), 1u);  // the second found the connection
  EXPECT_TRUE(owner.received.empty());
}

// Two connections are open, ours to "Home" and another program's to "Office", and one remains
// after the hang-up. GlobalDialedByUs stays true, so it does not tell whether the line is still
// up.
TEST_F(AutoDial, HangUpAfterOurDialAsksAndHangsUpOurConnectionOnly) {
  DialIfNeeded(&owner, false);
  ASSERT_TRUE(GlobalDialedByUs);
  ras.AddConnection("Office");
  questions.clear();
  HangUpIfDialed(false);
  EXPECT_EQ(questions, (std::vector<std::string>{kHangUpQuestion}));
  EXPECT_EQ(ras.ConnectionCount(), 1u);
  EXPECT_TRUE(GlobalDialedByUs);
}

// With the silent hang-up the connection to "Office" goes as well, unlike after a question
// answered Yes.
TEST_F(AutoDial, SilentHangUpHangsUpEveryConnection) {
  DialIfNeeded(&owner, false);
  ras.AddConnection("Office");
  questions.clear();
  HangUpIfDialed(true);
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(ras.ConnectionCount(), 0u);
}

TEST_F(AutoDial, HangUpDoesNothingWhen) {
  DialIfNeeded(&owner, false);
  ASSERT_EQ(ras.ConnectionCount(), 1u);
  questions.clear();
  answer = false;
  HangUpIfDialed(false);  // answered No
  EXPECT_EQ(questions, (std::vector<std::string>{kHangUpQuestion}));
  // Turning automatic dialling off stops the hang-up before the question, so the number of
  // questions stays at 1 although the answer would now be Yes.
  GlobalAutoDial = false;  // turned off since the dial
  answer = true;
  HangUpIfDialed(false);
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(ras.ConnectionCount(), 1u);
  EXPECT_EQ(ras.Calls("RasHangUpA"), 1u);  // only the one before the dial
}

// With a line already up, DialIfNeeded leaves GlobalDialedByUs false, and that is why no hang-up
// is offered.
TEST_F(AutoDial, HangUpOfAConnectionWeDidNotMake) {
  ras.AddConnection("Office");
  DialIfNeeded(&owner, false);  // connected already: no dial
  HangUpIfDialed(false);
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(ras.ConnectionCount(), 1u);
}

TEST(AutoDialWithoutService, DoesNothingAndRaisesNothing) {
  FakeRas ras("absent");
  GlobalAutoDial = true;
  GlobalDialEntry = "Home";
  SharedSettingsStartUp();
  bool asked = false;
  // The assignment does two things: it notes that the question was asked and returns true, a Yes.
  GlobalConfirmQuestion = [&](const std::string&) { return asked = true; };
  EXPECT_NO_THROW(DialIfNeeded(nullptr, false));
  EXPECT_NO_THROW(HangUpIfDialed(false));
  EXPECT_FALSE(asked);
  ResetSharedValues();
}

TEST(AutoDialWithoutService, ServiceThatCannotListConnectionsCountsAsNone) {
  // Its phone book reads, but it has no RasEnumConnectionsA.
  FakeRas ras("partial");
  ras.SetEntries({"Home"});
  GlobalAutoDial = true;
  GlobalDialEntry = "Home";
  SharedSettingsStartUp();
  // Makes sure the case differs from the one above: this service counts as installed, and only the
  // listing of connections is lacking.
  ASSERT_TRUE(GlobalDialUp->Installed());
  bool asked = false;
  GlobalConfirmQuestion = [&](const std::string&) { return asked = true; };
  EXPECT_NO_THROW(DialIfNeeded(nullptr, false));
  EXPECT_FALSE(asked);
  ResetSharedValues();
}

// ---- remote paths and names ----

struct PathCase {
  const char* path;
  const char* folder;
  const char* name;
};

TEST(RemotePaths, FolderAndNameParts) {
  // The cut is made at the last slash or colon. A slash is dropped from the folder but a colon
  // stays, so "a:b" gives "a:" and "b". Only one slash goes, so "a//b" gives "a/". A file in the
  // root, "/b", gives the same empty folder as a bare "b".
  const PathCase cases[] = {
      {"a/b", "a", "b"},   {"/a/b", "/a", "b"},  {"/b", "", "b"},    {"b", "", "b"},
      {"a//b", "a/", "b"}, {"c:/x", "c:", "x"},  {"a:b", "a:", "b"}, {"a/", "a", ""},
      {"", "", ""},        {"/", "", ""},        {"/a/b/", "/a/b", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(UnixExtractFilePath(c.path), c.folder);
    EXPECT_EQ(UnixExtractFileName(c.path), c.name);
  }
}

TEST(RemotePaths, TrailingSlash) {
  struct {
    const char* path;
    bool add;
    // Removing takes off one slash at most, so "a//" becomes "a/" and "/" becomes empty. Adding
    // never doubles a slash, and it turns an empty path into "/".
    const char* result;
  } cases[] = {{"", false, ""},      {"", true, "/"},    {"/", false, ""},       {"/", true, "/"},
               {"a//", false, "a/"}, {"a", true, "a/"},  {"a/", true, "a/"},     {"a/b", false, "a/b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(UnixSetTrailingSlash(c.path, c.add), c.result);
  }
}

TEST(RemotePaths, SlashConversions) {
  // Slashes already in the wanted form stay, so a mixed path comes out uniform and a trailing one
  // is kept.
  EXPECT_EQ(UnixToDosPath("/a/b\\c/"), "\\a\\b\\c\\");
  EXPECT_EQ(DosToUnixPath("\\a\\b/c\\"), "/a/b/c/");
  EXPECT_EQ(UnixToDosPath(""), "");
}

struct CaseSwitchCase {
  const char* path;
  bool lower1, upper1, lower2, upper2;
  // Chooses the pair of switches: false reads lower1 and upper1, true reads lower2 and upper2.
  bool second;
  const char* result;
};

TEST(AdjustNameCase, ByTheCaseSwitches) {
  // Only the part after the last slash changes, so "/Dir/File.TXT" becomes "/Dir/file.txt".
  // Letters outside ASCII are converted too, given here as UTF-8 bytes. A hex escape takes in
  // every hex digit that follows, so a new case with a letter from a to f right after one needs
  // the string split.
  const CaseSwitchCase cases[] = {
      {"File.TXT", false, false, false, false, false, "File.TXT"},
      {"/Dir/File.TXT", false, false, false, false, false, "/Dir/File.TXT"},
      {"/Dir/File.TXT", true, false, false, false, false, "/Dir/file.txt"},
      {"/File.TXT", true, false, false, false, false, "/file.txt"},
      {"/Dir/File.txt", false, true, false, false, false, "/Dir/FILE.TXT"},
      {"File.TXT", true, true, false, false, false, "file.txt"},          // lower wins
      {"File.TXT", true, false, false, false, true, "File.TXT"},          // the other pair
      {"File.txt", false, false, false, true, true, "FILE.TXT"},
      {"a//B", true, false, false, false, false, "a//b"},
      {"/Dir/\xC3\x84pfel.TXT", true, false, false, false, false, "/Dir/\xC3\xA4pfel.txt"},  // Äpfel
      {"\xC3\xA9t\xC3\xA9", false, true, false, false, false, "\xC3\x89T\xC3\x89"},           // été
  };
  for (const CaseSwitchCase& c : cases) {
    SCOPED_TRACE(c.path);
    // All four switches are set on every turn, so nothing carries over from the case before.
    GlobalLowerCase1 = c.lower1;
    GlobalUpperCase1 = c.upper1;
    GlobalLowerCase2 = c.lower2;
    GlobalUpperCase2 = c.upper2;
    EXPECT_EQ(AdjustNameCase(c.path, c.second), c.result);
  }
  // This test has no fixture to restore the globals, so it does so itself.
  GlobalLowerCase1 = GlobalLowerCase2 = GlobalUpperCase1 = GlobalUpperCase2 = false;
}

}  // namespace
