// The protocol log: the line each engine report becomes in each style, its
// colour, the pairing of connection and disconnection lines, the 300-line
// limit, the show events, keep-alive silence, secrets, and how the log
// follows, leaves and outlives its engine.
#include "components/orvex_messenger.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/locale_formats.h"
#include "platform/wall_clock.h"
#include "tests/components/qt_app.h"

namespace {

using plat::TColor;

struct Line {
  std::string text;
  TColor colour;
};

// gtest builds a new fixture for each test, so each one starts with an empty log that already
// follows ftp. Members are destroyed in reverse order of declaration, so the log withdraws from
// the engine while the engine still exists.
class Messenger : public ::testing::Test {
 protected:
  void SetUp() override { log.SetClient(&ftp); }

  // Copies the log out line by line, in order, so that a test can compare the whole text in one
  // check.
  std::vector<Line> Lines() const {
    std::vector<Line> out;
    for (int i = 0; i < log.LineCount(); ++i) out.push_back({log.Line(i), log.LineColor(i)});
    return out;
  }

  // Members are initialised in the order they are declared, and Qt needs its QApplication before
  // the first QWidget is made. Moving this below log would break the construction of the log's
  // widget.
  QApplication& app = TestApp();  // before any widget
  TOrvex ftp;
  TOrvexMessenger log;
};

// A std::string and not a literal, so that "USER bob" + CRLF compiles; two literals cannot be
// joined with +.
const std::string CRLF = "\r\n";

TEST_F(Messenger, StartsReadOnlyUnwrappedClassic) {
  EXPECT_TRUE(log.ReadOnly());
  EXPECT_FALSE(log.WordWrap());
  EXPECT_FALSE(log.InputMethodEnabled());
  EXPECT_FALSE(log.ConnectionShown());
  EXPECT_EQ(log.Style(), msgClassic);
  // The font belongs to the style: each change of style replaces it, and going back to msgClassic
  // brings the first font back.
  log.SetStyle(msgOrvex);
  EXPECT_EQ(log.FontName(), "MS Sans Serif");
  log.SetStyle(msgClassic);
  EXPECT_EQ(log.FontName(), "Courier New");
}

// Each report of the engine, in each style: the lines it leaves.
TEST_F(Messenger, EachReportBecomesItsLineInEachStyle) {
  // The one colour of a row must hold for each of its lines, the empty one included. Classic
  // labels are padded to twelve characters, and received text gets twelve blanks instead, so
  // "230-Hi\r\n230 Ok\r\n" gives two indented lines. In msgOrvex the same text gives three, the
  // last one empty. The msgOrvexTime row uses received text, which carries no date, so the table
  // does not depend on the clock.
  struct Case {
    TMessengerStyle style;
    FtpInfo info;
    std::string addinfo;
    std::vector<std::string> lines;
    TColor colour;
  } cases[] = {
      {msgClassic, infoSent, "USER bob" + CRLF, {"SENT:       USER bob"}, plat::clGreen},
      {msgClassic, infoReceived, "220 Welcome" + CRLF, {"            220 Welcome"}, plat::clBlack},
      {msgClassic, infoReceived, "230-Hi" + CRLF + "230 Ok" + CRLF, {"            230-Hi", "            230 Ok"},
       plat::clBlack},
      {msgClassic, infoLoggedIn, "Logged in", {"STATUS:     Login successful"}, plat::clBlue},
      {msgClassic, infoCanResume, "This site can resume broken downloads/uploads",
       {"STATUS:     This site can resume broken downloads/uploads"}, plat::clBlue},
      {msgClassic, infoCannotResume, "This site cannot resume broken downloads/uploads",
       {"STATUS:     This site cannot resume broken downloads/uploads"}, plat::clBlue},
      {msgClassic, infoNothingToDo, "Nothing to do", {"STATUS:     Nothing to do"}, plat::clBlue},
      {msgClassic, static_cast<FtpInfo>(16), "sixteen", {"STATUS:     sixteen"}, plat::clBlue},
      {msgOrvex, infoSent, "USER bob" + CRLF, {"USER bob", ""}, plat::clBlue},
      {msgOrvex, infoReceived, "230-Hi" + CRLF + "230 Ok" + CRLF, {"230-Hi", "230 Ok", ""}, plat::clGreen},
      {msgOrvex, infoLoggedIn, "", {"Login successful", ""}, plat::clPurple},
      {msgOrvex, infoNothingToDo, "Nothing to do", {"Nothing to do", ""}, plat::clPurple},
      {msgOrvexTime, infoReceived, "220 Hi" + CRLF, {"220 Hi", ""}, plat::clGreen},
  };
  // A new engine and a new log for each row keep the line counts independent of the rows before.
  for (const auto& c : cases) {
    TOrvex engine;
    TOrvexMessenger view;
    view.SetStyle(c.style);
    view.SetClient(&engine);
    engine.FireInfo(c.info, c.addinfo);
    std::vector<Line> lines;
    for (int i = 0; i < view.LineCount(); ++i) lines.push_back({view.Line(i), view.LineColor(i)});
    // This must stop the test and not merely report, because the loop below indexes c.lines by the
    // number of lines found.
    ASSERT_EQ(lines.size(), c.lines.size()) << FtpInfoName(c.info) << " style " << int(c.style);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.lines[i]) << FtpInfoName(c.info) << " style " << int(c.style);
      EXPECT_TRUE(lines[i].colour == c.colour) << FtpInfoName(c.info) << " style " << int(c.style) << " line " << i;
    }
  }
}

