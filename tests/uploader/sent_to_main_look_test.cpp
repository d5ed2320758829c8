// The main window as a desktop user works it: Enter and Escape, the window
// out of the way during the run with "&Start" off, a size that the progress
// texts never change, and lists that stay readable on a dark desktop.
#include "uploader/sent_to_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "platform/number_format.h"
#include "platform/qt/colours.h"
#include "platform/qt/elided_label.h"
#include "support/fake_ftp_server.h"
#include "support/qt_dialog_script.h"

namespace {

using harbor_test::ScriptedDialogs;
using main_window_test::MainWindowTest;

class MainWindowLook : public MainWindowTest {
 protected:
  // The window, made the active one so that its keys reach it.
  TfrmSentToMain& Activated(TfrmSentToMain& w) {
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    return w;
  }
};

TEST_F(MainWindowLook, EnterPressesStartWhereverTheFocusIsAndEscapePressesCancel) {
  struct Case {
    const char* name;
    std::function<QWidget*(TfrmSentToMain&)> focus;
    int key;
    int starts;
    bool closed;
  };
  const std::vector<Case> cases = {
      {"remote list", [](TfrmSentToMain& w) { return w.FTPListView.Widget(); }, Qt::Key_Return, 1, false},
      {"keypad Enter", [](TfrmSentToMain& w) { return w.FTPListView.Widget(); }, Qt::Key_Enter, 1, false},
      {"Files list",
       [](TfrmSentToMain& w) {
         w.PageControl1->setCurrentIndex(1);
         return w.lvFiles.Widget();
       },
       Qt::Key_Return, 1, false},
      {"read-only log", [](TfrmSentToMain& w) { return w.OrvexMessenger1.Widget(); }, Qt::Key_Return, 1, false},
      {"Cancel button", [](TfrmSentToMain& w) { return static_cast<QWidget*>(w.btnClose); }, Qt::Key_Return, 1, false},
      {"page tabs", [](TfrmSentToMain& w) { return static_cast<QWidget*>(w.PageControl1->tabBar()); }, Qt::Key_Return,
       1, false},
      // A log that takes typing keeps the key.
      {"editable log",
       [](TfrmSentToMain& w) {
         w.OrvexMessenger1.SetReadOnly(false);
         return w.OrvexMessenger1.Widget();
       },
       Qt::Key_Return, 0, false},
      {"Escape in the list", [](TfrmSentToMain& w) { return w.FTPListView.Widget(); }, Qt::Key_Escape, 0, true},
      {"Escape in the log", [](TfrmSentToMain& w) { return w.OrvexMessenger1.Widget(); }, Qt::Key_Escape, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Logged in with nothing to upload: "&Start" runs an empty queue.
    FakeFtpServer server;
    server.Start();
    TfrmSentToMain& w = Activated(OpenAndLogIn({ProfileFor(server)}));
    ASSERT_TRUE(w.btnStart->isEnabled());
    int starts = 0;
    QObject::connect(w.btnStart, &QPushButton::clicked, [&] { ++starts; });
    QWidget* target = c.focus(w);
    target->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), target);
    QTest::keyClick(target, static_cast<Qt::Key>(c.key));
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(w.Closed(), c.closed);
    window_.reset();
  }
}

TEST_F(MainWindowLook, StartMinimizesTheWindowAndIsOffWhileTheRunGoes) {
  FakeFtpServer server;
  server.AddFile("one.txt", "old");
  server.Start();
  const std::string one = WriteFile("one.txt", "new content\n");
  const std::string two = WriteFile("two.txt", std::string(300000, 't'));
  TfrmSentToMain& w = Activated(OpenAndLogIn({ProfileFor(server), one, two}));
  EXPECT_TRUE(w.btnStart->isEnabled());
  EXPECT_FALSE(w.isMinimized());
  // What the window looks like at each file's start, and while the
  // overwrite prompt is up.
  std::vector<std::string> looks;
  auto look = [&](const char* when) {
    looks.push_back(std::string(when) + (w.isMinimized() ? " minimized" : " shown") +
                    (w.btnStart->isEnabled() ? " on" : " off"));
  };
  w.theFtp.AddInfoListener([&](plat::TObject*, FtpInfo info, const std::string&) {
    if (info == infoTransferStart) look("file");
  });
  ScriptedDialogs dialogs({[&](QDialog& dialog) {
    look("prompt");
    harbor_test::FindButton(dialog, QStringLiteral("OK"))->click();
  }});
  w.btnStart->click();
  // The run has ended: the window is back for its end, QUIT is on its way.
  look("end");
  EXPECT_EQ(looks, (std::vector<std::string>{"prompt shown off", "file minimized off", "file minimized off",
                                             "end shown off"}));
  EXPECT_EQ(server.StoredFile("one.txt"), "new content\n");
  ASSERT_TRUE(RunUntil([&] { return w.Closed(); })) << LogText();
}

