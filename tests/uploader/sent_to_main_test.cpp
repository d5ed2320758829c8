// The main window against the scripted FTP server: start-up, login and
// listing, the upload run with the overwrite prompt, the failure paths and
// the closing question.
#include "uploader/sent_to_main.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "platform/number_format.h"
#include "platform/qt/colours.h"
#include "platform/qt/elided_label.h"
#include "platform/qt/wait_panel.h"
#include "support/fake_ftp_server.h"
#include "support/qt_dialog_script.h"
#include "uploader/input_string.h"

namespace {

using harbor_test::Click;
using harbor_test::ScriptedDialogs;
using main_window_test::MainWindowTest;
using main_window_test::ProfileValues;

using main_window_test::Contains;
using main_window_test::Text;

// Matches only at the start of a line: rfind with position 0 can find the prefix at index 0 or
// nowhere. "CWD" therefore counts "CWD pub" but not a line that merely contains the verb further
// on.
int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

using SentToMain = MainWindowTest;

// The caption takes its name from the first argument alone. "/nowhere/Home.j4m" gives "Home"
// although no such file exists, while an empty list, an empty string and "abc" all leave the
// quotes empty.
TEST_F(SentToMain, StartUpShowsTheProfileNameAndLogsInWithTheBusyLook) {
  struct Case {
    std::vector<std::string> arguments;
    std::string caption;
  };
  const std::vector<Case> cases = {
      {{}, "Send-To \"\""},
      {{""}, "Send-To \"\""},
      {{"/nowhere/Home.j4m"}, "Send-To \"Home\""},
      {{"abc"}, "Send-To \"\""},
  };
  // These windows are built directly, without a server or a turn of the event loop, so only what
  // OpenProfile does at once is checked.
  for (const Case& c : cases) {
    TfrmSentToMain w(c.arguments);
    w.OpenProfile();
    EXPECT_EQ(w.Caption(), c.caption);
    EXPECT_FALSE(w.theFtp.ServerConnected);
  }
  // While the engine logs in: "Logging in..." with the busy look, and
  // "&Start" cannot be pressed yet.
  FakeFtpServer server;
  // A server that accepts the connection but answers nothing holds the login where it is, so the
  // busy state can be read without racing against its end.
  server.StaySilent();
  server.Start();
  TfrmSentToMain& w = Open({ProfileFor(server)});
  // ServerConnected means the connection only, not the login, so it turns true while the label
  // still says "Logging in...".
  ASSERT_TRUE(RunUntil([&] { return w.theFtp.ServerConnected; }));
  EXPECT_EQ(Text(w.pnlDirectory), "Logging in...");
  EXPECT_TRUE(w.BusyLook());
  EXPECT_TRUE(w.pnlWait->Active());
  EXPECT_EQ(w.ListColor(), kBusyListColor);
  EXPECT_EQ(w.lvFiles.ItemCount(), 0);
  EXPECT_FALSE(w.btnStart->isEnabled());
  EXPECT_EQ(w.btnStart->text().toStdString(), "&Start");
  EXPECT_EQ(w.btnClose->text().toStdString(), "Cancel");
}

// The first argument is the profile, left empty here, and the other five each give one row. Only
// what exists on disk is queued, so five rows stand against four entries in UploadList.
TEST_F(SentToMain, CollectsOneRowPerArgumentAndQueuesTheMatches) {
  const std::string a = WriteFile("a.txt", "hello");
  const std::string b = WriteFile("b.dat", std::string(1000, 'x'));
  std::filesystem::create_directory(dir_ / "folder");
  const std::string folder = (dir_ / "folder").string();
  const std::string missing = (dir_ / "missing.txt").string();
  // The pattern matches b.dat alone; the row then shows the name of the match and not the pattern.
  const std::string pattern = (dir_ / "b.*").string();
  TfrmSentToMain& w = Open({"", a, missing, pattern, a, folder});
  struct Row {
    std::string caption;
    std::vector<std::string> sub;
  };
  // A missing file keeps its row, with "not found" in the size column. The repeated a.txt is
  // listed and queued twice, since duplicates are not merged, and a folder counts with size 0.
  const std::vector<Row> rows = {
      {"a.txt", {"5"}}, {"missing.txt", {"not found"}}, {"b.dat", {"1000"}}, {"a.txt", {"5"}}, {"folder", {"0"}},
  };
  ASSERT_EQ(w.lvFiles.ItemCount(), static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(w.lvFiles.Item(static_cast<int>(i)).Caption, rows[i].caption) << i;
    EXPECT_EQ(w.lvFiles.Item(static_cast<int>(i)).SubItems, rows[i].sub) << i;
  }
  // UploadList holds full paths in the order of the arguments, whereas the rows show bare file
  // names.
  EXPECT_EQ(UploadList, (std::vector<std::string>{a, b, a, folder}));
  EXPECT_EQ(w.lvFiles.ColumnCaption(0), "Filename");
  EXPECT_EQ(w.lvFiles.ColumnCaption(1), "Size");
}

// An empty profile folder means that the server's own start folder is listed without any CWD;
// "pub" costs exactly one CWD before the one LIST. The label shows the path with a space in front.
TEST_F(SentToMain, AfterTheLoginTheProfileFolderIsOpenedAndListed) {
  struct Case {
    std::string folder;
    std::string shown;
    bool cwd;
  };
  const std::vector<Case> cases = {{"", " /", false}, {"pub", " /pub", true}};
  for (const Case& c : cases) {
    FakeFtpServer server;
    server.AddFile("remote.txt", "abc");
    server.Start();
    TfrmSentToMain& w = OpenAndLogIn({ProfileFor(server, c.folder)});
    // Rows alone are not enough: the engine may still be busy finishing the listing when they
    // appear, and the checks below need it idle.
    ASSERT_TRUE(RunUntil([&] { return w.FTPListView.ItemCount() > 0 && !w.theFtp.Busy; })) << LogText();
    EXPECT_EQ(Text(w.pnlDirectory), c.shown) << c.folder;
    EXPECT_FALSE(w.theFtp.AutoRetry);
    // After the login the engine works with blocking calls. Tests further down depend on this when
    // they read the outcome of a run right after btnStart->click() returns.
    EXPECT_FALSE(w.theFtp.Asynchronous());
    EXPECT_FALSE(w.BusyLook());
    EXPECT_EQ(w.ListColor(), plat::WindowColor());
    EXPECT_EQ(CountPrefix(server.Commands(), "CWD"), c.cwd ? 1 : 0) << c.folder;
    EXPECT_EQ(CountPrefix(server.Commands(), "LIST"), 1);
    // The window is dropped while its server still exists, as the server is local to the loop body
    // and is destroyed at its end. The reference w must not be used after this.
    window_.reset();
  }
}

// Only one.txt is already on the server, so one prompt is scripted and exactly one must appear;
// two.bin goes up unasked. A run without failures ends with QUIT, an empty UploadList and a closed
// window.
TEST_F(SentToMain, StartUploadsAsksAboutAnExistingFileAndClosesItself) {
  FakeFtpServer server;
  server.AddFile("one.txt", "old content");
  server.Start();
  const std::string one = WriteFile("one.txt", "new content\n");
  // The length 6 has to be given because the content begins with a zero byte; without it the
  // string would be taken as empty. The CR, LF and 0xFF bytes would show up any change made on the
  // way.
  const std::string two = WriteFile("two.bin", std::string("\0\1\2\r\n\xff", 6));
  TfrmSentToMain& w = OpenAndLogIn({ProfileFor(server), one, two});
  // The script must be in place before the click, because the prompt opens inside the run that the
  // click starts.
  ScriptedDialogs dialogs({Click("OK")});
  w.btnStart->click();
  ASSERT_TRUE(RunUntil([&] { return w.Closed(); })) << LogText();
  EXPECT_EQ(dialogs.Shown(), 1);
  EXPECT_EQ(server.StoredFile("one.txt"), "new content\n");
  EXPECT_EQ(server.StoredFile("two.bin"), std::string("\0\1\2\r\n\xff", 6));
  EXPECT_TRUE(Contains(server.Commands(), "QUIT"));
  EXPECT_TRUE(UploadList.empty());
}

}  // namespace