TEST_F(Messenger, KindsWithoutALineShowNothing) {
  const FtpInfo silent[] = {infoResolving, infoBusy,          infoProgress,      infoTransferDone,
                            infoListingReceived, infoTransferStart, infoListingStart, infoFileFound,
                            infoResolved,  infoFileListAborted};
  // The text is not empty, so the silence can only come from the kind of report.
  for (FtpInfo info : silent) ftp.FireInfo(info, "some text");
  EXPECT_EQ(log.LineCount(), 0);
}

TEST_F(Messenger, TextOfOnlyBreaksAndBlanksAddsNothing) {
  ftp.FireInfo(infoReceived, CRLF);
  ftp.FireInfo(infoReceived, " \t" + CRLF);
  // Without a text even the label is left out: no bare "STATUS:" line appears.
  log.AddMessage("", mkStatus);
  EXPECT_EQ(log.LineCount(), 0);
}

TEST_F(Messenger, KindsOfAddMessageInTheClassicStyle) {
  struct Case {
    // The kind is a plain int, so a number outside the named kinds can be passed too. The row with
    // 7 shows that such a text is added without a label, in black.
    int kind;
    const char* line;
    TColor colour;
  } cases[] = {
      {mkSent, "SENT:       x", plat::clGreen},    {mkError, "ERROR:      x", plat::clRed},
      {mkException, "Exception:  x", plat::clRed}, {mkReceived, "            x", plat::clBlack},
      {mkStatus, "STATUS:     x", plat::clBlue},   {7, "x", plat::clBlack},
  };
  for (const auto& c : cases) {
    // No client is set here: AddMessage works on a log that follows no engine.
    TOrvexMessenger view;
    view.AddMessage("x", c.kind);
    ASSERT_EQ(view.LineCount(), 1) << c.kind;
    EXPECT_EQ(view.Line(0), c.line);
    EXPECT_TRUE(view.LineColor(0) == c.colour) << c.kind;
  }
}

