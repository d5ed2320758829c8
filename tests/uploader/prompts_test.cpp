#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/modal_dialog.h"
#include "support/qt_dialog_script.h"
#include "uploader/input_string.h"
#include "uploader/overwrite_prompt.h"

namespace {

using harbor_test::Click;
using harbor_test::FindButton;
using harbor_test::ScriptedDialogs;

std::string Text(const QString& text) { return text.toUtf8().toStdString(); }

void PressKey(QDialog& dialog, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(&dialog, &press);
}

class Prompts : public ::testing::Test {
 protected:
  void SetUp() override { harbor_test::TestApp(); }
};

// How a scripted user closes the overwrite prompt.
enum Close { kAll, kOk, kCancel, kAbort, kEscape, kEnter, kFrame };

TEST_F(Prompts, OverwriteAnswerCombinesTheWayTheDialogClosedWithTheChosenAction) {
  // Rows: the radio button clicked first (none leaves "Overwrite" checked).
  // Columns: All, OK, Cancel, Abort, Escape, Enter, close box.
  struct Row {
    const char* radio;
    std::vector<int> answers;
  };
  const std::vector<Row> rows = {
      {nullptr, {4, 2, 0, 1, 0, 2, 0}},
      {"cbxOverwrite", {4, 2, 0, 1, 0, 2, 0}},
      {"cbxResume", {5, 3, 0, 1, 0, 3, 0}},
      {"cbxCancel", {0, 0, 0, 1, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    for (int close = kAll; close <= kFrame; ++close) {
      SCOPED_TRACE(std::string(row.radio ? row.radio : "none") + " close " + std::to_string(close));
      ScriptedDialogs script({[&](QDialog& dialog) {
        if (row.radio) dialog.findChild<QRadioButton*>(row.radio)->click();
        switch (close) {
          case kAll:
            Click(QStringLiteral("&All"))(dialog);
            break;
          case kOk:
            Click(QStringLiteral("OK"))(dialog);
            break;
          case kCancel:
            Click(QStringLiteral("Cancel"))(dialog);
            break;
          case kAbort:
            Click(QStringLiteral("Abort"))(dialog);
            break;
          case kEscape:
            PressKey(dialog, Qt::Key_Escape);
            break;
          case kEnter:
            PressKey(dialog, Qt::Key_Return);
            break;
          case kFrame:
            dialog.close();
            break;
        }
      }});
      EXPECT_EQ(AskOverwrite("/home/u/site/index.html"), row.answers[static_cast<std::size_t>(close)]);
      EXPECT_EQ(script.Shown(), 1);
    }
  }
}

TEST_F(Prompts, OverwriteAnswerTableLeavesEveryOtherCloseAndTagAtCancel) {
  struct Case {
    int result, tag, answer;
  };
  for (const Case& c : std::vector<Case>{{plat::mrOk, 1, 2},
                                         {plat::mrOk, 2, 3},
                                         {plat::mrOk, 3, 0},
                                         {plat::mrAll, 1, 4},
                                         {plat::mrAll, 2, 5},
                                         {plat::mrAll, 3, 0},
                                         {plat::mrAbort, 1, 1},
                                         {plat::mrAbort, 7, 1},
                                         {plat::mrCancel, 2, 0},
                                         {plat::mrOk, 0, 0},
                                         {plat::mrAll, 9, 0},
                                         {plat::mrRetry, 1, 0},
                                         {plat::mrNone, 1, 0}}) {
    EXPECT_EQ(OverwriteAnswerFor(c.result, c.tag), c.answer) << c.result << " " << c.tag;
  }
}

TEST_F(Prompts, OverwritePromptShowsTheFileNameAndItsFixedTexts) {
  struct Case {
    std::string path, name;
  };
  const std::vector<Case> cases = {
      {"/home/u/site/index.html", "index.html"},
      {"index.html", "index.html"},  // no folder part: the whole path
      {"rel/dir/a b.txt", "a b.txt"},
      {"/x/Tom & Jerry.mp3", "Tom & Jerry.mp3"},  // shown as it stands, not as an accelerator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ScriptedDialogs script({[&](QDialog& dialog) {
      auto& prompt = static_cast<TfrmOverwritePrompt&>(dialog);
      EXPECT_EQ(Text(prompt.windowTitle()), "Destination file exists...");
      EXPECT_EQ(prompt.objectName(), QStringLiteral("frmOverwritePrompt"));
      QString amp = QString::fromUtf8(c.name.c_str()).replace("&", "&&");
      EXPECT_EQ(prompt.gbxSelection->title(), "[ " + amp + " exists on target ]");
      EXPECT_EQ(prompt.cbxOverwrite->text(), "Overwrite " + amp);
      EXPECT_EQ(prompt.cbxResume->text(), "Resume broken transfer of " + amp);
      EXPECT_EQ(Text(prompt.cbxCancel->text()), "Cancel the transfer.");
      EXPECT_EQ(Text(prompt.Label1->text()), "Please select action:");
      EXPECT_TRUE(prompt.Label1->font().bold());
      // A fresh prompt: "Overwrite" checked, Tag 1.
      EXPECT_TRUE(prompt.cbxOverwrite->isChecked());
      EXPECT_EQ(plat::Tag(prompt.gbxSelection), 1);
      EXPECT_EQ(plat::Tag(prompt.cbxOverwrite), 1);
      EXPECT_EQ(plat::Tag(prompt.cbxResume), 2);
      EXPECT_EQ(plat::Tag(prompt.cbxCancel), 3);
      // The four buttons, left to right; OK is the default.
      std::vector<QPushButton*> buttons = {prompt.BitBtn1, prompt.BitBtn2, prompt.BitBtn3, prompt.BitBtn4};
      std::vector<std::string> captions;
      for (std::size_t i = 0; i < buttons.size(); ++i) {
        captions.push_back(Text(buttons[i]->text()));
        EXPECT_EQ(buttons[i]->size(), QSize(75, 25));
        if (i > 0) {
          EXPECT_LT(buttons[i - 1]->x(), buttons[i]->x());
        }
      }
      EXPECT_EQ(captions, (std::vector<std::string>{"&All", "OK", "Cancel", "Abort"}));
      EXPECT_TRUE(prompt.BitBtn2->isDefault());
      EXPECT_EQ(prompt.size(), QSize(373, 221));
      // The click handler copies the Tag of the chosen radio button.
      prompt.cbxCancel->click();
      EXPECT_EQ(plat::Tag(prompt.gbxSelection), 3);
      prompt.cbxResume->click();
      EXPECT_EQ(plat::Tag(prompt.gbxSelection), 2);
      Click(QStringLiteral("OK"))(dialog);
    }});
    EXPECT_EQ(AskOverwrite(c.path), owResume);
  }
}