namespace {

// Closes the window a little after the first file's transfer has begun,
// from the loop, as a user's click on the close box would.
void CloseWhenTransferStarts(TfrmSentToMain& w) {
  // The flag lives in the mutable lambda, so later transfer starts do not schedule another close.
  // The window is the timer's context object, which means the timer cannot fire on a window that
  // has been destroyed.
  w.theFtp.AddInfoListener([&w, done = false](plat::TObject*, FtpInfo info, const std::string&) mutable {
    if (info != infoTransferStart || done) return;
    done = true;
    QTimer::singleShot(50, &w, [&w] { w.close(); });
  });
}

// With the login refused, a start must neither send STOR or QUIT nor open a dialog, and the window
// has to stay open to show the reason.
TEST_F(SentToMain, StartBeforeALoginSendsNothingAndSaysWhy) {
  FakeFtpServer server;
  server.On("PASS", {"530 Login incorrect."});
  server.Start();
  const std::string one = WriteFile("one.txt", "data");
  TfrmSentToMain& w = Open({ProfileFor(server), one});
  // Both conditions are needed: before the connection is made ServerConnected is false as well,
  // and only the end of the busy look tells that the attempt is over.
  ASSERT_TRUE(RunUntil([&] { return !w.BusyLook() && !w.theFtp.ServerConnected; })) << LogText();
  ScriptedDialogs dialogs({});
  w.btnStartClick();  // as a press would, were the button not disabled
  // The result is ignored on purpose: this gives a wrongly scheduled close 800 ms to happen before
  // the next line checks that none did.
  RunUntil([&] { return w.Closed(); }, std::chrono::milliseconds(800));
  EXPECT_FALSE(w.Closed());
  EXPECT_EQ(dialogs.Shown(), 0);
  EXPECT_EQ(Text(w.pnlDirectory), " Nothing can be sent: not logged in.");
  EXPECT_NE(LogText().find("Nothing can be sent: not logged in."), std::string::npos) << LogText();
  EXPECT_EQ(CountPrefix(server.Commands(), "STOR"), 0);
  EXPECT_FALSE(Contains(server.Commands(), "QUIT"));
}

// With the engine idle there is nothing to confirm. The close is complete when click() returns, so
// no waiting is needed, and by then the queue is empty and AppOptions is null again.
TEST_F(SentToMain, CancelClosesAnIdleWindowWithoutAsking) {
  FakeFtpServer server;
  server.Start();
  TfrmSentToMain& w = OpenAndLogIn({ProfileFor(server)});
  ScriptedDialogs dialogs({});
  w.btnClose->click();
  EXPECT_TRUE(w.Closed());
  EXPECT_EQ(dialogs.Shown(), 0);
  EXPECT_TRUE(UploadList.empty());
  EXPECT_EQ(AppOptions, nullptr);
}

TEST_F(SentToMain, ARefusedUploadIsLoggedTheNextFileStillGoesAndTheWindowStaysWithTheSummary) {
  struct Case {
    std::string verb;
    std::vector<std::string> reply;
    std::string shown;  // the reason the summary gives
  };
  // The two cases fail at different points: STOR is refused by its own reply, while a refused PASV
  // stops the upload before a data connection exists. Either way the server's reply, code
  // included, becomes the reason in the summary.
  const std::vector<Case> cases = {
      {"STOR", {"553 Could not create file."}, "553 Could not create file."},
      {"PASV", {"425 No passive mode today."}, "425 No passive mode today."},
  };
  for (const Case& c : cases) {
    FakeFtpServer server;
    // The scripted reply has to hold for repeated use of the verb, since both files are expected
    // to fail with it.
    server.On(c.verb, c.reply);
    server.Start();
    const std::string one = WriteFile("one.txt", "first");
    const std::string two = WriteFile("two.txt", "second");
    TfrmSentToMain& w = OpenAndLogIn({ProfileFor(server), one, two});
    ScriptedDialogs dialogs({});
    w.btnStart->click();
    // QUIT is sent even when no file went up, so it marks the end of the run here in place of the
    // window's closing.
    ASSERT_TRUE(RunUntil([&] { return Contains(server.Commands(), "QUIT") && !w.BusyLook(); })) << LogText();
    // Nothing went up: the window stays open and says so.
    RunUntil([&] { return w.Closed(); }, std::chrono::milliseconds(800));
    EXPECT_FALSE(w.Closed());
    EXPECT_EQ(w.RunSummary(), "2 of 2 files were not uploaded: one.txt (" + c.shown + "), two.txt (" + c.shown + ")");
    EXPECT_EQ(Text(w.pnlDirectory), " " + w.RunSummary());
    EXPECT_NE(LogText().find(w.RunSummary()), std::string::npos) << LogText();
    EXPECT_NE(LogText().find(c.reply[0]), std::string::npos) << LogText();
    EXPECT_FALSE(server.HasFile("one.txt")) << c.verb;
    EXPECT_FALSE(server.HasFile("two.txt")) << c.verb;
    EXPECT_EQ(dialogs.Shown(), 0);
    const std::vector<std::string> commands = server.Commands();
    EXPECT_EQ(CountPrefix(commands, c.verb), c.verb == "STOR" ? 2 : CountPrefix(commands, "PASV")) << c.verb;
    EXPECT_TRUE(RunUntil([&] { return Contains(server.Commands(), "QUIT"); }));
    window_.reset();
  }
}

TEST_F(SentToMain, ClosingWhileBusyAsksAndYesAbortsQuitsAndClosesAtOnce) {
  FakeFtpServer server;
  FakeFtpServer::ReceiveOptions slow;
  // Reading 4096 bytes every 10 ms, the server needs 1024 reads for the 4 MiB file, which is at
  // least 10.24 seconds. The small receive buffer keeps the kernel from taking in much of the file
  // ahead of those reads.
  slow.readSize = 4096;
  slow.readDelayMs = 10;
  slow.receiveBufferBytes = 4096;
  server.SetAutoReceive(slow);
  server.Start();
  const std::string big = WriteFile("big.bin", std::string(4 << 20, 'b'));
  const std::string next = WriteFile("next.txt", "never sent");
  TfrmSentToMain& w = OpenAndLogIn({ProfileFor(server), big, next});
  CloseWhenTransferStarts(w);
  ScriptedDialogs dialogs({Click("&Yes")});
  const auto started = std::chrono::steady_clock::now();
  w.btnStart->click();
  ASSERT_TRUE(RunUntil([&] { return w.Closed(); })) << LogText();
  // Eight seconds is less than the 10.24 the whole transfer would take, so the window can only
  // have closed in time by breaking the transfer off.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
  ASSERT_EQ(dialogs.Shown(), 1);
  EXPECT_EQ(dialogs.Captions()[0], "Warning");
  // The window may be closed before the server has recorded the last commands, so ABOR, and QUIT
  // below, are waited for and not just looked up.
  EXPECT_TRUE(RunUntil([&] { return Contains(server.Commands(), "ABOR"); })) << LogText();
  EXPECT_NE(server.StoredFile("big.bin").size(), std::size_t{4} << 20);
  // The run does not go on with the next file once the window has closed.
  EXPECT_EQ(CountPrefix(server.Commands(), "STOR"), 1);
  EXPECT_FALSE(server.HasFile("next.txt"));
  EXPECT_TRUE(RunUntil([&] { return Contains(server.Commands(), "QUIT"); })) << LogText();
}

TEST_F(SentToMain, ClosingWhileBusyAndNoKeepsTheRunGoingToItsEnd) {
  FakeFtpServer server;
  FakeFtpServer::ReceiveOptions slow;
  slow.readSize = 16384;
  slow.readDelayMs = 20;
  server.SetAutoReceive(slow);
  server.Start();
  // The slow reader must still be taking the file when the close comes
  // 50 ms after the start, however loaded the machine and however much the
  // kernel buffers: 64 reads of 20 ms at the least.
  const std::string content(1 << 20, 'n');
  const std::string file = WriteFile("file.bin", content);
  TfrmSentToMain& w = OpenAndLogIn({ProfileFor(server), file});
  CloseWhenTransferStarts(w);
  ScriptedDialogs dialogs({Click("&No")});
  w.btnStart->click();
  // The click returns only after the run, so the question at the 50 ms close has already been
  // asked and answered. The closing of the window itself follows later from the loop and is waited
  // for below.
  EXPECT_EQ(dialogs.Shown(), 1);
  EXPECT_FALSE(Contains(server.Commands(), "ABOR"));
  ASSERT_TRUE(RunUntil([&] { return w.Closed(); })) << LogText();
  EXPECT_EQ(server.StoredFile("file.bin"), content);
}

TEST_F(SentToMain, OverwriteAnswersThatStickAndThoseThatAskAgain) {
  // Three files the server holds and one it does not; the script answers
  // each prompt that comes up.
  struct Case {
    std::vector<std::string> clicks;  // in order, for each prompt shown
    int prompts;
    std::vector<bool> stored;  // e1, e2, e3, fresh
  };
  // "Abort" declines the three existing files with one answer but does not end the run: fresh.txt
  // needs no question and is still uploaded. "OK" and "Cancel" settle a single file, so the next
  // existing one asks again.
  const std::vector<Case> cases = {
      {{"&All"}, 1, {true, true, true, true}},                 // overwrite all
      {{"Abort"}, 1, {false, false, false, true}},             // cancel all
      {{"OK", "Cancel", "OK"}, 3, {true, false, true, true}},  // ask each time
  };
  for (const Case& c : cases) {
    // OverwriteAnswer is global and keeps an answer that sticks. Without setting it back, the
    // "&All" of the first case would answer for the second and its prompt would never appear.
    OverwriteAnswer = 2;
    FakeFtpServer server;
    for (const char* name : {"e1.txt", "e2.txt", "e3.txt"}) server.AddFile(name, "old");
    server.Start();
    std::vector<std::string> args = {ProfileFor(server)};
    for (const char* name : {"e1.txt", "e2.txt", "e3.txt", "fresh.txt"})
      args.push_back(WriteFile(name, std::string("new ") + name));
    TfrmSentToMain& w = OpenAndLogIn(args);
    std::vector<ScriptedDialogs::Step> steps;
    for (const auto& click : c.clicks) steps.push_back(Click(QString::fromStdString(click)));
    ScriptedDialogs dialogs(steps);
    w.btnStart->click();
    // A run that left a cancelled file behind stays open with its summary.
    const bool allStored = std::find(c.stored.begin(), c.stored.end(), false) == c.stored.end();
    // The end of the run shows in two ways: a full success closes the window, while a run with a
    // declined file sends QUIT and leaves the window open. Waiting for the wrong one would run
    // into the time-out.
    ASSERT_TRUE(RunUntil([&] { return allStored ? w.Closed() : Contains(server.Commands(), "QUIT") && !w.BusyLook(); }))
        << LogText();
    EXPECT_EQ(w.Closed(), allStored) << c.clicks[0];
    EXPECT_EQ(dialogs.Shown(), c.prompts) << c.clicks[0];
    const std::vector<const char*> names = {"e1.txt", "e2.txt", "e3.txt", "fresh.txt"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      // A declined file must keep its former content. In the third case e2.txt stays "old", while
      // e1.txt, e3.txt and fresh.txt hold "new " and their own name.
      const std::string expected = c.stored[i] ? std::string("new ") + names[i] : (i < 3 ? "old" : "");
      EXPECT_EQ(server.StoredFile(names[i]), expected) << c.clicks[0] << " " << names[i];
    }
    window_.reset();
  }
}

TEST_F(SentToMain, AMissingPasswordOrUserNameIsAskedForWithTheServerInTheCaption) {
  struct Case {
    std::string user, password;  // of the profile
    std::string question;
    bool hidden;
    std::string typed;
    std::string sent;  // the line the answer goes out in
  };
  // The second case types only blanks: they are trimmed away, and PASS goes out without an
  // argument. In the third the profile has a password but no user, so the question is for the name
  // and the typing is visible.
  const std::vector<Case> cases = {
      {"anna", "", "Password needed for login:", true, "typed secret", "PASS typed secret"},
      {"anna", "", "Password needed for login:", true, " \t ", "PASS"},
      {"", "secret", "Username needed for login:", false, "typed user", "USER typed user"},
  };
  for (const Case& c : cases) {
    FakeFtpServer server;
    server.Start();
    ProfileValues v;
    v.port = server.Port();
    v.user = c.user;
    v.password = c.password;
    const std::string profile = WriteProfile("Ask.j4m", v);
    std::string caption, question;
    // Starts as the opposite of what is expected, so the check fails if the prompt never comes up
    // to set it.
    bool hidden = !c.hidden;
    ScriptedDialogs dialogs({[&](QDialog& d) {
      auto& prompt = static_cast<TfrmInputString&>(d);
      caption = prompt.Caption();
      question = prompt.Question();
      hidden = prompt.edtAnswer->echoMode() == QLineEdit::Password;
      prompt.edtAnswer->setText(QString::fromStdString(c.typed));
      harbor_test::FindButton(d, "OK")->click();
    }});
    // Open and not OpenAndLogIn, because the login stops at the prompt, which is answered by the
    // script while the loop runs in the wait below.
    Open({profile});
    // The first four characters are the verb: "PASS typed secret" gives "PASS". Waiting for it
    // shows that the answer has reached the server.
    const std::string verb = c.sent.substr(0, 4);
    ASSERT_TRUE(RunUntil([&] { return CountPrefix(server.Commands(), verb) == 1; })) << LogText();
    EXPECT_EQ(dialogs.Shown(), 1) << c.typed;
    // The server is a dotted address: no host name between the quotes.
    EXPECT_EQ(caption, "Login to \"\"...");
    EXPECT_EQ(question, c.question);
    EXPECT_EQ(hidden, c.hidden);
    const std::vector<std::string> commands = server.Commands();
    // An empty argument may leave a space after the verb, so "PASS" and "PASS " are both accepted.
    EXPECT_TRUE(Contains(commands, c.sent) || Contains(commands, c.sent + " ")) << c.typed;
    window_.reset();
  }
}

}  // namespace

