#pragma once
// The input prompt: one line of text, for example a password or user name
// that the login lacks. The caller sets the caption, the question, whether
// the characters are hidden and the first text, shows it modally, reads the
// answer when it closed with OK, and frees it.
#include <string>

#include "platform/qt/modal_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TfrmInputString : public plat::TModalDialog {
 public:
  explicit TfrmInputString(QWidget* parent = nullptr);

  void SetQuestion(const std::string& Question);
  std::string Question() const;
  // A character other than 0 hides what is typed.
  void SetPasswordChar(char Char);
  char PasswordChar() const { return passwordChar_; }
  void SetAnswer(const std::string& Answer);
  std::string Answer() const;

  QLabel* Image1;
  QLabel* lblQuestion;
  QLineEdit* edtAnswer;
  QPushButton* BitBtn1;  // "OK"
  QPushButton* BitBtn2;  // "Cancel"

 private:
  char passwordChar_ = 0;
};
