/*
 * Exercises the reconnect question from inside the open dialog. Each test first sets up a
 * ScriptedDialogs with a callback and then calls AskReconnect; the callback gets the dialog,
 * checks or steps its widgets and closes it, which lets AskReconnect return its answer. Checks on
 * the widgets therefore sit in the callback, and checks on the answer follow the call.
 */
#include "uploader/disconnect_message.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QFrame>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/up_down.h"
#include "support/qt_dialog_script.h"

namespace {

using harbor_test::Click;
using harbor_test::ScriptedDialogs;

// Goes through UTF-8 so that captions compare with plain literals and a failed check prints
// readable text.
std::string Text(const QString& text) { return text.toUtf8().toStdString(); }

TEST(DisconnectMessage, ShowsItsTextsAndAReadOnlyCountOfFive) {
  harbor_test::TestApp();
  ScriptedDialogs script({[](QDialog& dialog) {
    // The cast is unchecked: it holds only while the dialog that AskReconnect opens is a
    // TfrmDisconnectMessage.
    auto& shown = static_cast<TfrmDisconnectMessage&>(dialog);
    EXPECT_EQ(Text(shown.windowTitle()), "Disconnected...");
    EXPECT_EQ(
        Text(shown.Label1->text()),
        "The FTP Connection broke. This can be due to bad connections, server problems or other unknown "
        "network statuses.\n\nTo continue, please select from the below actions.");
    EXPECT_TRUE(shown.Label1->wordWrap());
    EXPECT_TRUE(shown.Label1->font().bold());
    EXPECT_EQ(Text(shown.Label2->text()), "Maximum retry count:");
    EXPECT_EQ(Text(shown.edtReconnCount->text()), "5");
    EXPECT_TRUE(shown.edtReconnCount->isReadOnly());
    EXPECT_EQ(shown.UpDown1->Min(), 1);
    EXPECT_EQ(shown.UpDown1->Max(), 100);
    EXPECT_EQ(shown.UpDown1->Position(), 5);
    EXPECT_EQ(Text(shown.BitBtn1->text()), "&Retry");
    EXPECT_EQ(Text(shown.BitBtn2->text()), "Cancel");
    EXPECT_EQ(shown.width(), 330);
    // The width is fixed but the height has only a lower bound, so a dialog that grows for a
    // taller font still passes.
    EXPECT_GE(shown.height(), 207);
    Click(QStringLiteral("Cancel"))(dialog);
  }});
  EXPECT_FALSE(AskReconnect().Retry);
}

// The message ends in "To continue, please select from the below
// actions.": the label is tall enough for every line of it in the font it
// is shown in, and nothing below it covers it or lies outside the dialog.
TEST(DisconnectMessage, ShowsItsWholeTextAndNothingCoversIt) {
  harbor_test::TestApp();
  ScriptedDialogs script({[](QDialog& dialog) {
    auto& shown = static_cast<TfrmDisconnectMessage&>(dialog);
    const QLabel* text = shown.Label1;
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->width(), 222);
    EXPECT_LE(text->heightForWidth(text->width()), text->height());
    // All lines as the label wraps them, in its own font.
    const QRect needed = text->fontMetrics().boundingRect(QRect(0, 0, text->width(), 100000),
                                                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text->text());
    // The text was measured in a rectangle 222 wide and 100000 high, so only the width forces a
    // wrap and the height found is that of all lines. A result wider than 222 would mean a word
    // that cannot be wrapped.
    EXPECT_LE(needed.height(), text->height());
    EXPECT_LE(needed.width(), text->width());
    // QRect::bottom() is top + height - 1, the last row inside. A label at top 10 with height 5
    // ends at 14, so a neighbour starting at 15 passes and one at 14 fails.
    EXPECT_LT(text->geometry().bottom(), shown.Bevel1->geometry().top());
    // The count's caption is not covered by the count field.
    EXPECT_LE(shown.Label2->sizeHint().width(), shown.Label2->width());
    EXPECT_LT(shown.Label2->geometry().right(), shown.edtReconnCount->geometry().left());
    EXPECT_LE(shown.Label2->sizeHint().height(), shown.Label2->height());
    // geometry() is relative to the parent widget, so comparing it with the dialog's rect() holds
    // for direct children only.
    for (const QWidget* w : std::vector<const QWidget*>{text, shown.Image1, shown.Bevel1, shown.Label2,
                                                        shown.edtReconnCount, shown.UpDown1, shown.Bevel2,
                                                        shown.BitBtn1, shown.BitBtn2})
      EXPECT_TRUE(shown.rect().contains(w->geometry())) << w->objectName().toStdString();
    EXPECT_LT(shown.Bevel1->geometry().bottom(), shown.edtReconnCount->geometry().top());
    EXPECT_LT(shown.edtReconnCount->geometry().bottom(), shown.Bevel2->geometry().top());
    EXPECT_LT(shown.Bevel2->geometry().bottom(), shown.BitBtn1->geometry().top());
    Click(QStringLiteral("Cancel"))(dialog);
  }});
  EXPECT_FALSE(AskReconnect().Retry);
  // Proves that the callback ran; otherwise none of the checks in it would have counted.
  EXPECT_EQ(script.Shown(), 1);
}

TEST(DisconnectMessage, AnswersRetryWithTheCountOrCancel) {
  harbor_test::TestApp();
  // The returned callback copies ups, downs and close, because it runs after this lambda has
  // returned.
  auto stepThenClose = [](int ups, int downs, std::function<void(QDialog&)> close) {
    return [=](QDialog& dialog) {
      auto& shown = static_cast<TfrmDisconnectMessage&>(dialog);
      for (int i = 0; i < ups; ++i) shown.UpDown1->UpButton->click();
      for (int i = 0; i < downs; ++i) shown.UpDown1->DownButton->click();
      close(dialog);
    };
  };
  auto escape = [](QDialog& dialog) {
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &press);
  };
  struct Case {
    const char* name;
    int ups, downs;
    std::function<void(QDialog&)> close;
    bool retry;
    std::string count;
    int attempts;
  };
  // Each row starts from 5. Nine steps down stop at 1 and 120 steps up stop at 100. A row that
  // ends without a retry still reports the count: one up and Cancel gives "6".
  const std::vector<Case> cases = {
      {"Retry as it stands", 0, 0, Click(QStringLiteral("&Retry")), true, "5", 5},
      {"two up", 2, 0, Click(QStringLiteral("&Retry")), true, "7", 7},
      {"two down", 0, 2, Click(QStringLiteral("&Retry")), true, "3", 3},
      {"not below 1", 0, 9, Click(QStringLiteral("&Retry")), true, "1", 1},
      {"not above 100", 120, 0, Click(QStringLiteral("&Retry")), true, "100", 100},
      {"Cancel", 1, 0, Click(QStringLiteral("Cancel")), false, "6", 6},
      {"close box", 0, 0, [](QDialog& d) { d.close(); }, false, "5", 5},
      {"Escape", 0, 0, escape, false, "5", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialogs script({stepThenClose(c.ups, c.downs, c.close)});
    TReconnectAnswer answer = AskReconnect();
    EXPECT_EQ(answer.Retry, c.retry);
    EXPECT_EQ(answer.RetryCountText, c.count);
    EXPECT_EQ(ReconnectCount(answer), c.attempts);
    EXPECT_EQ(script.Shown(), 1);
  }
}

}  // namespace