namespace {

TEST_F(SentToMain, ADoubleClickOpensFolderRowsOnly) {
  struct Case {
    std::string row;  // caption of the selected row; empty: no selection
    bool changes;
  };
  const std::vector<Case> cases = {{"sub", true}, {"a.txt", false}, {"", false}};
  for (const Case& c : cases) {
    FakeFtpServer server;
    server.SetListing(
        "drwxr-xr-x 2 ftp ftp 4096 Jan 01 12:00 sub\r\n"
        "-rw-r--r-- 1 ftp ftp 3 Jan 01 12:00 a.txt\r\n");
    server.Start();
    TfrmSentToMain& w = OpenAndLogIn({ProfileFor(server)});
    // The listing has two entries; the list may hold further rows of its own, so rows are found by
    // caption below and not by a fixed index.
    ASSERT_TRUE(RunUntil([&] { return w.FTPListView.ItemCount() >= 2; })) << LogText();
    auto* tree = qobject_cast<QTreeWidget*>(w.FTPListView.Widget());
    ASSERT_NE(tree, nullptr);
    for (int i = 0; i < w.FTPListView.ItemCount() && !c.row.empty(); ++i)
      if (w.FTPListView.Item(i).Caption == c.row) tree->setCurrentItem(tree->topLevelItem(i));
    if (c.row.empty()) tree->setCurrentItem(nullptr);
    // The handler is called directly and works on the selected row, which is why the selection is
    // made in the tree widget first. With no selection it must do nothing.
    w.FTPListViewDblClick(&w.FTPListView);
    // For the file row and the empty selection a second LIST must not come, so this simply waits
    // out 200 ms to let a wrong one show itself. The folder case gets up to five seconds and
    // normally ends early.
    RunUntil([&] { return !w.theFtp.Busy && CountPrefix(server.Commands(), "LIST") == 2; },
             std::chrono::milliseconds(c.changes ? 5000 : 200));
    EXPECT_EQ(Contains(server.Commands(), "CWD sub"), c.changes) << c.row;
    EXPECT_EQ(CountPrefix(server.Commands(), "LIST"), c.changes ? 2 : 1) << c.row;
    EXPECT_EQ(Text(w.pnlDirectory), c.changes ? " /sub" : " /") << c.row;
    window_.reset();
  }
}

TEST_F(SentToMain, TheRunShowsTheFileAndItsProgressAndASecondStartIsIgnored) {
  FakeFtpServer server;
  server.Start();
  const std::string content(100000, 'p');
  const std::string file = WriteFile("prog.bin", content);
  TfrmSentToMain& w = OpenAndLogIn({ProfileFor(server), file});
  // A second press of "&Start" while the first run waits for its upload.
  int nestedPresses = 0;
  // The counter moves only on a transfer start, and only the first one presses again, from inside
  // the running upload. Its final value of 1 thus also proves that the second press started no
  // further transfer.
  w.theFtp.AddInfoListener([&](plat::TObject*, FtpInfo info, const std::string&) {
    if (info == infoTransferStart && nestedPresses++ == 0) w.btnStartClick();
  });
  // The progress text is formatted with the regional separator, so it is fixed to a comma for the
  // run and put back afterwards; the label keeps the text it was given.
  plat::SetThousandSeparator(",");
  w.btnStart->click();
  plat::UseRegionalThousandSeparator();
  EXPECT_EQ(Text(w.lblFilename), "Transfering prog.bin...");
  EXPECT_EQ(w.Hint(), "Transfering prog.bin...");
  EXPECT_EQ(Text(w.lblProgress), "100,000 of 100,000 (100%)");
  EXPECT_EQ(w.theFtp.CurrentFileSize, 100000);
  ASSERT_TRUE(RunUntil([&] { return w.Closed(); })) << LogText();
  EXPECT_EQ(nestedPresses, 1);
  EXPECT_EQ(CountPrefix(server.Commands(), "STOR"), 1);
  EXPECT_EQ(server.StoredFile("prog.bin"), content);
}

TEST_F(SentToMain, AFailedStartUpStepSkipsTheRestAndTheWindowStaysOpen) {
  FakeFtpServer server;
  server.Start();
  // The application folder holds a file where its "Temp" folder belongs.
  const std::filesystem::path app = dir_ / "broken-app";
  std::filesystem::create_directories(app);
  // The temporary stream is closed at the end of this statement, so the file is on disk before the
  // window opens.
  std::ofstream(app / "Temp") << "not a folder";
  // Copied into a string because setenv may invalidate the pointer that getenv returned. The
  // fixture must have set the variable, as a null pointer cannot be made into a string.
  const std::string saved = std::getenv("HARBORLINE_APP_FOLDER");
  ::setenv("HARBORLINE_APP_FOLDER", app.c_str(), 1);
  ScriptedDialogs dialogs({Click("OK")});
  TfrmSentToMain& w = Open({ProfileFor(server), WriteFile("x.txt", "x")});
  // The condition never holds, so this runs the loop for the full 200 ms, long enough for a login
  // that should not happen to reach the server.
  RunUntil([] { return false; }, std::chrono::milliseconds(200));
  ::setenv("HARBORLINE_APP_FOLDER", saved.c_str(), 1);
  // The login comes after the step that fails, so the server must not see even a connection.
  EXPECT_EQ(server.ConnectionCount(), 0);
  EXPECT_EQ(UploadList.size(), 1u);  // collected before the failing step
  EXPECT_EQ(AppOptions, nullptr);
  EXPECT_EQ(Text(w.pnlDirectory), "");
  EXPECT_FALSE(w.Closed());
  // The failure is shown in the exception box.
  EXPECT_EQ(dialogs.Shown(), 1);
}

}  // namespace