TEST_F(Messenger, TimeStyleLeadsWithDateAndTimeButNotReceivedText) {
  // Date and time formats are fixed first, since the regional ones would make the expected text
  // differ from machine to machine.
  plat::SetShortDateFormat("dd/mm/yyyy");
  plat::SetLongTimeFormat("hh:nn:ss");
  log.SetStyle(msgOrvexTime);
  plat::SetFixedLocalNow({2026, 12, 31, 14, 3, 7, 0});
  ftp.FireInfo(infoSent, "USER bob" + CRLF);
  ftp.FireInfo(infoReceived, "331 Password" + CRLF);
  // Exactly midnight: the time part is then left out, and the lead is "[31/12/2026]" instead of
  // "[31/12/2026 00:00:00]".
  plat::SetFixedLocalNow({2026, 12, 31, 0, 0, 0, 0});
  ftp.FireInfo(infoLoggedIn, "");
  // The fixed clock and the formats are shared beyond this test, so both go back before the
  // checks. No ASSERT may come between setting and clearing them, because its early return would
  // leave them to later tests.
  plat::ClearFixedLocalNow();
  plat::UseRegionalFormats();

  std::vector<std::string> texts;
  for (const auto& l : Lines()) texts.push_back(l.text);
  // The empty third line comes from the received text. In this style the lines led by a date leave
  // none behind them, unlike sent and status lines in msgOrvex, so the login line stands at index
  // 3.
  EXPECT_EQ(texts, (std::vector<std::string>{"[31/12/2026 14:03:07] USER bob", "331 Password", "",
                                             "[31/12/2026] Login successful"}));
  EXPECT_TRUE(log.LineColor(0) == plat::clBlue);
  EXPECT_TRUE(log.LineColor(3) == plat::clPurple);
}

TEST_F(Messenger, ConnectionLineNamesServerAndAddress) {
  const std::string W = ", waiting for welcome message";
  // The name comes from the engine and the address from the report. With both, the address goes in
  // brackets after the name; when they are equal it is written once; with one of them, that one
  // stands alone; with neither, "specified server" fills the gap.
  struct Case {
    const char* server;
    const char* addinfo;
    std::string line;
  } cases[] = {
      {"", "", "STATUS:     Connected to specified server" + W},
      {"", "10.0.0.1", "STATUS:     Connected to 10.0.0.1" + W},
      {"10.0.0.1", "10.0.0.1", "STATUS:     Connected to 10.0.0.1" + W},
      {"ftp.example.com", "10.0.0.1", "STATUS:     Connected to ftp.example.com(ip: 10.0.0.1)" + W},
      {"ftp.example.com", "", "STATUS:     Connected to ftp.example.com" + W},
  };
  for (const auto& c : cases) {
    TOrvex engine;
    engine.SetServer(c.server);
    TOrvexMessenger view;
    view.SetClient(&engine);
    // The report is handed straight to the log, so the line depends on the server name and addinfo
    // alone and not on how the engine fires it.
    view.ClientInfo(&engine, infoConnected, c.addinfo);
    ASSERT_EQ(view.LineCount(), 1) << c.server << " / " << c.addinfo;
    EXPECT_EQ(view.Line(0), c.line);
    EXPECT_TRUE(view.LineColor(0) == plat::clBlue);
  }
}

TEST_F(Messenger, ADisconnectionLineFollowsOnlyAConnectionLine) {
  ftp.FireInfo(infoDisconnected, "");  // refused for want of a connection: nothing yet
  // The connection line sets ConnectionShown, which is what lets the next disconnection be shown.
  // The fixture's engine has no server name, so the line gives just the address.
  ftp.FireInfo(infoConnected, "127.0.0.1");
  EXPECT_TRUE(log.ConnectionShown());
  ftp.FireInfo(infoDisconnected, "Disconnected");
  // The line before has already cleared ConnectionShown, so this second report adds nothing: four
  // reports leave two lines.
  ftp.FireInfo(infoDisconnected, "");
  EXPECT_FALSE(log.ConnectionShown());
  std::vector<std::string> texts;
  for (const auto& l : Lines()) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "STATUS:     Connected to 127.0.0.1, waiting for welcome message",
                       "STATUS:     Disconnected"}));
}

TEST_F(Messenger, ErrorsAreRedLinesOfTheirText) {
  // A pending text serves one FireError. It has to be set again before each error that should have
  // a text.
  ftp.PendingErrorText = "Connection timed out";
  ftp.FireError(errTimedOut);
  ftp.FireError(errCommandFailed);  // no text: no line
  ASSERT_EQ(log.LineCount(), 1);
  EXPECT_EQ(log.Line(0), "ERROR:      Connection timed out");
  EXPECT_TRUE(log.LineColor(0) == plat::clRed);
}

