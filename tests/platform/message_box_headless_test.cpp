// Message boxes in a program that has no QApplication (and so no windows).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/qt/message_box.h"

namespace {

using namespace plat;

TEST(MessageBoxesWithoutWindows, AnswerAsEscapeWouldAndNeverAbortTheProgram) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_EQ(MessageDlg("q", mtConfirmation, {mbYes, mbNo}), mrNo);
  EXPECT_EQ(MessageDlg("q", mtWarning, {mbYes, mbNo, mbCancel}), mrCancel);
  EXPECT_EQ(MessageDlg("q", mtInformation, {mbOK}), mrOk);
  EXPECT_EQ(MessageDlg("q", mtError, {mbRetry, mbAbort}), mrCancel);
  EXPECT_FALSE(ConfirmYesNo("Hang up?"));
  ShowExceptionBox("disk full");
}

}  // namespace