namespace {

TEST_F(SentToMain, ProgressCountsBeyondFourGibibytesAndWithoutAKnownSize) {
  struct Case {
    std::string startText;  // the size text of the transfer start
    std::int64_t done;      // bytes moved so far
    std::int64_t slot;      // what the engine's size slot gets
    std::string label;
  };
  // The percentage is cut off, not rounded: 983146924 of 1073741824 is 91.56 and shows 91, and
  // seven bytes short of the end still shows 99. A size text that is no number, empty or negative
  // puts 0 in the slot, and the label then gives the bytes alone.
  const std::vector<Case> cases = {
      {"1000", 250, 1000, "250 of 1,000 (25%)"},
      {"1073741824", 983146924, 1073741824, "983,146,924 of 1,073,741,824 (91%)"},
      {"5368709127", std::int64_t{5} << 30, 5368709127, "5,368,709,120 of 5,368,709,127 (99%)"},
      {"7", 7, 7, "7 of 7 (100%)"},
      {"not a number", 77, 0, "77"},
      {"", 0, 0, "0"},
      {"-5", 3, 0, "3"},
  };
  plat::SetThousandSeparator(",");
  // No profile is opened and no server runs: the test calls the info handler itself and plays the
  // engine's part.
  TfrmSentToMain w({});
  for (const Case& c : cases) {
    w.theFtpFtpInfo(&w.theFtp, infoTransferStart, c.startText);
    EXPECT_EQ(w.theFtp.CurrentFileSize, c.slot) << c.startText;
    // The progress message carries no text; the handler reads the count and the size from the
    // engine's fields. The count must therefore be set before the message, and the size by the
    // start message above.
    w.theFtp.BytesTransferred = c.done;
    w.theFtpFtpInfo(&w.theFtp, infoProgress, "");
    EXPECT_EQ(Text(w.lblProgress), c.label) << c.startText;
  }
  plat::UseRegionalThousandSeparator();
}

}  // namespace

