// The windows as a desktop user meets them: dialogs without minimize or
// maximize, a listing's byte count that says what it counts, a finished
// run that stays open with a "Close" button, whole file names in tool tips,
// a directory bar that reads on light and dark palettes, and the programs'
// own icon.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "platform/number_format.h"
#include "platform/qt/colours.h"
#include "platform/qt/elided_label.h"
#include "platform/qt/message_box.h"
#include "platform/qt/modal_dialog.h"
#include "platform/qt/program_icon.h"
#include "support/fake_ftp_server.h"
#include "support/qt_dialog_script.h"
#include "uploader/disconnect_message.h"
#include "uploader/input_string.h"
#include "uploader/overwrite_prompt.h"
#include "uploader/sent_to_main.h"

namespace {

using harbor_test::ScriptedDialogs;
using main_window_test::Contains;
using main_window_test::MainWindowTest;
using main_window_test::Text;

// Opens the uploader's dialogs and main window through the shared fixture and checks what a user
// would see: window flags, label texts, button names, tool tips, colours and the icon. The tests
// that need a session log into a FakeFtpServer local to the test or loop pass, and wait with
// RunUntil for its QUIT before they read the window's final state. Where a loop opens a window per
// pass, it resets window_ at the end, so that the next pass starts with a new one.
class DesktopLook : public MainWindowTest {};

// How a dialog was framed when it came up.
struct TFrame {
  std::string caption;
  Qt::WindowFlags flags;
  QSize minimum, maximum;
};

// Builds a step that copies the dialog's frame and then rejects it, so that the modal call waiting
// on it returns. The copy comes first because the dialog may be gone once that call is over.
// Frames is captured by reference and has to outlive the script.
ScriptedDialogs::Step Note(std::vector<TFrame>& Frames) {
  return [&Frames](QDialog& d) {
    Frames.push_back({d.windowTitle().toStdString(), d.windowFlags(), d.minimumSize(), d.maximumSize()});
    d.reject();
  };
}

TEST_F(DesktopLook, DialogsOfferNeitherMinimizeNorMaximize) {
  std::vector<TFrame> frames;
  {
    // One step for each of the four dialogs opened below, in that order. A dialog without a step
    // would have nothing here to dismiss it, so a further dialog needs a further Note.
    ScriptedDialogs script({Note(frames), Note(frames), Note(frames), Note(frames)});
    AskOverwrite("/data/a.txt");
    TfrmInputString input;
    input.ShowModal();
    plat::MessageDlg(kAbortQuestion, plat::mtWarning, {plat::mbYes, plat::mbNo});
    AskReconnect();
  }
  // Without this count the loop below would pass on an empty list, had no dialog come up.
  ASSERT_EQ(frames.size(), 4u);
  for (const TFrame& f : frames) {
    SCOPED_TRACE(f.caption);
    EXPECT_TRUE(f.flags.testFlag(Qt::CustomizeWindowHint)) << "else the window system adds its default buttons";
    EXPECT_TRUE(f.flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(f.flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(f.flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(f.flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(f.flags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(f.minimum, f.maximum) << "a fixed size: nothing to maximize";
  }
}

TEST_F(DesktopLook, TheListingsByteCountSaysWhatItCounts) {
  struct Case {
    std::int64_t bytes;
    std::string text;
  };
  // Zero takes the plural and one the singular. The large value gets its expected digits from
  // FormatGroupedDigits, so the case does not depend on which separator that function uses.
  const std::vector<Case> cases = {
      {0, "0 bytes listed"},
      {1, "1 byte listed"},
      {74, "74 bytes listed"},
      {138668, plat::FormatGroupedDigits(138668) + " bytes listed"},
  };
  for (const Case& c : cases) EXPECT_EQ(TfrmSentToMain::ListedText(c.bytes), c.text);

  FakeFtpServer server;
  server.AddFile("remote.txt", "abc");
  server.Start();
  TfrmSentToMain& w = OpenAndLogIn({ProfileFor(server), WriteFile("one.txt", "12345")});
  // Copied before the run starts, because the same label shows the transfer's progress afterwards.
  const std::string listed = Text(w.lblProgress);
  ASSERT_NE(listed.find(" bytes listed"), std::string::npos) << listed;
  EXPECT_EQ(listed.find(" of "), std::string::npos) << listed;
  // A transfer's progress keeps its form.
  w.btnStart->click();
  ASSERT_TRUE(RunUntil([&] { return Contains(server.Commands(), "QUIT"); })) << LogText();
  // The five bytes of one.txt, "12345", are the whole transfer.
  EXPECT_EQ(Text(w.lblProgress), "5 of 5 (100%)");
}

TEST_F(DesktopLook, ARunThatStaysOpenNamesItsButtonCloseAndEnterOrEscapeClosesIt) {
  for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    SCOPED_TRACE(key);
    FakeFtpServer server;
    // Refusing the second of two files leaves the run with a failure to report, which is what
    // keeps the window open with a summary.
    server.OnLine("STOR two.txt", {"553 Could not create file."});
    server.Start();
    TfrmSentToMain& w = OpenAndLogIn({ProfileFor(server), WriteFile("one.txt", "1"), WriteFile("two.txt", "2")});
    EXPECT_EQ(w.btnClose->text(), "Cancel");
    w.btnStart->click();
    // The server can see QUIT before the window has left its busy state, so both are awaited
    // before the button is read.
    ASSERT_TRUE(RunUntil([&] { return Contains(server.Commands(), "QUIT") && !w.BusyLook(); })) << LogText();
    ASSERT_FALSE(w.Closed());
    ASSERT_NE(w.RunSummary(), "");
    EXPECT_EQ(w.btnClose->text(), "Close");
    EXPECT_TRUE(w.btnClose->isDefault());
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, static_cast<Qt::Key>(key));
    EXPECT_TRUE(RunUntil([&] { return w.Closed(); })) << LogText();
    // The server is local to the loop body while window_ belongs to the fixture; the reset ends
    // the window before the server it talked to.
    window_.reset();
  }
}

TEST_F(DesktopLook, LongNamesInTheFilesPageShowWholeInAToolTip) {
  const std::string longName = "a quarterly report of the harbour office with every appendix, final version.txt";
  TfrmSentToMain& w = Open({"", WriteFile(longName, "x"), WriteFile("short.txt", "y")});
  // The tree has to be on the current page and exposed, or its rows would have no place on screen
  // to ask a tip for.
  w.PageControl1->setCurrentIndex(1);
  auto* tree = qobject_cast<QTreeWidget*>(w.lvFiles.Widget());
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(tree->columnWidth(0), 150);
  // A tip hides with a delay: the row that needs none is asked first.
  auto tipAt = [&](int row) {
    // visualRect answers in viewport coordinates, so the help event goes to the viewport and its
    // global position is mapped from there. sendEvent delivers at once, which lets the tip be read
    // on the next line.
    const QRect cell = tree->visualRect(tree->model()->index(row, 0));
    QHelpEvent help(QEvent::ToolTip, cell.center(), tree->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(tree->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  };
  EXPECT_EQ(tipAt(1), "") << "a name that fits needs no tip";
  EXPECT_EQ(tipAt(0), longName);
  // The tip must not be bought by widening the column: it stays at 150 pixels.
  EXPECT_EQ(tree->columnWidth(0), 150);
  QToolTip::hideText();
}

TEST_F(DesktopLook, TheDirectoryBarReadsOnLightAndDarkPalettes) {
  const QPalette saved = QApplication::palette();
  struct Case {
    const char* name;
    QColor highlight, highlightedText;
    // Whether the palette's own selection text is legible enough to be kept. By the usual WCAG
    // formula white on the dark blue has a contrast of about 7.8 and stays, while on Fusion's blue
    // it has about 3.7, below 4.5, and has to give way.
    bool keepsItsTextColour;
  };
  const std::vector<Case> cases = {
      {"light, dark blue selection", QColor(0x0B, 0x53, 0x94), QColor(Qt::white), true},
      {"light, Fusion's selection", QColor(0x30, 0x8C, 0xC6), QColor(Qt::white), false},
      {"dark, light blue selection", QColor(0x8A, 0xB4, 0xF8), QColor(Qt::white), false},
      {"dark, pale selection text", QColor(0x2A, 0x82, 0xDA), QColor(0xF0, 0xF0, 0xF0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPalette palette = saved;
    palette.setColor(QPalette::Highlight, c.highlight);
    palette.setColor(QPalette::HighlightedText, c.highlightedText);
    // Set before the window is opened, so that the bar takes its colours from this palette.
    QApplication::setPalette(palette);
    TfrmSentToMain& w = Open({});
    const QPalette bar = w.pnlDirectory->palette();
    EXPECT_EQ(bar.color(QPalette::Window), c.highlight);
    EXPECT_GE(plat::ContrastRatio(bar.color(QPalette::Window), bar.color(QPalette::WindowText)), 4.5)
        << bar.color(QPalette::WindowText).name().toStdString();
    // Checked both ways: a legible colour must not be replaced, and an illegible one must be.
    EXPECT_EQ(bar.color(QPalette::WindowText) == c.highlightedText, c.keepsItsTextColour);
    window_.reset();
  }
  // The palette belongs to the whole application and would carry over into later tests.
  QApplication::setPalette(saved);
}

TEST_F(DesktopLook, TheProgramsIconIsTheSvgBesideThem) {
  const QIcon icon = plat::ProgramIcon(HARBOR_ICON_FILE);
  ASSERT_FALSE(icon.isNull()) << HARBOR_ICON_FILE << " (the SVG plugins come with libqt6svg6)";
  const QImage image = icon.pixmap(48, 48).toImage();
  ASSERT_FALSE(image.isNull());
  // A pixmap can have a size and still be fully transparent, so one pixel in the upper middle is
  // checked for being opaque.
  EXPECT_EQ(image.pixelColor(24, 12).alpha(), 255) << "the icon is drawn, not empty";
  EXPECT_TRUE(plat::ProgramIcon((dir_ / "none.svg").string()).isNull());
  // Compares just the part after the last slash, since the folder depends on where the programs
  // lie.
  EXPECT_EQ(plat::ProgramIconPath().substr(plat::ProgramIconPath().rfind('/') + 1), "harborline.svg");
}

}  // namespace
