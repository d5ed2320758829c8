#include "uploader/question_dialog.h"

#include <QFont>
#include <QLabel>
#include <QStyle>

QLabel* SetUpQuestionDialog(plat::TModalDialog& dialog, const char* objectName, const std::string& caption) {
  dialog.setObjectName(QString::fromLatin1(objectName));
  dialog.SetCaption(caption);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  dialog.setFont(font);

  auto* image = new QLabel(&dialog);
  image->setObjectName(QStringLiteral("Image1"));
  image->setFixedSize(25, 25);
  image->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(25, 25));
  return image;
}