namespace {

TEST_F(SentToMain, AnUnansweredQuitAsksAtTheTimerTickAndNoKeepsTheWindowOpen) {
  FakeFtpServer server;
  // The script is a fixed order of commands: login, the listing of an empty folder, then QUIT,
  // which is never answered. That missing reply keeps the engine busy until the timer asks.
  server.ScriptLogin("anna", "secret")
      .Expect("SYST").Reply("215 UNIX Type: L8")
      .Expect("REST").Reply("350 Restarting at 0.")
      .Expect("REST").Reply("350 Restarting at 0.")
      .Expect("PWD").Reply("257 \"/\" is the current directory")
      .Expect("TYPE").Reply("200 Type set.")
      .Expect("PASV").Pasv()
      .Expect("LIST").Reply("150 Here it comes").SendData("").Reply("226 Done")
      .Expect("QUIT")
      .StaySilent();
  server.Start();
  TfrmSentToMain& w = OpenAndLogIn({ProfileFor(server)});
  // The first answer is for the question at the timer tick, the second for the user's own close
  // further down.
  ScriptedDialogs dialogs({Click("&No"), Click("&Yes")});
  w.btnStart->click();  // no files: QUIT at once
  ASSERT_TRUE(RunUntil([&] { return dialogs.Shown() == 1; }, std::chrono::seconds(3))) << LogText();
  EXPECT_FALSE(w.Closed());
  // "No" also stops the timer, so the question does not come back by itself.
  EXPECT_FALSE(w.timQuit.Enabled());
  // The engine is still waiting for the reply to QUIT, and this is why the close below asks again
  // where an idle window would close without a question.
  EXPECT_TRUE(w.theFtp.Busy);
  // The user closes the window later: asked again, and Yes closes it.
  w.btnClose->click();
  EXPECT_EQ(dialogs.Shown(), 2);
  EXPECT_TRUE(w.Closed());
}

}  // namespace