TEST_F(MainWindowLook, LongTextsNeverChangeTheWindowsSize) {
  plat::SetThousandSeparator(",");
  TfrmSentToMain& w = Activated(Open({}));
  RunUntil([] { return false; }, std::chrono::milliseconds(50));
  const QSize size = w.size();
  EXPECT_EQ(size, QSize(451, 447));
  // A gigabyte nearly done fits whole at the window's size.
  w.theFtpFtpInfo(&w.theFtp, infoTransferStart, "1073741824");
  w.theFtp.BytesTransferred = 983146924;
  w.theFtpFtpInfo(&w.theFtp, infoProgress, "");
  RunUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(w.lblProgress->text().toStdString(), "983,146,924 of 1,073,741,824 (91%)");
  EXPECT_EQ(w.lblProgress->ShownText(), w.lblProgress->text());
  EXPECT_EQ(w.size(), size);
  // The largest figures still show whole; a long file name gives way.
  w.theFtpFtpInfo(&w.theFtp, infoTransferStart, "9000000000000000000");
  w.theFtp.BytesTransferred = 8999999999999999999;
  w.theFtpFtpInfo(&w.theFtp, infoProgress, "");
  w.lblFilename->setText(QString(300, QLatin1Char('n')));
  w.pnlDirectory->setText(QStringLiteral(" /") + QString(300, QLatin1Char('d')));
  RunUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(w.size(), size);
  EXPECT_EQ(w.lblProgress->ShownText(), w.lblProgress->text());
  EXPECT_NE(w.lblFilename->ShownText(), w.lblFilename->text());
  EXPECT_NE(w.pnlDirectory->ShownText(), w.pnlDirectory->text());
  EXPECT_LE(w.lblFilename->geometry().right(), w.lblProgress->geometry().left());
  // Wider than the window: shortened at its start, the share done kept.
  w.lblProgress->setText(QString(300, QLatin1Char('9')) + QStringLiteral(" (99%)"));
  RunUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(w.size(), size);
  EXPECT_NE(w.lblProgress->ShownText(), w.lblProgress->text());
  EXPECT_TRUE(w.lblProgress->ShownText().endsWith(QStringLiteral("(99%)")));
  plat::UseRegionalThousandSeparator();
}

// A folder too long for the directory bar keeps its end (the folder's own
// name); a message keeps its start, and its tool tip holds it whole.
TEST_F(MainWindowLook, DirectoryBarShortensAFolderAtItsStartAndAMessageAtItsEnd) {
  TfrmSentToMain& w = Activated(Open({}));
  RunUntil([] { return false; }, std::chrono::milliseconds(50));
  const std::string folder = "/" + std::string(300, 'd') + "/last";
  w.ShowInDirectoryBar(folder, true);
  RunUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_NE(w.pnlDirectory->ShownText(), w.pnlDirectory->text());
  EXPECT_TRUE(w.pnlDirectory->ShownText().endsWith(QStringLiteral("/last")));
  EXPECT_TRUE(w.pnlDirectory->toolTip().isEmpty());
  std::string summary = "3 of 3 files were not uploaded: ";
  for (int i = 0; i < 3; ++i) summary += "file" + std::to_string(i) + ".txt (550 " + std::string(60, 'x') + "), ";
  summary += "end";
  w.ShowInDirectoryBar(summary, false);
  RunUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_NE(w.pnlDirectory->ShownText(), w.pnlDirectory->text());
  EXPECT_TRUE(w.pnlDirectory->ShownText().startsWith(QStringLiteral(" 3 of 3 files were not uploaded: file0.txt")));
  EXPECT_EQ(w.pnlDirectory->toolTip().toStdString(), summary);
  EXPECT_EQ(w.pnlDirectory->text().toStdString(), " " + summary);
}

// Background and text colour of a widget's list area.
double Contrast(const QWidget* widget) {
  const QPalette& p = widget->palette();
  return plat::ContrastRatio(p.color(QPalette::Active, QPalette::Base), p.color(QPalette::Active, QPalette::Text));
}

TEST_F(MainWindowLook, ListsKeepTheirColoursOnALightDesktopAndStayReadableOnADarkOne) {
  const QPalette saved = QApplication::palette();
  struct Case {
    const char* name;
    QColor window, base, text;
  };
  const std::vector<Case> cases = {
      {"light", QColor(0xEF, 0xEF, 0xEF), QColor(Qt::white), QColor(Qt::black)},
      {"dark", QColor(0x35, 0x35, 0x35), QColor(0x2A, 0x2A, 0x2A), QColor(0xF0, 0xF0, 0xF0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPalette palette;
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::Base, c.base);
    palette.setColor(QPalette::AlternateBase, c.base);
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::WindowText, c.text);
    QApplication::setPalette(palette);
    TfrmSentToMain& w = Open({});
    QWidget* remote = w.FTPListView.Widget();
    QWidget* files = w.lvFiles.Widget();
    QWidget* log = w.OrvexMessenger1.Widget();
    w.ShowBusy();
    EXPECT_GT(Contrast(remote), plat::kReadableContrast);
    EXPECT_EQ(remote->palette().color(QPalette::Base), QColor(0xE5, 0xE5, 0xE5));
    w.ShowIdle();
    // Idle, the remote list has the window colour of the desktop.
    EXPECT_EQ(remote->palette().color(QPalette::Base), c.base);
    EXPECT_EQ(remote->palette().color(QPalette::Text), c.text);
    EXPECT_EQ(files->palette().color(QPalette::Base), QColor(0xF2, 0xF2, 0xF2));
    EXPECT_EQ(log->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xF0));
    for (QWidget* list : {remote, files, log}) EXPECT_GT(Contrast(list), plat::kReadableContrast);
    if (std::string(c.name) == "light") {
      // The desktop's own text colour where it reads well.
      EXPECT_EQ(files->palette().color(QPalette::Text), c.text);
      EXPECT_EQ(log->palette().color(QPalette::Text), c.text);
    }
    window_.reset();
  }
  QApplication::setPalette(saved);
}

}  // namespace