TEST_F(Messenger, TheOldestLinesGoBeyondThreeHundred) {
  for (int i = 1; i <= 301; ++i) log.AddMessage("line " + std::to_string(i), mkStatus);
  ASSERT_EQ(log.LineCount(), TOrvexMessenger::MaxLines);
  EXPECT_EQ(log.Line(0), "STATUS:     line 2");
  EXPECT_EQ(log.Line(299), "STATUS:     line 301");
  // Texts of several lines are trimmed line by line too.
  log.SetStyle(msgOrvex);
  log.AddMessage("a\r\nb\r\nc", mkReceived);
  EXPECT_EQ(log.LineCount(), 300);
  EXPECT_EQ(log.Line(299), "c");
  EXPECT_EQ(log.Line(0), "STATUS:     line 5");
}

TEST_F(Messenger, TheNewestLineIsBroughtIntoView) {
  log.Widget()->show();
  // Room for about six lines plus twelve pixels to spare. Without a shown and sized widget the
  // first visible line would say nothing about following the end.
  log.Widget()->resize(400, 6 * log.FontCharHeight() + 12);
  TestApp().processEvents();
  for (int i = 0; i < 40; ++i) log.AddMessage("line " + std::to_string(i), mkStatus);
  const int first = static_cast<int>(log.Perform(plat::EM_GETFIRSTVISIBLELINE));
  // With the last line at 39 and about six in view, the first should be near 34. The wide bounds
  // allow for differences in font and frame.
  EXPECT_GT(first, 30);
  EXPECT_LE(first, 39);
  EXPECT_EQ(log.GetCaretLine(), 39);
}

TEST_F(Messenger, ShowEventsAskFirstAndTellAfter) {
  // Both events write into one list to keep their order. The kind is an int because it holds
  // either an FtpInfo or an FtpError, and the error flag tells which.
  struct Seen {
    int kind;
    bool error;
    std::string message;
  };
  std::vector<Seen> seen;
  log.OnMessageShow = [&](plat::TObject* Sender, FtpInfo info, bool& Show, const std::string& sMessage) {
    EXPECT_EQ(Sender, &log);
    // Show arrives as true in both calls, so a handler that leaves it alone lets the line through.
    EXPECT_TRUE(Show);
    seen.push_back({info, false, sMessage});
    // The call that asks has an empty message, since the line is not made yet. Only a refusal in
    // that call can keep the line out.
    if (info == infoSent && sMessage.empty()) Show = false;
  };
  log.OnErrorShow = [&](plat::TObject*, FtpError error, bool& Show, const std::string& sMessage) {
    seen.push_back({error, true, sMessage});
    if (error == errLoginFailed) Show = false;
  };
  ftp.FireInfo(infoSent, "USER bob" + CRLF);
  ftp.FireInfo(infoReceived, "331 Password" + CRLF);
  ftp.PendingErrorText = "refused";
  ftp.FireError(errLoginFailed);
  ftp.PendingErrorText = "reset";
  ftp.FireError(errConnectionReset);

  ASSERT_EQ(log.LineCount(), 2);
  EXPECT_EQ(log.Line(0), "            331 Password");
  EXPECT_EQ(log.Line(1), "ERROR:      reset");
  // A shown report makes two calls, asking and telling, and a refused one makes only the first: 1
  // for the sent line, 2 for the received one, 1 for the failed login and 2 for the reset give 6.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].kind, infoSent);
  EXPECT_EQ(seen[0].message, "");
  EXPECT_EQ(seen[1].kind, infoReceived);
  EXPECT_EQ(seen[1].message, "");
  EXPECT_EQ(seen[2].kind, 0);  // told after the line, with the line
  EXPECT_EQ(seen[2].message, "            331 Password");
  EXPECT_EQ(seen[3].kind, errLoginFailed);
  EXPECT_TRUE(seen[3].error);
  EXPECT_EQ(seen[4].kind, errConnectionReset);
  EXPECT_EQ(seen[5].kind, 0);
  EXPECT_TRUE(seen[5].error);
  EXPECT_EQ(seen[5].message, "ERROR:      reset");
}

