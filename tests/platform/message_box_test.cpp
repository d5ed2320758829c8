/*
 * Opens the Qt message boxes for real, answers them from a script, and checks both what the caller
 * got back and what the box showed. A ScriptedDialogs object is set up before the call under test,
 * because that call returns its result only once the box has been answered. The scripted callbacks
 * receive the open dialog, so they can read its caption, icon and text before they click a button,
 * press Escape or close it.
 */
#include "platform/qt/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/app_window.h"
#include "support/qt_dialog_script.h"

namespace {

using harbor_test::Click;
using harbor_test::ScriptedDialogs;
using namespace plat;

class MessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object has to come first, since Qt cannot show a widget without one.
    harbor_test::TestApp();
    SetApplicationTitle("FTP Skiffward");
  }
};

// Delivers the key straight to the dialog and synchronously, so the outcome does not depend on
// which window holds the keyboard focus.
void PressEscape(QDialog& dialog) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&dialog, &press);
}

// Without a click, the answer depends on the buttons offered: Cancel if it is there, else No, else
// OK. So {mbYes, mbNo, mbCancel} gives mrCancel and {mbYes, mbNo} gives mrNo. Closing the window
// counts the same as Escape.
TEST_F(MessageBoxes, EachButtonAnswersItsResultAndEscapeAnswersCancelElseNoElseOk) {
  struct Case {
    const char* name;
    std::function<int()> ask;
    std::function<void(QDialog&)> answer;
    int result;
  };
  const std::vector<Case> cases = {
      {"Yes",
       [] {
         return MessageDlg("q", mtConfirmation, {mbYes, mbNo});
       },
       Click("&Yes"), mrYes},
      {"No",
       [] {
         return MessageDlg("q", mtConfirmation, {mbYes, mbNo});
       },
       Click("&No"), mrNo},
      {"Escape with Yes/No",
       [] {
         return MessageDlg("q", mtWarning, {mbYes, mbNo});
       },
       PressEscape, mrNo},
      {"close box with Yes/No",
       [] {
         return MessageDlg("q", mtWarning, {mbYes, mbNo});
       },
       [](QDialog& d) { d.close(); }, mrNo},
      {"Escape with Cancel",
       [] {
         return MessageDlg("q", mtWarning, {mbYes, mbNo, mbCancel});
       },
       PressEscape, mrCancel},
      {"Escape with OK", [] { return MessageDlg("q", mtInformation, {mbOK}); }, PressEscape, mrOk},
      {"Retry",
       [] {
         return MessageDlg("q", mtError, {mbRetry, mbCancel});
       },
       Click("&Retry"), mrRetry},
      {"Abort",
       [] {
         return MessageDlg("q", mtError, {mbAbort, mbIgnore});
       },
       Click("&Abort"), mrAbort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew in each round, so that Shown() counts the box of this case alone.
    ScriptedDialogs script({c.answer});
    EXPECT_EQ(c.ask(), c.result);
    EXPECT_EQ(script.Shown(), 1);
  }
}

// The caption and icon come from the kind of message. mtCustom has neither, so its caption falls
// back to the application title set in SetUp.
TEST_F(MessageBoxes, CaptionsTextsAndIconsFollowTheKind) {
  struct Case {
    TMsgDlgType type;
    const char* caption;
    QMessageBox::Icon icon;
  };
  for (const Case& c : std::vector<Case>{{mtWarning, "Warning", QMessageBox::Warning},
                                         {mtError, "Error", QMessageBox::Critical},
                                         {mtInformation, "Information", QMessageBox::Information},
                                         {mtConfirmation, "Confirmation", QMessageBox::Question},
                                         {mtCustom, "FTP Skiffward", QMessageBox::NoIcon}}) {
    ScriptedDialogs script({[&](QDialog& dialog) {
      auto* box = qobject_cast<QMessageBox*>(&dialog);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle().toStdString(), c.caption);
      EXPECT_EQ(box->icon(), c.icon);
      // The text stands as given, never read as markup.
      EXPECT_EQ(box->text(), QStringLiteral("Do you want to <b>abort</b> the current process ?"));
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      Click("OK")(dialog);
    }});
    EXPECT_EQ(MessageDlg("Do you want to <b>abort</b> the current process ?", c.type, {mbOK}), mrOk);
  }
}

// CR LF counts as one line break and a CR without a following LF as one more. The order matters:
// "\r\n" turns into a single "\n", while "\n\r" is an LF followed by a lone CR and turns into two.
TEST_F(MessageBoxes, CrLfAndCrLfAreLineBreaks) {
  struct Case {
    std::string text, shown;
  };
  for (const Case& c : std::vector<Case>{{"one\r\rtwo", "one\n\ntwo"},
                                         {"one\ntwo", "one\ntwo"},
                                         {"one\r\ntwo\r\n", "one\ntwo\n"},
                                         {"one\n\rtwo", "one\n\ntwo"},
                                         {"\r", "\n"}}) {
    SCOPED_TRACE(c.text);
    std::string seen;
    ScriptedDialogs script({[&](QDialog& dialog) {
      seen = qobject_cast<QMessageBox*>(&dialog)->text().toStdString();
      Click("OK")(dialog);
    }});
    MessageDlg(c.text, mtInformation, {mbOK});
    EXPECT_EQ(seen, c.shown);
  }
}

TEST_F(MessageBoxes, ConfirmationIsTrueOnlyForYes) {
  // The answers are used up in order, one for each call below; the third closes the box without
  // choosing a button, which must read as false.
  ScriptedDialogs script({Click("&Yes"), Click("&No"), [](QDialog& d) { d.close(); }});
  EXPECT_TRUE(ConfirmYesNo("Hang up?"));
  EXPECT_FALSE(ConfirmYesNo("Hang up?"));
  EXPECT_FALSE(ConfirmYesNo("Hang up?"));
  EXPECT_EQ(script.Captions(), (std::vector<std::string>(3, "Confirmation")));
}

// The only test for the full stop is whether the text already ends in one: "Really?" still becomes
// "Really?.", while an empty message stays empty.
TEST_F(MessageBoxes, TheExceptionBoxAddsAFullStopAndCarriesTheApplicationTitle) {
  struct Case {
    std::string message, shown;
  };
  for (const Case& c : std::vector<Case>{{"Already connected.", "Already connected."},
                                         {"disk full", "disk full."},
                                         {"Really?", "Really?."},
                                         {"", ""}}) {
    // The text is checked on its own first and then as the real box shows it, so the two cannot
    // drift apart.
    EXPECT_EQ(ExceptionBoxText(c.message), c.shown);
    std::string seen;
    ScriptedDialogs script({[&](QDialog& dialog) {
      auto* box = qobject_cast<QMessageBox*>(&dialog);
      seen = box->text().toStdString();
      EXPECT_EQ(box->windowTitle(), QStringLiteral("FTP Skiffward"));
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
      EXPECT_EQ(box->buttons().size(), 1);
      Click("OK")(dialog);
    }});
    ShowExceptionBox(c.message);
    EXPECT_EQ(seen, c.shown);
  }
}

}  // namespace
