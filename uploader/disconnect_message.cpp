#include "uploader/disconnect_message.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <memory>

#include "platform/qt/up_down.h"

namespace {

QFrame* TopLine(QWidget* parent, int left, int top, int width) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(left, top, width, 2);
  return line;
}

}  // namespace

TfrmDisconnectMessage::TfrmDisconnectMessage(QWidget* parent) : plat::TModalDialog(parent) {
  setObjectName(QStringLiteral("frmDisconnectMessage"));
  SetCaption(kReconnectCaption);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  setFont(font);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(16, 20, 25, 25);
  Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(25, 25));

  Label1 = new QLabel(plat::ToQt(kReconnectMessage), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setTextFormat(Qt::PlainText);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont bold = font;
  bold.setBold(true);
  Label1->setFont(bold);
  // The label keeps its width and grows downwards to hold its whole text
  // in the font it is shown in (the form's font may be wider than the one
  // it was laid out for); whatever lies below moves down with it.
  ensurePolished();
  const int textHeight = std::max(79, Label1->heightForWidth(222));
  const int below = textHeight - 79;
  Label1->setGeometry(63, 23, 222, textHeight);

  Bevel1 = TopLine(this, 7, 115 + below, 313);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));

  Label2 = new QLabel(plat::ToQt(kReconnectCountLabel), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->move(12, 134 + below);
  Label2->resize(Label2->sizeHint());
  // The count field stands after its caption, never over it.
  const int countLeft = std::max(125, Label2->x() + Label2->width() + 4);

  edtReconnCount = new QLineEdit(this);
  edtReconnCount->setObjectName(QStringLiteral("edtReconnCount"));
  edtReconnCount->setReadOnly(true);
  edtReconnCount->setGeometry(countLeft, 131 + below, 37, 21);
  UpDown1 = new plat::TUpDown(this);
  UpDown1->setObjectName(QStringLiteral("UpDown1"));
  UpDown1->setGeometry(countLeft + 37, 131 + below, 15, 21);
  UpDown1->SetRange(kReconnectCountMin, kReconnectCountMax);
  UpDown1->SetPosition(5);
  UpDown1->SetAssociate(edtReconnCount);
  edtReconnCount->setText(plat::ToQt(kReconnectCountDefault));

  Bevel2 = TopLine(this, 7, 164 + below, 313);
  Bevel2->setObjectName(QStringLiteral("Bevel2"));

  BitBtn1 = new QPushButton(QStringLiteral("&Retry"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(8, 177 + below, 75, 25);
  BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn2->setGeometry(244, 177 + below, 75, 25);
  SetButtonResult(BitBtn1, plat::mrRetry);
  SetButtonResult(BitBtn2, plat::mrCancel);

  setFixedSize(330, 207 + below);
}

TReconnectAnswer AskReconnect() {
  TReconnectAnswer answer;
  auto dialog = std::make_unique<TfrmDisconnectMessage>();
  answer.Retry = dialog->ShowModal() == plat::mrRetry;
  answer.RetryCountText = plat::FromQt(dialog->edtReconnCount->text());
  return answer;
}