TEST_F(Messenger, KeepAliveExchangesAreNotShownButTheirErrorsAre) {
  // The silence depends on the engine's current Operation and not on the command text, so both
  // keep-alive operations are tried.
  for (TOrvexOperation op : {opNoop, opKeepAliveList}) {
    ftp.Operation = op;
    ftp.FireInfo(infoSent, "NOOP" + CRLF);
    ftp.FireInfo(infoReceived, "200 NOOP ok" + CRLF);
  }
  EXPECT_EQ(log.LineCount(), 0);
  ftp.PendingErrorText = "lost";
  // Operation is still opKeepAliveList here, so this shows that errors are exempt from the
  // silence.
  ftp.FireError(errConnectionReset);
  EXPECT_EQ(log.LineCount(), 1);
  ftp.Operation = opList;
  ftp.FireInfo(infoSent, "LIST" + CRLF);
  EXPECT_EQ(log.LineCount(), 2);
}

TEST_F(Messenger, NoPasswordReachesTheLog) {
  for (TMessengerStyle style : {msgClassic, msgOrvex, msgOrvexTime}) {
    TOrvexMessenger view;
    view.SetStyle(style);
    // The views follow the shared engine one after another; each withdraws when it is destroyed at
    // the end of its round.
    view.SetClient(&ftp);
    ftp.FireInfo(infoSent, "PASS s3cret" + CRLF);
    ftp.FireInfo(infoSent, "ACCT s3cret" + CRLF);
    // Also when a report comes past the engine's own masking.
    view.ClientInfo(&ftp, infoSent, "PASS s3cret" + CRLF);
    // The command is recognised in lower case as well.
    view.ClientInfo(&ftp, infoSent, "pass s3cret" + CRLF);
    // Four reports must have left at least four lines. Otherwise an empty log would pass the
    // search below.
    ASSERT_GT(view.LineCount(), 3);
    EXPECT_EQ(view.Text().find("s3cret"), std::string::npos) << view.Text();
    // The command itself stays readable, and the run of asterisks does not match the six
    // characters of the password.
    EXPECT_NE(view.Text().find("PASS ***************"), std::string::npos);
  }
}

// ----- Following an engine -----

TEST_F(Messenger, RegistersInBothTablesOfItsClient) {
  EXPECT_EQ(log.Client(), &ftp);
  // Slots are handed out from 1, and -1 means that none is held.
  EXPECT_EQ(log.InfoSlot(), 1);
  EXPECT_EQ(log.ErrorListenerSlot(), 1);
  log.SetClient(&ftp);  // the same engine: nothing changes
  EXPECT_EQ(log.InfoSlot(), 1);
  // Getting 2 proves that the repeated SetClient took no second slot.
  EXPECT_EQ(ftp.AddInfoListener([](plat::TObject*, FtpInfo, const std::string&) {}), 2);
}

TEST_F(Messenger, ChangingClientWithdrawsBothListenersFromTheOldEngine) {
  TOrvex other;
  log.SetClient(&other);
  EXPECT_EQ(log.Client(), &other);
  ftp.FireInfo(infoSent, "USER old" + CRLF);
  ftp.PendingErrorText = "old error";
  ftp.FireError(errTimedOut);
  EXPECT_EQ(log.LineCount(), 0);
  // The old engine's slots are free again.
  EXPECT_EQ(ftp.AddInfoListener([](plat::TObject*, FtpInfo, const std::string&) {}), 1);
  // The error table is checked as well, because the two registrations are withdrawn separately.
  EXPECT_EQ(ftp.AddErrorListener([](plat::TObject*, FtpError, const std::string&) {}), 1);

  other.FireInfo(infoSent, "USER new" + CRLF);
  other.PendingErrorText = "new error";
  other.FireError(errTimedOut);
  ASSERT_EQ(log.LineCount(), 2);
  EXPECT_EQ(log.Line(0), "SENT:       USER new");
  EXPECT_EQ(log.Line(1), "ERROR:      new error");

  // Following nothing is a valid state: the slot goes back to -1 and the lines already shown stay.
  log.SetClient(nullptr);
  EXPECT_EQ(log.Client(), nullptr);
  EXPECT_EQ(log.InfoSlot(), -1);
  other.FireInfo(infoSent, "USER gone" + CRLF);
  EXPECT_EQ(log.LineCount(), 2);
}

