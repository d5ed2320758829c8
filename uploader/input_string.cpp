#include "uploader/input_string.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>

#include "uploader/question_dialog.h"

namespace {

// The application's style with one character of its own for hidden text:
// styles draw a bullet by default.
class PasswordCharStyle : public QProxyStyle {
 public:
  explicit PasswordCharStyle(char Char) : char_(Char) {}
  int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                QStyleHintReturn* Return) const override {
    if (Hint == SH_LineEdit_PasswordCharacter) return static_cast<unsigned char>(char_);
    return QProxyStyle::styleHint(Hint, Option, Widget, Return);
  }

 private:
  char char_;
};

}  // namespace

TfrmInputString::TfrmInputString(QWidget* parent) : plat::TModalDialog(parent) {
  Image1 = SetUpQuestionDialog(*this, "frmInputString", "Please provide the below information...");

  lblQuestion = new QLabel(QStringLiteral("lblQuestion"), this);
  lblQuestion->setObjectName(QStringLiteral("lblQuestion"));
  lblQuestion->setTextFormat(Qt::PlainText);
  edtAnswer = new QLineEdit(QStringLiteral("edtAnswer"), this);
  edtAnswer->setObjectName(QStringLiteral("edtAnswer"));
  edtAnswer->setFixedWidth(305);

  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  for (QPushButton* b : {BitBtn1, BitBtn2}) b->setFixedSize(75, 25);
  SetButtonResult(BitBtn1, plat::mrOk);
  SetButtonResult(BitBtn2, plat::mrCancel);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Image1, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(lblQuestion, 0, 1);
  grid->addWidget(edtAnswer, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  grid->addLayout(buttons, 2, 0, 1, 2);
  setFixedSize(408, 142);
}

void TfrmInputString::SetQuestion(const std::string& Question) { lblQuestion->setText(plat::ToQt(Question)); }

std::string TfrmInputString::Question() const { return plat::FromQt(lblQuestion->text()); }

void TfrmInputString::SetPasswordChar(char Char) {
  passwordChar_ = Char;
  if (Char != 0) {
    // The edit does not own its style: the style goes with the edit.
    auto* style = new PasswordCharStyle(Char);
    style->setParent(edtAnswer);
    edtAnswer->setStyle(style);
  }
  edtAnswer->setEchoMode(Char == 0 ? QLineEdit::Normal : QLineEdit::Password);
}

void TfrmInputString::SetAnswer(const std::string& Answer) { edtAnswer->setText(plat::ToQt(Answer)); }

std::string TfrmInputString::Answer() const { return plat::FromQt(edtAnswer->text()); }