// A long file name widens the prompt until its texts show whole; a name
// too long for the screen is shortened in its middle and given whole in
// the tool tips. A short one leaves the prompt at its own size.
TEST_F(Prompts, OverwritePromptShowsLongFileNamesWithoutCuttingThem) {
  struct Case {
    const char* name;
    std::string file;
    bool whole;  // the texts hold the whole name
  };
  const std::vector<Case> cases = {
      {"short", "index.html", true},
      {"long", "quarterly-report-of-the-northern-sales-region-2026-final-version.txt", true},
      {"too long for the screen", std::string(120, 'a') + "-middle-" + std::string(120, 'z') + ".txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialogs script({[&](QDialog& dialog) {
      auto& prompt = static_cast<TfrmOverwritePrompt&>(dialog);
      EXPECT_EQ(prompt.height(), 221);
      EXPECT_GE(prompt.width(), 373);
      const QScreen* screen = prompt.screen();
      ASSERT_NE(screen, nullptr);
      EXPECT_LE(prompt.width(), screen->availableGeometry().width());
      if (c.file.size() < 20) {
        EXPECT_EQ(prompt.width(), 373);
      }
      // Every text in the room it is given, and every widget inside the dialog.
      EXPECT_LE(prompt.gbxSelection->minimumSizeHint().width(), prompt.gbxSelection->width());
      for (const QRadioButton* radio : {prompt.cbxOverwrite, prompt.cbxResume, prompt.cbxCancel})
        EXPECT_LE(radio->sizeHint().width(), radio->width()) << Text(radio->text());
      for (const QWidget* w : std::vector<const QWidget*>{prompt.gbxSelection, prompt.Panel1, prompt.BitBtn4})
        EXPECT_TRUE(prompt.rect().contains(w->geometry().translated(w->parentWidget()->mapTo(&prompt, QPoint()))))
            << w->objectName().toStdString();
      const std::string resume = Text(prompt.cbxResume->text());
      if (c.whole) {
        EXPECT_EQ(resume, "Resume broken transfer of " + c.file);
        EXPECT_EQ(Text(prompt.gbxSelection->title()), "[ " + c.file + " exists on target ]");
        EXPECT_TRUE(prompt.cbxResume->toolTip().isEmpty());
      } else {
        EXPECT_EQ(resume.rfind("Resume broken transfer of aaaa", 0), 0u) << resume;
        EXPECT_NE(resume.find("\u2026"), std::string::npos) << resume;
        EXPECT_EQ(resume.substr(resume.size() - 8), "zzzz.txt");
        EXPECT_EQ(Text(prompt.cbxResume->toolTip()), c.file);
        EXPECT_EQ(Text(prompt.gbxSelection->toolTip()), c.file);
      }
      Click(QStringLiteral("OK"))(dialog);
    }});
    EXPECT_EQ(AskOverwrite("/data/" + c.file), owOverwrite);
    EXPECT_EQ(script.Shown(), 1);
  }
}