TEST_F(Messenger, ADestroyedMessengerLeavesNoListenerBehind) {
  // Declared outside the inner block so that the engine outlives the log and can still fire
  // afterwards.
  TOrvex engine;
  {
    TOrvexMessenger view;
    view.SetClient(&engine);
  }
  engine.FireInfo(infoSent, "USER bob" + CRLF);  // would call into the freed log
  engine.PendingErrorText = "x";
  engine.FireError(errTimedOut);
  // Slot 1 being free in both tables shows that the destructor withdrew both listeners.
  EXPECT_EQ(engine.AddInfoListener([](plat::TObject*, FtpInfo, const std::string&) {}), 1);
  EXPECT_EQ(engine.AddErrorListener([](plat::TObject*, FtpError, const std::string&) {}), 1);
}

TEST_F(Messenger, SurvivesItsEngineBeingDestroyedFirst) {
  auto engine = std::make_unique<TOrvex>();
  auto view = std::make_unique<TOrvexMessenger>();
  view->SetClient(engine.get());
  engine->FireInfo(infoSent, "USER bob" + CRLF);
  engine.reset();
  // The log has to learn of the engine's end by itself, since nobody called SetClient(nullptr). A
  // pointer kept here would dangle.
  EXPECT_EQ(view->Client(), nullptr);
  EXPECT_EQ(view->InfoSlot(), -1);
  TOrvex next;
  view->SetClient(&next);  // nothing to withdraw from the gone engine
  next.FireInfo(infoSent, "USER ann" + CRLF);
  // Index 1, because the line from the first engine is still at 0.
  EXPECT_EQ(view->Line(1), "SENT:       USER ann");
  view.reset();
}

TEST_F(Messenger, FullTablesLeaveSlotsEmptyAndChangeNothingElse) {
  TOrvex engine;
  // Sixteen listeners fill the table, and AddInfoListener then answers -1.
  for (int i = 0; i < 16; ++i) engine.AddInfoListener([](plat::TObject*, FtpInfo, const std::string&) {});
  TOrvexMessenger view;
  view.SetClient(&engine);
  EXPECT_EQ(view.InfoSlot(), -1);
  EXPECT_EQ(view.ErrorListenerSlot(), 1);
  engine.PendingErrorText = "shown";
  // The two tables are independent: errors still arrive although there was no room for the info
  // listener.
  engine.FireError(errTimedOut);
  EXPECT_EQ(view.LineCount(), 1);
  // The info slot is -1 now, so withdrawing must free only the error slot and must not touch a
  // slot that belongs to another listener.
  view.SetClient(nullptr);
  // The other components' info slots stay where they were.
  EXPECT_EQ(engine.AddInfoListener([](plat::TObject*, FtpInfo, const std::string&) {}), -1);
  EXPECT_EQ(engine.AddErrorListener([](plat::TObject*, FtpError, const std::string&) {}), 1);

  // With every table full it still follows the engine by name.
  TOrvex full;
  for (int i = 0; i < 16; ++i) {
    full.AddInfoListener([](plat::TObject*, FtpInfo, const std::string&) {});
    full.AddErrorListener([](plat::TObject*, FtpError, const std::string&) {});
  }
  view.SetClient(&full);
  EXPECT_EQ(view.Client(), &full);
  // Neither slot is held here, so letting go has nothing to withdraw from either table.
  view.SetClient(nullptr);
}

TEST_F(Messenger, ALogLeftWithoutItsWidgetIgnoresReports) {
  TOrvexMessenger view;
  view.SetClient(&ftp);
  auto* window = new QWidget;
  // The window now owns the widget, as Qt parents do, and deletes it while the log object lives
  // on.
  view.Widget()->setParent(window);
  delete window;
  // The listener is still registered, so the report does reach the log, which must cope with
  // having no widget.
  ftp.FireInfo(infoSent, "USER bob" + CRLF);
  EXPECT_EQ(view.LineCount(), 0);
}

}  // namespace