namespace {

TEST_F(SentToMain, TheProgramLoopEndsWhenTheRunHasClosedTheWindow) {
  // As the program's main block runs it: Qt's loop until the window has
  // closed, which ends the message loop's waits and Qt's loop.
  FakeFtpServer server;
  server.Start();
  const std::string file = WriteFile("loop.txt", "through the program loop");
  TfrmSentToMain& w = OpenAndLogIn({ProfileFor(server), file});
  bool closedHook = false;
  // Two loops have to end: Terminate releases waits inside the program's own message loop, and
  // quit makes exec() below return.
  w.OnClosed = [&] {
    closedHook = true;
    plat::MessageLoop::Instance().Terminate();
    QCoreApplication::quit();
  };
  bool watchdog = false;
  QObject guard;  // takes the watchdog with it when the test ends
  // Queued and not called directly, so the run starts inside exec(); a quit sent before exec() has
  // begun would have no effect and only the watchdog would end the loop.
  QTimer::singleShot(0, &w, [&] { w.btnStart->click(); });
  QTimer::singleShot(10000, &guard, [&] {
    watchdog = true;
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  // The message loop is a single shared instance, so its terminated state would otherwise carry
  // over into the waits of later tests.
  plat::MessageLoop::Instance().ResetTerminated();
  EXPECT_FALSE(watchdog);
  EXPECT_TRUE(closedHook);
  EXPECT_TRUE(w.Closed());
  EXPECT_EQ(server.StoredFile("loop.txt"), "through the program loop");
}

}  // namespace