TEST_F(Prompts, EachOverwritePromptStartsAfresh) {
  ScriptedDialogs script({[](QDialog& dialog) {
                            dialog.findChild<QRadioButton*>("cbxResume")->click();
                            Click(QStringLiteral("OK"))(dialog);
                          },
                          Click(QStringLiteral("OK"))});
  EXPECT_EQ(AskOverwrite("/a/one"), owResume);
  EXPECT_EQ(AskOverwrite("/a/two"), owOverwrite);
  EXPECT_EQ(script.Shown(), 2);
}

TEST_F(Prompts, InputPromptStartsWithItsResourceTexts) {
  TfrmInputString prompt;
  EXPECT_EQ(prompt.objectName(), QStringLiteral("frmInputString"));
  EXPECT_EQ(prompt.Caption(), "Please provide the below information...");
  EXPECT_EQ(prompt.Question(), "lblQuestion");
  EXPECT_EQ(prompt.Answer(), "edtAnswer");
  EXPECT_EQ(prompt.edtAnswer->width(), 305);
  EXPECT_EQ(Text(prompt.BitBtn1->text()), "OK");
  EXPECT_EQ(Text(prompt.BitBtn2->text()), "Cancel");
  EXPECT_TRUE(prompt.BitBtn1->isDefault());
  EXPECT_EQ(prompt.edtAnswer->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(prompt.size(), QSize(408, 142));
}

TEST_F(Prompts, InputPromptReturnsHowItClosedAndWhatWasTyped) {
  struct Case {
    const char* name;
    char passwordChar;
    std::function<void(QDialog&)> close;
    int result;
  };
  const std::vector<Case> cases = {
      {"OK", '*', Click(QStringLiteral("OK")), plat::mrOk},
      {"Enter", 0, [](QDialog& d) { PressKey(d, Qt::Key_Return); }, plat::mrOk},
      {"Cancel", '*', Click(QStringLiteral("Cancel")), plat::mrCancel},
      {"Escape", 0, [](QDialog& d) { PressKey(d, Qt::Key_Escape); }, plat::mrCancel},
      {"close box", 0, [](QDialog& d) { d.close(); }, plat::mrCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmInputString prompt;
    prompt.SetCaption("Login to \"ftp.example.org\"...");
    prompt.SetQuestion("Password needed for login:");
    prompt.SetPasswordChar(c.passwordChar);
    prompt.SetAnswer("");
    ScriptedDialogs script({[&](QDialog& dialog) {
      auto& shown = static_cast<TfrmInputString&>(dialog);
      EXPECT_EQ(Text(shown.windowTitle()), "Login to \"ftp.example.org\"...");
      EXPECT_EQ(Text(shown.lblQuestion->text()), "Password needed for login:");
      EXPECT_EQ(shown.edtAnswer->echoMode(), c.passwordChar ? QLineEdit::Password : QLineEdit::Normal);
      EXPECT_EQ(shown.edtAnswer->text(), QString());
      shown.edtAnswer->setText(
          QString::fromUtf8("  s\xC3\xA9"
                            "cret "));
      // Hidden text shows the prompt's own character, not the style's bullet.
      EXPECT_EQ(shown.edtAnswer->displayText(),
                c.passwordChar ? QString(9, QLatin1Char(c.passwordChar)) : shown.edtAnswer->text());
      c.close(dialog);
    }});
    EXPECT_EQ(prompt.ShowModal(), c.result);
    EXPECT_EQ(prompt.ModalResult(), c.result);
    // The text is kept untrimmed; the caller reads it after OK.
    EXPECT_EQ(prompt.Answer(),
              "  s\xC3\xA9"
              "cret ");
  }
}

}  // namespace
