#include "platform/qt/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace plat {

TElidedLabel::TElidedLabel(Qt::TextElideMode Elide, QWidget* parent) : QLabel(parent), elide_(Elide) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  // Wider than its text only by the layout's choice; narrower when needed.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TElidedLabel::SetElideMode(Qt::TextElideMode Elide) {
  if (elide_ == Elide) return;
  elide_ = Elide;
  update();
}

QSize TElidedLabel::minimumSizeHint() const {
  return QSize(fontMetrics().horizontalAdvance(QStringLiteral("...")), QLabel::minimumSizeHint().height());
}

QString TElidedLabel::ShownText() const {
  return fontMetrics().elidedText(text(), elide_, contentsRect().width());
}

void TElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), ShownText(),
                        foregroundRole());
}

}  // namespace plat
